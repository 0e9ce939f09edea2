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

}  // namespace
}  // namespace quorlin
