#pragma once
// An expected failure as a value: success, or a reason in plain words that a user can act on.
// Reasons start in lower case and have no full stop; front ends add the program and the path.

#include <string>
#include <utility>

namespace quorlin {

class [[nodiscard]] Status {
public:
    static Status Success() { return Status(); }
    static Status Failure(std::string reason) { return Status(std::move(reason)); }

    bool ok() const { return reason_.empty(); }
    const std::string& reason() const { return reason_; }

private:
    Status() = default;
    explicit Status(std::string reason)
        : reason_(reason.empty() ? std::string("unknown failure") : std::move(reason)) {}
    std::string reason_;
};

}  // namespace quorlin

namespace quorlin {

// The system's words for an errno value, e.g. "No such file or directory". On Windows the
// platform layer (common/platform_file.h) reports what errno has no value for as the negated
// GetLastError code, which comes out in the system's words in the user's language.
std::string SystemErrorText(int errnum);

}  // namespace quorlin
