#pragma once
// The DEM members of one ZIP archive, nested archives included, visited one after another in
// archive order: the walk for a caller that wants every member of an archive as a stream.
// The members come from PlanWork and ArchiveReader, as in a batch.

#include <cstdint>
#include <functional>
#include <string>

#include "common/byte_source.h"
#include "convert/work_items.h"

namespace quorlin {

struct ArchiveMember {
    // the archive's path and the member names down to this one, joined by "!":
    // "bulk.zip!5339-45.zip!FG-GML-5339-45-00-DEM5A.xml"; front ends show it as the input
    std::string where;
    // the member's name without the folders it has inside the archive: "FG-GML-....xml"
    std::string fileName;
    std::uint64_t size = 0;  // bytes once decompressed, as the archive lists them
    // bytes the member takes in the archive file on disk; 0 inside a nested archive
    std::uint64_t packedSize = 0;
};

// Receives one DEM member; `source` yields its bytes from the first one and is valid only
// during the call.
using MemberVisitor = std::function<void(const ArchiveMember& member, ByteSource& source)>;
// Receives what could not be read at all: the archive itself, a nested archive or a member
// that cannot be opened (damaged, encrypted, an unknown compression method).
using ArchiveFailure = std::function<void(const std::string& where, const std::string& reason)>;

// Each DEM member of the archive at `path` goes to `visit`, each failure to `fail`, and the
// walk goes on with the next member.
void VisitArchive(const std::string& path, const MemberVisitor& visit, const ArchiveFailure& fail);

}  // namespace quorlin
