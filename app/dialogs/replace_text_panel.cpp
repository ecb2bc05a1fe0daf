// The Replace Text panel (least form).
#include "app/dialogs/replace_text_panel.h"

#include <QComboBox>
#include <QLineEdit>

#include <cstring>
#include <new>

#include "app/dialogs/text_dlg.h"
#include "engine/foundation/core/byte_order.h"
#include "engine/text/text_info_list.h"

namespace app::dialogs {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using L = TEXTINFO_LAYOUT;

const DialogTemplate& panelTemplate() {
    static const DialogTemplate t{
        CReplaceTextPanel::TEMPLATE_ID,
        "Replace Text",
        292,
        252,
        {
            {-1, ControlKind::Text, "Te&xt list:", {7, 9, 40, 8}, 0},
            {CReplaceTextPanel::ID_TEXT_LIST, ControlKind::ComboBox, "", {50, 7, 235, 96}, 0},
            {2095, ControlKind::GroupBox, "Replace With:", {7, 26, 278, 196}, 0},
            {CReplaceTextPanel::ID_REPLACEMENT, ControlKind::Edit, "", {14, 40, 264, 12}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {174, 230, 50, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {235, 230, 50, 14}, 0},
        },
    };
    return t;
}

std::string recordText(const std::uint8_t* record) {
    const std::int32_t length = getI32(record + L::TEXT_LENGTH_OFFSET);
    const char* text = reinterpret_cast<const char*>(record + L::TEXT_OFFSET);
    return length > 0 ? std::string(text, strnlen(text, static_cast<std::size_t>(length))) : std::string();
}

// The record with another text: the 100 fixed bytes kept, the length and
// text new, the replace byte 1. Null when memory runs out.
std::uint8_t* withText(const std::uint8_t* record, const std::string& text) {
    auto* copy = new (std::nothrow) std::uint8_t[L::FIXED_SIZE + L::PACKED_EXTRA + text.size()]();
    if (!copy) return nullptr;
    std::memcpy(copy, record, L::FIXED_SIZE);
    putU32(copy + L::TEXT_LENGTH_OFFSET, static_cast<std::uint32_t>(text.size()));
    std::memcpy(copy + L::TEXT_OFFSET, text.data(), text.size());
    copy[L::REPLACE_OFFSET] = 1;
    return copy;
}

}  // namespace

CReplaceTextPanel::CReplaceTextPanel(QWidget* parent) : platform::ui::Dialog(panelTemplate(), parent) {
    onNotify(platform::ui::Notification::SelectionChanged, ID_TEXT_LIST, [this] {
        if (auto* combo = controlAs<QComboBox>(ID_TEXT_LIST)) choose(combo->currentIndex());
    });
}

bool CReplaceTextPanel::initDialog() {
    m_texts.clear();
    m_replacements.clear();
    m_positions.clear();
    m_nCurrent = -1;
    m_bChanged = false;
    std::vector<const std::uint8_t*> firsts;
    if (m_pList) {
        for (std::int32_t i = 0; i < m_pList->viewCount(); ++i) {
            const std::uint8_t* record = m_pList->viewRecordAt(i);
            if (!record) break;
            std::size_t entry = 0;
            while (entry < firsts.size() && !TEXTINFO_LIST::sameKey(firsts[entry], record)) ++entry;
            if (entry == firsts.size()) {
                firsts.push_back(record);
                m_texts.push_back(recordText(record));
                m_positions.emplace_back();
            }
            m_positions[entry].push_back(i);
        }
    }
    m_replacements = m_texts;
    if (auto* combo = controlAs<QComboBox>(ID_TEXT_LIST)) {
        combo->clear();
        for (const std::string& text : m_texts) combo->addItem(textFromCodePage(text));
        if (!m_texts.empty()) combo->setCurrentIndex(0);
    }
    choose(m_texts.empty() ? -1 : 0);
    if (auto* edit = controlAs<QLineEdit>(ID_REPLACEMENT)) edit->setFocus();
    return true;
}

void CReplaceTextPanel::keepReplacement() {
    auto* edit = controlAs<QLineEdit>(ID_REPLACEMENT);
    if (edit && m_nCurrent >= 0 && m_nCurrent < static_cast<int>(m_replacements.size()))
        m_replacements[m_nCurrent] = textToCodePage(edit->text());
}

void CReplaceTextPanel::choose(int entry) {
    if (entry == m_nCurrent) return;
    keepReplacement();
    m_nCurrent = entry;
    if (auto* edit = controlAs<QLineEdit>(ID_REPLACEMENT)) {
        edit->setText(entry >= 0 ? textFromCodePage(m_replacements[entry]) : QString());
        edit->setEnabled(entry >= 0);
    }
}

void CReplaceTextPanel::ok() {
    keepReplacement();
    if (m_pList) {
        for (std::size_t entry = 0; entry < m_texts.size(); ++entry) {
            const std::string& replacement = m_replacements[entry];
            if (replacement.empty() || replacement == m_texts[entry]) continue;
            // Positions hold: a replaced record keeps its place in the list.
            for (std::int32_t position : m_positions[entry]) {
                std::uint8_t* old_record = m_pList->viewRecordAt(position);
                if (!old_record) continue;
                std::uint8_t* record = withText(old_record, replacement);
                if (!record) continue;
                Boolean found = FALSE;
                m_pList->replace(old_record, record, &found);
                if (found) {
                    delete[] old_record;
                    m_bChanged = true;
                } else {
                    delete[] record;
                }
            }
        }
    }
    endDialog(platform::ui::ID_OK);
}

}  // namespace app::dialogs
