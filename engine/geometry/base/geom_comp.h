// GEOM_COMP (class id 294): the abstract base of every shape of the engine.
//
// A shape is a persistent object whose body holds its float bounding box, its
// knots-allowed and anti-aliased flags, a step percentage and the accumulated
// 3x3 projective matrix of every transform applied to it, and whose one link
// holds the list of its transform records (animation). Everything a caller
// does with a shape goes through its virtual operations, in the order below:
// construction from input events, the four incremental loaders, geometric
// transforms, booleans, PostScript path output, keyframe interpolation. The
// base gives a default for every one: most report -3 "Invalid invocation of
// the method" (with the completion or result flag among their outputs set
// FALSE first), some answer a constant, and the shared work is done here.
// GEOM_COMP itself is never stored: only its concrete subclasses are.
//
// Stored body (body offsets; stored offset = body offset - 4; 64 bytes):
//    4  16  bounding box: top, left, right, bottom (floats); empty (0, 0, -1, -1)
//   20   1  knots allowed (0 for a new shape)
//   21   1  (not used)
//   22   2  step percent (unsigned)
//   24   1  anti-aliased (0 for a new shape)
//   25   3  (not used)
//   28  36  transform matrix, row-major floats; the identity for a new shape
// Link 1: the TRANSFORM_OBJECT_LIST (class id 270), made when the first
// transform is recorded.
//
// Matrix: the product of the transforms applied since the shape was made (or
// its matrix last reset), newest on the left: applying A and then B gives
// B x A.
//
// The loader protocol (point path, interior, rubber band, knots). Each loader
// has a box and a finished flag (TRUE at first); the display loaders also a
// scale (1.0). The caller makes a loader ready (its init operation, then its
// box setter; either clears the flag), calls the load operation until its
// completion flag comes back TRUE (each call fills the caller's POINT_ARRAY
// from empty; a full array returns with completion FALSE and the next call
// resumes), and ends with the end operation (flag TRUE again). Loaders that
// resume across calls keep their position in the process-wide GeometryState,
// one traversal per kind of loader; the helpers _beginTraversal and
// _finishTraversal give every such loader the same rule: a fresh traversal
// starts at the first call after the loader was made ready, and a call after
// the last portion, before the loader is made ready again, reports -410.
//
// Transforms: a concrete transform does nothing when it changes nothing,
// validates its parameters, builds its matrix about its anchor (the builders
// below), composes it into the matrix unless the matrix is frozen, applies it
// to the geometry unless the vertices are frozen, and records it with the
// transform's own parameters (moves are not recorded). Recording happens only
// while there is a current picture that is not importing an animation, and
// the shape records (an object-graph copy runs, or the shape's entity was
// written in an earlier version of its file, or it recorded before).
//
// Display: the shape is drawn by the rubber-band layer it is registered with
// (setRbandRendLayer). A change of what is shown (visible, dashed outline,
// knots) asks the layer to draw the shape once before and once after the
// change; inverting drawing makes the first call erase and the second draw.
//
// Ownership: the shape owns its cached loops, its per-loop count array and a
// transform-record list that is in no file (one in a file belongs to the
// file); it does not own its rubber-band layer.
//
// Failures: -3 for the operations only subclasses provide; -400 "pt_interval
// is negative." and "vl_mj_length is negative."; -410 for a finished loader
// called again; 1 "The process has run out of virtual memory".
#pragma once

#include <cstdint>
#include <new>
#include <string>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/foundation/objects/pers_object.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/bbox.h"
#include "engine/geometry/base/geometry_state.h"
#include "engine/foundation/core/points.h"
#include "engine/geometry/base/q418_event.h"

class GEOM_INTERP;
class LOOP_LIST;
class OP_RASTER_MGR;
class PERS_OBJECT_FILE;
class PIX_VEC_LIST;
class POINT_ARRAY;
class POINT_LIST;
class POINT_PATH_ITERATOR;
class RBAND_REND_LAYER;
class SHAPE_LIST;
class TRANSFORM_OBJECT_LIST;

inline constexpr Status_Code GEOM_NEGATIVE_VALUE = -400;
inline constexpr const char* MSG_GEOM_NEGATIVE_INTERVAL = "pt_interval is negative.";
inline constexpr const char* MSG_GEOM_NEGATIVE_LENGTH = "vl_mj_length is negative.";
// Element buffers given to createElmtsData that cannot hold the shape.
inline constexpr Status_Code ANALYTIC_SMALL_BUFFER = -9405;
inline constexpr const char* MSG_ANALYTIC_SMALL_BUFFER = "The element buffers are too small";
inline constexpr Status_Code GEOM_LOADER_FINISHED = -410;
inline constexpr const char* MSG_GEOM_LOADER_FINISHED = "The loader has finished; make it ready again";

// GEOM_KIND codes, tested by code that must treat masks, composites or
// curves differently.
using GEOM_KIND = std::int16_t;
inline constexpr GEOM_KIND GEOM_KIND_PLAIN = 0;
inline constexpr GEOM_KIND GEOM_KIND_POLYSTR = 900;
inline constexpr GEOM_KIND GEOM_KIND_POLYCUR = 901;
inline constexpr GEOM_KIND GEOM_KIND_POINT_SET = 902;
inline constexpr GEOM_KIND GEOM_KIND_MASK = 903;
inline constexpr GEOM_KIND GEOM_KIND_COMPOSITE = 904;

// The record of a change found between two keyframes; needsInterpolation
// sets bit 0 of its flag word.
struct INTERPOLATION_CHANGE {
    std::uint32_t flag_word = 0;
};

// What takes the in-between matrix of interpolateMatrix (the Flash movie
// writer's transform record; a region passes the call on to its shape).
class MATRIX_RECEIVER {
public:
    virtual ~MATRIX_RECEIVER() = default;
    virtual void takeMatrix(const float m[3][3]) = 0;
};

class GEOM_COMP : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 294;
    static constexpr std::uint32_t BODY_SIZE = 64;
    static constexpr std::uint32_t LINK_SIZE = 8;
    static constexpr std::size_t BBOX_OFFSET = 4;
    static constexpr std::size_t KNOTS_ALLOWED_OFFSET = 20;
    static constexpr std::size_t STEP_PERCENT_OFFSET = 22;
    static constexpr std::size_t ANTI_ALIASED_OFFSET = 24;
    static constexpr std::size_t MATRIX_OFFSET = 28;

    // The loaders, in the order of their boxes and flags.
    enum LOADER { POINT_PATH_LOADER = 0, INTERIOR_LOADER = 1, RUBBER_BAND_LOADER = 2, KNOT_LOADER = 3 };

    // Builds the persistent part, sets the in-memory state to its initial
    // values and, unless an error is pending: for a fresh shape (no file) the
    // identity matrix, both flags 0 and no record list; the subsample factor
    // from the anti-aliased flag; VERSION_CONTROL (294, 64, 8).
    explicit GEOM_COMP(const ImplConstr& ic);

    // ----- Non-virtual operations

    GEOM_KIND viewKind() const noexcept { return kind_; }
    Boolean isAntiAliased() const noexcept { return viewBody() && viewBody()[ANTI_ALIASED_OFFSET] ? TRUE : FALSE; }
    Boolean isKnotsAllowed() const noexcept { return viewBody() && viewBody()[KNOTS_ALLOWED_OFFSET] ? TRUE : FALSE; }
    void setKnotsAllowed(Boolean allowed) noexcept;
    std::uint16_t viewStepPercent() const noexcept { return viewBodyUInt16(STEP_PERCENT_OFFSET); }
    // Sets or clears the dashed-outline flag; when it changes, a layer is set
    // and redraw is TRUE, the layer redraws the shape before and after (a
    // failure of the first redraw leaves the flag unchanged).
    void setDashedOutline(Boolean redraw);
    void setSolidOutline(Boolean redraw);
    Boolean isDashedOutline() const noexcept { return dashed_; }
    Boolean isVisible() const noexcept { return visible_; }
    Boolean isKnotsShown() const noexcept { return knots_shown_; }
    // Sets the knots-shown flag alone (nothing is drawn or erased), for a
    // shape that draws its knots some other way for a while.
    void markKnotsShown(Boolean shown) noexcept { knots_shown_ = shown; }
    // *is_same FALSE; unless both integer boxes are empty or equal, stops;
    // otherwise _isSame of this shape, or of the other when only the other is
    // a mask, so that a mask always compares.
    void isSame(GEOM_COMP* other, Boolean* is_same);
    // matrix := m x matrix; the cached loops are dropped.
    void composeTransformMatrix(const float m[3][3]);
    // matrix := m (the loops are dropped).
    void setTransformMatrix(const float m[3][3]);
    // A non-null list replaces the current one, which is destroyed with its
    // records; null only detaches the current one (the caller keeps it).
    void setTransformObjectList(TRANSFORM_OBJECT_LIST* list);
    TRANSFORM_OBJECT_LIST* viewTransformObjectList() const noexcept;
    // Whether transforms of this shape are recorded now (see the top); makes
    // the record list when the answer is TRUE and there is none.
    Boolean isRecordingTransforms();
    // Append one record when recording (scale: a factor differs from 1 by
    // more than 0.01; shear: a value's size above 0.01; rotate: the angle's
    // size above 0.01; flip and perspective: always). A scale record that
    // follows a scale record is merged into it.
    void recordScaleObj(float x_scale, float y_scale);
    void recordRotateObj(float rotate_angle);
    void recordFlipObj(float flip_angle);
    void recordShearObj(float x_shear, float y_shear);
    void recordPerspectiveObj(const LONG_POINT& c0, const LONG_POINT& c1, const LONG_POINT& c2, const LONG_POINT& c3,
                              const BBOX& source);
    // The matrix that takes the shape from the state its from list describes
    // to the state between the from and the to list at *t: out := identity;
    // the common prefix of equivalent records is passed; the rest of the from
    // list is undone from its last record down (flips by themselves, the
    // others by their adjugate; fixed records at 1, the others at t); the rest
    // of the to list is applied (fixed records skipped). A perspective record
    // first gets the shape's perspective box of the matrix so far. A missing
    // list counts as empty.
    void composeInterpolatedMatrix(const float* t, TRANSFORM_OBJECT_LIST* from, TRANSFORM_OBJECT_LIST* to,
                                   float out[3][3]);

    // The in-memory state read by the loaders of subclasses and the canvas.
    Boolean isLoaderFinished(LOADER which) const noexcept { return finished_[which]; }
    const BBOX& viewLoaderBox(LOADER which) const noexcept { return boxes_[which]; }
    float viewRubberBandScale() const noexcept { return rband_scale_; }
    float viewKnotScale() const noexcept { return knot_scale_; }
    RBAND_REND_LAYER* viewRbandRendLayer() const noexcept { return rband_layer_; }
    float viewFrequency() const noexcept { return point_interval_; }
    // The brush of setBrushShape: major-axis length, proportion, angle in degrees.
    float viewBrushLength() const noexcept { return brush_length_; }
    float viewBrushProportion() const noexcept { return brush_proportion_; }
    float viewBrushAngle() const noexcept { return brush_angle_; }
    std::int16_t viewSubsampleFactor() const noexcept { return subsample_factor_; }
    Boolean isVerticesFrozen() const noexcept { return vertices_frozen_; }
    Boolean isMatrixFrozen() const noexcept { return matrix_frozen_; }
    Boolean isRecordingSuppressed() const noexcept { return recording_suppressed_; }
    void setMatrixFrozen(Boolean frozen) noexcept { matrix_frozen_ = frozen; }
    // Set by the rubber-band layer just before and after it draws the shape's
    // rubber band from the start.
    Boolean rband_restart = FALSE;
    // Kept by the rubber-band layer: the shape's group among its kind-1
    // shapes (0 none; a group is drawn once by a repaint), drawn even while
    // the layer hides its outlines, and being drawn by a repaint now.
    std::int16_t rband_group = 0;
    Boolean rband_always_drawn = FALSE;
    Boolean rband_being_painted = FALSE;
    // Set on the outlines that show, in a source picture, the area an op
    // takes from it (they are removed again by that marking alone).
    Boolean source_marker = FALSE;

    // ----- Virtual operations, in table order (after the destructor and the
    // five of PERS_OBJECT)

    ~GEOM_COMP() override;
    virtual void setVerticesFrozen(Boolean frozen);
    virtual void setRecordingSuppressed(Boolean suppressed);
    // The border band (_viewBorderShape) appended to out_list, which takes
    // no ownership; with no band, a POLYPOINT of the shape's centroid
    // instead. With a reference list, the band is measured in the frame of
    // the reference shape at out_list's count (or the last one): a copy of
    // this shape put through the adjugate of that shape's matrix. Answers the
    // band's degenerate flag (_viewBorderShape's), TRUE when the centroid
    // stands in. A null out_list reports -3. Nothing is appended after an
    // error, which answers TRUE.
    virtual Boolean viewBorderShape(SHAPE_LIST* out_list, float inner_width, float outer_width,
                                    SHAPE_LIST* reference_list, float fineness);
    // The complement of the shape within picture_bbox (grown first to hold
    // the shape); a shape without a usable outline gives the whole box grown
    // by 1 on every side. The shape's cached loops go to the calculator.
    virtual void invertDuplicateIntoGeomCompByBBox(GEOM_COMP** out_a_shape_ptr, BBOX& picture_bbox);
    // -1 when not vertex based, else 0.
    virtual std::int32_t viewVertexCount();
    virtual void setRbandRendLayer(RBAND_REND_LAYER* layer);
    // -400 for a negative interval, which keeps the old one.
    virtual void setFrequency(float pt_interval);
    // -400 for a negative length, which keeps the old values.
    virtual void setBrushShape(float vl_mj_length, float vl_propotion, float vl_angle);
    virtual void show(Boolean redraw);
    virtual void hide(Boolean redraw);
    // When knots are allowed and not shown: shown, then the layer draws them.
    virtual void showKnots();
    // When knots are allowed and shown: the layer takes them away, then not shown.
    virtual void hideKnots();
    // Store the box and clear the loader's finished flag; the first two
    // advance the busy indicator first.
    virtual void setPointPathBox(const BBOX& box);
    virtual void setInteriorBox(const BBOX& box);
    // A non-empty box, or any box of a vertex shape: stored, flag cleared.
    // An empty box on another shape: no rubber-band box, and the point path
    // made ready over the shape's integer box grown by 5 (such shapes draw
    // their rubber band through their point path).
    virtual void setRubberBandBox(const BBOX& box);
    virtual void setKnotBox(const BBOX& box);
    // The body flag; subsample factor 4 when TRUE, else 1.
    virtual void setAntiAliased(Boolean anti_aliased);
    virtual void setStepPercent(std::int16_t percent);
    virtual void viewSrcPoint(LONG_POINT& point);
    virtual Boolean isOrthogonal();
    virtual Boolean isCircle();
    virtual Boolean isEllipse();
    // The integer centroid converted (leading word copied).
    virtual void viewCentroid(FLOAT_POINT& centroid);
    virtual void viewCentroid(LONG_POINT& centroid);
    // The body's matrix (a copy kept in the shape, refreshed from the body).
    virtual const float (*viewTransformMatrix())[3];
    virtual void resetTransformMatrix();
    virtual void initForLoadInterior(int reduce_fact);
    virtual void initForLoadRubberBand(float scale);
    virtual void initForLoadKnots(float scale);
    virtual void initForIntersection(const LONG_POINT& anchor_pt);
    virtual void initForConstruction();
    virtual void endConstruction();
    virtual Boolean isUnderConstruction();
    virtual void endLoadInterior();
    // Flag TRUE. A vertex shape releases its cached loops' polyline forms,
    // and with release_loops TRUE deletes the loops; another shape whose
    // rubber-band box is empty ends its point path.
    virtual void endLoadRubberBand(Boolean release_loops);
    virtual void endLoadKnots();
    virtual void releaseIntersection();
    virtual void viewBBox(FLOAT_BBOX& box);
    // Each float of the body's box truncated toward zero.
    virtual void viewBBox(BBOX& box);
    virtual void _updateBBox() = 0;
    virtual Boolean isOpen();
    virtual void setStrokeMode(Boolean stroke_mode);
    virtual Boolean isStrokeMode();
    virtual Boolean isClosed();
    virtual void loadInterior(Otype type, char* buffer, const BBOX& box, const int& value);
    virtual void loadInterior(PIX_VEC_LIST* pix_vec_list_ptr, Boolean* is_complete_ptr);
    virtual void loadInteriorWithSoftEdge(Otype type, char* buffer, const BBOX& box, const std::int32_t soft_width,
                                          const Boolean flag, const int value);
    // left <= x < right and top <= y < bottom against the float box.
    virtual Boolean isInsideBBox(const LONG_POINT& point);
    // A new iterator bound to this shape, owned by the caller; null with 1
    // reported when memory runs out.
    virtual POINT_PATH_ITERATOR* createPointPathIterator(Boolean is_continuous_spray);
    // The form the canvas calls: the outline as polylines in canvas pixels,
    // with the per-loop point counts (an array the shape owns) and the number
    // of loops delivered. The base delivers one loop: the three-argument
    // loader's points, or, without a rubber-band box, the point path scaled
    // by the rubber-band scale; none when the scaled shape lies outside the
    // box.
    virtual void loadRubberBand(POINT_ARRAY* point_array_ptr, Boolean* is_interconnected_ptr,
                                Boolean* is_complete_ptr, unsigned long& num_loops,
                                unsigned long** num_pts_in_loop_ptr);
    virtual void loadRubberBand(POINT_ARRAY* pt_array_ptr, Boolean* is_interconnected_ptr, Boolean* is_complete_ptr);
    // With drop TRUE and loops cached: the loops are deleted.
    virtual void dropCachedLoops(Boolean drop);
    // Whether the operation building this shape is told after every event
    // that did not complete it (FALSE here).
    virtual Boolean viewLiveUpdate() const { return FALSE; }
    virtual void handleEvent(TYPE9_EVENT& event);
    virtual void handleEvent(MOTION_EVENT& event);
    virtual void handleEvent(TYPE5_EVENT& event);
    virtual void handleEvent(DRAG_EVENT& event);
    virtual void handleEvent(VL_KEY_EVENT& event, Boolean* is_geom_completed_ptr);
    virtual void handleEvent(MULTI_CLICK_EVENT& event, Boolean* is_geom_completed_ptr);
    virtual void handleEvent(EXIT_EVENT& event, Boolean* is_geom_completed_ptr);
    virtual void handleEvent(UP_EVENT& event, Boolean* is_geom_completed_ptr);
    virtual void handleEvent(DOWN_EVENT& event, Boolean* is_geom_completed_ptr);
    virtual void onConstructionHook1();
    virtual void onConstructionHook2();
    virtual void duplicate(GEOM_COMP** geom_comp_ptr_ptr, OP_RASTER_MGR* mgr, Boolean* is_new);
    virtual void getConstrainedCopy(GEOM_COMP** out, Boolean knots);
    virtual Boolean isVertexBased();
    virtual void moveBy(const FLOAT_POINT& delta);
    virtual void moveBy(const LONG_POINT& delta);
    virtual void moveBy(std::int32_t delta_x, std::int32_t delta_y);
    virtual void moveTo(const LONG_POINT& new_position);
    virtual void moveTo(std::int32_t new_x, std::int32_t new_y);
    virtual void scale(float x_factor, float y_factor, const FLOAT_POINT& anchor_point);
    virtual void scale(float x_factor, float y_factor, const LONG_POINT& anchor_point);
    virtual void scale(float x_factor, float y_factor);
    virtual void shear(float x_factor, float y_factor, const FLOAT_POINT& anchor_point);
    virtual void shear(float x_factor, float y_factor, const LONG_POINT& anchor_point);
    virtual void shear(float x_factor, float y_factor);
    virtual void rotate(float angle_in_radians, const FLOAT_POINT& anchor_point);
    virtual void rotate(float angle_in_radians, const LONG_POINT& anchor_point);
    virtual void rotate(float angle_in_radians);
    virtual void flip(float flip_angle_in_radians, const FLOAT_POINT& anchor_point);
    virtual void flip(float flip_angle_in_radians, const LONG_POINT& anchor_point);
    virtual void flip(float flip_angle_in_radians);
    virtual void bilinear(Boolean flag, float coefficients[6]);
    virtual void bilinear(const LONG_POINT& c0, const LONG_POINT& c1, const LONG_POINT& c2, const LONG_POINT& c3);
    // The corners and the source box are given when the transform is to be
    // recorded; a null c0 means it is not.
    virtual void perspective(const float m[3][3], LONG_POINT* c0, LONG_POINT* c1, LONG_POINT* c2, LONG_POINT* c3,
                             const BBOX& source);
    virtual void transform();
    // No knots: the array's point count and auxiliary word 0, complete TRUE.
    virtual void loadKnots(POINT_ARRAY* points, Boolean* is_complete);
    virtual Boolean isOnOutline(const FLOAT_POINT& point, Boolean* is_on, std::int32_t* segment_index,
                                FLOAT_POINT* nearest_point);
    virtual Boolean isNearPoint(const LONG_POINT& point, int tolerance);
    virtual Boolean isNearPoint(const FLOAT_POINT& point, int tolerance);
    virtual void moveKnotTo(const FLOAT_POINT& point, BBOX& damage);
    virtual void compKnotMoveDamage(const FLOAT_POINT& point, BBOX& damage);
    virtual void deleteKnot(const LONG_POINT& point, BBOX& damage, const Boolean flag);
    virtual void deleteKnot(const FLOAT_POINT& point, BBOX& damage, const Boolean flag);
    virtual void addKnotBetween(const FLOAT_POINT& a, const FLOAT_POINT& b, const FLOAT_POINT& point, BBOX& damage);
    virtual void addKnotBetween(const LONG_POINT& a, const LONG_POINT& b, const LONG_POINT& point, BBOX& damage);
    virtual void viewIntersection(const LONG_POINT& start_pt, const LONG_POINT& end_pt, FLOAT_POINT& intersection_pt,
                                  Boolean& is_intersecting);
    virtual std::int32_t viewNumVertices();
    virtual void loadVertices(POINT_LIST* list);
    // The PostScript path of the shape, one text per call (protocol and
    // texts in postscript_path.h). The base writes the integer box: first
    // "left top moveto" (more 0 and nothing else for an empty box), then
    // "right top lineto", "right bottom lineto", "left bottom lineto" and
    // "closepath", then more 0.
    virtual void viewFirstPathLine(std::string& text, int* more);
    virtual void viewNextPathLine(std::string& text, int* more);
    virtual std::int32_t viewNumOpacityLists();
    virtual void viewOpacityListAt(Ordinal ord, std::int16_t** pressure_ptr_ptr);
    virtual Boolean hasOpacityLists();
    virtual Boolean isCurveFlagged();
    // A poly-curve in Bezier form (knots with their own handles); FALSE for
    // every other shape.
    virtual Boolean isBezierCurve() const noexcept { return FALSE; }
    virtual void subtract(GEOM_INTERP* interp, GEOM_COMP* other, BBOX& damage);
    // FALSE, nothing done (the concrete shapes rebuild themselves).
    virtual Boolean interpolate(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t);
    // The loops of the shape (owned by the shape, built on first use by
    // appendLoopsTo and dropped by every change of geometry); null after a
    // failure, which leaves nothing cached.
    virtual LOOP_LIST* viewLoopListPtr() const;
    // Appends the shape's loops (the base appends none).
    virtual void appendLoopsTo(LOOP_LIST* list);
    // A new shape (the caller's) for this one united with, less, or
    // overlapping the other; *result untouched on failure. Two vertex shapes
    // combine through their loops and the set calculator; when the other is
    // not vertex based the work is done on masks (a temporary mask holding
    // this shape). A shape combined with itself gives a copy of itself, for
    // all three.
    virtual void plus(const GEOM_COMP& other_shape, GEOM_COMP** result_shp_ptr_ptr) const;
    virtual void minus(const GEOM_COMP& other_shape, GEOM_COMP** result_shp_ptr_ptr) const;
    virtual void intersect(const GEOM_COMP& other_shape, GEOM_COMP** result_shp_ptr_ptr) const;
    // This shape takes the other's geometry (through its loops) and display
    // settings; itself: nothing.
    virtual GEOM_COMP& operator=(const GEOM_COMP& other_shape);
    // this := this combined with other (nothing with itself).
    virtual void plusInPlace(const GEOM_COMP& other_shape);
    virtual void minusInPlace(const GEOM_COMP& other_shape);
    virtual void intersectInPlace(const GEOM_COMP& other_shape);
    // Copies this shape's base state into the target: point interval; body
    // box, flags, step percent and matrix; knots shown, visible and dashed;
    // when this shape has records, the target's in-memory list is destroyed
    // and this list duplicated into it (without records the target keeps its
    // own); then copyDisplaySettings.
    virtual void copyTo(GEOM_COMP* geom_comp_ptr);
    virtual void setGCIdx(std::int16_t start_gc_idx, std::int16_t end_gc_idx);
    virtual void viewGCIdx(std::int16_t& start_gc_idx, std::int16_t& end_gc_idx);
    // setAntiAliased (the source's flag), knots shown and the interior box.
    virtual void copyDisplaySettings(const GEOM_COMP* source);
    virtual void setSubsampleFactor(std::int16_t factor);
    virtual void viewElmtCounts(int& num_shapes, int& num_loops, int& num_points, int& num_coords);
    // Appends the shape's element data at the positions (advanced): its kind
    // codes, its loop sizes (signed 32-bit; a composite negates those of its
    // holes) and its coordinates (x, y pairs). A null buffer is allocated
    // here for this shape alone (the caller deletes it with delete[]); a
    // buffer given has the capacity passed with it, which is checked.
    virtual void createElmtsData(std::int16_t& num_kinds, std::int16_t** kinds, std::int32_t kinds_capacity,
                                 int& loop_pos, std::int32_t** loop_sizes, std::int32_t loops_capacity,
                                 int& coord_pos, float** coords, std::int32_t coords_capacity);
    // FALSE unless the shape's entity was written in both files, older in
    // from, and its matrix or box differ between them; then bit 0 of the
    // change record's flag word is set.
    virtual Boolean needsInterpolation(INTERPOLATION_CHANGE* change, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to);
    // The in-between matrix at t for the receiver: the from state's matrix
    // times composeInterpolatedMatrix, divided through by its m22, with the
    // translation set to the centroid interpolated between the two states.
    virtual void interpolateMatrix(MATRIX_RECEIVER* receiver, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t);
    virtual void initForLoadPointPath();
    virtual void endLoadPointPath();
    virtual void loadPointPath(POINT_ARRAY* points, OPACITY_ARRAY* opacities, Boolean* is_complete);
    virtual void loadPointPath(POINT_ARRAY* points, Boolean* is_complete);
    virtual void _isSame(GEOM_COMP* other, Boolean* is_same);
    // Word index_c of set_c, then of set_a, then of set_b having bit (bit mod
    // 32) set gives kind 0, 1 or 2; otherwise *kind stays.
    virtual void _classifyVertex(std::int32_t bit, std::int16_t index_a, const std::uint32_t* set_a,
                                 std::int16_t count_a, std::int16_t index_b, const std::uint32_t* set_b,
                                 std::int16_t count_b, std::int16_t index_c, const std::uint32_t* set_c,
                                 std::int16_t count_c, std::int16_t* kind);
    virtual void _calPerspectiveBBox(const float m[3][3], FLOAT_BBOX& box);
    // The border band between the outline moved in by the inner and out by
    // the outer width: the loops flattened about the centroid at a zoom by
    // the shape's size (_borderZoom), cleaned, banded by the set calculator,
    // made into a shape at the shape's place. Answers TRUE (degenerate) when
    // no band came back, or, with equal widths, when the band's loop count is
    // not the shape's or one more; TRUE with *out null after any error.
    virtual Boolean _viewBorderShape(GEOM_COMP** out_a_shape_ptr, const float iner_width, const float outer_width,
                                     float fineness);

    // A polyline version of the shape at the zoom: a polyline at exactly 1.0
    // is duplicated (always a fresh object); otherwise through the set
    // calculator, null unless it has more than two vertices.
    void generatePolyStr(GEOM_COMP** out_a_shape_ptr, const float& zoom_factor);

    // The zoom and base tolerance of the border's flattening for a shape of
    // the width and height.
    static void _borderZoom(float width, float height, float* zoom, float* tolerance) noexcept;

protected:
    enum SET_OPERATION { SET_UNION, SET_DIFFERENCE, SET_OVERLAP };
    // The booleans' common road: the mask road or the loop road.
    void combine(const GEOM_COMP& other, SET_OPERATION operation, GEOM_COMP** result) const;
    void combineByLoops(const GEOM_COMP& other, SET_OPERATION operation, GEOM_COMP** result) const;
    void combineInPlace(const GEOM_COMP& other, SET_OPERATION operation);
    // How the in-place booleans take their result: copyTo (this); a mask
    // assigns it as pixels.
    virtual void _takeCombined(GEOM_COMP& result);

    // The element-data protocol of createElmtsData for one shape of the
    // kind with its loop sizes and coordinates (count floats): null buffers
    // are allocated for this shape alone, given ones checked against their
    // capacity (-9405); on failure nothing is written or advanced.
    static void _appendElmtsData(std::int16_t kind, const std::int32_t* sizes, std::int32_t size_count,
                                 const float* coordinates, std::int32_t coordinate_count, std::int16_t& num_kinds,
                                 std::int16_t** kinds, std::int32_t kinds_capacity, int& loop_pos,
                                 std::int32_t** loop_sizes, std::int32_t loops_capacity, int& coord_pos,
                                 float** coords, std::int32_t coords_capacity, const char* location);

    // The body's box.
    void setBBox(const FLOAT_BBOX& box) noexcept;

    // Transform matrices about an anchor (x' = M (x, y, 1)):
    //   scale  [[sx, 0, ax - ax sx], [0, sy, ay - ay sy], [0, 0, 1]]
    //   rotate [[cos a, -sin a, (1 - cos a) ax + sin a ay], [sin a, cos a, (1 - cos a) ay - sin a ax], [0, 0, 1]]
    //   shear  x' = x + shx (y - ay), y' = y + shy (x - ax)
    //   flip   the reflection in the line through the anchor at angle b, b = 2 pi - a when |a| > pi, else a:
    //          with C = cos 2b, S = sin 2b, [[C, S, ax - (S ay + C ax)], [S, -C, ay - S ax + C ay], [0, 0, 1]];
    //          answers b, the angle the reflection used (the one to record).
    static void _scaleMatrix(float sx, float sy, const FLOAT_POINT& anchor, float m[3][3]) noexcept;
    static void _rotateMatrix(float angle, const FLOAT_POINT& anchor, float m[3][3]) noexcept;
    static void _shearMatrix(float shx, float shy, const FLOAT_POINT& anchor, float m[3][3]) noexcept;
    static float _flipMatrix(float angle, const FLOAT_POINT& anchor, float m[3][3]) noexcept;

    // The duplicate protocol of the concrete shapes: a new T made from
    // detached construction values (or, while a graph copy runs, the copy the
    // entity table holds), its raster manager := mgr, filled by copyTo. When
    // copyTo fails a copy made here is deleted unless the entity table refers
    // to it; *out is then left unchanged.
    template <class T>
    void _duplicateAs(GEOM_COMP** out, OP_RASTER_MGR* mgr, Boolean* is_new, const char* location);

    // Resumable loaders: the position of this kind of loader for this shape.
    // *fresh TRUE when the traversal starts now (the position is zeroed and
    // owned by this shape), FALSE when it resumes. Reports -410 at location
    // and answers null when the loader is finished or has delivered its last
    // portion.
    LOADER_POSITION* _beginTraversal(LOADER which, Boolean* fresh, const char* location);
    // The traversal delivered its last portion.
    void _finishTraversal(LOADER which) noexcept;

    // The cached loops (owned) and their count array.
    LOOP_LIST* cached_loops_ = nullptr;
    std::int32_t cached_loops_size_ = 0;
    unsigned long* loop_counts_ = nullptr;

    GEOM_KIND kind_ = GEOM_KIND_PLAIN;
    Boolean subclass_flag_ = FALSE;  // the first Boolean kept for subclasses
    std::int16_t subclass_word_ = 0;
    LONG_POINT src_point_;
    std::int32_t path_step_ = 0;  // the box path's step counter

private:
    void setLoaderBox(LOADER which, const BBOX& box);
    void makeReady(LOADER which) noexcept;
    // Sets a display flag, redrawing before and after when it changes.
    void changeDisplayFlag(Boolean* flag, Boolean value, Boolean redraw);
    // Redraws through the host when there is a layer; FALSE when it failed.
    bool redrawIfShown(Boolean redraw);
    void deleteCachedLoops() noexcept;
    void loadMatrix() const noexcept;
    void storeMatrix(const float m[3][3]) noexcept;
    LOADER_POSITION& positionOf(LOADER which) const noexcept;
    void loadRubberBandByPointPath(POINT_ARRAY* points, Boolean* is_complete, std::int32_t* delivered);
    // The shapes of entity id in both files when it was written in both and
    // earlier in from; null otherwise (or after a failure).
    bool loadKeyframes(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, GEOM_COMP** s1, GEOM_COMP** s2);

    float point_interval_ = 0.0f;
    Boolean knots_shown_ = FALSE;
    float brush_length_ = 0.0f;
    float brush_proportion_ = 0.0f;
    float brush_angle_ = 0.0f;
    RBAND_REND_LAYER* rband_layer_ = nullptr;
    Boolean finished_[4] = {TRUE, TRUE, TRUE, TRUE};
    BBOX boxes_[4];
    float rband_scale_ = 1.0f;
    float knot_scale_ = 1.0f;
    Boolean visible_ = TRUE;
    Boolean dashed_ = FALSE;
    Boolean vertices_frozen_ = FALSE;
    Boolean matrix_frozen_ = FALSE;
    Boolean record_decision_ = FALSE;
    Boolean recording_suppressed_ = FALSE;
    // The record list made or given to the shape in memory (compared by
    // address only): the one list the shape may still own once its file
    // has unloaded it.
    const PERS_OBJECT* fresh_records_ = nullptr;
    std::int16_t subsample_factor_ = 1;
    mutable float matrix_[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

template <class T>
void GEOM_COMP::_duplicateAs(GEOM_COMP** out, OP_RASTER_MGR* mgr, Boolean* is_new, const char* location) {
    ENGINE_ROUTINE;
    Boolean made = FALSE;
    T* copy = _duplicateWith<T>(mgr, &made, location, [] {
        return new (std::nothrow) T(ImplConstr::detached(T::CLASS_ID, T::BODY_SIZE, T::LINK_SIZE));
    });
    if (!copy) return;
    copy->setOpRasterMgr(mgr);
    copyTo(copy);
    if (statusFailed()) {
        if (made && !ENTITY_TABLE::viewCurrent()) {
            openLevel();
            delete copy;
        }
        return;
    }
    if (is_new) *is_new = made;
    *out = copy;
}
