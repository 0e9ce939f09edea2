#pragma once
// Small whole-file helpers for the tests: write, read back, look for, list.

#include <string>

namespace quorlin::testing {

// Writes `bytes` as the whole file, replacing it; throws when it cannot.
void WriteFile(const std::string& path, const std::string& bytes);
// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// Names in a folder, sorted, without "." and "..", joined by single blanks.
std::string ListFolder(const std::string& folder);

}  // namespace quorlin::testing
