// The fill operations over GRAPHIST_GI_OP, in their stored layouts: the
// paint op and the pattern fill.
//
// PAINT_OP (class id 20, body 204, links 28, kind 39): GRAPHIST_GI_OP's body
// and links, then link 5 the fill source (a COLOR) and link 6 the effect. A
// new op has neither and opacity 1.0. A recorded copy (links-owned flag,
// body 40) owns both and deletes them with itself; a live op borrows them.
// Body fields it reads: 45 the combine mode, 46 the fill condition, 47 the
// replace-what mask, 48 the mask-out flag, 56 the flags word (bit 1
// consistent opacity, bit 2 preserve transparency, bit 3 the fill colour
// replaced by the host's background colour), 188 the scatter percentage,
// 192 the tool option, 196 the opacity, 200 the build-up flag.
//
// It never touches pixels itself: it hands its settings to the picture.
//  1. _acqData (the start of a perform or of an interactive stroke): a
//     tool-paint record left from before is released first. A brush tip
//     (kind 801) or line brush (803) paints the session's foreground colour
//     of the moment (its shared colour, linked, not copied) at the tool
//     settings' opacity; a fill (800) or border (802) keeps the op's own
//     colour and opacity. Link 6 := the session's build-up effect when the
//     build-up flag is set, else none (a recorded copy keeps its own). A new
//     Rend_Params record is filled from the op and, when the session has a
//     current picture, handed to its beginToolPaint. Out of memory: 1 at
//     "PAINT_OP::_acqData( )", no record.
//  2. _perform: the busy indicator advances; an opacity of exactly 0 or no
//     interpreter paints nothing; a brush tip takes the scatter percentage;
//     with a record (interactive) the picture paints it (paintPrepared),
//     else (replay) the op's picture renders the interpreter's coverage of
//     the shape with the fill source, opacity, the three mode bytes, the
//     attenuator, the effect (the build-up flag's), consistent opacity and
//     preserve transparency.
//  3. _releaseData: the picture's endToolPaint for the record, the record
//     deleted whatever happened; a brush tip's scatter back to 0.
//  4. viewAlternateOp: the session's colour pick, so an Alt-press with the
//     Paint tool picks instead of painting.
//  5. A freehand stroke of a brush tip is painted while it grows, each
//     event's new dabs through the record, the rest at its release: the
//     pixels its replay gives (other freehand strokes: whole at the end).
// The border fill and its bevel and column kinds are in
// engine/paint/border_fill_op.h.
//
// PATTERN_OP (class id 132, body 212, links 32, kind 38): paints a pattern
// (a small store repeated over the plane) instead of a colour. PAINT_OP's
// body, then 204 the tile method (0 the pattern alone, 1 two copies one
// above the other, 2 two side by side, 3 two by two; any other value as 0;
// new 0) and 208 the compression level of its pattern copy (0..3 JPEG, -1
// raw; new 0, -1 for an op read from a file of schema version below 2.4);
// link 7 its own copy of the pattern, a COMPRESSED_RASTER (class 320), owned
// and stored with the op so that a replay needs no library.
//  1. ChangePattern (P) and, while the acquire flag is set (a new op), each
//     interactive perform (_acqData) replace the copy by a one-tile copy of
//     P's box, or of the session's source pixel store for a null P; without
//     a source store the op keeps its copy.
//  2. The tiled pattern (viewTiledPattern) is made on first use from the
//     pattern (a pattern lent with setPatternStore, else the copy) by the
//     tile method's repeat (VL_UTILITIES) and kept; any change of the
//     pattern or the tile method drops it, and the next use makes it again.
//  3. _perform renders the interpreter's coverage of the shape through a
//     TILED_SOURCE_RASTER over the tiled pattern (its pixel (X, Y) at (X +
//     W c, Y + H r) for every whole c and r) with the paint settings, the
//     packed colour word and the fill source as the second source. No
//     pattern at all: -32600 "No pattern" at "PATTERN_OP::_perform( )",
//     nothing painted; an opacity of 0 paints nothing.
//  4. duplicate and copyTo: PAINT_OP's copy, the tile method and a
//     duplicate of the copy (a lent pattern is not copied; the compression
//     level is not copied). Pattern ops are equivalent whatever their
//     patterns.
//
// Failures: 1 "The process has run out of virtual memory" at the duplicate
// locations "<OP>::duplicate( OP_RASTER_MGR *, BRED_OP ** )"; the stores'
// and the picture's failures stay on the status stack.
#pragma once

#include <array>
#include <cstdint>

#include "engine/foundation/core/bbox.h"
#include "engine/model/ops/color_fill.h"
#include "engine/model/ops/graphist_gi_op.h"
#include "engine/model/ops/pattern_fill.h"
#include "engine/model/ops/pattern_remap.h"

class COLOR;
class EFFECT;
struct Rend_Params;
class GEOM_COMP;
class PIX_STORE;
class SHAPE_LIST;

class PAINT_OP : public GRAPHIST_GI_OP, public COLOR_FILL {
public:
    static constexpr Otype CLASS_ID = 20;
    static constexpr std::uint32_t BODY_SIZE = 204;
    static constexpr std::uint32_t LINK_SIZE = 28;
    static constexpr std::int16_t KIND = 39;
    static constexpr int SOURCE_LINK = 5;
    static constexpr int EFFECT_LINK = 6;
    static constexpr std::size_t SCATTER_OFFSET = 188;
    // Flags word bits.
    static constexpr std::int32_t FLAG_CONSISTENT_OPACITY = 2;
    static constexpr std::int32_t FLAG_PRESERVE_TRANSPARENCY = 4;
    static constexpr std::int32_t FLAG_HOST_BACKGROUND = 8;

    explicit PAINT_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    ~PAINT_OP() override;

    std::int16_t viewKind() const override { return KIND; }
    // An Alt-press picks a colour: the session's colour pick ("ColorPickOp",
    // one for the session), or this op when it cannot be made.
    BRED_OP* viewAlternateOp() override;
    // The fill source: with flags bit 3 and a host background colour, that
    // colour instead; a colour of another model than the one linked
    // replaces it; a linked colour takes the value; else a recorded copy
    // links a duplicate and a live op the colour itself.
    void setSource(COLOR* source);
    void setFillSource(COLOR* colour) override { setSource(colour); }
    COLOR* viewFillSource() const override { return viewSource(); }
    // Link 3, the opacity and link 5, not copied.
    void viewParams(GEOM_INTERP** interp, float* opacity, COLOR** source) const;
    // The same for the readers of every paint-class op (the graphic scripts).
    void viewPaintParams(GEOM_INTERP** brush, float* opacity, COLOR** colour) override {
        viewParams(brush, opacity, colour);
    }
    COLOR* viewSource() const noexcept;
    EFFECT* viewPaintEffect() const noexcept;
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override;
    void copyTo(BRED_OP* other) override;
    // Both without a fill source or with equal ones (model and value), equal
    // opacities, and GRAPHIST_GI_OP's test.
    Boolean isEquivalent(const BRED_OP* other) override;
    // Key frames: the fill colour interpolated between its versions in the
    // two files, then GRAPHIST_GI_OP's; TRUE when either changed.
    Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) override;
    // Body 188; handed to a brush tip at once when the op owns its links.
    virtual void setScatter(long percent);
    std::int32_t viewScatter() const noexcept { return viewBodyInt32(SCATTER_OFFSET); }
    Boolean viewPreserveTransparency() const noexcept {
        return viewFlagsWord() & FLAG_PRESERVE_TRANSPARENCY ? TRUE : FALSE;
    }
    // Protocol 5: a freehand stroke is painted by the gesture (while a
    // record is held); a brush tip lays it as it grows, through
    // GRAPHIST_GI_OP's live painting, unless an effect or a consistent
    // opacity below 1 (both read the tiles as they were before the stroke)
    // has it painted whole at its release.
    Boolean paintsFreehandStroke() const override;
    GEOM_INTERP* viewLiveTip() const override;
    // Protocol 1 to 3.
    void _acqData() override;
    void _perform() override;
    void _releaseData() override;
    // The tool-paint record between _acqData and _releaseData (null: none).
    Rend_Params* viewPaintRecord() const noexcept { return record_; }
    // The copy step of duplicate: the fill source (the host's background
    // colour with flags bit 3), the effect, then GRAPHIST_GI_OP's.
    void _copyTo(PAINT_OP* other);

protected:
    // The first half of _releaseData: the picture's endToolPaint for the
    // record when it was begun, then the record deleted (a brush tip's
    // scatter left as it is).
    void endPaintRecord();
    // The fill colour as pixels through the shape (the border fill's bands).
    void paintColourThroughShape();
    // Paints the box's pixels (RGBA8 rows, the interpreter's box of the
    // shape cut to the display) through the shape at the op's opacity.
    void paintPixels(PICTURE* picture, const BBOX& box, std::uint8_t* pixels);
    // The interpreter's box of the shape cut to the picture's display
    // store; empty when there is nothing to paint.
    BBOX paintBox(PICTURE* picture);

private:
    void initNew();
    // The host's background colour when flags bit 3 asks for it (null: none).
    COLOR* hostBackground() const;
    Rend_Params* record_ = nullptr;  // owned
    PICTURE* record_picture_ = nullptr;  // the picture the record was begun on
};

inline constexpr Status_Code PATTERN_OP_NO_PATTERN = -32600;

class PATTERN_OP : public PAINT_OP, public PATTERN_FILL, public PATTERN_REMAP {
public:
    static constexpr Otype CLASS_ID = 132;
    static constexpr std::uint32_t BODY_SIZE = 212;
    static constexpr std::uint32_t LINK_SIZE = 32;
    static constexpr std::int16_t KIND = 38;
    static constexpr std::size_t TILE_METHOD_OFFSET = 204;
    static constexpr std::size_t COMPRESSION_OFFSET = 208;
    static constexpr int PATTERN_LINK = 7;

    explicit PATTERN_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    ~PATTERN_OP() override;

    std::int16_t viewKind() const override { return KIND; }
    std::int32_t viewTileMethod() const noexcept { return viewBodyInt32(TILE_METHOD_OFFSET); }
    // No check; the tiled pattern is made again at its next use.
    void setTileMethod(std::int32_t method) override;
    std::int32_t viewCompressionLevel() const noexcept { return viewBodyInt32(COMPRESSION_OFFSET); }
    Boolean viewAcquireFlag() const noexcept { return acquire_; }
    void setAcquireFlag(Boolean on) override { acquire_ = on; }
    void setPatternStore(PIX_STORE* store) override;
    void setFillSource(COLOR* colour) override { setSource(colour); }
    // The op's own copy (link 7), or null.
    PIX_STORE* viewPatternCopy() const noexcept;
    // The pattern painted: the lent one, else the op's own copy.
    PIX_STORE* viewPattern() const noexcept;
    // Protocol 1 (null: the session's source pixel store).
    void ChangePattern(PIX_STORE* pattern);
    // Protocol 2; null without a pattern.
    PIX_STORE* viewTiledPattern();
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override;
    void copyTo(BRED_OP* other) override;
    Boolean isEquivalent(const BRED_OP* other) override;
    void _perform() override;
    // Protocol 1's acquisition; no tool-paint record (the op renders itself).
    void _acqData() override;
    void _releaseData() override {}
    // ----- The full-resolution op of a low-resolution pattern op: a
    // recorded copy on mgr whose own pattern copy is a copy of `filled`
    // (repeated from the picture's origin as any pattern), at the opacity,
    // with duplicates of the colour, shape and brush; it no longer takes the
    // session's pattern.
    void remap(OP_RASTER_MGR* mgr, float opacity, PIX_STORE* filled, COLOR* colour, GEOM_COMP* shape,
               GEOM_INTERP* brush) override;

private:
    // The copy of link 7 := a one-tile COMPRESSED_RASTER copy of source's
    // box at the op's compression level (null source: none); the old copy
    // and the tiled pattern go.
    void copyPattern(PIX_STORE* source, const char* location);
    void dropTiled() noexcept;
    void dropCopy() noexcept;

    Boolean acquire_ = TRUE;
    PIX_STORE* lent_ = nullptr;  // borrowed
    PIX_STORE* tiled_ = nullptr;  // the copy or the lent pattern itself, or a scratch store of ours
    Boolean tiled_owned_ = FALSE;
};

// Registers the load constructors of the paint and pattern operations.
void registerPaintOpClasses();
