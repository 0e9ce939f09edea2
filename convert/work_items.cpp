#include "convert/work_items.h"

#include <algorithm>
#include <map>
#include <new>
#include <utility>

#include "common/message_catalogue.h"
#include "common/number_text.h"
#include "common/path_text.h"
#include "common/platform_file.h"
#include "common/platform_folder.h"
#include "common/platform_path.h"

namespace quorlin {
namespace {

// Applies only to what a folder listing yields. A file that the user names, or that a pattern
// matches, goes to File whatever its extension.
bool WantedInFolder(std::string_view name, PathStyle style) {
    return HasExtension(name, ".xml", style) || HasExtension(name, ".zip", style);
}

// A size that cannot be read counts as 0 and does not fail the plan: the item is still listed,
// only without weight.
std::uint64_t SizeOf(const std::string& path) {
    std::uint64_t size = 0;
    return FileSize(path, size) ? size : 0;
}

// An entry whose name no path can carry is still told, by the name as far as it can be shown.
std::string UnconvertibleNameReason() {
    return Tr(
        "its name holds an unpaired surrogate (shown as \\u and its number), which cannot be "
        "converted to text; rename it to convert it");
}

// The member's name without the folders before it; archives made on Windows may use "\".
std::string MemberFileName(std::string_view name) { return BaseName(name, PathStyle::Windows); }

// Why the CSV at `outputPath` cannot be made under its name; empty when it can. Told before
// the conversion, which would otherwise run whole only to fail at the rename.
std::string CsvNameProblem(const std::string& outputPath, PathStyle style, bool raster) {
    const std::string name = BaseName(outputPath, style);
    // the bytes would go to the device, or the rename over it would fail
    if (IsDeviceName(name, style)) return Format(Tr("{0} is a device name on Windows"), name);
    const std::size_t length = FileNameLength(name);
    if (length <= kMaxFileNameLength) return std::string();
    return Format(raster ? Tr("the raster's name would be too long for a file name: {0} where at most {1} fit")
                         : Tr("the CSV's name would be too long for a file name: {0} where at most {1} fit"),
                  FormatInt(static_cast<std::int64_t>(length)),
                  FormatInt(static_cast<std::int64_t>(kMaxFileNameLength)));
}

// Leaves outputPath empty, which is how SharedCsvs knows to pass the item over.
WorkItem FailedItem(std::string where, std::string reason) {
    WorkItem item;
    item.kind = WorkItem::Kind::Failed;
    item.where = std::move(where);
    item.reason = std::move(reason);
    return item;
}

class Planner {
public:
    Planner(const WorkPlanOptions& options, std::vector<WorkItem>& items) : options_(options), items_(items) {}

    // The order of the tests decides what a path means: "-" is standard input before anything
    // else, then a pattern, then a folder, and what remains is a file or an archive.
    void Input(const std::string& path) {
        if (path == "-") {
            WorkItem item;
            item.kind = WorkItem::Kind::StandardInput;
            item.where = path;
            items_.push_back(std::move(item));
            return;
        }
        if (kProgramExpandsWildcards && HasWildcard(path)) {
            Pattern(path);
            return;
        }
        // Without expandFolders a folder falls through to File and becomes an item like any other
        // path.
        if (options_.expandFolders && IsFolder(path)) {
            // The length of the list before the call tells whether Folder added anything. A folder
            // that could not be read has added its own failure, so it does not get the second
            // message as well.
            const std::size_t first = items_.size();
            Folder(path);
            // a folder chosen by mistake must not pass for a batch that went well
            if (items_.size() == first) items_.push_back(FailedItem(path, Tr("no .xml or .zip file in this folder")));
            return;
        }
        // a short name (FG-G~MJ4.XML) gives its CSV the long name the user sees in the folder
        File(path, BaseName(WithLongFileName(path), options_.style), SizeOf(path));
    }

    // Opens the path as an archive whatever its extension, whereas Input gets to an archive only
    // through a name that IsArchiveName accepts.
    void Archive(const std::string& path) { Archive(path, SizeOf(path)); }

private:
    // Each match of a pattern as if it had been given itself, in the order of a folder's
    // entries; a pattern that matches nothing is a failed input, as a missing file is.
    void Pattern(const std::string& pattern) {
        // the system's "Invalid name" would not say that a folder's name is never expanded
        if (HasWildcard(FolderOf(pattern, options_.style))) {
            items_.push_back(FailedItem(pattern, Tr("'*' and '?' match only in the last name of a path, not in a "
                                                    "folder's name; give the folder as it is named")));
            return;
        }
        Result<std::vector<FolderEntry>> matches = ListMatches(pattern);
        if (!matches.ok()) {
            items_.push_back(FailedItem(pattern, Format(Tr("cannot read the folder: {0}"), matches.reason())));
            return;
        }
        std::vector<FolderEntry>& found = matches.value();
        if (found.empty()) {
            items_.push_back(FailedItem(pattern, Tr("no file matches")));
            return;
        }
        std::sort(found.begin(), found.end(),
                  [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
        for (const FolderEntry& match : found) {
            if (!match.nameConverts) {
                items_.push_back(FailedItem(match.name, UnconvertibleNameReason()));
            } else if (match.isFolder && options_.expandFolders) {
                Input(match.name);
            } else {
                File(match.name, BaseName(match.name, options_.style), match.size);
            }
        }
    }

    // `fileName` is the name the CSV is named after: the path's own, or its long form.
    void File(const std::string& path, const std::string& fileName, std::uint64_t size) {
        if (IsArchiveName(path, options_.style)) {
            Archive(path, size);
            return;
        }
        const std::string folder = FolderOf(path, options_.style);
        WorkItem item;
        item.where = path;
        item.outputPath = CsvFor(folder, fileName);
        item.label = OutputLabelFor(folder + fileName, options_.style);
        item.demBytes = size;
        item.diskBytes = size;
        if (std::string why = CsvNameProblem(item.outputPath, options_.style, options_.rasters);
            options_.ownCsvs && !why.empty()) {
            item.kind = WorkItem::Kind::Failed;
            item.reason = std::move(why);
            item.outputPath.clear();
        }
        items_.push_back(std::move(item));
    }

    // The CSV of a file named `fileName` whose input lies in `inputFolder`.
    std::string CsvFor(const std::string& inputFolder, const std::string& fileName) const {
        // The folder and the name are simply strung together, so a folder that is not empty has to
        // end in a separator already.
        const std::string& folder = options_.outputFolder.empty() ? inputFolder : options_.outputFolder;
        return OutputPathFor(folder + fileName, options_.style);
    }

    // Goes depth first, so a subfolder's items stand where its name sorts among its siblings. A
    // subfolder with nothing usable adds no item; Input reports only when the whole tree is empty.
    void Folder(const std::string& folder) {
        Result<std::vector<FolderEntry>> listed = ListFolder(folder);
        if (!listed.ok()) {
            items_.push_back(FailedItem(folder, Format(Tr("cannot read the folder: {0}"), listed.reason())));
            return;
        }
        std::vector<FolderEntry> entries;
        for (FolderEntry& entry : listed.value()) {
            // a link back up would otherwise be entered without end
            if (entry.isFolder && entry.isLink) continue;
            if (!entry.isFolder && !WantedInFolder(entry.name, options_.style)) continue;
            entries.push_back(std::move(entry));
        }
        std::sort(entries.begin(), entries.end(),
                  [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
        for (const FolderEntry& e : entries) {
            const std::string path = JoinPath(folder, e.name, options_.style);
            // Tested before isFolder, so a folder with such a name is reported and not entered.
            // Files of other extensions were dropped above and are not reported for their names.
            if (!e.nameConverts) {
                items_.push_back(FailedItem(path, UnconvertibleNameReason()));
            } else if (e.isFolder) {
                Folder(path);
            } else {
                File(path, e.name, e.size);
            }
        }
    }

    void Archive(const std::string& path, std::uint64_t size) {
        Result<std::unique_ptr<ZipArchive>> archive = ZipArchive::OpenFile(path);
        if (!archive.ok()) {
            WorkItem failed = FailedItem(path, archive.reason());
            failed.diskBytes = size;
            items_.push_back(std::move(failed));
            return;
        }
        // Level reads these three at every depth, so the members of nested archives also get their
        // CSVs beside the outermost archive, or in the output folder. The scratch folder falls
        // back to the CSV folder, so it must be set after it.
        archivePath_ = path;
        csvFolder_ = options_.outputFolder.empty() ? FolderOf(path, options_.style) : options_.outputFolder;
        scratchFolder_ = options_.scratchFolder.empty() ? csvFolder_ : options_.scratchFolder;
        const std::size_t first = items_.size();
        // Sums the packed sizes given to items. If an archive of 1000 bytes has two direct members
        // of 300 and 500 packed bytes, this ends at 800 and the last item takes the other 200, so
        // the shares add up to the archive's size.
        std::uint64_t placed = 0;
        std::vector<std::uint64_t> chain;
        Level(*archive.value(), path, chain, 1, placed);
        if (items_.size() == first) {
            WorkItem failed = FailedItem(path, Tr("no DEM member in this archive"));
            failed.diskBytes = size;
            items_.push_back(std::move(failed));
            return;
        }
        // the directory, the nested archives and what was passed over count with the last item
        if (items_.size() > first && size > placed) items_.back().diskBytes += size - placed;
    }

    void Level(const ZipArchive& archive, const std::string& where, std::vector<std::uint64_t>& chain, int depth,
               std::uint64_t& placed) {
        for (const ZipEntry& entry : archive.Entries()) {
            if (!entry.reason.empty()) {
                // what would be passed over anyway is passed over unread
                if (!entry.name.empty() && !IsDemName(entry.name, options_.style) &&
                    !IsArchiveName(entry.name, options_.style))
                    continue;
                // a member refused for its place or size still has its name
                const std::string member =
                    entry.name.empty() ? "#" + FormatInt(static_cast<std::int64_t>(entry.index) + 1) : entry.name;
                items_.push_back(FailedItem(where + "!" + member, entry.reason));
                continue;
            }
            const std::string_view name = entry.name;
            if (name.empty() || name.back() == '/') continue;  // a folder
            const std::string memberWhere = where + "!" + entry.name;
            if (IsArchiveName(name, options_.style)) {
                if (depth >= kMaxArchiveDepth) {
                    items_.push_back(
                        FailedItem(memberWhere, Format(Tr("archives nested deeper than {0} levels are not opened"),
                                                       FormatInt(kMaxArchiveDepth))));
                    continue;
                }
                Result<std::unique_ptr<ZipArchive>> nested = archive.OpenNested(entry.index, memory_, scratchFolder_);
                if (!nested.ok()) {
                    items_.push_back(FailedItem(memberWhere, nested.reason()));
                    continue;
                }
                chain.push_back(entry.index);
                Level(*nested.value(), memberWhere, chain, depth + 1, placed);
                chain.pop_back();
                continue;
            }
            if (!IsDemName(name, options_.style)) continue;
            WorkItem item;
            item.kind = WorkItem::Kind::ArchiveMember;
            item.where = memberWhere;
            const std::string fileName = MemberFileName(name);
            item.outputPath = OutputPathFor(csvFolder_ + fileName, options_.style);
            item.label = OutputLabelFor(fileName, options_.style);
            item.archivePath = archivePath_;
            item.fileName = fileName;
            item.entryPath = chain;
            item.entryPath.push_back(entry.index);
            item.scratchFolder = scratchFolder_;
            item.demBytes = entry.size;
            // members of nested archives lie inside their archive's share
            item.diskBytes = depth == 1 ? entry.packedSize : 0;
            placed += item.diskBytes;
            if (std::string why = CsvNameProblem(item.outputPath, options_.style, options_.rasters);
                options_.ownCsvs && !why.empty()) {
                item.kind = WorkItem::Kind::Failed;
                item.reason = std::move(why);
                item.outputPath.clear();
            }
            items_.push_back(std::move(item));
        }
    }

    const WorkPlanOptions& options_;
    std::vector<WorkItem>& items_;
    std::string archivePath_;
    std::string csvFolder_;
    std::string scratchFolder_;
    // listing runs on one thread, one nested archive level after another
    NestedArchiveMemory memory_{kNestedArchiveMemory};
};

ConversionResult FailedConversion(std::string reason) { return ConversionResult::Failure(std::move(reason)); }

}  // namespace

bool IsDemName(std::string_view name, PathStyle style) { return HasExtension(name, "xml", style); }

bool IsArchiveName(std::string_view name, PathStyle style) { return HasExtension(name, "zip", style); }

// Items come in the order of the inputs, and an input given twice is planned twice.
std::vector<WorkItem> PlanWork(const std::vector<std::string>& inputs, const WorkPlanOptions& options) {
    std::vector<WorkItem> items;
    Planner planner(options, items);
    for (const std::string& input : inputs) planner.Input(input);
    return items;
}

// The result follows the order in which each CSV first appears in the items, and shows the path as
// that first item spells it.
std::vector<SharedCsv> SharedCsvs(const std::vector<WorkItem>& items, PathStyle style) {
    std::vector<SharedCsv> shared;
    std::map<std::string, std::size_t> byName;  // the path's key -> its entry in `shared`
    for (const WorkItem& item : items) {
        if (item.outputPath.empty()) continue;
        // The index stored for a new key is the one that the push_back below is about to fill. The
        // indexes hold through the loop because entries are erased only after it.
        const auto [at, added] = byName.try_emplace(FoldNameCase(PathKey(item.outputPath), style), shared.size());
        if (added) {
            shared.push_back(SharedCsv{item.outputPath, {item.where}});
            continue;
        }
        std::vector<std::string>& inputs = shared[at->second].inputs;
        // one file given twice writes the same cells twice
        if (std::find(inputs.begin(), inputs.end(), item.where) == inputs.end()) inputs.push_back(item.where);
    }
    // What has a single input is no clash. With a, b and a again on one CSV and c alone on
    // another, the first entry stays with inputs {a, b} and the second goes.
    std::erase_if(shared, [](const SharedCsv& s) { return s.inputs.size() < 2; });
    return shared;
}

std::string SharedCsvText(const SharedCsv& shared) {
    // the inputs before the last, as a list; the sentence puts the last one on its own
    std::string earlier;
    // Written as i + 1 < size because size - 1 would wrap round for an empty list.
    for (std::size_t i = 0; i + 1 < shared.inputs.size(); ++i) {
        if (i > 0) earlier += ", ";
        earlier += shared.inputs[i];
    }
    const std::string last = shared.inputs.empty() ? std::string() : shared.inputs.back();
    return Format(shared.inputs.size() == 2 ? Tr("{0} and {1} both write {2}; the later one is kept")
                                            : Tr("{0} and {1} all write {2}; the last one is kept"),
                  earlier, last, shared.csv);
}

// Skips Input, so the path is not tested for "-", for wildcards or for being a folder.
std::vector<WorkItem> PlanArchive(const std::string& path, const WorkPlanOptions& options) {
    std::vector<WorkItem> items;
    Planner planner(options, items);
    planner.Archive(path);
    return items;
}

// `level` is the number of nested archives to keep; 0 closes them all and leaves outer_ open.
void ArchiveReader::CloseFrom(std::size_t level) {
    // the innermost archive reads from the one around it, so it closes first
    while (nested_.size() > level) nested_.pop_back();
}

// Opens only the archives that the previous item did not leave open, so items of one archive taken
// in order open each nested archive once. The next call may close the archive that a member came
// from, so the returned source should be used up before it.
Result<std::unique_ptr<ByteSource>> ArchiveReader::OpenMember(const WorkItem& item) {
    // Also guards the size() - 1 and back() below, which need at least one index.
    if (item.entryPath.empty()) return Status::Failure(Tr("the member is not in an archive"));
    if (!outer_ || path_ != item.archivePath) {
        // The nested archives go before the outer one they read from. If the new archive does not
        // open, outer_ stays null and path_ empty, and the next call starts afresh.
        CloseFrom(0);
        outer_.reset();
        path_.clear();
        Result<std::unique_ptr<ZipArchive>> opened = ZipArchive::OpenFile(item.archivePath);
        if (!opened.ok()) return opened.status();
        outer_ = std::move(opened.value());
        path_ = item.archivePath;
    }
    // The last index is the member, the ones before it nested archives. For entryPath {4, 2, 7}
    // with archives 4 and 5 open, levels is 2 and kept becomes 1: archive 5 is closed, entry 2 of
    // archive 4 is opened in its place, and member 7 is read from that.
    const std::size_t levels = item.entryPath.size() - 1;
    std::size_t kept = 0;
    while (kept < nested_.size() && kept < levels && nested_[kept].index == item.entryPath[kept]) ++kept;
    CloseFrom(kept);
    for (std::size_t level = kept; level < levels; ++level) {
        const ZipArchive& parent = level == 0 ? *outer_ : *nested_[level - 1].archive;
        Result<std::unique_ptr<ZipArchive>> nested =
            parent.OpenNested(item.entryPath[level], *memory_, item.scratchFolder);
        // The levels opened so far stay in nested_ with their indexes, so a later call can still
        // build on them.
        if (!nested.ok()) return nested.status();
        nested_.push_back(Level{item.entryPath[level], std::move(nested.value())});
    }
    const ZipArchive& holder = levels == 0 ? *outer_ : *nested_.back().archive;
    return holder.OpenMember(item.entryPath.back());
}

namespace {

// A member's checksum is tested only at its end, so a damaged member may first read as a
// line too long or a header out of range: after a failure the rest of it is read (up to
// kDamageCheckBytes), and a damaged member is called so. Empty when it reads to its end.
std::string MemberDamage(ByteSource& member) {
    constexpr std::uint64_t kDamageCheckBytes = std::uint64_t{256} << 20;
    std::vector<char> block(64 * 1024);
    for (std::uint64_t read = 0; read < kDamageCheckBytes;) {
        std::size_t got = 0;
        if (Status s = member.Read(block.data(), block.size(), got); !s.ok()) return s.reason();
        if (got == 0) break;
        read += got;
    }
    return std::string();
}

}  // namespace

ConversionResult ConvertWorkItem(const WorkItem& item, ArchiveReader& archives, TileDestination& destination,
                                 const ConversionChoices& choices, ReadProgress* progress) {
    try {
        switch (item.kind) {
            case WorkItem::Kind::Failed:
                return FailedConversion(item.reason);
            case WorkItem::Kind::DemFile: {
                DemSource source = DemSource::File(item.where);
                return Convert(source, destination, choices, progress);
            }
            case WorkItem::Kind::StandardInput: {
                DemSource source = DemSource::StandardInput();
                return Convert(source, destination, choices, progress);
            }
            case WorkItem::Kind::ArchiveMember: {
                Result<std::unique_ptr<ByteSource>> member = archives.OpenMember(item);
                if (!member.ok()) return FailedConversion(member.reason());
                DemSource source = DemSource::Stream(*member.value(), item.demBytes);
                ConversionResult result = Convert(source, destination, choices, progress);
                if (!result.ok()) {
                    if (std::string damaged = MemberDamage(*member.value()); !damaged.empty()) {
                        return FailedConversion(damaged);
                    }
                }
                return result;
            }
        }
    } catch (const std::bad_alloc&) {
        return FailedConversion(Tr("not enough memory to convert this file"));
    }
    return FailedConversion(Tr("unknown kind of input"));
}

}  // namespace quorlin
