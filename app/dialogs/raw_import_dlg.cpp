// The raw import settings dialog.
#include "app/dialogs/raw_import_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <algorithm>

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

const DialogTemplate& rawTemplate() {
    static const DialogTemplate t{
        CRawImportDlg::TEMPLATE_ID,
        "Raw Import",
        190,
        104,
        {
            {CRawImportDlg::ID_INTERLEAVED, ControlKind::CheckBox, "&Interleaved (Normal)", {7, 7, 110, 10}, 0},
            {-1, ControlKind::Text, "&Channels:", {7, 24, 50, 9}, 0},
            {CRawImportDlg::ID_CHANNELS, ControlKind::ComboBox, "", {60, 22, 57, 50}, 0},
            {-1, ControlKind::Text, "&Header size:", {7, 42, 50, 9}, 0},
            {CRawImportDlg::ID_HEADER_SIZE, ControlKind::Edit, "", {60, 40, 57, 12}, 0},
            {-1, ControlKind::Text, "&Width:", {7, 60, 50, 9}, 0},
            {CRawImportDlg::ID_WIDTH, ControlKind::Edit, "", {60, 58, 57, 12}, 0},
            {-1, ControlKind::Text, "H&eight:", {7, 78, 50, 9}, 0},
            {CRawImportDlg::ID_HEIGHT, ControlKind::Edit, "", {60, 76, 57, 12}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {136, 7, 47, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {136, 25, 47, 14}, 0},
        },
    };
    return t;
}

int numberOf(const QLineEdit* edit, int low, int high) {
    if (!edit) return low;
    bool ok = false;
    const long long value = edit->text().trimmed().toLongLong(&ok);
    if (!ok) return low;
    return static_cast<int>(std::clamp<long long>(value, low, high));
}

}  // namespace

CRawImportDlg::CRawImportDlg(QWidget* parent) : platform::ui::Dialog(rawTemplate(), parent) {}

bool CRawImportDlg::initDialog() {
    if (auto* box = controlAs<QCheckBox>(ID_INTERLEAVED)) box->setChecked(choice_.interleaved != 0);
    if (auto* list = controlAs<QComboBox>(ID_CHANNELS)) {
        list->clear();
        for (const char* entry : {"1", "2", "3"}) list->addItem(QString::fromLatin1(entry));
        list->setCurrentIndex(std::clamp<int>(choice_.channels - 1, 0, 2));
    }
    if (auto* edit = controlAs<QLineEdit>(ID_HEADER_SIZE)) edit->setText(QString::number(choice_.header_size));
    if (auto* edit = controlAs<QLineEdit>(ID_WIDTH)) edit->setText(QString::number(choice_.width));
    if (auto* edit = controlAs<QLineEdit>(ID_HEIGHT)) edit->setText(QString::number(choice_.height));
    return true;
}

void CRawImportDlg::ok() {
    if (auto* box = controlAs<QCheckBox>(ID_INTERLEAVED)) choice_.interleaved = box->isChecked() ? 1 : 0;
    if (auto* list = controlAs<QComboBox>(ID_CHANNELS))
        choice_.channels = static_cast<std::int16_t>(std::max(list->currentIndex(), 0) + 1);
    choice_.header_size = static_cast<std::int16_t>(numberOf(controlAs<QLineEdit>(ID_HEADER_SIZE), 0, MAX_HEADER));
    choice_.width = numberOf(controlAs<QLineEdit>(ID_WIDTH), 0, MAX_SIDE);
    choice_.height = numberOf(controlAs<QLineEdit>(ID_HEIGHT), 0, MAX_SIDE);
    platform::ui::Dialog::ok();
}
