#include "common/platform_process.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <memory>
#include <string>

#include <fcntl.h>
#ifdef _WIN32
#include <windows.h>
#include <io.h>
#include <process.h>
#else
#include <signal.h>
#include <sched.h>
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

namespace {

#ifndef _WIN32
// The whole of a small file of /proc or /sys, empty when it cannot be read.
std::string ReadSmallFile(const std::string& path) {
    std::string text;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return text;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) text.append(buffer, got);
    return text;
}

// The CPUs of the affinity mask; the mask is grown until it holds every CPU the kernel knows.
unsigned AffinityCpuCount() {
    for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (set == nullptr) return 0;
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, set);
        const int got = ::sched_getaffinity(0, size, set);
        const int count = got == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (got == 0) return static_cast<unsigned>(count);
        if (errno != EINVAL) return 0;
    }
    return 0;
}

// The lowest quota of the process's cgroup v2 and those above it, 0 when none is set. The
// cgroup is the "0::" line of /proc/self/cgroup, below the mount point of cgroup2.
unsigned CgroupQuotaCores() {
    const std::string cgroups = ReadSmallFile("/proc/self/cgroup");
    std::string_view own;
    for (std::string_view rest = cgroups; !rest.empty();) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        if (rest.substr(0, 3) == "0::") own = rest.substr(3, end - 3);
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    if (own.empty() || own.front() != '/') return 0;
    // mountinfo: "ID PARENT MAJ:MIN ROOT MOUNTPOINT OPTIONS... - TYPE SOURCE OPTIONS"
    std::string mountPoint;
    const std::string mounts = ReadSmallFile("/proc/self/mountinfo");
    for (std::string_view rest = mounts; !rest.empty() && mountPoint.empty();) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (line.find(" - cgroup2 ") == std::string_view::npos) continue;
        std::string_view field = line;
        for (int skip = 0; skip < 4; ++skip) field.remove_prefix(std::min(field.find(' ') + 1, field.size()));
        mountPoint = std::string(field.substr(0, field.find(' ')));
    }
    if (mountPoint.empty() || mountPoint.find('\\') != std::string::npos) return 0;
    unsigned lowest = 0;
    for (std::string path(own);;) {
        const unsigned cores = CpuQuotaCores(ReadSmallFile(mountPoint + path + "/cpu.max"));
        if (cores > 0 && (lowest == 0 || cores < lowest)) lowest = cores;
        if (path.empty() || path == "/") break;
        path.erase(path.rfind('/'));
    }
    return lowest;
}
#endif

}  // namespace

unsigned CpuQuotaCores(std::string_view cpuMax) {
    while (!cpuMax.empty() && (cpuMax.back() == '\n' || cpuMax.back() == ' ')) cpuMax.remove_suffix(1);
    const std::size_t space = cpuMax.find(' ');
    if (space == std::string_view::npos) return 0;
    const std::string_view quotaText = cpuMax.substr(0, space);
    const std::string_view periodText = cpuMax.substr(space + 1);
    std::uint64_t quota = 0;
    std::uint64_t period = 0;
    const auto [quotaEnd, quotaError] = std::from_chars(quotaText.data(), quotaText.data() + quotaText.size(), quota);
    const auto [periodEnd, periodError] =
        std::from_chars(periodText.data(), periodText.data() + periodText.size(), period);
    if (quotaError != std::errc() || quotaEnd != quotaText.data() + quotaText.size() || periodError != std::errc() ||
        periodEnd != periodText.data() + periodText.size() || quota == 0 || period == 0) {
        return 0;  // "max", or not a quota
    }
    const std::uint64_t cores = quota / period + (quota % period != 0 ? 1 : 0);
    return static_cast<unsigned>(std::min<std::uint64_t>(cores, 1u << 20));
}

unsigned UsableCpuCount() {
#ifdef _WIN32
    DWORD_PTR processMask = 0;
    DWORD_PTR systemMask = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask)) return 0;
    return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(processMask)));
#else
    const unsigned affinity = AffinityCpuCount();
    const unsigned quota = CgroupQuotaCores();
    if (affinity == 0) return quota;
    return quota == 0 ? affinity : std::min(affinity, quota);
#endif
}

}  // namespace quorlin
