// A concrete shape for the tests of the shape base: loops of float vertices
// kept in memory, transformed the way every concrete shape does (matrix about
// the anchor, composed, applied to the vertices, recorded), with a resumable
// point path and rubber band that deliver the vertices loop by loop. Also a
// host that records what the shapes ask of the layers above.
#pragma once

#include <string>
#include <vector>

#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geometry_state.h"
#include "engine/geometry/base/matrix3x3.h"
#include "engine/geometry/base/point_array.h"
#include "support/engine_test.h"

// Drives the shape base with a small in-memory shape and a host that logs the requests made of it.
// The fixture installs the host in the shared geometry state for one test. Every transform takes
// its matrix from a base helper, passes it through one routine that updates matrix, vertices and
// box, and is recorded only if the status is still good. Both path loaders share one delivery
// loop, whose position the base holds between calls, so a path can be read in pieces.
class TEST_GEOMETRY_HOST : public GEOMETRY_HOST {
public:
    bool has_picture = true;
    Boolean importing = FALSE;
    int beach_balls = 0;
    int fail_redraw_at = -1;  // the redraw (counted from 0) that fails
    std::vector<std::string> calls;

    void updateBeachBall() override { ++beach_balls; }
    Boolean viewCurrentPictureState(Boolean* importing_animation) override {
        *importing_animation = importing;
        return has_picture ? TRUE : FALSE;
    }
    void redrawShape(RBAND_REND_LAYER*, GEOM_COMP*, Boolean recompute) override {
        // The index is compared with the length of calls, so knot entries count too. A failing
        // redraw adds no entry, so the length stays put and the next redraw fails as well; -1
        // matches no length.
        if (static_cast<int>(calls.size()) == fail_redraw_at) {
            reportError(-1, "redraw failed", "TEST_GEOMETRY_HOST::redrawShape");
            return;
        }
        calls.push_back(recompute ? "redraw recompute" : "redraw");
    }
    void redrawKnots(RBAND_REND_LAYER*, GEOM_COMP*) override { calls.push_back("knots"); }
};

class TEST_SHAPE : public GEOM_COMP {
public:
    using Loop = std::vector<FLOAT_POINT>;

    explicit TEST_SHAPE(std::vector<Loop> loops = {}, const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : GEOM_COMP(ic), loops_(std::move(loops)) {
        // Runs after loops_ is filled, since the box is built from it. A shape that has a file
        // skips this and keeps the box it came with.
        if (!viewFile()) _updateBBox();
    }
    // The rectangle's four corners as one loop.
    static TEST_SHAPE* rectangle(float left, float top, float right, float bottom) {
        // The caller owns the new shape.
        return new TEST_SHAPE({{FLOAT_POINT(left, top), FLOAT_POINT(right, top), FLOAT_POINT(right, bottom),
                                FLOAT_POINT(left, bottom)}});
    }

    const std::vector<Loop>& loops() const { return loops_; }
    Boolean vertex_based = FALSE;
    int three_argument_calls = 0;
    int is_same_calls = 0;

    void _updateBBox() override {
        FLOAT_BBOX box;
        // Each vertex enters as a box without extent, y outermost and x inside: (3, 7) becomes (7,
        // 3, 3, 7).
        for (const Loop& loop : loops_)
            for (const FLOAT_POINT& p : loop) box.expandToInclude(FLOAT_BBOX(p.y, p.x, p.x, p.y));
        setBBox(box);
    }
    Boolean isVertexBased() override { return vertex_based; }
    void viewCentroid(LONG_POINT& centroid) override {
        BBOX b;
        viewBBox(b);
        b.viewCenter(centroid);
    }
    // Answers TRUE for any shape; the counter shows whether the comparison got this far.
    void _isSame(GEOM_COMP*, Boolean* is_same) override {
        ++is_same_calls;
        *is_same = TRUE;
    }

    // The transforms: the integer anchor forwards to the float form.
    void scale(float sx, float sy, const LONG_POINT& anchor) override { scale(sx, sy, FLOAT_POINT(anchor)); }
    void scale(float sx, float sy, const FLOAT_POINT& anchor) override {
        ENGINE_ROUTINE;
        // An exact identity scale leaves before the matrix is built, so nothing is composed or
        // recorded.
        if (sx == 1.0f && sy == 1.0f) return;
        float m[3][3];
        _scaleMatrix(sx, sy, anchor, m);
        apply(m);
        if (statusFailed()) return;
        recordScaleObj(sx, sy);
    }
    void rotate(float a, const LONG_POINT& anchor) override { rotate(a, FLOAT_POINT(anchor)); }
    void rotate(float a, const FLOAT_POINT& anchor) override {
        ENGINE_ROUTINE;
        float m[3][3];
        _rotateMatrix(a, anchor, m);
        apply(m);
        if (statusFailed()) return;
        recordRotateObj(a);
    }
    void flip(float a, const LONG_POINT& anchor) override { flip(a, FLOAT_POINT(anchor)); }
    void flip(float a, const FLOAT_POINT& anchor) override {
        ENGINE_ROUTINE;
        float m[3][3];
        // The angle recorded is the one the matrix helper returns, not necessarily the one passed
        // in.
        const float used = _flipMatrix(a, anchor, m);
        apply(m);
        if (statusFailed()) return;
        recordFlipObj(used);
    }

    // The vertices, loop after loop, resuming where the last call stopped.
    void loadPointPath(POINT_ARRAY* points, Boolean* is_complete) override {
        deliver(POINT_PATH_LOADER, points, is_complete, 1.0f);
    }
    void loadRubberBand(POINT_ARRAY* points, Boolean* is_interconnected, Boolean* is_complete) override {
        ++three_argument_calls;
        *is_interconnected = FALSE;
        deliver(RUBBER_BAND_LOADER, points, is_complete, viewRubberBandScale());
    }
    using GEOM_COMP::loadRubberBand;

private:
    void apply(const float m[3][3]) {
        // The two freezes are independent: with only the vertices frozen the matrix still
        // accumulates, while loops and box stay as they were.
        if (!isMatrixFrozen()) composeTransformMatrix(m);
        if (isVerticesFrozen()) return;
        for (Loop& loop : loops_)
            for (FLOAT_POINT& p : loop) p = perspectiveMapPoint(m, p);
        _updateBBox();
    }

    // Say the array takes three points and the shape is one rectangle: the first call delivers
    // vertices 0 to 2 and returns incomplete, the second delivers vertex 3 and completes.
    void deliver(LOADER which, POINT_ARRAY* points, Boolean* is_complete, float scale) {
        ENGINE_ROUTINE;
        *is_complete = FALSE;
        Boolean fresh = FALSE;
        LOADER_POSITION* at = _beginTraversal(which, &fresh, "TEST_SHAPE::deliver( )");
        if (!at) return;
        // Each call starts the array afresh, so a piece replaces the previous one.
        points->setPointCount(0);
        points->setAuxWord(0);
        while (at->loop < static_cast<std::int32_t>(loops_.size())) {
            const Loop& loop = loops_[static_cast<std::size_t>(at->loop)];
            while (at->index < static_cast<std::int32_t>(loop.size())) {
                const FLOAT_POINT& p = loop[static_cast<std::size_t>(at->index)];
                // Scaling comes before truncation: 2.7 at scale 2 gives 5, not 4.
                LONG_POINT q(truncateToInt32(p.x * scale), truncateToInt32(p.y * scale));
                // The flag carries the loop number, which lets a reader tell where one loop ends
                // and the next begins.
                q.flag = static_cast<std::int16_t>(at->loop);
                Boolean added = FALSE;
                points->_addAtEnd(q, &added);
                // The index has not advanced yet, so the refused vertex is the first one of the
                // next call.
                if (!added) return;
                ++at->index;
            }
            ++at->loop;
            at->index = 0;
        }
        *is_complete = TRUE;
        // Reached only after the last loop; an early return leaves the traversal open for
        // resuming.
        _finishTraversal(which);
    }

    std::vector<Loop> loops_;
};

// Installs a test host for the scope of a test and resets the geometry state.
class ShapeTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        geometryState().reset();
        geometryState().host = &host_;
    }
    void TearDown() override {
        // The state holds a plain pointer to a member of this fixture, so it must be cleared
        // before the fixture goes.
        geometryState().host = nullptr;
        geometryState().reset();
        EngineTest::TearDown();
    }
    TEST_GEOMETRY_HOST host_;
};
