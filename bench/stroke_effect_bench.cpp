// A stroke carrying Blur over the 6000 x 4000 opaque and cut-out pictures
// (the display store a FAST_RASTER of 128 x 128 tiles, pages in memory):
// 200 square dabs of 48 x 48 at full coverage along a wave across the
// picture, 27 pixels apart, so that neighbours overlap and the brush area
// (2304) keeps the stroke on its road over the union of the dabs.
//  - ours: STROKE_EFFECT_OP's pass (as a replay runs it): the dabs laid one
//    by one into the stroke's coverage array, then Blur applied once over
//    their union;
//  - floor: Blur applied once through the union's mask: the same coverage,
//    worked out before the timing, laid in one piece and applied through
//    PICTURE::strokeEffect, with no dab to lay.
// One thread and every core (ENGINE_THREADS pinned). Outputs are compared
// first ("differ", "max_diff" must be 0: the same coverage gives the same
// bytes). The figures are medians of interleaved rounds; "ratio" is the
// floor's time over ours (the goal: ours within 1.3 times the floor, a
// ratio of at least 0.77).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench_agreement.h"
#include "bench_lens_grid.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/effects/area/blur_sharpen_ops.h"
#include "engine/effects/framework/stroke_effect_op.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/shapes/analytic_shape.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/fast_raster.h"

namespace {

using namespace benchpics;

constexpr int STROKE_DABS = 200;
constexpr int STROKE_DAB_SIDE = 48;

void strokeCheck(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "stroke bench: %s failed: %s\n", what, statusFailed() ? statusMessage() : "");
        std::abort();
    }
}

// The dab centres: a wave across the picture.
std::vector<FLOAT_POINT> strokePoints() {
    std::vector<FLOAT_POINT> points;
    for (int i = 0; i < STROKE_DABS; ++i) {
        const float x = 300.0f + 27.0f * static_cast<float>(i);
        const float y = 2000.0f + 1200.0f * std::sin(x / 700.0f);
        points.emplace_back(x, y);
    }
    return points;
}

// Square dabs of the brush's size centred on the stroke's vertices, full
// coverage; one dab per call while the per-dab flag is set; rows resume
// where a full bucket stopped them.
class BENCH_DAB_BRUSH : public BRUSH {
public:
    void duplicate(GEOM_INTERP** out, OP_RASTER_MGR*, Boolean*) override {
        auto* copy = new (std::nothrow) BENCH_DAB_BRUSH;
        *out = copy;
        if (copy) copyParamsTo(copy);
    }
    void initForInterpreting(long) override {}
    void setROI(const BBOX&) override {}
    void setShape(GEOM_COMP* shape_ptr) override {
        shape_ = shape_ptr;
        dabs_.clear();
        float w = 0.0f, h = 0.0f;
        viewSize(w, h);
        const auto iw = static_cast<std::int32_t>(w), ih = static_cast<std::int32_t>(h);
        if (auto* shape = dynamic_cast<ANALYTIC_SHAPE*>(shape_)) {
            for (std::int32_t i = 0; i < shape->viewNumVertices(); ++i) {
                FLOAT_POINT p;
                shape->viewVertexAt(i, p);
                const auto left = static_cast<std::int32_t>(std::floor(p.x)) - iw / 2;
                const auto top = static_cast<std::int32_t>(std::floor(p.y)) - ih / 2;
                dabs_.emplace_back(top, left, left + iw - 1, top + ih - 1);
            }
        }
        restart();
    }
    void viewOpBBox(BBOX& box) override {
        box = BBOX();
        for (const BBOX& d : dabs_) box.expandToInclude(d);
    }
    void interpretGeom(PIX_VEC_LIST* list, Boolean* done, Boolean) override {
        *done = FALSE;
        const std::int32_t step = list->viewPixelBytes();
        while (dab_ < dabs_.size()) {
            const BBOX& d = dabs_[dab_];
            for (; row_ <= d.bottom - d.top; ++row_, column_ = 0) {
                const std::int32_t wanted = d.viewWidth() - column_;
                PIX_ROW* row = nullptr;
                Boolean full = FALSE;
                list->addPixRow(d.left + column_, d.top + row_, wanted, &row, full);
                const std::int32_t taken = row ? row->viewCount() : 0;
                std::uint8_t* p = taken > 0 ? row->viewDataPtr() : nullptr;
                if (step == 1 && p) {
                    std::memset(p, 255, static_cast<std::size_t>(taken));
                } else {
                    for (std::int32_t i = 0; i < taken; ++i) {
                        std::fill(p + i * step, p + (i + 1) * step, 0);
                        p[i * step] = 255;
                    }
                }
                if (taken < wanted) {
                    column_ += taken;
                    return;
                }
            }
            ++dab_;
            row_ = 0;
            column_ = 0;
            if (onePlopAtATime) {
                *done = dab_ >= dabs_.size() ? TRUE : FALSE;
                return;
            }
        }
        *done = TRUE;
    }
    void endInterpreting() override { restart(); }
    const std::vector<BBOX>& dabs() const { return dabs_; }

private:
    void restart() {
        dab_ = 0;
        row_ = 0;
        column_ = 0;
    }
    std::vector<BBOX> dabs_;
    std::size_t dab_ = 0;
    std::int32_t row_ = 0, column_ = 0;
};

// The union's mask laid in one piece: the coverage over its box, as rows of
// covered runs (resuming where a full bucket stopped them).
class UNION_MASK_INTERP : public GEOM_INTERP {
public:
    void setShape(GEOM_COMP* shape_ptr) override {
        shape_ = shape_ptr;
        restart();
    }
    void initForInterpreting(long) override {}
    void setROI(const BBOX&) override {}

public:
    UNION_MASK_INTERP(const std::vector<BBOX>& dabs) {
        for (const BBOX& d : dabs) box_.expandToInclude(d);
        coverage_.assign(std::size_t(box_.viewWidth()) * box_.viewHeight(), 0);
        for (const BBOX& d : dabs)
            for (std::int32_t y = d.top; y <= d.bottom; ++y)
                std::memset(&coverage_[std::size_t(y - box_.top) * box_.viewWidth() + (d.left - box_.left)], 255,
                            std::size_t(d.viewWidth()));
    }
    void viewOpBBox(BBOX& box) override { box = box_; }
    void endInterpreting() override { restart(); }
    void interpretGeom(PIX_VEC_LIST* list, Boolean* done, Boolean) override {
        *done = FALSE;
        const std::int32_t w = box_.viewWidth();
        for (; y_ <= box_.bottom; ++y_, x_ = box_.left) {
            const std::uint8_t* c = &coverage_[std::size_t(y_ - box_.top) * w];
            while (x_ <= box_.right) {
                if (c[x_ - box_.left] == 0) {
                    ++x_;
                    continue;
                }
                std::int32_t end = x_;
                while (end < box_.right && c[end + 1 - box_.left] != 0) ++end;
                const std::int32_t wanted = end - x_ + 1;
                PIX_ROW* row = nullptr;
                Boolean full = FALSE;
                list->addPixRow(x_, y_, wanted, &row, full);
                const std::int32_t taken = row ? row->viewCount() : 0;
                if (taken > 0) std::memset(row->viewDataPtr(), 255, static_cast<std::size_t>(taken));
                x_ += taken;
                if (taken < wanted) return;  // the bucket is full: the caller empties it
            }
        }
        *done = TRUE;
    }

private:
    void restart() {
        y_ = box_.top;
        x_ = box_.left;
    }
    BBOX box_;
    std::vector<std::uint8_t> coverage_;
    std::int32_t y_ = 0, x_ = 0;
};

void strokeVsUnion(benchmark::State& state, DataSet set, bool every_core) {
    benchSession();
    const std::int32_t threads = every_core ? ENGINE_THREADS::coreCount() : 1;
    ENGINE_THREADS::setThreadCount(threads);
    state.counters["threads"] = threads;
    const std::vector<u8> argb = lensPicture(set);
    const BBOX all(0, 0, PW - 1, PH - 1);
    FastStore display = fastStore(argb);
    strokeCheck(!statusFailed(), "store");
    auto pic = std::make_unique<PICTURE>(PW, PH);
    pic->setDisplayStore(display.get());

    // Ours: a stroke as a recorded copy holds it.
    const std::vector<FLOAT_POINT> points = strokePoints();
    auto op = std::make_unique<STROKE_EFFECT_OP>();
    op->setLinksOwned(TRUE);
    {
        std::unique_ptr<POLYSTR> shape(POLYSTR::create(FALSE, points.data(), static_cast<std::int32_t>(points.size())));
        BENCH_DAB_BRUSH brush;
        brush.setSize(float(STROKE_DAB_SIDE), float(STROKE_DAB_SIDE));
        op->setShapeAndBrush(shape.get(), &brush);
    }
    auto* blur = new BLUR_OP;
    blur->setMode(2);
    op->setEffectOp(blur, TRUE);
    strokeCheck(!statusFailed() && !op->appliesPerDab(), "stroke");
    // The floor's mask: the union of the same dabs.
    auto* brush = static_cast<BENCH_DAB_BRUSH*>(op->viewBrush());
    brush->setShape(op->viewStrokeShape());
    strokeCheck(brush->dabs().size() == STROKE_DABS, "dabs");
    UNION_MASK_INTERP mask(brush->dabs());
    BBOX union_box;
    mask.viewOpBBox(union_box);
    state.counters["union_box_pixels"] = double(union_box.viewWidth()) * union_box.viewHeight();

    auto restore = [&](bool) {
        display->putPixelBuffer(RGBA8, all, const_cast<char*>(reinterpret_cast<const char*>(argb.data())), FALSE);
        display->commit();
    };
    auto ours = [&] {
        op->setPicture(pic.get());
        op->_perform();
        op->setPicture(nullptr);
    };
    auto floor = [&] { pic->strokeEffect(&mask, nullptr, FALSE, blur, 1.0f, 0, 0, 0, nullptr); };

    // Outputs first: the stroke against the union's mask.
    restore(true);
    ours();
    strokeCheck(!statusFailed(), "ours");
    const std::vector<u8> got = boxBytes(display.get(), all);
    strokeCheck(got != argb, "the stroke changed the picture");
    restore(false);
    floor();
    strokeCheck(!statusFailed(), "floor");
    const std::vector<u8> want = boxBytes(display.get(), all);
    setAgreementCounters(state, agreement(got, PW, PH, want.data(), PW, PH, 4, false));

    SideBySide t;
    for (auto _ : state) t = interleave(rounds(5), restore, ours, floor);
    report(state, t, "union_mask", double(union_box.viewWidth()) * union_box.viewHeight());
    op.reset();
    pic->setDisplayStore(nullptr);
    pic.reset();
    ENGINE_THREADS::setThreadCount(1);
}

const bool strokeRegistered = [] {
    for (const DataSet set : {OPAQUE, LAYER})
        for (const bool every_core : {false, true})
            registerComparison(std::string("StrokeEffectBlurVsUnionMask/") + (set == OPAQUE ? "opaque" : "cut_out") +
                                   (every_core ? "/every_core" : "/one_thread"),
                               strokeVsUnion, set, every_core);
    return true;
}();

}  // namespace
