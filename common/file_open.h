#pragma once
// Opening a file for reading by its UTF-8 path, on every platform.

#include <cstdio>
#include <string>

namespace quorlin {

// The file as bytes ("rb"); nullptr with errno set when it cannot be opened. On Windows the
// UTF-8 path goes through the wide API, which reaches every name the file system holds.
std::FILE* OpenForReading(const std::string& path);

}  // namespace quorlin
