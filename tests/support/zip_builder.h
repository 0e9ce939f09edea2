#pragma once
// ZIP archives made by the tests themselves, with libzip.

#include <cstdint>
#include <string>
#include <vector>

namespace quorlin::testing {

struct ZipEntry {
    std::string name;
    std::string bytes;
    bool stored = false;  // kept uncompressed, so a test can find and damage its bytes
    // the name's bytes written as they are without the UTF-8 flag, as tools on Japanese
    // Windows write CP932 names
    bool unflaggedName = false;
};

// The bytes of an archive holding the entries in the given order.
std::string MakeZip(const std::vector<ZipEntry>& entries);

// One record of an archive's central directory (no zip64), to be changed and written back.
struct DirectoryRecord {
    std::string name;
    std::uint32_t size = 0;        // listed bytes once decompressed
    std::uint32_t packedSize = 0;  // listed bytes inside the archive
    std::uint32_t offset = 0;      // where the member's local header starts
    std::string raw;               // the record as read; the fields above are written over it
};

std::vector<DirectoryRecord> ReadDirectory(const std::string& archive);

// The archive with its central directory made of `records`, in their order; the members' data
// stay as they are, so records may point at one member or list sizes it does not have.
std::string WithDirectory(const std::string& archive, const std::vector<DirectoryRecord>& records);

// Flips one byte of the first occurrence of `marker` in `archive` (a stored member's text):
// the member's checksum no longer fits.
std::string DamageAt(std::string archive, const std::string& marker);

}  // namespace quorlin::testing
