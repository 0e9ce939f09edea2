// The help and the manual page, both made from the option table.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "common/display_columns.h"
#include "tests/support/cli_run.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace quorlin {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// No language is chosen here, so the help is English.
TEST(CliOptionTable, HelpListsEveryOptionWithItsMeaningAndDefault) {
    const std::string help = CliUsage();
    EXPECT_THAT(help, ::testing::StartsWith("Usage: quorlin2-cli [OPTION]... FILE|FOLDER|ZIP|-...\n"));
    // continuation lines are indented to the column of the meanings
    EXPECT_THAT(help, HasSubstr("  -j, --jobs N     convert up to N files side by side; each CSV is the same as\n"
                                "                   with one job, and messages come in the order of the files\n"
                                "                   (default: the number of cores)\n"));
    EXPECT_THAT(help, HasSubstr("      --version    show the version and exit\n"));
    // a default joins the last line of its meaning where it fits
    EXPECT_THAT(help, HasSubstr("settings file with the zones and ellipsoid constants\n"
                                "                   (default: quorlin.ini beside the executable)\n"));
    EXPECT_THAT(help, HasSubstr("their inputs, named by the same rule (default: beside them)\n"));
}

// The statuses the program ends with (cli/main.cpp, the batch, the Ctrl+C handling), each
// named with its meaning; 130 is what the interrupt tests see after a first Ctrl+C.
TEST(CliOptionTable, EveryExitStatusIsDescribed) {
    std::vector<int> codes;
    for (const CliExitStatus& status : CliExitStatusTable()) codes.push_back(status.code);
    EXPECT_EQ(codes, (std::vector<int>{0, 1, 2, 130}));
    const std::string help = CliUsage();
    EXPECT_THAT(help, HasSubstr("\nExit status:\n"
                                "  0    every file was converted\n"
                                "  1    at least one file failed"));
    EXPECT_THAT(help, HasSubstr("\n  2    a usage error"));
    EXPECT_THAT(help, HasSubstr("\n  130  Ctrl+C stopped the batch: the files being converted were finished, no\n"
                                "       other file was begun"));
}

// Text with each run of white space made one space, as a filled roff paragraph shows it.
std::string OneLine(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const bool space = c == ' ' || c == '\n' || c == '\t';
        if (space && (out.empty() || out.back() == ' ')) continue;
        out += space ? ' ' : c;
    }
    return out;
}

TEST(CliManualPage, NamesEveryOptionOfTheTable) {
    testing::TempDir dir;
    const std::string pagePath = dir.File("quorlin2-cli.1");
    const testing::CliRun made =
        testing::RunShell(testing::Quote(QUORLIN_CLI_MANUAL) + " 9.8.7 " + testing::Quote(pagePath), dir);
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string page = testing::ReadFile(pagePath);
    EXPECT_THAT(page, HasSubstr(".TH QUORLIN2\\-CLI 1 \"\" \"quorlin2 9.8.7\""));
    // roff's escapes of the minus signs in the option names
    for (const CliOptionInfo& option : CliOptionTable()) {
        SCOPED_TRACE(option.name);
        std::string name = "\\fB";
        for (const char c : option.name) name += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_THAT(page, HasSubstr(name + "\\fR"));
    }
    // a line of --help that starts with a dot would be a roff request, and its words lost
    EXPECT_THAT(page, Not(HasSubstr("\n.xml")));

    const testing::CliRun hasMan = testing::RunShell("command -v man", dir);
    if (hasMan.status != 0) GTEST_SKIP() << "man is not installed; the page was not rendered";
    const testing::CliRun shown = testing::RunShell("MANWIDTH=2000 man -l " + testing::Quote(pagePath), dir);
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_THAT(shown.err, Not(HasSubstr("warning")));
    const std::string text = OneLine(shown.out);
    for (const CliOptionInfo& option : CliOptionTable()) {
        SCOPED_TRACE(option.name);
        std::string label;
        if (!option.shortName.empty()) label.append(option.shortName).append(", ");
        label.append(option.name);
        if (!option.valueName.empty()) label.append(" ").append(option.valueName);
        EXPECT_THAT(text, HasSubstr(label));
        EXPECT_THAT(text, HasSubstr(OneLine(std::string(option.meaning))));
        if (!option.defaultText.empty()) {
            EXPECT_THAT(text, HasSubstr("(default: " + std::string(option.defaultText) + ")"));
        }
    }
    EXPECT_THAT(text, HasSubstr(OneLine(std::string(CliUsageText().description))));
    for (const CliExitStatus& status : CliExitStatusTable()) {
        SCOPED_TRACE(status.code);
        EXPECT_THAT(text, HasSubstr(std::to_string(status.code) + " " + OneLine(std::string(status.meaning))));
    }
}

// The Japanese page: every text from the catalogue, the paragraphs filled to lines that fit
// beside its indentation (roff cannot break Japanese lines), and man shows it without a warning.
TEST(CliManualPage, TheJapanesePageIsMadeFromTheCatalogue) {
    testing::TempDir dir;
    const std::string pagePath = dir.File("quorlin2-cli.1");
    const testing::CliRun made =
        testing::RunShell(testing::Quote(QUORLIN_CLI_MANUAL) + " 9.8.7 " + testing::Quote(pagePath) + " " +
                              testing::Quote(QUORLIN_JAPANESE_CATALOGUE),
                          dir);
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string page = testing::ReadFile(pagePath);
    EXPECT_THAT(page, HasSubstr(".TH QUORLIN2\\-CLI 1 \"\" \"quorlin2 9.8.7\" \"ユーザーコマンド\"\n"));
    for (const char* section :
         {".SH 名前\n", ".SH 書式\n", ".SH 説明\n", ".SH オプション\n", ".SH \"終了ステータス\"\n"}) {
        EXPECT_THAT(page, HasSubstr(section));
    }
    EXPECT_THAT(page, HasSubstr("（既定値: BL）"));
    for (const CliOptionInfo& option : CliOptionTable()) {
        SCOPED_TRACE(option.name);
        std::string name = "\\fB";
        for (const char c : option.name) name += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_THAT(page, HasSubstr(name + "\\fR"));
        // no English meaning is left
        const std::string_view meaning = option.meaning;
        EXPECT_THAT(page, Not(HasSubstr(std::string(meaning.substr(0, meaning.find('\n'))))));
    }
    bool unfilled = false;
    for (std::size_t at = 0; at < page.size();) {
        const std::size_t end = std::min(page.find('\n', at), page.size());
        const std::string line = page.substr(at, end - at);
        if (line == ".nf") unfilled = true;
        if (line == ".fi") unfilled = false;
        if (unfilled) {
            EXPECT_LE(DisplayColumns(line), 66u) << line;  // 64 and an escape or two
        }
        at = end + 1;
    }

    const testing::CliRun hasMan = testing::RunShell("command -v man", dir);
    if (hasMan.status != 0) GTEST_SKIP() << "man is not installed; the page was not rendered";
    const testing::CliRun shown = testing::RunShell("LANG=C.UTF-8 man -l " + testing::Quote(pagePath), dir);
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_THAT(shown.err, Not(HasSubstr("warning")));
    EXPECT_THAT(shown.out, HasSubstr("終了ステータス"));
}

}  // namespace
}  // namespace quorlin
