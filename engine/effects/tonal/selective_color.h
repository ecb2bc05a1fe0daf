// Selective colour correction: for chosen colour classes (reds, greens, ...,
// whites, greys, blacks or a colour of the user's own), move the cyan,
// magenta, yellow and black plates of the pixels that belong to the class.
//
// SCC_PARAMS, the record the Selective Color dialog exchanges with the
// operation, is the effect's body from offset 12 (1284 bytes, little-endian;
// offsets in the record; the in-memory struct has the same layout):
//   0   int16   count of corrections in use (0 new); read held to 0..40
//   2   2       not interpreted
//   4 + 32 i    correction i (i = 0..39):
//       0   int32    color2correct, the class (0 new): 0 reds, 1 greens,
//                    2 blues, 3 cyans, 4 magentas, 5 yellows, 6 whites,
//                    7 greys, 8 blacks, 9 custom
//       4   3 x float32  the custom colour's red, green, blue, 0..1 (0 new)
//       16  float32  copied with the three before it, otherwise unread
//       20  int16    tolerance in percent (100 new)
//       22  2        not interpreted
//       24  int32    plate2change (0 new): 0 cyan, 1 magenta, 2 yellow, 3 black
//       28  uint8    mode: 1 relative, anything else absolute (1 new)
//       29  1        not interpreted
//       30  int16    amount in percent (0 new)
// The bytes "not interpreted" are never copied or compared; the body keeps
// what it holds there. Every copy, comparison and check reads the count held
// to 0..40 (a larger stored count would run past the record; a copy writes
// the held count).
//
// SCC_EFFECT (class id 238, body 1296, links 4): a point effect
// (engine/effects/framework/point_effect.h) on both roads; body 4 and 8 are
// the point effect's float and word (1.0 and 0 new; compared and copied).
// A new effect holds the defaults (setToDefault); a loaded one its body.
// Every effect, new or loaded, owns a 65,536-byte percent table made by
// computePercentTable at construction: entry a x 256 + b = a x b / 255
// (truncated), constant.
//
// initEffect derives, after the point effect's initEffect and
// checkSCCParams (either failing stops it, the derived data unchanged):
//  - every class flag 0 and tolerance 0, every amount 0 and every mode 1;
//    the has-corrections flag := count > 0;
//  - for each used correction in order, class j and plate k: class 9 takes
//    the custom colour (each float x 255 truncated to a byte) into HSV
//    bytes (rgba8ToHsva8: hue x 255 / 360, saturation x 255 / 100, value);
//    flag j set; tolerance j := (100 - tolerance) x 255 / 100; amount (j, k)
//    := amount x 255 / 100; mode (j, k) := the mode (a later correction of
//    the class overwrites the tolerance, and of the same plate the amount
//    and mode). Divisions truncate toward zero.
//
// The correction of one pixel of alpha a (ARGB bytes, premultiplied):
//  1. a = 0: left as it is (the whole-area road leaves it cleared).
//  2. r, g, b un-premultiplied: min(v x 255 / a, 255) (unchanged at 255).
//  3. The weight w_j (0..255) of each flagged class, with mx, mn the
//     largest and smallest of r, g, b:
//       reds r - max(g, b), greens g - max(r, b), blues b - max(r, g);
//       cyans min(g, b) - r, magentas min(r, b) - g, yellows min(r, g) - b;
//       whites 2 mn - 255; blacks 255 - 2 mx;
//       greys 255 - (|2 mx - 255| + |2 mn - 255|) / 2;
//       custom (mx - mn) x (255 - 6 d) / 255 with d the hue distance (hue
//       bytes of rgba8ToHsva8, round the circle of 255) from the custom hue;
//     each held at 0 from below, then w_j := percent[w_j][255 - tolerance j]
//     (the tolerance narrows the class).
//  4. The plates c = 255 - r, m = 255 - g, y = 255 - b and K = min(c, m, y).
//     Each flagged class with amount A (j, k) != 0 moves plate k (k < 3) by
//     A x plate x w / 65025 in mode 1 (relative) or A x w / 255 otherwise;
//     black (k = 3) moves all three plates by A x K x w / 65025 (relative)
//     or A x w / 255. Every move is computed from the pixel as it came and
//     truncated toward zero; each plate is the sum held to 0..255.
//  5. r, g, b := 255 - the plates, premultiplied again: v x a / 255
//     (truncated); the alpha kept.
// Without corrections every pixel is left as it is.
//
// Roads. The whole-area road (_updatePixels, the store's own pixels): an
// ARGB store is corrected; any other type, or no correction, copies every
// pixel whose alpha (byte 0) is not 0, the others left cleared. The
// pixel-vector road: runs of the work type through the point effects'
// walker; an ARGB work type is corrected, any other left as converted.
//
// SCC_OP (class id 243, body 204, links 24, kind 83 "Selective Color
// Change"): an effect op with the two-flag constructor (the program-wide
// fill interpreter) and the no-shape form, owning an SCC_EFFECT. setParams
// hands the record to the effect (setParams); viewParams gives the op's
// interpreter and the effect's record. The session's op of the Selective
// Color command is the getter "SccOp".
//
// Failures: -51600 "params->corrections[n].color2correct out of range" (a
// class outside 0..9) or "params->corrections[n].plate2change out of range"
// (a plate outside 0..3) at "SCC_EFFECT::checkSCCParams(  )", the first
// failing correction in order (the text says n); 1 "The process has run
// out of virtual memory" at "SCC_EFFECT::computePercentTable(  )" (the
// effect left without a table: its construction fails),
// "SCC_EFFECT::duplicate( EFFECT **effect_ptr_ptr )", "SCC_OP::SCC_OP( )"
// and "SCC_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )".
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/effects/framework/point_effect.h"
#include "engine/model/ops/effect_op.h"

class GEOM_INTERP;

inline constexpr Status_Code SCC_BAD_PARAMS = -51600;
inline constexpr const char* MSG_SCC_BAD_CLASS = "params->corrections[n].color2correct out of range";
inline constexpr const char* MSG_SCC_BAD_PLATE = "params->corrections[n].plate2change out of range";
inline constexpr const char* LOC_SCC_CHECK = "SCC_EFFECT::checkSCCParams(  )";
inline constexpr const char* LOC_SCC_PERCENT_TABLE = "SCC_EFFECT::computePercentTable(  )";

struct SCC_CORRECTION {
    std::int32_t color2correct = 0;
    float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::int16_t tolerance = 100;
    std::uint8_t unused_1[2] = {};
    std::int32_t plate2change = 0;
    std::uint8_t mode = 1;
    std::uint8_t unused_2 = 0;
    std::int16_t amount = 0;
};

struct SCC_PARAMS {
    static constexpr int MAX_CORRECTIONS = 40;
    std::int16_t count = 0;
    std::uint8_t unused[2] = {};
    SCC_CORRECTION corrections[MAX_CORRECTIONS];
};

static_assert(sizeof(SCC_CORRECTION) == 32, "one correction is 32 bytes");
static_assert(offsetof(SCC_CORRECTION, tolerance) == 20 && offsetof(SCC_CORRECTION, plate2change) == 24 &&
                  offsetof(SCC_CORRECTION, mode) == 28 && offsetof(SCC_CORRECTION, amount) == 30,
              "the correction's fields at their record offsets");
static_assert(sizeof(SCC_PARAMS) == 1284 && offsetof(SCC_PARAMS, corrections) == 4, "the record is 1284 bytes");

class SCC_EFFECT : public POINT_EFFECT {
public:
    static constexpr Otype CLASS_ID = 238;
    static constexpr std::uint32_t BODY_SIZE = 1296;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::size_t PARAMS_OFFSET = 12;
    static constexpr std::size_t PARAMS_BYTES = 1284;
    static constexpr int CLASSES = 10;
    static constexpr int PLATES = 4;
    static constexpr int CUSTOM_CLASS = 9;
    static constexpr std::size_t PERCENT_TABLE_BYTES = 65536;

    // New (detached): the point effect's defaults and setToDefault. Loaded:
    // the stored body. Both: the percent table.
    explicit SCC_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    ~SCC_EFFECT() override;

    // Count 0 and the forty corrections at their defaults.
    virtual void setToDefault();
    // The caller's record into the body (_copyParams) and the body into the
    // caller's record (_copyParams: corrections past the count left).
    void setParams(const SCC_PARAMS* params);
    void viewParams(SCC_PARAMS* params) const;
    // The count, then every field of the first count corrections (held
    // count); nothing checked.
    static void _copyParams(SCC_PARAMS* destination, const SCC_PARAMS* source) noexcept;
    // Equal counts and, for every used correction, equal class, tolerance,
    // plate, mode, amount and custom colour (the fourth float not compared).
    static bool _sameParams(const SCC_PARAMS* a, const SCC_PARAMS* b) noexcept;
    // The count read from a record held to 0..40.
    static int heldCount(const SCC_PARAMS* params) noexcept;
    // The used corrections checked in order (see the failures).
    void checkSCCParams();
    // The table allocated and filled when the effect has none.
    void computePercentTable();

    // ----- EFFECT
    void initEffect(PIX_STORE* store, Otype type) override;
    void duplicate(EFFECT** copy) override;
    Boolean performsWholeArea(Otype) override { return TRUE; }
    Boolean isEquivalent(const EFFECT* other) override;
    void copyParametersTo(EFFECT* other) override;
    void _applyEffect(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) override;
    void _updatePixels(std::uint8_t* src, std::uint8_t* dst, std::uint32_t row_bytes, BBOX box) override;

    // count ARGB pixels corrected from src into dst (src == dst allowed),
    // with the derived data of the last initEffect.
    void correctPixels(const std::uint8_t* src, std::uint8_t* dst, std::int32_t count) const noexcept;

    // ----- The derived data of the last initEffect
    bool viewClassFlag(int j) const noexcept { return j >= 0 && j < CLASSES && class_flag_[j] != 0; }
    std::int16_t viewDerivedTolerance(int j) const noexcept { return j >= 0 && j < CLASSES ? tolerance_[j] : 0; }
    std::int16_t viewDerivedAmount(int j, int k) const noexcept {
        return j >= 0 && j < CLASSES && k >= 0 && k < PLATES ? amount_[j][k] : 0;
    }
    std::uint8_t viewDerivedMode(int j, int k) const noexcept {
        return j >= 0 && j < CLASSES && k >= 0 && k < PLATES ? mode_[j][k] : 0;
    }
    bool hasCorrections() const noexcept { return has_corrections_; }
    const std::uint8_t* viewCustomHsv() const noexcept { return custom_hsv_; }
    const std::uint8_t* viewPercentTable() const noexcept { return percent_; }

protected:
    void transformRun(std::uint8_t* pixels, std::int32_t count, std::int32_t, std::int32_t) override;

private:
    // The whole record from / into the body, field by field.
    void readRecord(SCC_PARAMS* params) const;
    void writeRecord(const SCC_PARAMS* params);
    // The corrected classes and their non-zero moves, made from the derived
    // data for the pixel loop.
    void buildMoves();

    std::uint8_t class_flag_[CLASSES] = {};
    std::int16_t tolerance_[CLASSES] = {};
    std::int16_t amount_[CLASSES][PLATES] = {};
    std::uint8_t mode_[CLASSES][PLATES] = {};
    bool has_corrections_ = false;
    std::uint8_t custom_hsv_[3] = {};
    std::uint8_t* percent_ = nullptr;

    struct MOVE {
        std::int8_t plate;     // 0..3
        std::int8_t relative;  // 1: amount x plate
        std::int16_t amount;   // -255..255
    };
    struct CLASS_MOVES {
        std::uint8_t cls;
        std::uint8_t scale;    // 255 - the derived tolerance
        std::uint8_t count;
        MOVE moves[PLATES];
    };
    CLASS_MOVES classes_[CLASSES] = {};
    int class_count_ = 0;
};

class SCC_OP : public EFFECT_OP_OF<SCC_OP, SCC_EFFECT, EFFECT_OP_FLAGS::TWO, EFFECT_PERFORM_FORM::NO_SHAPE> {
public:
    static constexpr Otype CLASS_ID = 243;
    static constexpr std::int16_t KIND = 83;
    static constexpr const char* NEW_LOCATION = "SCC_OP::SCC_OP( )";
    static constexpr const char* DUPLICATE_LOCATION = "SCC_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";

    explicit SCC_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : EFFECT_OP_OF(ic) {}

    SCC_EFFECT* viewSccEffect() const noexcept;
    // The record into the effect (nothing without one).
    void setParams(const SCC_PARAMS* params);
    // The op's interpreter and the effect's record (the defaults without an
    // effect).
    void viewParams(GEOM_INTERP** interp, SCC_PARAMS* params) const;
};

// Registers the load constructors of both classes, their catalogue pair and
// the session's Selective Color op ("SccOp").
void registerSelectiveColorClasses();
