// Ctrl+C during a batch of quorlin2-cli, sent to the real program while it converts a tile it
// reads from a pipe that this test holds, so the signal comes mid-conversion every time.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/dem_tiles.h"
#include "tests/support/files.h"
#include "tests/support/large_tile.h"
#include "tests/support/temp_dir.h"
#include "tests/support/worked_example.h"

namespace quorlin {
namespace {

using ::testing::HasSubstr;
using testing::TwoCellTile;

// 300 x 300 cells: several times what a pipe holds, so a write of its first half returns only
// once the program is well into the conversion.
std::string LargeTile() {
    testing::TileSpec shape;
    shape.high = "299 299";
    std::vector<std::string> values;
    for (int i = 0; i < 300 * 300; ++i) values.push_back(std::to_string(i % 977) + ".5");
    return testing::GmlTile(shape, testing::Tuples(values));
}

bool WriteAll(int fd, const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n <= 0) return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

struct Interrupted {
    int status = 0;  // as waitpid gives it
    std::string out;
    std::string err;
};

// quorlin2-cli -j 1 with standard input first among `inputs`; `signals` are sent once half of
// the large tile is read, then the rest of it follows.
Interrupted RunAndSignal(const testing::TempDir& dir, const std::vector<std::string>& inputs,
                         const std::vector<int>& signals) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return {};
    const std::string outPath = dir.File("stdout.txt");
    const std::string errPath = dir.File("stderr.txt");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeEnds[0], 0);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<std::string> args = {QUORLIN_CLI, "-j", "1"};
        args.insert(args.end(), inputs.begin(), inputs.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(QUORLIN_CLI, argv.data());
        ::_exit(127);
    }
    ::close(pipeEnds[0]);
    const std::string tile = LargeTile();
    const std::size_t half = tile.size() / 2;
    Interrupted result;
    if (WriteAll(pipeEnds[1], tile.substr(0, half))) {
        for (const int signal : signals) {
            ::kill(pid, signal);
            testing::WaitUntilDelivered(pid, signal);
        }
        // the program may have ended meanwhile: no SIGPIPE for this test
        std::signal(SIGPIPE, SIG_IGN);
        (void)WriteAll(pipeEnds[1], tile.substr(half));
    }
    ::close(pipeEnds[1]);
    ::waitpid(pid, &result.status, 0);
    result.out = testing::ReadFile(outPath);
    result.err = testing::ReadFile(errPath);
    return result;
}

TEST(CliInterrupt, TheFirstCtrlCFinishesTheFileUnderWayAndConvertsNothingMore) {
    testing::TempDir dir;
    testing::WriteFile(dir.File("b.xml"), TwoCellTile("2"));
    testing::WriteFile(dir.File("c.xml"), TwoCellTile("3"));
    const Interrupted r = RunAndSignal(dir, {"-", dir.File("b.xml"), dir.File("c.xml")}, {SIGINT});
    ASSERT_TRUE(WIFEXITED(r.status)) << "ended by signal " << WTERMSIG(r.status);
    EXPECT_EQ(WEXITSTATUS(r.status), 130) << r.err;
    // the tile under way, whole: 300 x 300 lines
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 300 * 300);
    // the count of the files left, then the summary, which closes every run (as the README says)
    EXPECT_THAT(r.err, ::testing::MatchesRegex("quorlin2-cli: interrupted: 2 files left unconverted\n"
                                               "1 file converted, 0 failed, 90,000 cells, [0-9.]+ s\n"));
    EXPECT_EQ(testing::ListFolder(dir.path()), "b.xml c.xml stderr.txt stdout.txt");
}

// A merged CSV without the files left over would pass for the whole batch.
TEST(CliInterrupt, AnInterruptedBatchLeavesNoMergedCsv) {
    testing::TempDir dir;
    testing::WriteFile(dir.File("b.xml"), TwoCellTile("2"));
    const Interrupted r = RunAndSignal(dir, {"--merge", dir.File("all.csv"), "-", dir.File("b.xml")}, {SIGINT});
    ASSERT_TRUE(WIFEXITED(r.status)) << "ended by signal " << WTERMSIG(r.status);
    EXPECT_EQ(WEXITSTATUS(r.status), 130) << r.err;
    EXPECT_THAT(r.err, HasSubstr("quorlin2-cli: interrupted: 1 file left unconverted\n"));
    EXPECT_THAT(r.err, HasSubstr(dir.File("all.csv") + ": not written, since the batch was interrupted"));
    EXPECT_EQ(testing::ListFolder(dir.path()), "b.xml stderr.txt stdout.txt");
}

// A second Ctrl+C, and SIGTERM at any time, end the program at once, by that signal, with no
// temporary file left.
TEST(CliInterrupt, ASecondCtrlCOrSigtermEndsAtOnce) {
    struct Case {
        const char* name;
        std::vector<int> signals;
        int endedBy;
    };
    const Case cases[] = {
        {"second Ctrl+C", {SIGINT, SIGINT}, SIGINT},
        {"SIGTERM", {SIGTERM}, SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        testing::WriteFile(dir.File("b.xml"), TwoCellTile("2"));
        const Interrupted r = RunAndSignal(dir, {"--merge", dir.File("all.csv"), "-", dir.File("b.xml")}, c.signals);
        ASSERT_TRUE(WIFSIGNALED(r.status)) << "exit status " << WEXITSTATUS(r.status) << ": " << r.err;
        EXPECT_EQ(WTERMSIG(r.status), c.endedBy);
        EXPECT_EQ(testing::ListFolder(dir.path()), "b.xml stderr.txt stdout.txt");
    }
}

// How far `pid` has read the file at `path` through a descriptor it holds open, as the kernel
// tells it; 0 while it holds none.
std::uint64_t ReadPosition(pid_t pid, const std::string& path) {
    const std::string proc = "/proc/" + std::to_string(pid);
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator(proc + "/fd", ec)) {
        std::error_code linkError;
        if (std::filesystem::read_symlink(fd.path(), linkError) != std::filesystem::path(path)) continue;
        std::ifstream info(proc + "/fdinfo/" + fd.path().filename().string());
        std::string line;
        while (std::getline(info, line)) {
            if (line.rfind("pos:", 0) == 0) return std::stoull(line.substr(4));
        }
    }
    return 0;
}

// A Ctrl+C while a 3000 x 2000 tile read from disk is being converted ends the batch after
// it: its CSV is whole, the files after it are not converted, and no temporary file is left.
TEST(CliInterrupt, ACtrlCDuringALargeTileEndsTheBatchAfterIt) {
    testing::TempDir dir;
    testing::WriteLargeGmlTile(dir.File("large.xml"), 3000, 2000);
    testing::WriteFile(dir.File("b.xml"), TwoCellTile("2"));
    testing::WriteFile(dir.File("c.xml"), TwoCellTile("3"));
    const std::string errPath = dir.File("stderr.txt");
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(err, 2);
        std::vector<std::string> args = {QUORLIN_CLI,      "-j", "1", dir.File("large.xml"), dir.File("b.xml"),
                                         dir.File("c.xml")};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(QUORLIN_CLI, argv.data());
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    // the signal comes once the tile is partly read, on one thread a matter of seconds
    std::uint64_t position = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((position = ReadPosition(pid, dir.File("large.xml"))) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(pid, SIGINT);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const std::string err = testing::ReadFile(errPath);
    // the tile held open with bytes read: its conversion was under way
    EXPECT_GT(position, 0u);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 130) << err;
    EXPECT_THAT(err, HasSubstr("quorlin2-cli: interrupted: 2 files left unconverted\n"));
    char last = 0;
    EXPECT_EQ(testing::CountLineFeeds(dir.File("large.csv"), last), 3000u * 2000u);
    EXPECT_EQ(last, '\n');
    EXPECT_EQ(testing::ListFolder(dir.path()), "b.xml c.xml large.csv large.xml stderr.txt");
}

}  // namespace
}  // namespace quorlin
