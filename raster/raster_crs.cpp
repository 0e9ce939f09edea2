/*
 * Turns the datum index and name taken from a tile into a CRS description, then finds a zone's
 * EPSG code by adding the zone number to a base that depends on the description's own code; a
 * description with epsg 0 has no zones and fails there.
 */
#include "raster/raster_crs.h"

#include "common/message_catalogue.h"

namespace quorlin {

RasterCrs TileCrs(std::int32_t datumIndex, std::string_view datumName) {
    RasterCrs crs;
    // The index is tested first, so the name of a tile with a non-zero index is not looked at.
    if (datumIndex != 0) {
        crs.epsg = 4301;
        crs.name = "Tokyo";
        crs.datumKey = "tokyo";
        return crs;
    }
    if (datumName.starts_with("fguuid:jgd2011")) {
        crs.epsg = 6668;
        crs.name = "JGD2011";
        crs.datumKey = "jgd2011";
        return crs;
    }
    if (datumName.starts_with("fguuid:jgd2000")) {
        crs.epsg = 4612;
        crs.name = "JGD2000";
        crs.datumKey = "jgd2000";
        return crs;
    }
    crs.name = std::string(datumName);
    crs.datumKey = std::string(datumName);
    crs.warning = Format(Tr("the datum {0} is not known to PROJ here; the raster names it on the GRS80 ellipsoid "
                            "without a link to any other datum"),
                         std::string(datumName));
    return crs;
}

Result<int> ZoneEpsg(const RasterCrs& crs, std::int32_t zone) {
    if (zone < 1 || zone > 19) return Result<int>::Failure(Tr("zone must be from 1 to 19"));
    // Zone 9 gives 6677 for JGD2011, 2451 for JGD2000 and 30169 for Tokyo.
    switch (crs.epsg) {
        case 6668:
            return 6668 + zone;
        case 4612:
            return 2442 + zone;
        case 4301:
            return 30160 + zone;
        default:
            break;
    }
    return Result<int>::Failure(Format(
        Tr("no plane rectangular zones are defined for the datum {0}; write the raster without --zone"), crs.name));
}

}  // namespace quorlin
