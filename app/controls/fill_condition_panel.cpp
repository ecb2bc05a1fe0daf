#include "app/controls/fill_condition_panel.h"

#include <QAbstractButton>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "app/controls/color_swatches.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/ops/graphist_gi_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/tiles/tile.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"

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

CFillConditionPanel::~CFillConditionPanel() {
    original_.Clear(app::controls::CPixStoreStatic::NO_COLOUR);
    result_.Clear(app::controls::CPixStoreStatic::NO_COLOUR);
    source_.Clear(app::controls::CPixStoreStatic::NO_COLOUR);
    releaseStores();
}

void CFillConditionPanel::releaseStores() {
    if (!theSession) return;
    for (PIX_STORE** store : {&original_store_, &source_store_, &result_store_}) {
        if (*store) theSession->deleteScratchStore(*store);
        *store = nullptr;
    }
}

namespace {

// The box moved onto the store's own origin (boxes of the preview start at
// (0, 0)).
BBOX onStore(PIX_STORE* store, const BBOX& box) {
    BBOX own;
    store->viewBBox(&own);
    return box.movedBy(own.left, own.top);
}

// The RGBA8 pixels of the preview box of store (empty after a failure,
// reported).
std::vector<std::uint8_t> pixelsOf(PIX_STORE* store, const BBOX& preview_box) {
    const BBOX box = onStore(store, preview_box);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(box.viewWidth()) * box.viewHeight() * 4);
    store->open(TRUE);
    if (statusFailed()) return {};
    store->copyToPixelBuffer(RGBA8, box, reinterpret_cast<char*>(bytes.data()), TRUE);
    store->close(TRUE);
    if (statusFailed()) return {};
    return bytes;
}

// A scratch copy of store (null after a failure, reported).
PIX_STORE* scratchCopy(PIX_STORE* store, const char* location) {
    PIX_STORE* copy = theSession->makeScratchStore(location);
    if (!copy) return nullptr;
    store->open(TRUE);
    if (!statusFailed()) {
        copy->copyWholeFrom(store, 0);
        store->close(TRUE);
    }
    if (statusFailed()) {
        theSession->deleteScratchStore(copy);
        return nullptr;
    }
    return copy;
}

}  // namespace

bool CFillConditionPanel::AttachPreviews(PICTURE* picture, QWidget* dialog, int original_id, int result_id,
                                         int swatch_id, int source_id, PIX_STORE* source) {
    if (!picture || !dialog || !theSession) {
        EnableReplaceControls(dialog, false);
        previews_active_ = false;
        return false;
    }
    EnableReplaceControls(dialog, true);
    if (swatch_id == ID_SWATCH) AttachSwatch(dialog, true);
    dialog_ = dialog;
    QWidget* original_place = platform::ui::findControl(dialog, original_id);
    if (!original_place) return false;
    original_.Clear(app::controls::CPixStoreStatic::NO_COLOUR);
    result_.Clear(app::controls::CPixStoreStatic::NO_COLOUR);
    releaseStores();
    previews_active_ = false;
    ENGINE_ROUTINE;
    const QSize size = original_place->size();
    PIX_STORE* preview = nullptr;
    BBOX selection_in_preview, source_box;
    picture->genPreviewPixStore(&preview, size.width(), size.height(), 1.0f, &selection_in_preview, &source_box,
                                FALSE);
    endCommandIfEngineFailed();
    if (!preview) return false;
    original_store_ = scratchCopy(preview, "CFillPanelBase::AttachPreviews( )");
    picture->releasePreviewPixStore(preview);
    if (original_store_) result_store_ = scratchCopy(original_store_, "CFillPanelBase::AttachPreviews( )");
    if (statusFailed()) releaseStores();
    endCommandIfEngineFailed();
    if (source_id != 0 && source) buildSource(source);
    original_.Attach(dialog, original_id, original_store_, false, false);
    original_.CenterImage();
    original_.Refresh();
    result_.Attach(dialog, result_id, result_store_, false, false);
    result_.CenterImage();
    if (source_store_ && platform::ui::findControl(dialog, ID_SOURCE_PREVIEW)) {
        if (source_.widget()) {
            source_.SetPixStore(source_store_, false, false);
        } else {
            source_.Attach(dialog, ID_SOURCE_PREVIEW, source_store_, false, false);
        }
        source_.CenterImage();
        source_.Refresh();
    }
    computePreviewRect();
    previews_active_ = true;
    ComputeResult(hue_, saturation_, brightness_, combine_, condition_);
    return true;
}

void CFillConditionPanel::buildSource(PIX_STORE* store) {
    if (source_store_ && theSession) {
        source_.Clear(app::controls::CPixStoreStatic::NO_COLOUR);
        theSession->deleteScratchStore(source_store_);
        source_store_ = nullptr;
    }
    if (!store || !theSession) return;
    ENGINE_ROUTINE;
    BBOX box;
    store->viewBBox(&box);
    QWidget* place = dialog_ ? platform::ui::findControl(dialog_, ID_SOURCE_PREVIEW) : nullptr;
    const int w = place ? place->width() : box.viewWidth(), h = place ? place->height() : box.viewHeight();
    if (box.viewWidth() <= w && box.viewHeight() <= h) {
        source_store_ = scratchCopy(store, "CFillPanelBase::RefreshSource( )");
    } else {
        source_store_ = theSession->makeScratchStore("CFillPanelBase::RefreshSource( )");
        if (source_store_) {
            store->open(TRUE);
            if (!statusFailed()) {
                source_store_->createThumbnailFrom(store, box, w, h, FALSE);
                store->close(TRUE);
            }
            if (statusFailed()) {
                theSession->deleteScratchStore(source_store_);
                source_store_ = nullptr;
            }
        }
    }
    // A failed copy is shown and the refresh goes on without a source.
    if (statusFailed()) platform::ui::runAbsorbingUserException([] { endCommandIfEngineFailed(); });
}

void CFillConditionPanel::computePreviewRect() {
    preview_rect_ = BBOX(0, 0, -1, -1);
    if (!original_store_) return;
    BBOX original;
    original_store_->viewBBox(&original);
    original = original.movedBy(-original.left, -original.top);
    if (!source_store_ || !three_row_) {
        preview_rect_ = original;
        return;
    }
    BBOX source;
    source_store_->viewBBox(&source);
    source = source.movedBy(-source.left, -source.top);
    original.intersect(source, preview_rect_);
}

void CFillConditionPanel::RefreshSource(PIX_STORE* store) {
    if (!previews_active_) return;
    buildSource(store);
    if (source_store_ && source_.widget()) {
        source_.SetPixStore(source_store_, false, false);
        source_.CenterImage();
        source_.Refresh();
    }
    computePreviewRect();
    ComputeResult(hue_, saturation_, brightness_, combine_, condition_);
}

void CFillConditionPanel::ComputeResult(int h, int s, int b, int combine, int condition) {
    if (!previews_active_ || !original_store_ || !result_store_ || preview_rect_.isEmpty()) return;
    ENGINE_ROUTINE;
    const BBOX& box = preview_rect_;
    std::vector<std::uint8_t> reference = pixelsOf(original_store_, box);
    std::vector<std::uint8_t> result = pixelsOf(result_store_, box);
    std::vector<std::uint8_t> second;
    const bool with_source = three_row_ && source_store_;
    if (with_source && !statusFailed()) second = pixelsOf(source_store_, box);
    endCommandIfEngineFailed();
    TILE::compositeFillPreview(reference.data(), with_source ? second.data() : nullptr, h == 1, s == 1, b == 1,
                               colour_.get(), h == 0, s == 0, b == 0, result.data(), combine, condition,
                               box.viewWidth() * box.viewHeight(), 0);
    endCommandIfEngineFailed();
    result_store_->open(FALSE);
    if (!statusFailed()) {
        result_store_->putPixelBuffer(RGBA8, onStore(result_store_, box), reinterpret_cast<char*>(result.data()), FALSE);
        result_store_->close(FALSE);
    }
    endCommandIfEngineFailed();
    result_.Refresh();
}

bool CFillConditionPanel::LayoutConnectors(QWidget* dialog) {
    QWidget* place = dialog ? platform::ui::findControl(dialog, ID_CONNECTOR) : nullptr;
    if (!place) return false;
    auto rectOf = [&](int id) {
        QWidget* radio = platform::ui::findControl(dialog, id);
        if (!radio) return QRect(0, 0, 0, 0);
        return QRect(place->mapFromGlobal(radio->mapToGlobal(QPoint(0, 0))), radio->size());
    };
    QRect r[9];
    for (int k = 0; k < 3; ++k) {
        r[k] = rectOf(ID_ORIGINAL_ROW + k);
        r[3 + k] = rectOf(ID_COLOR_ROW + k);
        r[6 + k] = rectOf(ID_SOURCE_ROW + k);
    }
    connector_.Attach(dialog, ID_CONNECTOR, r[0], r[1], r[2], r[3], r[4], r[5], hue_, saturation_, brightness_,
                      r[6], r[7], r[8]);
    return true;
}

int CFillConditionPanel::DeriveReplaceWhat(int h, int s, int b, bool three_row) {
    const auto& presets = three_row ? THREE_ROW : TWO_ROW;
    for (std::size_t i = 0; i < presets.size(); ++i)
        if (presets[i].h == h && presets[i].s == s && presets[i].b == b) return static_cast<int>(i);
    return CUSTOM;
}

void CFillConditionPanel::SetSources(int h, int s, int b, GRAPHIST_GI_OP* op, bool preview_only, bool three_row) {
    replace_what_ = DeriveReplaceWhat(h, s, b, three_row);
    three_row_ = three_row;
    ComputeResult(h, s, b, combine_, condition_);
    if (!preview_only) WriteToOp(op, combine_, replace_what_, condition_, h, s, b, three_row);
    connector_.SetStates(h, s, b);
    if (connector_.window()) connector_.window()->update();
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
    three_row_ = three_row;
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
    ComputeResult(hue_, saturation_, brightness_, combine_, condition_);
}

void CFillConditionPanel::ShowSource(QWidget* dialog, PIX_STORE* store) {
    if (previews_active_) {
        RefreshSource(store);
        return;
    }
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
