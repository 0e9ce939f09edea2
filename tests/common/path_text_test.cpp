/*
 * Checks the path functions as pure text work: the paths are literals and no file is touched. The
 * style is passed as an argument in nearly all calls, so the Windows rules are tested on any
 * system, and many tables run one text through both styles to show where they differ. Most tests
 * are a table of named cases and a loop, with SCOPED_TRACE telling which row failed.
 */
#include "common/path_text.h"

#include <gtest/gtest.h>

namespace quorlin {
namespace {

TEST(PathText, SeparatorsOfEachStyle) {
    EXPECT_TRUE(IsSeparator('/', PathStyle::Posix));
    EXPECT_FALSE(IsSeparator('\\', PathStyle::Posix));
    EXPECT_TRUE(IsSeparator('/', PathStyle::Windows));
    EXPECT_TRUE(IsSeparator('\\', PathStyle::Windows));
    // The colon after a drive letter ends the folder part in Windows style, yet it is no separator
    // in either style; code that looks for a folder has to treat it on its own.
    for (PathStyle style : {PathStyle::Posix, PathStyle::Windows}) {
        EXPECT_FALSE(IsSeparator(':', style));
        EXPECT_FALSE(IsSeparator('.', style));
    }
    EXPECT_EQ(PreferredSeparator(PathStyle::Posix), '/');
    EXPECT_EQ(PreferredSeparator(PathStyle::Windows), '\\');
}

// The defaults are the native style's.
TEST(PathText, DefaultsAreTheNativeStyle) {
    // What is expected is worked out from the native style, so the same test holds on either
    // system. With Posix as native, "a\\b" is one name and comes back whole.
    const bool windows = PathStyle::Native == PathStyle::Windows;
    EXPECT_EQ(IsSeparator('\\'), windows);
    EXPECT_EQ(PreferredSeparator(), windows ? '\\' : '/');
    EXPECT_EQ(BaseName("a\\b"), windows ? "b" : "a\\b");
}

TEST(PathText, FolderAndBaseName) {
    struct Case {
        const char* name;
        PathStyle style;
        const char* path;
        const char* folder;
        const char* base;
    };
    // The folder keeps its last separator, or the colon of a bare drive, and is empty when the
    // path has neither. The base name is empty when the path ends there, as in "/data/" or "C:".
    const Case cases[] = {
        {"windows", PathStyle::Windows, "D:\\dem\\tile.xml", "D:\\dem\\", "tile.xml"},
        {"windows slash", PathStyle::Windows, "D:/dem/a.b/tile.xml", "D:/dem/a.b/", "tile.xml"},
        {"windows mixed", PathStyle::Windows, "D:\\dem/sub\\tile.xml", "D:\\dem/sub\\", "tile.xml"},
        {"windows root", PathStyle::Windows, "C:\\", "C:\\", ""},
        // the file in the current folder of drive C:
        {"windows drive only", PathStyle::Windows, "C:tile.xml", "C:", "tile.xml"},
        {"windows drive alone", PathStyle::Windows, "C:", "C:", ""},
        {"posix has no drives", PathStyle::Posix, "C:tile.xml", "", "C:tile.xml"},
        {"windows network share", PathStyle::Windows, "\\\\host\\share\\t.xml", "\\\\host\\share\\", "t.xml"},
        {"windows japanese", PathStyle::Windows, "C:\\データ\\標高.xml", "C:\\データ\\", "標高.xml"},
        {"posix", PathStyle::Posix, "/data/dem.v2/tile.xml", "/data/dem.v2/", "tile.xml"},
        {"posix backslash is a name character", PathStyle::Posix, "/data/a\\b.xml", "/data/", "a\\b.xml"},
        {"posix root", PathStyle::Posix, "/", "/", ""},
        {"posix trailing separator", PathStyle::Posix, "/data/", "/data/", ""},
        {"posix japanese", PathStyle::Posix, "/データ/標高.xml", "/データ/", "標高.xml"},
        {"bare name posix", PathStyle::Posix, "tile.xml", "", "tile.xml"},
        {"bare name windows", PathStyle::Windows, "tile.xml", "", "tile.xml"},
        {"empty posix", PathStyle::Posix, "", "", ""},
        {"empty windows", PathStyle::Windows, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FolderOf(c.path, c.style), c.folder);
        EXPECT_EQ(BaseName(c.path, c.style), c.base);
        // The two parts must join back to the exact path, with nothing lost or added. For
        // "C:tile.xml" they are "C:" and "tile.xml"; a separator put between them would name a
        // file in the root of the drive instead.
        EXPECT_EQ(FolderOf(c.path, c.style) + BaseName(c.path, c.style), c.path);
    }
}

TEST(PathText, TrailingSeparatorAndJoin) {
    struct Case {
        const char* name;
        PathStyle style;
        const char* folder;
        const char* withSeparator;
        const char* joined;
    };
    // A separator is added only where the style sees none at the end: "/out" becomes "/out/", and
    // "D:/out/" keeps its slash. An empty folder must stay empty, because "" with a separator
    // would turn a name in the current folder into "/t.csv", a file in the root.
    const Case cases[] = {
        {"posix", PathStyle::Posix, "/out", "/out/", "/out/t.csv"},
        {"posix has one", PathStyle::Posix, "/out/", "/out/", "/out/t.csv"},
        {"posix backslash is no separator", PathStyle::Posix, "out\\", "out\\/", "out\\/t.csv"},
        {"windows", PathStyle::Windows, "D:\\out", "D:\\out\\", "D:\\out\\t.csv"},
        {"windows has a backslash", PathStyle::Windows, "D:\\out\\", "D:\\out\\", "D:\\out\\t.csv"},
        {"windows has a slash", PathStyle::Windows, "D:/out/", "D:/out/", "D:/out/t.csv"},
        // "D:" is the current folder of drive D:, and "D:t.csv" a file in it; "D:\\" is its root
        {"windows drive alone", PathStyle::Windows, "D:", "D:", "D:t.csv"},
        {"windows drive root", PathStyle::Windows, "D:\\", "D:\\", "D:\\t.csv"},
        {"posix has no drives", PathStyle::Posix, "D:", "D:/", "D:/t.csv"},
        {"empty posix", PathStyle::Posix, "", "", "t.csv"},
        {"empty windows", PathStyle::Windows, "", "", "t.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WithTrailingSeparator(c.folder, c.style), c.withSeparator);
        EXPECT_EQ(JoinPath(c.folder, "t.csv", c.style), c.joined);
    }
}

TEST(PathText, NamesFoldTheirCaseOnWindowsOnly) {
    // Only the case changes; the slashes stay slashes, although the preferred separator of this
    // style is the backslash.
    EXPECT_EQ(FoldNameCase("C:/Dem/TILE.xml", PathStyle::Windows), "c:/dem/tile.xml");
    EXPECT_EQ(FoldNameCase("/Dem/TILE.xml", PathStyle::Posix), "/Dem/TILE.xml");
    // only ASCII letters: other bytes, UTF-8 among them, stay
    EXPECT_EQ(FoldNameCase("\xC3\x89T\xC3\x89/Ａ.XML", PathStyle::Windows), "\xC3\x89t\xC3\x89/Ａ.xml");
}

TEST(PathText, ExtendedLengthFormOfFullWindowsPaths) {
    struct Case {
        const char* name;
        const char* full;
        const char* extended;
    };
    const Case cases[] = {
        {"drive", "C:\\data\\tile.xml", "\\\\?\\C:\\data\\tile.xml"},
        {"lower-case drive with slashes", "d:/data/tile.xml", "\\\\?\\d:\\data\\tile.xml"},
        {"drive root", "C:\\", "\\\\?\\C:\\"},
        {"network share", "\\\\server\\share\\tile.xml", "\\\\?\\UNC\\server\\share\\tile.xml"},
        {"network share with slashes", "//server/share/tile.xml", "\\\\?\\UNC\\server\\share\\tile.xml"},
        {"already extended keeps its slashes", "\\\\?\\C:\\a/b", "\\\\?\\C:\\a/b"},
        {"already extended share", "\\\\?\\UNC\\server\\share", "\\\\?\\UNC\\server\\share"},
        {"device", "\\\\.\\NUL", "\\\\.\\NUL"},
        {"relative is not full", "data\\tile.xml", "data\\tile.xml"},
        {"drive-relative is not full", "C:tile.xml", "C:tile.xml"},
        {"rooted without a drive is not full", "\\data\\tile.xml", "\\data\\tile.xml"},
        {"japanese", "C:\\データ\\標高.xml", "\\\\?\\C:\\データ\\標高.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExtendedLengthPath(c.full), c.extended);
        // the system takes the extended form as it is, so making it again changes nothing
        EXPECT_EQ(ExtendedLengthPath(ExtendedLengthPath(c.full)), ExtendedLengthPath(c.full));
    }
}

TEST(PathText, WildcardsOutsideTheSystemPrefix) {
    struct Case {
        const char* name;
        const char* text;
        bool wildcard;
    };
    const Case cases[] = {
        {"star", "*.xml", true},
        {"question mark", "tile?.xml", true},
        {"in a folder", "C:\\data\\*.xml", true},
        {"extended prefix alone", "\\\\?\\C:\\data\\tile.xml", false},
        {"extended prefix with a star", "\\\\?\\C:\\data\\*.xml", true},
        {"device prefix", "\\\\.\\NUL", false},
        {"plain name", "tile.xml", false},
        {"question mark not in a prefix", "\\?\\tile.xml", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HasWildcard(c.text), c.wildcard);
    }
}

// Windows drops dots and spaces from the end of a name, so a file asked for as "out." would appear
// as "out". HasTrimmedName finds such names before they are used.
TEST(PathText, NamesWindowsWouldTrim) {
    struct Case {
        const char* name;
        const char* path;
        bool windows;
    };
    // Each part of the path is looked at, not just the last, so "out \\sub" counts. The parts "."
    // and ".." are exempt because they have a meaning of their own, but "..." is not.
    const Case cases[] = {
        {"trailing space", "out ", true},
        {"trailing dot", "out.", true},
        {"trailing dots and spaces", "C:\\data\\out. .", true},
        {"trailing space before a separator", "C:\\data\\out \\", true},
        {"only dots", "C:\\data\\...", true},
        {"space inside the name", "my out", false},
        {"space at the end of an earlier folder", "C:\\my data \\out", true},
        {"dot at the end of a middle folder", "out.\\sub\\", true},
        {"space at the end of the first of relative folders", "out \\sub", true},
        {"dots of . and .. in the middle", "a\\.\\..\\b", false},
        {"space inside an earlier folder", "C:\\my data\\out", false},
        {"current folder", ".", false},
        {"parent folder", "..\\", false},
        {"current folder after a name", "out\\.", false},
        {"drive root", "C:\\", false},
        {"plain", "out", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The column holds the Windows answer; in Posix style the answer is false for the whole
        // table.
        EXPECT_EQ(HasTrimmedName(c.path, PathStyle::Windows), c.windows);
        // POSIX names hold those characters as they are
        EXPECT_FALSE(HasTrimmedName(c.path, PathStyle::Posix));
    }
}

TEST(PathText, ExtensionsIgnoreTheirCaseOnWindowsOnly) {
    struct Case {
        const char* name;
        bool posix;
        bool windows;
    };
    // Without a dot in the extension, this is a plain comparison of the ending, which is why
    // "txml" matches. Posix style takes the extension in all small or all capital letters but not
    // mixed: "T.XML" passes and "T.Xml" does not. Texts shorter than the extension, down to the
    // empty one, must give false.
    const Case cases[] = {
        {"t.xml", true, true},  {"T.XML", true, true}, {"T.Xml", false, true},
        {"t.xMl", false, true}, {"txml", true, true},  {"t.xmlx", false, false},
        {"ml", false, false},   {"", false, false},    {"t.\xEF\xBD\x98ml", false, false},  // a full-width x is no x
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HasExtension(c.name, "xml", PathStyle::Posix), c.posix);
        EXPECT_EQ(HasExtension(c.name, "xml", PathStyle::Windows), c.windows);
    }
    // Here the dot is part of the extension and has to be present, so "Packzip" fails although it
    // ends in "zip".
    EXPECT_TRUE(HasExtension("Pack.Zip", ".zip", PathStyle::Windows));
    EXPECT_FALSE(HasExtension("Pack.Zip", ".zip", PathStyle::Posix));
    EXPECT_FALSE(HasExtension("Packzip", ".zip", PathStyle::Windows));
}

TEST(PathText, DeviceNamesOfWindows) {
    struct Case {
        const char* name;
        bool device;
    };
    // The name that counts runs up to the first dot, without the spaces at its end: "prn.tar.gz"
    // gives "prn" and "NUL .csv" gives "NUL". A leading space is kept, so " NUL.csv" is an
    // ordinary file. COM and LPT need exactly one digit after them, and the superscripts one, two
    // and three, two bytes each in UTF-8, count as digits; "COM\xC2\xB4" ends in another
    // character. The '$' of CONIN$ and CONOUT$ is part of the name.
    const Case cases[] = {
        {"NUL.csv", true},
        {"nul.csv", true},
        {"CON", true},
        {"Aux.xml", true},
        {"prn.tar.gz", true},
        {"NUL .csv", true},
        {"nul  ", true},
        {"NUL..csv", true},
        {"COM1.csv", true},
        {"com0.csv", true},
        {"LPT9.xml", true},
        {"lpt\xC2\xB9.csv", true},
        {"COM\xC2\xB2.csv", true},
        {"COM\xC2\xB3", true},
        {"CONIN$.csv", true},
        {"conout$", true},
        {"CONOUT$ .xml", true},
        {"CONIN.csv", false},
        {"CONIN$X.csv", false},
        {"CONOUT.csv", false},
        {"COM\xC2\xB4", false},
        {"COM10.csv", false},
        {"COM.csv", false},
        {"NULL.csv", false},
        {"a.NUL", false},
        {" NUL.csv", false},
        {"CONFIG.csv", false},
        {"LPT", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsDeviceName(c.name, PathStyle::Windows), c.device);
        // Posix style has no device names, so even "NUL.csv" is a file like any other.
        EXPECT_FALSE(IsDeviceName(c.name, PathStyle::Posix));
    }
}

TEST(PathText, FullPathsNeedNoCurrentFolder) {
    struct Case {
        const char* path;
        bool windows;
        bool posix;
    };
    // In Windows style a path is full when it starts with a drive letter, colon and separator, or
    // with two separators. "\\out" still depends on the current drive, and "1:\\out" has a digit
    // where a letter is needed. In Posix style a leading slash is enough, so "//server/share" is
    // full in both.
    const Case cases[] = {
        {"D:\\out", true, false},
        {"d:/out", true, false},
        {"D:\\", true, false},
        {"\\\\server\\share", true, false},
        {"//server/share", true, true},
        {"/home/user", false, true},
        {"D:out", false, false},  // the current folder of drive D
        {"\\out", false, false},  // the current drive
        {"out", false, false},
        {"1:\\out", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IsFullPath(c.path, PathStyle::Windows), c.windows);
        EXPECT_EQ(IsFullPath(c.path, PathStyle::Posix), c.posix);
    }
}

}  // namespace
}  // namespace quorlin
