/*
 * Checks the names given to a converted file and to its label. A table of paths runs through both
 * functions with the same path style. The output keeps the input's folder and puts .csv after the
 * label, so each row ties the two results together.
 */
#include "convert/output_naming.h"

#include <gtest/gtest.h>

namespace quorlin {
namespace {

TEST(OutputPathFor, SameFolderNameUpToTheFirstDot) {
    struct Case {
        const char* name;
        PathStyle style;
        const char* input;
        const char* output;
        const char* label;
    };
    // Only dots after the last separator count: tile.old.xml is cut at its first dot to tile,
    // while the dot in the folder grid.data stays. When the name starts with the dot, as in
    // /d/.xml, the label is empty and the output is /d/.csv.
    const Case cases[] = {
        {"plain", PathStyle::Windows, "D:\\dem\\tile.xml", "D:\\dem\\tile.csv", "tile"},
        {"two dots", PathStyle::Windows, "D:\\dem\\tile.old.xml", "D:\\dem\\tile.csv", "tile"},
        {"dotted folder", PathStyle::Windows, "D:\\grid.data\\tile.xml", "D:\\grid.data\\tile.csv", "tile"},
        {"no dot", PathStyle::Windows, "D:\\dem\\tile", "D:\\dem\\tile.csv", "tile"},
        {"slash on windows", PathStyle::Windows, "D:/dem/a.b/tile.xml", "D:/dem/a.b/tile.csv", "tile"},
        {"posix", PathStyle::Posix, "/data/dem.v2/FG-GML-5238-74-00-DEM5A-20161001.xml",
         "/data/dem.v2/FG-GML-5238-74-00-DEM5A-20161001.csv", "FG-GML-5238-74-00-DEM5A-20161001"},
        {"backslash in a posix file name", PathStyle::Posix, "/data/a\\b.xml", "/data/a\\b.csv", "a\\b"},
        {"bare name", PathStyle::Posix, "tile.xml", "tile.csv", "tile"},
        {"japanese names", PathStyle::Posix, "/データ/標高.xml", "/データ/標高.csv", "標高"},
        {"hidden-looking name", PathStyle::Posix, "/d/.xml", "/d/.csv", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OutputPathFor(c.input, c.style), c.output);
        EXPECT_EQ(OutputLabelFor(c.input, c.style), c.label);
    }
}

}  // namespace
}  // namespace quorlin
