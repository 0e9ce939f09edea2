#pragma once
// The running process, on every platform.

#include <cstdint>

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

}  // namespace quorlin
