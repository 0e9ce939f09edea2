#include "common/interrupt_cleanup.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <thread>

#ifdef _WIN32
#include <windows.h>

#include "common/platform_path.h"
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#endif

namespace quorlin {
namespace {

// Process-wide because a signal handler can reach nothing else: chunks of atomic pointers to
// path texts made before they are listed, so the handler only loads pointers and calls unlink,
// both async-signal-safe. A chunk is added when every slot is taken, before the file it is for
// is made, and stays for the life of the process, so the list only grows by appending and the
// handler can walk it at any moment. A text's first character says what it names (a file, a
// folder removed once empty, a tree removed whole), the path follows. On Windows the path is
// the full one in extended-length form and UTF-16, which the wide API takes at any length and
// whatever the current folder has become since.
#ifdef _WIN32
using PathChar = wchar_t;
#else
using PathChar = char;
#endif
enum class Kind : PathChar { File = 'f', Folder = 'd', Tree = 't' };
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

// The TemporaryWrites in progress, each slot the number of the thread that holds it (0: free;
// no thread has the number 0), and whether the cleanup has let no more in.
constexpr int kWriters = 128;
std::atomic<std::uint64_t> writers[kWriters]{};
std::atomic<bool> writesClosed{false};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "the handler loads them");

std::uint64_t ThisThread() noexcept {
#ifdef _WIN32
    return GetCurrentThreadId();
#else
    return static_cast<std::uint64_t>(::syscall(SYS_gettid));
#endif
}

void SleepAMillisecond() noexcept {
#ifdef _WIN32
    Sleep(1);
#else
    const timespec millisecond{0, 1000000};
    ::nanosleep(&millisecond, nullptr);
#endif
}

// Lets no TemporaryWrite begin and waits for those of other threads to end. The one of this
// thread, if the signal came to it inside one, is done with: its thread never goes on. A
// write is a few calls on one small file, so the wait has a bound, five seconds: a writer
// still inside by then is blocked for good (on a lock the interrupted thread holds, in a
// memory allocation say) and never makes its file, or stuck in a file system that would not
// have let the cleanup through either.
void CloseWrites() noexcept {
    writesClosed.store(true);
    const std::uint64_t self = ThisThread();
    int waited = 0;
    for (std::atomic<std::uint64_t>& slot : writers) {
        for (;;) {
            const std::uint64_t holder = slot.load();
            if (holder == 0 || holder == self || waited >= 5000) break;
            SleepAMillisecond();
            ++waited;
        }
    }
}

#ifndef _WIN32
// Frees the slots of this thread, which a second signal parks for good.
void LeaveWrites() noexcept {
    const std::uint64_t self = ThisThread();
    for (std::atomic<std::uint64_t>& slot : writers) {
        std::uint64_t mine = self;
        slot.compare_exchange_strong(mine, 0);
    }
}
#endif

#ifdef _WIN32

// Removes what the folder `path` (`length` characters of a buffer of kPathRoom) holds, `depth`
// levels of folders down at most, then the folder. The console handler runs on a thread of
// its own, so the find calls may run there.
constexpr std::size_t kPathRoom = 32768;
bool RemoveTree(PathChar* path, std::size_t length, int depth) noexcept {
    if (length + 3 >= kPathRoom) return false;
    // passes until one removes nothing: a listing may skip names while they are removed
    for (bool removed = true; removed;) {
        removed = false;
        path[length] = L'\\';
        path[length + 1] = L'*';
        path[length + 2] = 0;
        WIN32_FIND_DATAW found;
        const HANDLE find = FindFirstFileExW(path, FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
        if (find == INVALID_HANDLE_VALUE) break;
        do {
            const PathChar* name = found.cFileName;
            if (name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0))) continue;
            std::size_t nameLength = 0;
            while (name[nameLength] != 0) ++nameLength;
            if (length + 1 + nameLength + 3 >= kPathRoom) continue;
            std::memcpy(path + length + 1, name, (nameLength + 1) * sizeof(PathChar));
            // a link to a folder is removed as the link, never followed
            const bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            const bool link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            if (folder && !link) {
                removed = depth > 0 && RemoveTree(path, length + 1 + nameLength, depth - 1);
            } else if (folder ? RemoveDirectoryW(path) : DeleteFileW(path)) {
                removed = true;
            }
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    path[length] = 0;
    return RemoveDirectoryW(path) != FALSE;
}

void RemoveTreeAt(const PathChar* path) noexcept {
    PathChar buffer[kPathRoom];
    std::size_t length = 0;
    while (path[length] != 0 && length + 1 < kPathRoom) {
        buffer[length] = path[length];
        ++length;
    }
    while (length > 0 && (buffer[length - 1] == L'\\' || buffer[length - 1] == L'/')) --length;
    buffer[length] = 0;
    (void)RemoveTree(buffer, length, 8);
}

#else

// One entry of getdents64, the kernel's listing of a folder: readdir allocates, which a signal
// handler may not.
struct FolderEntry {
    std::uint64_t inode;
    std::int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

// Removes the folder `name` of the folder `parent` (a descriptor, or AT_FDCWD) and what it
// holds, `depth` levels of folders down at most; async-signal-safe calls alone. Links are
// removed as links, never followed. True when the folder is gone.
bool RemoveTreeAt(int parent, const char* name, int depth) noexcept {
    const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return false;
    alignas(8) char listing[2048];
    // passes until one removes nothing: a listing may skip names while they are removed
    for (bool removed = true; removed;) {
        removed = false;
        if (::lseek(folder, 0, SEEK_SET) != 0) break;
        for (;;) {
            const long got = ::syscall(SYS_getdents64, folder, listing, sizeof listing);
            if (got <= 0) break;
            for (long at = 0; at < got;) {
                const auto* entry = reinterpret_cast<const FolderEntry*>(listing + at);
                at += entry->length;
                const char* entryName = entry->name;
                if (entryName[0] == '.' && (entryName[1] == 0 || (entryName[1] == '.' && entryName[2] == 0))) continue;
                if (entry->type != DT_DIR && ::unlinkat(folder, entryName, 0) == 0) {
                    removed = true;
                    continue;
                }
                if (depth > 0 && (entry->type == DT_DIR || errno == EISDIR) &&
                    RemoveTreeAt(folder, entryName, depth - 1)) {
                    removed = true;
                }
            }
        }
    }
    ::close(folder);
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

#endif

enum class Pass { Files, Trees, Folders };

void RemoveListed() noexcept {
    // the files first, then the folders they were in, which can go only once empty: a pass for
    // each level of folders listed inside listed folders, whatever their order on the list.
    // Other threads may go on making the files they listed meanwhile (those made inside a
    // TemporaryWrite are done by now), so the files are swept again before each folder pass,
    // and the folder passes are more than the levels.
    for (const Pass pass : {Pass::Files, Pass::Trees, Pass::Files, Pass::Folders, Pass::Files, Pass::Folders,
                            Pass::Files, Pass::Folders, Pass::Files, Pass::Folders}) {
        const Kind kind = pass == Pass::Files ? Kind::File : pass == Pass::Trees ? Kind::Tree : Kind::Folder;
        for (Chunk* chunk = &first; chunk != nullptr; chunk = chunk->next.load()) {
            for (std::atomic<PathChar*>& slot : chunk->slots) {
                const PathChar* text = slot.load();
                if (text == nullptr || static_cast<Kind>(text[0]) != kind) continue;
                const PathChar* path = text + 1;
#ifdef _WIN32
                // the temporary files are opened with FILE_SHARE_DELETE, so an open one goes too
                if (kind == Kind::Tree) {
                    RemoveTreeAt(path);
                } else {
                    kind == Kind::Folder ? RemoveDirectoryW(path) : DeleteFileW(path);
                }
#else
                if (kind == Kind::Tree) {
                    (void)RemoveTreeAt(AT_FDCWD, path, 8);
                } else {
                    kind == Kind::Folder ? ::rmdir(path) : ::unlink(path);
                }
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
        LeaveWrites();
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
using BeginFunction = int (*)() noexcept;
using EndFunction = void (*)(int) noexcept;
std::atomic<ListFunction> programList{nullptr};
std::atomic<UnlistFunction> programUnlist{nullptr};
std::atomic<ListFunction> programListTree{nullptr};
std::atomic<BeginFunction> programBeginWrite{nullptr};
std::atomic<EndFunction> programEndWrite{nullptr};

int ListText(Kind kind, const std::string& path) {
#ifdef _WIN32
    const std::wstring system = SystemPath(path);
#else
    const std::string& system = path;
#endif
    PathChar* text = new PathChar[system.size() + 2];
    text[0] = static_cast<PathChar>(kind);
    std::memcpy(text + 1, system.c_str(), (system.size() + 1) * sizeof(PathChar));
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

int ListHere(const std::string& path) {
    const bool folder = !path.empty() && (path.back() == '/' || path.back() == '\\');
    return ListText(folder ? Kind::Folder : Kind::File, path);
}

int ListTreeHere(const std::string& path) { return ListText(Kind::Tree, path); }

int BeginWriteHere() noexcept {
    const std::uint64_t self = ThisThread();
    for (;;) {
        for (int n = 0; n < kWriters; ++n) {
            std::uint64_t free = 0;
            if (!writers[n].compare_exchange_strong(free, self)) continue;
            // taken before the test: a cleanup that closed meanwhile waits for the slot
            if (writesClosed.load()) {
                writers[n].store(0);
                return -1;
            }
            return n;
        }
        if (writesClosed.load()) return -1;
        // every slot taken, each for a moment
        std::this_thread::yield();
    }
}

void EndWriteHere(int slot) noexcept {
    if (slot >= 0 && slot < kWriters) writers[slot].store(0);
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

int ListTemporaryTree(const std::string& path) {
    if (const ListFunction list = programListTree.load()) return list(path);
    return ListTreeHere(path);
}

void UnlistTemporaryFile(int token) noexcept {
    if (const UnlistFunction unlist = programUnlist.load()) return unlist(token);
    UnlistHere(token);
}

TemporaryWrite::TemporaryWrite() noexcept {
    const BeginFunction begin = programBeginWrite.load();
    slot_ = begin != nullptr ? begin() : BeginWriteHere();
}

TemporaryWrite::~TemporaryWrite() {
    if (const EndFunction end = programEndWrite.load()) {
        end(slot_);
    } else {
        EndWriteHere(slot_);
    }
}

// The functions of the program's own copy, so that a module whose calls already reach the
// program (on Linux) is handed the same list
TemporaryFileList ProgramTemporaryFileList() {
    return TemporaryFileList{ListHere, UnlistHere, ListTreeHere, BeginWriteHere, EndWriteHere};
}

void UseProgramTemporaryFileList(const TemporaryFileList& list) {
    programList.store(list.list);
    programUnlist.store(list.unlist);
    programListTree.store(list.listTree);
    programBeginWrite.store(list.beginWrite);
    programEndWrite.store(list.endWrite);
}

void RemoveTemporaryFiles() noexcept {
    const int saved = errno;
    cleaning.fetch_add(1);
    CloseWrites();
    RemoveListed();
    cleaning.fetch_sub(1);
    errno = saved;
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
