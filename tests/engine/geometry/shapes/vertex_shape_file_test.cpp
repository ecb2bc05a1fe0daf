// Vertex shapes in object files: written, committed, read back through the
// class factory; bodies byte for byte, vertices and loops, and stored loop
// counts that do not match the vertices refused.
#include <cstring>
#include <filesystem>
#include <memory>
#include <typeinfo>
#include <vector>

#include "engine/foundation/core/byte_order.h"
#include "engine/geometry/shapes/circle.h"
#include "engine/geometry/curves/controlled_str.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/shapes/polypoint.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/regular_polygon.h"
#include "support/object_round_trip.h"

namespace {

// Writes shapes to an object file, reopens it and compares what the class factory builds with a
// snapshot taken before writing. A shape spreads over several stored objects: a body of fixed
// length, the vertices behind one link and the loop counts behind another, so body and vertices
// are checked separately. The order matters: snapshot, write, reopen, then load by the ids that
// writing returned. The last test goes further and blends two versions of one shape held in two
// files.
class VertexShapeFileTest : public ObjectRoundTripTest {
protected:
    // Copies the points out as pairs, so that the result can be compared after the shape itself is
    // out of use.
    static std::vector<std::pair<float, float>> verticesOf(ANALYTIC_SHAPE* s) {
        std::vector<std::pair<float, float>> out;
        for (std::int32_t i = 0; i < s->viewNumVertices(); ++i) {
            FLOAT_POINT p;
            s->viewVertexAt(i, p);
            out.emplace_back(p.x, p.y);
        }
        return out;
    }
    template <class T>
    T* load(PERS_OBJECT_FILE* file, std::int32_t id) {
        // Starts as null, so an object that was not found and one of another type both come back
        // as null. The tests do not delete what they load here.
        PERS_OBJECT* object = nullptr;
        file->viewObject(id, &object);
        return dynamic_cast<T*>(object);
    }
};

TEST_F(VertexShapeFileTest, ShapesKeepTheirBodiesAndVertices) {
    auto* rectangle = RECTANGLE::create(LONG_POINT(2, 3), LONG_POINT(40, 30));
    const FLOAT_POINT line[3] = {FLOAT_POINT(0, 0), FLOAT_POINT(7.5f, 1), FLOAT_POINT(3, 9)};
    auto* controlled = new CONTROLLED_STR(FALSE, line, 3, ImplConstr::detached(CONTROLLED_STR::CLASS_ID, 72, 16));
    auto* points = POLYPOINT::create(line, 3);
    auto* polygon = new REGULAR_POLYGON(5, TRUE, 0.25f);
    auto* circle = new CIRCLE;
    circle->setCenterRadius(LONG_POINT(50, 60), 20);
    ASSERT_NO_FAILURE();
    std::vector<ANALYTIC_SHAPE*> shapes = {rectangle, controlled, points, polygon, circle};
    // Taken before writing, because the shapes are handed over as raw pointers and are not touched
    // again afterwards.
    std::vector<std::vector<std::uint8_t>> bodies;
    std::vector<std::vector<std::pair<float, float>>> vertices;
    for (ANALYTIC_SHAPE* s : shapes) {
        bodies.push_back(storedBody(s));
        vertices.push_back(verticesOf(s));
    }

    // The rectangle's body laid out by hand: box, knots allowed, identity
    // matrix, closed, no loops.
    StoredBytes want(68);
    // The box is stored as least y, least x, greatest x, greatest y: the corners (2, 3) and (40,
    // 30) become 3, 2, 40, 30.
    want.f32(0, 3).f32(4, 2).f32(8, 40).f32(12, 30);
    want.i16(16, 1);
    // The matrix is nine floats from offset 24, so the ones of its diagonal, entries 0, 4 and 8,
    // sit at 24, 40 and 56.
    want.f32(24, 1).f32(40, 1).f32(56, 1);
    want.i16(60, 1);
    EXPECT_EQ(bodies[0], want.bytes());

    const std::vector<std::int32_t> ids =
        writeObjects("shapes.pof", std::vector<PERS_OBJECT*>(shapes.begin(), shapes.end()));
    ASSERT_NO_FAILURE();
    PERS_OBJECT_FILE* file = reopen();
    // In the order of the shapes above. The polygon and the circle are stored under the ids of
    // their bases, 13 and 16, which is why the factory cannot give back their own types.
    const Otype classes[] = {64, 14, 47, 13, 16};
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        SCOPED_TRACE(classes[i]);
        auto* loaded = load<ANALYTIC_SHAPE>(file, ids[i]);
        ASSERT_NO_FAILURE();
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->viewClassId(), classes[i]);
        // The curve class, 16, stores 8 bytes more than the polyline classes.
        EXPECT_EQ(loaded->viewBodyLength(), classes[i] == 16 ? 76 : 68);
        EXPECT_EQ(storedBody(loaded), bodies[i]);
        EXPECT_EQ(verticesOf(loaded), vertices[i]);
    }
    const ANALYTIC_SHAPE* reloaded_rectangle = load<ANALYTIC_SHAPE>(file, ids[0]);
    const ANALYTIC_SHAPE* reloaded_polygon = load<ANALYTIC_SHAPE>(file, ids[3]);
    EXPECT_EQ(typeid(*reloaded_rectangle), typeid(RECTANGLE));
    EXPECT_EQ(typeid(*reloaded_polygon), typeid(CONSTRAINED_STR)) << "a polygon reloads as its base";
    auto* reloaded_circle = load<ANALYTIC_SHAPE>(file, ids[4]);
    EXPECT_EQ(typeid(*reloaded_circle), typeid(CONSTRAINED_CUR)) << "a circle reloads as class 16";
    // Both answers survive although the object is no longer a CIRCLE, so they do not depend on the
    // derived type.
    EXPECT_TRUE(reloaded_circle->isConstrained());
    EXPECT_TRUE(reloaded_circle->isFromCenter());
    auto* reloaded_points = load<POLYPOINT>(file, ids[2]);
    EXPECT_EQ(reloaded_points->viewKind(), GEOM_KIND_POINT_SET);
    EXPECT_TRUE(reloaded_points->isStrokeMode());
    EXPECT_NO_FAILURE();
}

TEST_F(VertexShapeFileTest, LoopCountsTravelAndDamagedOnesAreRefused) {
    const FLOAT_POINT pts[7] = {FLOAT_POINT(0, 0),   FLOAT_POINT(10, 0),  FLOAT_POINT(0, 10), FLOAT_POINT(20, 20),
                                FLOAT_POINT(30, 20), FLOAT_POINT(30, 30), FLOAT_POINT(20, 30)};
    auto* good = new CONTROLLED_STR(TRUE, pts, 7, ImplConstr::detached(CONTROLLED_STR::CLASS_ID, 72, 16));
    // The counts must add up to the number of vertices: 3 + 4 = 7.
    const std::int32_t counts[2] = {3, 4};
    good->setNumPtsOfLoops(counts, 2);
    // A shape whose stored counts add up to more than its vertices: linked
    // by hand, as a damaged file would hold it.
    auto* bad = new CONTROLLED_STR(TRUE, pts, 7, ImplConstr::detached(CONTROLLED_STR::CLASS_ID, 72, 16));
    bad->setNumPtsOfLoops(counts, 2);
    // Two elements of 4 bytes each, filled below with 3 and 40: a sum of 43 against 7 vertices.
    auto* wrong = new PERSD_ARRAY(4, 2, ImplConstr::detached(PERSD_ARRAY::CLASS_ID, PERSD_ARRAY::BODY_SIZE, PERSD_ARRAY::LINK_SIZE));
    putU32(wrong->viewElements(), 3);
    putU32(wrong->viewElements() + 4, 40);
    // The array made by setNumPtsOfLoops has to be freed first, since the slot no longer leads to
    // it once the link is replaced.
    delete bad->viewLinkSlot(ANALYTIC_SHAPE::LOOP_COUNTS_LINK).object;
    bad->setLinkAt(ANALYTIC_SHAPE::LOOP_COUNTS_LINK, wrong);
    ASSERT_NO_FAILURE();
    // The stored body starts 4 bytes into the object's body, so offset 68 there is index 64 here.
    EXPECT_EQ(storedBody(good).at(64), 2) << "number of loops at body offset 68";

    // Writing accepts both shapes; the mismatch is noticed when the second one is read.
    const std::vector<std::int32_t> ids = writeObjects("loops.pof", {good, bad});
    ASSERT_NO_FAILURE();
    PERS_OBJECT_FILE* file = reopen();
    auto* loaded = load<CONTROLLED_STR>(file, ids[0]);
    ASSERT_NO_FAILURE();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewLoopCount(), 2);
    EXPECT_EQ(loaded->viewNumPtsOfLoop(0), 3);
    EXPECT_EQ(loaded->viewNumPtsOfLoop(1), 4);
    // Knot editing on the loaded shape keeps its counts right.
    loaded->_addKnotBetween(FLOAT_POINT(30, 20), FLOAT_POINT(30, 30), FLOAT_POINT(31, 25));
    // The edge from (30, 20) to (30, 30) joins vertices 4 and 5, which belong to the second loop,
    // so that count grows from 4 to 5.
    EXPECT_EQ(loaded->viewNumPtsOfLoop(1), 5);

    PERS_OBJECT* object = nullptr;
    file->viewObject(ids[1], &object);
    EXPECT_EQ(takeCode(), ANALYTIC_BAD_LOOPS);
}

TEST_F(VertexShapeFileTest, PolylineOfTwoLoopsRoundTrip) {
    const FLOAT_POINT pts[7] = {FLOAT_POINT(0, 0),    FLOAT_POINT(10.5f, 0), FLOAT_POINT(0, 10),  FLOAT_POINT(20, 20),
                                FLOAT_POINT(30, 20), FLOAT_POINT(30, 30.25f), FLOAT_POINT(20, 30)};
    auto* shape = POLYSTR::create(TRUE, pts, 7);
    const std::int32_t counts[2] = {3, 4};
    shape->setNumPtsOfLoops(counts, 2);
    shape->setAntiAliased(TRUE);
    ASSERT_NO_FAILURE();
    const std::vector<std::uint8_t> body = storedBody(shape);
    // By hand: box, anti-aliased, identity matrix, closed, two loops.
    StoredBytes want(68);
    want.f32(0, 0).f32(4, 0).f32(8, 30).f32(12, 30.25f);
    // Offset 16, set to 1 for the rectangle in the first test, stays 0 here; the anti-aliasing
    // flag is the word at offset 20.
    want.i16(20, 1);
    want.f32(24, 1).f32(40, 1).f32(56, 1);
    want.i16(60, 1);
    // The body holds just the number of loops; how many points each has is kept in the linked
    // array checked further down.
    want.i32(64, 2);
    EXPECT_EQ(body, want.bytes());
    const auto vertices = verticesOf(shape);

    const std::int32_t id = writeObjects("polyline.pof", {shape})[0];
    ASSERT_NO_FAILURE();
    PERS_OBJECT_FILE* file = reopen();
    auto* loaded = load<POLYSTR>(file, id);
    ASSERT_NO_FAILURE();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(typeid(*loaded), typeid(POLYSTR));
    EXPECT_EQ(loaded->viewClassId(), POLYSTR::CLASS_ID);
    EXPECT_EQ(loaded->viewKind(), GEOM_KIND_POLYSTR);
    EXPECT_EQ(storedBody(loaded), body);
    EXPECT_EQ(verticesOf(loaded), vertices);
    ASSERT_NE(loaded->viewLinkSlot(ANALYTIC_SHAPE::VERTEX_LINK).object, nullptr);
    // The vertices are an object of class 22 and the loop counts one of class 48, both rebuilt
    // from the file along with the shape.
    EXPECT_EQ(loaded->viewLinkSlot(ANALYTIC_SHAPE::VERTEX_LINK).object->viewClassId(), 22);
    ASSERT_NE(loaded->viewLinkSlot(ANALYTIC_SHAPE::LOOP_COUNTS_LINK).object, nullptr);
    EXPECT_EQ(loaded->viewLinkSlot(ANALYTIC_SHAPE::LOOP_COUNTS_LINK).object->viewClassId(), 48);
    EXPECT_EQ(loaded->viewNumPtsOfLoop(0), 3);
    EXPECT_EQ(loaded->viewNumPtsOfLoop(1), 4);
    EXPECT_TRUE(loaded->isAntiAliased());
    EXPECT_NO_FAILURE();
}

TEST_F(VertexShapeFileTest, InBetweenOfTwoKeyframes) {
    // Keyframe 1: a square at the origin; keyframe 2, a later version of the
    // same file: the square moved by (20, 10).
    const FLOAT_POINT pts[4] = {FLOAT_POINT(0, 0), FLOAT_POINT(10, 0), FLOAT_POINT(10, 10), FLOAT_POINT(0, 10)};
    auto* square = new CONTROLLED_STR(TRUE, pts, 4, ImplConstr::detached(CONTROLLED_STR::CLASS_ID, 72, 16));
    const std::int32_t id = writeObjects("keyframe2.pof", {square})[0];
    ASSERT_NO_FAILURE();
    // Copied before the move, so that this file keeps the square at the origin under the same
    // object id.
    std::filesystem::copy_file(folder_ / "keyframe2.pof", folder_ / "keyframe1.pof");
    {
        PERS_OBJECT_FILE* later = reopen();
        char name[64] = {};
        Boolean created = FALSE;
        // The checkpoint comes before the move and the commit after it, which leaves the entity
        // with a later version here than in the copied file.
        later->checkpoint("keyframe 2", name, &created);
        auto* moved = load<CONTROLLED_STR>(later, id);
        ASSERT_NE(moved, nullptr);
        moved->moveBy(FLOAT_POINT(20, 10));
        later->commit();
        ASSERT_NO_FAILURE();
    }
    PERS_OBJECT_FILE* to = reopened_.get();
    VL_PATH first_path = pathOf("keyframe1.pof");
    PERS_OBJECT_FILE from(&first_path);
    from.open(FALSE);
    ASSERT_NO_FAILURE();
    std::int32_t v1 = -1, v2 = -1;
    // Interpolation needs the shape in both files, at different versions; these checks establish
    // that before it is called.
    ASSERT_TRUE(from.viewEntityVersion(id, &v1));
    ASSERT_TRUE(to->viewEntityVersion(id, &v2));
    ASSERT_LT(v1, v2);

    // Loaded from the later file, so the shape starts at the moved position and has to be carried
    // back towards the first keyframe.
    auto* shape = load<CONTROLLED_STR>(to, id);
    ASSERT_NE(shape, nullptr);
    EXPECT_TRUE(shape->interpolate(&from, to, 0.25f));
    ASSERT_NO_FAILURE();
    // A quarter of the move (20, 10) is (5, 2.5), added to the corners of the first keyframe: (10,
    // 10) becomes (15, 12.5).
    EXPECT_EQ(verticesOf(shape), (std::vector<std::pair<float, float>>{{5, 2.5f}, {15, 2.5f}, {15, 12.5f}, {5, 12.5f}}));
    // The same file twice is no keyframe pair.
    EXPECT_FALSE(shape->interpolate(to, to, 0.5f));
    from.close(FALSE);
    EXPECT_NO_FAILURE();
}

}  // namespace
