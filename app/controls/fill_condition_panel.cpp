/*
 * Runs the previews and settings of a fill that can replace hue, saturation and brightness
 * separately. The base class keeps scratch copies of the Original, Source and Result previews plus
 * a colour; attach builds them, the refresh methods swap them, and ComputeResult composites into
 * the Result. The condition panel adds a row value per component, a combine mode and a condition,
 * which SetSources passes to the preview, the operation's mode bytes and the connector drawing. A
 * store is taken off its display control before it is deleted, and the preview box is recomputed
 * after a store changes.
 */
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

// One row value per component. With three rows 0 is the colour, 1 the source and 2 the original;
// with two rows 0 is the colour and 1 the original.
struct Triple {
    int h, s, b;
};

// The presets of replace what 0..3, two-row and three-row.
constexpr std::array<Triple, 4> TWO_ROW = {{{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {1, 1, 0}}};
// The two-row presets shifted by one, with the source in the colour's place: {1, 1, 2} takes hue
// and saturation from the source and keeps the original's brightness, as {0, 0, 1} does with the
// colour.
constexpr std::array<Triple, 4> THREE_ROW = {{{1, 1, 1}, {1, 1, 2}, {1, 2, 2}, {2, 2, 1}}};

// The radio of component k (0 H, 1 S, 2 B) in row value v.
int radioOf(int k, int v, bool three_row) {
    // The three radios of a row have consecutive ids in the order H, S, B, so k is added to the
    // row's first id. The value 1 names a different row in each layout, hence the flag.
    if (three_row) {
        if (v == 0) return CFillConditionPanel::ID_COLOR_ROW + k;
        if (v == 1) return CFillConditionPanel::ID_SOURCE_ROW + k;
        return CFillConditionPanel::ID_ORIGINAL_ROW + k;
    }
    return v == 0 ? CFillConditionPanel::ID_COLOR_ROW + k : CFillConditionPanel::ID_ORIGINAL_ROW + k;
}

}  // namespace

// colour_ starts with an object and SetColor replaces it just with a non-null copy, so code here
// can pass colour_.get() without a test.
CFillPanelBase::CFillPanelBase() : colour_(std::make_unique<RGB_COLOR>()) {}

// The display controls are emptied first, so none still shows a store when releaseStores deletes
// it.
CFillPanelBase::~CFillPanelBase() {
    original_.Clear(app::controls::CPixStoreStatic::NO_COLOUR);
    result_.Clear(app::controls::CPixStoreStatic::NO_COLOUR);
    source_.Clear(app::controls::CPixStoreStatic::NO_COLOUR);
    releaseStores();
}

// Null entries are skipped and deleted ones set to null, so this can run on a half-built set or
// twice in a row. Without a session nothing can be deleted and the pointers stay as they are.
void CFillPanelBase::releaseStores() {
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
    // Preview boxes are counted from (0, 0), but a store's view box may start elsewhere: if it
    // starts at (100, 50), a preview box at (0, 0) becomes one at (100, 50).
    BBOX own;
    store->viewBBox(&own);
    return box.movedBy(own.left, own.top);
}

// The RGBA8 pixels of the preview box of store (empty after a failure,
// reported).
std::vector<std::uint8_t> pixelsOf(PIX_STORE* store, const BBOX& preview_box) {
    const BBOX box = onStore(store, preview_box);
    // Four bytes a pixel, so a 64 by 48 box needs 12288. The cast comes first to make the whole
    // product size_t and not int. Callers must pass a non-empty box and check the status before
    // using the result.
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
    // The caller owns the copy and must give it back through deleteScratchStore.
    PIX_STORE* copy = theSession->makeScratchStore(location);
    if (!copy) return nullptr;
    store->open(TRUE);
    if (!statusFailed()) {
        copy->copyWholeFrom(store, 0);
        store->close(TRUE);
    }
    // Covers a failed open as well as a failed copy or close, so no half-filled store gets out.
    if (statusFailed()) {
        theSession->deleteScratchStore(copy);
        return nullptr;
    }
    return copy;
}

}  // namespace

// The preview is generated at the size of the control that will show it. A null result can also
// mean a missing picture, control or session, with no engine failure to report, so callers test
// the pointer as well as the status.
PIX_STORE* CFillPanelBase::previewOf(PICTURE* picture, int id) {
    QWidget* place = dialog_ ? platform::ui::findControl(dialog_, id) : nullptr;
    if (!picture || !place || !theSession) return nullptr;
    ENGINE_ROUTINE;
    PIX_STORE* preview = nullptr;
    BBOX selection_in_preview, source_box;
    picture->genPreviewPixStore(&preview, place->width(), place->height(), 1.0f, &selection_in_preview, &source_box,
                                FALSE);
    if (statusFailed() || !preview) return nullptr;
    PIX_STORE* copy = scratchCopy(preview, "CFillPanelBase::AttachPreviews( )");
    // The generated preview is handed back to the picture whether or not the copy succeeded; the
    // panel keeps its own store, which it may change and delete.
    picture->releasePreviewPixStore(preview);
    return copy;
}

bool CFillPanelBase::AttachPreviews(PICTURE* picture, QWidget* dialog, int original_id, int result_id, int swatch_id,
                                    int source_id, PICTURE* source_picture) {
    return attach(picture, dialog, original_id, result_id, swatch_id, source_id, source_picture, nullptr, true, true);
}

bool CFillPanelBase::AttachPreviews(PICTURE* picture, QWidget* dialog, PICTURE* source_picture) {
    return attach(picture, dialog, ID_ORIGINAL_PREVIEW, ID_RESULT_PREVIEW, ID_SWATCH, ID_SOURCE_PREVIEW,
                  source_picture, nullptr, true, true);
}

bool CFillPanelBase::AttachPreviews(PICTURE* picture, QWidget* dialog, PIX_STORE* source) {
    // Id 0 tells attach to do without a source, so a null store also switches the source preview
    // off.
    return attach(picture, dialog, ID_ORIGINAL_PREVIEW, ID_RESULT_PREVIEW, ID_SWATCH, source ? ID_SOURCE_PREVIEW : 0,
                  nullptr, source, true, true);
}

bool CFillPanelBase::AttachPreviews(PICTURE* picture, QWidget* dialog, int original_id, int result_id, int swatch_id,
                                    int source_id, PIX_STORE* source) {
    // Unlike the other overloads, this one keeps the panel's present colour and starts the Result
    // from the Original even when there is a source.
    return attach(picture, dialog, original_id, result_id, swatch_id, source ? source_id : 0, nullptr, source, false,
                  false);
}

// Builds a complete new set of previews. The controls and the colour are set up first, then the
// old stores are dropped, the new ones made and shown, and the flag raised last. The source is
// optional: if it cannot be shown the Original and Result still work, while without either of
// those two the method returns false.
bool CFillPanelBase::attach(PICTURE* picture, QWidget* dialog, int original_id, int result_id, int swatch_id,
                            int source_id, PICTURE* source_picture, PIX_STORE* source_store, bool take_colour,
                            bool result_from_source) {
    if (!picture || !dialog || !theSession) {
        EnableControls(dialog, false);
        previews_active_ = false;
        return false;
    }
    dialog_ = dialog;
    EnableControls(dialog, true);
    if (swatch_id != 0) AttachSwatch(dialog, swatch_id);
    if (take_colour) {
        // The swatch's background flag decides which of the session's two colours is taken.
        // SetColor duplicates it, so the panel does not hold on to the session's object.
        COLOR* paint = nullptr;
        if (swatch_background_) {
            theSession->viewBackgroundColor(&paint);
        } else {
            theSession->viewForegroundColor(&paint);
        }
        if (paint) SetColor(paint);
    }
    QWidget* original_place = platform::ui::findControl(dialog, original_id);
    if (!original_place) return false;
    original_id_ = original_id;
    // Set before buildSource and showSourceStore run, because both look up the source control
    // through this member.
    if (source_id != 0) source_id_ = source_id;
    original_.Clear(app::controls::CPixStoreStatic::NO_COLOUR);
    result_.Clear(app::controls::CPixStoreStatic::NO_COLOUR);
    source_.Clear(app::controls::CPixStoreStatic::NO_COLOUR);
    releaseStores();
    // ComputeResult and the refresh methods return at once while this is false, so none of them
    // works on a partly built set.
    previews_active_ = false;
    ENGINE_ROUTINE;
    original_store_ = previewOf(picture, original_id);
    endCommandIfEngineFailed();
    if (!original_store_) return false;
    if (source_id != 0) {
        if (source_store) {
            buildSource(source_store);
        } else {
            // Without a source picture the target picture serves as its own source.
            source_store_ = previewOf(source_picture ? source_picture : picture, source_id);
            endCommandIfEngineFailed();
        }
    }
    // The Result falls back to the Original when a source was asked for but could not be made.
    PIX_STORE* first = (result_from_source && source_store_) ? source_store_ : original_store_;
    result_store_ = scratchCopy(first, "CFillPanelBase::AttachPreviews( )");
    // Released before the failure is reported, so that nothing half-built is left behind if
    // reporting leaves this function. It also nulls result_store_, which makes the next test
    // return false.
    if (statusFailed()) releaseStores();
    endCommandIfEngineFailed();
    if (!result_store_) return false;
    original_.Attach(dialog, original_id, original_store_, false, false);
    original_.CenterImage();
    original_.Refresh();
    result_.Attach(dialog, result_id, result_store_, false, false);
    result_.CenterImage();
    showSourceStore();
    computePreviewRect();
    // Raised before recompute(), since ComputeResult does nothing while it is false.
    previews_active_ = true;
    recompute();
    return true;
}

void CFillPanelBase::showSourceStore() {
    if (!source_store_ || !dialog_ || !platform::ui::findControl(dialog_, source_id_)) return;
    // The first source attaches the control; later ones just exchange the store it shows. This
    // lets a panel attached without a source gain one on a refresh.
    if (source_.widget()) {
        source_.SetPixStore(source_store_, false, false);
    } else {
        source_.Attach(dialog_, source_id_, source_store_, false, false);
    }
    source_.CenterImage();
    source_.Refresh();
}

// Drops the present source and makes a new one from store, which stays the caller's. Since the old
// source is deleted before store is read, store must not be source_store_ itself. A null store
// leaves the panel without a source.
void CFillPanelBase::buildSource(PIX_STORE* store) {
    if (source_store_ && theSession) {
        source_.Clear(app::controls::CPixStoreStatic::NO_COLOUR);
        theSession->deleteScratchStore(source_store_);
        source_store_ = nullptr;
    }
    if (!store || !theSession) return;
    ENGINE_ROUTINE;
    BBOX box;
    store->viewBBox(&box);
    QWidget* place = dialog_ ? platform::ui::findControl(dialog_, source_id_) : nullptr;
    const int w = place ? place->width() : box.viewWidth(), h = place ? place->height() : box.viewHeight();
    // A store that fits the control is copied at its own size and not enlarged. For a control of
    // 100 by 80, a 90 by 60 store is copied, while a 200 by 60 one becomes a thumbnail because 200
    // exceeds 100. With no control the limits are the store's own size, so it is copied.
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

void CFillPanelBase::computePreviewRect() {
    // Starts as an empty box, on which ComputeResult returns without touching any pixels.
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
    // With a source in play just the pixels both stores have can be composited: a 100 by 80
    // original and a 90 by 100 source give a 90 by 80 box. Both were moved to (0, 0) first,
    // because their own origins may differ.
    original.intersect(source, preview_rect_);
}

namespace {

// Two stores of one size (boxes moved to (0, 0)).
bool sameSize(PIX_STORE* a, PIX_STORE* b) {
    // A missing store counts as a different size, which makes RefreshOriginalFromStore build a new
    // Result.
    if (!a || !b) return false;
    BBOX x, y;
    a->viewBBox(&x);
    b->viewBBox(&y);
    return x.viewWidth() == y.viewWidth() && x.viewHeight() == y.viewHeight();
}

}  // namespace

void CFillPanelBase::RefreshOriginal(PICTURE* picture, int id) {
    if (!previews_active_ || !picture || !theSession) return;
    ENGINE_ROUTINE;
    PIX_STORE* fresh = previewOf(picture, id);
    endCommandIfEngineFailed();
    if (!fresh) return;
    RefreshOriginalFromStore(fresh);
    // RefreshOriginalFromStore works from its own copy, so this one is still owned here.
    theSession->deleteScratchStore(fresh);
}

void CFillPanelBase::RefreshOriginalFromStore(PIX_STORE* store) {
    if (!previews_active_ || !store || !theSession) return;
    ENGINE_ROUTINE;
    // The copy is made before the old Original is touched, so after a failure the panel goes on
    // showing what it had.
    PIX_STORE* copy = scratchCopy(store, "CFillPanelBase::RefreshOriginal( )");
    endCommandIfEngineFailed();
    if (!copy) return;
    original_.Clear(app::controls::CPixStoreStatic::NO_COLOUR);
    if (original_store_) theSession->deleteScratchStore(original_store_);
    original_store_ = copy;
    // A Result of another size follows the new Original.
    if (!sameSize(result_store_, original_store_)) {
        // Same order as above: the new store exists before the old one is taken off its control
        // and deleted.
        PIX_STORE* result = scratchCopy(original_store_, "CFillPanelBase::RefreshOriginal( )");
        endCommandIfEngineFailed();
        if (result) {
            result_.Clear(app::controls::CPixStoreStatic::NO_COLOUR);
            if (result_store_) theSession->deleteScratchStore(result_store_);
            result_store_ = result;
            result_.SetPixStore(result_store_, false, false);
            result_.CenterImage();
        }
    }
    original_.SetPixStore(original_store_, false, false);
    original_.CenterImage();
    original_.Refresh();
    // The box depends on the sizes of the stores just exchanged, so it has to be renewed before
    // the Result is computed again.
    computePreviewRect();
    recompute();
}

void CFillPanelBase::RefreshSource(PICTURE* picture, int id) {
    if (!previews_active_ || !picture || !theSession) return;
    ENGINE_ROUTINE;
    // Stored first, so that the nested RefreshSource sizes and shows the source in this control.
    source_id_ = id;
    PIX_STORE* fresh = previewOf(picture, id);
    // A failed preview is shown and the refresh goes on.
    if (statusFailed()) platform::ui::runAbsorbingUserException([] { endCommandIfEngineFailed(); });
    if (!fresh) return;
    RefreshSource(fresh);
    theSession->deleteScratchStore(fresh);
}

void CFillPanelBase::RefreshSource(PIX_STORE* store) {
    if (!previews_active_) return;
    // A null store removes the source: buildSource deletes the old one, showSourceStore returns,
    // and the preview box goes back to the whole Original.
    buildSource(store);
    showSourceStore();
    computePreviewRect();
    recompute();
}

// Here a null store changes nothing, where RefreshSource would drop the source. The Result
// restarts as a copy of the new source and so takes its size; if no source could be built, the old
// Result stays.
void CFillPanelBase::RefreshSourceAndResult(PIX_STORE* store) {
    if (!previews_active_ || !store || !theSession) return;
    buildSource(store);
    if (source_store_) {
        ENGINE_ROUTINE;
        PIX_STORE* result = scratchCopy(source_store_, "CFillPanelBase::RefreshSourceAndResult( )");
        endCommandIfEngineFailed();
        if (result) {
            result_.Clear(app::controls::CPixStoreStatic::NO_COLOUR);
            if (result_store_) theSession->deleteScratchStore(result_store_);
            result_store_ = result;
            result_.SetPixStore(result_store_, false, false);
            result_.CenterImage();
        }
    }
    showSourceStore();
    computePreviewRect();
    recompute();
}

// Composites over preview_rect_ in memory and writes the outcome back into the Result store. Each
// component raises at most one flag: h = 0, s = 1, b = 2 raises the colour flag for hue, the
// source flag for saturation and none for brightness. With two rows, or without a source store,
// the source buffer is passed as null.
void CFillPanelBase::ComputeResult(int h, int s, int b, int combine, int condition) {
    if (!previews_active_ || !original_store_ || !result_store_ || preview_rect_.isEmpty()) return;
    ENGINE_ROUTINE;
    const BBOX& box = preview_rect_;
    std::vector<std::uint8_t> reference = pixelsOf(original_store_, box);
    std::vector<std::uint8_t> result = pixelsOf(result_store_, box);
    std::vector<std::uint8_t> second;
    const bool with_source = three_row_ && source_store_;
    if (with_source && !statusFailed()) second = pixelsOf(source_store_, box);
    // pixelsOf returns an empty buffer after a failure, so the status must be settled before the
    // compositor is given pointers and a pixel count.
    endCommandIfEngineFailed();
    TILE::compositeFillPreview(reference.data(), with_source ? second.data() : nullptr, h == 1, s == 1, b == 1,
                               colour_.get(), h == 0, s == 0, b == 0, result.data(), combine, condition,
                               box.viewWidth() * box.viewHeight(), 0);
    endCommandIfEngineFailed();
    result_store_->open(FALSE);
    if (!statusFailed()) {
        // The buffer covers just preview_rect_, so it is put back at the same box it was read
        // from, shifted to the store's own origin.
        result_store_->putPixelBuffer(RGBA8, onStore(result_store_, box), reinterpret_cast<char*>(result.data()), FALSE);
        result_store_->close(FALSE);
    }
    endCommandIfEngineFailed();
    result_.Refresh();
}

bool CFillConditionPanel::LayoutConnectors(QWidget* dialog) {
    ConnectorIds ids{ID_CONNECTOR, {}, {}, {}};
    for (int k = 0; k < 3; ++k) {
        ids.original[k] = ID_ORIGINAL_ROW + k;
        ids.colour[k] = ID_COLOR_ROW + k;
        ids.source[k] = ID_SOURCE_ROW + k;
    }
    return LayoutConnectors(dialog, ids);
}

bool CFillConditionPanel::LayoutConnectors(QWidget* dialog, const ConnectorIds& ids) {
    QWidget* place = dialog ? platform::ui::findControl(dialog, ids.connector) : nullptr;
    if (!place) return false;
    auto rectOf = [&](int id) {
        QWidget* radio = id != 0 ? platform::ui::findControl(dialog, id) : nullptr;
        if (!radio) return QRect(0, 0, 0, 0);
        // Goes through global coordinates because a radio and the connector need not share a
        // parent widget. An id of 0 or a missing radio gives an empty rectangle, so a two-row
        // dialog can use the same call.
        return QRect(place->mapFromGlobal(radio->mapToGlobal(QPoint(0, 0))), radio->size());
    };
    QRect r[9];
    for (int k = 0; k < 3; ++k) {
        r[k] = rectOf(ids.original[k]);
        r[3 + k] = rectOf(ids.colour[k]);
        r[6 + k] = rectOf(ids.source[k]);
    }
    // Entries 0 to 2 are the original row, 3 to 5 the colour row and 6 to 8 the source row, each
    // in the order H, S, B.
    connector_.Attach(dialog, ids.connector, r[0], r[1], r[2], r[3], r[4], r[5], hue_, saturation_, brightness_,
                      r[6], r[7], r[8]);
    return true;
}

// The row count matters: (0, 1, 1) is preset 2 with two rows but matches nothing with three, and
// so is CUSTOM there.
int CFillConditionPanel::DeriveReplaceWhat(int h, int s, int b, bool three_row) {
    const auto& presets = three_row ? THREE_ROW : TWO_ROW;
    for (std::size_t i = 0; i < presets.size(); ++i)
        if (presets[i].h == h && presets[i].s == s && presets[i].b == b) return static_cast<int>(i);
    return CUSTOM;
}

// The common end of the setters. The preview and the connector follow in every case, while op is
// written just when preview_only is false.
void CFillConditionPanel::SetSources(int h, int s, int b, GRAPHIST_GI_OP* op, bool preview_only, bool three_row) {
    replace_what_ = DeriveReplaceWhat(h, s, b, three_row);
    // ComputeResult reads this member to decide whether the source takes part, so it is set before
    // the call.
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
    // An index outside 0 to 3 keeps the present rows. The index itself is not stored: SetSources
    // derives it from the rows, so asking for a custom choice while two-row values are (0, 0, 1)
    // still gives 1.
    if (index >= 0 && index < 4) t = (three_row ? THREE_ROW : TWO_ROW)[static_cast<std::size_t>(index)];
    SetSources(t.h, t.s, t.b, op, preview_only, three_row);
}

void CFillConditionPanel::SetCombine(int value, GRAPHIST_GI_OP* op, bool preview_only, bool three_row) {
    // combine_ and condition_ are stored before SetSources runs, because it takes both from the
    // members for the preview and for op.
    combine_ = value;
    SetSources(hue_, saturation_, brightness_, op, preview_only, three_row);
}

void CFillConditionPanel::SetCondition(int value, GRAPHIST_GI_OP* op, bool preview_only, bool three_row) {
    condition_ = value;
    SetSources(hue_, saturation_, brightness_, op, preview_only, three_row);
}

// Each pointer is written without a test, so all six must be valid.
void CFillConditionPanel::GetSettings(int* h, int* s, int* b, int* replace_what, int* combine, int* condition) const {
    *h = hue_;
    *s = saturation_;
    *b = brightness_;
    *replace_what = replace_what_;
    *combine = combine_;
    *condition = condition_;
}

// Sets the members and nothing else: no preview, operation or connector follows. replace_what is
// taken as given and not derived from the rows, so the caller must pass values that agree.
void CFillConditionPanel::SetSettings(int h, int s, int b, int replace_what, int combine, int condition) {
    hue_ = h;
    saturation_ = s;
    brightness_ = b;
    replace_what_ = replace_what;
    combine_ = combine;
    condition_ = condition;
}

// Reads back what WriteToOp stores: byte 0 marks a plain fill, byte 1 the mode, byte 2 the
// condition and byte 3 the component flags. Without an op just the row count changes.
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
        // Values outside the known range fall back to 0 here and in the combine mode below.
        condition_ = condition <= 3 ? condition : 0;
        combine_ = (mode == 1 || mode == 2) ? mode : 0;
    }
    // With no combine mode, just mode 3 says that the flags differ from a full replacement, so
    // byte 3 is not read here. This path goes through SetSources and therefore also renews the
    // preview and, unless preview_only, writes op again.
    if (plain || (mode != 3 && combine_ == 0)) {
        SetReplaceWhat(ALL, op, preview_only, three_row);
        return;
    }
    Triple t{};
    int* parts[3] = {&t.h, &t.s, &t.b};
    for (int k = 0; k < 3; ++k) {
        // Starts from the original row and lets the bits override it, the high three last. With
        // three rows, flags 10 (bits 1 and 3) give hue 0 from bit 3, saturation 1 from bit 1 and
        // brightness 2 from neither: colour, source, original.
        int v = three_row ? 2 : 1;
        if (flags & (1 << k)) v = three_row ? 1 : 0;
        if (three_row && (flags & (8 << k))) v = 0;
        *parts[k] = v;
    }
    // Unlike the path above, this one fills in the members without recomputing the preview or
    // writing op.
    hue_ = t.h;
    saturation_ = t.s;
    brightness_ = t.b;
    replace_what_ = DeriveReplaceWhat(t.h, t.s, t.b, three_row);
}

void CFillConditionPanel::WriteToOp(GRAPHIST_GI_OP* op, int combine, int replace_what, int condition, int h, int s,
                                    int b, bool three_row) {
    if (!op) return;
    // Three zeros are stored as a plain fill, 1 in byte 0 and 0 in the rest, which LoadFromOp
    // reads as all defaults.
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
    // The low three bits name the main row, which is the source with three rows and the colour
    // with two. Two-row values (0, 0, 1) give masks of 3 and 3, so byte 3 becomes 3 + 24 = 27.
    if (!three_row) main_mask = colour_mask;
    // A combine mode takes precedence. Otherwise 0 means the main row supplies all three
    // components and 3 means it does not: three-row values (0, 0, 0) have an empty main mask, so
    // they get mode 3 with byte 3 at 56.
    int mode = combine == 1 ? 1 : (combine == 2 ? 2 : (main_mask == 7 ? 0 : 3));
    op->setModeByte(0, 0);
    op->setModeByte(1, static_cast<std::uint8_t>(mode));
    op->setModeByte(2, static_cast<std::uint8_t>(condition >= 1 && condition <= 3 ? condition : 0));
    op->setModeByte(3, static_cast<std::uint8_t>(main_mask + (colour_mask << 3)));
}

void CFillConditionPanel::EnableReplaceControls(QWidget* dialog, bool enable) { EnableControls(dialog, enable); }

void CFillPanelBase::EnableControls(bool enable) { EnableControls(dialog_, enable); }

void CFillPanelBase::EnableControls(QWidget* dialog, bool enable) {
    using Panel = CFillConditionPanel;
    // attach calls this with whatever dialog it was given when it gives up, which may be null.
    if (!dialog) return;
    for (int id : {Panel::ID_REPLACE_WHAT, Panel::ID_COLOR_ROW, Panel::ID_COLOR_ROW + 1, Panel::ID_COLOR_ROW + 2,
                   Panel::ID_SOURCE_ROW, Panel::ID_SOURCE_ROW + 1, Panel::ID_SOURCE_ROW + 2, Panel::ID_ORIGINAL_ROW,
                   Panel::ID_ORIGINAL_ROW + 1, Panel::ID_ORIGINAL_ROW + 2}) {
        if (QWidget* control = platform::ui::findControl(dialog, id)) control->setEnabled(enable);
    }
    // An attached swatch is switched through its own method; before that, the bare control with
    // the default swatch id is.
    if (swatch_) {
        swatch_->EnableSwatch(enable);
    } else if (QWidget* control = platform::ui::findControl(dialog, ID_SWATCH)) {
        control->setEnabled(enable);
    }
}

void CFillConditionPanel::ShowRows(QWidget* dialog) const {
    // The layout is read from the dialog, by whether it has a source row, and not from three_row_,
    // so the result does not depend on an earlier load.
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
        // Starts from the stored value and lets a checked radio replace it, so a component whose
        // radios are missing or all unchecked keeps its setting.
        for (int v = 0; v < (three_row ? 3 : 2); ++v) {
            auto* radio = qobject_cast<QAbstractButton*>(platform::ui::findControl(dialog, radioOf(k, v, three_row)));
            if (radio && radio->isChecked()) *out[k] = v;
        }
    }
}

CColorSwatch* CFillPanelBase::swatch() const { return swatch_.data(); }

bool CFillPanelBase::AttachSwatch(QWidget* dialog, bool linked) {
    // Set before the call because the other overload passes it on when it attaches the swatch.
    swatch_publish_ = linked ? 1 : 0;
    return AttachSwatch(dialog, ID_SWATCH);
}

bool CFillPanelBase::AttachSwatch(QWidget* dialog, int id) {
    // A panel keeps one swatch: once attached, later calls succeed without looking at the dialog
    // or the id.
    if (swatch_) return true;
    if (!dialog) return false;
    auto* swatch = new CColorSwatch;
    if (!swatch->Attach(dialog, id, swatch_background_ != 0, swatch_publish_ != 0)) {
        delete swatch;
        return false;
    }
    swatch_ = swatch;
    swatch->SetColor(colour_.get());
    return true;
}

COLOR* CFillPanelBase::PickColor() {
    if (!swatch_) return nullptr;
    // Null means no swatch or no choice, and the colour is then unchanged. The returned pointer is
    // the panel's own colour, not the swatch's object, and is valid until the next SetColor.
    COLOR* chosen = swatch_->PickColor(colour_.get(), nullptr);
    if (chosen) SetColor(chosen);
    return chosen ? colour_.get() : nullptr;
}

void CFillPanelBase::SetColor(COLOR* colour) {
    if (!colour) return;
    ENGINE_ROUTINE;
    COLOR* copy = nullptr;
    // Copied before the old colour is released, so passing the panel's own colour works too. If
    // the copy fails, the error is cleared and the old colour stays, with no recompute.
    colour->duplicate(&copy);
    if (statusFailed() || !copy) {
        openLevel();
        clearError();
        return;
    }
    colour_.reset(copy);
    if (swatch_) swatch_->SetColor(colour_.get());
    recompute();
}

void CFillConditionPanel::ShowSource(QWidget* dialog, PIX_STORE* store) {
    // Active previews go through RefreshSource, which copies the store and treats null as removing
    // the source. Otherwise the caller's store is given straight to the control, without a scratch
    // copy, and a null store is ignored.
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
