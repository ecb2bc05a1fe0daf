// The window of the Selective Color dialog.
#include "app/effect_dialogs/selective_color_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QString>

#include <algorithm>

#include "engine/effects/tonal/selective_color.h"

namespace app::effect_dialogs {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

// The order is the data: a list index is stored directly as color2correct, so Reds is 0 and Blacks
// is 8. Reordering the names would change what existing operations show.
const char* const CLASSES[] = {"Reds", "Greens", "Blues", "Cyans", "Magentas", "Yellows", "Whites", "Neutrals", "Blacks"};
// Ordered in the same way: the index, 0 to 3, is the plate2change value.
const char* const PLATES[] = {"Cyan", "Magenta", "Yellow", "Black"};
// Must match the length of CLASSES. A class number at or above it has no list entry and is handled
// as a custom class.
constexpr int CLASS_COUNT = 9;

}  // namespace

const DialogTemplate& selectiveColorTemplate() {
    using W = CSelectiveColorWindow;
    // Built on the first call and shared afterwards, so the returned reference stays valid for the
    // rest of the run. Labels carry the id -1 because no code looks them up.
    static const DialogTemplate t{
        6262,
        "Selective Color",
        196,
        142,
        {
            {-1, ControlKind::Text, "&Colors:", {7, 9, 40, 8}, 0},
            {W::ID_CLASS, ControlKind::ComboBox, "", {54, 7, 70, 80}, 0},
            {-1, ControlKind::Text, "&Tolerance:", {7, 27, 44, 8}, 0},
            {W::ID_TOLERANCE, ControlKind::Edit, "", {54, 25, 30, 12}, 0},
            {-1, ControlKind::Text, "%", {88, 27, 10, 8}, 0},
            {-1, ControlKind::Text, "&Plate:", {7, 45, 40, 8}, 0},
            {W::ID_PLATE, ControlKind::ComboBox, "", {54, 43, 70, 60}, 0},
            {-1, ControlKind::Text, "A&mount:", {7, 63, 40, 8}, 0},
            {W::ID_AMOUNT, ControlKind::Edit, "", {54, 61, 30, 12}, 0},
            {-1, ControlKind::Text, "%", {88, 63, 10, 8}, 0},
            {W::ID_RELATIVE, ControlKind::CheckBox, "&Relative", {110, 61, 60, 12}, 0},
            {-1, ControlKind::Text, "&Opacity:", {7, 102, 32, 8}, 0},
            {W::ID_OPACITY_EDIT, ControlKind::Edit, "", {42, 100, 24, 12}, 0},
            {W::ID_OPACITY_SLIDER, ControlKind::Slider, "", {70, 100, 106, 12}, 0},
            {-1, ControlKind::Text, "%", {179, 102, 10, 8}, 0},
            {W::ID_APPLY, ControlKind::PushButton, "&Apply", {46, 121, 45, 14}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {96, 121, 45, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {145, 121, 45, 14}, 0},
        },
    };
    return t;
}

// Keeps the dialog by reference, so the dialog must outlive the window. The lists are filled
// before any handler is registered, because a QComboBox selects its first item by itself when it
// was empty, and that must not reach store().
CSelectiveColorWindow::CSelectiveColorWindow(CEffectRecordDlg& dialog)
    : CEffectWindowBase(selectiveColorTemplate(), dialog), dialog_(dialog) {
    if (auto* list = controlAs<QComboBox>(ID_CLASS))
        for (const char* name : CLASSES) list->addItem(QString::fromLatin1(name));
    if (auto* list = controlAs<QComboBox>(ID_PLATE))
        for (const char* name : PLATES) list->addItem(QString::fromLatin1(name));
    for (int id : {ID_TOLERANCE, ID_AMOUNT}) {
        // Four characters are just enough for the longest valid entry, -100.
        if (auto* edit = controlAs<QLineEdit>(id)) edit->setMaxLength(4);
        onNotify(platform::ui::Notification::TextChanged, id, [this] { store(); });
    }
    for (int id : {ID_CLASS, ID_PLATE}) {
        onNotify(platform::ui::Notification::SelectionChanged, id, [this] {
            custom_class_ = -1;
            store();
        });
    }
    onNotify(platform::ui::Notification::Clicked, ID_RELATIVE, [this] { store(); });
}

// Null when the dialog's operation is of another type; initDialog() then shows the default
// correction and store() does nothing.
SCC_OP* CSelectiveColorWindow::op() const { return dynamic_cast<SCC_OP*>(dialog_.GetOp()); }

bool CSelectiveColorWindow::initDialog() {
    showCaption();
    SCC_CORRECTION shown;
    if (SCC_OP* scc = op()) {
        SCC_PARAMS p;
        scc->viewParams(nullptr, &p);
        // Without a held correction, shown keeps the values its own constructor gave it.
        if (SCC_EFFECT::heldCount(&p) > 0) shown = p.corrections[0];
    }
    custom_class_ = shown.color2correct >= CLASS_COUNT ? shown.color2correct : -1;
    // Setting the edits fires their change handlers. Without this guard, filling in the tolerance
    // would run store() while the amount is still empty, and an amount of 0 would overwrite the
    // operation's own.
    syncing_ = true;
    if (auto* list = controlAs<QComboBox>(ID_CLASS))
        list->setCurrentIndex(shown.color2correct >= 0 && shown.color2correct < CLASS_COUNT ? shown.color2correct : -1);
    if (auto* list = controlAs<QComboBox>(ID_PLATE))
        list->setCurrentIndex(std::clamp(shown.plate2change, 0, 3));
    if (auto* edit = controlAs<QLineEdit>(ID_TOLERANCE)) edit->setText(QString::number(shown.tolerance));
    if (auto* edit = controlAs<QLineEdit>(ID_AMOUNT)) edit->setText(QString::number(shown.amount));
    if (auto* box = controlAs<QCheckBox>(ID_RELATIVE)) box->setChecked(shown.mode == 1);
    syncing_ = false;
    showOpacity();
    return true;
}

// Reads an edit as a whole number. Spaces around it are ignored; an empty text, a lone minus sign
// or 12.5 does not parse and gives the fallback, as does a missing control.
int CSelectiveColorWindow::typed(int id, int fallback) const {
    const auto* edit = controlAs<QLineEdit>(id);
    bool number = false;
    const int value = edit ? edit->text().trimmed().toInt(&number) : 0;
    return number ? value : fallback;
}

void CSelectiveColorWindow::store() {
    if (syncing_) return;
    SCC_OP* scc = op();
    if (!scc) return;
    SCC_PARAMS p;
    // Starts from the operation's current parameters, so whatever is not set below goes back
    // unchanged.
    scc->viewParams(nullptr, &p);
    p.count = 1;
    SCC_CORRECTION& c = p.corrections[0];
    const auto* classes = controlAs<QComboBox>(ID_CLASS);
    const auto* plates = controlAs<QComboBox>(ID_PLATE);
    const auto* relative = controlAs<QCheckBox>(ID_RELATIVE);
    // A custom class wins over the list, which has no entry for it. With no selection the index is
    // -1, which max() turns into 0.
    c.color2correct = custom_class_ >= 0 ? custom_class_ : classes ? std::max(classes->currentIndex(), 0) : 0;
    c.plate2change = plates ? std::max(plates->currentIndex(), 0) : 0;
    // The value is clamped but the text stays as typed: 250 stores 100 while the edit still reads
    // 250, which ok() then catches.
    c.tolerance = static_cast<std::int16_t>(std::clamp(typed(ID_TOLERANCE, 100), 0, 100));
    c.amount = static_cast<std::int16_t>(std::clamp(typed(ID_AMOUNT, 0), -100, 100));
    c.mode = relative && relative->isChecked() ? 1 : 0;
    scc->setParams(&p);
    dialog_.NoteChange();
}

// Compares the raw typed numbers, since store() has clamped its copies already. A tolerance of 250
// gives the message for 0 to 100, the edit becomes 100 and the window stays open; the amount is
// not looked at until the next OK. An unparsable text counts as its fallback and passes.
void CSelectiveColorWindow::ok() {
    const struct {
        int id, low, high, fallback;
    } RANGES[] = {{ID_TOLERANCE, 0, 100, 100}, {ID_AMOUNT, -100, 100, 0}};
    for (const auto& r : RANGES) {
        const int value = typed(r.id, r.fallback);
        if (value >= r.low && value <= r.high) continue;
        const int closest = value < r.low ? r.low : r.high;
        showRangeMessage(r.low, r.high, closest);
        if (auto* edit = controlAs<QLineEdit>(r.id)) edit->setText(QString::number(closest));
        return;
    }
    // Writes even if nothing was edited, so the operation holds the correction shown before the
    // base class ends the dialog.
    store();
    CEffectWindowBase::ok();
}

}  // namespace app::effect_dialogs
