// PIX_MAP (class id 51, shape kind 903): the shape whose interior is a set of
// pixels kept as a bit mask. It is what area selections, painted masks,
// regions turned into pixels and the results of mask booleans are made of.
//
// Stored body (body offsets; stored offset = body offset - 4; 108 bytes):
//    4  60  the GEOM_COMP body (box, flags, step percent, matrix)
//   64  16  row_bbox: top, left, right, bottom (int32) of the area the stored
//           rows cover; (0, 0, -1, -1) without rows
//   80   4  row_count
//   84   4  words_per_row (32-bit words)
//   88  16  bbox: top, left, right, bottom (int32, inclusive); (0, 0, -1, -1)
//           for an empty mask
//  104   1  is_bbox_exact: 1 when bbox is the tight box of the set bits, 0
//           when it has to be recomputed from the rows before use
//  105   3  (not used)
// Link 1: the GEOM_COMP record list. Link 2: the BIT_ROW_ARRAY (class 50)
// holding the bits; no link means an empty mask.
//
// Bits: row r holds y = row_bbox.top + r, bit c of a row holds x =
// row_bbox.left + c; bit c is bit 31 - c mod 32 of word c / 32 (the most
// significant bit of word 0 is the leftmost pixel). row_bbox.right =
// row_bbox.left + 32 words_per_row - 1, row_bbox.bottom = top + row_count - 1.
//
// Margin: every set pixel has a clear column of the rows on its left and on
// its right, and column 0 of every row is clear. Rows built for a box G get
// row_bbox.left = G.left - 1 and floor((width of G + 33) / 32) words; rows only
// ever grow by whole words, and the operations that set bits stay inside the
// box the rows were built or enlarged for. The contour and neighbour
// computations rely on this: they may read the words just outside the range
// they work on.
//
// Boxes: viewBBox(BBOX&) answers bbox with right and bottom one greater;
// setBBox stores a box with right and bottom one smaller, so that
// setBBox(viewBBox()) changes nothing. The float box is (top, left, right +
// 0.99999988f + 1.0f, bottom + 0.99999988f + 1.0f) of bbox in single precision,
// exact while the coordinates stay below 2^23 in size; moves and setBBox that
// would take the box beyond that are refused (-8613 "Number Too Large").
//
// Moving changes only the boxes (and the matrix), never the bits.
//
// Loading a stored mask checks row_count, words_per_row and row_bbox against
// the stored rows; a mismatch refuses the object (-8614 "The mask's rows do
// not match its boxes") and its entity stays as it was.
//
// Ownership: the shape owns its rows (deleting a shape its file unloads
// leaves them to the file) and its contour rows.
//
// Failures: 1 "The process has run out of virtual memory"; errors of called
// routines stay on the status stack and end the operation at once; rows made
// by a failed operation are deleted and the shape keeps its previous rows.
#pragma once

#include <cstdint>

#include "engine/geometry/base/geom_comp.h"
#include "engine/pixels/tiles/bit_array.h"

class FILTER;
class GEOM_INTERP;
class PIX_STORE;

inline constexpr Status_Code PIX_MAP_NEGATIVE_NUMBER = -8612;
inline constexpr const char* MSG_PIX_MAP_NEGATIVE_NUMBER = "Negative Number";
inline constexpr Status_Code PIX_MAP_NUMBER_TOO_LARGE = -8613;
inline constexpr const char* MSG_PIX_MAP_NUMBER_TOO_LARGE = "Number Too Large";
inline constexpr Status_Code PIX_MAP_NOT_PERSPECTIVE = -8650;
inline constexpr const char* MSG_PIX_MAP_NOT_PERSPECTIVE = "Not A Perspective Transformation";
inline constexpr Status_Code PIX_MAP_BAD_ROWS = -8614;
inline constexpr const char* MSG_PIX_MAP_BAD_ROWS = "The mask's rows do not match its boxes";
inline constexpr Status_Code PIX_MAP_OPEN_BOUNDARY = 8600;
inline constexpr const char* MSG_PIX_MAP_OPEN_BOUNDARY = "Please define a closed boundary for this operation";
inline constexpr Status_Code PIX_MAP_BAD_PIX_VEC = -8603;
inline constexpr const char* MSG_PIX_MAP_BAD_PIX_VEC = "Bad pix vec type";
inline constexpr const char* MSG_PIX_MAP_BAD_PIX_VEC_REMOVE = "Bad pix_vec type";
inline constexpr Status_Code PIX_MAP_LOADER_NOT_READY_INTERIOR = -8604;
inline constexpr const char* MSG_PIX_MAP_LOADER_NOT_READY_INTERIOR = "loadInterior(...) has not been initialized";
inline constexpr Status_Code PIX_MAP_LOADER_NOT_READY_POINT_PATH = -8605;
inline constexpr const char* MSG_PIX_MAP_LOADER_NOT_READY_POINT_PATH = "loadPointPath(...) has not been initialized";
inline constexpr Status_Code PIX_MAP_LOADER_NOT_READY_RUBBER_BAND = -8606;
inline constexpr const char* MSG_PIX_MAP_LOADER_NOT_READY_RUBBER_BAND = "loadRubberBand...) has not been initialized";
inline constexpr Status_Code PIX_MAP_BUFFER_TOO_SHORT = -8615;
inline constexpr const char* MSG_PIX_MAP_BUFFER_TOO_SHORT = "The buffer is too short for the box";

class PIX_MAP : public GEOM_COMP {
public:
    static constexpr Otype CLASS_ID = 51;
    static constexpr std::uint32_t BODY_SIZE = 108;
    static constexpr std::uint32_t LINK_SIZE = 12;
    static constexpr int ROWS_LINK = 2;
    static constexpr std::size_t ROW_BBOX_OFFSET = 64;
    static constexpr std::size_t ROW_COUNT_OFFSET = 80;
    static constexpr std::size_t WORDS_PER_ROW_OFFSET = 84;
    static constexpr std::size_t SHAPE_BBOX_OFFSET = 88;
    static constexpr std::size_t BBOX_EXACT_OFFSET = 104;
    // Largest size of a coordinate whose float box is exact.
    static constexpr std::int32_t MAX_COORDINATE = (1 << 23) - 1;
    // Largest pixel count of the growing and shrinking operations.
    static constexpr std::int32_t MAX_MORPHOLOGY_COUNT = 5000;

    // The tool constructor: kind 903, no rows, empty boxes, bbox exact, the
    // given raster manager (rows made by condense live in its raster file).
    explicit PIX_MAP(OP_RASTER_MGR* op_raster_mgr,
                     const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    // The factory constructor: the stored body and links of the file, the
    // raster manager of the owning file.
    explicit PIX_MAP(const ImplConstr& ic);
    // A new detached mask; null (1 reported at location) when it could not
    // be made.
    static PIX_MAP* create(OP_RASTER_MGR* op_raster_mgr, const char* location);
    ~PIX_MAP() override;

    // ----- The stored fields and the rows

    BBOX viewRowBBox() const noexcept { return viewBodyBBox(ROW_BBOX_OFFSET); }
    std::int32_t viewRowCount() const noexcept { return viewBodyInt32(ROW_COUNT_OFFSET); }
    std::int32_t viewWordsPerRow() const noexcept { return viewBodyInt32(WORDS_PER_ROW_OFFSET); }
    // bbox as stored (not brought up to date).
    BBOX viewStoredBBox() const noexcept { return viewBodyBBox(SHAPE_BBOX_OFFSET); }
    Boolean isBBoxExact() const noexcept { return viewBody()[BBOX_EXACT_OFFSET] ? TRUE : FALSE; }
    // The rows (loaded through the link when needed), or null for no mask.
    BIT_ROW_ARRAY* viewRows();
    // Row y (picture coordinates) of the rows, or null when y lies outside
    // them or there are none; a failed row access is reported. The handle
    // stays valid for the next ten row accesses while its page is cached.
    PERS_BIT_ARRAY* viewRowAt(std::int32_t y);
    // Whether pixel (x, y) is set (FALSE outside the rows).
    Boolean isPixelSet(std::int32_t x, std::int32_t y);
    // The number of set pixels.
    std::int64_t viewPixelCount();

    // Replaces the rows (the old ones are deleted) by rows covering
    // row_bbox (their size sets row_count and words_per_row); null rows
    // empty the mask. bbox and its flag are then set to the given values.
    void _setRows(BIT_ROW_ARRAY* rows, const BBOX& row_bbox, const BBOX& shape_bbox, Boolean is_exact);
    // The stored bbox and its flag, as given.
    void _setShapeBBox(const BBOX& box, Boolean is_exact) noexcept;
    void _setBBoxExact(Boolean is_exact) noexcept { viewBody()[BBOX_EXACT_OFFSET] = is_exact ? 1 : 0; }
    // The rows of the margin invariant for a box: row box (G.top, G.left - 1,
    // G.left - 1 + 32 m - 1, G.bottom) with m = (width + 33) / 32 words.
    static BBOX rowBBoxFor(const BBOX& box) noexcept;
    static std::int32_t wordsFor(const BBOX& box) noexcept;
    // New blank rows (scratch rows without a manager); null with the failure
    // reported (1 at location when memory ran out).
    static BIT_ROW_ARRAY* newRows(std::int32_t words_per_row, std::int32_t row_count, OP_RASTER_MGR* mgr,
                                  const char* location);
    // A bit row of its own words, all clear; null with 1 reported at
    // location when it could not be made.
    static PERS_BIT_ARRAY* newScratchRow(std::int32_t words, const char* location);
    // The contour of row r of rows (set pixels with a clear four-neighbour;
    // rows outside 0..row_count - 1 are absent, which makes every set pixel of
    // an edge row contour) over words first..last, written from word 0 of out.
    // FALSE after a failed row access (reported).
    static bool contourRow(BIT_ROW_ARRAY* rows, std::int32_t r, std::int32_t first_word, std::int32_t last_word,
                           PERS_BIT_ARRAY* out);
    // Every set bit of the rows (row r, bit c) handed to visit(r, run start,
    // run length), runs left to right, rows top to bottom. FALSE after a
    // failed row access.
    template <class VISIT>
    static bool forEachRun(BIT_ROW_ARRAY* rows, VISIT visit);

    // ----- Boxes and simple queries

    void viewBBox(BBOX& box) override;
    void viewBBox(FLOAT_BBOX& box) override;
    // bbox := box with right and bottom one smaller (nothing else changes).
    void setBBox(const BBOX& box);
    void viewCentroid(LONG_POINT& centroid) override;
    using GEOM_COMP::viewCentroid;
    void _updateBBox() override;
    Boolean isClosed() override { return TRUE; }
    // Masks are not built from input events: nothing to start.
    void initForConstruction() override {}
    void _isSame(GEOM_COMP* other, Boolean* is_same) override;

    // ----- Lifetime

    void duplicate(GEOM_COMP** geom_comp_ptr_ptr, OP_RASTER_MGR* op_raster_mgr, Boolean* is_new) override;
    void copyTo(GEOM_COMP* geom_comp_ptr) override;

    // ----- Moves (the bits stay; the boxes move)

    void moveBy(const FLOAT_POINT& delta) override;
    void moveBy(std::int32_t delta_x, std::int32_t delta_y) override;
    using GEOM_COMP::moveBy;
    void moveTo(const LONG_POINT& new_position) override;
    void moveTo(std::int32_t new_x, std::int32_t new_y) override;

    // ----- Internal routines

    // Deletes the rows: no rows link, row_count and words_per_row 0, bbox not
    // exact (row_bbox and bbox keep their values until _updateBBox).
    void _freeRows();
    // out := in grown by n on every side (a negative n shrinks); an empty box
    // or n = 0 is copied as it is.
    static void _growBBox(const BBOX& in, std::int32_t n, BBOX& out) noexcept;
    // Clears the target and copies every row of bbox into it at the same
    // absolute columns (target column = x - target_row_bbox.left), over bbox
    // widened by one column on each side (a local copy: this shape's bbox
    // stays as it is; callers that grow or shrink the copy take the widened
    // box as the copy's box). target_bbox must hold the widened bbox.
    void _copyRowsInto(BIT_ROW_ARRAY* target, const BBOX& target_row_bbox, const BBOX& target_bbox);

    // ----- Region growing, strokes and condensing (pix_map_grow.cpp)

    // Grows the mask (the seed) over the store to every pixel four-connected
    // to it that the filter accepts, inside the store (at its scale P: the
    // rows are in store pixels) and inside the limit shape's interior when
    // one is given. *is_valid_grow_ptr (optional) becomes TRUE once any pixel
    // was handed to the filter. Afterwards a non-empty bbox is scaled by P
    // (callers of reduced stores give the mask the full-size box). A limit
    // shape that is not closed: 8600, nothing changes. With a rubber-band
    // layer the shape is redrawn before and after.
    void growContig(PIX_STORE* pix_store_ptr, FILTER* filter_ptr, GEOM_COMP* limit_geom_ptr = nullptr,
                    Boolean* is_valid_grow_ptr = nullptr);
    // Makes the rows cover the box with a clear column on each side; rows
    // grow by whole words and rows, never shrink; bbox is unchanged.
    void _expandToInclude(const BBOX& exp_bbox);
    // Rebuilds the rows to the tight box of the set pixels (margin rule),
    // in the shape's raster manager.
    void _condense();
    void condense() { _condense(); }
    // Sets (clears) every pixel the interpreter produces for the stroke
    // shape; the box receives the interpreter's operation box (for _remove:
    // the part of it on the mask).
    void _add(GEOM_INTERP* gi_ptr, GEOM_COMP* gc_ptr, BBOX& affected_bbox);
    void _remove(GEOM_INTERP* gi_ptr, GEOM_COMP* gc_ptr, BBOX& affected_bbox);
    void add(GEOM_INTERP* gi_ptr, GEOM_COMP* gc_ptr);
    void add(GEOM_INTERP* gi_ptr, GEOM_COMP* gc_ptr, BBOX& affected_bbox) { _add(gi_ptr, gc_ptr, affected_bbox); }
    void remove(GEOM_INTERP* gi_ptr, GEOM_COMP* gc_ptr);
    void remove(GEOM_INTERP* gi_ptr, GEOM_COMP* gc_ptr, BBOX& affected_bbox) { _remove(gi_ptr, gc_ptr, affected_bbox); }
    void subtract(GEOM_INTERP* interp, GEOM_COMP* other, BBOX& damage) override { _remove(interp, other, damage); }

    // ----- Growing, shrinking and borders (pix_map_morphology.cpp)
    //
    // Counts are 0 to 5000: below, -8612 "Negative Number"; above, -8613
    // "Number Too Large"; both refused before anything changes. Results are
    // built under the margin rule for their box.

    // Dilation by a (2n + 1) x (2n + 1) square, in place.
    void expandBy(std::int32_t expand_by_in_pixels);
    // n erosions by a plus cross, in place; a box that would collapse stops
    // the rounds (a mask two rows high is left as it is). The rows keep their
    // size.
    void shrinkBy(std::int32_t shrink_by_in_pixels);
    // The output becomes a copy of this mask grown by the index.
    void viewBoundingShape(PIX_MAP* bounding_shape_ptr, const std::int32_t bounding_idx);
    // The output becomes the band of pixels within outer pixels outside and
    // inner pixels inside this mask's edge (the grown mask minus the shrunk
    // one); both 0 leaves it empty.
    void viewBorderShape(const std::int32_t inner, const std::int32_t outer, PIX_MAP* border_ptr);
    using GEOM_COMP::viewBorderShape;
    // The growing step on given rows: n rounds, each OR-ing into every row
    // the ring of its eight-neighbourhood cut to shape_bbox's columns; then
    // shape_bbox grows by one. Callers hand the box widened by one column.
    void _expandBy(const std::int32_t n, BIT_ROW_ARRAY* rows, const BBOX& row_bbox, const BBOX& final_bbox,
                   BBOX& shape_bbox);
    // The shrinking step: n rounds removing the contour (rows outside
    // shape_bbox absent) and shrinking the box; *is_empty (optional) TRUE
    // when no examined row kept a pixel within test_bbox's columns.
    void _shrinkBy(const std::int32_t n, BIT_ROW_ARRAY* rows, const BBOX& row_bbox, const BBOX& test_bbox,
                   BBOX& shape_bbox, Boolean* is_empty);

    // ----- Loaders (pix_map_outline.cpp)
    //
    // The resumable loaders follow the shape loader protocol; a call after
    // the traversal ended reports -8605 (point path), -8606 (rubber band) or
    // -8604 (interior) until the loader is made ready again. Contour pixels
    // are set pixels with a clear four-neighbour (rows outside the stored
    // rows clear).

    // The contour pixels inside the point-path box, row by row, left to right.
    void loadPointPath(POINT_ARRAY* points, Boolean* is_complete) override;
    using GEOM_COMP::loadPointPath;
    // The outline as separate canvas dots at the rubber-band scale f: the
    // contour pixels for f about 1; for f >= 2 the sides of each contour
    // pixel's e x e block (e = trunc f) facing a clear neighbour; for f < 1
    // one dot per e x e group (e = trunc(1/f + 0.25)) holding a contour pixel.
    void loadRubberBand(POINT_ARRAY* points, Boolean* is_interconnected, Boolean* is_complete) override;
    using GEOM_COMP::loadRubberBand;
    // The set pixels inside the interior box as row vectors of 255; with the
    // list's reduction d, the box is scaled by 1/d, then intersected with the
    // mask's box, and vectors go to d times the mask coordinates.
    void loadInterior(PIX_VEC_LIST* pix_vec_list_ptr, Boolean* is_complete_ptr) override;
    // 255 at every set pixel of the box (scaled by 1/reduce_fact) in a
    // buffer of its width x height bytes; other bytes untouched.
    void loadInterior(Otype type, char* buffer, const BBOX& box, const int& reduce_fact) override;
    // The same with the buffer's length checked (-8615 when too short).
    void loadInteriorInto(Otype type, char* buffer, std::int64_t length, const BBOX& box, int reduce_fact);
    // The box-filtered mask: each byte floor(255 x set pixels of the (n + 1)^2
    // square / (n + 1)^2), n = width / reduce_fact, the square ending d = 0
    // (one-sided) or (n + 1) / 2 right of and below the pixel. The buffer is
    // cleared first, also for an empty mask.
    void loadInteriorWithSoftEdge(Otype type, char* buffer, const BBOX& box, const std::int32_t soft_width,
                                  const Boolean one_sided, const int reduce_fact) override;
    void loadSoftEdgeInto(Otype type, char* buffer, std::int64_t length, const BBOX& box, std::int32_t soft_width,
                          Boolean one_sided, int reduce_fact);
    // Numbers the mask's pixels by contour layer into a byte store whose
    // pixel (0, 0) is the box's top-left: layer i holds the pixels at
    // city-block distance i from the outside; the last layer (max_layers when
    // not 0, or when nothing is left to peel) holds the rest. Values stop at
    // 255. *layer_count receives the number of layers.
    void loadContours(PIX_STORE* store, const BBOX& box, const std::int32_t max_layers, std::int32_t* layer_count);
    // The contour rows for viewIntersection (the anchor is not used).
    void initForIntersection(const LONG_POINT& anchor_pt) override;
    void releaseIntersection() override;
    // The first contour pixel on the line through the points, scanning from
    // the far edge of the box toward the start.
    void viewIntersection(const LONG_POINT& start_pt, const LONG_POINT& end_pt, FLOAT_POINT& intersection_pt,
                          Boolean& is_intersecting) override;

protected:
    // The move core: the translation composed into the matrix unless it is
    // frozen; unless the vertices are frozen, bbox and row_bbox shifted
    // between two redraws.
    void _move(std::int32_t dx, std::int32_t dy);
    // Redraws through the rubber-band layer when one is set.
    void _redraw();

    // The contour rows of the intersection operations (owned).
    BIT_ROW_ARRAY* contour_rows = nullptr;

    // After a commit of its file: rows the file now holds are the file's.
    void noteSaved(PERS_OBJECT_FILE* file_ptr) override;

private:
    // The rows link holds rows this shape made that are in no file yet
    // (they stay the shape's even once its file has unloaded it).
    bool fresh_rows_ = false;
    void initFresh(OP_RASTER_MGR* op_raster_mgr);
    // The stored fields against the stored rows (factory construction).
    void checkStoredRows();
    // The loader protocol with this shape's codes; a fresh traversal
    // brings the box up to date.
    LOADER_POSITION* _beginMaskTraversal(LOADER which, Boolean* fresh, Status_Code code, const char* message,
                                         const char* location);
    template <class GEN>
    void _deliverRows(LOADER which, LOADER_POSITION* position, Boolean fresh, std::int32_t first, std::int32_t last,
                      POINT_ARRAY* points, Boolean* is_complete, GEN gen);
    template <class VISIT>
    bool _forContourPixels(std::int32_t y, std::int32_t left, std::int32_t right, VISIT visit);
    void _deliverDirect(LOADER which, LOADER_POSITION* position, Boolean fresh, const BBOX& window,
                        POINT_ARRAY* points, Boolean* is_complete);
    void _deliverMagnified(LOADER_POSITION* position, Boolean fresh, std::int32_t e, const BBOX& box,
                           POINT_ARRAY* points, Boolean* is_complete);
    void _deliverReduced(LOADER_POSITION* position, Boolean fresh, std::int32_t e, const BBOX& box,
                         POINT_ARRAY* points, Boolean* is_complete);
    void _applyStroke(GEOM_INTERP* gi, PIX_VEC_LIST* list, const BBOX& box, bool set);
    // One visit of a tile area by the grow (context: its working data);
    // edges receives where pixels were added on the area's edges (1 top,
    // 2 bottom, 4 left, 8 right).
    void _growTile(void* context, const BBOX& area, std::uint8_t* edges);

public:
    // ----- Transforms of the bits (pix_map_transforms.cpp)
    //
    // Every routine builds a complete new set of rows from the old ones and
    // only then replaces them (a failure leaves rows and boxes as they were);
    // result column X is written at bit X + 1, so column 0 stays clear.
    // Scaling resamples by area coverage; shears shift whole rows or columns;
    // quarter turns and the four canonical flips permute the bits exactly;
    // any other rotation is a quarter turn and three shears; any other flip a
    // canonical flip and a rotation; perspective samples every result pixel
    // at the source pixel its top-left corner maps back into.

    // Resamples to ceil(w sx) x ceil(h sy), factors quantised to thousandths
    // (1.000 x 1.000 does nothing): a result pixel is set once set source
    // pixels cover a twentieth of it (a fiftieth in the last rows). Factors
    // below 0.001 report -8612.
    void ___scale(float x_scale, float y_scale);
    // Row y shifted right by trunc(f (y + 1) + 0.001) (f > 0) or trunc(-f (h
    // - y) + 0.001) (f < 0); nothing when |f| < 0.002. offset is not used.
    void ___shearInX(float x_shear_factor, Boolean offset);
    // Column x shifted down likewise by its column number.
    void ___shearInY(float y_shear_factor);
    void __rotateBy90();
    void __rotateBy180();
    void __rotateBy270();
    // Rows reversed; columns reversed; transposed; anti-transposed.
    void __flipX();
    void __flipY();
    void __flipMinus45();
    void __flipPlus45();
    // Shear about the anchor: in x when |fx| > 0.002, else in y; the result
    // re-centred on the transformed box's centre. Composes nothing.
    void __shear(float x_factor, float y_factor, const FLOAT_POINT& anchor);
    // Quarter turn plus a rotation of at most 45 degrees by three shears;
    // angles within 0.002 of a quarter turn are exact. Composes nothing.
    void __rotate(float angle_in_radians);
    void __rotateBySmallAngle(float angle_in_radians);
    // The nearest canonical flip, then a rotation by twice the difference.
    // Composes nothing.
    void __flip(float flip_angle_in_radians);
    // out := the box of bbox transformed as a rectangle about the anchor by
    // kind 300 scale (a, b), 301 rotate (a), 302 shear (a, b), 303 flip (a);
    // other kinds leave out as it is.
    void __computeNewBBox(std::int16_t kind, float a, float b, const FLOAT_POINT& anchor, BBOX& out);
    // new_rows (width x height, taken over) replace the rows; their top-left
    // corner is that of the old bbox transformed by the kind (bbox exact).
    void __setTransformedBoxes(BIT_ROW_ARRAY* new_rows, std::int16_t kind, float a, float b, std::int32_t width,
                               std::int32_t height);

    // The transform slots: each composes its matrix unless the matrix is
    // frozen, changes the bits unless the vertices are frozen (or the mask is
    // empty), then records the transform. The anchored forms keep the result
    // centred where the transformed box's centre lies.
    void scale(float x_factor, float y_factor, const FLOAT_POINT& anchor_point) override;
    void scale(float x_factor, float y_factor, const LONG_POINT& anchor_point) override;
    void scale(float x_factor, float y_factor) override;
    void shear(float x_factor, float y_factor, const FLOAT_POINT& anchor_point) override;
    void shear(float x_factor, float y_factor, const LONG_POINT& anchor_point) override;
    void shear(float x_factor, float y_factor) override;
    void rotate(float angle_in_radians, const FLOAT_POINT& anchor_point) override;
    void rotate(float angle_in_radians, const LONG_POINT& anchor_point) override;
    void rotate(float angle_in_radians) override;
    void flip(float flip_angle_in_radians, const FLOAT_POINT& anchor_point) override;
    void flip(float flip_angle_in_radians, const LONG_POINT& anchor_point) override;
    void flip(float flip_angle_in_radians) override;
    // A matrix within 0.001 of the identity does nothing. Otherwise composed
    // (unless frozen), recorded when c0 is given, and the bits mapped (unless
    // the vertices are frozen). A corner of bbox mapped to w <= 1e-6, or
    // beyond the coordinates a mask holds, reports -8650 and changes no bits.
    void perspective(const float m[3][3], LONG_POINT* c0, LONG_POINT* c1, LONG_POINT* c2, LONG_POINT* c3,
                     const BBOX& source) override;
    // The bits mapped by the shape's own matrix (not changed, not recorded).
    void transform() override;
    // The in-between at t of this mask's states in two object files (from
    // written before to): keyframe A's bits mapped by the in-between of the
    // keyframes' transform records, moved to the centroid t of the way from
    // A's to B's (truncated), condensed. FALSE when either file or the
    // shape's own file does not know the entity, the mask has no rows or
    // from is not older; nothing changes then. After an error the rows are
    // freed and FALSE answered; -4304 when a keyframe is not a mask.
    Boolean interpolate(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) override;
    // The float box of a copy mapped by m; the shape is not changed.
    void _calPerspectiveBBox(const float m[3][3], FLOAT_BBOX& box) override;

    // Fits the mask into the quadrilateral p1 top-left, p2 top-right, p3
    // bottom-left, p4 bottom-right that has one pair of equal opposite sides:
    // unequal widths scale the height to the sides' and then each row to the
    // width between the slanted sides; unequal heights the same by columns;
    // equal widths and heights are a box of that size (a slant between them
    // is not applied), scaled about p1 when p1 is the top-left of bbox, else
    // about p4. Both pairs unequal report -8650; a factor <= 0.001 reports
    // -8612; both change nothing, and an empty mask is left as it is.
    void bilinear(const LONG_POINT& p1, const LONG_POINT& p2, const LONG_POINT& p3, const LONG_POINT& p4) override;
    // Each row scaled to the width between the left side (p1 to p3) and the
    // right side (p2 to p4) at its height, the mask first moved to the
    // longer edge's left end at p1.y; nothing when a side is not slanted or
    // the widths agree. Rows outside a side's height range stay clear and
    // writes past the new rows are dropped.
    void _gradientScaleInX(const LONG_POINT& p1, const LONG_POINT& p2, const LONG_POINT& p3, const LONG_POINT& p4);
    // Each column scaled to the height between the top side (p1 to p2) and
    // the bottom side (p3 to p4) at its x, likewise.
    void _gradientScaleInY(const LONG_POINT& p1, const LONG_POINT& p2, const LONG_POINT& p3, const LONG_POINT& p4);

    // ----- Set operations (pix_map_booleans.cpp)
    //
    // Every operation is done on pixels, by copies of masks and the add and
    // remove of a whole shape's interior through a fill interpreter. The
    // other shape may be of any class. A mask with itself: union, difference
    // and overlap are each a copy of the mask.

    void plus(const GEOM_COMP& other_shape, GEOM_COMP** result_shp_ptr_ptr) const override;
    void minus(const GEOM_COMP& other_shape, GEOM_COMP** result_shp_ptr_ptr) const override;
    void intersect(const GEOM_COMP& other_shape, GEOM_COMP** result_shp_ptr_ptr) const override;
    // The mask becomes exactly the other shape's pixels (rows kept; matrix,
    // records and display settings unchanged); itself: nothing.
    PIX_MAP& operator=(const GEOM_COMP& other_shape) override;
    // The band between the mask grown (or shrunk, for a negative width) by
    // trunc(inner) and by trunc(outer) pixels; equal widths give the mask
    // grown by outer. FALSE when a band came back; TRUE with *out null after
    // an error.
    Boolean _viewBorderShape(GEOM_COMP** out_a_shape_ptr, const float iner_width, const float outer_width,
                             float fineness) override;
    // One shape of kind 900, one loop of the 4 corners of the float box.
    void viewElmtCounts(int& num_shapes, int& num_loops, int& num_points, int& num_coords) override;
    void createElmtsData(std::int16_t& num_kinds, std::int16_t** kinds, std::int32_t kinds_capacity, int& loop_pos,
                         std::int32_t** loop_sizes, std::int32_t loops_capacity, int& coord_pos, float** coords,
                         std::int32_t coords_capacity) override;

    // A new mask of this mask's rows and boxes (rows duplicated) and display
    // settings, identity matrix, no records; null after a failure.
    PIX_MAP* _copyMask(const char* location) const;

    struct BIT_IMAGE;

protected:
    // The in-place booleans assign their result to the mask as pixels.
    void _takeCombined(GEOM_COMP& result) override;

private:
    enum PERMUTATION { ROTATE_90, ROTATE_180, ROTATE_270, FLIP_X, FLIP_Y, FLIP_MINUS_45, FLIP_PLUS_45 };
    void _permute(PERMUTATION kind);
    bool _hasBits();
    // The bits of bbox, pixel (x, y) of the box at bit x of row y.
    bool _readBBoxBits(BIT_IMAGE& image, const char* location);
    void _replaceByImage(const BIT_IMAGE& image, std::int16_t kind, float a, float b, const char* location);
    void _shiftBoxes(std::int32_t dx, std::int32_t dy) noexcept;
    // After a transform about an anchor: boxes brought up to date and moved
    // by (centre of target - centre of old), then a redraw.
    void _recentre(const BBOX& old, const BBOX& target);
    // The anchored forms' road: m composed unless the matrix is frozen; then,
    // when change_bits and the vertices are not frozen, the bits transformed
    // and re-centred on the transformed box's centre (a scale instead puts
    // its rows' top-left at the pixel where m takes the old top-left corner;
    // a flip centres its result on the point where m takes the old centre,
    // so that each pixel (x, y) lands on the pixel nearest its image).
    void _transformAbout(std::int16_t kind, float a, float b, const FLOAT_POINT& anchor, const float m[3][3],
                         bool change_bits);
    // The same without an anchor: the result keeps the place its rows get.
    void _transformInPlace(std::int16_t kind, float a, float b);
    void _mapByMatrix(const float m[3][3]);
    // Sets (set) or clears every pixel that the other mask has set.
    void _combineMask(const PIX_MAP& other, bool set);
    // Sets or clears the pixels of any shape's interior.
    void _applyShape(GEOM_INTERP* interp, const GEOM_COMP& shape, bool set);
};

// Registers the load constructor of class 51.
void registerPixMapClass();

template <class VISIT>
bool PIX_MAP::forEachRun(BIT_ROW_ARRAY* rows, VISIT visit) {
    if (!rows) return true;
    const std::int32_t count = rows->viewRowCount();
    const std::int32_t bits = rows->viewWordsPerRow() * 32;
    for (std::int32_t r = 0; r < count; ++r) {
        PERS_BIT_ARRAY* row = rows->viewRow(static_cast<std::uint32_t>(r));
        if (!row) return false;
        std::int32_t start = 0, length = 0;
        for (std::int32_t from = 0; from < bits; from = start + length) {
            row->viewNextRun(from, bits - 1, &start, &length);
            if (length == 0) break;
            visit(r, start, length);
        }
    }
    return true;
}
