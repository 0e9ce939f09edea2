#include "app/dialog_core.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "batch/jobs.h"
#include "common/number_text.h"
#include "convert/converter.h"
#include "tests/support/dem_tiles.h"
#include "tests/support/file_gate.h"
#include "tests/support/files.h"
#include "tests/support/large_tile.h"
#include "tests/support/temp_dir.h"
#include "tests/support/worked_example.h"
#include "tests/support/zip_builder.h"

namespace quorlin {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::TempDir;
using testing::WriteFile;

TEST(CoordinateListItems, BlThenTheCoordinateKeysInFileOrder) {
    TempDir dir;
    struct Case {
        const char* name;
        const char* ini;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"keys stay in file order, unsorted", "[coordinate]\n3=a\n1=b\n2=c\n", {"BL", "3", "1", "2"}},
        {"a line without '=' is taken whole", "[coordinate]\n5=x\nodd line\n", {"BL", "5", "odd line"}},
        {"leading '=' skipped by the piece rule", "[coordinate]\n==7=x\n", {"BL", "7"}},
        {"other sections and comments are not listed",
         "[constant]\nradius=1\n[coordinate]\n; note\n\n4=x\n[other]\n9=y\n",
         {"BL", "4"}},
        {"a repeated section adds its keys", "[coordinate]\n1=a\n[x]\n[coordinate]\n2=b\n", {"BL", "1", "2"}},
        {"no section gives only BL", "[constant]\nm0=0.9999\n", {"BL"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir.File("quorlin.ini"), c.ini);
        EXPECT_EQ(CoordinateListItems(dir.File("quorlin.ini")), c.expected);
    }
    EXPECT_THAT(CoordinateListItems(dir.File("missing.ini")), ElementsAre("BL"));
    EXPECT_THAT(CoordinateListItems(""), ElementsAre("BL"));
}

TEST(CoordinateListItems, BundledSettingsFileListsTheNineteenZones) {
    std::vector<std::string> expected{"BL"};
    for (int zone = 1; zone <= 19; ++zone) expected.push_back(std::to_string(zone));
    EXPECT_EQ(CoordinateListItems(QUORLIN_SOURCE_DIR "/quorlin.ini"), expected);
}

TEST(SkipListItems, ZeroToOneHundred) {
    const std::vector<std::string> items = SkipListItems();
    ASSERT_EQ(items.size(), 101u);
    for (int n = 0; n <= 100; ++n) EXPECT_EQ(items[static_cast<std::size_t>(n)], std::to_string(n));
}

TEST(ChoicesFromSelection, ZoneAndSkipFromTheSelectedTexts) {
    struct Case {
        const char* name;
        const char* coordinate;
        const char* skip;
        std::int32_t zone;
        std::int32_t skipCount;
    };
    const Case cases[] = {
        {"BL is geographic", "BL", "0", 0, 0},
        {"a zone key", "7", "3", 7, 3},
        {"last zone", "19", "100", 19, 100},
        {"zone beyond 19 falls back to geographic", "20", "1", 0, 1},
        {"negative zone falls back to geographic", "-3", "1", 0, 1},
        {"leading number of a key with text after it", " 9th", "2x", 9, 2},
        {"zone 0 written as a number", "0", "5", 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<BatchChoices> choices = ChoicesFromSelection(std::string(c.coordinate), std::string(c.skip));
        ASSERT_TRUE(choices.ok()) << choices.reason();
        EXPECT_EQ(choices->zone, c.zone);
        EXPECT_EQ(choices->skipCount, c.skipCount);
    }
}

TEST(ChoicesFromSelection, ListWithoutSelectionIsAnError) {
    const Result<BatchChoices> noZone = ChoicesFromSelection(std::nullopt, std::string("0"));
    EXPECT_FALSE(noZone.ok());
    EXPECT_THAT(noZone.reason(), HasSubstr("coordinate system"));
    const Result<BatchChoices> noSkip = ChoicesFromSelection(std::string("BL"), std::nullopt);
    EXPECT_FALSE(noSkip.ok());
    EXPECT_THAT(noSkip.reason(), HasSubstr("skip count"));
}

// A typed text used to be ignored, so "20" converted in the zone selected before it.
TEST(ChoicesFromLists, TheEditTextMustNameAnItem) {
    const std::vector<std::string> zones{"BL", "3", "1"};
    const std::vector<std::string> skips = SkipListItems();
    struct Case {
        const char* name;
        const char* coordinate;
        const char* skip;
        bool ok;
        std::size_t coordinateIndex, skipIndex;
        std::int32_t zone, skipCount;
        const char* said;  // in the message when not ok
    };
    const Case cases[] = {
        {"items named exactly", "1", "7", true, 2, 7, 1, 7, ""},
        {"BL", "BL", "0", true, 0, 0, 0, 0, ""},
        {"zone not listed", "20", "0", false, 0, 0, 0, 0, "座標系「20」"},
        {"a listed key's leading number is not the key", "3x", "0", false, 0, 0, 0, 0, "座標系「3x」"},
        {"no case folding", "bl", "0", false, 0, 0, 0, 0, "座標系「bl」"},
        {"surrounding blanks are not trimmed", " 3", "0", false, 0, 0, 0, 0, "座標系「 3」"},
        {"empty edit field", "", "0", false, 0, 0, 0, 0, "座標系「」"},
        {"skip beyond the list", "BL", "101", false, 0, 0, 0, 0, "スキップ数「101」"},
        {"skip written with a leading zero", "BL", "05", false, 0, 0, 0, 0, "スキップ数「05」"},
        {"control characters shown as hex", "\x01", "0", false, 0, 0, 0, 0, "\\x01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<ListChoices> choices = ChoicesFromLists({c.coordinate, zones}, {c.skip, skips});
        ASSERT_EQ(choices.ok(), c.ok) << (choices.ok() ? "" : choices.reason());
        if (!c.ok) {
            EXPECT_THAT(choices.reason(), HasSubstr(c.said));
            continue;
        }
        EXPECT_EQ(choices->coordinateIndex, c.coordinateIndex);
        EXPECT_EQ(choices->skipIndex, c.skipIndex);
        EXPECT_EQ(choices->choices.zone, c.zone);
        EXPECT_EQ(choices->choices.skipCount, c.skipCount);
    }
    // a repeated key selects its first item
    const Result<ListChoices> first = ChoicesFromLists({"3", {"BL", "3", "3"}}, {"0", skips});
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first->coordinateIndex, 1u);
}

TEST(SettingsProblemMessage, NamesThePathOnceTheFileCannotBeRead) {
    TempDir dir;
    WriteFile(dir.File("quorlin.ini"), "[coordinate]\n1=129,30,0, 33,0,0\n");
    EXPECT_EQ(SettingsProblemMessage(dir.File("quorlin.ini")), "");
    const std::string missing = SettingsProblemMessage(dir.File("none.ini"));
    EXPECT_THAT(missing, HasSubstr(dir.File("none.ini")));
    EXPECT_THAT(missing, HasSubstr("No such file or directory"));
    EXPECT_THAT(missing, HasSubstr("BL"));
    EXPECT_THAT(SettingsProblemMessage(dir.path()), HasSubstr(dir.path()));
    EXPECT_THAT(CoordinateListItems(dir.path()), ElementsAre("BL"));
}

TEST(KeepXmlPaths, LastThreeCharactersXmlOrXmlCapitalsInOrder) {
    EXPECT_THAT(KeepXmlPaths({"/d/one.xml", "/d/two.txt", "/d/three.XML", "/d/four.Xml", "/d/five.xMl", "/d/seven.xmlx",
                              "/d/thedataxml", "/d/dataxml/", "ml", "xml"}),
                ElementsAre("/d/one.xml", "/d/three.XML", "/d/thedataxml", "xml"));
    EXPECT_THAT(KeepXmlPaths({"/d/a.txt", ""}), IsEmpty());
}

TEST(KeepDroppedPaths, XmlAndZipInEitherCaseInOrder) {
    EXPECT_THAT(KeepDroppedPaths({"/d/one.xml", "/d/two.zip", "/d/three.txt", "/d/four.ZIP", "/d/five.Zip",
                                  "/d/six.XML", "/d/seven.zipx", "/d/dl-zip"}),
                ElementsAre("/d/one.xml", "/d/two.zip", "/d/four.ZIP", "/d/six.XML", "/d/dl-zip"));
}

// A front end as both dialogs are one: it starts a batch, shows each file as a worker tells it
// and then lets `observe` hear of it (a test may hold the worker there), asks for a stop when
// its window is closed during the batch, and ends the batch on its own thread once the worker
// says it has ended.
class FrontEnd {
public:
    Status Run(BatchOptions options, BatchFileStarted observe = {}) {
        DialogBatch::Events events;
        events.fileStarted = [this, observe = std::move(observe)](const BatchFile& file, std::size_t index,
                                                                  std::size_t count) {
            Post("file " + file.label + " " + std::to_string(index) + "/" + std::to_string(count));
            if (observe) observe(file, index, count);
        };
        events.ended = [this] { Post("ended"); };
        return batch_.Start(std::move(options), std::move(events));
    }
    void Close() {
        if (batch_.Running()) batch_.RequestStop();
    }
    // The front end's own thread: takes what the workers posted until the end, then finishes.
    BatchReport WaitForTheEnd() {
        std::unique_lock<std::mutex> lock(mutex_);
        posted_.wait(lock, [this] { return !messages_.empty() && messages_.back() == "ended"; });
        lock.unlock();
        return batch_.Finish();
    }
    std::vector<std::string> Messages() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }
    // The files shown, "label index/count", in the order the workers told them.
    std::vector<std::string> Files() {
        std::vector<std::string> files;
        for (const std::string& message : Messages()) {
            if (message.rfind("file ", 0) == 0) files.push_back(message.substr(5));
        }
        return files;
    }
    DialogBatch& batch() { return batch_; }

private:
    void Post(std::string message) {
        const std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back(std::move(message));
        posted_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable posted_;
    std::vector<std::string> messages_;
    DialogBatch batch_;
};

BatchOptions Inputs(std::vector<std::string> inputs) {
    BatchOptions options;
    options.inputs = std::move(inputs);
    return options;
}

// Runs `options` to its end through `front`, as a dialog runs a batch.
BatchReport RunToTheEnd(FrontEnd& front, BatchOptions options, BatchFileStarted observe = {}) {
    const Status started = front.Run(std::move(options), std::move(observe));
    EXPECT_TRUE(started.ok()) << started.reason();
    return started.ok() ? front.WaitForTheEnd() : BatchReport{};
}

// What the conversion says of a file that holds no DEM text.
constexpr const char* kNotADemReason = "not a DEM file of the GSI: no line holds a \"<gml:\" or \"<jps:\" element";

// Zone IX on GRS80 as the bundled settings file has it.
constexpr const char* kZone9Settings =
    "[coordinate]\n9=139,50,0, 36,0,0\n[constant]\n"
    "radius=6378137,6377397.155\nhenpei=298.257222101,299.152813\nm0=0.9999\n";

// Five cells on a row, 0.002 degrees apart, with values 10 to 14; the first centre is the
// Geospatial Information Authority of Japan's worked example for zone IX on GRS80
// (36 06' 13.58925" N, 140 05' 16.27815" E: x 11543.6883 m, y 22916.2436 m).
std::string WorkedExampleRow() {
    testing::TileSpec shape;
    shape.lower = "36.102774791666667 140.086855041666667";
    shape.upper = "36.104774791666667 140.096855041666667";
    shape.high = "4 0";
    return testing::GmlTile(shape, testing::Tuples({"10", "11", "12", "13", "14"}));
}

// Each file is converted with the batch's zone and skip count into a CSV beside it, named up to
// its first dot; its label is told before its conversion begins, and a file that fails is
// reported with its reason.
TEST(DialogBatch, EveryFileWithTheSameChoicesAndItsLabelFirst) {
    TempDir dir;
    std::filesystem::create_directories(dir.File("dem"));
    std::filesystem::create_directories(dir.File("dem.v2"));
    WriteFile(dir.File("dem/a.tile.xml"), WorkedExampleRow());
    WriteFile(dir.File("dem.v2/bad.xml"), "not a tile\r\n");
    WriteFile(dir.File("dem/c"), WorkedExampleRow());
    WriteFile(dir.File("quorlin.ini"), kZone9Settings);
    ASSERT_TRUE(
        ConvertDemFile(dir.File("dem/a.tile.xml"), dir.File("expected.csv"), dir.File("quorlin.ini"), 9, 3).ok());
    const std::string expected = testing::ReadFile(dir.File("expected.csv"));

    std::mutex mutex;
    std::vector<std::string> told;
    BatchOptions options = Inputs({dir.File("dem/a.tile.xml"), dir.File("dem.v2/bad.xml"), dir.File("dem/c")});
    options.settingsPath = dir.File("quorlin.ini");
    options.zone = 9;
    options.skipCount = 3;
    FrontEnd front;
    const BatchReport report =
        RunToTheEnd(front, options, [&](const BatchFile& file, std::size_t index, std::size_t count) {
            const bool before = !testing::FileExists(file.outputPath);
            const std::lock_guard<std::mutex> lock(mutex);
            told.push_back(file.label + " " + std::to_string(index) + "/" + std::to_string(count) + " " +
                           file.inputPath + " -> " + file.outputPath + (before ? "" : " (CSV already there)"));
        });

    EXPECT_THAT(told, ::testing::UnorderedElementsAre(
                          "a 0/3 " + dir.File("dem/a.tile.xml") + " -> " + dir.File("dem/a.csv"),
                          "bad 1/3 " + dir.File("dem.v2/bad.xml") + " -> " + dir.File("dem.v2/bad.csv"),
                          "c 2/3 " + dir.File("dem/c") + " -> " + dir.File("dem/c.csv")));
    EXPECT_EQ(report.fileCount, 3u);
    EXPECT_EQ(report.converted, 2u);
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].inputPath, dir.File("dem.v2/bad.xml"));
    EXPECT_EQ(report.failures[0].reason, kNotADemReason);
    EXPECT_EQ(FailureSummaryText(report),
              "1 file in " + dir.File("dem.v2") + " was not converted:\nbad.xml: " + kNotADemReason);
    EXPECT_EQ(testing::ReadFile(dir.File("dem/a.csv")), expected);
    EXPECT_EQ(testing::ReadFile(dir.File("dem/c.csv")), expected);
    EXPECT_FALSE(testing::FileExists(dir.File("dem.v2/bad.csv")));
    // skip count 3 keeps columns 0 and 4; zone IX gives metres, the first line GSI's point
    ASSERT_EQ(std::count(expected.begin(), expected.end(), '\n'), 2) << expected;
    const std::size_t comma = expected.find(',');
    const std::size_t comma2 = expected.find(',', comma + 1);
    EXPECT_NEAR(ParseLeadingDouble(expected.substr(0, comma)), 22916.2436, 0.001) << expected;  // within 1 mm
    EXPECT_NEAR(ParseLeadingDouble(expected.substr(comma + 1)), 11543.6883, 0.001) << expected;
    EXPECT_EQ(expected.substr(comma2 + 1, 7), "10.00\r\n");
    EXPECT_THAT(expected, ::testing::EndsWith(",14.00\r\n"));
}

// A name is the file's own when it is converted, and shown with its control characters as
// \xNN in the label and in the summary, where a line feed would forge a line of its own.
TEST(DialogBatch, ControlCharactersOfNamesAreShownAsHex) {
    TempDir dir;
    const std::string name = "a\n2 files converted\x1b]0;t\x07";
    WriteFile(dir.File(name + ".xml"), testing::TwoCellTile("1"));
    FrontEnd front;
    const BatchReport report =
        RunToTheEnd(front, Inputs({dir.File(name + ".xml"), dir.File("b\n1 file\x1b]0;t\x07.xml")}));
    EXPECT_EQ(testing::ReadFile(dir.File(name + ".csv")), testing::TwoCellCsv("1.00"));
    EXPECT_THAT(front.Files(), ::testing::UnorderedElementsAre("a\\x0a2 files converted\\x1b]0;t\\x07 0/2",
                                                               "b\\x0a1 file\\x1b]0;t\\x07 1/2"));
    EXPECT_EQ(FailureSummaryText(report), "1 file in " + dir.path().substr(0, dir.path().size() - 1) +
                                              " was not converted:\nb\\x0a1 file\\x1b]0;t\\x07.xml: "
                                              "cannot open for reading: No such file or directory");
}

TEST(DialogBatch, EmptyListConvertsNothing) {
    FrontEnd front;
    const BatchReport report = RunToTheEnd(front, BatchOptions{});
    EXPECT_THAT(front.Messages(), ElementsAre("ended"));
    EXPECT_EQ(report.fileCount, 0u);
    EXPECT_THAT(report.failures, IsEmpty());
    EXPECT_EQ(FailureSummaryText(report), "");
}

TEST(DialogBatch, ReportsEachUnreadableFileWithItsReason) {
    TempDir dir;
    FrontEnd front;
    const BatchReport report = RunToTheEnd(front, Inputs({dir.File("missing1.xml"), dir.File("missing2.xml")}));
    ASSERT_EQ(report.failures.size(), 2u);
    EXPECT_EQ(report.converted, 0u);
    const std::string summary = FailureSummaryText(report);
    EXPECT_THAT(summary, ::testing::StartsWith("2 files in " + dir.path().substr(0, dir.path().size() - 1) +
                                               " were not converted:\n"));
    EXPECT_THAT(summary, HasSubstr("\nmissing1.xml: "));
    EXPECT_THAT(summary, HasSubstr("\nmissing2.xml: "));
    EXPECT_THAT(report.failures[1].reason, HasSubstr("No such file"));
    EXPECT_FALSE(testing::FileExists(dir.File("missing1.csv")));
}

// As the dialogs run it: the batch on its workers, what they tell handed to the waiting
// "dialog" thread, the report at the end. A tile larger than the line reader's buffer takes
// the walk's helper threads, an archive's members the read-ahead thread; the CSVs are those of
// a conversion on one thread.
TEST(DialogBatch, OnItsWorkersAsTheDialogsRunIt) {
    TempDir dir;
    testing::TileSpec shape;
    shape.high = "1 19999";  // 2 columns, 20000 rows: some 700 KB of text
    std::vector<std::string> values;
    for (int i = 0; i < 40000; ++i) values.push_back(std::to_string(i % 977) + ".25");
    const std::string big = testing::GmlTile(shape, testing::Tuples(values));
    WriteFile(dir.File("big.xml"), big);
    WriteFile(dir.File("dl.zip"), testing::MakeZip({{"m1.xml", big}, {"m2.xml", testing::TwoCellTile("5")}}));
    TempDir reference;
    WriteFile(reference.File("big.xml"), big);
    ASSERT_TRUE(ConvertDemFile(reference.File("big.xml"), reference.File("big.csv"), "", 0, 0, 1).ok());

    FrontEnd front;
    const BatchReport report = RunToTheEnd(front, Inputs({dir.File("big.xml"), dir.File("dl.zip")}));
    EXPECT_THAT(front.Files(), ::testing::UnorderedElementsAre("big 0/3", "m1 1/3", "m2 2/3"));
    EXPECT_EQ(front.Messages().back(), "ended");
    EXPECT_EQ(report.fileCount, 3u);
    EXPECT_EQ(report.converted, 3u);
    EXPECT_THAT(report.failures, IsEmpty());
    const std::string csv = testing::ReadFile(reference.File("big.csv"));
    EXPECT_EQ(testing::ReadFile(dir.File("big.csv")), csv);
    EXPECT_EQ(testing::ReadFile(dir.File("m1.csv")), csv);
    EXPECT_EQ(testing::ReadFile(dir.File("m2.csv")), testing::TwoCellCsv("5.00"));
}

// The About box's line keeps its exact text, now made from PROJECT_VERSION's major and minor.
TEST(AboutVersionText, ComesFromTheProjectVersion) {
    EXPECT_STREQ(kAboutVersionText, "quorlin2 Version 1.0");
    EXPECT_EQ(std::string(kAboutVersionText), "quorlin2 Version " + std::to_string(QUORLIN_VERSION_MAJOR) + "." +
                                                  std::to_string(QUORLIN_VERSION_MINOR));
}

TEST(IsAboutCommand, LowFourBitsIgnored) {
    for (unsigned command = 16; command <= 31; ++command) EXPECT_TRUE(IsAboutCommand(command)) << command;
    for (unsigned command : {0u, 15u, 32u, 48u, 0xF060u /* close */}) EXPECT_FALSE(IsAboutCommand(command)) << command;
}

// An archive's members are listed before the first file, so the count holds them all from the
// start; each member has its label and its CSV beside the archive, and a nested archive that
// cannot be read is one failed file in its place.
TEST(DialogBatch, ArchiveMembersAreCountedFromTheStart) {
    TempDir dir;
    const std::string tile = testing::TwoCellTile("1");
    WriteFile(dir.File("dl.zip"), testing::MakeZip({
                                      {"x/m1.tile.xml", tile},
                                      {"inner.zip", testing::MakeZip({{"m3.xml", "not a tile"}})},
                                      {"broken.zip", "no archive"},
                                      {"m2.XML", tile},
                                  }));
    WriteFile(dir.File("plain.xml"), tile);
    FrontEnd front;
    const BatchReport report =
        RunToTheEnd(front, Inputs({dir.File("plain.xml"), dir.File("dl.zip"), dir.File("missing.zip")}));
    EXPECT_THAT(front.Files(), ::testing::UnorderedElementsAre("plain 0/6", "m1 1/6", "m3 2/6", "m2 4/6"));
    EXPECT_EQ(report.fileCount, 6u);
    EXPECT_EQ(report.converted, 3u);
    EXPECT_FALSE(report.stopped);
    // in input order, however the workers finished
    ASSERT_EQ(report.failures.size(), 3u);
    EXPECT_EQ(report.failures[0].inputPath, dir.File("dl.zip") + "!inner.zip!m3.xml");
    EXPECT_THAT(report.failures[0].reason, HasSubstr("not a DEM file"));
    EXPECT_EQ(report.failures[1].inputPath, dir.File("dl.zip") + "!broken.zip");
    EXPECT_EQ(report.failures[2].inputPath, dir.File("missing.zip"));
    EXPECT_EQ(testing::ReadFile(dir.File("m1.csv")), testing::ReadFile(dir.File("m2.csv")));
    EXPECT_EQ(testing::ReadFile(dir.File("m1.csv")), testing::ReadFile(dir.File("plain.csv")));
    EXPECT_THAT(testing::ReadFile(dir.File("m1.csv")), HasSubstr(",1.00\r\n"));
}

// Two inputs that write one CSV are no failure, but the summary says which one was kept; they
// are converted one after the other, so the later one's cells are those in the CSV.
TEST(DialogBatch, TheSummaryNamesInputsThatWriteOneCsv) {
    TempDir dir;
    WriteFile(dir.File("tile.a.xml"), testing::TwoCellTile("1"));
    WriteFile(dir.File("tile.b.xml"), testing::TwoCellTile("3"));
    WriteFile(dir.File("bad.xml"), "not a tile\r\n");
    FrontEnd front;
    const BatchReport report =
        RunToTheEnd(front, Inputs({dir.File("tile.a.xml"), dir.File("tile.b.xml"), dir.File("bad.xml")}));
    EXPECT_EQ(FailureSummaryText(report), "1 file in " + dir.path().substr(0, dir.path().size() - 1) +
                                              " was not converted:\nbad.xml: " + kNotADemReason + "\n" +
                                              dir.File("tile.a.xml") + " and " + dir.File("tile.b.xml") +
                                              " both write " + dir.File("tile.csv") + "; the later one is kept");
    EXPECT_EQ(testing::ReadFile(dir.File("tile.csv")), testing::TwoCellCsv("3.00"));
}

// Sixty failures made a box taller than the screen: the box lists fifteen lines, then how
// many more there are; the whole list stays in FailureSummaryText.
TEST(FailureSummaryShortText, FifteenLinesThenHowManyMore) {
    auto reportOf = [](int failures, int shared) {
        BatchReport report;
        for (int i = 0; i < failures; ++i) report.failures.push_back({"/d/f" + std::to_string(i) + ".xml", "bad"});
        for (int i = 0; i < shared; ++i) report.sharedCsvs.push_back("shared " + std::to_string(i));
        return report;
    };
    struct Case {
        const char* name;
        int failures, shared;
        std::size_t lines;
        const char* last;
    };
    const Case cases[] = {
        {"fifteen failures are all listed", 15, 0, 16, "f14.xml: bad"},
        {"sixteen leave one out", 16, 0, 17, "and 1 more"},
        {"sixty", 60, 0, 17, "and 45 more"},
        {"shared CSVs count as lines", 14, 3, 17, "and 2 more"},
        {"shared CSVs alone", 0, 20, 16, "and 5 more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BatchReport report = reportOf(c.failures, c.shared);
        const std::string text = FailureSummaryShortText(report);
        const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
        EXPECT_EQ(lines, c.lines) << text;
        EXPECT_EQ(text.substr(text.rfind('\n') + 1), c.last);
        EXPECT_EQ(FailureSummaryText(report).substr(0, text.rfind('\n')), text.substr(0, text.rfind('\n')));
    }
    EXPECT_THAT(FailureSummaryShortText(reportOf(16, 0)), HasSubstr("\nf14.xml: bad\nand 1 more"));
    EXPECT_EQ(FailureSummaryShortText(reportOf(15, 0)), FailureSummaryText(reportOf(15, 0)));
    EXPECT_EQ(FailureSummaryShortText(BatchReport{}), "");
}

// Fifteen long paths, each wrapped into three lines, made a box taller than a laptop's screen.
TEST(FailureSummaryThatFits, ListsFewerLinesWhenTheyWouldTakeMoreThanHalfTheScreen) {
    BatchReport report;
    // in folders of their own, so that each line holds its whole path
    for (int i = 0; i < 60; ++i) report.failures.push_back({"/d" + std::to_string(i) + "/f.xml", "bad"});
    // 20 pixels a line of text; a line of 14 bytes or more ("/d0/f.xml: bad") wraps into `wraps`
    // lines, "and N more" does not
    auto heightOf = [](int wraps) {
        return [wraps](const std::string& text) {
            int height = 0;
            std::size_t start = 0;
            for (std::size_t end = 0; end != std::string::npos; start = end + 1) {
                end = text.find('\n', start);
                const std::size_t length = (end == std::string::npos ? text.size() : end) - start;
                height += 20 * (length >= 14 ? wraps : 1);
            }
            return height;
        };
    };
    struct Case {
        const char* name;
        int areaHeight;
        int wraps;
        const char* last;  // "and N more": 60 less the failures listed
    };
    const Case cases[] = {
        // the first and the 15 listed lines wrap, "and 45 more" does not: 16 * 20 + 20 <= 680 / 2
        {"one line each: all fifteen", 680, 1, "and 45 more"},
        // 3 * 20 * (1 + n) + 20 <= 768 / 2 gives n = 5
        {"three lines each on a laptop", 768, 3, "and 55 more"},
        {"never fewer than one", 100, 3, "and 59 more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = FailureSummaryThatFits(report, c.areaHeight, heightOf(c.wraps));
        EXPECT_EQ(text.substr(text.rfind('\n') + 1), c.last) << text;
        // "and N more"
        EXPECT_EQ(text, FailureSummaryShortText(report, 60 - std::stoul(std::string(c.last).substr(4))));
    }
    // nothing cut from a summary that fits whole
    BatchReport two;
    two.failures = {{"/d/a.xml", "bad"}, {"/d/b.xml", "bad"}};
    EXPECT_EQ(FailureSummaryThatFits(two, 768, heightOf(3)), FailureSummaryText(two));
}

// An archive with nothing to convert is a failure the summary names, not a batch that went well.
TEST(DialogBatch, AnArchiveWithoutADemMemberFails) {
    TempDir dir;
    WriteFile(dir.File("docs.zip"), testing::MakeZip({{"readme.txt", "text"}}));
    FrontEnd front;
    const BatchReport report = RunToTheEnd(front, Inputs({dir.File("docs.zip")}));
    EXPECT_EQ(report.converted, 0u);
    EXPECT_EQ(FailureSummaryText(report), "1 file in " + dir.path().substr(0, dir.path().size() - 1) +
                                              " was not converted:\ndocs.zip: no DEM member in this archive");
}

// The settings file is read once for the whole batch: changed or removed while the batch runs,
// the later files still get the zone as the batch began with it. A latitude/longitude batch
// does not read it at all, so a missing file does not fail it.
TEST(DialogBatch, TheSettingsFileIsReadOnceForTheBatch) {
    TempDir dir;
    const std::string tile = testing::TwoCellTile("1");
    for (const char* name : {"a.xml", "b.xml", "c.xml", "d.xml"}) WriteFile(dir.File(name), tile);
    WriteFile(dir.File("quorlin.ini"), kZone9Settings);
    ASSERT_TRUE(ConvertDemFile(dir.File("a.xml"), dir.File("expected.csv"), dir.File("quorlin.ini"), 9, 0).ok());
    const std::string expected = testing::ReadFile(dir.File("expected.csv"));

    BatchOptions options = Inputs({dir.File("a.xml"), dir.File("b.xml"), dir.File("c.xml"), dir.File("d.xml")});
    options.settingsPath = dir.File("quorlin.ini");
    options.zone = 9;
    std::mutex mutex;
    FrontEnd front;
    // each change is made just before the file's own conversion, on its worker
    const BatchReport report = RunToTheEnd(front, options, [&](const BatchFile&, std::size_t index, std::size_t) {
        const std::lock_guard<std::mutex> lock(mutex);
        // another origin for zone 9, then no zone 9, then no file at all
        if (index == 1) WriteFile(dir.File("quorlin.ini"), "[coordinate]\n9=140,0,0, 35,0,0\n[constant]\nradius=1\n");
        if (index == 2) WriteFile(dir.File("quorlin.ini"), "[constant]\n");
        if (index == 3) std::filesystem::remove(dir.File("quorlin.ini"));
    });
    EXPECT_THAT(report.failures, IsEmpty());
    EXPECT_EQ(report.converted, 4u);
    for (const char* csv : {"a.csv", "b.csv", "c.csv", "d.csv"}) {
        SCOPED_TRACE(csv);
        EXPECT_EQ(testing::ReadFile(dir.File(csv)), expected);
    }

    // without a settings file: latitude/longitude converts, a zone fails the batch once, naming
    // the settings file, before any file is converted
    std::filesystem::remove(dir.File("quorlin.ini"));
    BatchOptions bl = options;
    bl.zone = 0;
    const BatchReport blReport = RunToTheEnd(front, bl);
    EXPECT_THAT(blReport.failures, IsEmpty());
    EXPECT_EQ(blReport.converted, 4u);
    const BatchReport zoneReport = RunToTheEnd(front, options);
    ASSERT_EQ(zoneReport.failures.size(), 1u);
    EXPECT_EQ(zoneReport.failures[0].inputPath, dir.File("quorlin.ini"));
    EXPECT_THAT(
        zoneReport.failures[0].reason,
        ::testing::StartsWith("settings file for zone " + std::to_string(options.zone) + ": cannot open for reading"));
    EXPECT_EQ(zoneReport.converted, 0u);
    EXPECT_EQ(zoneReport.fileCount, 4u);
}

TEST(ProgressBarPosition, TheShareOfTheBytesRoundedDownAndFullOnlyAtTheEnd) {
    struct Case {
        const char* name;
        BatchProgress progress;
        int position;
    };
    const Case cases[] = {
        {"nothing read yet", {0, 2, 0, 4000}, 0},
        {"half the bytes", {1, 2, 2000, 4000}, 500},
        {"all but a byte of many gigabytes is not yet full", {0, 1, 9'999'999'999ull, 10'000'000'000ull}, 999},
        {"everything", {2, 2, 4000, 4000}, kProgressBarSteps},
        {"an empty batch is done", {0, 0, 0, 0}, kProgressBarSteps},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProgressBarPosition(c.progress), c.position);
    }
    EXPECT_EQ(ProgressBarText({1, 3, 0, 0}), "1 / 3");
}

// The bar of a batch of one large tile and two small ones moves while the large one is read,
// never goes back, weighs each file by its bytes, and goes on past a file gone by its turn. The
// small ones are held until the large one is done, so that only its reading moves the bar first.
TEST(DialogBatch, ProgressMovesInsideALargeFileAndNeverBack) {
    TempDir dir;
    testing::TileSpec shape;
    shape.high = "299 299";
    std::vector<std::string> values;
    for (int i = 0; i < 300 * 300; ++i) values.push_back(std::to_string(i % 977) + ".5");
    const std::string large = testing::GmlTile(shape, testing::Tuples(values));
    WriteFile(dir.File("large.xml"), large);
    WriteFile(dir.File("b.xml"), testing::TwoCellTile("2"));
    WriteFile(dir.File("missing-later.xml"), testing::TwoCellTile("3"));
    const std::uint64_t small = testing::TwoCellTile("2").size();

    DialogBatch batch;
    testing::FileGate gate(false);
    const BatchFileStarted held = gate.Observer();
    std::mutex mutex;
    std::vector<BatchProgress> seen;
    std::promise<void> ended;
    DialogBatch::Events events;
    events.fileStarted = [&, held](const BatchFile& file, std::size_t index, std::size_t count) {
        if (file.label == "large") return;
        held(file, index, count);
        // a file gone since the batch was planned fails, and the bar goes on past it
        if (file.label == "missing-later") std::filesystem::remove(dir.File("missing-later.xml"));
    };
    // every move taken at once, as a front end with nothing else to do takes it
    events.progressed = [&] {
        const std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(batch.TakeProgress());
        if (seen.back().filesDone > 0) gate.Open();
    };
    events.ended = [&] { ended.set_value(); };
    const BatchOptions options = Inputs({dir.File("large.xml"), dir.File("b.xml"), dir.File("missing-later.xml")});
    ASSERT_TRUE(batch.Start(options, std::move(events)).ok());
    ended.get_future().wait();
    const BatchReport report = batch.Finish();
    EXPECT_EQ(report.converted, 2u);
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].inputPath, dir.File("missing-later.xml"));
    ASSERT_FALSE(seen.empty());
    const std::uint64_t total = large.size() + 2 * small;
    std::size_t insideTheLargeFile = 0;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE("report " + std::to_string(i));
        EXPECT_EQ(seen[i].totalBytes, total);
        EXPECT_EQ(seen[i].fileCount, 3u);
        EXPECT_LE(seen[i].doneBytes, total);
        if (i > 0) {
            EXPECT_GE(seen[i].doneBytes, seen[i - 1].doneBytes);
        }
        if (seen[i].filesDone == 0 && seen[i].doneBytes > 0 && seen[i].doneBytes < large.size()) ++insideTheLargeFile;
    }
    // 1.6 MB read in blocks of 256 KiB
    EXPECT_GE(insideTheLargeFile, 4u);
    EXPECT_EQ(seen.back().doneBytes, total);
    EXPECT_EQ(seen.back().filesDone, 3u);
}

// Once every tile of a mosaic is read, its writing is what the dialog waits for: the label
// names the mosaic being written, and the bar, which reading alone no longer fills, moves
// with the writing to its end.
TEST(DialogBatch, AMosaicsWritingIsShownInTheLabelAndMovesTheBar) {
    TempDir dir;
    WriteFile(dir.File("a.xml"), testing::TwoCellTile("1"));
    WriteFile(dir.File("b.xml"), testing::TwoCellTile("2"));
    BatchOptions options = Inputs({dir.File("a.xml"), dir.File("b.xml")});
    options.format = OutputFormat::GeoTiff;
    options.mergePath = dir.File("m.tif");
    DialogBatch batch;
    std::mutex mutex;
    std::vector<std::string> labels;
    std::vector<BatchProgress> seen;
    std::promise<void> ended;
    DialogBatch::Events events;
    events.fileStarted = [&](const BatchFile& file, std::size_t, std::size_t) {
        const std::lock_guard<std::mutex> lock(mutex);
        labels.push_back(file.label);
    };
    events.progressed = [&] {
        const std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(batch.TakeProgress());
    };
    events.ended = [&] { ended.set_value(); };
    ASSERT_TRUE(batch.Start(options, std::move(events)).ok());
    ended.get_future().wait();
    const BatchReport report = batch.Finish();
    if (!report.failures.empty() && report.failures[0].inputPath.empty()) {
        GTEST_SKIP() << "no raster output in this build: " << report.failures[0].reason;
    }
    ASSERT_EQ(report.converted, 2u) << (report.failures.empty() ? "" : report.failures[0].reason);
    EXPECT_THAT(labels, ::testing::Contains("writing m.tif"));
    EXPECT_EQ(labels.back(), "writing m.tif");
    // every file read, the bar short of its end until the writing is done
    bool writing = false;
    for (const BatchProgress& p : seen) {
        writing = writing || (p.filesDone == p.fileCount && ProgressBarPosition(p) < kProgressBarSteps &&
                              ProgressBarPosition(p) > 0);
    }
    EXPECT_TRUE(writing);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(ProgressBarPosition(seen.back()), kProgressBarSteps);
}

TEST(DialogBatch, ALifeFromStartToEndAndASecondBatchAfterIt) {
    TempDir dir;
    WriteFile(dir.File("a.xml"), testing::TwoCellTile("1"));
    WriteFile(dir.File("bad.xml"), "not a tile\r\n");
    WriteFile(dir.File("c.xml"), testing::TwoCellTile("3"));
    FrontEnd front;
    ASSERT_TRUE(front.Run(Inputs({dir.File("a.xml"), dir.File("bad.xml")})).ok());
    EXPECT_TRUE(front.batch().Running());
    // one batch at a time: a second waits for the first to end
    EXPECT_THAT(front.Run(Inputs({dir.File("c.xml")})).reason(), HasSubstr("already running"));
    const BatchReport report = front.WaitForTheEnd();
    EXPECT_FALSE(front.batch().Running());
    const std::vector<std::string> messages = front.Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_THAT(std::vector<std::string>(messages.begin(), messages.end() - 1),
                ::testing::UnorderedElementsAre("file a 0/2", "file bad 1/2"));
    EXPECT_EQ(messages.back(), "ended");
    EXPECT_EQ(FailureSummaryText(report), "1 file in " + dir.path().substr(0, dir.path().size() - 1) +
                                              " was not converted:\nbad.xml: " + kNotADemReason);
    ASSERT_TRUE(front.Run(Inputs({dir.File("c.xml")})).ok());
    EXPECT_EQ(front.WaitForTheEnd().converted, 1u);
    EXPECT_EQ(testing::ReadFile(dir.File("a.csv")), testing::TwoCellCsv("1.00"));
    EXPECT_EQ(testing::ReadFile(dir.File("c.csv")), testing::TwoCellCsv("3.00"));
    EXPECT_EQ(testing::ListFolder(dir.path()), "a.csv a.xml bad.xml c.csv c.xml");
}

// The names of the files a batch leaves in `dir`: the inputs, with the CSV of each told file.
std::string FolderAfter(const std::vector<std::string>& inputNames, const std::vector<std::string>& toldLabels) {
    std::vector<std::string> names = inputNames;
    for (const std::string& label : toldLabels) names.push_back(label + ".csv");
    std::sort(names.begin(), names.end());
    std::string listing;
    for (const std::string& name : names) listing += (listing.empty() ? "" : " ") + name;
    return listing;
}

// A close during the batch asks it to stop: the files in flight are finished, each CSV whole,
// and no other file begins. Two more files than the dialogs have workers, every worker held on
// its file when the window is closed, so that two wait for a worker.
TEST(DialogBatch, ACloseDuringTheBatchLetsTheFilesInFlightFinishAndBeginsNoOther) {
    TempDir dir;
    const std::size_t jobs = DefaultJobCount();
    std::vector<std::string> names;
    std::vector<std::string> inputs;
    for (std::size_t i = 0; i < jobs + 2; ++i) {
        names.push_back("f" + std::to_string(i) + ".xml");
        inputs.push_back(dir.File(names.back()));
        WriteFile(inputs.back(), testing::TwoCellTile("1"));
    }
    FrontEnd front;
    testing::FileGate gate(false);
    ASSERT_TRUE(front.Run(Inputs(inputs), gate.Observer()).ok());
    ASSERT_TRUE(gate.WaitForFiles(jobs));
    front.Close();
    EXPECT_TRUE(front.batch().StopRequested());
    EXPECT_TRUE(front.batch().Running());  // the files in flight are finished first
    gate.Open();
    const BatchReport report = front.WaitForTheEnd();
    EXPECT_EQ(gate.Count(), jobs) << "no file begins after the stop";
    EXPECT_TRUE(report.stopped);
    EXPECT_EQ(report.fileCount, jobs);
    EXPECT_EQ(report.converted, jobs);
    EXPECT_EQ(report.notConverted, 2u);
    EXPECT_THAT(report.failures, IsEmpty());
    EXPECT_EQ(front.Messages().size(), jobs + 1);
    EXPECT_EQ(front.Messages().back(), "ended");
    for (const std::string& label : gate.Labels()) {
        EXPECT_EQ(testing::ReadFile(dir.File(label + ".csv")), testing::TwoCellCsv("1.00")) << label;
    }
    EXPECT_EQ(testing::ListFolder(dir.path()), FolderAfter(names, gate.Labels()));
}

// A stop asked for while a 3000 x 2000 tile is being read, as a front end asks for it when the
// bar has moved: the tile is finished, its CSV whole, as are the small files held in flight on
// the other workers; the two files after them are not begun, and no temporary file is left.
TEST(DialogBatch, AStopWhileALargeTileIsInFlightEndsTheBatchAfterIt) {
    TempDir dir;
    const std::uint64_t size = testing::WriteLargeGmlTile(dir.File("large.xml"), 3000, 2000);
    const std::size_t jobs = DefaultJobCount();
    std::vector<std::string> names{"large.xml"};
    std::vector<std::string> inputs{dir.File("large.xml")};
    for (std::size_t i = 1; i <= jobs + 1; ++i) {
        names.push_back("s" + std::to_string(i) + ".xml");
        inputs.push_back(dir.File(names.back()));
        WriteFile(inputs.back(), testing::TwoCellTile("2"));
    }

    DialogBatch batch;
    testing::FileGate gate(false);
    const BatchFileStarted held = gate.Observer();
    std::mutex mutex;
    std::condition_variable told;
    bool progressed = false;
    bool ended = false;
    DialogBatch::Events events;
    events.fileStarted = [held](const BatchFile& file, std::size_t index, std::size_t count) {
        if (file.label != "large") held(file, index, count);
    };
    events.progressed = [&] {
        const std::lock_guard<std::mutex> lock(mutex);
        progressed = true;
        told.notify_all();
    };
    events.ended = [&] {
        const std::lock_guard<std::mutex> lock(mutex);
        ended = true;
        told.notify_all();
    };
    ASSERT_TRUE(batch.Start(Inputs(inputs), std::move(events)).ok());
    ASSERT_TRUE(gate.WaitForFiles(jobs - 1)) << "every other worker holds a small file";
    // the front end's thread: takes the progress as it is told, until the large tile is partly read
    BatchProgress inFlight;
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!ended) {
            told.wait(lock, [&] { return progressed || ended; });
            if (!progressed) break;
            progressed = false;
            lock.unlock();
            inFlight = batch.TakeProgress();
            lock.lock();
            if (inFlight.filesDone == 0 && inFlight.doneBytes > 0) break;
        }
    }
    batch.RequestStop();
    gate.Open();
    ASSERT_EQ(inFlight.filesDone, 0u) << "the stop comes while the large tile is read";
    ASSERT_GT(inFlight.doneBytes, 0u);
    ASSERT_LT(inFlight.doneBytes, size);
    {
        std::unique_lock<std::mutex> lock(mutex);
        told.wait(lock, [&] { return ended; });
    }
    const BatchReport report = batch.Finish();
    EXPECT_TRUE(report.stopped);
    EXPECT_EQ(report.converted, jobs);
    EXPECT_EQ(report.notConverted, 2u);
    EXPECT_THAT(report.failures, IsEmpty());
    EXPECT_EQ(gate.Count(), jobs - 1);
    char last = 0;
    EXPECT_EQ(testing::CountLineFeeds(dir.File("large.csv"), last), 3000u * 2000u);
    EXPECT_EQ(last, '\n');
    std::vector<std::string> done = gate.Labels();
    done.push_back("large");
    EXPECT_EQ(testing::ListFolder(dir.path()), FolderAfter(names, done));
}

// A folder dropped, or given on the command line, is kept whatever its name; a name that is
// neither a DEM file, an archive nor a folder is not.
TEST(KeepDroppedPaths, AFolderIsKeptWhateverItsName) {
    TempDir dir;
    std::filesystem::create_directories(dir.File("ダウンロード"));
    EXPECT_THAT(KeepDroppedPaths(
                    {dir.File("a.xml"), dir.File("ダウンロード"), dir.File("notes"), dir.File("ダウンロード") + "/"}),
                ElementsAre(dir.File("a.xml"), dir.File("ダウンロード"), dir.File("ダウンロード") + "/"));
}

// The list keeps its items, the keys the batch reads the zone from; only what the dropped-down
// list shows, and the tip, tell the region.
TEST(CoordinateItemShown, TheRegionBesideEachZoneAndWhatBlIs) {
    struct Case {
        const char* item;
        const char* shown;
        const char* tip;
    };
    const Case cases[] = {
        {"BL", "BL (緯度経度)", "緯度経度（度）で出力します"},
        {"1", "1 (長崎県など)", "平面直角座標系 第1系（長崎県など）"},
        {"9", "9 (東京都など)", "平面直角座標系 第9系（東京都など）"},
        {"11", "11 (北海道・小樽など)", "平面直角座標系 第11系（北海道・小樽など）"},
        {"18", "18 (東京都・沖ノ鳥島)", "平面直角座標系 第18系（東京都・沖ノ鳥島）"},
        {"19", "19 (東京都・南鳥島)", "平面直角座標系 第19系（東京都・南鳥島）"},
        // names no zone the batch reads: as it is, without a tip
        {"20", "20", ""},
        {"0", "0", ""},
        {"zone", "zone", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CoordinateItemShown(c.item), c.shown) << c.item;
        EXPECT_EQ(CoordinateItemTip(c.item), c.tip) << c.item;
        // the shown text still names the zone of the item
        EXPECT_EQ(ZoneFromListText(CoordinateItemShown(c.item)), ZoneFromListText(c.item)) << c.item;
    }
}

// The label of the file in flight, and the one once a stop is asked for, on one line of the
// label: a real GSI name loses characters from its middle, its end kept.
TEST(StoppingLabel, ShortensTheNameInItsMiddleUntilItFits) {
    const std::string gsi = "FG-GML-5339-45-10-DEM5A-20161001";
    const auto within = [](std::size_t points) {
        return [points](const std::string& text) {
            std::size_t count = 0;
            for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
            return count <= points;
        };
    };
    struct Case {
        const char* name;
        LabelFits fits;
        std::string stopping;
        std::string current;
    };
    const Case cases[] = {
        {"no measure", {}, "stopping after " + gsi, gsi},
        {"room for all", within(100), "stopping after " + gsi, gsi},
        {"room for 30", within(30), "stopping after FG-G…A-20161001", "FG-GML-53…45-10-DEM5A-20161001"},
        {"room for nothing", within(3), "stopping after …", "…01"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StoppingLabel(gsi, c.fits), c.stopping) << c.name;
        EXPECT_EQ(CurrentFileLabel(gsi, c.fits), c.current) << c.name;
    }
}

// What the label says after a batch: how many files, their cells, where the output went.
TEST(BatchDoneText, FilesCellsAndWhereTheOutputWent) {
    struct Case {
        const char* name;
        std::size_t converted;
        std::uint64_t cells;
        std::string place;
        LabelFits fits;
        std::string text;
    };
    const Case cases[] = {
        {"nothing converted", 0, 0, "/out", {}, ""},
        {"one file beside its input", 1, 2, "", {}, "1 file converted, 2 cells, beside its input."},
        {"several folders", 3, 2250000, "", {}, "3 files converted, 2,250,000 cells, each beside its input."},
        {"one folder", 2, 4, "/home/u/dem", {}, "2 files converted, 4 cells. Output: /home/u/dem"},
        {"a merged file", 2, 4, "/home/u/all.csv", {}, "2 files converted, 4 cells. Output: /home/u/all.csv"},
        {"a place too long for the label", 2, 4, "/home/u/ダウンロード/dem",
         [](const std::string& t) { return t.size() <= 40; }, "2 files converted, 4 cells. Output: …m"},
        {"a control character", 1, 1, "/d/a\nb", {}, "1 file converted, 1 cells. Output: /d/a\\x0ab"},
    };
    for (const Case& c : cases) {
        BatchReport report;
        report.converted = report.fileCount = c.converted;
        report.cells = c.cells;
        report.outputPlace = c.place;
        EXPECT_EQ(BatchDoneText(report, c.fits), c.text) << c.name;
    }
}

// The report of a real batch holds the cells written and where they went: the one folder of
// all outputs, or none when they went beside inputs in several folders, or the merged file.
TEST(DialogBatch, TheReportSaysTheCellsAndWhereTheOutputWent) {
    TempDir dir;
    std::filesystem::create_directories(dir.File("a"));
    std::filesystem::create_directories(dir.File("b"));
    WriteFile(dir.File("a/one.xml"), testing::TwoCellTile("1"));
    WriteFile(dir.File("a/two.xml"), testing::TwoCellTile("2"));
    WriteFile(dir.File("b/three.xml"), testing::TwoCellTile("3"));
    std::filesystem::create_directories(dir.File("c/sub"));
    WriteFile(dir.File("c/four.xml"), testing::TwoCellTile("4"));
    WriteFile(dir.File("c/sub/five.xml"), testing::TwoCellTile("5"));
    struct Case {
        const char* name;
        std::vector<std::string> inputs;
        std::string outputDir;
        std::string merge;
        std::string place;
    };
    const Case cases[] = {
        {"one folder", {dir.File("a/one.xml"), dir.File("a/two.xml"), dir.File("missing.xml")}, "", "", dir.File("a")},
        {"two folders", {dir.File("a/one.xml"), dir.File("b/three.xml")}, "", "", ""},
        {"a folder and the one below it", {dir.File("c")}, "", "", ""},
        {"a chosen folder", {dir.File("a/one.xml"), dir.File("b/three.xml")}, dir.File("out"), "", dir.File("out")},
        {"a merged file",
         {dir.File("a/one.xml"), dir.File("b/three.xml")},
         "",
         dir.File("all.csv"),
         dir.File("all.csv")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(dir.File("out"));
        BatchOptions options = Inputs(c.inputs);
        options.outputDir = c.outputDir;
        options.mergePath = c.merge;
        FrontEnd front;
        const BatchReport report = RunToTheEnd(front, options);
        EXPECT_EQ(report.converted, 2u);
        EXPECT_EQ(report.cells, 4u);
        EXPECT_EQ(report.outputPlace, c.place);
    }
}

// The failure summary says the folder that holds every failed file once, in its first line,
// and each file below it; a stop says first how many files it left out.
TEST(FailureSummaryText, PathsBelowTheirCommonFolderAndTheFilesAStopLeftOut) {
    struct Case {
        const char* name;
        std::vector<BatchFailure> failures;
        std::size_t leftOut;
        std::string text;
    };
    const Case cases[] = {
        {"one folder",
         {{"/home/u/dl/FG-1.xml", "bad"}, {"/home/u/dl/FG-2.xml", "worse"}},
         0,
         "2 files in /home/u/dl were not converted:\nFG-1.xml: bad\nFG-2.xml: worse"},
        {"one file", {{"/home/u/dl/FG-1.xml", "bad"}}, 0, "1 file in /home/u/dl was not converted:\nFG-1.xml: bad"},
        {"folders below the common one",
         {{"/home/u/dl/5339/a.xml", "bad"}, {"/home/u/dl/5340/b.xml", "bad"}, {"/home/u/dl/c.zip!m/d.xml", "bad"}},
         0,
         "3 files in /home/u/dl were not converted:\n5339/a.xml: bad\n5340/b.xml: bad\nc.zip!m/d.xml: bad"},
        {"a folder that begins alike is not common",
         {{"/home/u/dl1/a.xml", "bad"}, {"/home/u/dl2/b.xml", "bad"}},
         0,
         "2 files in /home/u were not converted:\ndl1/a.xml: bad\ndl2/b.xml: bad"},
        {"only the root in common",
         {{"/a/x.xml", "bad"}, {"/b/y.xml", "bad"}},
         0,
         "2 files were not converted:\n/a/x.xml: bad\n/b/y.xml: bad"},
        {"a refusal names no file",
         {{"/d/x.xml", "bad"}, {"", "refused"}},
         0,
         "2 files in /d were not converted:\nx.xml: bad\n: refused"},
        {"a stop alone", {}, 3, "interrupted: 3 files left unconverted"},
        {"a stop and a failure",
         {{"/d/e/x.xml", "bad"}},
         1,
         "interrupted: 1 file left unconverted\n1 file in /d/e was not converted:\nx.xml: bad"},
    };
    for (const Case& c : cases) {
        BatchReport report;
        report.failures = c.failures;
        report.stopped = c.leftOut > 0;
        report.notConverted = c.leftOut;
        EXPECT_EQ(FailureSummaryText(report), c.text) << c.name;
    }
}

}  // namespace
}  // namespace quorlin
