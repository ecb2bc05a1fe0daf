// Loop sets for the shape benches: rings of points made into the shape set
// calculator's loops, and the calculator's results read back as Clipper 6.4
// paths (coordinates times 1024 as 64-bit integers) for the comparisons.
#pragma once

#include <polyclipping/clipper.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/geometry/loops/loop.h"
#include "engine/geometry/loops/shape_set_cal.h"

namespace bench_loops {

constexpr double CLIPPER_SCALE = 1024.0;

using Ring = std::vector<FLOAT_POINT>;

// One loop per ring, closed, in a calculator of its own.
inline std::unique_ptr<SHAPE_SET_CAL> calculatorOf(const std::vector<Ring>& rings) {
    auto* list = new LOOP_LIST;
    for (const Ring& ring : rings) {
        auto* loop = new LOOP;
        for (std::size_t i = 0; i < ring.size(); ++i) loop->addAShapeElmt(ring[i], ring[(i + 1) % ring.size()]);
        loop->update(TRUE);
        list->addLoop(loop);
    }
    return std::make_unique<SHAPE_SET_CAL>(&list);
}

inline ClipperLib::Path pathOf(const FLOAT_POINT* v, std::int32_t n) {
    ClipperLib::Path p;
    for (std::int32_t i = 0; i < n; ++i)
        p.emplace_back(static_cast<ClipperLib::cInt>(std::llround(v[i].x * CLIPPER_SCALE)),
                       static_cast<ClipperLib::cInt>(std::llround(v[i].y * CLIPPER_SCALE)));
    return p;
}

// The calculator's loops as paths (none when it holds no loops).
inline ClipperLib::Paths pathsOf(SHAPE_SET_CAL* cal) {
    ClipperLib::Paths out;
    if (!cal || !cal->viewLoops()) return out;
    LOOP_LIST* list = cal->viewLoops();
    for (std::int32_t i = 0; i < list->viewNumLoops(); ++i) {
        LOOP* loop = list->viewLoopAt(i);
        out.push_back(pathOf(loop->viewVertices(), loop->viewNumOfVertices()));
    }
    return out;
}

inline std::size_t vertexCount(const ClipperLib::Paths& paths) {
    std::size_t n = 0;
    for (const auto& p : paths) n += p.size();
    return n;
}

// The area the paths enclose, in picture units.
inline double areaOf(const ClipperLib::Paths& paths) {
    double a = 0;
    for (const auto& p : paths) a += ClipperLib::Area(p);
    return std::fabs(a) / (CLIPPER_SCALE * CLIPPER_SCALE);
}

}  // namespace bench_loops
