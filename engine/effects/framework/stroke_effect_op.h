// STROKE_EFFECT_OP (class id 222, body 204, links 24, kind 56): painting
// with an effect. The operation carries another operation (an effect
// operation, or the smudge or water operation of painting) and applies it
// along a brush stroke, dab by dab or once over the union of the dabs. The
// session keeps three of them, one for each of the Effect Brush
// ("StrokeEffectOp"), the water brush ("StrokeEffectOp2") and the smudge
// brush ("StrokeEffectOp3"); the tool manager sets what each carries.
//
// Layout: GRAPHIST_GI_OP's body (40 the owning mark, 45 and 46 handed to
// the picture, 48 the region flag, 192 the single-channel pixel type, 196
// the opacity) and links (2 the stroke shape, 3 the interpreter, 4 the
// attenuator), plus link 5 (offset 20): the carried operation, or none. It
// is not an effect operation (isEffectOp FALSE) though its sizes are
// EFFECT_OP's.
//
// Protocol:
//  1. New or loaded, the default and user spacing are 100 and the first
//     value of the default and user brush triples is 9. A new operation
//     carries nothing.
//  2. setEffectOp(op, keep) links op (what was carried before is not
//     deleted, unless this operation made it itself by a copy, rule 7);
//     keep FALSE hands op the user brush, opacity and spacing.
//  3. The user values answer the carried operation's, or this operation's
//     own while it carries nothing; setting them stores them here and
//     passes them on. The default values answer the carried operation's,
//     this operation's own without one.
//  4. The preparation step (before every perform and gesture) hands the
//     carried operation the user brush, opacity and spacing. The pass
//     opacity is the stored opacity times the carried operation's own
//     (1.0 for one without a stored opacity); the stored opacity is never
//     changed by it, so every replay applies the same product.
//  5. _perform: nothing without a carried operation, a picture, an
//     interpreter, at pass opacity 0.0 or over an empty shape box. The
//     interpreter lays one dab per call (its per-dab flag is set; the end
//     of the dabs clears it, a stroke that laid none leaves it as it was)
//     when the carried kind is 52 (water) or 31 (smudge), when the carried
//     operation is area-wide, or when the brush's width times height,
//     truncated, is above 16384; then PICTURE::strokeEffect applies the
//     carried operation's effect at the pass opacity. A carried operation
//     that is not an effect operation (a kind-only stand-in) paints
//     nothing.
//  6. replayOn: the carried operation's stroke-begin hook, the framework's
//     replay, its stroke-end hook; the first failure stops. The gesture's
//     construction begin and end are wrapped the same way (a failed
//     gesture still ends the carried stroke).
//  7. copyTo: the framework copy, then the carried operation copies itself
//     into the target's carried operation, or, when the target carries
//     none, a duplicate of it becomes the target's (deleted again on
//     failure). duplicate: the graph-copy protocol, a new copy owning its
//     links (owning mark set), then copyTo. The destructor deletes the
//     carried operation when the owning mark is set (a file unloading the
//     operation keeps its links) or when the operation made it by a copy.
//
// Failures: allocation in duplicate, 1 "The process has run out of virtual
// memory" at "STROKE_EFFECT_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )"
// (the half-made copy deleted); any failure of the carried operation's hooks
// or of PICTURE::strokeEffect stops the operation with that failure.
#pragma once

#include <cstdint>

#include "engine/model/ops/graphist_gi_op.h"

class EFFECT_OP;

class STROKE_EFFECT_OP : public GRAPHIST_GI_OP {
public:
    static constexpr Otype CLASS_ID = 222;
    static constexpr std::uint32_t BODY_SIZE = 204;
    static constexpr std::uint32_t LINK_SIZE = 24;
    static constexpr std::int16_t KIND = 56;
    static constexpr int CARRIED_LINK = 5;
    static constexpr std::size_t VALUE_1_OFFSET = 46;
    static constexpr std::size_t VALUE_2_OFFSET = 45;
    static constexpr std::int32_t DEFAULT_SPACING = 100;
    static constexpr std::int16_t DEFAULT_BRUSH_FIRST = 9;
    // The largest brush area still applied over the union of the dabs.
    static constexpr float UNION_AREA_LIMIT = 16384.0f;
    // The kinds always applied dab by dab.
    static constexpr std::int16_t WATER_KIND = 52;
    static constexpr std::int16_t SMUDGE_KIND = 31;
    static constexpr const char* DUPLICATE_LOCATION = "STROKE_EFFECT_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";

    explicit STROKE_EFFECT_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    ~STROKE_EFFECT_OP() override;

    // The stored opacity times the carried operation's (rule 4).
    float viewPassOpacity() const noexcept;
    // Whether the brush area or the carried operation asks for one
    // application per dab (rule 5); FALSE without a carried operation.
    Boolean appliesPerDab();

    // ----- BRED_OP slots
    std::int16_t viewKind() const override { return KIND; }
    // The carried operation's name (empty without one).
    const char* viewOpName() const override;
    Boolean isEffectOp() override { return FALSE; }
    // The carried operation's answer, FALSE without one.
    Boolean needsWholeArea() override;
    BRED_OP* viewEffectOp() override;
    void setEffectOp(BRED_OP* op, Boolean keep) override;
    void replayOn(PICTURE* picture) override;
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override;
    void viewDefaultBrush(std::int16_t* a, std::int16_t* b, std::int16_t* c) override;
    void viewDefaultOpacity(float* out) override;
    void viewDefaultSpacing(std::int32_t* out) override;
    void viewUserBrush(std::int16_t* a, std::int16_t* b, std::int16_t* c) override;
    void viewUserOpacity(float* out) override;
    void viewUserSpacing(std::int32_t* out) override;
    void setUserBrush(std::int16_t a, std::int16_t b, std::int16_t c) override;
    void setUserOpacity(float opacity) override;
    void setUserSpacing(std::int32_t spacing) override;
    void copyTo(BRED_OP* other) override;
    Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) override;

    // ----- The stroke
    // A freehand stroke too is painted whole at its release, as its
    // recorded copy replays it (the carried operation's dabs in order).
    Boolean paintsFreehandStroke() const override { return TRUE; }
    void noteConstructionBegin(const LONG_POINT& position, GEOM_COMP** shape_ptr) override;
    void noteConstructionEnd() override;
    void noteConstructionFailure() override;

    // ----- GRAPHIST_GI_OP hooks
    // The preparation step (rule 4).
    void _acqData() override;
    void _perform() override;

private:
    void setCarriedLink(BRED_OP* op) noexcept { setLinkAt(CARRIED_LINK, op); }
    // The carried operation's stroke hooks (effect operations only).
    void beginCarriedStroke();
    void endCarriedStroke();
    // Deletes the carried operation when this operation owns it.
    void dropOwnedCarried() noexcept;

    // The carried operation was made by this operation's copy (rule 7).
    Boolean carried_made_ = FALSE;
};

// Registers the class and the session's three getters.
void registerStrokeEffectOpClass();
