// The Replace Text panel of library files.
#include "app/dialogs/replace_text_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "app/controls/bitmap_buttons.h"
#include "app/dialogs/text_dlg.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/byte_order.h"
#include "engine/model/session/session.h"
#include "engine/text/text_info_list.h"
#include "platform/ui/resources.h"

namespace app::dialogs {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using L = TEXTINFO_LAYOUT;

// These are the controls that enableFormatControls switches on and off; relayout shows or hides
// them along with the expanded ones.
constexpr int FORMAT_CONTROLS[] = {CTextDlgBase::ID_SCALE_LIST,     CTextDlgBase::ID_SCALE,
                                   CTextDlgBase::ID_SCALE_SPIN,     CTextDlgBase::ID_LETTER_SPACING,
                                   CTextDlgBase::ID_LETTER_SPIN,    CTextDlgBase::ID_LINE_SPACING,
                                   CTextDlgBase::ID_LINE_SPIN};
// What the expanded layout shows beside them.
constexpr int EXPANDED_CONTROLS[] = {CTextDlgBase::ID_TEXT_FRAME, CTextDlgBase::ID_TEXT, 109, CTextDlgBase::ID_FONT,
                                     CTextDlgBase::ID_SCALE_LABEL, 115, CTextDlgBase::ID_STYLE, 118,
                                     CTextDlgBase::ID_ALIGNMENT, 2325, 2326};

// Built once and shared by all panels. As in any two-layout template, controls overlap: the
// one-line replacement at 30,40 lies over the text edit at 34,42, and relayout shows one of them
// at a time.
const DialogTemplate& panelTemplate() {
    using B = CTextDlgBase;
    using P = CReplaceTextPanel;
    static const DialogTemplate t{
        P::TEMPLATE_ID,
        "Replace Text",
        292,
        252,
        {
            {-1, ControlKind::Text, "Te&xt list:", {7, 9, 40, 8}, 0},
            {P::ID_TEXT_LIST, ControlKind::ComboBox, "", {50, 7, 235, 96}, 0},
            {2096, ControlKind::GroupBox, "", {7, 22, 278, 4}, 0},
            {2095, ControlKind::GroupBox, "Replace With:", {7, 28, 278, 196}, 0},
            {P::ID_TOGGLE, ControlKind::PushButton, "", {13, 40, 14, 12}, platform::ui::BitmapButton},
            {P::ID_REPLACEMENT, ControlKind::Edit, "", {30, 40, 248, 12}, 0},
            {B::ID_TEXT_FRAME, ControlKind::GroupBox, "", {30, 36, 248, 62}, 0},
            {B::ID_TEXT, ControlKind::Edit, "", {34, 42, 240, 52}, platform::ui::Multiline},
            {B::ID_FIT, ControlKind::CheckBox, "&Expand/Contract to fit", {30, 102, 110, 10}, 0},
            {B::ID_SIZE_PREVIEW, ControlKind::Text, "Size &preview", {150, 103, 50, 8}, 0},
            {B::ID_PREVIEW, ControlKind::Text, "(100%)", {204, 103, 40, 8}, 0},
            {109, ControlKind::Text, "&Font :", {13, 120, 34, 8}, 0},
            {B::ID_FONT, ControlKind::ComboBox, "", {56, 118, 130, 120}, platform::ui::Editable},
            {B::ID_SCALE_LABEL, ControlKind::Text, "Si&ze :", {194, 120, 40, 8}, 0},
            {B::ID_SCALE, ControlKind::Edit, "", {236, 118, 30, 12}, 0},
            {B::ID_SCALE_SPIN, ControlKind::Text, "", {266, 118, 10, 12}, 0},
            {B::ID_SCALE_LIST, ControlKind::ListBox, "", {236, 132, 40, 48}, 0},
            {115, ControlKind::Text, "Font &style:", {13, 137, 40, 8}, 0},
            {B::ID_STYLE, ControlKind::ComboBox, "", {56, 135, 80, 80}, 0},
            {118, ControlKind::Text, "Align &text:", {13, 154, 40, 8}, 0},
            {B::ID_ALIGNMENT, ControlKind::ComboBox, "", {56, 152, 110, 90}, 0},
            {2325, ControlKind::Text, "Lette&r spacing:", {13, 171, 56, 8}, 0},
            {B::ID_LETTER_SPACING, ControlKind::Edit, "", {72, 169, 36, 12}, 0},
            {B::ID_LETTER_SPIN, ControlKind::Text, "", {108, 169, 10, 12}, 0},
            {2326, ControlKind::Text, "&Line spacing:", {124, 171, 50, 8}, 0},
            {B::ID_LINE_SPACING, ControlKind::Edit, "", {176, 169, 36, 12}, 0},
            {B::ID_LINE_SPIN, ControlKind::Text, "", {212, 169, 10, 12}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {174, 230, 50, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {235, 230, 50, 14}, 0},
        },
    };
    return t;
}

// The stored length is an upper limit, not the exact size: apply() pads short texts with zeros. A
// length of 10 holding "abc" and seven zeros reads as "abc". A length of 0 or less reads as an
// empty text.
std::string recordText(const std::uint8_t* record) {
    const std::int32_t length = getI32(record + L::TEXT_LENGTH_OFFSET);
    const char* text = reinterpret_cast<const char*>(record + L::TEXT_OFFSET);
    return length > 0 ? std::string(text, strnlen(text, static_cast<std::size_t>(length))) : std::string();
}

// At most FACE_NAME_SIZE - 1 bytes are read, the same limit apply() cuts its face name to, so the
// two can be compared directly.
std::string recordFace(const std::uint8_t* record) {
    const char* face = reinterpret_cast<const char*>(record + L::FACE_NAME_OFFSET);
    return std::string(face, strnlen(face, L::FACE_NAME_SIZE - 1));
}

// The id serves only to register the text; without a session no message is shown.
void showMessage(int id, const char* text) {
    platform::ui::StringEntry entry{id, text};
    platform::ui::addStrings(&entry, 1);
    if (theSession) theSession->viewMessageService()->showMessage(text);
}

}  // namespace

// No text is loaded here. The list comes through PrepareTextList, and initDialog reads it, so the
// calls have to be made in that order.
CReplaceTextPanel::CReplaceTextPanel(QWidget* parent) : CTextDlgBase(panelTemplate(), parent) {
    using platform::ui::Notification;
    onNotify(Notification::SelectionChanged, ID_TEXT_LIST, [this] { groupChosen(); });
    // The one-line edit shares the handler of the multi-line edit; visibleText sorts out which of
    // them to read.
    onNotify(Notification::TextChanged, ID_REPLACEMENT, [this] { textChanged(); });
    onCommand(ID_FIT, [this] { enableFormatControls(); });
    onCommand(ID_TOGGLE, [this] { toggled(); });
    if (auto* edit = controlAs<QLineEdit>(ID_REPLACEMENT)) edit->setMaxLength(65536);
}

CReplaceTextPanel::~CReplaceTextPanel() = default;

// This flag belongs to the panel alone; the Replace Text dialog has a static of its own, and
// changing one layout leaves the other as it is.
int& CReplaceTextPanel::ExpandedSetting() {
    static int expanded = 0;
    return expanded;
}

// The pointer is kept, not a copy, so the list must outlive the panel's use of it. With a null
// list the panel has no groups and apply() does nothing.
void CReplaceTextPanel::PrepareTextList(TEXTINFO_LIST* list) {
    m_pList = list;
    if (!list) return;
    for (std::int32_t i = 0; i < list->viewCount(); ++i) {
        std::uint8_t* record = list->viewRecordAt(i);
        if (!record) break;
        // Each record starts with fitting on, which agrees with the box as initDialog sets it. The
        // byte is read back when the user comes to a group.
        record[L::FIT_OFFSET] = 1;
    }
    endCommandIfEngineFailed();
}

// 1 only for a group marked identical. An index out of range gives 0, the cautious answer: format
// fields stay disabled, and sizes and spacings are not written.
int CReplaceTextPanel::groupKind(int group) const {
    if (group < 0 || group >= static_cast<int>(m_groups.size())) return 0;
    return m_groups[static_cast<std::size_t>(group)]->identical ? 1 : 0;
}

// The index is a group number when by_group is set, otherwise a position in the list. If no record
// is found, the members keep their earlier values.
void CReplaceTextPanel::loadGroup(int index, bool by_group) {
    const std::uint8_t* record = nullptr;
    if (by_group) {
        // The group's first record as the list holds it now (an applied
        // group's records were rewritten or replaced).
        if (m_pList && index >= 0 && index < static_cast<int>(m_groups.size()) &&
            m_groups[static_cast<std::size_t>(index)]->count > 0)
            record = m_pList->viewRecordAt(m_groups[static_cast<std::size_t>(index)]->positions[0]);
    } else if (m_pList) {
        record = m_pList->viewRecordAt(index);
    }
    if (!record) return;
    m_nStyle = getI32(record + L::STYLE_OFFSET);
    m_nAlignment = getI32(record + L::ALIGNMENT_OFFSET);
    m_strFontName = recordFace(record);
    m_strText = recordText(record);
    m_nBaseSize = getI32(record + L::FONT_SIZE_OFFSET);
    // The record's size becomes the base and the scale starts again at 100, so a percentage
    // entered for the previous group does not carry over to this one.
    m_nScale = 100;
    m_strScale = "100";
    m_nLetterSpacing = getI32(record + L::LETTER_SPACING_OFFSET);
    m_nLineSpacing = getI32(record + L::LINE_SPACING_OFFSET);
}

bool CReplaceTextPanel::initDialog() {
    // While loading_ is set, textChanged and groupChosen ignore what the controls report. It is
    // cleared on the failure path too, or the panel would stay deaf to typing.
    loading_ = true;
    m_nCurrentGroup = 0;
    m_bReplaced = 0;
    m_groups.clear();
    m_texts.clear();
    // The first record is loaded before the base sets up its controls, so that the font, style and
    // spacing members hold real values by then. The groups do not exist yet, hence the lookup by
    // list position.
    loadGroup(0, false);
    if (!CTextDlgBase::initDialog()) {
        loading_ = false;
        return false;
    }
    m_bExpandToFit = 1;
    if (auto* fit = controlAs<QCheckBox>(ID_FIT)) fit->setChecked(true);
    // The groups.
    std::int32_t count = 0;
    if (m_pList) m_pList->countDistinct(&count);
    endCommandIfEngineFailed();
    if (count > 0) {
        // The list fills the groups through plain pointers, while m_groups keeps ownership. The
        // groups live on the heap, so their addresses hold when the vector grows.
        std::vector<TEXT_GROUP*> raw;
        for (std::int32_t i = 0; i < count; ++i) {
            m_groups.push_back(std::make_unique<TEXT_GROUP>());
            raw.push_back(m_groups.back().get());
        }
        m_pList->groupInto(raw.data(), raw.size());
        endCommandIfEngineFailed();
    }
    if (auto* combo = controlAs<QComboBox>(ID_TEXT_LIST)) {
        // Adding items and choosing the first would otherwise be reported as a choice by the user.
        const QSignalBlocker quiet(combo);
        combo->clear();
        for (const auto& group : m_groups) {
            // A group without a record still gets an entry, an empty one, so that combo index and
            // group index stay the same number. groupChosen relies on that.
            m_texts.push_back(group->record ? recordText(group->record) : std::string());
            combo->addItem(textFromCodePage(m_texts.back()));
        }
        if (combo->count() > 0) combo->setCurrentIndex(0);
    }
    if (!toggle_) {
        toggle_ = std::make_unique<app::controls::CBitmapToggleButton>();
        toggle_->Attach(ID_TOGGLE, this);
    }
    toggle_->SetBitmaps(6037, 6045, ExpandedSetting() ? 0 : 1);
    writeControls();
    relayout();
    if (QWidget* edit = ExpandedSetting() ? static_cast<QWidget*>(textEdit()) : control(ID_REPLACEMENT))
        edit->setFocus();
    // Has to follow the setting of m_bExpandToFit above: fitting is on at this point, so the size
    // and spacing fields start out disabled.
    enableFormatControls();
    loading_ = false;
    return true;
}

// Puts the members into the controls with signals blocked, so that loading a group is not taken
// for typing. Both text edits are filled, whichever is visible, and a later toggle finds no stale
// text.
void CReplaceTextPanel::writeControls() {
    const QString shown = [&] {
        QString text = textFromCodePage(m_strText);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        return text;
    }();
    if (auto* edit = controlAs<QLineEdit>(ID_REPLACEMENT)) {
        const QSignalBlocker quiet(edit);
        edit->setText(shown);
    }
    if (QPlainTextEdit* edit = textEdit()) {
        const QSignalBlocker quiet(edit);
        edit->setPlainText(shown);
    }
    if (auto* edit = controlAs<QLineEdit>(ID_SCALE)) {
        const QSignalBlocker quiet(edit);
        edit->setText(QString::fromStdString(m_strScale));
    }
    selectPreset();
    if (auto* style = controlAs<QComboBox>(ID_STYLE)) {
        const QSignalBlocker quiet(style);
        style->setCurrentIndex(std::clamp(m_nStyle, 0, 3));
    }
    // The line break state comes first, then the list, then the selection, because the entry to
    // select is worked out from this state and from the refilled list.
    m_bMultiLine = holdsLineBreak(m_strText) ? 1 : 0;
    FillAlignmentList(false, true);
    if (auto* alignment = controlAs<QComboBox>(ID_ALIGNMENT)) {
        const QSignalBlocker quiet(alignment);
        // Alignments above 2 are selected only for a text of several lines. A one-line text with
        // alignment 3 shows entry 0, and this line leaves m_nAlignment itself at 3.
        const int selection = m_nAlignment > 2 && !m_bMultiLine ? 0 : m_nAlignment;
        alignment->setCurrentIndex(std::clamp(selection, 0, alignment->count() - 1));
    }
    for (const auto& [id, value] : {std::pair{ID_LETTER_SPACING, m_nLetterSpacing}, std::pair{ID_LINE_SPACING, m_nLineSpacing}}) {
        if (auto* edit = controlAs<QLineEdit>(id)) {
            const QSignalBlocker quiet(edit);
            edit->setText(QString::number(value));
        }
    }
}

// Visibility follows the layout flag alone; whether a format field can be used is settled
// separately in enableFormatControls. The panel keeps its height in both layouts.
void CReplaceTextPanel::relayout() {
    const bool expanded = ExpandedSetting() != 0;
    if (QWidget* one_line = control(ID_REPLACEMENT)) one_line->setVisible(!expanded);
    for (int id : EXPANDED_CONTROLS) {
        if (QWidget* w = control(id)) w->setVisible(expanded);
    }
    for (int id : FORMAT_CONTROLS) {
        if (QWidget* w = control(id)) w->setVisible(expanded);
    }
    for (int id : {ID_SIZE_PREVIEW, ID_PREVIEW}) {
        if (QWidget* w = control(id)) w->hide();
    }
}

void CReplaceTextPanel::toggled() {
    // Must be read before the flag is flipped, because the flag says which edit holds what the
    // user typed.
    const std::string text = visibleText();
    ExpandedSetting() = ExpandedSetting() ? 0 : 1;
    m_strText = text;
    const QString shown = [&] {
        QString t = textFromCodePage(text);
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        return t;
    }();
    if (auto* edit = controlAs<QLineEdit>(ID_REPLACEMENT)) {
        // Blocked signals keep the transfer from reaching textChanged, so moving the text between
        // layouts is no edit.
        const QSignalBlocker quiet(edit);
        edit->setText(shown);
    }
    if (QPlainTextEdit* edit = textEdit()) {
        const QSignalBlocker quiet(edit);
        edit->setPlainText(shown);
    }
    relayout();
}

// Gives the text as the user sees it, in code page bytes, or m_strText when the one-line control
// does not exist.
std::string CReplaceTextPanel::visibleText() const {
    if (ExpandedSetting()) return editText();
    auto* edit = controlAs<QLineEdit>(ID_REPLACEMENT);
    return edit ? textToCodePage(edit->text()) : m_strText;
}

// A replacement of blanks only is refused: both ok() and groupChosen stop on a false answer and
// leave the records untouched.
bool CReplaceTextPanel::HasText() const {
    if (ExpandedSetting()) return CTextDlgBase::HasText();
    auto* edit = controlAs<QLineEdit>(ID_REPLACEMENT);
    const QString text = edit ? edit->text() : QString();
    return std::any_of(text.begin(), text.end(), [](QChar c) { return !c.isSpace(); });
}

void CReplaceTextPanel::textChanged() {
    // The test stands before the base's handler, so during loading not even the base reacts.
    if (loading_) return;
    CTextDlgBase::textChanged();
    m_strText = visibleText();
    const int multi = holdsLineBreak(m_strText) ? 1 : 0;
    if (multi != m_bMultiLine) {
        m_bMultiLine = multi;
        FillAlignmentList(false, true);
    }
}

void CReplaceTextPanel::enableFormatControls() {
    // For a group that is not identical, apply() leaves each record its own size and spacings, so
    // entries in these fields would have no effect. With fitting on they are disabled for every
    // group.
    const bool enable = !m_bExpandToFit && groupKind(m_nCurrentGroup) == 1;
    for (int id : FORMAT_CONTROLS) {
        if (QWidget* w = control(id)) w->setEnabled(enable);
    }
}

// Leaving a group stores it: the edits go into the old group's records first, then the chosen
// group is shown. No separate confirmation is asked.
void CReplaceTextPanel::groupChosen() {
    auto* combo = controlAs<QComboBox>(ID_TEXT_LIST);
    if (loading_ || !combo) return;
    if (!HasText()) {
        showMessage(STR_EMPTY_REPLACEMENT, EMPTY_REPLACEMENT_TEXT);
        const QSignalBlocker quiet(combo);
        // The combo box has already moved on, so it is put back to the group still being edited,
        // with signals blocked to keep this handler from being entered again.
        combo->setCurrentIndex(m_nCurrentGroup);
        return;
    }
    const int chosen = combo->currentIndex();
    if (chosen < 0 || chosen == m_nCurrentGroup) return;
    platform::ui::runAbsorbingUserException([&] {
        // Comes before loadGroup, which overwrites the very members that apply() writes to the
        // records.
        apply(m_nCurrentGroup);
        loadGroup(chosen, true);
        loading_ = true;
        SelectFontName();
        writeControls();
        QWidget* edit = ExpandedSetting() ? static_cast<QWidget*>(textEdit()) : control(ID_REPLACEMENT);
        // In the expanded layout the cast gives null, so only the one-line edit has its text
        // selected.
        if (auto* line = dynamic_cast<QLineEdit*>(edit)) line->selectAll();
        const TEXT_GROUP& group = *m_groups[static_cast<std::size_t>(chosen)];
        // The record is looked up by position, not through the group's own pointer, because
        // apply() may have put a larger record in its place.
        const std::uint8_t* first = group.count > 0 ? m_pList->viewRecordAt(group.positions[0]) : nullptr;
        m_bExpandToFit = first && first[L::FIT_OFFSET] == 1 ? 1 : 0;
        if (auto* fit = controlAs<QCheckBox>(ID_FIT)) fit->setChecked(m_bExpandToFit != 0);
        // enableFormatControls asks for the kind of the current group, so the index has to change
        // before that call.
        m_nCurrentGroup = chosen;
        enableFitControls();
        enableFormatControls();
        loading_ = false;
    });
    // Repeated for the case that an exception ended the lambda midway. With loading_ still set,
    // all later typing would be ignored.
    loading_ = false;
}

// Writes the visible text and the format members into each record of one group. Callers first make
// sure that the text is not blank; an index out of range or a null list does nothing.
void CReplaceTextPanel::apply(int group_index) {
    if (!m_pList || group_index < 0 || group_index >= static_cast<int>(m_groups.size())) return;
    const TEXT_GROUP& group = *m_groups[static_cast<std::size_t>(group_index)];
    const std::string text = visibleText();
    if (auto* style = controlAs<QComboBox>(ID_STYLE)) {
        if (m_nStyle < 0 || m_nStyle >= style->count()) m_nStyle = 0;
    }
    m_strStyleName = StyleName(m_nStyle);
    if (auto* combo = controlAs<QComboBox>(ID_FONT); combo && combo->currentIndex() >= 0)
        m_strFontName = combo->itemText(combo->currentIndex()).toStdString();
    // Cut to leave room for a closing zero in the record's fixed field.
    const std::string face = m_strFontName.substr(0, L::FACE_NAME_SIZE - 1);
    const int kind = groupKind(group_index);
    const int size = TextSize();
    for (std::uint16_t i = 0; i < group.count; ++i) {
        const std::int32_t position = group.positions[i];
        std::uint8_t* record = m_pList->viewRecordAt(position);
        if (!record) continue;
        // Only the first record is compared, and it stands for the whole group: if it matches, the
        // method returns and no record is marked for replacement. With fitting off the test is
        // skipped and the records are always written.
        if (i == 0 && m_bExpandToFit) {
            bool same = recordFace(record) == face && getI32(record + L::STYLE_OFFSET) == m_nStyle &&
                        getI32(record + L::ALIGNMENT_OFFSET) == m_nAlignment && recordText(record) == text;
            if (kind == 1) {
                same = same && getI32(record + L::FONT_SIZE_OFFSET) == size &&
                       getI32(record + L::LETTER_SPACING_OFFSET) == m_nLetterSpacing &&
                       getI32(record + L::LINE_SPACING_OFFSET) == m_nLineSpacing;
            }
            if (same) return;
        }
        const auto room = static_cast<std::size_t>(std::max(0, getI32(record + L::TEXT_LENGTH_OFFSET)));
        // The stored length is also the room available. A record with length 5 cannot take 8
        // bytes, so a zeroed one with space for 8 is made; a text of 5 bytes or fewer is written
        // in place.
        if (room < text.size()) {
            // A larger record in the old one's place.
            auto* larger = new (std::nothrow) std::uint8_t[L::FIXED_SIZE + L::PACKED_EXTRA + text.size()]();
            if (!larger) {
                reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "CReplaceTextPanel::Apply( int )");
                endCommandIfEngineFailed();
                return;
            }
            std::memcpy(larger, record, L::FIXED_SIZE);
            Boolean found = FALSE;
            m_pList->replace(record, larger, &found);
            // If the list does not find the old record, the new one has no owner and is freed
            // here; the loop goes on with the next position.
            if (!found) {
                delete[] larger;
                continue;
            }
            // Freed only after the list has let go of it. From here on the list refers to the
            // larger array, which must come from new[] just as the old one did.
            delete[] record;
            record = larger;
        }
        // The whole field is zeroed first, so no tail of a longer old name remains and the copied
        // name is always terminated.
        std::memset(record + L::FACE_NAME_OFFSET, 0, L::FACE_NAME_SIZE);
        std::memcpy(record + L::FACE_NAME_OFFSET, face.data(), face.size());
        putU32(record + L::STYLE_OFFSET, static_cast<std::uint32_t>(m_nStyle));
        putU32(record + L::ALIGNMENT_OFFSET, static_cast<std::uint32_t>(m_nAlignment));
        // In a group that is not identical the records may differ in size and spacing, and each
        // keeps its own values.
        if (kind == 1) {
            putU32(record + L::FONT_SIZE_OFFSET, static_cast<std::uint32_t>(size));
            putU32(record + L::LETTER_SPACING_OFFSET, static_cast<std::uint32_t>(m_nLetterSpacing));
            putU32(record + L::LINE_SPACING_OFFSET, static_cast<std::uint32_t>(m_nLineSpacing));
        }
        record[L::FIT_OFFSET] = m_bExpandToFit ? 1 : 0;
        record[L::REPLACE_OFFSET] = 1;
        const std::size_t old_length = static_cast<std::size_t>(std::max(0, getI32(record + L::TEXT_LENGTH_OFFSET)));
        // Clearing the longer of both lengths removes the old tail. "Hi" over "Hello" leaves two
        // letters and three zeros; the length stays 5 and recordText reads "Hi". Keeping the
        // length also keeps the room for a later text of up to 5 bytes.
        std::memset(record + L::TEXT_OFFSET, 0, std::max(old_length, text.size()));
        std::memcpy(record + L::TEXT_OFFSET, text.data(), text.size());
        putU32(record + L::TEXT_LENGTH_OFFSET, static_cast<std::uint32_t>(std::max(old_length, text.size())));
        m_bReplaced = 1;
    }
    endCommandIfEngineFailed();
}

// Only the group on display is still to be stored; the others were applied when the user left
// them.
void CReplaceTextPanel::ok() {
    if (!HasText()) {
        showMessage(STR_EMPTY_REPLACEMENT, EMPTY_REPLACEMENT_TEXT);
        return;
    }
    // Taken before ValidateAndRead and put back into m_strText afterwards, so that the member ends
    // up with the text on display whatever the base reads in between.
    const std::string text = visibleText();
    if (!ValidateAndRead()) return;
    m_strText = text;
    // Set only when apply() returns. An exception on the way leaves it false, and the panel stays
    // open with the user's text.
    bool applied = false;
    platform::ui::runAbsorbingUserException([&] {
        apply(m_nCurrentGroup);
        applied = true;
    });
    if (!applied) return;
    endDialog(platform::ui::ID_OK);
}

}  // namespace app::dialogs
