// GRAPHIST_GI_OP (abstract, class id 282, body 204, links 20): the base of
// every operation that paints through a geometry interpreter (the painting
// and brush operations, the fills, the pixel effects, the raster operations
// of the lens pipeline). It keeps what they share: the stroke shape, the
// interpreter (the brush), the attenuator, the opacity, a packed colour, the
// paint-mode bytes, the channel pixel type, the medium names and the brush,
// opacity and spacing settings; and the perform, replay and stroke roads. It
// never paints itself: _perform is the subclass's.
//
// Body (offsets in the body, little-endian; 0-43 are BRED_OP's, 40 its
// links-owned flag, set on recorded copies): 44-47 the paint-mode bytes
// (new: 1, 0, 0, 0); 48 the inverted flag (the region layer was turned
// around when the op was acquired or performed); 52 the colour (red bits
// 0-7, green 8-15, blue 16-23, alpha 24-31); 56 the flags word; 60 the
// medium name and 124 the second preset name (64 bytes each, zero
// terminated, at most 63 characters); 188 the brush parameter; 192 the
// channel pixel type (1 all channels, 3 to 11 one); 196 the opacity (float,
// 0 to 1); 200 the build-up flag.
//
// Links: 1 the parent (BRED_OP's), 2 the stroke shape, 3 the interpreter,
// 4 the attenuator (a texture, kind 1, or a MASK, kind 2).
//
// Ownership. A recorded copy (links-owned flag set) owns its shape, its
// interpreter (unless it is the process-wide default fill interpreter) and
// its attenuator, and deletes them when destroyed (an op its file unloads
// leaves them to the file). A live op borrows its shape and interpreter
// from the palette or the session and clears those links after each use;
// a fast-mode copy of the brush it makes is its own until releaseData (or a
// failed acquireData). Link 4 carries an owned/borrowed mark: what
// setAttenuator and setTexture put there is the op's own, the session's
// texture taken at a perform or a gesture is borrowed. setAttenuator and
// the destructor delete only an owned attenuator; the perform lets go of a
// borrowed one without deleting it and keeps an owned MASK for
// releaseMaskAttenuator. An unload leaves an attached attenuator to the
// file; an owned one no write gave an entity (the picture closed unsaved)
// is deleted by the op.
//
// Failures follow the engine's convention: every step returns when a call
// leaves an error; performOn and acquireData clean up and leave the error
// for their caller.
#pragma once

#include <cstdint>

#include "engine/model/ops/bred_op.h"

class ATTENUATOR;
class FILL_INTERP;
class GEOM_INTERP;
class MASK;
class OP_RASTER_MGR;
struct Rend_Params;

inline constexpr std::int32_t GRAPHIST_NAME_LENGTH = 64;

class GRAPHIST_GI_OP : public GEOM_OP {
public:
    static constexpr Otype CLASS_ID = 282;
    static constexpr std::uint32_t BODY_SIZE = 204;
    static constexpr std::uint32_t LINK_SIZE = 20;
    static constexpr std::size_t MODE_OFFSET = 44;  // four bytes
    static constexpr std::size_t INVERTED_OFFSET = 48;
    static constexpr std::size_t COLOR_OFFSET = 52;
    static constexpr std::size_t FLAGS_OFFSET = 56;
    static constexpr std::size_t MEDIUM_OFFSET = 60;
    static constexpr std::size_t PRESET_NAME_OFFSET = 124;
    static constexpr std::size_t BRUSH_PARAMETER_OFFSET = 188;
    static constexpr std::size_t PIXEL_TYPE_OFFSET = 192;
    static constexpr std::size_t OPACITY_OFFSET = 196;
    static constexpr std::size_t BUILD_UP_OFFSET = 200;
    static constexpr int SHAPE_LINK = 2;
    static constexpr int BRUSH_LINK = 3;
    static constexpr int ATTENUATOR_LINK = 4;

    // A new op (null file in ic) gets modes 1, 0, 0, 0, opacity 1.0, flags
    // word 2 and the names "Default" and "default"; the shared-fill flag is
    // FALSE. A loaded op keeps what was stored; its texture or attenuator
    // flag follows link 4's kind.
    GRAPHIST_GI_OP(Boolean replay_commit, const ImplConstr& ic);
    // The same, with the shared-fill flag given; a new op gets empty names
    // and a flags word of 0.
    GRAPHIST_GI_OP(Boolean replay_commit, Boolean shared_fill, const ImplConstr& ic);
    ~GRAPHIST_GI_OP() override;

    // The process-wide default fill interpreter (made on first request, kept
    // for the run; null with 1 reported when it cannot be made).
    static FILL_INTERP* viewDefaultFillInterp();

    // ----- Links
    GEOM_COMP* viewStrokeShape() const noexcept;
    GEOM_INTERP* viewBrush() const noexcept;
    ATTENUATOR* viewAttenuator() const noexcept;
    Boolean isAttenuatorOwned() const noexcept { return attenuator_owned_; }
    using GEOM_OP::viewShape;
    void viewShape(GEOM_COMP** out) const noexcept { *out = viewStrokeShape(); }

    // ----- Body fields
    std::uint8_t viewModeByte(int i) const noexcept { return viewBody()[MODE_OFFSET + i]; }
    void setModeByte(int i, std::uint8_t value) noexcept { viewBody()[MODE_OFFSET + i] = value; }
    Boolean viewInvertedFlag() const noexcept { return viewBody()[INVERTED_OFFSET] ? TRUE : FALSE; }
    std::int32_t viewFlagsWord() const noexcept { return viewBodyInt32(FLAGS_OFFSET); }
    void setFlagsWord(std::int32_t flags) noexcept { setBodyInt32(FLAGS_OFFSET, flags); }
    const char* viewMediumName() const noexcept;
    const char* viewPresetName() const noexcept;
    // At most 63 characters are kept.
    void setMediumName(const char* name) noexcept;
    void setPresetName(const char* name) noexcept;
    std::int32_t viewBrushParameter() const noexcept { return viewBodyInt32(BRUSH_PARAMETER_OFFSET); }
    void setBrushParameter(std::int32_t value) noexcept { setBodyInt32(BRUSH_PARAMETER_OFFSET, value); }
    Boolean viewBuildUp() const noexcept { return viewBody()[BUILD_UP_OFFSET] ? TRUE : FALSE; }
    void setBuildUp(Boolean on) noexcept { viewBody()[BUILD_UP_OFFSET] = on ? 1 : 0; }
    // Opacity: not greater than 0 (NaN included) stores 0, 1 or more stores 1.
    void setOpacity(float opacity) noexcept;
    void viewOpacity(float* out) const noexcept { *out = viewBodyFloat(OPACITY_OFFSET); }
    void setColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha) noexcept;
    void viewColor(std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue, std::uint8_t* alpha) const noexcept;

    // ----- Members
    Boolean viewReplayCommit() const noexcept { return replay_commit_; }
    Boolean viewSharedFill() const noexcept { return shared_fill_; }
    Boolean viewTextureFlag() const noexcept { return texture_flag_; }
    void setTextureFlag(Boolean on) noexcept { texture_flag_ = on; }
    // The kept mark: switching the texture off keeps the texture object.
    Boolean viewTextureKept() const noexcept { return texture_kept_; }
    void setTextureKept(Boolean kept) noexcept { texture_kept_ = kept; }
    // The medium's transfer byte (tool mode), kept and handed to the session.
    void setMediumTransfer(char transfer);
    char viewMediumTransfer() const noexcept { return medium_transfer_; }
    Boolean viewAttenuatorFlag() const noexcept { return attenuator_flag_; }
    // The raster manager _copyTo duplicates the links with.
    OP_RASTER_MGR* viewCopyRasterMgr() const noexcept { return raster_mgr_; }

    // ----- Non-virtual operations
    // A recorded copy only: the palette's brush at the indices, copied into
    // the op's brush (which keeps its fade rate) or duplicated into link 3;
    // then the brush's fade is set to the kept rate (a new brush: size_row).
    void setBrush(std::int16_t index, std::int16_t shape_row, std::int16_t size_row);
    // The raster manager _copyTo uses (every subclass's duplicate sets it on
    // the source op first); the object's own raster manager too.
    void setOpRasterMgr(OP_RASTER_MGR* mgr) noexcept {
        raster_mgr_ = mgr;
        PERS_OBJECT::setOpRasterMgr(mgr);
    }
    using PERS_OBJECT::viewOpRasterMgr;
    // Duplicates of the given shape and interpreter into links 2 and 3 (each
    // when given), overwriting the links without deleting what they held.
    void setShapeAndBrush(GEOM_COMP* shape, GEOM_INTERP* brush);
    // The op's own attenuator goes; the current picture becomes the op's;
    // a duplicate of the texture (with the picture's raster manager) becomes
    // link 4, the op's own; the texture flag is set.
    void setTexture(ATTENUATOR* texture);
    void setPresetFlag(Boolean flag);
    // The copy step of every subclass's duplicate (and of copyTo).
    void _copyTo(GRAPHIST_GI_OP* other);

    // ----- BRED_OP and GEOM_OP slots
    Boolean isBrushDriven() override { return TRUE; }
    Boolean modifiesPicture() override { return TRUE; }
    Boolean isRecordable() override { return TRUE; }
    Boolean viewRegionLayerFlag() override { return viewInvertedFlag(); }
    void acquireData() override;
    void releaseData() override;
    void performOn(BRED* bred) override;
    void replayOn(PICTURE* picture) override;
    void viewRenderedBBox(BBOX& box, std::int16_t* border, std::int32_t* a, std::int32_t* b) override;
    void viewOpShape(GEOM_COMP** out) override { *out = viewStrokeShape(); }
    using BRED_OP::flip;
    using BRED_OP::perspective;
    using BRED_OP::rotate;
    using BRED_OP::scale;
    using BRED_OP::shear;
    void moveBy(float dx, float dy) override;
    void moveMaskBy(std::int32_t x_disp, std::int32_t y_disp) override;
    void scale(float sx, float sy, const FLOAT_POINT& anchor) override;
    void scale(float sx, float sy, const LONG_POINT& anchor) override;
    void shear(float sx, float sy, const LONG_POINT& anchor) override;
    void rotate(float angle, const LONG_POINT& anchor) override;
    void flip(float angle, const LONG_POINT& anchor) override;
    void bilinear(const LONG_POINT& ul, const LONG_POINT& ur, const LONG_POINT& ll, const LONG_POINT& lr) override;
    void perspective(const float matrix[3][3]) override;
    void releaseMaskAttenuator() override;
    ATTENUATOR* attenuatorPtr() override { return viewAttenuator(); }
    void setAttenuator(ATTENUATOR* attenuator) override;
    Otype SCPixelType() override { return viewBodyInt32(PIXEL_TYPE_OFFSET); }
    void setSCPixelType(Otype type) override { setBodyInt32(PIXEL_TYPE_OFFSET, type); }
    void viewDefaultBrush(std::int16_t* a, std::int16_t* b, std::int16_t* c) override;
    void viewUserBrush(std::int16_t* a, std::int16_t* b, std::int16_t* c) override;
    void setUserBrush(std::int16_t a, std::int16_t b, std::int16_t c) override;
    void viewDefaultOpacity(float* out) override { *out = default_opacity_; }
    void viewUserOpacity(float* out) override { *out = user_opacity_; }
    void setUserOpacity(float opacity) override { user_opacity_ = opacity; }
    void viewDefaultSpacing(std::int32_t* out) override { *out = default_spacing_; }
    void viewUserSpacing(std::int32_t* out) override { *out = user_spacing_; }
    void setUserSpacing(std::int32_t spacing) override { user_spacing_ = spacing; }
    Boolean viewPresetFlag() override { return preset_flag_; }
    Boolean isEquivalent(const BRED_OP* other) override;
    void copyTo(BRED_OP* other) override;
    Boolean hasToolSettings() override { return TRUE; }
    void applyDeferredTransform() override;
    void setScaleFactor(int factor) override;
    Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) override;
    Boolean isNewerIn(CHANGE_RECORD& record, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to) override;

    // ----- Construction hooks (the stroke)
    // The gesture paints what the op's recorded copy replays:
    //  1. A shape other than a freehand stroke is painted once, whole, when
    //     its construction has ended (a polyline built press by press paints
    //     every segment it holds, a polygon its closing side).
    //  2. A freehand stroke is painted by the op only when it says so
    //     (paintsFreehandStroke). With a live tip (viewLiveTip) each event
    //     lays the dabs its samples added (the tip's walk going on from the
    //     last dab laid, its spacing carried) and the release lays the rest,
    //     so that each dab is laid once, as the replay lays it; without one
    //     the stroke is painted whole at the release. Other ops leave it to
    //     their own road.
    void noteConstructionBegin(const LONG_POINT& position, GEOM_COMP** shape_ptr) override;
    void noteConstructionStep() override;
    void noteConstructionEnd() override;
    void noteConstructionFailure() override;
    // TRUE when the op has a live tip (asked at the press).
    Boolean paintsWhileConstructing() const override { return viewLiveTip() ? TRUE : FALSE; }

    // ----- Slots added here, in order
    virtual void viewStrokeBBox(BBOX& box, std::int32_t* border, std::int32_t* a, std::int32_t* b);
    virtual void updateStrokeBBox();
    virtual void viewStrokeFloatBBox(FLOAT_BBOX& out) { out = stroke_box_; }
    virtual void setDefaultBrush(std::int16_t a, std::int16_t b, std::int16_t c);
    virtual void setDefaultOpacity(float opacity) { default_opacity_ = opacity; }
    virtual void setDefaultSpacing(std::int32_t spacing) { default_spacing_ = spacing; }
    // No stroke shape; link 3 := the default fill interpreter (shared-fill
    // flag) or the session's.
    virtual void useFillInterp();
    virtual void reapplyTransform() {}
    virtual void viewStrokeBorder(std::int32_t* out) { *out = stroke_border_; }
    virtual void viewRenderBorder(std::int16_t* out) { *out = 0; }
    // Subclass hooks around painting.
    virtual void _acqData() {}
    virtual void _releaseData() {}
    // Paints: -3 "Invalid invocation of the method" here.
    virtual void _perform();
    virtual void _updateStrokeBorder(const FLOAT_BBOX& box);
    // Point 2 of the construction hooks: FALSE here.
    virtual Boolean paintsFreehandStroke() const { return FALSE; }
    // The tip whose dabs a freehand stroke lays as it grows (null here: the
    // stroke is not painted as it grows).
    virtual GEOM_INTERP* viewLiveTip() const { return nullptr; }

protected:
    // The tip of the tool-paint record, when the record may lay the op's
    // stroke as it grows: a freehand stroke, a begun record, and no
    // consistent opacity below 1 (which composites against the tiles as they
    // were before the stroke, so the stroke is painted whole at the release).
    GEOM_INTERP* liveTipOf(const Rend_Params* record, GEOM_INTERP* tip) const;
    // ----- The duplicate of a concrete op OP (for the ops that copy
    // themselves whole): the copy a duplication pass already holds is
    // answered (*is_new FALSE); otherwise make() builds a new one, which
    // owns its links. Either way this op takes the raster manager and
    // fill(copy) copies the op into it. A new copy that could not be
    // completed goes again (outside a pass); *out stays untouched then.
    template <class OP, class MAKE, class FILL>
    void duplicateOp(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new, const char* location, MAKE make,
                     FILL fill);

    void setStrokeShapeLink(GEOM_COMP* shape) noexcept;
    void setBrushLink(GEOM_INTERP* brush) noexcept;
    // Link 4 := attenuator with its ownership mark (nothing deleted).
    void setAttenuatorLink(ATTENUATOR* attenuator, Boolean owned) noexcept;
    // TRUE while link 4 holds an owned attenuator that was detached when
    // linked and that no write of the op has given an entity since; reads
    // the slot's bookkeeping only, so it is safe while the file unloads.
    Boolean holdsUnfiledAttenuator() const noexcept;

private:
    void initMembers(Boolean replay_commit, Boolean shared_fill, Boolean one_flag_form);
    // Deletes link 4 when the op owns it and clears the link.
    void dropAttenuator() noexcept;
    // The fast-mode brush copy goes (alphas released).
    void freeFastBrush() noexcept;
    // Body 48 and 192 from the session's region layer and tool settings.
    void noteToolSettings();
    // Link 4 := the session's current texture (borrowed), then its begin
    // hook; an attenuator the op owned goes.
    void takeSessionTexture();
    // The cleanup of a failed perform (on a level of its own).
    void failPerform();
    // The MASK of link 4, or null.
    MASK* viewMaskAttenuator() const noexcept;
    // The raster manager of the op's picture (null without one).
    OP_RASTER_MGR* pictureRasterMgr() const noexcept;
    // The dabs of the live tip after the last one laid, painted.
    void paintNewDabs(GEOM_INTERP* tip);

    std::int16_t default_brush_[3] = {4, 0, 2};
    std::int16_t user_brush_[3] = {4, 0, 2};
    float default_opacity_ = 1.0f;
    float user_opacity_ = 1.0f;
    std::int32_t default_spacing_ = 25;
    std::int32_t user_spacing_ = 25;
    Boolean replay_commit_ = FALSE;
    Boolean texture_flag_ = FALSE;
    Boolean texture_kept_ = FALSE;
    char medium_transfer_ = 0;
    Boolean attenuator_flag_ = FALSE;
    Boolean preset_flag_ = FALSE;
    OP_RASTER_MGR* raster_mgr_ = nullptr;  // not owned
    Boolean shared_fill_ = FALSE;
    std::int32_t stroke_border_ = 0;
    FLOAT_BBOX stroke_box_;  // empty (0, 0, -1, -1)
    Boolean attenuator_owned_ = FALSE;
    Boolean attenuator_unfiled_ = FALSE;  // owned and detached when linked
    GEOM_INTERP* fast_brush_ = nullptr;  // owned while a fast-mode gesture runs
    std::int64_t laid_dabs_ = 0;  // the ordinal of the last dab laid while the stroke grew
};

template <class OP, class MAKE, class FILL>
void GRAPHIST_GI_OP::duplicateOp(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new, const char* location, MAKE make,
                                 FILL fill) {
    ENGINE_ROUTINE;
    if (is_new) *is_new = FALSE;
    Boolean made = FALSE;
    OP* copy = _duplicateWith<OP>(mgr, &made, location, make);
    if (!copy) return;
    if (made) copy->setLinksOwned(TRUE);
    setOpRasterMgr(mgr);
    fill(copy, made);
    if (statusFailed()) {
        if (made && !ENTITY_TABLE::viewCurrent()) {
            ENGINE_ROUTINE;
            openLevel();
            delete copy;
        }
        return;
    }
    if (out) *out = copy;
    if (is_new) *is_new = made;
}
