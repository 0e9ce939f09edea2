/*
 * Builds ZIP archives in memory with libzip and edits their bytes afterwards. MakeZip gives the
 * archive, ReadDirectory takes its central directory apart into records, and WithDirectory puts
 * changed records back behind the untouched members; DamageAt alters one byte. The helpers for
 * little-endian numbers go through at(), so an offset outside the bytes throws instead of reading
 * past them.
 */
#include "tests/support/zip_builder.h"

#include <stdexcept>

#include <zip.h>

namespace quorlin::testing {

std::string MakeZip(const std::vector<ZipEntry>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (target == nullptr) throw std::runtime_error("zip_source_buffer_create failed");
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (archive == nullptr) throw std::runtime_error("zip_open_from_source failed");
    // the archive's bytes stay readable in the source after zip_close
    zip_source_keep(target);
    for (const ZipEntry& entry : entries) {
        // The source refers to entry.bytes without copying them, and libzip reads them in
        // zip_close, so `entries` must stay unchanged until then.
        zip_source_t* data = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
        const zip_int64_t index =
            zip_file_add(archive, entry.name.c_str(), data, entry.unflaggedName ? ZIP_FL_ENC_CP437 : ZIP_FL_ENC_UTF_8);
        if (index < 0) throw std::runtime_error("zip_file_add failed: " + entry.name);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                 entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
    std::string bytes;
    if (zip_source_open(target) != 0) throw std::runtime_error("zip_source_open failed");
    char block[4096];
    zip_int64_t n;
    while ((n = zip_source_read(target, block, sizeof block)) > 0) bytes.append(block, static_cast<std::size_t>(n));
    zip_source_close(target);
    // Gives back the reference taken by zip_source_keep; the archive's own went with zip_close.
    zip_source_free(target);
    zip_error_fini(&error);
    return bytes;
}

namespace {

// Little-endian, so the loop starts at the highest byte: 50 4B 05 06 gives 0x06054b50.
std::uint32_t Read32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
    return value;
}

std::uint16_t Read16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes.at(at)) |
                                      static_cast<unsigned char>(bytes.at(at + 1)) << 8);
}

void Put32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.at(at + static_cast<std::size_t>(i)) = static_cast<char>(value >> (8 * i) & 0xFF);
}

void Put16(std::string& bytes, std::size_t at, std::uint16_t value) {
    bytes.at(at) = static_cast<char>(value & 0xFF);
    bytes.at(at + 1) = static_cast<char>(value >> 8);
}

// where the end record starts; the archives made here carry no comment
std::size_t EndRecord(const std::string& archive) {
    // Without a comment the end record is exactly the last 22 bytes; the size test comes first so
    // that the subtraction cannot wrap.
    if (archive.size() < 22 || Read32(archive, archive.size() - 22) != 0x06054b50) {
        throw std::runtime_error("no end record at the end of the archive");
    }
    return archive.size() - 22;
}

}  // namespace

std::vector<DirectoryRecord> ReadDirectory(const std::string& archive) {
    const std::size_t end = EndRecord(archive);
    const std::size_t count = Read16(archive, end + 10);
    std::size_t at = Read32(archive, end + 16);
    std::vector<DirectoryRecord> records;
    for (std::size_t i = 0; i < count; ++i) {
        if (Read32(archive, at) != 0x02014b50) throw std::runtime_error("not a directory record");
        const std::size_t n = Read16(archive, at + 28);
        // A record is 46 fixed bytes, then the name, the extra field and the comment, whose
        // lengths stand at 28, 30 and 32. A name of 5 bytes with nothing after it gives 51.
        const std::size_t length = 46 + n + Read16(archive, at + 30) + Read16(archive, at + 32);
        DirectoryRecord record;
        record.raw = archive.substr(at, length);
        record.name = archive.substr(at + 46, n);
        record.packedSize = Read32(archive, at + 20);
        record.size = Read32(archive, at + 24);
        record.offset = Read32(archive, at + 42);
        records.push_back(std::move(record));
        at += length;
    }
    return records;
}

std::string WithDirectory(const std::string& archive, const std::vector<DirectoryRecord>& records) {
    const std::size_t end = EndRecord(archive);
    const std::size_t start = Read32(archive, end + 16);
    std::string out = archive.substr(0, start);
    for (const DirectoryRecord& record : records) {
        std::string head = record.raw.substr(0, 46);
        // The old length comes from `raw`, as record.name may have been changed to a longer or
        // shorter one; the extra field and the comment go on after the old name.
        const std::size_t oldName = Read16(record.raw, 28);
        Put32(head, 20, record.packedSize);
        Put32(head, 24, record.size);
        Put32(head, 42, record.offset);
        Put16(head, 28, static_cast<std::uint16_t>(record.name.size()));
        out += head + record.name + record.raw.substr(46 + oldName);
    }
    // The end record has to match the new directory: both counts of records, its size and its
    // start, which has not moved as the members before it are unchanged.
    std::string tail = archive.substr(end);
    Put16(tail, 8, static_cast<std::uint16_t>(records.size()));
    Put16(tail, 10, static_cast<std::uint16_t>(records.size()));
    Put32(tail, 12, static_cast<std::uint32_t>(out.size() - start));
    Put32(tail, 16, static_cast<std::uint32_t>(start));
    return out + tail;
}

std::string DamageAt(std::string archive, const std::string& marker) {
    const std::size_t at = archive.find(marker);
    if (at == std::string::npos) throw std::runtime_error("marker not in the archive: " + marker);
    // Flipping this bit turns 'a' into 'A', say, and leaves the archive's length and offsets as
    // they were.
    archive[at] = static_cast<char>(archive[at] ^ 0x20);
    return archive;
}

}  // namespace quorlin::testing
