// Runs the real quorlin2-cli executable.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/wait.h>

#include "tests/convert/dem_fixtures.h"
#include "tests/support/temp_dir.h"

namespace quorlin {
namespace {

using ::testing::HasSubstr;
using testing::GmlTile;
using testing::TileSpec;
using testing::Tuples;

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') q += "'\\''";
        else q.push_back(c);
    }
    return q + "'";
}

CliRun RunCli(const std::string& args, const testing::TempDir& dir) {
    const std::string outFile = dir.File(".stdout");
    const std::string errFile = dir.File(".stderr");
    const std::string command = Quote(QUORLIN_CLI) + " " + args + " >" + Quote(outFile) + " 2>" + Quote(errFile);
    const int raw = std::system(command.c_str());
    CliRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = testing::ReadFile(outFile);
    r.err = testing::ReadFile(errFile);
    std::remove(outFile.c_str());
    std::remove(errFile.c_str());
    return r;
}

TEST(Cli, ExitStatusAndMessages) {
    testing::TempDir dir;
    testing::WriteFile(dir.File("good.xml"), GmlTile(TileSpec{}, Tuples({"1", "2"})));
    testing::WriteFile(dir.File("bad.xml"), "not a tile\n");
    struct Case { const char* name; std::string args; int status; const char* stdoutHas; const char* stderrHas; };
    const Case cases[] = {
        {"help", "--help", 0, "--zone", ""},
        {"version", "--version", 0, "quorlin2-cli 1.0", ""},
        {"converts", Quote(dir.File("good.xml")), 0, "", ""},
        {"verbose names the csv", "-v " + Quote(dir.File("good.xml")), 0, "good.csv (2 points)", ""},
        {"a failed file gives 1 and names the path and reason", Quote(dir.File("bad.xml")) + " " + Quote(dir.File("good.xml")), 1,
         "", "bad.xml: not a DEM file"},
        {"missing file", Quote(dir.File("none.xml")), 1, "", "none.xml: cannot open for reading: No such file"},
        {"unknown option", "--frobnicate x.xml", 2, "", "unknown option '--frobnicate'"},
        {"zone out of range", "--zone 20 x.xml", 2, "", "zone '20'"},
        {"zone not a number", "--zone=09x x.xml", 2, "", "zone '09x'"},
        {"negative skip", "--skip -1 x.xml", 2, "", "skip count '-1'"},
        {"skip with a fraction", "--skip 1.5 x.xml", 2, "", "skip count '1.5'"},
        {"no inputs", "--zone BL", 2, "", "no input files"},
        {"usage hint", "--bogus", 2, "", "Try 'quorlin2-cli --help'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = RunCli(c.args, dir);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_THAT(r.out, HasSubstr(c.stdoutHas));
        EXPECT_THAT(r.err, HasSubstr(c.stderrHas));
    }
    EXPECT_EQ(testing::ReadFile(dir.File("good.csv")),
              "0.750000000000,0.250000000000,1.00\r\n0.750000000000,0.750000000000,2.00\r\n");
    EXPECT_FALSE(testing::FileExists(dir.File("bad.csv")));
}

TEST(Cli, SkipThinsTheOutput) {
    testing::TempDir dir;
    testing::WriteFile(dir.File("t.xml"), GmlTile(TileSpec{}, Tuples({"1", "2", "3", "4", "5", "6"})));
    const CliRun r = RunCli("--skip 1 " + Quote(dir.File("t.xml")), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testing::ReadFile(dir.File("t.csv")),
              "0.750000000000,0.250000000000,1.00\r\n0.750000000000,1.250000000000,3.00\r\n");
}

}  // namespace
}  // namespace quorlin
