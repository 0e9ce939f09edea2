// The settings reader on arbitrary bytes, written to a file of its own and read once into a
// snapshot, as a batch reads it, which every lookup then scans: the scans end, every listed line is an entry of the section, every listed key is
// found again, a value never holds the delimiters it was cut at, and the zone loader either
// gives a reason or values the projection can take.

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_targets.h"
#include "fuzz/scratch_file.h"
#include "geodesy/projection.h"
#include "geodesy/projection_params.h"
#include "settings/settings_file.h"

namespace quorlin::fuzz {
namespace {

void CheckState(int state) {
    Check(state == SettingsHeaderNotMet || state == SettingsInSection || state == SettingsFinished,
          "scan state outside 0, 1, 3");
}

void CheckLookup(const SettingsSnapshot& settings, std::string_view header, std::string_view key, int field,
                 bool mustMatch) {
    std::string result = "untouched";
    bool matched = false;
    CheckState(ReadSettingValue(settings, header, key, field, result, matched));
    if (mustMatch) Check(matched, "a listed key is not found again", key);
    if (!matched) {
        Check(result == "untouched", "result changed without a match", result);
        return;
    }
    Check(result.find('=') == std::string::npos, "value holds an \"=\"", result);
    Check(result.find('\n') == std::string::npos, "value holds a line feed", result);
    if (field >= 0) Check(result.find(',') == std::string::npos, "comma field holds a comma", result);
}

}  // namespace

int SettingsReaderOneInput(const std::uint8_t* data, std::size_t size) {
    static ScratchFile scratch("quorlin-fuzz-settings");
    const std::string& path = scratch.Write(std::string_view(reinterpret_cast<const char*>(data), size));

    const auto snapshot = ReadSettingsSnapshot(path);
    // a byte-order mark of UTF-16 promises UTF-16 text, which the rest may not keep: such a
    // file may be refused, with a reason that names the encoding
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (!snapshot.ok() && (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))) {
        Check(snapshot.reason().find("UTF-16") != std::string::npos, "a refused UTF-16 file is not said to be one",
              snapshot.reason());
        return 0;
    }
    Check(snapshot.ok(), "a readable settings file is reported unreadable", snapshot.ok() ? "" : snapshot.reason());
    const SettingsSnapshot& settings = *snapshot.value();

    std::vector<std::string> entries = {"kept"};
    CheckState(ListSectionEntries(settings, entries));
    Check(!entries.empty() && entries.front() == "kept", "the list was not appended to");
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const std::string& entry = entries[i];
        Check(!entry.empty(), "an empty line was listed");
        Check(entry[0] != '[' && entry[0] != ';', "a header or comment line was listed", entry);
        Check(entry.find('\n') == std::string::npos, "a listed line holds a line feed", entry);
    }
    // a handful of the listed keys, each with a whole value and a comma field
    for (std::size_t i = 1; i < entries.size() && i <= 8; ++i) {
        const std::string key(SettingsPiece(entries[i], '=', 0));
        CheckLookup(settings, "[coordinate]", key, -1, true);
        CheckLookup(settings, "[coordinate]", key, static_cast<int>(i % 3), true);
    }
    // the zone loader on the same file: refused with a reason, or values the projection can use
    for (const std::int32_t datum : {0, 1}) {
        ProjectionParams params;
        const Status loaded = LoadProjectionParams(settings, 9, datum, params);
        if (!loaded.ok()) {
            CheckReason(loaded.reason());
            continue;
        }
        Check(std::isfinite(params.radius) && params.radius > 0, "accepted a radius that is not above 0");
        Check(std::isfinite(params.henpei) && params.henpei > 1, "accepted a henpei that is not above 1");
        Check(std::isfinite(params.m0) && params.m0 > 0, "accepted an m0 that is not above 0");
        Check(std::isfinite(params.originLonSec) && std::isfinite(params.originLatSec),
              "accepted origin seconds that are not finite");
        // whatever the values, the projection itself must not trip the sanitizers
        double x = 0.0;
        double y = 0.0;
        ProjectToPlane(params, x, y, 36.0 * kPi / 180.0, 139.8 * kPi / 180.0);
    }
    CheckLookup(settings, "[constant]", "radius", 0, false);
    CheckLookup(settings, "[constant]", "henpei", 1, false);
    CheckLookup(settings, "[constant]", "m0", 0, false);
    CheckLookup(settings, "[coordinate]", "9", -1, false);
    return 0;
}

}  // namespace quorlin::fuzz
