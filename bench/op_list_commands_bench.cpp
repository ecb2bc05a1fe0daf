// The Operation List's commands against the picture's own work that the user
// waits for in both cases.
//
//  - "Show All" over 500 skipped lenses of a 4096 x 4096 picture on its own
//    file (an inversion each, 96 x 96 on a 25 x 20 grid): the lens editor's
//    ShowAll (every skip of the layer cleared, the union of the lenses'
//    boxes repainted) against the picture replaying that same area with the
//    lenses enabled (noteGraphicChange over the union, updateArea). Outputs
//    first: the picture's pixels after each are compared byte for byte.
//  - MoveObject of one lens between two op layers of a picture of 2,000
//    lenses (a move there and one back) against re-rendering the area the
//    lens leaves and enters (the lens's box noted and updated in each
//    layer, twice). Outputs first: the picture after each move is compared
//    byte for byte with the picture rendered again from its layers, and
//    after the move back with the picture before the move.
//
// Counters as the side-by-side benchmarks give them (bench_pictures.h):
// ratio is peer / ours, so the wanted bounds are ratio >= 1 / 1.2 for Show
// All and ratio >= 1 / 1.3 for the move; "agree" is 1 when the outputs match.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/lenses/lens_editor.h"
#include "bench_files.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/effects/tonal/tonal_effect_ops.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/store/pix_store.h"

namespace {

using namespace benchpics;

const BBOX WHOLE(0, 0, W - 1, H - 1);

// A picture on its own file over the opaque photograph, edited through a
// window of its own, with lenses of side `side` on a grid (`columns` x
// `rows`), each inverting.
struct GridPicture {
    std::string path;
    std::unique_ptr<PICTURE> picture;
    Q418_CANVAS canvas;
    std::unique_ptr<BRED> bred;
    std::vector<LENS*> lenses;
    BBOX lens_union;
    bool ok = false;

    GridPicture(const std::string& file, int columns, int rows, int side) : path(file) {
        SESSION& session = benchSession();
        std::filesystem::remove(path);
        std::unique_ptr<PIX_STORE> source(FAST_RASTER::make("bench"));
        source->createBlank(W, H, RGBA8, 128, 128, 0);
        std::vector<u8> pixels = opaqueDestination().argb;
        source->putPixelBuffer(RGBA8, WHOLE, reinterpret_cast<char*>(pixels.data()), FALSE);
        if (benchFailed("source")) return;
        VL_PATH p(path.c_str());
        picture = std::make_unique<PICTURE>(&p, 0.0);
        picture->_create(0, 0, RGBA8, 72.0f, nullptr, source.get(), nullptr);
        source->freeData();
        if (benchFailed("create")) return;
        bred = std::make_unique<BRED>(picture.get());
        bred->setCanvas(&canvas);
        session.setCurrentPicture(picture.get());
        session.setCurrentBred(bred.get());
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                const int left = c * (W - side) / std::max(columns - 1, 1);
                const int top = r * (H - side) / std::max(rows - 1, 1);
                if (!addLens(BBOX(top, left, left + side - 1, top + side - 1))) return;
            }
        }
        ok = !benchFailed("lenses");
    }
    bool addLens(const BBOX& box) {
        RECTANGLE* shape = RECTANGLE::create(LONG_POINT(box.left, box.top), LONG_POINT(box.right + 1, box.bottom + 1));
        LENS* lens = nullptr;
        picture->addLens(REGION::create(shape, "bench"), &lens);
        if (benchFailed("lens") || !lens) return false;
        NEGATIVE_OP negative;
        lens->addOp(&negative, nullptr, nullptr, picture.get());
        if (benchFailed("negative")) return false;
        lenses.push_back(lens);
        lens_union.expandToInclude(box);
        return true;
    }
    ~GridPicture() {
        SESSION& session = benchSession();
        session.setCurrentBred(nullptr);
        session.setCurrentPicture(nullptr);
        bred.reset();
        if (picture) picture->close(FALSE);
        clearError();
        picture.reset();
        clearError();
        std::filesystem::remove(path);
    }
    GridPicture(const GridPicture&) = delete;
    GridPicture& operator=(const GridPicture&) = delete;

    std::vector<u8> pixels() {
        std::vector<u8> out(PIXELS * 4);
        picture->viewCurrentStore()->copyToPixelBuffer(RGBA8, WHOLE, reinterpret_cast<char*>(out.data()), TRUE);
        clearError();
        return out;
    }
    // The area noted on the graphic and updated (the picture replays it),
    // kept to what the edit window shows as every edit's note is.
    void rerender(GRAPHIC* from, const BBOX& area) {
        BBOX changed, replay;
        picture->noteGraphicChange(from, nullptr, area, &changed, &replay, FALSE);
        picture->updateArea(&changed, &replay);
    }
};

void BM_ShowAll_vs_Replay(benchmark::State& state) {
    GridPicture grid(benchFilesFolder() + "glimmora_show_all_bench.vtl", 25, 20, 96);
    if (!grid.ok) {
        state.SkipWithError("the picture could not be made");
        return;
    }
    app::lenses::CLensEditor& editor = app::lenses::CLensEditor::instance();
    const auto skipAll = [&] {
        for (LENS* lens : grid.lenses) lens->setDisabled(TRUE);
    };
    const auto showAll = [&] { editor.ShowAll(); };
    const auto replay = [&] { grid.rerender(grid.lenses.front(), grid.lens_union); };

    // Outputs first: Show All, then the replay with every lens enabled.
    skipAll();
    showAll();
    if (benchFailed("show all")) {
        state.SkipWithError("Show All failed");
        return;
    }
    const std::vector<u8> shown = grid.pixels();
    replay();
    if (benchFailed("replay")) {
        state.SkipWithError("the replay failed");
        return;
    }
    state.counters["agree"] = grid.pixels() == shown ? 1 : 0;
    for (LENS* lens : grid.lenses)
        if (lens->isDisabled()) state.counters["agree"] = 0;

    SideBySide t;
    for (auto _ : state) {
        t = interleave(
            rounds(5),
            [&](bool our_turn) {
                if (our_turn) skipAll();
                editor.reset();
            },
            showAll, replay);
    }
    benchFailed("rounds");
    report(state, t, "replay", double(grid.lens_union.viewWidth()) * grid.lens_union.viewHeight());
    state.counters["lenses"] = double(grid.lenses.size());
}

void BM_MoveObject_vs_Rerender(benchmark::State& state) {
    GridPicture grid(benchFilesFolder() + "glimmora_move_object_bench.vtl", 50, 40, 64);
    if (!grid.ok) {
        state.SkipWithError("the picture could not be made");
        return;
    }
    PICTURE* picture = grid.picture.get();
    OP_LAYER* first = picture->viewCurrentOpLayer();
    OP_LAYER* second = nullptr;
    picture->addOpLayer(&second, RGBA8, nullptr, nullptr);
    if (benchFailed("layer")) {
        state.SkipWithError("the second layer could not be made");
        return;
    }
    picture->setCurrentOpLayer(first, TRUE);
    benchFailed("current layer");
    app::lenses::CLensEditor& editor = app::lenses::CLensEditor::instance();
    LENS* moved = grid.lenses[grid.lenses.size() / 2];
    LENS* neighbour = grid.lenses[grid.lenses.size() / 2 - 1];
    const BBOX box = moved->viewRegionBox();
    // There into the second layer, and back after its neighbour.
    const auto moveThereAndBack = [&] {
        editor.MoveObject(second, moved, 2, 0);
        picture->setCurrentOpLayer(second, FALSE);
        editor.MoveObject(neighbour, moved, 0, 0);
    };
    const auto rerender = [&] {
        for (int k = 0; k < 2; ++k) {
            picture->setCurrentOpLayer(first, FALSE);
            grid.rerender(neighbour, box);
            picture->setCurrentOpLayer(second, FALSE);
            grid.rerender(nullptr, box);
        }
        picture->setCurrentOpLayer(first, FALSE);
    };
    // Outputs first: the pictures after the move there and after the move
    // back, each against the picture rendered again from its layers; back
    // where it stood, the picture is the one it was.
    const std::vector<u8> original = grid.pixels();
    editor.MoveObject(second, moved, 2, 0);
    if (benchFailed("move")) {
        state.SkipWithError("the move failed");
        return;
    }
    bool agree = moved->viewParent() == second;
    const std::vector<u8> there = grid.pixels();
    picture->rebuildFromOpLayers();
    agree = agree && !benchFailed("render there") && grid.pixels() == there;
    picture->setCurrentOpLayer(second, FALSE);
    editor.MoveObject(neighbour, moved, 0, 0);
    if (benchFailed("move back")) {
        state.SkipWithError("the move back failed");
        return;
    }
    agree = agree && moved->viewParent() == first;
    const std::vector<u8> back = grid.pixels();
    picture->rebuildFromOpLayers();
    agree = agree && !benchFailed("render back") && grid.pixels() == back && back == original;
    state.counters["agree"] = agree ? 1 : 0;

    SideBySide t;
    for (auto _ : state) {
        t = interleave(
            rounds(5),
            [&](bool) {
                picture->setCurrentOpLayer(first, FALSE);
                editor.reset();
                clearError();
            },
            moveThereAndBack, rerender);
    }
    benchFailed("rounds");
    report(state, t, "rerender");
    state.counters["lenses"] = double(grid.lenses.size());
}

}  // namespace

BENCHMARK(BM_ShowAll_vs_Replay)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MoveObject_vs_Rerender)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
