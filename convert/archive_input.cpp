/*
 * Plans the archive into work items, then opens and visits them one by one through a single
 * ArchiveReader, so all nested archives share one NestedArchiveMemory.
 */
#include "convert/archive_input.h"

namespace quorlin {

void VisitArchive(const std::string& path, const MemberVisitor& visit, const ArchiveFailure& fail) {
    NestedArchiveMemory memory(kNestedArchiveMemory);
    ArchiveReader archives(memory);
    for (const WorkItem& item : PlanArchive(path, WorkPlanOptions{})) {
        // An item of another kind has nothing to open and only passes on its reason.
        if (item.kind != WorkItem::Kind::ArchiveMember) {
            fail(item.where, item.reason);
            continue;
        }
        Result<std::unique_ptr<ByteSource>> member = archives.OpenMember(item);
        if (!member.ok()) {
            fail(item.where, member.reason());
            continue;
        }
        ArchiveMember visited;
        visited.where = item.where;
        visited.fileName = item.fileName;
        visited.size = item.demBytes;
        // A single entry lies directly in the archive on disk.
        visited.packedSize = item.entryPath.size() == 1 ? item.diskBytes : 0;
        visit(visited, *member.value());
    }
}

}  // namespace quorlin
