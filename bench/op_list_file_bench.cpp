// Operation-list files against SQLite: a picture of 2,000 lenses with 5 ops
// each exported into an operation-list file, and that file imported into a
// blank picture; SQLite writes the same bytes (the file's size, in as many
// rows as the file holds entities) as blobs under an integer primary key in
// one transaction, rollback journal and full sync (the durability of the
// container's commit), and reads them all back.
//
// The pictures are kept in memory (no pixel stores), so that the import
// times the file and the objects and not a replay of the pixels. Outputs are
// compared first: the import must bring back 2,000 lenses with 10,000 ops,
// and SQLite must read back every byte it wrote. Interleaved repeats
// (GLIMMORA_BENCH_REPEATS, 5 by default); the medians and their ratios are
// printed. Profiling: phases "export" and "import", side "ours"
// (bench_profile.h).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_profile.h"
#include "bench_session.h"
#include "engine/effects/tonal/tonal_effect_ops.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/op_list_file.h"
#include "engine/model/picture/op_list_records.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"

namespace {

constexpr int LENSES = 2000;
constexpr int OPS = 5;
constexpr std::int32_t SIDE = 2000;

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

int repeats() {
    const char* e = std::getenv("GLIMMORA_BENCH_REPEATS");
    const int n = e ? std::atoi(e) : 0;
    return n > 0 ? n : 5;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string folder() {
    const std::string dir = (std::filesystem::temp_directory_path() / "glimmora-oplist-bench").string();
    std::filesystem::create_directories(dir);
    return dir + "/";
}

// 2,000 lenses of 5 negative ops each, on a 50 x 40 grid of 30 x 30 boxes.
std::unique_ptr<PICTURE> lensPicture() {
    ENGINE_ROUTINE;
    auto picture = std::make_unique<PICTURE>(SIDE, SIDE);
    NEGATIVE_OP op;
    for (int i = 0; i < LENSES && !statusFailed(); ++i) {
        const std::int32_t left = (i % 50) * 40, top = (i / 50) * 45;
        LENS* lens = nullptr;
        picture->addLens(REGION::create(RECTANGLE::create(LONG_POINT(left, top), LONG_POINT(left + 30, top + 30)),
                                        "bench"),
                         &lens);
        for (int k = 0; lens && k < OPS && !statusFailed(); ++k) lens->addOp(&op, nullptr, nullptr, picture.get());
    }
    return picture;
}

std::size_t countOps(PICTURE& picture, std::size_t* lenses) {
    OP_LAYER* layer = nullptr;
    picture.viewOpLayerAt(0, &layer);
    std::size_t ops = 0;
    *lenses = 0;
    if (!layer) return 0;
    GRAPHIC_LIST* list = layer->viewGraphicList();
    list->pushCursor();
    GRAPHIC* g = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&g, &found); found; list->viewNext(&g, &found)) {
        if (!g->isLens()) continue;
        ++*lenses;
        ops += static_cast<std::size_t>(g->viewOpCount());
    }
    list->popCursor();
    return ops;
}

bool fail(const char* what) {
    std::fprintf(stderr, "op-list bench: %s failed: %d %s @ %s\n", what, statusCode(), statusMessage(),
                 statusLocation());
    return false;
}

struct Times {
    double export_s = 0, import_s = 0;
};

bool runOurs(PICTURE& source, const std::string& path_text, Times* t) {
    ENGINE_ROUTINE;
    std::filesystem::remove(path_text);
    VL_PATH path(path_text.c_str());
    const auto a = Clock::now();
    {
        PROFILED_PHASE phase("export", "ours");
        source.exportOpListFile(&path);
    }
    const auto b = Clock::now();
    if (statusFailed()) return fail("export");
    PICTURE blank(SIDE, SIDE);
    OP_LIST_PLACEMENT identity;
    const auto c = Clock::now();
    {
        PROFILED_PHASE phase("import", "ours");
        blank.importOpListFile(&path, &identity, nullptr, nullptr);
    }
    const auto d = Clock::now();
    if (statusFailed()) return fail("import");
    std::size_t lenses = 0;
    const std::size_t ops = countOps(blank, &lenses);
    if (lenses != LENSES || ops != std::size_t{LENSES} * OPS) {
        std::fprintf(stderr, "op-list bench: imported %zu lenses, %zu ops\n", lenses, ops);
        return false;
    }
    t->export_s = seconds(a, b);
    t->import_s = seconds(c, d);
    return true;
}

bool check(int rc, sqlite3* db, const char* what) {
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
    std::fprintf(stderr, "sqlite %s: %s\n", what, sqlite3_errmsg(db));
    return false;
}

// The same bytes as rows: rows blobs of their share of total bytes.
bool runSqlite(const std::string& path, std::size_t rows, std::size_t total, Times* t) {
    std::filesystem::remove(path);
    std::filesystem::remove(path + "-journal");
    std::vector<std::uint8_t> bytes(total);
    for (std::size_t i = 0; i < total; ++i) bytes[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
    sqlite3* db = nullptr;
    const auto a = Clock::now();
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return check(SQLITE_ERROR, db, "open");
    bool ok = check(sqlite3_exec(db, "PRAGMA synchronous=FULL; PRAGMA journal_mode=DELETE;", nullptr, nullptr, nullptr),
                    db, "pragma");
    ok = ok && check(sqlite3_exec(db, "BEGIN; CREATE TABLE o(id INTEGER PRIMARY KEY, body BLOB);", nullptr, nullptr,
                                  nullptr),
                     db, "create");
    sqlite3_stmt* insert = nullptr;
    ok = ok && check(sqlite3_prepare_v2(db, "INSERT INTO o(id, body) VALUES(?, ?)", -1, &insert, nullptr), db, "prep");
    const std::size_t share = total / rows;
    for (std::size_t r = 0; ok && r < rows; ++r) {
        const std::size_t n = r + 1 == rows ? total - share * r : share;
        sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(r + 1));
        sqlite3_bind_blob(insert, 2, bytes.data() + share * r, static_cast<int>(n), SQLITE_STATIC);
        ok = check(sqlite3_step(insert), db, "insert");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ok = ok && check(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
    const auto b = Clock::now();
    // Read back in a new connection.
    const auto c = Clock::now();
    db = nullptr;
    ok = ok && sqlite3_open(path.c_str(), &db) == SQLITE_OK;
    sqlite3_stmt* select = nullptr;
    ok = ok && check(sqlite3_prepare_v2(db, "SELECT body FROM o ORDER BY id", -1, &select, nullptr), db, "prep");
    std::size_t read = 0, r = 0;
    bool same = true;
    while (ok && sqlite3_step(select) == SQLITE_ROW) {
        const auto* blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(select, 0));
        const std::size_t n = static_cast<std::size_t>(sqlite3_column_bytes(select, 0));
        same = same && std::equal(blob, blob + n, bytes.data() + share * r);
        read += n;
        ++r;
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    const auto d = Clock::now();
    if (!ok || !same || read != total) {
        std::fprintf(stderr, "op-list bench: sqlite read %zu of %zu bytes\n", read, total);
        return false;
    }
    t->export_s = seconds(a, b);
    t->import_s = seconds(c, d);
    return true;
}

void BM_OpListFileVsSqlite(benchmark::State& state) {
    benchSession();
    const std::string dir = folder();
    std::unique_ptr<PICTURE> source = lensPicture();
    if (statusFailed()) {
        fail("lens picture");
        state.SkipWithError("lens picture");
        return;
    }
    // One lens is the lens, its region and shape, the op list and its 5
    // nodes and 5 ops: 13 entities.
    const std::size_t rows = std::size_t{LENSES} * 13;
    for (auto _ : state) {
        std::vector<double> ours_export, ours_import, sql_export, sql_import;
        for (int i = 0; i < repeats(); ++i) {
            Times ours, sql;
            if (!runOurs(*source, dir + "lenses.opl", &ours)) {
                state.SkipWithError("ours");
                return;
            }
            const std::size_t total = static_cast<std::size_t>(std::filesystem::file_size(dir + "lenses.opl"));
            if (!runSqlite(dir + "lenses.db", rows, total, &sql)) {
                state.SkipWithError("sqlite");
                return;
            }
            ours_export.push_back(ours.export_s);
            ours_import.push_back(ours.import_s);
            sql_export.push_back(sql.export_s);
            sql_import.push_back(sql.import_s);
        }
        const double oe = median(ours_export), oi = median(ours_import), se = median(sql_export),
                     si = median(sql_import);
        std::printf("op-list file, %d lenses x %d ops (%ju bytes): export %.1f ms (SQLite %.1f ms, ratio %.2f); "
                    "import %.1f ms (SQLite read %.1f ms, ratio %.2f)\n",
                    LENSES, OPS, static_cast<std::uintmax_t>(std::filesystem::file_size(dir + "lenses.opl")),
                    oe * 1e3, se * 1e3, oe / se, oi * 1e3, si * 1e3, oi / si);
        state.counters["export_ratio"] = oe / se;
        state.counters["import_ratio"] = oi / si;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_OpListFileVsSqlite)->Iterations(1)->Unit(benchmark::kMillisecond);
