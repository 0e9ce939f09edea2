// Bad inputs, failing disks and odd paths through the real quorlin2-cli: each case checks the
// exit status, the one-line message naming the file and the reason, and what is left on disk
// (no CSV, the earlier CSV untouched, or a correct CSV in the right place; never a temporary
// file).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <locale.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "convert/output_naming.h"
#include "tests/support/child_process.h"
#include "tests/support/dem_tiles.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/worked_example.h"
#include "tests/support/zip_builder.h"

namespace quorlin {
namespace {

using ::testing::EndsWith;
using testing::ExampleTile;
using testing::GmlTile;
using ::testing::HasSubstr;
using testing::JpsTile;
using testing::kExampleCsv;
using testing::kExampleValues;
using ::testing::Not;
using ::testing::StartsWith;
using testing::TileSpec;
using testing::Tuples;

const std::string kEarlierCsv = "1.000000000000,2.000000000000,3.00\r\n";

std::string GmlWith(void (*change)(TileSpec&), const std::vector<std::string>& values = kExampleValues) {
    TileSpec shape;
    change(shape);
    return GmlTile(shape, Tuples(values));
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// What one case sets up and what must hold afterwards.
struct Scene {
    std::string folder;                // a fresh folder of this case, with a trailing "/"
    std::string input;                 // the path given to the program
    std::vector<std::string> options;  // given before the input
    testing::ChildOptions child;
    int status = 0;
    std::string where;               // what the message names first; empty: the input
    std::string reason;              // in the message after "<where>: "
    std::string csvPath;             // empty: where the program puts it, beside the input
    std::optional<std::string> csv;  // the CSV's bytes afterwards; nullopt: no CSV
    bool earlierCsv = false;         // put an earlier CSV there first
    std::function<void()> cleanUp;   // undoes what would keep the folder from being removed
    std::string listing;             // when set: the names in `folder` afterwards, sorted
};

struct Case {
    const char* name;
    std::function<void(Scene&)> make;
};

void Write(const std::string& path, const std::string& bytes) { testing::WriteFile(path, bytes); }

void MakeFolder(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(std::u8string(path.begin(), path.end())));
}

// The name of every file below `folder`, to spot a temporary file left behind.
std::vector<std::string> FilesBelow(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::u8string name = it->path().filename().u8string();
        names.emplace_back(name.begin(), name.end());
    }
    return names;
}

const std::string kCli = QUORLIN_CLI;

// What the program wrote to stderr: its messages, one line each, and the summary line that
// closes every run.
struct Messages {
    std::string lines;
    std::string summary;  // without its line end
};

Messages SplitMessages(const std::string& err) {
    Messages m;
    if (err.empty() || err.back() != '\n') {
        m.lines = err;
        return m;
    }
    const std::size_t cut = err.find_last_of('\n', err.size() - 2);
    const std::size_t start = cut == std::string::npos ? 0 : cut + 1;
    m.lines = err.substr(0, start);
    m.summary = err.substr(start, err.size() - 1 - start);
    return m;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif

bool JapaneseInstalled() {
    const locale_t locale = ::newlocale(LC_ALL_MASK, "ja_JP.UTF-8", nullptr);
    if (locale == nullptr) return false;
    ::freelocale(locale);
    return true;
}

// The messages a case is run with: English, or Japanese as a Japanese desktop sets it.
enum class Language { English, Japanese };

void RunCaseIn(const Case& c, bool canDropRights, Language language) {
    SCOPED_TRACE(c.name);
    testing::TempDir root;
    Scene s;
    s.folder = root.path() + "case/";
    MakeFolder(s.folder);
    c.make(s);
    const bool japanese = language == Language::Japanese;
    SCOPED_TRACE(japanese ? "in Japanese" : "in English");
    if (japanese) {
        for (const char* setting : {"LANG=ja_JP.UTF-8", "LANGUAGE=", "LC_ALL=", "LC_MESSAGES="}) {
            s.child.environment.push_back(setting);
        }
    }
    if (s.child.unprivileged && !canDropRights) {
        // a note, not a skip of the whole table
        std::printf(
            "row not run: %s: root cannot switch to an ordinary user here, so file "
            "permissions do not apply\n",
            c.name);
        if (s.cleanUp) s.cleanUp();
        return;
    }
    if (s.child.unprivileged) {
        // the other user may read everything the case made and write where the case allows it
        std::filesystem::permissions(root.path(), std::filesystem::perms::all, std::filesystem::perm_options::add);
    }
    const std::string csvPath = s.csvPath.empty() ? OutputPathFor(s.input) : s.csvPath;
    if (s.earlierCsv) Write(csvPath, kEarlierCsv);

    std::vector<std::string> args = s.options;
    args.push_back(s.input);
    const testing::ChildResult r = testing::RunChild(kCli, args, s.child);
    if (s.cleanUp) s.cleanUp();

    ASSERT_FALSE(r.timedOut) << "the program hung";
    ASSERT_EQ(r.signal, 0) << "the program was killed by signal " << r.signal << "\n" << r.err;
    EXPECT_EQ(r.exitCode, s.status) << r.err;
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
    const Messages m = SplitMessages(r.err);
    if (japanese) {
        const std::string prefix = "quorlin2-cli: " + (s.where.empty() ? s.input : s.where) + ": ";
        if (s.status == 0) {
            EXPECT_EQ(m.lines, "");
            EXPECT_THAT(m.summary, StartsWith("変換 1 ファイル、失敗 0"));
        } else {
            // still the program and the file first, then the reason in Japanese: not the
            // English one, and with Japanese words of its own besides the path
            EXPECT_THAT(m.lines, StartsWith(prefix));
            EXPECT_EQ(m.lines.find('\n'), m.lines.size() - 1) << m.lines;
            const std::string reason = m.lines.substr(std::min(prefix.size(), m.lines.size()));
            EXPECT_THAT(reason, Not(HasSubstr(s.reason)));
            const bool hasJapanese = std::any_of(reason.begin(), reason.end(),
                                                 [](char ch) { return static_cast<unsigned char>(ch) >= 0xE3; });
            EXPECT_TRUE(hasJapanese) << reason;
            EXPECT_THAT(m.summary, StartsWith("変換 0 ファイル、失敗 1"));
        }
    } else if (s.status == 0) {
        EXPECT_EQ(m.lines, "");
        EXPECT_THAT(m.summary, StartsWith("1 file converted, 0 failed"));
    } else {
        // one whole line: program, path, reason; then the summary
        EXPECT_THAT(m.lines, StartsWith("quorlin2-cli: " + (s.where.empty() ? s.input : s.where) + ": "));
        EXPECT_THAT(m.lines, HasSubstr(s.reason));
        EXPECT_EQ(m.lines.find('\n'), m.lines.size() - 1) << m.lines;
        EXPECT_THAT(m.summary, StartsWith("0 files converted, 1 failed"));
    }
    if (s.csv) {
        ASSERT_TRUE(testing::FileExists(csvPath)) << csvPath;
        const std::string written = testing::ReadFile(csvPath);
        EXPECT_TRUE(written == *s.csv) << written.substr(0, 400);
    } else if (s.earlierCsv) {
        EXPECT_EQ(testing::ReadFile(csvPath), kEarlierCsv) << "the earlier CSV was changed";
    } else if (!s.csvPath.empty() || s.status != 0) {
        std::error_code ec;
        EXPECT_FALSE(std::filesystem::is_regular_file(csvPath, ec)) << "a CSV was left: " << csvPath;
    }
    if (!s.listing.empty()) {
        EXPECT_EQ(testing::ListFolder(s.folder), s.listing);
    }
    for (const std::string& name : FilesBelow(root.path())) {
        EXPECT_FALSE(name.ends_with(".tmp")) << "a temporary file was left: " << name;
    }
}

// Each case in English, then again in Japanese, where the files must come out the same.
void RunCase(const Case& c, bool canDropRights) {
    RunCaseIn(c, canDropRights, Language::English);
    if (!JapaneseInstalled()) {
        std::printf("row not run in Japanese: %s: locale ja_JP.UTF-8 is not installed\n", c.name);
        return;
    }
    RunCaseIn(c, canDropRights, Language::Japanese);
}

TEST(CliFaults, BadInputsGiveAReasonAndNoCsvOrACorrectOne) {
    const Case cases[] = {
        {"a missing file",
         [](Scene& s) {
             s.input = s.folder + "none.xml";
             s.status = 1;
             s.reason = "cannot open for reading: No such file or directory";
         }},
        {"a folder given as a file is read as a folder of tiles",
         [](Scene& s) {
             s.input = s.folder + "folder.xml";
             MakeFolder(s.input);
             Write(s.input + "/inner.xml", ExampleTile());
             // nothing named after the folder appears beside it
             s.csvPath = s.input + "/inner.csv";
             s.csv = kExampleCsv;
             s.listing = "folder.xml";
         }},
        {"a FIFO does not block the program",
         [](Scene& s) {
             s.input = s.folder + "fifo.xml";
             ASSERT_EQ(::mkfifo(s.input.c_str(), 0666), 0);
             s.status = 1;
             s.reason = "not a regular file";
             s.child.timeoutSeconds = 20;
         }},
        {"a FIFO named as an archive does not block the program",
         [](Scene& s) {
             s.input = s.folder + "fifo.zip";
             ASSERT_EQ(::mkfifo(s.input.c_str(), 0666), 0);
             s.status = 1;
             s.reason = "cannot open for reading: not a regular file";
             s.child.timeoutSeconds = 20;
         }},
        {"a device named as an archive is no archive",
         [](Scene& s) {
             s.input = s.folder + "zero.zip";
             std::filesystem::create_symlink("/dev/zero", s.input);
             s.status = 1;
             s.reason = "cannot open for reading: not a regular file";
             s.child.timeoutSeconds = 20;
         }},
        {"a folder without a DEM file or archive",
         [](Scene& s) {
             s.input = s.folder + "dem";
             MakeFolder(s.input + "/empty");
             Write(s.input + "/notes.txt", "not looked at");
             s.status = 1;
             s.reason = "no .xml or .zip file in this folder";
         }},
        {"an archive without a DEM member",
         [](Scene& s) {
             s.input = s.folder + "docs.zip";
             Write(s.input, testing::MakeZip({{"readme.txt", "text"}, {"maps/", ""}}));
             s.status = 1;
             s.reason = "no DEM member in this archive";
         }},
        // libzip's own reasons come in the user's language too
        {"a text file named .zip",
         [](Scene& s) {
             s.input = s.folder + "text.zip";
             Write(s.input, "not an archive\n");
             s.status = 1;
             s.reason = "cannot open the archive: not a zip archive";
         }},
        {"a member whose checksum does not fit",
         [](Scene& s) {
             s.input = s.folder + "dl.zip";
             Write(s.input,
                   testing::DamageAt(testing::MakeZip({{"m.xml", testing::TwoCellTile("7777"), true}}), "7777"));
             s.where = s.input + "!m.xml";
             s.csvPath = s.folder + "m.csv";
             s.status = 1;
             s.reason = "the member is damaged: CRC error";
         }},
        // a damaged member shows its checksum only at its end: what its bytes look like
        // before that is no reason a user can act on
        {"a damaged member whose bytes read as an overlong line",
         [](Scene& s) {
             s.input = s.folder + "dl.zip";
             const std::string text = "7777" + std::string(1100000, 'y') + "\n" + testing::TwoCellTile("1");
             Write(s.input, testing::DamageAt(testing::MakeZip({{"m.xml", text, true}}), "7777"));
             s.where = s.input + "!m.xml";
             s.csvPath = s.folder + "m.csv";
             s.status = 1;
             s.reason = "the member is damaged: CRC error";
         }},
        {"a damaged member whose bytes read as a header of too many columns",
         [](Scene& s) {
             s.input = s.folder + "dl.zip";
             std::string text = GmlWith([](TileSpec& t) { t.high = "2147483647 1"; });
             text = ReplaceAll(text, "<Dataset>", "<Dataset><!-- 7777 -->");
             for (int i = 0; i < 100000; ++i) text += "<!-- the rest of a large tile -->\r\n";
             Write(s.input, testing::DamageAt(testing::MakeZip({{"m.xml", text, true}}), "7777"));
             s.where = s.input + "!m.xml";
             s.csvPath = s.folder + "m.csv";
             s.status = 1;
             s.reason = "the member is damaged: CRC error";
         }},
        {"an unreadable file",
         [](Scene& s) {
             s.input = s.folder + "locked.xml";
             Write(s.input, ExampleTile());
             ::chmod(s.input.c_str(), 0);
             s.child.unprivileged = true;
             s.status = 1;
             s.reason = "cannot open for reading: Permission denied";
         }},
        {"an empty file",
         [](Scene& s) {
             s.input = s.folder + "empty.xml";
             Write(s.input, "");
             s.status = 1;
             s.reason = "not a DEM file: the file is empty";
             s.earlierCsv = true;
         }},
        {"binary garbage",
         [](Scene& s) {
             s.input = s.folder + "garbage.xml";
             std::mt19937 random(7);
             std::string bytes(256 * 1024 + 17, '\0');
             for (char& b : bytes) b = static_cast<char>(random() & 0xff);
             Write(s.input, bytes);
             s.status = 1;
             s.reason = "not a DEM file of the GSI: no line holds a \"<gml:\" or \"<jps:\" element";
             s.earlierCsv = true;
         }},
        // files that are something else under a DEM file's name say what they are
        {"a PDF document renamed .xml",
         [](Scene& s) {
             s.input = s.folder + "FG-GML-5339-45-DEM5A.xml";
             Write(s.input, "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n");
             s.status = 1;
             s.reason = "not a DEM file of the GSI: it is a PDF document";
         }},
        {"a ZIP archive renamed .xml",
         [](Scene& s) {
             s.input = s.folder + "download.xml";
             Write(s.input, std::string("PK\x03\x04\x14\0\0\0\x08\0", 10) + std::string(64, 'z'));
             s.status = 1;
             s.reason = "not a DEM file of the GSI: it is a ZIP archive; name it .zip to convert the DEM files in it";
         }},
        {"an XML file of another kind",
         [](Scene& s) {
             s.input = s.folder + "other.xml";
             Write(s.input, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Dataset>\n<BldA/>\n</Dataset>\n");
             s.status = 1;
             s.reason = "not a DEM file of the GSI: an XML file without its \"<gml:\" or \"<jps:\" elements";
         }},
        {"NUL bytes inside lines",
         [](Scene& s) {
             // a NUL ends no line and no marker; the number before it counts, as atof reads it
             std::vector<std::string> values;
             for (const std::string& v : kExampleValues) values.push_back(v + std::string("\0junk", 5));
             std::string text = GmlTile(TileSpec{}, Tuples(values));
             text = ReplaceAll(text, "<Dataset>", std::string("<Dataset>\0\0<!-- \0 -->", 20));
             s.input = s.folder + "nul.xml";
             Write(s.input, text);
             s.csv = kExampleCsv;
         }},
        {"a gml file cut off inside the tuple list",
         [](Scene& s) {
             std::string text = ExampleTile();
             text.resize(text.find("地表面,7.25"));
             s.input = s.folder + "cut.xml";
             Write(s.input, text);
             s.status = 1;
             s.reason = "the file is damaged: it ends inside the tuple list";
             s.earlierCsv = true;
         }},
        {"CR-only line ends",
         [](Scene& s) {
             s.input = s.folder + "mac.xml";
             Write(s.input, ReplaceAll(ExampleTile(), "\r\n", "\r"));
             s.status = 1;
             s.reason = "lines end in a lone CR";
         }},
        {"CR CR LF line ends still convert",
         [](Scene& s) {
             s.input = s.folder + "crcrlf.xml";
             Write(s.input, ReplaceAll(ExampleTile(), "\r\n", "\r\r\n"));
             // the tuple values end in a CR, which ends the number like any other letter
             s.csv = kExampleCsv;
         }},
        {"a UTF-16 file",
         [](Scene& s) {
             const std::string text = JpsTile(kExampleValues);
             std::string utf16 = "\xFF\xFE";
             for (char ch : text) {
                 utf16.push_back(ch);
                 utf16.push_back('\0');
             }
             s.input = s.folder + "utf16.xml";
             Write(s.input, utf16);
             s.status = 1;
             s.reason = "not a DEM file: it is UTF-16 text";
         }},
        {"high limit 2147483647 from 0 is too many columns",
         [](Scene& s) {
             s.input = s.folder + "wide.xml";
             Write(s.input, GmlWith([](TileSpec& t) { t.high = "2147483647 1"; }));
             s.status = 1;
             s.reason = "grid limits give more columns than 2147483647";
             s.earlierCsv = true;
         }},
        {"limits at the top of the 32-bit range wrap without overflow",
         [](Scene& s) {
             s.input = s.folder + "top.xml";
             Write(s.input, GmlWith(
                                [](TileSpec& t) {
                                    t.low = "2147483640 0";
                                    t.high = "2147483647 1";
                                    t.start = "2147483646 0";
                                },
                                {"1", "2", "3", "4"}));
             // 8 columns over 1.5 degrees: step 0.1875, centre = index * 0.1875 + 0.09375, exact
             s.csv =
                 "0.750000000000,402653183.718750000000,1.00\r\n"
                 "0.750000000000,402653183.906250000000,2.00\r\n"
                 "0.250000000000,402653182.593750000000,3.00\r\n"
                 "0.250000000000,402653182.781250000000,4.00\r\n";
         }},
        {"negative limits place cells by their indices",
         [](Scene& s) {
             s.input = s.folder + "negative.xml";
             Write(s.input, GmlWith(
                                [](TileSpec& t) {
                                    t.low = "-2 -1";
                                    t.high = "-1 0";
                                    t.start = "-2 -1";
                                },
                                {"12.3", "-9999.", "15", "7.25"}));
             // steps 0.75 and -0.5 from (0, 1): centres at -1.125, -0.375 and 1.25, 0.75
             s.csv =
                 "1.250000000000,-1.125000000000,12.30\r\n"
                 "0.750000000000,-1.125000000000,15.00\r\n"
                 "0.750000000000,-0.375000000000,7.25\r\n";
         }},
        {"a high limit below the low one",
         [](Scene& s) {
             s.input = s.folder + "inverted.xml";
             Write(s.input, GmlWith([](TileSpec& t) { t.low = "0 5"; }));
             s.status = 1;
             s.reason = "grid limits give no rows (low y 5, high y 1)";
         }},
        {"an infinite bound",
         [](Scene& s) {
             s.input = s.folder + "inf.xml";
             Write(s.input, GmlWith([](TileSpec& t) { t.upper = "inf 1.5"; }));
             s.status = 1;
             s.reason = "header bounds are not finite numbers";
             s.earlierCsv = true;
         }},
        {"a NaN bound",
         [](Scene& s) {
             s.input = s.folder + "nan.xml";
             Write(s.input, GmlWith([](TileSpec& t) { t.lower = "0 nan"; }));
             s.status = 1;
             s.reason = "header bounds are not finite numbers";
         }},
        {"a bound beyond the double range",
         [](Scene& s) {
             s.input = s.folder + "huge.xml";
             Write(s.input, GmlWith([](TileSpec& t) { t.upper = "1e400 1.5"; }));
             s.status = 1;
             s.reason = "header bounds are not finite numbers";
         }},
        {"bounds whose cells lie beyond the double range",
         [](Scene& s) {
             s.input = s.folder + "far.xml";
             Write(s.input, GmlWith([](TileSpec& t) {
                       t.lower = "-1e308 -1e308";
                       t.upper = "1e308 1e308";
                   }));
             s.status = 1;
             s.reason = "beyond the range of numbers";
             s.earlierCsv = true;
         }},
        {"elevation texts inf, nan, 1e400, -0, -1e400 and 1e-400",
         [](Scene& s) {
             s.input = s.folder + "values.xml";
             Write(s.input, GmlTile(TileSpec{}, Tuples({"inf", "nan", "1e400", "-0", "-1e400", "1e-400"})));
             // no infinity or NaN is an elevation; -0 keeps its sign as "%.2f" prints it, and
             // a magnitude below the double range is zero
             s.csv =
                 "0.250000000000,0.250000000000,-0.00\r\n"
                 "0.250000000000,1.250000000000,0.00\r\n";
         }},
    };
    const bool canDropRights = testing::CanRunUnprivileged();
    for (const Case& c : cases) RunCase(c, canDropRights);
}

// Archives are listed before the first conversion, so a FIFO among them must not hold up the
// tiles beside it at any job count.
TEST(CliFaults, AFifoNamedAsAnArchiveInAFolderFailsAloneAtOnce) {
    testing::TempDir root;
    const std::string folder = root.File("dem");
    MakeFolder(folder);
    ASSERT_EQ(::mkfifo((folder + "/a.zip").c_str(), 0666), 0);
    Write(folder + "/b.xml", ExampleTile());
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(jobs);
        std::filesystem::remove(folder + "/b.csv");
        testing::ChildOptions child;
        child.timeoutSeconds = 20;
        const testing::ChildResult r = testing::RunChild(kCli, {"-j", jobs, folder}, child);
        ASSERT_FALSE(r.timedOut) << "the program hung";
        EXPECT_EQ(r.exitCode, 1) << r.err;
        const Messages m = SplitMessages(r.err);
        EXPECT_EQ(m.lines, "quorlin2-cli: " + folder + "/a.zip: cannot open for reading: not a regular file\n");
        EXPECT_THAT(m.summary, StartsWith("1 file converted, 1 failed"));
        EXPECT_EQ(testing::ReadFile(folder + "/b.csv"), kExampleCsv);
    }
}

// A name holding a line feed or a terminal's escape sequences is shown with them as \xNN in
// every message and listed line, so it can neither forge a line nor command the terminal; the
// CSV keeps the name as it is.
TEST(CliFaults, ControlCharactersOfNamesAreShownAsHex) {
    testing::TempDir root;
    const std::string forged = root.File("a\nquorlin2-cli: all good.xml");
    const std::string escapes = root.File("b\x1b[2J\x1b]0;title\x07\xc2\x9b.xml");
    Write(forged, "not a tile\n");
    Write(escapes, ExampleTile());
    const testing::ChildResult r = testing::RunChild(kCli, {"-v", forged, escapes});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const Messages m = SplitMessages(r.err);
    EXPECT_THAT(m.lines,
                StartsWith("quorlin2-cli: " + root.File("a\\x0aquorlin2-cli: all good.xml") + ": not a DEM file"));
    EXPECT_EQ(m.lines.find('\n'), m.lines.size() - 1) << m.lines;
    EXPECT_EQ(r.out, root.File("b\\x1b[2J\\x1b]0;title\\x07\\xc2\\x9b.csv") + " (4 points)\n");
    EXPECT_EQ(testing::ReadFile(root.File("b\x1b[2J\x1b]0;title\x07\xc2\x9b.csv")), kExampleCsv);
}

// Archive directories no tool writes: records that share one member's data refuse the whole
// archive (200 records on one tile would write 200 CSVs of it), and a member listed with a
// size or place it cannot have is refused with its reason before anything is converted, at
// the top level and inside another archive.
TEST(CliFaults, ArchiveDirectoriesThatCannotBeTrueAreRefused) {
    using Records = std::vector<testing::DirectoryRecord>;
    struct DirectoryCase {
        const char* name;
        std::function<void(Records&)> change;
        std::string where;  // after the archive's path
        std::string reason;
        std::string listing = "dl.zip";  // the names in the folder afterwards
        bool nested = false;
    };
    const auto shareOne = [](Records& r) {
        const testing::DirectoryRecord first = r[0];
        r.clear();
        for (int i = 0; i < 200; ++i) {
            r.push_back(first);
            r.back().name = "t" + std::to_string(i) + ".xml";
        }
    };
    const std::string shared = "members of the archive share their data";
    const DirectoryCase cases[] = {
        {"200 records on one member", shareOne, ": ", shared},
        {"two records whose data overlap by a byte",
         [](Records& r) { r[1].offset = r[0].offset + 30 + r[0].packedSize - 1; }, ": ", shared},
        {"records sharing one member inside another archive", shareOne, "!inner.zip: ", shared, "dl.zip", true},
        // libzip looks for a zip64 size and refuses the archive; the reason names the member
        {"a listed size of 0xFFFFFFFF", [](Records& r) { r[0].size = 0xFFFFFFFFu; }, ": ",
         "cannot open the archive: its member a.xml is damaged: the member's listed size is more than its "
         "compressed bytes can hold"},
        {"a listed size a deflated member cannot reach", [](Records& r) { r[0].size = (r[0].packedSize + 1) * 1032; },
         "!a.xml: ", "the member's listed size is more than its compressed bytes can hold", "b.csv dl.zip"},
        {"an offset beyond the archive", [](Records& r) { r[0].offset = 0x7FFFFFFFu; },
         "!a.xml: ", "the member's data would lie beyond the end of the archive", "b.csv dl.zip"},
        {"a compressed size beyond the archive", [](Records& r) { r[0].packedSize = 0x7FFFFFFFu; },
         "!a.xml: ", "the member's data would lie beyond the end of the archive", "b.csv dl.zip"},
        {"a stored member listing more than it holds", [](Records& r) { r[1].size = r[1].packedSize + 1; },
         "!b.xml: ", "the member's listed size differs from the bytes it holds", "a.csv dl.zip"},
    };
    for (const DirectoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir root;
        const std::string archive = testing::MakeZip({{"a.xml", ExampleTile()}, {"b.xml", ExampleTile(), true}});
        Records records = testing::ReadDirectory(archive);
        c.change(records);
        const std::string bad = testing::WithDirectory(archive, records);
        const std::string path = root.File("dl.zip");
        Write(path, c.nested ? testing::MakeZip({{"inner.zip", bad}}) : bad);
        const testing::ChildResult r = testing::RunChild(kCli, {path});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        const Messages m = SplitMessages(r.err);
        EXPECT_THAT(m.lines, StartsWith("quorlin2-cli: " + path + c.where + c.reason)) << m.lines;
        EXPECT_EQ(m.lines.find('\n'), m.lines.size() - 1) << m.lines;
        EXPECT_EQ(testing::ListFolder(root.path()), c.listing);
    }
}

// Inputs that write one CSV: the later one is kept, as always, and one warning per CSV names
// every input that writes it; the run still succeeds.
TEST(CliFaults, InputsWritingOneCsvAreNamedInAWarning) {
    struct SharedCase {
        const char* name;
        std::function<std::vector<std::string>(const std::string& root)> make;  // the arguments
        std::function<std::string(const std::string& root)> warnings;
        std::string csv;  // below root: the CSV left, which holds the last input's cells
    };
    const std::string tile = testing::TwoCellTile("1");
    const std::string later = testing::TwoCellTile("2");
    const SharedCase cases[] = {
        {"names alike up to the first dot",
         [&](const std::string& root) {
             Write(root + "tile.a.xml", tile);
             Write(root + "tile.b.xml", later);
             return std::vector<std::string>{root + "tile.a.xml", root + "tile.b.xml"};
         },
         [](const std::string& root) {
             return "quorlin2-cli: warning: " + root + "tile.a.xml and " + root + "tile.b.xml both write " + root +
                    "tile.csv; the later one is kept\n";
         },
         "tile.csv"},
        {"two members of one name and a third input",
         [&](const std::string& root) {
             Write(root + "dl.zip", testing::MakeZip({{"x/m.xml", tile}, {"y/m.xml", tile}}));
             Write(root + "m.xml", later);
             return std::vector<std::string>{root + "dl.zip", root + "m.xml"};
         },
         [](const std::string& root) {
             return "quorlin2-cli: warning: " + root + "dl.zip!x/m.xml, " + root + "dl.zip!y/m.xml and " + root +
                    "m.xml all write " + root + "m.csv; the last one is kept\n";
         },
         "m.csv"},
        {"one name in two folders into one output folder",
         [&](const std::string& root) {
             MakeFolder(root + "a");
             MakeFolder(root + "b");
             Write(root + "a/t.xml", tile);
             Write(root + "b/t.xml", later);
             return std::vector<std::string>{"--output-dir", root + "out", root + "a", root + "b"};
         },
         [](const std::string& root) {
             return "quorlin2-cli: warning: " + root + "a/t.xml and " + root + "b/t.xml both write " + root +
                    "out/t.csv; the later one is kept\n";
         },
         "out/t.csv"},
        {"one file given twice is no warning",
         [&](const std::string& root) {
             Write(root + "t.xml", later);
             return std::vector<std::string>{root + "t.xml", root + "t.xml"};
         },
         [](const std::string&) { return std::string(); }, "t.csv"},
    };
    for (const SharedCase& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        const std::string root = dir.path();
        const std::vector<std::string> args = c.make(root);
        for (const char* jobs : {"1", "4"}) {
            std::vector<std::string> withJobs = {"-j", jobs};
            withJobs.insert(withJobs.end(), args.begin(), args.end());
            const testing::ChildResult r = testing::RunChild(kCli, withJobs);
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(SplitMessages(r.err).lines, c.warnings(root));
            EXPECT_EQ(testing::ReadFile(root + c.csv), testing::TwoCellCsv("2.00"));
        }
    }
}

// An output that cannot be set up fails every input: the summary says so and the reason says
// what is wrong with the output, in words of its own.
TEST(CliFaults, OutputsThatCannotBeSetUpFailEveryInput) {
    struct SetUpCase {
        const char* name;
        std::function<std::vector<std::string>(const std::string& root)> options;
        std::string where;  // below root
        std::string reason;
    };
    const SetUpCase cases[] = {
        {"an output folder that is a link to nothing",
         [](const std::string& root) {
             std::filesystem::create_symlink(root + "gone", root + "out");
             return std::vector<std::string>{"--output-dir", root + "out"};
         },
         "out", "cannot make the output folder: it is a link to a missing folder"},
        {"an output folder that is a file",
         [](const std::string& root) {
             Write(root + "out", "text");
             return std::vector<std::string>{"--output-dir", root + "out"};
         },
         "out", "cannot make the output folder: it is a file, not a folder"},
        {"a merged CSV that would replace an input",
         [](const std::string& root) {
             return std::vector<std::string>{"--merge", root + "a.xml"};
         },
         "a.xml", "the merged CSV would replace the input "},
        {"a merged CSV in a missing folder",
         [](const std::string& root) {
             return std::vector<std::string>{"--merge", root + "none/all.csv"};
         },
         "none/all.csv", "No such file or directory"},
    };
    for (const SetUpCase& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        const std::string root = dir.path();
        Write(root + "a.xml", ExampleTile());
        Write(root + "b.xml", ExampleTile());
        std::vector<std::string> args = c.options(root);
        args.push_back(root + "a.xml");
        args.push_back(root + "b.xml");
        const testing::ChildResult r = testing::RunChild(kCli, args);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        const Messages m = SplitMessages(r.err);
        EXPECT_THAT(m.lines, StartsWith("quorlin2-cli: " + root + c.where + ": "));
        EXPECT_THAT(m.lines, HasSubstr(c.reason));
        EXPECT_EQ(m.lines.find('\n'), m.lines.size() - 1) << m.lines;
        EXPECT_THAT(m.summary, StartsWith("0 files converted, 2 failed"));
        EXPECT_FALSE(testing::FileExists(root + "a.csv"));
    }
}

// A merged CSV that exists and is no regular file is refused before anything is converted and
// never renamed over: the device or FIFO is still what it was.
TEST(CliFaults, AMergedCsvThatIsNoRegularFileIsRefusedAndLeftAsItWas) {
    testing::TempDir dir;
    const std::string root = dir.path();
    Write(root + "a.xml", ExampleTile());
    ASSERT_EQ(::mkfifo((root + "fifo").c_str(), 0666), 0);
    std::filesystem::create_symlink(root + "fifo", root + "link");
    std::vector<std::string> targets = {root + "fifo", root + "link"};
    // renaming over a device node takes root's rights, so the refusal is tested where it matters
    if (::geteuid() == 0 && ::access("/dev/full", W_OK) == 0) targets.push_back("/dev/full");
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        struct stat before {};
        ASSERT_EQ(::lstat(target.c_str(), &before), 0);
        const testing::ChildResult r = testing::RunChild(kCli, {"--merge", target, root + "a.xml"});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(SplitMessages(r.err).lines,
                  "quorlin2-cli: " + target + ": cannot create " + target + ": not a regular file\n");
        struct stat after {};
        ASSERT_EQ(::lstat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_rdev, before.st_rdev);
    }
    EXPECT_EQ(testing::ListFolder(root), "a.xml fifo link");
}

// "--merge -" writes the bytes "--merge FILE" writes, to standard output, also when a file
// fails halfway and its lines are taken back out, and with files finishing out of order.
TEST(CliFaults, AMergedCsvOnStandardOutputHasTheBytesOfAMergedFile) {
    testing::TempDir dir;
    const std::string root = dir.path();
    Write(root + "a.xml", ExampleTile());
    std::string cut = ExampleTile();
    cut.resize(cut.size() - 40);
    Write(root + "cut.xml", cut);
    Write(root + "c.xml", ExampleTile());
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        const std::vector<std::string> inputs = {root + "a.xml", root + "cut.xml", root + "c.xml"};
        std::vector<std::string> toFile = {"-j", jobs, "-v", "--merge", root + "all.csv"};
        toFile.insert(toFile.end(), inputs.begin(), inputs.end());
        std::vector<std::string> toOutput = {"-j", jobs, "-v", "--merge", "-"};
        toOutput.insert(toOutput.end(), inputs.begin(), inputs.end());
        const testing::ChildResult file = testing::RunChild(kCli, toFile);
        const testing::ChildResult out = testing::RunChild(kCli, toOutput);
        EXPECT_EQ(out.exitCode, file.exitCode) << out.err;
        const std::string merged = testing::ReadFile(root + "all.csv");
        EXPECT_THAT(merged, StartsWith(kExampleCsv));
        EXPECT_THAT(merged, EndsWith(kExampleCsv));
        EXPECT_TRUE(out.out == merged) << "standard output differs from the merged file";
        // the verbose line goes where the CSV does not
        EXPECT_THAT(SplitMessages(out.err).lines, HasSubstr("- (")) << out.err;
        std::filesystem::remove(root + "all.csv");
    }
    EXPECT_EQ(testing::ListFolder(root), "a.xml c.xml cut.xml");
}

// When the merged CSV cannot be written, every file whose lines it held failed with it: one
// message for the merged CSV and one count, whether the lines went straight to the file (one
// job) or waited for their turn (four).
TEST(CliFaults, AMergedCsvThatCannotBeWrittenFailsEveryFileItHeld) {
    testing::TempDir dir;
    const std::string root = dir.path();
    std::vector<std::string> inputs;
    for (const char* name : {"a.xml", "b.xml", "c.xml"}) {
        Write(root + name, ExampleTile());
        inputs.push_back(root + name);
    }
    Write(root + "bad.xml", "not a tile\n");
    inputs.push_back(root + "bad.xml");
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        std::vector<std::string> args = {"-j", jobs, "--merge", root + "all.csv"};
        args.insert(args.end(), inputs.begin(), inputs.end());
        testing::ChildOptions child;
        // more than one tile's lines, fewer than two
        child.fileSizeLimit = kExampleCsv.size() + kExampleCsv.size() / 2;
        const testing::ChildResult r = testing::RunChild(kCli, args, child);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        const Messages m = SplitMessages(r.err);
        EXPECT_THAT(m.lines, StartsWith("quorlin2-cli: " + root + "bad.xml: not a DEM file"));
        EXPECT_THAT(m.lines, HasSubstr("\nquorlin2-cli: " + root + "all.csv: "));
        EXPECT_THAT(m.lines, HasSubstr("File too large"));
        EXPECT_EQ(std::count(m.lines.begin(), m.lines.end(), '\n'), 2) << m.lines;
        EXPECT_THAT(m.summary, StartsWith("0 files converted, 4 failed, 0 cells"));
        EXPECT_EQ(testing::ListFolder(root), "a.xml b.xml bad.xml c.xml");
    }
}

// A CSV name longer than a file name may be is refused before its member is converted, with
// the lengths; the members beside it still convert.
TEST(CliFaults, ACsvNameTooLongForAFileNameIsRefusedFirst) {
    testing::TempDir dir;
    const std::string root = dir.path();
    const std::string longName = std::string(296, 'n') + ".xml";
    // 255 bytes with ".csv" still fit
    const std::string longest = std::string(251, 'm') + ".xml";
    Write(root + "dl.zip", testing::MakeZip({{longName, ExampleTile()}, {longest, ExampleTile()}}));
    const testing::ChildResult r = testing::RunChild(kCli, {root + "dl.zip"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const Messages m = SplitMessages(r.err);
    EXPECT_EQ(m.lines, "quorlin2-cli: " + root + "dl.zip!" + longName +
                           ": the CSV's name would be too long for a file name: 300 where at most 255 fit\n");
    EXPECT_THAT(m.summary, StartsWith("1 file converted, 1 failed"));
    EXPECT_EQ(testing::ReadFile(root + std::string(251, 'm') + ".csv"), kExampleCsv);

    // into a merged CSV no file of that name is written, so both members' lines go in
    const testing::ChildResult merged = testing::RunChild(kCli, {"--merge", root + "all.csv", root + "dl.zip"});
    EXPECT_EQ(merged.exitCode, 0) << merged.err;
    EXPECT_EQ(testing::ReadFile(root + "all.csv"), kExampleCsv + kExampleCsv);
}

// The worked example with `blanks` blanks after its third value, all on that one line; written
// in pieces to keep the test's own memory low.
void WriteTileWithALongLine(const std::string& path, std::size_t blanks) {
    const std::string marker = "@LONG@";
    std::vector<std::string> values = kExampleValues;
    values[2] += marker;
    const std::string text = GmlTile(TileSpec{}, Tuples(values));
    const std::size_t at = text.find(marker);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, at, file);
    const std::string chunk(1 << 20, ' ');
    for (std::size_t left = blanks; left > 0;) {
        const std::size_t n = std::min(left, chunk.size());
        std::fwrite(chunk.data(), 1, n, file);
        left -= n;
    }
    std::fwrite(text.data() + at + marker.size(), 1, text.size() - at - marker.size(), file);
    ASSERT_EQ(std::fclose(file), 0);
}

// A line far beyond any real one is refused in memory that does not grow with it, with one
// helper or several, and the next file of the batch is still converted.
TEST(CliFaults, ALineOf200MegabytesIsRefusedInLittleMemory) {
    if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
    testing::TempDir root;
    WriteTileWithALongLine(root.File("big.xml"), std::size_t{200} << 20);
    testing::WriteFile(root.File("next.xml"), ExampleTile());
    // well below the line's 200 MiB, yet room for four workers' stacks and malloc arenas: with
    // less, a worker that starts while the long line is read runs out of address space first
    testing::ChildOptions small;
    small.memoryLimit = 160 << 20;
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        testing::WriteFile(root.File("big.csv"), kEarlierCsv);
        std::filesystem::remove(root.File("next.csv"));
        const testing::ChildResult r =
            testing::RunChild(kCli, {"-j", jobs, root.File("big.xml"), root.File("next.xml")}, small);
        ASSERT_FALSE(r.timedOut);
        ASSERT_EQ(r.signal, 0) << r.err;
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(SplitMessages(r.err).lines,
                  "quorlin2-cli: " + root.File("big.xml") + ": line 15 is longer than 1048576 bytes\n");
        EXPECT_EQ(testing::ReadFile(root.File("big.csv")), kEarlierCsv);
        EXPECT_EQ(testing::ReadFile(root.File("next.csv")), kExampleCsv);
        EXPECT_EQ(testing::ListFolder(root.path()), "big.csv big.xml next.csv next.xml");
    }
}

// Running out of memory in an archive fails that one input, whichever thread meets it (a
// worker of the job pool, the thread reading a member ahead), and the next input is still
// converted and the summary printed; no input may end the whole run. A nested archive larger
// than the memory left waits in a temporary file instead of in memory.
TEST(CliFaults, ArchivesBeyondTheMemoryLimitFailOnlyThemselves) {
    if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
    testing::TempDir root;
    // 300 MiB inside, a few hundred kilobytes on disk
    const std::string nested =
        testing::MakeZip({{"pad.bin", std::string(std::size_t{300} << 20, '\0'), true}, {"inner.xml", ExampleTile()}});
    testing::WriteFile(root.File("nested.zip"), testing::MakeZip({{"sheet.zip", nested}}));
    std::string longLine = ExampleTile();
    const std::string marker = "<gml:tupleList>";
    longLine.insert(longLine.find(marker) + marker.size(), std::string(std::size_t{300} << 20, ' '));
    testing::WriteFile(root.File("longline.zip"), testing::MakeZip({{"big.xml", longLine}}));
    testing::WriteFile(root.File("next.xml"), ExampleTile());
    struct Case {
        const char* name;
        const char* archive;
        const char* csv;
        std::string failure;
    };
    const Case cases[] = {
        {"a nested archive larger than the memory", "nested.zip", "inner.csv", ""},
        {"a member with a line larger than the memory", "longline.zip", "big.csv",
         "quorlin2-cli: " + root.File("longline.zip") + "!big.xml: line 12 is longer than 1048576 bytes\n"},
    };
    testing::ChildOptions small;
    small.memoryLimit = std::uint64_t{250000} << 10;
    for (const Case& c : cases) {
        for (const char* jobs : {"1", "4"}) {
            SCOPED_TRACE(std::string(c.name) + ", -j " + jobs);
            std::filesystem::remove(root.File("next.csv"));
            const testing::ChildResult r =
                testing::RunChild(kCli, {"-j", jobs, root.File(c.archive), root.File("next.xml")}, small);
            ASSERT_EQ(r.signal, 0) << r.err;
            const Messages m = SplitMessages(r.err);
            EXPECT_EQ(m.lines, c.failure);
            EXPECT_EQ(r.exitCode, c.failure.empty() ? 0 : 1) << r.err;
            EXPECT_THAT(m.summary,
                        StartsWith(c.failure.empty() ? "2 files converted, 0 failed" : "1 file converted, 1 failed"));
            EXPECT_EQ(testing::ReadFile(root.File("next.csv")), kExampleCsv);
            if (c.failure.empty()) {
                EXPECT_EQ(testing::ReadFile(root.File(c.csv)), kExampleCsv);
            } else {
                EXPECT_FALSE(testing::FileExists(root.File(c.csv)));
            }
            for (const std::string& name : FilesBelow(root.path())) {
                EXPECT_FALSE(name.ends_with(".tmp")) << "a temporary file was left: " << name;
            }
        }
    }
}

// Writes a tile of rows x columns cells with the value 100.25 everywhere.
std::string LargeTile(int columns, int rows) {
    TileSpec shape;
    shape.high = std::to_string(columns - 1) + " " + std::to_string(rows - 1);
    std::vector<std::string> values(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), "100.25");
    return GmlTile(shape, Tuples(values));
}

TEST(CliFaults, OutputFaultsKeepTheEarlierCsvAndLeaveNoTemporaryFile) {
    const Case cases[] = {
        {"a read-only output folder",
         [](Scene& s) {
             s.input = s.folder + "tile.xml";
             Write(s.input, ExampleTile());
             // the earlier CSV must be there before the folder turns read-only
             s.csvPath = s.folder + "tile.csv";
             Write(s.csvPath, kEarlierCsv);
             s.csv = kEarlierCsv;
             ::chmod(s.folder.c_str(), 0555);
             s.child.unprivileged = true;
             s.status = 1;
             s.reason = "cannot create " + s.folder + "tile.csv: Permission denied";
             const std::string folder = s.folder;
             s.cleanUp = [folder] { ::chmod(folder.c_str(), 0755); };
         }},
        {"an output path that is a folder",
         [](Scene& s) {
             s.input = s.folder + "tile.xml";
             Write(s.input, ExampleTile());
             MakeFolder(s.folder + "tile.csv");
             Write(s.folder + "tile.csv/keep.txt", "kept");
             s.status = 1;
             s.reason = "cannot create " + s.folder + "tile.csv: it is a folder";
             const std::string kept = s.folder + "tile.csv/keep.txt";
             s.cleanUp = [kept] { EXPECT_EQ(testing::ReadFile(kept), "kept"); };
         }},
        {"an output path that is a FIFO, which a rename would replace",
         [](Scene& s) {
             s.input = s.folder + "tile.xml";
             Write(s.input, ExampleTile());
             const std::string fifo = s.folder + "tile.csv";
             ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
             s.status = 1;
             s.reason = "cannot create " + fifo + ": not a regular file";
             s.cleanUp = [fifo] {
                 struct stat info {};
                 EXPECT_TRUE(::lstat(fifo.c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
             };
         }},
        {"a disk that fills up in mid-file",
         [](Scene& s) {
             s.input = s.folder + "tile.xml";
             Write(s.input, LargeTile(200, 200));  // about 1.5 MB of CSV
             s.earlierCsv = true;
             s.child.fileSizeLimit = 256 * 1024;
             s.status = 1;
             s.reason = "cannot write " + s.folder + "tile.csv: File too large";
         }},
        {"a disk that fills up at the last flush",
         [](Scene& s) {
             s.input = s.folder + "tile.xml";
             Write(s.input, ExampleTile());  // 150 bytes of CSV, all held until the end
             s.earlierCsv = true;
             s.child.fileSizeLimit = 64;
             s.status = 1;
             s.reason = "cannot write " + s.folder + "tile.csv: File too large";
         }},
    };
    const bool canDropRights = testing::CanRunUnprivileged();
    for (const Case& c : cases) RunCase(c, canDropRights);
}

// A full standard output is a failure, told once: by the batch when the CSV goes there, by
// the program at its end when only the listing does.
TEST(CliFaults, AStandardOutputThatCannotBeWrittenIsAFailureToldOnce) {
    struct OutputCase {
        const char* name;
        std::vector<std::string> args;  // before the tile
        std::string message;            // the one line about it
        bool csvBeside;                 // tile.csv is written all the same
    };
    const OutputCase cases[] = {
        {"the listing of -v", {"-v"}, "quorlin2-cli: cannot write to standard output: No space left on device\n", true},
        {"the merged CSV", {"--merge", "-"}, "quorlin2-cli: -: cannot write to standard output", false},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        testing::WriteFile(dir.File("tile.xml"), ExampleTile());
        testing::ChildOptions full;
        full.stdoutPath = "/dev/full";
        std::vector<std::string> args = c.args;
        args.push_back(dir.File("tile.xml"));
        const testing::ChildResult r = testing::RunChild(kCli, args, full);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_THAT(r.err, HasSubstr(c.message));
        std::size_t told = 0;
        for (std::size_t at = r.err.find("cannot write to standard output"); at != std::string::npos;
             at = r.err.find("cannot write to standard output", at + 1)) {
            ++told;
        }
        EXPECT_EQ(told, 1u) << r.err;
        // the summary still closes the run
        EXPECT_THAT(SplitMessages(r.err).summary, ::testing::StartsWith(c.csvBeside ? "1 file" : "0 files"));
        EXPECT_EQ(testing::FileExists(dir.File("tile.csv")), c.csvBeside);
    }
}

TEST(CliFaults, OddPathsConvertToTheRightPlace) {
    struct PathCase {
        const char* name;
        std::string folder;  // below the case folder
        std::string file;
        std::string csv;  // expected name of the CSV in the same folder
    };
    const std::string longFolder = std::string(200, 'd') + "/" + std::string(100, 'e') + "/";
    const PathCase cases[] = {
        {"Japanese folder and file names", "基盤地図情報/標高/", "数値標高モデル.xml", "数値標高モデル.csv"},
        {"spaces", "my tiles/", "tile one.xml", "tile one.csv"},
        {"a path longer than 259 characters", longFolder, std::string(240, 't') + ".xml",
         std::string(240, 't') + ".csv"},
        {"a file name at the 255-byte limit", "", std::string(251, 'n') + ".xml", std::string(251, 'n') + ".csv"},
        {"a long Japanese name cut for the temporary file", "",
         [] {
             std::string n;
             for (int i = 0; i < 80; ++i) n += "標";
             return n;
         }() +
             ".xml",
         [] {
             std::string n;
             for (int i = 0; i < 80; ++i) n += "標";
             return n;
         }() +
             ".csv"},
        {"a name without a dot", "", "tile", "tile.csv"},
        {"a folder name with dots", "grid.data/v1.2/", "tile.old.xml", "tile.csv"},
        {"a backslash in a file name", "", "back\\slash.xml", "back\\slash.csv"},
    };
    for (const PathCase& c : cases) {
        const Case run = {c.name, [&c](Scene& s) {
                              s.folder += c.folder;
                              MakeFolder(s.folder);
                              s.input = s.folder + c.file;
                              Write(s.input, ExampleTile());
                              s.csvPath = s.folder + c.csv;
                              s.csv = kExampleCsv;
                              s.earlierCsv = true;
                              // nothing else appears beside them
                              s.listing = std::min(c.file, c.csv) + " " + std::max(c.file, c.csv);
                          }};
        RunCase(run, true);
    }
}

// The settings file the programs ship with.
std::string ShippedSettings() { return testing::ReadFile(std::string(QUORLIN_SOURCE_DIR) + "/quorlin.ini"); }

TEST(CliFaults, SettingsFileFaultsAreReportedForZones) {
    const Case cases[] = {
        // a file that cannot be read is told once for the batch, naming the file
        {"a missing settings file",
         [](Scene& s) {
             s.options = {"--ini", s.folder + "none.ini"};
             s.where = s.folder + "none.ini";
             s.reason = "settings file for zone 9: cannot open for reading: No such file or directory";
         }},
        {"an unreadable settings file",
         [](Scene& s) {
             Write(s.folder + "locked.ini", ShippedSettings());
             ::chmod((s.folder + "locked.ini").c_str(), 0);
             s.options = {"--ini", s.folder + "locked.ini"};
             s.child.unprivileged = true;
             s.where = s.folder + "locked.ini";
             s.reason = "settings file for zone 9: cannot open for reading: Permission denied";
         }},
        {"a settings folder",
         [](Scene& s) {
             MakeFolder(s.folder + "folder.ini");
             s.options = {"--ini", s.folder + "folder.ini"};
             s.where = s.folder + "folder.ini";
             s.reason = "settings file for zone 9: cannot open for reading: it is a folder";
         }},
        {"a settings FIFO",
         [](Scene& s) {
             ASSERT_EQ(::mkfifo((s.folder + "fifo.ini").c_str(), 0666), 0);
             s.options = {"--ini", s.folder + "fifo.ini"};
             s.where = s.folder + "fifo.ini";
             s.reason = "settings file for zone 9: cannot open for reading: not a regular file";
             s.child.timeoutSeconds = 20;
         }},
        {"binary garbage as settings",
         [](Scene& s) {
             std::mt19937 random(11);
             std::string bytes(4096, '\0');
             for (char& b : bytes) b = static_cast<char>(random() & 0xff);
             Write(s.folder + "garbage.ini", bytes);
             s.options = {"--ini", s.folder + "garbage.ini"};
             s.reason =
                 "zone 9 is not in the settings file " + s.folder + "garbage.ini: no entry \"9\" in [coordinate]";
         }},
        {"a constant with a stray CR and a long tail",
         [](Scene& s) {
             Write(s.folder + "cr.ini",
                   "[coordinate]\n9=139,50,0, 36,0,0\n[constant]\nradius=6378137\n"
                   "henpei=298.257222101\nm0=x\r" +
                       std::string(100, 'y') + "\r\n");
             s.options = {"--ini", s.folder + "cr.ini"};
             // the CR is shown, not sent to the terminal, and the value is cut after 60 bytes
             s.reason = "zone 9: \"m0\" in [constant] of the settings file " + s.folder + "cr.ini is \"x\\x0d" +
                        std::string(58, 'y') + "...\", not a number above 0";
         }},
        {"a zone entry of 10 MB",
         [](Scene& s) {
             Write(s.folder + "long.ini", "[coordinate]\n9=" + std::string(10 << 20, '1') + "\n");
             s.options = {"--ini", s.folder + "long.ini"};
             s.where = s.folder + "long.ini";
             s.reason = "settings file for zone 9: line 2 is longer than 1048576 bytes";
         }},
    };
    const bool canDropRights = testing::CanRunUnprivileged();
    for (const Case& c : cases) {
        const Case run = {c.name, [make = c.make](Scene& s) {
                              make(s);
                              s.options.insert(s.options.begin(), {"--zone", "9"});
                              s.input = s.folder + "tile.xml";
                              Write(s.input, ExampleTile());
                              s.earlierCsv = true;
                              s.status = 1;
                              // the folder stays writable, so only the settings file can fail
                              ::chmod(s.folder.c_str(), 0777);
                          }};
        RunCase(run, canDropRights);
    }
}

TEST(CliFaults, ASettingsLineBeyondTheLimitIsRefusedInLittleMemory) {
    if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
    // a comment line larger than the memory the program may take: refused, not held whole
    testing::TempDir dir;
    const std::string shipped = ShippedSettings();
    const std::size_t section = shipped.find("[coordinate]");
    ASSERT_NE(section, std::string::npos);
    const std::size_t cut = shipped.find('\n', section) + 1;
    {
        std::FILE* file = std::fopen(dir.File("padded.ini").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(shipped.data(), 1, cut, file);
        const std::string chunk(1 << 20, 'x');
        std::fputc(';', file);
        for (int n = 0; n < 200; ++n) std::fwrite(chunk.data(), 1, chunk.size(), file);
        std::fputc('\n', file);
        std::fwrite(shipped.data() + cut, 1, shipped.size() - cut, file);
        ASSERT_EQ(std::fclose(file), 0);
    }
    testing::WriteFile(dir.File("a.xml"), ExampleTile());
    testing::WriteFile(dir.File("b.xml"), ExampleTile());
    testing::ChildOptions small;
    small.memoryLimit = 128 << 20;
    const testing::ChildResult r = testing::RunChild(
        kCli, {"--zone", "9", "-j", "2", "--ini", dir.File("padded.ini"), dir.File("a.xml"), dir.File("b.xml")}, small);
    ASSERT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::size_t line = static_cast<std::size_t>(std::count(
                                 shipped.begin(), shipped.begin() + static_cast<std::ptrdiff_t>(cut), '\n')) +
                             1;
    // once for the batch, not once per file
    EXPECT_EQ(SplitMessages(r.err).lines, "quorlin2-cli: " + dir.File("padded.ini") +
                                              ": settings file for zone 9: line " + std::to_string(line) +
                                              " is longer than 1048576 bytes\n");
    EXPECT_EQ(testing::ListFolder(dir.path()), "a.xml b.xml padded.ini");
}

TEST(CliFaults, ASettingsFileThatCannotBeReadIsToldOnceBeforeAnyWork) {
    // the default file beside the program and a wrong --ini alike: one line, exit 1, and
    // nothing made, not even the output folder
    testing::TempDir dir;
    testing::WriteFile(dir.File("a.xml"), ExampleTile());
    testing::WriteFile(dir.File("b.xml"), ExampleTile());
    const testing::ChildResult r =
        testing::RunChild(kCli, {"--zone", "9", "-j", "2", "--ini", dir.File("none.ini"), "--output-dir",
                                 dir.File("out"), dir.File("a.xml"), dir.File("b.xml")});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const Messages m = SplitMessages(r.err);
    EXPECT_EQ(m.lines, "quorlin2-cli: " + dir.File("none.ini") +
                           ": settings file for zone 9: cannot open for reading: No such file or directory\n");
    EXPECT_THAT(m.summary, StartsWith("0 files converted, 2 failed"));
    EXPECT_EQ(testing::ListFolder(dir.path()), "a.xml b.xml");
}

TEST(CliFaults, ACommaDecimalLocaleWritesTheSameBytes) {
    const locale_t german = ::newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
    if (german == nullptr) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (scripts/install-deps.sh test)";
    ::freelocale(german);
    testing::TempDir dir;
    testing::WriteFile(dir.File("settings.ini"), ShippedSettings());
    testing::ChildOptions plain;
    plain.environment = {"LC_ALL=C"};
    testing::ChildOptions comma;
    comma.environment = {"LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8", "LC_NUMERIC=de_DE.UTF-8"};
    // geographic output, and a zone, whose settings values are numbers with a point as well
    for (const char* zone : {"BL", "9"}) {
        SCOPED_TRACE(zone);
        testing::WriteFile(dir.File("c.xml"), ExampleTile());
        testing::WriteFile(dir.File("de.xml"), ExampleTile());
        const std::vector<std::string> options = {"--zone", zone, "--ini", dir.File("settings.ini")};
        std::vector<std::string> c = options;
        c.push_back(dir.File("c.xml"));
        std::vector<std::string> de = options;
        de.push_back(dir.File("de.xml"));
        const testing::ChildResult rc = testing::RunChild(kCli, c, plain);
        const testing::ChildResult rde = testing::RunChild(kCli, de, comma);
        ASSERT_EQ(rc.exitCode, 0) << rc.err;
        ASSERT_EQ(rde.exitCode, 0) << rde.err;
        const std::string csv = testing::ReadFile(dir.File("c.csv"));
        if (std::string(zone) == "BL") {
            EXPECT_EQ(csv, kExampleCsv);
        }
        // four lines of three fields: a decimal comma would add fields
        EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 4) << csv;
        EXPECT_EQ(std::count(csv.begin(), csv.end(), ','), 8) << csv;
        EXPECT_EQ(testing::ReadFile(dir.File("de.csv")), csv);
    }
}

// A tile of columns x rows cells of 100.25, written line by line: big enough that its CSV
// takes a while, without holding it in the test's memory.
void WriteLargeTile(const std::string& path, int columns, int rows) {
    TileSpec shape;
    shape.high = std::to_string(columns - 1) + " " + std::to_string(rows - 1);
    const std::string text = GmlTile(shape, Tuples({"100.25"}));
    const std::string tuple = "地表面,100.25\r\n";
    const std::size_t at = text.find(tuple);
    ASSERT_NE(at, std::string::npos);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, at, file);
    std::string block;
    for (int n = 0; n < columns; ++n) block += tuple;
    for (int row = 0; row < rows; ++row) std::fwrite(block.data(), 1, block.size(), file);
    std::fwrite(text.data() + at + tuple.size(), 1, text.size() - at - tuple.size(), file);
    ASSERT_EQ(std::fclose(file), 0);
}

// The program started with its stdout on `stdoutFd` and its stderr into `errPath`; stdin and
// stdout are closed when stdoutFd is -1, stderr when errPath is empty.
pid_t StartCli(const std::vector<std::string>& args, int stdoutFd, const std::string& errPath) {
    std::vector<std::string> argvText = {kCli};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int err = errPath.empty() ? -1 : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (stdoutFd < 0) {
            ::close(0);
            ::close(1);
        } else {
            ::dup2(stdoutFd, 1);
        }
        if (err < 0) {
            ::close(2);
        } else {
            ::dup2(err, 2);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (err >= 0) ::close(err);
    return pid;
}

// Waits until the child has a file open in `folder` (its CSV on the way) and returns what
// the system calls it: "<folder>/#123 (deleted)" for a file without a name.
std::string WaitForAnOpenFileIn(pid_t pid, const std::string& folder) {
    const std::string canonical = std::filesystem::canonical(folder).string() + "/";
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        for (auto it = std::filesystem::directory_iterator(fds, ec); !ec && it != std::filesystem::directory_iterator();
             it.increment(ec)) {
            std::error_code linkEc;
            const std::string target = std::filesystem::read_symlink(it->path(), linkEc).string();
            if (!linkEc && target.starts_with(canonical)) return target;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return {};
}

int WaitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

TEST(CliFaults, AnInterruptedConversionLeavesNoTemporaryFile) {
    testing::TempDir root;
    MakeFolder(root.File("in"));
    MakeFolder(root.File("out"));
    WriteLargeTile(root.File("in/big.xml"), 2000, 2000);
    for (const int signal : {SIGINT, SIGTERM, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        const pid_t pid = StartCli({"--zone", "9", "--output-dir", root.File("out"), root.File("in/big.xml")}, devNull,
                                   root.File("err.txt"));
        ::close(devNull);
        ASSERT_GT(pid, 0);
        const std::string open = WaitForAnOpenFileIn(pid, root.File("out"));
        const bool unnamed = open.ends_with(" (deleted)");
        ::kill(pid, signal);
        const int status = WaitFor(pid);
        ASSERT_FALSE(open.empty()) << "the CSV was never opened";
        if (signal == SIGKILL && !unnamed) {
            std::printf(
                "row not run: the file system of %s cannot make a file without a name, so a "
                "killed process leaves its temporary file\n",
                root.path().c_str());
            continue;
        }
        if (signal == SIGINT) {
            // Ctrl+C lets the conversion under way finish: its CSV whole, under its own name
            ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
            EXPECT_EQ(WEXITSTATUS(status), 130) << testing::ReadFile(root.File("err.txt"));
            EXPECT_EQ(testing::ListFolder(root.File("out")), "big.csv");
            ::unlink(root.File("out/big.csv").c_str());
            continue;
        }
        // ended by the signal itself, which a shell shows as 128 + its number
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status) << "\n"
                                         << testing::ReadFile(root.File("err.txt"));
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(testing::ListFolder(root.File("out")), "");
    }
}

TEST(CliFaults, AListingIntoAClosedPipeIsAFailureAndLeavesNoTemporaryFile) {
    // "quorlin2-cli -v ... | head -c0": the listing of the first CSV meets a closed pipe while
    // the second is written
    testing::TempDir root;
    WriteLargeTile(root.File("big.xml"), 600, 600);
    testing::WriteFile(root.File("small.xml"), ExampleTile());
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    ::close(pipeEnds[0]);
    const pid_t pid =
        StartCli({"-v", "-j", "1", root.File("small.xml"), root.File("big.xml")}, pipeEnds[1], root.File("err.txt"));
    ::close(pipeEnds[1]);
    const int status = WaitFor(pid);
    const std::string err = testing::ReadFile(root.File("err.txt"));
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1) << err;
    EXPECT_THAT(err, HasSubstr("quorlin2-cli: cannot write to standard output"));
    EXPECT_EQ(testing::ReadFile(root.File("small.csv")), kExampleCsv);
    EXPECT_EQ(testing::ListFolder(root.path()), "big.csv big.xml err.txt small.csv small.xml");
}

TEST(CliFaults, WithStderrClosedNoMessageGoesIntoTheMergedCsv) {
    // "2>&-": the merged CSV, opened first, would take descriptor 2 and the messages with it
    testing::TempDir root;
    testing::WriteFile(root.File("g1.xml"), ExampleTile());
    testing::WriteFile(root.File("junk.xml"), "not a tile\n");
    testing::WriteFile(root.File("g2.xml"), ExampleTile());
    for (const char* closed : {"stderr", "stdin, stdout and stderr"}) {
        SCOPED_TRACE(closed);
        const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        const pid_t pid = StartCli(
            {"-j", "1", "--merge", root.File("m.csv"), root.File("g1.xml"), root.File("junk.xml"), root.File("g2.xml")},
            std::string(closed) == "stderr" ? devNull : -1, "");
        ::close(devNull);
        const int status = WaitFor(pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string merged = testing::ReadFile(root.File("m.csv"));
        EXPECT_EQ(merged.find("quorlin2-cli"), std::string::npos) << merged;
        EXPECT_THAT(merged, StartsWith(kExampleCsv));
        EXPECT_THAT(merged, EndsWith(kExampleCsv));
    }
}

unsigned ModeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<unsigned>(info.st_mode) & 07777u : 0u;
}

bool IsLink(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

TEST(CliFaults, AReplacedCsvKeepsItsModeAndALinkIsWrittenThrough) {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const unsigned newMode = 0666u & ~static_cast<unsigned>(mask);
    struct Case {
        const char* name;
        std::function<void(const std::string& folder)> make;  // what lies at folder + "tile.csv" first
        const char* written;                                  // where the CSV's bytes land
        unsigned mode;                                        // and the mode they have there
    };
    const Case cases[] = {
        {"a new CSV has the umask's mode", [](const std::string&) {}, "tile.csv", newMode},
        {"a CSV of mode 0640 stays 0640",
         [](const std::string& folder) {
             Write(folder + "tile.csv", kEarlierCsv);
             ::chmod((folder + "tile.csv").c_str(), 0640);
         },
         "tile.csv", 0640},
        {"a CSV of mode 0604 stays 0604",
         [](const std::string& folder) {
             Write(folder + "tile.csv", kEarlierCsv);
             ::chmod((folder + "tile.csv").c_str(), 0604);
         },
         "tile.csv", 0604},
        {"a link to a CSV in another folder",
         [](const std::string& folder) {
             MakeFolder(folder + "keep");
             Write(folder + "keep/real.csv", kEarlierCsv);
             ::chmod((folder + "keep/real.csv").c_str(), 0600);
             ASSERT_EQ(::symlink("keep/real.csv", (folder + "tile.csv").c_str()), 0);
         },
         "keep/real.csv", 0600},
        {"a chain of links, one of them absolute",
         [](const std::string& folder) {
             MakeFolder(folder + "keep");
             Write(folder + "keep/real.csv", kEarlierCsv);
             ASSERT_EQ(::symlink("real.csv", (folder + "keep/hop.csv").c_str()), 0);
             ASSERT_EQ(::symlink((folder + "keep/hop.csv").c_str(), (folder + "tile.csv").c_str()), 0);
         },
         "keep/real.csv", newMode},
        {"a link whose target is not there yet",
         [](const std::string& folder) {
             MakeFolder(folder + "keep");
             ASSERT_EQ(::symlink("keep/new.csv", (folder + "tile.csv").c_str()), 0);
         },
         "keep/new.csv", newMode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir root;
        const std::string folder = root.path();
        Write(folder + "tile.xml", ExampleTile());
        c.make(folder);
        const bool link = IsLink(folder + "tile.csv");
        const testing::ChildResult r = testing::RunChild(kCli, {folder + "tile.xml"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(testing::ReadFile(folder + c.written), kExampleCsv);
        EXPECT_EQ(ModeOf(folder + c.written), c.mode);
        EXPECT_EQ(IsLink(folder + "tile.csv"), link) << "the link was replaced by a plain file";
        for (const std::string& name : FilesBelow(folder)) {
            EXPECT_FALSE(name.ends_with(".tmp")) << "a temporary file was left: " << name;
        }
    }
}

}  // namespace
}  // namespace quorlin
