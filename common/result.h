#pragma once
// A value, or the reason there is none: what an operation that can fail for reasons of its
// input returns. The reason follows the rules of Status.

#include <string>
#include <utility>

#include "common/status.h"

namespace quorlin {

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}            // NOLINT: a value converts to its result
    Result(Status failure) : status_(std::move(failure)) {}  // NOLINT: so does a failure
    static Result Failure(std::string reason) { return Result(Status::Failure(std::move(reason))); }

    bool ok() const { return status_.ok(); }
    const Status& status() const { return status_; }
    const std::string& reason() const { return status_.reason(); }
    // The value; a default one when !ok.
    const T& value() const { return value_; }
    T& value() { return value_; }
    const T* operator->() const { return &value_; }
    T* operator->() { return &value_; }

private:
    Status status_ = Status::Success();
    T value_{};
};

}  // namespace quorlin
