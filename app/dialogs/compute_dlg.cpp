// The Compute dialog.
#include "app/dialogs/compute_dlg.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/controls/color_swatches.h"
#include "app/controls/numeric_edits.h"
#include "app/controls/spin_unit.h"
#include "app/dialogs/file_dialog_with_preview.h"
#include "app/document/native_doc.h"
#include "app/document/picture_doc.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "app/application/vitrel_app.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/element.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/formats/dispatch/custom_file_select.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

// The order here is the mode number: the list's index becomes mode_, which indexes MODE_SOURCES,
// selects the formula string, picks the value in parameters() and goes to the engine's
// computeFrom. Strings 5040 to 5049 follow the same order, so an entry can't be moved in one place
// alone.
constexpr const char* MODE_ITEMS[CComputeDlg::MODES] = {"Add",        "Subtract", "Intensity", "Multiply", "Difference",
                                                         "Blend",      "Composite", "Lighter",  "Darker",   "Extract"};
// These counts have to agree with sourceUsed(): one source for modes 2 and 9, three for mode 6,
// two for the rest. UpdateOkButton compares the two, so a mismatch would leave OK disabled for
// that mode whatever is chosen.
constexpr int MODE_SOURCES[CComputeDlg::MODES] = {2, 2, 1, 2, 2, 2, 3, 2, 2, 1};

constexpr platform::ui::StringEntry COMPUTE_STRINGS[] = {
    {5039, "Source File 1"},
    {5040, "(Source1 + Source2) * Scale"},
    {5041, "(Source1 - Source2) * Scale"},
    {5042, "Source1 + Intensity"},
    {5043, "(Source1 * Source2) / 255"},
    {5044, "Absolute( Source1 - Source2 )"},
    {5045, "Source1 * Amount + Source2 * ( 1 - Amount )"},
    {5046, "Source1 * Gray(Source3) + Source2 * ( 1 - Gray(Source3))"},
    {5047, "Lighter( Source1, Source2 )"},
    {5048, "Darker( Source1, Source2 )"},
    {5049, "Source1 * Amount + Color * ( 1 - Amount )"},
    {5054, "Source File 2"},
    {5055, "Source File 3"},
    {10014, "Compute New Image"},
};

// Stands in names_ while no picture is known; the matching sources_ entry is null, so the text
// alone doesn't enable OK.
constexpr const char* SELECT_A_PICTURE = "Select a picture";
constexpr const char* INVALID_NAME = "Invalid Name";
constexpr float SCALE_LOW = 0.5f, SCALE_HIGH = 10.0f;

// Built once, on the first call, and shared by later dialogs. The spin entries are plain Text and
// the swatch a Frame because they only hold a place and an id: initDialog sets the working
// controls on them.
const DialogTemplate& computeTemplate() {
    static const DialogTemplate t{
        CComputeDlg::TEMPLATE_ID,
        "Compute",
        262,
        170,
        {
            {-1, ControlKind::Text, "&Blending:", {7, 9, 40, 8}, 0},
            {CComputeDlg::ID_MODE_LIST, ControlKind::ComboBox, "", {50, 7, 90, 80}, 0},
            {CComputeDlg::ID_FORMULA, ControlKind::Text, "", {7, 26, 248, 8}, platform::ui::NoWrap},
            {CComputeDlg::ID_SOURCE1, ControlKind::PushButton, "Source&1...", {7, 40, 50, 14}, 0},
            {CComputeDlg::ID_NAME1, ControlKind::Text, "", {62, 43, 193, 8}, platform::ui::NoWrap},
            {CComputeDlg::ID_SOURCE2, ControlKind::PushButton, "Source&2...", {7, 58, 50, 14}, 0},
            {CComputeDlg::ID_NAME2, ControlKind::Text, "", {62, 61, 193, 8}, platform::ui::NoWrap},
            {CComputeDlg::ID_SOURCE3, ControlKind::PushButton, "Source&3...", {7, 76, 50, 14}, 0},
            {CComputeDlg::ID_NAME3, ControlKind::Text, "", {62, 79, 193, 8}, platform::ui::NoWrap},
            {-1, ControlKind::Text, "&Intensity:", {7, 100, 40, 8}, 0},
            {CComputeDlg::ID_INTENSITY_EDIT, ControlKind::Edit, "", {50, 98, 30, 12}, 0},
            {CComputeDlg::ID_INTENSITY_SPIN, ControlKind::Text, "", {80, 98, 10, 12}, 0},
            {-1, ControlKind::Text, "Levels", {93, 100, 30, 8}, 0},
            {-1, ControlKind::Text, "&Amount:", {7, 118, 40, 8}, 0},
            {CComputeDlg::ID_AMOUNT_EDIT, ControlKind::Edit, "", {50, 116, 30, 12}, 0},
            {CComputeDlg::ID_AMOUNT_SPIN, ControlKind::Text, "", {80, 116, 10, 12}, 0},
            {-1, ControlKind::Text, "%", {93, 118, 20, 8}, 0},
            {-1, ControlKind::Text, "&Color:", {130, 118, 30, 8}, 0},
            {CComputeDlg::ID_SWATCH, ControlKind::Frame, "", {162, 114, 20, 16}, 0},
            {-1, ControlKind::Text, "&Scale:", {130, 100, 30, 8}, 0},
            {CComputeDlg::ID_SCALE_EDIT, ControlKind::Edit, "", {162, 98, 30, 12}, 0},
            {CComputeDlg::ID_SCALE_SPIN, ControlKind::Text, "", {192, 98, 10, 12}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {150, 148, 50, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {205, 148, 50, 14}, 0},
        },
    };
    return t;
}

// The Extract colour: one for the program.
RGB_COLOR& extractColour() {
    // Static, so the colour outlives any dialog and the pointer from extractColor() stays valid
    // after the dialog is gone. Constructing another dialog overwrites it with the session's
    // foreground colour.
    static RGB_COLOR colour;
    return colour;
}

// While this tests false Compute calls the picture's own computeFrom; once set, the step is called
// instead with the new picture followed by the same arguments.
CComputeDlg::ComputeStep& computeStep() {
    static CComputeDlg::ComputeStep step;
    return step;
}

// Returns a reference to the pointer so that Compute can assign through it. It is null from the
// start of a Compute until that run has got through to its new window.
PICTURE*& lastComputedPicture() {
    static PICTURE* picture = nullptr;
    return picture;
}

// An id without a string gives an empty text, since a std::string must not be built from a null
// pointer.
std::string stringOf(int id) {
    const char* text = platform::ui::findString(id);
    return text ? text : "";
}

// The active picture window's picture and document path.
PICTURE* activePicture(std::string* path) {
    auto* app = app::application::theApp();
    app::frame::CMainFrame* frame = app ? app->mainFrame() : nullptr;
    app::frame::CChildFrame* child = frame ? frame->activeChildFrame() : nullptr;
    auto* document = child ? dynamic_cast<app::document::CVitrelDoc*>(child->document()) : nullptr;
    // The path is left untouched when there is no picture, so callers must test the returned
    // pointer before they use it.
    if (!document || !document->m_pPicture) return nullptr;
    // A picture read from another kind of file has "?" for its path: the
    // file it came from names it.
    if (path) {
        *path = document->pathName();
        // The fallbacks run in order: the document's path, then the path it was opened from, then
        // its title, which leaves an unsaved document with a name to show.
        if (path->empty() || *path == "?") *path = document->openedPath();
        if (path->empty()) *path = document->title();
    }
    return document->m_pPicture;
}

// The pixels a source hands on: its display store, else its work store.
PIX_STORE* sourceStore(PICTURE* picture) {
    PIX_STORE* store = picture->viewDisplayStore();
    // This may still leave the store null; Compute treats that as a failure instead of passing the
    // null on as a source.
    if (!store) picture->viewWorkPixStore(&store);
    return store;
}

// The folder's element of the name removed with its file, and deleted
// (the removal hands it to the caller).
void removeElementNamed(PICTURE_DIRECTORY* folder, const std::string& name) {
    ELEMENT_LIST* list = nullptr;
    folder->viewElements(&list);
    ELEMENT* element = nullptr;
    Boolean found = FALSE;
    // The status is tested before found and element are looked at, because a failed view call
    // leaves neither of them meaningful. The walk ends at the first match or when found turns
    // FALSE at the end of the list.
    if (list && !statusFailed()) list->viewFirst(&element, &found);
    while (!statusFailed() && found && name != element->viewName()) list->viewNext(&element, &found);
    if (!statusFailed() && found) {
        folder->_remove(element);
        // Deleted only after a successful removal: until then the folder still holds the element,
        // and deleting it would leave a dangling entry there.
        if (!statusFailed()) delete element;
    }
    // A failure in this tidying is dropped, so that it can't pass for a failure of whatever runs
    // next.
    clearError();
}

}  // namespace

CComputeDlg::CComputeDlg(QWidget* parent) : platform::ui::Dialog(computeTemplate(), parent) {
    // Has to come before initDialog, which looks up the formula and the default source names
    // through stringOf.
    platform::ui::addStrings(COMPUTE_STRINGS, std::size(COMPUTE_STRINGS));
    if (auto* list = controlAs<QComboBox>(ID_MODE_LIST)) {
        for (const char* item : MODE_ITEMS) list->addItem(QString::fromUtf8(item));
    }
    for (std::string& name : names_) name = SELECT_A_PICTURE;
    if (theSession) {
        if (COLOR* foreground = theSession->viewForegroundColor()) extractColour().setColor(foreground);
        endCommandIfEngineFailed();
    }
    std::string path;
    // With a picture window active all three sources start as its picture, so OK is available at
    // once in every mode. Otherwise the sources stay empty until SelectSource fills them.
    if (PICTURE* picture = activePicture(&path)) {
        for (int i = 0; i < 3; ++i) {
            names_[i] = path;
            sources_[i] = picture;
        }
    }
}

CComputeDlg::~CComputeDlg() = default;

// A mode outside 0 to 9 counts as needing two sources, which keeps the index inside the table.
int CComputeDlg::sourcesNeeded(int mode) { return mode >= 0 && mode < MODES ? MODE_SOURCES[mode] : 2; }

// Names of 40 or more are cut to 39: the head through one character past the first colon, three
// dots, then the tail. With the colon at index 1, as after a drive letter, the head is 3 and the
// tail 33; without a colon c is -1, giving 1 and 35. Head and tail add up to 36 for any c.
std::string CComputeDlg::shortenedName(const std::string& name) {
    if (name.size() < 40) return name;
    const std::size_t colon = name.find(':');
    // A colon at 31 or beyond would ask for more of the name than it has.
    const int c = colon != std::string::npos && colon < 31 ? static_cast<int>(colon) : -1;
    const std::size_t head = static_cast<std::size_t>(c + 2), tail = static_cast<std::size_t>(34 - c);
    return name.substr(0, head) + "..." + name.substr(name.size() - tail);
}

// Fills in just the value the current mode uses; the other members, and the whole record in modes
// without a value, keep the defaults of MODIFY_PARAMETERS.
MODIFY_PARAMETERS CComputeDlg::parameters() const {
    MODIFY_PARAMETERS record;
    switch (mode_) {
        case 0:
        case 1: record.first = scale_; break;
        case 2: record.offset = static_cast<std::int32_t>(intensity_); break;
        case 5:
        // The percentage is rescaled for the engine: 40 is handed on as 100.0 and 100 as 250.0.
        case 9: record.first = static_cast<float>(amount_) * 2.5f; break;
        default: break;
    }
    return record;
}

// Points at the program-wide colour itself and not at a copy, so the caller must not delete it,
// and changes made through it are seen by the next Compute.
COLOR* CComputeDlg::extractColor() const { return &extractColour(); }

// The source number is 1 to 3. The result is the label's text, so a long name comes back
// shortened; it is empty for another number or when the label doesn't exist.
std::string CComputeDlg::shownName(int which) const {
    const int ids[] = {ID_NAME1, ID_NAME2, ID_NAME3};
    auto* label = which >= 1 && which <= 3 ? controlAs<QLabel>(ids[which - 1]) : nullptr;
    return label ? label->text().toStdString() : std::string();
}

void CComputeDlg::setComputeStep(ComputeStep step) { computeStep() = std::move(step); }
PICTURE* CComputeDlg::lastComputed() { return lastComputedPicture(); }

bool CComputeDlg::initDialog() {
    // Keeps the text handlers below from writing to the members while the controls are being
    // filled. Each way out of this method has to reset it, or typing would have no effect
    // afterwards.
    loading_ = true;
    scale_edit_ = std::make_unique<CVLFloatEdit>();
    intensity_edit_ = std::make_unique<CVLIntEdit>();
    amount_edit_ = std::make_unique<CVLIntEdit>();
    if (!scale_edit_->Attach(ID_SCALE_EDIT, this, SCALE_LOW, SCALE_HIGH, false, 2) ||
        !intensity_edit_->Attach(ID_INTENSITY_EDIT, this, 0, 255, false, false) ||
        !amount_edit_->Attach(ID_AMOUNT_EDIT, this, 0, 100, false, false)) {
        loading_ = false;
        return false;
    }
    swatch_holder_ = std::make_unique<CColorSwatch>();
    // swatch_ is set only when the attachment worked, and the other methods test it for null, so
    // the dialog still runs without a swatch. swatch_holder_ keeps the ownership.
    if (swatch_holder_->Attach(this, ID_SWATCH, true, true)) {
        swatch_ = swatch_holder_.get();
        swatch_->SetColor(&extractColour());
        swatch_->installEventFilter(this);
    }
    if (auto* list = controlAs<QComboBox>(ID_MODE_LIST)) {
        // Selected before the signal is connected, so that the starting mode doesn't run
        // onModeChange while the spin buttons are still missing; UpdateModeControls is called once
        // at the end instead.
        list->setCurrentIndex(mode_);
        QObject::connect(list, &QComboBox::currentIndexChanged, this,
                         [this](int) { platform::ui::runAbsorbingUserException([this] { onModeChange(); }); });
    }
    scale_spin_ = new CNotifySpinButton(this);
    if (scale_spin_->Create(ID_SCALE_SPIN, this)) {
        // The spin button counts in whole numbers, so 1.75 starts it at 1. The edit's text is the
        // real value: onScaleDelta adds the step to it, which keeps the fraction and applies the
        // lower limit of 0.5.
        scale_spin_->SetRange(0, 10);
        scale_spin_->SetPos(static_cast<int>(scale_));
        scale_spin_->SetBuddy(scale_edit_.get());
        scale_spin_->m_onDelta = [this](int delta) { onScaleDelta(delta); };
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(scale_));
    // Set before the handler is connected, so writing the text rounded to two decimals doesn't
    // change scale_ here.
    scale_edit_->setText(QString::fromLatin1(text));
    intensity_spin_ = new CNotifySpinButton(this);
    if (intensity_spin_->Create(ID_INTENSITY_SPIN, this)) {
        intensity_spin_->SetRange(0, 255);
        intensity_spin_->SetPos(static_cast<int>(intensity_));
        intensity_spin_->SetBuddy(intensity_edit_.get());
    }
    amount_spin_ = new CNotifySpinButton(this);
    if (amount_spin_->Create(ID_AMOUNT_SPIN, this)) {
        amount_spin_->SetRange(0, 100);
        amount_spin_->SetPos(static_cast<int>(amount_));
        amount_spin_->SetBuddy(amount_edit_.get());
    }
    intensity_edit_->SetValueText(std::to_string(intensity_).c_str());
    amount_edit_->SetValueText(std::to_string(amount_).c_str());
    // Typed values are held silently in their ranges, the text kept.
    QObject::connect(scale_edit_.get(), &QLineEdit::textChanged, this, [this] {
        if (loading_) return;
        float value = scale_;
        scale_edit_->ClampToRange(SCALE_LOW, SCALE_HIGH, &value, 2, false);
        scale_ = value;
    });
    QObject::connect(intensity_edit_.get(), &QLineEdit::textChanged, this, [this] {
        if (loading_) return;
        // The edit works through an int pointer while the member is unsigned, hence the local.
        // Starting from the stored value gives the edit something to keep if it writes nothing.
        int value = static_cast<int>(intensity_);
        intensity_edit_->ClampToRange(0, 255, &value, false, nullptr);
        intensity_ = static_cast<unsigned>(value);
    });
    QObject::connect(amount_edit_.get(), &QLineEdit::textChanged, this, [this] {
        if (loading_) return;
        int value = static_cast<int>(amount_);
        amount_edit_->ClampToRange(0, 100, &value, false, nullptr);
        amount_ = static_cast<unsigned>(value);
    });
    ShowSourceName(names_[0], ID_NAME1, STR_SOURCE1);
    ShowSourceName(names_[1], ID_NAME2, STR_SOURCE2);
    ShowSourceName(names_[2], ID_NAME3, STR_SOURCE3);
    onCommand(ID_SOURCE1, [this] { SelectSource(1); });
    onCommand(ID_SOURCE2, [this] { SelectSource(2); });
    onCommand(ID_SOURCE3, [this] { SelectSource(3); });
    loading_ = false;
    // Needs the edits, spin buttons and swatch made above, since it sets their state for the
    // starting mode; a control that is still null would be skipped and keep its template state.
    UpdateModeControls();
    UpdateOkButton();
    return true;
}

bool CComputeDlg::eventFilter(QObject* watched, QEvent* event) {
    // Only a press on an enabled swatch is taken, which UpdateModeControls limits to mode 9.
    // Returning true below keeps the press from also reaching the swatch's own handling.
    if (swatch_ && watched == swatch_ && event->type() == QEvent::MouseButtonPress && swatch_->isEnabled()) {
        platform::ui::runAbsorbingUserException([this] {
            COLOR* picked = swatch_->PickColor(nullptr, nullptr);
            // Null means that no colour was chosen, and the current one stays.
            if (picked) extractColour().setColor(picked);
            endCommandIfEngineFailed();
        });
        return true;
    }
    return platform::ui::Dialog::eventFilter(watched, event);
}

void CComputeDlg::ShowSourceName(const std::string& name, int static_id, int default_id) {
    auto* label = controlAs<QLabel>(static_id);
    if (!label) return;
    label->setText(QString::fromStdString(name.empty() ? stringOf(default_id) : shortenedName(name)));
}

// Buttons of unused sources are disabled and their names hidden, but sources_ and names_ are left
// alone, so going back to an earlier mode finds its choices again.
void CComputeDlg::UpdateModeControls() {
    if (auto* formula = controlAs<QLabel>(ID_FORMULA))
        formula->setText(QString::fromStdString(stringOf(STR_FORMULA_FIRST + mode_)));
    const bool two = mode_ != 2 && mode_ != 9;
    const bool three = mode_ == 6;
    if (QWidget* w = control(ID_SOURCE2)) w->setEnabled(two);
    if (QWidget* w = control(ID_NAME2)) w->setVisible(two);
    if (QWidget* w = control(ID_SOURCE3)) w->setEnabled(three);
    if (QWidget* w = control(ID_NAME3)) w->setVisible(three);
    const bool scale = mode_ == 0 || mode_ == 1, intensity = mode_ == 2, amount = mode_ == 5 || mode_ == 9;
    if (scale_edit_) scale_edit_->setEnabled(scale);
    if (scale_spin_) scale_spin_->setVisible(scale);
    if (intensity_edit_) intensity_edit_->setEnabled(intensity);
    if (intensity_spin_) intensity_spin_->setVisible(intensity);
    if (amount_edit_) amount_edit_->setEnabled(amount);
    if (amount_spin_) amount_spin_->setVisible(amount);
    if (swatch_) {
        swatch_->EnableSwatch(mode_ == 9);
        swatch_->setEnabled(mode_ == 9);
    }
}

// Source 1 serves every mode. UpdateModeControls repeats these tests for the buttons and Compute
// uses them to drop unused sources, so a new mode has to be entered in all these places and in
// MODE_SOURCES.
bool CComputeDlg::sourceUsed(int which) const {
    if (which == 1) return true;
    if (which == 2) return mode_ != 2 && mode_ != 9;
    return mode_ == 6;
}

// Sources the mode doesn't use aren't counted, even when set. With sources 1 and 3 chosen, mode 6
// counts 2 of 3 and mode 0 counts 1 of 2, so OK is off in both.
void CComputeDlg::UpdateOkButton() {
    int count = 0;
    for (int which = 1; which <= 3; ++which) {
        if (sources_[which - 1] && sourceUsed(which)) ++count;
    }
    if (QWidget* ok_button = control(platform::ui::ID_OK)) ok_button->setEnabled(count == sourcesNeeded(mode_));
}

void CComputeDlg::onModeChange() {
    // The index is -1 when nothing is selected; the clamp turns that into mode 0 and keeps mode_
    // valid for the tables.
    if (auto* list = controlAs<QComboBox>(ID_MODE_LIST)) mode_ = std::clamp(list->currentIndex(), 0, MODES - 1);
    UpdateModeControls();
    UpdateOkButton();
}

void CComputeDlg::onScaleDelta(int delta) {
    if (!scale_edit_ || scale_edit_->text().isEmpty()) return;
    const std::string typed = scale_edit_->text().toStdString();
    // Steps from the text and not from scale_: 0.75 with a step of 1 gives 1.75, 9.50 gives 10.00,
    // and 0.75 with a step of -1 is held at 0.50. Setting the new text fires the edit's handler,
    // and that is what updates scale_.
    const double value = std::clamp(std::strtod(typed.c_str(), nullptr) + delta, static_cast<double>(SCALE_LOW),
                                    static_cast<double>(SCALE_HIGH));
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    scale_edit_->setText(QString::fromLatin1(text));
}

void CComputeDlg::SelectSource(int which) {
    if (which < 1 || which > 3) return;
    const int name_ids[] = {ID_NAME1, ID_NAME2, ID_NAME3};
    const int default_ids[] = {STR_SOURCE1, STR_SOURCE2, STR_SOURCE3};
    // The old source is dropped before the file dialog opens, so cancelling leaves this source
    // empty instead of keeping the earlier choice.
    sources_[which - 1] = nullptr;
    std::string chosen;
    if (!app::dialogs::FileDialogWithPreview::choose(this, "Select", &chosen)) chosen.clear();
    names_[which - 1] = chosen;
    ShowSourceName(chosen, name_ids[which - 1], default_ids[which - 1]);
    if (chosen.empty()) {
        // Turned off without counting: a source button can be pressed only when the mode uses that
        // source, so one is now missing.
        if (QWidget* ok_button = control(platform::ui::ID_OK)) ok_button->setEnabled(false);
        return;
    }
    // The file opened as a picture; the session's current picture stays
    // the window's.
    PICTURE* current = nullptr;
    if (theSession) theSession->viewCurrentPicture(&current);
    PICTURE* opened = nullptr;
    {
        CUSTOM_FILE_SELECT select;
        select.open(chosen.c_str(), &opened, 0.0, FALSE, 0, 0);
    }
    if (theSession && current) theSession->setCurrentPicture(current);
    // A file no reader takes: the reader's message was shown, or the
    // failure is dropped here; "Invalid Name" follows either way.
    if (statusFailed()) {
        // The failure must not stay set, because the engine calls that follow test the same
        // status; the picture pointer is dropped with it.
        clearError();
        opened = nullptr;
    }
    if (!opened) {
        if (theSession) theSession->viewMessageService()->showMessage(INVALID_NAME);
    } else {
        sources_[which - 1] = opened;
    }
    UpdateOkButton();
}

void CComputeDlg::ok() {
    // The range checks, in this order; the dialog stays on the first failure.
    if (amount_edit_) {
        int value = static_cast<int>(amount_);
        // CheckRange returns true when the value is refused. The member is assigned after a pass,
        // so a refused text doesn't replace the last good value.
        if (amount_edit_->CheckRange(0, 100, &value, true, nullptr)) return;
        amount_ = static_cast<unsigned>(value);
    }
    if (intensity_edit_) {
        int value = static_cast<int>(intensity_);
        if (intensity_edit_->CheckRange(0, 255, &value, true, nullptr)) return;
        intensity_ = static_cast<unsigned>(value);
    }
    if (scale_edit_) {
        float value = scale_;
        if (scale_edit_->CheckRange(SCALE_LOW, SCALE_HIGH, &value, 2, true)) return;
        scale_ = value;
    }
    // The dialog ends first and the work follows. Compute therefore relies on the members, not the
    // controls, and the dialog object has to stay alive until it returns.
    endDialog(platform::ui::ID_OK);
    Compute();
}

// Opens the sources in use, makes a new picture in the current picture directory, computes into
// it, commits it and opens it in a window. The steps share the engine's status: once one fails the
// later ones are skipped, and clean_up reports the failure and undoes what was done.
void CComputeDlg::Compute() {
    lastComputedPicture() = nullptr;
    if (!theSession) return;
    const std::string title = stringOf(STR_TITLE);
    MODIFY_PARAMETERS record = parameters();
    bool source_button[3] = {true, sourceUsed(2), sourceUsed(3)};
    // Unused sources become null here, so they are neither opened nor counted in the progress, and
    // their stores reach the engine as null.
    PICTURE* used[3] = {sources_[0], source_button[1] ? sources_[1] : nullptr,
                        source_button[2] ? sources_[2] : nullptr};
    // Marks the opens made by this call, so that each is matched by one close. The same picture
    // may stand in several slots; it is then opened and closed once per slot.
    bool opened_here[3] = {false, false, false};
    PIX_STORE* stores[3] = {nullptr, nullptr, nullptr};
    PICTURE* made = nullptr;
    PICTURE_DIRECTORY* folder = nullptr;
    std::string name;
    bool display_begun = false;

    // Captures by reference, so it acts on whatever made, folder and name hold at the moment of
    // the call, and it can be used from any failure point.
    auto clean_up = [&] {
        // The way out after a failure: the failure shown first, then what
        // this call opened and made taken back.
        if (statusFailed()) {
            const bool show = statusCode() != STATUS_SILENT;
            // The text is put together before clearError, which discards the failure it describes.
            // A STATUS_SILENT failure is cleared without a message.
            const std::string text = std::string(statusLocation()) + "\n" + statusMessage();
            clearError();
            if (show) theSession->viewMessageService()->showMessage(text);
        }
        // Every open of the new picture is closed before removeElementNamed deletes it further
        // down, so no open picture is destroyed.
        if (made) {
            while (made->viewOpenCount() > 0) made->close(FALSE);
            clearError();
        }
        for (int i = 0; i < 3; ++i) {
            if (opened_here[i] && used[i]) used[i]->close(FALSE);
            clearError();
        }
        // Runs even if the picture was never created: the search by name then finds nothing and
        // the folder stays as it is.
        if (folder && !name.empty()) removeElementNamed(folder, name);
        theSession->updateCursors();
        clearError();
        if (display_begun) {
            theSession->progressEnd();
            theSession->endProgressDisplay();
            clearError();
        }
    };

    ENGINE_ROUTINE;
    theSession->beginProgressDisplay(1, title.c_str());
    display_begun = true;
    // The 14 is the sum of the later steps, 2 + 1 + 10 + 1, with one more for each source. For two
    // sources the total is 16 and the reports are 1, 2, 4, 5, 15 and 16; changing a step below
    // means changing this number too.
    int total = 14 + (used[0] ? 1 : 0) + (used[1] ? 1 : 0) + (used[2] ? 1 : 0);
    int step = 0;
    if (!statusFailed()) theSession->progressBegin();
    for (int i = 0; i < 3 && !statusFailed(); ++i) {
        if (!used[i]) continue;
        ++step;
        theSession->progressReportCount(step, total);
        if (statusFailed()) break;
        used[i]->open(FALSE, FALSE);
        if (statusFailed()) break;
        // Set only after the open succeeded, so clean_up doesn't close a source that was never
        // opened here.
        opened_here[i] = true;
        stores[i] = sourceStore(used[i]);
        if (!stores[i]) reportInvalidInvocation("CComputeDlg::Compute()");
    }
    // The first store is used below without a further null test, so the method has to leave here
    // when it is missing.
    if (statusFailed() || !stores[0]) {
        if (!statusFailed()) reportInvalidInvocation("CComputeDlg::Compute()");
        clean_up();
        return;
    }
    theSession->viewCurrentPicDir(&folder);
    if (!statusFailed()) name = app::document::scratchPictureName();
    std::int32_t width = 0, height = 0;
    if (!statusFailed()) used[0]->viewRefSize(&width, &height);
    for (int i = 1; i < 3 && !statusFailed(); ++i) {
        if (!used[i]) continue;
        std::int32_t w = 0, h = 0;
        used[i]->viewRefSize(&w, &h);
        // The result covers the size common to all sources in use: 800 x 600 with 640 x 700 gives
        // 640 x 600, so no source is read past its edge.
        width = std::min(width, w);
        height = std::min(height, h);
    }
    float resolution = 0.0f;
    if (!statusFailed()) stores[0]->viewResolution(&resolution);
    // A store that reports no resolution gets 72, so the new picture isn't created with zero.
    if (resolution == 0.0f) resolution = 72.0f;
    // The first source alone decides the pixel type of the result; the others don't change it.
    const Otype pix_type = stores[0]->pixelType();
    if (!statusFailed() && (!folder || name.empty())) reportInvalidInvocation("CComputeDlg::Compute()");
    if (!statusFailed()) {
        step += 2;
        theSession->progressReportCount(step, total);
    }
    // Negative sizes are raised to 0 before the cast, since they would wrap to huge unsigned
    // values. The resolution loses its fraction: 299.9 becomes 299.
    if (!statusFailed())
        folder->createPicture(name.c_str(), static_cast<std::uint32_t>(std::max(width, 0)),
                              static_cast<std::uint32_t>(std::max(height, 0)),
                              static_cast<std::uint32_t>(resolution), &extractColour(), &made, pix_type, TRUE);
    if (!statusFailed()) {
        step += 1;
        theSession->progressReportCount(step, total);
    }
    if (!statusFailed()) made->open(FALSE, FALSE);
    if (!statusFailed()) {
        step += 10;
        theSession->progressReportCount(step, total);
    }
    if (!statusFailed()) {
        if (computeStep())
            computeStep()(made, mode_, &record, &extractColour(), stores[0], stores[1], stores[2]);
        else
            made->computeFrom(mode_, &record, &extractColour(), stores[0], stores[1], stores[2]);
    }
    // Commit comes before the revert and the close, so the computed pixels are kept by the time
    // the picture is closed. If any of the three fails, clean_up closes what is still open and
    // removes the picture.
    if (!statusFailed()) made->commit();
    if (!statusFailed()) made->revertToCurrent(FALSE);
    if (!statusFailed()) made->close(FALSE);
    if (!statusFailed()) {
        step += 1;
        theSession->progressReportCount(step, total);
    }
    if (statusFailed()) {
        clean_up();
        return;
    }
    theSession->openNewBred(made);
    // Without a window the new picture is of no use to the user, so a failure here also takes it
    // out of the folder again.
    if (statusFailed()) {
        clean_up();
        return;
    }
    if (auto* app = app::application::theApp()) {
        if (app::frame::CMainFrame* frame = app->mainFrame())
            frame->avoidFloatingPalette(frame->paletteWindow(app::frame::PaletteKind::Tools));
    }
    // Set after the last step that can send the method to clean_up, so lastComputed() doesn't hand
    // out a picture that has been deleted there.
    lastComputedPicture() = made;
    // Done: the sources this call opened closed, the progress ended.
    for (int i = 0; i < 3; ++i) {
        if (opened_here[i] && used[i]) used[i]->close(FALSE);
    }
    theSession->progressEnd();
    theSession->endProgressDisplay();
    endCommandIfEngineFailed();
}
