/*
 * Lets a user set an amount for each of four inks within one colour group and turns the settings
 * into the operation's record. The constructor loads the record into members, initDialog shows
 * these in the controls, and the handlers change the members and call UpdateParams, which rebuilds
 * the whole record from them. Because the members and not the controls are the source, a handler
 * has to update them before it refreshes the controls or the operation. The flag writing_ is
 * raised while the code itself fills the edits, so that their textChanged handlers do not take
 * this for typing.
 */
#include "app/effect_dialogs/selective_color_dlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QString>

#include <algorithm>
#include <mutex>

#include "app/controls/color_swatches.h"
#include "app/controls/numeric_edits.h"
#include "app/controls/sliders.h"
#include "app/controls/spin_unit.h"
#include "app/effect_dialogs/effect_dialog_resources.h"
#include "app/effect_dialogs/end_points_dlg.h"
#include "app/shell/message_services.h"
#include "engine/effects/tonal/selective_color.h"
#include "engine/pixels/color/color.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace app::effect_dialogs {

namespace {

// The position is the group number that group_ holds and the record stores as color2correct, so
// "Grays" has to stay at 7 and "Custom" at 9 to match GRAYS and CUSTOM.
const char* const GROUPS[10] = {"Reds", "Greens", "Blues", "Cyans", "Magentas", "Yellows", "Whites", "Grays",
                                "Blacks", "Custom"};
// The thumbs' tints (0x00BBGGRR): cyan, magenta, yellow, black.
constexpr unsigned TINTS[4] = {0x00FFFF00u, 0x00FF00FFu, 0x0000FFFFu, 0x00000000u};

// The toggle faces (16 x 12): "+-" for two-sided, "+" for one-sided.
void registerToggleFaces() {
    static std::once_flag once;
    // The flag is shared by all dialogs of the program, so the two faces are registered once
    // however often the dialog opens.
    std::call_once(once, [] {
        for (int two = 0; two < 2; ++two) {
            // The face is drawn by a callback; it captures two by value because it may run after
            // the loop variable is gone.
            platform::ui::registerBitmap(two ? CSelectiveColorDlg::BITMAP_TWO_SIDED : CSelectiveColorDlg::BITMAP_ONE_SIDED,
                                         [two] {
                                             QImage image(16, 12, QImage::Format_ARGB32);
                                             image.fill(Qt::transparent);
                                             QPainter p(&image);
                                             p.setPen(QPen(Qt::black, 1));
                                             p.drawLine(2, 5, 7, 5);
                                             p.drawLine(4, 2, 4, 8);
                                             if (two) p.drawLine(9, 5, 14, 5);
                                             // Painting has to end before the image is turned into
                                             // a pixmap.
                                             p.end();
                                             return QPixmap::fromImage(image);
                                         });
        }
    });
}

}  // namespace

CSelectiveColorDlg::CSelectiveColorDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CEffectDlg(op, TEMPLATE_ID, parent, ID_BEFORE, ID_AFTER, apply_allowed, stroke_op, nullptr),
      scc_(dynamic_cast<SCC_OP*>(op)) {
    SCC_PARAMS record;
    if (scc_) {
        scc_->viewParams(nullptr, &record);
        endCommandIfEngineFailed();
    }
    // UpdateParams writes the same group, tolerance and colour into each entry, so the first one
    // is enough to restore them. With a count outside 1..4 the members keep their initial values.
    if (record.count >= 1 && record.count <= 4) {
        const SCC_CORRECTION& first = record.corrections[0];
        group_ = first.color2correct >= 0 && first.color2correct <= 9 ? first.color2correct : GRAYS;
        tolerance_ = first.tolerance;
        custom_ = {first.color[0], first.color[1], first.color[2]};
        for (int k = 0; k < record.count; ++k) {
            const SCC_CORRECTION& entry = record.corrections[k];
            // The ink number is used as an array index below, so an entry outside 0..3 is skipped.
            // If two entries name the same ink, the later one wins; an ink without an entry stays
            // two-sided at 0.
            if (entry.plate2change < 0 || entry.plate2change > 3) continue;
            amount_[static_cast<std::size_t>(entry.plate2change)] = entry.amount;
            two_sided_[static_cast<std::size_t>(entry.plate2change)] = entry.mode != 0;
        }
    }
}

CSelectiveColorDlg::~CSelectiveColorDlg() = default;

bool CSelectiveColorDlg::initDialog() {
    if (!CEffectDlg::initDialog()) return false;
    registerToggleFaces();
    registerPipetteBitmap();
    showTemplateBitmaps(*this);
    // With tracking on, Qt delivers mouse moves to the dialog even while no button is held.
    setMouseTracking(true);
    // Raised for the whole set-up, since attaching and filling the edits can change their text;
    // each early return has to lower it again.
    writing_ = true;
    for (int ink = 0; ink < 4; ++ink) {
        if (!control(EDITS[ink])) continue;
        edits_[ink] = std::make_unique<CVLIntEdit>();
        if (!edits_[ink]->Attach(static_cast<unsigned>(EDITS[ink]), this, minimum(ink), 100, minimum(ink) < 0, false)) {
            writing_ = false;
            return false;
        }
        QObject::connect(edits_[ink].get(), &QLineEdit::textChanged, this, [this, ink] {
            if (writing_) return;
            // Qt does not support exceptions that travel out of a slot through its signal
            // delivery, so the handlers run inside this wrapper.
            platform::ui::runAbsorbingUserException([this, ink] { OnInk(ink); });
        });
        if (control(SLIDERS[ink])) {
            auto* slider = new CValueSlider(this);
            // The slider starts at the loaded amount and is tied to its ink's edit. One that
            // cannot be created is deleted, and sliders_[ink] stays null, which updateControls
            // tests for.
            if (slider->Create(static_cast<unsigned>(SLIDERS[ink]), this, 100, minimum(ink),
                               amount_[static_cast<std::size_t>(ink)], 0, true, true)) {
                slider->m_nFillColor = TINTS[ink];
                slider->SetBuddyEdit(static_cast<unsigned>(EDITS[ink]), 0);
                sliders_[ink] = slider;
            } else {
                delete slider;
            }
        }
        onCommand(TOGGLES[ink], [this, ink] { OnToggle(ink); });
    }
    if (control(ID_TOLERANCE)) {
        tolerance_edit_ = std::make_unique<CVLIntEdit>();
        if (!tolerance_edit_->Attach(ID_TOLERANCE, this, 1, 100, false, false)) {
            writing_ = false;
            return false;
        }
        QObject::connect(tolerance_edit_.get(), &QLineEdit::textChanged, this, [this] {
            if (writing_) return;
            platform::ui::runAbsorbingUserException([this] { OnTolerance(); });
        });
        auto* spin = new CNotifySpinButton(this);
        if (spin->Create(ID_TOLERANCE_SPIN, this)) {
            spin->SetRange(1, 100);
            spin->SetPos(tolerance_);
            spin->SetBuddy(tolerance_edit_.get());
        } else {
            delete spin;
        }
    }
    if (control(ID_SWATCH)) {
        swatch_ = new CColorSwatch();
        if (swatch_->Attach(this, ID_SWATCH, false, false)) {
            clicks_.owner = this;
            swatch_->installEventFilter(&clicks_);
        } else {
            delete swatch_;
            swatch_ = nullptr;
        }
    }
    if (auto* combo = controlAs<QComboBox>(ID_GROUP)) {
        // The names are added only to an empty list, so that items already there are not doubled.
        if (combo->count() == 0)
            for (const char* name : GROUPS) combo->addItem(QString::fromLatin1(name));
        combo->setCurrentIndex(group_);
        // QComboBox sends activated only for a choice by the user, so setCurrentIndex here and in
        // OnReset does not run OnGroup.
        QObject::connect(combo, &QComboBox::activated, this, [this](int index) {
            platform::ui::runAbsorbingUserException([this, index] { OnGroup(index); });
        });
    }
    onCommand(ID_RESET, [this] { OnReset(); });
    writeEdits();
    writing_ = false;
    // Hands the loaded colour to the swatch, which exists only from here on. SetCustomColor does
    // not touch the operation, so showing the colour is not a change.
    SetCustomColor(custom_[0], custom_[1], custom_[2]);
    updateControls();
    return true;
}

void CSelectiveColorDlg::writeEdits() {
    // The former state is restored at the end instead of a plain false, because initDialog calls
    // this with the flag already raised and needs it to stay so.
    const bool was = writing_;
    writing_ = true;
    for (int ink = 0; ink < 4; ++ink) {
        if (edits_[ink] && edits_[ink]->hasWindow()) {
            // The range goes in before the text, so that a negative amount meets a range that
            // already reaches down to -100.
            edits_[ink]->SetRange(minimum(ink), 100);
            edits_[ink]->SetValueText(QString::number(amount_[static_cast<std::size_t>(ink)]).toUtf8().constData());
        }
    }
    if (tolerance_edit_ && tolerance_edit_->hasWindow())
        tolerance_edit_->SetValueText(QString::number(tolerance_).toUtf8().constData());
    writing_ = was;
}

// Brings the enabled and visible states, toggle faces and ranges in line with the members. It has
// to run after each change of group_ or two_sided_, as both decide what is shown here.
void CSelectiveColorDlg::updateControls() {
    const bool custom = group_ == CUSTOM;
    for (int id : {ID_TOLERANCE, ID_TOLERANCE_SPIN, ID_TOLERANCE_LABEL})
        if (QWidget* w = control(id)) w->setEnabled(custom);
    if (QWidget* pipette = control(ID_PIPETTE)) pipette->setVisible(custom);
    if (swatch_) swatch_->setVisible(custom);
    for (int ink = 0; ink < 4; ++ink) {
        setButtonBitmap(controlAs<QAbstractButton>(TOGGLES[ink]),
                        twoSided(ink) ? BITMAP_TWO_SIDED : BITMAP_ONE_SIDED,
                        twoSided(ink) ? QStringLiteral("Two-sided") : QStringLiteral("One-sided"));
        // The slider takes its upper bound first, the edit its lower one. The slider also gets the
        // amount here, which is how it follows a value changed by OnToggle or OnReset.
        if (sliders_[ink]) sliders_[ink]->SetRange(100, minimum(ink), amount_[static_cast<std::size_t>(ink)]);
        if (edits_[ink] && edits_[ink]->hasWindow()) edits_[ink]->SetRange(minimum(ink), 100);
    }
}

void CSelectiveColorDlg::OnInk(int ink) {
    auto& edit = edits_[ink];
    if (!edit || !edit->hasWindow()) return;
    // The lower bound depends on the toggle: -100 for a two-sided ink, 0 for a one-sided one.
    ReadIntEdit(*edit, minimum(ink), 100, &amount_[static_cast<std::size_t>(ink)], sliders_[ink]);
    UpdateParams();
}

void CSelectiveColorDlg::OnToggle(int ink) {
    const auto i = static_cast<std::size_t>(ink);
    // Cyan at -40 made one-sided becomes 0, and its range changes to 0..100. UpdateParams then
    // leaves cyan out of the record. Switching back restores the range but not the -40.
    if (two_sided_[i] && amount_[i] < 0) {
        amount_[i] = 0;
        writeEdits();
    }
    two_sided_[i] = !two_sided_[i];
    updateControls();
    UpdateParams();
}

void CSelectiveColorDlg::OnGroup(int index) {
    group_ = std::clamp(index, 0, 9);
    updateControls();
    // The group reaches the operation at once (OK after changing only it
    // applies it).
    UpdateParams();
}

void CSelectiveColorDlg::OnTolerance() {
    if (!tolerance_edit_ || !tolerance_edit_->hasWindow()) return;
    const int typed = tolerance_edit_->GetValue();
    tolerance_ = std::clamp(typed, 1, 100);
    // The text is rewritten only when the clamp changed the number, for example 250 to 100. The
    // flag keeps this from calling OnTolerance again from within itself.
    if (typed != tolerance_) {
        writing_ = true;
        tolerance_edit_->SetValueText(QString::number(tolerance_).toUtf8().constData());
        writing_ = false;
    }
    UpdateParams();
}

// Sets the member and the swatch only; callers that mean a change by the user call UpdateParams
// afterwards.
void CSelectiveColorDlg::SetCustomColor(float red, float green, float blue) {
    custom_ = {red, green, blue};
    if (swatch_) {
        RGB_COLOR colour;
        colour.setRGB(red, green, blue);
        swatch_->SetColor(&colour);
    }
}

void CSelectiveColorDlg::OnSwatch() {
    if (!swatch_) return;
    RGB_COLOR current;
    current.setRGB(custom_[0], custom_[1], custom_[2]);
    COLOR* chosen = swatch_->PickColor(&current, nullptr);
    // Without a chosen colour the old one stays and the operation is not touched.
    if (!chosen) return;
    float r = 0, g = 0, b = 0;
    chosen->getRGB(&r, &g, &b);
    SetCustomColor(r, g, b);
    UpdateParams();
}

bool CSelectiveColorDlg::SwatchClicks::eventFilter(QObject* watched, QEvent* event) {
    if (owner && watched == owner->swatch_ && event->type() == QEvent::MouseButtonRelease) {
        auto* release = static_cast<QMouseEvent*>(event);
        // A click counts when the left button is released inside the swatch, so dragging off it
        // before letting go cancels. Returning true ends the event's delivery here.
        if (release->button() == Qt::LeftButton && owner->swatch_->rect().contains(release->position().toPoint())) {
            platform::ui::runAbsorbingUserException([this] { owner->OnSwatch(); });
            return true;
        }
    }
    return false;
}

void CSelectiveColorDlg::OnReset() {
    group_ = GRAYS;
    tolerance_ = 100;
    amount_ = {0, 0, 0, 0};
    two_sided_ = {true, true, true, true};
    // The members are all set before the controls are refreshed, since writeEdits takes its ranges
    // from two_sided_ and updateControls reads group_.
    if (auto* combo = controlAs<QComboBox>(ID_GROUP)) combo->setCurrentIndex(group_);
    writeEdits();
    updateControls();
    UpdateParams();
}

// Builds a new record on each call instead of changing the operation's present one, so an ink that
// no longer counts drops out by itself.
void CSelectiveColorDlg::UpdateParams() {
    if (!scc_) return;
    SCC_PARAMS record;
    std::int16_t count = 0;
    for (int ink = 0; ink < 4; ++ink) {
        const auto i = static_cast<std::size_t>(ink);
        // Entries are packed without gaps. With cyan two-sided at 0, magenta one-sided at 0,
        // yellow at 30 and black at -20, magenta is skipped and the others take entries 0, 1 and
        // 2, giving a count of 3.
        if (!two_sided_[i] && amount_[i] == 0) continue;
        SCC_CORRECTION& entry = record.corrections[count++];
        entry.color2correct = group_;
        entry.color[0] = custom_[0];
        entry.color[1] = custom_[1];
        entry.color[2] = custom_[2];
        entry.tolerance = static_cast<std::int16_t>(tolerance_);
        entry.plate2change = ink;
        entry.mode = two_sided_[i] ? 1 : 0;
        entry.amount = static_cast<std::int16_t>(amount_[i]);
    }
    record.count = count;
    scc_->setParams(&record);
    endCommandIfEngineFailed();
    NoteChange(true);
}

// The pipette is visible only for the Custom group. In the other groups this gives an empty
// rectangle, which contains no point, so there is no area to press.
QRect CSelectiveColorDlg::pipetteRect() const {
    QWidget* pipette = control(ID_PIPETTE);
    return pipette && pipette->isVisible() ? pipette->geometry() : QRect();
}

void CSelectiveColorDlg::mousePressEvent(QMouseEvent* event) {
    if (!pipette_.press(this, event, pipetteRect())) CEffectDlg::mousePressEvent(event);
}

void CSelectiveColorDlg::mouseMoveEvent(QMouseEvent* event) {
    const bool picked = pipette_.move(this, event, pipetteRect(), [this](const QColor& colour) {
        // QColor gives 0..255 per channel while custom_ holds 0..1, so 51 becomes 0.2. The
        // operation is updated on each colour picked, not just at the release.
        SetCustomColor(static_cast<float>(colour.red()) / 255.0f, static_cast<float>(colour.green()) / 255.0f,
                       static_cast<float>(colour.blue()) / 255.0f);
        UpdateParams();
    });
    if (!picked) CEffectDlg::mouseMoveEvent(event);
}

void CSelectiveColorDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (!pipette_.release(this, event)) CEffectDlg::mouseReleaseEvent(event);
}

// Stops at the first field that fails, so one OK leads to one message at most. CheckRange returns
// true for a failure, the reverse of this function's own result.
bool CSelectiveColorDlg::CheckFields() {
    validation_failed_ = 0;
    for (int ink = 0; ink < 4; ++ink) {
        auto& edit = edits_[ink];
        if (!edit || !edit->hasWindow()) continue;
        // CheckRange may replace the text with the nearer bound; the flag keeps this from running
        // OnInk in the middle of the check.
        writing_ = true;
        const bool failed = edit->CheckRange(minimum(ink), 100, &amount_[static_cast<std::size_t>(ink)], true, sliders_[ink]);
        writing_ = false;
        if (failed) {
            validation_failed_ = 1;
            // The amount may have been corrected while OnInk was held off, so the record is
            // rebuilt here.
            UpdateParams();
            return false;
        }
    }
    if (tolerance_edit_ && tolerance_edit_->hasWindow()) {
        writing_ = true;
        const bool failed = tolerance_edit_->CheckRange(1, 100, &tolerance_, true, nullptr);
        writing_ = false;
        if (failed) {
            validation_failed_ = 1;
            return false;
        }
    }
    return true;
}

}  // namespace app::effect_dialogs
