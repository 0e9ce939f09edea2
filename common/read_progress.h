#pragma once
// How far the reading of one input has come while it is converted, so that a front end can
// move its bar inside a large file. The reader tells it once per block it takes from the
// input (128 KiB or more), never per line, on the thread that reads; a front end that shows it
// on another thread hands it over itself.

#include <cstdint>

namespace quorlin {

class ReadProgress {
public:
    virtual ~ReadProgress() = default;
    // `bytesRead` bytes of the input are read so far, of `totalBytes` (0 when its size is not
    // known, as for standard input). A second pass over the input starts from 0 again.
    virtual void BytesRead(std::uint64_t bytesRead, std::uint64_t totalBytes) = 0;
};

// How far a file written in one go after its inputs were read (a mosaic) has come, told by
// the thread that writes it; false from Written asks the writing to stop.
class WriteProgress {
public:
    virtual ~WriteProgress() = default;
    // `fraction` of the file is written, from 0 to 1.
    [[nodiscard]] virtual bool Written(double fraction) = 0;
};

}  // namespace quorlin
