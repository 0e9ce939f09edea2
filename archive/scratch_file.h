#pragma once
// A temporary file of the program's own, in a folder it is told: written once, read back,
// removed. Holds what would otherwise wait in memory (a nested archive too large for it, the
// lines of a merged CSV's later input), so memory stays the same whatever their size.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "common/status.h"

namespace quorlin {

class ScratchFile {
public:
    ScratchFile() = default;
    ~ScratchFile();  // removes the file
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ScratchFile(ScratchFile&& other) noexcept;
    ScratchFile& operator=(ScratchFile&& other) noexcept;

    // A new hidden file in `folder` (with its trailing separator, or empty for the current
    // folder), named after `stem` and ending in ".tmp", open for writing. An interruption
    // removes it (common/interrupt_cleanup.h).
    Status Create(const std::string& folder, std::string_view stem);
    Status Write(std::string_view bytes);
    // Closes the file for writing; it stays until removed.
    Status Finish();
    // The finished file from its first byte, as a stream of its own ("rb"); nullptr when it
    // cannot be opened.
    std::FILE* OpenForReading() const;
    // Closes and removes the file; nothing is left of it.
    void Remove();

    bool created() const { return !path_.empty(); }
    std::uint64_t size() const { return size_; }

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    int listed_ = -1;  // path_'s token on the list an interruption removes
    std::uint64_t size_ = 0;
};

}  // namespace quorlin
