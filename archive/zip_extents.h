#pragma once
// Where the members of a ZIP archive lie, read from its central directory, and whether that
// can be true. libzip trusts the directory: records that all point at one member unpack it
// once per record, and a listed size far beyond what the compressed bytes can hold is only
// found out at the end of a long read. No archive a tool writes has either.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quorlin {

// Reads exactly `size` bytes at `offset` of the archive; false when they are not there.
using ArchiveBytesAt = std::function<bool(std::uint64_t offset, char* buffer, std::size_t size)>;

struct ZipExtents {
    // why the archive as a whole is refused; empty when its members lie apart
    std::string refused;
    // for each directory record in order: why that member cannot be read; empty when it can.
    // Empty as a whole when the directory could not be read here (libzip then has the last word).
    std::vector<std::string> memberReasons;
    std::vector<std::string> memberNames;  // as the records name them, in the same order
};

// The members of the archive of `length` bytes: a member whose data would run past the
// directory, or whose listed size its compressed size cannot hold (a deflated member unpacks
// to at most 1032 times its bytes, a stored one to exactly its bytes), has a reason of its
// own; members whose data overlap refuse the archive.
ZipExtents CheckZipExtents(const ArchiveBytesAt& read, std::uint64_t length);

}  // namespace quorlin
