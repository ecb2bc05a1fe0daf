#include "app/controls/fill_condition_panel.h"

#include <QAbstractButton>

#include <array>

#include "app/controls/color_swatches.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/ops/graphist_gi_op.h"
#include "engine/pixels/color/color.h"
#include "platform/ui/control_ids.h"

namespace {

struct Triple {
    int h, s, b;
};

// The presets of replace what 0..3, two-row and three-row.
constexpr std::array<Triple, 4> TWO_ROW = {{{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {1, 1, 0}}};
constexpr std::array<Triple, 4> THREE_ROW = {{{1, 1, 1}, {1, 1, 2}, {1, 2, 2}, {2, 2, 1}}};

// The radio of component k (0 H, 1 S, 2 B) in row value v.
int radioOf(int k, int v, bool three_row) {
    if (three_row) {
        if (v == 0) return CFillConditionPanel::ID_COLOR_ROW + k;
        if (v == 1) return CFillConditionPanel::ID_SOURCE_ROW + k;
        return CFillConditionPanel::ID_ORIGINAL_ROW + k;
    }
    return v == 0 ? CFillConditionPanel::ID_COLOR_ROW + k : CFillConditionPanel::ID_ORIGINAL_ROW + k;
}

}  // namespace

CFillConditionPanel::CFillConditionPanel() : colour_(std::make_unique<RGB_COLOR>()) {}

CFillConditionPanel::~CFillConditionPanel() = default;

int CFillConditionPanel::DeriveReplaceWhat(int h, int s, int b, bool three_row) {
    const auto& presets = three_row ? THREE_ROW : TWO_ROW;
    for (std::size_t i = 0; i < presets.size(); ++i)
        if (presets[i].h == h && presets[i].s == s && presets[i].b == b) return static_cast<int>(i);
    return CUSTOM;
}

void CFillConditionPanel::SetSources(int h, int s, int b, GRAPHIST_GI_OP* op, bool preview_only, bool three_row) {
    replace_what_ = DeriveReplaceWhat(h, s, b, three_row);
    if (!preview_only) WriteToOp(op, combine_, replace_what_, condition_, h, s, b, three_row);
    hue_ = h;
    saturation_ = s;
    brightness_ = b;
}

void CFillConditionPanel::SetReplaceWhat(int index, GRAPHIST_GI_OP* op, bool preview_only, bool three_row) {
    Triple t{hue_, saturation_, brightness_};
    if (index >= 0 && index < 4) t = (three_row ? THREE_ROW : TWO_ROW)[static_cast<std::size_t>(index)];
    SetSources(t.h, t.s, t.b, op, preview_only, three_row);
}

void CFillConditionPanel::SetCombine(int value, GRAPHIST_GI_OP* op, bool preview_only, bool three_row) {
    combine_ = value;
    SetSources(hue_, saturation_, brightness_, op, preview_only, three_row);
}

void CFillConditionPanel::SetCondition(int value, GRAPHIST_GI_OP* op, bool preview_only, bool three_row) {
    condition_ = value;
    SetSources(hue_, saturation_, brightness_, op, preview_only, three_row);
}

void CFillConditionPanel::GetSettings(int* h, int* s, int* b, int* replace_what, int* combine, int* condition) const {
    *h = hue_;
    *s = saturation_;
    *b = brightness_;
    *replace_what = replace_what_;
    *combine = combine_;
    *condition = condition_;
}

void CFillConditionPanel::SetSettings(int h, int s, int b, int replace_what, int combine, int condition) {
    hue_ = h;
    saturation_ = s;
    brightness_ = b;
    replace_what_ = replace_what;
    combine_ = combine;
    condition_ = condition;
}

void CFillConditionPanel::LoadFromOp(GRAPHIST_GI_OP* op, bool preview_only, bool three_row) {
    if (!op) return;
    const int plain = op->viewModeByte(0);
    const int mode = op->viewModeByte(1);
    const int flags = op->viewModeByte(3);
    if (plain) {
        combine_ = condition_ = replace_what_ = 0;
    } else {
        const int condition = op->viewModeByte(2);
        condition_ = condition <= 3 ? condition : 0;
        combine_ = (mode == 1 || mode == 2) ? mode : 0;
    }
    if (plain || (mode != 3 && combine_ == 0)) {
        SetReplaceWhat(ALL, op, preview_only, three_row);
        return;
    }
    Triple t{};
    int* parts[3] = {&t.h, &t.s, &t.b};
    for (int k = 0; k < 3; ++k) {
        int v = three_row ? 2 : 1;
        if (flags & (1 << k)) v = three_row ? 1 : 0;
        if (three_row && (flags & (8 << k))) v = 0;
        *parts[k] = v;
    }
    hue_ = t.h;
    saturation_ = t.s;
    brightness_ = t.b;
    replace_what_ = DeriveReplaceWhat(t.h, t.s, t.b, three_row);
}

void CFillConditionPanel::WriteToOp(GRAPHIST_GI_OP* op, int combine, int replace_what, int condition, int h, int s,
                                    int b, bool three_row) {
    if (!op) return;
    if (combine == 0 && replace_what == 0 && condition == 0) {
        for (int i = 0; i < 4; ++i) op->setModeByte(i, i == 0 ? 1 : 0);
        return;
    }
    const int rows[3] = {h, s, b};
    int colour_mask = 0, main_mask = 0;
    for (int k = 0; k < 3; ++k) {
        if (rows[k] == 0) colour_mask |= 1 << k;
        if (three_row && rows[k] == 1) main_mask |= 1 << k;
    }
    if (!three_row) main_mask = colour_mask;
    int mode = combine == 1 ? 1 : (combine == 2 ? 2 : (main_mask == 7 ? 0 : 3));
    op->setModeByte(0, 0);
    op->setModeByte(1, static_cast<std::uint8_t>(mode));
    op->setModeByte(2, static_cast<std::uint8_t>(condition >= 1 && condition <= 3 ? condition : 0));
    op->setModeByte(3, static_cast<std::uint8_t>(main_mask + (colour_mask << 3)));
}

void CFillConditionPanel::EnableReplaceControls(QWidget* dialog, bool enable) {
    if (!dialog) return;
    for (int id : {ID_REPLACE_WHAT, ID_COLOR_ROW, ID_COLOR_ROW + 1, ID_COLOR_ROW + 2, ID_SOURCE_ROW, ID_SOURCE_ROW + 1,
                   ID_SOURCE_ROW + 2, ID_ORIGINAL_ROW, ID_ORIGINAL_ROW + 1, ID_ORIGINAL_ROW + 2}) {
        if (QWidget* control = platform::ui::findControl(dialog, id)) control->setEnabled(enable);
    }
    if (swatch_) {
        swatch_->EnableSwatch(enable);
    } else if (QWidget* control = platform::ui::findControl(dialog, ID_SWATCH)) {
        control->setEnabled(enable);
    }
}

void CFillConditionPanel::ShowRows(QWidget* dialog) const {
    const bool three_row = platform::ui::findControl(dialog, ID_SOURCE_ROW) != nullptr;
    const int rows[3] = {hue_, saturation_, brightness_};
    for (int k = 0; k < 3; ++k) {
        if (auto* radio = qobject_cast<QAbstractButton*>(platform::ui::findControl(dialog, radioOf(k, rows[k], three_row))))
            radio->setChecked(true);
    }
}

void CFillConditionPanel::ReadRows(QWidget* dialog, int* h, int* s, int* b) const {
    const bool three_row = platform::ui::findControl(dialog, ID_SOURCE_ROW) != nullptr;
    int* out[3] = {h, s, b};
    const int current[3] = {hue_, saturation_, brightness_};
    for (int k = 0; k < 3; ++k) {
        *out[k] = current[k];
        for (int v = 0; v < (three_row ? 3 : 2); ++v) {
            auto* radio = qobject_cast<QAbstractButton*>(platform::ui::findControl(dialog, radioOf(k, v, three_row)));
            if (radio && radio->isChecked()) *out[k] = v;
        }
    }
}

bool CFillConditionPanel::AttachSwatch(QWidget* dialog, bool linked) {
    if (swatch_) return true;
    auto* swatch = new CColorSwatch;
    if (!swatch->Attach(dialog, ID_SWATCH, false, linked)) {
        delete swatch;
        return false;
    }
    swatch_ = swatch;
    swatch->SetColor(colour_.get());
    return true;
}

COLOR* CFillConditionPanel::PickColor() {
    if (!swatch_) return nullptr;
    COLOR* chosen = swatch_->PickColor(colour_.get(), nullptr);
    if (chosen) SetColor(chosen);
    return chosen ? colour_.get() : nullptr;
}

void CFillConditionPanel::SetColor(COLOR* colour) {
    if (!colour) return;
    ENGINE_ROUTINE;
    COLOR* copy = nullptr;
    colour->duplicate(&copy);
    if (statusFailed() || !copy) {
        openLevel();
        clearError();
        return;
    }
    colour_.reset(copy);
    if (swatch_) swatch_->SetColor(colour_.get());
}

void CFillConditionPanel::ShowSource(QWidget* dialog, PIX_STORE* store) {
    if (!store || !platform::ui::findControl(dialog, ID_SOURCE_PREVIEW)) return;
    if (source_.widget()) {
        source_.SetPixStore(store, false, false);
        source_.Refresh();
        return;
    }
    if (source_.Attach(dialog, ID_SOURCE_PREVIEW, store, false, false)) {
        source_.CenterImage();
        source_.Refresh();
    }
}
