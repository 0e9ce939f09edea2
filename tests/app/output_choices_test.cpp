/*
 * Pins down how a user's output choices (format, place, optional fill value) move between kept
 * texts, dialog answers, label wording and batch options. Kept texts are read leniently, so a part
 * that cannot be used falls back to its default, while typed answers are refused with a message.
 * The rule running through most of the tests is that a merged file and a folder exclude each
 * other, and the merged file wins. Most tests walk a table of cases, but the label and batch tests
 * change one object step by step, so the order of their statements matters.
 */
#include "app/output_choices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/hex_text.h"

namespace quorlin {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Turns every part of the choices into one text, so a single comparison covers them all and a
// failure prints both sides whole. The fill is written in hexadecimal floating notation, which is
// exact: 0.0 gives "0x0p+0", and two doubles that differ only in their last bit do not look alike.
std::string Describe(const OutputChoices& c) {
    return std::string(kOutputFormatItems[OutputFormatIndex(c.format)].stored) + " folder=" + c.folder +
           " merge=" + c.merge + " fill=" + (c.fill ? testing::Hex(*c.fill) : std::string("none"));
}

// What a user's file or registry may hold: texts of this program, of a later one, and of hand
// edits. None may crash, and none may give a format or place that was not written.
TEST(OutputChoices, KeptTextsGiveTheirChoicesAndGarbledOnesTheDefaults) {
    struct Case {
        const char* name;
        // Filled in the order format, folder, merge, fill; an empty text means that nothing was
        // kept for that part.
        OutputChoiceTexts texts;
        OutputFormat format;
        const char* folder;
        const char* merge;
        std::optional<double> fill;
    };
    // Each part is judged on its own, so a bad fill does not cost the format or the folder.
    // Validity is settled before precedence: "/b/m.csv" displaces the folder "/a", but the
    // relative "m.csv" is discarded first and "/a" stays. "1e999" overflows a double and becomes
    // no fill rather than infinity.
    const Case cases[] = {
        {"nothing kept", {}, OutputFormat::Csv, "", "", std::nullopt},
        {"geotiff in a folder", {"geotiff", "/data/out", "", ""}, OutputFormat::GeoTiff, "/data/out", "", std::nullopt},
        {"cog merged, sea filled", {"cog", "", "/data/m.tif", "0"}, OutputFormat::Cog, "", "/data/m.tif", 0.0},
        {"negative fill", {"csv", "", "", "-9999"}, OutputFormat::Csv, "", "", -9999.0},
        {"a merged file wins over a folder",
         {"csv", "/a", "/b/m.csv", ""},
         OutputFormat::Csv,
         "",
         "/b/m.csv",
         std::nullopt},
        {"format in capitals is another program's", {"GeoTIFF", "", "", ""}, OutputFormat::Csv, "", "", std::nullopt},
        {"unknown format", {"png", "", "", ""}, OutputFormat::Csv, "", "", std::nullopt},
        {"format with a line end", {"cog\n", "", "", ""}, OutputFormat::Csv, "", "", std::nullopt},
        {"relative folder", {"csv", "out", "", ""}, OutputFormat::Csv, "", "", std::nullopt},
        {"relative merged file, full folder", {"csv", "/a", "m.csv", ""}, OutputFormat::Csv, "/a", "", std::nullopt},
        {"fill with a decimal comma", {"csv", "", "", "0,5"}, OutputFormat::Csv, "", "", std::nullopt},
        {"fill beyond the doubles", {"csv", "", "", "1e999"}, OutputFormat::Csv, "", "", std::nullopt},
        {"fill not a number", {"csv", "", "", "nan"}, OutputFormat::Csv, "", "", std::nullopt},
        {"fill with words", {"csv", "", "", "sea"}, OutputFormat::Csv, "", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OutputChoices choices = ChoicesFromTexts(c.texts, PathStyle::Posix);
        OutputChoices expected;
        expected.format = c.format;
        expected.folder = c.folder;
        expected.merge = c.merge;
        expected.fill = c.fill;
        EXPECT_EQ(Describe(choices), Describe(expected));
    }
    // a Windows registry's paths
    const OutputChoices windows = ChoicesFromTexts({"csv", "D:\\DEM\\out", "", ""}, PathStyle::Windows);
    EXPECT_EQ(windows.folder, "D:\\DEM\\out");
    // "D:out" names a drive but is relative to that drive's current directory, so it is dropped
    // like any other relative path.
    EXPECT_TRUE(ChoicesFromTexts({"csv", "D:out", "", ""}, PathStyle::Windows).folder.empty());
}

TEST(OutputChoices, WrittenTextsReadBackAsTheSameChoices) {
    // The first element stays untouched, so the defaults make the round trip too.
    std::vector<OutputChoices> all(5);
    all[1].format = OutputFormat::GeoTiff;
    all[1].folder = "/出力/標高";
    all[2].format = OutputFormat::Cog;
    all[2].merge = "/m.tif";
    all[2].fill = -0.1;  // not a short binary number: the text must carry every bit
    all[3].fill = 1234.5678;
    all[4].merge = "/m.csv";
    // Negative zero equals 0.0 under ==, so only a comparison of texts can notice a lost sign.
    all[4].fill = -0.0;
    for (const OutputChoices& choices : all) {
        SCOPED_TRACE(Describe(choices));
        EXPECT_EQ(Describe(ChoicesFromTexts(TextsOf(choices), PathStyle::Posix)), Describe(choices));
    }
    const OutputChoiceTexts texts = TextsOf(all[2]);
    EXPECT_EQ(texts.format, "cog");
    // The kept text is the short one that reads back to the same double, not a long expansion such
    // as -0.10000000000000001.
    EXPECT_EQ(texts.fill, "-0.1");
    // No fill is kept as an empty text, which stays distinct from "0", a real fill value.
    EXPECT_EQ(TextsOf(OutputChoices{}).fill, "");
    EXPECT_EQ(TextsOf(OutputChoices{}).format, "csv");
    // one place only: a folder chosen before the merged file is not kept beside it
    OutputChoices both;
    both.folder = "/a";
    both.merge = "/b.csv";
    EXPECT_EQ(TextsOf(both).folder, "");
}

// Blanks around the number and a leading plus are accepted. An empty text is an error here,
// whereas an empty kept text simply means no fill.
TEST(OutputChoices, FillTextsTyped) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"0", true, 0.0},    {" -9999 ", true, -9999.0}, {"+12.5", true, 12.5}, {"1e3", true, 1000.0},
        {"", false, 0},      {"0,5", false, 0},          {"abc", false, 0},     {"inf", false, 0},
        {"1e400", false, 0}, {"0x10", false, 0},         {"１２", false, 0},  // full-width digits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Result<double> value = FillValueFromText(c.text);
        // ASSERT leaves the test at once, so value() below is not asked of a failed result.
        ASSERT_EQ(value.ok(), c.ok) << value.reason();
        if (c.ok) {
            // Exact equality is sound because 0, -9999, 12.5 and 1000 all have exact binary forms.
            EXPECT_EQ(value.value(), c.value);
        } else {
            // the message names what was typed, in Japanese
            EXPECT_THAT(value.reason(), HasSubstr(std::string("埋める値「") + c.text + "」"));
        }
    }
}

TEST(OutputChoices, AnswersOfTheOutputDialog) {
    // Only the format is carried over from the current choices; the place comes from the answer,
    // so "/old" appears in no expected text.
    OutputChoices current;
    current.format = OutputFormat::GeoTiff;
    current.folder = "/old";
    struct Case {
        const char* name;
        // Filled in the order place, folder, merged file, whether to fill, fill text. A text
        // counts only if the place or the flag calls for it: "/x" is ignored once a merged file is
        // chosen, and "junk" is not parsed while the flag is false.
        OutputDialogAnswer answer;
        const char* expected;  // Describe(), or the start of the message
        bool ok;
    };
    const Case cases[] = {
        {"beside, the typed texts not looked at",
         {OutputPlace::BesideInputs, "junk", "junk", false, "junk"},
         "geotiff folder= merge= fill=none",
         true},
        {"a folder, its blanks trimmed",
         {OutputPlace::Folder, " /data/out ", "", false, ""},
         "geotiff folder=/data/out merge= fill=none",
         true},
        {"a merged file and sea at 0",
         {OutputPlace::MergedFile, "/x", "/data/m.tif", true, "0"},
         "geotiff folder= merge=/data/m.tif fill=0x0p+0",
         true},
        {"a folder without a path", {OutputPlace::Folder, "  ", "", false, ""}, kNoFolderText, false},
        {"a merged file without a name", {OutputPlace::MergedFile, "/x", "", false, ""}, kNoMergedFileText, false},
        {"a relative folder", {OutputPlace::Folder, "out", "", false, ""}, "「out」は", false},
        {"a fill that is no number", {OutputPlace::BesideInputs, "", "", true, "海"}, "埋める値「海」", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<OutputChoices> choices = ChoicesFromAnswer(current, c.answer, PathStyle::Posix);
        ASSERT_EQ(choices.ok(), c.ok) << choices.reason();
        if (c.ok) {
            EXPECT_EQ(Describe(choices.value()), c.expected);
        } else {
            EXPECT_THAT(choices.reason(), StartsWith(c.expected));
        }
    }
    // "\out" starts at a root but names no drive, so under Windows rules it is not a full path and
    // is refused.
    const Result<OutputChoices> windows =
        ChoicesFromAnswer(current, {OutputPlace::Folder, "\\out", "", false, ""}, PathStyle::Windows);
    ASSERT_FALSE(windows.ok());
    EXPECT_THAT(windows.reason(), HasSubstr("D:\\DEM\\out"));  // an example in the user's own style
}

TEST(OutputChoices, MergedFileFollowsTheFormat) {
    struct Case {
        const char* path;
        OutputFormat format;
        const char* expected;
    };
    // Only the endings .csv and .tif are exchanged, whatever their case, and GeoTIFF and COG share
    // .tif. Any other ending is the user's own and stays. The ending is looked for in the file
    // name alone, so the ".csv" of the directory in "/d.csv/m" is left as it is.
    const Case cases[] = {
        {"/d/m.csv", OutputFormat::GeoTiff, "/d/m.tif"},
        {"/d/m.CSV", OutputFormat::Cog, "/d/m.tif"},
        {"/d/m.tif", OutputFormat::Csv, "/d/m.csv"},
        {"/d/m.tif", OutputFormat::Cog, "/d/m.tif"},
        {"/d/m.txt", OutputFormat::GeoTiff, "/d/m.txt"},
        {"/d.csv/m", OutputFormat::GeoTiff, "/d.csv/m"},
        {"", OutputFormat::GeoTiff, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MergePathForFormat(c.path, c.format, PathStyle::Posix), c.expected) << c.path;
    }
}

TEST(OutputChoices, LabelSaysWhereTheOutputGoes) {
    OutputChoices choices;
    EXPECT_EQ(InstructionLabelText(choices), kInstructionText);
    choices.fill = 0.0;  // filling changes what is written, not where
    EXPECT_EQ(InstructionLabelText(choices), kInstructionText);
    choices.format = OutputFormat::Cog;
    EXPECT_EQ(InstructionLabelText(choices),
              "座標系を選択して、XMLファイルを処理ボタンまたはドロップ後、同じフォルダにCOGが作成されます。");
    choices.format = OutputFormat::Csv;
    choices.folder = "D:\\out";
    EXPECT_EQ(InstructionLabelText(choices),
              "座標系を選択して、XMLファイルを処理ボタンまたはドロップ後、CSVが作成されます。出力先: D:\\out");
    // The folder is still set at this point, yet the label names the merged file only.
    choices.merge = "D:\\out\\m.csv";
    EXPECT_EQ(InstructionLabelText(choices),
              "座標系を選択して、XMLファイルを処理ボタンまたはドロップ後、1つのファイル D:\\out\\m.csv にまとめます。");
    choices.format = OutputFormat::GeoTiff;
    choices.merge = "D:\\out\\m.tif";
    EXPECT_THAT(InstructionLabelText(choices), HasSubstr("1つのGeoTIFFモザイク D:\\out\\m.tif にまとめます。"));
    // a name that could forge a second line shows its line end as text
    choices.merge = "/d/a\nb.tif";
    // The line feed becomes the four characters \x0a; the b after them is the file name's own
    // letter.
    EXPECT_THAT(InstructionLabelText(choices), HasSubstr("/d/a\\x0ab.tif"));
}

// A folder too deep for the label once pushed the rest of the text out of it: the first
// clause goes, then the middle of the path, keeping its start and the folder's own name.
TEST(OutputChoices, LabelShortensALongPathInItsMiddle) {
    OutputChoices choices;
    choices.folder = "/home/山田/ダウンロード/基盤地図情報/2016年10月/出力";
    // Without a predicate the label is returned in full, which gives the reference for the checks
    // below.
    const std::string whole = InstructionLabelText(choices);
    const std::string shortForm =
        "XMLファイルを処理ボタンまたはドロップ後、CSVが作成されます。出力先: " + choices.folder;
    // a label that takes as many bytes as the short form with a third of the path
    const std::size_t room = shortForm.size() - choices.folder.size() / 2;
    // Sizes are in bytes, not characters. The folder takes 70 bytes in UTF-8, so this room lies 35
    // bytes below the short form and the path has to be cut.
    const auto fits = [&](const std::string& text) { return text.size() <= room; };
    const std::string shown = InstructionLabelText(choices, fits);
    EXPECT_TRUE(fits(shown)) << shown;
    EXPECT_THAT(shown, StartsWith("XMLファイルを処理ボタンまたはドロップ後、CSVが作成されます。出力先: /ho"));
    EXPECT_THAT(shown, HasSubstr("…"));
    EXPECT_THAT(shown, ::testing::EndsWith("月/出力"));
    // At most five bytes may stay unused, less than two of the three-byte Japanese characters, so
    // cutting much more than needed fails here.
    EXPECT_GT(shown.size() + 6, room) << "no more was taken out than needed: " << shown;

    EXPECT_EQ(InstructionLabelText(choices, [](const std::string&) { return true; }), whole);
    // Refusing only the full text shows the order of attempts: the first clause is dropped while
    // the path is still whole.
    EXPECT_EQ(InstructionLabelText(choices, [&](const std::string& t) { return t != whole; }), shortForm);
    // nothing fits: the shortest form, still naming the place
    EXPECT_EQ(InstructionLabelText(choices, [](const std::string&) { return false; }),
              "XMLファイルを処理ボタンまたはドロップ後、CSVが作成されます。出力先: …");
}

TEST(OutputChoices, BatchOptionsOfTheListsAndTheChoices) {
    OutputChoices choices;
    choices.format = OutputFormat::GeoTiff;
    choices.folder = "/out";
    choices.fill = 0.0;
    const Result<BatchOptions> options = BatchOptionsFor({"/a.xml", "/b.zip"}, "/q/quorlin.ini", 9, 0, choices);
    ASSERT_TRUE(options.ok()) << options.reason();
    EXPECT_EQ(options->inputs, (std::vector<std::string>{"/a.xml", "/b.zip"}));
    EXPECT_EQ(options->settingsPath, "/q/quorlin.ini");
    EXPECT_EQ(options->zone, 9);
    EXPECT_EQ(options->skipCount, 0);
    EXPECT_EQ(options->format, OutputFormat::GeoTiff);
    EXPECT_EQ(options->outputDir, "/out");
    EXPECT_EQ(options->mergePath, "");
    // Stops before the dereference below, which would be undefined on an empty optional.
    ASSERT_TRUE(options->fillNoData.has_value());
    EXPECT_EQ(*options->fillNoData, 0.0);

    // the merged file replaces the folder of earlier options
    BatchOptions again = options.value();
    // The choices still hold "/out" as well, so the merged file has to clear outputDir. Resetting
    // the fill checks that an absent value overwrites the 0.0 left from the earlier options
    // instead of being passed over.
    choices.merge = "/m.tif";
    choices.fill.reset();
    ApplyOutputChoices(choices, again);
    EXPECT_EQ(again.outputDir, "");
    EXPECT_EQ(again.mergePath, "/m.tif");
    EXPECT_FALSE(again.fillNoData.has_value());

    // a raster keeps every cell: a skip count is said, not dropped in silence
    const Result<BatchOptions> skipped = BatchOptionsFor({"/a.xml"}, "", 0, 3, choices);
    ASSERT_FALSE(skipped.ok());
    EXPECT_THAT(skipped.reason(), HasSubstr("スキップ数「3」"));
    EXPECT_THAT(skipped.reason(), HasSubstr("GeoTIFF"));
    // The same skip count of 3 is accepted once the format is CSV, so the refusal depends on the
    // format and not on the number.
    choices.format = OutputFormat::Csv;
    const Result<BatchOptions> csv = BatchOptionsFor({"/a.xml"}, "", 0, 3, choices);
    ASSERT_TRUE(csv.ok());
    EXPECT_EQ(csv->skipCount, 3);
    // The merged path is passed on unchanged, even with .tif under CSV; matching the ending to the
    // format is left to MergePathForFormat.
    EXPECT_EQ(csv->mergePath, "/m.tif");
}

}  // namespace
}  // namespace quorlin
