// ERASE_OP (class id 19, body 208, links 24, kind 1): takes edits back under
// a brush stroke or inside a shape. It paints, through its interpreter and
// opacity, the pixels an earlier version of the picture's own store held at
// the same place, or, in its third mode, the background colour. The Erase
// tool's and the Erase command's operation.
//
// Body: GRAPHIST_GI_OP's 204 bytes, then 204 erase to the original (u8: the
// state the partial replay prepared; 0 in a new op: the unmodified pages)
// and 205 erase to the background colour (u8, overrides 204; 0 in a new op).
// Link 5: the colour painted when erasing to the background colour: the
// session's background colour of the moment, lent from acquireData to
// releaseData (an interactive stroke) or for one perform and its recording
// (null otherwise); a
// copy made while one is lent (the controller's recorded copy, and a loaded
// op that stored one) keeps a colour of its own and paints that.
//
//  1. The restore source (owned, not stored) reads the op's picture's
//     active store (the fast-mode store when there is one) through a page
//     version: 0 the unmodified pages, 3 the marked pages, 4 the built pages.
//     replayOn reads 3 with body 204 set, else 0; performOn and an
//     interactive stroke (acquireData) read 4 with body 204 set, else 0.
//  2. _perform: with body 205 the background colour of the moment is
//     rendered at the op's opacity; otherwise the restore source is rendered
//     through the region mask with the stroke's coverage and opacity over
//     the current pixels. The mask-out argument is body 48, turned around
//     when the op belongs to an RTOP (or, without a parent, when the
//     picture's own selection holds no lens; the session's object
//     clipboard plays no part).
//  3. An interactive freehand stroke is painted once, whole, when it ends
//     (never dab by dab while it is drawn), so that it equals its replay.
//  4. The picture's partial replay (the Original option) ends when the tool
//     is left or the region layer refreshed.
//  5. The colour lent for a stroke stays until releaseData, and the colour
//     lent for a perform (the Erase command) until the controller has
//     recorded the op, so that either recorded copy owns a duplicate of the
//     background colour it painted.
//
// Failures: 1 "The process has run out of virtual memory" at
// "ERASE_OP::ERASE_OP()" (no restore source: the op then paints nothing) and
// at "ERASE_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )"; the picture's
// failures pass through.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/model/ops/graphist_gi_op.h"

class COLOR;
class SOURCE_RASTER;

class ERASE_OP : public GRAPHIST_GI_OP {
public:
    static constexpr Otype CLASS_ID = 19;
    static constexpr std::uint32_t BODY_SIZE = 208;
    static constexpr std::uint32_t LINK_SIZE = 24;
    static constexpr std::int16_t KIND = 1;
    static constexpr std::size_t TO_ORIGINAL_OFFSET = 204;
    static constexpr std::size_t TO_BACKGROUND_OFFSET = 205;
    static constexpr int COLOR_LINK = 5;

    explicit ERASE_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    ~ERASE_OP() override;

    std::int16_t viewKind() const override { return KIND; }
    std::uint8_t viewEraseToOriginal() const noexcept { return viewBody()[TO_ORIGINAL_OFFSET]; }
    std::uint8_t viewEraseToBackground() const noexcept { return viewBody()[TO_BACKGROUND_OFFSET]; }
    void setEraseToOriginal(std::uint8_t on) noexcept { viewBody()[TO_ORIGINAL_OFFSET] = on; }
    void setEraseToBackground(std::uint8_t on) noexcept { viewBody()[TO_BACKGROUND_OFFSET] = on; }
    COLOR* viewEraseColor() const noexcept;
    // Link 3 and the opacity, for the option pane.
    void viewEraseParams(GEOM_INTERP** interp, float* opacity) const;
    // The restore source's page version: 4 with body 204 set, else 0.
    void updateRestoreMode() noexcept;
    // The restore source's page version (-1 without a restore source).
    std::int32_t viewRestoreMode() const noexcept;

    void refreshRegionLayer() override;
    void releaseTool() override;
    void acquireData() override;
    // Protocol 3: TRUE (no live tip, so the stroke is painted whole at the
    // release, as GRAPHIST_GI_OP paints every other shape).
    Boolean paintsFreehandStroke() const override { return TRUE; }
    // Protocol 5: the colour lent is kept past the perform.
    void performOn(BRED* bred) override;
    // After a recorded perform: GRAPHIST_GI_OP's, then the colour the
    // perform lent let go.
    void releaseMaskAttenuator() override;
    void replayOn(PICTURE* picture) override;
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override;
    // The colour (copied into the other's, or a duplicate linked), bodies
    // 204 and 205 and the page version (an erase op only), then
    // GRAPHIST_GI_OP's copy.
    void copyTo(BRED_OP* other) override;
    // Bodies 204 and 205 equal and GRAPHIST_GI_OP's test.
    Boolean isEquivalent(const BRED_OP* other) override;
    // Link 5 := the session's background colour (lent), unless the op holds
    // a colour of its own.
    void _acqData() override;
    // A lent colour let go (nothing deleted).
    void _releaseData() override;
    void _perform() override;

private:
    void setRestoreMode(std::int32_t mode) noexcept;
    void endPartialReplay();
    std::unique_ptr<SOURCE_RASTER> restore_;
    bool colour_lent_ = false;  // link 5 holds the session's colour
    bool colour_made_ = false;  // link 5 holds a duplicate copyTo made
    bool hold_colour_ = false;  // a perform under way keeps the lent colour
};

// Registers ERASE_OP's load constructor and the session's "EraseOp".
void registerEraseOpClass();
