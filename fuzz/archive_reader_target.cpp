// The archive reader on arbitrary bytes as a ZIP file: whatever the bytes, the walk ends; every
// member named like a tile is read whole and converted, or fails with a one-line reason; a
// member that cannot be read whole is never converted; a member read whole converts as its
// bytes held in memory do; and reading the archive again, or entry by entry as workers side by
// side take it, gives the same members, results and failures.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_source.h"
#include "convert/archive_input.h"
#include "convert/converter.h"
#include "convert/source_conversion.h"
#include "demxml/line_reader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_targets.h"
#include "fuzz/scratch_file.h"
#include "tests/support/byte_source_read.h"
#include "tests/support/string_sink.h"

namespace quorlin::fuzz {
namespace {

// Members larger than this once decompressed (a small deflated input can grow a thousandfold)
// are read whole but not converted, to keep each input quick.
constexpr std::size_t kMaxConvertedBytes = 1 << 20;

// What one walk saw, in the order it saw it.
struct Walk {
    std::vector<std::string> members;   // "where|fileName|size|read: bytes or error|converted: csv or reason"
    std::vector<std::string> failures;  // "where|reason"
    std::vector<std::string> opened;    // "where|DEM members|nested archives"
};


// One member: read whole, then from its first byte again into a conversion.
std::string MemberRecord(const ArchiveMember& member, ByteSource& source) {
    static ScratchFile csv("quorlin-fuzz-archive-csv");
    Check(!member.where.empty() && !member.fileName.empty(), "a member without a name", member.where);
    Check(member.fileName.find_first_of("/\\") == std::string::npos, "a member's file name keeps a folder",
          member.fileName);
    // in odd-sized pieces
    std::string readError;
    const std::string bytes = testing::ReadAllOf(source, 4099, readError);
    if (!readError.empty()) CheckReason(readError);
    std::string record = member.where + "|" + member.fileName + "|" + std::to_string(member.size) + "|";
    record += readError.empty() ? "read " + std::to_string(bytes.size()) + " bytes" : "read error: " + readError;
    if (readError.empty() && bytes.size() > kMaxConvertedBytes) return record + "|not converted";

    const Status rewound = source.Rewind();
    if (!rewound.ok()) {
        CheckReason(rewound.reason());
        return record + "|rewind failed: " + rewound.reason();
    }
    std::remove(csv.Path().c_str());
    const ConversionResult converted = ConvertDemSource(source, csv.Path(), "", 0, 0);
    if (!converted.ok()) {
        CheckReason(converted.reason());
        return record + "|failed: " + converted.reason();
    }
    Check(readError.empty(), "a member that cannot be read whole was converted", readError);
    const std::string written = ReadWholeFile(csv.Path());
    // the member converts as its bytes do when they are already in memory
    DemInputFile opened;
    opened.OpenText(bytes);
    testing::StringSink sink;
    const ConversionResult text = ConvertOpenedDem(opened, "", 0, 0, sink);
    Check(text.ok(), "a member converts but its bytes in memory do not", text.reason());
    Check(sink.text == written, "a member's CSV differs from that of its bytes in memory", member.where);
    Check(text->cellsWritten == converted->cellsWritten, "a member's cell count differs from its bytes'", member.where);
    return record + "|converted " + std::to_string(converted->cellsWritten) + " cells: " + written;
}

MemberVisitor RecordMembers(Walk& walk) {
    return [&walk](const ArchiveMember& member, ByteSource& source) {
        walk.members.push_back(MemberRecord(member, source));
    };
}

ArchiveFailure RecordFailures(Walk& walk) {
    return [&walk](const std::string& where, const std::string& reason) {
        Check(!where.empty(), "a failure without a place", reason);
        CheckReason(reason);
        walk.failures.push_back(where + "|" + reason);
    };
}

ArchiveOpened RecordOpened(Walk& walk) {
    return [&walk](const std::string& where, std::uint64_t dem, std::uint64_t nested) {
        walk.opened.push_back(where + "|" + std::to_string(dem) + "|" + std::to_string(nested));
    };
}

Walk VisitWhole(const std::string& path) {
    Walk walk;
    VisitArchive(path, RecordMembers(walk), RecordFailures(walk), RecordOpened(walk));
    return walk;
}

void CheckSame(const std::vector<std::string>& a, const std::vector<std::string>& b, const char* what) {
    Check(a.size() == b.size(), what, "a different count");
    for (std::size_t i = 0; i < a.size(); ++i) Check(a[i] == b[i], what, a[i] + " / " + b[i]);
}

}  // namespace

int ArchiveReaderOneInput(const std::uint8_t* data, std::size_t size) {
    static ScratchFile archive("quorlin-fuzz-archive");
    const std::string& path = archive.Write(std::string_view(reinterpret_cast<const char*>(data), size));

    const Walk first = VisitWhole(path);
    // the same file read again gives the same members, results and failures
    const Walk again = VisitWhole(path);
    CheckSame(again.members, first.members, "a second walk gives other members");
    CheckSame(again.failures, first.failures, "a second walk gives other failures");
    CheckSame(again.opened, first.opened, "a second walk opens other archives");

    // the top level taken entry by entry gives what the whole walk gave
    std::vector<ArchiveEntry> entries;
    const Status listed = ListArchiveEntries(path, entries);
    if (!listed.ok()) {
        CheckReason(listed.reason());
        Check(first.members.empty() && first.opened.empty(), "an archive that cannot be listed was walked");
        Check(first.failures.size() == 1 && first.failures[0] == path + "|" + listed.reason(),
              "an archive that cannot be listed fails otherwise when walked", listed.reason());
        return 0;
    }
    Check(!first.opened.empty(), "an archive that can be listed was not opened");
    Walk byEntry;
    for (const ArchiveEntry& entry : entries) {
        VisitArchiveEntry(path, entry, RecordMembers(byEntry), RecordFailures(byEntry), RecordOpened(byEntry));
    }
    CheckSame(byEntry.members, first.members, "the entries one by one give other members");
    CheckSame(byEntry.failures, first.failures, "the entries one by one give other failures");
    // the top level is not told of when entries are taken one by one
    CheckSame(byEntry.opened, std::vector<std::string>(first.opened.begin() + 1, first.opened.end()),
              "the entries one by one open other archives");
    return 0;
}

}  // namespace quorlin::fuzz
