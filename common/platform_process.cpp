#include "common/platform_process.h"

#include <cerrno>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace quorlin {

std::uint64_t CurrentProcessId() {
#ifdef _WIN32
    return static_cast<std::uint64_t>(_getpid());
#else
    return static_cast<std::uint64_t>(::getpid());
#endif
}

bool ProcessIsRunning(std::uint64_t id) {
#ifdef _WIN32
    if (id > 0xFFFFFFFFu) return false;
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    // a number that names no process is an invalid parameter; any other refusal is a process
    if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
#else
    if (id == 0 || id > static_cast<std::uint64_t>(0x7FFFFFFF)) return false;
    // signal 0 only asks whether the process is there; EPERM: it is, another user's
    return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
#endif
}

void OpenMissingStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
#ifdef _WIN32
        if (_get_osfhandle(fd) >= 0) continue;
        const int opened = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
        if (opened >= 0 && opened != fd) {
            _dup2(opened, fd);
            _close(opened);
        }
#else
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // the lowest free number is taken, and the lower ones are open by now, so this is fd
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
#endif
    }
}

}  // namespace quorlin
