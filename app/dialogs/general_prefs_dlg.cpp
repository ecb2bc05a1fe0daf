// The General Preferences dialog.
#include "app/dialogs/general_prefs_dlg.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLabel>

#include <string>

#include "app/application/vitrel_app.h"
#include "app/controls/numeric_edits.h"
#include "app/controls/spin_unit.h"
#include "app/frame/main_frame.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/session/session.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using D = CGeneralPrefsDlg;

// Shows the general preferences for editing and stores them once OK passes its range checks. The
// constructor copies the session's and the application's settings into members, and initDialog
// shows them. Edits and folder buttons change only those members, so no setting outside the dialog
// moves before ok. Typed percents are clamped as they arrive and checked again by ok, which then
// reads the check boxes and hands everything to the session in one call.
constexpr platform::ui::StringEntry GENERAL_STRINGS[] = {
    {D::STR_PLUG_INS, "Plug-ins"},
    {D::STR_TEMPORARY_ITEMS, "Temporary Items"},
};

const DialogTemplate& generalTemplate() {
    // The empty Text items with spin IDs hold the places where initDialog creates the spin
    // buttons. The wording of the two folder labels is replaced by showFolderNames.
    static const DialogTemplate t{
        D::TEMPLATE_ID,
        "General Preferences",
        123,
        197,
        {
            {-1, ControlKind::GroupBox, "Transparency", {6, 4, 111, 44}, 0},
            {-1, ControlKind::Text, "&Overlay:", {10, 17, 52, 8}, platform::ui::NoWrap},
            {D::ID_OVERLAY, ControlKind::Edit, "", {64, 15, 24, 12}, 0},
            {D::ID_OVERLAY_SPIN, ControlKind::Text, "", {88, 15, 10, 12}, 0},
            {-1, ControlKind::Text, "%", {101, 17, 10, 8}, 0},
            {-1, ControlKind::Text, "Reveal &Layer:", {10, 32, 52, 8}, platform::ui::NoWrap},
            {D::ID_REVEAL, ControlKind::Edit, "", {64, 30, 24, 12}, 0},
            {D::ID_REVEAL_SPIN, ControlKind::Text, "", {88, 30, 10, 12}, 0},
            {-1, ControlKind::Text, "%", {101, 32, 10, 8}, 0},
            {D::ID_ANTIALIAS, ControlKind::CheckBox, "Create &Anti-Aliased Contours", {4, 52, 118, 10}, 0},
            {D::ID_SOUND, ControlKind::CheckBox, "&Sound", {4, 64, 60, 10}, 0},
            {-1, ControlKind::GroupBox, "Plug-ins Folder:", {6, 78, 111, 26}, 0},
            {D::ID_PLUG_IN_BUTTON, ControlKind::PushButton, "...", {12, 88, 16, 12}, 0},
            {D::ID_PLUG_IN_NAME, ControlKind::Text, "&Plug-in", {32, 90, 82, 8}, platform::ui::NoWrap},
            {-1, ControlKind::GroupBox, "Scratch Folder:", {6, 106, 111, 26}, 0},
            {D::ID_SCRATCH_BUTTON, ControlKind::PushButton, "...", {12, 116, 16, 12}, 0},
            {D::ID_SCRATCH_NAME, ControlKind::Text, "Temporary &Items", {32, 118, 82, 8}, platform::ui::NoWrap},
            {D::ID_PRESSURE, ControlKind::CheckBox, "Pressure &Sensitive", {4, 136, 100, 10}, 0},
            {D::ID_BRUSH_PREVIEW, ControlKind::CheckBox, "&Brush Size Preview", {4, 148, 100, 10}, 0},
            {D::ID_NOTE, ControlKind::Text, "* New Scratch Folder setting takes effect after restarting application.",
             {8, 160, 110, 16}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {8, 178, 50, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {65, 178, 50, 14}, 0},
        },
    };
    return t;
}

// Holds one chooser shared by all these dialogs. It is empty until setFolderChooser fills it, and
// chooseFolder takes an empty one as the sign to open the file dialog.
CGeneralPrefsDlg::FolderChooser& folderChooser() {
    static CGeneralPrefsDlg::FolderChooser chooser;
    return chooser;
}

// Returns an empty string on cancel, which chooseFolder takes as "keep the present folder".
std::string chooseWithDialog(QWidget* parent, const std::string& start) {
    QFileDialog dialog(parent, QStringLiteral("Select"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setFileMode(QFileDialog::Directory);
    if (!start.empty()) dialog.setDirectory(QString::fromStdString(start));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front().toStdString();
}

std::string withSlash(std::string path) {
    // The empty test must come first, as back() on an empty string is undefined. "/a" becomes
    // "/a/", "/a/" stays as it is, and an empty path becomes "/".
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

bool checked(const platform::ui::Dialog& dialog, int id) {
    auto* box = dialog.controlAs<QAbstractButton>(id);
    return box && box->isChecked();
}

void setChecked(const platform::ui::Dialog& dialog, int id, int on) {
    if (auto* box = dialog.controlAs<QAbstractButton>(id)) box->setChecked(on != 0);
}

}  // namespace

CGeneralPrefsDlg::CGeneralPrefsDlg(QWidget* parent) : platform::ui::Dialog(generalTemplate(), parent) {
    // Registered here so that showFolderNames can find them as fallback names.
    platform::ui::addStrings(GENERAL_STRINGS, std::size(GENERAL_STRINGS));
    // Without a session the members keep their initial values. Flags are brought to 0 or 1, and
    // the casts drop a percent's fraction, so 49.6 would show as 49.
    if (SESSION* session = theSession) {
        m_bAntialias = session->isAntialiasOn() ? 1 : 0;
        m_nOverlay = static_cast<unsigned>(session->mask_layer_percent);
        m_nReveal = static_cast<unsigned>(session->reveal_layer_percent);
        m_bPressure = session->pressure != 0 ? 1 : 0;
        m_bBrushPreview = session->brush_preview != 0 ? 1 : 0;
        m_strPlugInPath = session->plug_in_dir;
        m_strScratchPath = session->scratch_dir;
    }
    // The sound switch lives in the application's settings, so it is read even when there is no
    // session.
    if (auto* app = app::application::theApp()) m_bSound = app->settings().sound != 0 ? 1 : 0;
}

CGeneralPrefsDlg::~CGeneralPrefsDlg() = default;

void CGeneralPrefsDlg::setFolderChooser(FolderChooser chooser) { folderChooser() = std::move(chooser); }

// Gives the last part of a path, ignoring one closing slash: "/a/Plug/" is cut to "/a/Plug" and
// gives "Plug". A name without a slash comes back whole, while "/" and an empty path give an empty
// string.
std::string CGeneralPrefsDlg::FolderName(const std::string& path) {
    std::string trimmed = path;
    if (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
    const std::size_t slash = trimmed.find_last_of('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

bool CGeneralPrefsDlg::initDialog() {
    loading_ = true;
    overlay_edit_ = std::make_unique<CVLIntEdit>();
    reveal_edit_ = std::make_unique<CVLIntEdit>();
    // If either edit cannot be attached, the dialog does not open; the second is not tried once
    // the first has failed.
    if (!overlay_edit_->Attach(ID_OVERLAY, this, 0, 100, false, false) ||
        !reveal_edit_->Attach(ID_REVEAL, this, 0, 100, false, false)) {
        loading_ = false;
        return false;
    }
    overlay_edit_->SetValueText(std::to_string(m_nOverlay).c_str());
    reveal_edit_->SetValueText(std::to_string(m_nReveal).c_str());
    overlay_spin_ = new CNotifySpinButton(this);
    // A spin button that cannot be created is skipped and its edit still works alone. The edits
    // are made first because SetBuddy needs them.
    if (overlay_spin_->Create(ID_OVERLAY_SPIN, this)) {
        overlay_spin_->SetRange(0, 100);
        overlay_spin_->SetPos(static_cast<int>(m_nOverlay));
        overlay_spin_->SetBuddy(overlay_edit_.get());
    }
    reveal_spin_ = new CNotifySpinButton(this);
    if (reveal_spin_->Create(ID_REVEAL_SPIN, this)) {
        reveal_spin_->SetRange(0, 100);
        reveal_spin_->SetPos(static_cast<int>(m_nReveal));
        reveal_spin_->SetBuddy(reveal_edit_.get());
    }
    setChecked(*this, ID_ANTIALIAS, m_bAntialias);
    setChecked(*this, ID_SOUND, m_bSound);
    setChecked(*this, ID_PRESSURE, m_bPressure);
    setChecked(*this, ID_BRUSH_PREVIEW, m_bBrushPreview);
    // Typed percents are held quietly in 0..100.
    auto typed = [this](CVLIntEdit* edit, unsigned* value) {
        // The lambda copies both pointers, so it outlives the local helper that connects it.
        // Naming the dialog as context ends the connection with the dialog, whose member value
        // points to.
        QObject::connect(edit, &QLineEdit::textChanged, this, [this, edit, value] {
            if (loading_) return;
            // Starts from the present value, so the member has a number to fall back on when the
            // text gives none.
            int clamped = static_cast<int>(*value);
            edit->ClampToRange(0, 100, &clamped, false, nullptr);
            *value = static_cast<unsigned>(clamped);
        });
    };
    typed(overlay_edit_.get(), &m_nOverlay);
    typed(reveal_edit_.get(), &m_nReveal);
    onCommand(ID_PLUG_IN_BUTTON, [this] { chooseFolder(true); });
    onCommand(ID_SCRATCH_BUTTON, [this] { chooseFolder(false); });
    showFolderNames();
    if (QWidget* note = control(ID_NOTE)) note->hide();
    loading_ = false;
    return true;
}

void CGeneralPrefsDlg::showFolderNames() {
    auto show = [this](int id, const std::string& path, int default_id) {
        auto* label = controlAs<QLabel>(id);
        if (!label) return;
        const std::string name = FolderName(path);
        const char* fallback = platform::ui::findString(default_id);
        // An empty name, as from the path "/", shows the default string instead; the inner test
        // covers a default that is not found.
        label->setText(QString::fromStdString(name.empty() ? std::string(fallback ? fallback : "") : name));
    };
    show(ID_PLUG_IN_NAME, m_strPlugInPath, STR_PLUG_INS);
    show(ID_SCRATCH_NAME, m_strScratchPath, STR_TEMPORARY_ITEMS);
}

void CGeneralPrefsDlg::chooseFolder(bool plug_ins) {
    // A reference to the member, so one routine serves both buttons and the choice lands in the
    // right path. The session sees it only after OK.
    std::string& path = plug_ins ? m_strPlugInPath : m_strScratchPath;
    const FolderChooser& chooser = folderChooser();
    const std::string chosen = chooser ? chooser(this, path) : chooseWithDialog(this, path);
    if (chosen.empty()) return;
    path = chosen;
    showFolderNames();
}

void CGeneralPrefsDlg::readChecks() {
    m_bAntialias = checked(*this, ID_ANTIALIAS) ? 1 : 0;
    m_bSound = checked(*this, ID_SOUND) ? 1 : 0;
    m_bPressure = checked(*this, ID_PRESSURE) ? 1 : 0;
    m_bBrushPreview = checked(*this, ID_BRUSH_PREVIEW) ? 1 : 0;
}

// Checks both percents before anything is stored. A true result from CheckRangeLong returns early,
// before the base ok, so the dialog stays open; the overlay goes first, and the reveal percent is
// not looked at until it passes.
void CGeneralPrefsDlg::ok() {
    long value = static_cast<long>(m_nOverlay);
    if (overlay_edit_ && overlay_edit_->CheckRangeLong(0, 100, &value, true, nullptr)) {
        m_nOverlay = static_cast<unsigned>(value);
        return;
    }
    // The value is written back on both ways out, so the member matches what the check left in it.
    m_nOverlay = static_cast<unsigned>(value);
    value = static_cast<long>(m_nReveal);
    if (reveal_edit_ && reveal_edit_->CheckRangeLong(0, 100, &value, true, nullptr)) {
        m_nReveal = static_cast<unsigned>(value);
        return;
    }
    m_nReveal = static_cast<unsigned>(value);
    readChecks();
    // The session is given both folders with a closing slash, whether they came from the chooser
    // or were never changed.
    m_strPlugInPath = withSlash(m_strPlugInPath);
    m_strScratchPath = withSlash(m_strScratchPath);
    // The dialog is accepted before any setting is written, so with no session the choices stay in
    // the members alone.
    platform::ui::Dialog::ok();
    SESSION* session = theSession;
    if (!session) return;
    // The sound switch is in "Apps", which the session writes after its
    // own keys: it is set first and taken back when the session fails.
    auto* app = app::application::theApp();
    // Kept so that the old switch can return if the session reports a failure.
    const std::uint8_t sound_before = app ? app->settings().sound : 0;
    if (app) app->settings().sound = static_cast<std::uint8_t>(m_bSound);
    // Reveal comes before overlay here, the reverse of the dialog's order. Both are floats, so
    // swapping them would compile without complaint.
    session->setPreferences(static_cast<float>(m_nReveal), static_cast<float>(m_nOverlay), m_bAntialias,
                            static_cast<std::uint32_t>(m_bPressure), m_bBrushPreview, m_bSound,
                            m_strPlugInPath.c_str(), m_strScratchPath.c_str());
    if (statusFailed() && app) app->settings().sound = sound_before;
    endCommandIfEngineFailed();
    // Runs after a failed setPreferences too, and is skipped only when there is no application or
    // main frame.
    if (app && app->mainFrame()) app->mainFrame()->UpdatePlugInMenu();
}
