// REGION (class id 4): a shape made into an area of a picture. Every graphic
// and lens has one as its outline, the selection holds one in region mode,
// the region tools end by making one and the shape calculus answers with
// them. It holds exactly one shape and adds what an area needs:
//  - a soft edge: a feathering width in pixels, kept in proportion when the
//    shape is resized (the stored width belongs to the reference box), that
//    widens the region's box;
//  - a float box of the whole area and the integer box it had before its
//    last change, so that a display layer erases the old outline and draws
//    the new one;
//  - a remembered centre, to return the region to a stored position;
//  - up to four owned attachments: an opacity spread, a shadow operation, a
//    lens mask (a paste mask and/or a gray mask) and a text.
// It turns its shape into a mask when raster work needs one, carries its
// attachments through moves and transforms, copies itself with them,
// interpolates between two keyframe versions of itself, fills alpha buffers
// and tiles with its coverage (region_alphas.cpp) and streams a border band.
//
// Stored body (body offsets; stored offset = body offset - 4; 40 bytes):
//    4   4  stored soft edge (int32): the width last set by setSoftEdge, for
//           the shape size of the reference box; 0 none
//    8   2  marker (int16, 1 in every region made around a shape), 2 unused
//   12  12  remembered centre: flag word (int16), 2 unused, x, y (floats)
//   24  16  reference box: top, left, right, bottom (int32)
// Links: 1 the shape (always; not deleted with the region), 2 the opacity
// spread, 3 the shadow operation (its first link is this region), 4 the lens
// mask, 5 a text (an OUTLINE_TEXT, for regions whose shape is not a text
// outline); 2 to 5 are owned, except by a region its file unloads: the file
// unloads them itself.
//
// Invariants:
//  1. After every operation that changes the shape, the soft edge or the
//     attachments' geometry, bbox is the shape's float box widened on every
//     side by soft_edge / 2 (integer division) when soft_edge is more than 1.
//  2. previous_bbox is bbox truncated as it was before its last change (bbox
//     itself while that was empty).
//  3. Only _rescaleSoftEdge caps soft_edge at 255; the setters store any
//     non-negative width. Widths of 1 or less never widen bbox.
//  4. The constructors mark the shape's outline dashed and hidden; a shape
//     replacement carries the old shape's dashed and shown flags over.
//
// Loads (region_alphas.cpp): alpha loading is prepared (initForLoadAlphas),
// then any number of loadAlphas, then ended (endLoadAlphas, or the
// destructor); a border band is prepared (initForLoadBorder), read
// (setBorderROI, loadBorder until complete) and dropped (endLoadBorder, a new
// initForLoadBorder, or the destructor). Temporary masks are made with the
// scratch raster manager of the geometry host.
//
// Text (region_text.cpp): the text of a text outline composite shape comes
// first, then a text object in link 5 (kept there for shapes of other kinds
// and copied with the region into the copy's link 5).
//
// Failures go on the status stack; an operation whose callee failed returns
// at once and leaves its outputs untouched. Codes: 1 out of memory; -3 text
// operations on a region that is not a text region; -24101 loadBorder
// without a band; -24102 _viewPixMap on a mask shape; -24103 ensurePixMap and
// setOpacitySpread without a current picture; -24104 writeAlphas and
// maskAlpha with a buffer too short for one tile.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/objects/pers_object.h"
#include "engine/foundation/core/bbox.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/foundation/core/points.h"

class LENS_MASK;
class MASK;
class OPACITY_SPREAD;
class OUTLINE_TEXT;
class PASTE_MASK;
class PIX_MAP;
class PIX_STORE;
class PIX_VEC_LIST;
class REGION_SHADOW;
struct VL_FONT;

inline constexpr Status_Code REGION_BORDER_NOT_READY = -24101;
inline constexpr const char* MSG_REGION_BORDER_NOT_READY = "loadBorder( ) has not been initialized";
inline constexpr Status_Code REGION_ALREADY_PIX_MAP = -24102;
inline constexpr const char* MSG_REGION_ALREADY_PIX_MAP = "Region shape is already a pix map.";
inline constexpr Status_Code REGION_NO_PICTURE = -24103;
inline constexpr const char* MSG_REGION_NO_PICTURE = "There is no current picture";
inline constexpr Status_Code REGION_SHORT_BUFFER = -24104;
inline constexpr const char* MSG_REGION_SHORT_BUFFER = "The alpha buffer is too short for a tile";

class REGION : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 4;
    static constexpr std::uint32_t BODY_SIZE = 40;
    static constexpr std::uint32_t LINK_SIZE = 24;
    static constexpr std::size_t STORED_SOFT_EDGE_OFFSET = 4;
    static constexpr std::size_t MARKER_OFFSET = 8;
    static constexpr std::size_t CENTRE_OFFSET = 12;
    static constexpr std::size_t REFERENCE_BBOX_OFFSET = 24;
    static constexpr int SHAPE_LINK = 1;
    static constexpr int SPREAD_LINK = 2;
    static constexpr int SHADOW_LINK = 3;
    static constexpr int LENS_MASK_LINK = 4;
    static constexpr int TEXT_LINK = 5;
    // The text object's class id (what link 5 holds).
    static constexpr Otype TEXT_CLASS_ID = 142;
    // The pixel type of the alpha buffers (grey byte).
    static constexpr Otype ALPHA_TYPE = 2;

    // A new region around the shape: no soft edge, marker 1, the remembered
    // centre at the centre of the shape's float box, the outline dashed and
    // hidden, bbox brought up to date.
    explicit REGION(GEOM_COMP* shape, const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    // The factory constructor of a stored region: the soft edge rescaled from
    // the stored width, bbox brought up to date, the shadow told the shape; a
    // stored width without a reference box takes the shape's box as one.
    explicit REGION(const ImplConstr& ic);
    // A new detached region around the shape; null with 1 reported at
    // location.
    static REGION* create(GEOM_COMP* shape, const char* location);
    // Deletes the text, the lens mask, the opacity spread and the shadow, in
    // that order, and ends a prepared alpha load and border load. The shape
    // is left to the caller.
    ~REGION() override;

    // ----- Shape and outline

    GEOM_COMP* viewShape() const noexcept;
    void viewShape(GEOM_COMP** out) const noexcept { *out = viewShape(); }
    // The shape becomes link 1 with the old shape's dashed (with redraw) and
    // shown (without) flags; the old shape is not deleted.
    void setShape(GEOM_COMP* shape);
    // The same with the dashed flag set without redraw.
    void _replaceShape(GEOM_COMP* shape);
    // The shape as a mask: the shape itself when it is one; otherwise a new
    // mask of the current picture's raster manager (-24103 without a current
    // picture) with the shape's pixels and display flags. With keep the new
    // mask becomes link 1 (the old shape is not deleted, bbox is brought up
    // to date); without, the caller owns it. *out is written only on success.
    void ensurePixMap(PIX_MAP** out, Boolean keep);
    // The same with the new mask on the raster manager given (the picture
    // that owns the region), whichever picture is current.
    void ensurePixMap(PIX_MAP** out, Boolean keep, OP_RASTER_MGR* mgr);
    // Draws the shape into the given empty mask at 1 / scale_factor
    // resolution (pixel (0, 0) at the picture's origin); -24102 for a mask
    // shape.
    void _viewPixMap(PIX_MAP* converted, int scale_factor);
    // A new shape covering the region with its soft edge: a mask grown by
    // soft_edge / 2 with a soft edge, else a copy of the shape.
    void viewBoundingShape(GEOM_COMP** out);
    Boolean isAntiAliased() const noexcept;
    void setAntiAliased(Boolean anti_aliased);

    // ----- Soft edge, boxes and position

    std::int32_t viewSoftEdge() const noexcept { return soft_edge_; }
    void viewSoftEdge(std::int32_t* out) const noexcept { *out = soft_edge_; }
    std::int32_t viewStoredSoftEdge() const noexcept { return viewBodyInt32(STORED_SOFT_EDGE_OFFSET); }
    // soft_edge := width (negative: 0); the stored width stays.
    void setCurrentSoftEdge(std::int32_t width);
    // stored width := width (below 1: 0), reference box := the shape's integer
    // box, soft_edge := the stored width.
    void setSoftEdge(std::int32_t width);
    // soft_edge := stored width x the smaller of the width and height ratios
    // of the shape's box to the reference box, truncated, at most 255; 0 when
    // the reference box has no area. bbox is not brought up to date.
    void _rescaleSoftEdge();
    void _updateBBox();
    const FLOAT_BBOX& viewBBox() const noexcept { return bbox_; }
    const BBOX& viewPreviousBBox() const noexcept { return previous_bbox_; }
    BBOX viewReferenceBBox() const noexcept;
    // The box that changes when the area changes within in: mapped by the
    // opacity spread, widened by soft_edge / 2 when soft_edge is more than 1.
    void viewAffectedBBox(const BBOX& in, BBOX& out);
    // remembered centre := the centre of the shape's float box.
    void rememberPosition();
    void viewRememberedPosition(FLOAT_POINT& out) const noexcept;
    std::int16_t viewMarker() const noexcept { return viewBodyInt16(MARKER_OFFSET); }
    void setMarker(std::int16_t marker) noexcept { setBodyInt16(MARKER_OFFSET, marker); }

    // ----- Attachments

    // A spread of the attached one's type gives it its parameters; another
    // replaces it by a copy made with the current picture's raster manager
    // (-24103 without a current picture). The caller keeps the given spread.
    void setOpacitySpread(OPACITY_SPREAD* spread);
    OPACITY_SPREAD* viewOpacitySpread() const noexcept;
    void removeOpacitySpread();
    // Replaces the shadow by a copy of the given one (engine/geometry/shapes/
    // region_shadow.h), whose first link is this region; null removes it.
    void setShadowOp(REGION_SHADOW* op);
    REGION_SHADOW* viewShadowOp() const noexcept;
    void viewShadowOp(REGION_SHADOW** out) const noexcept { *out = viewShadowOp(); }
    void removeShadowOp();
    // Each makes the lens mask when there is none (deleted again when the add
    // fails) and adds the mask to it.
    void addPasteMask(OP_RASTER_MGR* mgr, REGION* pasted, Boolean flag);
    // Placed at the position, or at (left, top) of bbox without one.
    void addGrayMask(PIX_STORE* store, OP_RASTER_MGR* mgr, const FLOAT_POINT* position);
    void addGrayMask(MASK* mask);
    void removeLensMask() noexcept;
    LENS_MASK* viewLensMask() const noexcept;
    // The lens mask's shape marked dashed (with redraw); null without one.
    void viewMaskShape(GEOM_COMP** out);
    PASTE_MASK* viewPasteMask() const noexcept;
    MASK* viewGrayMask() const noexcept;
    Boolean hasPasteMask() const noexcept { return viewPasteMask() ? TRUE : FALSE; }
    Boolean hasGrayMask() const noexcept { return viewGrayMask() ? TRUE : FALSE; }
    // Asks the lens mask to refresh its gray mask.
    virtual void refreshMask();

    // ----- Text (region_text.cpp)

    // A composite shape holding a text, or a text in link 5.
    Boolean isText();
    // The composite's string, else link 5's, else null (no error).
    void viewText(char** text);
    // Passed through from the composite's text, else from link 5's (pointers
    // into the text); -3 on a region that is not a text region.
    void viewTextParams(char** text, VL_FONT** font, int* angle, int* alignment, int* letter_spacing,
                        int* line_spacing, Boolean* vertical);
    // Hands the text to the composite shape's setText (null turns a text
    // composite into plain outlines), bbox brought up to date. The text is
    // taken over in every case: deleted when the shape is not a composite
    // (-3) or the composite failed to take it.
    void setText(OUTLINE_TEXT* text);
    // The text kept in link 5 (null when none).
    OUTLINE_TEXT* viewTextObject() const noexcept;

    // ----- Geometry: the shape's own operation, the lens mask, then the note

    void moveBy(const FLOAT_POINT& delta);
    void scale(float x, float y, const FLOAT_POINT& anchor, OP_RASTER_MGR* mgr);
    void rotate(float angle, const FLOAT_POINT& anchor, OP_RASTER_MGR* mgr);
    // The lens mask is not flipped.
    void flip(float angle, const FLOAT_POINT& anchor, OP_RASTER_MGR* mgr);

    // Notes for callers that transformed the shape themselves: the soft edge
    // rescaled (scale, bilinear, perspective, with a stored width), bbox
    // brought up to date, the spread transformed in the same way, a text in
    // link 5 dropped when the shape is not vertex based (not for moves), the
    // shadow told the shape.
    void noteShapeMove(const LONG_POINT& delta);
    void _noteMoved(const FLOAT_POINT& delta);
    void noteShapeScale(float x, float y, const FLOAT_POINT& anchor);
    void noteShapeRotate(float angle, const FLOAT_POINT& anchor);
    void noteShapeFlip(float angle, const FLOAT_POINT& anchor);
    void noteShapeShear(float x, float y, const FLOAT_POINT& anchor);
    void noteShapeBilinear(const LONG_POINT& c0, const LONG_POINT& c1, const LONG_POINT& c2, const LONG_POINT& c3);
    void noteShapePerspective(const float m[3][3]);

    // ----- Copy and animation

    // A deep copy with a copy of the shape and of every attachment (a text in
    // link 5 copied, outside any graph copy, into the copy's link 5); the
    // copy's remembered centre is that of this region. *out is written only on success.
    void duplicate(OP_RASTER_MGR* mgr, REGION** out);
    // This region set to the interpolation at t of its versions in the files.
    Boolean interpolate(PERS_OBJECT_FILE* file_a, PERS_OBJECT_FILE* file_b, float t);
    Boolean needsInterpolation(INTERPOLATION_CHANGE* change, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to);
    void interpolateMatrix(MATRIX_RECEIVER* receiver, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t);

    // ----- The region in an exported Flash movie (region_script.cpp)

    // Hands the in-between matrices of a frame to a movie shape record.
    class SCRIPT_MATRIX : public MATRIX_RECEIVER {
    public:
        explicit SCRIPT_MATRIX(class FLASH_SHAPE* shape) noexcept : shape_(shape) {}
        void takeMatrix(const float m[3][3]) override;

    private:
        class FLASH_SHAPE* shape_;
    };
    // Before the frames: marks in the record what changes between the key
    // files: CHANGE_SHAPE when the shape does, CHANGE_OPACITY when the
    // opacity spread does. TRUE when something changes.
    Boolean prepareScript(class FLASH_SHAPE* shape, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to);
    // A later frame: with CHANGE_SHAPE (at t = 0 also in previous_flags)
    // the in-between matrix (interpolateMatrix) goes to the record; with
    // CHANGE_OPACITY a uniform spread's opacity between the key files at t
    // becomes the record's.
    void updateScriptFrame(class FLASH_SHAPE* shape, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t);

    // ----- Alphas and borders (region_alphas.cpp)

    void initForLoadAlphas(int scale_factor) { _initForLoadAlphas(scale_factor); }
    // The region's alphas inside the part box into the buffer (laid out for
    // the tile box at the scale: ceil(w / s) x ceil(h / s) bytes); nothing
    // when the part box misses bbox. The buffer is not cleared.
    void loadAlphas(char* buffer, const BBOX& tile_box, const BBOX& part_box, int scale_factor);
    void endLoadAlphas() { _endLoadAlphas(load_scale_); }
    // A whole load into the store's tiles within box (image units; moved by
    // -offset into store coordinates when an offset is given), one tile at a
    // time through the buffer of length bytes (-24104 when shorter than one
    // tile): copied into the first channel, or with combine (or a stored soft
    // edge and an opacity spread) united with it as coverage.
    void writeAlphas(PIX_STORE* store, char* buffer, std::int64_t length, const BBOX& box, Boolean combine,
                     const LONG_POINT* offset);
    // The store's alpha (first byte) multiplied by the region's coverage (as
    // writeAlphas loads it, lens mask included) over the box (image units;
    // moved by -origin into store coordinates when an origin is given), one
    // tile at a time through the buffer (-24104 when shorter than one tile):
    // a := (a c + 127) / 255. With whole_box the pixels of the box outside
    // the region's box are cleared (their coverage is 0); without, only the
    // part of the box the region's box meets changes.
    void maskAlpha(PIX_STORE* store, char* buffer, std::int64_t length, const BBOX& box, Boolean whole_box,
                   const LONG_POINT* origin);
    void _initForLoadAlphas(int scale_factor);
    void _loadAlphas(char* buffer, const BBOX& tile_box, const BBOX& part_box, int scale_factor);
    void _endLoadAlphas(int scale_factor);
    Boolean isAlphasReady() const noexcept { return alphas_ready_; }
    // The shape alpha loading reads (null while none is prepared).
    GEOM_COMP* viewLoadShape() const noexcept { return load_shape_; }

    // The band between inside_border pixels inside and outside_border pixels
    // outside the outline, as a mask (a band prepared before is dropped).
    void initForLoadBorder(const long inside_border, const long outside_border);
    void setBorderROI(const BBOX& box);
    // The band's next pixel vectors; -24101 without a band. On any failure
    // the list is cleared and *is_complete_ptr is TRUE.
    void loadBorder(PIX_VEC_LIST* pix_vec_list_ptr, Boolean* is_complete_ptr);
    void endLoadBorder();
    PIX_MAP* viewBorderPixMap() const noexcept { return border_pix_map_; }

private:
    // The tile walk of writeAlphas and maskAlpha: the region's coverage
    // loaded tile by tile and copied, united or multiplied into the store's
    // first bytes.
    enum ALPHA_PASS { ALPHA_COPY, ALPHA_COMPOSITE, ALPHA_MULTIPLY, ALPHA_MULTIPLY_BOX };
    void alphaPass(PIX_STORE* store, char* buffer, std::int64_t length, const BBOX& box, const LONG_POINT* offset,
                   ALPHA_PASS pass, const char* location);
    void initMembers() noexcept;
    void writeCentre(const FLOAT_POINT& centre) noexcept;
    void writeReferenceBBox(const BBOX& box) noexcept;
    void replaceShape(GEOM_COMP* shape, bool redraw_dashed);
    // Steps 1 to 5 of every note; rescale for the notes that resize.
    template <class TRANSFORM>
    void noteTransform(bool rescale, bool drop_raster_text, TRANSFORM spread_transform);
    void deleteLink(int slot) noexcept;
    void _duplicateAttachments(OP_RASTER_MGR* mgr, REGION* copy);
    // The text copy for the copy (region_text.cpp).
    void _duplicateText(OP_RASTER_MGR* mgr, REGION* copy);
    // A new scratch mask (1 at location when it cannot be made).
    static PIX_MAP* newScratchPixMap(const char* location);
    // The soft coverage of the drawn mask at scale 1, kept from one load to
    // the next: a region drawn again with the same mask rows (compared word
    // for word) and the same width reads it instead of softening again.
    struct SOFT_MEMO {
        std::int32_t width = 0;
        BBOX row_box;
        std::int32_t words_per_row = 0, row_count = 0;
        std::vector<std::uint32_t> bits;
        BBOX box;  // the coverage's box: 0 everywhere outside it
        std::vector<std::uint8_t> cover;
    };
    // Brings the memo up to date with the drawn mask when it serves this
    // load (scale 1, a width within the loader's bounds, a coverage of a
    // bounded size); soft_memo_live_ tells the loads whether it does.
    void _prepareSoftMemo();
    void _copySoftMemo(char* buffer, const BBOX& tile_box) const;

    FLOAT_BBOX bbox_;
    BBOX previous_bbox_;
    std::int32_t soft_edge_ = 0;
    PIX_MAP* border_pix_map_ = nullptr;
    PIX_MAP* converted_pix_map_ = nullptr;
    GEOM_COMP* load_shape_ = nullptr;
    Boolean load_shape_owned_ = FALSE;  // a scaled copy of a mask shape
    Boolean alphas_ready_ = FALSE;
    int load_scale_ = 1;
    std::unique_ptr<SOFT_MEMO> soft_memo_;
    bool soft_memo_live_ = false;
};

// Registers the load constructors of class id 4 and of the attachments'
// classes (called by registerGeometryClasses).
void registerRegionClasses();
