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
// The panes' and palette's interface (the capitalised names) keeps the
// brush box's row apart from the shape: SetShapeKind moves the box to the
// custom row when the new shape is 2 and back to the hardness row when it
// leaves 2 (a change between 0 and 1 keeps the box's row); SetHardness and
// SetCustomRow store their own row and move the box to it whatever the
// shape; SetBrushIndex forwards to selectIndex; SetPathType to
// setCurrentGC, whose error stays on the status stack for the caller's
// error rule. SetFade and SetChannel store any value.
// LoadBrushInfo writes size, softness x 100, roundness x 100 and angle
// (truncated) of the box's tip at (family, row, slot): 0 and nothing
// written outside the table or at an empty place.
// ResetToToolDefaults takes the session's current tool's defaults (brush,
// spacing, opacity; kind 57 without the opacity, kind 54 nothing, a tool
// not brush-driven nothing).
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

    // ----- The panes' and palette's interface (see the top).
    std::int32_t GetShapeKind() const noexcept { return tip_shape_; }
    std::int32_t GetHardness() const noexcept { return softness_row_; }
    std::int32_t GetCustomRow() const noexcept { return custom_row_; }
    std::int32_t GetActiveRow() const noexcept { return viewSoftnessRow(); }
    std::int32_t GetBrushIndex() const noexcept { return size_index_; }
    std::int32_t GetPathType() const noexcept { return path_type_; }
    std::int32_t GetOpacity() const noexcept { return opacity_; }
    std::int32_t GetSpacing() const noexcept { return spacing_; }
    std::int32_t GetFade() const noexcept { return fade_; }
    std::int32_t GetChannel() const noexcept { return option_; }
    int SetShapeKind(std::int32_t family);
    int SetHardness(std::int32_t row);
    int SetCustomRow(std::int32_t row);
    int SetBrushIndex(std::int32_t slot);
    // Leaves the brush box's -48700 on the status stack.
    int SetPathType(std::int32_t type);
    int SetOpacity(std::int32_t percent) { return setOpacity(percent); }
    int SetSpacing(std::int32_t percent) { return setSpacing(percent); }
    std::int32_t SetFade(std::int32_t value) noexcept { return fade_ = value; }
    void SetChannel(std::int32_t code) noexcept { option_ = code; }
    int LoadBrushInfo(std::int32_t out[4], std::int32_t family, std::int32_t row, std::int32_t slot) const;
    void ResetToToolDefaults();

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
    std::int32_t path_type_ = 0;
    CBrushBox* box_ = nullptr;
};

// The process-wide tool settings.
CToolSettings& theToolSettings() noexcept;
