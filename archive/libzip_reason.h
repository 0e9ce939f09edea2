#pragma once
// Reasons that carry libzip's own words, for the readers of archives and their members.

#include <string>

#include <zip.h>

namespace quorlin {

// `pattern` with libzip's message for {0}; its messages start with a capital letter, and
// reasons here start in lower case.
std::string Reason(const std::string& pattern, const char* message);

// `pattern` with libzip's `error` for {0}: in the user's language for the errors a user meets
// (a damaged or cut archive, a checksum, encryption, a system error), else libzip's words.
std::string ErrorReason(const std::string& pattern, zip_error_t* error);

// `pattern` with libzip's message for its error `code` (a ZIP_ER_ value) and the system's or
// zlib's error `detail` where the code has one.
std::string CodeReason(const std::string& pattern, int code, int detail = 0);

}  // namespace quorlin
