// Color Correction: the red, green and blue components of every pixel mapped
// through tone curves (GRAPH_LINE, engine/geometry/curves/graph_line.h):
// three channel lines (blue, green, red) or one master line for all three.
// While it maps, the effect counts the components it receives into a
// histogram array kept in its body. No menu command or session getter makes
// the pair: object files holding one and duplicates do, and it loads,
// replays and copies like every effect.
//
// COLOR_CORR_EFFECT (class id 44, body 4148, links 12): a point effect
// (engine/effects/framework/point_effect.h) on the pixel-vector road only.
// Body (offsets in the body, little-endian):
//    0  12  the point effect's (the float 1.0 and the word 0 for a new
//           effect; compared and copied)
//   12  16  graph box of the lines (top, left, right, bottom): (0, 0, 128,
//           128) for a new effect
//   28   2  colour model, int16: 901, the one model there is
//   30   2  line mode, int16, 200 .. 204
//   32 4116 the image of a HISTOGRAM_ARRAY (engine/effects/tonal/histograms.h):
//           the counts of the components the effect has mapped
// Links: 1 the GRAPH_LINE_LIST of the channel lines, in the order blue
// (colour 0, 0, 1), green (0, 1, 0), red (1, 0, 0), used by modes 200 to
// 203; 2 the GRAPH_LINE_LIST of the master line (0.75 grey), used by mode
// 204. Each new line: the effect's box, 7 points, width 1. The effect owns
// both lists (which own their lines).
//
// Line modes: 200 every channel through its own line; 201 red only, 202
// green only, 203 blue only (the other lines disabled: they pass levels
// unchanged); 204 red, green and blue each through the master line. The
// lines of the mode's list have their enabled and display flags set by the
// mode; the current line is the red line (200 to 203) or the master line.
//
// A pass (initEffect): colour model 901 or -15500; then one 256-entry table
// for each of blue, green and red, entry v = trunc(255 y) with y the line's
// evaluation of v / 255 (the same value as one evaluation per component);
// without lines to map with (a stored mode outside 200..204) every table is
// the identity. Mapping a pixel (ARGB, the bytes as stored, premultiplied
// and all): alpha kept; a clear pixel is left as it is; every other pixel's
// blue, green and red bytes looked up in their tables, each result held to
// the pixel's alpha (a premultiplied pixel holds no colour above its alpha:
// the inverting lines of a new effect would otherwise give a
// half-transparent pixel colours the picture cannot composite). Every vector is
// counted first (HISTOGRAM_ARRAY's rule: clear pixels add nothing). Scan
// types other than ARGB go through the point effects' conversion.
//
// The counts grow with every pass and every replay; they are copied and
// compared with the parameters. A count stops at 2^31 - 1 instead of
// overflowing. A worker copy of a tile-parallel pass counts into its own
// body and adds its counts into the body of the effect it was copied from
// when its buffers are released (worker order); every effect folds the
// counts of a batch of vectors into its body when the batch is done.
//
// Copy (copyParametersTo, into another colour correction only): the point
// effect's parameters, box, model, mode, counts, and a duplicate of the
// current mode's list, which replaces the other effect's list at that link
// (the other mode's list is not copied); when the duplicate fails the other
// effect keeps its lists. Equivalence: the same boxes (or both empty),
// model, mode, counts and point-effect parameters; the lines are not
// compared.
//
// COLOR_CORR_OP (class id 45, body 204, links 24, kind 17 "Color
// Correction"): an effect op owning the effect, one-flag constructor, the
// standard perform through its shape. A new op's effect gets colour model
// 901 (mode 200 with its three new lines); when that fails the effect goes
// and the link stays empty.
//
// Failures: -15500 "No Implementation for the color model." at
// "COLOR_CORR_EFFECT::initEffect( PIX_STORE *, Otype )" and
// "COLOR_CORR_EFFECT::setColorModel( short new_model )"; -15501 "Invalid Line
// Mode" at "COLOR_CORR_EFFECT::COLOR_CORR_EFFECT( ImplConstr )" (a stored
// mode outside 200..204: the effect stays without lines to map with),
// "COLOR_CORR_EFFECT::_setLineMode( short new_line_mode )" or, when the
// effect already has a current list, "COLOR_CORR_EFFECT::__drawHistogram( )"
// (the previous mode kept); 1 "The process has run out of virtual memory" at
// "COLOR_CORR_EFFECT::_setLineMode( short new_line_mode )",
// "COLOR_CORR_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )",
// "COLOR_CORR_OP::COLOR_CORR_OP()" and "COLOR_CORR_OP::duplicate(
// OP_RASTER_MGR *, BRED_OP ** )". Lists a failed _setLineMode made go again.
#pragma once

#include <cstdint>

#include "engine/effects/framework/point_effect.h"
#include "engine/effects/tonal/histograms.h"
#include "engine/model/ops/effect_op.h"

class GRAPH_LINE;
class GRAPH_LINE_LIST;

inline constexpr Status_Code COLOR_CORR_NO_MODEL = -15500;
inline constexpr const char* MSG_COLOR_CORR_NO_MODEL = "No Implementation for the color model.";
inline constexpr Status_Code COLOR_CORR_BAD_LINE_MODE = -15501;
inline constexpr const char* MSG_COLOR_CORR_BAD_LINE_MODE = "Invalid Line Mode";

class COLOR_CORR_EFFECT : public POINT_EFFECT {
public:
    static constexpr Otype CLASS_ID = 44;
    static constexpr std::uint32_t BODY_SIZE = 4148;
    static constexpr std::uint32_t LINK_SIZE = 12;
    static constexpr std::size_t BOX_OFFSET = 12;
    static constexpr std::size_t MODEL_OFFSET = 28;
    static constexpr std::size_t MODE_OFFSET = 30;
    static constexpr std::size_t HISTOGRAM_OFFSET = 32;
    static constexpr int CHANNEL_LIST_LINK = 1;
    static constexpr int MASTER_LIST_LINK = 2;
    static constexpr std::int16_t RGB_MODEL = 901;
    static constexpr std::int16_t MODE_ALL = 200;
    static constexpr std::int16_t MODE_RED = 201;
    static constexpr std::int16_t MODE_GREEN = 202;
    static constexpr std::int16_t MODE_BLUE = 203;
    static constexpr std::int16_t MODE_MASTER = 204;
    static constexpr std::int32_t LINE_POINTS = 7;

    // New (detached): the box (0, 0, 128, 128), no lines, model and mode 0
    // until setColorModel. Loaded: the stored body, its mode checked.
    explicit COLOR_CORR_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    // Deletes both lists with their lines (unless the file unloads them).
    ~COLOR_CORR_EFFECT() override;

    // 901: line mode 200, then the model stored; any other: -15500.
    void setColorModel(std::int16_t model);
    // See the top.
    void _setLineMode(std::int16_t mode);
    // The drawing steps: the mode check only (nothing shows their output).
    void __drawHistogram();
    void _drawLines();

    BBOX viewBox() const noexcept { return viewBodyBBox(BOX_OFFSET); }
    void setBox(const BBOX& box) noexcept { setBodyBBox(BOX_OFFSET, box); }
    std::int16_t viewColorModel() const noexcept { return viewBodyInt16(MODEL_OFFSET); }
    std::int16_t viewLineMode() const noexcept { return viewBodyInt16(MODE_OFFSET); }
    // The counts of the body.
    HISTOGRAM_ARRAY viewHistograms() const;
    void setHistograms(const HISTOGRAM_ARRAY& counts);
    GRAPH_LINE_LIST* viewChannelList() const noexcept;
    GRAPH_LINE_LIST* viewMasterList() const noexcept;
    // The list of the current mode (null without a valid mode) and its
    // current line.
    GRAPH_LINE_LIST* viewCurrentList() const noexcept;
    GRAPH_LINE* viewCurrentLine() const;
    // The pass's table of component k (0 blue, 1 green, 2 red).
    const std::uint8_t* viewTable(int k) const noexcept { return k >= 0 && k < 3 ? tables_[k] : nullptr; }

    void initEffect(PIX_STORE* store, Otype type) override;
    // Folds a worker copy's counts into its origin (see the top).
    void releaseBuffers() override;
    EFFECT* newWorkerCopy() override;
    void loadPixelData(PIX_VEC_LIST* list) override;
    // Counts, then maps (see the top).
    void _applyEffect(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) override;
    // count ARGB pixels counted and mapped in place.
    void applyToPixels(std::uint8_t* pixels, std::int32_t count);
    void duplicate(EFFECT** copy) override;
    Boolean isEquivalent(const EFFECT* other) override;
    void copyParametersTo(EFFECT* other) override;

protected:
    void transformRun(std::uint8_t* pixels, std::int32_t count, std::int32_t x, std::int32_t y) override;

private:
    // The pending counts added into the body (held at 2^31 - 1).
    void foldCounts();
    // count ARGB pixels mapped in place (no counting).
    void mapPixels(std::uint8_t* pixels, std::int32_t count) const noexcept;
    // count ARGB pixels from src counted into the pending counts and mapped
    // into dst (src itself, or pixels apart from it).
    void countAndMap(const std::uint8_t* src, std::uint8_t* dst, std::int32_t count) noexcept;
    // The counts added into the body, each held at 2^31 - 1.
    void addToBody(const HISTOGRAM_ARRAY& counts);
    GRAPH_LINE_LIST* listAt(int link) const noexcept;

    // Counts of this pass not yet in the body, and whether there are any.
    HISTOGRAM_ARRAY pending_;
    // A second set of red, green and blue counts for every other opaque
    // pixel (two neighbours of the same level count into two places, not
    // one after the other into one); added into pending_ when folded.
    std::int32_t odd_counts_[3][256] = {};
    bool has_pending_ = false;
    bool in_batch_ = false;
    // The effect a worker copy was made from (null for any other effect).
    COLOR_CORR_EFFECT* origin_ = nullptr;
    std::uint8_t tables_[3][256] = {};
};

class COLOR_CORR_OP : public EFFECT_OP_OF<COLOR_CORR_OP, COLOR_CORR_EFFECT> {
public:
    static constexpr Otype CLASS_ID = 45;
    static constexpr std::int16_t KIND = 17;
    static constexpr const char* NEW_LOCATION = "COLOR_CORR_OP::COLOR_CORR_OP()";
    static constexpr const char* DUPLICATE_LOCATION = "COLOR_CORR_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";

    explicit COLOR_CORR_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    COLOR_CORR_EFFECT* viewColorEffect() const noexcept;
};

// Registers the load constructors of both classes and their catalogue pair.
void registerColorCorrectionClasses();
