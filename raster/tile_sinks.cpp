/*
 * Delivers a finished tile pyramid either as a folder of PNG files with a viewing page or as rows
 * of one SQLite database. Both sinks go through the same order: Create prepares a scratch place
 * beside the destination, Put adds tiles under that scratch name, and Commit completes the
 * contents and moves them to the real name. Commit reads shared state without the lock, so every
 * Put must have returned before it starts. A Commit that fails before the move leaves the scratch
 * data to Abandon, which Create and the destructors also call. In the folder the mutex guards just
 * the making of folders, while in the database it covers the whole insert.
 */
#include "raster/tile_sinks.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "common/executable_path.h"
#include "common/interrupt_cleanup.h"
#include "common/message_catalogue.h"
#include "common/number_text.h"
#include "common/path_text.h"
#include "common/platform_file.h"
#include "common/platform_folder.h"
#include "common/platform_process.h"
#include "raster/terrain_encoding.h"

namespace quorlin {
namespace {

// Going through u8string makes the path read the bytes as UTF-8 on every platform; a plain
// std::string would be taken in the platform's own narrow encoding, which on Windows need not be
// UTF-8.
std::filesystem::path FsPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The callers ask for 7 decimals of a degree, a step of about 1 cm at the equator, so rounding the
// bounds does not visibly shift them.
std::string Number(double value, int decimals) {
    std::string out;
    AppendFixed(out, value, decimals);
    return out;
}

// The order west, south, east, north is the one in which both the page's bounds and the MBTiles
// bounds text list them.
struct Degrees {
    double west;
    double south;
    double east;
    double north;
};

// Two corners are enough: in Mercator the longitude depends on x alone and the latitude on y
// alone, so the edges of the box stay edges in degrees.
Degrees DegreesOf(const MercatorBounds& b) {
    return {MercatorLongitude(b.west), MercatorLatitude(b.south), MercatorLongitude(b.east), MercatorLatitude(b.north)};
}

// A hidden name beside `path` for what is made before it takes the name: unique per run.
std::string HiddenBeside(const std::string& path, const char* suffix, int attempt) {
    // The process id and the clock are mixed so that two runs at once get different names, and
    // `attempt` is added so that a retry differs even if the clock has not moved on. The name
    // stays in the destination's own folder, so the later rename does not have to cross file
    // systems.
    const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return FolderOf(path) + "." + BaseName(path) + "." +
           FormatInt(static_cast<std::int64_t>((CurrentProcessId() << 20) ^ now) + attempt) + suffix;
}

// Tells a zoom folder by its name: "12" passes, while "-1", "12a" and the empty name do not.
bool AllDigits(const std::string& name) {
    return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

std::string MapPageHtml(const PyramidFacts& facts, TerrainEncoding encoding) {
    const Degrees d = DegreesOf(facts.bounds);
    const std::string bounds = "[" + Number(d.west, 7) + ", " + Number(d.south, 7) + ", " + Number(d.east, 7) + ", " +
                               Number(d.north, 7) + "]";
    // MapLibre decodes mapbox and terrarium itself. Its 'custom' decoding is linear, and gsi's
    // rule is not (the elevations below 0 m count down from 2^24), so the page turns each gsi
    // tile into terrarium's colours as it is loaded, through a protocol of its own
    const bool gsi = encoding == TerrainEncoding::Gsi;
    // A gsi pyramid is declared as terrarium, since that is what the tiles are by the time the map
    // decodes them; the other encodings go under their own name.
    const std::string decoding = std::string("encoding: '") + (gsi ? "terrarium" : TerrainEncodingName(encoding)) + "'";
    // The prefix sends gsi tile addresses through the protocol, which cuts it off again before
    // fetching; an empty prefix leaves the addresses plain. As an example, 12.34 m is stored as
    // 1234, v becomes 32780.34, and the colours 128, 12, 87 decode to 12 + 87/256, about 12.34 m.
    // Below zero, -1 m is stored as 16777116, v is 32767, and the colours are 127, 255, 0.
    const std::string protocol = !gsi ? std::string("const tilePrefix = '';\n") : R"(const tilePrefix = 'gsi://';
// a gsi tile's colours hold the elevation as a signed 24-bit count of centimetres (no data:
// 128, 0, 0); they become terrarium's, whose step of 1/256 m is finer than the centimetre
maplibregl.addProtocol('gsi', async (params, abortController) => {
    const response = await fetch(params.url.slice(tilePrefix.length), { signal: abortController.signal });
    if (!response.ok) throw new Error(`${params.url}: ${response.status} ${response.statusText}`);
    const bitmap = await createImageBitmap(await response.blob(),
                                           { premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d', { willReadFrequently: true });
    context.drawImage(bitmap, 0, 0);
    const image = context.getImageData(0, 0, bitmap.width, bitmap.height);
    const p = image.data;
    for (let i = 0; i < p.length; i += 4) {
        const x = p[i] * 65536 + p[i + 1] * 256 + p[i + 2];
        // no data, which is terrarium's 0 m as it stands
        if (x === 8388608) continue;
        const v = (x < 8388608 ? x : x - 16777216) / 100 + 32768;
        const whole = Math.floor(v);
        p[i] = whole >> 8;
        p[i + 1] = whole & 255;
        p[i + 2] = Math.floor((v - whole) * 256);
        p[i + 3] = 255;
    }
    context.putImageData(image, 0, 0);
    return { data: await createImageBitmap(canvas) };
});
)";
    std::string page = R"(<!DOCTYPE html>
<html lang="ja">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>quorlin2 terrain</title>
<link rel="stylesheet" href="maplibre-gl.css">
<style>html, body, #map { margin: 0; width: 100%; height: 100%; }</style>
</head>
<body>
<div id="map"></div>
<script type="module">
import * as maplibregl from './maplibre-gl.mjs';

// the tiles lie beside this page: {z}/{x}/{y}.png relative to its own address
const here = location.href.replace(/[?#].*$/, '').replace(/[^/]*$/, '');
@PROTOCOL@const dem = {
    type: 'raster-dem',
    tiles: [tilePrefix + here + '{z}/{x}/{y}.png'],
    tileSize: 256,
    minzoom: @MINZOOM@,
    maxzoom: @MAXZOOM@,
    bounds: @BOUNDS@,
    @DECODING@
};
const bounds = @BOUNDS@;
const map = new maplibregl.Map({
    container: 'map',
    style: {
        version: 8,
        sources: { terrain: dem, hillshade: dem },
        layers: [
            { id: 'background', type: 'background', paint: { 'background-color': '#e8ecef' } },
            { id: 'hillshade', type: 'hillshade', source: 'hillshade',
              paint: { 'hillshade-shadow-color': '#3d3a33', 'hillshade-exaggeration': 0.6 } }
        ],
        terrain: { source: 'terrain', exaggeration: 1 }
    },
    bounds: [[bounds[0], bounds[1]], [bounds[2], bounds[3]]],
    fitBoundsOptions: { padding: 20 },
    pitch: 60,
    maxPitch: 85,
    attributionControl: false
});
map.addControl(new maplibregl.NavigationControl({ visualizePitch: true }));
map.addControl(new maplibregl.TerrainControl({ source: 'terrain', exaggeration: 1 }));
window.map = map;
</script>
</body>
</html>
)";
    // Replaces every occurrence, as @BOUNDS@ stands in the page twice. The search goes on after
    // the inserted value, so a value that held its own key could not loop for ever.
    const auto replace = [&page](const std::string& key, const std::string& value) {
        for (std::size_t at = page.find(key); at != std::string::npos; at = page.find(key, at + value.size())) {
            page.replace(at, key.size(), value);
        }
    };
    replace("@MINZOOM@", FormatInt(facts.minZoom));
    replace("@MAXZOOM@", FormatInt(facts.maxZoom));
    replace("@BOUNDS@", bounds);
    replace("@DECODING@", decoding);
    // Put in last, so no other key is searched for inside the script. Both forms of the text end
    // in a line break, which puts the `const dem` that follows the key on a line of its own.
    replace("@PROTOCOL@", protocol);
    return page;
}

std::string PyramidFolderProblem(const std::string& dir) {
    std::error_code ec;
    const std::filesystem::path path = FsPath(dir);
    // A path that does not exist yet is no problem, since the commit's rename brings the folder
    // into being.
    if (!std::filesystem::exists(path, ec)) return {};
    if (!std::filesystem::is_directory(path, ec)) return Tr("it is a file, not a folder");
    for (const auto& entry : std::filesystem::directory_iterator(path, ec)) {
        const std::u8string u8 = entry.path().filename().u8string();
        const std::string name(u8.begin(), u8.end());
        // Only the top level is looked at: what lies inside a numbered folder is not examined, and
        // it goes with the rest when the pyramid is replaced. A plain file named "12" does not
        // count as ours.
        bool ours = name == "index.html" || (entry.is_directory(ec) && AllDigits(name));
        for (const char* file : kMapLibreFiles) ours = ours || name == file;
        if (!ours) {
            return Format(Tr("it holds {0}, which is no part of a tile pyramid; a pyramid replaces the whole folder, "
                             "so give a new or an empty folder"),
                          name);
        }
    }
    return {};
}

// A folder that was never committed goes with its object; after a successful Commit temp_ is empty
// and nothing is removed.
TileFolder::~TileFolder() { Abandon(); }

Status TileFolder::Create(const std::string& dir) {
    Abandon();
    // Trailing separators are dropped next, so that the hidden name is built from the last part of
    // the path; a path that is one separator alone is kept.
    dir_ = dir;
    while (!dir_.empty() && IsSeparator(dir_.back()) && dir_.size() > 1) dir_.pop_back();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = HiddenBeside(dir_, ".tiles", attempt);
        // listed before it is made, once: an interruption removes it with every tile in it
        const int token = ListTemporaryTree(candidate);
        std::error_code ec;
        // False without an error means that a directory of this name already exists. It belongs to
        // someone else, so it is taken off the cleanup list and the next attempt tries another
        // name; a real error ends the loop at once.
        if (std::filesystem::create_directory(FsPath(candidate), ec)) {
            temp_ = WithTrailingSeparator(candidate);
            listed_ = token;
            return Status::Success();
        }
        UnlistTemporaryFile(token);
        if (ec) return Status::Failure(Format(Tr("cannot make a scratch folder beside {0}: {1}"), dir, ec.message()));
    }
    return Status::Failure(Format(Tr("cannot make a scratch folder beside {0}"), dir));
}

// Under mutex_, inside a TemporaryWrite.
Status TileFolder::MakeFolder(const std::string& path) {
    // Remembering the folders made spares a file system call for each further tile of a column.
    // The parent has to exist already, which is why Put asks for the zoom folder before the
    // column.
    if (folders_.count(path) != 0) return Status::Success();
    std::error_code ec;
    std::filesystem::create_directory(FsPath(path), ec);
    if (ec) return Status::Failure(Format(Tr("cannot make the folder {0}: {1}"), path, ec.message()));
    folders_.insert(path);
    return Status::Success();
}

// Inside a TemporaryWrite.
Status TileFolder::WriteFile(const std::string& path, std::string_view bytes) {
    int error = 0;
    FileHandle file = CreateExclusive(path, error);
    // Close is checked as well as fwrite, because buffered bytes may reach the disk only then, and
    // a full disk would otherwise pass unnoticed.
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() || !file.Close()) {
        return Status::Failure(Format(Tr("cannot write {0}"), path));
    }
    return Status::Success();
}

Status TileFolder::Put(std::int32_t zoom, std::int64_t x, std::int64_t y, std::string_view png) {
    // Zoom 3, x 6, y 2 becomes 3/6/2.png under temp_, the same layout the page asks for.
    const std::string column = temp_ + FormatInt(zoom) + "/" + FormatInt(x);
    const std::string path = column + "/" + FormatInt(y) + ".png";
    {
        // the write begins under the lock, so that no thread inside one waits for another
        std::lock_guard<std::mutex> lock(mutex_);
        // Declared after the lock, so it ends before the lock is released.
        const TemporaryWrite write;
        if (!write.Allowed()) return Status::Failure(Tr("not written, since the batch was interrupted"));
        if (Status s = MakeFolder(temp_ + FormatInt(zoom)); !s.ok()) return s;
        if (Status s = MakeFolder(column); !s.ok()) return s;
    }
    // The first permission ended with the block above, and an interruption may have come since, so
    // it is asked for again. The lock is no longer held here, which lets several threads write
    // their tiles side by side.
    const TemporaryWrite write;
    if (!write.Allowed()) return Status::Failure(Tr("not written, since the batch was interrupted"));
    return WriteFile(path, png);
}

// Needs a successful Create. When it fails before the final rename, temp_ and listed_ stay set, so
// that Abandon can still remove the hidden folder.
Status TileFolder::Commit(const PyramidFacts& facts, TerrainEncoding encoding, std::string& warning) {
    const std::string page = MapPageHtml(facts, encoding);
    std::string aside;  // an earlier pyramid, moved out of the way
    int asideListed = -1;
    {
        // the page and the library go into the hidden folder, which then takes the name, all
        // before an interruption's cleanup may sweep: it finds the folder whole, or gone
        const TemporaryWrite write;
        if (!write.Allowed()) return Status::Failure(Tr("not written, since the batch was interrupted"));
        if (Status s = WriteFile(temp_ + "index.html", page); !s.ok()) return s;
        const std::string library = ExecutableDirectory() + kMapLibreFolder + "/";
        for (const char* file : kMapLibreFiles) {
            std::error_code ec;
            std::filesystem::copy_file(FsPath(library + file), FsPath(temp_ + file), ec);
            // A library file that cannot be copied does not fail the commit, since the tiles are
            // usable without the page; the warning names the first such file and the others are
            // still tried.
            if (ec && warning.empty()) {
                warning = Format(Tr("the map page needs MapLibre GL JS, which this installation lacks ({0}); the "
                                    "tiles are whole"),
                                 library + file);
            }
        }
        // an earlier pyramid moves aside first, since a folder takes the place of an empty one alone
        std::error_code ec;
        const std::filesystem::path target = FsPath(dir_);
        if (std::filesystem::is_directory(target, ec) && !std::filesystem::is_empty(target, ec)) {
            for (int attempt = 0; attempt < 100 && aside.empty(); ++attempt) {
                const std::string candidate = HiddenBeside(dir_, ".old", attempt);
                if (!std::filesystem::exists(FsPath(candidate), ec)) aside = candidate;
            }
            std::filesystem::rename(target, FsPath(aside), ec);
            if (ec) return Status::Failure(Format(Tr("cannot replace {0}: {1}"), dir_, ec.message()));
        }
        // The trailing separator, there for joining names in Put, is taken off so that the rename
        // names the folder itself.
        std::string temp = temp_;
        temp.pop_back();
        std::filesystem::rename(FsPath(temp), target, ec);
        if (ec) {
            // The text is kept before the next rename overwrites `ec`. That rename tries to put
            // the earlier pyramid back under its name, so that a failed commit need not cost the
            // user the old tiles.
            const std::string reason = ec.message();
            if (!aside.empty()) std::filesystem::rename(FsPath(aside), target, ec);
            return Status::Failure(Format(Tr("cannot replace {0}: {1}"), dir_, reason));
        }
        // The folder now has its final name, so this object and the interruption's cleanup both
        // let go of it; otherwise a later Abandon would still act on the hidden name.
        temp_.clear();
        UnlistTemporaryFile(listed_);
        listed_ = -1;
        // out of sight now, it goes even if an interruption comes while it is removed
        if (!aside.empty()) asideListed = ListTemporaryTree(aside);
    }
    // Done outside the TemporaryWrite, as deleting many tiles may take long. An error here is
    // ignored: the new pyramid is already in place.
    if (!aside.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(FsPath(aside), ec);
        UnlistTemporaryFile(asideListed);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    folders_.clear();
    return Status::Success();
}

// May be called again and again: with temp_ empty no folder is removed. The folder is deleted
// before it is unlisted, so an interruption during the deletion still finds it on the list.
void TileFolder::Abandon() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!temp_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(FsPath(temp_), ec);
        temp_.clear();
    }
    UnlistTemporaryFile(listed_);
    listed_ = -1;
    folders_.clear();
}

MBTilesFile::~MBTilesFile() { Abandon(); }

Status MBTilesFile::Run(const char* sql) {
    char* error = nullptr;
    // SQLite allocates the message, so it is copied into `said` before it is freed; when there is
    // none, the connection's last error serves instead.
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string said = error != nullptr ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        return Status::Failure(Format(Tr("cannot write {0}: {1}"), path_, said));
    }
    return Status::Success();
}

Status MBTilesFile::Create(const std::string& path) {
    Abandon();
    path_ = path;
    if (Status s = out_.Create(path); !s.ok()) return s;
    // Opened without SQLITE_OPEN_CREATE, so the file must already exist once out_.Create has
    // succeeded; SQLite takes an empty file as an empty database.
    if (sqlite3_open_v2(out_.TempPath().c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) !=
        SQLITE_OK) {
        // SQLite usually gives a handle even when opening fails, and the reason is read from it
        // before Abandon closes it.
        const std::string said = db_ != nullptr ? sqlite3_errmsg(db_) : "";
        Abandon();
        return Status::Failure(Format(Tr("cannot write {0}: {1}"), path, said));
    }
    // no journal beside the file, which is itself the temporary one until the commit
    for (const char* sql :
         {"PRAGMA journal_mode=OFF", "PRAGMA synchronous=OFF", "PRAGMA page_size=4096",
          "CREATE TABLE metadata (name TEXT, value TEXT)",
          "CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, tile_data BLOB)", "BEGIN"}) {
        // The order matters: the page size has to be set before the first table is written, and
        // BEGIN comes last so that all the tiles fall into one transaction, which stays open until
        // Commit instead of ending at each insert.
        if (Status s = Run(sql); !s.ok()) {
            Abandon();
            return s;
        }
    }
    // Prepared after the tables are made, since SQLite looks up the table while compiling. Each
    // Put uses this one statement again.
    if (sqlite3_prepare_v2(db_, "INSERT INTO tiles VALUES (?, ?, ?, ?)", -1, &insert_, nullptr) != SQLITE_OK) {
        const std::string said = sqlite3_errmsg(db_);
        Abandon();
        return Status::Failure(Format(Tr("cannot write {0}: {1}"), path, said));
    }
    return Status::Success();
}

Status MBTilesFile::Put(std::int32_t zoom, std::int64_t x, std::int64_t y, std::string_view png) {
    // Held for the whole insert, because the threads share one statement and its bindings; without
    // it one tile's number could be stored with another's image.
    std::lock_guard<std::mutex> lock(mutex_);
    // rows count from the south in MBTiles
    const std::int64_t row = (std::int64_t{1} << zoom) - 1 - y;
    // At zoom 3 there are 8 rows, so y 2 from the north is stored as row 8 - 1 - 2 = 5.
    sqlite3_bind_int(insert_, 1, zoom);
    sqlite3_bind_int64(insert_, 2, x);
    sqlite3_bind_int64(insert_, 3, row);
    // SQLITE_STATIC makes no copy, so `png` has to live until the bindings are cleared below,
    // which happens before this method returns.
    sqlite3_bind_blob(insert_, 4, png.data(), static_cast<int>(png.size()), SQLITE_STATIC);
    const int stepped = sqlite3_step(insert_);
    // The statement is reset whether the step worked or not, as it cannot be bound anew before
    // that; the result is kept in `stepped` and tested afterwards.
    sqlite3_reset(insert_);
    sqlite3_clear_bindings(insert_);
    if (stepped != SQLITE_DONE) return Status::Failure(Format(Tr("cannot write {0}: {1}"), path_, sqlite3_errmsg(db_)));
    return Status::Success();
}

Status MBTilesFile::Commit(const PyramidFacts& facts, TerrainEncoding encoding) {
    const Degrees d = DegreesOf(facts.bounds);
    const std::string name = BaseName(path_);
    // The name is the file's without its last extension: "a.b.mbtiles" gives "a.b", and a name
    // with no dot is kept whole. The centre is the middle of the bounds in degrees, so west 139
    // and east 140 give 139.5, followed by the largest zoom.
    const std::vector<std::pair<std::string, std::string>> metadata = {
        {"name", name.substr(0, name.rfind('.'))},
        {"format", "png"},
        {"type", "baselayer"},
        {"version", "1"},
        {"description", std::string("elevation tiles, ") + TerrainEncodingName(encoding) + " encoding"},
        {"encoding", TerrainEncodingName(encoding)},
        {"minzoom", FormatInt(facts.minZoom)},
        {"maxzoom", FormatInt(facts.maxZoom)},
        {"bounds", Number(d.west, 7) + "," + Number(d.south, 7) + "," + Number(d.east, 7) + "," + Number(d.north, 7)},
        {"center",
         Number((d.west + d.east) / 2, 7) + "," + Number((d.south + d.north) / 2, 7) + "," + FormatInt(facts.maxZoom)},
    };
    sqlite3_stmt* put = nullptr;
    if (sqlite3_prepare_v2(db_, "INSERT INTO metadata VALUES (?, ?)", -1, &put, nullptr) != SQLITE_OK) {
        return Status::Failure(Format(Tr("cannot write {0}: {1}"), path_, sqlite3_errmsg(db_)));
    }
    bool stored = true;
    for (const auto& [key, value] : metadata) {
        sqlite3_bind_text(put, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(put, 2, value.c_str(), -1, SQLITE_TRANSIENT);
        // Once a row has failed, `stored` stays false and the remaining rows are no longer
        // stepped, so one test after the loop covers them all.
        stored = stored && sqlite3_step(put) == SQLITE_DONE;
        sqlite3_reset(put);
    }
    sqlite3_finalize(put);
    if (!stored) return Status::Failure(Format(Tr("cannot write {0}: {1}"), path_, sqlite3_errmsg(db_)));
    // Built once after all the inserts, which is cheaper than keeping it up to date for each tile.
    // Being unique, it also makes the commit fail if a tile was put twice.
    if (Status s = Run("CREATE UNIQUE INDEX tile_index ON tiles (zoom_level, tile_column, tile_row)"); !s.ok()) {
        return s;
    }
    if (Status s = Run("COMMIT"); !s.ok()) return s;
    // The insert statement has to go first, since sqlite3_close refuses a connection that still
    // has statements. If closing fails, db_ stays set and Abandon tries again.
    sqlite3_finalize(insert_);
    insert_ = nullptr;
    if (sqlite3_close(db_) != SQLITE_OK) return Status::Failure(Format(Tr("cannot write {0}"), path_));
    db_ = nullptr;
    // The file takes its final name only after the transaction is committed and the connection
    // closed, so nothing is still to be written to it.
    return out_.Commit();
}

// Both pointers are set to null, so a second call does nothing; the statement goes before the
// connection it belongs to.
void MBTilesFile::Close() {
    if (insert_ != nullptr) sqlite3_finalize(insert_);
    insert_ = nullptr;
    if (db_ != nullptr) sqlite3_close(db_);
    db_ = nullptr;
}

void MBTilesFile::Abandon() {
    // The connection is closed before the temporary file is given up, as Windows does not normally
    // delete a file that is still open.
    Close();
    out_.Abandon();
}

}  // namespace quorlin
