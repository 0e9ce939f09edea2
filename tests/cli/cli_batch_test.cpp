// Folders, the merged CSV and the progress display of quorlin2-cli, without running it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/input_list.h"
#include "cli/merged_output.h"
#include "cli/progress.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace quorlin {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(ExpandInputs, FoldersGiveTheirTilesAndArchivesInAStableOrder) {
    testing::TempDir dir;
    const std::string root = dir.File("dem");
    std::filesystem::create_directories(root + "/a/deeper");
    for (const char* name : {"b.xml", "a/z.XML", "a/y.zip", "a/deeper/x.xml", "a-c.xml", "B.ZIP",
                             "notes.txt", "d.Xml", "xml", "a/deeper/old.xml.bak"}) {
        testing::WriteFile(root + "/" + name, "x");
    }
    // a link back up must not loop
    std::filesystem::create_directory_symlink(root, root + "/a/up");

    std::vector<InputItem> items;
    std::vector<InputFailure> failures;
    ExpandInputs({dir.File("first.xml"), root, "-", root + "/"}, items, failures);
    std::vector<std::string> seen;
    for (const InputItem& item : items) {
        const char* kind = item.kind == InputKind::Archive ? "zip " : item.kind == InputKind::StandardInput ? "stdin " : "";
        seen.push_back(kind + (item.path.rfind(root, 0) == 0 ? item.path.substr(root.size()) : item.path));
    }
    // each folder's entries by their names' bytes ("B" before "a", "a" before "a-c.xml"),
    // a subfolder's files where it stands; names given as arguments pass through unchanged
    const std::vector<std::string> expected = {
        dir.File("first.xml"),
        "zip /B.ZIP", "/a/deeper/x.xml", "zip /a/y.zip", "/a/z.XML", "/a-c.xml", "/b.xml",
        "stdin -",
        "zip /B.ZIP", "/a/deeper/x.xml", "zip /a/y.zip", "/a/z.XML", "/a-c.xml", "/b.xml",
    };
    EXPECT_EQ(seen, expected);
    EXPECT_THAT(failures, ElementsAre());
    EXPECT_EQ(items[1].size, 1u);
}

std::string Read(const std::string& path) { return testing::ReadFile(path); }

// Inputs finish out of order, as they do with several workers; the merged file keeps the
// input order and loses the lines of the files that failed.
TEST(MergedOutput, KeepsInputOrderAndDropsFailedFiles) {
    testing::TempDir dir;
    const std::string path = dir.File("all.csv");
    testing::WriteFile(path, "earlier file\r\n");
    MergedOutput merged;
    ASSERT_TRUE(merged.Create(path).ok());

    auto first = merged.Part(0);   // writes straight to the file
    auto second = merged.Part(1);  // waits in memory
    auto third = merged.Part(2);

    third->BeginFile();
    ASSERT_TRUE(third->Write("c1\r\n").ok());
    ASSERT_TRUE(third->EndFile(true).ok());
    ASSERT_TRUE(third->Close().ok());

    second->BeginFile();
    ASSERT_TRUE(second->Write("b-failed\r\n").ok());
    ASSERT_TRUE(second->EndFile(false).ok());
    second->BeginFile();
    ASSERT_TRUE(second->Write("b1\r\n").ok());
    ASSERT_TRUE(second->EndFile(true).ok());
    ASSERT_TRUE(second->Close().ok());

    first->BeginFile();
    ASSERT_TRUE(first->Write("a1\r\n").ok());
    ASSERT_TRUE(first->EndFile(true).ok());
    first->BeginFile();
    ASSERT_TRUE(first->Write("a-failed, written halfway\r\n").ok());
    ASSERT_TRUE(first->EndFile(false).ok());
    first->BeginFile();
    ASSERT_TRUE(first->Write("a2\r\n").ok());
    ASSERT_TRUE(first->EndFile(true).ok());
    // nothing replaces the destination before the commit
    EXPECT_EQ(Read(path), "earlier file\r\n");
    ASSERT_TRUE(first->Close().ok());

    auto fourth = merged.Part(3);  // the earliest unfinished input now: straight to the file
    fourth->BeginFile();
    ASSERT_TRUE(fourth->Write("d1\r\n").ok());
    ASSERT_TRUE(fourth->EndFile(true).ok());
    ASSERT_TRUE(fourth->Close().ok());

    ASSERT_TRUE(merged.Commit().ok());
    EXPECT_EQ(Read(path), "a1\r\na2\r\nb1\r\nc1\r\nd1\r\n");
    EXPECT_EQ(testing::ListFolder(dir.path()), "all.csv");
}

TEST(MergedOutput, AbandonedLeavesTheEarlierFileAndNoTemporary) {
    testing::TempDir dir;
    const std::string path = dir.File("all.csv");
    testing::WriteFile(path, "earlier\r\n");
    {
        MergedOutput merged;
        ASSERT_TRUE(merged.Create(path).ok());
        auto part = merged.Part(0);
        part->BeginFile();
        ASSERT_TRUE(part->Write("new\r\n").ok());
        merged.Abandon();
    }
    EXPECT_EQ(Read(path), "earlier\r\n");
    EXPECT_EQ(testing::ListFolder(dir.path()), "all.csv");
}

TEST(Progress, LinesSayWhatIsDoneAndWhatIsLeft) {
    BatchCounts counts;
    counts.converted = 3;
    counts.failed = 1;
    counts.cells = 101250;
    counts.bytes = 40'000'000;
    EXPECT_EQ(SummaryLine(counts, 3.25), "3 files converted, 1 failed, 101250 cells, 3.2 s");
    BatchCounts one;
    one.converted = 1;
    EXPECT_EQ(SummaryLine(one, 0.0), "1 file converted, 0 failed, 0 cells, 0.0 s");
    // 40 MB of text in 2 s is 20 MB/s; 10 MB of 30 MB on disk done in 2 s leave 4 s
    EXPECT_EQ(ProgressLine(counts, 12, 30'000'000, 10'000'000, 2.0), "4/12 files, 101250 cells, 20.0 MB/s, 0:04 left");
    EXPECT_EQ(ProgressLine(counts, 12, 2000 * 10'000'000ull, 10'000'000, 2.0), "4/12 files, 101250 cells, 20.0 MB/s, 1:06:38 left");
    EXPECT_EQ(ProgressLine(BatchCounts{}, 12, 100, 0, 0.0), "0/12 files, 0 cells");
}

std::string Captured(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char block[256];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0) text.append(block, n);
    std::fclose(file);
    return text;
}

TEST(Progress, OffATerminalOnlyMessagesAndTheSummaryAreWritten) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        ProgressDisplay display(file, false);
        display.AddPlanned(2, 100);
        display.FileDone(true, 7, 50);
        display.Message("quorlin2-cli: b.xml: not a DEM file");
        display.FileDone(false, 0, 50);
        display.Finish();
    }
    const std::string text = Captured(file);
    EXPECT_THAT(text, ::testing::MatchesRegex("quorlin2-cli: b.xml: not a DEM file\n"
                                              "1 file converted, 1 failed, 7 cells, [0-9.]+ s\n"));
}

TEST(Progress, OnATerminalTheLineIsRedrawnAndRemovedAtTheEnd) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        ProgressDisplay display(file, true);
        display.AddPlanned(2, 100);
        display.Message("quorlin2-cli: b.xml: not a DEM file");
        display.FileDone(true, 7, 50);
        display.Finish();
    }
    const std::string text = Captured(file);
    const std::string shown = "\r0/2 files, 0 cells";
    ASSERT_THAT(text, ::testing::StartsWith(shown)) << ::testing::PrintToString(text);
    // the message line stands alone: the display is blanked out before it
    EXPECT_THAT(text, HasSubstr("\r" + std::string(shown.size() - 1, ' ') + "\rquorlin2-cli: b.xml: not a DEM file\n"));
    // the summary follows the blanked line, which is not drawn again
    const std::size_t summary = text.rfind("\r1 file converted, 0 failed, 7 cells, ");
    ASSERT_NE(summary, std::string::npos);
    EXPECT_EQ(text.substr(summary - shown.size(), shown.size()), "\r" + std::string(shown.size() - 1, ' '));
    EXPECT_TRUE(text.ends_with(" s\n"));
}

}  // namespace
}  // namespace quorlin
