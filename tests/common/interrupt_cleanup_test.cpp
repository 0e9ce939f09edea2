#include "common/interrupt_cleanup.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "archive/scratch_file.h"
#include "common/platform_file.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace quorlin {
namespace {

TEST(InterruptCleanup, RemovesTheListedFilesAndNoOthers) {
    testing::TempDir dir;
    testing::WriteFile(dir.File("a.tmp"), "a");
    testing::WriteFile(dir.File("b.tmp"), "b");
    testing::WriteFile(dir.File("c.tmp"), "c");
    const int a = ListTemporaryFile(dir.File("a.tmp"));
    const int b = ListTemporaryFile(dir.File("b.tmp"));
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_NE(a, b);
    UnlistTemporaryFile(b);  // committed meanwhile
    RemoveTemporaryFiles();
    EXPECT_FALSE(testing::FileExists(dir.File("a.tmp")));
    EXPECT_TRUE(testing::FileExists(dir.File("b.tmp")));
    EXPECT_TRUE(testing::FileExists(dir.File("c.tmp")));
    UnlistTemporaryFile(a);
}

// A mosaic's scratch folder (a path that ends in a separator) is listed before the parts made
// in it, which take later slots: the folder still goes, after them, and a folder holding
// anything unlisted stays.
TEST(InterruptCleanup, RemovesAListedFolderAfterTheFilesInIt) {
    testing::TempDir dir;
    std::filesystem::create_directory(dir.File("parts"));
    std::filesystem::create_directory(dir.File("kept"));
    const int parts = ListTemporaryFile(dir.File("parts/"));
    const int kept = ListTemporaryFile(dir.File("kept/"));
    testing::WriteFile(dir.File("parts/part0.tif"), "0");
    testing::WriteFile(dir.File("kept/user.txt"), "not ours");
    const int part = ListTemporaryFile(dir.File("parts/part0.tif"));
    RemoveTemporaryFiles();
    EXPECT_FALSE(std::filesystem::exists(dir.File("parts")));
    EXPECT_TRUE(testing::FileExists(dir.File("kept/user.txt")));
    for (const int token : {parts, kept, part}) UnlistTemporaryFile(token);
}

// A nested archive or a merged CSV's waiting lines in a scratch file are as much in flight as
// a CSV being written: an interruption removes them too.
TEST(InterruptCleanup, RemovesScratchFilesInFlight) {
    testing::TempDir dir;
    const std::string folder = dir.File("");
    {
        ScratchFile scratch;
        ASSERT_TRUE(scratch.Create(folder, "nested").ok());
        ASSERT_TRUE(scratch.Write("bytes").ok());
        EXPECT_NE(testing::ListFolder(dir.path()), "");
        RemoveTemporaryFiles();
        EXPECT_EQ(testing::ListFolder(dir.path()), "");
    }
}

// A merged CSV behind a slow tile keeps hundreds of parts waiting at once: the list grows
// with them, and every one goes, listed early or late, whichever slots were freed between.
TEST(InterruptCleanup, AnyNumberOfListedFilesIsRemoved) {
    testing::TempDir dir;
    std::vector<int> tokens;
    constexpr int kFiles = 1500;
    for (int n = 0; n < kFiles; ++n) {
        const std::string path = dir.File(std::to_string(n) + ".tmp");
        testing::WriteFile(path, "x");
        const int token = ListTemporaryFile(path);
        ASSERT_GE(token, 0) << n;
        tokens.push_back(token);
        // every third one is committed meanwhile, and its slot taken by a later file
        if (n % 3 == 2) {
            UnlistTemporaryFile(tokens[static_cast<std::size_t>(n - 1)]);
            tokens[static_cast<std::size_t>(n - 1)] = -1;
        }
    }
    RemoveTemporaryFiles();
    std::string left;
    for (int n = 0; n < kFiles; ++n) {
        const bool kept = n % 3 == 1;
        if (testing::FileExists(dir.File(std::to_string(n) + ".tmp")) != kept) left += " " + std::to_string(n);
    }
    EXPECT_EQ(left, "") << "files removed or left against the list";
    for (const int token : tokens) UnlistTemporaryFile(token);
}

TEST(InterruptCleanup, ATerminatingSignalRemovesTheFileAndEndsTheProcessBySignal) {
    testing::TempDir dir;
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const std::string path = dir.File("in-flight.tmp");
        const pid_t pid = ::fork();
        if (pid == 0) {
            InstallInterruptCleanup();
            int error = 0;
            FileHandle file = CreateExclusive(path, error);
            if (!file || ListTemporaryFile(path) < 0) ::_exit(3);
            // more files in flight than a fixed table would hold
            for (int n = 0; n < 600; ++n) {
                const std::string part = dir.File("part." + std::to_string(n) + ".tmp");
                if (!CreateExclusive(part, error) || ListTemporaryFile(part) < 0) ::_exit(3);
            }
            ::raise(signal);
            ::_exit(4);  // not reached when the handler ends the process
        }
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_FALSE(testing::FileExists(path));
        EXPECT_EQ(testing::ListFolder(dir.path()), "");
    }
}

}  // namespace
}  // namespace quorlin
