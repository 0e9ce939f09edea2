#pragma once
// The temporary files of the conversions in flight, removed when the process is interrupted
// (Ctrl+C, a kill, a closed console window, a logoff) so that no half-written CSV is left
// behind. Where the file system allows it a CSV being written has no name at all, and this
// list holds only the files that do.

#include <string>

namespace quorlin {

// Keeps `path` on the list of files an interruption removes, until the returned token (never
// negative) is handed to UnlistTemporaryFile. The list grows as it must, so any number of files
// are listed; list a file before it is made, so that an interruption while it is made still
// removes it. A path that ends in a separator is a folder, removed after the files (those
// listed in it among them) when it is empty by then; folders listed inside it too, three
// levels deep.
[[nodiscard]] int ListTemporaryFile(const std::string& path);
// Keeps the folder `path`, of the program's own making, on the list: an interruption removes
// it with everything in it, however many files at whatever depth (eight levels of folders),
// so that the files made in it need no places of their own on the list. Each of them is made
// inside a TemporaryWrite. UnlistTemporaryFile takes it off.
[[nodiscard]] int ListTemporaryTree(const std::string& path);
// Takes the file off the list (it was renamed or removed); -1 is passed over.
void UnlistTemporaryFile(int token) noexcept;

// Held while files are made in a listed tree (or while the tree is renamed): the interruption's
// cleanup waits for every TemporaryWrite of another thread to end before it sweeps the trees,
// so that no file is made in a folder already swept, and once it has begun (or the dialogs
// called RemoveTemporaryFiles, which the process does not outlive) none is let in:
// Allowed() is then false and nothing may be made.
class TemporaryWrite {
public:
    TemporaryWrite() noexcept;
    ~TemporaryWrite();
    TemporaryWrite(const TemporaryWrite&) = delete;
    TemporaryWrite& operator=(const TemporaryWrite&) = delete;
    bool Allowed() const noexcept { return slot_ >= 0; }

private:
    int slot_;
};

// The list as the program's own functions. A module with a copy of this library of its own
// (a Windows DLL cannot call into the program) is handed them when it is loaded, so that its
// files go on the list that the program's handler removes.
struct TemporaryFileList {
    int (*list)(const std::string& path) = nullptr;
    void (*unlist)(int token) noexcept = nullptr;
    int (*listTree)(const std::string& path) = nullptr;
    int (*beginWrite)() noexcept = nullptr;  // a TemporaryWrite's slot, or -1
    void (*endWrite)(int slot) noexcept = nullptr;
};
TemporaryFileList ProgramTemporaryFileList();
// In a module, before it lists any file: ListTemporaryFile and UnlistTemporaryFile use `list`.
void UseProgramTemporaryFileList(const TemporaryFileList& list);

// Removes every listed file now, once the TemporaryWrites of other threads have ended, and lets
// no more in. Safe in a signal handler and from any thread; the dialogs call it when the
// session ends mid-batch.
void RemoveTemporaryFiles() noexcept;

// What the first Ctrl+C (SIGINT; on Windows Ctrl+C alone) does: end the process at once, or
// ask the program to stop, which it sees in StopRequested; a second one then ends it at once.
enum class FirstInterrupt { Ends, AsksToStop };

// On SIGINT and SIGTERM (on Windows: Ctrl+C, Ctrl+Break, the console window closing, a logoff,
// a shutdown, and End task, which closes the console window; the logoff and the shutdown
// arrive at a hidden window of a thread of its own, since a program with user32.dll loaded is
// not told of them in the console handler) removes
// the listed files and ends the process as the signal would (exit status 130, 143), except for
// a first Ctrl+C that asks to stop; a write to a closed pipe fails with EPIPE instead of ending
// the process, since every failed write is already reported.
void InstallInterruptCleanup(FirstInterrupt first = FirstInterrupt::Ends);

// True once a Ctrl+C asked the program to stop. Safe from any thread.
bool StopRequested() noexcept;

}  // namespace quorlin
