#pragma once
// The work of a batch, settled before anything is converted: every DEM file its inputs name —
// files, folders, ZIP archives and the members of archives at any depth — in input order,
// each with the CSV it writes. Knowing every CSV name first lets a batch run the items that
// write one CSV in their order, whatever the number of jobs.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archive/zip_archive.h"
#include "common/byte_source.h"
#include "common/result.h"
#include "convert/conversion.h"
#include "convert/output_naming.h"

namespace quorlin {

// Names are told apart by their last three characters, as the dialog's drop does: "xml" or
// "XML" is a DEM file, "zip" or "ZIP" an archive; on Windows in any mix of cases (HasExtension).
bool IsDemName(std::string_view name, PathStyle style = PathStyle::Native);
bool IsArchiveName(std::string_view name, PathStyle style = PathStyle::Native);

// Archives nested deeper than this are refused: an archive that holds itself would otherwise
// be opened without end.
inline constexpr int kMaxArchiveDepth = 16;

struct WorkItem {
    enum class Kind {
        DemFile,        // a DEM XML file on disk
        ArchiveMember,  // a DEM member of an archive, or of an archive inside one
        StandardInput,  // "-"
        Failed,         // what could not be listed: a folder, an archive, a nested archive
    };
    Kind kind = Kind::DemFile;
    // what messages name: the path, "bulk.zip!5339-45.zip!FG-GML-....xml", or "-"
    std::string where;
    std::string outputPath;                // the CSV of its own; empty for standard input
    std::string label;                     // the CSV's name without folder and extension
    std::string reason;                    // Failed: why
    std::string archivePath;               // ArchiveMember: the archive file on disk
    std::string fileName;                  // ArchiveMember: its name without the archive's folders
    std::vector<std::uint64_t> entryPath;  // ArchiveMember: the entry at each level, the member's last
    std::string scratchFolder;             // ArchiveMember: where a large nested archive waits
    std::uint64_t demBytes = 0;            // bytes of DEM text, as far as known
    std::uint64_t diskBytes = 0;           // its share of the input's bytes on disk
};

struct WorkPlanOptions {
    // where the CSVs go, with its trailing separator; empty: beside each input (an archive's
    // members beside the archive)
    std::string outputFolder;
    // where nested archives too large for memory wait; empty: the folder of the CSVs
    std::string scratchFolder;
    PathStyle style = PathStyle::Native;
    // a folder stands for the tiles and archives below it; otherwise it is taken as a file
    bool expandFolders = true;
    // false when the items write into one merged CSV: a CSV name that cannot be made (too long,
    // a device's) then fails nothing, since no such file is written
    bool ownCsvs = true;
    // the items write rasters named as their CSVs would be, ".tif" for ".csv"
    bool rasters = false;
};

// The items of `inputs` in order. A folder (with expandFolders) stands for every file below it
// whose name ends in ".xml", ".XML", ".zip" or ".ZIP": each folder's entries sorted by their
// names' bytes, a subfolder's files where the subfolder stands; folders reached through a
// symbolic link are not entered, so a link back up cannot loop. A name ending in "zip" or
// "ZIP" is an archive, opened here to list its members, nested archives included; other
// members and folders inside it are passed over. Anything else is a DEM file, also when it
// names nothing (its conversion then fails with the reason). What cannot be listed is one
// Failed item in its place, and so is a folder given as an input with nothing to convert below
// it, and an archive without a DEM member: nothing to do is never taken for success.
std::vector<WorkItem> PlanWork(const std::vector<std::string>& inputs, const WorkPlanOptions& options);

// A CSV that more than one item writes; each replaces what the one before it wrote, so the
// last one's cells are what is left.
struct SharedCsv {
    std::string csv;                  // as the first of them names it
    std::vector<std::string> inputs;  // the items' `where`, in input order
};

// Every CSV of `items` that two or more different inputs write, in the order of their first
// writers; paths compare by their PathKey, so that two spellings of one CSV are one, and
// names as the file system of `style` compares them.
std::vector<SharedCsv> SharedCsvs(const std::vector<WorkItem>& items, PathStyle style = PathStyle::Native);

// "tile.a.xml and tile.b.xml both write tile.csv; the later one is kept"
std::string SharedCsvText(const SharedCsv& shared);

// The items of the archive at `path`, whatever its name, as PlanWork lists an archive.
std::vector<WorkItem> PlanArchive(const std::string& path, const WorkPlanOptions& options);

// The archives one worker has open. The members of an archive are read through one handle
// and one copy of its directory, and a nested archive stays open while the worker's next
// members lie in it too, so an archive is opened once per worker rather than once per member.
// Not shared between threads.
class ArchiveReader {
public:
    // `memory`, shared by the readers of a batch, must outlive the reader.
    explicit ArchiveReader(NestedArchiveMemory& memory) : memory_(&memory) {}

    // The member's bytes, decompressed while they are read; valid until the next call.
    Result<std::unique_ptr<ByteSource>> OpenMember(const WorkItem& item);

private:
    struct Level {
        std::uint64_t index = 0;
        std::unique_ptr<ZipArchive> archive;
    };
    void CloseFrom(std::size_t level);

    NestedArchiveMemory* memory_;
    std::string path_;
    std::unique_ptr<ZipArchive> outer_;
    std::vector<Level> nested_;  // outermost first
};

// Converts one item to `destination` through Convert. A Failed item fails with its reason; a
// member that cannot be reached fails with what stood in the way. Running out of memory fails
// this item alone. `progress` hears how far the walk has read the item (a member's bytes as
// decompressed, of its uncompressed size), as Convert tells it.
ConversionResult ConvertWorkItem(const WorkItem& item, ArchiveReader& archives, TileDestination& destination,
                                 const ConversionChoices& choices, ReadProgress* progress = nullptr);

}  // namespace quorlin
