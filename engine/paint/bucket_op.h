// BUCKET_OP (class id 220, body 228, links 28, kind 55 "Bucket Fill"): the
// bucket fill tool. A click picks a seed; the op grows a region of like
// colour around it over the picture's display store and paints the region
// with the colour through the fill interpreter.
//
// Body: GRAPHIST_GI_OP's 204 bytes (45 the combine mode, 46 the condition,
// 47 the replace-what mask, 48 the mask-out flag, 192 the tool option, 196
// the opacity), then 204 the colour model (int32: 901 RGB, 902 CMYK, 903
// HSB; new 901), 208..220 four tolerances (floats, fractions of a channel's
// range; new 0.09 each; the fourth is kept and compared, never handed to the
// filter), 224 regionValid (byte, new 0: a replay grows the region again),
// 225..227 padding. Links: GRAPHIST_GI_OP's five (2 the region, a PIX_MAP;
// 3 the fill interpreter; 4 the source object), 5 the colour, 6 the seed
// stroke (a CONSTRAINED_STR of one point).
//
// Protocol:
//  1. DOWN: seedPoint := the press position truncated (its leading word
//     kept), done FALSE; without a current picture done TRUE. UP: one
//     progress display (kind 1, "Bucket Fill") around growAndFill(FALSE),
//     done TRUE also after a failure (left on the status stack).
//     MULTI_CLICK: as UP from its own position; a click and the double
//     click after it fill once each.
//  2. Grow: the display store of the op's picture (the session's current
//     one when the op has none); a seed outside the store's box moves to
//     its centre. A live grow clears a selection that is neither a region
//     nor lenses. The previous region goes; a new PIX_MAP (the session's
//     raster manager live, the picture's on replay) takes the seed pixel
//     (seedPoint / store scale); the filter follows the store's pixel type,
//     its seed is the store's pixel at seedPoint, and PIX_MAP::growContig
//     grows the four-connected set (regionValid set when it grew). The
//     region is condensed and becomes link 2. On a failure the region is
//     deleted and the filter's seeds cleared.
//  3. Fill: live, the opacity, the foreground colour and the session's
//     fill interpreter are taken and the seed stroke made anew through
//     seedPoint. The entity table of a duplication pass is set aside. In
//     fast mode (factor f > 1) a copy of the region scaled by 1 / f is
//     painted. With regionValid set and updates not suspended the picture
//     renders the interpreter over the region (type 1) with the mask-out
//     flag, the tool option, the colour, the opacity and the three mode
//     bytes.
//  4. _perform (replay): without a valid region, with a seed stroke and
//     not in fast mode, the seed is read from the stroke's first vertex and
//     the region grown again; then Fill. A valid region is filled as
//     stored.
//  5. isEquivalent: the same class, model and four tolerances (seeds and
//     colours do not count).
//  6. A recorded copy's region grown again belongs to no file until the
//     op's next write; an unload before it (a picture closed unsaved)
//     leaves the region to the op, which deletes it.
//
// Failures: 1 "The process has run out of virtual memory" at
// "BUCKET_OP::BUCKET_OP()", "BUCKET_OP::Grow(  Boolean is_replayed  )",
// "BUCKET_OP::Fill(  Boolean is_replayed  )", "BUCKET_OP::_perform( )" and
// "BUCKET_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )"; the services'
// failures stay on the status stack.
#pragma once

#include <cstdint>

#include "engine/foundation/core/points.h"
#include "engine/model/ops/graphist_gi_op.h"

class COLOR;
class COLOR_DIST_FILT;
class CONSTRAINED_STR;
class LENS;
class PIX_MAP;
class RECTANGLE;
class SEED_BRUSH;

class BUCKET_OP : public GRAPHIST_GI_OP {
public:
    static constexpr Otype CLASS_ID = 220;
    static constexpr std::uint32_t BODY_SIZE = 228;
    static constexpr std::uint32_t LINK_SIZE = 28;
    static constexpr std::int16_t KIND = 55;
    static constexpr std::size_t MODEL_OFFSET = 204;
    static constexpr std::size_t TOLERANCE_OFFSET = 208;  // four floats
    static constexpr std::size_t REGION_VALID_OFFSET = 224;
    static constexpr int COLOR_LINK = 5;
    static constexpr int SEED_LINK = 6;
    static constexpr float DEFAULT_TOLERANCE = 0.09f;

    explicit BUCKET_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    ~BUCKET_OP() override;

    std::int16_t viewKind() const override { return KIND; }
    // An Alt-click picks a colour (the session's "ColorPickOp").
    BRED_OP* viewAlternateOp() override;
    // The bucket takes nothing at the start of a gesture and lets go of
    // nothing at its end.
    void acquireData() override {}
    void releaseData() override {}

    void handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* done) override;
    void handleEvent(UP_EVENT& event, Boolean* done) override;
    void handleEvent(MULTI_CLICK_EVENT& event, Boolean* done) override;
    using GRAPHIST_GI_OP::handleEvent;

    // Protocol 2 to 4.
    void Grow(Boolean is_replayed);
    void Fill(Boolean is_replayed);
    void growAndFill(Boolean is_replayed);
    void _perform() override;

    void setColorModel(std::int32_t model);
    void setTolerances(float t1, float t2, float t3, float t4);
    // A linked colour of another class goes; a linked one takes the value,
    // else a duplicate becomes link 5 (a live op deletes the duplicate
    // when the link changes again or the op goes).
    void setColor(COLOR* colour);
    void viewPaintSettings(float* opacity, COLOR** colour) const;
    void viewColorSettings(std::int32_t* model, float* t1, float* t2, float* t3, float* t4) const;
    // regionValid := not stale.
    void invalidateRegion(Boolean stale) noexcept;
    Boolean isRegionValid() const noexcept { return viewBody()[REGION_VALID_OFFSET] ? TRUE : FALSE; }
    // The lens that holds this op (its parent), or null.
    LENS* findLensOfOp() const;

    std::int32_t viewColorModel() const noexcept { return viewBodyInt32(MODEL_OFFSET); }
    float viewTolerance(int i) const noexcept { return viewBodyFloat(TOLERANCE_OFFSET + 4 * std::size_t(i)); }
    COLOR* viewColorLink() const noexcept;
    CONSTRAINED_STR* viewSeedStroke() const noexcept;
    PIX_MAP* viewRegion() const noexcept { return region_; }
    const LONG_POINT& viewSeedPoint() const noexcept { return seed_; }
    void setSeedPoint(const LONG_POINT& seed) noexcept { seed_ = seed; }
    COLOR_DIST_FILT* viewFilter() const noexcept { return filter_; }

    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override;
    Boolean isEquivalent(const BRED_OP* other) override;
    void copyTo(BRED_OP* other) override;
    Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) override;
    // The interpreter's box of the region, cut to the box of the lens that
    // holds the op; margins 0.
    void viewRenderedBBox(BBOX& box, std::int16_t* border, std::int32_t* a, std::int32_t* b) override;
    // The seed stroke and the seed point move with the op.
    void moveBy(float dx, float dy) override;

private:
    void armFilter();
    void dropRegion() noexcept;
    void fillRegion(PICTURE* picture, Boolean is_replayed);

    COLOR_DIST_FILT* filter_ = nullptr;  // owned
    SEED_BRUSH* seed_brush_ = nullptr;   // owned
    RECTANGLE* seed_shape_ = nullptr;    // owned
    PIX_MAP* region_ = nullptr;          // link 2's region
    bool region_unfiled_ = false;        // a recorded copy's region no write has filed
    COLOR* own_colour_ = nullptr;        // a live op's duplicate from setColor
    LONG_POINT seed_;
};

void registerBucketOpClass();
