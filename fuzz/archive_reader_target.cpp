// The archive reader on arbitrary bytes as a ZIP file: whatever the bytes, the walk ends; every
// member named like a tile is read whole and converted, or fails with a one-line reason; a
// member that cannot be read whole is never converted; a member read whole converts as its
// bytes held in memory do; and reading the archive again, or its planned members last first
// through one reader as a worker taking them out of order does, gives the same members,
// results and failures.

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_source.h"
#include "convert/archive_input.h"
#include "convert/conversion.h"
#include "convert/converter.h"
#include "convert/work_items.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_targets.h"
#include "fuzz/scratch_file.h"
#include "tests/support/byte_source_read.h"
#include "tests/support/string_sink.h"

namespace quorlin::fuzz {
namespace {

// Members larger than this once decompressed (a small deflated input can grow a thousandfold)
// are read whole but not converted, to keep each input quick; so are damaged ones that give
// as many bytes before they fail, which a conversion would walk to the failure.
constexpr std::size_t kMaxConvertedBytes = 8 * 1024;

// What one walk saw, in the order it saw it.
struct Walk {
    std::vector<std::string> members;   // "where|fileName|size|read: bytes or error|converted: csv or reason"
    std::vector<std::string> failures;  // "where|reason"
};

// The conversions of members' bytes held in memory, by the bytes: the walks of one input meet
// the same members again, and each bytes' CSV is worked out once.
struct InMemoryConversion {
    bool ok = false;
    std::string reason;
    std::string csv;
    std::uint64_t cells = 0;
};
using InMemoryConversions = std::map<std::string, InMemoryConversion>;

const InMemoryConversion& ConvertInMemory(const std::string& bytes, InMemoryConversions& known) {
    auto found = known.find(bytes);
    if (found != known.end()) return found->second;
    DemSource inMemory = DemSource::Text(bytes);
    testing::StringDestination sink;
    const ConversionResult text = Convert(inMemory, sink, ConversionChoices{});
    InMemoryConversion& made = known[bytes];
    made.ok = text.ok();
    made.reason = text.reason();
    made.csv = std::move(sink.text);
    made.cells = text.ok() ? text->cellsWritten : 0;
    return made;
}

// One member: read whole, then from its first byte again into a conversion.
std::string MemberRecord(const ArchiveMember& member, ByteSource& source, InMemoryConversions& inMemory) {
    Check(!member.where.empty() && !member.fileName.empty(), "a member without a name", member.where);
    Check(member.fileName.find_first_of("/\\") == std::string::npos, "a member's file name keeps a folder",
          member.fileName);
    // in odd-sized pieces
    std::string readError;
    const std::string bytes = testing::ReadAllOf(source, 4099, readError);
    if (!readError.empty()) CheckReason(readError);
    std::string record = member.where + "|" + member.fileName + "|" + std::to_string(member.size) + "|";
    record += readError.empty() ? "read " + std::to_string(bytes.size()) + " bytes" : "read error: " + readError;
    if (bytes.size() > kMaxConvertedBytes) return record + "|not converted";

    const Status rewound = source.Rewind();
    if (!rewound.ok()) {
        CheckReason(rewound.reason());
        return record + "|rewind failed: " + rewound.reason();
    }
    DemSource stream = DemSource::Stream(source);
    testing::StringDestination csv;
    const ConversionResult converted = Convert(stream, csv, ConversionChoices{});
    if (!converted.ok()) {
        CheckReason(converted.reason());
        return record + "|failed: " + converted.reason();
    }
    Check(readError.empty(), "a member that cannot be read whole was converted", readError);
    const std::string& written = csv.text;
    // the member converts as its bytes do when they are already in memory
    const InMemoryConversion& text = ConvertInMemory(bytes, inMemory);
    Check(text.ok, "a member converts but its bytes in memory do not", text.reason);
    Check(text.csv == written, "a member's CSV differs from that of its bytes in memory", member.where);
    Check(text.cells == converted->cellsWritten, "a member's cell count differs from its bytes'", member.where);
    return record + "|converted " + std::to_string(converted->cellsWritten) + " cells: " + written;
}

MemberVisitor RecordMembers(Walk& walk, InMemoryConversions& inMemory) {
    return [&walk, &inMemory](const ArchiveMember& member, ByteSource& source) {
        walk.members.push_back(MemberRecord(member, source, inMemory));
    };
}

ArchiveFailure RecordFailures(Walk& walk) {
    return [&walk](const std::string& where, const std::string& reason) {
        Check(!where.empty(), "a failure without a place", reason);
        CheckReason(reason);
        walk.failures.push_back(where + "|" + reason);
    };
}

Walk VisitWhole(const std::string& path, InMemoryConversions& inMemory) {
    Walk walk;
    VisitArchive(path, RecordMembers(walk, inMemory), RecordFailures(walk));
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

    InMemoryConversions inMemory;
    const Walk first = VisitWhole(path, inMemory);
    // the same file read again gives the same members, results and failures
    const Walk again = VisitWhole(path, inMemory);
    CheckSame(again.members, first.members, "a second walk gives other members");
    CheckSame(again.failures, first.failures, "a second walk gives other failures");

    // the planned members taken last first through one reader, which keeps archives open from
    // one member to the next, give what the whole walk gave
    const std::vector<WorkItem> items = PlanArchive(path, WorkPlanOptions{});
    if (items.size() == 1 && items[0].kind == WorkItem::Kind::Failed && items[0].where == path) {
        CheckReason(items[0].reason);
        Check(first.members.empty(), "an archive that cannot be listed was walked");
        Check(first.failures.size() == 1 && first.failures[0] == path + "|" + items[0].reason,
              "an archive that cannot be listed fails otherwise when walked", items[0].reason);
        return 0;
    }
    std::vector<Walk> byItem(items.size());
    NestedArchiveMemory memory(kNestedArchiveMemory);
    ArchiveReader reader(memory);
    for (std::size_t i = items.size(); i-- > 0;) {
        const WorkItem& item = items[i];
        Check(item.kind == WorkItem::Kind::ArchiveMember || item.kind == WorkItem::Kind::Failed,
              "an archive's plan holds other items", item.where);
        if (item.kind == WorkItem::Kind::Failed) {
            RecordFailures(byItem[i])(item.where, item.reason);
            continue;
        }
        Result<std::unique_ptr<ByteSource>> member = reader.OpenMember(item);
        if (!member.ok()) {
            RecordFailures(byItem[i])(item.where, member.reason());
            continue;
        }
        ArchiveMember visited;
        visited.where = item.where;
        visited.fileName = item.fileName;
        visited.size = item.demBytes;
        byItem[i].members.push_back(MemberRecord(visited, *member.value(), inMemory));
    }
    Walk outOfOrder;
    for (const Walk& walk : byItem) {
        outOfOrder.members.insert(outOfOrder.members.end(), walk.members.begin(), walk.members.end());
        outOfOrder.failures.insert(outOfOrder.failures.end(), walk.failures.begin(), walk.failures.end());
    }
    CheckSame(outOfOrder.members, first.members, "the members out of order give other members");
    CheckSame(outOfOrder.failures, first.failures, "the members out of order give other failures");
    return 0;
}

}  // namespace quorlin::fuzz
