#include "convert/converter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "common/message_catalogue.h"
#include "common/number_text.h"
#include "convert/cell_line_writer.h"
#include "convert/elevation_grid.h"
#include "convert/parallel_walk.h"
#include "convert/projected_output.h"
#include "convert/tuple_list.h"
#include "demxml/header_scan.h"
#include "demxml/line_reader.h"
#include "demxml/schema.h"
#include "demxml/tag_scan.h"

namespace quorlin {
namespace {

constexpr std::size_t kFlushSize = 64 * 1024;

enum class GridAxis { Columns, Rows };

// Column or row count from a pair of limits, refused when empty or beyond 32 bits.
Status CountCells(std::int32_t low, std::int32_t high, GridAxis axis, std::int32_t& count) {
    const std::int64_t n = std::int64_t{high} - std::int64_t{low} + 1;
    const bool columns = axis == GridAxis::Columns;
    if (n <= 0) {
        return Status::Failure(Format(columns ? Tr("grid limits give no columns (low x {0}, high x {1})")
                                              : Tr("grid limits give no rows (low y {0}, high y {1})"),
                                      FormatInt(low), FormatInt(high)));
    }
    if (n > std::numeric_limits<std::int32_t>::max()) {
        return Status::Failure(
            Format(columns ? Tr("grid limits give more columns than {0}") : Tr("grid limits give more rows than {0}"),
                   FormatInt(std::numeric_limits<std::int32_t>::max())));
    }
    count = static_cast<std::int32_t>(n);
    return Status::Success();
}

// A cell centre is a monotonic function of its index, so when the first and the last index
// the walk can reach give finite centres, every index between them does too.
bool CentresAreFinite(std::int64_t first, std::int64_t last, double step, double origin) {
    return std::isfinite(CellCentre(first, step, origin)) && std::isfinite(CellCentre(last, step, origin));
}

// Why a file of neither encoding is none: it is empty, or UTF-16 text (a byte-order mark, or
// a first "<" with a zero byte beside it), in which no ASCII marker can match; or another
// kind of file under a DEM file's name, told by how it begins.
std::string WhyNotADemFile(DemInputFile& input) {
    input.Rewind();
    std::string_view line;
    if (!input.ReadLine(line)) return Tr("not a DEM file: the file is empty");
    if (line.size() >= 2) {
        const std::string_view two = line.substr(0, 2);
        if (two == "\xFF\xFE" || two == "\xFE\xFF" || two == std::string_view("<\0", 2) ||
            two == std::string_view("\0<", 2)) {
            return Tr("not a DEM file: it is UTF-16 text, and DEM files are 8-bit text (UTF-8 or Shift_JIS)");
        }
    }
    if (line.starts_with("%PDF-")) return Tr("not a DEM file of the GSI: it is a PDF document");
    if (line.starts_with("PK\x03\x04") || line.starts_with("PK\x05\x06")) {
        return Tr("not a DEM file of the GSI: it is a ZIP archive; name it .zip to convert the DEM files in it");
    }
    const std::string_view text = line.starts_with("\xEF\xBB\xBF") ? line.substr(3) : line;
    if (text.starts_with("<?xml") || text.starts_with("<")) {
        return Tr("not a DEM file of the GSI: an XML file without its \"<gml:\" or \"<jps:\" elements");
    }
    return Tr("not a DEM file of the GSI: no line holds a \"<gml:\" or \"<jps:\" element");
}

// Lines that end in CR alone all read as one line, so every header element after the first
// seems to be missing. A CR run right before the LF (CR CR LF) is an ordinary line end.
bool LinesEndInLoneCr(DemInputFile& input) {
    input.Rewind();
    std::string_view line;
    if (!input.ReadLine(line)) return false;
    std::size_t end = line.size();
    while (end > 0 && line[end - 1] == '\r') --end;
    return line.substr(0, end).find('\r') != std::string_view::npos;
}

Status ReadFailure(const DemInputFile& input) { return input.ReadFailure(); }

}  // namespace

Status PlanConversion(DemInputFile& input, const std::string& settingsPath, std::int32_t zone, ConversionPlan& plan) {
    return PlanConversion(input, ZoneSettings{nullptr, settingsPath, {}}, zone, plan);
}

Status PlanConversion(DemInputFile& input, const ZoneSettings& settings, std::int32_t zone, ConversionPlan& plan) {
    GridHeader& header = plan.header;
    // detection, the four header readers and the datum scan in one pass over the file
    const HeaderFacts facts = ScanHeader(input, header);
    plan.schema = facts.schema;
    if (!input.ReadError().empty()) return ReadFailure(input);
    if (facts.schema == SchemaUnknown) {
        std::string reason = WhyNotADemFile(input);
        if (!input.ReadError().empty()) return ReadFailure(input);
        return Status::Failure(std::move(reason));
    }
    if (!facts.haveStart) {
        // without a start point the walk begins at the low limit
        header.startX = header.lowX;
        header.startY = header.lowY;
    }
    if ((!facts.haveBounds || !facts.haveLow || !facts.haveHigh) && LinesEndInLoneCr(input)) {
        return Status::Failure(
            Tr("lines end in a lone CR (carriage return); DEM files end their lines in LF or CR LF"));
    }
    if (!facts.haveBounds) return Status::Failure(Tr("header has no complete bounding box (all four bounds)"));
    if (!facts.haveLow) return Status::Failure(Tr("header has no low grid limit"));
    if (!facts.haveHigh) return Status::Failure(Tr("header has no high grid limit"));
    if (facts.schema == SchemaGml && facts.endsInsideList) {
        // the scan order and start point stand after the list, so its cells cannot be placed
        return Status::Failure(Tr("the file is damaged: it ends inside the tuple list"));
    }
    if (facts.schema == SchemaGml && facts.haveList && !facts.tailComplete) {
        return Status::Failure(Tr("the file is damaged: it ends before the scan order after the tuple list"));
    }
    if (!std::isfinite(header.westBoundLongitude) || !std::isfinite(header.eastBoundLongitude) ||
        !std::isfinite(header.southBoundLatitude) || !std::isfinite(header.northBoundLatitude)) {
        return Status::Failure(Tr("header bounds are not finite numbers"));
    }
    if (Status s = CountCells(header.lowX, header.highX, GridAxis::Columns, plan.columnCount); !s.ok()) return s;
    if (Status s = CountCells(header.lowY, header.highY, GridAxis::Rows, plan.rowCount); !s.ok()) return s;
    plan.datumIndex = facts.jgd ? 0 : 1;
    plan.datumName = facts.datumName;
    plan.tileType = facts.tileType;

    plan.longitudeStep = (header.eastBoundLongitude - header.westBoundLongitude) / plan.columnCount;
    plan.latitudeStep = (header.northBoundLatitude - header.southBoundLatitude) / plan.rowCount;
    plan.longitudeOrigin = header.westBoundLongitude;
    plan.latitudeOrigin = header.southBoundLatitude;
    if (header.xOrder == "-x") {
        plan.longitudeStep = -plan.longitudeStep;
        plan.longitudeOrigin = header.eastBoundLongitude;
    }
    if (header.yOrder == "-y") {
        plan.latitudeStep = -plan.latitudeStep;
        plan.latitudeOrigin = header.northBoundLatitude;
    }

    // huge bounds or far-off limits would print "inf" as a coordinate; the columns run from
    // the start or the low limit, whichever is smaller, to the high limit, and the rows from
    // the start row up to the high row (no cell is written when the start lies above it)
    const std::int64_t firstColumn = std::min(header.startX, header.lowX);
    const std::int64_t lastColumn = std::max(header.startX, header.highX);
    if (!CentresAreFinite(firstColumn, lastColumn, plan.longitudeStep, plan.longitudeOrigin) ||
        (header.startY <= header.highY &&
         !CentresAreFinite(header.startY, header.highY, plan.latitudeStep, plan.latitudeOrigin))) {
        return Status::Failure(Tr("header bounds and grid limits put cells beyond the range of numbers"));
    }

    plan.zone = zone;
    if (zone != 0) {
        plan.projection = ProjectionParams{};
        if (!settings.problem.empty()) return Status::Failure(std::string(settings.problem));
        if (Status s = settings.snapshot != nullptr
                           ? PrepareZoneProjection(*settings.snapshot, zone, plan.datumIndex, plan.projection)
                           : PrepareZoneProjection(std::string(settings.path), zone, plan.datumIndex, plan.projection);
            !s.ok()) {
            return s;
        }
    }
    return Status::Success();
}

namespace {

// The CSV text of one walk, handed to the sink in blocks.
class CsvBuffer {
public:
    explicit CsvBuffer(CsvSink& sink)
        : sink_(sink), storage_(new char[kFlushSize + kMaxCsvLineLength]), at_(storage_.get()) {}
    // Room for one more line of at most kMaxCsvLineLength bytes.
    char* At() { return at_; }
    // False when a full block could not be written; Failure() then says why. `cells`: the
    // cells in the lines up to `end`, told to the sink with each block.
    bool Advance(char* end, std::uint64_t cells) {
        at_ = end;
        return at_ - storage_.get() < static_cast<std::ptrdiff_t>(kFlushSize) || Flush(cells);
    }
    bool Flush(std::uint64_t cells) {
        const std::string_view bytes(storage_.get(), static_cast<std::size_t>(at_ - storage_.get()));
        at_ = storage_.get();
        if (bytes.empty()) return true;
        Status s = sink_.Write(bytes);
        if (!s.ok()) {
            failure_ = s.reason();
            return false;
        }
        sink_.CellsWritten(cells);
        return true;
    }
    Status Failure() const { return Status::Failure(failure_); }

private:
    CsvSink& sink_;
    std::unique_ptr<char[]> storage_;
    char* at_;
    std::string failure_;
};

// The lines of a walk, written as the values come and handed to the sink in blocks.
class CsvLines {
public:
    CsvLines(const WalkTables& tables, CsvSink& sink) : writer_(tables), out_(sink) {}
    bool Take(const GridCursor& cursor, std::string_view value, bool hasValue) {
        char* const at = out_.At();
        char* const end = writer_.Write(at, cursor.row, cursor.column, value, hasValue);
        if (end == at) return true;
        ++cells_;
        return out_.Advance(end, cells_);
    }
    Status Finish(std::uint64_t& cellsWritten) {
        cellsWritten = cells_;
        if (!out_.Flush(cells_)) return out_.Failure();
        return Status::Success();
    }
    Status Failure() const { return out_.Failure(); }

private:
    CellLineWriter writer_;
    CsvBuffer out_;
    std::uint64_t cells_ = 0;
};

// The values of a walk placed in a grid of floats, each as its CSV line prints it.
class GridCells {
public:
    GridCells(const WalkTables& tables, ElevationGrid& grid) : tables_(tables), grid_(grid) {
        const GridHeader& header = tables.plan.header;
        lowY_ = header.lowY;
        highY_ = header.highY;
        // a filled cell holds what its CSV line prints, as any other cell does
        if (tables.fillsNoData) fillMetres_ = ParseLeadingDouble(std::string_view(tables.fillText, tables.fillLength));
    }
    bool Take(const GridCursor& cursor, std::string_view value, bool hasValue) {
        if (cursor.column < tables_.lowX || cursor.column > tables_.highX || cursor.row < lowY_ ||
            cursor.row > highY_) {
            return true;
        }
        CellValue cell;
        double metres = 0.0;
        if (!hasValue || !ReadCellValue(value, cell)) {
            if (!tables_.fillsNoData) return true;
            metres = fillMetres_;
        } else if (cell.plain) {
            // the quotient of the hundredths is the nearest double to the text, as its reading is
            metres = static_cast<double>(cell.hundredths) / 100.0;
        } else {
            char text[MaxFixedLength(2)];
            metres = ParseLeadingDouble(
                std::string_view(text, static_cast<std::size_t>(WriteFixed(text, cell.elevation, 2) - text)));
        }
        // listed from the east or the south, the file's first index is the raster's last
        const std::int64_t x =
            tables_.plan.longitudeStep < 0 ? tables_.highX - cursor.column : cursor.column - tables_.lowX;
        const std::int64_t y = tables_.plan.latitudeStep < 0 ? cursor.row - lowY_ : highY_ - cursor.row;
        float& slot = grid_.values[static_cast<std::size_t>(y * grid_.columns + x)];
        if (slot == grid_.noData) ++grid_.cellsWithValue;
        slot = static_cast<float>(metres);
        return true;
    }
    Status Failure() const { return Status::Success(); }
    Status Finish(std::uint64_t& cellsWritten) {
        cellsWritten = grid_.cellsWithValue;
        return Status::Success();
    }

private:
    const WalkTables& tables_;
    ElevationGrid& grid_;
    double fillMetres_ = 0.0;
    std::int64_t lowY_ = 0;
    std::int64_t highY_ = 0;
};

// Places every value of the elevation lines on the grid and hands it to cells, in the order
// of the file.
template <class Cells>
Status WalkLines(DemInputFile& input, const WalkTables& tables, Cells& csv, std::uint64_t& cellsWritten) {
    const GridHeader& header = tables.plan.header;
    const std::int64_t lowX = tables.lowX;
    const std::int64_t highX = tables.highX;
    const std::int64_t highY = tables.highY;
    GridCursor cursor{header.startX, header.startY};

    input.Rewind();
    std::string_view line;
    Status ended = Status::Success();
    if (tables.plan.schema == SchemaGml) {
        TupleList list(tables);
        GridCursor cell;
        for (;;) {
            // every line while lines without markup are data lines; otherwise only the lines
            // with the marker that can change anything (TupleList::Awaited)
            const bool every = list.TakesPlainLines();
            if (!(every ? input.ReadLine(line) : input.ReadLineWith(list.Awaited(), {}, line))) break;
            // two memchr over a line of a few bytes cost less than one loop through its label
            // that looks for both the comma and the markup
            if (list.Take(line, HoldsMarkup(line), cell)) {
                const TupleValue value = ValueOfTuple(line);
                if (!csv.Take(cell, value.text, value.present)) return csv.Failure();
            }
        }
        ended = list.AtEnd();
    } else {
        // only the lines that hold "<alti>" are data lines
        const bool jps = tables.plan.schema == SchemaJps;
        while (input.ReadLineWith("<alti>", {}, line)) {
            if (cursor.row > highY) continue;
            const std::string_view value = jps ? ExtractTagText(line, "alti") : std::string_view();
            if (!csv.Take(cursor, value, true)) return csv.Failure();
            cursor.Advance(lowX, highX);
        }
    }
    if (!input.ReadError().empty()) return ReadFailure(input);
    if (!ended.ok()) return ended;
    return csv.Finish(cellsWritten);
}

}  // namespace

Status WalkGrid(DemInputFile& input, const ConversionPlan& plan, std::int32_t skipCount, CsvSink& sink,
                std::uint64_t& cellsWritten, unsigned threads, std::optional<double> fillNoData) {
    const WalkTables tables(plan, skipCount, fillNoData);
    // a file that the reader holds whole is walked faster than helpers are started
    if (threads >= 3 && plan.schema == SchemaGml && !input.WholeInMemory()) {
        const unsigned helpers = std::min(threads - 1, plan.zone == 0 ? kMaxWalkHelpersBl : kMaxWalkHelpersZone);
        if (std::optional<Status> walked = WalkGmlInParallel(input, tables, sink, helpers, cellsWritten)) {
            return *std::move(walked);
        }
    }
    CsvLines csv(tables, sink);
    return WalkLines(input, tables, csv, cellsWritten);
}

Status WalkGrid(DemInputFile& input, const ConversionPlan& plan, ElevationGrid& grid, std::uint64_t& cellsWritten,
                std::optional<double> fillNoData) {
    const WalkTables tables(plan, 0, fillNoData);
    GridCells cells(tables, grid);
    return WalkLines(input, tables, cells, cellsWritten);
}

}  // namespace quorlin
