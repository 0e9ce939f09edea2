#include "common/interrupt_cleanup.h"

#include <atomic>
#include <csignal>
#include <cstring>

#ifdef _WIN32
#include <windows.h>

#include "common/platform_path.h"
#else
#include <unistd.h>
#endif

namespace quorlin {
namespace {

// Process-wide because a signal handler can reach nothing else: chunks of atomic pointers to
// path texts made before they are listed, so the handler only loads pointers and calls unlink,
// both async-signal-safe. A chunk is added when every slot is taken, before the file it is for
// is made, and stays for the life of the process, so the list only grows by appending and the
// handler can walk it at any moment. On Windows a text is the file's full path in
// extended-length form and UTF-16, which the wide API takes at any length and whatever the
// current folder has become since.
#ifdef _WIN32
using PathChar = wchar_t;
#else
using PathChar = char;
#endif
constexpr int kSlots = 256;
struct Chunk {
    std::atomic<PathChar*> slots[kSlots]{};
    std::atomic<Chunk*> next{nullptr};
};
Chunk first;
static_assert(std::atomic<PathChar*>::is_always_lock_free && std::atomic<Chunk*>::is_always_lock_free,
              "the handler loads them");
// Handlers at work: a path taken off the list meanwhile may still be read by one, so it is
// left allocated (the process is ending anyway).
std::atomic<int> cleaning{0};
// Set once at start-up, before any signal can come; then read by the handler alone.
std::atomic<bool> firstInterruptAsks{false};
// Set by the handler at the first Ctrl+C, read by the program: a lock-free atomic, which a
// handler may store to.
std::atomic<bool> stopAsked{false};
// Set by the first handler that ends the process.
std::atomic<bool> ending{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler stores to it");

bool IsFolderPath(const PathChar* path) noexcept {
    std::size_t length = 0;
    while (path[length] != 0) ++length;
    return length > 0 && (path[length - 1] == '/' || path[length - 1] == '\\');
}

void RemoveListed() noexcept {
    // the files first, then the folders they were in, which can go only once empty: a pass for
    // each level of folders listed inside listed folders (a tile pyramid's: its own, a zoom's
    // and a column's), whatever their order on the list. Other threads may go on making the
    // files they listed meanwhile, so the files are swept again before each folder pass, and
    // the folder passes are more than the levels.
    for (const bool folders : {false, false, true, false, true, false, true, false, true, false, true, false, true}) {
        for (Chunk* chunk = &first; chunk != nullptr; chunk = chunk->next.load()) {
            for (std::atomic<PathChar*>& slot : chunk->slots) {
                const PathChar* path = slot.load();
                if (path == nullptr || IsFolderPath(path) != folders) continue;
#ifdef _WIN32
                // the temporary files are opened with FILE_SHARE_DELETE, so an open one goes too
                folders ? RemoveDirectoryW(path) : DeleteFileW(path);
#else
                folders ? ::rmdir(path) : ::unlink(path);
#endif
            }
        }
    }
}

// The chunk that holds slot `token`, or nullptr.
Chunk* ChunkOf(int token) noexcept {
    Chunk* chunk = &first;
    for (int n = token / kSlots; n > 0 && chunk != nullptr; --n) chunk = chunk->next.load();
    return chunk;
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

// A program that has user32.dll loaded (shell32, which gives the wide command line, loads it)
// never hears CTRL_LOGOFF_EVENT and CTRL_SHUTDOWN_EVENT in its console handler: the system
// tells it of a logoff or a shutdown through the messages of its top-level windows instead.
// This window is never shown; a message-only window would not be told.
LRESULT CALLBACK OnSessionMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_QUERYENDSESSION) return TRUE;
    if (message == WM_ENDSESSION) {
        if (wParam != FALSE) {
            RemoveTemporaryFiles();
            // the system ends the process once this returns, so it ends here, as a Ctrl+Break does
            TerminateProcess(GetCurrentProcess(), 130);
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

DWORD WINAPI SessionWindowThread(LPVOID ready) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = OnSessionMessage;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"quorlin2 session end";
    RegisterClassW(&windowClass);
    const HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                        instance, nullptr);
    SetEvent(static_cast<HANDLE>(ready));
    if (window == nullptr) return 1;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    return 0;
}

#else

extern "C" void OnTerminatingSignal(int signal) {
    // a second signal, taken by another thread while the first one's handler removes the
    // files, waits for that handler to end the process rather than end it halfway
    if (ending.exchange(true)) {
        for (;;) ::pause();
    }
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
#ifdef _WIN32
    const std::wstring system = SystemPath(path);
#else
    const std::string& system = path;
#endif
    PathChar* text = new PathChar[system.size() + 1];
    std::memcpy(text, system.c_str(), (system.size() + 1) * sizeof(PathChar));
    int base = 0;
    for (Chunk* chunk = &first;; base += kSlots) {
        for (int n = 0; n < kSlots; ++n) {
            PathChar* empty = nullptr;
            if (chunk->slots[n].compare_exchange_strong(empty, text)) return base + n;
        }
        Chunk* next = chunk->next.load();
        if (next == nullptr) {
            // another thread may append one at the same time: the first one stays
            Chunk* fresh = new Chunk;
            if (chunk->next.compare_exchange_strong(next, fresh)) {
                next = fresh;
            } else {
                delete fresh;
            }
        }
        chunk = next;
    }
}

void UnlistHere(int token) noexcept {
    if (token < 0) return;
    Chunk* chunk = ChunkOf(token);
    if (chunk == nullptr) return;
    PathChar* text = chunk->slots[token % kSlots].exchange(nullptr);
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
    // for the process's life, as the console handler; the program goes on once the window is
    // made, so that it never ends while the window is half made (the event is never closed:
    // a thread that took longer than the wait still sets it)
    const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (const HANDLE thread = CreateThread(nullptr, 0, SessionWindowThread, ready, 0, nullptr)) {
        if (ready != nullptr) WaitForSingleObject(ready, 10000);
        CloseHandle(thread);
    }
#else
    for (const int signal : {SIGINT, SIGTERM}) {
        struct sigaction action {};
        action.sa_handler = signal == SIGINT ? OnInterrupt : OnTerminatingSignal;
        sigemptyset(&action.sa_mask);
        // one handler at a time: INT and TERM wait while the other removes the files
        sigaddset(&action.sa_mask, SIGINT);
        sigaddset(&action.sa_mask, SIGTERM);
        // a Ctrl+C that only asks to stop must not fail the reads and writes in flight; the
        // handler stays for the signals after the first, which wait while it removes the files
        action.sa_flags = signal == SIGINT && first == FirstInterrupt::AsksToStop ? SA_RESTART : 0;
        // a signal ignored by whoever started us (nohup, a background job) stays ignored
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

}  // namespace quorlin
