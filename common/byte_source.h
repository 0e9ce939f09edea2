#pragma once
// A stream of bytes that can start over from its first byte: what a line reader needs from an
// input that is neither a plain file nor text in memory (a member of an archive, read while it
// is decompressed).

#include <cstddef>

#include "common/status.h"

namespace quorlin {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Copies up to `size` bytes into `buffer` and stores their number in `got`; `got` 0 means
    // the end. A failure carries the reason (a damaged archive member, a read error).
    virtual Status Read(char* buffer, std::size_t size, std::size_t& got) = 0;
    // The next read yields the first byte again.
    virtual Status Rewind() = 0;
};

}  // namespace quorlin
