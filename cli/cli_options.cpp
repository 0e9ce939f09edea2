#include "cli/cli_options.h"

#include <string_view>

namespace quorlin {
namespace {

// A whole decimal number with nothing around it, within [min, max].
bool ParseWholeNumber(std::string_view text, std::int64_t min, std::int64_t max, std::int32_t& out) {
    if (text.empty() || text.size() > 10) return false;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < min || value > max) return false;
    out = static_cast<std::int32_t>(value);
    return true;
}

// "--name=value" or "--name value"; false when the option is not `name`.
bool TakeValue(const std::vector<std::string>& args, std::size_t& i, std::string_view name,
               std::string& value, bool& missing) {
    const std::string_view arg = args[i];
    if (arg == name) {
        if (i + 1 >= args.size()) {
            missing = true;
            return true;
        }
        value = args[++i];
        return true;
    }
    if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') {
        value = std::string(arg.substr(name.size() + 1));
        return true;
    }
    return false;
}

}  // namespace

bool ParseCliOptions(const std::vector<std::string>& args, CliOptions& options, std::string& error) {
    bool onlyFiles = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (onlyFiles || arg.empty() || arg[0] != '-' || arg == "-") {
            options.inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyFiles = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            options.showHelp = true;
            continue;
        }
        if (arg == "--version") {
            options.showVersion = true;
            continue;
        }
        if (arg == "--verbose" || arg == "-v") {
            options.verbose = true;
            continue;
        }
        std::string value;
        bool missing = false;
        if (TakeValue(args, i, "--zone", value, missing)) {
            if (missing) {
                error = "option --zone needs a value (BL or 1 to 19)";
                return false;
            }
            if (value == "BL") {
                options.zone = 0;
            } else if (!ParseWholeNumber(value, 1, 19, options.zone)) {
                error = "zone '" + value + "' is not BL or a whole number from 1 to 19";
                return false;
            }
            continue;
        }
        if (TakeValue(args, i, "--skip", value, missing)) {
            if (missing) {
                error = "option --skip needs a value (a whole number, 0 or more)";
                return false;
            }
            if (!ParseWholeNumber(value, 0, 2147483646, options.skipCount)) {
                error = "skip count '" + value + "' is not a whole number, 0 or more";
                return false;
            }
            continue;
        }
        const bool jobsOption = TakeValue(args, i, "--jobs", value, missing) || TakeValue(args, i, "-j", value, missing);
        if (jobsOption || (arg.size() > 2 && arg.compare(0, 2, "-j") == 0)) {
            if (!jobsOption) value = arg.substr(2);  // "-j8"
            if (missing) {
                error = "option --jobs needs a value (a whole number, 1 or more)";
                return false;
            }
            if (!ParseWholeNumber(value, 1, 4096, options.jobs)) {
                error = "jobs '" + value + "' is not a whole number from 1 to 4096";
                return false;
            }
            continue;
        }
        if (TakeValue(args, i, "--ini", value, missing)) {
            if (missing || value.empty()) {
                error = "option --ini needs a path";
                return false;
            }
            options.settingsPath = value;
            continue;
        }
        error = "unknown option '" + arg + "'";
        return false;
    }
    if (!options.showHelp && !options.showVersion && options.inputs.empty()) {
        error = "no input files given";
        return false;
    }
    return true;
}

std::string CliUsage() {
    return "Usage: quorlin2-cli [OPTION]... FILE...\n"
           "Convert DEM XML tiles of the Fundamental Geospatial Data (5 m, 10 m, 1 m) into CSV\n"
           "point files, one line per grid cell. Each CSV is written beside its input, named\n"
           "after it: the file name up to its first dot, plus \".csv\".\n"
           "\n"
           "Options:\n"
           "  --zone BL|1..19  BL writes latitude,longitude,elevation in degrees; a zone of the\n"
           "                   plane rectangular coordinate system writes Y,X,elevation in metres\n"
           "                   (default: BL)\n"
           "  --skip N         keep only the cells whose column and row indices are both\n"
           "                   multiples of N+1 (default: 0, every cell)\n"
           "  --ini PATH       settings file with the zones and ellipsoid constants\n"
           "                   (default: quorlin.ini beside the executable)\n"
           "  -j, --jobs N     convert up to N files side by side; each CSV is the same as\n"
           "                   with one job, and messages come in the order of the files\n"
           "                   (default: the number of cores)\n"
           "  -v, --verbose    print each CSV written and its number of points on stdout\n"
           "  -h, --help       show this help and exit\n"
           "      --version    show the version and exit\n"
           "\n"
           "Exit status: 0 when every file was converted, 1 when any file failed (each failure\n"
           "is reported on stderr), 2 for a usage error.\n";
}

}  // namespace quorlin
