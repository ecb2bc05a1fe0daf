// The container at disk speed and within a memory budget.
//
// BM_ContainerAgainstSqlite: 16 KiB pages at 256 MiB and 1 GiB (2 GiB with
// GLIMMORA_BENCH_2G=1): the floor (the pages made as both sides make them,
// pwrite in 16 KiB blocks, fsync of file and folder), new pages written,
// committed and closed, 10% of the pages overwritten at random and committed,
// and the container reopened and every page read in order, then at random
// (SQLite selecting by id, row by row, in the same order), each beside SQLite
// doing the same with the same blobs (one transaction, rollback journal, full
// sync). Outputs are compared first (a checksum over every page on both
// sides); medians of interleaved repeats, with the spread, in MiB/s, and the
// CPU seconds of each side per phase.
//
// BM_MemoryBudget: the peak resident memory of a fresh process per row (the
// bench runs itself again with GLIMMORA_BENCH_ROW set), the scratch bytes at
// the peak, and the time, for writing, committing, reopening, reading,
// undo steps and cleanup calls; every row with GLIMMORA_MEMORY_BUDGET=512M,
// and the cost of eviction per page against a run without a budget.
//
// GLIMMORA_BENCH_MIB=n runs the first part at n MiB only.
// GLIMMORA_EARLY_RUN=n writes new pages early in runs of at most n pages
// (1: each page on its own, as before runs; default 32).
// One phase (write, overwrite, read, random read) of one side (q418, sqlite)
// can be profiled alone (bench_profile.h).
//
// Files go to $GLIMMORA_BENCH_DIR (default: the system's temporary folder),
// scratch files to the temporary folder, and both are deleted.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_profile.h"
#include "engine/foundation/storage/cache_manager.h"
#include "engine/foundation/storage/page_cache.h"
#include "engine/foundation/storage/q418_file.h"
#include "engine/model/session/session.h"
#include "platform/file_io.h"
#include "platform/process_info.h"

namespace {

namespace fs = std::filesystem;

constexpr std::int32_t PAGE_BYTES = 16384;
constexpr std::int32_t PAGES_PER_MIB = (1 << 20) / PAGE_BYTES;

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string loadAverage() {
    double load[3] = {0, 0, 0};
    if (::getloadavg(load, 3) != 3) return "?";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

// The bytes of page n of a picture: smooth 16-bit ramps with a little noise,
// as photographic colour gives, different on every page.
void fillPage(char* bytes, std::int32_t n, std::uint32_t version) {
    auto* words = reinterpret_cast<std::uint64_t*>(bytes);
    std::uint64_t noise = (static_cast<std::uint64_t>(n) << 20) ^ (version * 0x9E3779B97F4A7C15ull) ^ 0x2545F491;
    for (std::int32_t i = 0; i < PAGE_BYTES / 8; ++i) {
        noise ^= noise << 13;
        noise ^= noise >> 7;
        noise ^= noise << 17;
        const std::uint64_t ramp = static_cast<std::uint64_t>(n * 37 + i / 16) & 0xFFFF;
        words[i] = (ramp * 0x0001000100010001ull) ^ (noise & 0x0003000300030003ull);
    }
}

std::uint64_t checksumOf(const char* bytes, std::uint64_t h) {
    const auto* words = reinterpret_cast<const std::uint64_t*>(bytes);
    for (std::int32_t i = 0; i < PAGE_BYTES / 8; ++i) h = (h ^ words[i]) * 0x100000001b3ull;
    return h;
}

std::string benchFolder() {
    const char* dir = std::getenv("GLIMMORA_BENCH_DIR");
    std::string base = dir && *dir ? dir : fs::temp_directory_path().string();
    if (base.back() != '/') base += '/';
    return base;
}

std::int64_t folderBytes(const std::string& folder) {
    std::int64_t total = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::error_code ec2;
        if (entry.is_regular_file(ec2)) total += static_cast<std::int64_t>(entry.file_size(ec2));
    }
    return total;
}

std::int64_t folderEntries(const std::string& folder) {
    std::int64_t count = 0;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) ++count;
    return count;
}

// CPU seconds (user and system) and minor page faults of this process so far.
struct USAGE {
    double cpu = 0;
    long faults = 0;
};

USAGE usageNow() {
    rusage r{};
    ::getrusage(RUSAGE_SELF, &r);
    USAGE u;
    u.cpu = static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
            static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) * 1e-6;
    u.faults = r.ru_minflt;
    return u;
}

// ---------------------------------------------------------------------------
// The container's side

// A fresh session per measured run (its cache manager reads the budget).
struct ENGINE {
    explicit ENGINE(int undo_levels = 1) {
        const std::string u = std::to_string(undo_levels);
        const char* argv[] = {"glimmora", "-u", u.c_str()};
        session = std::make_unique<SESSION>(3, argv);
        session->viewCacheManager(&manager);
        VL_PATH* folder = nullptr;
        session->viewScratchPath(&folder);
        if (folder) scratch = folder->viewString();
    }
    std::unique_ptr<SESSION> session;
    CACHE_MANAGER* manager = nullptr;
    std::string scratch;
    std::int64_t scratch_peak = 0;
    void sampleScratch() { scratch_peak = std::max(scratch_peak, folderBytes(scratch)); }
};

bool failed(const char* what) {
    if (!statusFailed()) return false;
    std::fprintf(stderr, "%s failed: %d %s at %s\n", what, statusCode(), statusMessage(), statusLocation());
    clearError();
    return true;
}

// New pages 0 .. count - 1 written (committed every commit_every pages when
// given, cleanup(100) every cleanup_every pages when given), committed,
// closed. Answers the checksum; *last_commit: the seconds of the last commit
// and the close (the pages' writes and syncs, after they were all made).
std::uint64_t writeContainer(ENGINE& engine, const std::string& path, std::int32_t count,
                             std::int32_t commit_every = 0, std::int32_t cleanup_every = 0,
                             double* last_commit = nullptr) {
    VL_PATH p(path.c_str());
    Q418_FILE file(&p, 0);
    file.create(0, PAGE_BYTES, 0, 0, nullptr);
    if (failed("create")) return 0;
    std::uint64_t h = 1469598103934665603ull;
    file.softCommit();
    for (std::int32_t n = 0; n < count; ++n) {
        PAGE* page = nullptr;
        file.newPage(&page);
        if (failed("newPage")) return 0;
        fillPage(page->viewBuffer(), n, 0);
        h = checksumOf(page->viewBuffer(), h);
        file.releasePage(page);
        if (commit_every > 0 && (n + 1) % commit_every == 0) {
            file.commit();
            file.softCommit();
        }
        if (cleanup_every > 0 && (n + 1) % cleanup_every == 0) file.cleanup(100);
        if ((n & 4095) == 4095) engine.sampleScratch();
    }
    const double t = now();
    file.commit();
    engine.sampleScratch();
    file.close();
    if (last_commit) *last_commit = now() - t;
    failed("commit");
    return h;
}

// Every page viewed, in order or in the order given (every number once).
std::uint64_t readContainer(ENGINE& engine, const std::string& path, std::int32_t* count = nullptr,
                            const std::vector<std::int32_t>* order = nullptr) {
    VL_PATH p(path.c_str());
    Q418_FILE file(&p, 0);
    file.open();
    if (failed("open")) return 0;
    std::uint64_t h = 1469598103934665603ull;
    const std::int32_t pages = file.viewPageCount();
    if (order && order->size() != static_cast<std::size_t>(pages)) return 0;
    for (std::int32_t n = 0; n < pages; ++n) {
        PAGE* page = nullptr;
        file.viewPage(order ? (*order)[static_cast<std::size_t>(n)] : n, &page);
        if (failed("viewPage")) return 0;
        h = checksumOf(page->viewBuffer(), h);
        file.releasePage(page);
        if ((n & 4095) == 4095) engine.sampleScratch();
    }
    file.close();
    if (count) *count = pages;
    return h;
}

// The given pages of an existing container overwritten (version v) and
// committed.
void overwriteContainer(const std::string& path, const std::vector<std::int32_t>& numbers, std::uint32_t v) {
    VL_PATH p(path.c_str());
    Q418_FILE file(&p, 0);
    file.acquire();
    if (failed("acquire")) return;
    file.softCommit();
    for (std::int32_t n : numbers) {
        PAGE* page = nullptr;
        file.editPage(n, &page);
        if (failed("editPage")) return;
        fillPage(page->viewBuffer(), n, v);
        file.releasePage(page);
    }
    file.commit();
    file.close();
    failed("commit");
}

// ---------------------------------------------------------------------------
// SQLite's side: table p(id INTEGER PRIMARY KEY, b BLOB)

sqlite3* openSqlite(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return nullptr;
    sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; PRAGMA page_size=16384;", nullptr,
                 nullptr, nullptr);
    return db;
}

std::uint64_t writeSqlite(const std::string& path, std::int32_t count) {
    sqlite3* db = openSqlite(path);
    sqlite3_exec(db, "CREATE TABLE p(id INTEGER PRIMARY KEY, b BLOB); BEGIN;", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO p VALUES(?, ?)", -1, &insert, nullptr);
    std::vector<char> bytes(PAGE_BYTES);
    std::uint64_t h = 1469598103934665603ull;
    for (std::int32_t n = 0; n < count; ++n) {
        fillPage(bytes.data(), n, 0);
        h = checksumOf(bytes.data(), h);
        sqlite3_bind_int(insert, 1, n);
        sqlite3_bind_blob(insert, 2, bytes.data(), PAGE_BYTES, SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return h;
}

void overwriteSqlite(const std::string& path, const std::vector<std::int32_t>& numbers, std::uint32_t v) {
    sqlite3* db = openSqlite(path);
    sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(db, "UPDATE p SET b = ? WHERE id = ?", -1, &update, nullptr);
    std::vector<char> bytes(PAGE_BYTES);
    for (std::int32_t n : numbers) {
        fillPage(bytes.data(), n, v);
        sqlite3_bind_blob(update, 1, bytes.data(), PAGE_BYTES, SQLITE_STATIC);
        sqlite3_bind_int(update, 2, n);
        sqlite3_step(update);
        sqlite3_reset(update);
    }
    sqlite3_finalize(update);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

std::uint64_t readSqlite(const std::string& path) {
    sqlite3* db = openSqlite(path);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT b FROM p ORDER BY id", -1, &select, nullptr);
    std::uint64_t h = 1469598103934665603ull;
    while (sqlite3_step(select) == SQLITE_ROW) {
        if (sqlite3_column_bytes(select, 0) != PAGE_BYTES) return 0;
        h = checksumOf(static_cast<const char*>(sqlite3_column_blob(select, 0)), h);
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    return h;
}

// The same rows selected by id, one statement per row, in the given order.
std::uint64_t readSqliteAt(const std::string& path, const std::vector<std::int32_t>& order) {
    sqlite3* db = openSqlite(path);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT b FROM p WHERE id = ?", -1, &select, nullptr);
    std::uint64_t h = 1469598103934665603ull;
    for (std::int32_t n : order) {
        sqlite3_bind_int(select, 1, n);
        if (sqlite3_step(select) != SQLITE_ROW || sqlite3_column_bytes(select, 0) != PAGE_BYTES) return 0;
        h = checksumOf(static_cast<const char*>(sqlite3_column_blob(select, 0)), h);
        sqlite3_reset(select);
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    return h;
}

void removeSqlite(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
    fs::remove(path + "-journal", ec);
}

// The floor: the same pages made as both stores make them (filled and
// checksummed), written with pwrite in 16 KiB blocks, fsync of file and
// folder. Answers the checksum.
std::uint64_t writeFloor(const std::string& path, std::int32_t count) {
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
    std::vector<char> bytes(PAGE_BYTES);
    std::uint64_t h = 1469598103934665603ull;
    for (std::int32_t n = 0; n < count; ++n) {
        fillPage(bytes.data(), n, 0);
        h = checksumOf(bytes.data(), h);
        if (::pwrite(fd, bytes.data(), PAGE_BYTES, static_cast<off_t>(n) * PAGE_BYTES) != PAGE_BYTES) break;
    }
    ::fsync(fd);
    ::close(fd);
    platform::syncFolderOf(path.c_str());
    return h;
}

// ---------------------------------------------------------------------------

struct SPREAD {
    double median = 0, low = 0, high = 0;
};

SPREAD spreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    SPREAD s;
    if (values.empty()) return s;
    s.median = values[values.size() / 2];
    s.low = values.front();
    s.high = values.back();
    return s;
}

void BM_ContainerAgainstSqlite(benchmark::State& state) {
    const char* big = std::getenv("GLIMMORA_BENCH_2G");
    std::vector<std::int32_t> sizes = {256, 1024};
    if (big && *big == '1') sizes.push_back(2048);
    if (const char* only = std::getenv("GLIMMORA_BENCH_MIB"); only && std::atoi(only) > 0) sizes = {std::atoi(only)};
    if (const char* run = std::getenv("GLIMMORA_EARLY_RUN"); run && std::atoi(run) > 0) {
        Q418_FILE::setEarlyRunLength(std::atoi(run));
    }
    const int repeats = 3;
    for (auto _ : state) {
        const std::string folder = benchFolder();
        std::printf("\nContainer against SQLite, 16 KiB pages, MiB/s: median [low, high] of %d interleaved repeats; "
                    "load average %s; files in %s (%s)\n",
                    repeats, loadAverage().c_str(), folder.c_str(), "ext4");
        std::printf("%-44s %8s %26s %26s %7s\n", "work", "MiB", "container / floor", "SQLite", "ratio");
        for (std::int32_t mib : sizes) {
            const std::int32_t count = mib * PAGES_PER_MIB;
            std::map<std::string, std::vector<double>> times;
            bool same = true;
            for (int r = 0; r < repeats; ++r) {
                const std::string floor_path = folder + "glimmora_floor.bin";
                const std::string q418 = folder + "glimmora_bench.q418";
                const std::string db = folder + "glimmora_bench.sqlite";
                std::mt19937 random(static_cast<unsigned>(mib * 31 + r));
                std::vector<std::int32_t> numbers(static_cast<std::size_t>(count));
                for (std::int32_t n = 0; n < count; ++n) numbers[static_cast<std::size_t>(n)] = n;
                std::shuffle(numbers.begin(), numbers.end(), random);
                // Every page once at random for the random reads.
                const std::vector<std::int32_t> all = numbers;
                numbers.resize(static_cast<std::size_t>(count / 10));
                // The sides take turns first.
                const bool sqlite_first = r % 2 == 1;
                std::uint64_t hq = 0, hs = 0;
                double t = now();
                const std::uint64_t hf = writeFloor(floor_path, count);
                times["floor"].push_back(now() - t);
                std::error_code ec;
                fs::remove(floor_path, ec);
                const auto runQ418 = [&](const char* phase) {
                    ENGINE engine;
                    const PROFILED_PHASE profiled(phase, "q418");
                    const double t0 = now();
                    const USAGE u0 = usageNow();
                    double commit = 0;
                    if (std::strcmp(phase, "write") == 0) {
                        hq = writeContainer(engine, q418, count, 0, 0, &commit);
                        times["q418 write commit"].push_back(commit);
                    }
                    if (std::strcmp(phase, "overwrite") == 0) overwriteContainer(q418, numbers, 1);
                    if (std::strcmp(phase, "read") == 0) hq = readContainer(engine, q418);
                    if (std::strcmp(phase, "random read") == 0) hq = readContainer(engine, q418, nullptr, &all);
                    times[std::string("q418 ") + phase].push_back(now() - t0);
                    const USAGE u1 = usageNow();
                    times[std::string("cpu q418 ") + phase].push_back(u1.cpu - u0.cpu);
                    times[std::string("faults q418 ") + phase].push_back(static_cast<double>(u1.faults - u0.faults));
                };
                const auto runSqlite = [&](const char* phase) {
                    const PROFILED_PHASE profiled(phase, "sqlite");
                    const double t0 = now();
                    const USAGE u0 = usageNow();
                    if (std::strcmp(phase, "write") == 0) hs = writeSqlite(db, count);
                    if (std::strcmp(phase, "overwrite") == 0) overwriteSqlite(db, numbers, 1);
                    if (std::strcmp(phase, "read") == 0) hs = readSqlite(db);
                    if (std::strcmp(phase, "random read") == 0) hs = readSqliteAt(db, all);
                    times[std::string("sqlite ") + phase].push_back(now() - t0);
                    const USAGE u1 = usageNow();
                    times[std::string("cpu sqlite ") + phase].push_back(u1.cpu - u0.cpu);
                    times[std::string("faults sqlite ") + phase].push_back(static_cast<double>(u1.faults - u0.faults));
                };
                for (const char* phase : {"write", "overwrite", "read", "random read"}) {
                    if (sqlite_first) {
                        runSqlite(phase);
                        runQ418(phase);
                    } else {
                        runQ418(phase);
                        runSqlite(phase);
                    }
                    if (std::strcmp(phase, "overwrite") != 0 && hq != hs) same = false;
                    if (std::strcmp(phase, "write") == 0 && hq != hf) same = false;
                }
                fs::remove(q418, ec);
                removeSqlite(db);
            }
            const auto rate = [&](const std::string& key, double mib_done) {
                std::vector<double> rates;
                for (double t : times[key]) rates.push_back(mib_done / t);
                return spreadOf(rates);
            };
            const auto line = [&](const char* work, const SPREAD& ours, const SPREAD& theirs, const SPREAD* floor) {
                char a[40], b[40];
                std::snprintf(a, sizeof a, "%.0f [%.0f, %.0f]", ours.median, ours.low, ours.high);
                std::snprintf(b, sizeof b, "%.0f [%.0f, %.0f]", theirs.median, theirs.low, theirs.high);
                std::printf("%-44s %8d %26s %26s %6.2fx", work, mib, a, b, ours.median / theirs.median);
                if (floor) std::printf("  (%.2fx the floor)", ours.median / floor->median);
                std::printf("\n");
            };
            // CPU seconds (user and system) of each side per phase: on a
            // loaded machine the wall times mostly measure the wait for a
            // processor, the CPU times what each side asks of it.
            const auto cpuLine = [&](const char* work, const char* phase) {
                const SPREAD ours = spreadOf(times[std::string("cpu q418 ") + phase]);
                const SPREAD theirs = spreadOf(times[std::string("cpu sqlite ") + phase]);
                char a[40], b[40];
                std::snprintf(a, sizeof a, "%.3f [%.3f, %.3f]", ours.median, ours.low, ours.high);
                std::snprintf(b, sizeof b, "%.3f [%.3f, %.3f]", theirs.median, theirs.low, theirs.high);
                std::printf("%-44s %8d %26s %26s %6.2fx\n", work, mib, a, b,
                            ours.median > 0 ? theirs.median / ours.median : 0.0);
            };
            const SPREAD floor = rate("floor", mib);
            std::printf("%-44s %8d %26.0f\n", "floor: pages made, pwrite 16 KiB, fsync", mib, floor.median);
            line("new pages written, committed, closed", rate("q418 write", mib), rate("sqlite write", mib), &floor);
            {
                // Pages all made first, then written and synced by the commit:
                // the part of the wall time the commit takes.
                const SPREAD commit = spreadOf(times["q418 write commit"]);
                std::printf("%-44s %8d %26s\n", "  of which the commit and close, seconds", mib,
                            (std::to_string(commit.median).substr(0, 5) + " of " +
                             std::to_string(spreadOf(times["q418 write"]).median).substr(0, 5))
                                .c_str());
            }
            line("10% overwritten at random, committed", rate("q418 overwrite", mib / 10.0),
                 rate("sqlite overwrite", mib / 10.0), nullptr);
            line("reopened, every page read", rate("q418 read", mib), rate("sqlite read", mib), nullptr);
            line("reopened, every page read at random", rate("q418 random read", mib), rate("sqlite random read", mib),
                 nullptr);
            std::printf("%-44s %8s %26s %26s %7s\n", "CPU seconds (ratio: SQLite's over ours)", "", "container",
                        "SQLite", "ratio");
            cpuLine("  new pages written, committed, closed", "write");
            cpuLine("  10% overwritten at random, committed", "overwrite");
            cpuLine("  reopened, every page read", "read");
            cpuLine("  reopened, every page read at random", "random read");
            // Minor page faults per page of the phase (per page overwritten
            // for the overwrite): memory touched for the first time.
            const auto faultLine = [&](const char* work, const char* phase, double pages) {
                const SPREAD ours = spreadOf(times[std::string("faults q418 ") + phase]);
                const SPREAD theirs = spreadOf(times[std::string("faults sqlite ") + phase]);
                char a[40], b[40];
                std::snprintf(a, sizeof a, "%.2f", ours.median / pages);
                std::snprintf(b, sizeof b, "%.2f", theirs.median / pages);
                std::printf("%-44s %8d %26s %26s\n", work, mib, a, b);
            };
            std::printf("%-44s %8s %26s %26s\n", "minor page faults per page", "", "container", "SQLite");
            faultLine("  new pages written, committed, closed", "write", count);
            faultLine("  10% overwritten at random, committed", "overwrite", count / 10.0);
            faultLine("  reopened, every page read", "read", count);
            faultLine("  reopened, every page read at random", "random read", count);
            std::printf("%-44s %8d %26s\n", "outputs (checksum of every page) equal", mib, same ? "yes" : "NO");
            state.counters["write_vs_floor_" + std::to_string(mib)] =
                rate("q418 write", mib).median / floor.median;
        }
        std::fflush(stdout);
    }
}
BENCHMARK(BM_ContainerAgainstSqlite)->Iterations(1)->Unit(benchmark::kSecond);

// ---------------------------------------------------------------------------
// Peak resident memory, a fresh process per row

struct ROW {
    const char* name;
    const char* budget;  // GLIMMORA_MEMORY_BUDGET of the row's process
};

const ROW ROWS[] = {
    {"256 MiB of new pages written, then committed", "512M"},
    {"1 GiB, the same", "512M"},
    {"2 GiB, the same", "512M"},
    {"2 GiB, with a commit every 64 MiB", "512M"},
    {"2 GiB container reopened, every page read once", "512M"},
    {"256 MiB overwritten in 3 undo steps, -u 3", "512M"},
    {"2 GiB written, cleanup(100) every 64 MiB, committed", "512M"},
    {"256 MiB written and read, no budget", "64G"},
    {"undo step changing 64 MiB of a 256 MiB container", "64G"},
    {"undo step changing 256 MiB of a 256 MiB container", "64G"},
    {"the same 64 MiB, all of the step's memory new", "64G"},
    {"the same 256 MiB, all of the step's memory new", "64G"},
};

// Row k in this process; prints "ROW|peak|scratch peak|seconds|note".
void runRow(int k, const std::string& folder) {
    const std::string q418 = folder + "glimmora_rss.q418";
    const std::string big = folder + "glimmora_rss_2g.q418";
    std::string note;
    double seconds = 0;
    const double t0 = now();
    std::int64_t scratch_peak = 0;
    std::int64_t scratch_left = 0;
    {
        ENGINE engine(k == 5 ? 3 : 1);
        std::error_code ec;
        switch (k) {
            case 0: writeContainer(engine, q418, 256 * PAGES_PER_MIB); fs::remove(q418, ec); break;
            case 1: writeContainer(engine, q418, 1024 * PAGES_PER_MIB); fs::remove(q418, ec); break;
            case 2: {
                // Kept for row 4, which reads it back.
                const std::uint64_t h = writeContainer(engine, big, 2048 * PAGES_PER_MIB);
                char text[40];
                std::snprintf(text, sizeof text, "checksum %016llx", static_cast<unsigned long long>(h));
                note = text;
                break;
            }
            case 3:
                writeContainer(engine, q418, 2048 * PAGES_PER_MIB, 64 * PAGES_PER_MIB);
                fs::remove(q418, ec);
                break;
            case 4: {
                std::int32_t pages = 0;
                const std::uint64_t h = readContainer(engine, big, &pages);
                char text[60];
                std::snprintf(text, sizeof text, "checksum %016llx, %d pages", static_cast<unsigned long long>(h),
                              pages);
                note = text;
                fs::remove(big, ec);
                break;
            }
            case 5: {
                // Three steps over every page, then each state checked at
                // its undo depth after the pages went to scratch.
                const std::int32_t count = 256 * PAGES_PER_MIB;
                std::uint64_t expected[4];
                expected[0] = writeContainer(engine, q418, count);
                VL_PATH p(q418.c_str());
                Q418_FILE file(&p, 0);
                file.acquire();
                for (std::uint32_t v = 1; v <= 3; ++v) {
                    file.softCommit();
                    std::uint64_t h = 1469598103934665603ull;
                    for (std::int32_t n = 0; n < count; ++n) {
                        PAGE* page = nullptr;
                        file.editPage(n, &page);
                        if (failed("editPage")) break;
                        fillPage(page->viewBuffer(), n, v);
                        h = checksumOf(page->viewBuffer(), h);
                        file.releasePage(page);
                        if ((n & 4095) == 4095) engine.sampleScratch();
                    }
                    expected[v] = h;
                }
                bool right = true;
                for (int depth = 0; depth <= 3; ++depth) {
                    std::uint64_t h = 1469598103934665603ull;
                    for (std::int32_t n = 0; n < count; ++n) {
                        PAGE* page = nullptr;
                        file.viewPage(n, &page);
                        if (failed("viewPage")) break;
                        h = checksumOf(page->viewBuffer(), h);
                        file.releasePage(page);
                    }
                    right = right && h == expected[3 - depth];
                    Boolean done = FALSE;
                    file.undo(&done);
                }
                Boolean done = FALSE;
                file.redoAll(&done);
                file.commit();
                engine.sampleScratch();
                file.close();
                note = right ? "every undo depth right" : "UNDO DEPTH WRONG";
                fs::remove(q418, ec);
                break;
            }
            case 6:
                writeContainer(engine, q418, 2048 * PAGES_PER_MIB, 0, 64 * PAGES_PER_MIB);
                fs::remove(q418, ec);
                break;
            case 7: {
                const std::uint64_t w = writeContainer(engine, q418, 256 * PAGES_PER_MIB);
                const std::uint64_t r = readContainer(engine, q418);
                note = w == r ? "read back right" : "READ BACK WRONG";
                fs::remove(q418, ec);
                break;
            }
            case 8:
            case 9:
            case 10:
            case 11: {
                // Rows 8 and 9 write the container in this process: the
                // memory its close frees serves the 64 MiB step in full but
                // not the 256 MiB one, which touches new memory, and first
                // touches cost far more than the step's own work on some
                // machines (about 80 us per 16 KiB on a virtual machine).
                // Rows 10 and 11 have a child process write it, so that the
                // step's memory is new to this process in both.
                const std::int32_t count = 256 * PAGES_PER_MIB;
                if (k < 10) {
                    writeContainer(engine, q418, count);
                } else if (const pid_t child = ::fork(); child == 0) {
                    writeContainer(engine, q418, count);
                    std::_Exit(0);
                } else if (child > 0) {
                    int status = 0;
                    ::waitpid(child, &status, 0);
                }
                const std::int32_t changed = (k % 2 == 0 ? 64 : 256) * PAGES_PER_MIB;
                VL_PATH p(q418.c_str());
                Q418_FILE file(&p, 0);
                file.acquire();
                // A first step over other pages, then the timed step.
                file.softCommit();
                for (std::int32_t n = 0; n < count; n += 7) {
                    PAGE* page = nullptr;
                    file.editPage(n, &page);
                    fillPage(page->viewBuffer(), n, 1);
                    file.releasePage(page);
                }
                const USAGE u0 = usageNow();
                const double s0 = now();
                file.softCommit();
                for (std::int32_t n = 0; n < changed; ++n) {
                    PAGE* page = nullptr;
                    file.editPage(n, &page);
                    if (failed("editPage")) break;
                    fillPage(page->viewBuffer(), n, 2);
                    file.releasePage(page);
                }
                Boolean done = FALSE;
                file.undo(&done);
                file.redo(&done);
                const double step = now() - s0;
                const USAGE u1 = usageNow();
                char text[160];
                std::snprintf(text, sizeof text,
                              "step, undo, redo: %.3f s, per page changed %.2f us (CPU %.2f us, %.2f faults)", step,
                              step * 1e6 / changed, (u1.cpu - u0.cpu) * 1e6 / changed,
                              static_cast<double>(u1.faults - u0.faults) / changed);
                note = text;
                file.rollback();
                file.close();
                fs::remove(q418, ec);
                break;
            }
            default: break;
        }
        seconds = now() - t0;
        scratch_peak = engine.scratch_peak;
        scratch_left = folderBytes(engine.scratch) + folderEntries(engine.scratch);
    }
    std::printf("ROW|%lld|%lld|%.3f|%lld|%s\n", static_cast<long long>(platform::peakResidentBytes()),
                static_cast<long long>(scratch_peak), seconds, static_cast<long long>(scratch_left), note.c_str());
    std::fflush(stdout);
}

void BM_MemoryBudgetRow(benchmark::State& state) {
    const char* row = std::getenv("GLIMMORA_BENCH_ROW");
    if (!row) {
        state.SkipWithError("run by BM_MemoryBudget in a process of its own");
        for (auto _ : state) {
        }
        return;
    }
    for (auto _ : state) {
    }
    runRow(std::atoi(row), benchFolder());
    std::_Exit(0);
}
BENCHMARK(BM_MemoryBudgetRow)->Iterations(1);

// Runs row k in a fresh process of this program; its "ROW|" line.
std::string runFresh(int k, const char* budget) {
    int out[2];
    if (::pipe(out) != 0) return "";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        ::setenv("GLIMMORA_BENCH_ROW", std::to_string(k).c_str(), 1);
        ::setenv("GLIMMORA_MEMORY_BUDGET", budget, 1);
        ::unsetenv("XDG_RUNTIME_DIR");  // scratch files on the disk, not in memory
        ::execl("/proc/self/exe", "glimmora_bench", "--benchmark_filter=^BM_MemoryBudgetRow/", nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const std::size_t at = text.find("ROW|");
    if (at == std::string::npos) return "";
    return text.substr(at + 4, text.find('\n', at) - at - 4);
}

void BM_MemoryBudget(benchmark::State& state) {
    for (auto _ : state) {
        std::printf("\nPeak resident memory, a fresh process per row; 16 KiB pages; load average %s\n",
                    loadAverage().c_str());
        std::printf("%-52s %8s %10s %12s %9s %s\n", "work", "budget", "peak RSS", "scratch peak", "time",
                    "scratch after close / note");
        double seconds[std::size(ROWS)] = {};
        double step_per_page[std::size(ROWS)] = {};
        double step_cpu[std::size(ROWS)] = {};
        for (std::size_t k = 0; k < std::size(ROWS); ++k) {
            const std::string line = runFresh(static_cast<int>(k), ROWS[k].budget);
            long long peak = 0, scratch = 0, left = 0;
            double t = 0;
            char note[200] = "";
            if (std::sscanf(line.c_str(), "%lld|%lld|%lf|%lld|%199[^\n]", &peak, &scratch, &t, &left, note) < 4) {
                std::printf("%-52s failed\n", ROWS[k].name);
                continue;
            }
            seconds[k] = t;
            if (const char* at = std::strstr(note, "per page changed ")) step_per_page[k] = std::atof(at + 17);
            if (const char* at = std::strstr(note, "(CPU ")) step_cpu[k] = std::atof(at + 5);
            std::printf("%-52s %8s %7.0f MB %9.0f MB %8.2fs %lld B; %s\n", ROWS[k].name, ROWS[k].budget, peak / 1e6,
                        scratch / 1e6, t, left, note);
            state.counters["rss_mb_row_" + std::to_string(k)] = peak / 1e6;
            std::fflush(stdout);
        }
        // Eviction per page: writing and reading 2 GiB under the budget
        // against 256 MiB written and read without one.
        const double with_budget = (seconds[2] + seconds[4]) / (2048.0 * PAGES_PER_MIB);
        const double without = seconds[7] / (256.0 * PAGES_PER_MIB);
        std::printf("time per page written and read: 2 GiB at 512M %.2f us, 256 MiB without budget %.2f us, "
                    "ratio %.2fx\n",
                    with_budget * 1e6, without * 1e6, with_budget / without);
        // Linear in the pages changed: the time per page of the 256 MiB step
        // against the 64 MiB one.
        for (std::size_t k : {8, 10}) {
            if (step_per_page[k] <= 0 || step_per_page[k + 1] <= 0) continue;
            std::printf("undo step per page changed, 256 MiB against 64 MiB (rows %zu, %zu): %.2fx wall, %.2fx CPU "
                        "(1.00x is linear)\n",
                        k, k + 1, step_per_page[k + 1] / step_per_page[k], step_cpu[k + 1] / step_cpu[k]);
        }
        std::printf("load average after: %s\n", loadAverage().c_str());
        std::fflush(stdout);
    }
}
BENCHMARK(BM_MemoryBudget)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
