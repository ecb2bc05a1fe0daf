// The round brush tip and its dab walk.
//
// TipAlphas: the elliptic tip's alpha store computed (64 px, softness 0.5,
// and 13 px, softness 0) against a plain loop of the same profile writing the
// tight box into a byte buffer. The bytes must agree before timing.
//
// DabWalk: a 500-dab freehand stroke of that 64 px tip at spacing 25 over a
// 6000 x 4000 RGBA picture: the tip's walk delivering its rows as pixel
// vectors, each row blended into the picture (dst += (colour - dst) x alpha /
// 255 per channel), against a plain loop laying the same alpha box at the
// stroke's points with the same blend. The pictures must agree byte for byte
// before timing; the picture is restored outside the timed region.
//
// Medians of interleaved rounds (GLIMMORA_BENCH_ROUNDS, default 5); ratio =
// floor / ours (above 1 we are faster).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/point_array.h"
#include "engine/geometry/base/point_path_iterator.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/geometry/curves/freehand_str.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/pix_store.h"

namespace {

using namespace benchpics;

constexpr std::int32_t PW = 6000, PH = 4000;
const std::uint8_t DAB_COLOUR[4] = {255, 200, 40, 90};

// The profile typed again, its tight box into out; answers the box's size.
void plainProfile(float size, float softness, std::vector<std::uint8_t>& work, std::vector<std::uint8_t>& out,
                  std::int32_t* w, std::int32_t* h) {
    const double d = size * 0.8 + 1.0;
    const auto g = static_cast<std::int32_t>((softness + 1.0) * d * 1.5);
    const double p = 1.0 - softness;
    const double e = p < 0.8 ? std::pow(10.0, p) : std::pow(250.0 * p - 190.0, p);
    const double k = p < 0.8 ? 2.5 : 5.0 * p - 1.5;
    work.assign(std::size_t(g) * g, 0);
    std::int32_t x0 = g, y0 = g, x1 = -1, y1 = -1;
    for (std::int32_t y = 0; y < g; ++y)
        for (std::int32_t x = 0; x < g; ++x) {
            const double u = (y - g * 0.5) / d, v = (x - g * 0.5) / d;
            const double q = (v * v + u * u) * k;
            const auto a = static_cast<std::uint8_t>(255.0 * std::exp(-std::pow(q, e)) + 0.5);
            work[std::size_t(y) * g + x] = a;
            if (a) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    *w = x1 - x0 + 1;
    *h = y1 - y0 + 1;
    out.resize(std::size_t(*w) * *h);
    for (std::int32_t y = 0; y < *h; ++y)
        std::memcpy(&out[std::size_t(y) * *w], &work[std::size_t(y0 + y) * g + x0], std::size_t(*w));
}

std::vector<std::uint8_t> storeBytes(BRUSH& tip, std::int32_t* w, std::int32_t* h) {
    PIX_STORE* store = nullptr;
    tip.viewAlphaStore(*w, *h, store);
    std::vector<std::uint8_t> out(std::size_t(*w) * *h);
    if (store) store->copyToPixelBuffer(GRAY8, BBOX(0, 0, *w - 1, *h - 1), reinterpret_cast<char*>(out.data()), TRUE);
    return out;
}

void tipAlphas(benchmark::State& state, float size, float softness) {
    benchSession();
    ELLIPSE_BRUSH tip;
    tip.setTipSize(size, size);
    tip.setSoftness(softness);
    std::int32_t w = 0, h = 0, pw = 0, ph = 0;
    const std::vector<std::uint8_t> ours = storeBytes(tip, &w, &h);
    std::vector<std::uint8_t> work, plain;
    plainProfile(size, softness, work, plain, &pw, &ph);
    if (statusFailed() || w != pw || h != ph || ours != plain) {
        clearError();
        state.SkipWithError("the tip's alphas differ from the plain profile");
        return;
    }
    SideBySide t;
    for (auto _ : state)
        t = interleave(
            rounds(5), [&](bool) { tip.setAlphasComputed(FALSE); },
            [&] {
                PIX_STORE* store = nullptr;
                tip.viewAlphaStore(w, h, store);
            },
            [&] { plainProfile(size, softness, work, plain, &pw, &ph); });
    report(state, t, "plain_profile", double(work.size()));
    state.counters["alpha_w"] = w;
}

inline void blendRun(std::uint8_t* dst, const std::uint8_t* alpha, std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i) {
        const std::uint32_t a = alpha[i];
        std::uint8_t* p = dst + std::size_t(i) * 4;
        for (int c = 0; c < 4; ++c)
            p[c] = static_cast<std::uint8_t>(p[c] + ((int(DAB_COLOUR[c]) - int(p[c])) * int(a)) / 255);
    }
}

void dabWalk(benchmark::State& state) {
    benchSession();
    ELLIPSE_BRUSH tip;
    tip.setTipSize(64.0f, 64.0f);
    tip.setSoftness(0.5f);
    tip.setOverlap(75);
    std::int32_t aw = 0, ah = 0;
    const std::vector<std::uint8_t> alphas = storeBytes(tip, &aw, &ah);
    tip.setAlphaUsers(1);  // held, as the brush box holds its tips
    // A zigzag stroke, scaled until its walk lays 500 dabs.
    auto strokeOf = [](float scale) {
        const FLOAT_POINT path[] = {FLOAT_POINT(300.0f, 400.0f), FLOAT_POINT(300.0f + 2000.0f * scale, 1600.0f),
                                    FLOAT_POINT(300.0f + 600.0f * scale, 3000.0f),
                                    FLOAT_POINT(300.0f + 2600.0f * scale, 3600.0f)};
        auto s = std::make_unique<FREEHAND_STR>(
            FALSE, ImplConstr::detached(FREEHAND_STR::CLASS_ID, FREEHAND_STR::BODY_SIZE, FREEHAND_STR::LINK_SIZE));
        s->setVertices(path, 4, FALSE);
        return s;
    };
    const BBOX whole(0, 0, PW - 1, PH - 1);
    PIX_VEC_LIST list(16384, GRAY8);
    std::vector<LONG_POINT> points;
    auto dabPoints = [&](FREEHAND_STR* stroke) {
        tip.setShape(stroke);
        tip.initForInterpreting(1);
        tip.setROI(whole);
        tip.endInterpreting();
        points.clear();
        std::unique_ptr<POINT_PATH_ITERATOR> it(stroke->createPointPathIterator(FALSE));
        std::unique_ptr<POINT_ARRAY> array(POINT_ARRAY::create(4096));
        while (it && !it->isDone() && !statusFailed()) {
            array->setPointCount(0);
            it->next(array.get());
            for (std::int32_t i = 0; i < array->viewPointCount(); ++i) {
                LONG_POINT p;
                array->viewPointAt(i, p);
                points.push_back(p);
            }
        }
    };
    float scale = 1.0f;
    std::unique_ptr<FREEHAND_STR> stroke = strokeOf(scale);
    dabPoints(stroke.get());
    for (int i = 0; i < 4 && !points.empty() && points.size() != 500; ++i) {
        scale *= 500.0f / float(points.size());
        stroke = strokeOf(scale);
        dabPoints(stroke.get());
    }
    std::vector<std::uint8_t> before(std::size_t(PW) * PH * 4);
    for (std::size_t i = 0; i < before.size(); ++i) before[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 24);
    std::vector<std::uint8_t> ours = before, plain = before;
    auto walkOurs = [&] {
        tip.setShape(stroke.get());
        tip.initForInterpreting(1);
        tip.setROI(whole);
        Boolean done = FALSE;
        while (!done && !statusFailed()) {
            tip.interpretGeom(&list, &done);
            PIX_VEC* v = nullptr;
            Boolean found = FALSE;
            for (list.viewFirst(&v, &found); found; list.viewNext(&v, &found))
                blendRun(&ours[(std::size_t(v->viewY()) * PW + v->viewX()) * 4], v->viewDataPtr(), v->viewCount());
        }
        tip.endInterpreting();
    };
    auto walkPlain = [&] {
        for (const LONG_POINT& p : points) {
            const std::int32_t left = p.x - aw / 2, top = p.y - ah / 2;
            const std::int32_t x0 = std::max(left, 0), x1 = std::min(left + aw - 1, PW - 1);
            for (std::int32_t y = std::max(top, 0); y <= std::min(top + ah - 1, PH - 1); ++y)
                if (x0 <= x1)
                    blendRun(&plain[(std::size_t(y) * PW + x0) * 4], &alphas[std::size_t(y - top) * aw + (x0 - left)],
                             x1 - x0 + 1);
        }
    };
    walkOurs();
    walkPlain();
    if (statusFailed() || ours != plain) {
        clearError();
        state.SkipWithError("the walk's dabs differ from the plain loop's");
        return;
    }
    SideBySide t;
    for (auto _ : state)
        t = interleave(
            rounds(5), [&](bool our_turn) { (our_turn ? ours : plain) = before; }, walkOurs, walkPlain);
    report(state, t, "plain_dabs", double(points.size()) * aw * ah);
    state.counters["dabs"] = double(points.size());
    state.counters["alpha_w"] = aw;
    tip.setAlphaUsers(1);
    tip.releaseAlphas();
}

const bool registered = [] {
    registerComparison("TipAlphas/Round64Soft0.5", tipAlphas, 64.0f, 0.5f);
    registerComparison("TipAlphas/Round13Hard", tipAlphas, 13.0f, 0.0f);
    registerComparison("DabWalk/Round64Soft0.5Spacing25_500Dabs_6000x4000", dabWalk);
    return true;
}();

}  // namespace
