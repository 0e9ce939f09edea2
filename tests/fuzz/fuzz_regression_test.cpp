// Replays each saved input of a fuzz target (fuzz/regressions/<target>/: inputs that once broke
// it, or that reach an edge it must keep handling) through the same target body, in every
// build. A target aborts on a broken promise, so each input runs in a child process of its own
// and a failure names the file. A target without saved inputs fails: a replay of nothing
// proves nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_targets.h"
#include "tests/support/dem_tiles.h"
#include "tests/support/files.h"
#include "tests/support/worked_example.h"
#include "tests/support/zip_builder.h"

namespace quorlin {
namespace {

using TargetBody = int (*)(const std::uint8_t*, std::size_t);

void Feed(TargetBody body, const std::string& bytes) {
    body(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::vector<std::string> SavedInputs(const char* target) {
    std::vector<std::string> paths;
    const std::filesystem::path folder = std::filesystem::path(QUORLIN_SOURCE_DIR) / "fuzz" / "regressions" / target;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') {
            paths.push_back(entry.path().string());
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

void ReplaySaved(const char* target, TargetBody body) {
    const std::vector<std::string> inputs = SavedInputs(target);
    ASSERT_FALSE(inputs.empty()) << "no saved inputs in fuzz/regressions/" << target
                                 << "/ (the folder is missing or empty)";
    for (const std::string& path : inputs) {
        SCOPED_TRACE(path);
        const std::string bytes = testing::ReadFile(path);
        EXPECT_EXIT((Feed(body, bytes), std::exit(0)), ::testing::ExitedWithCode(0), "") << path;
    }
}

TEST(FuzzRegressions, DemReader) { ReplaySaved("dem_reader", fuzz::DemReaderOneInput); }
TEST(FuzzRegressions, SettingsReader) { ReplaySaved("settings_reader", fuzz::SettingsReaderOneInput); }
TEST(FuzzRegressions, LineReader) { ReplaySaved("line_reader", fuzz::LineReaderOneInput); }
TEST(FuzzRegressions, ArchiveReader) { ReplaySaved("archive_reader", fuzz::ArchiveReaderOneInput); }

// The targets accept sound input without complaint, so a smoke run's failure always means a
// fault in the readers, never in the target.
TEST(FuzzTargets, PassOnSoundInput) {
    using testing::GmlTile;
    using testing::TileSpec;
    const std::string gml = GmlTile(TileSpec{}, testing::Tuples({"12.3", "-9999.", "15", "7.25"}));
    EXPECT_EXIT((Feed(fuzz::DemReaderOneInput, gml), Feed(fuzz::DemReaderOneInput, testing::JpsTile({"1", "2"})),
                 Feed(fuzz::SettingsReaderOneInput, "[coordinate]\n9=139,50,0, 36,0,0\n[constant]\nm0=0.9999\n"),
                 Feed(fuzz::LineReaderOneInput, std::string("\x40") + gml),
                 Feed(fuzz::LineReaderOneInput, std::string("\xc0") + gml),
                 Feed(fuzz::LineReaderOneInput, std::string("\x80") + gml),
                 Feed(fuzz::ArchiveReaderOneInput,
                      testing::MakeZip({{"a.xml", gml},
                                        {"stored.XML", testing::ExampleTile(), true},
                                        {"sheet.zip", testing::MakeZip({{"5339/b.xml", testing::TwoCellTile("3")}})},
                                        {"not-a-tile.xml", "no tile\n"}})),
                 std::exit(0)),
                ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quorlin
