/*
 * Builds ZIP archives in memory, writes them to temporary folders and checks what the archive code
 * finds in them, from listing members to writing their CSVs. Visit turns one walk over an archive
 * into two lists of joined strings, so a test can compare members, order, bytes and failures at
 * once. ConvertMembers makes the same walk but converts each member inside the visitor, while its
 * byte source is at hand. The later tests hold those CSVs against a conversion of the same tile
 * from disk. Nested archives are built from the inside out, since each one's bytes become a member
 * of the next.
 */
#include "convert/archive_input.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "archive/zip_archive.h"
#include "convert/conversion.h"
#include "convert/output_naming.h"
#include "convert/work_items.h"
#include "tests/support/byte_source_read.h"
#include "tests/support/dem_tiles.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/worked_example.h"
#include "tests/support/zip_builder.h"

namespace quorlin {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::MakeZip;
using testing::TwoCellCsv;
using testing::TwoCellTile;
using testing::ZipEntry;

struct Seen {
    std::vector<std::string> members;   // "where|fileName|size|bytes or error"
    std::vector<std::string> failures;  // "where|reason"
};

// Small blocks, so a member takes many reads.
std::string ReadAll(ByteSource& source, std::string& error) { return testing::ReadAllOf(source, 7, error); }

// The two visitors, writing into `seen`.
MemberVisitor RecordMembers(Seen& seen) {
    // The returned callback keeps a reference, so the Seen object must outlive it. Visit meets
    // this by holding its local through the whole VisitArchive call.
    return [&seen](const ArchiveMember& m, ByteSource& source) {
        std::string error;
        const std::string bytes = ReadAll(source, error);
        // A member whose bytes cannot be read still counts as a member: its error takes the place
        // of the bytes here and does not go to the failures list. Whatever was read before the
        // error is dropped.
        seen.members.push_back(m.where + "|" + m.fileName + "|" + std::to_string(m.size) + "|" +
                               (error.empty() ? bytes : "error: " + error));
    };
}
ArchiveFailure RecordFailures(Seen& seen) {
    return
        [&seen](const std::string& where, const std::string& reason) { seen.failures.push_back(where + "|" + reason); };
}

Seen Visit(const std::string& path) {
    Seen seen;
    VisitArchive(path, RecordMembers(seen), RecordFailures(seen));
    return seen;
}

TEST(ArchiveInput, NamesAreToldApartByTheirLastThreeCharacters) {
    struct Case {
        const char* name;
        bool dem;
        bool archive;
    };
    // An ending counts only when it is all lower or all upper case, so the mixed "Xml" and "Zip"
    // are refused. No dot is needed, which is why "dataxml" passes, and names shorter than three
    // characters must come out false for both tests.
    const Case cases[] = {
        {"tile.xml", true, false},   {"TILE.XML", true, false},  {"tile.Xml", false, false},
        {"dataxml", true, false},    {"sheet.zip", false, true}, {"SHEET.ZIP", false, true},
        {"sheet.Zip", false, false}, {"ml", false, false},       {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsDemName(c.name), c.dem);
        EXPECT_EQ(IsArchiveName(c.name), c.archive);
    }
}

// The layout of a bulk download: tiles at the top, folders, a damaged member, one archive per
// map sheet inside, nested once more, and files that are no tiles.
TEST(ArchiveInput, VisitsTilesInArchiveOrderIncludingNestedArchives) {
    testing::TempDir dir;
    const std::string deeper = MakeZip({{"n2.xml", "second nested"}});
    const std::string sheet = MakeZip({{"5339/n1.xml", "first nested"}, {"notes.txt", "x"}, {"deeper.ZIP", deeper}});
    // The entries cover each way a name is handled: a bare folder, a tile in a folder, a file to
    // pass over, an archive to descend into and a backslash path. The text of t2.XML is also the
    // mark handed to DamageAt below, so the two strings must change together.
    std::string outer = MakeZip({
        {"docs/", ""},
        {"docs/t1.xml", "tile one, deflated"},
        {"readme.txt", "not a tile"},
        {"t2.XML", "DAMAGED-TILE-TWO", true},
        {"sheet.zip", sheet},
        {"win\\t3.xml", "tile three"},
    });
    outer = testing::DamageAt(outer, "DAMAGED-TILE-TWO");
    const std::string path = dir.File("bulk.zip");
    testing::WriteFile(path, outer);

    const Seen seen = Visit(path);
    // Six entries give five members: the folder and readme.txt drop out, and sheet.zip is replaced
    // by its two tiles. The count is asserted because the lines below index the vector.
    ASSERT_EQ(seen.members.size(), 5u) << ::testing::PrintToString(seen.members);
    // The fields are the full path with "!" before each step into an archive, the bare file name,
    // the size and the bytes. The size is that of the unpacked text: "tile one, deflated" has 18
    // characters.
    EXPECT_EQ(seen.members[0], path + "!docs/t1.xml|t1.xml|18|tile one, deflated");
    EXPECT_THAT(seen.members[1], HasSubstr(path + "!t2.XML|t2.XML|16|error: the member is damaged: CRC error"));
    EXPECT_EQ(seen.members[2], path + "!sheet.zip!5339/n1.xml|n1.xml|12|first nested");
    // Members of nested archives stand where their archive stands in the outer one, so both
    // sheet.zip tiles come before t3.xml, although that is a direct member of the outer archive.
    EXPECT_EQ(seen.members[3], path + "!sheet.zip!deeper.ZIP!n2.xml|n2.xml|13|second nested");
    // A backslash ends a folder name just as a slash does when the file name is cut out, yet the
    // place keeps the name as the archive spells it.
    EXPECT_EQ(seen.members[4], path + "!win\\t3.xml|t3.xml|10|tile three");
    EXPECT_THAT(seen.failures, ElementsAre());

    // the plan names each member's CSV beside the archive, after the member's own file name
    WorkPlanOptions options;
    std::vector<std::string> planned;
    // The plan must list the same five members in the same order as the visit. The damaged t2.XML
    // is among them, so planning does not refuse it; its error appears only when the bytes are
    // read.
    for (const WorkItem& item : PlanWork({path}, options)) planned.push_back(item.where + " -> " + item.outputPath);
    EXPECT_THAT(planned,
                ElementsAre(path + "!docs/t1.xml -> " + dir.File("t1.csv"), path + "!t2.XML -> " + dir.File("t2.csv"),
                            path + "!sheet.zip!5339/n1.xml -> " + dir.File("n1.csv"),
                            path + "!sheet.zip!deeper.ZIP!n2.xml -> " + dir.File("n2.csv"),
                            path + "!win\\t3.xml -> " + dir.File("t3.csv")));
}

// Workers side by side take an archive's members in no set order; one reader keeps the
// archives open between members and must still hand each member its own bytes.
TEST(ArchiveReader, MembersInAnyOrderGetTheirOwnBytes) {
    testing::TempDir dir;
    const std::string deeper = MakeZip({{"d.xml", "deeper tile"}});
    const std::string sheet =
        MakeZip({{"s1.xml", "sheet tile one"}, {"deeper.zip", deeper}, {"s2.xml", "sheet tile two"}});
    const std::string other = MakeZip({{"o.xml", "other sheet"}});
    testing::WriteFile(dir.File("bulk.zip"),
                       MakeZip({{"top.xml", "top tile"}, {"sheet.zip", sheet}, {"other.zip", other}}));
    // The plan's order gives the indexes used below: 0 is top.xml, 1 is s1.xml, 2 is d.xml inside
    // deeper.zip, 3 is s2.xml and 4 is o.xml.
    const std::vector<WorkItem> items = PlanWork({dir.File("bulk.zip")}, WorkPlanOptions{});
    ASSERT_EQ(items.size(), 5u);
    // The first order runs forward and then returns to the start, the second jumps about from the
    // end, and the third switches between nested archives and takes member 1 twice in a row. Each
    // index must stay below the five planned items.
    const std::size_t orders[][6] = {{0, 1, 2, 3, 4, 0}, {4, 3, 0, 2, 4, 1}, {2, 4, 2, 1, 1, 3}};
    for (const auto& order : orders) {
        // Each order gets a fresh budget and reader, so no archive left open by one order helps
        // the next. The reader is declared after the budget it is given and is therefore destroyed
        // before it.
        NestedArchiveMemory memory(kNestedArchiveMemory);
        ArchiveReader reader(memory);
        for (const std::size_t i : order) {
            SCOPED_TRACE(items[i].where);
            Result<std::unique_ptr<ByteSource>> member = reader.OpenMember(items[i]);
            ASSERT_TRUE(member.ok()) << member.reason();
            std::string error;
            const std::string bytes = ReadAll(*member.value(), error);
            const std::string name = items[i].fileName;
            // The expected text is chosen by file name alone, so the names must differ across all
            // the nested archives. Whatever matches none of the four tests is taken to be o.xml.
            const char* expected = name == "top.xml"  ? "top tile"
                                   : name == "s1.xml" ? "sheet tile one"
                                   : name == "d.xml"  ? "deeper tile"
                                   : name == "s2.xml" ? "sheet tile two"
                                                      : "other sheet";
            EXPECT_EQ(bytes, expected);
        }
    }
}

// A nested archive beyond the memory budget waits in a temporary file beside the CSVs: its
// members read the same, and the file is gone once the archive is closed.
TEST(ZipArchive, ANestedArchiveBeyondTheBudgetIsReadFromATemporaryFile) {
    testing::TempDir dir;
    std::string large(300 * 1024, 'x');
    // The order of entries matters: inner.zip is member 0 of the outer archive, which OpenNested
    // is asked for by number, and the tile is the second entry of the inner one, behind the
    // padding.
    testing::WriteFile(dir.File("outer.zip"),
                       MakeZip({{"inner.zip", MakeZip({{"pad.bin", large}, {"t.xml", "the tile"}})}}));
    Result<std::unique_ptr<ZipArchive>> outer = ZipArchive::OpenFile(dir.File("outer.zip"));
    ASSERT_TRUE(outer.ok()) << outer.reason();
    // A budget of 0 leaves no room for the nested archive and forces the temporary file; 100 << 20
    // is 104857600 bytes, ample for it to stay in memory.
    for (const std::uint64_t memory : {std::uint64_t{0}, std::uint64_t{100} << 20}) {
        SCOPED_TRACE(memory);
        NestedArchiveMemory budget(memory);
        {
            // The enclosing block closes the tile and then the nested archive before the budget
            // and the folder are checked again. Without it both would still be open, and the
            // checks below would see memory in use or the file still there.
            Result<std::unique_ptr<ZipArchive>> inner = outer.value()->OpenNested(0, budget, dir.path());
            ASSERT_TRUE(inner.ok()) << inner.reason();
            // The qualified name is needed because ZipEntry alone means the test builder's type
            // here, through the using declaration at the top; this one is the archive's own
            // listing and carries the index that OpenMember takes.
            const std::vector<quorlin::ZipEntry> entries = inner.value()->Entries();
            ASSERT_EQ(entries.size(), 2u);
            Result<std::unique_ptr<ByteSource>> tile = inner.value()->OpenMember(entries[1].index);
            ASSERT_TRUE(tile.ok()) << tile.reason();
            std::string error;
            EXPECT_EQ(ReadAll(*tile.value(), error), "the tile");
            // Must be looked at while the nested archive is open. The folder held only outer.zip
            // before, so any other listing means that a temporary file was added.
            const bool waitsInAFile = testing::ListFolder(dir.path()) != "outer.zip";
            EXPECT_EQ(waitsInAFile, memory == 0) << testing::ListFolder(dir.path());
        }
        // the memory held is given back when the nested archive closes
        EXPECT_EQ(budget.left(), memory);
        EXPECT_EQ(testing::ListFolder(dir.path()), "outer.zip");
    }
}

TEST(ArchiveInput, RewindStartsTheMemberAgain) {
    testing::TempDir dir;
    std::string text;
    // The lines add up to 208890 bytes, so the first read of at most 100 bytes leaves nearly all
    // of the member unread when the first rewind comes.
    for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + "\n";
    const std::string path = dir.File("a.zip");
    testing::WriteFile(path, MakeZip({{"t.xml", text}}));
    int visits = 0;
    VisitArchive(
        path,
        [&](const ArchiveMember&, ByteSource& source) {
            ++visits;
            char head[100];
            std::size_t got = 0;
            // ASSERT macros return only from the function they stand in, here the visitor, so a
            // failure ends this visit and not the test.
            ASSERT_TRUE(source.Read(head, sizeof head, got).ok());
            ASSERT_TRUE(source.Rewind().ok());
            std::string error;
            EXPECT_EQ(ReadAll(source, error), text);
            EXPECT_EQ(error, "");
            // The second rewind starts from the end of the data, where the first one started near
            // its beginning; both must lead back to byte 0.
            ASSERT_TRUE(source.Rewind().ok());
            EXPECT_EQ(ReadAll(source, error), text);
        },
        [&](const std::string& where, const std::string& reason) { ADD_FAILURE() << where << ": " << reason; });
    // Without this count the test would pass if the visitor were never called, since its other
    // checks all stand inside the callback.
    EXPECT_EQ(visits, 1);
}

TEST(ArchiveInput, WhatCannotBeReadIsReportedAndTheRestIsStillVisited) {
    testing::TempDir dir;
    testing::WriteFile(dir.File("text.zip"), "this is no archive\n");
    std::string cut = MakeZip({{"t.xml", "tile"}});
    // A ZIP file keeps its directory at its end, so the first half alone has lost it and cannot be
    // opened as an archive.
    testing::WriteFile(dir.File("cut.zip"), cut.substr(0, cut.size() / 2));
    // The bad archive stands before the good tile on purpose: only if the walk goes on after the
    // failure is after.xml reached.
    testing::WriteFile(dir.File("inner.zip"),
                       MakeZip({{"bad.zip", "garbage, not an archive"}, {"after.xml", "still read"}}));

    struct Case {
        const char* name;
        std::string file;
        // Matched as a part of the "where|reason" string. The truncated case therefore gives only
        // the beginning of the reason and leaves its wording after the colon open.
        std::string failure;
        std::size_t members;
    };
    const Case cases[] = {
        {"missing archive", "none.zip", dir.File("none.zip") + "|cannot open for reading: No such file or directory",
         0},
        {"not an archive", "text.zip", dir.File("text.zip") + "|cannot open the archive: not a zip archive", 0},
        {"truncated archive", "cut.zip", dir.File("cut.zip") + "|cannot open the archive: ", 0},
        {"damaged nested archive", "inner.zip",
         dir.File("inner.zip") + "!bad.zip|cannot open the archive: not a zip archive", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Seen seen = Visit(dir.File(c.file));
        ASSERT_EQ(seen.failures.size(), 1u) << ::testing::PrintToString(seen.failures);
        EXPECT_THAT(seen.failures[0], HasSubstr(c.failure));
        EXPECT_EQ(seen.members.size(), c.members);
    }
}

TEST(ArchiveInput, AnArchiveNestedWithoutEndIsRefusedAtTheDepthLimit) {
    testing::TempDir dir;
    std::string archive = MakeZip({{"t.xml", "deepest"}});
    // Each turn wraps the archive once more. With the limit of 16 that the message names, 16 turns
    // around the innermost archive make 17 archives one inside another, one too many.
    for (int level = 1; level <= kMaxArchiveDepth; ++level) archive = MakeZip({{"in.zip", archive}});
    testing::WriteFile(dir.File("deep.zip"), archive);
    const Seen seen = Visit(dir.File("deep.zip"));
    EXPECT_THAT(seen.members, ElementsAre());
    ASSERT_EQ(seen.failures.size(), 1u);
    EXPECT_THAT(seen.failures[0], HasSubstr("nested deeper than 16 levels"));

    // one level less is still read
    std::string shallower = MakeZip({{"t.xml", "deepest"}});
    // The strict comparison makes one turn fewer, so 16 archives lie one inside another and the
    // tile in the innermost is still reached. The two loops together pin the limit from both
    // sides.
    for (int level = 1; level < kMaxArchiveDepth; ++level) shallower = MakeZip({{"in.zip", shallower}});
    testing::WriteFile(dir.File("ok.zip"), shallower);
    const Seen ok = Visit(dir.File("ok.zip"));
    EXPECT_THAT(ok.failures, ElementsAre());
    ASSERT_EQ(ok.members.size(), 1u);
    EXPECT_THAT(ok.members[0], HasSubstr("|deepest"));
}

struct MemberResult {
    std::string where;       // "tiles.zip!tile.xml", or the archive or nested archive that failed
    std::string outputPath;  // the CSV, empty when no member was reached
    // Starts as a failure, so an entry whose result is not filled in cannot pass for a converted
    // one.
    ConversionResult result = ConversionResult::Failure("not converted");
};

// Every DEM member of the archive, nested archives included, converted as it is read to its
// own CSV: in `folder` (with its trailing separator), or beside the archive when it is empty.
std::vector<MemberResult> ConvertMembers(const std::string& archivePath, const std::string& folder,
                                         const ConversionChoices& choices) {
    const std::string into = folder.empty() ? FolderOf(archivePath) : folder;
    std::vector<MemberResult> results;
    VisitArchive(
        archivePath,
        [&](const ArchiveMember& member, ByteSource& bytes) {
            // The reference points into the vector and is valid only until the next emplace_back.
            // That is enough, since each callback adds one entry and finishes it before returning.
            MemberResult& r = results.emplace_back();
            r.where = member.where;
            // Only the bare file name goes into the CSV's path; folders and nested archives leave
            // no trace in it. Members of one test archive therefore need different file names to
            // get separate CSVs.
            r.outputPath = OutputPathFor(into + member.fileName);
            DemSource source = DemSource::Stream(bytes);
            const auto destination = MakeCsvFileDestination(r.outputPath);
            r.result = Convert(source, *destination, choices);
        },
        [&](const std::string& where, const std::string& reason) {
            MemberResult& r = results.emplace_back();
            r.where = where;
            r.result = ConversionResult::Failure(reason);
        });
    return results;
}

TEST(ConvertArchiveMembers, EachTileGetsItsCsvBesideTheArchiveAndFailuresStayAlone) {
    testing::TempDir dir;
    const std::string sheet = MakeZip({{"5339-45/three.XML", TwoCellTile("3")}});
    std::string archive = MakeZip({
        {"a/one.xml", TwoCellTile("1")},
        {"two.xml", TwoCellTile("DAMAGED"), true},
        {"four.xml", "not a tile\n"},
        {"sheet.zip", sheet},
    });
    archive = testing::DamageAt(archive, "DAMAGED");
    const std::string path = dir.File("tiles.zip");
    testing::WriteFile(path, archive);
    // A CSV from an earlier run stands where the damaged member's output would go. The failed
    // conversion must leave it as it was, which the check of two.csv's content confirms.
    testing::WriteFile(dir.File("two.csv"), "from before\r\n");

    std::vector<std::string> reports;
    for (const MemberResult& r : ConvertMembers(path, "", ConversionChoices{})) {
        reports.push_back(r.where + " -> " + r.outputPath + ": " +
                          (r.result.ok() ? "ok " + std::to_string(r.result->cellsWritten) : r.result.reason()));
    }
    ASSERT_EQ(reports.size(), 4u) << ::testing::PrintToString(reports);
    EXPECT_EQ(reports[0], path + "!a/one.xml -> " + dir.File("one.csv") + ": ok 2");
    EXPECT_THAT(reports[1], HasSubstr(path + "!two.xml -> " + dir.File("two.csv") + ": "));
    EXPECT_THAT(reports[1], HasSubstr("the member is damaged: CRC error"));
    EXPECT_THAT(reports[2], HasSubstr(path + "!four.xml -> " + dir.File("four.csv") + ": not a DEM file"));
    EXPECT_EQ(reports[3], path + "!sheet.zip!5339-45/three.XML -> " + dir.File("three.csv") + ": ok 2");

    EXPECT_EQ(testing::ReadFile(dir.File("one.csv")), TwoCellCsv("1.00"));
    EXPECT_EQ(testing::ReadFile(dir.File("three.csv")), TwoCellCsv("3.00"));
    EXPECT_EQ(testing::ReadFile(dir.File("two.csv")), "from before\r\n");
    // four.csv is missing because its member was no tile, and the listing also shows that no
    // partly written file stays behind.
    EXPECT_EQ(testing::ListFolder(dir.path()), "one.csv three.csv tiles.zip two.csv");

    // another folder for the CSVs
    testing::TempDir out;
    (void)ConvertMembers(path, out.path(), ConversionChoices{});
    // Here two.csv is absent as well: in a new folder there is no earlier one to keep, and the
    // damaged member must not create it.
    EXPECT_EQ(testing::ListFolder(out.path()), "one.csv three.csv");
}

// ZIP tools on Japanese Windows write CP932 names without the UTF-8 flag; the CSV and every
// message must carry the Japanese name, not the CP437 reading of its bytes.
TEST(ConvertArchiveMembers, CsvAndMessagesNameAMemberWithTheTextItsArchiveMeant) {
    testing::TempDir dir;
    // "標高タイル.xml" and "壊れ.xml" in CP932, from Python's cp932 codec
    const std::string cp932Tile = "\x95\x57\x8D\x82\x83\x5E\x83\x43\x83\x8B.xml";
    // A hex escape takes in every hex digit that follows it, so the dot matters: a name going on
    // with a letter from a to f right after the last escape would change the byte.
    const std::string cp932Broken = "\x89\xF3\x82\xEA.xml";
    // The fourth field set to true makes the builder leave the UTF-8 flag off, as the assertions
    // below confirm. The second entry keeps the flag and must not be decoded as CP932, while
    // plain.xml reads the same either way.
    const std::string archive = MakeZip({
        {"5339/" + cp932Tile, TwoCellTile("1"), false, true},
        {"数値標高.xml", TwoCellTile("2")},
        {"plain.xml", TwoCellTile("3"), false, true},
        {cp932Broken, "not a tile\n", false, true},
    });
    const std::vector<testing::DirectoryRecord> records = testing::ReadDirectory(archive);
    ASSERT_EQ(records.size(), 4u);
    // general purpose bit 11, so that the test keeps building the archives it means to
    const auto utf8Flag = [](const testing::DirectoryRecord& r) {
        // The flags are a little-endian 16-bit field at offset 8 of a directory record, so bit 11
        // lies in byte 9 as bit 11 - 8 = 3, which is the mask 0x08.
        return (static_cast<unsigned char>(r.raw[9]) & 0x08) != 0;
    };
    ASSERT_FALSE(utf8Flag(records[0]));
    ASSERT_EQ(records[0].name, "5339/" + cp932Tile);
    ASSERT_TRUE(utf8Flag(records[1]));
    ASSERT_FALSE(utf8Flag(records[3]));
    const std::string path = dir.File("tiles.zip");
    testing::WriteFile(path, archive);

    const std::vector<MemberResult> results = ConvertMembers(path, "", ConversionChoices{});
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].where, path + "!5339/標高タイル.xml");
    EXPECT_EQ(results[0].outputPath, dir.File("標高タイル.csv"));
    EXPECT_EQ(results[1].outputPath, dir.File("数値標高.csv"));
    EXPECT_EQ(results[2].outputPath, dir.File("plain.csv"));
    EXPECT_EQ(results[3].where, path + "!壊れ.xml");
    EXPECT_FALSE(results[3].result.ok());
    EXPECT_EQ(testing::ReadFile(dir.File("標高タイル.csv")), TwoCellCsv("1.00"));
    EXPECT_EQ(testing::ListFolder(dir.path()), "plain.csv tiles.zip 数値標高.csv 標高タイル.csv");
}

// A member larger than the reader's buffer is decompressed anew for each pass over it; the
// lines must come out as from the same tile on disk.
TEST(ConvertArchiveMembers, ALargeMemberGivesTheSameCsvAsTheUnpackedTile) {
    testing::TempDir dir;
    testing::TileSpec shape;
    shape.high = "299 299";
    std::vector<std::string> values;
    // The text of a value repeats only after 977 * 100 = 97700 cells, more than the 90000 here, so
    // misplaced lines show up. Cell 977 gives "0.77" and cell 1000 gives "23.0".
    for (int i = 0; i < 300 * 300; ++i) values.push_back(std::to_string(i % 977) + "." + std::to_string(i % 100));
    const std::string tile = testing::GmlTile(shape, testing::Tuples(values));
    // Guards the premise of the test: a tile small enough for the reader's buffer would not need
    // to be decompressed again for a further pass.
    ASSERT_GT(tile.size(), 1000000u);
    testing::WriteFile(dir.File("big.xml"), tile);
    // The zone 0 and the skip of 3 must equal those in the ConversionChoices below, or the two
    // CSVs would differ for a reason that has nothing to do with the archive.
    const ConversionResult plain = ConvertDemFile(dir.File("big.xml"), dir.File("plain.csv"), "", 0, 3);
    ASSERT_TRUE(plain.ok()) << plain.reason();

    testing::WriteFile(dir.File("big.zip"), MakeZip({{"big.xml", tile}}));
    testing::TempDir out;
    // one thread, and a walk on several while the member is decompressed on another
    for (const unsigned threads : {1u, 6u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const std::vector<MemberResult> results =
            ConvertMembers(dir.File("big.zip"), out.path(), ConversionChoices{"", 0, 3, threads});
        ASSERT_EQ(results.size(), 1u);
        ASSERT_TRUE(results[0].result.ok()) << results[0].result.reason();
        EXPECT_EQ(results[0].result->cellsWritten, plain->cellsWritten);
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both large texts on a
        // mismatch.
        EXPECT_TRUE(testing::ReadFile(out.File("big.csv")) == testing::ReadFile(dir.File("plain.csv")));
    }
}

// A member's walk starts before its scan order and start point are read (they stand after
// the tuple list); whatever the tail holds, the CSV must be the one of the same tile on disk.
TEST(ConvertArchiveMembers, EveryTailGivesTheCsvOfTheUnpackedTile) {
    testing::TempDir dir;
    // Gives zone 9 an origin and two ellipsoids, so that in the zone 9 rounds a datum marker
    // noticed too late or not at all changes the coordinates.
    testing::WriteFile(dir.File("quorlin.ini"),
                       "[coordinate]\n9=139,50,0, 36,0,0\n[constant]\n"
                       "radius=6378137,6377397.155\nhenpei=298.257222101,299.152813\nm0=0.9999\n");
    auto tile = [](const std::string& order, const std::string& start, bool jgd, std::size_t cells) {
        testing::TileSpec shape;
        shape.lower = "35.9 139.8";
        shape.upper = "36.0 139.9";
        shape.order = order;
        shape.start = start;
        shape.jgd = jgd;
        // A count of 6 selects the grid of 3 columns and 2 rows, "2 1" being its highest indexes.
        // Any other count gets the 300 by 300 grid, so callers must then pass 300 * 300 for the
        // values to fill it.
        const std::size_t side = cells == 6 ? 0 : 300;
        shape.high = side == 0 ? "2 1" : "299 299";
        std::vector<std::string> values;
        for (std::size_t i = 0; i < cells; ++i) values.push_back(std::to_string(i % 500) + ".25");
        return testing::GmlTile(shape, testing::Tuples(values));
    };
    auto insertAfterList = [](std::string text, const std::string& line) {
        // The closing tag has 16 characters and its line end 2, so adding 18 lands at the start of
        // the next line. The text must contain the tag with CR LF, since the result of find is not
        // checked.
        const std::size_t at = text.find("</gml:tupleList>\r\n") + 18;
        return text.insert(at, line);
    };
    std::string middle = tile("+x-y", "0 0", true, 6);
    // Value i is written as i % 500 with ".25", so "3.25" first appears in the fourth tuple and
    // the remark falls between the two rows of the small grid.
    middle.insert(middle.find("地表面,3.25"), "<!-- a remark among the tuples -->\r\n");
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"the usual scan order and start point", tile("+x-y", "0 0", true, 6)},
        {"rows from the south", tile("+x+y", "0 0", true, 6)},
        {"another start point", tile("+x-y", "1 0", true, 6)},
        {"no scan order", tile("", "0 0", true, 6)},
        {"no start point", tile("+x-y", "", true, 6)},
        {"the datum marker only after the list",
         insertAfterList(tile("+x-y", "0 0", false, 6), "<!-- fguuid:jgd -->\r\n")},
        {"a marked line among the tuples", middle},
        {"a large tile from the south", tile("+x+y", "0 0", true, 300 * 300)},
        {"a large tile as usual", tile("+x-y", "0 0", true, 300 * 300)},
        {"no end of the list",
         tile("+x-y", "0 0", true, 6).substr(0, tile("+x-y", "0 0", true, 6).find("</gml:tupleList>"))},
    };
    for (const Case& c : cases) {
        // Zone 0 and zone 9 are each run on one thread and on six. The reference conversion takes
        // no thread count, so all four rounds are held to the plain file conversion of their zone.
        for (const auto& [zone, threads] : {std::pair{0, 1u}, std::pair{9, 1u}, std::pair{0, 6u}, std::pair{9, 6u}}) {
            SCOPED_TRACE(std::string(c.name) + ", zone " + std::to_string(zone) + ", " + std::to_string(threads) +
                         " threads");
            testing::WriteFile(dir.File("t.xml"), c.text);
            const ConversionResult plain =
                ConvertDemFile(dir.File("t.xml"), dir.File("plain.csv"), dir.File("quorlin.ini"), zone, 0);
            testing::WriteFile(dir.File("t.zip"), MakeZip({{"m.xml", c.text}}));
            const std::vector<MemberResult> results =
                ConvertMembers(dir.File("t.zip"), "", ConversionChoices{dir.File("quorlin.ini"), zone, 0, threads});
            ASSERT_EQ(results.size(), 1u);
            EXPECT_EQ(results[0].result.ok(), plain.ok()) << results[0].result.reason();
            // Equal reasons mean that a failure reads the same whether the tile came from disk or
            // from the archive; the tile without an end of its list relies on this.
            EXPECT_EQ(results[0].result.reason(), plain.reason());
            EXPECT_EQ(results[0].result->cellsWritten, plain->cellsWritten);
            EXPECT_EQ(testing::FileExists(dir.File("m.csv")), testing::FileExists(dir.File("plain.csv")));
            EXPECT_TRUE(testing::ReadFile(dir.File("m.csv")) == testing::ReadFile(dir.File("plain.csv")));
            // Both CSVs go before the next round. A file left over from this one could otherwise
            // make the checks for existence and content pass for a conversion that wrote nothing.
            std::remove(dir.File("m.csv").c_str());
            std::remove(dir.File("plain.csv").c_str());
        }
    }
}

}  // namespace
}  // namespace quorlin
