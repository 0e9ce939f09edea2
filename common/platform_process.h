#pragma once
// The running process, on every platform.

#include <cstdint>

namespace quorlin {

// The system's number for this process.
std::uint64_t CurrentProcessId();

}  // namespace quorlin
