#pragma once
// Small DEM texts in both encodings, made by the tests, laid out as the real tiles are (CR LF,
// tab indentation; the gml scan order and start point after the tuple list).

#include <string>
#include <vector>

namespace quorlin::testing {

struct TileSpec {
    std::string lower = "0 0";    // "latitude longitude" of the south-west corner
    std::string upper = "1 1.5";  // "latitude longitude" of the north-east corner
    std::string low = "0 0";
    std::string high = "2 1";
    std::string order = "+x-y";
    std::string start = "0 0";
    bool jgd = true;
};

// One tuple per value: "地表面,<value>" (the value text as given).
inline std::string GmlTile(const TileSpec& shape, const std::vector<std::string>& values) {
    std::string t = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Dataset>\r\n\t<DEM gml:id=\"DEM001\">\r\n";
    t += "\t\t<gml:Envelope srsName=\"" + std::string(shape.jgd ? "fguuid:jgd2011.bl" : "tokyo") + "\">\r\n";
    if (!shape.lower.empty()) t += "\t\t\t<gml:lowerCorner>" + shape.lower + "</gml:lowerCorner>\r\n";
    if (!shape.upper.empty()) t += "\t\t\t<gml:upperCorner>" + shape.upper + "</gml:upperCorner>\r\n";
    t += "\t\t</gml:Envelope>\r\n";
    if (!shape.low.empty()) t += "\t\t\t\t<gml:low>" + shape.low + "</gml:low>\r\n";
    if (!shape.high.empty()) t += "\t\t\t\t<gml:high>" + shape.high + "</gml:high>\r\n";
    t += "\t\t\t\t<gml:DataBlock>\r\n\r\n<gml:tupleList>\r\n";
    for (const std::string& v : values) t += v + "\r\n";
    t += "</gml:tupleList>\r\n\r\n";
    if (!shape.order.empty())
        t += "\t\t\t\t<gml:sequenceRule order=\"" + shape.order + "\">Linear</gml:sequenceRule>\r\n";
    if (!shape.start.empty()) t += "\t\t\t\t<gml:startPoint>" + shape.start + "</gml:startPoint>\r\n";
    t += "\t</DEM>\r\n</Dataset>\r\n";
    return t;
}

inline std::vector<std::string> Tuples(const std::vector<std::string>& values) {
    std::vector<std::string> tuples;
    for (const std::string& v : values) tuples.push_back("地表面," + v);
    return tuples;
}

// The jps encoding with one "<alti>" element per value.
inline std::string JpsTile(const std::vector<std::string>& values) {
    std::string t = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<jps:DEM>\n";
    t += " <jps:westBoundLongitude>0</jps:westBoundLongitude>\n";
    t += " <jps:eastBoundLongitude>1.5</jps:eastBoundLongitude>\n";
    t += " <jps:southBoundLatitude>0</jps:southBoundLatitude>\n";
    t += " <jps:northBoundLatitude>1</jps:northBoundLatitude>\n";
    t += " <jps:low>\n  <jps:coordValues>0 0</jps:coordValues>\n </jps:low>\n";
    t += " <jps:high>\n  <jps:coordValues>2 1</jps:coordValues>\n </jps:high>\n";
    t += " <jps:scanDirection>+x -y</jps:scanDirection>\n";
    t += "<jps:startSequence>\n  <jps:coordValues>0 0</jps:coordValues>\n";
    for (const std::string& v : values) t += "  <alti>" + v + "</alti>\n";
    t += "</jps:DEM>\n";
    return t;
}

}  // namespace quorlin::testing
