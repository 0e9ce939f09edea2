#include "geodesy/projection_params.h"

#include <cmath>

#include "common/message_catalogue.h"
#include "common/message_text.h"
#include "common/number_text.h"
#include "settings/settings_file.h"

namespace quorlin {
namespace {

constexpr std::string_view kCoordinateSection = "[coordinate]";
constexpr std::string_view kConstantSection = "[constant]";

// Text from the file in quotes, fit for a one-line message: a control character (a stray CR,
// say) shows as \xNN instead of breaking or overwriting the line, and a long text is cut
// short after 60 bytes, never inside a UTF-8 sequence.
std::string Quoted(std::string_view text) {
    constexpr std::size_t kShown = 60;
    std::size_t shown = text.size();
    if (shown > kShown) {
        shown = kShown;
        while (shown > 0 && (static_cast<unsigned char>(text[shown]) & 0xC0) == 0x80) --shown;
    }
    std::string out = "\"" + MessageText(text.substr(0, shown));
    if (shown < text.size()) out += "...";
    return out + "\"";
}

std::string DatumWords(std::int32_t datumIndex) {
    return datumIndex == 0 ? Tr("the ellipsoid of files that hold \"fguuid:jgd\"")
                           : Tr("the ellipsoid of files without \"fguuid:jgd\"");
}

// One "[constant]" number: field `field` of `key`, a finite number above `above`.
Status ReadConstant(const SettingsSnapshot& settings, const std::string& zoneText, std::string_view key,
                    std::int32_t field, int above, const std::string& fieldWords, double& out) {
    const std::string& path = settings.path;
    std::string text;
    bool matched = false;
    ReadSettingValue(settings, kConstantSection, key, field, text, matched);
    const std::string section(kConstantSection);
    if (!matched) {
        return Status::Failure(
            Format(Tr("zone {0}: no {1} entry in {2} of the settings file {3}"), zoneText, Quoted(key), section, path));
    }
    if (text.empty()) {
        return Status::Failure(Format(Tr("zone {0}: {1} in {2} of the settings file {3} has no field {4} ({5})"),
                                      zoneText, Quoted(key), section, path, FormatInt(field), fieldWords));
    }
    const double value = ParseLeadingDouble(text);
    // NaN fails the comparison as well
    if (!(value > above) || !std::isfinite(value)) {
        return Status::Failure(
            Format(Tr("zone {0}: {1} in {2} of the settings file {3} is {4}, not a number above {5}"), zoneText,
                   Quoted(key), section, path, Quoted(text), FormatInt(above)));
    }
    out = value;
    return Status::Success();
}

}  // namespace

int ReadZoneOrigin(std::string_view value, ProjectionParams& params) {
    // all six fields come from the same comma-skipping reader, so "135,30,15.5,34,45,30",
    // "135,30,15.5, 34,45,30" and "135,30,15.5,,34,45,30" give the same latitude
    std::string_view fields[6];
    int count = 0;
    for (int n = 0; n < 6; ++n) {
        fields[n] = SettingsPiece(value, ',', n);
        // pieces are never empty, so the first empty one is the end of the value
        if (!fields[n].empty()) count = n + 1;
    }
    params.originLonDeg = ParseLeadingInt(fields[0]);
    params.originLonMin = ParseLeadingInt(fields[1]);
    params.originLonSec = ParseLeadingDouble(fields[2]);
    params.originLatDeg = ParseLeadingInt(fields[3]);
    params.originLatMin = ParseLeadingInt(fields[4]);
    params.originLatSec = ParseLeadingDouble(fields[5]);
    return count;
}

std::string SettingsReadFailure(const std::string& settingsPath, const std::string& reason) {
    return Format(Tr("settings file {0}: {1}"), settingsPath, reason);
}

Status LoadProjectionParams(const std::string& settingsPath, std::int32_t zone, std::int32_t datumIndex,
                            ProjectionParams& params) {
    const auto settings = ReadSettingsSnapshot(settingsPath);
    if (!settings.ok()) return Status::Failure(SettingsReadFailure(settingsPath, settings.reason()));
    return LoadProjectionParams(*settings.value(), zone, datumIndex, params);
}

Status LoadProjectionParams(const SettingsSnapshot& settings, std::int32_t zone, std::int32_t datumIndex,
                            ProjectionParams& params) {
    const std::string& settingsPath = settings.path;
    // the key is the zone as "%d" writes it: "9" does not match an entry written "09"
    const std::string zoneText = FormatInt(zone);

    std::string value;
    bool matched = false;
    ReadSettingValue(settings, kCoordinateSection, zoneText, -1, value, matched);
    if (!matched) {
        return Status::Failure(Format(Tr("zone {0} is not in the settings file {1}: no entry {2} in {3}"), zoneText,
                                      settingsPath, Quoted(zoneText), std::string(kCoordinateSection)));
    }
    const std::string section(kCoordinateSection);
    const int fieldCount = ReadZoneOrigin(value, params);
    if (fieldCount < 4) {
        return Status::Failure(Format(Tr("zone {0}: entry {1} in {2} of the settings file {3} has {4} fields, too few "
                                         "for an origin (longitude degrees, minutes, seconds, latitude degrees, "
                                         "minutes, seconds)"),
                                      zoneText, Quoted(zoneText), section, settingsPath, FormatInt(fieldCount)));
    }
    if (!std::isfinite(params.originLonSec) || !std::isfinite(params.originLatSec)) {
        return Status::Failure(Format(
            Tr("zone {0}: entry {1} in {2} of the settings file {3} has origin seconds that are not a finite number"),
            zoneText, Quoted(zoneText), section, settingsPath));
    }

    const std::string datum = DatumWords(datumIndex);
    if (Status s = ReadConstant(settings, zoneText, "radius", datumIndex, 0, datum, params.radius); !s.ok()) {
        return s;
    }
    if (Status s = ReadConstant(settings, zoneText, "henpei", datumIndex, 1, datum, params.henpei); !s.ok()) {
        return s;
    }
    return ReadConstant(settings, zoneText, "m0", 0, 0, Tr("the scale factor"), params.m0);
}

}  // namespace quorlin
