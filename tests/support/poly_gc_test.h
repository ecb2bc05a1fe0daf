// Fixtures of the composite tests: a host with a current picture that keeps
// the shapes registered on the rubber-band layer and counts redraws, and
// helpers that read a composite's members.
#pragma once

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/geometry/shapes/analytic_shape.h"
#include "engine/geometry/shapes/poly_gc.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/shapes/shape_list.h"
#include "support/test_shape.h"

// Stands in for the host so that a test can see what a composite asks of its layer: additions and
// removals are logged by kind in calls, and the shapes stay in registered until removed. The
// helpers turn a shape list into plain vertex lists, which the near overloads compare within a
// tolerance.
class COMPOSITE_HOST : public TEST_GEOMETRY_HOST {
public:
    // Not owned: nothing here deletes a shape, so one must be removed before it is destroyed or
    // its entry dangles.
    std::vector<GEOM_COMP*> registered;  // selection shapes on the layer
    int redraws = 0;

    void redrawShape(RBAND_REND_LAYER* layer, GEOM_COMP* shape, Boolean recompute) override {
        ++redraws;
        TEST_GEOMETRY_HOST::redrawShape(layer, shape, recompute);
    }
    void addShape(RBAND_REND_LAYER* layer, GEOM_COMP* shape, Ordinal kind) override {
        calls.push_back("add " + std::to_string(kind));
        registered.push_back(shape);
        shape->setRbandRendLayer(layer);
    }
    void removeShape(RBAND_REND_LAYER*, GEOM_COMP* shape, Ordinal kind) override {
        calls.push_back("remove " + std::to_string(kind));
        // Drops every entry for the shape, so one added twice goes at once; one never added is
        // still logged and loses its layer.
        std::erase(registered, shape);
        shape->setRbandRendLayer(nullptr);
    }
};

using Vertices = std::vector<std::pair<float, float>>;

// Empty for null or a shape that is not an ANALYTIC_SHAPE, since the failed cast ends the loop at
// once.
inline Vertices verticesOf(GEOM_COMP* shape) {
    Vertices out;
    auto* a = dynamic_cast<ANALYTIC_SHAPE*>(shape);
    for (std::int32_t i = 0; a && i < a->viewNumVertices(); ++i) {
        FLOAT_POINT p;
        a->viewVertexAt(i, p);
        out.emplace_back(p.x, p.y);
    }
    return out;
}

inline std::vector<GEOM_COMP*> membersOf(SHAPE_LIST* list) {
    std::vector<GEOM_COMP*> out;
    if (!list) return out;
    GEOM_COMP* s = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&s, &found); found; list->viewNext(&s, &found)) out.push_back(s);
    return out;
}

// The outlines of the working list, member by member.
inline std::vector<Vertices> outlinesOf(POLY_GC* composite) {
    std::vector<Vertices> out;
    for (GEOM_COMP* member : membersOf(composite->viewWorkingList())) out.push_back(verticesOf(member));
    return out;
}

// Vertices pair by index, so the same outline begun at another corner does not match. By default
// 10 and 10.0005 agree, 10 and 10.002 do not.
inline bool near(const Vertices& a, const Vertices& b, float tolerance = 1e-3f) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::fabs(a[i].first - b[i].first) > tolerance || std::fabs(a[i].second - b[i].second) > tolerance)
            return false;
    return true;
}

inline bool near(const std::vector<Vertices>& a, const std::vector<Vertices>& b, float tolerance = 1e-3f) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!near(a[i], b[i], tolerance)) return false;
    return true;
}

// Corners run from (left, top) without repeating the first: square(10, 20, 5) gives (10, 20), (15,
// 20), (15, 25), (10, 25).
inline POLYSTR* square(float left, float top, float size) {
    const FLOAT_POINT corners[4] = {FLOAT_POINT(left, top), FLOAT_POINT(left + size, top),
                                    FLOAT_POINT(left + size, top + size), FLOAT_POINT(left, top + size)};
    return POLYSTR::create(TRUE, corners, 4);
}
