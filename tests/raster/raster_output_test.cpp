// quorlin2-cli --format geotiff|cog: the real program's rasters read back through GDAL and
// held to the CSVs the same program writes for the same tiles. The same cases run for the
// Windows build under wine, with the Windows GDAL; the few that need POSIX files or signals
// say so where they are left out.

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_srs_api.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/tile_generator.h"
#include "common/number_text.h"
#include "raster/raster_library.h"
#include "tests/support/child_process.h"
#include "tests/support/cli_run.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_builder.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "tests/support/child_process.h"
#endif

namespace quorlin {
namespace {

using testing::CliRun;
using ::testing::HasSubstr;
using testing::Quote;
using testing::RunCli;

// Runs the command line program on grid tiles, opens the rasters it writes through GDAL, and
// compares them with the CSVs the same program writes for the same tiles, so the CSV output is the
// reference for pixel values. A typical test generates a tile into its own temporary folder, runs
// the program once for CSV and once for a raster, and hands the results of ReadRaster and ReadCsv
// to ExpectPixelsAreTheCsv. The mosaic and zone tests compare rasters with other rasters instead,
// and the failure tests check the exit status, the error text and what is left in the folder. The
// pixel comparisons treat -9999 as the mark of a pixel without data.
struct Raster {
    int columns = 0;
    int rows = 0;
    // GDAL's order: west edge, cell width, row rotation, north edge, column rotation, cell height.
    // The height is negative when the first row is the northernmost, which the index arithmetic in
    // the tests relies on.
    double transform[6] = {};
    std::string authority;  // "EPSG:6668", or the CRS's name when it has no code
    double noData = 0.0;
    bool hasNoData = false;
    // One value per pixel, row by row from the top, so the size is columns times rows.
    std::vector<float> values;
    std::string wkt;
    // Checks no range, so callers must keep x below columns and y below rows. The cast makes the
    // product a size_t one, which cannot overflow int on a large raster. In a raster of 40
    // columns, x 3 and y 2 give index 83.
    float At(int x, int y) const { return values[static_cast<std::size_t>(y) * columns + x]; }
};

Raster ReadRaster(const std::string& path) {
    // on Windows PROJ's database is the one beside the programs, as for quorlin2-cli.exe
    static const bool registered = (KeepRasterLibraryToItself(), GDALAllRegister(), true);
    (void)registered;
    Raster r;
    GDALDatasetH dataset = GDALOpen(path.c_str(), GA_ReadOnly);
    if (dataset == nullptr) {
        ADD_FAILURE() << "GDAL cannot open " << path;
        return r;
    }
    r.columns = GDALGetRasterXSize(dataset);
    r.rows = GDALGetRasterYSize(dataset);
    GDALGetGeoTransform(dataset, r.transform);
    OGRSpatialReferenceH srs = GDALGetSpatialRef(dataset);
    if (srs != nullptr) {
        const char* code = OSRGetAuthorityCode(srs, nullptr);
        r.authority = code != nullptr ? std::string("EPSG:") + code : std::string(OSRGetName(srs));
        char* wkt = nullptr;
        OSRExportToWkt(srs, &wkt);
        r.wkt = wkt;
        CPLFree(wkt);
    }
    GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
    int has = 0;
    r.noData = GDALGetRasterNoDataValue(band, &has);
    r.hasNoData = has != 0;
    EXPECT_EQ(GDALGetRasterDataType(band), GDT_Float32);
    r.values.resize(static_cast<std::size_t>(r.columns) * r.rows);
    EXPECT_EQ(
        GDALRasterIO(band, GF_Read, 0, 0, r.columns, r.rows, r.values.data(), r.columns, r.rows, GDT_Float32, 0, 0),
        CE_None);
    GDALClose(dataset);
    return r;
}

// The fields stand in the order of a CSV line, because ReadCsv fills them by position. The
// elevation stays a double and is narrowed to float only when it is compared with a pixel.
struct Point {
    double latitude;
    double longitude;
    double elevation;
};

// Takes each line as latitude, longitude and elevation, split at its first two commas, and expects
// no heading line. In "35.1,139.2,7.5" the commas are at 4 and 10, so the middle field starts at 5
// and is 10 - 4 - 1 = 5 characters long.
std::vector<Point> ReadCsv(const std::string& path) {
    std::vector<Point> points;
    const std::string text = testing::ReadFile(path);
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        // On a last line without a newline, end is npos and the huge length is cut by substr to
        // the rest of the text.
        const std::string line = text.substr(at, end - at);
        const std::size_t a = line.find(',');
        const std::size_t b = line.find(',', a + 1);
        points.push_back({ParseLeadingDouble(line.substr(0, a)), ParseLeadingDouble(line.substr(a + 1, b - a - 1)),
                          ParseLeadingDouble(line.substr(b + 1))});
        if (end == std::string::npos) break;
        // After a final newline this equals the size of the text, so the loop ends without adding
        // an empty point.
        at = end + 1;
    }
    return points;
}

// Every CSV point lies in the pixel whose value is its elevation as a float, and every other
// pixel is no data: the raster holds the CSV's cells and nothing else.
void ExpectPixelsAreTheCsv(const Raster& r, const std::vector<Point>& csv) {
    // Marks the pixels that some CSV point claimed, so that the second loop can look for values
    // nobody listed.
    std::vector<bool> seen(r.values.size(), false);
    int wrong = 0;
    for (const Point& p : csv) {
        // The cell is found from the raster's own transform, so a wrong origin or cell size shows
        // up here too. With west edge 139.0 and cells of 0.0003125 degrees, longitude 139.00046875
        // gives 1.5 and so column 1. Floor matters just outside the west edge: -0.2 becomes -1 and
        // is caught below, where a plain cast would give column 0.
        const auto x = static_cast<int>(std::floor((p.longitude - r.transform[0]) / r.transform[1]));
        // The cell height is negative, so a latitude below the north edge gives a positive row.
        const auto y = static_cast<int>(std::floor((p.latitude - r.transform[3]) / r.transform[5]));
        if (x < 0 || y < 0 || x >= r.columns || y >= r.rows) {
            ADD_FAILURE() << "point " << p.latitude << "," << p.longitude << " lies outside the raster";
            return;
        }
        seen[static_cast<std::size_t>(y) * r.columns + x] = true;
        // The counter rises for each mismatch, but only the first five are printed, so a wholly
        // wrong raster does not flood the log. Two points of different elevation in one pixel
        // would also fail, since one of them must differ.
        if (r.At(x, y) != static_cast<float>(p.elevation) && ++wrong <= 5) {
            ADD_FAILURE() << "pixel " << x << "," << y << " holds " << r.At(x, y) << ", the CSV " << p.elevation;
        }
    }
    int extra = 0;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // The comparison is exact because -9999 has an exact float representation.
        if (!seen[i] && r.values[i] != -9999.0f) ++extra;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(extra, 0) << "pixels with a value where the CSV has no point";
}

// Corners are texts of latitude then longitude, as in the tile header, so the cell width is the
// difference of the second numbers divided by columns. Fields not set here keep TileShape's
// defaults; tests change encoding, datum, listing order, start point or seed afterwards.
bench::TileShape Shape(std::int32_t columns, std::int32_t rows, const std::string& lower, const std::string& upper) {
    bench::TileShape shape;
    shape.columns = columns;
    shape.rows = rows;
    shape.lowerCorner = lower;
    shape.upperCorner = upper;
    shape.mesh = "53394611";
    shape.type = "5mメッシュ（標高）";
    return shape;
}

// Returns void because the ASSERT macros need that. A failed assertion leaves only this function,
// so the test itself carries on to its next step.
void Generate(const std::string& path, const bench::TileShape& shape) {
    bench::TileFacts facts;
    ASSERT_TRUE(bench::WriteTile(path, shape, facts).ok());
}

TEST(RasterOutput, RealTileIsItsCsvPixelForPixel) {
    if (!std::filesystem::exists(QUORLIN_SAMPLE_TILE)) GTEST_SKIP() << "sample tile not found: " << QUORLIN_SAMPLE_TILE;
    testing::TempDir dir;
    const std::string tile = Quote(QUORLIN_SAMPLE_TILE);
    // The CSV and the raster go to separate output folders under the temporary one, so the
    // sample's own folder is not the place where results are looked for.
    ASSERT_EQ(RunCli("--output-dir " + Quote(dir.File("csv")) + " " + tile, dir).status, 0);
    const CliRun run = RunCli("--format geotiff --output-dir " + Quote(dir.File("tif")) + " " + tile, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const Raster r = ReadRaster(dir.File("tif/FG-GML-5238-74-00-DEM5A-20161001.tif"));
    EXPECT_EQ(r.columns, 225);
    EXPECT_EQ(r.rows, 150);
    // from the header: lower corner 35.25 138.5, upper corner 35.258333333 138.5125
    EXPECT_DOUBLE_EQ(r.transform[0], 138.5);
    // 0.0125 degrees over 225 columns is about 0.0000556 degrees a cell. The height below is
    // almost the same, 0.008333333 over 150 rows, with a minus sign.
    EXPECT_DOUBLE_EQ(r.transform[1], (138.5125 - 138.5) / 225);
    EXPECT_EQ(r.transform[2], 0.0);
    EXPECT_DOUBLE_EQ(r.transform[3], 35.258333333);
    EXPECT_EQ(r.transform[4], 0.0);
    EXPECT_DOUBLE_EQ(r.transform[5], -(35.258333333 - 35.25) / 150);
    EXPECT_EQ(r.authority, "EPSG:6668");
    EXPECT_TRUE(r.hasNoData);
    EXPECT_EQ(r.noData, -9999.0);
    ExpectPixelsAreTheCsv(r, ReadCsv(dir.File("csv/FG-GML-5238-74-00-DEM5A-20161001.csv")));
}

TEST(RasterOutput, GeneratedTilesOfEachEncodingOrderAndDatumAreTheirCsvs) {
    struct Case {
        const char* name;
        bool jps;
        bool jgd;
        const char* xOrder;
        const char* yOrder;
        std::int32_t startX;
        std::int32_t startY;
        const char* crs;
    };
    const Case cases[] = {
        {"gml, JGD2011, listed from the north-west", false, true, "+x", "-y", 0, 0, "EPSG:6668"},
        {"jps, JGD2000", true, true, "+x", "-y", 0, 0, "EPSG:4612"},
        {"gml listed from the south-east with a start point", false, true, "-x", "+y", 5, 2, "EPSG:6668"},
        {"jps listed from the south-west", true, true, "+x", "+y", 0, 0, "EPSG:4612"},
        {"gml on the Tokyo datum", false, false, "+x", "-y", 0, 0, "EPSG:4301"},
    };
    // Whatever the encoding or listing order, the raster must come out with its first pixel in the
    // north-west. That is why the expected origin is the same for all cases and only the CRS
    // differs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        bench::TileShape shape = Shape(40, 30, "35.0 139.0", "35.00833333 139.0125");
        shape.jps = c.jps;
        shape.jgd = c.jgd;
        shape.xOrder = c.xOrder;
        shape.yOrder = c.yOrder;
        shape.startX = c.startX;
        shape.startY = c.startY;
        Generate(dir.File("t.xml"), shape);
        // Without an output folder the results land beside the input under its stem, so this run
        // leaves t.csv and the next one t.tif.
        ASSERT_EQ(RunCli(Quote(dir.File("t.xml")), dir).status, 0);
        const CliRun run = RunCli("--format geotiff " + Quote(dir.File("t.xml")), dir);
        ASSERT_EQ(run.status, 0) << run.err;
        const Raster r = ReadRaster(dir.File("t.tif"));
        EXPECT_EQ(r.columns, 40);
        EXPECT_EQ(r.rows, 30);
        EXPECT_DOUBLE_EQ(r.transform[0], 139.0);
        EXPECT_DOUBLE_EQ(r.transform[3], 35.00833333);
        EXPECT_EQ(r.authority, c.crs);
        ExpectPixelsAreTheCsv(r, ReadCsv(dir.File("t.csv")));
    }
}

// A large tile is walked on several threads and its GeoTIFF written while the walk goes on,
// band by band of blocks as its rows become final: whatever the scan order and start point,
// from a file or an archive member (read once, with its header assumed), the raster holds its
// CSV's cells, pixel for pixel as the raster made on one thread.
TEST(RasterOutput, ALargeTileWrittenWhileItIsWalkedIsItsCsv) {
    struct Case {
        const char* name;
        const char* xOrder;
        const char* yOrder;
        std::int32_t startX;
        std::int32_t startY;
    };
    const Case cases[] = {
        {"listed from the north-west", "+x", "-y", 0, 0},
        {"from the north, starting far down", "+x", "-y", 17, 390},
        {"from the south-east with a start point", "-x", "+y", 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        // 600 rows: two bands of 256 and part of a third; about 9 MB, many blocks of the walk
        bench::TileShape shape = Shape(700, 600, "35.0 139.0", "35.166666667 139.291666667");
        shape.xOrder = c.xOrder;
        shape.yOrder = c.yOrder;
        shape.startX = c.startX;
        shape.startY = c.startY;
        Generate(dir.File("t.xml"), shape);
        testing::WriteFile(dir.File("t.zip"), testing::MakeZip({{"t.xml", testing::ReadFile(dir.File("t.xml"))}}));
        ASSERT_EQ(RunCli("-j 1 --output-dir " + Quote(dir.File("csv")) + " " + Quote(dir.File("t.xml")), dir).status,
                  0);
        const char* runs[][2] = {{"one", "-j 1"}, {"many", "-j 6"}};
        for (const auto& [name, jobs] : runs) {
            for (const char* input : {"t.xml", "t.zip"}) {
                const CliRun run =
                    RunCli(std::string(jobs) + " --format geotiff --output-dir " +
                               Quote(dir.File(std::string(name) + "-" + input)) + " " + Quote(dir.File(input)),
                           dir);
                ASSERT_EQ(run.status, 0) << run.err;
            }
        }
        const Raster one = ReadRaster(dir.File("one-t.xml/t.tif"));
        EXPECT_EQ(one.columns, 700);
        EXPECT_EQ(one.rows, 600);
        ExpectPixelsAreTheCsv(one, ReadCsv(dir.File("csv/t.csv")));
        for (const char* other : {"many-t.xml/t.tif", "one-t.zip/t.tif", "many-t.zip/t.tif"}) {
            SCOPED_TRACE(other);
            const Raster r = ReadRaster(dir.File(other));
            EXPECT_TRUE(r.values == one.values);
            EXPECT_EQ(r.wkt, one.wkt);
            EXPECT_TRUE(std::equal(std::begin(r.transform), std::end(r.transform), std::begin(one.transform)));
        }
    }
}

// With a fill, the raster still holds exactly what the CSV prints: the cells without data of
// both carry the fill, and no pixel the file lists is left as no data. `given` empty: a
// generated one.
void ExpectAFillIsWhatTheFilledCsvHolds(const std::string& given, const char* fillValue) {
    testing::TempDir dir;
    std::string tile = given;
    if (tile.empty()) {
        tile = dir.File("t.xml");
        Generate(tile, Shape(40, 30, "35.0 139.0", "35.00833333 139.0125"));
    }
    const std::string fill = std::string(" --fill-nodata ") + fillValue + " ";
    ASSERT_EQ(RunCli("--output-dir " + Quote(dir.File("plain")) + " " + Quote(tile), dir).status, 0);
    ASSERT_EQ(RunCli("--output-dir " + Quote(dir.File("csv")) + fill + Quote(tile), dir).status, 0);
    const CliRun run = RunCli("--format geotiff --output-dir " + Quote(dir.File("tif")) + fill + Quote(tile), dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string stem = std::filesystem::path(tile).stem().string();
    const std::vector<Point> plain = ReadCsv(dir.File("plain/" + stem + ".csv"));
    const std::vector<Point> filled = ReadCsv(dir.File("csv/" + stem + ".csv"));
    ASSERT_GT(filled.size(), plain.size()) << "the tile has no cell without data to fill";
    const Raster r = ReadRaster(dir.File("tif/" + stem + ".tif"));
    EXPECT_EQ(filled.size(), static_cast<std::size_t>(r.columns) * static_cast<std::size_t>(r.rows));
    ExpectPixelsAreTheCsv(r, filled);
}

TEST(RasterOutput, AFillOfCellsWithoutDataIsWhatTheFilledCsvHolds) {
    for (const char* fill : {"0", "-12.345"}) {
        SCOPED_TRACE(std::string("generated tile, fill ") + fill);
        ExpectAFillIsWhatTheFilledCsvHolds(std::string(), fill);
    }
}

TEST(RasterOutput, AFillOfTheRealTileIsWhatTheFilledCsvHolds) {
    if (!std::filesystem::exists(QUORLIN_SAMPLE_TILE)) GTEST_SKIP() << "sample tile not found: " << QUORLIN_SAMPLE_TILE;
    ExpectAFillIsWhatTheFilledCsvHolds(QUORLIN_SAMPLE_TILE, "0");
}

// A grid whose limits do not start at 0 lies lowX and lowY cells away from its bounds, where
// its CSV puts its points.
TEST(RasterOutput, LimitsAwayFromZeroMoveTheGridAsTheCsvDoes) {
    testing::TempDir dir;
    // Limits 1 to 3 and 2 to 3 include both ends, giving 3 columns and 2 rows. Listed along x
    // first, the values 1, 2, 3 fill the upper row and 4, -9999., 6 the lower, so the cell without
    // data is pixel 1,1.
    const std::string tile =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Dataset>\r\n"
        "<gml:Envelope srsName=\"fguuid:jgd2011.bl\">\r\n"
        "<gml:lowerCorner>0 0</gml:lowerCorner>\r\n<gml:upperCorner>1 1.5</gml:upperCorner>\r\n"
        "</gml:Envelope>\r\n<gml:low>1 2</gml:low>\r\n<gml:high>3 3</gml:high>\r\n"
        "<gml:tupleList>\r\na,1\r\na,2\r\na,3\r\na,4\r\na,-9999.\r\na,6\r\n</gml:tupleList>\r\n"
        "<gml:sequenceRule order=\"+x-y\">Linear</gml:sequenceRule>\r\n<gml:startPoint>1 2</gml:startPoint>\r\n"
        "</Dataset>\r\n";
    testing::WriteFile(dir.File("t.xml"), tile);
    ASSERT_EQ(RunCli(Quote(dir.File("t.xml")), dir).status, 0);
    const CliRun run = RunCli("--format geotiff " + Quote(dir.File("t.xml")), dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const Raster r = ReadRaster(dir.File("t.tif"));
    EXPECT_EQ(r.columns, 3);
    EXPECT_EQ(r.rows, 2);
    // columns 1..3 of 0.5 degrees from the west bound 0; rows 2..3 of -0.5 from the north bound 1
    EXPECT_DOUBLE_EQ(r.transform[0], 0.5);
    // One cell of 0.5 east of bound 0 gives the west edge 0.5, and two cells of 0.5 south of bound
    // 1 give the north edge 0.
    EXPECT_DOUBLE_EQ(r.transform[3], 0.0);
    ExpectPixelsAreTheCsv(r, ReadCsv(dir.File("t.csv")));
}

// Corners given the wrong way round (the lower corner north or east of the upper one) put
// the CSV's points beyond the corner named first; the raster holds them where the CSV does.
TEST(RasterOutput, CornersTheWrongWayRoundPutTheRasterWhereTheCsvIs) {
    struct Case {
        const char* name;
        const char* lower;
        const char* upper;
        const char* xOrder;
        const char* yOrder;
    };
    const Case cases[] = {
        {"lower corner north of the upper one", "35.258333333 138.5", "35.25 138.5125", "+x", "-y"},
        {"lower corner east of the upper one", "35.25 138.5125", "35.258333333 138.5", "+x", "-y"},
        {"both, listed from the south-east", "35.258333333 138.5125", "35.25 138.5", "-x", "+y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        bench::TileShape shape = Shape(30, 20, c.lower, c.upper);
        shape.xOrder = c.xOrder;
        shape.yOrder = c.yOrder;
        Generate(dir.File("t.xml"), shape);
        ASSERT_EQ(RunCli(Quote(dir.File("t.xml")), dir).status, 0);
        const CliRun run = RunCli("--format geotiff " + Quote(dir.File("t.xml")), dir);
        ASSERT_EQ(run.status, 0) << run.err;
        ExpectPixelsAreTheCsv(ReadRaster(dir.File("t.tif")), ReadCsv(dir.File("t.csv")));
    }
}

TEST(RasterOutput, CloudOptimizedGeoTiffPassesGdalsValidator) {
    if (std::string(QUORLIN_GDAL_PYTHON).empty()) GTEST_SKIP() << "no python3 with GDAL's bindings";
    testing::TempDir dir;
    // large enough for overviews below the 512-pixel tiles
    Generate(dir.File("t.xml"), Shape(1125, 750, "35.0 139.0", "35.025 139.0625"));
    ASSERT_EQ(RunCli(Quote(dir.File("t.xml")), dir).status, 0);
    const CliRun run = RunCli("--format cog " + Quote(dir.File("t.xml")), dir);
    ASSERT_EQ(run.status, 0) << run.err;
    // Debian's GDAL, on Linux as for the Windows build's COG
    const CliRun valid = testing::RunHostShell(testing::HostQuote(QUORLIN_GDAL_PYTHON) +
                                                   " -m osgeo_utils.samples.validate_cloud_optimized_geotiff " +
                                                   testing::HostQuote(testing::HostPath(dir.File("t.tif"))),
                                               dir);
    EXPECT_EQ(valid.status, 0) << valid.out << valid.err;
    EXPECT_THAT(valid.out, HasSubstr("is a valid cloud optimized GeoTIFF"));
    const Raster r = ReadRaster(dir.File("t.tif"));
    EXPECT_EQ(r.authority, "EPSG:6668");
    ExpectPixelsAreTheCsv(r, ReadCsv(dir.File("t.csv")));
}

TEST(RasterOutput, ArchiveMembersGetRastersBesideTheArchive) {
    testing::TempDir dir;
    Generate(dir.File("a.xml"), Shape(20, 10, "35.0 139.0", "35.00833333 139.0125"));
    Generate(dir.File("b.xml"), Shape(20, 10, "35.0 139.0125", "35.00833333 139.025"));
    // The second tile sits in an archive within the archive, and the program is given only the
    // folder, so this run covers the folder, the outer zip and the inner one.
    const std::string inner = testing::MakeZip({{"b.xml", testing::ReadFile(dir.File("b.xml"))}});
    std::filesystem::create_directories(dir.File("in"));
    testing::WriteFile(dir.File("in/tiles.zip"),
                       testing::MakeZip({{"a.xml", testing::ReadFile(dir.File("a.xml"))}, {"sheet.zip", inner}}));
    const CliRun run =
        RunCli("--format geotiff --output-dir " + Quote(dir.File("out")) + " " + Quote(dir.File("in")), dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(testing::ListFolder(dir.File("out")), "a.tif b.tif");
    // The west edge of the second tile shows that b.tif was made from the nested member and not
    // from the first tile.
    EXPECT_EQ(ReadRaster(dir.File("out/b.tif")).transform[0], 139.0125);
}

// Four tiles of 20 x 10 cells: a b above c d (north-west, north-east, south-west, south-east).
std::vector<std::string> FourTiles(const testing::TempDir& dir) {
    // Each pair is the lower and the upper corner. Index i means column i % 2 and row i / 2
    // counted from the north, and the mosaic test relies on this order when it works out where a
    // tile belongs.
    const char* corners[4][2] = {
        {"35.00833333 139.0", "35.01666666 139.0125"},
        {"35.00833333 139.0125", "35.01666666 139.025"},
        {"35.0 139.0", "35.00833333 139.0125"},
        {"35.0 139.0125", "35.00833333 139.025"},
    };
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i) {
        bench::TileShape shape = Shape(20, 10, corners[i][0], corners[i][1]);
        // A different seed for each tile gives them different data, so that tiles swapped in a
        // mosaic can be noticed.
        shape.seed = static_cast<std::uint32_t>(i + 1);
        paths.push_back(dir.File(std::string(1, static_cast<char>('a' + i)) + ".xml"));
        Generate(paths.back(), shape);
    }
    return paths;
}

TEST(RasterOutput, MosaicPutsEachTileInPlaceAndLeavesAMissingOneNoData) {
    struct Case {
        const char* name;
        std::vector<int> tiles;
    };
    const Case cases[] = {{"all four", {0, 1, 2, 3}}, {"the south-east tile missing", {0, 1, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        const std::vector<std::string> paths = FourTiles(dir);
        std::string inputs;
        for (int i : c.tiles) inputs += " " + Quote(paths[static_cast<std::size_t>(i)]);
        // Each tile's own raster is written first as the reference for its part of the mosaic.
        ASSERT_EQ(RunCli("--format geotiff" + inputs, dir).status, 0);
        const CliRun run = RunCli("--format cog --merge " + Quote(dir.File("m.tif")) + inputs, dir);
        ASSERT_EQ(run.status, 0) << run.err;
        const Raster m = ReadRaster(dir.File("m.tif"));
        // The size is the same in both cases: without the south-east tile, the other three still
        // span both columns and both rows.
        EXPECT_EQ(m.columns, 40);
        EXPECT_EQ(m.rows, 20);
        EXPECT_DOUBLE_EQ(m.transform[0], 139.0);
        EXPECT_DOUBLE_EQ(m.transform[3], 35.01666666);
        for (int i = 0; i < 4; ++i) {
            // Tile 3 starts at column 20 and row 10, tile 2 at column 0 and row 10.
            const int left = (i % 2) * 20;
            const int top = (i / 2) * 10;
            const bool given = std::find(c.tiles.begin(), c.tiles.end(), i) != c.tiles.end();
            // A tile left out has no file to read; the empty Raster stands in for it, and the loop
            // below never indexes it.
            const Raster own =
                given ? ReadRaster(dir.File(std::string(1, static_cast<char>('a' + i)) + ".tif")) : Raster{};
            int wrong = 0;
            for (int y = 0; y < 10; ++y) {
                for (int x = 0; x < 20; ++x) {
                    const float expected = given ? own.At(x, y) : -9999.0f;
                    if (m.At(left + x, top + y) != expected) ++wrong;
                }
            }
            EXPECT_EQ(wrong, 0) << "tile " << i;
        }
        // Checked after a successful merge, so it covers the cleaning up of the normal path, not
        // of a failed one.
        EXPECT_FALSE(testing::ListFolder(dir.path()).find(".parts") != std::string::npos)
            << "the scratch folder stays: " << testing::ListFolder(dir.path());
    }
}

TEST(RasterOutput, MosaicWithOverlapKeepsTheFirstInputsValues) {
    testing::TempDir dir;
    bench::TileShape first = Shape(20, 10, "35.0 139.0", "35.00833333 139.0125");
    first.seed = 1;
    // The copy shares bounds and cell counts, so the two tiles overlap completely and only the
    // seed tells them apart.
    bench::TileShape second = first;
    second.seed = 2;
    Generate(dir.File("a.xml"), first);
    Generate(dir.File("b.xml"), second);
    ASSERT_EQ(RunCli("--format geotiff " + Quote(dir.File("a.xml")), dir).status, 0);
    const CliRun run = RunCli("--format geotiff --merge " + Quote(dir.File("m.tif")) + " " + Quote(dir.File("a.xml")) +
                                  " " + Quote(dir.File("b.xml")),
                              dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const Raster m = ReadRaster(dir.File("m.tif"));
    const Raster a = ReadRaster(dir.File("a.tif"));
    // the lake of the first tile is no data there, so the second shows through it
    const Raster b = [&] {
        // An expectation is used because an ASSERT cannot stand in a lambda that returns a value.
        EXPECT_EQ(RunCli("--format geotiff " + Quote(dir.File("b.xml")), dir).status, 0);
        return ReadRaster(dir.File("b.tif"));
    }();
    ASSERT_EQ(m.values.size(), a.values.size());
    for (std::size_t i = 0; i < m.values.size(); ++i) {
        // Where both tiles lack data, the expected value is the second one's -9999, so the mosaic
        // has to hold no data there too.
        const float expected = a.values[i] != -9999.0f ? a.values[i] : b.values[i];
        ASSERT_EQ(m.values[i], expected) << "pixel " << i;
    }
}

// A tile of `columns` x `rows` cells of 0.001 degrees, `x` columns east and `y` rows south of
// 35.1 N 139.0 E, whose cell i (from the north-west, row by row) holds `value(i)`, or no data
// where that is negative.
std::string SmallTile(int x, int y, int columns, int rows, const std::function<int(int)>& value) {
    const auto degrees = [](double v) {
        std::string text;
        AppendFixed(text, v, 9);
        return text;
    };
    const double west = 139.0 + x * 0.001;
    const double north = 35.1 - y * 0.001;
    std::string tile =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Dataset>\n"
        "<gml:Envelope srsName=\"fguuid:jgd2011.bl\">\n<gml:lowerCorner>" +
        degrees(north - rows * 0.001) + " " + degrees(west) + "</gml:lowerCorner>\n<gml:upperCorner>" + degrees(north) +
        " " + degrees(west + columns * 0.001) +
        "</gml:upperCorner>\n</gml:Envelope>\n<gml:low>0 0</gml:low>\n<gml:high>" + std::to_string(columns - 1) + " " +
        std::to_string(rows - 1) + "</gml:high>\n<gml:tupleList>\n";
    for (int i = 0; i < columns * rows; ++i) {
        const int v = value(i);
        tile += v < 0 ? "a,-9999.\n" : "a," + std::to_string(v) + ".5\n";
    }
    return tile +
           "</gml:tupleList>\n<gml:sequenceRule order=\"+x-y\">Linear</gml:sequenceRule>\n"
           "<gml:startPoint>0 0</gml:startPoint>\n</Dataset>\n";
}

// Each cell of a mosaic is the first input's with a value there, however many tiles lie over
// it and across however many of its blocks, and -v counts the mosaic's cells with a value,
// each once, not the inputs' cells.
TEST(RasterOutput, MosaicOfOverlappingTilesTakesEachCellFromTheFirstWithAValueAndCountsItOnce) {
    struct Placement {
        int x;
        int y;
        int columns;
        int rows;
    };
    struct Case {
        const char* name;
        std::vector<Placement> tiles;
    };
    const Case cases[] = {
        {"300 tiles at one place", std::vector<Placement>(300, Placement{0, 0, 3, 2})},
        {"tiles across the mosaic's blocks, one cell apart",
         {{0, 0, 300, 3}, {200, 1, 300, 3}, {1, 1, 600, 2}, {299, 0, 2, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        int columns = 0;
        int rows = 0;
        for (const Placement& p : c.tiles) {
            columns = std::max(columns, p.x + p.columns);
            rows = std::max(rows, p.y + p.rows);
        }
        // tile k has a value in about one cell of three, a different third for each
        const auto valueOf = [](std::size_t k, int i) {
            return (static_cast<int>(k) * 7 + i * 5) % 3 == 0 ? static_cast<int>(k) * 1000 + i : -1;
        };
        std::vector<float> expected(static_cast<std::size_t>(columns) * rows, -9999.0f);
        // a folder, whose tiles are read in the order of their names: 300 names would not fit
        // a command line of cmd.exe
        std::filesystem::create_directory(dir.File("in"));
        const std::string inputs = " " + Quote(dir.File("in"));
        for (std::size_t k = 0; k < c.tiles.size(); ++k) {
            const Placement& p = c.tiles[k];
            const std::string name = dir.File("in/t" + std::to_string(1000 + k) + ".xml");
            testing::WriteFile(name, SmallTile(p.x, p.y, p.columns, p.rows, [&](int i) { return valueOf(k, i); }));
            for (int i = 0; i < p.columns * p.rows; ++i) {
                float& cell = expected[static_cast<std::size_t>(p.y + i / p.columns) * columns + p.x + i % p.columns];
                if (cell == -9999.0f && valueOf(k, i) >= 0) cell = static_cast<float>(valueOf(k, i) + 0.5);
            }
        }
        const auto withValue = std::count_if(expected.begin(), expected.end(), [](float v) { return v != -9999.0f; });
        const CliRun run = RunCli("-v --format geotiff --merge " + Quote(dir.File("m.tif")) + inputs, dir);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_THAT(run.out, HasSubstr("m.tif (" + std::to_string(withValue) + " points)"));
        const Raster m = ReadRaster(dir.File("m.tif"));
        ASSERT_EQ(m.columns, columns);
        ASSERT_EQ(m.rows, rows);
        int wrong = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (m.values[i] != expected[i] && ++wrong <= 5) {
                ADD_FAILURE() << "cell " << i % columns << "," << i / columns << " holds " << m.values[i] << ", not "
                              << expected[i];
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(RasterOutput, MosaicRefusesTilesOfAnotherGridNamingThem) {
    struct Case {
        const char* name;
        bench::TileShape other;
        const char* reason;
    };
    // The first tile has cells of 0.0125 / 20 = 0.000625 degrees in longitude. Forty columns over
    // the same width give 0.0003125, another cell size. The second case keeps the size but starts
    // 0.0003125 further east than the shared edge at 139.0125, which is half a cell.
    const Case cases[] = {
        {"another cell size", Shape(40, 20, "35.0 139.0125", "35.00833333 139.025"), "different cell sizes"},
        {"half a cell off", Shape(20, 10, "35.0 139.01281250", "35.00833333 139.02531250"), "do not line up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        Generate(dir.File("a.xml"), Shape(20, 10, "35.0 139.0", "35.00833333 139.0125"));
        Generate(dir.File("b.xml"), c.other);
        // Stands for the result of an earlier run, which a refused merge must neither replace nor
        // remove.
        testing::WriteFile(dir.File("m.tif"), "earlier");
        const CliRun run = RunCli("--format geotiff --merge " + Quote(dir.File("m.tif")) + " " +
                                      Quote(dir.File("a.xml")) + " " + Quote(dir.File("b.xml")),
                                  dir);
        EXPECT_EQ(run.status, 1);
        EXPECT_THAT(run.err, HasSubstr(c.reason));
        EXPECT_THAT(run.err, HasSubstr(dir.File("a.xml")));
        EXPECT_THAT(run.err, HasSubstr(dir.File("b.xml")));
        EXPECT_EQ(testing::ReadFile(dir.File("m.tif")), "earlier");
        // The listing names exactly the files the test wrote, so a leftover scratch file or folder
        // would fail here.
        EXPECT_EQ(testing::ListFolder(dir.path()), "a.xml b.xml m.tif");
    }
}

TEST(RasterOutput, AFailedTileLeavesAnEarlierRasterAndNoTemporaryFile) {
    struct Case {
        const char* name;
        std::string tile;
        const char* reason;
    };
    const Case cases[] = {
        {"no bounds", "<?xml version=\"1.0\"?>\n<Dataset>\n<gml:name>x</gml:name>\n</Dataset>\n",
         "header has no complete bounding box"},
        // limits that claim 2^62 cells must fail as a reason, not end the program
        {"limits beyond any memory",
         "<Dataset>\n<gml:Envelope srsName=\"fguuid:jgd2011.bl\">\n<gml:lowerCorner>0 0</gml:lowerCorner>\n"
         "<gml:upperCorner>1 1</gml:upperCorner>\n</gml:Envelope>\n<gml:low>0 0</gml:low>\n"
         "<gml:high>2147483646 2147483646</gml:high>\n<gml:tupleList>\na,1\n</gml:tupleList>\n"
         "<gml:sequenceRule order=\"+x-y\">Linear</gml:sequenceRule>\n<gml:startPoint>0 0</gml:startPoint>\n"
         "</Dataset>\n",
         "more cells than a file of"},
        // a kilobyte cannot list 400 million cells: the claim fails before the grid is made
        {"limits the file's bytes cannot list",
         "<Dataset>\n<gml:Envelope srsName=\"fguuid:jgd2011.bl\">\n<gml:lowerCorner>35 139</gml:lowerCorner>\n"
         "<gml:upperCorner>36.1111111111 140.1111111111</gml:upperCorner>\n</gml:Envelope>\n<gml:low>0 0</gml:low>\n"
         "<gml:high>19999 19999</gml:high>\n<gml:tupleList>\na,1\n</gml:tupleList>\n"
         "<gml:sequenceRule order=\"+x-y\">Linear</gml:sequenceRule>\n<gml:startPoint>0 0</gml:startPoint>\n"
         "</Dataset>\n",
         "20000 x 20000 cells"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        testing::WriteFile(dir.File("t.xml"), c.tile);
        testing::WriteFile(dir.File("t.tif"), "earlier");
        const CliRun run = RunCli("--format geotiff " + Quote(dir.File("t.xml")), dir);
        EXPECT_EQ(run.status, 1);
        EXPECT_THAT(run.err, HasSubstr(c.reason));
        EXPECT_EQ(testing::ReadFile(dir.File("t.tif")), "earlier");
        EXPECT_EQ(testing::ListFolder(dir.path()), "t.tif t.xml");
    }
}

// A DEM file whose name ends in ".tif" would be its own raster: it is refused as its CSV
// would be, the file stays as it was, and the other inputs of the batch are converted.
TEST(RasterOutput, ADemFileNamedAsItsOwnRasterIsRefusedAndKept) {
    struct Case {
        const char* name;
        const char* options;
    };
    const Case cases[] = {
        {"GeoTIFF beside the input", "--format geotiff"},
        {"COG into the input's own folder", "--format cog --output-dir ."},
        {"on several jobs", "--format geotiff -j 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        Generate(dir.File("t.tif"), Shape(20, 10, "35.0 139.0", "35.00833333 139.0125"));
        Generate(dir.File("u.xml"), Shape(20, 10, "35.0 139.0125", "35.00833333 139.025"));
        const std::string tile = testing::ReadFile(dir.File("t.tif"));
        // named as the user names them, from their folder
#ifdef _WIN32
        const std::string cd = "cd /d ";
#else
        const std::string cd = "cd ";
#endif
        const CliRun run = testing::RunShell(
            cd + Quote(dir.path()) + " && " + Quote(QUORLIN_CLI) + " " + c.options + " t.tif u.xml", dir);
        EXPECT_EQ(run.status, 1);
        // named as given, or within the folder it was given in (".\\" on Windows)
        EXPECT_THAT(run.err, ::testing::AnyOf(HasSubstr("the output path t.tif is the input file itself"),
                                              HasSubstr("the output path ./t.tif is the input file itself"),
                                              HasSubstr("the output path .\\t.tif is the input file itself")));
        EXPECT_EQ(testing::ReadFile(dir.File("t.tif")), tile);
        EXPECT_EQ(ReadRaster(dir.File("u.tif")).columns, 20);
        EXPECT_EQ(testing::ListFolder(dir.path()), "t.tif u.tif u.xml");
    }
}

TEST(RasterOutput, ADatumUnknownToProjIsNamedOnGrs80WithAWarning) {
    testing::TempDir dir;
    bench::TileShape shape = Shape(20, 10, "35.0 139.0", "35.00833333 139.0125");
    Generate(dir.File("t.xml"), shape);
    std::string text = testing::ReadFile(dir.File("t.xml"));
    // The replaced name is 17 characters long, and so is the new one. The generated tile must
    // contain it: find would otherwise return npos and replace would throw.
    text.replace(text.find("fguuid:jgd2011.bl"), 17, "fguuid:jgd2024.bl");
    testing::WriteFile(dir.File("t.xml"), text);
    const CliRun run = RunCli("--format geotiff " + Quote(dir.File("t.xml")), dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr("warning"));
    EXPECT_THAT(run.err, HasSubstr("fguuid:jgd2024.bl"));
    const Raster r = ReadRaster(dir.File("t.tif"));
    EXPECT_THAT(r.wkt, HasSubstr("fguuid:jgd2024.bl"));
    EXPECT_THAT(r.wkt, HasSubstr("6378137"));
    EXPECT_THAT(r.wkt, ::testing::Not(HasSubstr("EPSG\",6668")));
    // The same tile that gave a raster with a warning is refused once a zone is asked for, and
    // with status 1, as a failed tile and not as a usage error.
    const CliRun zoned = RunCli("--format geotiff --zone 9 " + Quote(dir.File("t.xml")), dir);
    EXPECT_EQ(zoned.status, 1);
    EXPECT_THAT(zoned.err, HasSubstr("no plane rectangular zones"));
}

// GDAL's warper reads a memory limit of 10000 and above as bytes, and one below as MiB: the
// cache of 10000 MiB and more is still that many MiB to it. A cache of 1 MiB holds no COG
// block, and the smallest one still writes a mosaic.
TEST(RasterOutput, EveryCacheSizeWritesAZoneRasterAndAMosaic) {
    testing::TempDir dir;
    Generate(dir.File("a.xml"), Shape(225, 150, "35.25 138.5", "35.258333333 138.5125"));
    Generate(dir.File("b.xml"), Shape(225, 150, "35.25 138.5125", "35.258333333 138.525"));
    for (const char* cache : {"1", "9999", "10000", "65536"}) {
        SCOPED_TRACE(cache);
        const CliRun run =
            RunCli(std::string("--format cog --zone 9 --cache-mb ") + cache + " --merge " + Quote(dir.File("m.tif")) +
                       " " + Quote(dir.File("a.xml")) + " " + Quote(dir.File("b.xml")),
                   dir);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadRaster(dir.File("m.tif")).authority, "EPSG:6677");
    }
}

TEST(RasterOutput, UsageErrorsOfRasterOptions) {
    struct Case {
        const char* args;
        const char* reason;
    };
    const Case cases[] = {
        {"--format tiff t.xml", "format 'tiff' is not csv, geotiff, cog, terrain-rgb, mbtiles or xyz"},
        {"--format geotiff --skip 1 t.xml", "--skip thins CSV points"},
        {"--format cog -", "needs --merge"},
        {"--format geotiff --merge - t.xml", "a raster cannot go to standard output"},
        {"--resolution 5 t.xml", "--resolution sets the cells"},
        {"--format geotiff --zone 9 --resolution 0 t.xml", "resolution '0'"},
        // a Float32 raster would hold +-inf
        {"--format geotiff --fill-nodata 1e300 t.xml", "the fill value 1e+300 is beyond"},
        {"--format cog --fill-nodata 3.5e38 t.xml", "the fill value 3.5e+38 is beyond"},
        {"--format geotiff --fill-nodata -1e39 t.xml", "the fill value -1e+39 is beyond"},
    };
    testing::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CliRun run = RunCli(c.args, dir);
        EXPECT_EQ(run.status, 2);
        EXPECT_THAT(run.err, HasSubstr(c.reason));
    }
}

// Zone 9 of JGD2011 is EPSG:6677; the tile's corners projected by PROJ (through OSR) lie in
// the raster, and each pixel is within the reach of bilinear interpolation of the cells
// around where its centre falls on the tile.
TEST(RasterOutput, ZoneNineIsWarpedIntoEpsg6677) {
    testing::TempDir dir;
    Generate(dir.File("t.xml"), Shape(225, 150, "35.25 138.5", "35.258333333 138.5125"));
    // The raster in degrees goes to its own folder because both runs name their result t.tif.
    ASSERT_EQ(
        RunCli("--format geotiff --output-dir " + Quote(dir.File("bl")) + " " + Quote(dir.File("t.xml")), dir).status,
        0);
    const CliRun run = RunCli("--format geotiff --zone 9 " + Quote(dir.File("t.xml")), dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const Raster z = ReadRaster(dir.File("t.tif"));
    const Raster g = ReadRaster(dir.File("bl/t.tif"));
    EXPECT_EQ(z.authority, "EPSG:6677");
    EXPECT_DOUBLE_EQ(z.transform[1], 5.0);
    EXPECT_DOUBLE_EQ(z.transform[5], -5.0);

    OGRSpatialReferenceH geographic = OSRNewSpatialReference(nullptr);
    OGRSpatialReferenceH plane = OSRNewSpatialReference(nullptr);
    ASSERT_EQ(OSRImportFromEPSG(geographic, 6668), OGRERR_NONE);
    ASSERT_EQ(OSRImportFromEPSG(plane, 6677), OGRERR_NONE);
    // Makes x the longitude or easting and y the latitude or northing. By default GDAL follows the
    // axis order of the EPSG definition, which puts latitude or northing first for these two, and
    // the coordinates passed below would be read the wrong way round.
    OSRSetAxisMappingStrategy(geographic, OAMS_TRADITIONAL_GIS_ORDER);
    OSRSetAxisMappingStrategy(plane, OAMS_TRADITIONAL_GIS_ORDER);
    // One direction places the tile's corners in the plane, the other takes pixel centres back to
    // degrees.
    OGRCoordinateTransformationH forward = OCTNewCoordinateTransformation(geographic, plane);
    OGRCoordinateTransformationH back = OCTNewCoordinateTransformation(plane, geographic);
    ASSERT_NE(forward, nullptr);
    const double east = z.transform[0] + z.columns * z.transform[1];
    // The cell height is negative, so adding it for each row moves down from the north edge.
    const double south = z.transform[3] + z.rows * z.transform[5];
    for (const auto& corner : {std::pair{138.5, 35.25}, std::pair{138.5125, 35.25}, std::pair{138.5, 35.258333333},
                               std::pair{138.5125, 35.258333333}}) {
        double x = corner.first;
        double y = corner.second;
        ASSERT_TRUE(OCTTransform(forward, 1, &x, &y, nullptr));
        EXPECT_GE(x, z.transform[0]);
        EXPECT_LE(x, east);
        EXPECT_LE(y, z.transform[3]);
        EXPECT_GE(y, south);
    }
    int checked = 0;
    int wrong = 0;
    // Every third row and column, about one pixel in nine, is enough to reveal a shift and keeps
    // the number of transformations low.
    for (int row = 0; row < z.rows; row += 3) {
        for (int column = 0; column < z.columns; column += 3) {
            const float value = z.At(column, row);
            if (value == -9999.0f) continue;
            // Despite their names, these two start as the pixel centre's easting and northing in
            // metres. OCTTransform overwrites them in place with degrees.
            double lon = z.transform[0] + (column + 0.5) * z.transform[1];
            double lat = z.transform[3] + (row + 0.5) * z.transform[5];
            ASSERT_TRUE(OCTTransform(back, 1, &lon, &lat, nullptr));
            // Cell values belong to cell centres, hence the half cell. A point 10.3 cells from the
            // west edge gives floor(9.8) = 9, and it does lie between the centres of columns 9 and
            // 10, at 9.5 and 10.5.
            const int gx = static_cast<int>(std::floor((lon - g.transform[0]) / g.transform[1] - 0.5));
            const int gy = static_cast<int>(std::floor((lat - g.transform[3]) / g.transform[5] - 0.5));
            // Near the border of the tile one of the four neighbours would lie outside the grid,
            // and At must not be called for it.
            if (gx < 0 || gy < 0 || gx + 1 >= g.columns || gy + 1 >= g.rows) continue;
            // bilinear interpolation stays between the four cells around the centre
            float low = g.At(gx, gy);
            float high = low;
            bool complete = true;
            for (const auto& [dx, dy] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}}) {
                const float v = g.At(gx + dx, gy + dy);
                complete = complete && v != -9999.0f;
                low = std::min(low, v);
                high = std::max(high, v);
            }
            // With a neighbour lacking data, low would be -9999 and the range would accept almost
            // anything, so such pixels are left out.
            if (!complete) continue;
            ++checked;
            // 1 cm beyond the four: the warper's own sampling of the transformation
            if ((value < low - 0.01f || value > high + 0.01f) && ++wrong <= 5) {
                ADD_FAILURE() << "pixel " << column << "," << row << " holds " << value << ", cells around it " << low
                              << " to " << high;
            }
        }
    }
    // Keeps the test from passing because nearly all pixels were skipped.
    EXPECT_GT(checked, 1000);
    EXPECT_EQ(wrong, 0);
    OCTDestroyCoordinateTransformation(forward);
    OCTDestroyCoordinateTransformation(back);
    OSRRelease(geographic);
    OSRRelease(plane);
}

}  // namespace
}  // namespace quorlin

namespace quorlin {
namespace {

// Two tiles side by side warped into zone 9 as one mosaic: one raster of that zone with the
// values of both, as the two tiles' own zone rasters have them away from the seam.
TEST(RasterOutput, MosaicInAZoneHoldsBothTilesInThatZone) {
    testing::TempDir dir;
    Generate(dir.File("a.xml"), Shape(225, 150, "35.25 138.5", "35.258333333 138.5125"));
    Generate(dir.File("b.xml"), Shape(225, 150, "35.25 138.5125", "35.258333333 138.525"));
    const CliRun run = RunCli("--format cog --zone 9 --merge " + Quote(dir.File("m.tif")) + " " +
                                  Quote(dir.File("a.xml")) + " " + Quote(dir.File("b.xml")),
                              dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const Raster m = ReadRaster(dir.File("m.tif"));
    EXPECT_EQ(m.authority, "EPSG:6677");
    EXPECT_DOUBLE_EQ(m.transform[1], 5.0);
    // The same two tiles warped one by one, without merging, are the reference for the mosaic.
    ASSERT_EQ(
        RunCli("--format geotiff --zone 9 " + Quote(dir.File("a.xml")) + " " + Quote(dir.File("b.xml")), dir).status,
        0);
    for (const char* name : {"a.tif", "b.tif"}) {
        SCOPED_TRACE(name);
        const Raster own = ReadRaster(dir.File(name));
        // both lie on the zone's grid of whole 5 m cells, so the mosaic's pixels are theirs
        const double dx = (own.transform[0] - m.transform[0]) / 5.0;
        // Northings fall from row to row, so the operands are swapped compared with dx. A mosaic
        // whose north edge is 15 m higher than the tile's gives 3 rows.
        const double dy = (m.transform[3] - own.transform[3]) / 5.0;
        // An exact comparison works because edges that are whole multiples of 5 m are exact
        // doubles. The offsets must be whole before they are cast to int as pixel indexes.
        ASSERT_EQ(dx, std::round(dx));
        ASSERT_EQ(dy, std::round(dy));
        int same = 0;
        int valued = 0;
        for (int y = 0; y < own.rows; ++y) {
            for (int x = 0; x < own.columns; ++x) {
                if (own.At(x, y) == -9999.0f) continue;
                // Counts only the pixels where the tile has data; it is the base of the share
                // tested at the end.
                ++valued;
                const float there = m.At(x + static_cast<int>(dx), y + static_cast<int>(dy));
                // the warper places its samples within an eighth of a cell, chunk by chunk
                same += std::fabs(there - own.At(x, y)) <= 0.25f ? 1 : 0;
            }
        }
        // the pixels along the seam are interpolated from both tiles in the mosaic
        EXPECT_GT(valued, 30000);
        // Nine tenths leaves room for the seam and for small shifts in sampling. Multiplying
        // before dividing keeps the integer result exact to the unit: 30001 valued pixels require
        // more than 27000 to agree.
        EXPECT_GT(same, valued * 9 / 10);
    }
}

}  // namespace
}  // namespace quorlin

namespace quorlin {
namespace {

// A mosaic's target that can be no raster is refused before a tile is read, as a merged CSV
// is: no input is looked at (the missing one is never named), nothing is made beside it.
TEST(RasterOutput, AMosaicTargetThatIsNoFileIsRefusedFirst) {
    struct Case {
        const char* name;
        void (*make)(const std::string& target);
        const char* reason;
    };
    const Case cases[] = {
        {"a folder", [](const std::string& t) { std::filesystem::create_directory(t); }, "it is a folder"},
#ifndef _WIN32
        {"a FIFO", [](const std::string& t) { ASSERT_EQ(::mkfifo(t.c_str(), 0666), 0); }, "not a regular file"},
        {"a link to a device", [](const std::string& t) { std::filesystem::create_symlink("/dev/null", t); },
         "not a regular file"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        Generate(dir.File("a.xml"), Shape(20, 10, "35.0 139.0", "35.00833333 139.0125"));
        c.make(dir.File("m.tif"));
        const CliRun run = RunCli("--format geotiff --merge " + Quote(dir.File("m.tif")) + " " +
                                      Quote(dir.File("a.xml")) + " " + Quote(dir.File("missing.xml")),
                                  dir);
        EXPECT_EQ(run.status, 1);
        EXPECT_THAT(run.err, HasSubstr(c.reason));
        EXPECT_THAT(run.err, ::testing::Not(HasSubstr("missing.xml"))) << "a tile was read first";
        EXPECT_EQ(testing::ListFolder(dir.path()), "a.xml m.tif");
    }
}

#ifndef _WIN32
unsigned ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return static_cast<unsigned>(st.st_mode) & 07777u;
}

// The raster takes its mode once it is written, so the library can write a temporary file of
// a read-only mode: a read-only raster is replaced and stays read-only, and under umask 0277
// a new raster is written (and is the owner's to read alone). The old raster's GDAL side
// files (statistics, overviews, a mask) go with it: they described the old cells.
TEST(RasterOutput, AReplacedRasterTakesItsModeAfterWritingAndLosesItsSideFiles) {
    struct Case {
        const char* name;
        const char* format;
        unsigned earlier;  // 0: no earlier raster
        const char* umask;
        unsigned mode;
    };
    const Case cases[] = {
        {"a read-only GeoTIFF is replaced", "geotiff", 0444, "022", 0444},
        {"a read-only COG is replaced", "cog", 0400, "022", 0400},
        {"a new raster under umask 0277", "geotiff", 0, "0277", 0400},
        {"a new COG under umask 0277", "cog", 0, "0277", 0400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        Generate(dir.File("t.xml"), Shape(20, 10, "35.0 139.0", "35.00833333 139.0125"));
        if (c.earlier != 0) {
            testing::WriteFile(dir.File("t.tif"), "earlier");
            ::chmod(dir.File("t.tif").c_str(), c.earlier);
            for (const char* side : {".aux.xml", ".ovr", ".msk"}) testing::WriteFile(dir.File("t.tif") + side, "old");
        }
        const CliRun run = testing::RunShell("umask " + std::string(c.umask) + " && " + Quote(QUORLIN_CLI) +
                                                 " --format " + c.format + " " + Quote(dir.File("t.xml")),
                                             dir);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadRaster(dir.File("t.tif")).columns, 20);
        EXPECT_EQ(ModeOf(dir.File("t.tif")), c.mode);
        EXPECT_EQ(testing::ListFolder(dir.path()), "t.tif t.xml");
    }
}

#else

// Windows keeps no mode for a raster to take (the program leaves the read-only attribute
// alone, as for a CSV): an earlier raster is replaced, and its GDAL side files go with it.
TEST(RasterOutput, AReplacedRasterLosesItsSideFiles) {
    for (const char* format : {"geotiff", "cog"}) {
        SCOPED_TRACE(format);
        testing::TempDir dir;
        Generate(dir.File("t.xml"), Shape(20, 10, "35.0 139.0", "35.00833333 139.0125"));
        testing::WriteFile(dir.File("t.tif"), "earlier");
        for (const char* side : {".aux.xml", ".ovr", ".msk"}) testing::WriteFile(dir.File("t.tif") + side, "old");
        const CliRun run = RunCli(std::string("--format ") + format + " " + Quote(dir.File("t.xml")), dir);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadRaster(dir.File("t.tif")).columns, 20);
        EXPECT_EQ(testing::ListFolder(dir.path()), "t.tif t.xml");
    }
}

#endif

}  // namespace
}  // namespace quorlin

namespace quorlin {
namespace {

// What --merge's name says of the format: a raster's extension without --format makes a
// GeoTIFF, never CSV text in a ".tif"; a name of 250 bytes is as good for a mosaic as for a
// CSV (its scratch folder's name is cut to fit); and a raster's own reasons name a raster.
TEST(RasterOutput, TheMergedNameChoosesARasterAndNamesOfAnyLengthWork) {
    struct Case {
        const char* name;
        std::string args;  // before the inputs; "DIR/" is the case's folder
        int status;
        const char* written;  // a raster there afterwards; empty: none
        const char* reason;   // on stderr; empty: nothing
    };
    const std::string longName(246, 'm');
    const Case cases[] = {
        {"a .tif without --format", "--merge DIR/m.tif", 0, "m.tif", ""},
        {"a .tiff without --format", "--merge DIR/m.tiff", 0, "m.tiff", ""},
        {"--format csv into a .tif", "--format csv --merge DIR/m.tif", 2, "", "--format csv writes CSV text"},
        {"an MBTiles name for a GeoTIFF", "--format geotiff --merge DIR/m.mbtiles", 2, "", "give --format mbtiles"},
        {"a mosaic of a 250-byte name", "--format cog --merge DIR/" + longName + ".tif", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        Generate(dir.File("a.xml"), Shape(20, 10, "35.0 139.0", "35.00833333 139.0125"));
        std::string args = c.args;
        args.replace(args.find("DIR/"), 4, dir.path());
        const CliRun run = RunCli(args + " " + Quote(dir.File("a.xml")), dir);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_THAT(run.err, HasSubstr(c.reason));
        if (c.status == 0) {
            EXPECT_EQ(ReadRaster(dir.File(*c.written != '\0' ? std::string(c.written) : longName + ".tif")).columns,
                      20);
        }
    }
    // a member's name may be longer than any file's
    testing::TempDir dir;
    Generate(dir.File("a.xml"), Shape(20, 10, "35.0 139.0", "35.00833333 139.0125"));
    testing::WriteFile(dir.File("z.zip"),
                       testing::MakeZip({{std::string(300, 't') + ".xml", testing::ReadFile(dir.File("a.xml"))}}));
    const CliRun run = RunCli("--format geotiff " + Quote(dir.File("z.zip")), dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("the raster's name would be too long"));
}

}  // namespace
}  // namespace quorlin

namespace quorlin {
namespace {

// The hidden names this program gives what it writes beside a raster: its temporary file,
// GDAL's companions of it, a mosaic's scratch folder.
std::vector<std::string> LeftOver(const std::string& folder) {
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".")) left.push_back(name);
    }
    return left;
}

#ifndef _WIN32
// Once every tile is read, the mosaic is written in one go: a Ctrl+C then stops the writing
// (exit 130, no mosaic), and a TERM, two of them or two Ctrl+C remove every file and the
// scratch folder the writing had made. The mosaic is warped at 5 cm so that its writing
// lasts seconds, and the signals come once the grid its tiles are laid on is there.
TEST(RasterOutput, InterruptsWhileAMosaicIsWrittenLeaveNothing) {
    struct Case {
        const char* name;
        std::vector<int> signals;
        bool bySignal;  // ended by the signal itself rather than with exit status 130
        int number;
    };
    const Case cases[] = {
        {"one Ctrl+C", {SIGINT}, false, 130},
        {"two Ctrl+C", {SIGINT, SIGINT}, true, SIGINT},
        {"one TERM", {SIGTERM}, true, SIGTERM},
        {"two TERMs", {SIGTERM, SIGTERM}, true, SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        Generate(dir.File("a.xml"), Shape(225, 150, "35.25 138.5", "35.258333333 138.5125"));
        const std::string folder = dir.path();
        const auto writing = [&folder] {
            for (const std::string& name : LeftOver(folder)) {
                if (name.ends_with(".parts") && std::filesystem::exists(folder + name + "/mosaic.tif")) return true;
            }
            return false;
        };
        const int status = testing::RunAndSignalWhen(QUORLIN_CLI,
                                                     {"-j", "2", "--format", "cog", "--zone", "9", "--resolution",
                                                      "0.05", "--merge", dir.File("m.tif"), dir.File("a.xml")},
                                                     writing, c.signals, dir.File("err.txt"));
        const std::string err = testing::ReadFile(dir.File("err.txt"));
        if (c.bySignal) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.number) << status << " " << err;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.number) << status << " " << err;
            EXPECT_THAT(err, HasSubstr("interrupted"));
        }
        EXPECT_EQ(testing::ListFolder(folder), "a.xml err.txt");
        EXPECT_THAT(LeftOver(folder), ::testing::IsEmpty());
    }
}
#else
TEST(RasterOutput, InterruptsWhileAMosaicIsWrittenLeaveNothing) {
    GTEST_SKIP() << "under wine a program has no console that another could send Ctrl+C to; "
                    "wine_cli_raster_interrupt sends it from Linux instead";
}
#endif

}  // namespace
}  // namespace quorlin

namespace quorlin {
namespace {

// A raster is bounded by what its inputs hold: a mosaic of more than 16 times its tiles'
// cells is refused, naming the two tiles farthest apart, unless --allow-sparse asks for it;
// and a tile whose bounds make cells far from the size its type names is refused for a
// raster (a 2 x 2-cell "1m" tile over 0.1 degrees would become a raster of 100 million
// pixels), while its CSV is written as ever.
TEST(RasterOutput, RastersAreBoundedByWhatTheirInputsHold) {
    struct Case {
        const char* name;
        std::vector<bench::TileShape> tiles;
        std::string options;
        int status;
        std::vector<const char*> reasons;  // each on stderr
        int columns;                       // of the raster written; 0: none
    };
    bench::TileShape oneMetre = Shape(2, 2, "35.0 139.0", "35.1 139.1");
    oneMetre.type = "1mメッシュ（標高）";
    const Case cases[] = {
        {"two tiles a degree apart",
         {Shape(20, 10, "35.0 139.0", "35.00833333 139.0125"), Shape(20, 10, "35.0 139.9875", "35.00833333 140.0"),
          Shape(20, 10, "35.0 139.0125", "35.00833333 139.025")},
         "--merge m.tif",
         1,
         {"more than 16 times", "a.xml", "b.xml"},
         0},
        {"two tiles a degree apart with --allow-sparse",
         {Shape(20, 10, "35.0 139.0", "35.00833333 139.0125"), Shape(20, 10, "35.0 139.9875", "35.00833333 140.0")},
         "--allow-sparse --merge m.tif",
         0,
         {},
         1600},
        {"four tiles side by side", {}, "--merge m.tif", 0, {}, 40},
        {"a 1 m tile of 0.05-degree cells", {oneMetre}, "", 1, {"1 m", "a.xml"}, 0},
        {"a 1 m tile of 0.05-degree cells in a mosaic", {oneMetre}, "--merge m.tif", 1, {"1 m", "a.xml"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        std::string inputs;
        if (c.tiles.empty()) {
            for (const std::string& path : FourTiles(dir)) inputs += " " + Quote(path);
        }
        for (std::size_t i = 0; i < c.tiles.size(); ++i) {
            const std::string path = dir.File(std::string(1, static_cast<char>('a' + i)) + ".xml");
            Generate(path, c.tiles[i]);
            inputs += " " + Quote(path);
        }
        std::string options = c.options;
        if (const std::size_t at = options.find("m.tif"); at != std::string::npos) {
            options.replace(at, 5, Quote(dir.File("m.tif")));
        }
        const CliRun run = RunCli("--format geotiff " + options + inputs, dir);
        EXPECT_EQ(run.status, c.status) << run.err;
        for (const char* reason : c.reasons) EXPECT_THAT(run.err, HasSubstr(reason));
        if (c.columns != 0) {
            EXPECT_EQ(ReadRaster(dir.File(c.options.empty() ? "a.tif" : "m.tif")).columns, c.columns);
        } else {
            EXPECT_FALSE(std::filesystem::exists(dir.File("m.tif")));
            EXPECT_FALSE(std::filesystem::exists(dir.File("a.tif")));
        }
        EXPECT_THAT(LeftOver(dir.path()), ::testing::IsEmpty());
    }
    // the CSV of the 1 m tile is written as before
    testing::TempDir dir;
    Generate(dir.File("a.xml"), oneMetre);
    EXPECT_EQ(RunCli(Quote(dir.File("a.xml")), dir).status, 0);
    EXPECT_TRUE(std::filesystem::exists(dir.File("a.csv")));
}

}  // namespace
}  // namespace quorlin

namespace quorlin {
namespace {

#ifndef _WIN32
// A mosaic that meets a full disk or a file size limit says so and names the mosaic, not the
// hidden files it was writing (its parts, the grid they are laid on), which are gone: on a
// small tmpfs where we may mount one, and under limits that stop the parts or the laid grid.
TEST(RasterOutput, AFullDiskIsSaidNamingTheMosaic) {
    struct Case {
        const char* name;
        std::uint64_t fileSizeLimit;  // 0: a tmpfs of 1 MiB instead
        std::string reason;
    };
    const Case cases[] = {
        {"a full disk", 0, "No space left on device"},
        {"a limit no part fits", 512, "File too large"},
        {"a limit the parts fit and the laid grid does not", 64 * 1024, "File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        std::vector<std::string> args = {"--format", "geotiff", "--merge", dir.File("out/m.tif")};
        if (c.fileSizeLimit == 0) {
            for (const char* name : {"a.xml", "b.xml"}) {
                Generate(dir.File(name), Shape(450, 300, "35.25 138.5", "35.266666667 138.525"));
                args.push_back(dir.File(name));
            }
        } else {
            for (const std::string& tile : FourTiles(dir)) args.push_back(tile);
        }
        std::filesystem::create_directory(dir.File("out"));
        if (c.fileSizeLimit == 0 && ::mount("tmpfs", dir.File("out").c_str(), "tmpfs", 0, "size=1m") != 0) {
            std::printf("row not run: %s: cannot mount a tmpfs (not root?)\n", c.name);
            continue;
        }
        testing::ChildOptions options;
        options.fileSizeLimit = c.fileSizeLimit;
        const testing::ChildResult r = testing::RunChild(QUORLIN_CLI, args, options);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_THAT(r.err, HasSubstr("cannot write " + dir.File("out/m.tif") + ": " + c.reason)) << r.err;
        EXPECT_THAT(r.err, ::testing::Not(HasSubstr(".parts"))) << r.err;
        EXPECT_THAT(r.err, ::testing::Not(HasSubstr("scanline"))) << r.err;
        EXPECT_EQ(testing::ListFolder(dir.File("out")), "");
        if (c.fileSizeLimit == 0) ::umount(dir.File("out").c_str());
    }
}

#else
TEST(RasterOutput, AFullDiskIsSaidNamingTheMosaic) {
    GTEST_SKIP() << "a tmpfs or RLIMIT_FSIZE is needed to fill the disk";
}
#endif
}  // namespace
}  // namespace quorlin

namespace quorlin {
namespace {

#ifndef _WIN32
// A process number no process has: a child's, once it has ended and been reaped.
std::uint64_t EndedProcessId() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return static_cast<std::uint64_t>(pid);
}

// A run killed while it writes a raster leaves its hidden files; the next run that writes into
// that folder removes those of its own naming whose process is gone, and leaves a running
// process's and every other hidden file alone.
TEST(RasterOutput, WhatAKilledRunLeftIsRemovedByTheNextRun) {
    const std::string ended = std::to_string(EndedProcessId());
    const std::string running = std::to_string(::getpid());
    struct Case {
        std::string name;
        bool folder;
        bool kept;
    };
    const Case cases[] = {
        {".t.tif." + ended + "-123.tmp", false, false},
        {".t.tif." + ended + "-123.tmp.ovr.tmp", false, false},
        {".t.tif." + ended + "-124.tmp.msk.ovr.tmp", false, false},
        {".other.csv." + ended + "-9.tmp", false, false},
        {".m.tif." + ended + "-77.parts", true, false},
        {".t.tif." + running + "-123.tmp", false, true},
        {".m.tif." + running + "-77.parts", true, true},
        {".t.tif.123.tmp", false, true},
        {".t.tif." + ended + "-x1.tmp", false, true},
        {".notes." + ended + "-1.txt", false, true},
    };
    testing::TempDir dir;
    Generate(dir.File("t.xml"), Shape(20, 10, "35.0 139.0", "35.00833333 139.0125"));
    for (const Case& c : cases) {
        if (c.folder) {
            std::filesystem::create_directory(dir.File(c.name));
            testing::WriteFile(dir.File(c.name + "/part0.tif"), "a part");
        } else {
            testing::WriteFile(dir.File(c.name), "left");
        }
    }
    const CliRun run = RunCli("--format geotiff " + Quote(dir.File("t.xml")), dir);
    ASSERT_EQ(run.status, 0) << run.err;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::filesystem::exists(dir.File(c.name)), c.kept);
    }

    // and what a real kill leaves, a mosaic's scratch folder and its temporary raster among it
    testing::TempDir killed;
    Generate(killed.File("a.xml"), Shape(225, 150, "35.25 138.5", "35.258333333 138.5125"));
    const std::string folder = killed.path();
    const auto writing = [&folder] {
        for (const std::string& name : LeftOver(folder)) {
            if (name.ends_with(".parts") && std::filesystem::exists(folder + name + "/mosaic.tif")) return true;
        }
        return false;
    };
    testing::RunAndSignalWhen(QUORLIN_CLI,
                              {"--format", "cog", "--zone", "9", "--resolution", "0.05", "--merge",
                               killed.File("m.tif"), killed.File("a.xml")},
                              writing, {SIGKILL}, killed.File("err.txt"));
    ASSERT_THAT(LeftOver(folder), ::testing::Not(::testing::IsEmpty()));
    const CliRun again =
        RunCli("--format geotiff --merge " + Quote(killed.File("m.tif")) + " " + Quote(killed.File("a.xml")), killed);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_THAT(LeftOver(folder), ::testing::IsEmpty());
}

#else
TEST(RasterOutput, WhatAKilledRunLeftIsRemovedByTheNextRun) {
    GTEST_SKIP() << "a run killed while it writes needs fork and SIGKILL; WindowsPlatform."
                    "AProcessThatEndedIsNotRunning tells an ended process from a running one";
}
#endif
}  // namespace
}  // namespace quorlin
