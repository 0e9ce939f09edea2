// The terrain outputs: the three encodings on their own, and quorlin2-cli's Terrain-RGB
// GeoTIFFs, MBTiles files and xyz folders read back through GDAL and SQLite, held to the
// elevations of the tiles they were made from; the xyz folder's map page in a real browser.

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_srs_api.h>
#include <sqlite3.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "bench/tile_generator.h"
#include "common/number_text.h"
#include "raster/terrain_encoding.h"
#include "tests/support/child_process.h"
#include "tests/support/cli_run.h"
#include "tests/support/dem_tiles.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace quorlin {
namespace {

using testing::CliRun;
using ::testing::HasSubstr;
using testing::Quote;
using testing::RunCli;

constexpr TerrainEncoding kEncodings[] = {TerrainEncoding::Mapbox, TerrainEncoding::Terrarium, TerrainEncoding::Gsi};

// Every elevation a tile can print from -500 m up, as the float a grid holds: each comes back
// within half a step. Truncating the code instead of rounding it moves the negative ones up by
// as much as a whole step, which this catches.
TEST(TerrainEncoding, EveryElevationComesBackWithinHalfAStep) {
    for (const TerrainEncoding encoding : kEncodings) {
        SCOPED_TRACE(TerrainEncodingName(encoding));
        const double half = TerrainEncodingStep(encoding) / 2;
        int wrong = 0;
        for (int hundredths = -50000; hundredths <= 400000; ++hundredths) {
            const auto metres = static_cast<float>(hundredths / 100.0);
            const std::optional<TerrainColour> colour = EncodeElevation(encoding, metres);
            ASSERT_TRUE(colour) << metres;
            const std::optional<double> back = DecodeElevation(encoding, *colour);
            ASSERT_TRUE(back) << metres;
            // a float's own rounding of the printed value is far below the step
            if (std::fabs(*back - metres) > half + 1e-6 && ++wrong <= 5) {
                ADD_FAILURE() << metres << " m comes back as " << *back << " m";
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(TerrainEncoding, ColoursOfKnownElevationsAndTheEdgesOfEachRange) {
    struct Case {
        TerrainEncoding encoding;
        double metres;
        bool held;
        TerrainColour colour;
    };
    const Case cases[] = {
        {TerrainEncoding::Mapbox, 0.0, true, {1, 134, 160}},    // code 100000
        {TerrainEncoding::Mapbox, -0.04, true, {1, 134, 160}},  // rounded up to 0 m, never down to -0.1 m
        {TerrainEncoding::Mapbox, -0.06, true, {1, 134, 159}},
        {TerrainEncoding::Mapbox, -10000.0, true, {0, 0, 0}},
        {TerrainEncoding::Mapbox, -10000.06, false, {}},
        {TerrainEncoding::Mapbox, 1667721.5, true, {255, 255, 255}},
        {TerrainEncoding::Mapbox, 1667721.6, false, {}},
        {TerrainEncoding::Terrarium, 0.0, true, {128, 0, 0}},
        {TerrainEncoding::Terrarium, -1.5, true, {127, 254, 128}},
        {TerrainEncoding::Terrarium, -32768.0, true, {0, 0, 0}},
        {TerrainEncoding::Terrarium, -32768.01, false, {}},
        {TerrainEncoding::Terrarium, 32768.0, false, {}},
        {TerrainEncoding::Gsi, 1.0, true, {0, 0, 100}},
        {TerrainEncoding::Gsi, -0.01, true, {255, 255, 255}},
        {TerrainEncoding::Gsi, 83886.07, true, {127, 255, 255}},
        {TerrainEncoding::Gsi, 83886.08, false, {}},  // would be the no-data colour
        {TerrainEncoding::Gsi, -83886.07, true, {128, 0, 1}},
        {TerrainEncoding::Gsi, -83886.08, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(TerrainEncodingName(c.encoding)) + " " + FormatShortest(c.metres));
        const std::optional<TerrainColour> colour = EncodeElevation(c.encoding, c.metres);
        ASSERT_EQ(colour.has_value(), c.held);
        if (!c.held) continue;
        EXPECT_EQ(colour->red, c.colour.red);
        EXPECT_EQ(colour->green, c.colour.green);
        EXPECT_EQ(colour->blue, c.colour.blue);
    }
    EXPECT_FALSE(DecodeElevation(TerrainEncoding::Gsi, kGsiNoDataColour));
    EXPECT_FALSE(EncodeElevation(TerrainEncoding::Mapbox, std::nan("")));
    EXPECT_THAT(OutOfEncodingReason(TerrainEncoding::Terrarium, 40000.0),
                HasSubstr("elevation 40000.00 m cannot be held by the terrarium encoding"));
}

// A mosaic of 2 x 2 tiles of 10 m cells (0.4 seconds of arc) on a tilted plane with a gentle
// hill, below 0 m in its south-west: bilinear interpolation, which the warp and the map use,
// gives back such a surface within millimetres anywhere inside it.
constexpr double kCell = 1.0 / 9000.0;  // degrees
constexpr int kColumns = 150;
constexpr int kRows = 100;
constexpr double kWest = 139.0;
constexpr double kSouth = 35.0;
constexpr double kEast = kWest + 2 * kColumns * kCell;
constexpr double kNorth = kSouth + 2 * kRows * kCell;

double Surface(double longitude, double latitude) {
    const double dx = (longitude - (kWest + kEast) / 2) * 91000.0;  // metres, roughly
    const double dy = (latitude - (kSouth + kNorth) / 2) * 111000.0;
    return -20.0 + 4000.0 * (longitude - kWest) + 3000.0 * (latitude - kSouth) +
           30.0 * std::exp(-(dx * dx + dy * dy) / (2 * 400.0 * 400.0));
}

std::string Degrees(double value) {
    std::string out;
    AppendFixed(out, value, 9);
    return out;
}

// The four tiles' paths.
std::vector<std::string> WriteSurfaceMosaicFiles(const testing::TempDir& dir) {
    std::vector<std::string> files;
    for (int ty = 0; ty < 2; ++ty) {
        for (int tx = 0; tx < 2; ++tx) {
            const double west = kWest + tx * kColumns * kCell;
            const double south = kSouth + ty * kRows * kCell;
            const double north = south + kRows * kCell;
            testing::TileSpec shape;
            shape.lower = Degrees(south) + " " + Degrees(west);
            shape.upper = Degrees(north) + " " + Degrees(west + kColumns * kCell);
            shape.high = std::to_string(kColumns - 1) + " " + std::to_string(kRows - 1);
            std::vector<std::string> values;
            for (int row = 0; row < kRows; ++row) {
                for (int column = 0; column < kColumns; ++column) {
                    std::string text;
                    AppendFixed(text, Surface(west + (column + 0.5) * kCell, north - (row + 0.5) * kCell), 2);
                    values.push_back(text);
                }
            }
            const std::string name = dir.File("s" + std::to_string(ty) + std::to_string(tx) + ".xml");
            testing::WriteFile(name, testing::GmlTile(shape, testing::Tuples(values)));
            files.push_back(name);
        }
    }
    return files;
}

// The four tiles' paths, quoted for the shell.
std::string WriteSurfaceMosaic(const testing::TempDir& dir) {
    std::string args;
    for (const std::string& name : WriteSurfaceMosaicFiles(dir)) args += " " + Quote(name);
    return args;
}

// Inside the mosaic by more than a cell: where bilinear interpolation has all four cells.
bool WellInside(double longitude, double latitude) {
    return longitude > kWest + 1.5 * kCell && longitude < kEast - 1.5 * kCell && latitude > kSouth + 1.5 * kCell &&
           latitude < kNorth - 1.5 * kCell;
}

double MercatorLongitude(double x) { return x / 20037508.342789244 * 180.0; }
double MercatorLatitude(double y) {
    return std::atan(std::sinh(y / 20037508.342789244 * std::numbers::pi)) * 180.0 / std::numbers::pi;
}

struct Image {
    int columns = 0;
    int rows = 0;
    int bands = 0;
    double transform[6] = {};
    std::string authority;
    std::vector<std::uint8_t> pixels;  // band-interleaved by pixel
    const std::uint8_t* At(int x, int y) const {
        return pixels.data() + (static_cast<std::size_t>(y) * columns + x) * static_cast<std::size_t>(bands);
    }
};

Image ReadImage(const std::string& path) {
    static const bool registered = (GDALAllRegister(), true);
    (void)registered;
    Image image;
    GDALDatasetH dataset = GDALOpen(path.c_str(), GA_ReadOnly);
    if (dataset == nullptr) {
        ADD_FAILURE() << "GDAL cannot open " << path;
        return image;
    }
    image.columns = GDALGetRasterXSize(dataset);
    image.rows = GDALGetRasterYSize(dataset);
    image.bands = GDALGetRasterCount(dataset);
    GDALGetGeoTransform(dataset, image.transform);
    if (OGRSpatialReferenceH srs = GDALGetSpatialRef(dataset); srs != nullptr) {
        const char* code = OSRGetAuthorityCode(srs, nullptr);
        image.authority = code != nullptr ? std::string("EPSG:") + code : "";
    }
    for (int band = 1; band <= image.bands; ++band) {
        EXPECT_EQ(GDALGetRasterDataType(GDALGetRasterBand(dataset, band)), GDT_Byte);
    }
    image.pixels.resize(static_cast<std::size_t>(image.columns) * image.rows * image.bands);
    EXPECT_EQ(
        GDALDatasetRasterIO(dataset, GF_Read, 0, 0, image.columns, image.rows, image.pixels.data(), image.columns,
                            image.rows, GDT_Byte, image.bands, nullptr, image.bands, image.columns * image.bands, 1),
        CE_None);
    GDALClose(dataset);
    return image;
}

// Each cell of tile z/x/y that holds a colour decodes to the surface at its centre within
// half a step and the bilinear warp's centimetre; cells beyond the mosaic are transparent
// (gsi: its no-data colour). Returns the cells checked.
int ExpectTileHoldsTheSurface(const std::string& png, TerrainEncoding encoding, int zoom, long x, long y) {
    const Image image = ReadImage(png);
    EXPECT_EQ(image.columns, 256);
    EXPECT_EQ(image.rows, 256);
    EXPECT_EQ(image.bands, encoding == TerrainEncoding::Gsi ? 3 : 4);
    const double size = 2 * 20037508.342789244 / std::ldexp(1.0, zoom);
    const double tolerance = TerrainEncodingStep(encoding) / 2 + 0.01;
    int checked = 0;
    int wrong = 0;
    for (int row = 0; row < image.rows; ++row) {
        for (int column = 0; column < image.columns; ++column) {
            const double lon = MercatorLongitude(-20037508.342789244 + (x + (column + 0.5) / 256) * size);
            const double lat = MercatorLatitude(20037508.342789244 - (y + (row + 0.5) / 256) * size);
            const std::uint8_t* p = image.At(column, row);
            const bool empty = encoding == TerrainEncoding::Gsi ? (p[0] == 128 && p[1] == 0 && p[2] == 0) : p[3] == 0;
            const bool outside = lon < kWest || lon > kEast || lat < kSouth || lat > kNorth;
            if (outside && !empty && ++wrong <= 5) {
                ADD_FAILURE() << png << " cell " << column << "," << row << " lies outside the mosaic but has a colour";
            }
            if (!WellInside(lon, lat)) continue;
            const std::optional<double> h = DecodeElevation(encoding, TerrainColour{p[0], p[1], p[2]});
            ++checked;
            if ((empty || !h || std::fabs(*h - Surface(lon, lat)) > tolerance) && ++wrong <= 5) {
                ADD_FAILURE() << png << " cell " << column << "," << row << " holds " << (h ? *h : -1e9)
                              << " m, the surface " << Surface(lon, lat) << " m";
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    return checked;
}

std::vector<std::string> FilesUnder(const std::string& dir, const std::string& ending) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        const std::string path = entry.path().string();
        if (entry.is_regular_file() && path.ends_with(ending)) files.push_back(path);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The largest zoom of a pyramid decodes to the tiles' surface in each encoding, the lower
// zooms are there down to --min-zoom, and nothing is left beside the folder.
TEST(TilePyramid, XyzTilesOfEachEncodingHoldTheSurface) {
    testing::TempDir dir;
    const std::string tiles = WriteSurfaceMosaic(dir);
    for (const TerrainEncoding encoding : kEncodings) {
        SCOPED_TRACE(TerrainEncodingName(encoding));
        const std::string out = dir.File(std::string("xyz-") + TerrainEncodingName(encoding));
        const CliRun run =
            RunCli("--format xyz --min-zoom 12 --encoding " + std::string(TerrainEncodingName(encoding)) +
                       " --output-dir " + Quote(out) + tiles,
                   dir);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(std::filesystem::exists(out + "/index.html"));
        for (const char* zoom : {"12", "13", "14"})
            EXPECT_TRUE(std::filesystem::is_directory(out + "/" + zoom)) << zoom;
        EXPECT_FALSE(std::filesystem::exists(out + "/11"));
        int checked = 0;
        for (const std::string& png : FilesUnder(out + "/14", ".png")) {
            const std::filesystem::path p(png);
            const long y = std::stol(p.stem().string());
            const long x = std::stol(p.parent_path().filename().string());
            checked += ExpectTileHoldsTheSurface(png, encoding, 14, x, y);
        }
        EXPECT_GT(checked, 50000);
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_NE(entry.path().filename().string()[0], '.') << "left behind: " << entry.path();
    }
}

// The MBTiles file, which its name alone asks for: GDAL reads its zooms and bounds, and it
// holds the xyz folder's tiles, byte for byte, under the rows MBTiles counts from the south.
TEST(TilePyramid, MBTilesHoldsTheXyzTilesAndGdalReadsItsZoomsAndBounds) {
    testing::TempDir dir;
    const std::string tiles = WriteSurfaceMosaic(dir);
    ASSERT_EQ(RunCli("--format xyz --min-zoom 10 --output-dir " + Quote(dir.File("xyz")) + tiles, dir).status, 0);
    const CliRun run = RunCli("--min-zoom 10 --merge " + Quote(dir.File("t.mbtiles")) + tiles, dir);
    ASSERT_EQ(run.status, 0) << run.err;

    GDALAllRegister();
    GDALDatasetH dataset = GDALOpen(dir.File("t.mbtiles").c_str(), GA_ReadOnly);
    ASSERT_NE(dataset, nullptr);
    EXPECT_STREQ(GDALGetDriverShortName(GDALGetDatasetDriver(dataset)), "MBTiles");
    EXPECT_STREQ(GDALGetMetadataItem(dataset, "minzoom", nullptr), "10");
    EXPECT_STREQ(GDALGetMetadataItem(dataset, "maxzoom", nullptr), "14");
    // the full resolution is zoom 14's; GDAL lists only the overviews at least a tile wide
    double transform[6] = {};
    GDALGetGeoTransform(dataset, transform);
    EXPECT_NEAR(transform[1], 2 * 20037508.342789244 / std::ldexp(256.0, 14), 1e-9);
    EXPECT_GE(GDALGetOverviewCount(GDALGetRasterBand(dataset, 1)), 1);
    const char* bounds = GDALGetMetadataItem(dataset, "bounds", nullptr);
    ASSERT_NE(bounds, nullptr);
    double west = 0;
    double south = 0;
    double east = 0;
    double north = 0;
    ASSERT_EQ(std::sscanf(bounds, "%lf,%lf,%lf,%lf", &west, &south, &east, &north), 4);
    EXPECT_NEAR(west, kWest, 1e-6);
    EXPECT_NEAR(south, kSouth, 1e-6);
    EXPECT_NEAR(east, kEast, 1e-6);
    EXPECT_NEAR(north, kNorth, 1e-6);
    GDALClose(dataset);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(dir.File("t.mbtiles").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* tilesQuery = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT zoom_level, tile_column, tile_row, tile_data FROM tiles", -1, &tilesQuery,
                                 nullptr),
              SQLITE_OK);
    std::size_t rows = 0;
    while (sqlite3_step(tilesQuery) == SQLITE_ROW) {
        const int zoom = sqlite3_column_int(tilesQuery, 0);
        const long x = sqlite3_column_int(tilesQuery, 1);
        const long y = (1L << zoom) - 1 - sqlite3_column_int(tilesQuery, 2);
        const std::string blob(static_cast<const char*>(sqlite3_column_blob(tilesQuery, 3)),
                               static_cast<std::size_t>(sqlite3_column_bytes(tilesQuery, 3)));
        const std::string file =
            dir.File("xyz/" + std::to_string(zoom) + "/" + std::to_string(x) + "/" + std::to_string(y) + ".png");
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
        if (std::filesystem::exists(file)) {
            EXPECT_EQ(testing::ReadFile(file), blob) << file;
        }
        ++rows;
    }
    sqlite3_finalize(tilesQuery);
    sqlite3_close(db);
    EXPECT_EQ(rows, FilesUnder(dir.File("xyz"), ".png").size());
}

// The Terrain-RGB GeoTIFF: three Byte bands in EPSG:3857 at the tile's 10 m, each cell within
// the bilinear reach of the surface and half a step; beyond the tiles the fill value, 0 m
// unless given.
TEST(TerrainRgb, IsWarpedIntoWebMercatorWithTheFillValueBeyondTheTiles) {
    testing::TempDir dir;
    const std::string tiles = WriteSurfaceMosaic(dir);
    for (const char* fill : {"", " --fill-nodata -5"}) {
        SCOPED_TRACE(fill);
        const CliRun run =
            RunCli(std::string("--format terrain-rgb") + fill + " --merge " + Quote(dir.File("t.tif")) + tiles, dir);
        ASSERT_EQ(run.status, 0) << run.err;
        const Image image = ReadImage(dir.File("t.tif"));
        EXPECT_EQ(image.authority, "EPSG:3857");
        EXPECT_EQ(image.bands, 3);
        EXPECT_DOUBLE_EQ(image.transform[1], 10.0);
        EXPECT_DOUBLE_EQ(image.transform[5], -10.0);
        const double filled = *fill == '\0' ? 0.0 : -5.0;
        int inside = 0;
        int beyond = 0;
        int wrong = 0;
        for (int row = 0; row < image.rows; ++row) {
            for (int column = 0; column < image.columns; ++column) {
                const double lon = MercatorLongitude(image.transform[0] + (column + 0.5) * image.transform[1]);
                const double lat = MercatorLatitude(image.transform[3] + (row + 0.5) * image.transform[5]);
                const std::uint8_t* p = image.At(column, row);
                const double h = *DecodeElevation(TerrainEncoding::Mapbox, TerrainColour{p[0], p[1], p[2]});
                if (WellInside(lon, lat)) {
                    ++inside;
                    if (std::fabs(h - Surface(lon, lat)) > 0.06 && ++wrong <= 5) {
                        ADD_FAILURE() << "cell " << column << "," << row << " holds " << h << " m, the surface "
                                      << Surface(lon, lat);
                    }
                } else if (lon < kWest - 1e-9 || lon > kEast + 1e-9 || lat < kSouth - 1e-9 || lat > kNorth + 1e-9) {
                    ++beyond;
                    if (std::fabs(h - filled) > 0.05 && ++wrong <= 5) {
                        ADD_FAILURE() << "cell " << column << "," << row << " beyond the tiles holds " << h << " m";
                    }
                }
            }
        }
        EXPECT_GT(inside, 40000);
        EXPECT_GT(beyond, 0);
        EXPECT_EQ(wrong, 0);
    }
}

TEST(TerrainOutput, RefusesWhatItCannotWrite) {
    testing::TempDir dir;
    const std::string tiles = WriteSurfaceMosaic(dir);
    struct Case {
        std::string args;
        int status;
        std::string reason;
    };
    std::filesystem::create_directory(dir.File("busy"));
    testing::WriteFile(dir.File("busy/notes.txt"), "mine");
    const Case cases[] = {
        {"--format mbtiles" + tiles, 2, "give it --merge FILE.mbtiles"},
        {"--format xyz" + tiles, 2, "give it --output-dir DIR"},
        {"--format terrain-rgb --zone 9" + tiles, 2, "leave --zone out"},
        {"--format geotiff --encoding gsi" + tiles, 2, "they need --format mbtiles or xyz"},
        {"--format xyz --min-zoom 25 --output-dir o" + tiles, 2, "minimum zoom '25' is out of range"},
        {"--format xyz --encoding png --output-dir o" + tiles, 2, "encoding 'png' is not mapbox, terrarium or gsi"},
        {"--format xyz --min-zoom 15 --output-dir " + Quote(dir.File("z")) + tiles, 1,
         "--min-zoom 15 is above zoom 14"},
        {"--format xyz --output-dir " + Quote(dir.File("busy")) + tiles, 1, "it holds notes.txt"},
        {"--format xyz --min-zoom 0 --encoding terrarium --fill-nodata 40000 --output-dir " + Quote(dir.File("f")) +
             " " + Quote(dir.File("lake.xml")),
         1, "elevation 40000.00 m cannot be held by the terrarium encoding"},
    };
    // a tile of a lake alone: every cell takes the fill value
    testing::TileSpec lake;
    testing::WriteFile(dir.File("lake.xml"),
                       testing::GmlTile(lake, testing::Tuples(std::vector<std::string>(6, "-9999."))));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CliRun run = RunCli(c.args, dir);
        EXPECT_EQ(run.status, c.status);
        EXPECT_THAT(run.err, HasSubstr(c.reason));
    }
    EXPECT_EQ(testing::ReadFile(dir.File("busy/notes.txt")), "mine");
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_NE(entry.path().filename().string()[0], '.') << "left behind: " << entry.path();
    }
}

// The hidden entries of `folder`: what a pyramid in the making leaves if it is not removed.
std::vector<std::string> HiddenIn(const std::string& folder) {
    std::vector<std::string> hidden;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".")) hidden.push_back(name);
    }
    return hidden;
}

// An interruption while the tiles are being written, on two encoder threads, leaves nothing:
// neither the hidden folder of an xyz pyramid, with what was made in it meanwhile, nor the
// hidden MBTiles file, nor the warped largest zoom. The first Ctrl+C stops the writing and
// the program ends with 130; a second one, or a TERM, ends it at once by the signal.
TEST(TerrainInterrupt, WhileTheTilesAreWrittenLeavesNothing) {
    struct Case {
        const char* name;
        std::vector<int> signals;
        bool bySignal;  // ended by the signal itself rather than with exit status 130
        int number;
        // the first Ctrl+C stops the writing within a tile or two: a slow build (ThreadSanitizer's)
        // may have ended by then, with 130, before the second one comes
        bool mayHaveStopped;
    };
    const Case cases[] = {
        {"one Ctrl+C", {SIGINT}, false, 130, false},
        {"two Ctrl+C", {SIGINT, SIGINT}, true, SIGINT, true},
        {"one TERM", {SIGTERM}, true, SIGTERM, false},
    };
    for (const bool mbtiles : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(mbtiles ? "mbtiles, " : "xyz, ") + c.name);
            testing::TempDir dir;
            const std::vector<std::string> files = WriteSurfaceMosaicFiles(dir);
            const std::string folder = dir.path();
            // half-metre cells make zoom 18: some hundreds of tiles
            std::vector<std::string> args = {"-j", "2", "--resolution", "0.5", "--min-zoom", "10"};
            if (mbtiles) {
                args.insert(args.end(), {"--merge", dir.File("t.mbtiles")});
            } else {
                args.insert(args.end(), {"--format", "xyz", "--output-dir", dir.File("xyz")});
            }
            args.insert(args.end(), files.begin(), files.end());
            // tiles are being written: a column folder of the largest zoom holds one, or the
            // MBTiles file has grown past SQLite's cache
            const auto writing = [&folder, mbtiles] {
                std::error_code ec;
                for (const std::string& name : HiddenIn(folder)) {
                    const std::string path = folder + "/" + name;
                    if (mbtiles && name.starts_with(".t.mbtiles") && !name.ends_with(".warp.tif") &&
                        std::filesystem::file_size(path, ec) > (4u << 20) && !ec) {
                        return true;
                    }
                    if (!mbtiles && name.ends_with(".tiles")) {
                        for (const auto& column : std::filesystem::directory_iterator(path + "/18", ec)) {
                            if (!std::filesystem::is_empty(column.path(), ec)) return true;
                        }
                    }
                }
                return false;
            };
            const int status = testing::RunAndSignalWhen(QUORLIN_CLI, args, writing, c.signals, dir.File("err.txt"));
            const std::string err = testing::ReadFile(dir.File("err.txt"));
            const bool stopped = WIFEXITED(status) && WEXITSTATUS(status) == 130;
            if (c.bySignal) {
                EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == c.number) || (c.mayHaveStopped && stopped))
                    << status << " " << err;
            } else {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.number) << status << " " << err;
                EXPECT_THAT(err, HasSubstr("interrupted"));
            }
            // the output folder is made before any input is read, as for every format, and stays empty
            EXPECT_EQ(testing::ListFolder(folder),
                      std::string("err.txt s00.xml s01.xml s10.xml s11.xml") + (mbtiles ? "" : " xyz"));
            if (!mbtiles) {
                EXPECT_EQ(testing::ListFolder(dir.File("xyz")), "");
            }
            EXPECT_THAT(HiddenIn(folder), ::testing::IsEmpty());
        }
    }
}

// The map page in Debian's Chromium, for each encoding: MapLibre's terrain answers the
// surface's elevation at nine points across the mosaic and one below 0 m in its south-west
// (gsi counts those down from 2^24, which MapLibre's linear decoding cannot read: the page
// turns its tiles into terrarium's), and a screenshot of the 3-D view is kept in the build
// folder, one per encoding.
TEST(TerrainPage, AnswersTheTileElevationsInChromium) {
    testing::TempDir dir;
    const std::string tiles = WriteSurfaceMosaic(dir);
    std::string points = "[";
    for (int i = 0; i < 10; ++i) {
        const double lon = kWest + (kEast - kWest) * (i == 9 ? 0.05 : 0.15 + 0.35 * (i % 3));
        const double lat = kSouth + (kNorth - kSouth) * (i == 9 ? 0.05 : 0.15 + 0.35 * (i / 3));
        if (i == 9) {
            EXPECT_LT(Surface(lon, lat), -5.0);
        }
        std::string h;
        AppendFixed(h, Surface(lon, lat), 3);
        points += std::string(i ? "," : "") + "{\"lon\":" + Degrees(lon) + ",\"lat\":" + Degrees(lat) +
                  ",\"elevation\":" + h + "}";
    }
    testing::WriteFile(dir.File("points.json"), points + "]");
    for (const TerrainEncoding encoding : kEncodings) {
        const std::string name = TerrainEncodingName(encoding);
        SCOPED_TRACE(name);
        const std::string out = dir.File("xyz-" + name);
        const CliRun made = RunCli("--format xyz --encoding " + name + " --output-dir " + Quote(out) + tiles, dir);
        ASSERT_EQ(made.status, 0) << made.err;
        // the library comes from npm at set-up; where the registry could not be reached the page
        // is written without it, and said so
        if (!std::filesystem::exists(std::filesystem::path(QUORLIN_CLI).parent_path() / "maplibre-gl" /
                                     "maplibre-gl.mjs")) {
            GTEST_SKIP() << "no MapLibre GL JS beside the programs (scripts/install-deps.sh could not run npm ci)";
        }
        ASSERT_TRUE(std::filesystem::exists(out + "/maplibre-gl.mjs")) << made.err;
        std::string screenshot = QUORLIN_SCREENSHOT;
        if (encoding != TerrainEncoding::Mapbox) screenshot.insert(screenshot.rfind('.'), "-" + name);
        const CliRun run = testing::RunShell("QUORLIN_PLAYWRIGHT=" + Quote(QUORLIN_PLAYWRIGHT) + " node " +
                                                 Quote(QUORLIN_TERRAIN_PAGE_SCRIPT) + " " + Quote(out) + " " +
                                                 Quote(dir.File("points.json")) + " " + Quote(screenshot),
                                             dir);
        if (run.status == 77) GTEST_SKIP() << run.out;
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        std::printf("%s: %s", name.c_str(), run.out.c_str());
    }
}

}  // namespace
}  // namespace quorlin
