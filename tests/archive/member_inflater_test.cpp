#include "archive/member_inflater.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/byte_source_read.h"
#include "tests/support/zip_builder.h"

namespace quorlin {
namespace {

using Records = std::vector<testing::DirectoryRecord>;

// Text that deflates to many blocks, with matches reaching far back: about 1.1 MB.
std::string TupleText() {
    std::string text;
    std::uint32_t x = 12345;
    for (int i = 0; i < 60000; ++i) {
        x = x * 1103515245u + 12345u;
        text += "地表面," + std::to_string((x >> 16) % 4000) + "." + std::to_string((x >> 8) % 100) + "\n";
    }
    return text;
}

struct OpenArchive {
    std::string bytes;
    zip_t* archive = nullptr;
    explicit OpenArchive(std::string b) : bytes(std::move(b)) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        archive = source != nullptr ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
        if (archive == nullptr && source != nullptr) zip_source_free(source);
        zip_error_fini(&error);
    }
    ~OpenArchive() {
        if (archive != nullptr) zip_discard(archive);
    }
};

// Where a member's data start: after its local header, name and extra field.
std::size_t DataStart(const std::string& archive, const testing::DirectoryRecord& record) {
    auto u16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(archive[at])) |
               static_cast<std::size_t>(static_cast<unsigned char>(archive[at + 1])) << 8;
    };
    return record.offset + 30 + u16(record.offset + 26) + u16(record.offset + 28);
}

// Each inflater of the build reads every kind of member, whole and damaged, as libzip does:
// the same bytes, in large and in tiny reads, and the same reason for each fault.
TEST(MemberInflater, EveryInflaterReadsAndRefusesAsLibzipDoes) {
    const std::string text = TupleText();
    const std::string small = text.substr(0, 20000);
    struct Case {
        const char* name;
        bool stored;
        std::function<std::string(std::string archive)> damage;
        std::string reason;  // empty: read whole
        bool empty = false;  // read as a member without bytes
    };
    const auto identity = [](std::string archive) { return archive; };
    const Case cases[] = {
        {"stored", true, identity, ""},
        {"deflated", false, identity, ""},
        {"a listed CRC-32 that does not fit", false,
         [](std::string archive) {
             Records records = testing::ReadDirectory(archive);
             records[0].raw[16] = static_cast<char>(records[0].raw[16] ^ 1);
             return testing::WithDirectory(archive, records);
         },
         "the member is damaged: CRC error"},
        {"a stored member whose bytes changed", true,
         [&](std::string archive) { return testing::DamageAt(archive, text.substr(5000, 40)); },
         "the member is damaged: CRC error"},
        // the compressed bytes end in the middle of the stream
        {"a stream cut in half", false,
         [](std::string archive) {
             Records records = testing::ReadDirectory(archive);
             records[0].packedSize /= 2;
             return testing::WithDirectory(archive, records);
         },
         "the member is damaged: CRC error"},
        // libzip reads no compressed bytes as no bytes, whatever the CRC-32 says
        {"a stream cut before its first byte", false,
         [](std::string archive) {
             Records records = testing::ReadDirectory(archive);
             records[0].packedSize = 0;
             records[0].size = 0;
             return testing::WithDirectory(archive, records);
         },
         "", true},
        // block type 3 does not exist
        {"a stream that is not deflate", false,
         [](std::string archive) {
             const Records records = testing::ReadDirectory(archive);
             archive[DataStart(archive, records[0])] = static_cast<char>(0xFF);
             return archive;
         },
         "the member is damaged: the compressed data are invalid"},
    };
    for (const Inflater inflater : BuiltInflaters()) {
        for (const Case& c : cases) {
            for (const bool large : {true, false}) {
                SCOPED_TRACE(std::string(InflaterName(inflater)) + ", " + c.name + (large ? ", large" : ", small"));
                const std::string& member = large ? text : small;
                OpenArchive open(c.damage(testing::MakeZip({{"t.xml", member, c.stored}, {"u.xml", "next"}})));
                ASSERT_NE(open.archive, nullptr);
                Result<std::unique_ptr<ByteSource>> source = OpenMemberBytes(open.archive, 0, inflater);
                ASSERT_TRUE(source.ok()) << source.reason();
                // a handful of reads, then ones of a byte, which leave most of a block
                // waiting inside the inflater
                for (const std::size_t piece : {std::size_t{256 * 1024}, large ? std::size_t{4099} : std::size_t{1}}) {
                    std::string error;
                    const std::string bytes = testing::ReadAllOf(*source.value(), piece, error);
                    EXPECT_EQ(error, c.reason) << "reads of " << piece;
                    if (c.reason.empty()) {
                        EXPECT_TRUE(bytes == (c.empty ? std::string() : member))
                            << "reads of " << piece << ": " << bytes.size();
                    }
                    // a failure stays until the member is read again from the start
                    if (!c.reason.empty()) {
                        std::size_t got = 0;
                        char byte = 0;
                        const Status again = source.value()->Read(&byte, 1, got);
                        EXPECT_EQ(again.reason(), c.reason);
                    }
                    ASSERT_TRUE(source.value()->Rewind().ok());
                }
                // the next member is read as well after a damaged one
                Result<std::unique_ptr<ByteSource>> next = OpenMemberBytes(open.archive, 1, inflater);
                ASSERT_TRUE(next.ok()) << next.reason();
                std::string error;
                EXPECT_EQ(testing::ReadAllOf(*next.value(), 64, error), "next");
                EXPECT_EQ(error, "");
            }
        }
    }
}

// A rewind in the middle of a member starts it from its first byte again.
TEST(MemberInflater, RewindInTheMiddleStartsAgain) {
    const std::string text = TupleText();
    for (const Inflater inflater : BuiltInflaters()) {
        SCOPED_TRACE(InflaterName(inflater));
        OpenArchive open(testing::MakeZip({{"t.xml", text}}));
        ASSERT_NE(open.archive, nullptr);
        Result<std::unique_ptr<ByteSource>> source = OpenMemberBytes(open.archive, 0, inflater);
        ASSERT_TRUE(source.ok()) << source.reason();
        std::vector<char> half(text.size() / 2);
        std::size_t got = 0;
        ASSERT_TRUE(source.value()->Read(half.data(), half.size(), got).ok());
        ASSERT_GT(got, 0u);
        ASSERT_TRUE(source.value()->Rewind().ok());
        std::string error;
        EXPECT_TRUE(testing::ReadAllOf(*source.value(), 65536, error) == text);
        EXPECT_EQ(error, "");
    }
}

}  // namespace
}  // namespace quorlin
