/*
 * Calls ParseCliOptions directly with lists of arguments and checks either the fields it fills in
 * or the text of its refusal. Each test is a table of cases with one parse per row, and the rows
 * share nothing, so their order is free. An empty expected error means that the parse must
 * succeed, and the fields are compared in that case alone; otherwise reason() must contain the
 * given text. The lists hold the arguments without a program name in front.
 */
#include "cli/cli_options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quorlin {
namespace {

TEST(ParseCliOptions, JobsInEveryForm) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::int32_t jobs;
        const char* error;
    };
    // A `jobs` of 0 means one per core and comes from leaving the option out, while a typed 0 is
    // refused. The error for a "-j" without its value names the long form, --jobs.
    const Case cases[] = {
        {"default is one per core", {"t.xml"}, 0, ""},
        {"-j N", {"-j", "4", "t.xml"}, 4, ""},
        {"-jN", {"-j12", "t.xml"}, 12, ""},
        {"--jobs N", {"--jobs", "3", "t.xml"}, 3, ""},
        {"--jobs=N", {"--jobs=1", "t.xml"}, 1, ""},
        {"zero jobs", {"-j", "0", "t.xml"}, 0, "jobs '0' is out of range: it must be from 1 to 4096"},
        {"not a number", {"--jobs=x", "t.xml"}, 0, "jobs 'x'"},
        {"no value", {"t.xml", "-j"}, 0, "option --jobs needs a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<CliOptions> options = ParseCliOptions(c.args);
        EXPECT_EQ(options.ok(), std::string(c.error).empty()) << options.reason();
        EXPECT_THAT(options.reason(), ::testing::HasSubstr(c.error));
        // The number in a refused row is a filler that is not compared.
        if (options.ok()) {
            EXPECT_EQ(options->jobs, c.jobs);
        }
    }
}

TEST(ParseCliOptions, NumbersSayWhetherTheyAreOutOfRangeOrNotNumbers) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::int32_t skip;
        std::int32_t zone;
        const char* error;
    };
    // The characters decide which refusal is given. Thirty nines are all digits but too large, so
    // they are out of range, while "1e3" and "+1" hold other characters and are not whole numbers.
    // Length must not decide: "00000000001" has eleven digits and is 1. The limit, 2147483646, is
    // one less than the largest std::int32_t.
    const Case cases[] = {
        {"the dialog's largest skip", {"--skip", "100", "t.xml"}, 100, 0, ""},
        {"beyond the dialog's skips", {"--skip", "199", "t.xml"}, 199, 0, ""},
        {"the largest skip", {"--skip", "2147483646", "t.xml"}, 2147483646, 0, ""},
        {"leading zeros of a skip in range", {"--skip", "00000000001", "t.xml"}, 1, 0, ""},
        {"many leading zeros", {"--skip=0000000000000000000000", "t.xml"}, 0, 0, ""},
        {"leading zeros of a zone", {"--zone", "009", "t.xml"}, 0, 9, ""},
        {"a skip beyond 32 bits",
         {"--skip", "2147483647", "t.xml"},
         0,
         0,
         "skip count '2147483647' is out of range: it must be from 0 to 2147483646"},
        {"a skip of 30 digits",
         {"--skip", std::string(30, '9'), "t.xml"},
         0,
         0,
         "is out of range: it must be from 0 to 2147483646"},
        {"a skip that is not a number",
         {"--skip", "1e3", "t.xml"},
         0,
         0,
         "skip count '1e3' is not a whole number from 0 to 2147483646"},
        {"a signed skip",
         {"--skip", "+1", "t.xml"},
         0,
         0,
         "skip count '+1' is not a whole number from 0 to 2147483646"},
        {"zone 0", {"--zone", "0", "t.xml"}, 0, 0, "zone '0' is out of range: it must be BL or from 1 to 19"},
        {"an empty file name", {"t.xml", ""}, 0, 0, "an empty file name is not an input"},
        {"an empty file name after --", {"--", ""}, 0, 0, "an empty file name is not an input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<CliOptions> options = ParseCliOptions(c.args);
        EXPECT_EQ(options.ok(), std::string(c.error).empty()) << options.reason();
        EXPECT_THAT(options.reason(), ::testing::HasSubstr(c.error));
        if (options.ok()) {
            // Both fields are compared in each accepted row, so an option that also changed the
            // other field would be noticed. A zone of 0 here means that no --zone was given; a
            // typed zone 0 is refused.
            EXPECT_EQ(options->skipCount, c.skip);
            EXPECT_EQ(options->zone, c.zone);
        }
    }
}

// The ways of writing an option and its value that the help promises, and the near misses
// that are refused: a switch takes no value, and a long name is matched whole.
TEST(ParseCliOptions, EverySpellingOfAnOption) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* error;
        std::string settings;
        std::string merge;
        std::int32_t jobs;
        bool verbose;
    };
    // The first "=" ends the name, so "--merge=a=b.csv" gives "a=b.csv". An empty value after "="
    // counts as given, and the option then judges it: --zone calls it no whole number, --ini asks
    // for a path. This differs from a value option that stands last and has no value at all.
    const Case cases[] = {
        {"--name=value", {"--ini=p.ini", "t.xml"}, "", "p.ini", "", 0, false},
        {"--name value", {"--ini", "p.ini", "t.xml"}, "", "p.ini", "", 0, false},
        {"a value after = may hold another =", {"--merge=a=b.csv", "t.xml"}, "", "", "a=b.csv", 0, false},
        {"the next argument is the value even when it is '-'", {"--merge", "-", "t.xml"}, "", "", "-", 0, false},
        {"-j=N", {"-j=4", "t.xml"}, "", "", "", 4, false},
        {"short switch", {"-v", "t.xml"}, "", "", "", 0, true},
        {"long switch", {"t.xml", "--verbose"}, "", "", "", 0, true},
        {"an empty value after = is a value",
         {"--zone=", "t.xml"},
         "zone '' is not BL or a whole number",
         "",
         "",
         0,
         false},
        {"an empty path after = is no path", {"--ini=", "t.xml"}, "option --ini needs a path", "", "", 0, false},
        {"a value option last", {"t.xml", "--merge"}, "option --merge needs a file name", "", "", 0, false},
        {"a long switch with a value", {"--verbose=1", "t.xml"}, "unknown option '--verbose=1'", "", "", 0, false},
        {"a short switch with a value", {"-vx", "t.xml"}, "unknown option '-vx'", "", "", 0, false},
        {"a long name run on", {"--zonex", "t.xml"}, "unknown option '--zonex'", "", "", 0, false},
        {"a short name in capitals", {"-J4", "t.xml"}, "unknown option '-J4'", "", "", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<CliOptions> options = ParseCliOptions(c.args);
        EXPECT_EQ(options.ok(), std::string(c.error).empty()) << options.reason();
        EXPECT_THAT(options.reason(), ::testing::HasSubstr(c.error));
        if (options.ok()) {
            EXPECT_EQ(options->settingsPath, c.settings);
            EXPECT_EQ(options->mergePath, c.merge);
            EXPECT_EQ(options->jobs, c.jobs);
            EXPECT_EQ(options->verbose, c.verbose);
            // The input is the same whether it stands before or after the option, and the option's
            // own value, even "-", must not be counted among the inputs.
            EXPECT_EQ(options->inputs, std::vector<std::string>{"t.xml"});
        }
    }
}

}  // namespace
}  // namespace quorlin
