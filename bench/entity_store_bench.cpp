// The entity store and the object file against SQLite, per entity and per
// phase, at 1k, 10k, 100k and 300k entities with small bodies (40 bytes):
//   create all + commit; read all by id in random order (after a reopen);
//   update 10% + commit; delete 10% + commit; create 10% more + commit (the
//   freed space reused).
// The entity store is driven through SM_FILE, the object file through
// PERS_OBJECT_FILE with one 36-byte element array per entity (body 40 bytes).
// SQLite keeps the same bodies as blobs under an integer primary key, one
// transaction per phase, rollback journal, full sync: the same durability as
// a commit of the container.
//
// Outputs are compared first: every run checks the bodies it read and, after
// the last phase, that every live entity holds what it should; the three
// stores must agree. Each size runs the three stores one after the other,
// 5 times (GLIMMORA_BENCH_REPEATS), and reports the medians; the per-entity
// times of the sizes are compared at the end to show whether a phase stays
// flat. Beside each phase: its commit alone, the bytes the commit handed to
// write calls (journal and file), and the phase's CPU time; and the disk's
// floor for the create-more commit (its bytes written in 16 KiB blocks with
// one fdatasync, and the price of each further sync). One phase of one store
// can be profiled alone (bench_profile.h; phases 0-4, stores store, objects,
// sqlite).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench_profile.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/session/session.h"

namespace {

// GLIMMORA_BENCH_REPEATS overrides (a profile wants one).
int repeats() {
    const char* e = std::getenv("GLIMMORA_BENCH_REPEATS");
    const int n = e ? std::atoi(e) : 0;
    return n > 0 ? n : 5;
}
constexpr std::int32_t BODY = 40;       // stored body bytes of an entity
constexpr std::int32_t ELEMENTS = 36;   // element bytes of the array (body = 4 + elements)
constexpr int PHASES = 5;
const char* const PHASE_NAMES[PHASES] = {"create all + commit", "read all by id, random", "update 10% + commit",
                                         "delete 10% + commit", "create 10% more + commit"};

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// The body of the entity made k-th (from 0), in version v (0 as made, 1 once
// updated).
void bodyOf(std::int64_t k, int v, std::uint8_t* out) {
    std::uint64_t x = static_cast<std::uint64_t>(k) * 0x9E3779B97F4A7C15ull + static_cast<std::uint64_t>(v) * 7919;
    for (std::int32_t i = 0; i < BODY; ++i) {
        x ^= x >> 29;
        x *= 0xBF58476D1CE4E5B9ull;
        out[i] = static_cast<std::uint8_t>(x >> 56);
    }
}

std::uint64_t hashOf(const std::uint8_t* b, std::int32_t n) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::int32_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    return h;
}

// The work of one run, the same for every store: which entities (by creation
// index) are read in which order, updated, deleted; how many are made anew.
struct PLAN {
    std::int64_t n = 0;
    std::vector<std::int64_t> read_order;
    std::vector<std::int64_t> updated;
    std::vector<std::int64_t> deleted;
    std::int64_t more = 0;

    explicit PLAN(std::int64_t count) : n(count) {
        std::mt19937_64 rng(1234 + static_cast<std::uint64_t>(count));
        read_order.resize(static_cast<std::size_t>(n));
        for (std::int64_t i = 0; i < n; ++i) read_order[static_cast<std::size_t>(i)] = i;
        std::shuffle(read_order.begin(), read_order.end(), rng);
        std::vector<std::int64_t> pick = read_order;
        std::shuffle(pick.begin(), pick.end(), rng);
        const std::int64_t tenth = std::max<std::int64_t>(1, n / 10);
        updated.assign(pick.begin(), pick.begin() + tenth);
        deleted.assign(pick.begin() + tenth, pick.begin() + 2 * tenth);
        more = tenth;
    }
    // What the store must hold at the end: body version per creation index
    // (-1 deleted), over n + more entities.
    std::vector<int> finalState() const {
        std::vector<int> v(static_cast<std::size_t>(n + more), 0);
        for (std::int64_t k : updated) v[static_cast<std::size_t>(k)] = 1;
        for (std::int64_t k : deleted) v[static_cast<std::size_t>(k)] = -1;
        return v;
    }
};

struct RESULT {
    std::array<double, PHASES> t{};       // seconds
    std::array<double, PHASES> commit{};  // seconds of the phase's commit (end)
    std::array<double, PHASES> written{}; // bytes the commit handed to write calls
    std::array<double, PHASES> cpu{};     // CPU seconds of the phase (user and system)
    std::uint64_t read_hash = 0;      // order-free sum of the bodies read
    bool final_ok = false;
    bool failed = false;
};

std::filesystem::path scratch() {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("glimmora_entity_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}


// CPU seconds of this process so far.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Bytes this process has handed to write calls so far (wchar of
// /proc/self/io): what a commit writes, journal and file together.
std::int64_t bytesWritten() {
    std::FILE* f = std::fopen("/proc/self/io", "r");
    if (!f) return 0;
    char line[128];
    long long value = 0;
    while (std::fgets(line, sizeof line, f)) {
        if (std::sscanf(line, "wchar: %lld", &value) == 1) break;
    }
    std::fclose(f);
    return value;
}

// The disk's floor for a commit of bytes: that many bytes written in 16 KiB
// blocks to a fresh file, then one fdatasync of it, in seconds.
double floorSeconds(double bytes) {
    const std::string file = (scratch() / "floor.bin").string();
    const int fd = ::open(file.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    if (fd < 0) return 0;
    std::vector<char> block(16384, 'f');
    const auto t0 = Clock::now();
    for (double done = 0; done < bytes; done += static_cast<double>(block.size())) {
        if (::pwrite(fd, block.data(), block.size(), static_cast<off_t>(done)) < 0) break;
    }
    ::fdatasync(fd);
    const double s = seconds(t0, Clock::now());
    ::close(fd);
    std::filesystem::remove(file);
    return s;
}

// One fdatasync after a small write, in seconds: the price of each sync a
// commit makes beyond the floor's one.
double syncSeconds() {
    const std::string file = (scratch() / "sync.bin").string();
    const int fd = ::open(file.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    if (fd < 0) return 0;
    char b[4096] = {};
    ::pwrite(fd, b, sizeof b, 0);
    ::fdatasync(fd);
    const auto t0 = Clock::now();
    ::pwrite(fd, b, sizeof b, 0);
    ::fdatasync(fd);
    const double s = seconds(t0, Clock::now());
    ::close(fd);
    std::filesystem::remove(file);
    return s;
}

// A deleted entity reads as deleted, or as no entity at all once its record
// was given up (it was made in the open version).
bool goneOrDeleted(Boolean live) {
    if (statusFailed()) {
        const bool gone = statusCode() == SM_FILE_NO_SUCH_ENTITY;
        clearError();
        return gone;
    }
    return live == FALSE;
}

// The phases, the same for every store. A STORE makes its file (create),
// makes entity k and answers its id (make), writes (update, remove), reads
// (read: the hash of the body), commits, closes and opens again (reopen),
// and at the end checks an entity (holds: body version v of entity k, or
// deleted for v < 0). begin and end frame each phase (SQLite's transactions).
template <class STORE>
RESULT runPhases(const PLAN& plan, STORE& store) {
    RESULT r;
    std::vector<std::int64_t> ids(static_cast<std::size_t>(plan.n + plan.more), 0);
    auto timed = [&](int phase, auto work) {
        const bool profiled = profiling(std::to_string(phase), STORE::NAME);
        if (profiled) perfControl("enable");
        const double c0 = cpuSeconds();
        const auto t0 = Clock::now();
        store.begin();
        work();
        const auto t1 = Clock::now();
        const std::int64_t w0 = bytesWritten();
        store.end();
        const auto t2 = Clock::now();
        if (profiled) perfControl("disable");
        const auto p = static_cast<std::size_t>(phase);
        r.t[p] = seconds(t0, t2);
        r.commit[p] = seconds(t1, t2);
        r.written[p] = static_cast<double>(bytesWritten() - w0);
        r.cpu[p] = cpuSeconds() - c0;
        return !store.failed(r);
    };
    auto makeRange = [&](std::int64_t from, std::int64_t to) {
        for (std::int64_t k = from; k < to; ++k) ids[static_cast<std::size_t>(k)] = store.make(k);
    };
    if (!timed(0, [&] {
            store.create();
            makeRange(0, plan.n);
        })) {
        return r;
    }
    store.reopen();
    if (!timed(1, [&] {
            for (std::int64_t k : plan.read_order) r.read_hash += store.read(ids[static_cast<std::size_t>(k)], k);
        })) {
        return r;
    }
    if (!timed(2, [&] {
            for (std::int64_t k : plan.updated) store.update(ids[static_cast<std::size_t>(k)], k);
        }) ||
        !timed(3, [&] {
            for (std::int64_t k : plan.deleted) store.remove(ids[static_cast<std::size_t>(k)]);
        }) ||
        !timed(4, [&] { makeRange(plan.n, plan.n + plan.more); })) {
        return r;
    }
    // The end state, read back after a reopen. A deleted entity's id may have
    // been handed out again.
    store.reopen();
    const std::vector<int> state = plan.finalState();
    std::unordered_set<std::int64_t> live;
    for (std::size_t k = 0; k < state.size(); ++k) {
        if (state[k] >= 0) live.insert(ids[k]);
    }
    r.final_ok = true;
    store.begin();
    for (std::size_t k = 0; k < state.size() && r.final_ok; ++k) {
        if (state[k] < 0 && live.count(ids[k])) continue;
        r.final_ok = store.holds(ids[k], static_cast<std::int64_t>(k), state[k]);
    }
    store.end();
    if (store.failed(r)) r.final_ok = false;
    store.close();
    return r;
}

bool engineFailed(RESULT& r) {
    if (!statusFailed()) return false;
    std::fprintf(stderr, "engine failure %d: %s at %s\n", static_cast<int>(statusCode()), statusMessage(),
                 statusLocation());
    clearError();
    r.failed = true;
    return true;
}

// ----- The entity store

class ENTITY_STORE {
public:
    static constexpr const char* NAME = "store";
    ENTITY_STORE() {
        std::filesystem::remove(file_);
        store_ = std::make_unique<SM_FILE>(&path_);
    }
    void create() { store_->create(0); }
    void begin() {}
    void end() {
        if (!reading_) store_->commit();
        reading_ = false;
    }
    bool failed(RESULT& r) { return engineFailed(r); }
    void reopen() {
        close();
        store_ = std::make_unique<SM_FILE>(&path_);
        store_->open(FALSE);
        reading_ = true;  // the next phase only reads
    }
    void close() { store_->close(FALSE); }
    std::int64_t make(std::int64_t k) {
        std::int32_t id = 0;
        store_->createEntity(1, BODY, 0, -1, -1, &id, nullptr);
        bodyOf(k, 0, body_);
        store_->setStamp(id, body_);
        return id;
    }
    std::uint64_t read(std::int64_t id, std::int64_t) {
        store_->viewStamp(static_cast<std::int32_t>(id), -1, body_);
        return hashOf(body_, BODY);
    }
    void update(std::int64_t id, std::int64_t k) {
        bodyOf(k, 1, body_);
        store_->setStamp(static_cast<std::int32_t>(id), body_);
    }
    void remove(std::int64_t id) { store_->deleteEntity(static_cast<std::int32_t>(id)); }
    bool holds(std::int64_t id, std::int64_t k, int v) {
        if (v < 0) {
            std::int32_t written = 0;
            return goneOrDeleted(store_->viewEntityVersion(static_cast<std::int32_t>(id), -1, &written));
        }
        std::uint8_t want[BODY];
        bodyOf(k, v, want);
        store_->viewStamp(static_cast<std::int32_t>(id), -1, body_);
        return !statusFailed() && std::memcmp(body_, want, BODY) == 0;
    }

private:
    std::string file_ = (scratch() / "entities.sm").string();
    VL_PATH path_{file_.c_str()};
    std::unique_ptr<SM_FILE> store_;
    std::uint8_t body_[BODY] = {};
    bool reading_ = false;
};

// ----- The object file: one element array per entity; its stored body is
// the 36 element bytes and 4 bytes of the array, so the bench keeps the last
// 36 bytes of each 40-byte body in the elements and takes the first 4 from
// the plan when it hashes.

class OBJECT_FILE {
public:
    static constexpr const char* NAME = "objects";
    OBJECT_FILE() {
        std::filesystem::remove(file_);
        objects_ = std::make_unique<PERS_OBJECT_FILE>(&path_);
    }
    void create() { objects_->create(0); }
    void begin() {}
    void end() {
        if (!reading_) objects_->commit();
        reading_ = false;
    }
    bool failed(RESULT& r) { return engineFailed(r); }
    void reopen() {
        close();
        objects_ = std::make_unique<PERS_OBJECT_FILE>(&path_);
        objects_->open(FALSE);
        reading_ = true;
    }
    void close() { objects_->close(FALSE); }
    std::int64_t make(std::int64_t k) {
        auto* a =
            new PERSD_ARRAY(1, ELEMENTS, PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, PERSD_ARRAY::CLASS_ID));
        fill(a, k, 0);
        objects_->addObject(a);
        return a->viewId();
    }
    std::uint64_t read(std::int64_t id, std::int64_t k) {
        const PERSD_ARRAY* a = loaded(id);
        if (!a) return 0;
        std::uint8_t body[BODY];
        bodyOf(k, 0, body);
        std::memcpy(body + 4, a->viewElements(), ELEMENTS);
        return hashOf(body, BODY);
    }
    void update(std::int64_t id, std::int64_t k) { fill(loaded(id), k, 1); }
    void remove(std::int64_t id) { delete loaded(id); }  // an attached object takes its entity with it
    bool holds(std::int64_t id, std::int64_t k, int v) {
        if (v < 0) {
            std::int32_t written = 0;
            return goneOrDeleted(objects_->viewEntityVersion(static_cast<std::int32_t>(id), &written));
        }
        const PERSD_ARRAY* a = loaded(id);
        std::uint8_t want[BODY];
        bodyOf(k, v, want);
        return !statusFailed() && a && std::memcmp(a->viewElements(), want + 4, ELEMENTS) == 0;
    }

private:
    PERSD_ARRAY* loaded(std::int64_t id) {
        PERS_OBJECT* o = nullptr;
        objects_->viewObject(static_cast<std::int32_t>(id), &o);
        return static_cast<PERSD_ARRAY*>(o);
    }
    static void fill(PERSD_ARRAY* a, std::int64_t k, int v) {
        std::uint8_t body[BODY];
        bodyOf(k, v, body);
        std::memcpy(a->viewElements(), body + 4, ELEMENTS);
    }

    std::string file_ = (scratch() / "objects.pof").string();
    VL_PATH path_{file_.c_str()};
    std::unique_ptr<PERS_OBJECT_FILE> objects_;
    bool reading_ = false;
};

// ----- SQLite: a table of (integer primary key, blob), a transaction per
// phase (the read phase in one read transaction, so that SQLite checks its
// cache once), rollback journal, full sync.

class SQLITE_STORE {
public:
    static constexpr const char* NAME = "sqlite";
    SQLITE_STORE() { std::filesystem::remove(file_); }
    ~SQLITE_STORE() { close(); }
    void create() {
        if (!db_) open();
        exec("CREATE TABLE e(id INTEGER PRIMARY KEY, body BLOB)");
    }
    void begin() {
        if (!db_) open();
        exec("BEGIN");
    }
    void end() { exec("COMMIT"); }
    bool failed(RESULT& r) {
        if (failed_) r.failed = true;
        return failed_;
    }
    void reopen() {
        close();
        open();
    }
    void close() {
        for (sqlite3_stmt* st : {insert_, select_, update_, delete_}) sqlite3_finalize(st);
        insert_ = select_ = update_ = delete_ = nullptr;
        if (db_) sqlite3_close(db_);
        db_ = nullptr;
    }
    std::int64_t make(std::int64_t k) {
        bodyOf(k, 0, body_);
        sqlite3_bind_blob(insert_, 1, body_, BODY, SQLITE_STATIC);
        step(insert_);
        return sqlite3_last_insert_rowid(db_);
    }
    std::uint64_t read(std::int64_t id, std::int64_t) {
        sqlite3_bind_int64(select_, 1, id);
        std::uint64_t h = 0;
        if (sqlite3_step(select_) == SQLITE_ROW && sqlite3_column_bytes(select_, 0) == BODY) {
            h = hashOf(static_cast<const std::uint8_t*>(sqlite3_column_blob(select_, 0)), BODY);
        }
        sqlite3_reset(select_);
        return h;
    }
    void update(std::int64_t id, std::int64_t k) {
        bodyOf(k, 1, body_);
        sqlite3_bind_blob(update_, 1, body_, BODY, SQLITE_STATIC);
        sqlite3_bind_int64(update_, 2, id);
        step(update_);
    }
    void remove(std::int64_t id) {
        sqlite3_bind_int64(delete_, 1, id);
        step(delete_);
    }
    bool holds(std::int64_t id, std::int64_t k, int v) {
        sqlite3_bind_int64(select_, 1, id);
        const int rc = sqlite3_step(select_);
        bool ok = rc == SQLITE_DONE;
        if (v >= 0) {
            std::uint8_t want[BODY];
            bodyOf(k, v, want);
            ok = rc == SQLITE_ROW && sqlite3_column_bytes(select_, 0) == BODY &&
                 std::memcmp(sqlite3_column_blob(select_, 0), want, BODY) == 0;
        }
        sqlite3_reset(select_);
        return ok;
    }

private:
    void open() {
        if (sqlite3_open(file_.c_str(), &db_) != SQLITE_OK) fail();
        exec("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;");
        // The table may not exist yet: the statements are made when needed.
        prepare();
    }
    void prepare() {
        sqlite3_prepare_v2(db_, "INSERT INTO e(body) VALUES(?)", -1, &insert_, nullptr);
        sqlite3_prepare_v2(db_, "SELECT body FROM e WHERE id=?", -1, &select_, nullptr);
        sqlite3_prepare_v2(db_, "UPDATE e SET body=? WHERE id=?", -1, &update_, nullptr);
        sqlite3_prepare_v2(db_, "DELETE FROM e WHERE id=?", -1, &delete_, nullptr);
    }
    void exec(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail();
        if (!insert_ && std::strncmp(sql, "CREATE", 6) == 0) prepare();
    }
    void step(sqlite3_stmt* st) {
        if (!st || sqlite3_step(st) != SQLITE_DONE) fail();
        if (st) sqlite3_reset(st);
    }
    void fail() {
        if (!failed_) std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db_));
        failed_ = true;
    }

    std::string file_ = (scratch() / "entities.db").string();
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
    sqlite3_stmt* update_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
    std::uint8_t body_[BODY] = {};
    bool failed_ = false;
};

template <class STORE>
RESULT run(const PLAN& plan) {
    STORE store;
    return runPhases(plan, store);
}

// ----- The table

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct PER_ENTITY {
    std::array<double, PHASES> store{}, objects{}, sqlite{};  // microseconds per entity of the phase
};
std::map<std::int64_t, PER_ENTITY>& results() {
    static std::map<std::int64_t, PER_ENTITY> r;
    return r;
}

std::string loadAverage() {
    double load[3] = {};
    if (getloadavg(load, 3) != 3) return "?";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

// The per-entity time of each phase at every size, and how it grows: the
// largest size over 10k and over 1k. At 1k a phase of 100 entities carries a
// whole synced commit, which no store spreads thin, so its per-entity time is
// the highest; growth from 10k on shows a cost that rises with the file.
void printGrowth() {
    const auto& all = results();
    if (all.size() < 2) return;
    const char* const STORES[3] = {"entity store", "object file", "sqlite"};
    for (int st = 0; st < 3; ++st) {
        std::printf("\n%s, microseconds per entity by size:\n%-26s", STORES[st], "phase");
        for (const auto& [n, e] : all) std::printf(" %9lld", static_cast<long long>(n));
        std::printf(" %9s %9s\n", "last/10k", "last/1st");
        for (int p = 0; p < PHASES; ++p) {
            std::printf("%-26s", PHASE_NAMES[p]);
            auto at = [&](const PER_ENTITY& e) { return st == 0 ? e.store[p] : st == 1 ? e.objects[p] : e.sqlite[p]; };
            for (const auto& [n, e] : all) std::printf(" %9.2f", at(e));
            const auto ten = all.find(10000);
            const double last = at(all.rbegin()->second);
            std::printf(" %9.2f %9.2f\n", ten != all.end() ? last / at(ten->second) : 0.0, last / at(all.begin()->second));
        }
    }
}

void BM_EntityStoreAndObjectFile_vs_SQLite(benchmark::State& state) {
    SESSION session;
    const std::int64_t n = state.range(0);
    const PLAN plan(n);
    std::vector<RESULT> es, of, sq;
    for (auto _ : state) {
        for (int r = 0; r < repeats(); ++r) {
            es.push_back(run<ENTITY_STORE>(plan));
            of.push_back(run<OBJECT_FILE>(plan));
            sq.push_back(run<SQLITE_STORE>(plan));
        }
    }
    for (std::size_t i = 0; i < es.size(); ++i) {
        const bool agree = es[i].read_hash == sq[i].read_hash && of[i].read_hash == sq[i].read_hash;
        if (es[i].failed || of[i].failed || sq[i].failed || !es[i].final_ok || !of[i].final_ok || !sq[i].final_ok ||
            !agree) {
            state.SkipWithError("the stores do not hold the same entities");
            return;
        }
    }
    PER_ENTITY& pe = results()[n];
    const double counts[PHASES] = {double(n), double(n), double(plan.updated.size()), double(plan.deleted.size()),
                                   double(plan.more)};
    std::printf("\n%lld entities, %d-byte bodies, microseconds per entity (median of %d), load average %s\n",
                static_cast<long long>(n), BODY, repeats(), loadAverage().c_str());
    std::printf("%-26s %10s %10s %10s %12s %12s   %s\n", "phase", "store", "objects", "sqlite", "store/sqlite",
                "objects/sqlite", "spreads [low, high]: store; objects; sqlite");
    for (int p = 0; p < PHASES; ++p) {
        std::vector<double> a, b, c;
        for (std::size_t i = 0; i < es.size(); ++i) {
            a.push_back(es[i].t[static_cast<std::size_t>(p)]);
            b.push_back(of[i].t[static_cast<std::size_t>(p)]);
            c.push_back(sq[i].t[static_cast<std::size_t>(p)]);
        }
        pe.store[p] = median(a) * 1e6 / counts[p];
        pe.objects[p] = median(b) * 1e6 / counts[p];
        pe.sqlite[p] = median(c) * 1e6 / counts[p];
        const auto low = [&](const std::vector<double>& v) {
            return *std::min_element(v.begin(), v.end()) * 1e6 / counts[p];
        };
        const auto high = [&](const std::vector<double>& v) {
            return *std::max_element(v.begin(), v.end()) * 1e6 / counts[p];
        };
        std::printf("%-26s %10.2f %10.2f %10.2f %12.2f %12.2f   [%.2f, %.2f]; [%.2f, %.2f]; [%.2f, %.2f]\n",
                    PHASE_NAMES[p], pe.store[p], pe.objects[p], pe.sqlite[p], pe.store[p] / pe.sqlite[p],
                    pe.objects[p] / pe.sqlite[p], low(a), high(a), low(b), high(b), low(c), high(c));
        static const char* const KEYS[PHASES] = {"create", "read", "update", "delete", "recreate"};
        state.counters[std::string(KEYS[p]) + "_store_us"] = pe.store[p];
        state.counters[std::string(KEYS[p]) + "_objects_us"] = pe.objects[p];
        state.counters[std::string(KEYS[p]) + "_sqlite_us"] = pe.sqlite[p];
    }
    // The commits alone, and the bytes each handed to write calls (journal
    // and file): the I/O a phase cannot do without.
    std::printf("%-26s %10s %10s %10s   %-30s %s\n", "of which the commit", "store", "objects", "sqlite",
                "MiB written: store; objects; sqlite", "CPU us per entity: store; objects; sqlite");
    std::array<double, PHASES> store_written{};
    for (int p = 0; p < PHASES; ++p) {
        const auto q = static_cast<std::size_t>(p);
        std::vector<double> a, b, c, wa, wb, wc, ca, cb, cc;
        for (std::size_t i = 0; i < es.size(); ++i) {
            ca.push_back(es[i].cpu[q]);
            cb.push_back(of[i].cpu[q]);
            cc.push_back(sq[i].cpu[q]);
            a.push_back(es[i].commit[q]);
            b.push_back(of[i].commit[q]);
            c.push_back(sq[i].commit[q]);
            wa.push_back(es[i].written[q]);
            wb.push_back(of[i].written[q]);
            wc.push_back(sq[i].written[q]);
        }
        store_written[q] = median(wa);
        char written[64];
        std::snprintf(written, sizeof written, "%.2f; %.2f; %.2f", median(wa) / 1048576.0, median(wb) / 1048576.0,
                      median(wc) / 1048576.0);
        std::printf("%-26s %10.2f %10.2f %10.2f   %-30s %.2f; %.2f; %.2f\n", PHASE_NAMES[p],
                    median(a) * 1e6 / counts[p], median(b) * 1e6 / counts[p], median(c) * 1e6 / counts[p], written,
                    median(ca) * 1e6 / counts[p], median(cb) * 1e6 / counts[p], median(cc) * 1e6 / counts[p]);
    }
    // The floor of the create-more commit: its bytes at the disk's rate with
    // one sync, and what each further sync costs (the commit makes six).
    {
        std::vector<double> f, y;
        for (int i = 0; i < 3; ++i) {
            f.push_back(floorSeconds(store_written[4]));
            y.push_back(syncSeconds());
        }
        const double fs = median(f), ys = median(y);
        std::printf("floor of the store's create-more commit: %.2f MiB in 16 KiB pwrites + 1 fdatasync %.2f ms "
                    "(%.0f MiB/s) = %.2f us per entity; one more sync %.2f ms; with 5 more: %.2f us per entity\n",
                    store_written[4] / 1048576.0, fs * 1e3, fs > 0 ? store_written[4] / 1048576.0 / fs : 0.0,
                    fs * 1e6 / counts[4], ys * 1e3, (fs + 5 * ys) * 1e6 / counts[4]);
    }
    if (n == 300000) printGrowth();
    std::fflush(stdout);
    std::filesystem::remove_all(scratch());
}

BENCHMARK(BM_EntityStoreAndObjectFile_vs_SQLite)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(300000)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
