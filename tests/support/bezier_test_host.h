// A geometry host for the interactive Bezier curve's tests: it keeps what the
// rubber-band layer would show as a set of items that every draw toggles
// (inverting drawing: drawing the same thing again takes it away), keyed by
// what is drawn, not by which object draws it:
//   "curve ..."  a poly-curve in Bezier form (closed flag, knots, handles);
//   "line ..."   another vertex shape (its vertices);
//   "marks ..."  a shape's knot marks as its knot loader delivers them;
//   "dot x,y"    a dot at a point in screen units.
// It also stands in for the edit window (a canvas with a zoom factor) and
// the tool manager (the current tool's kind, presses handed to the
// temporary tools).
#pragma once

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "engine/geometry/shapes/analytic_shape.h"
#include "engine/geometry/base/point_array.h"
#include "engine/geometry/curves/polyline.h"
#include "support/test_shape.h"

class BEZIER_TEST_HOST : public TEST_GEOMETRY_HOST {
public:
    std::multiset<std::string> shown;
    std::set<const GEOM_COMP*> registered;
    bool has_canvas = false;
    float zoom = 1.0f;  // picture units per screen pixel
    std::int16_t tool_kind = 0;
    std::vector<Otype> passed;  // event types handed to the current tool
    int performed = 0;
    int refreshes = 0;

    static std::string number(float v) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
        return text;
    }
    static std::string pointText(const FLOAT_POINT& p) { return "(" + number(p.x) + "," + number(p.y) + ")"; }

    static std::string contentOf(GEOM_COMP* shape) {
        std::string out;
        if (auto* curve = dynamic_cast<POLYCUR*>(shape); curve && curve->isBezierCurve()) {
            FLOAT_POINT_ARRAY* k = curve->viewVertices();
            FLOAT_POINT_ARRAY* in = curve->viewInCntrlPts();
            FLOAT_POINT_ARRAY* o = curve->viewOutCntrlPts();
            if (!k || !in || !o || k->viewCount() == 0) return out;
            out = curve->isClosed() ? "curve closed" : "curve open";
            for (std::int32_t i = 0; i < k->viewCount(); ++i) {
                FLOAT_POINT a, b, c;
                o->viewPointAt(i, a);
                k->viewPointAt(i, b);
                in->viewPointAt(i, c);
                out += " " + pointText(a) + pointText(b) + pointText(c);
            }
            return out;
        }
        auto* a = dynamic_cast<ANALYTIC_SHAPE*>(shape);
        if (!a || a->viewNumVertices() <= 0) return out;
        out = "line";
        for (std::int32_t i = 0; i < a->viewNumVertices(); ++i) {
            FLOAT_POINT p;
            a->viewVertexAt(i, p);
            out += " " + pointText(p);
        }
        return out;
    }
    static std::string marksOf(GEOM_COMP* shape) {
        POINT_ARRAY* points = POINT_ARRAY::create(16);
        if (!points) return "";
        shape->initForLoadKnots(1.0f);
        shape->setKnotBox(BBOX(-100000, -100000, 100000, 100000));
        Boolean complete = FALSE;
        shape->loadKnots(points, &complete);
        shape->endLoadKnots();
        std::string out;
        for (std::int32_t i = 0; i < points->viewPointCount(); ++i) {
            LONG_POINT p;
            points->viewPointAt(i, p);
            out += " (" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
        }
        delete points;
        return out.empty() ? out : "marks" + out;
    }

    void toggle(const std::string& item) {
        if (item.empty()) return;
        auto it = shown.find(item);
        if (it != shown.end()) {
            shown.erase(it);
        } else {
            shown.insert(item);
        }
    }
    bool has(const std::string& item) const { return shown.count(item) > 0; }
    std::size_t count(const std::string& prefix) const {
        std::size_t n = 0;
        for (const std::string& s : shown) n += s.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
    std::string dump() const {
        std::string out;
        for (const std::string& s : shown) out += "  " + s + "\n";
        return out;
    }

    void redrawShape(RBAND_REND_LAYER*, GEOM_COMP* shape, Boolean) override { toggle(contentOf(shape)); }
    void redrawKnots(RBAND_REND_LAYER*, GEOM_COMP* shape) override { toggle(marksOf(shape)); }
    void addShape(RBAND_REND_LAYER* layer, GEOM_COMP* shape, Ordinal) override {
        registered.insert(shape);
        shape->setRbandRendLayer(layer);
        toggle(contentOf(shape));
        if (shape->isKnotsAllowed() && shape->isKnotsShown()) toggle(marksOf(shape));
    }
    void removeShape(RBAND_REND_LAYER*, GEOM_COMP* shape, Ordinal) override {
        if (!registered.erase(shape)) return;
        const std::string outline = contentOf(shape);
        if (has(outline)) toggle(outline);
        if (shape->isKnotsShown()) {
            const std::string marks = marksOf(shape);
            if (has(marks)) toggle(marks);
        }
        shape->setRbandRendLayer(nullptr);
    }
    void invertDot(RBAND_REND_LAYER*, const FLOAT_POINT& p) override { toggle("dot " + number(p.x) + "," + number(p.y)); }
    void viewCurrentEditWindow(BRED** bred, Q418_CANVAS** canvas) override {
        *bred = nullptr;
        *canvas = has_canvas ? reinterpret_cast<Q418_CANVAS*>(&canvas_token_) : nullptr;
    }
    float viewZoomFactor(Q418_CANVAS*) override { return zoom; }
    std::int16_t viewCurrentToolKind() override { return tool_kind; }
    void performCurrentTool() override { ++performed; }
    void passEventToCurrentTool(Otype type, Q418_EVENT&, BRED*) override { passed.push_back(type); }
    void refreshCanvas(Q418_CANVAS*) override { ++refreshes; }

private:
    int canvas_token_ = 0;
};
