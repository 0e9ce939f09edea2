/*
 * Starts programs as child processes under chosen limits, gathers their output and how they ended,
 * and sends signals to a running child at a chosen moment. RunChild prepares arguments and
 * environment, forks, and drains two pipes in the parent until both end or the deadline passes,
 * then reaps the child. CanRunUnprivileged tries the same privilege drop in a child that exits at
 * once, so the caller keeps its own user. RunAndSignalWhen waits for a condition and then sends
 * its signals in turn, with WaitUntilDelivered after each.
 */
#include "tests/support/child_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quorlin::testing {
namespace {

// Exit codes the child sets itself when it fails before the program runs; they reach the caller in
// the same way as a code of the program.
constexpr int kCannotDropPrivileges = 125;
constexpr int kCannotExec = 127;

// The ids here hold when the user database has no entry for "nobody".
struct Nobody {
    uid_t uid = 65534;
    gid_t gid = 65534;
};

Nobody FindNobody() {
    Nobody who;
    if (const passwd* entry = ::getpwnam("nobody"); entry != nullptr) {
        who.uid = entry->pw_uid;
        who.gid = entry->pw_gid;
    }
    return who;
}

// In the child, before exec: only calls that are safe after fork.
bool DropPrivileges(const Nobody& who) {
    if (::geteuid() != 0) return true;
    // The groups and the gid go first: once setuid has given up root, the process may no longer
    // change them.
    return ::setgroups(0, nullptr) == 0 && ::setgid(who.gid) == 0 && ::setuid(who.uid) == 0 && ::geteuid() == who.uid;
}

// An entry without '=' is its own name, since find gives npos and substr then takes the whole
// text.
std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args, const ChildOptions& options) {
    ChildResult result;
    // everything the child needs is prepared here, so that it only calls what is safe after fork
    std::vector<std::string> argvText = {program};
    argvText.insert(argvText.end(), args.begin(), args.end());
    // These pointers lead into the strings of argvText, which must stay unchanged until exec.
    std::vector<char*> argv;
    for (std::string& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        // Compared by name alone: with "LANG=C" in the options, an inherited "LANG=de" is left out
        // and the child sees one LANG.
        for (const std::string& mine : options.environment) replaced = replaced || NameOf(mine) == NameOf(entry);
        if (!replaced) envText.push_back(entry);
    }
    envText.insert(envText.end(), options.environment.begin(), options.environment.end());
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);

    const Nobody nobody = FindNobody();
    // pipes, not files: a file-size limit must not cut the child's messages short
    int outPipe[2];
    int errPipe[2];
    // Exec closes these descriptors, while the copies dup2 makes on stdout and stderr do not
    // inherit the flag and stay open.
    if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        result.err = std::string("cannot create a pipe: ") + std::strerror(errno);
        return result;
    }
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        result.err = std::string("cannot create a pipe: ") + std::strerror(errno);
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return result;
    }
    const int stdoutFile = options.stdoutPath.empty() ? -1 : ::open(options.stdoutPath.c_str(), O_WRONLY | O_CLOEXEC);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(stdoutFile >= 0 ? stdoutFile : outPipe[1], STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        if (options.fileSizeLimit > 0) {
            // a full disk: writes past the limit fail with EFBIG instead of killing the child
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.memoryLimit > 0) {
            const rlimit limit{options.memoryLimit, options.memoryLimit};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        if (options.unprivileged && !DropPrivileges(nobody)) ::_exit(kCannotDropPrivileges);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(kCannotExec);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (stdoutFile >= 0) ::close(stdoutFile);
    if (pid < 0) {
        result.err = std::string("cannot fork: ") + std::strerror(errno);
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        return result;
    }

    // drain both pipes until the child closes them, then reap it
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    // A read gives 0 only when no write end is left, which is why the parent closed its own above;
    // a grandchild holding one keeps the loop going until the deadline.
    while (open > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        // Waits a second at most per round: 250 ms left gives 250, 90000 gives 1000, so the cast
        // to int cannot overflow.
        const int ready = ::poll(fds, 2, static_cast<int>(left.count() < 1000 ? left.count() : 1000));
        if (ready < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[65536];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                // poll skips a negative descriptor, and the cleanup after the loop does too.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& f : fds) {
        if (f.fd >= 0) ::close(f.fd);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // At most one of the two applies: a child ended by SIGKILL leaves exitCode at -1 and sets
    // signal to 9.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

bool CanRunUnprivileged() {
    if (::geteuid() != 0) return true;
    const Nobody nobody = FindNobody();
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(DropPrivileges(nobody) ? 0 : kCannotDropPrivileges);
    if (pid < 0) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void WaitUntilDelivered(pid_t pid, int signal) {
    // Signal n is bit n-1 of the mask: SIGTERM, 15, gives 0x4000.
    const unsigned long bit = 1ul << (signal - 1);
    // Gives up after 2000 rounds of about a millisecond and returns without telling the caller.
    for (int tries = 0; tries < 2000; ++tries) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        // Stays false when the status file cannot be opened, as for a process already reaped, so
        // the wait ends at once.
        bool pending = false;
        while (std::getline(status, line)) {
            if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
                // The label is 7 characters long; stoul skips the tab after it and reads the mask
                // as hexadecimal.
                pending = pending || (std::stoul(line.substr(7), nullptr, 16) & bit) != 0;
            }
        }
        if (!pending) return;
        ::usleep(1000);
    }
}

int RunAndSignalWhen(const std::string& program, const std::vector<std::string>& args,
                     const std::function<bool()>& ready, const std::vector<int>& signals, const std::string& errPath) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(err, 2);
        std::vector<std::string> all = {program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(kCannotExec);
    }
    int status = 0;
    for (int waited = 0; waited < 60000 && !ready(); ++waited) {
        // A child that ends before `ready` holds is reaped here, so its pid must not be signalled
        // any more.
        if (::waitpid(pid, &status, WNOHANG) == pid) return status;
        ::usleep(1000);
    }
    // Also reached when the minute runs out with `ready` still false; the signals are sent all the
    // same.
    for (const int signal : signals) {
        ::kill(pid, signal);
        WaitUntilDelivered(pid, signal);
    }
    ::waitpid(pid, &status, 0);
    return status;
}

}  // namespace quorlin::testing
