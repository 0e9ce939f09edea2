#include "convert/conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace quorlin {
namespace {

using quorlin::testing::ReadFile;
using quorlin::testing::TempDir;
using quorlin::testing::WriteFile;

// Serves text in small pieces, as an archive member does while it is decompressed.
class PieceSource final : public ByteSource {
public:
    explicit PieceSource(std::string text) : text_(std::move(text)) {}
    Status Read(char* buffer, std::size_t size, std::size_t& got) override {
        got = std::min({size, text_.size() - at_, std::size_t{777}});
        std::memcpy(buffer, text_.data() + at_, got);
        at_ += got;
        return Status::Success();
    }
    Status Rewind() override {
        at_ = 0;
        return Status::Success();
    }

private:
    std::string text_;
    std::size_t at_ = 0;
};

TEST(Convert, EverySourceKindWritesTheCsvOfTheFileOnDisk) {
    const std::string tile = ReadFile(std::string(QUORLIN_SOURCE_DIR) + "/sample/sample-dem5a.xml");
    ASSERT_FALSE(tile.empty());
    TempDir dir;
    WriteFile(dir.File("t.xml"), tile);
    const std::string settings = std::string(QUORLIN_SOURCE_DIR) + "/quorlin.ini";
    for (const std::int32_t zone : {0, 9}) {
        ConversionChoices choices{settings, zone, 1, 1};
        ASSERT_TRUE(ConvertDemFile(dir.File("t.xml"), dir.File("expected.csv"), settings, zone, 1).ok());
        const std::string expected = ReadFile(dir.File("expected.csv"));
        ASSERT_FALSE(expected.empty());

        DemSource file = DemSource::File(dir.File("t.xml"));
        DemSource text = DemSource::Text(tile);
        PieceSource pieces(tile);
        DemSource stream = DemSource::Stream(pieces);
        for (DemSource* source : {&file, &text, &stream}) {
            auto destination = MakeCsvFileDestination(dir.File("got.csv"));
            const ConversionResult result = Convert(*source, *destination, choices);
            ASSERT_TRUE(result.ok()) << result.reason();
            EXPECT_EQ(ReadFile(dir.File("got.csv")), expected) << "zone " << zone;
        }
    }
}

TEST(Convert, AFileThatIsNoTileLeavesNoCsv) {
    TempDir dir;
    DemSource source = DemSource::Text("hello\n");
    auto destination = MakeCsvFileDestination(dir.File("got.csv"));
    const ConversionResult result = Convert(source, *destination, ConversionChoices{});
    EXPECT_FALSE(result.ok());
    EXPECT_FALSE(quorlin::testing::FileExists(dir.File("got.csv")));
    EXPECT_EQ(quorlin::testing::ListFolder(dir.path()), "");
}

}  // namespace
}  // namespace quorlin
