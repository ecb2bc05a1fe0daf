// TEXTURE_PAPER_OP (class id 232, body 216, links 36, kind 82): a PAINT_OP
// that lays its colour as if on embossed paper (the Highlighted Texture
// fill). The paper (link 4, a TEXTURE) is turned into a relief by the op's
// emboss effect, an optional background colour is laid first at its own
// opacity, and the fill colour is then painted through the relief, which
// serves as the op's attenuator, so that the paper's grain modulates it.
//
// Body: PAINT_OP's 204 bytes, then 204 background on (u8, padded to 4; 1
// new), 208 background opacity (f32 0..1; 0.25 new), 212 highlight
// intensity (f32 0..1; 1.0 new). The inherited opacity is 0.75 in a new op.
// An op stored without the last two fields is widened with 0.25 and 1.0.
// Links: PAINT_OP's, then link 7 the EMBOSS_EFFECT (new: angle 135, depth
// 3, intensity 300, mode 1) and link 8 the background colour (new: an
// RGB_COLOR, black). The op owns both whatever its links-owned flag says
// and deletes them with itself. The texture name (63 characters and a NUL,
// empty when new) is kept in memory only: copied and compared, never used
// for painting. A new op sets the texture flag of GRAPHIST_GI_OP.
//
// _perform:
//  1. Unless the op's picture is being built by importing an animation or
//     lens library: a progress sub-range opens; with a paper and an emboss
//     effect (0.5 reported) the paper makes its relief from a fresh copy of
//     its store (TEXTURE::applyEffect: the emboss at the highlight x 255,
//     trimmed by the emboss depth), and the paper's store link points at
//     the relief while the op paints.
//  2. With the background on and a background colour (0.55 reported): the
//     op's picture renders the interpreter's coverage of the shape with the
//     background colour at the background opacity, the op's mode bytes,
//     colour word 0, no second source, no attenuator, no effect, consistent
//     opacity, no preserve transparency; then the picture's active store is
//     soft-committed, so that the colour pass (whose consistent opacity reads
//     the tiles as they were before it) lies over the background instead of
//     replacing it; a fill's begun paint record (the perform's road, where a
//     picture on its own file takes no version there) composites against
//     the tiles as they are.
//  3. 1.0 reported; PAINT_OP's perform: the fill colour through the paper
//     (now the relief) at the op's opacity.
//  4. The session's cursors are refreshed and the paper's load ended, also
//     after a failure.
//  5. The relief made: the paper's store link points back at its own store
//     and the relief is let go, also after a failure.
//  6. Without a failure, the sub-range opened in step 1 ends.
//
// _releaseData ends the picture's tool painting for the record _acqData
// (PAINT_OP's) lent and deletes the record; unlike PAINT_OP it leaves a
// brush tip's scatter as it is.
//
// Failures: 1 "The process has run out of virtual memory" at
// "TEXTURE_PAPER_OP::TEXTURE_PAPER_OP()" (nothing of the two links kept)
// and "TEXTURE_PAPER_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )"; the
// relief's, the stores' and the picture's failures stay on the status stack.
#pragma once

#include <cstdint>

#include "engine/paint/paint_ops.h"

class EMBOSS_EFFECT;

class TEXTURE_PAPER_OP : public PAINT_OP {
public:
    static constexpr Otype CLASS_ID = 232;
    static constexpr std::uint32_t BODY_SIZE = 216;
    static constexpr std::uint32_t LINK_SIZE = 36;
    static constexpr std::int16_t KIND = 82;
    static constexpr std::size_t BACKGROUND_ON_OFFSET = 204;
    static constexpr std::size_t BACKGROUND_OPACITY_OFFSET = 208;
    static constexpr std::size_t HIGHLIGHT_OFFSET = 212;
    static constexpr int EMBOSS_LINK = 7;
    static constexpr int BACKGROUND_LINK = 8;
    static constexpr std::size_t TEXTURE_NAME_SIZE = 64;

    explicit TEXTURE_PAPER_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    ~TEXTURE_PAPER_OP() override;

    std::int16_t viewKind() const override { return KIND; }

    // The emboss effect's four parameters (nothing without the effect; the
    // outputs kept).
    void setEmboss(long angle, long depth, long intensity, long mode);
    void viewEmboss(long* angle, long* depth, long* intensity, long* mode) const;
    EMBOSS_EFFECT* viewEmbossEffect() const noexcept;
    // Body 204 := on; the colour's value copied into link 8 (a duplicate of
    // it when the op has none).
    void setBackground(Boolean on, COLOR* colour);
    // Body 204 and link 8 (not copied).
    void viewBackground(Boolean* on, COLOR** colour) const;
    // The same, and bodies 212 and 208.
    void viewBackgroundParams(Boolean* on, COLOR** colour, float* highlight, float* background_opacity) const;
    COLOR* viewBackgroundColor() const noexcept;
    void setBackgroundOpacity(float opacity) noexcept { setBodyFloat(BACKGROUND_OPACITY_OFFSET, opacity); }
    float viewBackgroundOpacity() const noexcept { return viewBodyFloat(BACKGROUND_OPACITY_OFFSET); }
    void setHighlight(float highlight) noexcept { setBodyFloat(HIGHLIGHT_OFFSET, highlight); }
    float viewHighlight() const noexcept { return viewBodyFloat(HIGHLIGHT_OFFSET); }
    // At most 63 characters are kept.
    void setTextureName(const char* name) noexcept;
    const char* viewTextureName() const noexcept { return texture_name_; }

    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override;
    // A texture paper only: the other's emboss takes this one's parameters,
    // its background colour becomes a duplicate of this one's (or none), the
    // three fields and the texture name are copied; then PAINT_OP's copy.
    void copyTo(BRED_OP* other) override;
    // Background colours equal (or both absent), the emboss parameters, the
    // three fields and the texture names equal, and PAINT_OP's test.
    Boolean isEquivalent(const BRED_OP* other) override;
    // With the background on, its colour between its versions; the emboss
    // effect's parameters; then PAINT_OP's. TRUE when anything changed.
    Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) override;
    void _perform() override;
    void _releaseData() override;

private:
    Boolean viewBackgroundOn() const noexcept { return viewBody()[BACKGROUND_ON_OFFSET] ? TRUE : FALSE; }
    char texture_name_[TEXTURE_NAME_SIZE] = {};
};

// Registers TEXTURE_PAPER_OP's load constructor and the session's
// "TexturePaperOp".
void registerTexturePaperOpClass();
