#pragma once
// A fresh temporary folder per test, removed afterwards, and small file helpers.

#include <string>

namespace quorlin::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder with a trailing "/".
    const std::string& path() const { return path_; }
    // path() + name
    std::string File(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// Names in a folder, sorted, without "." and "..".
std::string ListFolder(const std::string& folder);

}  // namespace quorlin::testing
