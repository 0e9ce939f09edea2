#pragma once
// Where a tile pyramid is written: a folder DIR/{z}/{x}/{y}.png with a MapLibre GL JS page
// beside the tiles, or one MBTiles file. Either appears whole or not at all: the tiles go to a
// hidden folder (a hidden file) beside the destination, listed once so that an interruption
// removes it with all it holds, and the commit renames it into place.

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "convert/output_file.h"
#include "raster/tile_pyramid.h"

struct sqlite3;
struct sqlite3_stmt;

namespace quorlin {

// The files of MapLibre GL JS that the page loads, found in a folder beside the program.
inline constexpr const char* kMapLibreFolder = "maplibre-gl";
inline constexpr const char* kMapLibreFiles[] = {"maplibre-gl.mjs", "maplibre-gl-worker.mjs", "maplibre-gl.css",
                                                 "LICENSE.txt"};

// The page that shows the pyramid's folder in 3-D with a hillshade, loading the tiles by
// their address relative to itself; `window.map` is the map.
std::string MapPageHtml(const PyramidFacts& facts, TerrainEncoding encoding);

// Why `dir` cannot take a pyramid: it is a file, or a folder with something in it other than
// an earlier pyramid (the page, MapLibre's files and folders named by numbers), which the new
// one replaces whole. Empty when it can.
std::string PyramidFolderProblem(const std::string& dir);

class TileFolder final : public TileSink {
public:
    TileFolder() = default;
    ~TileFolder() override;
    TileFolder(const TileFolder&) = delete;
    TileFolder& operator=(const TileFolder&) = delete;

    Status Create(const std::string& dir);
    Status Put(std::int32_t zoom, std::int64_t x, std::int64_t y, std::string_view png) override;
    // Adds the page and MapLibre's files (`warning` says when the program has none beside it),
    // then puts the folder in the place of `dir`.
    Status Commit(const PyramidFacts& facts, TerrainEncoding encoding, std::string& warning);
    void Abandon();

private:
    Status MakeFolder(const std::string& path);
    Status WriteFile(const std::string& path, std::string_view bytes);

    std::string dir_;
    std::string temp_;  // with its trailing separator; empty when none was made
    int listed_ = -1;   // temp_ as a tree for the interruption's cleanup
    std::mutex mutex_;
    std::set<std::string> folders_;  // under mutex_
};

class MBTilesFile final : public TileSink {
public:
    MBTilesFile() = default;
    ~MBTilesFile() override;
    MBTilesFile(const MBTilesFile&) = delete;
    MBTilesFile& operator=(const MBTilesFile&) = delete;

    Status Create(const std::string& path);
    Status Put(std::int32_t zoom, std::int64_t x, std::int64_t y, std::string_view png) override;
    // Writes the metadata GDAL and the tile servers read (bounds, zooms, format) and puts the
    // file in the place of `path`.
    Status Commit(const PyramidFacts& facts, TerrainEncoding encoding);
    void Abandon();

private:
    Status Run(const char* sql);
    void Close();

    std::string path_;
    AtomicOutputPath out_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    std::mutex mutex_;
};

}  // namespace quorlin
