// A clone stroke end to end over a 6000 x 4000 photograph-like picture (a
// picture of the session's folder made from the photograph, 128 x 128
// tiles), the source another picture of the same size (the photograph with
// its colour channels turned around): the clone source set by an Alt-click
// in the source's window, then the session's Clone tool with a round tip of
// 64 pixels, softness 0.5, spacing 25, dragged through the target window's
// events along a wave, about 500 dabs at full opacity.
//  - ours: the gesture as the window hands it over, the stroke painted from
//    the source at its offset and recorded;
//  - floor: a plain loop doing the same dab blends into an RGBA buffer: the
//    recorded tip's dabs (laid out before the timing) blended in order as
//    the picture's raster pass blends them, each pixel taken from the
//    source at (x, y) minus the offset.
//  - the record's floors: the plain loop with the copies a record must make
//    (the captured tiles, the stored array of the whole box), and the same
//    with that array and the object file's pages in memory not had before,
//    as a new stroke's record has them.
// Outputs are compared first ("differ", and the largest difference). The
// figures are medians of interleaved rounds; "ratio" is our time over the
// floor's (the goal: within 2). One thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "bench_brush_dabs.h"
#include "bench_pictures.h"
#include "bench_profile.h"
#include "bench_session.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/geometry/curves/freehand_str.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/model/session/brush_services.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/session.h"
#include "engine/model/session/brush_sources.h"
#include "engine/paint/source_brush_ops.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/raster.h"

namespace {

constexpr std::int32_t CS_W = 6000, CS_H = 4000;
constexpr int CS_EVENTS = 120;
const benchdabs::STROKE_BENCH CS_BENCH{"clone stroke bench", CS_W, CS_H, CS_EVENTS};

using CsPalette = benchdabs::ONE_TIP_PALETTE;

using CsDab = benchdabs::BRUSH_DAB;

// The 4096 x 4096 photograph tiled over the picture, and the same with its
// colour channels turned around (the clone's source).
const std::vector<std::uint8_t>& csImage(bool edited) {
    static const std::array<std::vector<std::uint8_t>, 2> images = [] {
        std::vector<std::uint8_t> bytes = benchdabs::tiledPhotograph(CS_W, CS_H);
        std::vector<std::uint8_t> turned = benchdabs::turnedColours(bytes);
        return std::array<std::vector<std::uint8_t>, 2>{std::move(bytes), std::move(turned)};
    }();
    return images[edited ? 1 : 0];
}

// The bytes a stroke's record must keep to replay it: the source pixels of
// the 128-pixel tiles of the stroke's box that a dab's box, grown by 8,
// reaches, copied tile by tile into one buffer; and the stored form of the
// recorded raster, one array of the whole box. Returns (tiles' bytes, box's
// bytes) and leaves the copies in `tiles` and `whole`.
std::pair<std::size_t, std::size_t> csCopyCaptured(const std::vector<std::uint8_t>& older,
                                                   const std::vector<CsDab>& dabs, LONG_POINT offset,
                                                   std::vector<std::uint8_t>& tiles, std::vector<std::uint8_t>& whole,
                                                   double* tiles_ms, double* whole_ms) {
    if (dabs.empty()) return {0, 0};
    BBOX box = dabs.front().box;
    for (const CsDab& d : dabs) {
        box.left = std::min(box.left, d.box.left);
        box.top = std::min(box.top, d.box.top);
        box.right = std::max(box.right, d.box.right);
        box.bottom = std::max(box.bottom, d.box.bottom);
    }
    constexpr std::int32_t T = 128, GROW = 8;
    const std::int32_t columns = (box.viewWidth() + T - 1) / T, rows = (box.viewHeight() + T - 1) / T;
    std::vector<char> reached(std::size_t(columns) * rows, 0);
    for (const CsDab& d : dabs) {
        const std::int32_t l = std::max(d.box.left - GROW, box.left) - box.left;
        const std::int32_t t = std::max(d.box.top - GROW, box.top) - box.top;
        const std::int32_t r = std::min(d.box.right + GROW, box.right) - box.left;
        const std::int32_t b = std::min(d.box.bottom + GROW, box.bottom) - box.top;
        for (std::int32_t i = t / T; i <= b / T; ++i)
            for (std::int32_t j = l / T; j <= r / T; ++j) reached[std::size_t(i) * columns + j] = 1;
    }
    std::size_t count = 0;
    for (char c : reached) count += c != 0;
    const auto t0 = std::chrono::steady_clock::now();
    tiles.resize(count * T * T * 4);
    std::uint8_t* to = tiles.data();
    for (std::int32_t i = 0; i < rows; ++i) {
        for (std::int32_t j = 0; j < columns; ++j) {
            if (!reached[std::size_t(i) * columns + j]) continue;
            for (std::int32_t y = 0; y < T; ++y, to += T * 4) {
                const std::int32_t sy = std::clamp(box.top + i * T + y - offset.y, 0, CS_H - 1);
                const std::int32_t sx = std::clamp(box.left + j * T - offset.x, 0, CS_W - T);
                std::memcpy(to, &older[(std::size_t(sy) * CS_W + sx) * 4], T * 4);
            }
        }
    }
    const auto t1 = std::chrono::steady_clock::now();
    // The stored array: the tiles laid into the whole box, the rest zero.
    const std::size_t row_bytes = std::size_t(box.viewWidth()) * 4;
    whole.assign(row_bytes * box.viewHeight(), 0);
    const std::uint8_t* from = tiles.data();
    for (std::int32_t i = 0; i < rows; ++i) {
        for (std::int32_t j = 0; j < columns; ++j) {
            if (!reached[std::size_t(i) * columns + j]) continue;
            const std::size_t n = std::min<std::size_t>(T * 4, row_bytes - std::size_t(j) * T * 4);
            for (std::int32_t y = 0; y < T; ++y, from += T * 4) {
                const std::int32_t wy = i * T + y;
                if (wy < box.viewHeight()) std::memcpy(&whole[wy * row_bytes + std::size_t(j) * T * 4], from, n);
            }
        }
    }
    const auto t2 = std::chrono::steady_clock::now();
    *tiles_ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    *whole_ms = std::chrono::duration<double, std::milli>(t2 - t1).count();
    return {tiles.size(), whole.size()};
}

// What a record whose stored form is that array must touch in memory it has
// not had before, as a stroke's record has not: the array, had zeroed and
// given its bytes, then the object file's new pages of 16384 bytes, zeroed
// and given the array's bytes. Returns the milliseconds; the memory is given
// back outside them.
double csFreshRecord(const std::vector<std::uint8_t>& whole) {
    constexpr std::size_t PAGE_BYTES = 16384;
    const std::size_t total = whole.size();
    std::vector<std::uint8_t*> pages;
    pages.reserve(total / PAGE_BYTES + 1);
    const auto t0 = std::chrono::steady_clock::now();
    auto* array = static_cast<std::uint8_t*>(std::calloc(total, 1));
    CS_BENCH.check(array != nullptr, "the fresh array");
    // The array's bytes as the stored form holds them (the captured tiles'
    // rows reach nearly every page of it).
    std::memcpy(array, whole.data(), total);
    for (std::size_t at = 0; at < total; at += PAGE_BYTES) {
        auto* page = static_cast<std::uint8_t*>(std::malloc(PAGE_BYTES));
        CS_BENCH.check(page != nullptr, "a fresh page");
        std::memset(page, 0, PAGE_BYTES);
        std::memcpy(page, array + at, std::min(PAGE_BYTES, total - at));
        pages.push_back(page);
    }
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(pages.data());
    for (std::uint8_t* page : pages) std::free(page);
    std::free(array);
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

void cloneStrokeEndToEnd(benchmark::State& state) {
    SESSION& session = benchSession();
    ENGINE_THREADS::setThreadCount(1);
    const std::vector<std::uint8_t>& image = csImage(false);
    const std::vector<std::uint8_t>& turned = csImage(true);
    const BBOX whole(0, 0, CS_W - 1, CS_H - 1);

    ELLIPSE_BRUSH tip;
    tip.setTipSize(64.0f, 64.0f);
    tip.setSoftness(0.5f);
    CsPalette palette;
    palette.brush = &tip;
    session.setBrushPaletteService(&palette);
    auto* clone = viewCachedObjectAs<CLONE_OP>("CloneOp");
    CS_BENCH.check(clone != nullptr, "the Clone tool");

    std::vector<double> ours, floor, capture_floor, stored_floor, fresh_floor;
    std::vector<std::uint8_t> captured, stored;
    std::size_t captured_bytes = 0, stored_bytes = 0;
    std::vector<std::uint8_t> cloned, blended;
    std::size_t dab_count = 0;
    // The target made from the photograph and the source from its turned
    // copy, once.
    PICTURE* pictures[2] = {nullptr, nullptr};
    for (int k = 0; k < 2; ++k) {
        std::unique_ptr<RASTER> source(
            new RASTER(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE)));
        source->createBlank(CS_W, CS_H, RGBA8, 128, 128, 0);
        const std::vector<std::uint8_t>& pixels = k == 0 ? image : turned;
        source->putPixelBuffer(RGBA8, whole, reinterpret_cast<char*>(const_cast<std::uint8_t*>(pixels.data())), FALSE);
        source->commit();
        PICTURE_DIRECTORY* directory = nullptr;
        session.viewCurrentPicDir(&directory);
        CS_BENCH.check(directory != nullptr, "the picture folder");
        directory->createPicture(k == 0 ? "clone_bench.vtl" : "clone_bench_source.vtl", source.get(), &pictures[k],
                                 nullptr, 0, nullptr, 0, 0);
        CS_BENCH.check(!statusFailed() && pictures[k] != nullptr, "the picture");
        source->freeData();
    }
    PICTURE* picture = pictures[0];
    PICTURE* from = pictures[1];
    // The source point: 50 left of and 30 above the stroke's first point.
    const FLOAT_POINT first = CS_BENCH.at(0);
    const LONG_POINT offset(50, 30);
    for (auto _ : state) {
        for (int round = 0; round < benchpics::rounds(3); ++round) {
            PIX_STORE* store = picture->viewCurrentStore();
            CS_BENCH.check(store != nullptr, "the picture's store");
            store->putPixelBuffer(RGBA8, whole, reinterpret_cast<char*>(const_cast<std::uint8_t*>(image.data())),
                                  FALSE);
            CS_BENCH.check(!statusFailed(), "the photograph");
            Q418_CANVAS canvas;
            BRED bred(picture);
            bred.setCanvas(&canvas);
            BRED source_bred(from);
            source_bred.setCanvas(&canvas);
            FREEHAND_STR stroke(FALSE, ImplConstr::detached(FREEHAND_STR::CLASS_ID, FREEHAND_STR::BODY_SIZE,
                                                            FREEHAND_STR::LINK_SIZE));
            session.setCurrentStrokeShape(&stroke);
            session.setCurrentTool(clone);
            session.setCurrentPicture(from);
            session.setCurrentBred(&source_bred);
            {
                DOWN_EVENT alt;
                alt.position = FLOAT_POINT(first.x - 50.0f, first.y - 30.0f);
                alt.first_key = MODIFIER_ALT;
                source_bred.handleEvent(alt);
                CS_BENCH.check(!statusFailed() && viewBrushSources()->clone_source.set, "the Alt-click");
            }
            session.setCurrentPicture(picture);
            session.setCurrentBred(&bred);

            const auto t0 = std::chrono::steady_clock::now();
            {
                const PROFILED_PHASE profiled("stroke", "ours");
                CS_BENCH.send<DOWN_EVENT>(bred, 0);
                for (int i = 1; i < CS_EVENTS - 1; ++i) CS_BENCH.send<DRAG_EVENT>(bred, i);
                CS_BENCH.send<UP_EVENT>(bred, CS_EVENTS - 1);
            }
            ours.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());

            cloned.resize(image.size());
            store = picture->viewCurrentStore();
            store->copyToPixelBuffer(RGBA8, whole, reinterpret_cast<char*>(cloned.data()), TRUE);
            GEOM_INTERP* reference = nullptr;
            tip.duplicate(&reference, nullptr, nullptr);
            std::unique_ptr<GEOM_INTERP> owner(reference);
            const std::vector<CsDab> dabs = CS_BENCH.dabsOf(reference, &stroke);
            dab_count = dabs.size();
            blended = image;
            const auto t1 = std::chrono::steady_clock::now();
            benchdabs::blendOlderThroughDabs(blended, turned, dabs, CS_W, CS_H, offset.x, offset.y);
            floor.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t1).count());
            // The record's floor: the captured tiles copied, then laid into
            // the stored array of the whole box.
            double tiles_ms = 0, whole_ms = 0;
            const auto bytes = csCopyCaptured(turned, dabs, offset, captured, stored, &tiles_ms, &whole_ms);
            capture_floor.push_back(tiles_ms);
            stored_floor.push_back(whole_ms);
            fresh_floor.push_back(csFreshRecord(stored));
            captured_bytes = bytes.first;
            stored_bytes = bytes.second;
            benchmark::DoNotOptimize(captured.data());
            benchmark::DoNotOptimize(stored.data());

            session.setCurrentTool(nullptr);
            session.setCurrentStrokeShape(nullptr);
            session.setCurrentBred(nullptr);
            session.setCurrentPicture(nullptr);
            *viewBrushSources() = BRUSH_SOURCES{};
        }
    }
    session.setBrushPaletteService(nullptr);
    std::size_t differ = 0;
    int largest = 0;
    for (std::size_t i = 0; i < cloned.size(); ++i) {
        differ += cloned[i] != blended[i];
        largest = std::max(largest, std::abs(int(cloned[i]) - int(blended[i])));
    }
    const double ours_ms = benchpics::median(ours), floor_ms = benchpics::median(floor);
    state.counters["dabs"] = static_cast<double>(dab_count);
    state.counters["differ"] = static_cast<double>(differ);
    state.counters["largest_difference"] = largest;
    state.counters["ours_ms"] = ours_ms;
    state.counters["floor_ms"] = floor_ms;
    state.counters["ratio"] = floor_ms > 0 ? ours_ms / floor_ms : 0;
    std::printf("clone stroke: %zu dabs, differ %zu (largest %d), ours %.2f ms, floor %.2f ms, ratio %.2f (goal <= 2)\n",
                dab_count, differ, largest, ours_ms, floor_ms, floor_ms > 0 ? ours_ms / floor_ms : 0.0);
    // The record must keep the source pixels the dabs reach, and its stored
    // form is one array of the whole box: the loop with those copies is the
    // floor a record can reach.
    const double capture_ms = benchpics::median(capture_floor), stored_ms = benchpics::median(stored_floor);
    const double with_capture = floor_ms + capture_ms, with_stored = with_capture + stored_ms;
    state.counters["capture_ms"] = capture_ms;
    state.counters["stored_array_ms"] = stored_ms;
    state.counters["ratio_to_capture_floor"] = with_capture > 0 ? ours_ms / with_capture : 0;
    state.counters["ratio_to_stored_floor"] = with_stored > 0 ? ours_ms / with_stored : 0;
    std::printf("clone stroke record: captured tiles %.1f MB copied in %.2f ms, stored array %.1f MB laid in %.2f ms;"
                " floor with the capture %.2f ms (ratio %.2f), with the stored array too %.2f ms (ratio %.2f)\n",
                captured_bytes / 1e6, capture_ms, stored_bytes / 1e6, stored_ms, with_capture,
                with_capture > 0 ? ours_ms / with_capture : 0.0, with_stored,
                with_stored > 0 ? ours_ms / with_stored : 0.0);
    // The same stored form in memory the stroke has not had before: the
    // array zeroed and laid, then the object file's new pages given its bytes.
    const double fresh_ms = benchpics::median(fresh_floor), with_fresh = with_capture + fresh_ms;
    state.counters["fresh_record_ms"] = fresh_ms;
    state.counters["ratio_to_fresh_record_floor"] = with_fresh > 0 ? ours_ms / with_fresh : 0;
    std::printf("clone stroke record in fresh memory: the array and the file's pages %.2f ms; floor with the capture"
                " and them %.2f ms (ratio %.2f)\n",
                fresh_ms, with_fresh, with_fresh > 0 ? ours_ms / with_fresh : 0.0);
    ENGINE_THREADS::setThreadCount(0);
}

BENCHMARK(cloneStrokeEndToEnd)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
