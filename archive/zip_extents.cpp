/*
 * Checks a ZIP directory against the archive's length before any member is unpacked. The end
 * record, found by searching back from the end of the archive, gives the directory's place and
 * record count; the records then become members, and each member gets a reason or an empty string.
 * Members without a reason are laid out as byte ranges and sorted, and the first overlap refuses
 * the archive. When the directory cannot be found, read or parsed, the result stays empty, which
 * refuses nothing.
 */
#include "archive/zip_extents.h"

#include <algorithm>
#include <string_view>

#include "archive/member_name.h"
#include "common/message_catalogue.h"

namespace quorlin {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kRecordSignature = 0x02014b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kRecordSize = 46;
constexpr std::uint64_t kLocalHeaderSize = 30;
// the end record's comment is at most 65535 bytes
constexpr std::size_t kEndSearch = kEndSize + 0xFFFF;
// the best deflate does: a 258-byte match in two bits
constexpr std::uint64_t kDeflateMaxRatio = 1032;
// a directory larger than this is left to libzip rather than read into memory here
constexpr std::uint64_t kMaxDirectoryBytes = std::uint64_t{256} << 20;

// ZIP numbers are little-endian: the bytes 50 4b 05 06 read as 0x06054b50. The casts to unsigned
// char keep bytes from 0x80 up from being sign-extended into the higher bits.
std::uint16_t U16(const char* p) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8);
}

std::uint32_t U32(const char* p) { return U16(p) | static_cast<std::uint32_t>(U16(p + 2)) << 16; }

std::uint64_t U64(const char* p) { return U32(p) | static_cast<std::uint64_t>(U32(p + 4)) << 32; }

struct Member {
    std::string name;
    // where the local header starts, not the data itself
    std::uint64_t offset = 0;
    std::uint64_t packed = 0;
    std::uint64_t size = 0;
    std::uint16_t method = 0;
    bool encrypted = false;
};

struct Directory {
    std::uint64_t offset = 0;
    std::uint64_t bytes = 0;
    std::uint64_t count = 0;
};

bool FindDirectory(const ArchiveBytesAt& read, std::uint64_t length, Directory& directory) {
    if (length < kEndSize) return false;
    const std::size_t tail = static_cast<std::size_t>(std::min<std::uint64_t>(length, kEndSearch));
    std::string bytes(tail, '\0');
    if (!read(length - tail, bytes.data(), tail)) return false;
    // the last end record is the one whose comment reaches the end of the archive
    for (std::size_t at = tail - kEndSize + 1; at-- > 0;) {
        const char* p = bytes.data() + at;
        // A signature whose comment length would run past the tail is a chance match, and the
        // search goes on towards the front.
        if (U32(p) != kEndSignature || at + kEndSize + U16(p + 20) > tail) continue;
        directory.count = U16(p + 10);
        directory.bytes = U32(p + 12);
        directory.offset = U32(p + 16);
        const std::uint64_t end = length - tail + at;
        // A single field that is all ones sends all three to the zip64 end record, reached through
        // the 20-byte locator directly in front of this record.
        if (directory.count != 0xFFFF && directory.bytes != 0xFFFFFFFF && directory.offset != 0xFFFFFFFF) return true;
        char locator[20];
        // The size test comes first, since the subtraction would wrap when fewer than 20 bytes
        // precede the end record.
        if (end < sizeof locator || !read(end - sizeof locator, locator, sizeof locator) ||
            U32(locator) != kZip64LocatorSignature) {
            return false;
        }
        char record[56];
        if (!read(U64(locator + 8), record, sizeof record) || U32(record) != kZip64EndSignature) return false;
        directory.count = U64(record + 32);
        directory.bytes = U64(record + 40);
        directory.offset = U64(record + 48);
        return true;
    }
    return false;
}

// The zip64 extra field holds, in this order, the fields whose 32-bit value is all ones.
void ReadZip64Extra(std::string_view extra, Member& member, bool sizeWide, bool packedWide, bool offsetWide) {
    while (extra.size() >= 4) {
        const std::uint16_t id = U16(extra.data());
        const std::size_t n = U16(extra.data() + 2);
        if (n > extra.size() - 4) return;
        if (id == 0x0001) {
            std::string_view field = extra.substr(4, n);
            for (auto [wide, value] : {std::pair{sizeWide, &member.size}, std::pair{packedWide, &member.packed},
                                       std::pair{offsetWide, &member.offset}}) {
                // A field that is not wide takes no bytes here: when only the offset is wide, the
                // first eight bytes are the offset.
                if (!wide) continue;
                // A block cut short leaves the remaining wide fields at 0xFFFFFFFF.
                if (field.size() < 8) return;
                *value = U64(field.data());
                field.remove_prefix(8);
            }
            return;
        }
        extra.remove_prefix(4 + n);
    }
}

bool ReadMembers(const std::string& bytes, std::uint64_t count, std::vector<Member>& members) {
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (bytes.size() - at < kRecordSize) return false;
        const char* p = bytes.data() + at;
        if (U32(p) != kRecordSignature) return false;
        const std::size_t nameBytes = U16(p + 28);
        const std::size_t extraBytes = U16(p + 30);
        const std::size_t commentBytes = U16(p + 32);
        // Past this test the whole record lies in the buffer, so `at` stays within it and the
        // subtractions above cannot wrap.
        if (bytes.size() - at - kRecordSize < nameBytes + extraBytes + commentBytes) return false;
        Member member;
        member.name = MemberNameText(std::string_view(p + kRecordSize, nameBytes));
        member.encrypted = (U16(p + 8) & 1) != 0;
        member.method = U16(p + 10);
        member.packed = U32(p + 20);
        member.size = U32(p + 24);
        member.offset = U32(p + 42);
        ReadZip64Extra(std::string_view(p + kRecordSize + nameBytes, extraBytes), member, member.size == 0xFFFFFFFF,
                       member.packed == 0xFFFFFFFF, member.offset == 0xFFFFFFFF);
        members.push_back(member);
        at += kRecordSize + nameBytes + extraBytes + commentBytes;
    }
    return true;
}

std::string MemberReason(const Member& m, std::uint64_t dataEnd) {
    // The order of the tests keeps the unsigned subtractions from wrapping. With the directory at
    // 1000 and a member at 900, 70 packed bytes leave exactly the 30 of the local header and pass;
    // 71 do not.
    if (m.offset > dataEnd || m.packed > dataEnd - m.offset || dataEnd - m.offset - m.packed < kLocalHeaderSize) {
        return Tr("the member's data would lie beyond the end of the archive");
    }
    // Encryption can add bytes of its own to the packed data, so the size comparisons below would
    // not hold.
    if (m.encrypted) return std::string();
    if (m.method == 0 && m.size != m.packed) return Tr("the member's listed size differs from the bytes it holds");
    // Dividing avoids the overflow that packed * 1032 could cause. The quotient rounds down, so
    // one packed byte admits a listed size of 2063 and refuses 2064.
    if (m.method == 8 && m.size / kDeflateMaxRatio > m.packed) {
        return Tr("the member's listed size is more than its compressed bytes can hold");
    }
    return std::string();
}

}  // namespace

ZipExtents CheckZipExtents(const ArchiveBytesAt& read, std::uint64_t length) {
    ZipExtents result;
    Directory directory;
    if (!FindDirectory(read, length, directory)) return result;
    // The count is bounded before it sizes a reservation: 4600 bytes of directory hold at most 100
    // records of 46 bytes, so a larger count ends the check here.
    if (directory.offset > length || directory.bytes > length - directory.offset ||
        directory.bytes > kMaxDirectoryBytes || directory.count > directory.bytes / kRecordSize) {
        return result;
    }
    std::string bytes(static_cast<std::size_t>(directory.bytes), '\0');
    if (!read(directory.offset, bytes.data(), bytes.size())) return result;
    std::vector<Member> members;
    members.reserve(static_cast<std::size_t>(directory.count));
    if (!ReadMembers(bytes, directory.count, members)) return result;

    result.memberReasons.reserve(members.size());
    struct Extent {
        std::uint64_t begin;
        std::uint64_t end;
    };
    std::vector<Extent> extents;
    for (const Member& m : members) {
        // The directory's start is the limit, as members' data must lie in front of it. Reasons
        // and names are added in step, so both keep the record order.
        result.memberReasons.push_back(MemberReason(m, directory.offset));
        result.memberNames.push_back(m.name);
        // a member's data comes after a local header of at least 30 bytes, so the next member
        // cannot start before that
        if (result.memberReasons.back().empty()) extents.push_back({m.offset, m.offset + kLocalHeaderSize + m.packed});
    }
    std::sort(extents.begin(), extents.end(), [](const Extent& a, const Extent& b) { return a.begin < b.begin; });
    // After sorting, comparing neighbours is enough: a range that reaches into a later one also
    // reaches into the next. Ranges may touch: one ending at 130 allows a start at 130 but not at
    // 129. Two records with the same offset overlap even with no packed bytes, because of the 30
    // header bytes.
    for (std::size_t i = 1; i < extents.size(); ++i) {
        if (extents[i].begin < extents[i - 1].end) {
            result.refused =
                Tr("members of the archive share their data: it is damaged or made to unpack far more "
                   "than it holds");
            break;
        }
    }
    return result;
}

}  // namespace quorlin
