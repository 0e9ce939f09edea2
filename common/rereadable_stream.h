#pragma once
// A stream that can be read only once (standard input, a pipe), made to start over: every
// byte is kept as it passes, the first ones in memory and the rest in an unnamed temporary
// file that is made only once they outgrow memory, so a later pass reads the copy instead of
// the stream. A pass that never comes back costs the copy alone.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/byte_source.h"
#include "common/platform_file.h"

namespace quorlin {

class RereadableStream final : public ByteSource {
public:
    // `once` is read from its current position and never rewound; it must outlive this.
    explicit RereadableStream(ByteSource& once, std::size_t memoryBytes = 256 * 1024);
    ~RereadableStream() override;
    RereadableStream(const RereadableStream&) = delete;
    RereadableStream& operator=(const RereadableStream&) = delete;

    Status Read(char* buffer, std::size_t size, std::size_t& got) override;
    // Fails when the copy could not be kept (no room for the temporary file); the reason says so.
    Status Rewind() override;

    // Bytes taken from the stream so far.
    std::uint64_t StreamBytes() const { return taken_; }

private:
    Status ReadCopy(char* buffer, std::size_t size, std::size_t& got);
    void Keep(const char* bytes, std::size_t size);

    ByteSource& once_;
    std::size_t memoryBytes_;
    std::string memory_;  // the stream's first bytes
    FileHandle spill_;    // the bytes after them
    std::uint64_t spillPosition_ = 0;
    bool spillWriting_ = false;   // the last spill operation was a write
    std::string copyLost_;        // why the copy is incomplete; empty while it is whole
    std::uint64_t taken_ = 0;     // bytes taken from the stream
    std::uint64_t position_ = 0;  // of the next byte served
    bool ended_ = false;
    Status failure_ = Status::Success();  // the stream's, given again on every later pass
};

}  // namespace quorlin
