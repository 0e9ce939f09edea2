// The DEM reader on arbitrary bytes: whatever the text, the readers end, a refused file
// comes back with a one-line reason, and an accepted one yields only well-formed CSV lines,
// in latitude and longitude and in a plane-rectangular zone, and the same bytes whether it
// is read as an archive member or as text already open.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common/byte_source.h"
#include "convert/conversion.h"
#include "convert/converter.h"
#include "convert/elevation_grid.h"
#include "demxml/line_reader.h"
#include "demxml/schema.h"
#include "demxml/tag_scan.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_targets.h"
#include "fuzz/reference_header.h"
#include "fuzz/memory_source.h"
#include "tests/support/string_sink.h"

namespace quorlin::fuzz {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "-?digits.digits" with exactly `decimals` digits after the point, from `at`; advances `at`.
bool TakeFixed(std::string_view line, std::size_t& at, int decimals) {
    if (at < line.size() && line[at] == '-') ++at;
    const std::size_t digitsFrom = at;
    while (at < line.size() && IsDigit(line[at])) ++at;
    if (at == digitsFrom || at >= line.size() || line[at] != '.') return false;
    ++at;
    for (int i = 0; i < decimals; ++i, ++at) {
        if (at >= line.size() || !IsDigit(line[at])) return false;
    }
    return true;
}

// Every CSV line is "%.12f,%.12f,%.2f" and CR LF, nothing else.
bool IsCsvLine(std::string_view line) {
    std::size_t at = 0;
    if (!TakeFixed(line, at, 12) || at >= line.size() || line[at++] != ',') return false;
    if (!TakeFixed(line, at, 12) || at >= line.size() || line[at++] != ',') return false;
    if (!TakeFixed(line, at, 2)) return false;
    return line.substr(at) == "\r\n";
}

class CheckingSink final : public CsvSink {
public:
    Status Write(std::string_view bytes) override {
        pending_.append(bytes);
        std::size_t at = 0;
        for (;;) {
            const std::size_t end = pending_.find('\n', at);
            if (end == std::string::npos) break;
            const std::string_view line(pending_.data() + at, end + 1 - at);
            Check(IsCsvLine(line), "malformed CSV line", line);
            ++lines;
            at = end + 1;
        }
        pending_.erase(0, at);
        return Status::Success();
    }
    void Finish() const { Check(pending_.empty(), "CSV ends inside a line", pending_); }

    std::uint64_t lines = 0;

private:
    std::string pending_;
};

// The header readers on their own, with the encoding forced, so that both encodings' readers
// see every input whatever the detection says.
void ReadHeaderAs(DemInputFile& input, SchemaVariant schema) {
    GridHeader header;
    ReadBounds(input, schema, header);
    ReadGridLimit(input, schema, true, header.lowX, header.lowY);
    ReadGridLimit(input, schema, false, header.highX, header.highY);
    ReadSequenceRule(input, schema, header.xOrder, header.yOrder);
    ReadStartPoint(input, schema, header.startX, header.startY);
    if (schema == SchemaGml) {
        // the gml order takes at most four characters, split in two
        Check(header.xOrder.size() <= 2 && header.yOrder.size() <= 2, "scan order longer than two characters");
    }
}

void Walk(DemInputFile& input, const ConversionPlan& plan, std::int32_t skip) {
    CheckingSink sink;
    std::uint64_t cells = 0;
    const Status walked = WalkGrid(input, plan, skip, sink, cells);
    // the threaded walk (the input is not held whole) writes the same bytes, or fails alike
    testing::StringSink serial;
    std::uint64_t serialCells = 0;
    const Status serialWalked = WalkGrid(input, plan, skip, serial, serialCells, 1);
    testing::StringSink threaded;
    std::uint64_t threadedCells = 0;
    const Status threadedWalked = WalkGrid(input, plan, skip, threaded, threadedCells, 3);
    Check(serialWalked.ok() == threadedWalked.ok(), "the threaded walk and the walk on one thread disagree",
          serialWalked.ok() ? threadedWalked.reason() : serialWalked.reason());
    if (serialWalked.ok()) {
        Check(threaded.text == serial.text && threadedCells == serialCells, "the threaded walk writes other lines");
    } else {
        Check(threadedWalked.reason() == serialWalked.reason(), "the threaded walk fails otherwise",
              threadedWalked.reason());
    }
    // so does the threaded walk into a raster's grid, for grids small enough to fill quickly
    if (static_cast<std::uint64_t>(plan.columnCount) * static_cast<std::uint64_t>(plan.rowCount) <= (1u << 16)) {
        ElevationGrid serialGrid;
        ElevationGrid threadedGrid;
        if (ShapeGrid(plan, kRasterNoData, serialGrid).ok() && ShapeGrid(plan, kRasterNoData, threadedGrid).ok()) {
            const Status one = WalkGrid(input, plan, serialGrid, serialCells, 1);
            const Status three = WalkGrid(input, plan, threadedGrid, threadedCells, 3);
            Check(one.ok() == three.ok() && one.reason() == three.reason(),
                  "the threaded walk into a grid and the walk on one thread disagree",
                  one.ok() ? three.reason() : one.reason());
            Check(!one.ok() ||
                      (serialCells == threadedCells && std::memcmp(serialGrid.values.data(), threadedGrid.values.data(),
                                                                   serialGrid.values.size() * sizeof(float)) == 0),
                  "the threaded walk fills other cells");
        }
    }
    if (!walked.ok()) {
        CheckReason(walked.reason());
        return;
    }
    sink.Finish();
    Check(sink.lines == cells, "cell count differs from the lines written");
}

// The kinds of source read in memory (a member read piece by piece with its guessed header,
// text held whole) must agree: both refuse, or both write the same bytes.
void CompareEntryPoints(std::string_view bytes, const ConversionChoices& choices) {
    PiecewiseSource pieces(bytes, 1 + bytes.size() % 4099);
    DemSource stream = DemSource::Stream(pieces);
    testing::StringDestination fromStream;
    const ConversionResult member = Convert(stream, fromStream, choices);
    DemSource inMemory = DemSource::Text(std::string(bytes));
    testing::StringDestination fromText;
    const ConversionResult text = Convert(inMemory, fromText, choices);
    Check(text.ok() == member.ok(), "a member and open text of the same bytes disagree",
          text.ok() ? member.reason() : text.reason());
    if (!text.ok()) return;
    Check(fromStream.text == fromText.text, "a member's CSV differs from the open text's");
    Check(member->cellsWritten == text->cellsWritten, "cell counts differ");
}

}  // namespace

int DemReaderOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // a reader with a buffer of a few bytes, so that short inputs meet its boundaries, read
    // from a stream (the file's way of reading, without a file for each input)
    PiecewiseSource bytes(text, 4099);
    DemInputFile input(8 + size % 120);
    Check(input.OpenSource(bytes).ok(), "cannot read a stream in memory");

    const SchemaVariant detected = DetectSchema(input);
    Check(detected == SchemaUnknown || detected == SchemaJps || detected == SchemaGml, "unknown schema value");
    ReadHeaderAs(input, SchemaJps);
    ReadHeaderAs(input, SchemaGml);
    ReadHeaderAs(input, SchemaUnknown);

    static const std::shared_ptr<const SettingsSnapshot> settings = [] {
        auto snapshot = std::make_shared<SettingsSnapshot>();
        snapshot->path = "quorlin.ini";
        snapshot->text =
            "[coordinate]\n9=139,50,0, 36,0,0\n[constant]\nradius=6378137,6377397.155\n"
            "henpei=298.257222101,299.152813\nm0=0.9999\n";
        return std::shared_ptr<const SettingsSnapshot>(std::move(snapshot));
    }();
    ConversionChoices choices(settings->path, size % 2 == 0 ? 0 : 9);
    choices.settings = settings;
    CompareEntryPoints(text, choices);

    ConversionPlan plan;
    const Status planned = PlanConversion(input, "", 0, plan);
    Check(plan.schema == detected, "the plan detected another encoding");
    if (!planned.ok()) {
        CheckReason(planned.reason());
        return 0;
    }
    Check(plan.columnCount > 0 && plan.rowCount > 0, "accepted a grid without cells");
    Check(std::isfinite(plan.longitudeStep) && std::isfinite(plan.latitudeStep), "accepted a step that is not finite");
    Check(std::isfinite(plan.longitudeOrigin) && std::isfinite(plan.latitudeOrigin),
          "accepted an origin that is not finite");

    // every cell, then a thinned walk: both must give well-formed lines
    for (const std::int32_t skip : {0, 1 + static_cast<std::int32_t>(size % 3)}) Walk(input, plan, skip);

    // and once in plane coordinates, where a cell far off the zone must not print "inf"
    ConversionPlan zonePlan;
    const Status zonePlanned = PlanConversion(input, ZoneSettings{settings.get(), settings->path, {}}, 9, zonePlan);
    Check(zonePlanned.ok(), "a file accepted for latitude and longitude is refused for a zone", zonePlanned.reason());
    Walk(input, zonePlan, 0);
    return 0;
}

}  // namespace quorlin::fuzz
