// The Define Text dialog and the program's text dialog service.
#include "app/dialogs/text_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <cmath>
#include <cstring>

#include "engine/model/session/session.h"
#include "platform/ui/resources.h"

namespace app::dialogs {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

constexpr const char* STYLE_NAMES[] = {"Regular", "Italic", "Bold", "Bold Italic"};
constexpr const char* ALIGNMENT_NAMES[] = {"Left",         "Centered",       "Right",
                                           "Word Justify", "Letter Justify", "Stretch Justify"};

const DialogTemplate& textTemplate() {
    static const DialogTemplate t{
        CTextDlg::TEMPLATE_ID,
        "Define Text",
        300,
        196,
        {
            {-1, ControlKind::Text, "&Text:", {7, 7, 40, 8}, 0},
            {CTextDlg::ID_TEXT, ControlKind::Edit, "", {7, 17, 286, 52}, platform::ui::Multiline},
            {-1, ControlKind::Text, "&Font:", {7, 76, 40, 8}, 0},
            {CTextDlg::ID_FACE, ControlKind::ComboBox, "", {50, 74, 130, 120}, 0},
            {-1, ControlKind::Text, "St&yle:", {188, 76, 30, 8}, 0},
            {CTextDlg::ID_STYLE, ControlKind::ComboBox, "", {220, 74, 73, 80}, 0},
            {-1, ControlKind::Text, "&Size:", {7, 94, 40, 8}, 0},
            {CTextDlg::ID_SIZE, ControlKind::Edit, "", {50, 92, 40, 12}, 0},
            {-1, ControlKind::Text, "S&cale %:", {100, 94, 40, 8}, 0},
            {CTextDlg::ID_SCALE, ControlKind::Edit, "", {140, 92, 40, 12}, 0},
            {-1, ControlKind::Text, "&Alignment:", {7, 112, 40, 8}, 0},
            {CTextDlg::ID_ALIGNMENT, ControlKind::ComboBox, "", {50, 110, 130, 80}, 0},
            {-1, ControlKind::Text, "&Letter spacing:", {7, 130, 60, 8}, 0},
            {CTextDlg::ID_LETTER_SPACING, ControlKind::Edit, "", {70, 128, 40, 12}, 0},
            {-1, ControlKind::Text, "L&ine spacing:", {120, 130, 60, 8}, 0},
            {CTextDlg::ID_LINE_SPACING, ControlKind::Edit, "", {180, 128, 40, 12}, 0},
            {CTextDlg::ID_HORIZONTAL, ControlKind::RadioButton, "&Horizontal", {7, 148, 60, 10}, 0},
            {CTextDlg::ID_VERTICAL, ControlKind::RadioButton, "&Vertical", {70, 148, 60, 10}, 0},
            {CTextDlg::ID_FIT, ControlKind::CheckBox, "&Expand/Contract to fit", {140, 148, 110, 10}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {190, 174, 50, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {243, 174, 50, 14}, 0},
        },
    };
    return t;
}

std::int32_t intOf(QLineEdit* edit, std::int32_t fallback) {
    bool ok = false;
    const int value = edit ? edit->text().trimmed().toInt(&ok) : 0;
    return ok ? value : fallback;
}

}  // namespace

platform::fonts::CodePage programCodePage() {
    std::uint16_t language = 0, sub = 0;
    if (theSession) theSession->viewClientMode(&language, &sub);
    return language == 17 ? platform::fonts::CodePage::SHIFT_JIS : platform::fonts::CodePage::WINDOWS_1252;
}

QString textFromCodePage(const std::string& bytes) {
    return QString::fromStdString(platform::fonts::toUtf8(bytes, programCodePage()));
}

std::string textToCodePage(const QString& text) {
    return platform::fonts::fromUtf8(text.toStdString(), programCodePage());
}

CTextDlg::CTextDlg(const VALUES& values, QWidget* parent)
    : platform::ui::Dialog(textTemplate(), parent), values_(values) {}

const char* CTextDlg::styleName(std::int32_t style) {
    return style >= 0 && style <= 3 ? STYLE_NAMES[style] : STYLE_NAMES[0];
}

std::int32_t CTextDlg::scaledSize(std::int32_t size, std::int32_t scale) {
    return static_cast<std::int32_t>(std::floor(static_cast<double>(size) * scale * 0.01 + 0.5));
}

bool CTextDlg::initDialog() {
    if (auto* text = controlAs<QPlainTextEdit>(ID_TEXT)) {
        text->setPlainText(textFromCodePage(values_.text));
        if (values_.editing) text->selectAll();
    }
    if (auto* face = controlAs<QComboBox>(ID_FACE)) {
        face->setEditable(true);
        for (const std::string& family : platform::fonts::listFamilies()) face->addItem(QString::fromStdString(family));
        face->setCurrentText(QString::fromStdString(values_.face));
    }
    if (auto* style = controlAs<QComboBox>(ID_STYLE)) {
        for (const char* name : STYLE_NAMES) style->addItem(QString::fromUtf8(name));
        style->setCurrentIndex(values_.style >= 0 && values_.style <= 3 ? values_.style : 0);
    }
    if (auto* alignment = controlAs<QComboBox>(ID_ALIGNMENT)) {
        for (const char* name : ALIGNMENT_NAMES) alignment->addItem(QString::fromUtf8(name));
        alignment->setCurrentIndex(values_.alignment >= 0 && values_.alignment <= 5 ? values_.alignment : 0);
    }
    auto setInt = [this](int id, std::int32_t value) {
        if (auto* edit = controlAs<QLineEdit>(id)) edit->setText(QString::number(value));
    };
    setInt(ID_SIZE, values_.size);
    setInt(ID_SCALE, values_.scale);
    setInt(ID_LETTER_SPACING, values_.letter_spacing);
    setInt(ID_LINE_SPACING, values_.line_spacing);
    if (auto* horizontal = controlAs<QRadioButton>(ID_HORIZONTAL)) horizontal->setChecked(!values_.vertical);
    if (auto* vertical = controlAs<QRadioButton>(ID_VERTICAL)) vertical->setChecked(values_.vertical);
    if (auto* fit = controlAs<QCheckBox>(ID_FIT)) {
        fit->setChecked(values_.editing && values_.fit);
        fit->setVisible(values_.editing);
    }
    return true;
}

void CTextDlg::ok() {
    VALUES read = values_;
    if (auto* text = controlAs<QPlainTextEdit>(ID_TEXT)) read.text = textToCodePage(text->toPlainText());
    if (read.text.empty()) return;  // a text lens needs a character
    if (auto* face = controlAs<QComboBox>(ID_FACE)) read.face = face->currentText().toStdString();
    if (auto* style = controlAs<QComboBox>(ID_STYLE)) read.style = std::max(0, style->currentIndex());
    if (auto* alignment = controlAs<QComboBox>(ID_ALIGNMENT)) read.alignment = std::max(0, alignment->currentIndex());
    read.size = intOf(controlAs<QLineEdit>(ID_SIZE), values_.size);
    read.scale = intOf(controlAs<QLineEdit>(ID_SCALE), values_.scale);
    read.letter_spacing = intOf(controlAs<QLineEdit>(ID_LETTER_SPACING), values_.letter_spacing);
    read.line_spacing = intOf(controlAs<QLineEdit>(ID_LINE_SPACING), values_.line_spacing);
    if (auto* vertical = controlAs<QRadioButton>(ID_VERTICAL)) read.vertical = vertical->isChecked();
    if (auto* fit = controlAs<QCheckBox>(ID_FIT)) read.fit = values_.editing && fit->isChecked();
    if (read.size < 1 || read.scale < 1) return;
    values_ = read;
    endDialog(platform::ui::ID_OK);
}

Boolean TextDialogRunner::runTextDialog(TEXT_OP* op) {
    if (!op) return FALSE;
    CTextDlg::VALUES values;
    if (op->isTracking()) {
        // An edit: the selected text and the op's parameters.
        const char* selected = op->viewCurrentText(nullptr, nullptr);
        values.text = op->viewText() ? op->viewText() : selected ? selected : "";
        const VL_FONT& font = op->viewFont();
        values.face.assign(font.face_name, strnlen(font.face_name, VL_FONT::FACE_NAME_SIZE));
        values.style = font.style;
        values.size = font.size > 0 ? font.size : 48;
        values.alignment = op->viewAlignment() >= 0 && op->viewAlignment() <= 5 ? op->viewAlignment() : 0;
        values.letter_spacing = op->viewLetterSpacing();
        values.line_spacing = op->viewLineSpacing();
        values.vertical = op->isVertical() != 0;
        auto* modify = dynamic_cast<MODIFY_TEXT_OP*>(op);
        values.fit = modify && modify->viewFit();
        values.editing = true;
    }
    CTextDlg dialog(values, parent_);
    if (dialog.DoModal() != platform::ui::ID_OK) return FALSE;
    const CTextDlg::VALUES& chosen = dialog.values();
    VL_FONT font = op->viewFont();
    font.style = chosen.style;
    font.setFaceName(chosen.face.c_str());
    font.setStyleName(CTextDlg::styleName(chosen.style));
    font.setSize(CTextDlg::scaledSize(chosen.size, chosen.scale));
    const Boolean vertical = chosen.vertical ? TRUE : FALSE;
    op->setParams(chosen.text.c_str(), static_cast<int>(chosen.text.size()), 0, chosen.alignment,
                  chosen.letter_spacing, theSession ? theSession->isAntialiasOn() : FALSE, &font, chosen.line_spacing,
                  &vertical, nullptr);
    if (auto* modify = dynamic_cast<MODIFY_TEXT_OP*>(op); modify && chosen.editing) modify->setFit(chosen.fit ? TRUE : FALSE);
    return TRUE;
}

}  // namespace app::dialogs
