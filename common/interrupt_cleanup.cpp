#include "common/interrupt_cleanup.h"

#include <atomic>
#include <csignal>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace quorlin {
namespace {

// Process-wide because a signal handler can reach nothing else: a fixed table of atomic
// pointers to path texts made before they are listed, so the handler only loads pointers and
// calls unlink, both async-signal-safe.
constexpr int kSlots = 256;
std::atomic<char*> listed[kSlots];
// Handlers at work: a path taken off the list meanwhile may still be read by one, so it is
// left allocated (the process is ending anyway).
std::atomic<int> cleaning{0};
// Set once at start-up, before any signal can come; then read by the handler alone.
std::atomic<bool> firstInterruptAsks{false};
// Set by the handler at the first Ctrl+C, read by the program: a lock-free atomic, which a
// handler may store to.
std::atomic<bool> stopAsked{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler stores to it");

// The files first, then the folders, which are empty once their listed files are gone.
void RemoveListed() noexcept {
    for (const bool folders : {false, true}) {
        for (std::atomic<char*>& slot : listed) {
            const char* path = slot.load();
            if (path == nullptr) continue;
#ifdef _WIN32
            // the temporary files are opened with FILE_SHARE_DELETE, so an open one goes too
            wchar_t wide[32768];
            const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, 32768);
            if (n > 0) {
                folders ? RemoveDirectoryW(wide) : DeleteFileW(wide);
            } else {
                folders ? RemoveDirectoryA(path) : DeleteFileA(path);
            }
#else
            folders ? ::rmdir(path) : ::unlink(path);
#endif
        }
    }
}

#ifdef _WIN32

BOOL WINAPI OnConsoleEvent(DWORD event) {
    // a closed console window, a logoff and a shutdown end the process as surely as Ctrl+Break
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT && event != CTRL_LOGOFF_EVENT &&
        event != CTRL_SHUTDOWN_EVENT) {
        return FALSE;
    }
    if (event == CTRL_C_EVENT && firstInterruptAsks.load() && !stopAsked.exchange(true)) return TRUE;
    RemoveTemporaryFiles();
    // the other threads may hold the runtime's locks, so nothing that takes them runs now
    TerminateProcess(GetCurrentProcess(), 130);
    return TRUE;
}

#else

extern "C" void OnTerminatingSignal(int signal) {
    RemoveTemporaryFiles();
    // ends the process by the signal itself, so a calling shell sees 128 + its number
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

extern "C" void OnInterrupt(int signal) {
    if (firstInterruptAsks.load() && !stopAsked.exchange(true)) return;
    OnTerminatingSignal(signal);
}

#endif

// The program's list, where a module was handed one; set before the module lists anything.
using ListFunction = int (*)(const std::string&);
using UnlistFunction = void (*)(int) noexcept;
std::atomic<ListFunction> programList{nullptr};
std::atomic<UnlistFunction> programUnlist{nullptr};

int ListHere(const std::string& path) {
    char* text = new char[path.size() + 1];
    std::memcpy(text, path.c_str(), path.size() + 1);
    for (int n = 0; n < kSlots; ++n) {
        char* empty = nullptr;
        if (listed[n].compare_exchange_strong(empty, text)) return n;
    }
    delete[] text;
    return -1;
}

void UnlistHere(int token) noexcept {
    if (token < 0 || token >= kSlots) return;
    char* text = listed[token].exchange(nullptr);
    // a handler that began before the exchange counts itself first, so it is seen here
    if (cleaning.load() == 0) delete[] text;
}

}  // namespace

int ListTemporaryFile(const std::string& path) {
    if (const ListFunction list = programList.load()) return list(path);
    return ListHere(path);
}

void UnlistTemporaryFile(int token) noexcept {
    if (const UnlistFunction unlist = programUnlist.load()) return unlist(token);
    UnlistHere(token);
}

// ListHere and UnlistHere of the program's own copy, so that a module whose calls already
// reach the program (on Linux) is handed the same list
TemporaryFileList ProgramTemporaryFileList() { return TemporaryFileList{ListHere, UnlistHere}; }

void UseProgramTemporaryFileList(const TemporaryFileList& list) {
    programList.store(list.list);
    programUnlist.store(list.unlist);
}

void RemoveTemporaryFiles() noexcept {
    cleaning.fetch_add(1);
    RemoveListed();
    cleaning.fetch_sub(1);
}

bool StopRequested() noexcept { return stopAsked.load(); }

void InstallInterruptCleanup(FirstInterrupt first) {
    firstInterruptAsks.store(first == FirstInterrupt::AsksToStop);
#ifdef _WIN32
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
    for (const int signal : {SIGINT, SIGTERM}) {
        struct sigaction action {};
        action.sa_handler = signal == SIGINT ? OnInterrupt : OnTerminatingSignal;
        sigemptyset(&action.sa_mask);
        // one handler at a time: INT and TERM wait while the other removes the files
        sigaddset(&action.sa_mask, SIGINT);
        sigaddset(&action.sa_mask, SIGTERM);
        // a Ctrl+C that only asks to stop must not fail the reads and writes in flight; the
        // handler that ends the process stays for the second one
        action.sa_flags = signal == SIGINT && first == FirstInterrupt::AsksToStop ? SA_RESTART : SA_RESETHAND;
        // a signal ignored by whoever started us (nohup, a background job) stays ignored
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

}  // namespace quorlin
