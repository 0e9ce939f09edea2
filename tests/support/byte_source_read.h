#pragma once
// A ByteSource read to its end in blocks of a chosen size (small ones make a member take many
// reads), for the tests and the fuzz targets.

#include <string>
#include <vector>

#include "common/byte_source.h"

namespace quorlin::testing {

// Every byte up to the end, or up to a failed read, whose reason goes to `error` (left as it
// is when nothing fails).
inline std::string ReadAllOf(ByteSource& source, std::size_t blockSize, std::string& error) {
    std::string bytes;
    std::vector<char> block(blockSize);
    for (;;) {
        std::size_t got = 0;
        if (Status s = source.Read(block.data(), block.size(), got); !s.ok()) {
            error = s.reason();
            return bytes;
        }
        if (got == 0) return bytes;
        bytes.append(block.data(), got);
    }
}

}  // namespace quorlin::testing
