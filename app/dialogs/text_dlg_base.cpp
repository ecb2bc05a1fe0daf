// The text dialog base.
#include "app/dialogs/text_dlg_base.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "app/controls/disable_item_combo.h"
#include "app/controls/numeric_edits.h"
#include "app/controls/spin_unit.h"
#include "app/dialogs/text_dlg.h"
#include "engine/geometry/shapes/text_outline.h"
#include "engine/model/session/session.h"
#include "engine/text/atm_font_mgr.h"
#include "platform/fonts/font_outlines.h"
#include "platform/ui/resources.h"

namespace {

// Keeps the controls of a text dialog in step with the public members that hold its values.
// SetTextParams fills the members, initDialog copies them into the controls, and the handlers
// wired in the constructor write the user's changes back and set m_bChanged. While code rather
// than the user fills a control, the writing_ flag or a QSignalBlocker keeps the handlers from
// taking that for a change. ok() closes the dialog only after ValidateAndRead has read the edits
// once more and CheckFont has accepted the resulting font.
constexpr const char* STYLE_NAMES[] = {"Regular", "Italic", "Bold", "Bold Italic"};
// The leading space is part of each word, so only a separate word in a family name is found, not
// letters inside one.
constexpr const char* STYLE_WORDS[] = {" Bold Italic", " Bold", " Italic"};
// The controls rule 6 disables while the text is fitted.
constexpr int FIT_CONTROLS[] = {CTextDlgBase::ID_SCALE_LIST,      CTextDlgBase::ID_SCALE,
                                CTextDlgBase::ID_SCALE_SPIN,      CTextDlgBase::ID_LETTER_SPACING,
                                CTextDlgBase::ID_LINE_SPACING,    CTextDlgBase::ID_LETTER_SPIN,
                                CTextDlgBase::ID_LINE_SPIN};

// Compares byte by byte in lower case; when one string is a prefix of the other the shorter comes
// first, so "Arial" sorts before "Arial Black". BuildFontList relies on that.
int compareNoCase(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // The cast to unsigned char is required: std::tolower is undefined for negative values,
        // which bytes above 0x7F would give where char is signed.
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// Inserted before the first entry that compares greater, unless held.
void insertSorted(std::vector<std::string>& list, const std::string& name) {
    // The duplicate test is exact while the order ignores case, so "arial" and "Arial" can both be
    // held, the later one placed after the earlier.
    if (name.empty() || std::find(list.begin(), list.end(), name) != list.end()) return;
    const auto at = std::find_if(list.begin(), list.end(),
                                 [&](const std::string& entry) { return compareNoCase(entry, name) > 0; });
    list.insert(at, name);
}

std::string trimmedRight(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The text is registered under its id before it is shown. Without a session nothing is displayed,
// but the string is still added.
void showMessage(int id, const char* text) {
    platform::ui::StringEntry entry{id, text};
    platform::ui::addStrings(&entry, 1);
    if (theSession) theSession->viewMessageService()->showMessage(text);
}

}  // namespace

std::vector<std::string> (*CTextDlgBase::familySource)() = nullptr;

// The template is built on the first call and lives until the program ends, so a dialog may keep
// the reference. The two size preview controls lie over the text edit; initDialog hides them.
const platform::ui::DialogTemplate& CTextDlgBase::DefineTextTemplate() {
    using platform::ui::ControlKind;
    using B = CTextDlgBase;
    static const platform::ui::DialogTemplate t{
        DEFINE_TEXT_TEMPLATE,
        "Define Text",
        306,
        206,
        {
            {B::ID_TEXT_FRAME, ControlKind::GroupBox, "&Text", {7, 4, 292, 70}, 0},
            {B::ID_TEXT, ControlKind::Edit, "", {13, 15, 280, 54}, platform::ui::Multiline},
            {B::ID_SIZE_PREVIEW, ControlKind::Text, "Size &preview", {13, 15, 50, 8}, 0},
            {B::ID_PREVIEW, ControlKind::Frame, "", {13, 25, 50, 20}, 0},
            {109, ControlKind::Text, "&Font:", {7, 82, 30, 8}, 0},
            {B::ID_FONT, ControlKind::ComboBox, "", {40, 80, 130, 120}, platform::ui::Editable},
            {115, ControlKind::Text, "St&yle:", {7, 99, 30, 8}, 0},
            {B::ID_STYLE, ControlKind::ComboBox, "", {40, 97, 80, 80}, 0},
            {B::ID_SCALE_LABEL, ControlKind::Text, "Sc&ale (%):", {180, 82, 50, 8}, 0},
            {B::ID_SCALE, ControlKind::Edit, "", {232, 80, 40, 12}, 0},
            {B::ID_SCALE_SPIN, ControlKind::Text, "", {272, 80, 10, 12}, 0},
            {B::ID_SCALE_LIST, ControlKind::ListBox, "", {232, 94, 50, 48}, 0},
            {118, ControlKind::Text, "&Alignment:", {7, 116, 40, 8}, 0},
            {B::ID_ALIGNMENT, ControlKind::ComboBox, "", {50, 114, 110, 90}, 0},
            {2325, ControlKind::Text, "&Letter spacing:", {7, 133, 56, 8}, 0},
            {B::ID_LETTER_SPACING, ControlKind::Edit, "", {66, 131, 36, 12}, 0},
            {B::ID_LETTER_SPIN, ControlKind::Text, "", {102, 131, 10, 12}, 0},
            {2326, ControlKind::Text, "L&ine spacing:", {118, 133, 50, 8}, 0},
            {B::ID_LINE_SPACING, ControlKind::Edit, "", {170, 131, 36, 12}, 0},
            {B::ID_LINE_SPIN, ControlKind::Text, "", {206, 131, 10, 12}, 0},
            {-1, ControlKind::GroupBox, "Orientation", {7, 148, 120, 26}, 0},
            {B::ID_HORIZONTAL, ControlKind::RadioButton, "&Horizontal", {13, 159, 52, 10}, 0},
            {B::ID_VERTICAL, ControlKind::RadioButton, "&Vertical", {68, 159, 52, 10}, 0},
            {B::ID_FIT, ControlKind::CheckBox, "&Expand/Contract to fit", {134, 160, 100, 10}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {194, 186, 50, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {249, 186, 50, 14}, 0},
        },
    };
    return t;
}

// The handlers are connected before initDialog fills the controls, which is why filling them needs
// writing_ or a signal blocker. The lambdas call through this, so an override of the virtual
// textChanged() is reached.
CTextDlgBase::CTextDlgBase(const platform::ui::DialogTemplate& dialog_template, QWidget* parent)
    : platform::ui::Dialog(dialog_template, parent) {
    using platform::ui::Notification;
    onNotify(Notification::SelectionChanged, ID_FONT, [this] { fontChanged(); });
    onNotify(Notification::SelectionChanged, ID_STYLE, [this] { styleChanged(); });
    onNotify(Notification::SelectionChanged, ID_SCALE_LIST, [this] { scaleListChanged(); });
    onNotify(Notification::SelectionChanged, ID_ALIGNMENT, [this] { alignmentChanged(); });
    onNotify(Notification::TextChanged, ID_SCALE, [this] { scaleTyped(); });
    onNotify(Notification::TextChanged, ID_LETTER_SPACING, [this] { spacingTyped(true); });
    onNotify(Notification::TextChanged, ID_LINE_SPACING, [this] { spacingTyped(false); });
    onNotify(Notification::TextChanged, ID_TEXT, [this] { textChanged(); });
    onCommand(ID_FIT, [this] { fitClicked(); });
}

// Defined here because the header only forward-declares the classes held by unique_ptr, and
// deleting them needs their full definitions.
CTextDlgBase::~CTextDlgBase() = default;

// A style outside 0..3 gives an empty string, never null, so the result can go straight into a
// std::string.
const char* CTextDlgBase::StyleName(int style) { return style >= 0 && style <= 3 ? STYLE_NAMES[style] : ""; }

// Resets the scale, as number and as text, to 100. It leaves the style name, expand to fit and the
// changed flags as they were, so a caller reusing the object must set those itself.
void CTextDlgBase::SetTextParams(int style, const std::string& font_name, int base_size, const std::string& text,
                                 int alignment, int letter_spacing, int line_spacing) {
    m_nStyle = style;
    m_strFontName = font_name;
    m_nBaseSize = base_size;
    m_strText = text;
    m_nAlignment = alignment;
    m_nLetterSpacing = letter_spacing;
    m_nLineSpacing = line_spacing;
    m_nScale = 100;
    m_strScale = "100";
}

int CTextDlgBase::TextSize() const {
    // The product is formed in double, so the unsigned scale cannot turn a negative base size into
    // a huge number. Scale 75 with base size 25 gives 18.75, rounded to 19.
    return static_cast<int>(std::lround(static_cast<double>(m_nScale) * m_nBaseSize * 0.01));
}

QPlainTextEdit* CTextDlgBase::textEdit() const { return controlAs<QPlainTextEdit>(ID_TEXT); }

// Only the pair counts; a lone line feed does not make the text multi-line.
bool CTextDlgBase::holdsLineBreak(const std::string& text) { return text.find("\r\n") != std::string::npos; }

std::string CTextDlgBase::editText() const {
    QPlainTextEdit* edit = textEdit();
    if (!edit) return m_strText;
    QString shown = edit->toPlainText();
    // Pairs are first reduced to single line feeds; otherwise the next replacement would turn an
    // existing "\r\n" into "\r\r\n".
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return app::dialogs::textToCodePage(shown);
}

// Reads the edit when there is one, so the answer follows what is being typed and not the
// m_strText of the last read. An empty text gives false.
bool CTextDlgBase::HasText() const {
    QPlainTextEdit* edit = textEdit();
    const QString text = edit ? edit->toPlainText() : QString::fromStdString(m_strText);
    return std::any_of(text.begin(), text.end(), [](QChar c) { return !c.isSpace(); });
}

// The four values are added to the present geometry, so calling it twice moves the control twice.
// It also shows the control, even one hidden before.
void CTextDlgBase::MoveControl(int id, int dx, int dy, int dw, int dh) {
    QWidget* w = control(id);
    if (!w) return;
    const QRect r = w->geometry();
    w->setGeometry(r.x() + dx, r.y() + dy, r.width() + dw, r.height() + dh);
    w->show();
}

std::vector<std::string> CTextDlgBase::BuildFontList(const std::vector<std::string>& families) {
    std::vector<std::string> list;
    for (const std::string& family : families) insertSorted(list, trimmedRight(family));
    // The names cut before their first style word (after the first
    // character), for every entry, those added meanwhile too: the family a
    // full name belongs to.
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The cut name is a prefix of its entry and so sorts before it: inserting it pushes the
        // entry to i + 1, where the loop meets it again. That second visit adds nothing because
        // insertSorted skips a held name, so the loop ends.
        const std::string entry = list[i];
        std::size_t cut = std::string::npos;
        // The earliest match wins, and npos, the largest value, loses to any match. In "Arial Bold
        // Italic" the words are found at 5, 5 and 10, so the cut at 5 leaves "Arial". Searching
        // from 1 keeps a name that begins with a style word from being cut to nothing.
        for (const char* word : STYLE_WORDS) cut = std::min(cut, entry.find(word, 1));
        if (cut != std::string::npos) insertSorted(list, trimmedRight(entry.substr(0, cut)));
    }
    return list;
}

void CTextDlgBase::fillFontList() {
    auto* combo = controlAs<QComboBox>(ID_FONT);
    if (!combo) return;
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    const std::vector<std::string> families = familySource ? familySource() : platform::fonts::listFamilies();
    std::vector<std::string> list = BuildFontList(families);
    {
        // Adding the first item to an empty combo makes it current; unblocked, that would be
        // reported as a choice of font.
        const QSignalBlocker quiet(combo);
        combo->clear();
        for (const std::string& name : list) combo->addItem(QString::fromStdString(name));
    }
    SelectFontName();
}

// May change m_strFontName and put a question to the user, so code that uses the name, such as
// buildSampleFont, has to run after it.
void CTextDlgBase::SelectFontName() {
    auto* combo = controlAs<QComboBox>(ID_FONT);
    if (!combo) return;
    const QSignalBlocker quiet(combo);
    std::vector<std::string> list;
    for (int i = 0; i < combo->count(); ++i) list.push_back(combo->itemText(i).toStdString());
    // MatchStartsWith ignores case and takes the first entry that begins with the name, so a name
    // that is only the start of an entry selects that entry. m_strFontName itself is not changed
    // by a match.
    int found = combo->findText(QString::fromStdString(m_strFontName), Qt::MatchStartsWith);
    if (found < 0) {
        std::string text = FONT_MISSING_TEXT;
        // FONT_MISSING_TEXT has to keep its "%1": without it find returns npos and replace throws.
        text.replace(text.find("%1"), 2, m_strFontName);
        platform::ui::StringEntry entry{STR_FONT_MISSING, FONT_MISSING_TEXT};
        platform::ui::addStrings(&entry, 1);
        // With no session nobody can be asked, and the answer counts as "No".
        const bool keep = theSession && theSession->viewMessageService()->askMessage(text);
        if (keep) {
            insertSorted(list, m_strFontName);
            // The vector mirrors the combo's entries in order, so the position found in it after
            // the insertion is also the row to insert at in the combo.
            const auto at = std::find(list.begin(), list.end(), m_strFontName);
            found = static_cast<int>(at - list.begin());
            combo->insertItem(found, QString::fromStdString(m_strFontName));
        } else {
            m_strFontName = "Arial";
            // initDialog copies this flag into m_bChanged, so a replaced font counts as a change
            // even if the user touches nothing else.
            m_bFontChanged = 1;
            found = combo->findText(QStringLiteral("Arial"), Qt::MatchStartsWith);
        }
    }
    if (found >= 0) {
        combo->setCurrentIndex(found);
    } else {
        combo->setEditText(QString::fromStdString(m_strFontName));
    }
}

void CTextDlgBase::selectPreset() {
    auto* list = controlAs<QListWidget>(ID_SCALE_LIST);
    if (!list) return;
    // Without the blocker, selecting a row would reach scaleListChanged and overwrite the scale: a
    // typed 120 selects the row "150" and would become 150.
    const QSignalBlocker quiet(list);
    list->clearSelection();
    list->setCurrentRow(-1);
    for (int i = 0; i < list->count(); ++i) {
        // Row i stands for PRESETS[i], so the list must be filled in that order and with no
        // further rows. Scale 120 stops at 150; 1001 passes them all and leaves the cleared
        // selection.
        if (static_cast<unsigned>(PRESETS[i]) >= m_nScale) {
            list->setCurrentRow(i);
            list->item(i)->setSelected(true);
            return;
        }
    }
}

// Rebuilds all six entries and so drops the earlier selection. The marks and the selection depend
// on m_bMultiLine, which has to be current before the call.
void CTextDlgBase::FillAlignmentList(bool vertical, bool editing) {
    QComboBox* combo = alignment_ ? alignment_->combo() : controlAs<QComboBox>(ID_ALIGNMENT);
    if (!combo) return;
    const QSignalBlocker quiet(combo);
    combo->clear();
    combo->addItem(QString::fromUtf8(vertical ? "Top" : "Left"));
    combo->addItem(QStringLiteral("Centered"));
    combo->addItem(QString::fromUtf8(vertical ? "Bottom" : "Right"));
    const bool marked = editing && !m_bMultiLine;
    for (const char* name : {"Word Justify", "Letter Justify", "Stretch Justify"}) {
        QString text = QString::fromUtf8(name);
        if (marked) text.prepend(QChar(CDisableItemCombo::MARKER));
        combo->addItem(text);
    }
    int selection = m_nAlignment;
    // Only the row shown changes here; m_nAlignment keeps its justify value. A single-line text
    // with alignment 4 shows row 1, "Centered".
    if (selection > 2 && !m_bMultiLine) selection = 1;
    combo->setCurrentIndex(std::clamp(selection, 0, combo->count() - 1));
}

bool CTextDlgBase::initDialog() {
    // Stays set until all controls are filled, so that the handlers testing it ignore the values
    // written below.
    writing_ = true;
    if (auto* style = controlAs<QComboBox>(ID_STYLE)) {
        const QSignalBlocker quiet(style);
        style->clear();
        for (const char* name : STYLE_NAMES) style->addItem(QString::fromUtf8(name));
        style->setCurrentIndex(std::clamp(m_nStyle, 0, 3));
    }
    if (auto* label = controlAs<QLabel>(ID_SCALE_LABEL)) label->setText(QStringLiteral("Sc&ale (%):"));
    for (int id : {ID_SIZE_PREVIEW, ID_PREVIEW}) {
        if (QWidget* w = control(id)) w->hide();
    }
    if (auto* list = controlAs<QListWidget>(ID_SCALE_LIST)) {
        const QSignalBlocker quiet(list);
        list->clear();
        for (int preset : PRESETS) list->addItem(QString::number(preset));
    }
    // Needs the preset rows added just above; on an empty list it would select nothing.
    selectPreset();
    fillFontList();
    if (!alignment_) {
        alignment_ = std::make_unique<CDisableItemCombo>();
        alignment_->SubclassDlgItem(ID_ALIGNMENT, this);
    }
    // Set before FillAlignmentList, which reads it to mark the justify entries.
    m_bMultiLine = holdsLineBreak(m_strText) ? 1 : 0;
    FillAlignmentList(false, true);
    // A justify alignment cannot stand with a single-line text, so the member itself goes to 0.
    // For alignment 4 this replaces the row 1 that FillAlignmentList has just chosen with row 0.
    if (m_nAlignment > 2 && !m_bMultiLine) m_nAlignment = 0;
    if (QComboBox* combo = alignment_->combo()) {
        const QSignalBlocker quiet(combo);
        combo->setCurrentIndex(std::clamp(m_nAlignment, 0, combo->count() - 1));
    }
    if (QPlainTextEdit* edit = textEdit()) {
        const QSignalBlocker quiet(edit);
        QString shown = app::dialogs::textFromCodePage(m_strText);
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        edit->setPlainText(shown);
        // With everything selected, the first key typed replaces the whole text.
        edit->selectAll();
    }
    // The three objects are created even if a template lacks the control, and are attached only
    // when it exists. Handlers therefore test hasWindow() as well as the pointer.
    letter_edit_ = std::make_unique<CVLIntEdit>();
    line_edit_ = std::make_unique<CVLIntEdit>();
    scale_edit_ = std::make_unique<CVLIntEdit>();
    if (control(ID_LETTER_SPACING)) letter_edit_->Attach(ID_LETTER_SPACING, this, -1000, 1000, true, false);
    if (control(ID_LINE_SPACING)) line_edit_->Attach(ID_LINE_SPACING, this, -1000, 1000, true, false);
    if (control(ID_SCALE)) scale_edit_->Attach(ID_SCALE, this, 1, 10000, false, false);
    const auto setText = [this](int id, const QString& text) {
        if (auto* edit = controlAs<QLineEdit>(id)) edit->setText(text);
    };
    setText(ID_LETTER_SPACING, QString::number(m_nLetterSpacing));
    setText(ID_LINE_SPACING, QString::number(m_nLineSpacing));
    setText(ID_SCALE, QString::number(m_nScale));
    // Where the template has no such control the pointer stays null. Each call below repeats the
    // limits of the matching edit, and the two must be kept equal.
    const auto makeSpin = [this](std::unique_ptr<CNotifySpinButton>& spin, int id, int edit_id, int low, int high,
                                 int pos) {
        if (!control(id)) return;
        spin = std::make_unique<CNotifySpinButton>();
        if (!spin->Create(static_cast<unsigned>(id), this)) return;
        spin->SetBuddy(controlAs<QLineEdit>(edit_id));
        spin->SetRange(low, high);
        spin->SetPos(pos);
    };
    makeSpin(letter_spin_, ID_LETTER_SPIN, ID_LETTER_SPACING, -1000, 1000, m_nLetterSpacing);
    makeSpin(line_spin_, ID_LINE_SPIN, ID_LINE_SPACING, -1000, 1000, m_nLineSpacing);
    makeSpin(scale_spin_, ID_SCALE_SPIN, ID_SCALE, 1, 10000, static_cast<int>(m_nScale));
    // Comes after fillFontList, which may have replaced the font name with "Arial".
    buildSampleFont();
    if (auto* fit = controlAs<QCheckBox>(ID_FIT)) fit->setChecked(m_bExpandToFit != 0);
    enableFitControls();
    if (QWidget* ok = control(platform::ui::ID_OK)) ok->setEnabled(HasText());
    // Assigned rather than cleared, so a font replaced during opening is still reported as a
    // change.
    m_bChanged = m_bFontChanged;
    writing_ = false;
    return true;
}

void CTextDlgBase::enableFitControls() {
    auto* fit = controlAs<QCheckBox>(ID_FIT);
    // The option counts only while its check box exists and is enabled. After disabling the box, a
    // derived dialog must call this again to free the scale and spacing controls.
    const bool fitted = m_bExpandToFit != 0 && fit && fit->isEnabled();
    for (int id : FIT_CONTROLS) {
        if (QWidget* w = control(id)) w->setEnabled(!fitted);
    }
}

void CTextDlgBase::buildSampleFont() {
    QPlainTextEdit* edit = textEdit();
    if (!edit) return;
    QFont font(QString::fromStdString(m_strFontName));
    // The sample size follows the height of the edit, not the scale or base size: 101 pixels give
    // 45.45, cut to 45. The lower limit of 1 below is needed because Qt requires a pixel size
    // above zero.
    const int height = static_cast<int>(0.45 * edit->viewport()->height());
    font.setPixelSize(std::max(1, height));
    font.setBold(m_nStyle == 2 || m_nStyle == 3);
    font.setItalic(m_nStyle == 1 || m_nStyle == 3);
    edit->setFont(font);
}

// Tests the members, not the controls, so ValidateAndRead stores scale and font name first. With
// base size 24 and scale 10 the font is tried at size 2.
bool CTextDlgBase::CheckFont() {
    VL_FONT font;
    font.style = m_nStyle;
    font.setFaceName(m_strFontName.c_str());
    // A style name set by the caller takes precedence; otherwise the name comes from the style
    // number.
    font.setStyleName(m_strStyleName.empty() ? StyleName(m_nStyle) : m_strStyleName.c_str());
    font.setSize(TextSize());
    if (ATM_FONT_MGR::isOutlineFont(font)) return true;
    showMessage(STR_FONT_TOO_SMALL, FONT_TOO_SMALL_TEXT);
    return false;
}

// Relies on the entries being sorted by compareNoCase. Among "Arial", "Courier" and "Times",
// typing "cou" gives index 1 and typing "Zapf" gives the last, 2. Either output may be null; with
// no combo or an empty one both are left untouched.
void CTextDlgBase::MatchFontName(QComboBox* combo, int* index, std::string* name) const {
    if (!combo || combo->count() == 0) return;
    const std::string typed = combo->currentText().toStdString();
    int at = combo->count() - 1;
    for (int i = 0; i < combo->count(); ++i) {
        if (compareNoCase(combo->itemText(i).toStdString(), typed) >= 0) {
            at = i;
            break;
        }
    }
    if (index) *index = at;
    if (name) *name = combo->itemText(at).toStdString();
}

void CTextDlgBase::fontChanged() {
    auto* combo = controlAs<QComboBox>(ID_FONT);
    if (writing_ || !combo || combo->currentIndex() < 0) return;
    const std::string name = combo->currentText().toStdString();
    // Choosing the same font again neither rebuilds the sample nor marks a change.
    if (name == m_strFontName) return;
    m_strFontName = name;
    buildSampleFont();
    m_bChanged = 1;
    m_bFontChanged = 1;
}

void CTextDlgBase::styleChanged() {
    auto* combo = controlAs<QComboBox>(ID_STYLE);
    if (writing_ || !combo || combo->currentIndex() < 0 || combo->currentIndex() == m_nStyle) return;
    m_nStyle = combo->currentIndex();
    buildSampleFont();
    m_bChanged = 1;
}

void CTextDlgBase::scaleListChanged() {
    auto* list = controlAs<QListWidget>(ID_SCALE_LIST);
    // A current row that is not selected is not a choice by the user, so it is ignored.
    if (writing_ || !list || !list->currentItem() || !list->currentItem()->isSelected()) return;
    const std::string item = list->currentItem()->text().toStdString();
    if (item == m_strScale) return;
    m_strScale = item;
    // std::stoul throws on text that is not a number; the rows come from PRESETS, so they always
    // convert.
    m_nScale = static_cast<unsigned>(std::stoul(item));
    // Keeps the new edit text from running scaleTyped, which would repeat the work for a value
    // already stored.
    writing_ = true;
    if (auto* edit = controlAs<QLineEdit>(ID_SCALE)) edit->setText(QString::fromStdString(item));
    writing_ = false;
    if (QPlainTextEdit* edit = textEdit()) edit->setFocus();
    m_bChanged = 1;
}

void CTextDlgBase::scaleTyped() {
    if (writing_ || !scale_edit_ || !scale_edit_->hasWindow()) return;
    // Starts from the present scale, so the old value stays if the edit yields none.
    int value = static_cast<int>(m_nScale);
    scale_edit_->ClampToRange(1, 10000, &value, false, nullptr);
    // Clamped while still signed; a negative value cast to unsigned first would become a huge
    // scale.
    m_nScale = static_cast<unsigned>(std::clamp(value, 1, 10000));
    m_strScale = std::to_string(m_nScale);
    selectPreset();
    m_bChanged = 1;
}

void CTextDlgBase::spacingTyped(bool letter) {
    CVLIntEdit* edit = letter ? letter_edit_.get() : line_edit_.get();
    if (writing_ || !edit || !edit->hasWindow()) return;
    // The edit writes directly into the chosen member, so the letter and line spacing follow the
    // typing without a separate store.
    int* value = letter ? &m_nLetterSpacing : &m_nLineSpacing;
    edit->ClampToRange(-1000, 1000, value, false, nullptr);
    m_bChanged = 1;
}

void CTextDlgBase::alignmentChanged() {
    QComboBox* combo = alignment_ ? alignment_->combo() : nullptr;
    if (writing_ || !combo || combo->currentIndex() < 0) return;
    // A marked entry cannot be chosen: the combo goes back to the stored alignment and no change
    // is recorded. The blocker keeps that step from calling this handler again.
    if (CDisableItemCombo::isMarked(combo->currentText())) {
        const QSignalBlocker quiet(combo);
        combo->setCurrentIndex(std::clamp(m_nAlignment, 0, combo->count() - 1));
        return;
    }
    m_nAlignment = combo->currentIndex();
    m_bChanged = 1;
}

// An override that does not call this version has to update the OK button and m_bChanged itself.
void CTextDlgBase::textChanged() {
    if (writing_) return;
    if (QWidget* ok = control(platform::ui::ID_OK)) ok->setEnabled(HasText());
    m_bChanged = 1;
}

void CTextDlgBase::fitClicked() {
    // Toggles the member instead of reading the check box, so both must start out equal;
    // initDialog sees to that with setChecked.
    m_bExpandToFit = m_bExpandToFit ? 0 : 1;
    m_bChanged = 1;
    enableFitControls();
}

void CTextDlgBase::ok() {
    if (ValidateAndRead()) endDialog(platform::ui::ID_OK);
}

// Checks letter spacing, line spacing, then scale, and stops at the first refusal, for which
// CheckRange returns true. Values accepted before that point are already stored, so false does not
// mean the members are unchanged.
bool CTextDlgBase::ValidateAndRead() {
    if ((letter_edit_ && letter_edit_->hasWindow() &&
         letter_edit_->CheckRange(-1000, 1000, &m_nLetterSpacing, true, nullptr)) ||
        (line_edit_ && line_edit_->hasWindow() &&
         line_edit_->CheckRange(-1000, 1000, &m_nLineSpacing, true, nullptr)))
        return false;
    if (scale_edit_ && scale_edit_->hasWindow()) {
        // CheckRange works on an int while m_nScale is unsigned, hence the local copy, stored only
        // after the check has passed.
        int scale = static_cast<int>(m_nScale);
        if (scale_edit_->CheckRange(1, 10000, &scale, true, nullptr)) return false;
        m_nScale = static_cast<unsigned>(scale);
        m_strScale = std::to_string(m_nScale);
    }
    // Takes the full text of the current entry, so a name that SelectFontName matched only by its
    // beginning is replaced by the entry's own name here. With no current entry the stored name
    // stays.
    if (auto* combo = controlAs<QComboBox>(ID_FONT); combo && combo->currentIndex() >= 0)
        m_strFontName = combo->itemText(combo->currentIndex()).toStdString();
    // Stored before the font test, so m_strText holds the typed text even when CheckFont then
    // refuses.
    m_strText = editText();
    // Refused, the dialog stays open with the text typed.
    return CheckFont();
}
