// CToolSettings: the global tool settings the option panes edit and the
// brush box follows: the opacity percent (1..100, 100 at start), the spacing
// percent (0..100, 25 at start), the tip shape (0..2), the softness row of
// the round and slanted tips and the softness row of the custom tip (0..4
// each, 2 and 0 at start), the size index (0..11, 4 at start), the fade value
// (0) and the tool option (1).
//
// Every setter given a value out of range answers 0 and changes nothing; a
// value in range is stored and answers 1. The tip-shape, softness-row and
// size-index setters then call back the brush box they follow (when one is
// set): setTipShape (then setSoftnessRow with the row of the new shape),
// setSoftnessRow and selectIndex. The softness row stored is the one of the
// tip shape in force (the custom tip keeps its own).
//
// One record in the process (theToolSettings), engine thread only.
#pragma once

#include <cstdint>

class CBrushBox;

class CToolSettings {
public:
    static constexpr std::int32_t DEFAULT_OPACITY = 100;
    static constexpr std::int32_t DEFAULT_SPACING = 25;

    std::int32_t viewOpacity() const noexcept { return opacity_; }
    std::int32_t viewSpacing() const noexcept { return spacing_; }
    std::uint8_t viewTipShape() const noexcept { return tip_shape_; }
    // The softness row of the tip shape in force.
    std::uint8_t viewSoftnessRow() const noexcept { return tip_shape_ == 2 ? custom_row_ : softness_row_; }
    std::uint8_t viewSizeIndex() const noexcept { return size_index_; }
    std::int32_t viewFade() const noexcept { return fade_; }
    std::int32_t viewOption() const noexcept { return option_; }

    int setOpacity(std::int32_t percent);
    int setSpacing(std::int32_t percent);
    int setTipShape(std::int32_t shape);
    int setSoftnessRow(std::int32_t row);
    int setSizeIndex(std::int32_t index);
    // Fade 0..100, option any pixel-type value 1..11.
    int setFade(std::int32_t fade);
    int setOption(std::int32_t option);

    // The brush box called back (null: none; not owned).
    void setBrushBox(CBrushBox* box) noexcept { box_ = box; }
    CBrushBox* viewBrushBox() const noexcept { return box_; }
    // Every value back to its start.
    void reset() noexcept;

private:
    std::int32_t opacity_ = DEFAULT_OPACITY;
    std::int32_t spacing_ = DEFAULT_SPACING;
    std::uint8_t tip_shape_ = 0;
    std::uint8_t softness_row_ = 2;
    std::uint8_t custom_row_ = 0;
    std::uint8_t size_index_ = 4;
    std::int32_t fade_ = 0;
    std::int32_t option_ = 1;
    CBrushBox* box_ = nullptr;
};

// The process-wide tool settings.
CToolSettings& theToolSettings() noexcept;
