#pragma once
// DEM tiles inside ZIP archives, as the download service delivers them: each member is read
// straight from the archive while it is decompressed, and nothing is unpacked to disk. A
// member that is itself a ZIP archive (one per map sheet inside a bulk download) is opened
// from its bytes in memory and walked the same way.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_source.h"

namespace quorlin {

// Names are told apart by their last three characters, compared exactly, as the dialog's drop
// does: "xml" or "XML" is a DEM file, "zip" or "ZIP" an archive.
bool IsDemName(std::string_view name);
bool IsArchiveName(std::string_view name);

struct ArchiveMember {
    // the archive's path and the member names down to this one, joined by "!":
    // "bulk.zip!5339-45.zip!FG-GML-5339-45-00-DEM5A.xml"; front ends show it as the input
    std::string where;
    // the member's name without the folders it has inside the archive: "FG-GML-....xml"
    std::string fileName;
    std::uint64_t size = 0;  // bytes once decompressed, as the archive lists them
    // bytes the member takes in the archive file on disk; 0 inside a nested archive, whose
    // members lie in memory
    std::uint64_t packedSize = 0;
};

// Receives one DEM member; `source` yields its bytes from the first one and is valid only
// during the call. Rewinding it starts the decompression again, so memory stays the same
// whatever the member's size.
using MemberVisitor = std::function<void(const ArchiveMember& member, ByteSource& source)>;
// Receives what could not be read at all: the archive itself, a nested archive or a member
// that cannot be opened (damaged, encrypted, an unknown compression method).
using ArchiveFailure = std::function<void(const std::string& where, const std::string& reason)>;

// Told when an archive (the outer one or a nested one) has been opened, before its members
// are visited: how many members are named like DEM files and how many like archives.
using ArchiveOpened = std::function<void(const std::string& where, std::uint64_t demMembers,
                                         std::uint64_t nestedArchives)>;

// Walks the archive at `path` in archive order: each member named like a DEM file goes to
// `visit`; each member named like an archive is walked in its place, to any depth the limit
// below allows; other members and folders are passed over. A failure goes to `fail` and the
// walk goes on with the next member.
void VisitArchive(const std::string& path, const MemberVisitor& visit, const ArchiveFailure& fail,
                  const ArchiveOpened& opened = {});

// A member of an archive's top level that VisitArchiveEntry takes on its own: a DEM file or a
// nested archive.
struct ArchiveEntry {
    std::uint64_t index = 0;
    std::string name;            // as the archive names it, folders included
    bool archive = false;        // a nested archive rather than a DEM file
    std::uint64_t packedSize = 0;  // bytes in the archive file on disk
};

// The DEM members and nested archives of the archive's top level, in archive order, from its
// directory alone (nothing is decompressed). Fails as VisitArchive would report it.
Status ListArchiveEntries(const std::string& path, std::vector<ArchiveEntry>& entries);

// VisitArchive for one entry of the top level: the DEM member itself, or every member of the
// nested archive. Entries opened this way can be read side by side, each with its own handle
// on the archive; `opened` hears only of nested archives.
void VisitArchiveEntry(const std::string& path, const ArchiveEntry& entry, const MemberVisitor& visit,
                       const ArchiveFailure& fail, const ArchiveOpened& opened = {});

// Archives nested deeper than this are refused: an archive that holds itself would otherwise
// be opened without end.
inline constexpr int kMaxArchiveDepth = 16;
// A nested archive is held in memory while its members are read; larger ones are refused.
inline constexpr std::uint64_t kMaxNestedArchiveBytes = std::uint64_t{1} << 30;

}  // namespace quorlin
