#include "app/dialog_core.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "convert/converter.h"
#include "tests/support/dem_tiles.h"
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

struct ConverterCall {
    std::string input, output, settings;
    std::int32_t zone, skip;
    bool operator==(const ConverterCall&) const = default;
};

TEST(RunConversionBatch, EveryFileInOrderWithTheSameChoicesAndItsLabelFirst) {
    std::vector<std::string> events;
    std::vector<ConverterCall> calls;
    const FileConverter convert = [&](const std::string& input, const std::string& output, const std::string& settings,
                                      std::int32_t zone, std::int32_t skip) {
        calls.push_back({input, output, settings, zone, skip});
        events.push_back("convert " + input);
        if (input.find("bad") != std::string::npos) return Status::Failure("header has no grid limits");
        return Status::Success();
    };
    const BatchFileStarted started = [&](const BatchFile& file, std::size_t index, std::size_t count) {
        events.push_back("label " + file.label + " " + std::to_string(index) + "/" + std::to_string(count));
    };
    BatchRequest request;
    request.inputPaths = {"/dem/a.tile.xml", "/dem.v2/bad.xml", "/dem/c"};
    request.settingsPath = "/opt/q/quorlin.ini";
    request.zone = 9;
    request.skipCount = 3;
    const BatchReport report = RunConversionBatch(request, started, convert);

    EXPECT_THAT(events, ElementsAre("label a 0/3", "convert /dem/a.tile.xml", "label bad 1/3",
                                    "convert /dem.v2/bad.xml", "label c 2/3", "convert /dem/c"));
    EXPECT_THAT(calls, ElementsAre(ConverterCall{"/dem/a.tile.xml", "/dem/a.csv", "/opt/q/quorlin.ini", 9, 3},
                                   ConverterCall{"/dem.v2/bad.xml", "/dem.v2/bad.csv", "/opt/q/quorlin.ini", 9, 3},
                                   ConverterCall{"/dem/c", "/dem/c.csv", "/opt/q/quorlin.ini", 9, 3}));
    EXPECT_EQ(report.fileCount, 3u);
    EXPECT_EQ(report.converted, 2u);
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].inputPath, "/dem.v2/bad.xml");
    EXPECT_EQ(report.failures[0].reason, "header has no grid limits");
    EXPECT_EQ(FailureSummaryText(report), "1 file was not converted:\n/dem.v2/bad.xml: header has no grid limits");
}

// A name is the file's own when it is converted, and shown with its control characters as
// \xNN in the label and in the summary, where a line feed would forge a line of its own.
TEST(RunConversionBatch, ControlCharactersOfNamesAreShownAsHex) {
    std::vector<std::string> inputs;
    std::vector<std::string> labels;
    const FileConverter convert = [&](const std::string& input, const std::string&, const std::string&, std::int32_t,
                                      std::int32_t) {
        inputs.push_back(input);
        return Status::Failure("cannot open for reading: No such file or directory");
    };
    const BatchFileStarted started = [&](const BatchFile& file, std::size_t, std::size_t) {
        labels.push_back(file.label);
    };
    BatchRequest request;
    request.inputPaths = {"/dem/a\n2 files converted\x1b]0;t\x07.xml"};
    const BatchReport report = RunConversionBatch(request, started, convert);
    EXPECT_THAT(inputs, ElementsAre("/dem/a\n2 files converted\x1b]0;t\x07.xml"));
    EXPECT_THAT(labels, ElementsAre("a\\x0a2 files converted\\x1b]0;t\\x07"));
    EXPECT_EQ(FailureSummaryText(report),
              "1 file was not converted:\n/dem/a\\x0a2 files converted\\x1b]0;t\\x07.xml: "
              "cannot open for reading: No such file or directory");
}

TEST(RunConversionBatch, EmptyListConvertsNothing) {
    int calls = 0;
    const BatchReport report = RunConversionBatch(
        BatchRequest{}, [&](const BatchFile&, std::size_t, std::size_t) { ++calls; },
        [&](const std::string&, const std::string&, const std::string&, std::int32_t, std::int32_t) {
            ++calls;
            return Status::Success();
        });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(report.fileCount, 0u);
    EXPECT_THAT(report.failures, IsEmpty());
    EXPECT_EQ(FailureSummaryText(report), "");
}

TEST(RunConversionBatch, RealConverterReportsEachUnreadableFileWithItsReason) {
    TempDir dir;
    BatchRequest request;
    request.inputPaths = {dir.File("missing1.xml"), dir.File("missing2.xml")};
    const BatchReport report = RunConversionBatch(request);
    ASSERT_EQ(report.failures.size(), 2u);
    EXPECT_EQ(report.converted, 0u);
    const std::string summary = FailureSummaryText(report);
    EXPECT_THAT(summary, ::testing::StartsWith("2 files were not converted:\n"));
    EXPECT_THAT(summary, HasSubstr(dir.File("missing1.xml") + ": "));
    EXPECT_THAT(summary, HasSubstr(dir.File("missing2.xml") + ": "));
    EXPECT_THAT(report.failures[1].reason, HasSubstr("No such file"));
    EXPECT_FALSE(testing::FileExists(dir.File("missing1.csv")));
}

// As the dialogs run it: the batch with the real converter on a worker thread of its own, its
// progress handed to the waiting "dialog" thread through a queue, the report at the end. A tile
// larger than the line reader's buffer takes the walk's helper threads, an archive's members
// the read-ahead thread; the CSVs are those of a conversion on one thread.
TEST(RunConversionBatch, OnAWorkerThreadAsTheDialogsRunIt) {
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

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> events;
    bool finished = false;
    BatchReport report;
    BatchRequest request;
    request.inputPaths = {dir.File("big.xml"), dir.File("dl.zip")};
    std::thread worker([&, request] {
        BatchReport done =
            RunConversionBatch(request, [&](const BatchFile& file, std::size_t index, std::size_t count) {
                const std::lock_guard<std::mutex> lock(mutex);
                events.push_back(file.label + " " + std::to_string(index) + "/" + std::to_string(count));
                changed.notify_one();
            });
        const std::lock_guard<std::mutex> lock(mutex);
        report = std::move(done);
        finished = true;
        changed.notify_one();
    });
    std::vector<std::string> shown;
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return finished || !events.empty(); });
            while (!events.empty()) {
                shown.push_back(events.front());
                events.pop_front();
            }
            if (finished) break;
        }
    }
    worker.join();
    EXPECT_THAT(shown, ElementsAre("big 0/3", "m1 1/3", "m2 2/3"));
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
TEST(RunConversionBatch, ArchiveMembersAreCountedFromTheStart) {
    TempDir dir;
    const std::string tile = testing::TwoCellTile("1");
    WriteFile(dir.File("dl.zip"), testing::MakeZip({
                                      {"x/m1.tile.xml", tile},
                                      {"inner.zip", testing::MakeZip({{"m3.xml", "not a tile"}})},
                                      {"broken.zip", "no archive"},
                                      {"m2.XML", tile},
                                  }));
    WriteFile(dir.File("plain.xml"), tile);
    std::vector<std::string> events;
    const BatchFileStarted started = [&](const BatchFile& file, std::size_t index, std::size_t count) {
        events.push_back(file.label + " " + std::to_string(index) + "/" + std::to_string(count));
    };
    BatchRequest request;
    request.inputPaths = {dir.File("plain.xml"), dir.File("dl.zip"), dir.File("missing.zip")};
    const BatchReport report = RunConversionBatch(request, started);
    EXPECT_THAT(events, ElementsAre("plain 0/6", "m1 1/6", "m3 2/6", "m2 4/6"));
    EXPECT_EQ(report.fileCount, 6u);
    EXPECT_EQ(report.converted, 3u);
    EXPECT_FALSE(report.stopped);
    ASSERT_EQ(report.failures.size(), 3u);
    EXPECT_EQ(report.failures[0].inputPath, dir.File("dl.zip") + "!inner.zip!m3.xml");
    EXPECT_THAT(report.failures[0].reason, HasSubstr("not a DEM file"));
    EXPECT_EQ(report.failures[1].inputPath, dir.File("dl.zip") + "!broken.zip");
    EXPECT_EQ(report.failures[2].inputPath, dir.File("missing.zip"));
    EXPECT_EQ(testing::ReadFile(dir.File("m1.csv")), testing::ReadFile(dir.File("m2.csv")));
    EXPECT_EQ(testing::ReadFile(dir.File("m1.csv")), testing::ReadFile(dir.File("plain.csv")));
    EXPECT_THAT(testing::ReadFile(dir.File("m1.csv")), HasSubstr(",1.00\r\n"));
}

// Two inputs that write one CSV are no failure, but the summary says which one was kept.
TEST(RunConversionBatch, TheSummaryNamesInputsThatWriteOneCsv) {
    BatchRequest request;
    request.inputPaths = {"/dem/tile.a.xml", "/dem/tile.b.xml", "/dem/bad.xml"};
    const BatchReport report = RunConversionBatch(
        request, {}, [](const std::string& input, const std::string&, const std::string&, std::int32_t, std::int32_t) {
            return input == "/dem/bad.xml" ? Status::Failure("not a DEM file") : Status::Success();
        });
    EXPECT_EQ(FailureSummaryText(report),
              "1 file was not converted:\n/dem/bad.xml: not a DEM file\n"
              "/dem/tile.a.xml and /dem/tile.b.xml both write /dem/tile.csv; the later one is kept");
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
        {"fifteen failures are all listed", 15, 0, 16, "/d/f14.xml: bad"},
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
    EXPECT_THAT(FailureSummaryShortText(reportOf(16, 0)), HasSubstr("/d/f14.xml: bad\nand 1 more"));
    EXPECT_EQ(FailureSummaryShortText(reportOf(15, 0)), FailureSummaryText(reportOf(15, 0)));
    EXPECT_EQ(FailureSummaryShortText(BatchReport{}), "");
}

// Fifteen long paths, each wrapped into three lines, made a box taller than a laptop's screen.
TEST(FailureSummaryThatFits, ListsFewerLinesWhenTheyWouldTakeMoreThanHalfTheScreen) {
    BatchReport report;
    for (int i = 0; i < 60; ++i) report.failures.push_back({"/d/f" + std::to_string(i) + ".xml", "bad"});
    // 20 pixels a line of text; a line of 14 bytes or more ("/d/f0.xml: bad") wraps into `wraps`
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
        EXPECT_EQ(text, FailureSummaryShortText(report, 60 - std::stoul(std::string(c.last).substr(7))));
    }
    // nothing cut from a summary that fits whole
    BatchReport two;
    two.failures = {{"/d/a.xml", "bad"}, {"/d/b.xml", "bad"}};
    EXPECT_EQ(FailureSummaryThatFits(two, 768, heightOf(3)), FailureSummaryText(two));
}

// An archive with nothing to convert is a failure the summary names, not a batch that went well.
TEST(RunConversionBatch, AnArchiveWithoutADemMemberFails) {
    TempDir dir;
    WriteFile(dir.File("docs.zip"), testing::MakeZip({{"readme.txt", "text"}}));
    BatchRequest request;
    request.inputPaths = {dir.File("docs.zip")};
    const BatchReport report = RunConversionBatch(request);
    EXPECT_EQ(report.converted, 0u);
    EXPECT_EQ(FailureSummaryText(report),
              "1 file was not converted:\n" + dir.File("docs.zip") + ": no DEM member in this archive");
}

// The settings file is read once for the whole batch: changed or removed while the batch runs,
// the later files still get the zone as the batch began with it. A latitude/longitude batch
// does not read it at all, so a missing file does not fail it.
TEST(RunConversionBatch, TheSettingsFileIsReadOnceForTheBatch) {
    TempDir dir;
    const std::string tile = testing::TwoCellTile("1");
    for (const char* name : {"a.xml", "b.xml", "c.xml", "d.xml"}) WriteFile(dir.File(name), tile);
    const std::string settings =
        "[coordinate]\n9=139,50,0, 36,0,0\n[constant]\n"
        "radius=6378137,6377397.155\nhenpei=298.257222101,299.152813\nm0=0.9999\n";
    WriteFile(dir.File("quorlin.ini"), settings);
    ASSERT_TRUE(ConvertDemFile(dir.File("a.xml"), dir.File("expected.csv"), dir.File("quorlin.ini"), 9, 0).ok());
    const std::string expected = testing::ReadFile(dir.File("expected.csv"));

    BatchRequest request;
    request.inputPaths = {dir.File("a.xml"), dir.File("b.xml"), dir.File("c.xml"), dir.File("d.xml")};
    request.settingsPath = dir.File("quorlin.ini");
    request.zone = 9;
    const BatchReport report = RunConversionBatch(request, [&](const BatchFile&, std::size_t index, std::size_t) {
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

    // without a settings file: latitude/longitude converts, a zone fails each file alike
    BatchRequest bl = request;
    bl.zone = 0;
    const BatchReport blReport = RunConversionBatch(bl);
    EXPECT_THAT(blReport.failures, IsEmpty());
    EXPECT_EQ(blReport.converted, 4u);
    const BatchReport zoneReport = RunConversionBatch(request);
    ASSERT_EQ(zoneReport.failures.size(), 4u);
    for (const BatchFailure& failure : zoneReport.failures) {
        EXPECT_THAT(failure.reason,
                    ::testing::StartsWith("settings file " + dir.File("quorlin.ini") + ": cannot open for reading"));
    }
}

// A stop request ends the batch after the file in flight: that file's CSV is whole, the later
// files are not converted, and the report says how many were left out.
TEST(RunConversionBatch, AStopRequestEndsTheBatchAfterTheFileInFlight) {
    TempDir dir;
    testing::TileSpec shape;
    shape.high = "1 0";
    for (const char* name : {"a.xml", "b.xml", "c.xml", "d.xml"}) {
        WriteFile(dir.File(name), testing::GmlTile(shape, testing::Tuples({"1", "2"})));
    }
    bool stop = false;
    BatchRequest request;
    request.inputPaths = {dir.File("a.xml"), dir.File("b.xml"), dir.File("c.xml"), dir.File("d.xml")};
    const BatchReport report = RunConversionBatch(
        request,
        [&](const BatchFile& file, std::size_t, std::size_t) {
            // the request comes while b is being converted
            if (file.label == "b") stop = true;
        },
        {}, [&] { return stop; });
    EXPECT_TRUE(report.stopped);
    EXPECT_EQ(report.notConverted, 2u);
    EXPECT_EQ(report.converted, 2u);
    EXPECT_THAT(report.failures, IsEmpty());
    EXPECT_EQ(testing::ReadFile(dir.File("b.csv")), testing::ReadFile(dir.File("a.csv")));
    EXPECT_EQ(testing::ListFolder(dir.path()), "a.csv a.xml b.csv b.xml c.xml d.xml");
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
// never goes back, and weighs each file by its bytes.
TEST(RunConversionBatch, ProgressMovesInsideALargeFileAndNeverBack) {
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
    BatchRequest request;
    request.inputPaths = {dir.File("large.xml"), dir.File("b.xml"), dir.File("missing-later.xml")};
    std::vector<BatchProgress> seen;
    const BatchReport report = RunConversionBatch(
        request,
        [&](const BatchFile& file, std::size_t, std::size_t) {
            // a file gone since the batch was planned fails, and the bar goes on past it
            if (file.label == "b") std::filesystem::remove(dir.File("missing-later.xml"));
        },
        {}, {}, [&](const BatchProgress& progress) { seen.push_back(progress); });
    EXPECT_EQ(report.converted, 2u);
    EXPECT_EQ(report.failures.size(), 1u);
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

// A front end as both dialogs are one: it starts a batch, shows each file as the worker tells
// it, asks for a stop when its window is closed during the batch, and ends the batch on its
// own thread once the worker says it has ended.
class FakeFrontEnd {
public:
    explicit FakeFrontEnd(FileConverter convert) : convert_(std::move(convert)) {}

    Status Run(std::vector<std::string> paths) {
        BatchRequest request;
        request.inputPaths = std::move(paths);
        DialogBatch::Events events;
        events.fileStarted = [this](const BatchFile& file, std::size_t index, std::size_t count) {
            Post("file " + file.label + " " + std::to_string(index) + "/" + std::to_string(count));
        };
        events.ended = [this] { Post("ended"); };
        return batch_.Start(std::move(request), std::move(events), convert_);
    }
    void Close() {
        if (batch_.Running()) batch_.RequestStop();
    }
    // The front end's own thread: takes what the worker posted until the end, then finishes.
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
    DialogBatch& batch() { return batch_; }

private:
    void Post(std::string message) {
        const std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back(std::move(message));
        posted_.notify_all();
    }

    FileConverter convert_;
    std::mutex mutex_;
    std::condition_variable posted_;
    std::vector<std::string> messages_;
    DialogBatch batch_;
};

TEST(DialogBatch, ALifeFromStartToEndAndASecondBatchAfterIt) {
    std::vector<std::string> converted;
    FakeFrontEnd front(
        [&](const std::string& input, const std::string&, const std::string&, std::int32_t, std::int32_t) {
            converted.push_back(input);
            return input.find("bad") == std::string::npos ? Status::Success()
                                                          : Status::Failure("header has no grid limits");
        });
    ASSERT_TRUE(front.Run({"/d/a.xml", "/d/bad.xml"}).ok());
    EXPECT_TRUE(front.batch().Running());
    // conversions never overlap: a second batch waits for the first to end
    EXPECT_THAT(front.Run({"/d/c.xml"}).reason(), HasSubstr("already running"));
    const BatchReport report = front.WaitForTheEnd();
    EXPECT_FALSE(front.batch().Running());
    EXPECT_THAT(front.Messages(), ElementsAre("file a 0/2", "file bad 1/2", "ended"));
    EXPECT_EQ(FailureSummaryText(report), "1 file was not converted:\n/d/bad.xml: header has no grid limits");
    ASSERT_TRUE(front.Run({"/d/c.xml"}).ok());
    EXPECT_EQ(front.WaitForTheEnd().converted, 1u);
    EXPECT_THAT(converted, ElementsAre("/d/a.xml", "/d/bad.xml", "/d/c.xml"));
}

TEST(DialogBatch, ACloseDuringTheBatchStopsItAfterTheFileInFlight) {
    std::promise<void> inFlight;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> calls{0};
    FakeFrontEnd front([&](const std::string&, const std::string&, const std::string&, std::int32_t, std::int32_t) {
        if (calls++ == 0) {
            inFlight.set_value();
            released.wait();
        }
        return Status::Success();
    });
    ASSERT_TRUE(front.Run({"/d/a.xml", "/d/b.xml", "/d/c.xml"}).ok());
    inFlight.get_future().wait();
    front.Close();
    EXPECT_TRUE(front.batch().StopRequested());
    EXPECT_TRUE(front.batch().Running());  // the file in flight is finished first
    release.set_value();
    const BatchReport report = front.WaitForTheEnd();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(report.stopped);
    EXPECT_EQ(report.converted, 1u);
    EXPECT_EQ(report.notConverted, 2u);
    EXPECT_THAT(front.Messages(), ElementsAre("file a 0/3", "ended"));
}

// A stop asked for while a 3000 x 2000 tile is being converted, as a front end asks for it
// when the bar has moved: the batch ends after that tile, whose CSV is whole, converts none
// of the files after it, and leaves no temporary file in the folder.
TEST(DialogBatch, AStopWhileALargeTileIsInFlightEndsTheBatchAfterIt) {
    TempDir dir;
    const std::uint64_t size = testing::WriteLargeGmlTile(dir.File("large.xml"), 3000, 2000);
    WriteFile(dir.File("b.xml"), testing::TwoCellTile("2"));
    WriteFile(dir.File("c.xml"), testing::TwoCellTile("3"));

    DialogBatch batch;
    std::mutex mutex;
    std::condition_variable told;
    bool progressed = false;
    bool ended = false;
    DialogBatch::Events events;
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
    BatchRequest request;
    request.inputPaths = {dir.File("large.xml"), dir.File("b.xml"), dir.File("c.xml")};
    ASSERT_TRUE(batch.Start(request, std::move(events)).ok());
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
    ASSERT_EQ(inFlight.filesDone, 0u) << "the stop comes while the large tile is read";
    ASSERT_GT(inFlight.doneBytes, 0u);
    ASSERT_LT(inFlight.doneBytes, size);
    {
        std::unique_lock<std::mutex> lock(mutex);
        told.wait(lock, [&] { return ended; });
    }
    const BatchReport report = batch.Finish();
    EXPECT_TRUE(report.stopped);
    EXPECT_EQ(report.converted, 1u);
    EXPECT_EQ(report.notConverted, 2u);
    EXPECT_THAT(report.failures, IsEmpty());
    char last = 0;
    EXPECT_EQ(testing::CountLineFeeds(dir.File("large.csv"), last), 3000u * 2000u);
    EXPECT_EQ(last, '\n');
    EXPECT_EQ(testing::ListFolder(dir.path()), "b.xml c.xml large.csv large.xml");
}

}  // namespace
}  // namespace quorlin
