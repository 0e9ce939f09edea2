#pragma once
// Runs a program as a child process with the limits a fault test needs (POSIX only): a cap on
// the size of any file it writes or on its memory, another user, extra environment variables,
// a time limit.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace quorlin::testing {

struct ChildOptions {
    std::vector<std::string> environment;  // "NAME=value" entries added to (or replacing) ours
    std::uint64_t fileSizeLimit = 0;       // bytes, RLIMIT_FSIZE with SIGXFSZ ignored; 0: none
    std::uint64_t memoryLimit = 0;         // bytes of address space, RLIMIT_AS; 0: none
    bool unprivileged = false;             // run as "nobody" when we are root
    int timeoutSeconds = 120;              // killed after this, and timedOut is set
    std::string stdoutPath;                // stdout goes to this file (e.g. /dev/full), not to `out`
};

struct ChildResult {
    int exitCode = -1;  // -1 when it did not exit normally
    int signal = 0;     // the signal that ended it, if any
    bool timedOut = false;
    std::string out;  // everything it wrote to stdout
    std::string err;  // and to stderr
};

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const ChildOptions& options = {});

// Whether a child can run without the rights that let root read and write any file: true for
// an ordinary user, and for root when it can switch to "nobody".
bool CanRunUnprivileged();

// Until `signal` is no longer pending for `pid`, so that a second one is not merged into it.
void WaitUntilDelivered(pid_t pid, int signal);

// Runs `program` with `args`, its stderr into `errPath`, and sends it `signals` one by one once
// `ready` holds (checked every millisecond, for at most a minute); the status as waitpid gives it.
int RunAndSignalWhen(const std::string& program, const std::vector<std::string>& args,
                     const std::function<bool()>& ready, const std::vector<int>& signals, const std::string& errPath);

}  // namespace quorlin::testing
