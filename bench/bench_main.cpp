// quorlin2-bench: how close the conversion comes to the cost of merely reading the input and
// writing the CSV's bytes, what a zone costs on top of "BL", how a batch scales over the cores,
// what reading the batch out of a ZIP archive costs, and the command line's peak resident
// memory. Prints a summary of medians at the end.

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <zip.h>

#include "bench/tile_generator.h"
#include "common/executable_path.h"
#include "common/number_text.h"
#include "convert/output_naming.h"
#include "convert/converter.h"
#include "convert/output_file.h"
#include "demxml/line_reader.h"

extern char** environ;

namespace quorlin::bench {
namespace {

constexpr std::size_t kReadBlock = 256 * 1024;  // the line reader's buffer
constexpr std::size_t kWriteBlock = 64 * 1024;  // the walk hands the CSV over in such blocks
constexpr int kBatchFiles = 32;

struct Tile {
    std::string name;
    TileShape shape;
    std::string path;
    TileFacts facts;
    std::uint64_t csvBytes = 0;  // of the "BL" CSV
    std::uint64_t cellsWritten = 0;
};

struct Settings {
    std::string dataDir = "bench-data";
    std::string cli = QUORLIN_CLI;
    std::string ini;
    int repetitions = 5;
};

// Reads the input once through a buffer of the line reader's size and writes csvBytes bytes
// in the walk's blocks through the same kind of output file: the floor for any conversion.
Status ReadAndWrite(const std::string& input, const std::string& output, std::uint64_t csvBytes) {
    std::FILE* in = std::fopen(input.c_str(), "rb");
    if (in == nullptr) return Status::Failure("cannot open " + input);
    const std::unique_ptr<char[]> buffer(new char[kReadBlock]);
    std::uint64_t sum = 0;
    for (;;) {
        const std::size_t got = std::fread(buffer.get(), 1, kReadBlock, in);
        if (got == 0) break;
        sum += static_cast<unsigned char>(buffer[got - 1]);
    }
    std::fclose(in);
    benchmark::DoNotOptimize(sum);

    AtomicOutputFile out;
    if (Status s = out.Create(output); !s.ok()) return s;
    const std::string block(kWriteBlock, '7');
    for (std::uint64_t left = csvBytes; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
        if (Status s = out.Write(std::string_view(block).substr(0, n)); !s.ok()) return s;
        left -= n;
    }
    return out.Commit();
}

// Removes the files a measurement is about to write and writes every dirty page of their file
// system to the disk, outside the measured time: each measurement then starts from the same
// state and pays only for its own writes, not for the write-back of the one before it.
void SyncFolder(const std::string& folder);

void Settle(const std::vector<std::string>& outputs, const std::string& folder) {
    for (const std::string& path : outputs) std::remove(path.c_str());
    SyncFolder(folder);
}

// Writes every dirty page of the folder's file system to the disk.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
#ifdef __linux__
        ::syncfs(fd);
#else
        ::sync();
#endif
        ::close(fd);
    }
}

// job(i) for i = 0 .. count - 1, side by side on `threads` threads; the last failure, if any.
template <typename Job>
Status RunOnThreads(std::size_t count, unsigned threads, const Job& job) {
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    Status failure = Status::Success();
    auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            Status s = job(i);
            if (!s.ok()) {
                const std::lock_guard<std::mutex> lock(mutex);
                failure = std::move(s);
            }
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
    for (std::thread& t : pool) t.join();
    return failure;
}

// Reads and writes like ReadAndWrite for several files at once, on `threads` threads.
Status ReadAndWriteAll(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
                       std::uint64_t csvBytes, unsigned threads) {
    return RunOnThreads(inputs.size(), threads,
                        [&](std::size_t i) { return ReadAndWrite(inputs[i], outputs[i], csvBytes); });
}

// The conversion alone, without the file system: `count` walks of one tile held in memory,
// side by side on `threads` threads, each into a sink that only counts. What the cores give
// for the pure computation of a batch.
class CountingSink final : public CsvSink {
public:
    Status Write(std::string_view bytes) override {
        bytes_ += bytes.size();
        return Status::Success();
    }
    std::uint64_t bytes_ = 0;
};

std::string ReadWholeFile(const std::string& path) {
    std::string text;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[1 << 16];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, got);
        std::fclose(file);
    }
    return text;
}

Status WalkInMemory(const std::string& text, int count, unsigned threads) {
    return RunOnThreads(static_cast<std::size_t>(count), threads, [&](std::size_t) {
        DemInputFile input;
        input.OpenText(text);
        ConversionPlan plan;
        Status s = PlanConversion(input, "", 0, plan);
        CountingSink sink;
        std::uint64_t cells = 0;
        if (s.ok()) s = WalkGrid(input, plan, 0, sink, cells);
        return s;
    });
}

// A ZIP archive (deflated, as the download service packs them) of the given files, each under
// its own file name.
Status WriteZip(const std::string& path, const std::vector<std::string>& files) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) return Status::Failure("cannot create " + path);
    for (const std::string& file : files) {
        zip_source_t* source = zip_source_file(archive, file.c_str(), 0, -1);
        const std::string name = std::filesystem::path(file).filename().string();
        if (source == nullptr || zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return Status::Failure("cannot add " + file + " to " + path);
        }
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        return Status::Failure("cannot write " + path);
    }
    return Status::Success();
}

struct ChildRun {
    int exitStatus = -1;
    long peakKiB = 0;
    std::string error;
};

// The peak resident memory of a running process's own address space ("VmHWM"), in KiB; 0
// when the system does not tell.
long ReadPeakKiB(pid_t pid) {
    std::FILE* status = std::fopen(("/proc/" + FormatInt(pid) + "/status").c_str(), "r");
    if (status == nullptr) return 0;
    char line[256];
    long kib = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) {
            kib = ParseLeadingInt(line + 6);
            break;
        }
    }
    std::fclose(status);
    return kib;
}

// Runs a program with its output thrown away. With watchMemory, the peak resident memory is
// read while it runs: the peak that wait4 reports would also count the pages of this
// (larger) process that the child shared until its exec.
ChildRun RunChild(const std::vector<std::string>& args, bool watchMemory = false) {
    ChildRun run;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        run.error = "cannot start " + args[0] + ": " + std::strerror(spawned);
        return run;
    }
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(pid, &status, watchMemory ? WNOHANG : 0, &usage);
        if (done < 0) {
            run.error = std::string("wait4: ") + std::strerror(errno);
            return run;
        }
        if (done == pid) break;
        // the address space of the program itself, after its exec
        run.peakKiB = std::max(run.peakKiB, ReadPeakKiB(pid));
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (!watchMemory) run.peakKiB = usage.ru_maxrss;  // KiB on Linux
    if (run.exitStatus != 0) run.error = args[0] + " exited with status " + FormatInt(run.exitStatus);
    return run;
}

// A run of quorlin2-cli with `args`, timed from start to exit, its CSVs removed between runs;
// `bytes`: the input it reads each time.
benchmark::internal::Benchmark* RegisterCliRun(const std::string& name, std::vector<std::string> args,
                                               std::vector<std::string> csvs, std::string folder, std::uint64_t bytes) {
    return benchmark::RegisterBenchmark(name.c_str(), [args = std::move(args), csvs = std::move(csvs),
                                                       folder = std::move(folder), bytes](benchmark::State& state) {
        for (auto _ : state) {
            state.PauseTiming();
            Settle(csvs, folder);
            state.ResumeTiming();
            const ChildRun run = RunChild(args);
            if (!run.error.empty()) {
                state.SkipWithError(run.error.c_str());
                break;
            }
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    });
}

// Keeps the median of every benchmark's repetitions, by name, for the summary.
class MedianReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                errors[run.run_name.function_name] = run.error_message;
            } else if ((run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") ||
                       (run.run_type == Run::RT_Iteration && run.repetitions <= 1)) {
                // every benchmark reports milliseconds of wall-clock time; a single repetition
                // has no median and stands for itself
                medianMs[run.run_name.function_name] = run.GetAdjustedRealTime();
                medianCpuMs[run.run_name.function_name] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medianMs;
    std::map<std::string, double> medianCpuMs;  // of this process alone, kernel time included
    std::map<std::string, std::string> errors;
};

std::string Fixed(double value, int decimals) {
    std::string out;
    AppendFixed(out, value, decimals);
    return out;
}

std::string Mebibytes(double bytes) { return Fixed(bytes / (1024.0 * 1024.0), 1) + " MiB"; }

// The tiles that --write-tiles writes, by name: every encoding, datum, scan order and start
// point the converter reads, in the sizes of the real 5 m, 10 m and 1 m tiles, a large one, a
// tiny one and, only when named, a huge one of about 800 MB and a 5 m tile as most of a bulk
// download's are (the usual scan order and start point), which bench/archives.sh packs.
struct NamedShape {
    const char* name;
    TileShape shape;
    bool onlyWhenNamed;
};

std::vector<NamedShape> TileCatalog() {
    auto with = [](TileShape shape, auto change) {
        change(shape);
        return shape;
    };
    const TileShape tenMetre{1125, 750, "35.666666667 139.625", "35.75 139.75", "53394500", 7};
    const TileShape fiveMetre = with(TileShape{225, 150, "35.25 138.5", "35.258333333 138.5125", "52387400", 3},
                                     [](TileShape& t) { t.type = "5mメッシュ（標高）"; });
    return {
        {"gml-10m", tenMetre, false},
        {"gml-large", TileShape{3000, 2000, "35.5 139.5", "35.666666667 139.75", "53393500", 11}, false},
        {"gml-5m-start",
         with(fiveMetre,
              [](TileShape& t) {
                  t.startX = 37;
                  t.startY = 12;
              }),
         false},
        {"gml-5m-tokyo-xy",
         with(fiveMetre,
              [](TileShape& t) {
                  t.jgd = false;
                  t.xOrder = "-x";
                  t.yOrder = "+y";
                  t.seed = 5;
              }),
         false},
        {"gml-1m-tokyo",
         with(TileShape{1000, 750, "26.2 127.6", "26.203125 127.604166667", "39272500", 13},
              [](TileShape& t) {
                  t.jgd = false;
                  t.yOrder = "+y";
                  t.type = "1mメッシュ（標高）";
              }),
         false},
        {"jps-5m-tokyo",
         with(fiveMetre,
              [](TileShape& t) {
                  t.jps = true;
                  t.jgd = false;
                  t.seed = 17;
              }),
         false},
        {"jps-10m-jgd",
         with(TileShape{1125, 750, "43.0 141.25", "43.083333333 141.375", "64414000", 19},
              [](TileShape& t) {
                  t.jps = true;
                  t.xOrder = "-x";
                  t.yOrder = "+y";
                  t.startX = 5;
                  t.startY = 3;
              }),
         false},
        {"gml-tiny", TileShape{4, 3, "33.0 129.5", "33.000025 129.5000625", "49290000", 23}, false},
        {"gml-huge", TileShape{8000, 5500, "35.0 139.0", "35.333333333 139.5", "53390000", 29}, true},
        {"gml-5m", with(fiveMetre, [](TileShape& t) { t.seed = 31; }), true},
    };
}

// Writes the named tiles of the catalog (all but the huge one when none is named) into folder,
// one "NAME.xml" each, and prints each path written.
int WriteTiles(const std::string& request) {
    const std::size_t comma = request.find(',');
    const std::string folder = request.substr(0, comma);
    std::vector<std::string> names;
    for (std::size_t at = comma; at != std::string::npos && at < request.size();) {
        const std::size_t next = request.find(',', at + 1);
        names.push_back(request.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
        at = next;
    }
    const std::vector<NamedShape> catalog = TileCatalog();
    for (const std::string& name : names) {
        if (std::none_of(catalog.begin(), catalog.end(), [&](const NamedShape& t) { return name == t.name; })) {
            std::fprintf(stderr, "quorlin2-bench: no tile named %s\n", name.c_str());
            return 2;
        }
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "quorlin2-bench: cannot make %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    for (const NamedShape& tile : catalog) {
        const bool named = std::find(names.begin(), names.end(), tile.name) != names.end();
        if (names.empty() ? tile.onlyWhenNamed : !named) continue;
        const std::string path = folder + "/" + tile.name + ".xml";
        TileFacts facts;
        if (Status s = WriteTile(path, tile.shape, facts); !s.ok()) {
            std::fprintf(stderr, "quorlin2-bench: %s\n", s.reason().c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}

}  // namespace
}  // namespace quorlin::bench

int main(int argc, char** argv) {
    using namespace quorlin;
    using namespace quorlin::bench;
    // repetitions of the different benchmarks interleaved, so that a change in the machine's
    // load during the run touches all of them alike (an explicit flag still decides)
    std::vector<char*> arguments(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    bool interleaveGiven = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]).rfind("--benchmark_enable_random_interleaving", 0) == 0) interleaveGiven = true;
    }
    if (!interleaveGiven) arguments.insert(arguments.begin() + 1, interleave.data());
    argc = static_cast<int>(arguments.size());
    argv = arguments.data();
    benchmark::Initialize(&argc, argv);
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--data=", 0) == 0) {
            settings.dataDir = arg.substr(7);
        } else if (arg.rfind("--reps=", 0) == 0) {
            settings.repetitions = std::max(1, ParseLeadingInt(arg.substr(7)));
        } else if (arg.rfind("--cli=", 0) == 0) {
            settings.cli = arg.substr(6);
        } else if (arg.rfind("--ini=", 0) == 0) {
            settings.ini = arg.substr(6);
        } else if (arg.rfind("--write-tiles=", 0) == 0) {
            // only writes generated tiles, as bench/compare.sh and bench/figures.sh use them
            return WriteTiles(arg.substr(14));
        } else {
            std::fprintf(stderr,
                         "usage: quorlin2-bench [--data=DIR] [--reps=N] [--cli=PATH] [--ini=PATH] [benchmark flags]\n"
                         "       quorlin2-bench --write-tiles=DIR[,NAME...]  (only write generated tiles)\n");
            return 2;
        }
    }
    if (settings.ini.empty()) settings.ini = DefaultSettingsPath();
    std::filesystem::create_directories(settings.dataDir + "/batch");
    const std::string dir = settings.dataDir + "/";

    // a 10 m tile (mesh 5339-45, inside zone 9) and a large one of 3000 x 2000 cells
    std::vector<Tile> tiles(2);
    tiles[0].name = "10m";
    tiles[0].shape = TileShape{1125, 750, "35.666666667 139.625", "35.75 139.75", "53394500", 7};
    tiles[1].name = "large";
    tiles[1].shape = TileShape{3000, 2000, "35.5 139.5", "35.666666667 139.75", "53393500", 11};
    for (Tile& tile : tiles) {
        tile.path = dir + "tile-" + tile.name + ".xml";
        if (Status s = WriteTile(tile.path, tile.shape, tile.facts); !s.ok()) {
            std::fprintf(stderr, "quorlin2-bench: %s\n", s.reason().c_str());
            return 1;
        }
        const ConversionResult r = ConvertDemFile(tile.path, dir + "tile-" + tile.name + ".csv", "", 0, 0);
        if (!r.ok()) {
            std::fprintf(stderr, "quorlin2-bench: %s: %s\n", tile.path.c_str(), r.reason().c_str());
            return 1;
        }
        tile.cellsWritten = r->cellsWritten;
        tile.csvBytes = std::filesystem::file_size(dir + "tile-" + tile.name + ".csv");
    }
    std::vector<std::string> batch;
    for (int i = 0; i < kBatchFiles; ++i) {
        std::string path = dir + "batch/tile" + (i < 10 ? "0" : "") + FormatInt(i) + ".xml";
        std::filesystem::copy_file(tiles[0].path, path, std::filesystem::copy_options::overwrite_existing);
        batch.push_back(std::move(path));
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned jobs = std::min(cores, 8u);

    // every benchmark: wall-clock milliseconds, medians of several repetitions
    auto configure = [&settings](benchmark::internal::Benchmark* b, bool once = false) {
        b->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MeasureProcessCPUTime()
            ->Repetitions(settings.repetitions)
            ->ReportAggregatesOnly(true);
        if (once) {
            b->Iterations(1);
        } else {
            b->MinTime(0.2);
        }
    };
    // "cache": the CSV reaches the page cache, as when a conversion returns; "disk": the
    // measured time also covers writing it to the disk
    for (const bool toDisk : {false, true}) {
        const std::string regime = toDisk ? "/disk" : "/cache";
        for (const Tile& tile : tiles) {
            const Tile* t = &tile;
            const std::string out = dir + "out-" + tile.name + ".csv";
            auto setRates = [t](benchmark::State& state) {
                state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t->facts.bytes));
                state.counters["cells/s"] = benchmark::Counter(static_cast<double>(t->facts.cells),
                                                               benchmark::Counter::kIsIterationInvariantRate);
            };
            configure(benchmark::RegisterBenchmark(
                ("a_io_floor/" + tile.name + regime).c_str(), [t, out, dir, toDisk, setRates](benchmark::State& state) {
                    for (auto _ : state) {
                        state.PauseTiming();
                        Settle({out}, dir);
                        state.ResumeTiming();
                        if (Status s = ReadAndWrite(t->path, out, t->csvBytes); !s.ok()) {
                            state.SkipWithError(s.reason().c_str());
                            break;
                        }
                        if (toDisk) SyncFolder(dir);
                    }
                    setRates(state);
                }));
            // as quorlin2-cli converts a lone file: with a thread per core; and, for comparison,
            // on one thread
            for (const unsigned threads : {cores, 1u}) {
                if (threads == 1 && toDisk) continue;
                for (const std::int32_t zone : {0, 9}) {
                    const std::string name = std::string(zone == 0 ? "b_convert_bl" : "c_convert_zone9") +
                                             (threads == 1 ? "_1thread/" : "/") + tile.name + regime;
                    const std::string ini = settings.ini;
                    configure(benchmark::RegisterBenchmark(
                        name.c_str(), [t, out, dir, ini, zone, toDisk, setRates, threads](benchmark::State& state) {
                            for (auto _ : state) {
                                state.PauseTiming();
                                Settle({out}, dir);
                                state.ResumeTiming();
                                const ConversionResult r = ConvertDemFile(t->path, out, ini, zone, 0, threads);
                                if (!r.ok()) {
                                    state.SkipWithError(r.reason().c_str());
                                    break;
                                }
                                if (toDisk) SyncFolder(dir);
                            }
                            setRates(state);
                        }));
                }
            }
        }
    }
    std::vector<std::string> batchCsv;
    for (const std::string& path : batch) batchCsv.push_back(OutputPathFor(path));
    const std::string batchDir = dir + "batch";
    // the same tiles in one archive, converted into a folder of their own
    const std::string batchZip = dir + "batch.zip";
    if (Status s = WriteZip(batchZip, batch); !s.ok()) {
        std::fprintf(stderr, "quorlin2-bench: %s\n", s.reason().c_str());
        return 1;
    }
    const std::string zipDir = dir + "zip-out";
    std::filesystem::create_directories(zipDir);
    std::vector<std::string> zipCsv;
    for (const std::string& path : batch) zipCsv.push_back(zipDir + "/" + OutputLabelFor(path) + ".csv");
    for (const unsigned j : {1u, jobs}) {
        const Tile* t = &tiles[0];
        // what the storage itself gives for the same reads and writes on j threads
        configure(benchmark::RegisterBenchmark(("d_io_floor_batch/j" + FormatInt(j)).c_str(),
                                               [batch, batchCsv, batchDir, t, j](benchmark::State& state) {
                                                   for (auto _ : state) {
                                                       state.PauseTiming();
                                                       Settle(batchCsv, batchDir);
                                                       state.ResumeTiming();
                                                       if (Status s = ReadAndWriteAll(batch, batchCsv, t->csvBytes, j);
                                                           !s.ok()) {
                                                           state.SkipWithError(s.reason().c_str());
                                                           break;
                                                       }
                                                   }
                                                   state.SetBytesProcessed(static_cast<std::int64_t>(
                                                       state.iterations() * t->facts.bytes * kBatchFiles));
                                               }),
                  true);
        // and the cores for the conversion alone
        const std::string tileText = ReadWholeFile(t->path);
        configure(benchmark::RegisterBenchmark(("d_cpu_floor_batch/j" + FormatInt(j)).c_str(),
                                               [tileText, j](benchmark::State& state) {
                                                   for (auto _ : state) {
                                                       if (Status s = WalkInMemory(tileText, kBatchFiles, j); !s.ok()) {
                                                           state.SkipWithError(s.reason().c_str());
                                                           break;
                                                       }
                                                   }
                                               }),
                  true);
        std::vector<std::string> args = {settings.cli, "-j", FormatInt(j)};
        args.insert(args.end(), batch.begin(), batch.end());
        configure(
            RegisterCliRun("d_cli_batch/j" + FormatInt(j), args, batchCsv, batchDir, t->facts.bytes * kBatchFiles),
            true);
    }

    {
        const std::vector<std::string> args = {settings.cli, "-j", "1", "--output-dir", zipDir, batchZip};
        const Tile* t = &tiles[0];
        configure(RegisterCliRun("e_cli_zip/j1", args, zipCsv, zipDir, t->facts.bytes * kBatchFiles), true);
    }

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // peak resident memory of the command line on one file of each size (the largest of three runs)
    std::map<std::string, long> peakKiB;
    std::map<std::string, std::string> peakErrors;
    for (const Tile& tile : tiles) {
        for (const char* zone : {"BL", "9"}) {
            const std::string key = tile.name + " " + zone;
            for (int run = 0; run < 3; ++run) {
                const ChildRun r = RunChild({settings.cli, "--zone", zone, tile.path}, true);
                if (!r.error.empty()) {
                    peakErrors[key] = r.error;
                    break;
                }
                peakKiB[key] = std::max(peakKiB[key], r.peakKiB);
            }
        }
    }

    const auto& ms = reporter.medianMs;
    const auto& cpu = reporter.medianCpuMs;
    auto have = [&ms](const std::string& name) { return ms.count(name) != 0; };
    auto verdict = [](bool ok) { return ok ? "met" : "MISSED"; };
    std::printf(
        "\nSummary: medians of %d repetitions of wall-clock time (in brackets: of this process's CPU\n"
        "time of all its threads, kernel time included); %u cores: b and c with %u threads, as\n"
        "quorlin2-cli converts a lone file; batch with -j %u\n",
        settings.repetitions, cores, cores, jobs);
    for (const Tile& tile : tiles) {
        std::printf("\n%s tile: %d x %d cells, %s in, %s of BL CSV (%llu cells written)\n", tile.name.c_str(),
                    tile.shape.columns, tile.shape.rows, Mebibytes(static_cast<double>(tile.facts.bytes)).c_str(),
                    Mebibytes(static_cast<double>(tile.csvBytes)).c_str(),
                    static_cast<unsigned long long>(tile.cellsWritten));
        const double mb = static_cast<double>(tile.facts.bytes) / 1e6;
        const double mcells = static_cast<double>(tile.facts.cells) / 1e6;
        for (const char* regime : {"/cache", "/disk"}) {
            const std::string a = "a_io_floor/" + tile.name + regime;
            const std::string b = "b_convert_bl/" + tile.name + regime;
            const std::string c = "c_convert_zone9/" + tile.name + regime;
            const std::string b1 = "b_convert_bl_1thread/" + tile.name + regime;
            const std::string c1 = "c_convert_zone9_1thread/" + tile.name + regime;
            std::vector<std::string> names = {a, b, c};
            if (have(b1)) names.push_back(b1);
            if (have(c1)) names.push_back(c1);
            for (const std::string& name : names) {
                if (!have(name)) {
                    const auto e = reporter.errors.find(name);
                    std::printf("  %-36s not measured: %s\n", name.c_str(),
                                e != reporter.errors.end() ? e->second.c_str() : "filtered out");
                    continue;
                }
                const double seconds = ms.at(name) / 1000.0;
                std::printf("  %-36s %8s ms (%s)  %5s MB/s of input  %5s M cells/s\n", name.c_str(),
                            Fixed(ms.at(name), 1).c_str(), Fixed(cpu.at(name), 1).c_str(),
                            Fixed(mb / seconds, 0).c_str(), Fixed(mcells / seconds, 1).c_str());
            }
            auto ratio = [&](const std::string& over, const std::string& under, const char* label, double target) {
                if (!have(over) || !have(under)) return;
                const double r = ms.at(over) / ms.at(under);
                std::printf("  %s%s = %s (%s) (target <= %s: %s)\n", label, regime, Fixed(r, 2).c_str(),
                            Fixed(cpu.at(over) / cpu.at(under), 2).c_str(), Fixed(target, 2).c_str(),
                            verdict(r <= target));
            };
            ratio(b, a, "b/a", 3.0);
            ratio(c, b, "c/b", 1.25);
            if (have(b1) && have(c1) && have(a)) {
                std::printf("  on one thread: b/a%s = %s, c/b%s = %s\n", regime, Fixed(ms.at(b1) / ms.at(a), 2).c_str(),
                            regime, Fixed(ms.at(c1) / ms.at(b1), 2).c_str());
            }
            // what the threads of a lone file cost: its processor time on every core over
            // that on one thread, beside the wall-clock times
            for (const auto& [many, single] : {std::pair{b, b1}, std::pair{c, c1}}) {
                if (!have(many) || !have(single)) continue;
                const double cpuRatio = cpu.at(many) / cpu.at(single);
                std::printf("  %s over 1 thread: wall %s, CPU %s (target <= 1.50: %s)\n", many.c_str(),
                            Fixed(ms.at(many) / ms.at(single), 2).c_str(), Fixed(cpuRatio, 2).c_str(),
                            verdict(cpuRatio <= 1.5));
            }
        }
        for (const char* zone : {"BL", "9"}) {
            const std::string key = tile.name + " " + zone;
            if (peakErrors.count(key) != 0) {
                std::printf("  peak RSS of quorlin2-cli --zone %s: not measured: %s\n", zone, peakErrors[key].c_str());
            } else {
                const double mib = static_cast<double>(peakKiB[key]) / 1024.0;
                std::printf("  peak RSS of quorlin2-cli --zone %s: %s MiB (target <= 10: %s)\n", zone,
                            Fixed(mib, 1).c_str(), verdict(mib <= 10.0));
            }
        }
    }
    const std::string one = "d_cli_batch/j1";
    const std::string many = "d_cli_batch/j" + FormatInt(jobs);
    const std::string floorOne = "d_io_floor_batch/j1";
    const std::string floorMany = "d_io_floor_batch/j" + FormatInt(jobs);
    if (have(one) && have(many)) {
        const double speedUp = ms.at(one) / ms.at(many);
        const double target = 0.7 * jobs;
        const double mb = static_cast<double>(tiles[0].facts.bytes) * kBatchFiles / 1e6;
        std::printf(
            "\nbatch of %d x 10m tiles: -j 1 %s ms, -j %u %s ms (%s MB/s of input): speed-up %s (target >= %s: %s)\n",
            kBatchFiles, Fixed(ms.at(one), 0).c_str(), jobs, Fixed(ms.at(many), 0).c_str(),
            Fixed(mb / (ms.at(many) / 1000.0), 0).c_str(), Fixed(speedUp, 2).c_str(), Fixed(target, 1).c_str(),
            verdict(speedUp >= target));
        if (have(floorOne) && have(floorMany)) {
            std::printf("  the same reads and writes alone: 1 thread %s ms, %u threads %s ms: speed-up %s\n",
                        Fixed(ms.at(floorOne), 0).c_str(), jobs, Fixed(ms.at(floorMany), 0).c_str(),
                        Fixed(ms.at(floorOne) / ms.at(floorMany), 2).c_str());
        }
        const std::string cpuOne = "d_cpu_floor_batch/j1";
        const std::string cpuMany = "d_cpu_floor_batch/j" + FormatInt(jobs);
        if (have(cpuOne) && have(cpuMany)) {
            std::printf(
                "  the same conversions from memory, without files: 1 thread %s ms, %u threads %s ms: speed-up %s\n",
                Fixed(ms.at(cpuOne), 0).c_str(), jobs, Fixed(ms.at(cpuMany), 0).c_str(),
                Fixed(ms.at(cpuOne) / ms.at(cpuMany), 2).c_str());
        }
    } else {
        const auto e = reporter.errors.find(one);
        std::printf("\nbatch: not measured: %s\n", e != reporter.errors.end() ? e->second.c_str() : "filtered out");
    }
    const std::string zipped = "e_cli_zip/j1";
    if (have(one) && have(zipped)) {
        const double ratio = ms.at(zipped) / ms.at(one);
        std::printf("ZIP of the same %d tiles (%s), -j 1: %s ms: %s x unpacked (target <= 1.5: %s)\n", kBatchFiles,
                    Mebibytes(static_cast<double>(std::filesystem::file_size(batchZip))).c_str(),
                    Fixed(ms.at(zipped), 0).c_str(), Fixed(ratio, 2).c_str(), verdict(ratio <= 1.5));
    } else {
        const auto e = reporter.errors.find(zipped);
        std::printf("ZIP batch: not measured: %s\n", e != reporter.errors.end() ? e->second.c_str() : "filtered out");
    }
    return 0;
}
