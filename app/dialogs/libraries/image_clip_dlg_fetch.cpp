// CFetchImageDlg: the Fetch Image dialog on the image-clip base (see
// image_clip_dlg.h).
#include <QAbstractButton>
#include <QLineEdit>
#include <QScrollBar>

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/application/vitrel_app.h"
#include "app/controls/numeric_edits.h"
#include "app/dialogs/libraries/image_clip_dlg.h"
#include "app/frame/main_frame.h"
#include "app/frame/source_edit_bar.h"
#include "app/lenses/lens_editor.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/lens_transform_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/scratch_manager.h"
#include "engine/model/picture/src_picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/ui/command_routing.h"
#include "platform/ui/message_map.h"

namespace app::dialogs::libraries {

namespace {

using F = CFetchImageDlg;

// Indexed by kind_: 0 original, 1 current, 2 alternative. The constructor's loop and RefreshSource
// both use the position as the kind, so the order must not change.
constexpr int SOURCE_RADIOS[3] = {F::ID_ORIGINAL, F::ID_CURRENT, F::ID_ALTERNATIVE};
constexpr int PREVIEW_SIDE = 128;

// The dialog waiting while the main frame edits its source. OnEditSource sets it; the destructor
// and closingCleanUp clear it when it points to the dialog they run on.
CFetchImageDlg* the_kept_dialog = nullptr;
// True while the main frame's source edit calls back: the caller it holds
// is not replaced from inside itself.
bool the_in_source_caller = false;

void enableControl(const platform::ui::Dialog& d, int id, bool on) {
    if (QWidget* w = d.control(id)) w->setEnabled(on);
}

app::frame::CMainFrame* mainFrame() {
    auto* app = app::application::theApp();
    return app ? app->mainFrame() : nullptr;
}

// The slot's 128 x 128 preview (null: none), its name through name.
PIX_STORE* slotPreview(int index, char** name) {
    PIX_STORE* preview = nullptr;
    *name = nullptr;
    // Slots count from 1 in the dialog and from 0 in viewSlotPreview, so index 1 asks for slot 0.
    // Index 0 means no slot and gives null.
    if (index < 1 || index > SRC_PICTURE::SLOT_COUNT) return nullptr;
    SRC_PICTURE::viewSlotPreview(static_cast<std::int16_t>(index - 1), name, &preview, TRUE);
    return preview;
}

}  // namespace

CFetchImageDlg* CFetchImageDlg::keptDialog() { return the_kept_dialog; }

// The pointer is cleared as it is handed over, so a second call gives null and the receiver
// becomes responsible for deleting the dialog.
CFetchImageDlg* CFetchImageDlg::TakeKept() {
    CFetchImageDlg* kept = the_kept_dialog;
    the_kept_dialog = nullptr;
    return kept;
}

CFetchImageDlg::CFetchImageDlg(RASTER_OP* op, bool editing, QWidget* parent)
    : CImageClipDlg(fetchTemplate(), parent, op, FETCH, editing) {
    if (LENS_TRANSFORM_EFFECT_OP* fetch = fetchOp()) {
        if (opGiven()) {
            index_ = fetch->viewSrcSlot();
            // A slot number other than 0 decides the kind before the background flag is looked at:
            // slot 3 gives kind 2, while slot 0 gives kind 0 or 1 by the flag.
            kind_ = index_ != 0 ? 2 : (fetch->viewOriginalBackground() ? 0 : 1);
            // The whole source setting as it opened, for Cancel.
            kept_ = std::make_unique<LENS_TRANSFORM_EFFECT_OP>();
            kept_->setLinksOwned(TRUE);  // the links the copy duplicates go with it
            // _copyParams writes from the object it is called on into its argument; restoreSource
            // makes the same call the other way round. A failed copy is cleared here and does not
            // stop the dialog from opening.
            fetch->_copyParams(kept_.get());
            if (statusFailed()) clearError();
        }
    }
    // Remembers the slot while index_ is 0 under Original or Current, so that going back to
    // Alternative finds it again.
    last_index_ = index_;
    initial_kind_ = kind_;
    initial_index_ = index_;
    for (int kind = 0; kind < 3; ++kind) onCommand(SOURCE_RADIOS[kind], [this, kind] { OnSourceRadio(kind); });
    onCommand(ID_RESET_SOURCE, [this] { platform::ui::runAbsorbingUserException([this] { OnResetSource(); }); });
    onCommand(ID_EDIT_SOURCE, [this] { platform::ui::runAbsorbingUserException([this] { OnEditSource(); }); });
}

CFetchImageDlg::~CFetchImageDlg() {
    if (the_kept_dialog == this) the_kept_dialog = nullptr;
    // The preview lets go of its store before the session takes that store back below.
    preview_.Clear(-1);
    delete edit_copy_;
    delete kept_shape_;
    if (theSession) {
        if (preview_store_) theSession->releaseTmpStore(&preview_store_);
        if (panel_store_) theSession->releaseTmpStore(&panel_store_);
        SRC_PICTURE::detachAllLenses();
        if (statusFailed()) clearError();
    }
}

// Null when there is no op or it is of another class, so callers test the result before using it.
LENS_TRANSFORM_EFFECT_OP* CFetchImageDlg::fetchOp() const { return dynamic_cast<LENS_TRANSFORM_EFFECT_OP*>(op_); }

// Moves the first run's Cancel state into the dialog that follows it. It has to run before
// initDialog, which reads resumed_ to decide whether the modified flag is cleared. The swaps leave
// the kept dialog holding whatever this one had, and its destructor deletes that.
void CFetchImageDlg::ResumeFrom(CFetchImageDlg& kept, int how) {
    // The Cancel state of the first run goes on.
    initial_kind_ = kept.initial_kind_;
    initial_index_ = kept.initial_index_;
    kept_ = std::move(kept.kept_);
    std::swap(kept_shape_, kept.kept_shape_);
    std::swap(edit_copy_, kept.edit_copy_);
    source_touched_ = kept.source_touched_;
    applied_ = kept.applied_;
    last_index_ = kept.last_index_;
    resumed_ = true;
    bool changed = true;
    // With how 2 the edited copy counts as a change only if its matrix differs bit for bit from
    // the op's; then its parameters go into the op. With other values, or when a cast fails, the
    // dialog is marked modified regardless.
    if (how == 2) {
        auto* copy = dynamic_cast<LENS_TRANSFORM_EFFECT_OP*>(edit_copy_);
        LENS_TRANSFORM_EFFECT_OP* fetch = fetchOp();
        if (copy && fetch) {
            float a[3][3], b[3][3];
            fetch->viewMatrix(a);
            copy->viewMatrix(b);
            changed = std::memcmp(a, b, sizeof a) != 0;
            if (changed) fetch->_copyParams(copy);
        }
    }
    if (changed) forceModified();
}

// Gives a checkerboard in the slot's colour for a slot without a preview. The store is created on
// the first call and reused afterwards, so width and height matter only then; the pattern is
// redrawn on each call because the slot may have changed.
PIX_STORE* CFetchImageDlg::placeholder(PIX_STORE** store, int width, int height) {
    ENGINE_ROUTINE;
    const std::uint32_t colour = SRC_PICTURE::viewSlotColor(static_cast<std::int16_t>(std::max(1, index_)));
    if (!*store) {
        SCRATCH_MANAGER* scratch = nullptr;
        theSession->viewScratchManager(&scratch);
        endCommandIfEngineFailed();
        if (!scratch) return nullptr;
        scratch->viewTmpStore(store, FALSE);
        endCommandIfEngineFailed();
        (*store)->createBlank(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), RGBA8, 0, 0, 0);
        if (statusFailed()) {
            // The failure is reported first with its exception absorbed, so that the half-made
            // store can still be released; the exception thrown afterwards ends the caller's
            // handler.
            platform::ui::runAbsorbingUserException([] { endCommandIfEngineFailed(); });
            theSession->releaseTmpStore(store);
            endCommandIfEngineFailed();
            throw platform::ui::UserException{};
        }
    }
    BBOX box;
    (*store)->viewBBox(&box);
    // The box is inclusive on both ends: 0 to 127 makes 128 pixels.
    const int w = box.right - box.left + 1, h = box.bottom - box.top + 1;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 255);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            // Tiles are 4 x 4 pixels. A tile whose row and column parity differ stays at 255:
            // pixel (0, 4) is in tile (0, 1) and is skipped, while (4, 4) is in tile (1, 1) and is
            // coloured.
            if ((r / 4) % 2 != (c / 4) % 2) continue;
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(r) * static_cast<std::size_t>(w) + c) * 4];
            // Byte 0 of the pixel keeps 255; the colour's low byte goes to byte 1. A colour
            // 0x00CC8844 is written as 0x44, 0x88, 0xCC.
            p[1] = static_cast<std::uint8_t>(colour & 0xFF);
            p[2] = static_cast<std::uint8_t>((colour >> 8) & 0xFF);
            p[3] = static_cast<std::uint8_t>((colour >> 16) & 0xFF);
        }
    (*store)->writeBuffer(reinterpret_cast<char*>(pixels.data()), box, PIX_STORE::WRITE_WHOLE);
    endCommandIfEngineFailed();
    return *store;
}

bool CFetchImageDlg::initDialog() {
    if (!CImageClipDlg::initDialog()) return false;
    index_edit_ = new CVLIntEdit;
    if (!index_edit_->Attach(ID_INDEX, this, 1, 10, false, false)) return false;
    if (QWidget* spot = control(ID_UPDOWN)) {
        // The up-down control over its template place, its buddy 1006.
        updown_ = new QScrollBar(Qt::Vertical, spot->parentWidget());
        updown_->setGeometry(spot->geometry());
        updown_->setRange(1, 10);
        // A vertical scroll bar has its minimum at the top; inverted, the larger slot numbers lie
        // upwards.
        updown_->setInvertedAppearance(true);
        updown_->setValue(std::max(1, index_));
        spot->hide();
        updown_->show();
        // The arrows write the edit's text, whose textChanged then runs OnIndexEdit, so stepping
        // and typing share one path. writing_index_ keeps RefreshSource's own writes out of it.
        QObject::connect(updown_, &QScrollBar::valueChanged, this, [this](int value) {
            if (writing_index_) return;
            if (index_edit_) index_edit_->setText(QString::number(value));
        });
    }
    preview_.Attach(this, ID_PREVIEW, nullptr, false, true);
    QObject::connect(index_edit_, &QLineEdit::textChanged, this, [this] {
        if (!writing_index_) platform::ui::runAbsorbingUserException([this] { OnIndexEdit(); });
    });
    // An engine failure ends this block alone; the edits below are still filled and the dialog
    // opens.
    const bool ok = platform::ui::runAbsorbingUserException([this] {
        ENGINE_ROUTINE;
        // Opening passes apply false, so an existing op keeps its transform and source shape.
        RefreshSource(false);
        if (index_ != 0) {
            // A new op has its rectangle fitted; an op being edited keeps the placement it came
            // with.
            attachRectLens(!editing());
            UpdateSelectionPreview();
        }
        // A resumed dialog keeps the modified flag that ResumeFrom may have set.
        if (!resumed_) {
            clearModified();
            if (editing()) {
                const bool empty = index_ != 0 && SRC_PICTURE::slotHasNoFileName(static_cast<std::int16_t>(index_));
                LENS_TRANSFORM_EFFECT_OP* fetch = fetchOp();
                const bool at_lens = fetch && fetch->isSourceAtLens();
                if (statusFailed()) clearError();
                // There is nothing to reset when the source already sits at the lens or the slot
                // has no file name.
                if (at_lens || empty) enableControl(*this, ID_RESET_SOURCE, false);
            }
        }
    });
    // The base's values (mode 2 leaves them to this set-up).
    const std::array<int, 4> values = ranges();
    const int range_ids[4] = {ID_SEL_MIN, ID_SEL_MAX, ID_BG_MIN, ID_BG_MAX};
    for (int i = 0; i < 4; ++i)
        if (auto* e = controlAs<QLineEdit>(range_ids[i])) {
            // Signals are blocked so that filling the edits is not handled as typing.
            const QSignalBlocker block(e);
            e->setText(QString::number(values[static_cast<std::size_t>(i)]));
        }
    if (auto* e = controlAs<QLineEdit>(ID_OPACITY)) {
        const QSignalBlocker block(e);
        e->setText(QString::number(opacityPercent()));
    }
    editing_source_ = false;
    return ok || true;
}

void CFetchImageDlg::enableFetchControls() {
    const bool alternative = kind_ == 2;
    const bool named = index_ != 0 && !SRC_PICTURE::slotHasNoFileName(static_cast<std::int16_t>(index_));
    // A source can be edited only for a given op under edit whose alternative slot has a file
    // name.
    enableControl(*this, ID_EDIT_SOURCE, alternative && editing() && opGiven() && named);
    enableControl(*this, ID_INDEX, alternative);
    if (updown_) updown_->setEnabled(alternative);
    enableControl(*this, ID_UPDOWN, alternative);
    enableControl(*this, ID_PREVIEW, alternative);
    // Index 0 stands for Original or Current, which have no slot that could be empty, so reset
    // stays available to them.
    const bool not_empty = index_ == 0 || named;
    if (QWidget* reset = control(ID_RESET_SOURCE)) reset->setVisible(editing() && not_empty);
}

// Brings the controls and the op in line with kind_ and last_index_. The op's slot and background
// flag are written even when apply is false, which is why Cancel needs the copy made in the
// constructor. apply also starts the placement afresh; write_index false leaves the edit's text
// alone.
void CFetchImageDlg::RefreshSource(bool apply, bool write_index) {
    ENGINE_ROUTINE;
    for (int kind = 0; kind < 3; ++kind)
        if (auto* b = controlAs<QAbstractButton>(SOURCE_RADIOS[kind])) b->setChecked(kind == kind_);
    if (kind_ != 2) {
        index_ = 0;
        preview_.Clear(-1);
    } else {
        // With slot 4 chosen, a switch to Current sets index_ to 0 but leaves last_index_ at 4, so
        // Alternative returns to 4. Without an earlier slot it starts at 1.
        index_ = last_index_ > 0 ? last_index_ : 1;
        last_index_ = index_;
        char* name = nullptr;
        PIX_STORE* preview = slotPreview(index_, &name);
        endCommandIfEngineFailed();
        if (!preview) preview = placeholder(&preview_store_, PREVIEW_SIDE, PREVIEW_SIDE);
        if (preview) preview_.SetPixStore(preview, false, false);
    }
    preview_.Refresh();
    enableFetchControls();
    LENS_TRANSFORM_EFFECT_OP* fetch = fetchOp();
    if (fetch) {
        fetch->setSrcPicture(static_cast<std::int16_t>(index_));
        fetch->setOriginalBackground(kind_ == 0 ? TRUE : FALSE);
    }
    if (apply && fetch) {
        // The old transform and shape go first, since attachRectLens builds the rectangle from
        // what the op then holds.
        fetch->resetTransform();
        dropSourceShape();
        if (index_ != 0 && !editing_source_) attachRectLens(!editing());
        UpdateSelectionPreview();
    }
    // Both writes below raise change signals; the flag stops them from coming back as a new slot
    // choice. Index 0 is shown as 1, the lowest value the controls accept.
    writing_index_ = true;
    if (index_edit_ && write_index) index_edit_->setText(QString::number(std::max(1, index_)));
    if (updown_) updown_->setValue(std::max(1, index_));
    writing_index_ = false;
}

void CFetchImageDlg::attachRectLens(bool fit) {
    ENGINE_ROUTINE;
    LENS_TRANSFORM_EFFECT_OP* fetch = fetchOp();
    if (!fetch || index_ == 0) return;
    if (!fit) {
        // The rectangle follows the source shape: built again when dropped.
        GEOM_COMP* shape = nullptr;
        fetch->viewSrcShape(&shape, FALSE);
        endCommandIfEngineFailed();
    }
    // This call takes the slot number counted from 1, unlike viewSlotPreview.
    SRC_PICTURE::attachARectLens(static_cast<std::int16_t>(index_), fetch, fit ? TRUE : FALSE);
    endCommandIfEngineFailed();
}

// Shows the slot's picture in the fill-condition panel. Its placeholder has a store of its own
// because it takes the size of the panel's preview, not the 128 x 128 of the dialog's; the size
// falls back to 32 without a widget and is at least 1.
void CFetchImageDlg::UpdateSelectionPreview() {
    ENGINE_ROUTINE;
    if (index_ == 0) return;
    char* name = nullptr;
    PIX_STORE* preview = slotPreview(index_, &name);
    endCommandIfEngineFailed();
    if (!preview) {
        const app::controls::CPixStoreStatic& source = panel().sourcePreview();
        const QWidget* w = source.widget();
        const int width = w ? std::max(1, w->width()) : 32, height = w ? std::max(1, w->height()) : 32;
        preview = placeholder(&panel_store_, width, height);
    }
    if (preview) panel().RefreshSource(preview);
    endCommandIfEngineFailed();
}

void CFetchImageDlg::dropSourceShape() {
    LENS_TRANSFORM_EFFECT_OP* fetch = fetchOp();
    if (!fetch) return;
    // Tells restoreSource that the shape was dropped even if the op had none to keep, a case in
    // which kept_shape_ stays null.
    source_touched_ = true;
    // A new op has nothing to go back to, and once the opening shape is held, later shapes are
    // ones built since and can be cleared.
    if (!opGiven() || kept_shape_) {
        fetch->clearSrcShape();
        return;
    }
    // The shape as it opened stays with the dialog until Cancel puts it back.
    kept_shape_ = fetch->takeSrcShape();
    if (!kept_shape_) kept_shape_ = nullptr;
}

// Puts a given op back as it opened: parameters first, then the shape, then the lens on the
// picture, which must be refitted from the restored op.
void CFetchImageDlg::restoreSource() {
    LENS_TRANSFORM_EFFECT_OP* fetch = fetchOp();
    if (!fetch || !opGiven()) return;
    ENGINE_ROUTINE;
    if (kept_) {
        kept_->_copyParams(fetch);
        if (statusFailed()) clearError();
    }
    if (source_touched_) {
        if (kept_shape_) {
            // The shape goes back to the op; the pointer is cleared so that the destructor does
            // not delete it as well.
            fetch->putSrcShape(kept_shape_);
            kept_shape_ = nullptr;
        } else {
            fetch->clearSrcShape();
        }
    }
    if (applied_) {
        // The lens shows its source as it was again.
        platform::ui::runAbsorbingUserException([&] {
            app::lenses::CLensEditor::instance().FitObjectInContainer(fetch);
            endCommandIfEngineFailed();
        });
    }
    source_touched_ = false;
    applied_ = false;
}

void CFetchImageDlg::OnSourceRadio(int kind) {
    if (kind == kind_) return;
    const int old = kind_;
    kind_ = kind;
    forceModified();
    // As the kinds differ, the sum exceeds 1 exactly when Alternative is one of them: 0 + 2 and 1
    // + 2 reset the placement, while 0 + 1, between Original and Current, keeps it.
    platform::ui::runAbsorbingUserException([&] { RefreshSource(old + kind > 1); });
}

void CFetchImageDlg::OnIndexEdit() {
    if (kind_ != 2 || !index_edit_) return;
    bool parsed = false;
    int value = index_edit_->text().toInt(&parsed);
    // Text that is no number, such as an edit just emptied, leaves the slot as it is.
    if (!parsed) return;
    // A typed 12 selects slot 10 for now. last_index_ is set before the refresh because
    // RefreshSource takes the slot from there.
    value = std::clamp(value, 1, 10);
    last_index_ = value;
    if (value == index_) return;
    forceModified();
    // What was typed stays for OK's range check.
    RefreshSource(true, false);
}

void CFetchImageDlg::OnResetSource() {
    ENGINE_ROUTINE;
    LENS_TRANSFORM_EFFECT_OP* fetch = fetchOp();
    if (!fetch) return;
    // With a slot this resets the placement too. For index 0 it refreshes the controls only, and
    // the branch below resets the transform and has the source shape built again.
    RefreshSource(index_ != 0);
    if (index_ == 0) {
        fetch->resetTransform();
        dropSourceShape();
        GEOM_COMP* shape = nullptr;
        fetch->viewSrcShape(&shape, FALSE);
        endCommandIfEngineFailed();
    } else {
        attachRectLens(false);
    }
    Apply();
    // From here Cancel must also refit the lens, because the picture already shows the reset
    // source.
    applied_ = true;
    endCommandIfEngineFailed();
    UpdateSelectionPreview();
    clearModified();
}

void CFetchImageDlg::OnEditSource() {
    ENGINE_ROUTINE;
    LENS_TRANSFORM_EFFECT_OP* fetch = fetchOp();
    app::frame::CMainFrame* frame = mainFrame();
    if (!fetch || !frame || index_ == 0) return;
    // 1. The op's copy for the source edit.
    if (!edit_copy_) {
        BRED_OP* copy = nullptr;
        Boolean is_new = FALSE;
        fetch->duplicate(nullptr, &copy, &is_new);
        endCommandIfEngineFailed();
        edit_copy_ = copy;
        // The copy is given the picture's raster manager here, before the source edit uses it.
        if (auto* gi = dynamic_cast<GRAPHIST_GI_OP*>(edit_copy_); gi && picture_) {
            OP_RASTER_MGR* mgr = nullptr;
            picture_->viewOpRasterMgr(&mgr);
            gi->setOpRasterMgr(mgr);
        }
    } else if (auto* copy = dynamic_cast<LENS_TRANSFORM_EFFECT_OP*>(edit_copy_)) {
        fetch->_copyParams(copy);
        endCommandIfEngineFailed();
    }
    // 2, 3. The run ends as Cancel's, nothing restored.
    editing_source_ = true;
    GEOM_COMP* shape = nullptr;
    fetch->viewSrcShape(&shape, FALSE);
    endCommandIfEngineFailed();
    // Closes directly instead of through cancel(), which would restore the source and clear the
    // main frame's context.
    endDialog(platform::ui::ID_CANCEL);
    // 4. The main frame edits the source; this dialog waits there.
    frame->SetSourceEditContext(picture_, fetch, 2);
    // Set before the caller is installed, since the callback finds the waiting dialog through this
    // pointer.
    the_kept_dialog = this;
    frame->SetSourceEditCaller([](int end_code, BRED_OP* operation) {
        the_in_source_caller = true;
        if (end_code == app::frame::ID_SOURCE_OK && operation) {
            // On OK the kept dialog stays where it is, so that its Cancel state can still be
            // carried over with ResumeFrom.
            app::lenses::CLensEditor::instance().EditEffect(LENS_TRANSFORM_EFFECT_OP::KIND, operation);
        } else {
            // Cancel of the source edit: the kept dialog ends as Cancel.
            if (CFetchImageDlg* kept = TakeKept()) {
                // The op is restored while the dialog still holds the opening state; deleting it
                // comes last.
                kept->restoreSource();
                kept->closingCleanUp();
                delete kept;
            }
        }
        the_in_source_caller = false;
    });
    PICTURE* source = nullptr;
    // Also yields the picture that the source window opens.
    SRC_PICTURE::attachLenses(static_cast<std::int16_t>(index_), fetch, &source);
    endCommandIfEngineFailed();
    if (!frame->OpenSourceImageWindow(nullptr, source, 2)) {
        // No window: nothing waits.
        the_kept_dialog = nullptr;
        frame->SetSourceEditCaller(nullptr);
        frame->SetSourceEditContext(nullptr, nullptr, 0);
        editing_source_ = false;
    }
}

void CFetchImageDlg::ok() {
    ENGINE_ROUTINE;
    if (kind_ == 2 && index_edit_) {
        long value = index_;
        // A true result means the number is out of range, and the dialog stays open. This is where
        // a typed 12, used as 10 until now, is turned down.
        if (index_edit_->CheckRangeLong(1, 10, &value, true, nullptr)) return;
        index_ = static_cast<int>(value);
        last_index_ = index_;
    }
    LENS_TRANSFORM_EFFECT_OP* fetch = fetchOp();
    const bool ready = platform::ui::runAbsorbingUserException([&] {
        if (!fetch) return;
        fetch->setSrcPicture(static_cast<std::int16_t>(index_));
        if (index_ == 0) fetch->setOriginalBackground(kind_ == 0 ? TRUE : FALSE);
        // A new op drops the shape made during the dialog, so that one can be built for the
        // selected lens below.
        if (!opGiven()) fetch->clearSrcShape();
        if (index_ != 0 && picture_) {
            SELECTION* selection = picture_->viewSelection();
            if (selection && selection->viewMode() == 2 && selection->viewFirstLens()) {
                // The link to the selected lens is set before the shape is asked for, so the shape
                // is built with that link in place.
                fetch->setFirstLink(selection->viewFirstLens());
                GEOM_COMP* shape = nullptr;
                fetch->viewSrcShape(&shape, FALSE);
                endCommandIfEngineFailed();
            }
        }
    });
    // If preparing the op failed, the base's OK is not run and the dialog stays open.
    if (!ready) return;
    CImageClipDlg::ok();
    // Applied: the source as it opened is no longer needed.
    delete kept_shape_;
    kept_shape_ = nullptr;
    source_touched_ = false;
    closingCleanUp();
}

void CFetchImageDlg::cancel() {
    // Restores before the dialog ends, while the op and the kept state are both at hand.
    restoreSource();
    endDialog(platform::ui::ID_CANCEL);
    closingCleanUp();
}

void CFetchImageDlg::closingCleanUp() {
    if (theSession) {
        if (preview_store_) preview_.Clear(-1);
        if (preview_store_) theSession->releaseTmpStore(&preview_store_);
        if (panel_store_) theSession->releaseTmpStore(&panel_store_);
        if (statusFailed()) clearError();
    }
    // Inside the source edit's callback the frame's caller is the very function running, so it is
    // left in place; otherwise the frame forgets this dialog's op and picture.
    if (app::frame::CMainFrame* frame = mainFrame(); frame && !the_in_source_caller) {
        frame->SetSourceEditCaller(nullptr);
        frame->SetSourceEditContext(nullptr, nullptr, 0);
    }
    if (the_kept_dialog == this) the_kept_dialog = nullptr;
}

}  // namespace app::dialogs::libraries
