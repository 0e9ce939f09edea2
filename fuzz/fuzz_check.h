#pragma once
// A broken promise found while fuzzing: say which and abort, so that libFuzzer keeps the input.

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace quorlin::fuzz {

[[noreturn]] inline void Fail(std::string_view what, std::string_view detail = {}) {
    std::fprintf(stderr, "fuzz check failed: %.*s", static_cast<int>(what.size()), what.data());
    if (!detail.empty()) {
        // the first bytes are enough to recognise the case
        const std::size_t shown = detail.size() < 300 ? detail.size() : 300;
        std::fprintf(stderr, ": [%.*s]", static_cast<int>(shown), detail.data());
    }
    std::fputc('\n', stderr);
    std::abort();
}

inline void Check(bool condition, std::string_view what, std::string_view detail = {}) {
    if (!condition) Fail(what, detail);
}

// A reason of a failed Status: one short line in plain words, lower case start, no full stop;
// text quoted from the input must not bring control characters or its whole length along.
inline void CheckReason(std::string_view reason) {
    Check(!reason.empty(), "empty failure reason");
    for (const char c : reason) {
        const auto byte = static_cast<unsigned char>(c);
        Check(byte >= 0x20 && byte != 0x7F, "failure reason holds a control character", reason);
    }
    Check(reason.size() < 1024, "failure reason longer than a line", reason);
    Check(!(reason.front() >= 'A' && reason.front() <= 'Z'), "failure reason starts in upper case", reason);
    Check(reason.back() != '.', "failure reason ends in a full stop", reason);
}

}  // namespace quorlin::fuzz
