// Posterize: every colour component of the pixels reduced to a few evenly
// spaced levels, in a colour model the user chooses (RGB, CMYK or HSV) with
// a level count for each of its three first components.
//
// POSTERIZE_EFFECT (class id 56, body 28, links 4), a point effect
// (engine/effects/framework/point_effect.h). Body (offsets in the body,
// little-endian):
//   0   the effect word
//   4   float  the point effect's float (1.0 new; compared and copied only)
//   8   int32  the point effect's word (0 new; compared and copied only)
//   12  int32  colour model, a pixel-type code: 1 RGB (ARGB), 12 CMYK (alpha
//              plus CMYK), 14 HSV (alpha plus HSV); 1 new
//   16, 20, 24  int32  the level counts of components 1, 2, 3 (R, G, B; C,
//              M, Y; H, S, V); 4 each new
// Only the first three components are posterized; K passes through.
//
// Levels (built by initEffect from the effect's own parameters and kept
// with the effect: two posterize effects never share them; a worker's copy
// of a tile-parallel pass reads the tables of the effect it was copied
// from, read-only). A level table of n entries over a range r: step s = (r
// - 1) / (n - 1) as a float, entry 0 = 0 and entry k the running sum of k
// steps (in double), truncated (n = 1: the single entry 0). RGB and CMYK: n
// entries over 256, input step 256 / n. HSV: n + 1 entries, the hue over
// 360 with entry n 360, saturation and value over 101 with entry n 100;
// input steps 360 / n, 100 / n, 100 / n. A component value v becomes
// table[trunc(v / input step)]; in HSV the hue byte is taken as v x 360 /
// 255 degrees, saturation and value as v x 100 / 255 percent, and the level
// goes back as level x 255 / 360 and level x 255 / 100 (integers,
// truncated). A stored count below 1 acts as 1, one above MAX_LEVELS as
// MAX_LEVELS (a file's value that would ask for a table of any size).
//
// One pixel of the model's type with alpha a (the block branch of the vector
// road and the whole-area road): components 1 to 3 posterized; in HSV the
// pixel is then made ARGB (the engine's HSV to RGB conversion, the alpha
// kept); when a is not 255 every colour byte (K too) becomes trunc(c x a x
// 0.003921569), 0.003921569 the float nearest 1/255; channels 1 to 3 are
// held to a.
//
// The vector road (_applyEffect): where a run converter leads from the scan
// vector's type to the model's (ARGB, alpha plus CMYK and alpha plus grey; a
// grey without alpha is taken as opaque alpha plus grey), each pixel of
// alpha a other than 0 and 255 is un-premultiplied, every colour byte c
// becoming trunc(c x 255 / a), held to 255 (a byte above its alpha would
// index past the tables); the run is converted into the model as plain
// colours, each pixel is processed as above and the run stored into the edit
// vector as pixels of the model (ARGB for HSV). Otherwise each pixel's
// components in the model, as stored (premultiplied), are posterized and
// packed into the work type, nothing premultiplied or held; a type the
// engine has no reader of passes as it is.
//
// The whole-area road (_updatePixels), on the store's own ARGB, alpha plus
// CMYK or alpha plus grey pixels: every pixel of alpha a other than 0 and
// 255 is un-premultiplied with the quotient first, c x (255 / a) in double,
// truncated (held to 255), converted into the model as a plain colour,
// processed as above and converted back into the store's type with its
// alpha. The block is the pixel of the vector road's block branch,
// premultiplied once and with its alpha as it was (the store's type is
// written directly, not scaled a second time by the alpha). An ARGB store
// in RGB and a CMYK store in CMYK go through tables over (alpha, byte) per
// channel built with the levels. The other store types answer FALSE to
// performsWholeArea (the vector road); a pass that reaches this road anyway
// (the picture's own type asked as 0) gets a grey without alpha posterized
// as an opaque grey and any other type left as it is, never a cleared
// block.
//
// Key frames (interpolateObjects): when the effect's version in the second
// file is newer, the model becomes the first copy's and each level count
// trunc((second - first) x t + first + 0.5); TRUE. Otherwise nothing
// changes and FALSE.
//
// POSTERIZE_OP (class id 83, body 204, links 24, kind 9 "Posterize"): an
// effect op owning the effect, the standard perform through its shape;
// setColorLevels passes the four values to the effect (unchecked), and
// viewColorLevels answers the op's interpreter and the effect's values. The
// session's op of the Posterize command and of the posterize brush is the
// getter "PosterizeOp".
//
// Failures: -22501 "Color Model not set" for a model other than 1, 12 or 14,
// at "POSTERIZE_EFFECT::initEffect( PIX_STORE *, Otype )" (the point effect's
// preparation does not run) or at the location of viewColorLevels; 1 "The
// process has run out of virtual memory" at the initEffect location (the
// levels then left unbuilt), at "POSTERIZE_EFFECT::duplicate( EFFECT
// **dup_effect_ptr_ptr )", "POSTERIZE_OP::POSTERIZE_OP()" and
// "POSTERIZE_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )".
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/effects/framework/point_effect.h"
#include "engine/model/ops/effect_op.h"

class GEOM_INTERP;

inline constexpr Status_Code POSTERIZE_NO_MODEL = -22501;
inline constexpr const char* MSG_POSTERIZE_NO_MODEL = "Color Model not set";

class POSTERIZE_EFFECT : public POINT_EFFECT {
public:
    static constexpr Otype CLASS_ID = 56;
    static constexpr std::uint32_t BODY_SIZE = 28;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::size_t MODEL_OFFSET = 12;
    static constexpr std::size_t LEVELS_OFFSET = 16;
    static constexpr std::int32_t MODEL_RGB = 1;
    static constexpr std::int32_t MODEL_CMYK = 12;
    static constexpr std::int32_t MODEL_HSV = 14;
    static constexpr std::int32_t DEFAULT_LEVELS = 4;
    static constexpr std::int32_t MAX_LEVELS = 65536;

    // New (detached): float 1.0, word 0, RGB with 4, 4, 4 levels. Loaded:
    // the stored body.
    explicit POSTERIZE_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    ~POSTERIZE_EFFECT() override;

    // The four values stored without any check.
    void setColorLevels(std::int32_t model, std::int32_t levels_1, std::int32_t levels_2,
                        std::int32_t levels_3) noexcept;
    // The four values for a model of 1, 12 or 14; otherwise -22501 and
    // nothing written.
    void viewColorLevels(std::int32_t* model, std::int32_t* levels_1, std::int32_t* levels_2,
                         std::int32_t* levels_3);
    std::int32_t viewModel() const noexcept { return viewBodyInt32(MODEL_OFFSET); }
    // The stored count of component k (1..3).
    std::int32_t viewLevelCount(int k) const noexcept {
        return viewBodyInt32(LEVELS_OFFSET + 4 * static_cast<std::size_t>(k - 1));
    }

    // -22501 for a bad model; the point effect's preparation; the levels of
    // the effect's parameters (kept when they were built for the same
    // parameters before).
    void initEffect(PIX_STORE* store, Otype type) override;
    // A new posterize effect with this one's model, counts, float and word.
    void duplicate(EFFECT** copy) override;
    // TRUE for ARGB, alpha plus CMYK, alpha plus grey and 0 (the picture's
    // own type); FALSE for the others (the vector road).
    Boolean performsWholeArea(Otype type) override;
    // TRUE for another posterize effect with the same model, counts, float
    // and word.
    Boolean isEquivalent(const EFFECT* other) override;
    // Into another posterize effect: counts, model, float and word.
    void copyParametersTo(EFFECT* other) override;
    Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) override;
    // The base's working copy, reading this effect's levels.
    EFFECT* newWorkerCopy() override;
    void _applyEffect(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) override;
    void _updatePixels(std::uint8_t* src, std::uint8_t* dst, std::uint32_t row_bytes, BBOX box) override;

    // What the last successful initEffect built: the level table and the
    // input step of component k (1..3); empty and 0 before.
    std::vector<std::int32_t> viewLevelTable(int k) const;
    float viewInputStep(int k) const noexcept;
    // A byte of component k (1..3) in the model posterized (the value as
    // given: un-premultiplied on the block roads); v itself before the
    // levels are built.
    std::uint8_t posterizeByte(int k, std::uint8_t v) const noexcept;

private:
    struct LEVELS;
    // The levels of a model and three stored counts; null when memory runs
    // out.
    static LEVELS* buildLevels(std::int32_t model, const std::int32_t* counts);
    // count pixels of the model's type (alphas kept in byte 0) through the
    // per-pixel steps; they are of ARGB afterwards for HSV.
    void processPixels(std::uint8_t* pixels, std::int32_t count) const;
    // count pixels of a colour run type, un-premultiplied, made the model's
    // plain colours with their alphas in model.
    void toModel(Otype from, std::uint8_t* plain, std::uint8_t* model, std::int32_t count) const;

    std::shared_ptr<const LEVELS> levels_;
};

class POSTERIZE_OP : public EFFECT_OP_OF<POSTERIZE_OP, POSTERIZE_EFFECT> {
public:
    static constexpr Otype CLASS_ID = 83;
    static constexpr std::int16_t KIND = 9;
    static constexpr const char* NEW_LOCATION = "POSTERIZE_OP::POSTERIZE_OP()";
    static constexpr const char* DUPLICATE_LOCATION = "POSTERIZE_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";

    explicit POSTERIZE_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : EFFECT_OP_OF(ic) {}

    POSTERIZE_EFFECT* viewPosterizeEffect() const noexcept;
    // Into the effect, unchecked (nothing without an effect).
    void setColorLevels(std::int32_t model, std::int32_t levels_1, std::int32_t levels_2,
                        std::int32_t levels_3) noexcept;
    // The op's interpreter and the effect's four values (-22501 for a bad
    // model, the values then not written).
    void viewColorLevels(GEOM_INTERP** interp, std::int32_t* model, std::int32_t* levels_1, std::int32_t* levels_2,
                         std::int32_t* levels_3);
};

// Registers the load constructors of both classes, their catalogue pair and
// the session's Posterize op.
void registerPosterizeClasses();
