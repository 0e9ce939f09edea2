#pragma once
// One file per process for the targets whose reader takes a path: rewritten for each input,
// removed when the process ends; and a file read back whole.

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "fuzz/fuzz_check.h"

namespace quorlin::fuzz {

class ScratchFile {
public:
    explicit ScratchFile(std::string_view stem) {
        std::random_device random;
        // a file rewritten for every input costs far less in memory than on a disk's journal
        std::error_code ec;
        const std::filesystem::path folder = std::filesystem::is_directory("/dev/shm", ec)
                                                 ? std::filesystem::path("/dev/shm")
                                                 : std::filesystem::temp_directory_path();
        path_ = (folder / (std::string(stem) + "-" + std::to_string(random()) + std::to_string(random()))).string();
    }
    ~ScratchFile() { std::remove(path_.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::string& Write(std::string_view bytes) {
        std::FILE* file = std::fopen(path_.c_str(), "wb");
        Check(file != nullptr, "cannot create the scratch file", path_);
        Check(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size(), "cannot write the scratch file", path_);
        Check(std::fclose(file) == 0, "cannot close the scratch file", path_);
        return path_;
    }

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The whole file at `path` (a CSV a conversion wrote); empty when there is none.
inline std::string ReadWholeFile(const std::string& path) {
    std::string text;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return text;
    char block[65536];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0) text.append(block, n);
    std::fclose(file);
    return text;
}

}  // namespace quorlin::fuzz
