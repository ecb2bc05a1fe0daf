// The edit controller's perform, undo and redo on a 4096 x 3072 A, R, G, B
// picture kept in 128 x 128 tiles (an in-memory RASTER holding the opaque
// photograph of bench_pictures.h), with an op that rewrites 1 % of the tiles
// (8 of 768, a block in the middle) and one that rewrites all of them.
//
// A round: the checkpoint (the display store's soft commit, then
// BRED::perform, which takes the picture's own checkpoint before the op
// writes its tiles), undo (the picture's file and the display store one
// level back) and redo (both forward again), each timed apart; an untimed
// undo then puts the picture back for the next round. No library does this:
// the 1 % figures stand against the whole-picture ones, and
// "undo_vs_share" is the 1 % undo over (changed / all) x the whole undo
// (the target is at most 3). An undo swaps page versions rather than copying
// pixels, so both undos are tens of microseconds and a fixed part (the
// picture's file going one level back) dominates the 1 % one: "undo_fixed_us"
// and "undo_per_tile_ns" split the two undos into that part and a cost per
// changed tile. Before timing, one round checks that the undo gives back the
// picture's bytes and the redo the op's.
//
// The same rounds for a capture: the session's clip op performed on a region
// selection (the pixels under it captured into the op's raster, painted
// back, and the op recorded on a new lens with its raster) over 5 % of the
// tiles (a block of 8 x 5 tiles) and over the whole picture.
//
// "event_us" is the controller's cost per forwarded drag event: an op in
// progress that does nothing with the event, 10,000 drags through
// BRED::handleEvent.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/ops/clip_op.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/raster.h"

namespace {

using namespace benchpics;

constexpr int PW = 4096, PH = 3072, TILE = 128;
constexpr int COLUMNS = PW / TILE, ROWS = PH / TILE;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "%s: %s %s\n", what, statusFailed() ? statusMessage() : "", statusFailed() ? statusLocation() : "");
    std::abort();
}

// Rewrites its tiles of the picture's display store with one colour.
class TileOp : public BRED_OP {
public:
    explicit TileOp(std::vector<BBOX> tiles) : tiles_(std::move(tiles)), fill_(std::size_t(TILE) * TILE * 4, 0) {
        for (std::size_t i = 0; i < fill_.size(); i += 4) {
            fill_[i] = 255;
            fill_[i + 1] = 40;
            fill_[i + 2] = 180;
            fill_[i + 3] = 90;
        }
    }
    Boolean modifiesPicture() override { return TRUE; }
    Boolean isRecordable() override { return FALSE; }
    void performOn(BRED* bred) override {
        PIX_STORE* display = bred->viewPicture()->viewDisplayStore();
        for (const BBOX& tile : tiles_) display->putPixelBuffer(RGBA8, tile, reinterpret_cast<char*>(fill_.data()), FALSE);
    }
    std::size_t tileCount() const noexcept { return tiles_.size(); }

private:
    std::vector<BBOX> tiles_;
    std::vector<u8> fill_;
};

// An op in progress that takes every event and completes on the release.
class IdleOp : public BRED_OP {
public:
    Boolean modifiesPicture() override { return FALSE; }
    Boolean isRecordable() override { return FALSE; }
    void handleEvent(DOWN_EVENT&, BRED*, Boolean* done) override { *done = FALSE; }
    void handleEvent(DRAG_EVENT&, Boolean* done) override { *done = FALSE; }
    void handleEvent(UP_EVENT&, Boolean* done) override { *done = TRUE; }
    using BRED_OP::handleEvent;
};

BBOX tileBox(int column, int row) {
    return BBOX(row * TILE, column * TILE, column * TILE + TILE - 1, row * TILE + TILE - 1);
}

std::vector<BBOX> someTiles() {
    std::vector<BBOX> tiles;  // 4 x 2 tiles in the middle
    for (int row = ROWS / 2 - 1; row <= ROWS / 2; ++row)
        for (int column = COLUMNS / 2 - 2; column < COLUMNS / 2 + 2; ++column) tiles.push_back(tileBox(column, row));
    return tiles;
}

std::vector<BBOX> allTiles() {
    std::vector<BBOX> tiles;
    for (int row = 0; row < ROWS; ++row)
        for (int column = 0; column < COLUMNS; ++column) tiles.push_back(tileBox(column, row));
    return tiles;
}

struct Times {
    std::vector<double> perform, undo, redo;
};

double seconds(std::chrono::steady_clock::time_point a) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

// The picture and its controller, current in the session.
struct Scene {
    explicit Scene(SESSION& session) : session_(session) {
        const Picture& photo = sourcePicture(OPAQUE);
        display = new RASTER(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE));
        display->createBlank(PW, PH, RGBA8, TILE, TILE, 255);
        display->putPixelBuffer(RGBA8, BBOX(0, 0, PW - 1, PH - 1),
                                reinterpret_cast<char*>(const_cast<u8*>(photo.argb.data())), FALSE);
        display->softCommit();
        picture = std::make_unique<PICTURE>(PW, PH);
        picture->setDisplayStore(display);
        bred = std::make_unique<BRED>(picture.get());
        session.setCurrentPicture(picture.get());
        session.setCurrentBred(bred.get());
        check(!statusFailed(), "scene");
    }
    ~Scene() {
        session_.setCurrentTool(nullptr);
        session_.setCurrentBred(nullptr);
        session_.setCurrentPicture(nullptr);
        bred.reset();
        picture->setDisplayStore(nullptr);
        picture.reset();
        delete display;
    }
    void perform(TileOp& op) {
        display->softCommit();
        bred->perform(&op);
    }
    void undo() {
        Boolean done = FALSE;
        picture->undo(&done);
        PAGES* pages = nullptr;
        display->undo(&pages, &done);
        check(!statusFailed() && done, "undo");
    }
    void redo() {
        Boolean done = FALSE;
        picture->redo(&done);
        PAGES* pages = nullptr;
        display->redo(&pages, &done);
        check(!statusFailed() && done, "redo");
    }
    std::vector<u8> bytes() const {
        std::vector<u8> out(std::size_t(PW) * PH * 4);
        display->copyToPixelBuffer(RGBA8, BBOX(0, 0, PW - 1, PH - 1), reinterpret_cast<char*>(out.data()), TRUE);
        return out;
    }

    SESSION& session_;
    RASTER* display = nullptr;
    std::unique_ptr<PICTURE> picture;
    std::unique_ptr<BRED> bred;
};

// Rounds of before() (untimed), perform() (timed with the checkpoint),
// after() (untimed), then undo and redo each timed, and an untimed undo that
// puts the picture back for the next round.
template <class BEFORE, class PERFORM, class AFTER>
Times timeRounds(Scene& scene, int count, BEFORE before, PERFORM perform, AFTER after) {
    Times t;
    for (int r = 0; r < count; ++r) {
        before();
        auto a = std::chrono::steady_clock::now();
        perform();
        benchmark::ClobberMemory();
        t.perform.push_back(seconds(a));
        check(!statusFailed(), "perform");
        after();
        a = std::chrono::steady_clock::now();
        scene.undo();
        t.undo.push_back(seconds(a));
        a = std::chrono::steady_clock::now();
        scene.redo();
        t.redo.push_back(seconds(a));
        scene.undo();
    }
    return t;
}

Times timeRounds(Scene& scene, TileOp& op, int count) {
    return timeRounds(scene, count, [] {}, [&] { scene.perform(op); }, [] {});
}

void performUndoRedo(benchmark::State& state) {
    SESSION& session = benchSession();
    Scene scene(session);
    TileOp some(someTiles()), all(allTiles());

    // Exactness first: undo gives the picture back, redo the op's pixels.
    const std::vector<u8> before = scene.bytes();
    scene.perform(some);
    const std::vector<u8> after = scene.bytes();
    scene.undo();
    const bool undo_exact = scene.bytes() == before;
    scene.redo();
    const bool redo_exact = scene.bytes() == after;
    scene.undo();
    state.counters["undo_exact"] = undo_exact && redo_exact ? 1 : 0;

    Times t_some, t_all;
    for (auto _ : state) {
        const int n = rounds(5);
        t_some = timeRounds(scene, some, n);
        t_all = timeRounds(scene, all, n);
    }
    const double share = double(some.tileCount()) / double(all.tileCount());
    state.counters["1pct_perform_ms"] = median(t_some.perform) * 1e3;
    state.counters["1pct_undo_ms"] = median(t_some.undo) * 1e3;
    state.counters["1pct_redo_ms"] = median(t_some.redo) * 1e3;
    state.counters["all_perform_ms"] = median(t_all.perform) * 1e3;
    state.counters["all_undo_ms"] = median(t_all.undo) * 1e3;
    state.counters["all_redo_ms"] = median(t_all.redo) * 1e3;
    state.counters["undo_vs_share"] = median(t_some.undo) / (share * median(t_all.undo));
    const double per_tile =
        (median(t_all.undo) - median(t_some.undo)) / double(all.tileCount() - some.tileCount());
    state.counters["undo_per_tile_ns"] = per_tile * 1e9;
    state.counters["undo_fixed_us"] = (median(t_some.undo) - per_tile * double(some.tileCount())) * 1e6;
}

// Captures over the box with the session's clip op, recorded on a new lens;
// the rounds as timeRounds.
Times timeCaptures(Scene& scene, SESSION& session, const BBOX& box, int count) {
    CLIP_OP* clip = nullptr;
    session.viewClipOp(&clip);
    check(!statusFailed() && clip, "clip op");
    return timeRounds(
        scene, count,
        [&] {
            scene.picture->viewSelection()->setRegion(REGION::create(
                RECTANGLE::create(LONG_POINT(box.left, box.top), LONG_POINT(box.right + 1, box.bottom + 1)), "bench"));
        },
        [&] {
            scene.display->softCommit();
            scene.bred->perform(clip);
        },
        [&] { scene.picture->dropSelection(FALSE); });
}

void captureUndoRedo(benchmark::State& state) {
    SESSION& session = benchSession();
    Scene scene(session);
    // 8 x 5 tiles in the middle, and the whole picture.
    const BBOX some(ROWS / 2 * TILE - 2 * TILE, COLUMNS / 2 * TILE - 4 * TILE, COLUMNS / 2 * TILE + 4 * TILE - 1,
                    ROWS / 2 * TILE + 3 * TILE - 1);
    const BBOX all(0, 0, PW - 1, PH - 1);
    Times t_some, t_all;
    for (auto _ : state) {
        const int n = rounds(3);
        t_some = timeCaptures(scene, session, some, n);
        t_all = timeCaptures(scene, session, all, n);
    }
    const double share = double(some.viewWidth()) * some.viewHeight() / (double(PW) * PH);
    state.counters["5pct_capture_ms"] = median(t_some.perform) * 1e3;
    state.counters["5pct_undo_ms"] = median(t_some.undo) * 1e3;
    state.counters["5pct_redo_ms"] = median(t_some.redo) * 1e3;
    state.counters["all_capture_ms"] = median(t_all.perform) * 1e3;
    state.counters["all_undo_ms"] = median(t_all.undo) * 1e3;
    state.counters["all_redo_ms"] = median(t_all.redo) * 1e3;
    state.counters["undo_vs_share"] = median(t_some.undo) / (share * median(t_all.undo));
}

void controllerEventCost(benchmark::State& state) {
    SESSION& session = benchSession();
    Scene scene(session);
    IdleOp op;
    session.setCurrentTool(&op);
    constexpr int DRAGS = 10000;
    std::vector<double> per_event;
    for (auto _ : state) {
        for (int r = 0; r < rounds(5); ++r) {
            DOWN_EVENT down;
            down.position = FLOAT_POINT(10, 10);
            scene.bred->handleEvent(down);
            check(!statusFailed() && scene.bred->op_in_progress, "press");
            const auto a = std::chrono::steady_clock::now();
            for (int i = 0; i < DRAGS; ++i) {
                DRAG_EVENT drag;
                drag.position = FLOAT_POINT(10.0f + float(i % 500), 20.0f + float(i % 300));
                scene.bred->handleEvent(drag);
            }
            per_event.push_back(seconds(a) / DRAGS);
            UP_EVENT up;
            up.position = FLOAT_POINT(30, 30);
            scene.bred->handleEvent(up);
            check(!statusFailed() && !scene.bred->op_in_progress, "release");
        }
    }
    state.counters["event_us"] = median(per_event) * 1e6;
}

const bool registered = [] {
    benchmark::RegisterBenchmark("BredPerformUndoRedo/1pct_vs_all_tiles", performUndoRedo)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BredCaptureUndoRedo/5pct_vs_all_tiles", captureUndoRedo)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BredForwardedDragEvent", controllerEventCost)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
