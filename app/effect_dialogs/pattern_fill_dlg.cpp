/*
 * Builds the control layout of the pattern fill dialog and runs the dialog from opening to
 * hand-over. Two things are edited side by side: the pattern, fetched through browser_ and shown
 * as a tiled example, and the mixing, held by panel_ and mirrored in members. The combine, row and
 * Replace What handlers pass the new value to the panel, read the panel back and write the
 * operation through UpdateParams. The pattern goes to the session only at OK or Apply, through
 * handPattern. Some of the PIX_STORE pointers are owned and others borrowed, so the order of
 * showing, handing over and deleting matters.
 */
#include "app/effect_dialogs/pattern_fill_dlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QString>

#include <algorithm>
#include <string>

#include "app/controls/color_swatches.h"
#include "app/effect_dialogs/swatch_support.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/curves/vl_utilities.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/paint/paint_ops.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"

namespace app::effect_dialogs {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::Notification;
using P = CPatternFillDlg;

// A copy of store in a new scratch store of the session's (null after a
// failure, which is shown and ends the command).
PIX_STORE* scratchCopyOf(PIX_STORE* store) {
    // Without a store or a session the result is null, and handPattern then leaves the session's
    // source pattern as it is.
    if (!store || !theSession) return nullptr;
    ENGINE_ROUTINE;
    PIX_STORE* copy = theSession->makeScratchStore("CPatternFillDlg::OnOK( )");
    endCommandIfEngineFailed();
    if (!copy) return nullptr;
    store->open(TRUE);
    copy->copyWholeFrom(store, 0);
    store->close(TRUE);
    // The half-made copy is deleted before the failure is reported, since reporting it ends the
    // command and no one else holds the pointer.
    if (statusFailed()) theSession->deleteScratchStore(copy);
    endCommandIfEngineFailed();
    return copy;
}

// Labels, the group box and the separators, which are never looked up, share the id -1; the rest
// carry the ids by which the dialog and its panel find them.
DialogTemplate patternFillTemplate() {
    DialogTemplate t{P::TEMPLATE_ID, "Pattern Fill", 300, 252, {}};
    auto add = [&t](platform::ui::ControlTemplate c) { t.controls.push_back(std::move(c)); };
    add({-1, ControlKind::Text, "&Pattern Library:", {7, 8, 60, 8}, 0});
    add({P::ID_LIBRARY, ControlKind::ComboBox, "", {70, 6, 120, 60}, 0});
    add({P::ID_STRIP, ControlKind::Frame, "", {7, 24, 183, 64}, 0});
    add({-1, ControlKind::Text, "Pattern Example:", {198, 8, 90, 8}, 0});
    add({P::ID_EXAMPLE, ControlKind::Frame, "", {198, 20, 94, 68}, platform::ui::Sunken});
    add({-1, ControlKind::GroupBox, "Tile Method:", {7, 92, 285, 26}, 0});
    // The four radios need consecutive ids in the order of the tile methods: initDialog checks
    // ID_FIRST_TILE + tile_method_ and handler i sets method i, so 2209 stands for method 2.
    add({P::ID_FIRST_TILE, ControlKind::RadioButton, "1", {14, 104, 50, 10}, 0});
    add({P::ID_FIRST_TILE + 1, ControlKind::RadioButton, "2 v", {80, 104, 50, 10}, 0});
    add({P::ID_FIRST_TILE + 2, ControlKind::RadioButton, "2 h", {146, 104, 50, 10}, 0});
    add({P::ID_FIRST_TILE + 3, ControlKind::RadioButton, "2 x 2", {212, 104, 50, 10}, 0});
    add({-1, ControlKind::Text, "Co&mbine:", {7, 126, 40, 8}, 0});
    add({P::ID_COMBINE, ControlKind::ComboBox, "", {50, 124, 70, 60}, 0});
    add({-1, ControlKind::Text, "&Condition:", {7, 142, 40, 8}, 0});
    add({P::ID_CONDITION, ControlKind::ComboBox, "", {50, 140, 70, 60}, 0});
    add({-1, ControlKind::Text, "Replace &What?", {7, 158, 42, 8}, 0});
    add({P::ID_REPLACE_WHAT, ControlKind::ComboBox, "", {50, 156, 70, 70}, 0});
    add({-1, ControlKind::Text, "Color", {130, 138, 30, 8}, 0});
    add({-1, ControlKind::Text, "Source", {130, 152, 30, 8}, 0});
    add({-1, ControlKind::Text, "Original", {130, 166, 30, 8}, 0});
    // Each component's radios one group: H, then S, then B.
    const int columns[3] = {165, 185, 205};
    const char* labels[3] = {"H", "S", "B"};
    // One turn adds a whole column, top to bottom. For k = 1 that is S at x 185, with the ids
    // ID_COLOR_ROW + 1, ID_SOURCE_ROW + 1 and ID_ORIGINAL_ROW + 1.
    for (int k = 0; k < 3; ++k) {
        // The empty text parts this column's radios from the previous column's, so that choosing a
        // row for S does not clear the choice made for H.
        add({-1, ControlKind::Text, "", {columns[k], 126, 1, 1}, 0});
        add({CFillConditionPanel::ID_COLOR_ROW + k, ControlKind::RadioButton, labels[k], {columns[k], 137, 20, 10}, 0});
        add({CFillConditionPanel::ID_SOURCE_ROW + k, ControlKind::RadioButton, labels[k], {columns[k], 151, 20, 10}, 0});
        add({CFillConditionPanel::ID_ORIGINAL_ROW + k, ControlKind::RadioButton, labels[k], {columns[k], 165, 20, 10},
             0});
    }
    // The lines from the chosen rows to the Result; the swatch and the
    // Source and Original previews beside their rows.
    add({CFillConditionPanel::ID_CONNECTOR, ControlKind::Frame, "", {226, 134, 10, 42}, 0});
    add({-1, ControlKind::Text, "Result", {238, 126, 26, 8}, 0});
    add({CFillConditionPanel::ID_RESULT_PREVIEW, ControlKind::Frame, "", {238, 141, 24, 28}, 0});
    add({-1, ControlKind::Text, "Color", {266, 126, 26, 8}, 0});
    add({P::ID_SWATCH, ControlKind::Frame, "", {266, 136, 26, 12}, platform::ui::Sunken});
    add({CFillConditionPanel::ID_SOURCE_PREVIEW, ControlKind::Frame, "", {266, 150, 26, 14}, platform::ui::Sunken});
    add({CFillConditionPanel::ID_ORIGINAL_PREVIEW, ControlKind::Frame, "", {266, 166, 26, 14}, platform::ui::Sunken});
    add({P::ID_PRESERVE, ControlKind::CheckBox, "Preserve Transparency", {7, 186, 120, 10}, 0});
    add({-1, ControlKind::Text, "&Opacity:", {7, 204, 32, 8}, 0});
    add({CEffectDlg::ID_OPACITY_EDIT, ControlKind::Edit, "", {42, 202, 24, 12}, 0});
    add({CEffectDlg::ID_OPACITY_SLIDER, ControlKind::Frame, "", {70, 203, 88, 9}, 0});
    add({-1, ControlKind::Text, "%", {161, 204, 10, 8}, 0});
    add({CEffectDlg::ID_APPLY, ControlKind::PushButton, "Apply", {149, 228, 45, 14}, 0});
    add({platform::ui::ID_OK, ControlKind::PushButton, "OK", {198, 228, 45, 14}, platform::ui::Default});
    add({platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {247, 228, 45, 14}, 0});
    return t;
}

}  // namespace

// Assigning through the id means that a second call replaces the entry instead of adding another.
void addPatternFillTemplate(std::map<int, DialogTemplate>& templates) {
    templates[P::TEMPLATE_ID] = patternFillTemplate();
}

// pattern_op_ is null when op is not a PATTERN_OP; the dialog then keeps its defaults, which is
// why the uses of pattern_op_ here test it or pass it on as null.
CPatternFillDlg::CPatternFillDlg(BRED_OP* op, QWidget* parent, bool keep_copy, bool apply_allowed)
    : CEffectDlg(op, TEMPLATE_ID, parent, 0, 0, apply_allowed, nullptr, nullptr),
      pattern_op_(dynamic_cast<PATTERN_OP*>(op)),
      keep_copy_(keep_copy) {
    COLOR* own = pattern_op_ ? pattern_op_->viewSource() : nullptr;
    // The dialog works on a colour of its own, copied from the operation's or, if it has none,
    // from the session's.
    fill_color_ = copyColour(own ? own : sessionColour(false, ColourFailure::Clear), ColourFailure::Clear);
    browser_.SetStrip(&strip_);
    if (pattern_op_) {
        // The value is later added to ID_FIRST_TILE to find a radio, so it must stay in 0 to 3; a
        // stored 7 becomes 3.
        tile_method_ = std::clamp(pattern_op_->viewTileMethod(), 0, 3);
        preserve_ = pattern_op_->viewPreserveTransparency() ? 1 : 0;
    }
    // The operation's own pattern, copied to be shown and handed over.
    if (keep_copy_ && pattern_op_ && pattern_op_->viewPattern() && theSession) {
        ENGINE_ROUTINE;
        PIX_STORE* own_pattern = pattern_op_->viewPattern();
        keep_store_ = theSession->makeScratchStore("CPatternFillDlg::CPatternFillDlg( )");
        if (keep_store_) {
            own_pattern->open(TRUE);
            keep_store_->copyWholeFrom(own_pattern, 0);
            own_pattern->close(TRUE);
        }
        // On a failure the store is deleted and the pointer cleared before the command ends, so no
        // pointer to a deleted store is left behind.
        if (statusFailed()) {
            if (keep_store_) theSession->deleteScratchStore(keep_store_);
            keep_store_ = nullptr;
            endCommandIfEngineFailed();
        }
        // shown_ only borrows the copy. Being set already, it also keeps initDialog from replacing
        // the operation's pattern with the first library's.
        shown_ = keep_store_;
    }
}

// The example lets go of its image first, because the stores deleted below and the library closed
// at the end may hold what it shows.
CPatternFillDlg::~CPatternFillDlg() {
    example_static_.Clear(app::controls::CPixStoreStatic::NO_COLOUR);
    // WriteFillSettings gave the operation this very colour. If it still refers to it, the link is
    // cut here, before fill_color_ is destroyed after the body.
    if (pattern_op_ && pattern_op_->viewSource() == fill_color_.get()) {
        ENGINE_ROUTINE;
        pattern_op_->setSource(nullptr);
        // A failure is cleared here instead of ending the command, as nothing may be thrown out of
        // a destructor.
        if (statusFailed()) {
            openLevel();
            clearError();
        }
    }
    if (theSession) {
        if (example_) theSession->deleteScratchStore(example_);
        if (keep_store_ && !keep_handed_) theSession->deleteScratchStore(keep_store_);
    }
    platform::ui::runAbsorbingUserException([this] { browser_.CloseLibrary(); });
}

// Returns false if the base dialog or the strip cannot be set up. Missing libraries, patterns or
// pictures do not stop the dialog from opening.
bool CPatternFillDlg::initDialog() {
    if (!CEffectDlg::initDialog()) return false;
    busy_ = true;
    // 1.
    if (!strip_.Attach(ID_STRIP, this, 4, 0, false, false, true, false, 0)) {
        busy_ = false;
        return false;
    }
    // 2. The first library that opens with patterns.
    auto* library = controlAs<QComboBox>(ID_LIBRARY);
    bool filled = false;
    // If this throws, filled stays false, the search below is skipped and noted_ stays -1, meaning
    // no library pattern.
    platform::ui::runAbsorbingUserException([&] { filled = library && browser_.FillLibraryCombo(library, false); });
    if (filled) {
        for (int i = 0; i < library->count(); ++i) {
            // Reset for each library, so one that fails to open counts as empty and the search
            // goes on. With counts of 0, 0 and 12 the third library is chosen.
            int count = 0;
            const std::string name = library->itemText(i).toStdString();
            platform::ui::runAbsorbingUserException([&] { count = browser_.SelectLibrary(name.c_str(), 0); });
            if (count > 0) {
                library->setCurrentIndex(i);
                strip_.SelectItem(0);
                noted_ = 0;
                break;
            }
        }
    }
    // 3. to 5.
    if (!shown_ && noted_ >= 0) {
        platform::ui::runAbsorbingUserException([&] { browser_.FetchPattern(noted_, &shown_, nullptr, 0, 0); });
    }
    // With neither a copy of the operation's pattern nor a library pattern, the session's present
    // source pattern is shown.
    if (!shown_ && theSession) theSession->viewSrcPixStore(&shown_);
    if (shown_) platform::ui::runAbsorbingUserException([this] { ShowExample(shown_); });
    // 6. The panel in three-row mode.
    auto* combine = controlAs<QComboBox>(ID_COMBINE);
    // Items are added only to an empty combo, so they cannot appear twice. Their positions are the
    // stored values: 0 Replace, 1 Subtract, 2 Add.
    if (combine && combine->count() == 0) combine->addItems({"Replace", "Subtract", "Add"});
    auto* condition = controlAs<QComboBox>(ID_CONDITION);
    if (condition && condition->count() == 0) condition->addItems({"Always", "If Lighter", "If Darker"});
    auto* what = controlAs<QComboBox>(ID_REPLACE_WHAT);
    if (what && what->count() == 0)
        what->addItems({"All", "Color Only", "Hue Only", "Brightness Only",
                        QString(QChar(CDisableItemCombo::MARKER)) + "Custom"});
    panel_.SetColor(fill_color_.get());
    if (panel_.AttachSwatch(this, !inPictureFile()) && panel_.swatch())
        new ReleaseFilter(panel_.swatch(), [this] { OnPickColor(); }, true);
    panel_.LoadFromOp(pattern_op_, true, true);
    // The members must be filled from the panel before the lines below use combine_ to enable
    // controls and DoDataExchange shows the values.
    readPanel();
    // The previews over the current picture, the pattern as the source.
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    // If there is no picture, or the previews cannot be attached, the Source preview is still
    // given its pattern.
    if (!picture || !panel_.AttachPreviews(picture, this, CFillConditionPanel::ID_ORIGINAL_PREVIEW,
                                           CFillConditionPanel::ID_RESULT_PREVIEW, ID_SWATCH,
                                           CFillConditionPanel::ID_SOURCE_PREVIEW, shown_)) {
        if (shown_) panel_.ShowSource(this, shown_);
    }
    panel_.ShowRows(this);
    panel_.LayoutConnectors(this);
    panel_.EnableReplaceControls(this, combine_ == 0);
    // 7.
    if (control(ID_PRESERVE)) {
        if (auto* box = controlAs<QAbstractButton>(ID_PRESERVE)) box->setChecked(preserve_ != 0);
        PICTURE* current = nullptr;
        if (theSession) theSession->viewCurrentPicture(&current);
        control(ID_PRESERVE)->setEnabled(current && current->hasOverlayLayer());
    }
    // 8. and 9.
    DoDataExchange(false);
    // Called directly and not through UpdateParams: the operation gets the settings shown, but
    // opening the dialog is not noted as a change.
    WriteFillSettings();
    if (what) {
        replace_combo_.SubclassDlgItem(ID_REPLACE_WHAT, this);
        replace_combo_.SetMarkedChoice(replace_what_);
        replace_combo_.EnableWindow(combine_ == 0);
    }
    // 10.
    busy_ = false;
    if (auto* radio = controlAs<QAbstractButton>(ID_FIRST_TILE + tile_method_)) radio->setChecked(true);
    // 11.
    if (!inPictureFile()) selected_ = noted_;
    // The handlers.
    onNotify(Notification::SelectionChanged, ID_LIBRARY, [this] { OnLibrary(); });
    // The handlers are registered only after the controls have been given their values, so the
    // setting up does not run them.
    onMessage(controls::STRIP_SELECTED, [this](std::intptr_t first, std::intptr_t) {
        platform::ui::runAbsorbingUserException([this, first] { OnStripPick(static_cast<int>(first)); });
        return std::intptr_t{0};
    });
    for (int i = 0; i < 4; ++i) onCommand(ID_FIRST_TILE + i, [this, i] { OnTile(i); });
    onNotify(Notification::SelectionChanged, ID_COMBINE, [this] { OnCombine(); });
    onNotify(Notification::SelectionChanged, ID_CONDITION, [this] {
        DoDataExchange(true);
        panel_.SetCondition(condition_, pattern_op_, true, true);
        UpdateParams();
    });
    onCommand(ID_PRESERVE, [this] {
        DoDataExchange(true);
        UpdateParams();
    });
    onNotify(Notification::SelectionChanged, ID_REPLACE_WHAT, [this] { OnReplaceWhat(); });
    // All nine row radios share one handler, which reads the three choices afresh and so needs no
    // word of which radio was clicked.
    for (int base : {CFillConditionPanel::ID_COLOR_ROW, CFillConditionPanel::ID_SOURCE_ROW,
                     CFillConditionPanel::ID_ORIGINAL_ROW})
        for (int k = 0; k < 3; ++k) onCommand(base + k, [this] { OnRows(); });
    return true;
}

// Copies the panel's state into the members. It belongs after a change to the panel and before
// UpdateParams, because WriteFillSettings reads only the members.
void CPatternFillDlg::readPanel() {
    panel_.GetSettings(&rows_[0], &rows_[1], &rows_[2], &replace_what_, &combine_, &condition_);
    replace_combo_.SetMarkedChoice(replace_what_);
}

// Controls that do not exist are passed over, leaving their members as they were. The rows are
// only shown here; reading them is left to OnRows.
void CPatternFillDlg::DoDataExchange(bool save) {
    struct Pick {
        int id;
        int* value;
    };
    for (const Pick& p : {Pick{ID_COMBINE, &combine_}, Pick{ID_CONDITION, &condition_},
                          Pick{ID_REPLACE_WHAT, &replace_what_}}) {
        auto* combo = controlAs<QComboBox>(p.id);
        if (!combo) continue;
        if (save) {
            // A combo with nothing selected has the index -1, which must not overwrite the stored
            // value.
            if (combo->currentIndex() >= 0) *p.value = combo->currentIndex();
        } else if (*p.value < combo->count()) {
            combo->setCurrentIndex(*p.value);
        }
    }
    if (auto* box = controlAs<QAbstractButton>(ID_PRESERVE)) {
        if (save) {
            preserve_ = box->isChecked() ? 1 : 0;
        } else {
            box->setChecked(preserve_ != 0);
        }
    }
    if (!save) panel_.ShowRows(this);
}

// The operation is written first, so that whatever follows from NoteChange finds the new settings
// in it.
void CPatternFillDlg::UpdateParams() {
    WriteFillSettings();
    NoteChange(false);
}

// Turns the members into the operation's mode bytes, flag, colour and tile method. With Replace
// and the rows Source, Color, Original, p is 1 and c is 2, so the mask is 1 + 8 * 2 = 17 and
// combine becomes 3. ROW_ORIGINAL sets no bit in either.
void CPatternFillDlg::WriteFillSettings() {
    if (!pattern_op_) return;
    int p = 0, c = 0;
    for (int k = 0; k < 3; ++k) {
        if (rows_[k] == ROW_SOURCE) p |= 1 << k;
        if (rows_[k] == ROW_COLOR) c |= 1 << k;
    }
    // One choice other than the first in any of the three combos is enough to leave the plain
    // fill; Always changed to If Lighter with all rows on Source gives the mask 7 and leaves
    // combine at 0.
    const int plain = (combine_ == 0 && condition_ == 0 && replace_what_ == 0) ? 1 : 0;
    int combine = combine_;
    int mask = 0;
    if (!plain) {
        mask = p + 8 * c;
        if (combine == 0 && p != 7) combine = 3;
    }
    pattern_op_->setModeByte(0, static_cast<std::uint8_t>(plain));
    pattern_op_->setModeByte(1, static_cast<std::uint8_t>(combine));
    pattern_op_->setModeByte(2, static_cast<std::uint8_t>(condition_));
    pattern_op_->setModeByte(3, static_cast<std::uint8_t>(mask));
    const std::int32_t flags = pattern_op_->viewFlagsWord();
    // Only the one flag is set or cleared; the other bits of the word are written back unchanged.
    pattern_op_->setFlagsWord(preserve_ ? (flags | PAINT_OP::FLAG_PRESERVE_TRANSPARENCY)
                                        : (flags & ~PAINT_OP::FLAG_PRESERVE_TRANSPARENCY));
    ENGINE_ROUTINE;
    // The operation is handed the dialog's own colour object, so the destructor and OnPickColor
    // must take care before freeing it.
    pattern_op_->setSource(fill_color_.get());
    endCommandIfEngineFailed();
    pattern_op_->setTileMethod(tile_method_);
}

// Takes the untiled pattern, tiles it if needed and puts it in the example. The caller keeps its
// store; only the tiled result belongs to the dialog.
void CPatternFillDlg::ShowExample(PIX_STORE* store) {
    if (!store || !control(ID_EXAMPLE)) return;
    PIX_STORE* tiled = nullptr;
    if (tile_method_ != 0) {
        ENGINE_ROUTINE;
        switch (tile_method_) {
            case 1: tiled = VL_UTILITIES::repeatImageVertically(store); break;
            case 2: tiled = VL_UTILITIES::repeatImageHorizontally(store); break;
            default: tiled = VL_UTILITIES::repeatImage2x2(store); break;
        }
        endCommandIfEngineFailed();
    }
    PIX_STORE* shown = tiled ? tiled : store;
    // The new image goes in before the old tiled store is deleted, so the example does not refer
    // to a deleted one.
    if (example_static_.widget()) {
        example_static_.SetPixStore(shown, false, false);
    } else {
        example_static_.Attach(this, ID_EXAMPLE, shown, false, false);
    }
    example_static_.CenterImage();
    example_static_.Refresh();
    // The tiled store the example showed before goes now.
    if (example_ && theSession) theSession->deleteScratchStore(example_);
    // Null for tile method 0, where the caller's store is shown directly and must not be deleted
    // as the dialog's own.
    example_ = tiled;
}

void CPatternFillDlg::OnLibrary() {
    auto* library = controlAs<QComboBox>(ID_LIBRARY);
    if (!library) return;
    const std::string name = library->currentText().toStdString();
    browser_.SelectLibrary(name.c_str(), 0);
    selected_ = 0;
}

// A null store leaves the example, the Source preview and shown_ as they were, so the three keep
// showing the same pattern.
void CPatternFillDlg::OnStripPick(int index) {
    PIX_STORE* store = nullptr;
    browser_.FetchPattern(index, &store, nullptr, 0, 0);
    if (store && control(ID_EXAMPLE)) {
        shown_ = store;
        ShowExample(store);
        panel_.ShowSource(this, store);
    }
    // While busy_, a pick is shown but neither recorded in selected_ nor written to the operation.
    if (busy_) return;
    selected_ = index;
    UpdateParams();
}

// Choosing the current method again does nothing. Otherwise the member is set first, because
// ShowExample reads it to decide on the tiling.
void CPatternFillDlg::OnTile(int method) {
    if (method == tile_method_) return;
    tile_method_ = method;
    if (shown_) ShowExample(shown_);
    UpdateParams();
}

// Reads the combos, lets the panel take the new combine, then reads back what the panel holds. The
// last DoDataExchange shows any value that came back different.
void CPatternFillDlg::OnCombine() {
    DoDataExchange(true);
    panel_.EnableReplaceControls(this, combine_ == 0);
    replace_combo_.EnableWindow(combine_ == 0);
    panel_.SetCombine(combine_, pattern_op_, true, true);
    readPanel();
    UpdateParams();
    DoDataExchange(false);
}

// The rows are read by the panel and not by DoDataExchange. Reading the panel back also brings the
// Replace What value that goes with the new rows.
void CPatternFillDlg::OnRows() {
    int h = 0, s = 0, b = 0;
    panel_.ReadRows(this, &h, &s, &b);
    panel_.SetSources(h, s, b, pattern_op_, true, true);
    readPanel();
    UpdateParams();
    DoDataExchange(false);
    update();
}

// The reverse of OnRows: the panel is given the combo's choice, and the rows that follow from it
// come back through readPanel and are shown.
void CPatternFillDlg::OnReplaceWhat() {
    DoDataExchange(true);
    panel_.SetReplaceWhat(replace_what_, pattern_op_, true, true);
    readPanel();
    UpdateParams();
    DoDataExchange(false);
    update();
}

// Without a chosen colour nothing changes.
void CPatternFillDlg::OnPickColor() {
    if (COLOR* chosen = panel_.PickColor()) {
        // The old colour is kept alive until UpdateParams has given the operation the new one, as
        // the operation may refer to it up to then.
        std::unique_ptr<COLOR> before = std::move(fill_color_);
        fill_color_ = copyColour(chosen, ColourFailure::Clear);
        UpdateParams();
        before.reset();
    }
}

// A negative selected_ means that no library pattern was picked, so the pattern on show is handed
// over itself, without a copy.
void CPatternFillDlg::handPattern() {
    if (!theSession) return;
    PIX_STORE* chosen = nullptr;
    if (selected_ < 0) {
        chosen = shown_;
        // From here on the destructor must leave the store alone, since the session has it.
        if (chosen && chosen == keep_store_) keep_handed_ = true;
    } else {
        PIX_STORE* store = nullptr;
        browser_.FetchPattern(selected_, &store, nullptr, 0, 0);
        // The library closes with the dialog: the session keeps a copy.
        chosen = scratchCopyOf(store);
    }
    // This has to come before ChangePattern, which takes its copy from the session's source
    // pattern.
    if (chosen) theSession->setSrcPixStore(chosen);
    if (keep_copy_ && pattern_op_) {
        ENGINE_ROUTINE;
        pattern_op_->ChangePattern(nullptr);
        endCommandIfEngineFailed();
    }
}

// Both steps share one guard: if the hand-over throws, the fill is not applied with the wrong
// pattern.
void CPatternFillDlg::OnApply() {
    if (!isChanged()) return;
    platform::ui::runAbsorbingUserException([this] {
        handPattern();
        CEffectDlg::OnApply();
    });
}

// The fields are checked first, so a refused entry leaves the session's pattern untouched. A
// failed hand-over skips OnOK.
void CPatternFillDlg::ok() {
    platform::ui::runAbsorbingUserException([this] {
        if (!CheckFields()) return;
        handPattern();
        OnOK();
    });
}

}  // namespace app::effect_dialogs
