/*
 * Range-checks and stores the paint tool values, then passes the tip shape, softness row, size and
 * path type on to the attached brush box. The record holds its values with or without a box, and
 * the box is only called after the value is stored, so the two can be compared at any time. Two
 * families of setters write the same fields but differ in which softness row they send, so mixing
 * them changes the row the box ends on. ResetToToolDefaults runs the capitalised setters in a
 * fixed order, and reset puts back the starting values without calling the box.
 */
#include "engine/paint/tool_settings.h"

#include <cmath>

#include "engine/geometry/brushes/brush.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/session/session.h"
#include "engine/paint/brush_box.h"

int CToolSettings::setOpacity(std::int32_t percent) {
    if (percent < 1 || percent > 100) return 0;
    opacity_ = percent;
    return 1;
}

int CToolSettings::setSpacing(std::int32_t percent) {
    if (percent < 0 || percent > 100) return 0;
    spacing_ = percent;
    return 1;
}

int CToolSettings::setTipShape(std::int32_t shape) {
    if (shape < 0 || shape >= CBrushBox::TIP_SHAPES) return 0;
    // viewSoftnessRow picks its row by tip_shape_, so the shape is stored first. Going from 0 to 2
    // on fresh settings sends row 0, the custom row, and not row 2.
    tip_shape_ = static_cast<std::uint8_t>(shape);
    if (box_) {
        // The box takes the softness row of the shape now in force too, so
        // that box and settings agree on the row (the custom tip has its own).
        box_->setTipShape(tip_shape_);
        box_->setSoftnessRow(viewSoftnessRow());
    }
    return 1;
}

// The shape in force decides which field is written: with shape 2, row 3 goes to custom_row_ and
// softness_row_ stays as it was. A caller changing both shape and row must therefore set the shape
// first.
int CToolSettings::setSoftnessRow(std::int32_t row) {
    if (row < 0 || row >= CBrushBox::SOFTNESS_ROWS) return 0;
    (tip_shape_ == 2 ? custom_row_ : softness_row_) = static_cast<std::uint8_t>(row);
    if (box_) box_->setSoftnessRow(static_cast<std::uint8_t>(row));
    return 1;
}

int CToolSettings::setSizeIndex(std::int32_t index) {
    if (index < 0 || index >= CBrushBox::SIZES) return 0;
    size_index_ = static_cast<std::uint8_t>(index);
    if (box_) box_->selectIndex(size_index_);
    return 1;
}

int CToolSettings::setFade(std::int32_t fade) {
    if (fade < 0 || fade > 100) return 0;
    fade_ = fade;
    return 1;
}

int CToolSettings::setOption(std::int32_t option) {
    if (option < 1 || option > 11) return 0;
    option_ = option;
    return 1;
}

int CToolSettings::SetShapeKind(std::int32_t family) {
    if (family < 0 || family >= CBrushBox::TIP_SHAPES) return 0;
    // Read before it is overwritten, because leaving shape 2 is what calls for the softness row
    // again. On fresh settings a change from 2 to 0 sends row 2.
    const std::int32_t before = tip_shape_;
    tip_shape_ = static_cast<std::uint8_t>(family);
    if (box_) {
        box_->setTipShape(tip_shape_);
        if (family == 2) box_->setSoftnessRow(custom_row_);
        else if (before == 2) box_->setSoftnessRow(softness_row_);
    }
    return 1;
}

int CToolSettings::SetHardness(std::int32_t row) {
    if (row < 0 || row >= CBrushBox::SOFTNESS_ROWS) return 0;
    softness_row_ = static_cast<std::uint8_t>(row);
    if (box_) box_->setSoftnessRow(softness_row_);
    return 1;
}

int CToolSettings::SetCustomRow(std::int32_t row) {
    if (row < 0 || row >= CBrushBox::SOFTNESS_ROWS) return 0;
    custom_row_ = static_cast<std::uint8_t>(row);
    if (box_) box_->setSoftnessRow(custom_row_);
    return 1;
}

int CToolSettings::SetBrushIndex(std::int32_t slot) { return setSizeIndex(slot); }

int CToolSettings::SetPathType(std::int32_t type) {
    if (type < 0 || type >= CBrushBox::GC_COUNT) return 0;
    path_type_ = type;
    // The answer 1 means only that the type was in range and stored; an error the box reports is
    // not reflected in it.
    if (box_) box_->setCurrentGC(type);
    return 1;
}

int CToolSettings::LoadBrushInfo(std::int32_t out[4], std::int32_t family, std::int32_t row,
                                 std::int32_t slot) const {
    if (family < 0 || family >= CBrushBox::TIP_SHAPES || row < 0 || row >= CBrushBox::SOFTNESS_ROWS || slot < 0 ||
        slot >= CBrushBox::SIZES || !box_)
        return 0;
    // viewCell takes the slot first while this method takes it last. All three are integers, so a
    // swapped order would still compile.
    const CBrushBox::CELL* cell = box_->viewCell(slot, family, row);
    if (!cell || !cell->tip) return 0;
    const BRUSH* tip = cell->tip;
    // Roundness 1 and angle 0 stand for a tip that is not an ELLIPSE_BRUSH, giving 100 and 0 in
    // the result.
    float softness = 0.0f, roundness = 1.0f, angle = 0.0f;
    tip->viewSoftness(softness);
    if (const auto* ellipse = dynamic_cast<const ELLIPSE_BRUSH*>(tip)) {
        ellipse->viewRoundness(roundness);
        ellipse->viewAngle(angle);
    }
    out[0] = static_cast<std::int32_t>(std::trunc(tip->viewTipSize()));
    out[1] = static_cast<std::int32_t>(std::trunc(softness * 100.0f));
    out[2] = static_cast<std::int32_t>(std::trunc(roundness * 100.0f));
    out[3] = static_cast<std::int32_t>(std::trunc(angle));
    return 1;
}

void CToolSettings::ResetToToolDefaults() {
    constexpr std::int32_t KIND_AREA_SELECTION = 57;
    constexpr std::int32_t KIND_NEON = 54;
    BRED_OP* tool = theSession ? theSession->viewCurrentTool() : nullptr;
    if (!tool) return;
    const std::int32_t kind = tool->viewKind();
    if (!tool->isBrushDriven() && kind != KIND_AREA_SELECTION) return;
    std::int16_t slot = 0, family = 0, row = 0;
    tool->viewDefaultBrush(&slot, &family, &row);
    std::int32_t spacing = 0;
    tool->viewDefaultSpacing(&spacing);
    float opacity = 1.0f;
    if (kind != KIND_AREA_SELECTION) tool->viewDefaultOpacity(&opacity);
    // Kind 54 leaves before the first setter, so its defaults are read but nothing is stored.
    if (kind == KIND_NEON) return;
    SetBrushIndex(slot);
    // The shape goes before the row because SetShapeKind may send a row itself; SetHardness then
    // has the last word on the box's row.
    SetShapeKind(family);
    SetHardness(row);
    // Truncated, so 0.756 becomes 75. A default below 0.01 becomes 0, which setOpacity refuses,
    // and the old opacity stays.
    if (kind != KIND_AREA_SELECTION) SetOpacity(static_cast<std::int32_t>(std::trunc(opacity * 100.0f)));
    SetSpacing(spacing);
    SetPathType(0);
}

void CToolSettings::reset() noexcept {
    // The assignment below overwrites box_ with null too, so the pointer is kept aside and put
    // back.
    CBrushBox* box = box_;
    *this = CToolSettings{};
    box_ = box;
}

CToolSettings& theToolSettings() noexcept {
    static CToolSettings settings;
    return settings;
}
