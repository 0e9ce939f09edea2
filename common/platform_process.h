#pragma once
// The running process, on every platform.

#include <cstdint>
#include <string_view>

namespace quorlin {

// The system's number for this process.
std::uint64_t CurrentProcessId();

// Whether a process of number `id` runs now (also one of another user's, which this process
// may not signal or open).
bool ProcessIsRunning(std::uint64_t id);

// Opens the null device on each of standard input, output and error that the process was
// started without ("2>&-"), so that the next file opened cannot take its number and receive
// the messages meant for the terminal. Called first thing in main.
void OpenMissingStandardStreams();

// The number of CPUs this process may run on, 0 when the system does not tell: on Linux the
// CPUs of its affinity mask (taskset, a container's cpuset), lowered to a CPU quota of its
// cgroup v2 or of one above it (cpu.max), rounded up; on Windows the CPUs of the process
// affinity mask (those of its processor group).
unsigned UsableCpuCount();

// The CPUs a cgroup v2 "cpu.max" text allows: "150000 100000" (a quota of 150 ms in each
// 100 ms) gives 2, rounded up; 0 for "max 100000" (no quota) and for text that is no quota.
unsigned CpuQuotaCores(std::string_view cpuMax);

}  // namespace quorlin
