#include "convert/work_items.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_builder.h"

namespace quorlin {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::MakeZip;

const char* KindName(WorkItem::Kind kind) {
    switch (kind) {
        case WorkItem::Kind::DemFile:
            return "";
        case WorkItem::Kind::ArchiveMember:
            return "member ";
        case WorkItem::Kind::StandardInput:
            return "stdin ";
        case WorkItem::Kind::Failed:
            return "failed ";
    }
    return "?";
}

// "kind where -> csv", paths below `root` shortened
std::vector<std::string> Seen(const std::vector<WorkItem>& items, const std::string& root) {
    std::vector<std::string> seen;
    auto shorten = [&](std::string text) {
        for (std::size_t at = text.find(root); at != std::string::npos; at = text.find(root))
            text.erase(at, root.size());
        return text;
    };
    for (const WorkItem& item : items) {
        seen.push_back(KindName(item.kind) + shorten(item.where) +
                       (item.outputPath.empty() ? "" : " -> " + shorten(item.outputPath)));
    }
    return seen;
}

TEST(PlanWork, FoldersGiveTheirTilesAndArchiveMembersInAStableOrder) {
    testing::TempDir dir;
    const std::string root = dir.File("dem");
    std::filesystem::create_directories(root + "/a/deeper");
    for (const char* name :
         {"b.xml", "a/z.XML", "a/deeper/x.xml", "a-c.xml", "notes.txt", "d.Xml", "xml", "a/deeper/old.xml.bak"}) {
        testing::WriteFile(root + "/" + name, "x");
    }
    testing::WriteFile(root + "/a/y.zip", MakeZip({{"m.xml", "x"}}));
    testing::WriteFile(root + "/B.ZIP", MakeZip({{"n.XML", "x"}}));
    // a link back up must not loop
    std::filesystem::create_directory_symlink(root, root + "/a/up");

    const std::vector<WorkItem> items = PlanWork({dir.File("first.xml"), root, "-"}, WorkPlanOptions{});
    // each folder's entries by their names' bytes ("B" before "a", "a" before "a-c.xml"), a
    // subfolder's files where it stands, an archive's members in its place; names given as
    // arguments pass through unchanged
    EXPECT_THAT(
        Seen(items, dir.path()),
        ElementsAre("first.xml -> first.csv", "member dem/B.ZIP!n.XML -> dem/n.csv",
                    "dem/a/deeper/x.xml -> dem/a/deeper/x.csv", "member dem/a/y.zip!m.xml -> dem/a/m.csv",
                    "dem/a/z.XML -> dem/a/z.csv", "dem/a-c.xml -> dem/a-c.csv", "dem/b.xml -> dem/b.csv", "stdin -"));
    EXPECT_EQ(items[2].demBytes, 1u);

    // without folder expansion, as a dialog passes a dropped name on
    WorkPlanOptions asFiles;
    asFiles.expandFolders = false;
    EXPECT_THAT(Seen(PlanWork({root}, asFiles), dir.path()), ElementsAre("dem -> dem.csv"));
}

// What cannot be listed stands in its place, so its message comes where its input stands.
TEST(PlanWork, WhatCannotBeListedIsAFailedItemInItsPlace) {
    testing::TempDir dir;
    testing::WriteFile(dir.File("text.zip"), "no archive");
    testing::WriteFile(dir.File("mixed.zip"), MakeZip({{"a.xml", "x"}, {"bad.zip", "garbage"}, {"c.xml", "x"}}));
    WorkPlanOptions options;
    options.outputFolder = dir.File("out/");
    const std::vector<WorkItem> items =
        PlanWork({dir.File("none.zip"), dir.File("text.zip"), dir.File("mixed.zip"), dir.File("t.xml")}, options);
    EXPECT_THAT(Seen(items, dir.path()),
                ElementsAre("failed none.zip", "failed text.zip", "member mixed.zip!a.xml -> out/a.csv",
                            "failed mixed.zip!bad.zip", "member mixed.zip!c.xml -> out/c.csv", "t.xml -> out/t.csv"));
    EXPECT_THAT(items[0].reason, HasSubstr("cannot open for reading"));
    EXPECT_THAT(items[1].reason, HasSubstr("not a zip archive"));
    EXPECT_THAT(items[3].reason, HasSubstr("not a zip archive"));
}

// Windows takes a name such as NUL.csv for a device in every folder: such a CSV is refused
// before its member is converted, whatever the case, and the members beside it still are.
TEST(PlanWork, CsvNamesThatWindowsReservesForDevicesAreRefusedThere) {
    testing::TempDir dir;
    testing::WriteFile(
        dir.File("dl.zip"),
        MakeZip({{"NUL.xml", "x"}, {"a/con.XML", "x"}, {"ok.xml", "x"}, {"COM1.old.xml", "x"}, {"nullable.xml", "x"}}));
    WorkPlanOptions windows;
    windows.style = PathStyle::Windows;
    const std::vector<WorkItem> items = PlanWork({dir.File("dl.zip"), "C:\\dem\\aux.xml"}, windows);
    EXPECT_THAT(Seen(items, dir.path()),
                ElementsAre("failed dl.zip!NUL.xml", "failed dl.zip!a/con.XML", "member dl.zip!ok.xml -> ok.csv",
                            "failed dl.zip!COM1.old.xml", "member dl.zip!nullable.xml -> nullable.csv",
                            "failed C:\\dem\\aux.xml"));
    EXPECT_EQ(items[0].reason, "NUL.csv is a device name on Windows");
    EXPECT_EQ(items[1].reason, "con.csv is a device name on Windows");
    EXPECT_EQ(items[3].reason, "COM1.csv is a device name on Windows");
    // POSIX file systems have no such names
    EXPECT_THAT(Seen(PlanWork({dir.File("dl.zip")}, WorkPlanOptions{}), dir.path()),
                ElementsAre("member dl.zip!NUL.xml -> NUL.csv", "member dl.zip!a/con.XML -> con.csv",
                            "member dl.zip!ok.xml -> ok.csv", "member dl.zip!COM1.old.xml -> COM1.csv",
                            "member dl.zip!nullable.xml -> nullable.csv"));
}

// A member's name places its CSV only by its last name: one that holds a drive, a colon, a
// leading separator or a ".." folder could reach past the output folder on some system, so it
// fails alone, on every system, with the reason; the members beside it convert.
TEST(PlanWork, MemberNamesThatCouldLeaveTheOutputFolderFailAlone) {
    struct Case {
        const char* member;
        bool refused;
    };
    const Case cases[] = {
        {"C:evil.xml", true},   {"sheet/X:other.xml", true}, {"c:\\dem\\a.xml", true},  {"a:b/t.xml", true},
        {"/abs.xml", true},     {"\\abs.xml", true},         {"../up.xml", true},       {"a/../b.xml", true},
        {"a\\..\\c.xml", true}, {"..\\d.xml", true},         {"sheet/fine.xml", false}, {"..e.xml", false},
        {"f..xml", false},      {"./g.xml", false},
    };
    for (const PathStyle style : {PathStyle::Posix, PathStyle::Windows}) {
        testing::TempDir dir;
        std::vector<testing::ZipEntry> entries;
        for (const Case& c : cases) entries.push_back({c.member, "x"});
        testing::WriteFile(dir.File("dl.zip"), MakeZip(entries));
        WorkPlanOptions options;
        options.style = style;
        const std::vector<WorkItem> items = PlanWork({dir.File("dl.zip")}, options);
        ASSERT_EQ(items.size(), std::size(cases));
        for (std::size_t n = 0; n < items.size(); ++n) {
            const Case& c = cases[n];
            EXPECT_EQ(items[n].where, dir.File("dl.zip") + "!" + c.member);
            if (c.refused) {
                EXPECT_EQ(items[n].kind, WorkItem::Kind::Failed) << c.member;
                EXPECT_THAT(items[n].reason, HasSubstr("the member's name")) << c.member;
                EXPECT_TRUE(items[n].outputPath.empty()) << c.member;
            } else {
                EXPECT_EQ(items[n].kind, WorkItem::Kind::ArchiveMember) << c.member << ": " << items[n].reason;
                EXPECT_EQ(FolderOf(items[n].outputPath), FolderOf(dir.File("dl.zip"))) << c.member;
            }
        }
    }
}

// Windows file names ignore their case, and so do its extensions: "T.Xml" in a folder and a
// "PackDLMap.Zip" given directly are a tile and an archive there, and skipped or read as a
// DEM file on Linux, as the names always were.
TEST(PlanWork, ExtensionsInAnyCaseCountOnWindows) {
    testing::TempDir dir;
    const std::string root = dir.File("dem");
    std::filesystem::create_directories(root);
    testing::WriteFile(root + "/T.Xml", "x");
    testing::WriteFile(root + "/PackDLMap.Zip", MakeZip({{"m.Xml", "x"}, {"n.xml", "x"}}));
    WorkPlanOptions windows;
    windows.style = PathStyle::Windows;
    // the folder with its trailing separator, so that the names below it are paths on Linux too
    EXPECT_THAT(Seen(PlanWork({root + "/"}, windows), dir.path()),
                ElementsAre("member dem/PackDLMap.Zip!m.Xml -> dem/m.csv",
                            "member dem/PackDLMap.Zip!n.xml -> dem/n.csv", "dem/T.Xml -> dem/T.csv"));
    EXPECT_THAT(
        Seen(PlanWork({root + "/PackDLMap.Zip"}, windows), dir.path()),
        ElementsAre("member dem/PackDLMap.Zip!m.Xml -> dem/m.csv", "member dem/PackDLMap.Zip!n.xml -> dem/n.csv"));
    EXPECT_THAT(Seen(PlanWork({root}, WorkPlanOptions{}), dir.path()), ElementsAre("failed dem"));
    EXPECT_THAT(Seen(PlanWork({root + "/PackDLMap.Zip"}, WorkPlanOptions{}), dir.path()),
                ElementsAre("dem/PackDLMap.Zip -> dem/PackDLMap.csv"));
}

// Two members whose names differ only in case write one CSV on Windows: the warning names
// both, in input order; on Linux they are two CSVs.
TEST(SharedCsvs, NamesDifferingInCaseAreOneCsvOnWindowsOnly) {
    testing::TempDir dir;
    testing::WriteFile(dir.File("dl.zip"), MakeZip({{"Tile.xml", "x"}, {"tile.xml", "x"}}));
    WorkPlanOptions windows;
    windows.style = PathStyle::Windows;
    const std::vector<SharedCsv> shared = SharedCsvs(PlanWork({dir.File("dl.zip")}, windows), PathStyle::Windows);
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(SharedCsvText(shared[0]), dir.File("dl.zip") + "!Tile.xml and " + dir.File("dl.zip") +
                                            "!tile.xml both write " + dir.File("Tile.csv") + "; the later one is kept");
    EXPECT_TRUE(SharedCsvs(PlanWork({dir.File("dl.zip")}, WorkPlanOptions{}), PathStyle::Posix).empty());
}

// One folder spelled two ways is one CSV: the warning names the inputs as they were given.
TEST(SharedCsvs, TwoSpellingsOfOneCsvAreOne) {
    testing::TempDir dir;
    testing::WriteFile(dir.File("tile.xml"), "x");
    WorkPlanOptions options;
    options.outputFolder = dir.File("out") + "/";
    const std::string spelled = dir.File("sub") + "/../tile.xml";
    std::vector<WorkItem> items = PlanWork({dir.File("tile.xml")}, options);
    options.outputFolder = dir.File("out") + "/./";
    for (WorkItem& item : PlanWork({spelled}, options)) items.push_back(std::move(item));
    const std::vector<SharedCsv> shared = SharedCsvs(items);
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0].csv, dir.File("out") + "/tile.csv");
    EXPECT_EQ(shared[0].inputs, (std::vector<std::string>{dir.File("tile.xml"), spelled}));
}

}  // namespace
}  // namespace quorlin
