#include "convert/conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "common/text_line_reader.h"
#include "convert/grid_destination.h"
#include "demxml/header_scan.h"
#include "tests/support/dem_tiles.h"
#include "tests/support/files.h"
#include "tests/support/string_sink.h"
#include "tests/support/temp_dir.h"

namespace quorlin {
namespace {

using quorlin::testing::ReadFile;
using quorlin::testing::TempDir;
using quorlin::testing::WriteFile;

// Serves text in small pieces, as an archive member does while it is decompressed; it can
// fail at a byte, as a damaged member does, and counts how often it starts over.
class PieceSource final : public ByteSource {
public:
    explicit PieceSource(std::string text, std::size_t piece = 777) : text_(std::move(text)), piece_(piece) {}
    Status Read(char* buffer, std::size_t size, std::size_t& got) override {
        got = std::min({size, text_.size() - at_, piece_});
        if (failAt_ && at_ + got > *failAt_) {
            got = 0;
            return Status::Failure("the member is damaged: CRC error");
        }
        std::memcpy(buffer, text_.data() + at_, got);
        at_ += got;
        return Status::Success();
    }
    Status Rewind() override {
        at_ = 0;
        ++rewinds;
        return Status::Success();
    }
    // Reads past byte `at` fail.
    void FailAt(std::size_t at) { failAt_ = at; }
    int rewinds = 0;

private:
    std::string text_;
    std::size_t piece_;
    std::size_t at_ = 0;
    std::optional<std::size_t> failAt_;
};

// Keeps the lines in memory and what became of them.
class MemoryDestination final : public CsvDestination {
public:
    Status Open(const ConversionPlan&) override {
        ++opens;
        open_ = true;
        return Status::Success();
    }
    Status Write(std::string_view bytes) override {
        EXPECT_TRUE(open_) << "a line before Open";
        if (failWriteAfter && lines.size() + bytes.size() > *failWriteAfter)
            return Status::Failure("cannot write the csv: disk full");
        lines.append(bytes);
        return Status::Success();
    }
    Status Commit() override {
        if (failCommit) return Status::Failure("cannot replace the csv: permission denied");
        committed = lines;
        open_ = false;
        return Status::Success();
    }
    void Abandon() override {
        ++abandons;
        lines.clear();
        open_ = false;
    }
    bool CanTakeBackLines() const override { return takesBack; }

    std::string lines;      // written since the last Open, not yet taken back
    std::string committed;  // what counts
    int opens = 0;
    int abandons = 0;
    bool takesBack = true;
    bool failCommit = false;
    std::optional<std::size_t> failWriteAfter;

private:
    bool open_ = false;
};

std::string ExpectedCsv(const std::string& tile, std::int32_t zone, const std::string& settings, std::string& reason) {
    TempDir dir;
    WriteFile(dir.File("t.xml"), tile);
    const ConversionResult r = ConvertDemFile(dir.File("t.xml"), dir.File("t.csv"), settings, zone, 0);
    reason = r.ok() ? "" : r.reason();
    return r.ok() ? ReadFile(dir.File("t.csv")) : "";
}

std::string SettingsFile(const TempDir& dir) {
    WriteFile(dir.File("quorlin.ini"),
              "[coordinate]\n9=139,50,0, 36,0,0\n[constant]\n"
              "radius=6378137,6377397.155\nhenpei=298.257222101,299.152813\nm0=0.9999\n");
    return dir.File("quorlin.ini");
}

TEST(Convert, EverySourceKindWritesTheCsvOfTheFileOnDisk) {
    const std::string tile = ReadFile(std::string(QUORLIN_SOURCE_DIR) + "/sample/sample-dem5a.xml");
    ASSERT_FALSE(tile.empty());
    TempDir dir;
    WriteFile(dir.File("t.xml"), tile);
    const std::string settings = std::string(QUORLIN_SOURCE_DIR) + "/quorlin.ini";
    for (const std::int32_t zone : {0, 9}) {
        for (const unsigned threads : {1u, 6u}) {
            ConversionChoices choices{settings, zone, 1, threads};
            ASSERT_TRUE(ConvertDemFile(dir.File("t.xml"), dir.File("expected.csv"), settings, zone, 1).ok());
            const std::string expected = ReadFile(dir.File("expected.csv"));
            ASSERT_FALSE(expected.empty());

            DemSource file = DemSource::File(dir.File("t.xml"));
            DemSource text = DemSource::Text(tile);
            PieceSource pieces(tile);
            DemSource stream = DemSource::Stream(pieces);
            for (DemSource* source : {&file, &text, &stream}) {
                auto destination = MakeCsvFileDestination(dir.File("got.csv"));
                const ConversionResult result = Convert(*source, *destination, choices);
                ASSERT_TRUE(result.ok()) << result.reason();
                EXPECT_EQ(ReadFile(dir.File("got.csv")), expected) << "zone " << zone << ", " << threads << " threads";
            }
        }
    }
}

// Every report a conversion gave, in order.
class RecordedProgress final : public ReadProgress {
public:
    struct Report {
        std::uint64_t read;
        std::uint64_t total;
    };
    void BytesRead(std::uint64_t bytesRead, std::uint64_t totalBytes) override {
        reports.push_back(Report{bytesRead, totalBytes});
    }
    std::vector<Report> reports;
};

// A front end moves its bar with these reports: they rise to the input's size, which they
// name, and come once per block, never once per line, on every way a tile is read.
TEST(Convert, TellsHowFarTheWalkHasReadTheInput) {
    testing::TileSpec shape;
    shape.high = "299 299";
    std::vector<std::string> values;
    for (int i = 0; i < 300 * 300; ++i) values.push_back(std::to_string(i % 977) + ".5");
    const std::string tile = testing::GmlTile(shape, testing::Tuples(values));
    testing::TileSpec otherOrder = shape;
    otherOrder.order = "-x-y";
    // the single pass of a stream assumes "+x-y": this one is read a second time
    const std::string readTwice = testing::GmlTile(otherOrder, testing::Tuples(values));
    TempDir dir;
    WriteFile(dir.File("t.xml"), tile);

    struct Case {
        const char* name;
        DemSource::Kind kind;
        const std::string* text;
        unsigned threads;
        bool sizeKnown;
    };
    const Case cases[] = {
        {"a file on one thread", DemSource::Kind::File, &tile, 1, true},
        {"a file walked on several threads", DemSource::Kind::File, &tile, 4, true},
        {"an archive member of known size", DemSource::Kind::Stream, &tile, 1, true},
        {"a stream of unknown size, on several threads", DemSource::Kind::Stream, &tile, 4, false},
        {"a stream whose assumed header proves wrong", DemSource::Kind::Stream, &readTwice, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t size = c.text->size();
        PieceSource pieces(*c.text, 64 * 1024);
        DemSource source = c.kind == DemSource::Kind::File ? DemSource::File(dir.File("t.xml"))
                                                           : DemSource::Stream(pieces, c.sizeKnown ? size : 0);
        testing::StringDestination destination;
        RecordedProgress progress;
        const ConversionResult result = Convert(source, destination, ConversionChoices{"", 0, 0, c.threads}, &progress);
        ASSERT_TRUE(result.ok()) << result.reason();
        EXPECT_EQ(result->cellsWritten, 300u * 300u);
        ASSERT_GE(progress.reports.size(), 4u);
        // the buffers take 128 KiB at least: a report per line would be thousands more
        EXPECT_LE(progress.reports.size(), 2 * (size / (128 * 1024) + 2));
        for (std::size_t i = 0; i < progress.reports.size(); ++i) {
            const RecordedProgress::Report& r = progress.reports[i];
            EXPECT_EQ(r.total, c.sizeKnown ? size : 0) << "report " << i;
            EXPECT_LE(r.read, size) << "report " << i;
            // a second pass starts again from its beginning, nowhere else
            if (i > 0 && r.read <= progress.reports[i - 1].read) {
                EXPECT_LE(r.read, 256u * 1024u) << "report " << i;
            }
        }
        EXPECT_EQ(progress.reports.back().read, size);
    }
}

TEST(Convert, AFileThatIsNoTileLeavesNoCsv) {
    TempDir dir;
    DemSource source = DemSource::Text("hello\n");
    auto destination = MakeCsvFileDestination(dir.File("got.csv"));
    const ConversionResult result = Convert(source, *destination, ConversionChoices{});
    EXPECT_FALSE(result.ok());
    EXPECT_FALSE(quorlin::testing::FileExists(dir.File("got.csv")));
    EXPECT_EQ(quorlin::testing::ListFolder(dir.path()), "");
}

// A tile of columns x rows cells whose values tell the cells apart.
std::string Tile(testing::TileSpec shape, int columns, int rows) {
    shape.high = std::to_string(columns - 1) + " " + std::to_string(rows - 1);
    std::vector<std::string> values;
    for (int i = 0; i < columns * rows; ++i) values.push_back(std::to_string(i % 997) + "." + std::to_string(i % 100));
    return testing::GmlTile(shape, testing::Tuples(values));
}

std::string InsertAfterList(std::string text, const std::string& line) {
    const std::size_t at = text.find("</gml:tupleList>\r\n") + 18;
    return text.insert(at, line);
}

// A stream is walked at once with the header assumed from the lines before the list; each
// way in which that goes wrong must still give the CSV of the file on disk, or its failure,
// and a failed conversion leaves nothing in the destination.
TEST(Convert, TheSinglePassOfAStreamFallsBackOrFailsCleanly) {
    TempDir dir;
    const std::string settings = SettingsFile(dir);
    testing::TileSpec usual;
    usual.lower = "35.9 139.8";
    usual.upper = "36.0 139.9";
    testing::TileSpec fromTheEast = usual;
    fromTheEast.order = "-x-y";
    testing::TileSpec startAside = usual;
    startAside.start = "1 0";
    const std::string large = Tile(usual, 300, 300);  // beyond the reader's buffer
    std::string longLine = large;
    longLine.insert(longLine.find("地表面,5.5\r\n") + 7, std::string(300 * 1024, ' '));
    std::string overlong = large;
    overlong.insert(overlong.find("地表面,5.5\r\n") + 7, std::string(kMaxLineLength, ' '));

    enum class Fault { None, ReadFails, WriteFails, CommitFails };
    struct Case {
        const char* name;
        std::string tile;
        Fault fault;
        bool onePass;         // the assumed header holds: the destination is opened once
        const char* failure;  // a part of the reason, when the conversion must fail
    };
    const Case cases[] = {
        {"the usual tail", large, Fault::None, true, nullptr},
        {"scan order -x-y", Tile(fromTheEast, 300, 300), Fault::None, false, nullptr},
        {"another start point", Tile(startAside, 300, 300), Fault::None, false, nullptr},
        {"a small tile from the east", Tile(fromTheEast, 3, 2), Fault::None, false, nullptr},
        {"a tail longer than the reader's buffer",
         InsertAfterList(large, "<!-- " + std::string(300 * 1024, 'x') + " -->\r\n"), Fault::None, false, nullptr},
        {"a line longer than the reader's buffer", longLine, Fault::None, false, nullptr},
        // refused at the line the file's reading names, in the one pass
        {"a line past the limit", overlong, Fault::None, false, "is longer than 1048576 bytes"},
        {"an inner read failing midway", large, Fault::ReadFails, false,
         "read error: the member is damaged: CRC error"},
        {"the check holds but the walk fails", large, Fault::WriteFails, true, "cannot write the csv: disk full"},
        {"the check holds but the commit fails", large, Fault::CommitFails, true, "cannot replace the csv"},
        {"the list never ends", large.substr(0, large.find("</gml:tupleList>")), Fault::None, false,
         "ends inside the tuple list"},
    };
    for (const Case& c : cases) {
        for (const auto& [zone, threads] : {std::pair{0, 1u}, std::pair{9, 1u}, std::pair{0, 6u}, std::pair{9, 6u}}) {
            SCOPED_TRACE(std::string(c.name) + ", zone " + std::to_string(zone) + ", " + std::to_string(threads) +
                         " threads");
            std::string fileFailure;
            const std::string expected = ExpectedCsv(c.tile, zone, settings, fileFailure);
            PieceSource bytes(c.tile);
            if (c.fault == Fault::ReadFails) bytes.FailAt(c.tile.size() / 2);
            MemoryDestination destination;
            destination.failCommit = c.fault == Fault::CommitFails;
            if (c.fault == Fault::WriteFails) destination.failWriteAfter = 200 * 1024;
            DemSource source = DemSource::Stream(bytes);

            const ConversionResult result = Convert(source, destination, ConversionChoices{settings, zone, 0, threads});
            if (c.failure != nullptr) {
                ASSERT_FALSE(result.ok());
                EXPECT_NE(result.reason().find(c.failure), std::string::npos) << result.reason();
                EXPECT_EQ(destination.committed, "");
                EXPECT_EQ(destination.lines, "");
                if (c.fault == Fault::None) {
                    EXPECT_EQ(result.reason(), fileFailure);  // the failure of the file on disk
                }
                continue;
            }
            ASSERT_TRUE(result.ok()) << result.reason();
            ASSERT_FALSE(expected.empty());
            EXPECT_TRUE(destination.committed == expected);
            EXPECT_EQ(destination.opens, c.onePass ? 1 : 2);
            // a single pass never starts the stream over: its first bytes are served again from memory
            if (c.onePass) {
                EXPECT_EQ(bytes.rewinds, 0);
            }
        }
    }
}

// Keeps the grid of each commit; a store may be made to fail.
class KeptGrid final : public GridDestination {
public:
    std::optional<ElevationGrid> kept;
    bool failStore = false;
    Status Store(const ElevationGrid& grid) override {
        if (failStore) return Status::Failure("cannot write the raster: disk full");
        kept = grid;
        return Status::Success();
    }
};

// A grid is filled by the walk of every source kind as from the file on disk, also when the
// single pass of a stream falls back to a second one (which must start from a fresh grid), and
// on one thread whatever the choices allow.
TEST(Convert, AGridIsFilledAlikeFromEverySourceKindAndPass) {
    TempDir dir;
    testing::TileSpec usual;
    usual.lower = "35.9 139.8";
    usual.upper = "36.0 139.9";
    testing::TileSpec fromTheEast = usual;
    fromTheEast.order = "-x-y";
    testing::TileSpec startAside = usual;
    startAside.start = "1 0";
    struct Case {
        const char* name;
        std::string tile;
        bool onePass;
    };
    const Case cases[] = {
        {"the usual tail: one pass", Tile(usual, 300, 300), true},
        {"scan order -x-y: a second pass", Tile(fromTheEast, 300, 300), false},
        {"another start point: a second pass", Tile(startAside, 300, 300), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir.File("t.xml"), c.tile);
        ConversionChoices choices{std::string(), 0, 0, 6};
        DemSource file = DemSource::File(dir.File("t.xml"));
        KeptGrid expected;
        ASSERT_TRUE(Convert(file, expected, choices).ok());
        ASSERT_TRUE(expected.kept.has_value());
        // a start point aside puts the last value beyond the grid
        EXPECT_GE(expected.kept->cellsWithValue, 300u * 300u - 1);

        DemSource text = DemSource::Text(c.tile);
        PieceSource pieces(c.tile);
        DemSource stream = DemSource::Stream(pieces);
        for (DemSource* source : {&text, &stream}) {
            KeptGrid got;
            const ConversionResult result = Convert(*source, got, choices);
            ASSERT_TRUE(result.ok()) << result.reason();
            ASSERT_TRUE(got.kept.has_value());
            EXPECT_EQ(result->cellsWritten, expected.kept->cellsWithValue);
            EXPECT_TRUE(got.kept->values == expected.kept->values);
            EXPECT_EQ(got.kept->westLongitude, expected.kept->westLongitude);
            EXPECT_EQ(got.kept->northLatitude, expected.kept->northLatitude);
        }
        // the single pass serves the stream's first bytes again from memory
        EXPECT_EQ(pieces.rewinds == 0, c.onePass);
    }
    // a store that fails fails the conversion
    DemSource file = DemSource::File(dir.File("t.xml"));
    KeptGrid failing;
    failing.failStore = true;
    const ConversionResult failed = Convert(file, failing, ConversionChoices{});
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.reason(), "cannot write the raster: disk full");
}

// Every cut from the end of the tuple list's closing tag to the end of the file, through a
// file (the header scan first) and through a stream (the single pass, on one thread and on
// several): a cut before the root's end tag lacks the scan order or may lack it, and is refused
// as damaged; any later one converts as the whole file does.
void ExpectEveryCutAfterTheListRefusedOrWhole(const std::string& tile) {
    const std::string rootEnd = "</" + std::string(RootElementName(tile)) + ">";
    const std::size_t firstCut = tile.find("</gml:tupleList>") + std::strlen("</gml:tupleList>");
    const std::size_t wholeFrom = tile.rfind(rootEnd) + rootEnd.size();
    ASSERT_LT(firstCut, wholeFrom);
    std::string reason;
    const std::string whole = ExpectedCsv(tile, 0, "", reason);
    ASSERT_FALSE(whole.empty()) << reason;
    TempDir dir;
    for (std::size_t cut = firstCut; cut <= tile.size(); ++cut) {
        const std::string text = tile.substr(0, cut);
        WriteFile(dir.File("cut.xml"), text);
        for (const int path : {0, 1, 2}) {
            SCOPED_TRACE("cut after byte " + std::to_string(cut) +
                         (path == 0   ? ", file"
                          : path == 1 ? ", stream"
                                      : ", stream on 6 threads"));
            PieceSource bytes(text);
            DemSource source = path == 0 ? DemSource::File(dir.File("cut.xml")) : DemSource::Stream(bytes);
            MemoryDestination destination;
            const ConversionResult r = Convert(source, destination, ConversionChoices{"", 0, 0, path == 2 ? 6u : 1u});
            if (cut < wholeFrom) {
                ASSERT_FALSE(r.ok());
                EXPECT_EQ(r.reason(), "the file is damaged: it ends before the scan order after the tuple list");
                EXPECT_EQ(destination.committed, "");
            } else {
                ASSERT_TRUE(r.ok()) << r.reason();
                EXPECT_TRUE(destination.committed == whole);
            }
        }
    }
}

TEST(Convert, AFileCutAfterItsTupleListIsRefusedAsDamaged) {
    testing::TileSpec shape;
    shape.lower = "35.9 139.8";
    shape.upper = "36.0 139.9";
    // beyond the reader's buffer, so that the stream is walked before its tail is seen
    ExpectEveryCutAfterTheListRefusedOrWhole(Tile(shape, 300, 300));
    // the part after the list as the real tiles have it
    std::string nested = Tile(shape, 3, 2);
    const std::string order = "\t\t\t\t<gml:sequenceRule";
    nested.insert(nested.find(order), "\t\t\t<gml:coverageFunction>\r\n");
    nested.insert(nested.find("\t</DEM>"), "\t\t\t</gml:coverageFunction>\r\n");
    ExpectEveryCutAfterTheListRefusedOrWhole(nested);
}

TEST(Convert, ARealTileCutAfterItsTupleListIsRefusedAsDamaged) {
    const std::string tile = QUORLIN_SAMPLE_TILE;
    if (!testing::FileExists(tile)) GTEST_SKIP() << "sample tile not found: " << tile;
    ExpectEveryCutAfterTheListRefusedOrWhole(ReadFile(tile));
}

// Without a scan order, or with no part after the list beyond the root's end, a whole file
// still converts, with the positive steps where the order is missing.
TEST(Convert, AWholeFileWithoutAScanOrderStillConverts) {
    testing::TileSpec noOrder;
    noOrder.order = "";
    testing::TileSpec bare = noOrder;
    bare.start = "";
    for (const testing::TileSpec& shape : {noOrder, bare}) {
        const std::string tile = testing::GmlTile(shape, testing::Tuples({"1", "2", "3", "4", "5", "6"}));
        PieceSource bytes(tile);
        DemSource source = DemSource::Stream(bytes);
        MemoryDestination destination;
        const ConversionResult r = Convert(source, destination, ConversionChoices{});
        ASSERT_TRUE(r.ok()) << r.reason();
        EXPECT_TRUE(destination.committed.starts_with("0.250000000000,0.250000000000,1.00\r\n"))
            << destination.committed;
    }
}

// The datum marker decides the zone's ellipsoid wherever it stands, also on a line without
// markup far into the list, and split between two pieces of the stream.
TEST(Convert, TheSinglePassSeesTheDatumMarkerAcrossPieces) {
    TempDir dir;
    const std::string settings = SettingsFile(dir);
    testing::TileSpec tokyo;
    tokyo.lower = "35.9 139.8";
    tokyo.upper = "36.0 139.9";
    tokyo.jgd = false;
    std::string tile = Tile(tokyo, 300, 300);
    tile.insert(tile.find("\r\n", 600 * 1024) + 2, "fguuid:jgd\r\n");
    std::string failure;
    const std::string expected = ExpectedCsv(tile, 9, settings, failure);
    ASSERT_FALSE(expected.empty()) << failure;
    for (const std::size_t piece : {std::size_t{1}, std::size_t{4}, std::size_t{7}, std::size_t{777}}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        PieceSource bytes(tile, piece);
        DemSource source = DemSource::Stream(bytes);
        MemoryDestination destination;
        const ConversionResult result = Convert(source, destination, ConversionChoices{settings, 9, 0, 1});
        ASSERT_TRUE(result.ok()) << result.reason();
        EXPECT_TRUE(destination.committed == expected);
    }
}

// Standard output cannot take lines back, so nothing is written to it on an assumption; a
// destination like it gets the lines of the usual passes only.
TEST(Convert, ADestinationThatCannotTakeBackLinesGetsOnlyRightOnes) {
    TempDir dir;
    testing::TileSpec fromTheEast;
    fromTheEast.order = "-x-y";
    for (const std::string& tile : {Tile(testing::TileSpec{}, 300, 300), Tile(fromTheEast, 300, 300)}) {
        std::string failure;
        const std::string expected = ExpectedCsv(tile, 0, "", failure);
        PieceSource bytes(tile);
        DemSource source = DemSource::Stream(bytes);
        MemoryDestination destination;
        destination.takesBack = false;
        const ConversionResult result = Convert(source, destination, ConversionChoices{"", 0, 0, 6});
        ASSERT_TRUE(result.ok()) << result.reason();
        EXPECT_TRUE(destination.committed == expected);
        EXPECT_EQ(destination.opens, 1);
        EXPECT_EQ(destination.abandons, 0);
    }
}

// Runs out of memory once 100000 bytes were written.
class GreedyDestination final : public CsvDestination {
public:
    Status Open(const ConversionPlan&) override { return Status::Success(); }
    Status Write(std::string_view bytes) override {
        written += bytes.size();
        if (written > 100000) throw std::bad_alloc();
        return Status::Success();
    }
    Status Commit() override { return Status::Success(); }
    void Abandon() override { abandoned = true; }
    std::size_t written = 0;
    bool abandoned = false;
};

// Running out of memory on a helper thread of the walk fails the conversion on the caller's.
TEST(Convert, OutOfMemoryOnAnyThreadFailsThatConversionAlone) {
    const std::string tile = Tile(testing::TileSpec{}, 300, 300);
    for (const unsigned threads : {1u, 6u}) {
        PieceSource bytes(tile);
        DemSource source = DemSource::Stream(bytes);
        GreedyDestination destination;
        const ConversionResult result = Convert(source, destination, ConversionChoices{"", 0, 0, threads});
        EXPECT_EQ(result.reason(), "not enough memory to convert this file");
        EXPECT_TRUE(destination.abandoned);
    }
}

// The worked example's grid (3 columns, 2 rows, listed from the north-west): two values and a
// no-data text in the first row; the other no-data text, -999 and NaN in the second.
TEST(FillNoData, WritesTheCellsWithoutDataInTheirPlaces) {
    const std::vector<std::string> values = {"12.3", "-9999.", "15", "-9999.00", "-999", "nan"};
    const std::string gml = testing::GmlTile(testing::TileSpec{}, testing::Tuples(values));
    const std::string jps = testing::JpsTile(values);
    // the cells in the order of the file; the no-data ones end in the fill's text
    auto csv = [](const char* fill) {
        const char* cells[] = {"0.750000000000,0.250000000000,12.30", "0.750000000000,0.750000000000,",
                               "0.750000000000,1.250000000000,15.00", "0.250000000000,0.250000000000,",
                               "0.250000000000,0.750000000000,",      "0.250000000000,1.250000000000,"};
        std::string out;
        for (const char* cell : cells) {
            const bool noData = cell[std::strlen(cell) - 1] == ',';
            if (noData && fill == nullptr) continue;
            out.append(cell).append(noData ? fill : "").append("\r\n");
        }
        return out;
    };
    struct Case {
        const char* name;
        std::optional<double> fill;
        std::int32_t skip;
        std::string expected;
    };
    const Case cases[] = {
        {"no fill leaves them out", std::nullopt, 0, csv(nullptr)},
        {"0", 0.0, 0, csv("0.00")},
        {"-9999", -9999.0, 0, csv("-9999.00")},
        {"printed like an elevation", 1234.567, 0, csv("1234.57")},
        {"a negative value rounded to zero keeps its sign", -0.004, 0, csv("-0.00")},
        // skip 1 keeps columns 0 and 2 of row 0; the no-data cell between them stays out
        {"skipped cells stay out", 0.0, 1,
         "0.750000000000,0.250000000000,12.30\r\n0.750000000000,1.250000000000,15.00\r\n"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        for (const std::string* tile : {&gml, &jps}) {
            SCOPED_TRACE(std::string(c.name) + (tile == &gml ? ", gml" : ", jps"));
            WriteFile(dir.File("t.xml"), *tile);
            ConversionChoices choices{"", 0, c.skip, 6};
            choices.fillNoData = c.fill;
            DemSource file = DemSource::File(dir.File("t.xml"));
            DemSource text = DemSource::Text(*tile);
            PieceSource pieces(*tile, 13);
            DemSource stream = DemSource::Stream(pieces);
            for (DemSource* source : {&file, &text, &stream}) {
                MemoryDestination destination;
                const ConversionResult result = Convert(*source, destination, choices);
                ASSERT_TRUE(result.ok()) << result.reason();
                EXPECT_EQ(destination.committed, c.expected);
                // the points that --verbose tells count the filled cells too
                EXPECT_EQ(result->cellsWritten,
                          static_cast<std::uint64_t>(std::count(c.expected.begin(), c.expected.end(), '\n')));
            }
        }
    }
}

// A tile with every kind of cell without data among its values, and the same tile with the
// fill's text in their places: converted with the fill, the first must give the second's CSV
// on every walk.
struct FillPair {
    std::string withNoData;
    std::string filled;
};

FillPair NoDataTiles(testing::TileSpec shape, int columns, int rows, const std::string& fillText) {
    shape.high = std::to_string(columns - 1) + " " + std::to_string(rows - 1);
    // a tuple without a comma holds no value
    const char* const noData[] = {"地表面,-9999.", "地表面,-9999.00", "地表面,-999", "地表面,-1000.25",
                                  "地表面,nan",    "地表面,-inf",     "地表面"};
    std::vector<std::string> with;
    std::vector<std::string> filled;
    for (int i = 0; i < columns * rows; ++i) {
        // runs of no data, as the sea or a lake gives, and single cells between values
        const bool none = (i / 50) % 7 == 3 || i % 13 == 0;
        const std::string value = "地表面," + std::to_string(i % 997) + "." + std::to_string(10 + i % 90);
        with.push_back(none ? noData[i % 7] : value);
        filled.push_back(none ? "地表面," + fillText : value);
    }
    return {testing::GmlTile(shape, with), testing::GmlTile(shape, filled)};
}

TEST(FillNoData, EveryWalkFillsTheSameCells) {
    TempDir dir;
    const std::string settings = SettingsFile(dir);
    testing::TileSpec usual;
    usual.lower = "35.9 139.8";
    usual.upper = "36.0 139.9";
    testing::TileSpec startAside = usual;
    startAside.start = "1 0";  // the single pass of a stream assumes "0 0": it reads again
    for (const testing::TileSpec& shape : {usual, startAside}) {
        const FillPair tiles = NoDataTiles(shape, 300, 300, "-5.50");  // beyond the reader's buffer
        WriteFile(dir.File("t.xml"), tiles.withNoData);
        for (const std::int32_t zone : {0, 9}) {
            for (const std::int32_t skip : {0, 2}) {
                SCOPED_TRACE("start " + shape.start + ", zone " + std::to_string(zone) + ", skip " +
                             std::to_string(skip));
                WriteFile(dir.File("filled.xml"), tiles.filled);
                ASSERT_TRUE(
                    ConvertDemFile(dir.File("filled.xml"), dir.File("expected.csv"), settings, zone, skip).ok());
                const std::string expected = ReadFile(dir.File("expected.csv"));
                for (const unsigned threads : {1u, 6u}) {
                    ConversionChoices choices{settings, zone, skip, threads};
                    choices.fillNoData = -5.5;
                    // a file; an archive member; standard input, whose destination takes no
                    // lines back and so gets those of the usual passes
                    for (const char* kind : {"file", "stream", "standard input"}) {
                        SCOPED_TRACE(std::to_string(threads) + " threads, " + kind);
                        PieceSource pieces(tiles.withNoData);
                        DemSource source = std::strcmp(kind, "file") == 0 ? DemSource::File(dir.File("t.xml"))
                                                                          : DemSource::Stream(pieces);
                        MemoryDestination destination;
                        destination.takesBack = std::strcmp(kind, "standard input") != 0;
                        const ConversionResult result = Convert(source, destination, choices);
                        ASSERT_TRUE(result.ok()) << result.reason();
                        EXPECT_TRUE(destination.committed == expected);
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace quorlin
