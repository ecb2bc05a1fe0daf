// POLY_GC (class id 218, kind 904): the composite shape, an ordered list of
// sub-shapes moved, transformed, drawn, masked, compared, copied and stored
// as one shape. It is the outline shape of text: the font manager builds one
// per text object with one sub-shape per glyph (text_outline.h).
//
// Stored body (body offsets; 68 bytes): the 64 of GEOM_COMP, then
//   64  4  reference text width (int32): the width of the longest line of
//          the text the composite was first built from; 0 when not measured,
//          for every composite that is not text and for files before 3.1.
// Links: 1 the transform records (GEOM_COMP); 2 the stored sub-shapes, a
// SHAPE_LIST, always present; 3 the text (OUTLINE_TEXT, class id 142) of a
// text composite; 4 the frame shape of a text laid out along a path.
//
// Stored list and working list. A composite without text works on its
// stored list. A text composite works on its working glyph list (never
// stored), which viewWorkingList fills from the text on first use; its
// stored list holds one placeholder per glyph, a one-point POLYPOINT that
// keeps the glyph's display settings and 3x3 matrix, so per-glyph transforms
// survive a reload while the outlines are made again. "The members" below are
// the members of the working list (viewWorkingList); "both lists" are that
// list and, when it is another list, the stored list.
//
// Selection (the glyph range): start and end are inclusive member indices;
// end < 0 means none is set and every member is meant. Every range operation
// first normalises it (end_plus_one := member count, or end + 1 when set;
// start := 0 when none). States: no range; range without highlight (copied
// from another composite onto one that is not drawn); range with highlight
// (after setGCIdx on a drawn composite: a transient composite holding copies
// of the selected members, registered as a selection shape on the layer).
// setGCIdx with a negative index, resetSelection, setText and replaceText
// return to no range; the transforms rebuild the highlight for the same range.
//
// Ownership: the composite owns its stored list and members, its working
// glyph list and members, its text, frame shape, frame polyline and highlight
// composite. Once its file has unloaded it, the linked objects it read or
// wrote are the file's; linked objects made since and never written are
// still its own.
//
// Process-wide: the last pick of pickSubShape and the resume positions of the
// list's resumable walks; one composite is picked or loaded at a time.
//
// Failures: 1 "The process has run out of virtual memory" (at the locations
// named in the sources); message 4029 and the silent code 10000 for a
// quadrilateral bilinear does not take; every walk stops at the first member
// that fails and the members before it keep their change.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/shapes/postscript_path.h"
#include "engine/geometry/shapes/text_outline.h"

class POLYSTR;

class POLY_GC : public GEOM_COMP {
public:
    static constexpr Otype CLASS_ID = 218;
    static constexpr std::uint32_t BODY_SIZE = 68;
    static constexpr std::uint32_t LINK_SIZE = 20;
    static constexpr std::size_t REFERENCE_WIDTH_OFFSET = 64;
    static constexpr int SHAPES_LINK = 2;
    static constexpr int TEXT_LINK = 3;
    static constexpr int FRAME_LINK = 4;

    // A fresh composite (no file): an empty stored list, no text, no frame,
    // reference width 0. Read from a file: created-new FALSE; when the first
    // stored member is not a point set (an empty list included) the text and
    // frame links are dropped. Both: range (0, -1), no highlight, an empty
    // working glyph list; VERSION_CONTROL (218, 68, 20).
    explicit POLY_GC(const ImplConstr& ic);
    // The text constructor (used by the font manager): takes over *frame
    // (cleared), copies text. A point-set frame is dropped; another frame's
    // untransformed polyline becomes the frame polyline for locateOnFrame.
    POLY_GC(OUTLINE_TEXT* text, GEOM_COMP** frame, int frame_start_arg, int reference_width, const ImplConstr& ic);
    // A new detached composite; null after reporting 1 at location.
    static POLY_GC* create(const char* location);
    ~POLY_GC() override;

    // ----- Non-virtual operations
    // deleteStoredShapes, then resetSelection.
    void clearShapes();
    // Every stored member removed and deleted.
    void deleteStoredShapes();
    // setGCIdx (-1, -1); the working glyphs deleted; range (0, -1).
    void resetSelection();
    // The list the composite works on; a text composite regenerates its
    // glyphs when its working glyph list is empty.
    SHAPE_LIST* viewWorkingList();
    SHAPE_LIST* viewStoredList() const noexcept;
    SHAPE_LIST* viewGlyphList() const noexcept { return glyphs_; }
    // Takes over *shape (cleared): to the working glyph list of a text
    // composite (with a placeholder at the text's anchor carrying its matrix),
    // else to the stored list. Ends the selection first.
    void addShape(GEOM_COMP** shape);
    // The union of the boxes of the selected members (the whole box with a
    // frame shape or without a range).
    void viewBBoxInRange(FLOAT_BBOX& box);
    void viewBBoxInRange(BBOX& box);
    // The frame shape's rubber band (none without a frame shape).
    void loadFrameRubberBand(POINT_ARRAY* points, Boolean* is_interconnected, Boolean* is_complete,
                             unsigned long& num_loops, unsigned long** num_pts_in_loop);
    // With a range and a layer: highlight and frame shape taken off the layer.
    void releaseHighlight();
    std::int32_t viewReferenceWidth() const noexcept { return viewBodyInt32(REFERENCE_WIDTH_OFFSET); }
    void setReferenceWidth(std::int32_t width) noexcept { setBodyInt32(REFERENCE_WIDTH_OFFSET, width); }
    Boolean isCreatedNew() const noexcept { return created_new_; }
    POLY_GC* viewHighlight() const noexcept { return highlight_; }
    GEOM_COMP* viewFrameShape() const noexcept;
    OUTLINE_TEXT* viewTextObject() const noexcept;

    // ----- Text operations (poly_gc_text.cpp)
    Boolean hasText() const noexcept { return viewTextObject() ? TRUE : FALSE; }
    // The text's string; null without a text.
    const char* viewText() const;
    // The text's parameters (pointers into the text); the composite must have
    // a text (-3 otherwise).
    void viewTextParams(char** text, VL_FONT** font, int* angle, int* alignment, int* letter_spacing,
                        int* line_spacing, Boolean* vertical);
    // With a text: taken over (or its content copied into the current text,
    // and *text deleted); *text := null; resetSelection; plain stored outlines
    // become working glyphs, and the stored list gets a placeholder per glyph
    // so that the text survives a reload. With null: a text composite with
    // working glyphs becomes a plain composite of those outlines.
    void setText(OUTLINE_TEXT** text);
    // TRUE when the outlines were rebuilt.
    Boolean changeVLTextParams(VL_TEXT_PARAMS params);
    // All of source's parameters, keep size FALSE, force and reselect TRUE.
    Boolean changeVLTextParams(OUTLINE_TEXT* source);
    // The text of a text info record (TEXTINFO_LAYOUT) put into the composite
    // when its replace byte is set: the font and settings kept, the outlines
    // rebuilt (fitted to the old text's box when its fit byte is 1, the
    // record's size then the text's). TRUE when the string was replaced and
    // the outlines rebuilt.
    Boolean replaceText(const std::uint8_t* record);
    Boolean hasFrameShape() const noexcept { return viewFrameShape() ? TRUE : FALSE; }
    // The text's anchor; (0, 0) without a text.
    void viewTextAnchor(FLOAT_POINT& out) const;
    // With a text and a frame shape: the anchor := point mapped into the
    // frame's untransformed coordinates; TRUE when it moved.
    Boolean moveTextTo(const FLOAT_POINT& point);
    // The frame polyline's point at the distance at.x along the path (offset
    // at.y): the point, the edge's direction and the edge parameter. FALSE
    // without a frame polyline (valid until the first viewWorkingList).
    Boolean locateOnFrame(FLOAT_POINT* out_point, FLOAT_POINT* out_direction, float* out_value, FLOAT_POINT at);
    // The same query as the frame polyline answers it: the edge from a to b
    // that holds the point, and the point's fraction t along it.
    Boolean locateOnFrame(FLOAT_POINT at, FLOAT_POINT* a, FLOAT_POINT* b, float* t);
    POLYSTR* viewFramePolyline() const noexcept { return frame_polyline_; }
    // The pointer tracking of a text drag: state 0 takes the point as the
    // drag's start, 1 moves the composite by the point's move since the last
    // point (nothing before a start), -1 ends the drag.
    void trackPointer(const FLOAT_POINT& point, std::int16_t state);
    Boolean isTrackingPointer() const noexcept { return pointer_tracked_; }

    // ----- Virtual operations of GEOM_COMP
    void VERSION_CONTROL(Otype object_type, std::uint32_t nPdataSize, std::uint32_t nPptrsSize) override;
    void noteSaved(PERS_OBJECT_FILE* file_ptr) override;
    void setVerticesFrozen(Boolean frozen) override;
    void setRecordingSuppressed(Boolean suppressed) override;
    // Every member's border shape (the working list's); the OR of their
    // degenerate flags.
    Boolean viewBorderShape(SHAPE_LIST* out_list, float inner_width, float outer_width, SHAPE_LIST* reference_list,
                            float fineness) override;
    // The number of stored members (placeholders of a text composite).
    std::int32_t viewVertexCount() override;
    void setRbandRendLayer(RBAND_REND_LAYER* layer) override;
    void showKnots() override;
    void hideKnots() override;
    void setPointPathBox(const BBOX& box) override;
    void setInteriorBox(const BBOX& box) override;
    void setRubberBandBox(const BBOX& box) override;
    void setKnotBox(const BBOX& box) override;
    void setAntiAliased(Boolean anti_aliased) override;
    // The frame shape's centroid, else the mean of the selected members'
    // vertices.
    void viewCentroid(FLOAT_POINT& centroid) override;
    void viewCentroid(LONG_POINT& centroid) override;
    void resetTransformMatrix() override;
    void initForLoadInterior(int reduce_fact) override;
    void initForLoadRubberBand(float scale) override;
    void initForLoadKnots(float scale) override;
    void endLoadInterior() override;
    void endLoadRubberBand(Boolean release_loops) override;
    void endLoadKnots() override;
    // _updateBBox first when the body's box is empty.
    void viewBBox(FLOAT_BBOX& box) override;
    void viewBBox(BBOX& box) override;
    // The union of the members' boxes (and the frame shape's).
    void _updateBBox() override;
    Boolean isClosed() override;
    using GEOM_COMP::loadInterior;
    void loadInterior(Otype type, char* buffer, const BBOX& box, const int& value) override;
    void loadInterior(PIX_VEC_LIST* pix_vec_list_ptr, Boolean* is_complete_ptr) override;
    void loadInteriorWithSoftEdge(Otype type, char* buffer, const BBOX& box, const std::int32_t soft_width,
                                  const Boolean flag, const int value) override;
    using GEOM_COMP::loadRubberBand;
    // The cached loops (appendLoopsTo) in portions.
    void loadRubberBand(POINT_ARRAY* point_array_ptr, Boolean* is_interconnected_ptr, Boolean* is_complete_ptr,
                        unsigned long& num_loops, unsigned long** num_pts_in_loop_ptr) override;
    void duplicate(GEOM_COMP** geom_comp_ptr_ptr, OP_RASTER_MGR* mgr, Boolean* is_new) override;
    Boolean isVertexBased() override { return TRUE; }
    void moveBy(const FLOAT_POINT& delta) override;
    void moveBy(const LONG_POINT& delta) override;
    void moveBy(std::int32_t delta_x, std::int32_t delta_y) override;
    void moveTo(const LONG_POINT& new_position) override;
    void moveTo(std::int32_t new_x, std::int32_t new_y) override;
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
    using GEOM_COMP::bilinear;
    // Maps the float box onto the quadrilateral (top-left, top-right,
    // bottom-left, bottom-right) when one pair of sides is axis-parallel; the
    // matrix is not touched and nothing is recorded.
    void bilinear(const LONG_POINT& q1, const LONG_POINT& q2, const LONG_POINT& q3, const LONG_POINT& q4) override;
    void perspective(const float m[3][3], LONG_POINT* c0, LONG_POINT* c1, LONG_POINT* c2, LONG_POINT* c3,
                     const BBOX& source) override;
    void transform() override;
    void viewFirstPathLine(std::string& text, int* more) override;
    void viewNextPathLine(std::string& text, int* more) override;
    Boolean interpolate(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) override;
    LOOP_LIST* viewLoopListPtr() const override;
    void appendLoopsTo(LOOP_LIST* list) override;
    GEOM_COMP& operator=(const GEOM_COMP& other) override;
    void copyTo(GEOM_COMP* target) override;
    // Selects members start to end (inclusive) on a drawn composite and shows
    // them through a highlight composite; a negative index ends the selection.
    // Nothing on a composite without layer or without a current picture.
    void setGCIdx(std::int16_t start_gc_idx, std::int16_t end_gc_idx) override;
    void viewGCIdx(std::int16_t& start_gc_idx, std::int16_t& end_gc_idx) override;
    void copyDisplaySettings(const GEOM_COMP* source) override;
    void setSubsampleFactor(std::int16_t factor) override;
    void viewElmtCounts(int& num_shapes, int& num_loops, int& num_points, int& num_coords) override;
    // Every member's data in order; the first loop size of the second and
    // later members is negated (on its first non-empty loop), which marks
    // where a new sub-shape begins. A null buffer is allocated here for the
    // whole composite.
    void createElmtsData(std::int16_t& num_kinds, std::int16_t** kinds, std::int32_t kinds_capacity,
                         int& loop_pos, std::int32_t** loop_sizes, std::int32_t loops_capacity, int& coord_pos,
                         float** coords, std::int32_t coords_capacity) override;
    void initForLoadPointPath() override;
    void endLoadPointPath() override;
    using GEOM_COMP::loadPointPath;
    void loadPointPath(POINT_ARRAY* points, Boolean* is_complete) override;
    // Stored lists compared member by member (isSame), then the frame shapes.
    void _isSame(GEOM_COMP* other, Boolean* is_same) override;
    void _calPerspectiveBBox(const float m[3][3], FLOAT_BBOX& box) override;

    // ----- Operations of its own
    virtual void setFrequencyInRange(long interval);
    // Selects a glyph by a click: mode 0 the member nearest the point among
    // those whose box holds it, mode 1 extends from the last pick; any other
    // mode ends the selection.
    virtual void pickSubShape(FLOAT_POINT point, std::int16_t mode);

private:

    void constructCommon();
    // Range normalisation: range_end_plus_one_ from the working list.
    void normaliseRange();
    Boolean isWholeRange();
    // The working list and the stored list when it is another list.
    SHAPE_LIST* otherStoredList();
    // Redraws through the host when drawn and without highlight.
    void redrawUnhighlighted();
    // The transform family's common road (steps 2 to 6).
    // The transform family's common road: list_op on the selected members of
    // both lists, frame_op on the frame shape; for the whole composite m
    // composed (unless frozen) and record called; redraws, box, highlight.
    void transformMembers(const std::function<void(SHAPE_LIST*, int, int)>& list_op,
                          const std::function<void(GEOM_COMP*)>& frame_op, const float (*m)[3],
                          const std::function<void()>& record);
    void setLinkOwned(int slot, PERS_OBJECT* object) noexcept;
    void deleteLink(int slot) noexcept;
    // A placeholder POLYPOINT at point; null after reporting 1 at location.
    static GEOM_COMP* newPlaceholder(const FLOAT_POINT& point, const char* location);
    // The frame polyline of a frame shape (its duplicate mapped back through
    // its matrix, as a polyline at zoom 1).
    void makeFramePolyline(GEOM_COMP* frame);
    void deleteGlyphs() noexcept;
    // The glyph coverage road (poly_gc_raster.cpp): a text whose working
    // members are all vertex shapes draws its coverage itself.
    Boolean drawsCoverageItself();
    void drawCoverage(char* buffer, const BBOX& box, int scale_factor);
    // The members' interior loading prepared when a road needs it.
    void prepareMembersInterior();
    // For a text composite whose stored members are plain outlines: the
    // outlines move to the working glyph list and placeholders are stored.
    void storePlaceholdersFor(SHAPE_LIST* glyphs);

    SHAPE_LIST* glyphs_ = nullptr;  // the working glyph list, owned, never stored
    POLY_GC* highlight_ = nullptr;
    POLYSTR* frame_polyline_ = nullptr;
    Boolean created_new_ = TRUE;
    Boolean regenerating_ = FALSE;  // viewWorkingList is making the glyphs
    Boolean pointer_tracked_ = FALSE;  // a drag of trackPointer runs
    Boolean members_interior_ready_ = FALSE;  // the members' initForLoadInterior ran
    int interior_reduce_ = 1;
    FLOAT_POINT pointer_last_;
    std::int16_t range_end_plus_one_ = 0;
    std::int16_t walk_counter_ = 0;
    std::int16_t range_start_ = 0;
    std::int16_t range_end_ = -1;
    std::uint8_t fresh_links_ = 0;  // bit per link slot: made here and never written
    COMPOSITE_PATH path_;  // the PostScript path walk over the members
};

// The process-wide last pick of pickSubShape (-1 none; kept in GeometryState).
std::int16_t& polyGcLastPick() noexcept;

// Registers the load constructor of class id 218 (called by
// registerGeometryClasses).
void registerPolyGcClass();
