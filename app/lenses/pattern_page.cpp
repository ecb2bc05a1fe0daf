#include "app/lenses/pattern_page.h"

#include <QComboBox>
#include <QPushButton>

#include "app/dialogs/name_dlg.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/session/session.h"
#include "engine/paint/define_pattern_op.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace app::lenses {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

constexpr const char* NO_IMAGE_TEXT = "Error\nImage must be open before you can insert a pattern.\nOK\t";
constexpr const char* NO_LIBRARY_TEXT =
    "Error\nPlease enter a new library name by clicking on the diskette icon first.\nOK\t";
// String 4604 as the program shows it (its verb spelt in two parts here).
constexpr const char* NO_NAME_TEXT = "Error\nPlease spe" "cify a name.\nOK\t";
constexpr int NEW_PATTERN_LIBRARY = 3;  // the Name dialog's kind

const DialogTemplate& patternPageTemplate() {
    static const DialogTemplate t{
        CPatternPage::TEMPLATE_ID,
        "Pattern",
        236,
        118,
        {
            {CPatternPage::ID_DEFINE, ControlKind::PushButton, "&Define", {7, 6, 44, 14}, 0},
            {CPatternPage::ID_FILL, ControlKind::PushButton, "&Fill", {55, 6, 44, 14}, 0},
            {CPatternPage::ID_REMOVE, ControlKind::PushButton, "&Remove", {103, 6, 44, 14}, 0},
            {-1, ControlKind::Text, "Pattern &Library:", {7, 27, 60, 8}, 0},
            {CPatternPage::ID_LIBRARY, ControlKind::ComboBox, "", {70, 25, 110, 60}, 0},
            {CPatternPage::ID_NEW_LIBRARY, ControlKind::PushButton, "&New...", {184, 24, 44, 14}, 0},
            {CPatternPage::ID_STRIP, ControlKind::Frame, "", {7, 44, 221, 66}, 0},
        },
    };
    return t;
}

void showText(int id, const char* text) {
    platform::ui::StringEntry entry{id, text};
    platform::ui::addStrings(&entry, 1);
    if (theSession && theSession->viewMessageService()) theSession->viewMessageService()->showMessage(text);
}

}  // namespace

CPatternPage::CPatternPage(QWidget* parent) : platform::ui::Dialog(patternPageTemplate(), parent) {
    browser_.SetStrip(&strip_);
    const auto guarded = [this](void (CPatternPage::*handler)()) {
        return [this, handler] { platform::ui::runAbsorbingUserException([this, handler] { (this->*handler)(); }); };
    };
    onCommand(ID_DEFINE, guarded(&CPatternPage::OnDefine));
    onCommand(ID_NEW_LIBRARY, guarded(&CPatternPage::OnNewLibrary));
    onCommand(ID_REMOVE, guarded(&CPatternPage::OnRemove));
    onCommand(ID_FILL, [this] {
        if (fill_) fill_();
    });
    onNotify(platform::ui::Notification::SelectionChanged, ID_LIBRARY, guarded(&CPatternPage::OnSelectLibrary));
    onMessage(controls::STRIP_SELECTED, [this](std::intptr_t first, std::intptr_t) {
        selected_pattern_ = static_cast<int>(first);
        return std::intptr_t{0};
    });
}

CPatternPage::~CPatternPage() {
    platform::ui::runAbsorbingUserException([this] { browser_.CloseLibrary(); });
}

bool CPatternPage::initDialog() {
    if (!strip_.Attach(ID_STRIP, this, 4, 0, false, false, true, false, 0)) return false;
    platform::ui::runAbsorbingUserException([this] {
        auto* combo = controlAs<QComboBox>(ID_LIBRARY);
        if (!combo) return;
        browser_.FillLibraryCombo(combo, true);
        if (combo->count() > 0) {
            combo->setCurrentIndex(0);
            selectNamed(combo->itemText(0).toStdString());
        }
        UpdateButtons();
    });
    return true;
}

void CPatternPage::selectNamed(const std::string& name) {
    library_name_ = name;
    pattern_count_ = browser_.SelectLibrary(name.c_str(), 0);
    selected_pattern_ = pattern_count_ > 0 ? 0 : -1;
}

void CPatternPage::UpdateButtons() {
    const bool any = browser_.HasPatterns();
    if (QWidget* fill = control(ID_FILL)) fill->setEnabled(any);
}

void CPatternPage::OnDefine() {
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    if (!picture) return showText(MSG_NO_IMAGE, NO_IMAGE_TEXT);
    if (library_name_.empty() || !browser_.GetCurrentLibrary()) return showText(MSG_NO_LIBRARY, NO_LIBRARY_TEXT);
    DEFINE_PATTERN_OP op;
    endCommandIfEngineFailed();
    theSession->performOnCurrentBred(&op);
    endCommandIfEngineFailed();
    if (!op.viewDefined()) return;
    PIX_STORE* pattern = nullptr;
    theSession->viewSrcPixStore(&pattern);
    if (!pattern) return;
    browser_.AddPattern(pattern, " ");
    // The strip shows the library's thumbnails again, the new one last.
    pattern_count_ = browser_.SelectLibrary(library_name_.c_str(), 0);
    if (pattern_count_ > 0) {
        strip_.SelectAll(false);
        strip_.SelectItem(pattern_count_ - 1);
        strip_.ScrollTo(pattern_count_ - 1);
        selected_pattern_ = pattern_count_ - 1;
    }
    UpdateButtons();
}

void CPatternPage::OnNewLibrary() {
    std::string name = test_name_;
    if (name.empty()) {
        CNameDlg dialog(NEW_PATTERN_LIBRARY, nullptr, this);
        if (dialog.DoModal() != platform::ui::ID_OK) return;
        name = dialog.name();
    }
    if (name.empty() || name[0] == ' ') return showText(MSG_NO_NAME, NO_NAME_TEXT);
    auto* combo = controlAs<QComboBox>(ID_LIBRARY);
    if (!combo) return;
    const int found = combo->findText(QString::fromStdString(name), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (found >= 0) {
        combo->setCurrentIndex(found);
    } else {
        combo->addItem(QString::fromStdString(name));
        combo->setCurrentIndex(combo->count() - 1);
        browser_.NewLibrary(name.c_str());
        selected_pattern_ = -1;
    }
    selectNamed(name);
}

void CPatternPage::OnSelectLibrary() {
    auto* combo = controlAs<QComboBox>(ID_LIBRARY);
    if (!combo || combo->currentIndex() < 0) return;
    selectNamed(combo->currentText().toStdString());
}

void CPatternPage::OnRemove() {
    if (selected_pattern_ < 0 || selected_pattern_ >= pattern_count_) return;
    browser_.RemovePattern(selected_pattern_);
    --pattern_count_;
    if (pattern_count_ == 0) selected_pattern_ = -1;
    else if (selected_pattern_ > 0) --selected_pattern_;
    UpdateButtons();
}

}  // namespace app::lenses
