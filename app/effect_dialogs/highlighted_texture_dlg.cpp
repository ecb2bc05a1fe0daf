/*
 * Edits a TEXTURE_PAPER_OP: its texture, two colours, emboss angle, depth and intensity,
 * highlight, and the background and total opacities. The constructor loads the values from the
 * operation and the session, initDialog builds the controls over them, and the handlers write
 * changes back to the operation at once. Emboss values, colours and the background flag go through
 * UpdateParams, while the three percentages have setters of their own. The background opacity may
 * not exceed the total, so a change of one moves the other's limit. The session's current texture
 * is remembered on opening, and ending the dialog puts it back.
 */
#include "app/effect_dialogs/highlighted_texture_dlg.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QString>

#include <algorithm>
#include <string>

#include "app/controls/sliders.h"
#include "app/controls/spin_unit.h"
#include "app/effect_dialogs/swatch_support.h"
#include "app/lenses/op_mask_dlg.h"
#include "app/dialogs/libraries/texture_list_dlgs.h"
#include "app/shell/message_dlg.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/libraries/textures/texture.h"
#include "engine/libraries/textures/texture_library.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/paint/texture_paper_op.h"
#include "engine/pixels/color/color.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace app::effect_dialogs {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using H = CHighlightedTextureDlg;

// Asked by OnTexture when the library does not hold the operation's texture; any answer but OK
// gives up the choice.
constexpr platform::ui::StringEntry TEXTURE_STRINGS[] = {
    {H::MSG_TEXTURE_MISSING,
     "Texture\nThe texture has not existed in current texture library, will possibly be lost.\nDo you really want do "
     "this?\nOK\tCancel\t"},
};

// A fraction as the dialog shows it: 100 outside 0..1.
int percentOf(float fraction) {
    // Written as a negated test so that a NaN also gives 100. In range, the added half percent
    // absorbs float error: 0.25 becomes 25.5 and shows as 25, and 1.0 still gives 100.
    if (!(fraction >= 0.0f) || fraction > 1.0f) return 100;
    return static_cast<int>((fraction + 0.005f) * 100.0f);
}

// The Text entries for the dial and spins and the Frame entries for swatches, sliders and texture
// view only reserve places; initDialog attaches the working controls to them by id. An entry
// removed here makes initDialog skip its control.
DialogTemplate highlightedTextureTemplate() {
    DialogTemplate t{H::TEMPLATE_ID, "Highlighted Texture", 300, 170, {}};
    auto add = [&t](platform::ui::ControlTemplate c) { t.controls.push_back(std::move(c)); };
    add({H::ID_TEXTURE_VIEW, ControlKind::Frame, "", {7, 7, 60, 60}, platform::ui::Sunken});
    add({H::ID_TEXTURE_BUTTON, ControlKind::PushButton, "&Texture....", {7, 71, 60, 14}, 0});
    add({-1, ControlKind::Text, "Foreground Color:", {75, 9, 70, 8}, 0});
    add({H::ID_FOREGROUND, ControlKind::Frame, "", {158, 6, 24, 14}, platform::ui::Sunken});
    add({H::ID_BACKGROUND_FLAG, ControlKind::CheckBox, "Background &Color:", {75, 27, 80, 10}, 0});
    add({H::ID_BACKGROUND, ControlKind::Frame, "", {158, 24, 24, 14}, platform::ui::Sunken});
    add({-1, ControlKind::Text, "An&gle:", {75, 46, 36, 8}, 0});
    add({H::ID_ANGLE, ControlKind::Edit, "", {112, 44, 28, 12}, 0});
    add({H::ID_ANGLE_SPIN, ControlKind::Text, "", {140, 44, 10, 12}, 0});
    add({-1, ControlKind::Text, "o", {152, 44, 6, 8}, 0});
    add({H::ID_DIAL, ControlKind::Text, "Angle Wheel", {190, 6, 40, 40}, 0});
    add({-1, ControlKind::Text, "&Intensity:", {75, 62, 36, 8}, 0});
    add({H::ID_INTENSITY, ControlKind::Edit, "", {112, 60, 28, 12}, 0});
    add({H::ID_INTENSITY_SPIN, ControlKind::Text, "", {140, 60, 10, 12}, 0});
    add({-1, ControlKind::Text, "%", {152, 62, 10, 8}, 0});
    add({-1, ControlKind::Text, "&Depth:", {75, 78, 36, 8}, 0});
    add({H::ID_DEPTH, ControlKind::Edit, "", {112, 76, 28, 12}, 0});
    add({H::ID_DEPTH_SPIN, ControlKind::Text, "", {140, 76, 10, 12}, 0});
    add({-1, ControlKind::Text, "Pixels", {152, 78, 30, 8}, 0});
    add({-1, ControlKind::Text, "&Highlight Intensity:", {7, 96, 70, 8}, 0});
    add({H::ID_HIGHLIGHT, ControlKind::Edit, "", {80, 94, 24, 12}, 0});
    add({H::ID_HIGHLIGHT_SLIDER, ControlKind::Frame, "", {108, 95, 120, 9}, 0});
    add({2204, ControlKind::Text, "%", {232, 96, 10, 8}, 0});
    add({2200, ControlKind::Text, "&Background:", {7, 114, 50, 8}, 0});
    add({H::ID_BACKGROUND_OPACITY, ControlKind::Edit, "", {60, 112, 24, 12}, 0});
    add({-1, ControlKind::Text, "Opacity (%)", {90, 114, 44, 8}, 0});
    add({-1, ControlKind::Text, "T&otal:", {140, 114, 24, 8}, 0});
    add({H::ID_TOTAL, ControlKind::Edit, "", {166, 112, 24, 12}, 0});
    add({H::ID_RANGE_SLIDER, ControlKind::Frame, "", {7, 128, 230, 9}, 0});
    add({CEffectDlg::ID_APPLY, ControlKind::PushButton, "&Apply", {149, 148, 45, 14}, 0});
    add({platform::ui::ID_OK, ControlKind::PushButton, "OK", {198, 148, 45, 14}, platform::ui::Default});
    add({platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {247, 148, 45, 14}, 0});
    return t;
}

}  // namespace

void addHighlightedTextureTemplate(std::map<int, DialogTemplate>& templates) {
    templates[H::TEMPLATE_ID] = highlightedTextureTemplate();
}

CHighlightedTextureDlg::CHighlightedTextureDlg(BRED_OP* op, QWidget* parent, bool apply_allowed)
    : CEffectDlg(op, TEMPLATE_ID, parent, 0, 0, apply_allowed, nullptr, nullptr),
      paper_(dynamic_cast<TEXTURE_PAPER_OP*>(op)) {
    // The static initialiser adds the strings once, on the first construction, however many
    // dialogs follow.
    static const bool strings = (platform::ui::addStrings(TEXTURE_STRINGS), true);
    (void)strings;
    float opacity = 1.0f;
    COLOR* fill = nullptr;
    GEOM_INTERP* interp = nullptr;
    if (paper_) paper_->viewParams(&interp, &opacity, &fill);
    // ok and cancel give this texture back to the session, because OnApply and ok make the
    // dialog's texture current for the time being.
    if (theSession) theSession->viewCurrentTexture(&saved_texture_);
    float highlight = 1.0f, background_opacity = 0.25f;
    if (paper_) {
        highlight = paper_->viewHighlight();
        background_opacity = paper_->viewBackgroundOpacity();
        // A session operation opens with its own background flag.
        Boolean on = FALSE;
        COLOR* unused = nullptr;
        paper_->viewBackground(&on, &unused);
        background_on_ = on ? 1 : 0;
    }
    if (inPictureFile() && paper_) {
        Boolean on = FALSE;
        COLOR* back = nullptr;
        // For an operation in a picture file these values replace the ones read just above, and
        // the operation's own colours come before the session's.
        paper_->viewBackgroundParams(&on, &back, &highlight, &background_opacity);
        background_on_ = on ? 1 : 0;
        foreground_ =
            copyColour(fill ? fill : sessionColour(false, ColourFailure::EndCommand), ColourFailure::EndCommand);
        background_colour_ =
            copyColour(back ? back : sessionColour(true, ColourFailure::EndCommand), ColourFailure::EndCommand);
    } else {
        // The dialog works on its own copies, so what writeParams hands to the operation is not
        // the session's colour object.
        foreground_ = copyColour(sessionColour(false, ColourFailure::EndCommand), ColourFailure::EndCommand);
        background_colour_ =
            copyColour(sessionColour(true, ColourFailure::EndCommand), ColourFailure::EndCommand);
    }
    highlight_ = percentOf(highlight);
    total_ = percentOf(opacity);
    // Establishes background_ <= total_, which the edits' ranges and the range slider rely on: a
    // background of 25 with a total of 10 opens as 10.
    background_ = std::min(percentOf(background_opacity), total_);
    if (inPictureFile() && paper_) {
        current_ = dynamic_cast<TEXTURE*>(paper_->viewAttenuator());
        if (current_) {
            PICTURE* picture = nullptr;
            if (theSession) theSession->viewCurrentPicture(&picture);
            OP_RASTER_MGR* mgr = nullptr;
            if (picture) picture->viewOpRasterMgr(&mgr);
            ENGINE_ROUTINE;
            Boolean created = FALSE;
            // The duplicate preserves the texture the operation had on opening, so that cancel can
            // put it back after other textures were tried. The dialog owns it.
            current_->duplicate(mgr, &texture_copy_, &created);
            endCommandIfEngineFailed();
        }
    } else {
        current_ = dynamic_cast<TEXTURE*>(saved_texture_);
    }
    if (paper_) {
        // These values stand if the operation leaves any of them unset.
        long angle = 135, depth = 3, intensity = 300, mode = 1;
        paper_->viewEmboss(&angle, &depth, &intensity, &mode);
        // The operation counts the angle from 0 to 360, the edit from -180 to 180: 315 shows as
        // -45, while 135 and 180 stay as they are. writeParams reverses this.
        angle_ = static_cast<int>(angle > 180 ? angle - 360 : angle);
        depth_ = static_cast<int>(depth);
        intensity_ = static_cast<int>(intensity);
    }
}

CHighlightedTextureDlg::~CHighlightedTextureDlg() {
    texture_view_.Clear(app::controls::CPixStoreStatic::NO_COLOUR);
    delete texture_copy_;
    // writeParams gave the operation a plain pointer to the dialog's foreground colour. It is
    // withdrawn here, before the colour is destroyed with the dialog, unless the operation has
    // since been given another source.
    if (paper_ && paper_->viewSource() == foreground_.get()) {
        ENGINE_ROUTINE;
        paper_->setSource(nullptr);
        // A failure is cleared instead of going through endCommandIfEngineFailed, since an
        // exception leaving a destructor would terminate the program.
        if (statusFailed()) {
            openLevel();
            clearError();
        }
    }
    // A library the texture choice opened is closed unless it is the
    // session's current one.
    if (choice_library_ && theSession && choice_library_ != theSession->viewCurrentTextureLib() &&
        choice_library_->isOpen()) {
        // Reached only for a library that is still open and is not the one the session uses, so
        // the session's library is never closed under it.
        ENGINE_ROUTINE;
        choice_library_->close(FALSE);
        if (statusFailed()) {
            openLevel();
            clearError();
        }
    }
}

// Null means that the control is absent or was never attached. The text handlers need no such
// test, because they are connected only to an edit that exists.
CVLIntEdit* CHighlightedTextureDlg::edit(int id) const {
    auto found = edits_.find(id);
    return found == edits_.end() ? nullptr : found->second.get();
}

// Builds the controls in dependent order: the edits come before the dial, spins and sliders that
// name them as buddies, and the handlers come last. A failure of the base or of an edit's Attach
// returns false; a spin or slider that fails is left out.
bool CHighlightedTextureDlg::initDialog() {
    // 1. The swatches.
    const bool linked = !inPictureFile();
    // The lambda captures back by value, so each swatch reports its own colour when clicked.
    for (bool back : {false, true}) {
        CColorSwatch* swatch =
            attachPairSwatch(*this, back ? ID_BACKGROUND : ID_FOREGROUND, back, linked,
                             back ? background_colour_.get() : foreground_.get(), [this, back] { OnPickColor(back); });
        if (swatch) (back ? back_swatch_ : fore_swatch_) = swatch;
    }
    // 2.
    if (!CEffectDlg::initDialog()) return false;
    loading_ = true;
    // 3. The edits.
    struct Row {
        int id, min, max;
        bool is_signed;
        int value;
    };
    // The two opacities limit each other from the start: with background 25 and total 80, the
    // background edit takes 0 to 80 and the total edit 25 to 100.
    for (const Row& row : {Row{ID_ANGLE, -180, 180, true, angle_}, Row{ID_DEPTH, 1, 5, false, depth_},
                           Row{ID_INTENSITY, 0, 1000, false, intensity_}, Row{ID_HIGHLIGHT, 0, 100, false, highlight_},
                           Row{ID_TOTAL, background_, 100, false, total_},
                           Row{ID_BACKGROUND_OPACITY, 0, total_, false, background_}}) {
        if (!control(row.id)) continue;
        auto e = std::make_unique<CVLIntEdit>();
        if (!e->Attach(static_cast<unsigned>(row.id), this, row.min, row.max, row.is_signed, false)) {
            loading_ = false;
            return false;
        }
        e->SetValueText(QString::number(row.value).toUtf8().constData());
        edits_[row.id] = std::move(e);
    }
    // 4. The dial.
    dial_ = std::make_unique<app::dialogs::CAngleDial>();
    if (dial_->Attach(this, ID_DIAL)) {
        dial_->m_nBuddyId = ID_ANGLE;
        dial_->m_bPieMode = true;
        dial_->SetAngle(static_cast<float>(angle_));
    }
    // 5. The spins.
    struct Spin {
        int id, buddy, min, max, value;
    };
    for (const Spin& s : {Spin{ID_DEPTH_SPIN, ID_DEPTH, 1, 5, depth_}, Spin{ID_INTENSITY_SPIN, ID_INTENSITY, 0, 1000, intensity_},
                          Spin{ID_ANGLE_SPIN, ID_ANGLE, -180, 180, angle_}}) {
        // A spin without its edit would have nothing to step, so both must exist.
        if (!control(s.id) || !edit(s.buddy)) continue;
        auto* spin = new CNotifySpinButton(this);
        if (!spin->Create(static_cast<unsigned>(s.id), this)) {
            delete spin;
            continue;
        }
        spin->SetRange(s.min, s.max);
        spin->SetPos(s.value);
        spin->SetBuddy(edit(s.buddy));
    }
    // 6. The sliders.
    if (control(ID_HIGHLIGHT_SLIDER)) {
        highlight_slider_ = new CValueSlider(this);
        if (highlight_slider_->Create(ID_HIGHLIGHT_SLIDER, this, 100, 0, highlight_, 0, false, true)) {
            highlight_slider_->SetBuddyEdit(ID_HIGHLIGHT, 0);
        } else {
            delete highlight_slider_;
            // Left null, this is simply passed on by OnHighlight, and the edit works without a
            // slider. syncRange tests range_ in the same way.
            highlight_slider_ = nullptr;
        }
    }
    if (control(ID_RANGE_SLIDER)) {
        range_ = new CRangeSlider(this);
        if (range_->Create(ID_RANGE_SLIDER, this, 100, 0, background_, total_, 0, true)) {
            // The lower thumb belongs to the background opacity and the upper one to the total,
            // the order syncRange uses.
            range_->SetBuddyEdits(ID_BACKGROUND_OPACITY, ID_TOTAL, false, background_, total_);
        } else {
            delete range_;
            range_ = nullptr;
        }
    }
    // 7.
    if (auto* flag = controlAs<QAbstractButton>(ID_BACKGROUND_FLAG)) flag->setChecked(background_on_ != 0);
    if (back_swatch_) back_swatch_->setVisible(background_on_ != 0);
    // 8.
    showTexture();
    // The text handlers are connected below this point, so the values written above cannot reach
    // the operation one at a time.
    loading_ = false;
    // The handlers.
    auto onEdit = [this](int id, std::function<void()> handler) {
        if (CVLIntEdit* e = edit(id)) {
            QObject::connect(e, &QLineEdit::textChanged, this, [this, handler] {
                // Set again by ok during its range checks, where a corrected field must not be
                // taken for typing.
                if (loading_) return;
                platform::ui::runAbsorbingUserException(handler);
            });
        }
    };
    onEdit(ID_INTENSITY, [this] {
        ReadIntEdit(*edit(ID_INTENSITY), 0, 1000, &intensity_, nullptr);
        UpdateParams();
    });
    onEdit(ID_DEPTH, [this] {
        ReadIntEdit(*edit(ID_DEPTH), 1, 5, &depth_, nullptr);
        UpdateParams();
    });
    onEdit(ID_ANGLE, [this] {
        // The dial is passed along so that it can follow the typed angle.
        ReadAngleEdit(*edit(ID_ANGLE), &angle_, dial_.get());
        UpdateParams();
    });
    onEdit(ID_HIGHLIGHT, [this] { OnHighlight(); });
    onEdit(ID_TOTAL, [this] { OnTotal(); });
    onEdit(ID_BACKGROUND_OPACITY, [this] { OnBackgroundOpacity(); });
    onCommand(ID_BACKGROUND_FLAG, [this] {
        // The flag is flipped, not read from the check box, so the two must agree on opening; step
        // 7 sees to that.
        background_on_ = background_on_ ? 0 : 1;
        if (back_swatch_) back_swatch_->setVisible(background_on_ != 0);
        UpdateParams();
    });
    onCommand(ID_TEXTURE_BUTTON, [this] { OnTexture(); });
    // 9.
    writeParams();
    return true;
}

// The first call attaches the view and later ones swap its pixel store. Without a texture or a
// store the view keeps what it shows.
void CHighlightedTextureDlg::showTexture() {
    PIX_STORE* store = current_ ? current_->viewPixStore() : nullptr;
    if (!store || !control(ID_TEXTURE_VIEW)) return;
    platform::ui::runAbsorbingUserException([this, store] {
        if (texture_view_.widget()) {
            texture_view_.SetPixStore(store, false, false);
        } else {
            texture_view_.Attach(this, ID_TEXTURE_VIEW, store, false, false);
        }
        texture_view_.CenterImage();
        texture_view_.Refresh();
    });
}

void CHighlightedTextureDlg::writeParams() {
    if (!paper_) return;
    // The three emboss fields are read again whichever one changed, so the call below sends a
    // matching set.
    if (CVLIntEdit* e = edit(ID_ANGLE)) ReadIntEdit(*e, -180, 180, &angle_, nullptr);
    if (CVLIntEdit* e = edit(ID_INTENSITY)) ReadIntEdit(*e, 0, 1000, &intensity_, nullptr);
    if (CVLIntEdit* e = edit(ID_DEPTH)) ReadIntEdit(*e, 1, 5, &depth_, nullptr);
    ENGINE_ROUTINE;
    // Turns the edit's angle back into the operation's 0 to 360 count: -45 is sent as 315. The
    // mode is fixed at 1; the one read in the constructor is not kept.
    paper_->setEmboss(angle_ < 0 ? angle_ + 360 : angle_, depth_, intensity_, 1);
    paper_->setBackground(background_on_ ? TRUE : FALSE, background_colour_.get());
    paper_->setSource(foreground_.get());
    endCommandIfEngineFailed();
}

void CHighlightedTextureDlg::UpdateParams() {
    writeParams();
    NoteChange(false);
}

// Carries typed opacities to the slider. During a drag the slider is the source of the change, and
// setting its thumbs then would work against the pointer. Copies are passed because SetValues
// takes addresses.
void CHighlightedTextureDlg::syncRange() {
    if (range_ && range_->dragState() == 0) {
        int low = background_, high = total_;
        range_->SetValues(&low, &high);
    }
}

// Goes round writeParams, since the highlight is not among the values it sends. The edit's 40
// reaches the operation as 0.4.
void CHighlightedTextureDlg::OnHighlight() {
    ReadIntEdit(*edit(ID_HIGHLIGHT), 0, 100, &highlight_, highlight_slider_);
    if (paper_) paper_->setHighlight(static_cast<float>(std::min(highlight_, 100)) * 0.01f);
    setChanged(true);
}

// The background edit's upper limit has to move with the new total: after 60 is read, that edit
// accepts 0 to 60. The range is set before the slider is synchronised.
void CHighlightedTextureDlg::OnTotal() {
    ReadIntEdit(*edit(ID_TOTAL), background_, 100, &total_, nullptr);
    if (CVLIntEdit* back = edit(ID_BACKGROUND_OPACITY)) back->SetRange(0, total_);
    syncRange();
    if (paper_) paper_->setOpacity(static_cast<float>(total_) * 0.01f);
    setChanged(true);
}

// Mirrors OnTotal: a background of 40 raises the total edit's lower limit to 40.
void CHighlightedTextureDlg::OnBackgroundOpacity() {
    ReadIntEdit(*edit(ID_BACKGROUND_OPACITY), 0, total_, &background_, nullptr);
    if (CVLIntEdit* total = edit(ID_TOTAL)) total->SetRange(background_, 100);
    syncRange();
    if (paper_) paper_->setBackgroundOpacity(static_cast<float>(background_) * 0.01f);
    setChanged(true);
}

// Both swatches and both colours are handed over, with background saying which one was clicked.
// UpdateParams is the callback that passes the result to the operation.
void CHighlightedTextureDlg::OnPickColor(bool background) {
    pickPairColour(fore_swatch_.data(), back_swatch_.data(), foreground_, background_colour_, background,
                   [this] { UpdateParams(); });
}

void CHighlightedTextureDlg::OnTexture() {
    // 1.
    TEXTURE_LIBRARY* library = choice_library_;
    if (!library && theSession) library = theSession->viewCurrentTextureLib();
    app::dialogs::libraries::CSelectTextureDlg choice(inPictureFile() ? 1 : 0, this);
    // 2.
    if (current_) {
        const std::string name = current_->viewName() ? current_->viewName() : "";
        choice.m_strWantedName = name;
        // Only a named texture of an operation in a picture file is looked up. If the library
        // lacks it, choosing another could lose it for good, so the user is asked first, and
        // declining leaves everything as it was.
        if (inPictureFile() && !name.empty() && library) {
            TEXTURE* found = nullptr;
            ENGINE_ROUTINE;
            const bool was_open = library->isOpen() != FALSE;
            if (!was_open) library->open(FALSE);
            library->findTexture(name.c_str(), &found);
            endCommandIfEngineFailed();
            if (!found) {
                CMessageDlg box(MSG_TEXTURE_MISSING, nullptr, this);
                if (box.DoModal() != platform::ui::ID_OK) return;
            }
        }
    }
    // 3.
    if (library) choice.m_pLibrary = library;
    if (current_) choice.m_pTexture = current_;
    if (choice.DoModal() != app::dialogs::libraries::CSelectTextureDlg::IDOK) return;
    // Remembered for the next choice, and for the destructor, which may have to close it.
    choice_library_ = choice.m_pLibrary;
    // 4.
    TEXTURE* chosen = choice.m_pTexture;
    if (!chosen) return;
    current_ = chosen;
    showTexture();
    // 5.
    if (paper_) {
        ENGINE_ROUTINE;
        // Texture and name are set together, so that the operation does not keep the old name with
        // the new texture.
        paper_->setTexture(chosen);
        paper_->setTextureName(chosen->viewName());
        endCommandIfEngineFailed();
    }
    UpdateParams();
}

// The chosen texture is made the session's current one before the base applies the effect. It
// stays current until ok or cancel restores the saved one.
void CHighlightedTextureDlg::OnApply() {
    if (current_ && theSession) theSession->setCurrentTexture(current_);
    CEffectDlg::OnApply();
}

void CHighlightedTextureDlg::ok() {
    platform::ui::runAbsorbingUserException([this] {
        validation_failed_ = 0;
        struct Check {
            int id, min, max;
            int* value;
        };
        // The opacity limits come from the other member, as in the edits, but are also held to
        // 100. The order of the entries decides which bad field is reported first.
        const Check checks[] = {{ID_ANGLE, -180, 180, &angle_},
                                {ID_INTENSITY, 0, 1000, &intensity_},
                                {ID_DEPTH, 1, 5, &depth_},
                                {ID_HIGHLIGHT, 0, 100, &highlight_},
                                {ID_BACKGROUND_OPACITY, 0, std::min(total_, 100), &background_},
                                {ID_TOTAL, std::min(background_, 100), 100, &total_}};
        for (const Check& c : checks) {
            CVLIntEdit* e = edit(c.id);
            if (!e || !e->hasWindow()) continue;
            // Checked on a copy, so the member changes only when the field was out of range;
            // otherwise the value its handler stored stands.
            int value = *c.value;
            loading_ = true;
            const bool out = e->CheckRange(c.min, c.max, &value, true, nullptr);
            loading_ = false;
            if (out) {
                *c.value = value;
                // The edit's handler is silent during the check, so the dial has to be set by
                // hand.
                if (c.id == ID_ANGLE && dial_) dial_->SetAngle(static_cast<float>(value));
                // Leaves the dialog open for the user to correct the field; nothing has been
                // applied yet.
                return;
            }
        }
        if (current_ && theSession) theSession->setCurrentTexture(current_);
        if (!OnOK()) return;
        app::lenses::COpMaskDlg::ResetPickButtons();
        // Restored only after OnOK has finished with the chosen texture as the session's current
        // one.
        if (theSession) theSession->setCurrentTexture(saved_texture_);
    });
}

void CHighlightedTextureDlg::cancel() {
    platform::ui::runAbsorbingUserException([this] {
        // A copy exists only for an operation in a picture file, so for other operations there is
        // no texture to put back here.
        if (texture_copy_ && paper_) {
            ENGINE_ROUTINE;
            paper_->setTexture(texture_copy_);
            endCommandIfEngineFailed();
        }
        delete texture_copy_;
        // Cleared so that the destructor does not delete the duplicate a second time.
        texture_copy_ = nullptr;
        OnCancel();
        // An earlier Apply may have left the chosen texture current in the session.
        if (theSession) theSession->setCurrentTexture(saved_texture_);
    });
}

}  // namespace app::effect_dialogs
