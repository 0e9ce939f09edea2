#include "cli/cli_options.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/display_columns.h"
#include "common/message_catalogue.h"
#include "common/number_text.h"
#include "common/path_text.h"

namespace quorlin {
namespace {

// Two kinds of refusal are kept apart so that the message can say whether the text was no number
// at all or a number beyond the limits.
enum class WholeNumber { InRange, NotWhole, OutOfRange };

// A whole decimal number with nothing around it (leading zeros allowed), within [min, max];
// out is set only when it is in range.
WholeNumber ParseWholeNumber(std::string_view text, std::int64_t min, std::int64_t max, std::int32_t& out) {
    // Without this test an empty text would pass the digit check below and be read as 0, so
    // "--skip=" would be taken as "--skip 0".
    if (text.empty()) return WholeNumber::NotWhole;
    for (const char c : text) {
        // A sign, a space or a decimal point is refused here too, so "-1" counts as not whole, not
        // as out of range.
        if (c < '0' || c > '9') return WholeNumber::NotWhole;
    }
    // For a text of zeros alone the search finds nothing, and the minimum turns that into the
    // length of the text. "000" gives first = 3, no digits remain, and the value stays 0. For
    // "007" first is 2 and only the 7 is read.
    const std::size_t first = std::min(text.find_first_not_of('0'), text.size());
    // more digits than any limit here has: out of range however large, and never overflows
    if (text.size() - first > 10) return WholeNumber::OutOfRange;
    // At most ten digits are left, so the sum is no more than 9999999999, which 64 bits hold
    // easily. In 32 bits it could overflow before the range check.
    std::int64_t value = 0;
    for (const char c : text.substr(first)) value = value * 10 + (c - '0');
    if (value < min || value > max) return WholeNumber::OutOfRange;
    // The cast loses nothing as long as a caller's max fits in 32 bits; the largest one used here
    // is kMaxSkipCount.
    out = static_cast<std::int32_t>(value);
    return WholeNumber::InRange;
}

// The reason a number option's value is refused, or empty when it was taken.
std::string NumberProblem(WholeNumber parsed, const std::string& what, const std::string& value,
                          const std::string& range) {
    switch (parsed) {
        case WholeNumber::InRange:
            return {};
        case WholeNumber::NotWhole:
            return Format(Tr("{0} '{1}' is not a whole number from {2}"), what, value, range);
        case WholeNumber::OutOfRange:
            break;
    }
    // Only OutOfRange arrives here. The return stands after the switch so that every path gives a
    // value.
    return Format(Tr("{0} '{1}' is out of range: it must be from {2}"), what, value, range);
}

// N + 1 must still be a 32-bit count; scripts thin 5 m tiles to 1 km with --skip 199
constexpr std::int64_t kMaxSkipCount = 2147483646;

// A whole-number option's value into `out`: empty when taken, else the reason.
std::string TakeWholeNumber(const std::string& value, std::int64_t min, std::int64_t max, std::int32_t& out,
                            const std::string& what, const char* minText, const char* maxText) {
    return NumberProblem(ParseWholeNumber(value, min, max, out), what, value,
                         Format(Tr("{0} to {1}"), minText, maxText));
}

using OptionValue = std::optional<std::string>;

// Every option of quorlin2-cli, once: what --help and the manual page say of it, and how its
// value is taken. A value option's first check is whether it has a value at all.
constexpr CliOptionInfo kOptionTable[] = {
    {"--zone", "", "BL|1..19",
     N_("BL writes latitude,longitude,elevation in degrees; a zone of the\n"
        "plane rectangular coordinate system writes Y,X,elevation in metres"),
     "BL",
     [](CliOptions& options, const OptionValue& value) -> std::string {
         if (!value) return Tr("option --zone needs a value (BL or 1 to 19)");
         if (*value == "BL") {
             options.zone = 0;
             return {};
         }
         switch (ParseWholeNumber(*value, 1, 19, options.zone)) {
             case WholeNumber::InRange:
                 return {};
             case WholeNumber::NotWhole:
                 return Format(Tr("zone '{0}' is not BL or a whole number from 1 to 19"), *value);
             case WholeNumber::OutOfRange:
                 break;
         }
         return Format(Tr("zone '{0}' is out of range: it must be BL or from 1 to 19"), *value);
     }},
    {"--skip", "", "N",
     N_("keep only the cells whose column and row indices are both\n"
        "multiples of N+1, N from 0 to 2147483646"),
     N_("0, every cell"),
     [](CliOptions& options, const OptionValue& value) -> std::string {
         if (!value) return Tr("option --skip needs a value (a whole number from 0 to 2147483646)");
         return TakeWholeNumber(*value, 0, kMaxSkipCount, options.skipCount, Tr("skip count"), "0", "2147483646");
     }},
    {"--fill-nodata", "", "VALUE",
     N_("write the cells without data (sea, lakes, outside the survey)\n"
        "with the elevation VALUE instead of leaving them out; the cells\n"
        "that --skip leaves out stay out"),
     N_("off"),
     [](CliOptions& options, const OptionValue& value) -> std::string {
         if (!value) return Tr("option --fill-nodata needs a value (an elevation such as 0 or -9999)");
         double elevation = 0.0;
         if (!ParseElevationText(*value, elevation)) {
             return Format(Tr("--fill-nodata '{0}' is not a finite decimal number such as 0 or -9999"), *value);
         }
         options.fillNoData = elevation;
         return {};
     }},
    {"--ini", "", "PATH", N_("settings file with the zones and ellipsoid constants"),
     N_("quorlin.ini beside the executable"),
     [](CliOptions& options, const OptionValue& value) -> std::string {
         if (!value || value->empty()) return Tr("option --ini needs a path");
         options.settingsPath = *value;
         return {};
     }},
    {"--jobs", "-j", "N",
     N_("convert up to N files side by side; each CSV is the same as\n"
        "with one job, and messages come in the order of the files"),
     N_("the number of cores"),
     [](CliOptions& options, const OptionValue& value) -> std::string {
         if (!value) return Tr("option --jobs needs a value (a whole number, 1 or more)");
         return TakeWholeNumber(*value, 1, 4096, options.jobs, Tr("jobs"), "1", "4096");
     }},
    {"--output-dir", "", "DIR",
     N_("write the CSVs into DIR (made if missing) instead of beside\n"
        "their inputs, named by the same rule"),
     N_("beside them"),
     [](CliOptions& options, const OptionValue& value) -> std::string {
         if (!value || value->empty()) return Tr("option --output-dir needs a folder");
         // a folder "out " or "out \sub" is one Windows users cannot reach or remove: refused
         // before anything is made
         if (HasTrimmedName(*value)) {
             return Format(Tr("a name in the output folder '{0}' ends in a space or a dot, which Windows leaves "
                              "out of a folder's name; give it without them"),
                           *value);
         }
         options.outputDir = *value;
         return {};
     }},
    {"--merge", "", "FILE",
     N_("write the cells of all inputs into the one CSV FILE, in the\n"
        "order of the inputs, instead of one CSV per input; '-' writes\n"
        "it to standard output"),
     N_("off"),
     [](CliOptions& options, const OptionValue& value) -> std::string {
         if (!value || value->empty()) return Tr("option --merge needs a file name");
         options.mergePath = *value;
         return {};
     }},
    {"--format", "", "FMT",
     N_("csv writes CSV point files; geotiff a GeoTIFF per tile (.tif for\n"
        ".csv); cog a Cloud-Optimized GeoTIFF. Rasters: one pixel per cell,\n"
        "Float32, no data -9999, DEFLATE. Rasters use EPSG's zones\n"
        "(JGD2011 6669-6687, JGD2000 2443-2461, Tokyo 30161-30179), warped\n"
        "bilinear; CSVs use the zones of the settings file. With --merge one\n"
        "raster over the union of the inputs; the first input wins overlaps.\n"
        "terrain-rgb: an RGB GeoTIFF in EPSG:3857, mapbox encoding, no data\n"
        "as --fill-nodata (0 m unless given). mbtiles (--merge FILE.mbtiles)\n"
        "and xyz (--output-dir DIR: DIR/{z}/{x}/{y}.png and DIR/index.html,\n"
        "a MapLibre map): 256x256 PNG tiles of Web Mercator, transparent\n"
        "where no input reaches (gsi: its no-data colour)"),
     "csv",
     [](CliOptions& options, const OptionValue& value) -> std::string {
         if (!value) return Tr("option --format needs a value (csv, geotiff, cog, terrain-rgb, mbtiles or xyz)");
         options.formatGiven = true;
         constexpr std::pair<std::string_view, OutputFormat> kFormats[] = {
             {"csv", OutputFormat::Csv},         {"geotiff", OutputFormat::GeoTiff},
             {"cog", OutputFormat::Cog},         {"terrain-rgb", OutputFormat::TerrainRgb},
             {"mbtiles", OutputFormat::MBTiles}, {"xyz", OutputFormat::Xyz},
         };
         for (const auto& [name, format] : kFormats) {
             if (*value == name) {
                 options.format = format;
                 return {};
             }
         }
         return Format(Tr("format '{0}' is not csv, geotiff, cog, terrain-rgb, mbtiles or xyz"), *value);
     }},
    {"--encoding", "", "ENC",
     N_("how a tile pyramid packs elevations into colours: mapbox\n"
        "(-10000 + (R*65536 + G*256 + B) * 0.1), terrarium\n"
        "(R*256 + G + B/256 - 32768) or gsi (GSI's elevation tiles: 0.01 m\n"
        "steps, no data (128, 0, 0))"),
     "mapbox",
     [](CliOptions& options, const OptionValue& value) -> std::string {
         if (!value) return Tr("option --encoding needs a value (mapbox, terrarium or gsi)");
         constexpr std::pair<std::string_view, TerrainEncoding> kEncodings[] = {
             {"mapbox", TerrainEncoding::Mapbox},
             {"terrarium", TerrainEncoding::Terrarium},
             {"gsi", TerrainEncoding::Gsi},
         };
         for (const auto& [name, encoding] : kEncodings) {
             if (*value == name) {
                 options.encoding = encoding;
                 options.encodingGiven = true;
                 return {};
             }
         }
         return Format(Tr("encoding '{0}' is not mapbox, terrarium or gsi"), *value);
     }},
    {"--min-zoom", "", "N",
     N_("the smallest zoom of a tile pyramid, from 0; the largest comes\n"
        "from the cell size (5 m: 15, 10 m: 14, 1 m: 17)"),
     "8",
     [](CliOptions& options, const OptionValue& value) -> std::string {
         if (!value) return Tr("option --min-zoom needs a value (a whole number from 0 to 24)");
         options.minZoomGiven = true;
         return TakeWholeNumber(*value, 0, 24, options.minZoom, Tr("minimum zoom"), "0", "24");
     }},
    {"--resolution", "", "M", N_("cell size in metres of a raster warped into a --zone"), N_("the tile's: 5, 10 or 1"),
     [](CliOptions& options, const OptionValue& value) -> std::string {
         if (!value) return Tr("option --resolution needs a value (metres, from 0.01 to 100000)");
         const std::string& text = *value;
         const bool decimal = !text.empty() && text.find_first_not_of("0123456789.") == std::string::npos &&
                              text.find('.') == text.rfind('.') && text != ".";
         const double metres = decimal ? ParseLeadingDouble(text) : 0.0;
         if (!decimal || metres < 0.01 || metres > 100000.0) {
             return Format(Tr("resolution '{0}' is not a number of metres from 0.01 to 100000"), text);
         }
         options.resolution = metres;
         return {};
     }},
    {"--cache-mb", "", "N",
     N_("GDAL's block cache for rasters in MiB (16 at least are\n"
        "used), which bounds the memory of a --merge mosaic: a\n"
        "thread compresses blocks for every 16 MiB, up to --jobs"),
     "64",
     [](CliOptions& options, const OptionValue& value) -> std::string {
         if (!value) return Tr("option --cache-mb needs a value (a whole number from 1 to 65536)");
         return TakeWholeNumber(*value, 1, 65536, options.cacheMb, Tr("cache size"), "1", "65536");
     }},
    {"--allow-sparse", "", "",
     N_("write a --merge raster even when it covers more than 16\n"
        "times the cells of its tiles (tiles far apart), most of it\n"
        "no data"),
     "",
     [](CliOptions& options, const OptionValue&) -> std::string {
         options.allowSparse = true;
         return {};
     }},
    {"--verbose", "-v", "",
     N_("print each CSV or raster written and its number of points on stdout\n"
        "(on stderr when '-' is an input or the merged CSV); a mosaic's points\n"
        "are its cells with a value, each once where tiles overlap"),
     "",
     [](CliOptions& options, const OptionValue&) -> std::string {
         options.verbose = true;
         return {};
     }},
    {"--help", "-h", "", N_("show this help and exit"), "",
     [](CliOptions& options, const OptionValue&) -> std::string {
         options.showHelp = true;
         return {};
     }},
    {"--version", "", "", N_("show the version and exit"), "",
     [](CliOptions& options, const OptionValue&) -> std::string {
         options.showVersion = true;
         return {};
     }},
};

// Shortens the many refusals in the parser; the reason should already be in the user's language.
Result<CliOptions> Usage(std::string reason) { return Result<CliOptions>::Failure(std::move(reason)); }

// The entry of the table `arg` names ("--jobs", "--jobs=8", "-j", "-j8", "-j=8"), or null.
// A switch is named only by its names themselves.
const CliOptionInfo* FindOption(std::string_view arg) {
    for (const CliOptionInfo& option : kOptionTable) {
        if (arg == option.name || (!option.shortName.empty() && arg == option.shortName)) return &option;
        if (option.valueName.empty()) continue;
        if (arg.size() > option.name.size() && arg.starts_with(option.name) && arg[option.name.size()] == '=') {
            return &option;
        }
        if (!option.shortName.empty() && arg.starts_with(option.shortName)) return &option;
    }
    return nullptr;
}

// The value `arg` gives `option`, which it names: after "=" ("--jobs=8", "-j=8"), after the
// short name ("-j8"), or the next argument, which it then uses up ("--jobs 8"); none when
// there is no next argument.
std::optional<std::string> OptionValueOf(const CliOptionInfo& option, const std::vector<std::string>& args,
                                         std::size_t& i) {
    const std::string_view arg = args[i];
    if (arg == option.name || arg == option.shortName) {
        if (i + 1 >= args.size()) return std::nullopt;
        return args[++i];
    }
    const std::size_t nameLength = arg.starts_with(option.name) ? option.name.size() : option.shortName.size();
    if (arg.size() > nameLength && arg[nameLength] == '=') return std::string(arg.substr(nameLength + 1));
    return std::string(arg.substr(nameLength));
}

}  // namespace

Result<CliOptions> ParseCliOptions(const std::vector<std::string>& args) {
    CliOptions options;
    bool onlyFiles = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.empty()) {
            // an unset shell variable, most likely; as a file it could only fail to open
            return Usage(Tr("an empty file name is not an input"));
        }
        if (onlyFiles || arg[0] != '-' || arg == "-") {
            options.inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyFiles = true;
            continue;
        }
        const CliOptionInfo* option = FindOption(arg);
        if (option == nullptr) {
            return Usage(Format(Tr("unknown option '{0}'"), arg));
        }
        const OptionValue value = option->valueName.empty() ? std::nullopt : OptionValueOf(*option, args, i);
        if (std::string problem = option->take(options, value); !problem.empty()) {
            return Usage(std::move(problem));
        }
    }
    if (!options.showHelp && !options.showVersion && options.inputs.empty()) {
        return Usage(Tr("no input files given"));
    }
    std::size_t fromStandardInput = 0;
    for (const std::string& input : options.inputs) fromStandardInput += input == "-" ? 1 : 0;
    if (fromStandardInput > 1) {
        return Usage(Tr("standard input '-' can be given only once"));
    }
    if (!options.mergePath.empty() && !options.outputDir.empty()) {
        return Usage(Tr("--merge writes one file; it cannot be combined with --output-dir"));
    }
    // CSV text in a file named as a raster would open as a broken raster
    if (const std::string name = BaseName(options.mergePath);
        HasExtension(name, ".tif") || HasExtension(name, ".tiff")) {
        if (!options.formatGiven) {
            options.format = OutputFormat::GeoTiff;
        } else if (options.format == OutputFormat::Csv) {
            return Usage(Format(Tr("--merge {0} names a raster, but --format csv writes CSV text: give --format "
                                   "geotiff or cog, or a name ending in .csv"),
                                options.mergePath));
        }
    } else if (HasExtension(name, ".mbtiles")) {
        if (!options.formatGiven) {
            options.format = OutputFormat::MBTiles;
        } else if (options.format != OutputFormat::MBTiles) {
            return Usage(Format(Tr("--merge {0} names an MBTiles file: give --format mbtiles, or a name ending in .tif "
                                   "or .csv"),
                                options.mergePath));
        }
    }
    const bool raster = options.format != OutputFormat::Csv;
    if (raster && options.skipCount != 0) {
        return Usage(Tr("--skip thins CSV points; a raster keeps every cell"));
    }
    if (std::string problem = FillValueProblem(options.format, options.fillNoData); !problem.empty()) {
        return Usage(std::move(problem));
    }
    if (raster && options.mergePath == "-") {
        return Usage(Tr("a raster cannot go to standard output: give --merge a file name"));
    }
    if (raster && options.mergePath.empty() && fromStandardInput > 0) {
        return Usage(Tr("a raster of standard input needs --merge FILE to name it"));
    }
    const bool terrain = IsTerrainFormat(options.format);
    const bool pyramid = IsTilePyramid(options.format);
    if (options.resolution != 0.0 && !terrain && (!raster || options.zone == 0)) {
        return Usage(
            Tr("--resolution sets the cells of a raster in a zone: it needs --format geotiff or cog and --zone"));
    }
    if (terrain && options.zone != 0) {
        return Usage(Tr("terrain formats are always in Web Mercator (EPSG:3857): leave --zone out"));
    }
    if ((options.encodingGiven || options.minZoomGiven) && !pyramid) {
        return Usage(Tr("--encoding and --min-zoom shape a tile pyramid: they need --format mbtiles or xyz"));
    }
    if (options.format == OutputFormat::MBTiles && options.mergePath.empty()) {
        return Usage(Tr("--format mbtiles writes one file of all inputs: give it --merge FILE.mbtiles"));
    }
    if (options.format == OutputFormat::Xyz && options.outputDir.empty()) {
        return Usage(Tr("--format xyz writes a folder of tiles: give it --output-dir DIR"));
    }
    return options;
}

namespace {

// Rows are printed in this order, in the help and in the manual page. N_ only marks a text for
// translation; the help translates it when printing, while the manual page takes the English as it
// stands. The line breaks inside a text are kept by the help, which indents each continuation
// line.
constexpr CliExitStatus kExitStatusTable[] = {
    {kExitConverted, N_("every file was converted")},
    {kExitFailed, N_("at least one file failed (each failure is reported on stderr, and the\n"
                     "other files are still converted), or what was asked for on stdout\n"
                     "could not be written")},
    {kExitUsage, N_("a usage error: an unknown option or a bad value; nothing is converted")},
    {kExitInterrupted, N_("Ctrl+C stopped the batch: the files being converted were finished,\n"
                          "no other file was begun, and a merged CSV was not written; a second\n"
                          "Ctrl+C ends the program at once, also with 130 (SIGTERM with 143)")},
};

constexpr CliUsageTexts kUsageTexts = {
    "quorlin2-cli",
    N_("[OPTION]... FILE|FOLDER|ZIP|-..."),
    N_("convert DEM XML tiles of the Fundamental Geospatial Data into CSV point files"),
    N_("Convert DEM XML tiles of the Fundamental Geospatial Data (5 m, 10 m, 1 m) into CSV\n"
       "point files, one line per grid cell. Each CSV is written beside its input, named\n"
       "after it: the file name up to its first dot, plus \".csv\".\n"
       "A ZIP archive (name ending in zip or ZIP) is read without unpacking it: each member\n"
       "whose name ends in xml or XML is converted, archives inside it too, and the CSVs\n"
       "are written beside the archive, named after the members. A folder stands for every\n"
       ".xml and .zip file below it, in sorted order. '-' reads one DEM file from standard\n"
       "input and writes its CSV to standard output."),
    N_("On a terminal a progress line is shown on stderr; at the end a summary line."),
};

// --help's column for the meanings of the options and of the exit statuses, and the widest
// line: one column short of 80, since a Windows console moves to the next line after the 80th
// column and the line end would then leave an empty line under it
constexpr std::size_t kMeaningColumn = 19;
constexpr std::size_t kExitMeaningColumn = 7;
constexpr std::size_t kHelpWidth = 79;

// A piece of a table in the user's language; the table's texts end in a zero byte, being
// literals, but a view does not say so.
std::string Translated(std::string_view english) { return Tr(std::string(english).c_str()); }

// A piece of text that no line break may split: a word, or a Japanese character with the
// punctuation that may not be parted from it.
struct Chunk {
    std::string text;
    bool spaceBefore = false;  // a space stands between it and the chunk before
};

// Characters a line may not begin with, and ones it may not end with, in Japanese text
bool ClosesText(std::string_view c) {
    static constexpr std::string_view kClosing[] = {"、", "。", "，", "．", "）", "」", "』", "】", "〕", "・",
                                                    "ー", "：", "；", "！", "？", "ぁ", "ぃ", "ぅ", "ぇ", "ぉ",
                                                    "っ", "ゃ", "ゅ", "ょ", "ゎ", "ァ", "ィ", "ゥ", "ェ", "ォ",
                                                    "ッ", "ャ", "ュ", "ョ", "ヮ", "ヵ", "ヶ"};
    for (const std::string_view closing : kClosing) {
        if (c == closing) return true;
    }
    return c.size() == 1 && std::string_view(",.):;!?]}").find(c[0]) != std::string_view::npos;
}
bool OpensText(std::string_view c) {
    static constexpr std::string_view kOpening[] = {"（", "「", "『", "【", "〔"};
    for (const std::string_view opening : kOpening) {
        if (c == opening) return true;
    }
    return c.size() == 1 && std::string_view("([{").find(c[0]) != std::string_view::npos;
}

// `text` cut into the chunks that lines are filled with. A space or a line end parts words; a
// line end between two Japanese characters joins them without a space, as Japanese has none. A
// line may also break between two characters where one of them is Japanese, unless the second
// closes or the first opens a phrase; never inside a run of other characters (an option's
// name, a number).
std::vector<Chunk> ChunksOf(std::string_view text) {
    std::vector<Chunk> chunks;
    std::string last;  // the character before, when no space came after it
    bool lastWide = false;
    enum class Gap { None, Space, LineEnd } gap = Gap::None;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = 1;
        while (at + length < text.size() && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80) ++length;
        const std::string_view c = text.substr(at, length);
        at += length;
        if (c == " " || c == "\n") {
            if (gap != Gap::Space) gap = c == " " ? Gap::Space : Gap::LineEnd;
            continue;
        }
        const bool wide = DisplayColumns(c) == 2;
        // a line end between two Japanese characters is no space, nor one after Japanese
        // punctuation or before an opening bracket, which bring their own room
        const bool joins = (wide && lastWide) || (lastWide && ClosesText(last)) || (wide && OpensText(c));
        const bool space = gap == Gap::Space || (gap == Gap::LineEnd && !joins);
        const bool mayBreak = space || ((wide || lastWide) && !ClosesText(c) && !OpensText(last));
        if (chunks.empty() || mayBreak) {
            chunks.push_back(Chunk{std::string(c), !chunks.empty() && space});
        } else {
            chunks.back().text.append(c);
        }
        gap = Gap::None;
        last = std::string(c);
        lastWide = wide;
    }
    return chunks;
}

// `text` filled into lines of at most `width` columns (a chunk wider than that stands alone),
// the first of which begins `firstColumn` columns in; appended to `out` with every line after
// the first indented by `indent`. Returns the columns of the last line.
std::size_t AppendFilled(std::string& out, std::string_view text, std::size_t firstColumn, std::size_t indent,
                         std::size_t width) {
    std::size_t column = firstColumn;
    bool lineEmpty = true;
    for (const Chunk& chunk : ChunksOf(text)) {
        const std::size_t columns = DisplayColumns(chunk.text);
        const std::size_t space = chunk.spaceBefore && !lineEmpty ? 1 : 0;
        if (!lineEmpty && column + space + columns > width) {
            out.append("\n").append(indent, ' ');
            column = indent;
        } else if (space != 0) {
            out.append(" ");
            ++column;
        }
        out.append(chunk.text);
        column += columns;
        lineEmpty = false;
    }
    return column;
}

// `label` padded to `column` (or on a line of its own when it is wider), then `text` filled
// to the help's width with its continuation lines indented to the column; returns the width
// of the last line.
std::size_t AppendHanging(std::string& out, std::string label, std::string_view text, std::size_t column) {
    if (label.size() < column) {
        label.resize(column, ' ');
    } else {
        label.append("\n").append(column, ' ');
    }
    out += label;
    return AppendFilled(out, text, column, column, kHelpWidth);
}

// "  -j, --jobs N     convert ..." and its continuation lines, indented to the meanings.
// Switches without a short name line up with the long names of those that have one.
void AppendOptionHelp(std::string& out, const CliOptionInfo& option) {
    std::string label = "  ";
    if (!option.shortName.empty()) {
        label.append(option.shortName).append(", ");
    } else if (option.valueName.empty()) {
        label.append("    ");
    }
    label.append(option.name);
    if (!option.valueName.empty()) label.append(" ").append(option.valueName);
    const std::size_t lineWidth = AppendHanging(out, std::move(label), Translated(option.meaning), kMeaningColumn);
    if (!option.defaultText.empty()) {
        const std::string note = Format(Tr("(default: {0})"), Translated(option.defaultText));
        // a full-width bracket brings its own space
        const std::string gap = note.starts_with("（") ? "" : " ";
        // the default joins the last line where it fits whole, else it begins a line
        if (lineWidth + gap.size() + DisplayColumns(note) <= kHelpWidth) {
            out.append(gap);
            out.append(note);
        } else {
            out.append("\n").append(kMeaningColumn, ' ');
            AppendFilled(out, note, kMeaningColumn, kMeaningColumn, kHelpWidth);
        }
    }
    out.append("\n");
}

// A paragraph of the help filled to its width from the left margin.
void AppendParagraph(std::string& out, std::string_view text) {
    AppendFilled(out, text, 0, 0, kHelpWidth);
    out.append("\n");
}

}  // namespace

std::string FilledText(std::string_view text, std::size_t width) {
    std::string out;
    AppendFilled(out, text, 0, 0, width);
    return out;
}

// The span looks at a constant table that lives as long as the program, so callers may keep it.
// Its texts are untranslated.
std::span<const CliOptionInfo> CliOptionTable() { return kOptionTable; }

std::span<const CliExitStatus> CliExitStatusTable() { return kExitStatusTable; }

// Returned in English like the two tables; a caller that wants the user's language has to
// translate the texts itself, as CliUsage does.
const CliUsageTexts& CliUsageText() { return kUsageTexts; }

std::string CliUsage() {
    std::string out;
    AppendParagraph(out, Format(Tr("Usage: {0} {1}"), kUsageTexts.program, Translated(kUsageTexts.synopsis)));
    AppendParagraph(out, Translated(kUsageTexts.description));
    out.append("\n").append(Tr("Options:")).append("\n");
    for (const CliOptionInfo& option : kOptionTable) AppendOptionHelp(out, option);
    out.append("\n");
    AppendParagraph(out, Translated(kUsageTexts.notes));
    // said on every system: the same help is read on Linux and on Windows
    AppendParagraph(out, Tr("On a Windows console messages are shown in Unicode; redirected, they are UTF-8."));
    out.append("\n");
    out.append(Tr("Exit status:")).append("\n");
    for (const CliExitStatus& status : kExitStatusTable) {
        AppendHanging(out, "  " + FormatInt(status.code), Translated(status.meaning), kExitMeaningColumn);
        out.append("\n");
    }
    return out;
}

}  // namespace quorlin
