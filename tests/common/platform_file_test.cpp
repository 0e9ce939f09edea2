/*
 * Runs the file, folder, console and process functions against the real system, with files in a
 * temporary folder made by each test that needs one. It is written for POSIX: it uses mkfifo,
 * symlink, fork and pipe directly. Results are checked from outside the function under test, by
 * reading the file again by its path or listing the folder. Tests of FileHandle use a large stream
 * buffer, so that the moment a file is closed can be seen from the moment its bytes arrive.
 */
#include "common/platform_file.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/path_text.h"
#include "common/platform_console.h"
#include "common/platform_folder.h"
#include "common/platform_process.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace quorlin {
namespace {

// Appending by count instead of as a C string keeps NUL bytes, which the test of unchanged bytes
// needs.
std::string ReadAll(std::FILE* file) {
    std::string text;
    char block[256];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0) text.append(block, n);
    return text;
}

// ASSERT macros leave the function with a plain return, so this has to return void. A failure ends
// Put and marks the test as failed, but the calling test goes on.
void Put(std::FILE* file, const std::string& text) {
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
}

// A new file whose writes stay in the stream's buffer until it is flushed or closed.
FileHandle CreateBuffered(const std::string& path, std::vector<char>& buffer) {
    int error = 0;
    FileHandle file = CreateExclusive(path, error);
    // setvbuf has to come before any other operation on the stream. The stream uses the caller's
    // memory until it is closed, so callers declare the vector before the handle; locals are
    // destroyed in reverse order, and the file is closed first.
    if (file) std::setvbuf(file.get(), buffer.data(), _IOFBF, buffer.size());
    return file;
}

// What a path reaches, and the reason a read or a replacement would be refused with: a FIFO
// would block the open, a link to nothing is left to the open, which names what is missing.
TEST(KindOfPath, TellsWhatAPathReachesWithoutOpeningIt) {
    testing::TempDir dir;
    testing::WriteFile(dir.File("tile.xml"), "x");
    // The folder is named like a tile, so an answer based on the extension would be wrong.
    ASSERT_TRUE(MakeFolders(dir.File("x.xml")).ok());
    ASSERT_EQ(::mkfifo(dir.File("fifo.xml").c_str(), 0600), 0);
    // A relative link target is looked up from the folder of the link, not from the current folder
    // of the test.
    ASSERT_EQ(::symlink("none.xml", dir.File("dangling.xml").c_str()), 0);
    ASSERT_EQ(::symlink("x.xml", dir.File("to-folder.xml").c_str()), 0);
    ASSERT_EQ(::symlink("tile.xml", dir.File("to-file.xml").c_str()), 0);
    struct Case {
        const char* name;
        PathKind kind;
        const char* reason;
    };
    // Links are followed, so they report what they lead to. Below "tile.xml" the system fails with
    // a different error than for a missing name, since a file stands where a folder is needed, but
    // both mean that nothing is there.
    const Case cases[] = {
        {"tile.xml", PathKind::File, ""},
        {"x.xml", PathKind::Folder, "it is a folder"},
        {"fifo.xml", PathKind::Other, "not a regular file"},
        {"dangling.xml", PathKind::LinkToNothing, ""},
        {"to-folder.xml", PathKind::Folder, "it is a folder"},
        {"to-file.xml", PathKind::File, ""},
        {"none.xml", PathKind::Nothing, ""},
        {"tile.xml/below.xml", PathKind::Nothing, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KindOfPath(dir.File(c.name)), c.kind);
        EXPECT_EQ(NotAFileToRead(dir.File(c.name)), c.reason);
    }
    // A device exists and could be opened, but it is neither a file nor a folder.
    EXPECT_EQ(KindOfPath("/dev/null"), PathKind::Other);
}

TEST(FileHandle, ClosesTheFileWhenItGoes) {
    testing::TempDir dir;
    std::vector<char> buffer(4096);
    {
        FileHandle file = CreateBuffered(dir.File("a.txt"), buffer);
        ASSERT_TRUE(file);
        Put(file.get(), "held in the buffer");
        // The empty file proves that the text is still in the buffer, so it can only be the end of
        // the block that writes it.
        EXPECT_EQ(testing::ReadFile(dir.File("a.txt")), "");
    }
    EXPECT_EQ(testing::ReadFile(dir.File("a.txt")), "held in the buffer");
}

TEST(FileHandle, CloseTellsAndLeavesTheHandleEmpty) {
    testing::TempDir dir;
    std::vector<char> buffer(4096);
    FileHandle file = CreateBuffered(dir.File("a.txt"), buffer);
    ASSERT_TRUE(file);
    Put(file.get(), "x");
    // The byte reaches the file during Close, so this is the last point at which a failed write
    // can be noticed; hence the result.
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file);
    EXPECT_EQ(file.get(), nullptr);
    EXPECT_EQ(testing::ReadFile(dir.File("a.txt")), "x");
    EXPECT_TRUE(file.Close());  // nothing to close
    EXPECT_TRUE(FileHandle().Close());
}

TEST(FileHandle, MovesOwnAndReleaseHandsOver) {
    testing::TempDir dir;
    std::vector<char> first(4096);
    std::vector<char> second(4096);
    FileHandle a = CreateBuffered(dir.File("a.txt"), first);
    FileHandle b = CreateBuffered(dir.File("b.txt"), second);
    ASSERT_TRUE(a && b);
    Put(a.get(), "a");
    Put(b.get(), "b");
    std::FILE* raw = a.get();
    FileHandle moved(std::move(a));
    // The source must give up the stream, or both handles would close it.
    EXPECT_FALSE(a);
    EXPECT_EQ(moved.get(), raw);
    // assigning closes the file the handle held before
    moved = std::move(b);
    EXPECT_EQ(testing::ReadFile(dir.File("a.txt")), "a");
    // Moving a handle neither flushes nor closes its file, so "b" is still in the buffer.
    EXPECT_EQ(testing::ReadFile(dir.File("b.txt")), "");
    // After release no handle closes the stream; the caller has to, as the fclose below does.
    std::FILE* released = moved.release();
    EXPECT_FALSE(moved);
    EXPECT_EQ(testing::ReadFile(dir.File("b.txt")), "");
    std::fclose(released);
    EXPECT_EQ(testing::ReadFile(dir.File("b.txt")), "b");
}

TEST(OpenForReading, ReadsTheBytesUnchanged) {
    testing::TempDir dir;
    // The length 9 is given because the text holds a NUL, where a plain C string would end. The
    // line ends and the 0x1A are bytes that a Windows text-mode stream would change or take as the
    // end of the file.
    const std::string bytes = std::string("a\r\nb\n\x1A\0c\r", 9);
    testing::WriteFile(dir.File("標高 データ.xml"), bytes);
    FileHandle file = OpenForReading(dir.File("標高 データ.xml"));
    ASSERT_TRUE(file);
    EXPECT_EQ(ReadAll(file.get()), bytes);
}

TEST(OpenForReading, TellsWhyItCannot) {
    testing::TempDir dir;
    // Cleared first so that an ENOENT from an earlier call cannot pass for this one. The empty
    // handle is destroyed before errno is read, so that must not disturb it either.
    errno = 0;
    EXPECT_FALSE(OpenForReading(dir.File("none.xml")));
    EXPECT_EQ(errno, ENOENT);
}

TEST(CreateExclusive, CreatesANewFileForBytes) {
    testing::TempDir dir;
    int error = 0;
    FileHandle file = CreateExclusive(dir.File("新しい.csv"), error);
    ASSERT_TRUE(file) << error;
    Put(file.get(), "1,2,3\r\n");
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(testing::ReadFile(dir.File("新しい.csv")), "1,2,3\r\n");
}

TEST(CreateExclusive, RefusesAnExistingFile) {
    testing::TempDir dir;
    testing::WriteFile(dir.File("old.csv"), "earlier");
    int error = 0;
    EXPECT_FALSE(CreateExclusive(dir.File("old.csv"), error));
    EXPECT_EQ(error, EEXIST);
    // A refusal must come before any truncation, so the earlier content has to be intact.
    EXPECT_EQ(testing::ReadFile(dir.File("old.csv")), "earlier");
}

TEST(CreateExclusive, TellsWhyItCannot) {
    testing::TempDir dir;
    int error = 0;
    EXPECT_FALSE(CreateExclusive(dir.File("no folder/new.csv"), error));
    EXPECT_EQ(error, ENOENT);
}

// The copy of standard input and the waiting lines of a merge hold bytes only this process
// reads back: a file left behind in the user's folder would be litter nobody removes.
TEST(CreateUnseenFile, HoldsWhatIsWrittenAndLeavesNothingBehind) {
    testing::TempDir dir;
    const std::string& folder = dir.path();
    int error = 0;
    FileHandle file = CreateUnseenFile(folder, error);
    ASSERT_TRUE(file) << error;
    Put(file.get(), "5238-74,1.5\r\n");
    // C requires a repositioning or a flush between writing and reading on the same stream; this
    // one also takes the reading back to the first byte.
    ASSERT_TRUE(SeekTo(file.get(), 0));
    EXPECT_EQ(ReadAll(file.get()), "5238-74,1.5\r\n");
    ASSERT_TRUE(file.Close());
    // Listed after the close, when no trace of the file may remain in the folder.
    EXPECT_EQ(testing::ListFolder(folder), "");
}

TEST(CreateUnseenFile, TellsWhyItCannot) {
    testing::TempDir dir;
    int error = 0;
    EXPECT_FALSE(CreateUnseenFile(dir.File("no folder/"), error));
    EXPECT_NE(error, 0);
    EXPECT_EQ(testing::ListFolder(dir.path()), "");
}

TEST(RenameOver, ReplacesAnExistingFile) {
    testing::TempDir dir;
    // The old text is longer than the new one, so an overwrite in place would leave its tail
    // behind.
    testing::WriteFile(dir.File("標高.csv"), "earlier, and longer than the new one");
    testing::WriteFile(dir.File(".標高.1.tmp"), "new");
    int error = 0;
    ASSERT_TRUE(RenameOver(dir.File(".標高.1.tmp"), dir.File("標高.csv"), error)) << error;
    EXPECT_EQ(testing::ReadFile(dir.File("標高.csv")), "new");
    EXPECT_EQ(testing::ListFolder(dir.path()), "標高.csv");
}

TEST(RenameOver, MovesToANewName) {
    testing::TempDir dir;
    testing::WriteFile(dir.File("a.tmp"), "bytes");
    int error = 0;
    ASSERT_TRUE(RenameOver(dir.File("a.tmp"), dir.File("a.csv"), error)) << error;
    EXPECT_EQ(testing::ListFolder(dir.path()), "a.csv");
}

TEST(RenameOver, TellsWhyItCannot) {
    testing::TempDir dir;
    int error = 0;
    EXPECT_FALSE(RenameOver(dir.File("none.tmp"), dir.File("a.csv"), error));
    EXPECT_NE(error, 0);
    EXPECT_EQ(testing::ListFolder(dir.path()), "");
}

TEST(RemoveFile, RemovesAndTellsWhenItCannot) {
    testing::TempDir dir;
    testing::WriteFile(dir.File("一時.tmp"), "x");
    EXPECT_TRUE(RemoveFile(dir.File("一時.tmp")));
    EXPECT_FALSE(testing::FileExists(dir.File("一時.tmp")));
    // The file is already gone, so the second call has to report a failure.
    EXPECT_FALSE(RemoveFile(dir.File("一時.tmp")));
}

TEST(TruncateAt, CutsTheFileAndWritesGoOnThere) {
    testing::TempDir dir;
    int error = 0;
    FileHandle file = CreateExclusive(dir.File("a.csv"), error);
    ASSERT_TRUE(file);
    Put(file.get(), "0123456789");
    // Puts the ten bytes into the file, so that there is something to cut.
    ASSERT_EQ(std::fflush(file.get()), 0);
    ASSERT_TRUE(TruncateAt(file.get(), 4));
    // The write position has to move back with the cut. If it stayed at 10, the file would hold
    // "0123", six zero bytes and then "xy".
    Put(file.get(), "xy");
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(testing::ReadFile(dir.File("a.csv")), "0123xy");
}

TEST(PlatformConsole, AFileIsNoTerminal) {
    testing::TempDir dir;
    int error = 0;
    FileHandle file = CreateExclusive(dir.File("a.txt"), error);
    ASSERT_TRUE(file);
    EXPECT_FALSE(IsTerminal(file.get()));
}

TEST(PlatformConsole, ArgumentsAfterTheProgramName) {
    // These are arrays and not literals because argv holds pointers to writable characters; as in
    // main, a null pointer follows the last argument and is not part of the count.
    char program[] = "quorlin2-cli";
    char first[] = "--zone";
    char second[] = "/データ/標高.xml";
    char* argv[] = {program, first, second, nullptr};
    // on Windows they come from the process's own command line instead, which wine tests
    if (PathStyle::Native == PathStyle::Posix) {
        EXPECT_EQ(CommandLineArguments(3, argv), (std::vector<std::string>{"--zone", "/データ/標高.xml"}));
    }
}

// The id is the system's number for the whole process, the one other processes see: a shell
// started from here names it as its parent, every thread gets it, and a forked child, a
// process of its own, gets another. Temporary names are made unique across processes with it.
TEST(PlatformProcess, TheIdIsTheOneOtherProcessesSee) {
    const std::uint64_t id = CurrentProcessId();
    // The shell expands $PPID itself, so the number comes from the system and not from the
    // function under test.
    const testing::ChildResult shell = testing::RunChild("/bin/sh", {"-c", "echo $PPID"});
    ASSERT_EQ(shell.exitCode, 0) << shell.err;
    EXPECT_EQ(shell.out, std::to_string(id) + "\n");

    std::uint64_t fromThread = 0;
    // The join makes the thread's write visible before the value is read.
    std::thread([&fromThread] { fromThread = CurrentProcessId(); }).join();
    EXPECT_EQ(fromThread, id);

    // The child's memory is a copy, so setting a variable there would not reach this process; the
    // id comes back through the pipe.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // The child only sends its id and leaves by _exit, which runs no destructors or exit
        // handlers. Otherwise it would go on with the rest of the test and remove the temporary
        // things of its parent.
        const std::uint64_t own = CurrentProcessId();
        const bool written = ::write(ends[1], &own, sizeof own) == static_cast<ssize_t>(sizeof own);
        ::_exit(written ? 0 : 1);
    }
    ::close(ends[1]);
    std::uint64_t childId = 0;
    // The parent has closed its own writing end by now. If the child died without writing, the
    // read then returns 0 instead of waiting forever.
    const ssize_t got = ::read(ends[0], &childId, sizeof childId);
    ::close(ends[0]);
    int status = 0;
    // Waiting also reaps the child. Until then its id would still belong to a zombie, and the
    // check below that it is not running could fail.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof childId));
    EXPECT_EQ(childId, static_cast<std::uint64_t>(child));
    EXPECT_NE(childId, id);

    // what tells a killed run's temporary files from a running one's
    EXPECT_TRUE(ProcessIsRunning(id));
    EXPECT_TRUE(ProcessIsRunning(1));  // init: another user's process may not be signalled
    EXPECT_FALSE(ProcessIsRunning(childId));
    // To kill, 0 means the caller's own process group and not a process, so passing it on would
    // wrongly report a running one.
    EXPECT_FALSE(ProcessIsRunning(0));
}

}  // namespace
}  // namespace quorlin
