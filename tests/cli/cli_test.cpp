// Runs the real quorlin2-cli executable.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/number_text.h"
#include "tests/support/cli_run.h"
#include "tests/support/dem_tiles.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace quorlin {
namespace {

using testing::GmlTile;
using ::testing::HasSubstr;
using testing::TileSpec;
using testing::Tuples;

using testing::CliRun;
using testing::Quote;
using testing::RunCli;

TEST(Cli, ExitStatusAndMessages) {
    testing::TempDir dir;
    // The default TileSpec is a grid of 3 columns and 2 rows with cells half a degree wide, as the
    // coordinates expected in these tests show. The two values fill the first two cells, and the
    // cells after them get no line.
    testing::WriteFile(dir.File("good.xml"), GmlTile(TileSpec{}, Tuples({"1", "2"})));
    testing::WriteFile(dir.File("bad.xml"), "not a tile\n");
    // `args` is one shell command line, so paths go through Quote and an empty argument is written
    // as ''. An empty stdoutHas or stderrHas asks nothing, because any text contains the empty
    // string.
    struct Case {
        const char* name;
        std::string args;
        int status;
        const char* stdoutHas;
        const char* stderrHas;
    };
    // Status 2 is for a command line that is refused, 1 for a file that fails. No x.xml exists in
    // the folder: a refused row that got as far as opening it would end with 1 instead of 2.
    const Case cases[] = {
        {"help", "--help", 0, "--zone", ""},
        {"version", "--version", 0, "quorlin2-cli 1.0", ""},
        {"converts", Quote(dir.File("good.xml")), 0, "", ""},
        {"verbose names the csv", "-v " + Quote(dir.File("good.xml")), 0, "good.csv (2 points)", ""},
        {"a failed file gives 1 and names the path and reason",
         Quote(dir.File("bad.xml")) + " " + Quote(dir.File("good.xml")), 1, "", "bad.xml: not a DEM file"},
        {"missing file", Quote(dir.File("none.xml")), 1, "", "none.xml: cannot open for reading: No such file"},
        {"unknown option", "--frobnicate x.xml", 2, "", "unknown option '--frobnicate'"},
        {"zone out of range", "--zone 20 x.xml", 2, "", "zone '20'"},
        {"zone not a number", "--zone=09x x.xml", 2, "", "zone '09x'"},
        {"negative skip", "--skip -1 x.xml", 2, "", "skip count '-1'"},
        {"skip with a fraction", "--skip 1.5 x.xml", 2, "", "skip count '1.5'"},
        {"skip beyond the range of numbers", "--skip 2147483647 x.xml", 2, "",
         "quorlin2-cli: skip count '2147483647' is out of range: it must be from 0 to 2147483646\n"},
        {"an empty file name", "'' " + Quote(dir.File("good.xml")), 2, "",
         "quorlin2-cli: an empty file name is not an input\n"},
        {"no inputs", "--zone BL", 2, "", "no input files"},
        {"fill value missing", "x.xml --fill-nodata", 2, "", "option --fill-nodata needs a value"},
        {"fill value not a number", "--fill-nodata abc x.xml", 2, "",
         "quorlin2-cli: --fill-nodata 'abc' is not a finite decimal number such as 0 or -9999\n"},
        {"fill value with trailing text", "--fill-nodata=0m x.xml", 2, "", "--fill-nodata '0m'"},
        {"fill value with a decimal comma", "--fill-nodata 1,5 x.xml", 2, "", "--fill-nodata '1,5'"},
        {"fill value empty", "--fill-nodata= x.xml", 2, "", "--fill-nodata ''"},
        {"fill value infinite", "--fill-nodata inf x.xml", 2, "", "--fill-nodata 'inf'"},
        {"fill value beyond the range of numbers", "--fill-nodata -1e999 x.xml", 2, "", "--fill-nodata '-1e999'"},
        {"fill value nan", "--fill-nodata nan x.xml", 2, "", "--fill-nodata 'nan'"},
        {"usage hint", "--bogus", 2, "", "Try 'quorlin2-cli --help'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = RunCli(c.args, dir);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_THAT(r.out, HasSubstr(c.stdoutHas));
        EXPECT_THAT(r.err, HasSubstr(c.stderrHas));
    }
    // Read after the whole table, when three rows have converted good.xml to this same path. The
    // value "1" comes out with two decimals, latitude and longitude with twelve, and the lines end
    // in CR LF.
    EXPECT_EQ(testing::ReadFile(dir.File("good.csv")),
              "0.750000000000,0.250000000000,1.00\r\n0.750000000000,0.750000000000,2.00\r\n");
    EXPECT_FALSE(testing::FileExists(dir.File("bad.csv")));
}

TEST(Cli, SkipThinsTheOutput) {
    testing::TempDir dir;
    testing::WriteFile(dir.File("t.xml"), GmlTile(TileSpec{}, Tuples({"1", "2", "3", "4", "5", "6"})));
    const CliRun r = RunCli("--skip 1 " + Quote(dir.File("t.xml")), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // A skip of 1 makes a step of 2 in both directions. Of the rows 1 2 3 and 4 5 6 it keeps row 0
    // with columns 0 and 2, that is 1 and 3; row 1 is left out, and with it 4 and 6.
    EXPECT_EQ(testing::ReadFile(dir.File("t.csv")),
              "0.750000000000,0.250000000000,1.00\r\n0.750000000000,1.250000000000,3.00\r\n");
}

// The same filled lines from a file, standard input (the CSV on standard output), the merged
// CSV and several jobs.
TEST(Cli, FillNoDataWritesTheCellsWithoutDataOnEveryWay) {
    testing::TempDir dir;
    // "-9999.", "-1000" and "-9999.00" each count as a cell without data. The lines expected below
    // hold the fill value in their place and not the number from the tile, so -1000 becomes
    // -9999.00.
    testing::WriteFile(dir.File("t.xml"), GmlTile(TileSpec{}, Tuples({"1", "-9999.", "3", "-1000", "5", "-9999.00"})));
    testing::WriteFile(dir.File("u.xml"), GmlTile(TileSpec{}, Tuples({"-9999.", "2", "3", "4", "5", "6"})));
    const std::string t =
        "0.750000000000,0.250000000000,1.00\r\n0.750000000000,0.750000000000,-9999.00\r\n"
        "0.750000000000,1.250000000000,3.00\r\n0.250000000000,0.250000000000,-9999.00\r\n"
        "0.250000000000,0.750000000000,5.00\r\n0.250000000000,1.250000000000,-9999.00\r\n";
    const std::string u =
        "0.750000000000,0.250000000000,-9999.00\r\n0.750000000000,0.750000000000,2.00\r\n"
        "0.750000000000,1.250000000000,3.00\r\n0.250000000000,0.250000000000,4.00\r\n"
        "0.250000000000,0.750000000000,5.00\r\n0.250000000000,1.250000000000,6.00\r\n";
    const std::string files = Quote(dir.File("t.xml")) + " " + Quote(dir.File("u.xml"));
    const CliRun each = RunCli("--fill-nodata -9999 -j 2 " + files, dir);
    ASSERT_EQ(each.status, 0) << each.err;
    EXPECT_EQ(testing::ReadFile(dir.File("t.csv")), t);
    EXPECT_EQ(testing::ReadFile(dir.File("u.csv")), u);

    // The fill value is spelled differently here, after "=" and as -9999.0, and must still give
    // the same bytes as -9999 did above.
    const CliRun piped =
        testing::RunShell(Quote(QUORLIN_CLI) + " --fill-nodata=-9999.0 - < " + Quote(dir.File("t.xml")), dir);
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, t);

    const CliRun merged = RunCli("--fill-nodata -9999 --merge " + Quote(dir.File("all.csv")) + " " + files, dir);
    ASSERT_EQ(merged.status, 0) << merged.err;
    // The merged CSV is the lines of both files in the order of the arguments, with no heading or
    // separator between them.
    EXPECT_EQ(testing::ReadFile(dir.File("all.csv")), t + u);

    // --skip 1 keeps columns 0 and 2 of row 0; the filled cell between them stays out
    const CliRun skipped = RunCli("--fill-nodata 0 --skip 1 " + Quote(dir.File("t.xml")), dir);
    ASSERT_EQ(skipped.status, 0) << skipped.err;
    EXPECT_EQ(testing::ReadFile(dir.File("t.csv")),
              "0.750000000000,0.250000000000,1.00\r\n0.750000000000,1.250000000000,3.00\r\n");
}

// The real 5 m tile (225 x 150 cells) has a few hundred cells of water, which are left out
// unless filled.
TEST(Cli, FillNoDataWritesEveryCellOfARealTile) {
    const std::string tile = QUORLIN_SAMPLE_TILE;
    if (!testing::FileExists(tile)) GTEST_SKIP() << "sample tile not found: " << tile;
    testing::TempDir dir;
    // Splits at CR LF and drops whatever follows the last one, so a final line without its line
    // end makes the count one short.
    const auto lines = [](const std::string& csv) {
        std::vector<std::string> out;
        for (std::size_t at = 0; at < csv.size();) {
            const std::size_t end = csv.find("\r\n", at);
            if (end == std::string::npos) break;
            out.push_back(csv.substr(at, end - at));
            at = end + 2;
        }
        return out;
    };
    for (const char* zone : {"BL", "9"}) {
        SCOPED_TRACE(zone);
        const std::string args = std::string("--zone ") + zone + " --output-dir " + Quote(dir.File("out")) + " ";
        const CliRun plain = RunCli(args + Quote(tile), dir);
        ASSERT_EQ(plain.status, 0) << plain.err;
        const std::vector<std::string> kept =
            lines(testing::ReadFile(dir.File("out/FG-GML-5238-74-00-DEM5A-20161001.csv")));
        // Both runs write the same path, so the lines of the plain run must be in `kept` before
        // this one starts and replaces the file.
        const CliRun filled = RunCli(args + "--fill-nodata 0 " + Quote(tile), dir);
        ASSERT_EQ(filled.status, 0) << filled.err;
        const std::vector<std::string> all =
            lines(testing::ReadFile(dir.File("out/FG-GML-5238-74-00-DEM5A-20161001.csv")));
        // 225 x 150 = 33750, one line for each cell. With 302 of them water, the plain run writes
        // 33448.
        ASSERT_EQ(all.size(), 33750u);
        EXPECT_EQ(all.size() - kept.size(), 302u) << "the water cells of the tile";
        // the lines without the option, in their order, and the water cells between them at 0.00
        std::size_t next = 0;
        std::size_t water = 0;
        for (const std::string& line : all) {
            // Walks the two lists together. A line equal to the next kept one moves `next` on; any
            // other has to be a filled cell. A kept line that is missing, changed or out of order
            // holds `next` where it is, so the comparison with kept.size() at the end fails.
            if (next < kept.size() && line == kept[next]) {
                ++next;
            } else {
                EXPECT_TRUE(line.ends_with(",0.00")) << line;
                ++water;
            }
        }
        EXPECT_EQ(next, kept.size());
        EXPECT_EQ(water, 302u);
    }
}

// Two cells on the parallel 36.005 N, at 139.825 E and 139.875 E, either side of zone 9's
// central meridian 139 50' E; PROJ tmerc on GRS80 puts them at Y -751.2415 m, X 554.7719 m and
// Y 3756.2076 m, X 555.5426 m.
TEST(Cli, ZoneWritesEastwardThenNorthwardMetres) {
    testing::TempDir dir;
    // `high` holds the last column and row index, so "1 0" is a grid of 2 columns and 1 row. The
    // longitudes from 139.8 to 139.9 give cells 0.05 wide with centres at 139.825 and 139.875, and
    // the single row has its centre at 36.005.
    TileSpec shape;
    shape.lower = "36 139.8";
    shape.upper = "36.01 139.9";
    shape.high = "1 0";
    testing::WriteFile(dir.File("t.xml"), GmlTile(shape, Tuples({"1", "2"})));
    const CliRun r = RunCli("--zone 9 " + Quote(dir.File("t.xml")), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string csv = testing::ReadFile(dir.File("t.csv"));
    const std::size_t lineEnd = csv.find("\r\n");
    ASSERT_NE(lineEnd, std::string::npos) << csv;
    const std::string first = csv.substr(0, lineEnd);
    // Keeps its line end, unlike `first`, which is why the last check expects ",2.00\r\n".
    const std::string second = csv.substr(lineEnd + 2);
    const auto field = [](const std::string& line, int n) {
        std::size_t at = 0;
        // Each round moves to just past the next comma. Where there is none, find returns npos and
        // adding 1 wraps to 0, so the field would be read from the start of the line.
        for (int i = 0; i < n; ++i) at = line.find(',', at) + 1;
        return ParseLeadingDouble(line.substr(at));
    };
    // The sign shows the order of the axes: 139.825 lies west of the central meridian at 139.8333,
    // so the eastward value is negative and must come first. Swapped columns would give 554.7719
    // here. The tolerance is one millimetre.
    EXPECT_NEAR(field(first, 0), -751.2415, 0.001) << first;
    EXPECT_NEAR(field(first, 1), 554.7719, 0.001) << first;
    EXPECT_TRUE(first.ends_with(",1.00")) << first;
    EXPECT_NEAR(field(second, 0), 3756.2076, 0.001) << second;
    EXPECT_NEAR(field(second, 1), 555.5426, 0.001) << second;
    EXPECT_TRUE(second.ends_with(",2.00\r\n")) << second;
}

TEST(Cli, ZoneFailsClearlyWithoutUsableSettings) {
    testing::TempDir dir;
    testing::WriteFile(dir.File("t.xml"), GmlTile(TileSpec{}, Tuples({"1", "2"})));
    // This file can be opened, but its entry does not supply zone 9, so the second case gets past
    // opening the settings and fails on the zone.
    testing::WriteFile(dir.File("no-zone.ini"), "[coordinate]\n09=139,50,0, 36,0,0\n");
    struct Case {
        const char* name;
        std::string args;
        std::string stderrHas;
    };
    const Case cases[] = {
        {"settings file missing", "--zone 9 --ini " + Quote(dir.File("none.ini")),
         dir.File("none.ini") + ": settings file for zone 9: cannot open for reading: No such file or directory"},
        {"zone not in the settings file", "--zone 9 --ini " + Quote(dir.File("no-zone.ini")),
         "t.xml: zone 9 is not in the settings file " + dir.File("no-zone.ini")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = RunCli(c.args + " " + Quote(dir.File("t.xml")), dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_THAT(r.err, HasSubstr(c.stderrHas));
        // Checked inside the loop, because the BL run after it converts the same t.xml and
        // succeeds.
        EXPECT_FALSE(testing::FileExists(dir.File("t.csv")));
    }
    // BL does not need the settings file
    const CliRun bl = RunCli("--ini " + Quote(dir.File("none.ini")) + " " + Quote(dir.File("t.xml")), dir);
    EXPECT_EQ(bl.status, 0) << bl.err;
}

// Many files side by side leave the same CSV files, exit status and messages as one job:
// the messages whole and in the order of the files, and of two inputs that write one CSV the
// later one's output.
TEST(Cli, JobsGiveTheSameFilesAndMessagesAsOneJob) {
    // Writes the same set of files into the folder it is given and returns the arguments that name
    // them, each with a space before it, ready to append to the options. The order is t0, t1,
    // tile.a, t2, t3, missing, t4 to t7, bad, t8 to t11, tile.b: the failures fall in the middle,
    // and the two inputs that write tile.csv stand far apart.
    auto fill = [](const testing::TempDir& dir) {
        std::vector<std::string> names;
        for (int i = 0; i < 12; ++i) {
            const std::string name = "t" + std::to_string(i) + ".xml";
            std::vector<std::string> values;
            // Tile 3 gets 30.25 to 35.25, so no two of the twelve tiles share a value, and a CSV
            // with another tile's lines is noticed.
            for (int v = 0; v < 6; ++v) values.push_back(std::to_string(i * 10 + v) + ".25");
            testing::WriteFile(dir.File(name), GmlTile(TileSpec{}, Tuples(values)));
            names.push_back(name);
            if (i == 3) names.push_back("missing.xml");
            if (i == 7) {
                testing::WriteFile(dir.File("bad.xml"), "not a tile\n");
                names.push_back("bad.xml");
            }
        }
        testing::WriteFile(dir.File("tile.a.xml"), GmlTile(TileSpec{}, Tuples({"1", "2"})));
        testing::WriteFile(dir.File("tile.b.xml"), GmlTile(TileSpec{}, Tuples({"3", "4"})));
        names.insert(names.begin() + 2, "tile.a.xml");
        names.push_back("tile.b.xml");
        std::string args;
        for (const std::string& name : names) args += " " + Quote(dir.File(name));
        return args;
    };
    auto withoutFolder = [](std::string text, const std::string& folder) {
        // Searches from the beginning again after each removal until no match is left. `folder`
        // must not be empty: it would be found at 0 each time, and the loop would not end.
        for (std::size_t at = text.find(folder); at != std::string::npos; at = text.find(folder))
            text.erase(at, folder.size());
        return text;
    };
    // the closing summary line ends with the seconds taken
    auto withoutTime = [](std::string text) {
        // The last match is taken because the summary closes the text. The counts before it stay
        // and are compared, and a text without a match is returned whole.
        const std::size_t at = text.rfind(" cells, ");
        return at == std::string::npos ? text : text.substr(0, at);
    };
    testing::TempDir one;
    const CliRun single = RunCli("-v -j 1" + fill(one), one);
    EXPECT_EQ(single.status, 1);
    EXPECT_THAT(single.err, HasSubstr("missing.xml: cannot open"));
    // The values 3 and 4 are those of tile.b.xml, the last argument; tile.a.xml, with 1 and 2,
    // writes the same tile.csv.
    EXPECT_EQ(testing::ReadFile(one.File("tile.csv")),
              "0.750000000000,0.250000000000,3.00\r\n0.750000000000,0.750000000000,4.00\r\n");
    for (const char* jobs : {"-j 8", "--jobs=3", ""}) {
        SCOPED_TRACE(jobs);
        // A new folder for each round, so that no CSV of an earlier round can hide one that this
        // round failed to write.
        testing::TempDir many;
        const CliRun parallel = RunCli(std::string("-v ") + jobs + fill(many), many);
        EXPECT_EQ(parallel.status, single.status);
        EXPECT_EQ(withoutFolder(parallel.out, many.path()), withoutFolder(single.out, one.path()));
        EXPECT_EQ(withoutTime(withoutFolder(parallel.err, many.path())),
                  withoutTime(withoutFolder(single.err, one.path())));
        // The listing catches a file that one way of running leaves behind and the other does not.
        EXPECT_EQ(testing::ListFolder(many.path()), testing::ListFolder(one.path()));
        for (const std::string name : {"t0.csv", "t5.csv", "t11.csv", "tile.csv"}) {
            EXPECT_EQ(testing::ReadFile(many.File(name)), testing::ReadFile(one.File(name))) << name;
        }
    }
}

}  // namespace
}  // namespace quorlin
