#include <gtest/gtest.h>

#include <vector>

#include "engine/geometry/loop.h"
#include "support/engine_test.h"

namespace {

using Points = std::vector<FLOAT_POINT>;

class LoopTest : public EngineTest {
protected:
    // The loop through the corners of the square (0,0)-(1000,1000).
    LOOP square{CORNERS, 4};
    static inline const FLOAT_POINT CORNERS[4] = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};

    static Points contents(X_POINT_LIST* list) {
        Points out;
        if (!list) return out;
        LL_Member m = nullptr;
        Boolean found = FALSE;
        for (list->viewFirst(&m, &found); found; list->viewNext(&m, &found))
            out.push_back(static_cast<X_POINT*>(m)->coordinate);
        return out;
    }
    static void expectPoints(const Points& got, const Points& want, float tolerance) {
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_NEAR(got[k].x, want[k].x, tolerance) << "point " << k;
            EXPECT_NEAR(got[k].y, want[k].y, tolerance) << "point " << k;
        }
    }
};

TEST_F(LoopTest, SquareLoopIsFourCurveElements) {
    EXPECT_NO_FAILURE();
    EXPECT_EQ(square.viewNumOfElmts(), 4);
    EXPECT_EQ(square.viewNumOfCurves(), 4);
    EXPECT_EQ(square.viewKind(), LOOP_KIND_CURVE);
    EXPECT_EQ(LOOP().viewKind(), LOOP_KIND_UNKNOWN);
}

TEST_F(LoopTest, LineThroughTheMiddleMeetsTheBulgingSides) {
    // The right side runs from (1000,0) to (1000,1000) with handles
    // (1166.67,166.67) and (1166.67,833.33); at t = 0.5 it is at
    // ((1000 + 3*1166.67 + 3*1166.67 + 1000) / 8, 500) = (1125, 500).
    X_POINT_LIST* list = nullptr;
    square.intersectionWithALine({-1000, 500}, {2000, 500}, &list);
    ASSERT_NO_FAILURE();
    expectPoints(contents(list), {{1125, 500}, {-125, 500}}, 0.01f);
    // And the same upright: bottom side first.
    square.intersectionWithALine({500, -1000}, {500, 2000}, &list);
    ASSERT_NO_FAILURE();
    expectPoints(contents(list), {{500, -125}, {500, 1125}}, 0.01f);
    delete list;
}

TEST_F(LoopTest, CrossingAtAJointIsListedOnce) {
    // The diagonal meets the loop only at two corners, each the end of one
    // element and the start of the next.
    X_POINT_LIST* list = nullptr;
    square.intersectionWithALine({-500, -500}, {1500, 1500}, &list);
    ASSERT_NO_FAILURE();
    expectPoints(contents(list), {{0, 0}, {1000, 1000}}, 0.001f);
    delete list;
}

TEST_F(LoopTest, SegmentMissingTheLoopGivesNoCrossing) {
    X_POINT_LIST* list = nullptr;
    square.intersectionWithALine({2000, 0}, {3000, 1000}, &list);  // outside
    EXPECT_EQ(list, nullptr);
    square.intersectionWithALine({400, 400}, {600, 600}, &list);    // inside
    EXPECT_EQ(list, nullptr);

    // A list passed in is emptied first.
    list = new X_POINT_LIST;
    X_POINT stale;
    stale.coordinate = {7, 7};
    list->_addAtEnd(stale);
    square.intersectionWithALine({2000, 0}, {3000, 1000}, &list);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->viewCount(), 0);
    delete list;
    EXPECT_NO_FAILURE();
}

}  // namespace
