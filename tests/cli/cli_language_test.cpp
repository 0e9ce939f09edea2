// The messages of the real quorlin2-cli in the user's language, and the CSV that never follows it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <locale.h>

#include "cli/cli_options.h"
#include "common/display_columns.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/worked_example.h"

namespace quorlin {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The build defines this macro. RunChild starts the path as a child process, so the executable
// must exist before these tests run.
const std::string kLanguageCli = QUORLIN_CLI;

// Asks the C library to build a locale object for the name and frees it at once. newlocale leaves
// the locale of the test process alone, which setlocale would change for the tests that follow. A
// null result means that the library could not build it, and the callers then skip, print a note
// or fail.
bool LocaleInstalled(const char* name) {
    const locale_t locale = ::newlocale(LC_ALL_MASK, name, nullptr);
    if (locale == nullptr) return false;
    ::freelocale(locale);
    return true;
}

// The child's language from `settings` ("NAME=value") alone: the variables of the test runner
// that would choose one are cleared.
testing::ChildOptions WithLanguage(const std::vector<std::string>& settings) {
    testing::ChildOptions options;
    // The names not given in `settings` go to the child as "NAME=", since POSIX treats an empty
    // locale variable like an unset one. With settings {"LANG=C"} the child gets LANGUAGE=,
    // LC_ALL=, LC_MESSAGES=, LC_NUMERIC= and LC_CTYPE=, then LANG=C.
    for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_NUMERIC", "LC_CTYPE"}) {
        const std::string prefix = std::string(name) + "=";
        bool set = false;
        // rfind with position 0 tests for a prefix. The "=" belongs to it, so "LANGUAGE=ja" does
        // not count as a setting of LANG.
        for (const std::string& s : settings) set = set || s.rfind(prefix, 0) == 0;
        if (!set) options.environment.push_back(prefix);
    }
    options.environment.insert(options.environment.end(), settings.begin(), settings.end());
    return options;
}

TEST(CliLanguage, MessagesFollowTheUsersLanguageAndStillNameTheFile) {
    if (!LocaleInstalled("ja_JP.UTF-8"))
        GTEST_SKIP() << "locale ja_JP.UTF-8 is not installed (scripts/install-deps.sh test)";
    testing::TempDir dir;
    testing::WriteFile(dir.File("not-a-tile.xml"), "<?xml version=\"1.0\"?>\n<nothing/>\n");
    const std::string missing = dir.File("missing.xml");
    const std::string notATile = dir.File("not-a-tile.xml");
    // An empty stdoutStarts asks nothing, because any text starts with the empty one. An empty
    // stderrLacks has to be skipped by hand in the loop: the empty string is found in any text, so
    // the negated match would fail for certain.
    struct Case {
        const char* name;
        std::vector<std::string> env;
        std::vector<std::string> args;
        int status;
        const char* stdoutStarts;
        std::string stderrHas;
        const char* stderrLacks;
    };
    const std::vector<std::string> japanese = {"LANG=ja_JP.UTF-8"};
    const std::vector<std::string> english = {"LANG=C"};
    // A row looks for a message in one language and, where stderrLacks is given, rules out its
    // counterpart in the other, so a message printed in both languages fails. Help and version go
    // to standard output with status 0, a file that fails gives 1 and a refused option 2.
    const Case cases[] = {
        {"Japanese: a missing file, with the system's reason",
         japanese,
         {missing},
         1,
         "",
         "quorlin2-cli: " + missing + ": 読み込み用に開けません: ",
         "cannot open"},
        {"Japanese: not a DEM file",
         japanese,
         {notATile},
         1,
         "",
         "quorlin2-cli: " + notATile + ": 国土地理院の DEM ファイルではありません: ",
         "not a DEM file"},
        {"Japanese: the summary line", japanese, {notATile}, 1, "", "変換 0 ファイル、失敗 1、", "converted"},
        {"Japanese: help", japanese, {"--help"}, 0, "使い方: quorlin2-cli [オプション]", "", ""},
        {"Japanese: a usage error and its hint",
         japanese,
         {"--zone", "33"},
         2,
         "",
         "quorlin2-cli: 系 '33' は範囲外です: BL または 1 から 19 で指定してください\n"
         "詳しくは 'quorlin2-cli --help' を実行してください。\n",
         "out of range"},
        {"Japanese: the version line stays as it is", japanese, {"--version"}, 0, "quorlin2-cli 1.", "", ""},
        {"English: a missing file",
         english,
         {missing},
         1,
         "",
         "quorlin2-cli: " + missing + ": cannot open for reading: No such file or directory",
         "読み込み"},
        {"English: not a DEM file",
         english,
         {notATile},
         1,
         "",
         "quorlin2-cli: " + notATile + ": not a DEM file of the GSI: an XML file without",
         "DEM ファイル"},
        {"English: the summary line", english, {notATile}, 1, "", "0 files converted, 1 failed, 0 cells, ", "変換"},
        {"English: help", english, {"--help"}, 0, "Usage: quorlin2-cli [OPTION]...", "", ""},
        {"English: a usage error",
         english,
         {"--zone", "33"},
         2,
         "",
         "quorlin2-cli: zone '33' is out of range: it must be BL or from 1 to 19\n"
         "Try 'quorlin2-cli --help' for more information.\n",
         ""},
        // the messages category decides, as in every other program: LC_ALL before LANG
        {"LC_ALL=C before a Japanese LANG",
         {"LANG=ja_JP.UTF-8", "LC_ALL=C"},
         {missing},
         1,
         "",
         "cannot open for reading",
         "読み込み"},
        {"LC_MESSAGES before LANG",
         {"LANG=C", "LC_MESSAGES=ja_JP.UTF-8"},
         {missing},
         1,
         "",
         "読み込み用に開けません",
         ""},
        // numbers in messages stay in the "C" form whatever the numeric locale
        {"a German LANG leaves the messages English",
         {"LANG=de_DE.UTF-8"},
         {notATile},
         1,
         "",
         "0 files converted, 1 failed, 0 cells, 0.",
         "0,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::ChildOptions options = WithLanguage(c.env);
        const testing::ChildResult r = testing::RunChild(kLanguageCli, c.args, options);
        EXPECT_EQ(r.exitCode, c.status) << r.err;
        EXPECT_THAT(r.out, StartsWith(c.stdoutStarts));
        EXPECT_THAT(r.err, HasSubstr(c.stderrHas));
        if (*c.stderrLacks != '\0') {
            EXPECT_THAT(r.err, Not(HasSubstr(c.stderrLacks)));
        }
    }
}

// Gives the whole text when there is no line end, since find then returns npos and substr takes
// all that is there. The checks below use one line because the help indents continuation lines: a
// meaning of several lines would not be found verbatim even in English help, and a check for its
// absence would prove nothing.
std::string FirstLine(std::string_view text) { return std::string(text.substr(0, text.find('\n'))); }

// The help is made of the table's pieces, each translated on its own: an option or an exit
// status added without its Japanese text would show up in English here.
TEST(CliLanguage, EveryPieceOfTheHelpIsJapanese) {
    if (!LocaleInstalled("ja_JP.UTF-8"))
        GTEST_SKIP() << "locale ja_JP.UTF-8 is not installed (scripts/install-deps.sh test)";
    const testing::ChildResult r = testing::RunChild(kLanguageCli, {"--help"}, WithLanguage({"LANG=ja_JP.UTF-8"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string& help = r.out;
    for (const CliOptionInfo& option : CliOptionTable()) {
        SCOPED_TRACE(option.name);
        EXPECT_THAT(help, HasSubstr(std::string(option.name)));
        EXPECT_THAT(help, Not(HasSubstr(FirstLine(option.meaning))));
        // "BL" is a value, the same in every language
        if (!option.defaultText.empty() && option.defaultText != "BL") {
            // English closes a default with an ASCII ")", the Japanese help with the full-width
            // "）". A default followed by ")" is therefore one that was left in English.
            EXPECT_THAT(help, Not(HasSubstr(std::string(option.defaultText) + ")")));
        }
    }
    EXPECT_THAT(help, HasSubstr("（既定値: BL）"));
    for (const CliExitStatus& status : CliExitStatusTable()) {
        SCOPED_TRACE(status.code);
        // The line end and the space after the number keep the codes apart: for 1 the text looked
        // for is "\n  1 ", which the line of 130 does not contain.
        EXPECT_THAT(help, HasSubstr("\n  " + std::to_string(status.code) + " "));
        EXPECT_THAT(help, Not(HasSubstr(FirstLine(status.meaning))));
    }
    EXPECT_THAT(help, HasSubstr("\n終了ステータス:\n"));
    for (const std::string_view english : {CliUsageText().synopsis, CliUsageText().description, CliUsageText().notes}) {
        EXPECT_THAT(help, Not(HasSubstr(FirstLine(english))));
    }
    for (const char* english : {"Usage:", "Options:", "(default:", "Exit status:"}) {
        EXPECT_THAT(help, Not(HasSubstr(english)));
    }
}

// The help in each language fits an 80-column terminal, and filling it broke no name: each
// line takes at most 79 columns (a Japanese character two), no line begins with punctuation
// that closes a phrase, and every option's name and a few long words stand whole on a line.
TEST(CliLanguage, TheHelpFitsEightyColumnsInEveryLanguage) {
    struct Language {
        const char* name;
        std::vector<std::string> settings;
    };
    // English needs no extra locale, so it is checked on each machine. A missing Japanese locale
    // prints a note instead of skipping the test, which would lose the English check too.
    std::vector<Language> languages = {{"English", {"LANG=C"}}};
    if (LocaleInstalled("ja_JP.UTF-8")) {
        languages.push_back({"Japanese", {"LANG=ja_JP.UTF-8"}});
    } else {
        std::printf("help not checked in Japanese: locale ja_JP.UTF-8 is not installed\n");
    }
    // Words with digits, hyphens or a dot, where filling might break a line. The help in both
    // languages has to contain them and the names and value names added below, so a translation
    // must keep these as they are.
    std::vector<std::string> words = {"2147483646", "Cloud-Optimized", "30161-30179", "quorlin.ini"};
    for (const CliOptionInfo& option : CliOptionTable()) {
        words.emplace_back(option.name);
        if (!option.valueName.empty()) words.emplace_back(option.valueName);
    }
    for (const Language& language : languages) {
        SCOPED_TRACE(language.name);
        const testing::ChildResult r = testing::RunChild(kLanguageCli, {"--help"}, WithLanguage(language.settings));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::string joined;  // the help with each line end and the indentation after it taken out
        std::size_t lines = 0;
        // Walks the output line by line. After the last line end find gives npos, and min turns
        // that into the size, so a last line without a line end is still checked; `at` then passes
        // the size and the loop stops.
        for (std::size_t at = 0; at < r.out.size();) {
            const std::size_t end = std::min(r.out.find('\n', at), r.out.size());
            const std::string line = r.out.substr(at, end - at);
            ++lines;
            EXPECT_LE(DisplayColumns(line), 79u) << line;
            const std::string text = line.substr(std::min(line.find_first_not_of(' '), line.size()));
            for (const char* closing : {"、", "。", "）", "」", "ッ", "ャ", ",", ")", ";"}) {
                EXPECT_FALSE(text.starts_with(closing)) << line;
            }
            joined += text;
            at = end + 1;
        }
        // Without this floor an almost empty help would pass the checks made on each line.
        EXPECT_GT(lines, 40u);
        for (const std::string& word : words) {
            // a word broken over two lines would be found in the joined text only
            const auto count = [&word](const std::string& text) {
                std::size_t n = 0;
                for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
                return n;
            };
            // If "--zone" were split into "--zo" and, on the next line, "ne", the joined text
            // would hold one more "--zone" than the output. Counts of 0 and 0 are equal too, which
            // is why the next check asks for at least one.
            EXPECT_EQ(count(r.out), count(joined)) << word;
            EXPECT_GE(count(r.out), 1u) << word;
        }
    }
}

TEST(CliLanguage, TheCsvBytesAreTheSameInEveryLanguage) {
    testing::TempDir dir;
    const std::string settings = dir.File("settings.ini");
    // A copy of the settings file in the source folder, given with --ini, so that the zone runs do
    // not depend on a quorlin.ini beside the executable.
    testing::WriteFile(settings, testing::ReadFile(std::string(QUORLIN_SOURCE_DIR) + "/quorlin.ini"));
    struct Language {
        const char* lang;
        const char* file;
    };
    const Language languages[] = {{"C", "c"}, {"ja_JP.UTF-8", "ja"}, {"de_DE.UTF-8", "de"}};
    for (const char* zone : {"BL", "9"}) {
        SCOPED_TRACE(zone);
        std::string first;
        // The first installed language sets the bytes for this zone, and the others are compared
        // with it. Each language has its own input name, so its CSV is a separate file.
        for (const Language& language : languages) {
            SCOPED_TRACE(language.lang);
            // A missing locale fails this test instead of skipping it, and the loop goes on with
            // the languages that are there.
            if (!LocaleInstalled(language.lang)) {
                ADD_FAILURE() << "locale " << language.lang << " is not installed (scripts/install-deps.sh test)";
                continue;
            }
            const std::string input = dir.File(std::string(language.file) + ".xml");
            testing::WriteFile(input, testing::ExampleTile());
            // the numeric category too, where a decimal comma would show
            const testing::ChildOptions options =
                WithLanguage({std::string("LANG=") + language.lang, std::string("LC_NUMERIC=") + language.lang});
            const testing::ChildResult r =
                testing::RunChild(kLanguageCli, {"--zone", zone, "--ini", settings, input}, options);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            const std::string csv = testing::ReadFile(dir.File(std::string(language.file) + ".csv"));
            if (first.empty()) {
                first = csv;
                // Comparing the languages with each other would miss an error common to them, so
                // the BL output is also held against a fixed text.
                if (std::string(zone) == "BL") {
                    EXPECT_EQ(csv, testing::kExampleCsv);
                }
            } else {
                EXPECT_EQ(csv, first);
            }
        }
    }
}

}  // namespace
}  // namespace quorlin
