// The Replace Text dialog.
#include "app/dialogs/replace_text_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <algorithm>
#include <cstring>

#include "app/controls/bitmap_buttons.h"
#include "app/application/vitrel_app.h"
#include "app/dialogs/keyframe_edit_dlg.h"
#include "app/frame/main_frame.h"
#include "app/lenses/op_list_dlg.h"
#include "app/dialogs/text_dlg.h"
#include "app/lenses/lens_editor.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/text/search_text_op.h"
#include "platform/ui/resources.h"

namespace app::dialogs {

namespace {

using platform::ui::ControlKind;

// The formatting controls the expanded layout shows.
constexpr int FORMAT_CONTROLS[] = {CTextDlgBase::ID_TEXT_FRAME,  CTextDlgBase::ID_TEXT,  109, CTextDlgBase::ID_FONT,
                                   CTextDlgBase::ID_SCALE_LABEL, 115, CTextDlgBase::ID_STYLE, 118,
                                   CTextDlgBase::ID_ALIGNMENT,   CTextDlgBase::ID_LETTER_SPACING,
                                   CTextDlgBase::ID_LETTER_SPIN, CTextDlgBase::ID_LINE_SPACING,
                                   CTextDlgBase::ID_LINE_SPIN,   2325, 2326, CTextDlgBase::ID_SCALE,
                                   CTextDlgBase::ID_SCALE_SPIN,  CTextDlgBase::ID_SCALE_LIST};

// The text is registered under its id in the string table before it is shown; the message service
// itself gets the text, not the id. Without a session the entry is still added, but nothing
// appears.
void showMessage(int id, const char* text) {
    platform::ui::StringEntry entry{id, text};
    platform::ui::addStrings(&entry, 1);
    if (theSession) theSession->viewMessageService()->showMessage(text);
}

// Null without a session. The local starts as null, so a session that leaves the out parameter
// alone also gives null, and callers must test the result.
PICTURE* currentPicture() {
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    return picture;
}

// The list is walked with the viewFirst/viewNext pair, whose found flag ends the loop. A null
// picture, root or list counts as 0, which initDialog treats like a picture with too few snapshots
// for the key frame box.
std::size_t snapshotCount(PICTURE* picture) {
    PICTURE_ROOT* root = picture ? picture->viewPictureRoot() : nullptr;
    SNAPSHOT_LIST* list = root ? root->viewSnapshotList() : nullptr;
    if (!list) return 0;
    std::size_t count = 0;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found)) ++count;
    return count;
}

}  // namespace

// The one-line replacement and the multi-line edit are placed over each other, at 30,62 and 34,64,
// and the preview controls lie on the edit too. The template is therefore usable only after
// relayout has hidden the controls of the other layout.
const platform::ui::DialogTemplate& CReplaceTextDlg::ReplaceTextTemplate() {
    using B = CTextDlgBase;
    using R = CReplaceTextDlg;
    // Built on the first call and kept for the run, so the reference handed to the base
    // constructor never dangles.
    static const platform::ui::DialogTemplate t = [] {
        platform::ui::DialogTemplate d{
            TEMPLATE_ID,
            "Replace Text",
            306,
            EXPANDED_HEIGHT,
            {
                {R::ID_FIND_LABEL, ControlKind::Text, "Fin&d:", {7, 9, 30, 8}, 0},
                {R::ID_FIND, ControlKind::Edit, "", {40, 7, 200, 12}, 0},
                {R::ID_CASE, ControlKind::CheckBox, "Case sensiti&ve", {40, 23, 70, 10}, 0},
                {R::ID_CONTAINS, ControlKind::RadioButton, "C&ontains", {114, 23, 50, 10}, 0},
                {R::ID_EXACT, ControlKind::RadioButton, "&Exact match", {168, 23, 66, 10}, 0},
                {R::ID_ALL_KEY_FRAMES, ControlKind::CheckBox, "All key fra&mes", {40, 36, 70, 10}, 0},
                {B::ID_FIT, ControlKind::CheckBox, "&Expand/Contract to fit", {114, 36, 110, 10}, 0},
                {platform::ui::ID_OK, ControlKind::PushButton, "OK", {249, 7, 50, 14}, platform::ui::Default},
                {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {249, 24, 50, 14}, 0},
                {R::ID_REPLACE_GROUP, ControlKind::GroupBox, "Replace With:", {7, 50, 292, 194}, 0},
                {R::ID_TOGGLE, ControlKind::PushButton, "", {13, 62, 14, 12}, platform::ui::BitmapButton},
                {R::ID_REPLACEMENT, ControlKind::Edit, "", {30, 62, 262, 12}, 0},
                {B::ID_TEXT_FRAME, ControlKind::GroupBox, "", {30, 58, 262, 62}, 0},
                {B::ID_TEXT, ControlKind::Edit, "", {34, 64, 254, 52}, platform::ui::Multiline},
                {B::ID_SIZE_PREVIEW, ControlKind::Text, "Size &preview", {34, 64, 50, 8}, 0},
                {B::ID_PREVIEW, ControlKind::Frame, "", {34, 74, 50, 20}, 0},
                {109, ControlKind::Text, "&Font:", {13, 128, 30, 8}, 0},
                {B::ID_FONT, ControlKind::ComboBox, "", {46, 126, 130, 120}, platform::ui::Editable},
                {115, ControlKind::Text, "St&yle:", {13, 145, 30, 8}, 0},
                {B::ID_STYLE, ControlKind::ComboBox, "", {46, 143, 80, 80}, 0},
                {B::ID_SCALE_LABEL, ControlKind::Text, "Sc&ale (%):", {184, 128, 50, 8}, 0},
                {B::ID_SCALE, ControlKind::Edit, "", {236, 126, 40, 12}, 0},
                {B::ID_SCALE_SPIN, ControlKind::Text, "", {276, 126, 10, 12}, 0},
                {B::ID_SCALE_LIST, ControlKind::ListBox, "", {236, 140, 50, 48}, 0},
                {118, ControlKind::Text, "&Alignment:", {13, 162, 40, 8}, 0},
                {B::ID_ALIGNMENT, ControlKind::ComboBox, "", {56, 160, 110, 90}, 0},
                {2325, ControlKind::Text, "&Letter spacing:", {13, 179, 56, 8}, 0},
                {B::ID_LETTER_SPACING, ControlKind::Edit, "", {72, 177, 36, 12}, 0},
                {B::ID_LETTER_SPIN, ControlKind::Text, "", {108, 177, 10, 12}, 0},
                {2326, ControlKind::Text, "L&ine spacing:", {124, 179, 50, 8}, 0},
                {B::ID_LINE_SPACING, ControlKind::Edit, "", {176, 177, 36, 12}, 0},
                {B::ID_LINE_SPIN, ControlKind::Text, "", {212, 177, 10, 12}, 0},
            },
        };
        return d;
    }();
    return t;
}

// The result is a reference to a function-local static, so toggled() can assign through it and the
// next dialog opens in the layout the last one was left in.
int& CReplaceTextDlg::ExpandedSetting() {
    static int expanded = 0;
    return expanded;
}

// The handlers are connected first, then the search operation supplies the starting texts. The
// constructor shows no message: a failed status or an empty find text is left for CanOpen to
// report, so callers must ask it before they run the dialog.
CReplaceTextDlg::CReplaceTextDlg(QWidget* parent) : CTextDlgBase(ReplaceTextTemplate(), parent) {
    using platform::ui::Notification;
    onNotify(Notification::TextChanged, ID_FIND, [this] { findChanged(); });
    onNotify(Notification::TextChanged, ID_REPLACEMENT, [this] { replacementChanged(); });
    onCommand(ID_TOGGLE, [this] { toggled(); });
    // The flag is flipped, not read from the box. The two agree only because initDialog sets the
    // box from the flag and clears the flag when it hides the box.
    onCommand(ID_ALL_KEY_FRAMES, [this] {
        m_bAllKeyFrames = m_bAllKeyFrames ? 0 : 1;
        enableOk();
    });
    onCommand(ID_CASE, [this] {
        if (auto* box = controlAs<QCheckBox>(ID_CASE)) m_bCaseSensitive = box->isChecked() ? 1 : 0;
    });
    onCommand(ID_CONTAINS, [this] { m_nMatch = 0; });
    onCommand(ID_EXACT, [this] { m_nMatch = 1; });
    // A Qt line edit stops at 32767 characters by default, which would cut a long lens text when
    // initDialog writes it. Both fields are therefore widened before anything is put in them.
    if (auto* find = controlAs<QLineEdit>(ID_FIND)) find->setMaxLength(65536);
    if (auto* replacement = controlAs<QLineEdit>(ID_REPLACEMENT)) replacement->setMaxLength(65536);

    // Rule 1: the first selected text lens, else the picture's first.
    SEARCH_TEXT_OP* search = SEARCH_TEXT_OP::instance();
    // Both out values start as null, so a search that finds nothing, or no picture at all, leaves
    // the find text empty below.
    char* text = nullptr;
    LENS* lens = nullptr;
    if (search && currentPicture()) {
        if (!search->findFirstInSelection(&text, &lens)) search->findFirstInPicture(&text, &lens);
    }
    // The failure stays on the status stack on purpose: CanOpen looks there first and ends the
    // command.
    if (statusFailed()) return;
    m_strFind = text ? text : "";
    if (!m_strFind.empty() && lens && lens->viewRegion()) {
        char* lens_text = nullptr;
        VL_FONT* font = nullptr;
        int angle = 0, alignment = 0, letter = 0, line = 0;
        Boolean vertical = FALSE;
        lens->viewRegion()->viewTextParams(&lens_text, &font, &angle, &alignment, &letter, &line, &vertical);
        if (!statusFailed() && font) {
            // The face name may fill its whole array without a closing zero, so strnlen limits the
            // copy to FACE_NAME_SIZE. The text passed on is the one the search found, not the
            // lens_text just read from the region.
            SetTextParams(font->style, std::string(font->face_name, strnlen(font->face_name, VL_FONT::FACE_NAME_SIZE)),
                          font->size, m_strFind, alignment, letter, line);
        } else {
            // Unreadable text parameters are not fatal: the dialog can still open with the text
            // alone. Without clearing the error, CanOpen would see a failed status and refuse.
            clearError();
            m_strText = m_strFind;
        }
        m_bExpandToFit = 1;
    }
    m_strReplacement = m_strFind;
}

CReplaceTextDlg::~CReplaceTextDlg() = default;

// The order of the tests matters: an engine failure also leaves the find text empty, and must not
// be announced as a text that was not found. A selection counts as present when its mode is not 0.
bool CReplaceTextDlg::CanOpen() {
    if (statusFailed()) {
        endCommandIfEngineFailed();
        return false;
    }
    if (!m_strFind.empty()) return true;
    PICTURE* picture = currentPicture();
    SELECTION* selection = picture ? picture->viewSelection() : nullptr;
    if (selection && selection->viewMode() != 0) {
        showMessage(STR_NOTHING_IN_SELECTION, NOTHING_IN_SELECTION_TEXT);
    } else {
        showMessage(STR_NOTHING_IN_DOCUMENT, NOTHING_IN_DOCUMENT_TEXT);
    }
    return false;
}

bool CReplaceTextDlg::initDialog() {
    // While writing_ is set, findChanged and replacementChanged return at once. Otherwise filling
    // the fields would count as typing and set m_bChanged and m_bNewSearch. Each way out of this
    // method has to clear it again.
    writing_ = true;
    if (!CTextDlgBase::initDialog()) {
        writing_ = false;
        return false;
    }
    if (auto* find = controlAs<QLineEdit>(ID_FIND)) find->setText(textFromCodePage(m_strFind));
    if (auto* replacement = controlAs<QLineEdit>(ID_REPLACEMENT)) {
        QString shown = textFromCodePage(m_strReplacement);
        // A lens text may hold CR LF pairs; each pair becomes one line feed, so that a break takes
        // one character in the field, as it does in the multi-line edit.
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        replacement->setText(shown);
    }
    if (auto* box = controlAs<QCheckBox>(ID_CASE)) box->setChecked(m_bCaseSensitive != 0);
    if (auto* radio = controlAs<QRadioButton>(m_nMatch == 1 ? ID_EXACT : ID_CONTAINS)) radio->setChecked(true);
    // The button object is made and attached once, even if the dialog is initialised again; only
    // its bitmaps are set each time.
    if (!toggle_) {
        toggle_ = std::make_unique<app::controls::CBitmapToggleButton>();
        toggle_->Attach(ID_TOGGLE, this);
    }
    toggle_->SetBitmaps(6037, 6045, ExpandedSetting() ? 0 : 1);
    // This flag is not cleared when the layout collapses later, so FillRequest keeps sending
    // format values that the user has once had in view.
    if (ExpandedSetting()) m_bFormatsShown = 1;
    relayout();
    // Rule 5.
    PICTURE* picture = currentPicture();
    if (auto* all = controlAs<QCheckBox>(ID_ALL_KEY_FRAMES)) {
        // A null picture counts 0 snapshots, so the box is hidden then as well. Clearing the flag
        // below matters because replace() goes by the flag alone and would otherwise take the key
        // frame path with no box on display.
        const bool shown = snapshotCount(picture) >= 2;
        all->setVisible(shown);
        all->setChecked(shown && m_bAllKeyFrames != 0);
        all->setEnabled(CKeyframeEditDlg::instance() != nullptr);
        if (!shown) m_bAllKeyFrames = 0;
    }
    writing_ = false;
    enableOk();
    return true;
}

// Only visibility and heights change here; the texts must already be in the right edit. It reads
// the flag, so toggled() calls it after the flip.
void CReplaceTextDlg::relayout() {
    const bool expanded = ExpandedSetting() != 0;
    if (QWidget* one_line = control(ID_REPLACEMENT)) one_line->setVisible(!expanded);
    for (int id : FORMAT_CONTROLS) {
        if (QWidget* w = control(id)) w->setVisible(expanded);
    }
    // Both layouts hide the size preview, which the template puts on top of the text edit.
    for (int id : {ID_SIZE_PREVIEW, ID_PREVIEW}) {
        if (QWidget* w = control(id)) w->hide();
    }
    const int height = platform::ui::unitsToPixelsY(expanded ? EXPANDED_HEIGHT : COLLAPSED_HEIGHT);
    if (QWidget* group = control(ID_REPLACE_GROUP)) {
        // The group box ends 6 dialog units above the dialog's lower edge. Expanded that is 250 -
        // 6 = 244, the template's own 50 + 194; collapsed it is 90 - 6 = 84, which leaves the box
        // 34 units high.
        const int bottom = height - platform::ui::unitsToPixelsY(6);
        group->resize(group->width(), bottom - group->y());
    }
    setFixedHeight(height);
}

// The layout flag decides which edit holds the current text, so the call must come before the flag
// is flipped. If the one-line control does not exist, the stored replacement is the answer.
std::string CReplaceTextDlg::visibleReplacement() const {
    if (ExpandedSetting()) return editText();
    auto* edit = controlAs<QLineEdit>(ID_REPLACEMENT);
    return edit ? textToCodePage(edit->text()) : m_strReplacement;
}

// Blanks alone do not count as text, and neither does an absent edit: any_of over an empty string
// is false.
bool CReplaceTextDlg::HasText() const {
    if (ExpandedSetting()) return CTextDlgBase::HasText();
    auto* edit = controlAs<QLineEdit>(ID_REPLACEMENT);
    const QString text = edit ? edit->text() : QString();
    return std::any_of(text.begin(), text.end(), [](QChar c) { return !c.isSpace(); });
}

// This test is looser than the one in replacementChanged: equal texts pass. The dialog opens with
// the replacement equal to the find text, and OK must be available then.
void CReplaceTextDlg::enableOk() {
    if (QWidget* ok = control(platform::ui::ID_OK)) ok->setEnabled(!m_strFind.empty() && !m_strReplacement.empty());
}

void CReplaceTextDlg::findChanged() {
    if (writing_) return;
    if (auto* find = controlAs<QLineEdit>(ID_FIND)) m_strFind = textToCodePage(find->text());
    enableOk();
    // The next FillRequest turns this into a restart of the search, because a position reached
    // with the old find text means nothing for the new one.
    m_bNewSearch = 1;
}

// Reached from the one-line edit directly and from the multi-line edit through textChanged. The
// stored replacement is refreshed first, since the OK test and the line break test both read it.
void CReplaceTextDlg::replacementChanged() {
    if (writing_) return;
    m_strReplacement = visibleReplacement();
    m_bChanged = 1;
    if (QWidget* ok = control(platform::ui::ID_OK)) ok->setEnabled(m_strReplacement != m_strFind && HasText());
    const int multi = holdsLineBreak(m_strReplacement) ? 1 : 0;
    // The alignment list is refilled only when the text passes between one line and several, not
    // at each key press.
    if (multi != m_bMultiLine) {
        m_bMultiLine = multi;
        FillAlignmentList(false, true);
    }
}

void CReplaceTextDlg::textChanged() {
    CTextDlgBase::textChanged();
    // In the collapsed layout the multi-line edit is hidden, and a change in it must not count as
    // a change of the replacement.
    if (ExpandedSetting()) replacementChanged();
}

void CReplaceTextDlg::toggled() {
    // Read while the flag still names the edit the user was typing in; after the flip the answer
    // would come from the other edit, which holds an older text.
    const std::string replacement = visibleReplacement();
    writing_ = true;
    const bool expanding = ExpandedSetting() == 0;
    if (expanding) {
        if (QPlainTextEdit* edit = textEdit()) {
            QString shown = textFromCodePage(replacement);
            shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            edit->setPlainText(shown);
        }
        m_bFormatsShown = 1;
    } else if (auto* one_line = controlAs<QLineEdit>(ID_REPLACEMENT)) {
        QString shown = textFromCodePage(replacement);
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        one_line->setText(shown);
    }
    // Flipped only after the other edit is filled. Until then textChanged still sees the old
    // layout, and writing_ holds back replacementChanged, so moving the text across does not set
    // m_bChanged.
    ExpandedSetting() = expanding ? 1 : 0;
    writing_ = false;
    relayout();
    enableOk();
}

// The members are brought up to date before their pointers go into the request. The strings are
// members, not locals, so their bytes outlive the request that replace() holds on its stack.
void CReplaceTextDlg::FillRequest(SEARCH_STRING* request) {
    m_strReplacement = visibleReplacement();
    request->setFindStr(m_strFind.c_str());
    request->setReplaceStr(m_strReplacement.c_str());
    request->change_attributes = ExpandedSetting() || m_bFormatsShown ? TRUE : FALSE;
    // The format fields are skipped only when fitting is on and the format controls have never
    // been shown; the request then keeps the values it was constructed with.
    if (ExpandedSetting() || m_bFormatsShown || !m_bExpandToFit) {
        std::string name = m_strFontName;
        int index = 0;
        auto* combo = controlAs<QComboBox>(ID_FONT);
        MatchFontName(combo, &index, &name);
        // A font chosen in the list wins over the name MatchFontName came to, so this has to
        // follow that call.
        if (combo && combo->currentIndex() >= 0) name = combo->itemText(combo->currentIndex()).toStdString();
        m_strFontName = name;
        // Only styles 0 to 3 are passed on: a lens style of 7, for example, is sent as 0, together
        // with the style name belonging to 0.
        if (m_nStyle < 0 || m_nStyle > 3) m_nStyle = 0;
        m_strStyleName = StyleName(m_nStyle);
        request->letter_spacing = m_nLetterSpacing;
        request->line_spacing = m_nLineSpacing;
        request->font.style = m_nStyle;
        request->font.setFaceName(m_strFontName.c_str());
        request->font.setStyleName(m_strStyleName.c_str());
        request->font.setSize(TextSize());
        request->alignment = m_nAlignment;
        request->fit = m_bExpandToFit ? TRUE : FALSE;
        QWidget* letter = control(ID_LETTER_SPACING);
        // Whether the spacings apply is taken from the enabled state of the letter spacing field,
        // not from the numbers in it.
        request->spacing = letter && letter->isEnabled() ? TRUE : FALSE;
    }
    request->case_sensitive = m_bCaseSensitive ? TRUE : FALSE;
    request->exact_match = m_nMatch == 1 ? TRUE : FALSE;
    request->restart = m_bNewSearch ? TRUE : FALSE;
    // The restart is used up by one request. After a changed find text the first request carries
    // TRUE and the following ones FALSE, until findChanged sets the flag again.
    m_bNewSearch = 0;
}

// TRUE lets ok() go on to close the dialog, FALSE keeps it open. Fitting and the key frame choice
// are set on the search operation itself as well as being reflected in the request or the path
// taken.
bool CReplaceTextDlg::replace() {
    SEARCH_TEXT_OP* search = SEARCH_TEXT_OP::instance();
    PICTURE* picture = currentPicture();
    if (!search || !picture) return false;
    SEARCH_STRING request(nullptr, nullptr, FALSE, FALSE, FALSE, TRUE, TRUE, FALSE, FALSE);
    FillRequest(&request);
    search->fit = m_bExpandToFit ? TRUE : FALSE;
    search->all_key_frames = m_bAllKeyFrames ? TRUE : FALSE;
    if (m_bAllKeyFrames) {
        // With nothing to alter, the user is not asked to confirm a step that cannot be undone,
        // and the dialog may close.
        if (!m_bChanged && m_bExpandToFit && m_strReplacement == m_strFind) return true;
        if (!m_bChanged && !m_bExpandToFit) m_bChanged = 1;
        platform::ui::StringEntry entry{STR_ALL_KEY_FRAMES, ALL_KEY_FRAMES_TEXT};
        platform::ui::addStrings(&entry, 1);
        if (!theSession->viewMessageService()->askMessage(ALL_KEY_FRAMES_TEXT)) return false;
        // The selected range is read before the key frames are rewritten so that its first frame
        // can be selected again afterwards. -1 stands for no selection, and then none is restored.
        int first = -1, last = -1;
        CKeyframeEditDlg* keys = CKeyframeEditDlg::instance();
        if (keys && !keys->GetSelectedRange(&first, &last)) first = -1;
        search->replaceInAllKeyFrames(&request);
        endCommandIfEngineFailed();
        if (auto* app = app::application::theApp(); app && app->mainFrame() && app->mainFrame()->opListDlg())
            app->mainFrame()->opListDlg()->Refresh(false);
        if (keys && first >= 0) keys->SelectKeyframe(first);
        theSession->refreshPicture(picture);
        endCommandIfEngineFailed();
        // A new undo level: what came before cannot be undone into.
        picture->softCommit();
        endCommandIfEngineFailed();
        app::lenses::CLensEditor::instance().WakeIdle();
        return true;
    }
    // One change of the picture: one Undo takes the replacement back.
    picture->softCommit();
    endCommandIfEngineFailed();
    search->replaceInCurrentVersion(&request, TRUE);
    endCommandIfEngineFailed();
    theSession->refreshPicture(picture);
    endCommandIfEngineFailed();
    app::lenses::CLensEditor::instance().WakeIdle();
    return true;
}

void CReplaceTextDlg::ok() {
    m_strReplacement = visibleReplacement();
    if (m_bExpandToFit && !m_strFind.empty()) {
        const std::size_t length = std::max<std::size_t>(1, m_strReplacement.size());
        // Integer division on byte counts. A find text of 5 bytes at scale 100 against 600 bytes
        // gives 500 / 600 = 0 and is refused; against 500 bytes it gives 1 and passes. The length
        // is at least 1, so an empty replacement cannot divide by zero.
        if (m_strFind.size() * m_nScale / length == 0) {
            showMessage(STR_TOO_LONG, TOO_LONG_TEXT);
            if (QWidget* edit = ExpandedSetting() ? static_cast<QWidget*>(textEdit()) : control(ID_REPLACEMENT))
                edit->setFocus();
            return;
        }
    }
    const bool unchanged = !m_bChanged && m_strReplacement == m_strText;
    // An unchanged text counts as done from the start. Otherwise done becomes true only when
    // replace() returns true, so an exception that leaves it early keeps the dialog open.
    bool done = unchanged;
    platform::ui::runAbsorbingUserException([&] {
        if (!unchanged) done = replace();
    });
    if (!done) return;
    if (!ValidateAndRead()) return;
    endDialog(platform::ui::ID_OK);
}

}  // namespace app::dialogs
