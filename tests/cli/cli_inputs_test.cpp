// quorlin2-cli with archives, folders, standard input, --output-dir and --merge: the real
// executable on inputs the tests make.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/cli_run.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/worked_example.h"
#include "tests/support/zip_builder.h"

namespace quorlin {
namespace {

using testing::CliRun;
using ::testing::HasSubstr;
using testing::MakeZip;
using ::testing::Not;
using testing::Quote;
using testing::RunCli;
using testing::TwoCellCsv;
using testing::TwoCellTile;

// dem/a.xml, dem/sheets/tiles.zip (b.xml, a damaged c.xml, sheet.zip holding d.xml), dem/e.txt
std::string MakeBatch(const testing::TempDir& dir) {
    const std::string root = dir.File("dem");
    std::filesystem::create_directories(root + "/sheets");
    testing::WriteFile(root + "/a.xml", TwoCellTile("1"));
    testing::WriteFile(root + "/e.txt", "not looked at");
    std::string zip = MakeZip({
        {"b.xml", TwoCellTile("3")},
        {"c.xml", TwoCellTile("7777"), true},
        {"sheet.zip", MakeZip({{"5339/d.xml", TwoCellTile("4")}})},
    });
    testing::WriteFile(root + "/sheets/tiles.zip", testing::DamageAt(zip, "7777"));
    return root;
}

TEST(CliInputs, FolderWithArchivesIntoAnOutputFolder) {
    testing::TempDir dir;
    const std::string root = MakeBatch(dir);
    const std::string out = dir.File("out");
    for (const char* jobs : {"-j 1", "-j 4"}) {
        SCOPED_TRACE(jobs);
        std::filesystem::remove_all(out);
        const CliRun r = RunCli(std::string(jobs) + " -v --output-dir " + Quote(out) + " " + Quote(root), dir);
        EXPECT_EQ(r.status, 1);
        // in folder order, the archive's members in archive order
        EXPECT_EQ(r.out, out + "/a.csv (2 points)\n" + out + "/b.csv (2 points)\n" + out + "/d.csv (2 points)\n");
        EXPECT_THAT(r.err, HasSubstr("quorlin2-cli: " + root + "/sheets/tiles.zip!c.xml: "));
        EXPECT_THAT(r.err, HasSubstr("the member is damaged: CRC error"));
        EXPECT_THAT(r.err, HasSubstr("\n3 files converted, 1 failed, 6 cells, "));
        EXPECT_EQ(testing::ListFolder(out), "a.csv b.csv d.csv");
        EXPECT_EQ(testing::ReadFile(out + "/a.csv"), TwoCellCsv("1.00"));
        EXPECT_EQ(testing::ReadFile(out + "/b.csv"), TwoCellCsv("3.00"));
        EXPECT_EQ(testing::ReadFile(out + "/d.csv"), TwoCellCsv("4.00"));
        // nothing beside the inputs
        EXPECT_EQ(testing::ListFolder(root), "a.xml e.txt sheets");
        EXPECT_EQ(testing::ListFolder(root + "/sheets"), "tiles.zip");
    }

    // without --output-dir the members' CSVs go beside the archive
    const CliRun beside = RunCli(Quote(root + "/sheets/tiles.zip"), dir);
    EXPECT_EQ(beside.status, 1);
    EXPECT_EQ(testing::ListFolder(root + "/sheets"), "b.csv d.csv tiles.zip");
}

TEST(CliInputs, MergeWritesAllCellsInInputOrder) {
    testing::TempDir dir;
    const std::string root = MakeBatch(dir);
    testing::WriteFile(dir.File("bad.xml"), "not a tile\n");
    const std::string inputs =
        Quote(root + "/sheets/tiles.zip") + " " + Quote(dir.File("bad.xml")) + " " + Quote(root + "/a.xml");
    for (const char* jobs : {"-j 1", "-j 3"}) {
        SCOPED_TRACE(jobs);
        const CliRun r = RunCli(std::string(jobs) + " --merge " + Quote(dir.File("all.csv")) + " " + inputs, dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_THAT(r.err, HasSubstr("bad.xml: not a DEM file"));
        EXPECT_EQ(r.out, "");
        // b and d from the archive, then a; the damaged c and bad.xml leave nothing
        EXPECT_EQ(testing::ReadFile(dir.File("all.csv")), TwoCellCsv("3.00") + TwoCellCsv("4.00") + TwoCellCsv("1.00"));
        EXPECT_EQ(testing::ListFolder(root), "a.xml e.txt sheets");
    }
    const CliRun same = RunCli("--merge " + Quote(root + "/a.xml") + " " + Quote(root + "/a.xml"), dir);
    EXPECT_EQ(same.status, 1);
    EXPECT_THAT(same.err, HasSubstr("the merged CSV would replace the input"));
    EXPECT_EQ(testing::ReadFile(root + "/a.xml"), TwoCellTile("1"));
}

// A tile of columns x rows cells, all of value 5.
std::string LargeTile(int columns, int rows) {
    testing::TileSpec shape;
    shape.high = std::to_string(columns - 1) + " " + std::to_string(rows - 1);
    return testing::GmlTile(shape,
                            testing::Tuples(std::vector<std::string>(static_cast<std::size_t>(columns * rows), "5")));
}

// Items that write one CSV run in input order whatever the job count: a large member of an
// archive and a small file of the same name after it, or two map sheets of a bulk archive that
// each hold a "t.xml". The later, small one must win at every job count, though it finishes
// first when run side by side.
TEST(CliInputs, ItemsWritingOneCsvRunInInputOrderAtAnyJobCount) {
    testing::TempDir dir;
    std::filesystem::create_directories(dir.File("a"));
    std::filesystem::create_directories(dir.File("b"));
    const std::string large = LargeTile(300, 200);
    testing::WriteFile(dir.File("a/big.zip"), MakeZip({{"t.xml", large}}));
    testing::WriteFile(dir.File("a/t.xml"), TwoCellTile("9"));
    testing::WriteFile(dir.File("b/bulk.zip"), MakeZip({{"n1.zip", MakeZip({{"t.xml", large}})},
                                                        {"n2.zip", MakeZip({{"sheet/t.xml", TwoCellTile("8")}})}}));
    struct Case {
        const char* name;
        std::string inputs;
        std::string csv;
        std::string expected;
    };
    const Case cases[] = {
        {"a member, then a file of its name", Quote(dir.File("a/big.zip")) + " " + Quote(dir.File("a/t.xml")),
         dir.File("a/t.csv"), TwoCellCsv("9.00")},
        {"two nested archives holding one name", Quote(dir.File("b/bulk.zip")), dir.File("b/t.csv"),
         TwoCellCsv("8.00")},
    };
    for (const Case& c : cases) {
        for (const char* jobs : {"-j 1", "-j 4"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + jobs);
            std::filesystem::remove(c.csv);
            const CliRun r = RunCli(std::string(jobs) + " " + c.inputs, dir);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(testing::ReadFile(c.csv) == c.expected) << "the earlier item's CSV was left";
        }
    }
}

// The merged CSV of a mix of inputs is the CSVs each input writes on its own, one after
// another in input order, at every job count; failed inputs leave nothing in it.
TEST(CliInputs, MergedCsvIsTheSingleCsvsInInputOrder) {
    testing::TempDir dir;
    std::filesystem::create_directories(dir.File("in"));
    testing::WriteFile(dir.File("in/big.xml"), LargeTile(200, 150));
    testing::WriteFile(dir.File("in/small.xml"), TwoCellTile("6"));
    testing::WriteFile(dir.File("in/bad.xml"), "not a tile\n");
    testing::WriteFile(dir.File("in/pack.zip"),
                       MakeZip({{"p1.xml", LargeTile(120, 100)},
                                {"sheet.zip", MakeZip({{"p2.xml", TwoCellTile("7")},
                                                       {"deeper.zip", MakeZip({{"p3.xml", TwoCellTile("5")}})}})}}));
    const std::string inputs = Quote(dir.File("in/big.xml")) + " " + Quote(dir.File("in/pack.zip")) + " " +
                               Quote(dir.File("in/bad.xml")) + " " + Quote(dir.File("in/small.xml"));
    const CliRun single = RunCli("-j 1 --output-dir " + Quote(dir.File("single")) + " " + inputs, dir);
    ASSERT_EQ(single.status, 1) << single.err;
    std::string expected;
    for (const char* name : {"big", "p1", "p2", "p3", "small"})
        expected += testing::ReadFile(dir.File("single/") + name + ".csv");
    for (const char* jobs : {"-j 1", "-j 2", "-j 8"}) {
        SCOPED_TRACE(jobs);
        const CliRun r = RunCli(std::string(jobs) + " --merge " + Quote(dir.File("all.csv")) + " " + inputs, dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_THAT(r.err, HasSubstr("bad.xml: not a DEM file"));
        EXPECT_THAT(r.err, HasSubstr("\n5 files converted, 1 failed, "));
        EXPECT_TRUE(testing::ReadFile(dir.File("all.csv")) == expected) << "the merged CSV differs";
        EXPECT_EQ(testing::ListFolder(dir.path()), "all.csv in single");
    }
}

TEST(CliInputs, StandardInputOnAPipeGoesToStandardOutput) {
    testing::TempDir dir;
    testing::WriteFile(dir.File("a.xml"), TwoCellTile("1"));
    const std::string cli = Quote(QUORLIN_CLI);
    const CliRun piped = testing::RunShell("cat " + Quote(dir.File("a.xml")) + " | " + cli + " -v -", dir);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, TwoCellCsv("1.00"));  // the CSV and nothing else
    EXPECT_THAT(piped.err, ::testing::StartsWith("1 file converted, 0 failed, 2 cells, "));
    EXPECT_EQ(testing::ListFolder(dir.path()), "a.xml");

    // a member straight out of an archive
    testing::WriteFile(dir.File("t.zip"), MakeZip({{"x/a.xml", TwoCellTile("5")}}));
    const CliRun unzipped = testing::RunShell("unzip -p " + Quote(dir.File("t.zip")) + " x/a.xml | " + cli + " -", dir);
    EXPECT_EQ(unzipped.status, 0) << unzipped.err;
    EXPECT_EQ(unzipped.out, TwoCellCsv("5.00"));

    const CliRun bad = testing::RunShell("echo 'not a tile' | " + cli + " -", dir);
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_THAT(bad.err, HasSubstr("quorlin2-cli: -: not a DEM file"));
}

// A tile of 300 x 300 cells, larger than what standard input keeps in memory before it
// copies the rest to a temporary file.
std::string LargeTile(const std::string& order) {
    testing::TileSpec shape;
    shape.high = "299 299";
    shape.order = order;
    std::vector<std::string> values;
    for (int i = 0; i < 300 * 300; ++i) values.push_back(std::to_string(i % 977) + "." + std::to_string(i % 10));
    return testing::GmlTile(shape, testing::Tuples(values));
}

// Standard input is read once, as a pipe allows: on one pass when the tile's tail confirms
// the header assumed before the list, else again from its copy; either way the CSV is the
// one of the same tile on disk, to standard output or into the merged CSV.
TEST(CliInputs, StandardInputGivesTheCsvOfTheFileWhateverItsTail) {
    testing::TempDir dir;
    const std::string cli = Quote(QUORLIN_CLI);
    for (const std::string order : {"+x-y", "-x-y"}) {
        testing::WriteFile(dir.File("t.xml"), LargeTile(order));
        for (const char* options : {"-j 1", "-j 8", "-j 8 --zone 9"}) {
            SCOPED_TRACE(order + " " + options);
            ASSERT_EQ(RunCli(std::string(options) + " " + Quote(dir.File("t.xml")), dir).status, 0);
            const std::string expected = testing::ReadFile(dir.File("t.csv"));
            const std::string feed = "cat " + Quote(dir.File("t.xml")) + " | " + cli + " " + options;
            const CliRun out = testing::RunShell(feed + " -", dir);
            EXPECT_EQ(out.status, 0) << out.err;
            EXPECT_TRUE(out.out == expected);
            const CliRun merged = testing::RunShell(feed + " --merge " + Quote(dir.File("m.csv")) + " -", dir);
            EXPECT_EQ(merged.status, 0) << merged.err;
            EXPECT_TRUE(testing::ReadFile(dir.File("m.csv")) == expected);
        }
    }
}

// Without room for the copy, standard output, which gets only lines known to be right, gets
// none; the merged CSV needs no copy when the tail confirms the assumed header.
TEST(CliInputs, StandardInputWithoutRoomForItsCopy) {
    testing::TempDir dir;
    testing::WriteFile(dir.File("t.xml"), LargeTile("+x-y"));
    ASSERT_EQ(RunCli(Quote(dir.File("t.xml")), dir).status, 0);
    const std::string feed =
        "cat " + Quote(dir.File("t.xml")) + " | TMPDIR=" + Quote(dir.File("none")) + " " + Quote(QUORLIN_CLI);
    const CliRun out = testing::RunShell(feed + " -", dir);
    EXPECT_EQ(out.status, 1);
    EXPECT_EQ(out.out, "");
    EXPECT_THAT(
        out.err,
        HasSubstr(
            "quorlin2-cli: -: read error: the input cannot be read a second time: cannot create a temporary file in " +
            dir.File("none") + ": No such file or directory"));
    const CliRun merged = testing::RunShell(feed + " --merge " + Quote(dir.File("m.csv")) + " -", dir);
    EXPECT_EQ(merged.status, 0) << merged.err;
    EXPECT_TRUE(testing::ReadFile(dir.File("m.csv")) == testing::ReadFile(dir.File("t.csv")));
}

TEST(CliInputs, OffATerminalStderrHoldsOnlyTheSummary) {
    testing::TempDir dir;
    testing::WriteFile(dir.File("a.xml"), TwoCellTile("1"));
    testing::WriteFile(dir.File("b.zip"), MakeZip({{"b.xml", TwoCellTile("3")}}));
    const CliRun r = RunCli(Quote(dir.File("a.xml")) + " " + Quote(dir.File("b.zip")), dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, ::testing::MatchesRegex("2 files converted, 0 failed, 4 cells, [0-9]+\\.[0-9] s\n"));
    EXPECT_THAT(r.err, Not(HasSubstr("\r")));
    EXPECT_EQ(r.out, "");
}

// Linux names hold trailing spaces and dots, so a folder so named is made and written as it is
// (Windows refuses it, which would make a different folder than the CSVs name).
TEST(CliInputs, OutputFolderEndingInASpaceOrDotOnLinux) {
    testing::TempDir dir;
    testing::WriteFile(dir.File("a.xml"), TwoCellTile("1"));
    for (const char* out : {"out ", "out."}) {
        SCOPED_TRACE(out);
        const CliRun r = RunCli("--output-dir " + Quote(dir.File(out)) + " " + Quote(dir.File("a.xml")), dir);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(testing::ReadFile(dir.File(std::string(out) + "/a.csv")), TwoCellCsv("1.00"));
    }
}

TEST(CliInputs, UsageErrors) {
    testing::TempDir dir;
    struct Case {
        const char* name;
        std::string args;
        const char* stderrHas;
    };
    const Case cases[] = {
        {"standard input twice", "- -", "standard input '-' can be given only once"},
        {"merge and output folder", "--merge all.csv --output-dir out a.xml", "cannot be combined"},
        {"output folder without a name", "--output-dir= a.xml", "option --output-dir needs a folder"},
        {"merge without a name", "a.xml --merge", "option --merge needs a file name"},
        // an argument repeated in the message keeps its control characters out of the terminal
        {"an option with an escape sequence", "\"-$(printf '\\055\\033]0;t\\007')\"",
         "unknown option '--\\x1b]0;t\\x07'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = RunCli(c.args, dir);
        EXPECT_EQ(r.status, 2);
        EXPECT_THAT(r.err, HasSubstr(c.stderrHas));
    }
}

}  // namespace
}  // namespace quorlin
