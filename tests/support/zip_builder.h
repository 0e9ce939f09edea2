#pragma once
// ZIP archives made by the tests themselves, with libzip.

#include <string>
#include <vector>

namespace quorlin::testing {

struct ZipEntry {
    std::string name;
    std::string bytes;
    bool stored = false;  // kept uncompressed, so a test can find and damage its bytes
};

// The bytes of an archive holding the entries in the given order.
std::string MakeZip(const std::vector<ZipEntry>& entries);

// Flips one byte of the first occurrence of `marker` in `archive` (a stored member's text):
// the member's checksum no longer fits.
std::string DamageAt(std::string archive, const std::string& marker);

}  // namespace quorlin::testing
