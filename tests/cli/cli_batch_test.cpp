// The merged CSV and the progress display of quorlin2-cli, without running it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "batch/merged_output.h"
#include "cli/progress.h"
#include "common/display_columns.h"
#include "tests/support/files.h"
#include "tests/support/large_tile.h"
#include "tests/support/temp_dir.h"

namespace quorlin {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::string Read(const std::string& path) { return testing::ReadFile(path); }

// Items finish out of order, as they do with several workers; the merged file keeps the
// input order and loses the lines of the items that failed, also halfway through.
TEST(MergedOutput, KeepsInputOrderAndDropsFailedItems) {
    testing::TempDir dir;
    const std::string path = dir.File("all.csv");
    testing::WriteFile(path, "earlier file\r\n");
    MergedOutput merged;
    ASSERT_TRUE(merged.Create(path).ok());

    auto first = merged.Part(0);   // writes straight to the file
    auto second = merged.Part(1);  // waits
    auto third = merged.Part(2);
    auto fourth = merged.Part(3);

    ASSERT_TRUE(third->Open({}).ok());
    ASSERT_TRUE(third->Write("c1\r\n").ok());
    ASSERT_TRUE(third->Commit().ok());
    ASSERT_TRUE(third->Close().ok());

    ASSERT_TRUE(second->Open({}).ok());
    ASSERT_TRUE(second->Write("b-failed\r\n").ok());
    second->Abandon();
    ASSERT_TRUE(second->Close().ok());

    ASSERT_TRUE(fourth->Open({}).ok());
    ASSERT_TRUE(fourth->Write("d1\r\n").ok());

    ASSERT_TRUE(first->Open({}).ok());
    ASSERT_TRUE(first->Write("a1\r\n").ok());
    ASSERT_TRUE(first->Write("a2\r\n").ok());
    ASSERT_TRUE(first->Commit().ok());
    // nothing replaces the destination before the commit
    EXPECT_EQ(Read(path), "earlier file\r\n");
    ASSERT_TRUE(first->Close().ok());

    // the fourth item is the earliest unfinished one now: what it held goes first, then on
    ASSERT_TRUE(fourth->Write("d2\r\n").ok());
    ASSERT_TRUE(fourth->Commit().ok());
    ASSERT_TRUE(fourth->Close().ok());

    auto fifth = merged.Part(4);  // straight to the file, and its failure taken back out
    ASSERT_TRUE(fifth->Open({}).ok());
    ASSERT_TRUE(fifth->Write("e-failed, written halfway\r\n").ok());
    fifth->Abandon();
    ASSERT_TRUE(fifth->Close().ok());

    ASSERT_TRUE(merged.Commit().ok());
    EXPECT_EQ(Read(path), "a1\r\na2\r\nc1\r\nd1\r\nd2\r\n");
    EXPECT_EQ(testing::ListFolder(dir.path()), "all.csv");
}

// Lines that wait for a long first item must not pile up in memory: beyond a few megabytes
// they wait in temporary files beside the merged CSV, which are gone at the end, and a failed
// item's file goes with it.
TEST(MergedOutput, LinesWaitingBeyondTheMemoryBudgetGoToTemporaryFiles) {
    testing::TempDir dir;
    const std::string path = dir.File("all.csv");
    MergedOutput merged;
    ASSERT_TRUE(merged.Create(path).ok());
    auto first = merged.Part(0);
    ASSERT_TRUE(first->Open({}).ok());
    ASSERT_TRUE(first->Write("first\r\n").ok());
    std::string expected = "first\r\n";
    const std::string block(64 * 1024 - 2, 'x');
    std::vector<std::unique_ptr<MergePart>> later;
    for (std::size_t slot = 1; slot <= 6; ++slot) {
        auto part = merged.Part(slot);
        ASSERT_TRUE(part->Open({}).ok());
        const std::string mark(1, static_cast<char>('0' + slot));
        for (int i = 0; i < 32; ++i) ASSERT_TRUE(part->Write(mark + block + "\r\n").ok());  // 2 MiB
        if (slot == 4) {
            part->Abandon();
        } else if (slot < 6) {
            ASSERT_TRUE(part->Commit().ok());
        }
        if (slot != 4) {
            for (int i = 0; i < 32; ++i) expected += mark + block + "\r\n";
        }
        // the last one is still running when its turn comes
        if (slot < 6) {
            ASSERT_TRUE(part->Close().ok());
        }
        later.push_back(std::move(part));
    }
    std::size_t waitingFiles = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        waitingFiles += entry.path().filename().string().ends_with(".tmp") ? 1 : 0;
    }
    // the merged CSV's own temporary file and those of the items beyond the budget
    EXPECT_GE(waitingFiles, 3u);
    ASSERT_TRUE(first->Commit().ok());
    ASSERT_TRUE(first->Close().ok());
    // what it held waiting goes first, then it writes straight on
    ASSERT_TRUE(later.back()->Write("6 last\r\n").ok());
    expected += "6 last\r\n";
    ASSERT_TRUE(later.back()->Commit().ok());
    ASSERT_TRUE(later.back()->Close().ok());
    ASSERT_TRUE(merged.Commit().ok());
    EXPECT_TRUE(Read(path) == expected) << "the merged CSV differs";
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
        ASSERT_TRUE(part->Open({}).ok());
        ASSERT_TRUE(part->Write("new\r\n").ok());
        auto waiting = merged.Part(1);
        ASSERT_TRUE(waiting->Open({}).ok());
        ASSERT_TRUE(waiting->Write(std::string(6 << 20, 'w')).ok());
        ASSERT_TRUE(waiting->Close().ok());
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
    EXPECT_EQ(SummaryLine(counts, 3.25), "3 files converted, 1 failed, 101,250 cells, 3.2 s");
    BatchCounts one;
    one.converted = 1;
    EXPECT_EQ(SummaryLine(one, 0.0), "1 file converted, 0 failed, 0 cells, 0.0 s");
    // 40 MB of text in 2 s is 20 MB/s; 10 MB of 30 MB on disk done in 2 s leave 4 s
    EXPECT_EQ(ProgressLine(counts, 12, 30'000'000, 10'000'000, 2.0),
              "4/12 files, 33 %, 101,250 cells, 20.0 MB/s, 0:04 left");
    // 2 % of 20 GB in 80 s leave 49 times as long
    EXPECT_EQ(ProgressLine(counts, 12, 2000 * 10'000'000ull, 400'000'000, 80.0),
              "4/12 files, 2 %, 101,250 cells, 0.5 MB/s, 1:05:20 left");
    EXPECT_EQ(ProgressLine(BatchCounts{}, 12, 100, 0, 0.0), "0/12 files, 0 %, 0 cells");
    // rounded down: all but a byte is not yet all
    EXPECT_EQ(ProgressLine(BatchCounts{}, 1, 1'000'000'000'000ull, 999'999'999'999ull, 0.0),
              "0/1 files, 99 %, 0 cells");
    EXPECT_EQ(ProgressLine(BatchCounts{}, 1, 100, 100, 0.0), "0/1 files, 100 %, 0 cells");
    // nothing on disk to count (standard input): no share
    EXPECT_EQ(ProgressLine(BatchCounts{}, 1, 0, 0, 0.0), "0/1 files, 0 cells");
    // thousands are grouped with commas in every language and locale
    BatchCounts large;
    large.converted = 1233;
    large.failed = 1;
    large.cells = 1'234'567'890;
    EXPECT_EQ(ProgressLine(large, 12000, 0, 0, 0.0), "1,234/12,000 files, 1,234,567,890 cells");
    EXPECT_EQ(SummaryLine(large, 0.0), "1,233 files converted, 1 failed, 1,234,567,890 cells, 0.0 s");
    // no guess from the first moments: before 1 s, or before 2 % of the bytes are done
    struct Early {
        const char* name;
        std::uint64_t done;
        double seconds;
        const char* line;
    };
    const Early early[] = {
        {"a small first file done at once", 1'000'000, 0.05, "4/12 files, 1 %, 101,250 cells, 800.0 MB/s"},
        {"a second gone with 1 % done", 1'000'000, 1.5, "4/12 files, 1 %, 101,250 cells, 26.7 MB/s"},
        {"2 % done in a second", 2'000'000, 1.0, "4/12 files, 2 %, 101,250 cells, 40.0 MB/s, 0:49 left"},
    };
    for (const Early& e : early) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(ProgressLine(counts, 12, 100'000'000, e.done, e.seconds), e.line);
    }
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
    const std::string shown = "\r0/2 files, 0 %, 0 cells";
    ASSERT_THAT(text, ::testing::StartsWith(shown)) << ::testing::PrintToString(text);
    // the message line stands alone: the display is blanked out before it
    EXPECT_THAT(text, HasSubstr("\r" + std::string(shown.size() - 1, ' ') + "\rquorlin2-cli: b.xml: not a DEM file\n"));
    // the summary follows the blanked line, which is not drawn again
    const std::size_t summary = text.rfind("\r1 file converted, 0 failed, 7 cells, ");
    ASSERT_NE(summary, std::string::npos);
    EXPECT_EQ(text.substr(summary - shown.size(), shown.size()), "\r" + std::string(shown.size() - 1, ' '));
    EXPECT_TRUE(text.ends_with(" s\n"));
}

// A Japanese line takes two columns for each character of three bytes: blanks counted in
// bytes would run past the old line and wrap on a narrow terminal, counted in characters they
// would leave half of it standing.
TEST(Progress, TheLineIsRedrawnOverTheColumnsItTook) {
    const std::string japanese = "3/12 ファイル、41 %、101250 点";
    // 16 narrow characters and 7 wide ones, in 37 bytes
    ASSERT_EQ(DisplayColumns(japanese), 30u);
    struct Case {
        const char* name;
        std::string line;
        std::size_t shownColumns;
        std::string expected;
    };
    const Case cases[] = {
        {"a longer line needs no blanks", japanese, 10, "\r" + japanese},
        {"a shorter line blanks the columns it leaves", "0/1 ファイル", 16, "\r0/1 ファイル" + std::string(4, ' ')},
        {"as wide as before", "0/1 ファイル", 12, "\r0/1 ファイル"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RedrawText(c.line, c.shownColumns), c.expected);
    }
    EXPECT_EQ(BlankText(DisplayColumns(japanese)), "\r" + std::string(30, ' ') + "\r");
}

// Inside a large file the line moves with the bytes read, and the share never drops when the
// file ends and its bytes move from in flight to done.
TEST(Progress, TheLineMovesInsideAFile) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        ProgressDisplay display(file, true);
        display.AddPlanned(2, 1000);
        display.FileRead(1, 300, 600, 600);
        display.Message("one");  // the line comes back under a message at once
        // an archive member: 600 of 1200 bytes of text read stand for half its 400 on disk
        display.FileRead(0, 600, 1200, 400);
        display.Message("two");
        // the member read a second time, from its start
        display.FileRead(0, 100, 1200, 400);
        display.Message("again");
        // the cells of the files in flight count as they are written
        display.CellsWritten(0, 1500);
        display.CellsWritten(1, 1000);
        display.Message("cells");
        display.InputDone(600, 1);
        display.FileDone(true, 5, 600);
        display.Message("three");
        display.Finish();
    }
    const std::string text = Captured(file);
    EXPECT_THAT(text, HasSubstr("one\n\r0/2 files, 30 %, 0 cells"));
    EXPECT_THAT(text, HasSubstr("two\n\r0/2 files, 50 %, 0 cells"));
    EXPECT_THAT(text, HasSubstr("again\n\r0/2 files, 50 %, 0 cells"));
    EXPECT_THAT(text, HasSubstr("cells\n\r0/2 files, 50 %, 2,500 cells"));
    // once a file is done its own count replaces what was seen of it
    EXPECT_THAT(text, HasSubstr("three\n\r1/2 files, 80 %, 1,505 cells"));
}

// A line as wide as the terminal would move the cursor to the next line, so that every redraw
// left a line behind: the line is cut to one column less than the terminal has, at a whole
// character, and the blanks that remove it are as wide.
TEST(Progress, OnANarrowTerminalTheLineIsCutToItsWidth) {
    struct Cut {
        std::string line;
        std::size_t columns;
        std::string expected;
    };
    const Cut cuts[] = {
        {"0/2 files, 0 %, 0 cells", 40, "0/2 files, 0 %, 0 cells"},
        {"0/2 files, 0 %, 0 cells", 11, "0/2 files,"},
        {"3/12 ファイル、41 %", 12, "3/12 ファイ"},  // 11 columns: a wide character is not halved
        {"3/12 ファイル、41 %", 13, "3/12 ファイ"},
        {"abc", 0, "abc"},  // a width not known cuts nothing
        {"abc", 1, ""},
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.line + " in " + std::to_string(c.columns));
        EXPECT_EQ(CutToColumns(c.line, c.columns), c.expected);
    }

    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        ProgressDisplay display(file, true, [] { return std::size_t{40}; });
        display.AddPlanned(3, 3'000'000'000);
        display.FileRead(0, 1'000'000'000, 3'000'000'000, 3'000'000'000);
        display.CellsWritten(0, 123'456'789);
        display.Message("quorlin2-cli: a.xml: a message longer than the terminal is wide, left whole");
        display.FileDone(true, 123'456'789, 1'000'000'000);
        display.Message("two");
        display.Finish();
    }
    const std::string text = Captured(file);
    // no line but the messages' and the summary's ends
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << ::testing::PrintToString(text);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
        const std::string piece = text.substr(at, end - at);
        // the messages and the summary are whole lines, which the terminal wraps itself
        const bool whole = piece.starts_with("quorlin2-cli: a.xml:") || piece.starts_with("1 file converted");
        if (!whole) {
            EXPECT_LE(DisplayColumns(piece), 39u) << piece;
        }
        at = end + 1;
    }
    EXPECT_THAT(text, HasSubstr("\r0/3 files, 33 %, 123,456,789 cells, "));
}

// The batch tells the cells of a file while it is written, not only when it is done: a tile of
// a million cells is read in many blocks, and after some of them part of its cells are out.
TEST(RunBatch, TellsTheCellsOfAFileWhileItIsWritten) {
    testing::TempDir dir;
    testing::WriteLargeGmlTile(dir.File("large.xml"), 1000, 1000);
    class Recorder final : public BatchEvents {
    public:
        void CellsWritten(std::size_t, std::size_t, std::uint64_t cells) override {
            const std::lock_guard<std::mutex> lock(mutex);
            seen.push_back(cells);
        }
        void FileDone(std::size_t, std::size_t, const FileOutcome& outcome) override {
            const std::lock_guard<std::mutex> lock(mutex);
            done = outcome.cells;
        }
        std::mutex mutex;
        std::vector<std::uint64_t> seen;
        std::uint64_t done = 0;
    };
    for (const std::int32_t jobs : {1, 4}) {
        SCOPED_TRACE(jobs);  // with 4 jobs for one file its walk writes from helper threads
        Recorder recorder;
        BatchOptions options;
        options.inputs = {dir.File("large.xml")};
        options.jobs = jobs;
        const BatchSummary summary = RunBatch(options, recorder);
        ASSERT_EQ(summary.converted, 1u);
        EXPECT_EQ(recorder.done, 1'000'000u);
        ASSERT_FALSE(recorder.seen.empty());
        EXPECT_TRUE(std::any_of(recorder.seen.begin(), recorder.seen.end(), [](std::uint64_t n) {
            return n > 0 && n < 1'000'000;
        })) << ::testing::PrintToString(recorder.seen);
        for (const std::uint64_t n : recorder.seen) EXPECT_LE(n, 1'000'000u);
    }
}

}  // namespace
}  // namespace quorlin
