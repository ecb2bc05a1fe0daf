// The Name dialog.
#include "app/dialogs/name_dlg.h"

#include <QLineEdit>

#include "app/dialogs/libraries/texture_page.h"
#include "engine/model/session/session.h"
#include "platform/ui/resources.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

// One string holds the title, the body and the button text, parted by newlines.
constexpr const char* NAME_EMPTY_TEXT = "Name\nThis is a required field and connot be left empty.\nOK\t";
constexpr const char* NAME_TOO_LONG_TEXT =
    "Name\nThis is a required field and the number of characters connot be longer than 64.\nOK\t";

const DialogTemplate& nameTemplate() {
    static const DialogTemplate t{
        CNameDlg::TEMPLATE_ID,
        "Name",
        166,
        36,
        {
            {-1, ControlKind::Text, "&Name:", {7, 9, 24, 8}, 0},
            {CNameDlg::ID_NAME_EDIT, ControlKind::Edit, "", {33, 7, 76, 12}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "&Add", {115, 4, 45, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {115, 19, 45, 14}, 0},
        },
    };
    return t;
}

// Files the text under its message id first, then shows the text itself through the session.
// Without a session nothing appears, yet ok() still returns early and keeps the dialog open.
void showNameMessage(int id, const char* text) {
    platform::ui::StringEntry entry{id, text};
    platform::ui::addStrings(&entry, 1);
    if (theSession) theSession->viewMessageService()->showMessage(text);
}

}  // namespace

// The log is built on first use and handed out by reference, so a caller can read it or clear it.
// Entries stay in call order and pile up until someone removes them.
std::vector<std::string>& CLibraryNameChecks::calls() {
    static std::vector<std::string> log;
    return log;
}
// The call is logged before the page is looked at, so it is recorded even when there is no page.
// In that case the answer is 0, which ok() takes as accepted.
int CLibraryNameChecks::textureNewLibrary(const std::string& name) {
    calls().push_back("texture new-library " + name);
    using app::dialogs::libraries::theTexturePage;
    return theTexturePage && theTexturePage->state()->CreateLibrary(name.c_str()) ? 1 : 0;
}
int CLibraryNameChecks::textureAddTexture(const std::string& name) {
    calls().push_back("texture add-texture " + name);
    using app::dialogs::libraries::theTexturePage;
    return theTexturePage && theTexturePage->state()->CheckTextureName(name.c_str()) ? 1 : 0;
}
int CLibraryNameChecks::maskNewLibrary(const std::string& name, int flags) {
    calls().push_back("mask new-library " + name + " " + std::to_string(flags));
    return 0;
}

CNameDlg::CNameDlg(int kind, NameCheckOwner* owner, QWidget* parent)
    : platform::ui::Dialog(nameTemplate(), parent), kind_(kind), owner_(owner) {
    // The edit takes far more than MAX_NAME_LENGTH, so an overlong name can be typed and reported
    // in ok() instead of being cut silently.
    if (auto* edit = controlAs<QLineEdit>(ID_NAME_EDIT)) edit->setMaxLength(2048);
}

const char* CNameDlg::kindTitle(int kind) {
    switch (kind) {
        case 0: return "New Texture Library";
        case 1: return "Add Texture";
        case 2: return "New Mask Library";
        case 3: return "New Pattern Library";
        case 4: return "Texture";
        default: return "";
    }
}

bool CNameDlg::initDialog() {
    // The range test matters because kindTitle() answers an empty string for other kinds, which
    // would wipe the template's title for kind 5.
    if (kind_ >= 0 && kind_ <= 4) setWindowTitle(QString::fromUtf8(kindTitle(kind_)));
    if (auto* edit = controlAs<QLineEdit>(ID_NAME_EDIT)) edit->setText(QString::fromStdString(name_));
    return true;
}

void CNameDlg::ok() {
    // The member is overwritten before any test, so after a refusal it holds the refused text; use
    // name() only once the dialog has ended with ID_OK. It is stored as UTF-8, so ten "é" take 20
    // bytes here but count as 10 below.
    if (auto* edit = controlAs<QLineEdit>(ID_NAME_EDIT)) name_ = edit->text().toStdString();
    // The limit counts characters as the edit holds them.
    const qsizetype length = controlAs<QLineEdit>(ID_NAME_EDIT) ? controlAs<QLineEdit>(ID_NAME_EDIT)->text().size()
                                                                 : static_cast<qsizetype>(name_.size());
    if (length == 0) {
        showNameMessage(MSG_NAME_EMPTY, NAME_EMPTY_TEXT);
        return;
    }
    if (length > MAX_NAME_LENGTH) {
        showNameMessage(MSG_NAME_TOO_LONG, NAME_TOO_LONG_TEXT);
        return;
    }
    // Zero means accepted. Kinds without a case, such as 3 and 4, therefore close with no library
    // check, and so does kind 5 when no owner was given.
    int refused = 0;
    switch (kind_) {
        case 0: refused = CLibraryNameChecks::textureNewLibrary(name_); break;
        case 1: refused = CLibraryNameChecks::textureAddTexture(name_); break;
        case 2: refused = CLibraryNameChecks::maskNewLibrary(name_, 0); break;
        case 5: refused = owner_ ? owner_->CheckName(name_) : 0; break;
        default: break;
    }
    if (refused != 0) return;
    endDialog(platform::ui::ID_OK);
}
