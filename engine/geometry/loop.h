// LOOP: one closed outline, an ordered chain of elements where each element
// ends where the next one starts and the last ends where the first starts.
// An element (SHAPE_ELMT) is a straight segment (SHAPE_LINE) or a cubic
// Bezier segment (BEZIER_CURVE), which it owns; a loop owns its elements.
// LOOP_LIST: a list of loops it owns.
//
// This holds the loop through points (a closed chain of cubic Bezier
// elements), loops built element by element, and their crossings with a
// straight segment. The cached vertices, box and area of a loop, the nesting
// of a loop list, its polyline forms and rubber band, and the shape calculus
// are a minimal interface until the loop calculus lands: their operations are
// declared and report -3 "Invalid invocation of the method".
#pragma once

#include <cstdint>

#include "engine/foundation/linked_list.h"
#include "engine/geometry/bbox.h"
#include "engine/geometry/bezier_curve.h"
#include "engine/geometry/points.h"
#include "engine/geometry/x_point_list.h"

class LOOP;

// A straight element: start and end points and their box (empty until asked).
class SHAPE_LINE {
public:
    // The points, leading words cleared.
    SHAPE_LINE(const FLOAT_POINT& start, const FLOAT_POINT& end) noexcept : start_(start.x, start.y), end_(end.x, end.y) {}
    const FLOAT_POINT& viewStartPoint() const noexcept { return start_; }
    const FLOAT_POINT& viewEndPoint() const noexcept { return end_; }
    // The box of the two points (top, left, right, bottom), computed when
    // still empty.
    void viewBBox(FLOAT_BBOX& box) noexcept;

private:
    FLOAT_POINT start_;
    FLOAT_POINT end_;
    FLOAT_BBOX box_;
};

// One element of a loop: straight or a cubic Bezier segment, owned.
class SHAPE_ELMT {
public:
    // A straight element owning a new SHAPE_LINE between the points; 1 at
    // "SHAPE_ELMT::SHAPE_ELMT( const FLOAT_POINT&, const FLOAT_POINT& )" when
    // memory runs out (the element then has no segment).
    SHAPE_ELMT(const FLOAT_POINT& start, const FLOAT_POINT& end);
    // A curved element taking the curve over.
    explicit SHAPE_ELMT(BEZIER_CURVE* curve) noexcept : curve_(curve) {}
    ~SHAPE_ELMT();
    SHAPE_ELMT(const SHAPE_ELMT&) = delete;
    SHAPE_ELMT& operator=(const SHAPE_ELMT&) = delete;

    Boolean isCurve() const noexcept { return curve_ ? TRUE : FALSE; }
    BEZIER_CURVE* viewCurve() const noexcept { return curve_; }
    SHAPE_LINE* viewLine() const noexcept { return line_; }
    FLOAT_POINT viewStartPoint() const noexcept;
    FLOAT_POINT viewEndPoint() const noexcept;

    // 1 on the elements that approximate a curve; 0 after construction.
    std::uint8_t approximation = 0;

private:
    SHAPE_LINE* line_ = nullptr;
    BEZIER_CURVE* curve_ = nullptr;
};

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

    // Appends an element; the loop owns it from now on. 1 at
    // "LOOP::addAShapeElmt( SHAPE_ELMT** )" when memory runs out (the element
    // then stays the caller's).
    void addAShapeElmt(SHAPE_ELMT** elmt_ptr);
    // Element i (0 first), null past the end.
    SHAPE_ELMT* viewElmtAt(std::int32_t i) const noexcept { return i >= 0 && i < num_elmts_ ? elmts_[i] : nullptr; }

    std::int32_t viewNumOfElmts() const noexcept { return num_elmts_; }
    // 0 without elements, else 901 when an element is curved, 900 otherwise.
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
    SHAPE_ELMT** elmts_ = nullptr;  // owned, with their segments, in chain order
    std::int32_t num_elmts_ = 0;
    std::int32_t capacity_ = 0;
};

class POINT_ARRAY;

class LOOP_LIST : public LINKED_LIST {
public:
    LOOP_LIST() = default;
    // Deletes the loops.
    ~LOOP_LIST() override;

    // Appends a loop the list owns from now on.
    void addLoop(LOOP* loop) { addAtEnd(loop); }
    std::int32_t viewNumLoops() const noexcept { return viewCount(); }
    // The element count over all loops.
    std::int32_t viewTotalVertexCount();
    // Deletes every loop.
    void deleteAll();
    // Loop i (0 first), null past the end.
    LOOP* viewLoopAt(std::int32_t i);

    // Releases every loop's cached polyline form (none are cached yet).
    void releasePolyStr() noexcept {}

    // Declared for the loop calculus; they report -3 until it lands.
    void findSubLoopList(LOOP_LIST** out);
    void scaleBy(float factor);
    void generatePolyStr(LOOP_LIST** out, const float* tolerance);
    void cleanUp(float tolerance);
    void loadRubberBand(POINT_ARRAY* points, Boolean* is_complete, const float* scale, const BBOX* clip_box,
                        unsigned long* per_loop_counts, unsigned long* num_loops);
};
