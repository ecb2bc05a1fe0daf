// The window of the Brighten and Darken dialogs.
#include "app/effect_dialogs/brighten_window.h"

#include <QLineEdit>
#include <QString>

#include "app/controls/numeric_edits.h"
#include "app/controls/sliders.h"
#include "platform/ui/command_routing.h"
#include "platform/ui/message_map.h"

namespace app::effect_dialogs {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

// Runs the window shared by the Brighten and Darken dialogs, tying a numeric edit and a value
// slider to the dialog's amount. A text change is clamped, moves the slider and goes to
// SetAmount(); the slider reaches the dialog the same way, through its buddy edit. OK tests the
// range again, this time with a message, because the edit may still show a number outside it.
// syncing_ keeps writes made by the window itself from coming back as changes.
DialogTemplate makeTemplate(int id, const char* label) {
    using W = CBrightenWindow;
    // The amount slider is only a Frame here; the constructor creates the CValueSlider under the
    // same id. The hidden brush button spans 7 to 52 and Apply starts at 36, so the two would
    // overlap if both were shown.
    return DialogTemplate{
        id,
        "Dialog",
        186,
        74,
        {
            {-1, ControlKind::Text, label, {7, 10, 44, 8}, 0},
            {W::ID_AMOUNT_EDIT, ControlKind::Edit, "", {54, 8, 24, 12}, 0},
            {W::ID_AMOUNT_SLIDER, ControlKind::Frame, "", {88, 9, 72, 8}, 0},
            {-1, ControlKind::Text, "%", {170, 10, 10, 8}, 0},
            {-1, ControlKind::Text, "&Opacity:", {7, 32, 44, 8}, 0},
            {W::ID_OPACITY_EDIT, ControlKind::Edit, "", {54, 30, 24, 12}, 0},
            {W::ID_OPACITY_SLIDER, ControlKind::Slider, "", {82, 30, 84, 12}, 0},
            {-1, ControlKind::Text, "%", {170, 32, 10, 8}, 0},
            {W::ID_BRUSH, ControlKind::PushButton, "Brush...", {7, 52, 45, 14}, platform::ui::Hidden},
            {W::ID_APPLY, ControlKind::PushButton, "&Apply", {36, 52, 45, 14}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {86, 52, 45, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {135, 52, 45, 14}, 0},
        },
    };
}

}  // namespace

const DialogTemplate& brightenTemplate(const CAmountEffectDlg& dialog) {
    static const DialogTemplate brighten = makeTemplate(CBrightenDlg::TEMPLATE_ID, "&Brightness:");
    static const DialogTemplate darken = makeTemplate(CDarkenDlg::TEMPLATE_ID, "&Darkness:");
    // Any template id other than Darken's gets the Brighten layout.
    return dialog.GetTemplateId() == CDarkenDlg::TEMPLATE_ID ? darken : brighten;
}

CBrightenWindow::CBrightenWindow(CAmountEffectDlg& dialog)
    : CEffectWindowBase(brightenTemplate(dialog), dialog), dialog_(dialog) {
    const int amount = dialog_.GetAmount();
    amount_edit_ = std::make_unique<CVLIntEdit>();
    amount_edit_->Attach(ID_AMOUNT_EDIT, this, CAmountEffectDlg::MIN_AMOUNT, CAmountEffectDlg::MAX_AMOUNT, false,
                         false);
    // Every change of its text: typed, written by the slider or by the range
    // test.
    QObject::connect(amount_edit_.get(), &QLineEdit::textChanged, this, [this] { onAmountChanged(); });
    amount_slider_ = new CValueSlider(this);
    // The maximum is passed before the minimum here, the reverse of the edit's Attach() above.
    if (amount_slider_->Create(ID_AMOUNT_SLIDER, this, CAmountEffectDlg::MAX_AMOUNT, CAmountEffectDlg::MIN_AMOUNT,
                               amount, 0, false, true)) {
        amount_slider_->SetBuddyEdit(ID_AMOUNT_EDIT, 0);
    } else {
        // The window works without the slider: the pointer is cleared, and later uses either test
        // it or pass the null on.
        delete amount_slider_;
        amount_slider_ = nullptr;
    }
}

// Defined here, where CVLIntEdit is a complete type, as unique_ptr needs that to delete it; the
// header only declares the class.
CBrightenWindow::~CBrightenWindow() = default;

bool CBrightenWindow::initDialog() {
    showCaption();
    // Set before the edit is filled, so that the opening amount is not sent back through
    // SetAmount() as a change.
    syncing_ = true;
    const int amount = dialog_.GetAmount();
    amount_edit_->SetValueText(QString::number(amount).toUtf8().constData());
    if (amount_slider_) amount_slider_->SetPos(amount);
    showOpacity();
    return true;
}

int CBrightenWindow::shownAmount() const { return amount_edit_->GetValue(); }

// 0 lies outside 1..100, so it cannot be mistaken for a real position when there is no slider.
int CBrightenWindow::sliderAmount() const { return amount_slider_ ? amount_slider_->GetPos() : 0; }

void CBrightenWindow::onAmountChanged() {
    if (syncing_ || !amount_edit_->hasWindow()) return;
    int amount = 0;
    // Moving the slider can write its buddy edit and bring the call back here; the flag stops
    // that. A typed 250 gives the amount 100 and leaves the text as it is.
    syncing_ = true;
    amount_edit_->ClampToRange(CAmountEffectDlg::MIN_AMOUNT, CAmountEffectDlg::MAX_AMOUNT, &amount, false,
                               amount_slider_);
    // Cleared before SetAmount(), so a failure there cannot leave later edits ignored.
    syncing_ = false;
    // A failure the op's setter leaves was shown; the window stays open.
    platform::ui::runAbsorbingUserException([this, amount] { dialog_.SetAmount(amount); });
}

void CBrightenWindow::ok() {
    endIfOk([this] {
        int amount = dialog_.GetAmount();
        // CheckRange() returns true when the number was out of range: 250 shows the message and
        // gives 100. Within the range nothing is written here, since onAmountChanged() has already
        // passed the amount on.
        if (amount_edit_->CheckRange(CAmountEffectDlg::MIN_AMOUNT, CAmountEffectDlg::MAX_AMOUNT, &amount, true,
                                     amount_slider_)) {
            // The range message was shown and the edit holds the nearer
            // bound: the op takes it and the window stays.
            dialog_.SetAmount(amount);
            return false;
        }
        // The dialog can still refuse, for instance over the opacity, and the window then stays
        // open.
        return dialog_.OnOK();
    });
}

}  // namespace app::effect_dialogs
