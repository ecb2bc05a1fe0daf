#include "engine/paint/tool_settings.h"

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
    tip_shape_ = static_cast<std::uint8_t>(shape);
    if (box_) {
        // The box takes the softness row of the shape now in force too, so
        // that box and settings agree on the row (the custom tip has its own).
        box_->setTipShape(tip_shape_);
        box_->setSoftnessRow(viewSoftnessRow());
    }
    return 1;
}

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

void CToolSettings::reset() noexcept {
    CBrushBox* box = box_;
    *this = CToolSettings{};
    box_ = box;
}

CToolSettings& theToolSettings() noexcept {
    static CToolSettings settings;
    return settings;
}
