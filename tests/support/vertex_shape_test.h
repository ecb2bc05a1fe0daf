// Fixtures of the vertex-shape tests: a host that keeps what the rubber-band
// layer shows as a set of outlines toggled by every redraw (inverting
// drawing: a second redraw of the same outline takes it away), event records
// at a position, and the vertices of a shape as plain pairs.
#pragma once

#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/geometry/shapes/analytic_shape.h"
#include "support/test_shape.h"

class XOR_GEOMETRY_HOST : public TEST_GEOMETRY_HOST {
public:
    std::multiset<std::string> shown;  // the outlines on the canvas
    int redraws = 0;
    bool has_size = false;
    std::int32_t width = 0;
    std::int32_t height = 0;

    static std::string outlineOf(GEOM_COMP* shape) {
        std::string out;
        auto* a = dynamic_cast<ANALYTIC_SHAPE*>(shape);
        if (!a) return out;
        for (std::int32_t i = 0; i < a->viewNumVertices(); ++i) {
            FLOAT_POINT p;
            a->viewVertexAt(i, p);
            char text[64];
            std::snprintf(text, sizeof text, "%.5f,%.5f;", static_cast<double>(p.x), static_cast<double>(p.y));
            out += text;
        }
        return out;
    }
    void redrawShape(RBAND_REND_LAYER*, GEOM_COMP* shape, Boolean) override {
        ++redraws;
        const std::string outline = outlineOf(shape);
        if (outline.empty()) return;  // nothing to draw
        auto it = shown.find(outline);
        if (it != shown.end()) {
            shown.erase(it);
        } else {
            shown.insert(outline);
        }
    }
    Boolean viewCurrentPictureSize(std::int32_t* w, std::int32_t* h) override {
        if (!has_size) return FALSE;
        *w = width;
        *h = height;
        return TRUE;
    }
};

class VertexShapeTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        geometryState().reset();
        geometryState().host = &host_;
        registerGeometryClasses();
    }
    void TearDown() override {
        geometryState().host = nullptr;
        geometryState().reset();
        EngineTest::TearDown();
    }

    // A layer handle the host never dereferences.
    RBAND_REND_LAYER* layer() { return reinterpret_cast<RBAND_REND_LAYER*>(&layer_token_); }

    template <class E>
    static E at(float x, float y, std::int16_t key = 0) {
        E e;
        e.position = FLOAT_POINT(x, y);
        e.first_key = key;
        return e;
    }

    using Pairs = std::vector<std::pair<float, float>>;
    static Pairs verticesOf(ANALYTIC_SHAPE& shape) {
        Pairs out;
        for (std::int32_t i = 0; i < shape.viewNumVertices(); ++i) {
            FLOAT_POINT p;
            shape.viewVertexAt(i, p);
            out.emplace_back(p.x, p.y);
        }
        return out;
    }

    // The canvas after the tool takes the finished shape away: every outline
    // drawn has been erased.
    void expectCanvasClearedBy(GEOM_COMP* shape) {
        host_.redrawShape(layer(), shape, TRUE);
        EXPECT_TRUE(host_.shown.empty()) << host_.shown.size() << " outlines left, first " << *host_.shown.begin();
        EXPECT_FALSE(geometryState().construction_in_progress);
    }

    XOR_GEOMETRY_HOST host_;
    int layer_token_ = 0;
};

// Two vertex lists equal within tol on every coordinate.
inline ::testing::AssertionResult sameVertices(const std::vector<std::pair<float, float>>& got,
                                               const std::vector<std::pair<float, float>>& want, float tol = 0.0f) {
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << got.size() << " vertices, expected " << want.size();
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (std::fabs(got[i].first - want[i].first) > tol || std::fabs(got[i].second - want[i].second) > tol)
            return ::testing::AssertionFailure() << "vertex " << i << " is (" << got[i].first << ", " << got[i].second
                                                 << "), expected (" << want[i].first << ", " << want[i].second << ")";
    }
    return ::testing::AssertionSuccess();
}
