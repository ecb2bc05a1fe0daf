// LOOP: one closed outline, an ordered chain of elements where each element
// ends where the next one starts and the last ends where the first starts.
//
// This holds the loop through points (a closed chain of cubic Bezier
// elements) and its crossings with a straight segment. The general element
// list with straight elements, the cached vertices, box and area, and the
// shape calculus join it with the loop calculus.
#pragma once

#include <cstdint>

#include "engine/geometry/bezier_curve.h"
#include "engine/geometry/points.h"
#include "engine/geometry/x_point_list.h"

// Kinds of loop.
inline constexpr std::int16_t LOOP_KIND_UNKNOWN = 0;
inline constexpr std::int16_t LOOP_KIND_POLYGON = 900;
inline constexpr std::int16_t LOOP_KIND_CURVE = 901;

class LOOP {
public:
    // No elements.
    LOOP() noexcept = default;
    // A closed curve loop of n cubic Bezier elements through the n points:
    // element i runs from P(i) to P(i+1) with the handles
    //   P(i) + (P(i+1) - P(i-1)) / 6   and   P(i+1) - (P(i+2) - P(i)) / 6,
    // indices modulo n. Reports 1 at "LOOP::LOOP ()" when memory runs out and
    // is then a valid loop without elements. n <= 0 gives no elements.
    LOOP(const FLOAT_POINT* pts, std::int32_t n);
    // Frees the elements.
    ~LOOP();
    LOOP(const LOOP&) = delete;
    LOOP& operator=(const LOOP&) = delete;

    std::int32_t viewNumOfElmts() const noexcept { return num_elmts_; }
    // 0 without elements, else 900 for a polygon loop, 901 for a curve loop.
    std::int16_t viewKind() const noexcept { return num_elmts_ > 0 ? kind_ : LOOP_KIND_UNKNOWN; }
    // Number of curve elements.
    std::int16_t viewNumOfCurves() const noexcept { return num_curves_; }

    // The distinct crossings of the segment from start to end with the loop,
    // in the loop's element order: crossings within 0.0007 in x and y of one
    // already listed are passed over. *list is emptied first when it exists
    // and created at the first crossing when it does not (so it stays null
    // when there is none); the caller deletes it, which deletes the records.
    // Memory exhaustion reports 1 at "LOOP::intersectionWithALine ()"; a list
    // created by the failing call is emptied, one passed in keeps the records
    // appended so far.
    void intersectionWithALine(FLOAT_POINT start, FLOAT_POINT end, X_POINT_LIST** list);

private:
    void deleteElmts() noexcept;

    std::int16_t kind_ = LOOP_KIND_UNKNOWN;
    std::int16_t num_curves_ = 0;
    BEZIER_CURVE** elmts_ = nullptr;  // owned, with the curves, in chain order
    std::int32_t num_elmts_ = 0;
};
