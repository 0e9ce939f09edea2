#include "convert/converter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "common/number_text.h"
#include "convert/output_file.h"
#include "convert/projected_output.h"
#include "convert/row_projection.h"
#include "demxml/header_scan.h"
#include "demxml/line_reader.h"
#include "demxml/schema.h"
#include "demxml/tag_scan.h"

namespace quorlin {
namespace {

constexpr std::size_t kFlushSize = 64 * 1024;

// Column or row count from a pair of limits, refused when empty or beyond 32 bits.
Status CountCells(std::int32_t low, std::int32_t high, const char* axis, const char* what,
                  std::int32_t& count) {
    const std::int64_t n = std::int64_t{high} - std::int64_t{low} + 1;
    if (n <= 0) {
        return Status::Failure(std::string("grid limits give no ") + what + " (low " + axis + " " +
                               FormatInt(low) + ", high " + axis + " " + FormatInt(high) + ")");
    }
    if (n > std::numeric_limits<std::int32_t>::max()) {
        return Status::Failure(std::string("grid limits give more ") + what + " than " +
                               FormatInt(std::numeric_limits<std::int32_t>::max()));
    }
    count = static_cast<std::int32_t>(n);
    return Status::Success();
}

// The centre of the cell with this index along one axis, degrees. The walk and the plan's
// range test use this one expression, so both see the same rounding.
double CellCentre(std::int64_t index, double step, double origin) {
    return static_cast<double>(index) * step + step * 0.5 + origin;
}

// A cell centre is a monotonic function of its index, so when the first and the last index
// the walk can reach give finite centres, every index between them does too.
bool CentresAreFinite(std::int64_t first, std::int64_t last, double step, double origin) {
    return std::isfinite(CellCentre(first, step, origin)) && std::isfinite(CellCentre(last, step, origin));
}

// Why a file of neither encoding is none: it is empty, or UTF-16 text (a byte-order mark, or
// a first "<" with a zero byte beside it), in which no ASCII marker can match.
std::string WhyNotADemFile(DemInputFile& input) {
    input.Rewind();
    std::string_view line;
    if (!input.ReadLine(line)) return "not a DEM file: the file is empty";
    if (line.size() >= 2) {
        const std::string_view two = line.substr(0, 2);
        if (two == "\xFF\xFE" || two == "\xFE\xFF" || two == std::string_view("<\0", 2) ||
            two == std::string_view("\0<", 2)) {
            return "not a DEM file: it is UTF-16 text, and DEM files are 8-bit text (UTF-8 or Shift_JIS)";
        }
    }
    return "not a DEM file: no line holds a \"<gml:\" or \"<jps:\" element";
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

Status ReadFailure(const DemInputFile& input) {
    return Status::Failure("read error: " + input.ReadError());
}

class FileSink final : public CsvSink {
public:
    explicit FileSink(AtomicOutputFile& file) : file_(file) {}
    Status Write(std::string_view bytes) override { return file_.Write(bytes); }

private:
    AtomicOutputFile& file_;
};

}  // namespace

Status PlanConversion(DemInputFile& input, const std::string& settingsPath, std::int32_t zone,
                      ConversionPlan& plan) {
    GridHeader& header = plan.header;
    // detection, the four header readers and the datum scan in one pass over the file
    const HeaderFacts facts = ScanHeader(input, header);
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
        return Status::Failure("lines end in a lone CR (carriage return); DEM files end their lines in LF or CR LF");
    }
    if (!facts.haveBounds) return Status::Failure("header has no complete bounding box (all four bounds)");
    if (!facts.haveLow) return Status::Failure("header has no low grid limit");
    if (!facts.haveHigh) return Status::Failure("header has no high grid limit");
    if (!std::isfinite(header.westBoundLongitude) || !std::isfinite(header.eastBoundLongitude) ||
        !std::isfinite(header.southBoundLatitude) || !std::isfinite(header.northBoundLatitude)) {
        return Status::Failure("header bounds are not finite numbers");
    }
    if (Status s = CountCells(header.lowX, header.highX, "x", "columns", plan.columnCount); !s.ok()) return s;
    if (Status s = CountCells(header.lowY, header.highY, "y", "rows", plan.rowCount); !s.ok()) return s;
    plan.datumIndex = facts.jgd ? 0 : 1;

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
        return Status::Failure("header bounds and grid limits put cells beyond the range of numbers");
    }

    plan.zone = zone;
    if (zone != 0) {
        plan.projection = ProjectionParams{};
        if (Status s = PrepareZoneProjection(settingsPath, zone, plan.datumIndex, plan.projection); !s.ok()) return s;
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
    // False when a full block could not be written; Failure() then says why.
    bool Advance(char* end) {
        at_ = end;
        return at_ - storage_.get() < static_cast<std::ptrdiff_t>(kFlushSize) || Flush();
    }
    bool Flush() {
        const std::string_view bytes(storage_.get(), static_cast<std::size_t>(at_ - storage_.get()));
        at_ = storage_.get();
        if (bytes.empty()) return true;
        Status s = sink_.Write(bytes);
        if (!s.ok()) failure_ = s.reason();
        return s.ok();
    }
    Status Failure() const { return Status::Failure(failure_); }

private:
    CsvSink& sink_;
    std::unique_ptr<char[]> storage_;
    char* at_;
    std::string failure_;
};

bool IsNoData(std::string_view value) { return value == "-9999." || value == "-9999.00"; }

}  // namespace

Status WalkGrid(DemInputFile& input, const ConversionPlan& plan, std::int32_t skipCount,
                CsvSink& sink, std::uint64_t& cellsWritten) {
    const GridHeader& header = plan.header;
    const bool gml = input.schema == SchemaGml;
    // 64-bit indices: a limit at the end of the 32-bit range must not wrap on the advance
    std::int64_t column = header.startX;
    std::int64_t row = header.startY;
    const std::int64_t lowX = header.lowX;
    const std::int64_t highX = header.highX;
    const std::int64_t highY = header.highY;
    const std::int64_t lattice = skipCount > 0 ? std::int64_t{skipCount} + 1 : 1;
    bool inList = false;

    CsvBuffer out(sink);
    // the latitude depends on the row alone, so its text is printed once per row
    char latitudeText[MaxFixedLength(12)];
    std::size_t latitudeLength = 0;
    bool latitudeRowKnown = false;
    std::int64_t latitudeRow = 0;

    // a zone's terms once per file, its latitude terms once per row
    const ZoneTerms zoneTerms = plan.zone != 0 ? PrepareZoneTerms(plan.projection) : ZoneTerms{};
    RowTerms rowTerms;
    bool rowTermsKnown = false;
    std::int64_t rowTermsRow = 0;
    // and what depends on the column alone once per column: the longitude's text, or a
    // zone's column terms; for grids of a width that keeps these tables small
    constexpr std::int64_t kMaxCachedColumns = 8192;
    const bool cacheColumns = highX >= lowX && highX - lowX < kMaxCachedColumns;
    const std::size_t cachedColumns = cacheColumns ? static_cast<std::size_t>(highX - lowX + 1) : 0;
    std::vector<ColumnTerms> columnTerms(plan.zone != 0 ? cachedColumns : 0);
    std::vector<char> columnKnown(cachedColumns, 0);
    struct LongitudeText {
        char text[23];
        std::uint8_t length;
    };
    std::vector<LongitudeText> longitudeTexts(plan.zone == 0 ? cachedColumns : 0);

    // Handles one data line's value text: writes the cell if it survives, then advances. A
    // plain "145.30" (plain, with its hundredths) is printed as it stands; any other text goes
    // through the lenient reading and the printing, which give the same bytes for a plain one.
    // False when the CSV could not be written.
    auto cell = [&](std::string_view value, bool hasValue, bool plain, std::int64_t hundredths) -> bool {
        const bool candidate = lattice == 1 || (column % lattice == 0 && row % lattice == 0);
        if (hasValue && candidate && (plain || !IsNoData(value))) {
            const double elevation = plain ? 0.0 : ParseLeadingDouble(value);
            // NaN fails the comparison; an infinity is no elevation either
            const bool keep = plain ? hundredths > -99900 : elevation > -999.0 && std::isfinite(elevation);
            if (keep) {
                const double latitude = CellCentre(row, plan.latitudeStep, plan.latitudeOrigin);
                const double longitude = CellCentre(column, plan.longitudeStep, plan.longitudeOrigin);
                char* at = out.At();
                bool written = true;
                if (plan.zone == 0) {
                    if (!latitudeRowKnown || latitudeRow != row) {
                        latitudeLength = static_cast<std::size_t>(WriteFixed(latitudeText, latitude, 12) - latitudeText);
                        latitudeRow = row;
                        latitudeRowKnown = true;
                    }
                    std::memcpy(at, latitudeText, latitudeLength);
                    at += latitudeLength;
                    *at++ = ',';
                    // a start column outside the limits lies outside the table
                    if (cacheColumns && column >= lowX && column <= highX) {
                        const auto slot = static_cast<std::size_t>(column - lowX);
                        LongitudeText& cached = longitudeTexts[slot];
                        if (columnKnown[slot] == 0) {
                            char text[MaxFixedLength(12)];
                            const auto length = static_cast<std::size_t>(WriteFixed(text, longitude, 12) - text);
                            // a text too long for the table (a huge longitude) is printed each time
                            columnKnown[slot] = length <= sizeof cached.text ? 1 : 2;
                            if (columnKnown[slot] == 1) {
                                std::memcpy(cached.text, text, length);
                                cached.length = static_cast<std::uint8_t>(length);
                            }
                        }
                        if (columnKnown[slot] == 1) {
                            std::memcpy(at, cached.text, sizeof cached.text);
                            at += cached.length;
                        } else {
                            at = WriteFixed(at, longitude, 12);
                        }
                    } else {
                        at = WriteFixed(at, longitude, 12);
                    }
                } else {
                    if (!rowTermsKnown || rowTermsRow != row) {
                        rowTerms = PrepareRowTerms(zoneTerms, latitude);
                        rowTermsRow = row;
                        rowTermsKnown = true;
                    }
                    double y = 0.0;
                    double x = 0.0;
                    // a start column outside the limits lies outside the table
                    if (cacheColumns && column >= lowX && column <= highX) {
                        const auto slot = static_cast<std::size_t>(column - lowX);
                        if (columnKnown[slot] == 0) {
                            columnTerms[slot] = PrepareColumnTerms(zoneTerms, longitude);
                            columnKnown[slot] = 1;
                        }
                        ProjectCell(zoneTerms, rowTerms, columnTerms[slot], y, x);
                    } else {
                        ProjectInRow(zoneTerms, rowTerms, longitude, y, x);
                    }
                    written = std::isfinite(y) && std::isfinite(x);
                    if (written) {
                        at = WriteFixed(at, y, 12);
                        *at++ = ',';
                        at = WriteFixed(at, x, 12);
                    }
                }
                if (written) {
                    *at++ = ',';
                    if (plain) {
                        std::memcpy(at, value.data(), value.size());
                        at += value.size();
                    } else {
                        at = WriteFixed(at, elevation, 2);
                    }
                    *at++ = '\r';
                    *at++ = '\n';
                    ++cellsWritten;
                    if (!out.Advance(at)) return false;
                }
            }
        }
        // the row grows only after the wrap test
        ++column;
        if (column > highX) column = lowX;
        if (column == lowX) ++row;
        return true;
    };

    input.Rewind();
    std::string_view line;
    if (gml) {
        for (;;) {
            // outside the list only the line that opens one matters; past the last row only
            // the line that closes the list
            bool more;
            if (!inList) {
                more = input.ReadLineWith("<gml:tupleList>", {}, line);
            } else if (row > highY) {
                more = input.ReadLineWith("</gml:tupleList>", {}, line);
            } else {
                more = input.ReadLine(line);
            }
            if (!more) break;
            // the label up to the first comma, looked through for markup on the way; markers
            // start with '<', which a tuple line does not hold
            const char* at = line.data();
            const char* const end = at + line.size();
            bool markup = false;
            for (; at != end && *at != ','; ++at) markup |= *at == '<';
            // a tuple without a comma holds no value: it takes its place and writes nothing
            const bool hasValue = at != end;
            const std::string_view value =
                hasValue ? std::string_view(at + 1, static_cast<std::size_t>(end - at - 1)) : std::string_view();
            std::int64_t hundredths = 0;
            const bool plain = hasValue && ParseTwoDecimalText(value, hundredths);
            // a plain value is digits, a sign and a point; any other may hold markup
            if (!plain && value.find('<') != std::string_view::npos) markup = true;
            bool dataLine = inList;
            if (markup && Contains(line, "</gml:tupleList>")) {
                inList = false;
                dataLine = false;
            }
            if (dataLine && row <= highY && !cell(value, hasValue, plain, hundredths)) return out.Failure();
            if (markup && Contains(line, "<gml:tupleList>")) inList = true;
        }
    } else {
        // only the lines that hold "<alti>" are data lines
        const bool jps = input.schema == SchemaJps;
        while (input.ReadLineWith("<alti>", {}, line)) {
            if (row > highY) continue;
            const std::string_view value = jps ? ExtractTagText(line, "alti") : std::string_view();
            std::int64_t hundredths = 0;
            const bool plain = ParseTwoDecimalText(value, hundredths);
            if (!cell(value, true, plain, hundredths)) return out.Failure();
        }
    }
    if (!input.ReadError().empty()) return ReadFailure(input);
    if (inList) {
        // the scan order and start point stand after the list, so its cells cannot be placed
        return Status::Failure("the file is damaged: it ends inside the tuple list");
    }
    if (!out.Flush()) return out.Failure();
    return Status::Success();
}

ConversionResult WritePlannedCsv(DemInputFile& input, const ConversionPlan& plan,
                                 std::int32_t skipCount, const std::string& outputPath) {
    ConversionResult result;
    AtomicOutputFile output;
    if (Status s = output.Create(outputPath); !s.ok()) {
        result.reason = s.reason();
        return result;
    }
    FileSink sink(output);
    std::uint64_t cells = 0;
    Status walked = WalkGrid(input, plan, skipCount, sink, cells);
    result.bytesRead = input.BytesRead();
    if (!walked.ok()) {
        output.Abandon();
        result.reason = walked.reason();
        return result;
    }
    if (Status s = output.Commit(); !s.ok()) {
        result.reason = s.reason();
        return result;
    }
    result.ok = true;
    result.cellsWritten = cells;
    return result;
}

namespace {

ConversionResult ConvertOrThrow(const std::string& inputPath, const std::string& outputPath,
                                const std::string& settingsPath, std::int32_t zone,
                                std::int32_t skipCount) {
    ConversionResult result;
    if (IsSameFile(inputPath, outputPath)) {
        result.reason = "the output path " + outputPath + " is the input file itself";
        return result;
    }
    DemInputFile input;
    if (Status s = input.Open(inputPath); !s.ok()) {
        result.reason = s.reason();
        return result;
    }
    ConversionPlan plan;
    if (Status s = PlanConversion(input, settingsPath, zone, plan); !s.ok()) {
        result.reason = s.reason();
        result.bytesRead = input.BytesRead();
        return result;
    }
    return WritePlannedCsv(input, plan, skipCount, outputPath);
}

}  // namespace

ConversionResult ConvertDemFile(const std::string& inputPath, const std::string& outputPath,
                                const std::string& settingsPath, std::int32_t zone,
                                std::int32_t skipCount) {
    return FailOnlyThisFileWhenOutOfMemory(
        [&] { return ConvertOrThrow(inputPath, outputPath, settingsPath, zone, skipCount); });
}

}  // namespace quorlin
