// The walk on several threads must give the bytes, the cell count and the outcome of the walk
// on one thread, whatever the lines hold. The inputs are larger than the line reader's buffer,
// so that they are streamed and the helpers really take part.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "convert/converter.h"
#include "demxml/line_reader.h"
#include "tests/support/dem_tiles.h"
#include "tests/support/files.h"
#include "tests/support/string_sink.h"
#include "tests/support/temp_dir.h"

namespace quorlin {
namespace {

using testing::GmlTile;
using testing::StringSink;
using testing::TempDir;
using testing::TileSpec;

// Takes `room` bytes, then fails, or throws when asked to.
class FailingSink final : public CsvSink {
public:
    FailingSink(std::size_t room, bool throws) : room_(room), throws_(throws) {}
    Status Write(std::string_view bytes) override {
        // A write that does not fit is refused whole and leaves room_ as it was. With room 0 the
        // first write that holds a byte fails.
        if (bytes.size() > room_) {
            if (throws_) throw std::bad_alloc();
            return Status::Failure("no space left on device");
        }
        room_ -= bytes.size();
        return Status::Success();
    }

private:
    std::size_t room_;
    bool throws_;
};

// When the input cannot be opened or planned, only the reason is set: ok stays false, csv empty
// and cells 0.
struct Walked {
    bool ok = false;
    std::string reason;
    std::string csv;
    std::uint64_t cells = 0;
};

// Opens and plans the input anew on each call, so that two walks being compared share no reader
// state. Only the thread count should differ between them.
Walked Walk(const std::string& path, std::int32_t zone, std::int32_t skip, unsigned threads,
            std::optional<double> fill = std::nullopt) {
    DemInputFile input;
    Walked out;
    if (Status s = input.Open(path); !s.ok()) {
        out.reason = s.reason();
        return out;
    }
    ConversionPlan plan;
    if (Status s = PlanConversion(input, QUORLIN_SOURCE_DIR "/quorlin.ini", zone, plan); !s.ok()) {
        out.reason = s.reason();
        return out;
    }
    // An EXPECT and not an ASSERT, because the ASSERT macros return without a value and so cannot
    // stand in a function that returns a Walked.
    EXPECT_FALSE(input.WholeInMemory()) << "the input must be larger than the reader's buffer";
    StringSink sink;
    Status s = WalkGrid(input, plan, skip, sink, out.cells, threads, fill);
    out.ok = s.ok();
    out.reason = s.ok() ? "" : s.reason();
    out.csv = std::move(sink.text);
    return out;
}

// What the tuple lines of a generated tile hold besides plain "145.30" values.
struct Oddities {
    bool lf = false;              // LF line ends instead of CR LF
    bool noComma = false;         // now and then a tuple without a comma
    bool markupTuple = false;     // now and then a tuple holding markup
    bool oddValues = false;       // texts that need the lenient reading
    bool longLine = false;        // one tuple longer than a block of the reader
    bool reopenedList = false;    // the list closes and opens again on the way
    bool extraTuples = false;     // more tuples than the grid has cells
    bool cutInsideList = false;   // the file ends inside the list, without a line feed
    bool crAtBlockEdges = false;  // a CR LF line end cut between the walk's blocks, CR last
    std::size_t tupleBytes = 0;   // one tuple of this many bytes, its line end aside
};

// The walk reads blocks of 128 KiB, each starting with the line that the one before cut off.
constexpr std::size_t kWalkBlockBytes = 128 * 1024;

// Pads tuple lines so that each of the walk's blocks inside the list ends in the CR of a CR LF.
void PutCarriageReturnsAtBlockEdges(std::string& text) {
    const std::size_t listEnd = text.find("</gml:tupleList>");
    for (std::size_t blockStart = 0;;) {
        const std::size_t edge = blockStart + kWalkBlockBytes;
        if (edge >= listEnd) return;
        // the last CR at or before the edge's last byte, moved onto it
        const std::size_t cr = text.rfind('\r', edge - 1);
        const std::size_t lineStart = text.rfind('\n', cr) + 1;
        if (text.compare(lineStart, 9, "地表面") == 0) text.insert(lineStart, edge - 1 - cr, 'x');
        // the line that ends after the block starts the next one
        blockStart = text.rfind('\n', edge - 1) + 1;
    }
}

std::string MakeTile(const TileSpec& shape, int tuples, const Oddities& odd, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::string> lines;
    const int count = odd.extraTuples ? tuples + 5000 : tuples;
    for (int i = 0; i < count; ++i) {
        const unsigned roll = random() % 1000;
        std::string value = std::to_string(random() % 4000) + "." + std::to_string(10 + random() % 90);
        if (roll < 30) value = "-9999.";
        std::string line = "地表面," + value;
        if (odd.oddValues && roll >= 30 && roll < 60) {
            const char* texts[] = {"1e2", " 12.5", "12.345", "",        "-0.00", "nan",
                                   "inf", "word",  "7",      "-998.99", "+3.10"};
            line = "地表面," + std::string(texts[random() % 11]);
        }
        if (odd.noComma && roll >= 60 && roll < 70) line = "地表面";
        if (odd.markupTuple && roll >= 70 && roll < 75) line = "<b>地表面</b>,12.00";
        if (odd.longLine && i == tuples / 3) line = "地表面," + std::string(300 * 1024, '1') + ".50";
        if (odd.tupleBytes != 0 && i == tuples / 3) {
            line = "地表面," + std::string(odd.tupleBytes - std::strlen("地表面,.50"), '7') + ".50";
        }
        if (odd.reopenedList && i == tuples / 2) {
            lines.push_back("</gml:tupleList>");
            lines.push_back("地表面,1.00");  // outside the list: no cell
            lines.push_back("<gml:tupleList>");
        }
        lines.push_back(line);
    }
    std::string text = GmlTile(shape, lines);
    if (odd.cutInsideList) text = text.substr(0, text.find("</gml:tupleList>") - 2);
    if (odd.crAtBlockEdges) PutCarriageReturnsAtBlockEdges(text);
    if (odd.lf) {
        std::string lf;
        for (char c : text) {
            if (c != '\r') lf.push_back(c);
        }
        text = lf;
    }
    return text;
}

struct WalkCase {
    const char* name;
    Oddities odd;
    std::int32_t zone = 0;
    std::int32_t skip = 0;
    std::string start = "0 0";
    bool someCells = true;
    std::optional<double> fill = std::nullopt;  // the elevation of the cells without data
    bool refused = false;                       // the tuple of tupleBytes is too long a line
};

TEST(ParallelWalk, GivesTheBytesOfTheOneThreadWalk) {
    TempDir dir;
    const std::vector<WalkCase> cases = {
        {"plain", {}, 0, 0},
        {"plain, zone 9", {}, 9, 0},
        {"skip 2, zone 9", {}, 9, 2},
        {"LF line ends", {.lf = true}, 0, 0},
        {"tuples without a comma", {.noComma = true}, 0, 0},
        {"tuples holding markup", {.markupTuple = true}, 9, 0},
        {"texts for the lenient reading", {.oddValues = true}, 0, 0},
        {"a tuple longer than a block", {.longLine = true}, 0, 0},
        {"the list closes and opens again", {.reopenedList = true}, 0, 0},
        {"more tuples than cells", {.extraTuples = true}, 0, 0},
        {"start column outside the limits", {}, 0, 0, "-3 0"},
        {"start row beyond the last", {}, 0, 0, "0 400", false},
        {"every oddity at once, LF",
         {.lf = true,
          .noComma = true,
          .markupTuple = true,
          .oddValues = true,
          .longLine = true,
          .reopenedList = true,
          .extraTuples = true},
         9,
         1},
        {"every oddity at once, cells without data filled",
         {.noComma = true,
          .markupTuple = true,
          .oddValues = true,
          .longLine = true,
          .reopenedList = true,
          .extraTuples = true},
         9,
         1,
         "-3 0",
         true,
         -9999.0},
        {"cut off inside the list", {.cutInsideList = true}, 0, 0, "0 0", false},
        {"cut off inside the list, LF", {.lf = true, .cutInsideList = true}, 0, 0, "0 0", false},
        {"a CR at the end of every block", {.crAtBlockEdges = true}, 9, 0},
        {"a tuple at the line limit", {.tupleBytes = kMaxLineLength}, 0, 0},
        {"a tuple at the line limit, LF", {.lf = true, .tupleBytes = kMaxLineLength}, 0, 0},
        {"a tuple past the line limit", {.tupleBytes = kMaxLineLength + 1}, 0, 0, "0 0", false, std::nullopt, true},
        {"a tuple past the line limit, LF",
         {.lf = true, .tupleBytes = kMaxLineLength + 1},
         0,
         0,
         "0 0",
         false,
         std::nullopt,
         true},
    };
    TileSpec shape;
    shape.lower = "35.5 139.0";
    shape.upper = "35.6 139.125";
    shape.low = "0 0";
    shape.high = "299 399";  // 300 columns, 400 rows
    unsigned seed = 1;
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        shape.start = c.start;
        const std::string path = dir.File("tile.xml");
        const std::string text = MakeTile(shape, 300 * 400, c.odd, seed++);
        testing::WriteFile(path, text);
        const Walked one = Walk(path, c.zone, c.skip, 1, c.fill);
        if (c.refused) {
            // counted here by hand: the lines before the long tuple's, and one
            const std::size_t at = text.find(std::string(64, '7'));
            const auto line = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n') + 1;
            EXPECT_EQ(one.reason, "line " + std::to_string(line) + " is longer than 1048576 bytes");
        }
        if (c.odd.crAtBlockEdges) {
            const std::size_t edge = text.rfind('\n', kWalkBlockBytes - 1) + 1 + kWalkBlockBytes;
            ASSERT_EQ(text.substr(edge - 1, 2), "\r\n") << "the second block must end in a CR";
        }
        for (const unsigned threads : {3u, 5u, 8u}) {
            SCOPED_TRACE(threads);
            const Walked many = Walk(path, c.zone, c.skip, threads, c.fill);
            EXPECT_EQ(many.ok, one.ok);
            EXPECT_EQ(many.reason, one.reason);
            // a failed walk's bytes are thrown away
            if (one.ok) {
                EXPECT_EQ(many.cells, one.cells);
                ASSERT_EQ(many.csv.size(), one.csv.size());
                EXPECT_TRUE(many.csv == one.csv);
            }
        }
        EXPECT_EQ(one.cells > 1000, c.someCells);
    }
}

TEST(ParallelWalk, SinkFailureEndsTheWalkWithItsReason) {
    TempDir dir;
    TileSpec shape;
    shape.high = "299 399";
    const std::string path = dir.File("tile.xml");
    testing::WriteFile(path, MakeTile(shape, 300 * 400, {}, 7));
    // The first room fails at the start, the others after output has begun. For the last to fail,
    // the CSV must exceed 3000000 bytes, which is more than 25 bytes a line if all 120000 cells
    // are written.
    for (const std::size_t room : {std::size_t{0}, std::size_t{100000}, std::size_t{3000000}}) {
        DemInputFile input;
        ASSERT_TRUE(input.Open(path).ok());
        ConversionPlan plan;
        ASSERT_TRUE(PlanConversion(input, "", 0, plan).ok());
        FailingSink sink(room, false);
        std::uint64_t cells = 0;
        const Status s = WalkGrid(input, plan, 0, sink, cells, 4);
        EXPECT_FALSE(s.ok());
        EXPECT_EQ(s.reason(), "no space left on device");

        // The exception has to arrive on the calling thread: EXPECT_THROW sees it only there, and
        // one that escaped a std::thread would end the program. The input and plan are those of
        // the walk that just failed, so this walk must still get past room bytes of output.
        FailingSink throwing(room, true);
        EXPECT_THROW((void)WalkGrid(input, plan, 0, throwing, cells, 4), std::bad_alloc);
    }
}

TEST(ParallelWalk, ConvertDemFileWritesTheSameCsv) {
    TempDir dir;
    TileSpec shape;
    shape.high = "299 399";
    const std::string path = dir.File("tile.xml");
    testing::WriteFile(path, MakeTile(shape, 300 * 400, {.oddValues = true}, 11));
    // Runs the whole conversion to disk, where the tests above use sinks in memory. The last
    // argument is the thread count, 1 against 6, and each run has its own output file.
    const ConversionResult one = ConvertDemFile(path, dir.File("one.csv"), "", 0, 0, 1);
    const ConversionResult many = ConvertDemFile(path, dir.File("many.csv"), "", 0, 0, 6);
    ASSERT_TRUE(one.ok()) << one.reason();
    ASSERT_TRUE(many.ok()) << many.reason();
    EXPECT_EQ(many->cellsWritten, one->cellsWritten);
    EXPECT_TRUE(testing::ReadFile(dir.File("one.csv")) == testing::ReadFile(dir.File("many.csv")));
}

}  // namespace
}  // namespace quorlin
