#pragma once
// A plane-rectangular zone's origin and the ellipsoid constants, as the settings file gives them.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/status.h"
#include "settings/settings_file.h"

namespace quorlin {

struct ProjectionParams {
    std::int32_t originLonDeg = 0;  // central meridian, whole degrees
    std::int32_t originLonMin = 0;  // minutes
    double originLonSec = 0.0;      // seconds
    std::int32_t originLatDeg = 0;  // latitude of the origin, whole degrees
    std::int32_t originLatMin = 0;  // minutes
    double originLatSec = 0.0;      // seconds
    double m0 = 0.0;                // scale factor on the central meridian
    double radius = 0.0;            // semi-major axis a, metres
    double henpei = 0.0;            // inverse flattening F = 1/f

    bool operator==(const ProjectionParams&) const = default;
};

// Fills params for zone (1..19) from the settings file: the origin from the "[coordinate]"
// entry whose key is the zone's decimal text, "radius" and "henpei" from comma field datumIndex
// of their "[constant]" entries (0 for files that hold "fguuid:jgd", 1 for the others) and
// "m0" from field 0. Each group of fields is assigned only when its entry is matched.
// Fails, naming the zone, the entry and the settings file, when an entry is missing, when the
// origin has fewer than four fields or seconds that are not finite, or when radius or m0 is not
// a finite number above 0 or henpei not one above 1.
[[nodiscard]] Status LoadProjectionParams(const SettingsSnapshot& settings, std::int32_t zone, std::int32_t datumIndex,
                                          ProjectionParams& params);

// The same on the file at `settingsPath`, read for this call alone; fails as well when it
// cannot be read.
// "settings file <path>: <reason>", for a settings file that could not be read.
std::string SettingsReadFailure(const std::string& settingsPath, const std::string& reason);

[[nodiscard]] Status LoadProjectionParams(const std::string& settingsPath, std::int32_t zone, std::int32_t datumIndex,
                                          ProjectionParams& params);

// Reads a "[coordinate]" value "lonDeg,lonMin,lonSec,latDeg,latMin,latSec" into the six origin
// fields. A run of commas is one separator; degrees and minutes read as whole numbers (a
// fraction is dropped), seconds as decimals, and a missing field reads 0. Returns the number
// of fields read, at most six.
int ReadZoneOrigin(std::string_view value, ProjectionParams& params);

}  // namespace quorlin
