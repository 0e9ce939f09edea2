#pragma once
// One conversion: the bytes of one DEM tile from an input source, its CSV lines or its grid
// of cells to a destination, with the choices of the batch. Every front end converts through
// Convert, which picks how to read the source from what the source can do.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/byte_source.h"
#include "common/read_progress.h"
#include "convert/converter.h"
#include "convert/csv_sink.h"
#include "settings/settings_file.h"

namespace quorlin {

// What every conversion of a batch runs with.
struct ConversionChoices {
    ConversionChoices() = default;
    ConversionChoices(std::string settingsPathIn, std::int32_t zoneIn, std::int32_t skipCountIn = 0,
                      unsigned threadsIn = 1)
        : settingsPath(std::move(settingsPathIn)), zone(zoneIn), skipCount(skipCountIn), threads(threadsIn) {}

    std::string settingsPath;    // for messages; read for a zone only, and only without `settings`
    std::int32_t zone = 0;       // 0 latitude/longitude, 1..19 a plane rectangular zone
    std::int32_t skipCount = 0;  // 0 keeps every cell
    unsigned threads = 1;        // threads this one input may use
    // the elevation of a cell without data (no value, the no-data text, -999 or below), which
    // is then written instead of left out; a skipped cell stays out either way
    std::optional<double> fillNoData;
    // The settings file as the batch read it, shared by all its conversions, so that a file
    // changed mid-batch is not seen; empty to read settingsPath for each conversion.
    std::shared_ptr<const SettingsSnapshot> settings;
    std::string settingsProblem;  // why the batch could not read it; fails each zone conversion
};

// Reads the settings file once for the conversions of a batch, when a zone is chosen (a
// latitude/longitude batch needs none, and a missing file does not fail it). A file that
// cannot be read fails each of the batch's conversions as the reading would.
void ReadBatchSettings(ConversionChoices& choices);

// Where a tile's bytes come from.
class DemSource {
public:
    enum class Kind {
        File,           // a file on disk: cheap to read more than once
        Text,           // text already in memory
        StandardInput,  // the process's standard input: read once
        Stream,         // an archive member, decompressed while it is read: a second read is dear
    };

    static DemSource File(std::string path);
    static DemSource Text(std::string text);
    static DemSource StandardInput();
    // `bytes` must outlive the conversion; `sizeBytes` is its length when known, else 0.
    static DemSource Stream(ByteSource& bytes, std::uint64_t sizeBytes = 0);

    Kind kind() const { return kind_; }
    const std::string& path() const { return path_; }         // File
    std::string& text() { return text_; }                     // Text
    ByteSource* stream() const { return stream_; }            // Stream
    std::uint64_t streamSize() const { return streamSize_; }  // Stream: 0 when not known

private:
    Kind kind_ = Kind::Text;
    std::string path_;
    std::string text_;
    ByteSource* stream_ = nullptr;
    std::uint64_t streamSize_ = 0;
};

// Where a tile goes: its CSV lines (CsvDestination) or its cells in a grid (GridDestination,
// convert/grid_destination.h), from the same walk. Open comes once the header is settled, so
// an input that is no tile leaves nothing behind; then the walk, then Commit or Abandon.
class TileDestination {
public:
    virtual ~TileDestination() = default;
    // Gets ready for the planned tile; a grid takes its size from the plan.
    virtual Status Open(const ConversionPlan& plan) = 0;
    // What the walk writes to, valid from Open on: the CSV lines' bytes, or else the grid of
    // cells (exactly one of the two is given).
    virtual CsvSink* Lines() { return nullptr; }
    virtual ElevationGrid* Grid() { return nullptr; }
    // Who hears, with a grid, which of its rows are final while the walk goes on; may be null.
    virtual FinalRows* GridRows() { return nullptr; }
    // Makes what was written so far count: the file appears whole, or the merged CSV keeps them.
    virtual Status Commit() = 0;
    // Drops everything written since Open; nothing of it stays. Open may come again after it.
    virtual void Abandon() = 0;
    // False when lines once written are out of reach (standard output): such a destination is
    // given only lines that are known to be right.
    virtual bool CanTakeBackLines() const { return true; }
    // The file the tile goes to, so that a conversion refuses to write over its own input;
    // empty when it goes elsewhere.
    virtual std::string FilePath() const { return {}; }
};

// A destination of CSV lines, written in order through its CsvSink.
class CsvDestination : public TileDestination, public CsvSink {
public:
    CsvSink* Lines() final { return this; }
};

// The CSV file at `path`, appearing whole at Commit and replacing an earlier one only then.
std::unique_ptr<CsvDestination> MakeCsvFileDestination(std::string path);
// Standard output (binary: the lines carry their own CR LF); lines written cannot be taken back.
std::unique_ptr<CsvDestination> MakeStandardOutputDestination();

// Converts one tile. The destination ends committed when the result is ok, abandoned
// otherwise. A file is read twice, header then walk; a stream or standard input, where a
// second read is dear, once, when the header can be settled from its tail. With 3 threads or
// more a large "gml:" tile is walked on several, into lines or a grid. Running out of memory,
// on any thread of the conversion, fails this conversion alone. `progress`, when given, hears on the caller's
// thread how far the walk has read the input; it belongs to this conversion alone.
ConversionResult Convert(DemSource& source, TileDestination& destination, const ConversionChoices& choices,
                         ReadProgress* progress = nullptr);

}  // namespace quorlin
