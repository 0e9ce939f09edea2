#pragma once
// How an archive member's bytes are decompressed while they are read. A deflated member can be
// inflated by Intel's ISA-L, from the compressed bytes libzip hands over, and checked against
// its CRC-32 as libzip checks it; or by libzip itself, with zlib. Stored and encrypted members
// and every other method always go through libzip. A damaged member fails with the same
// reason whichever inflater reads it: "CRC error" for a checksum that does not fit (also the
// end of a stream cut short), "Zlib error: data error" for a stream that is not deflate.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/byte_source.h"
#include "common/result.h"

struct zip;

namespace quorlin {

enum class Inflater {
    kIsal,    // Intel's ISA-L, where the build has it
    kLibzip,  // zlib inside libzip, in every build
};

// The inflaters of this build, the fastest first.
std::vector<Inflater> BuiltInflaters();
const char* InflaterName(Inflater inflater);

// Member `index` of `archive`, decompressed while it is read; a deflated one with `inflater`
// (one this build has). Opened here, so that a member libzip cannot open at all (encrypted, an
// unknown method) fails before anything is read. A rewind starts from the first byte again.
// Valid while the archive is open; one member of an archive at a time.
Result<std::unique_ptr<ByteSource>> OpenMemberBytes(zip* archive, std::uint64_t index, Inflater inflater);

}  // namespace quorlin
