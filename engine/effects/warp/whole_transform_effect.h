// SPECIAL_TRANSFORM_EFFECT (abstract, class id 310, body 8, links 8) and
// ANCHORED_TRANSFORM_EFFECT (abstract, class id 284, body 20, links 8): the
// bases of the effects that move a whole region of pixels by one geometric
// transform (flip, rotate, scale, shear, shift, perspective).
//
// Stored:
//   body 4   int16   margin: how far the region the transform reads reaches
//                    beyond the processed box (set by setAttributes)
//   link 1   COLOR   the background colour, owned (none when new): the fill
//                    of every work store
// and for the anchored base
//   body 8   int16   the anchor's flag word
//   body 12  float   anchor x: offset from the processed box's centre in
//                    widths of the box ((-0.5, -0.5) is the top-left corner)
//   body 16  float   anchor y, in heights of the box
//
// A pass (whole-area road; these effects never take the vector road and
// never cut their run into tiles):
//  1. initEffect drops what a previous pass left.
//  2. setAttributes(box, second box): the processed box B is the second box
//     when it is not empty, else the first. The subclass's forward matrix M
//     (buildMatrix, after noteProcessedBBox with B) gives the region the
//     transform reads: B's outline (along the pixels' outer edges, right
//     and bottom grown by 0.9999999) mapped by the adjugate of M, clipped
//     to the source store. Nothing
//     is prepared (no work store, nothing reported) when that region misses
//     the store, or is under 2 pixels or the store's scale factor wide or
//     high, or the matrix gives no finite region. Otherwise the margin is
//     stored and the region's pixels are copied (plain) into a work store of
//     the session's scratch manager filled with the background colour at
//     alpha 0 (the session's background colour for an effect without one:
//     the colour a recorded copy of it takes).
//  3. _perform (the subclasses'): the work store transformed into a result
//     store by the pixel store's own transform, the region's quadrilateral
//     moved by M to where the moved pixels land, the result narrowed to the
//     box of that quadrilateral (limitStoreToShapeBox), adopted as the work
//     store (_adoptResultStore) and written to the effect's output in
//     plain-copy mode (_updateByStore): a band of tile rows at a time on
//     more than one thread (writeBackInBands), else tile by tile. Pixels
//     the moved region does not cover are not written. The copy into the
//     work store runs in bands too (copyIntoWork); the bytes are the same.
//     An exact flip or turn (FLIP_EFFECT, ROTATE_EFFECT) on more than one
//     thread over a source at scale 1 makes no copy: setAttributes makes
//     the work store without filling it (the source holds every pixel of
//     it), and performMoving moves that part of the source straight into
//     the result (transformSource), each result pixel read once from its
//     preimage in the source's own tiles. Nothing is written between the
//     two, so the source read is the one the copy would have taken; a move
//     that turns out not exact fills the work store first and goes on as
//     above. The bytes are the same either way.
//  4. releaseBuffers drops the region and the work store.
//
// The region shape is kept as its four corners (the closed four-vertex
// outline of the region; its transforms are those of its vertices).
//
// Failures: 1 "The process has run out of virtual memory" at
// "SPECIAL_TRANSFORM_EFFECT::setAttributes( const BBOX&, Boolean, Boolean )"
// (no region shape) and "SPECIAL_TRANSFORM_EFFECT::_updateByStore( )" (no
// tile buffer), nothing written either way; the failures of the store
// calls stay on the status stack with the work buffers dropped.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/points.h"
#include "engine/model/effects/effect.h"

class COLOR;
class PIX_STORE;

inline constexpr const char* LOC_WHOLE_TRANSFORM_SET_ATTRIBUTES =
    "SPECIAL_TRANSFORM_EFFECT::setAttributes( const BBOX&, Boolean, Boolean )";
inline constexpr const char* LOC_WHOLE_TRANSFORM_UPDATE = "SPECIAL_TRANSFORM_EFFECT::_updateByStore( )";

// The parameter records the transform effects exchange with their
// operations and dialogs: the background colour first, then the class's own
// values (the anchors in the relative form of the body).
struct TRANSFORM_PARAMS {
    COLOR* colour = nullptr;
};
struct ANGLE_TRANSFORM_PARAMS : TRANSFORM_PARAMS {
    float angle = 0.0f;
    FLOAT_POINT anchor;
};
struct SCALE_TRANSFORM_PARAMS : TRANSFORM_PARAMS {
    float x_factor = 1.0f;
    float y_factor = 1.0f;
    FLOAT_POINT anchor;
    std::int32_t constrain = 1;
    std::uint8_t reduce = 0;
};
struct SHEAR_TRANSFORM_PARAMS : TRANSFORM_PARAMS {
    float x_factor = 0.0f;
    float y_factor = 0.0f;
    FLOAT_POINT anchor;
    std::uint8_t horizontal = 1;
};

// The closed four-vertex outline of a transform's region, in source-store
// coordinates, corners in the order top-left, top-right, bottom-right,
// bottom-left.
struct TRANSFORM_QUAD {
    FLOAT_POINT corner[4];

    // Every corner mapped by the projective matrix.
    void map(const float m[3][3]) noexcept;
    // The float box of the corners.
    FLOAT_BBOX floatBox() const noexcept;
    // The integer box: the float box truncated toward zero.
    BBOX box() const noexcept;
    // TRUE when every coordinate is finite and inside the 32-bit range.
    bool isFinite() const noexcept;
};

// The processed box of setAttributes: the whole box when it is not empty,
// else the box; a whole box reaching exactly one pixel past the box at the
// right or bottom (the picture frame's box runs to the picture's far edges)
// is held to the box there.
BBOX processedBoxOf(const BBOX& box, const BBOX& whole) noexcept;

// Narrows the store's effective box to the shape's integer box moved from
// the shape point's coordinates into the store point's: with (dx, dy) the
// store point minus the shape point and E the store's effective box (its
// box when that is all zeros), left := max(S.left + dx, E.left), top
// likewise, right := min(E.right, left + width(S) - 1), bottom likewise.
void limitStoreToShapeBox(PIX_STORE* store, const BBOX& shape_box, const LONG_POINT& shape_point,
                          const LONG_POINT& store_point);

class SPECIAL_TRANSFORM_EFFECT : public EFFECT {
public:
    static constexpr Otype CLASS_ID = 310;
    static constexpr std::uint32_t BODY_SIZE = 8;
    static constexpr std::uint32_t LINK_SIZE = 8;
    static constexpr std::size_t MARGIN_OFFSET = 4;
    static constexpr int BACKGROUND_LINK = 1;

    explicit SPECIAL_TRANSFORM_EFFECT(const ImplConstr& ic);
    ~SPECIAL_TRANSFORM_EFFECT() override;

    // ----- EFFECT slots
    void initEffect(PIX_STORE* store, Otype type) override;
    void releaseBuffers() override;
    // The body's margin.
    void viewMargin(std::int16_t* margin) override;
    void setAttributes(const BBOX& box, const BBOX& whole, Boolean use_alpha, Boolean invert_alpha) override;
    // The background colours' own test: TRUE without a colour on both
    // sides, FALSE with one on one side only.
    Boolean isEquivalent(const EFFECT* other) override;
    // TRUE: only this family moves a whole area by one matrix.
    Boolean isTransformEffect() override { return TRUE; }
    // One run over the whole area (the region read spans tiles).
    Boolean performsByTiles() override { return FALSE; }
    // The background colour's interpolation (FALSE without a colour).
    Boolean interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) override;

    // ----- Added slots
    virtual Boolean hasAnchor() { return FALSE; }
    // The absolute anchor from the processed box (nothing here).
    virtual void noteProcessedBBox(const BBOX& box) { (void)box; }
    // The forward matrix of the transform (left as it is here).
    virtual void buildMatrix(float m[3][3]) { (void)m; }

    // The background colour from the record (which must carry one): copied
    // into the effect's colour, or a duplicate of it becomes the colour.
    void setParams(const TRANSFORM_PARAMS& record);
    // The colour into the record's colour when it has one, else a duplicate
    // of it stored there (nothing without a colour).
    void viewParams(TRANSFORM_PARAMS& record);

    // ----- State
    COLOR* viewBackgroundColor() const noexcept;
    std::int16_t viewMarginValue() const noexcept { return viewBodyInt16(MARGIN_OFFSET); }
    void setMarginValue(std::int16_t margin) noexcept { setBodyInt16(MARGIN_OFFSET, margin); }
    PIX_STORE* viewWorkStore() const noexcept { return work_store_; }
    const FLOAT_POINT& viewWorkOrigin() const noexcept { return work_origin_; }
    bool hasRegionShape() const noexcept { return region_ != nullptr; }
    // The processed box of the last setAttributes (empty before).
    const BBOX& viewProcessedBox() const noexcept { return processed_; }

protected:
    // Margin and background colour into another effect of the family; the
    // session's background colour when this one has none.
    void copyTransformTo(SPECIAL_TRANSFORM_EFFECT* other);
    // Writes every tile of the work store to the output, moved by offset.
    void _updateByStore(const LONG_POINT& offset);
    // The result store replaces the work store (see the top). Where the
    // write-back runs in bands (writesBackInBands), a result narrowed to
    // part of its box is not copied into a store of that part: it is kept,
    // and the next _updateByStore reads that part of it, its alphas set as
    // the copy would set them, exactly as from the copy.
    void _adoptResultStore(PIX_STORE* result);
    // The pattern of the anchored transforms: transformWork runs the pixel
    // store's transform of the work store into the result with the anchor
    // in work-store coordinates; the region is moved by the forward matrix;
    // the work store's pixel (0, 0) lands at the top-left of the moved
    // region's float box (the scale: at the work origin moved by the
    // matrix, which becomes the new origin).
    void performMoving();
    virtual void transformWork(PIX_STORE* work, PIX_STORE* result, LONG_POINT* point) {
        (void)work, (void)result, (void)point;
    }
    virtual bool landsAtMovedOrigin() const { return false; }
    // TRUE for the transforms whose exact moves may read the source in
    // place of the work store's copy (transformSource serves them).
    virtual bool mayTransformSource() const { return false; }
    // The exact move of the part of the source (the pixels the work store
    // stands for) into the result, in place of transformWork over their
    // copy: like is the work store (the result's type, background, scale and
    // resolution), the point in source coordinates. FALSE, nothing done,
    // where the move is not exact; TRUE once taken (failures reported).
    virtual bool transformSource(PIX_STORE* source, const BBOX& part, PIX_STORE* like, PIX_STORE* result,
                                 LONG_POINT* point) {
        (void)source, (void)part, (void)like, (void)result, (void)point;
        return false;
    }
    // The region moved to where the pixels land (by the matrix here; the
    // shear by both its factors).
    virtual void moveRegion(TRANSFORM_QUAD& quad, const float m[3][3]);
    // The anchor in source coordinates for the pattern (its centre for the
    // transforms without one).
    virtual FLOAT_POINT viewPatternAnchor() const { return FLOAT_POINT(); }

    void dropWork() noexcept;
    void setWorkOrigin(const FLOAT_POINT& origin) noexcept { work_origin_ = origin; }
    void setWorkStore(PIX_STORE* store) noexcept { work_store_ = store; }
    void noteProcessed(const BBOX& box) noexcept { processed_ = box; }
    std::unique_ptr<TRANSFORM_QUAD>& regionShape() noexcept { return region_; }
    // Prepares the work store over the float region fb (already clamped):
    // size w x h, filled with the background colour at alpha 0, the source
    // pixels of fb truncated copied in.
    bool makeWorkStore(const FLOAT_BBOX& fb, std::uint32_t width, std::uint32_t height, const char* location);

public:
    // A new scratch store (the session's scratch manager; a plain simple
    // store without a session), null after a failure (reported).
    static PIX_STORE* newScratch(const char* location);
    // Takes a scratch store off the manager's lists, frees and deletes it
    // (nothing for null); the pointer becomes null.
    static void freeScratch(PIX_STORE*& store) noexcept;

private:
    std::unique_ptr<TRANSFORM_QUAD> region_;
    BBOX processed_;
    PIX_STORE* work_store_ = nullptr;
    FLOAT_POINT work_origin_;
    // A result kept whole by _adoptResultStore: the part of it the work
    // store stands for (empty: all of it), whose top-left is the work
    // store's (0, 0), and the alpha its pixels take (-1: as they are).
    BBOX adopted_part_;
    std::int32_t adopted_alpha_ = -1;
    // The source box whose copy the work store still waits for (empty: the
    // work store holds its pixels); its top-left is the work store's (0, 0).
    BBOX unfilled_;
    // The part of the source moved straight into the result (TRUE), else
    // the work store filled from it (FALSE; failures reported).
    bool moveSourceStraight(PIX_STORE* result, LONG_POINT* point);
};

class ANCHORED_TRANSFORM_EFFECT : public SPECIAL_TRANSFORM_EFFECT {
public:
    static constexpr Otype CLASS_ID = 284;
    static constexpr std::uint32_t BODY_SIZE = 20;
    static constexpr std::uint32_t LINK_SIZE = 8;
    static constexpr std::size_t ANCHOR_FLAG_OFFSET = 8;
    static constexpr std::size_t ANCHOR_X_OFFSET = 12;
    static constexpr std::size_t ANCHOR_Y_OFFSET = 16;

    explicit ANCHORED_TRANSFORM_EFFECT(const ImplConstr& ic);

    // Anchor x and y equal (unordered counts as equal) and the base's test.
    Boolean isEquivalent(const EFFECT* other) override;
    Boolean hasAnchor() override { return TRUE; }
    // The absolute anchor over the box grown by 0.9999999 at right and
    // bottom (viewAbsoluteAnchor).
    void noteProcessedBBox(const BBOX& box) override;

    // The body's anchor, taken as absolute, made relative to the box
    // (nothing for an empty box).
    void setAnchorRelativeTo(const FLOAT_BBOX& box);
    // The body's relative anchor over the box, in its coordinates (nothing
    // for an empty box).
    void viewAbsoluteAnchor(const FLOAT_BBOX& box, FLOAT_POINT* point) const;

    FLOAT_POINT viewAnchor() const noexcept;
    void setAnchor(const FLOAT_POINT& anchor) noexcept;
    const FLOAT_POINT& viewAbsolute() const noexcept { return absolute_; }

protected:
    // Anchor flag, x and y, then the base's copy.
    void copyAnchoredTo(ANCHORED_TRANSFORM_EFFECT* other);
    FLOAT_POINT viewPatternAnchor() const override { return absolute_; }
    // The interpolation of the anchor between two loaded versions.
    void interpolateAnchor(const ANCHORED_TRANSFORM_EFFECT* a, const ANCHORED_TRANSFORM_EFFECT* b, float t) noexcept;
    // Both versions of this effect in the two files when the first is the
    // older; null otherwise. *held: both files hold the effect.
    template <class E>
    bool loadVersions(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, const E** a, const E** b, bool* held);
    // The effects of one angle (flip, rotate; E has viewAngle and setAngle):
    // equivalence, the copy of the parameters and the key-frame
    // interpolation of the angle with the anchor (anchored_transform_effects.h).
    template <class E>
    Boolean angleIsEquivalent(const EFFECT* other);
    template <class E>
    void copyAngleTo(EFFECT* other);
    template <class E>
    Boolean interpolateAngle(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t);

private:
    FLOAT_POINT absolute_;
};

// Unordered floats count as equal.
inline bool sameFloat(float a, float b) noexcept { return !(a < b) && !(a > b); }

// The versions of the effect with this entity id in both files when the
// first is the older: *a and *b set, TRUE. *held tells whether both files
// hold the effect at all.
bool loadEffectVersions(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, std::int32_t id, PERS_OBJECT** a,
                        PERS_OBJECT** b, bool* held);

template <class E>
bool ANCHORED_TRANSFORM_EFFECT::loadVersions(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, const E** a,
                                             const E** b, bool* held) {
    PERS_OBJECT* one = nullptr;
    PERS_OBJECT* two = nullptr;
    if (!loadEffectVersions(first, second, viewId(), &one, &two, held)) return false;
    *a = dynamic_cast<const E*>(one);
    *b = dynamic_cast<const E*>(two);
    return *a && *b;
}
