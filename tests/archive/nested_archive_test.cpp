#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "archive/zip_archive.h"
#include "tests/support/byte_source_read.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_builder.h"

namespace quorlin {
namespace {

using testing::MakeZip;

// Readers of one batch share a nested archive held in memory: opened side by side on threads
// of their own, from outer archives opened apart, it is read out once and its memory taken
// once; each reads its members whole, and the memory is all back once every reader closed it.
TEST(ZipArchive, ReadersSideBySideShareANestedArchiveHeldInMemory) {
    testing::TempDir dir;
    const std::string pad(200 * 1024, 'p');
    const std::string inner = MakeZip({{"pad.bin", pad, true}, {"t.xml", "the tile"}});
    testing::WriteFile(dir.File("outer.zip"),
                       MakeZip({{"other.zip", MakeZip({{"o.xml", "other"}})}, {"inner.zip", inner}}));
    const std::uint64_t budget = std::uint64_t{8} << 20;
    NestedArchiveMemory memory(budget);
    constexpr int kReaders = 8;
    std::vector<std::unique_ptr<ZipArchive>> outers(kReaders);
    std::vector<std::unique_ptr<ZipArchive>> nested(kReaders);
    std::vector<std::string> read(kReaders);
    std::vector<std::thread> threads;
    for (int i = 0; i < kReaders; ++i) {
        threads.emplace_back([&, i] {
            Result<std::unique_ptr<ZipArchive>> outer = ZipArchive::OpenFile(dir.File("outer.zip"));
            if (!outer.ok()) {
                read[i] = "outer: " + outer.reason();
                return;
            }
            outers[i] = std::move(outer.value());
            Result<std::unique_ptr<ZipArchive>> opened = outers[i]->OpenNested(1, memory, dir.path());
            if (!opened.ok()) {
                read[i] = "nested: " + opened.reason();
                return;
            }
            nested[i] = std::move(opened.value());
            Result<std::unique_ptr<ByteSource>> tile = nested[i]->OpenMember(1);
            if (!tile.ok()) {
                read[i] = "member: " + tile.reason();
                return;
            }
            std::string error;
            read[i] = testing::ReadAllOf(*tile.value(), 3, error) + error;
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int i = 0; i < kReaders; ++i) EXPECT_EQ(read[i], "the tile") << "reader " << i;
    // one copy of the inner archive, with the byte that shows its end
    EXPECT_EQ(budget - memory.left(), inner.size() + 1);

    // another member of the outer archive is another archive
    Result<std::unique_ptr<ZipArchive>> other = outers[0]->OpenNested(0, memory, dir.path());
    ASSERT_TRUE(other.ok()) << other.reason();
    Result<std::unique_ptr<ByteSource>> o = other.value()->OpenMember(0);
    ASSERT_TRUE(o.ok()) << o.reason();
    std::string error;
    EXPECT_EQ(testing::ReadAllOf(*o.value(), 64, error), "other");
    other.value().reset();

    for (int i = 0; i < kReaders - 1; ++i) nested[i].reset();
    EXPECT_EQ(budget - memory.left(), inner.size() + 1) << "the last reader still holds it";
    nested[kReaders - 1].reset();
    EXPECT_EQ(memory.left(), budget);
    // read out again once nobody holds it
    Result<std::unique_ptr<ZipArchive>> again = outers[0]->OpenNested(1, memory, dir.path());
    ASSERT_TRUE(again.ok()) << again.reason();
    EXPECT_EQ(budget - memory.left(), inner.size() + 1);
}

// A member of some megabytes is decompressed on a thread of its own a few blocks ahead of the
// reader: its bytes come whole in pieces of any size, again after a rewind in the middle, and a
// damaged one fails with the reason of its damage.
TEST(ZipArchive, ALargeMemberIsReadAheadWholeAndFailsWhenDamaged) {
    std::string text;
    for (int i = 0; text.size() < (std::size_t{5} << 20); ++i) text += "地表面," + std::to_string(i % 9973) + ".25\n";
    testing::TempDir dir;
    const std::string archive = MakeZip({{"big.xml", text}, {"small.xml", "small"}});
    std::vector<testing::DirectoryRecord> records = testing::ReadDirectory(archive);
    records[0].raw[16] = static_cast<char>(records[0].raw[16] ^ 1);
    testing::WriteFile(dir.File("good.zip"), archive);
    testing::WriteFile(dir.File("crc.zip"), testing::WithDirectory(archive, records));

    Result<std::unique_ptr<ZipArchive>> good = ZipArchive::OpenFile(dir.File("good.zip"));
    ASSERT_TRUE(good.ok()) << good.reason();
    Result<std::unique_ptr<ByteSource>> member = good.value()->OpenMember(0);
    ASSERT_TRUE(member.ok()) << member.reason();
    std::vector<char> some(1 << 20);
    std::size_t got = 0;
    ASSERT_TRUE(member.value()->Read(some.data(), some.size(), got).ok());
    ASSERT_GT(got, 0u);
    for (const std::size_t piece : {std::size_t{4099}, std::size_t{1} << 20}) {
        SCOPED_TRACE(piece);
        ASSERT_TRUE(member.value()->Rewind().ok());
        std::string error;
        EXPECT_TRUE(testing::ReadAllOf(*member.value(), piece, error) == text);
        EXPECT_EQ(error, "");
    }
    // closed in the middle of the member, with the thread still reading ahead
    ASSERT_TRUE(member.value()->Rewind().ok());
    ASSERT_TRUE(member.value()->Read(some.data(), some.size(), got).ok());
    member.value().reset();

    Result<std::unique_ptr<ZipArchive>> damaged = ZipArchive::OpenFile(dir.File("crc.zip"));
    ASSERT_TRUE(damaged.ok()) << damaged.reason();
    Result<std::unique_ptr<ByteSource>> bad = damaged.value()->OpenMember(0);
    ASSERT_TRUE(bad.ok()) << bad.reason();
    std::string error;
    EXPECT_EQ(testing::ReadAllOf(*bad.value(), 65536, error).size(), text.size());
    EXPECT_EQ(error, "the member is damaged: CRC error");
}

}  // namespace
}  // namespace quorlin
