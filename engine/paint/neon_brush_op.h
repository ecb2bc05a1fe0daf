// NEON_BRUSH_OP (class id 217, body 212, links 36, kind 54): the Neon Brush
// tool's operation. A stroke is painted twice along the same shape: first a
// wide soft glow brush in the glow colour, then a narrower tube brush in the
// tube colour on top, both at the op's opacity.
//
// Body: GRAPHIST_GI_OP's 204 bytes, then six bytes (two of padding): 204 the
// glow brush's size index (0..11), 205 its tip shape (0..2), 206 its
// softness row (0..4); 207, 208, 209 the same for the tube brush. The brush
// of a triple is the brush box's cell [tip shape][softness row][size index].
// A new op: glow 11, 0, 4 (round, size 54, softness 1.0 in the default
// library), tube 5, 0, 2 (round, size 13, softness 0.5), opacity 0.25; its
// tool members: default and user brush 5, 0, 2, opacity 0.25, spacing 25.
//
// Links: GRAPHIST_GI_OP's five, then 5 the glow brush, 6 the tube brush (brush
// tips), 7 the glow colour, 8 the tube colour (COLORs). Link 3 holds the
// session's line brush while a stroke is acquired, so that the framework
// finds an interpreter; painting uses links 5 and 6 only. A recorded copy
// (links-owned flag, body 40) owns both brushes and both colours; a live op
// borrows the brush box's tips and the session's two colours.
//
//  1. Overlap o = 100 - the tool settings' spacing percentage; each brush
//     gets it (setOverlap).
//  2. Fast mode: with the picture's fast-mode factor r (0 counts as 1) of 2
//     or more a pass paints with a scaled brush: a duplicate of the pass's
//     brush reduced by r (alphas computed, overlap o, fade, the op's shape).
//     The op keeps at most one: a new one first lets the previous one go
//     (alphas released, deleted); links 5 and 6 are never deleted here.
//  3. _acqData (a stroke or perform starts): tube colour := the session's
//     foreground colour, glow colour := its background colour (a recorded
//     copy takes their values into its own), opacity := the tool settings'
//     opacity; a missing brush is taken from the brush box at its indices
//     (alphaUsers 1); both brushes get o, the fade of the box's selected tip
//     (else their own) and the shape; a tool-paint record of the glow pass
//     (the scaled glow brush when the current picture is in fast mode at a
//     factor other than 1) is handed to the current picture.
//  4. _perform, the glow pass: with a record the picture paints it; else the
//     op's picture renders the glow brush (scaled when r >= 2) with the glow
//     colour at the op's opacity, consistent opacity on.
//  5. _releaseData, the tube pass: the record's tool painting ended and the
//     record deleted; then, with both brushes and a shape, the op's picture
//     (the current one when the op has none) renders the tube brush (scaled
//     when r >= 2) with the tube colour the same way; the scaled brush goes.
//  6. replayOn: both brushes get the shape, GRAPHIST_GI_OP's replay (the glow
//     pass), then the tube pass over the same picture (not the current one:
//     a replay of a picture that is not current paints its tube too).
//  7. A freehand stroke's glow is painted while it grows: every event paints
//     the glow dabs its samples added (the walk goes on from the last dab
//     laid), the release those that remain, so that each glow dab is laid
//     once, as the replay lays it (with consistent opacity below 1 the glow
//     is painted whole at the release instead); the tube follows at the
//     release. Other shapes paint the glow whole at the end.
//
// Failures: without a glow or a tube brush, message 4030 ("Brush\nInvalid
// Brush...") is shown and the silent status 10000 reported (empty message)
// at "NEON_BRUSH_OP::NEON_BRUSH_OP()" (a loaded op: it is not usable),
// "NEON_BRUSH_OP::_acqData( )" or "NEON_BRUSH_OP::_perform(  )"; 1 "The
// process has run out of virtual memory" at "NEON_BRUSH_OP::_acqData( )" (no
// record) and at "NEON_BRUSH_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )".
#pragma once

#include <cstdint>

#include "engine/model/ops/graphist_gi_op.h"

class COLOR;
class GEOM_INTERP;
struct Rend_Params;

class NEON_BRUSH_OP : public GRAPHIST_GI_OP {
public:
    static constexpr Otype CLASS_ID = 217;
    static constexpr std::uint32_t BODY_SIZE = 212;
    static constexpr std::uint32_t LINK_SIZE = 36;
    static constexpr std::int16_t KIND = 54;
    static constexpr std::size_t GLOW_INDICES_OFFSET = 204;
    static constexpr std::size_t TUBE_INDICES_OFFSET = 207;
    static constexpr int GLOW_BRUSH_LINK = 5;
    static constexpr int TUBE_BRUSH_LINK = 6;
    static constexpr int GLOW_COLOR_LINK = 7;
    static constexpr int TUBE_COLOR_LINK = 8;

    explicit NEON_BRUSH_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    // A recorded copy deletes its brushes and colours; the four links are
    // cleared either way.
    ~NEON_BRUSH_OP() override;

    std::int16_t viewKind() const override { return KIND; }
    GEOM_INTERP* viewGlowBrush() const noexcept;
    GEOM_INTERP* viewTubeBrush() const noexcept;
    COLOR* viewGlowColor() const noexcept;
    COLOR* viewTubeColor() const noexcept;
    // The scaled brush of the pass under way (null: none).
    GEOM_INTERP* viewScaledBrush() const noexcept { return scaled_; }
    // When the triple differs from the stored one: stored, and the brush
    // relinked: a recorded copy gets a duplicate of the brush box's tip with
    // the old brush's fade (the old one deleted), a live op the tip itself.
    // A duplicate no write has given an entity goes with the op when its
    // file unloads it (a picture closed unsaved).
    void setGlowBrush(std::uint8_t index, std::uint8_t shape, std::uint8_t row);
    void setTubeBrush(std::uint8_t index, std::uint8_t shape, std::uint8_t row);
    // Body 196 := opacity (clamped as setOpacity); each brush's overlap.
    void setOpacityAndSpacing(float opacity, long overlap);
    // The tube colour (tube TRUE) or the glow colour takes the value.
    void setNeonColor(COLOR* colour, Boolean tube);
    // The opacity, the glow brush's spacing fraction (0.25 without one), the
    // six index bytes and the two colours (not copied); each when given.
    void viewNeonParams(float* opacity, float* spacing, std::uint8_t* indices, COLOR** glow, COLOR** tube) const;

    // A stroke starts: shape, line brush, mask-out flag, tool option and
    // texture from the session, the tool members from the tool settings,
    // then _acqData. A failure clears the shape and body 48 and releases.
    void acquireData() override;
    void replayOn(PICTURE* picture) override;
    // The union of the glow and tube brushes' op boxes of the shape.
    void viewRenderedBBox(BBOX& box, std::int16_t* border, std::int32_t* a, std::int32_t* b) override;
    using GRAPHIST_GI_OP::scale;
    void scale(float sx, float sy, const FLOAT_POINT& anchor) override;
    void scale(float sx, float sy, const LONG_POINT& anchor) override;
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override;
    // Colours and brushes copied into the other's (a duplicate linked where
    // it has none), GRAPHIST_GI_OP's copy, then the six index bytes; the
    // duplicates made go again after a failure.
    void copyTo(BRED_OP* other) override;
    // Another neon op with pairwise equivalent (or pairwise absent) colours
    // and brushes, the same six index bytes, and GRAPHIST_GI_OP's test.
    Boolean isEquivalent(const BRED_OP* other) override;
    Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) override;
    // Protocol 7, through GRAPHIST_GI_OP's live painting: the record's glow
    // tip is the live tip.
    Boolean paintsFreehandStroke() const override;
    GEOM_INTERP* viewLiveTip() const override;
    // Protocol 3 to 5.
    void _acqData() override;
    void _perform() override;
    void _releaseData() override;
    // The tool-paint record between _acqData and _releaseData (null: none).
    Rend_Params* viewPaintRecord() const noexcept { return record_; }

private:
    void initNew();
    void setBrushAt(int link, std::size_t offset, std::uint8_t index, std::uint8_t shape, std::uint8_t row);
    // The session's colour as link's: linked (a live op) or its value taken
    // into the op's own (a recorded copy).
    void takeColour(int link, COLOR* colour);
    // The scaled brush of brush (protocol 2), fade given; the previous one
    // goes first. Null after a failure.
    GEOM_INTERP* makeScaledBrush(GEOM_INTERP* brush, std::int16_t fade, std::int32_t factor);
    void freeScaledBrush() noexcept;
    // The picture's fast-mode factor (0 counts as 1; 1 without a picture).
    static std::int32_t factorOf(PICTURE* picture);
    // Message 4030 and the silent status at the location.
    static void reportInvalidBrush(const char* location);
    // One pass of brush (scaled when the factor asks) with the colour on
    // the picture.
    void renderPass(PICTURE* picture, GEOM_INTERP* brush, COLOR* colour);

    Rend_Params* record_ = nullptr;  // owned
    PICTURE* record_picture_ = nullptr;
    GEOM_INTERP* scaled_ = nullptr;  // owned while a pass uses it
    // A recorded copy's brush set since its last write: no file holds it
    // yet, so an unload leaves it to the op (glow, tube).
    bool brush_unfiled_[2] = {false, false};
};

// Registers NEON_BRUSH_OP's load constructor and the session's "NeonBrushOp".
void registerNeonBrushOpClass();
