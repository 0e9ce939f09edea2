#pragma once
// A fresh temporary folder per test, removed afterwards.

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

}  // namespace quorlin::testing
