#include "common/interrupt_cleanup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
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
    // Never listed: being in the same folder as a listed file is not enough to be removed.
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
        // The inner block ends the scratch file's life before the folder's, and after its file is
        // already gone.
        ScratchFile scratch;
        ASSERT_TRUE(scratch.Create(folder, "nested").ok());
        ASSERT_TRUE(scratch.Write("bytes").ok());
        // Without this check the empty listing below would also pass if no file had ever been
        // there.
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

// A tile pyramid's hidden folder is listed once, as a tree: it goes with the files and folders
// made in it, unlisted, at any depth; a link in it goes as the link, and what it points to
// stays.
TEST(InterruptCleanup, RemovesAListedTreeWithAllItHolds) {
    testing::TempDir dir;
    std::filesystem::create_directories(dir.File("tree/14/100"));
    std::filesystem::create_directories(dir.File("kept"));
    testing::WriteFile(dir.File("tree/index.html"), "page");
    testing::WriteFile(dir.File("kept/user.txt"), "not ours");
    for (int y = 0; y < 300; ++y) testing::WriteFile(dir.File("tree/14/100/" + std::to_string(y) + ".png"), "png");
    std::filesystem::create_directory_symlink(dir.File("kept"), dir.File("tree/14/link"));
    const int tree = ListTemporaryTree(dir.File("tree"));
    RemoveTemporaryFiles();
    EXPECT_EQ(testing::ListFolder(dir.path()), "kept");
    EXPECT_TRUE(testing::FileExists(dir.File("kept/user.txt")));
    UnlistTemporaryFile(tree);
}

// A file being made in a listed tree when the cleanup begins is waited for and then removed
// with the tree, rather than made after the sweep and left behind; once the cleanup has begun
// no write is let in. In a child process, since the cleanup lets none in for good.
TEST(InterruptCleanup, WaitsForTheWritesInATreeAndLetsNoMoreIn) {
    testing::TempDir dir;
    const std::string tree = dir.File("tree");
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::filesystem::create_directory(tree);
        if (ListTemporaryTree(tree) < 0) ::_exit(3);
        std::atomic<bool> inside{false};
        std::thread writer([&] {
            const TemporaryWrite write;
            inside = true;
            // long enough for the cleanup to have begun: it waits for this file
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            // its folders as well, which a sweep that did not wait would have removed already
            std::error_code ec;
            std::filesystem::create_directories(tree + "/14/100", ec);
            int error = 0;
            if (write.Allowed()) (void)CreateExclusive(tree + "/14/100/late.png", error);
        });
        while (!inside) std::this_thread::yield();
        RemoveTemporaryFiles();
        writer.join();
        const TemporaryWrite after;
        ::_exit(std::filesystem::exists(tree) ? 4 : after.Allowed() ? 5 : 0);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "4: the late file was left; 5: a write was let in after the cleanup";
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
