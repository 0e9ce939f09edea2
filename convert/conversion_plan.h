#pragma once
// What the header phase of a conversion settles for the walk: the encoding, the header, the
// datum, the grid's size, steps and origins and, for a zone, its projection.

#include <cstdint>
#include <string>

#include "demxml/grid_header.h"
#include "demxml/schema.h"
#include "geodesy/projection_params.h"

namespace quorlin {

struct ConversionPlan {
    SchemaVariant schema = SchemaUnknown;
    GridHeader header;
    std::int32_t datumIndex = 1;  // 0 when some line holds "fguuid:jgd"
    std::string datumName;        // "fguuid:jgd2011.bl"; empty without the marker
    std::string tileType;         // the "<type>" text, "5mメッシュ（標高）"; may be empty
    std::int32_t columnCount = 0;
    std::int32_t rowCount = 0;
    double longitudeStep = 0.0;    // degrees, negative when listed from the east
    double latitudeStep = 0.0;     // degrees, negative when listed from the north
    double longitudeOrigin = 0.0;  // degrees
    double latitudeOrigin = 0.0;   // degrees
    std::int32_t zone = 0;
    ProjectionParams projection;  // zones 1..19 only
    // the input's length in bytes, 0 when not known: what bounds the cells it can list
    std::uint64_t inputBytes = 0;

    // equal plans make the walk write the same bytes over the same lines
    bool operator==(const ConversionPlan&) const = default;
};

}  // namespace quorlin
