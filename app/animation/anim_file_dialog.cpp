// The animation save dialog (anim_file_dialog.h).
#include "app/animation/anim_file_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

#include "app/animation/anim_playback.h"
#include "app/animation/anim_preview_dlg.h"
#include "app/controls/spin_unit.h"
#include "app/dialogs/save_as_image_dlgs.h"
#include "engine/model/session/session.h"
#include "platform/ui/dialog.h"
#include "platform/ui/resources.h"

namespace app::animation {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

constexpr std::uint32_t RANGE_MESSAGE_STYLE = 0x30;

// The filter string alternates label and pattern, and a label's place decides its type:
// filterIndex counts labels from 1, and AnimFileType uses the same numbers. The fifth label, PNG,
// is SEQ_PNG = 5, so reordering the pairs means renumbering the enum.
constexpr platform::ui::StringEntry ANIM_FILE_STRINGS[] = {
    {STR_ANIM_FILTER,
     "Animation Gif Files (*.gif)|*.gif|Windows Video AVI Files (*.avi)|*.avi|Sequence Gif Files (*.gif)|*.gif|"
     "Sequence TIF Files (*.tif)|*.tif|Sequence PNG Files (*.png)|*.png|Sequence BMP Files (*.bmp)|*.bmp|"
     "Sequence JPEG Files (*.jpg)|*.jpg|Sequence Targa Files (*.tga)|*.tga|Flash Files (*.swf)|*.swf||"},
    {STR_UNTITLED_FILE, "Untitled file"},
    {STR_FILE_DIALOG_DONE, "Done"},
    {5103, "GIF"}, {5101, "TIF"}, {5104, "JPG"}, {5111, "TGA"}, {5116, "PNG"}, {5102, "BMP"}, {5117, "AVI"},
    {5121, "swf"},
};

// Built once and shared by all dialogs of the class. The entries with _SPIN ids are empty Text
// placeholders beside their edits; initChild creates the spin buttons under the same ids.
const DialogTemplate& animFileTemplate() {
    static const DialogTemplate t{
        TEMPLATE_ANIM_FILE,
        "",
        281,
        84,
        {
            {-1, ControlKind::Text, "&Play Animation:", {7, 6, 58, 8}, 0},
            {IDC_ANIM_PLAY_COUNT, ControlKind::Edit, "", {68, 4, 32, 12}, 0},
            {IDC_ANIM_PLAY_COUNT_SPIN, ControlKind::Text, "", {100, 4, 10, 12}, 0},
            {-1, ControlKind::Text, "Times", {113, 6, 30, 8}, 0},
            {-1, ControlKind::Text, "&Loop Pause:", {7, 22, 58, 8}, 0},
            {IDC_ANIM_PAUSE, ControlKind::Edit, "", {68, 20, 32, 12}, 0},
            {IDC_ANIM_PAUSE_SPIN, ControlKind::Text, "", {100, 20, 10, 12}, 0},
            {-1, ControlKind::Text, "Seconds", {113, 22, 30, 8}, 0},
            {-1, ControlKind::Text, "F&rame &Rate:", {7, 38, 58, 8}, 0},
            {IDC_ANIM_RATE, ControlKind::Edit, "", {68, 36, 32, 12}, 0},
            {IDC_ANIM_RATE_SPIN, ControlKind::Text, "", {100, 36, 10, 12}, 0},
            {-1, ControlKind::Text, "Frames per second", {113, 38, 64, 8}, 0},
            {IDC_ANIM_OPTIONS, ControlKind::PushButton, "&Options", {7, 54, 50, 14}, 0},
            {IDC_ANIM_PREVIEW, ControlKind::PushButton, "Pre&view", {62, 54, 50, 14}, 0},
            {IDC_ANIM_HTML, ControlKind::CheckBox, "&Create HTML with JAVA animation", {7, 70, 140, 10}, 0},
            {-1, ControlKind::GroupBox, "Range:", {180, 2, 98, 62}, 0},
            {IDC_ANIM_ENTIRE, ControlKind::RadioButton, "&Entire Animation", {186, 13, 80, 10}, 0},
            {IDC_ANIM_FROM_FRAME, ControlKind::RadioButton, "&From Frame:", {186, 27, 50, 10}, 0},
            {IDC_ANIM_FROM, ControlKind::Edit, "", {238, 26, 26, 12}, 0},
            {IDC_ANIM_FROM_SPIN, ControlKind::Text, "", {264, 26, 10, 12}, 0},
            {-1, ControlKind::Text, "To Fr&ame:", {196, 44, 40, 8}, 0},
            {IDC_ANIM_TO, ControlKind::Edit, "", {238, 42, 26, 12}, 0},
            {IDC_ANIM_TO_SPIN, ControlKind::Text, "", {264, 42, 10, 12}, 0},
        },
    };
    return t;
}

// The name filters of string 5500 as Qt writes them ("Text (*.ext)").
QStringList animFilters() {
    const QStringList parts = platform::ui::loadString(STR_ANIM_FILTER).split(QLatin1Char('|'));
    QStringList out;
    // Steps over the pairs and keeps the label. "A|*.a||" splits into "A", "*.a" and two empty
    // parts, so the closing "||" yields an empty label, which is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        if (!parts[i].isEmpty()) out << parts[i];
    return out;
}

void showRange(int low, int high) {
    const std::string text =
        "Please enter an integer between " + std::to_string(low) + " and " + std::to_string(high) + ".";
    if (theSession) (void)theSession->viewMessageService()->showSystemBox("", text, RANGE_MESSAGE_STYLE);
}

// The integer of an edit within [low, high]; else the range message.
bool exchange(QLineEdit* edit, int low, int high, int* value) {
    // A missing edit counts as read and leaves *value as it was, so the caller keeps its old
    // value.
    if (!edit) return true;
    bool parsed = false;
    // toInt also fails on empty text and on numbers too large for an int; those get the plain
    // integer message below, not the range message.
    const int read = edit->text().trimmed().toInt(&parsed);
    if (parsed && read >= low && read <= high) {
        *value = read;
        return true;
    }
    if (parsed) showRange(low, high);
    else if (theSession)
        (void)theSession->viewMessageService()->showSystemBox("", "Please enter an integer.", RANGE_MESSAGE_STYLE);
    return false;
}

}  // namespace

// The static lives as long as the process and is handed out by reference, so a caller can store
// the last choice for the next dialog.
QString& CAnimFileDialog::lastExtension() {
    static QString extension = QStringLiteral("gif");
    return extension;
}

int& CAnimFileDialog::lastFilterIndex() {
    static int index = 1;
    return index;
}

CAnimFileDialog::CAnimFileDialog(QWidget* parent, const QString& default_extension, int filter_index)
    : QFileDialog(parent) {
    platform::ui::addStrings(ANIM_FILE_STRINGS);
    setAcceptMode(QFileDialog::AcceptSave);
    // Qt's own dialog is needed because the code relies on its insides: the grid layout that takes
    // child_, the button box and the line edit named "fileNameEdit".
    setOption(QFileDialog::DontUseNativeDialog, true);
    setOption(QFileDialog::ReadOnly, false);
    setFileMode(QFileDialog::AnyFile);
    setDefaultSuffix(default_extension);
    const QStringList filters = animFilters();
    setNameFilters(filters);
    if (filter_index >= 1 && filter_index <= filters.size()) selectNameFilter(filters[filter_index - 1]);
    selectFile(platform::ui::loadString(STR_UNTITLED_FILE));

    avi_.cbSize = 64;
    avi_.fccHandler = static_cast<std::uint32_t>('m') | (static_cast<std::uint32_t>('s') << 8) |
                      (static_cast<std::uint32_t>('v') << 16) | (static_cast<std::uint32_t>('c') << 24);
    avi_.lQ = -1;

    gif_ = std::make_unique<CSaveAsGifDlg>(1, nullptr, 256);
    tiff_ = std::make_unique<CTiffOptionsDlg>();
    jpeg_ = std::make_unique<CSaveAsJpegDlg>(1);
    targa_ = std::make_unique<CTargaOptionsDlg>();
    png_ = std::make_unique<CBitDepthDlg>();
    bmp_ = std::make_unique<CBmpOptionDlg>();
    // The option dialogs reach back to this one through CExportOptionHost, which is how they can
    // ask isAnimPlaying. They are owned by members, so they do not outlive their host.
    for (CExportOptionDlg* dlg : std::initializer_list<CExportOptionDlg*>{gif_.get(), tiff_.get(), jpeg_.get(),
                                                                          targa_.get(), png_.get(), bmp_.get()})
        dlg->SetHost(this);

    child_ = new platform::ui::Dialog(animFileTemplate(), this);
    // Qt::Widget turns the child from a window of its own into an embedded panel; the next line
    // puts it in the first free row, across all columns.
    child_->setWindowFlags(Qt::Widget);
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) grid->addWidget(child_, grid->rowCount(), 0, 1, -1);
    initChild();
}

// Defined here because the unique_ptr members need the complete option dialog types to delete
// them, and the header only forward declares some of these.
CAnimFileDialog::~CAnimFileDialog() = default;

QWidget* CAnimFileDialog::control(int id) const { return child_ ? child_->control(id) : nullptr; }

void CAnimFileDialog::initChild() {
    const int spins[5][2] = {{IDC_ANIM_PLAY_COUNT_SPIN, IDC_ANIM_PLAY_COUNT},
                             {IDC_ANIM_PAUSE_SPIN, IDC_ANIM_PAUSE},
                             {IDC_ANIM_RATE_SPIN, IDC_ANIM_RATE},
                             {IDC_ANIM_FROM_SPIN, IDC_ANIM_FROM},
                             {IDC_ANIM_TO_SPIN, IDC_ANIM_TO}};
    for (const auto& pair : spins) {
        auto* spin = new CNotifySpinButton;
        if (!spin->Create(static_cast<unsigned>(pair[0]), child_)) {
            delete spin;
            continue;
        }
        spin->SetBuddy(qobject_cast<QLineEdit*>(control(pair[1])));
    }
    auto edit = [this](int id) { return qobject_cast<QLineEdit*>(control(id)); };
    // The handlers stay quiet until showEvent has filled the edits, and also while the code itself
    // writes to them, so they react to what the user enters. Rate, From and To share this one
    // guard and differ just in the member function passed.
    auto onText = [this, edit](int id, auto handler) {
        if (QLineEdit* e = edit(id))
            QObject::connect(e, &QLineEdit::textChanged, this, [this, handler] {
                if (initialised_ && !writing_) (this->*handler)();
            });
    };
    onText(IDC_ANIM_RATE, &CAnimFileDialog::rateChanged);
    onText(IDC_ANIM_FROM, &CAnimFileDialog::fromChanged);
    onText(IDC_ANIM_TO, &CAnimFileDialog::toChanged);
    auto reader = [this] { (void)readValues(); };
    for (int id : {IDC_ANIM_PAUSE, IDC_ANIM_PLAY_COUNT})
        if (QLineEdit* e = edit(id))
            QObject::connect(e, &QLineEdit::textChanged, this, [this, reader] {
                if (initialised_ && !writing_) reader();
            });
    // clicked comes from the user and not from setChecked, so showValues can set the box without
    // running this. html_ is read first because OnTypeChange uses it.
    if (auto* box = qobject_cast<QAbstractButton*>(control(IDC_ANIM_HTML)))
        QObject::connect(box, &QAbstractButton::clicked, this, [this] {
            if (!initialised_) return;
            (void)readValues();
            OnTypeChange();
        });
    if (auto* radio = qobject_cast<QAbstractButton*>(control(IDC_ANIM_ENTIRE)))
        QObject::connect(radio, &QAbstractButton::clicked, this, [this] {
            if (!initialised_) return;
            entire_ = true;
            (void)readValues();
            enableRange(false);
        });
    if (auto* radio = qobject_cast<QAbstractButton*>(control(IDC_ANIM_FROM_FRAME)))
        QObject::connect(radio, &QAbstractButton::clicked, this, [this] {
            if (!initialised_) return;
            entire_ = false;
            (void)readValues();
            enableRange(true);
        });
    if (auto* button = qobject_cast<QAbstractButton*>(control(IDC_ANIM_PREVIEW)))
        QObject::connect(button, &QAbstractButton::clicked, this, [this] { OnPreview(); });
    QObject::connect(this, &QFileDialog::filterSelected, this, [this] {
        if (initialised_) OnTypeChange();
    });
    // The extension can outrank the filter, so an edit of the file name may change the type and
    // has to run OnTypeChange as well.
    if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        QObject::connect(name, &QLineEdit::textChanged, this, [this] {
            if (initialised_) OnTypeChange();
        });
}

// Has to be called before the first show, which reads values_, first_time_ and options_enabled_
// once. The preview and the frames are kept as plain pointers, so the caller must keep them alive
// as long as OnPreview can run.
void CAnimFileDialog::SetParameters(const AnimDialogValues& values, CAnimPreviewDlg* preview,
                                    const std::vector<QImage>* frames, bool first_time, bool has_overlay,
                                    const CSaveAsGifDlg* gif) {
    values_ = values;
    if (values_.play_count > 0x7FFF || values_.play_count < 0) values_.play_count = 0x7FFF;
    preview_ = preview;
    frames_ = frames;
    first_time_ = first_time;
    options_enabled_ = !first_time;
    targa_->SetOverlayPresent(has_overlay ? 1 : 0);
    if (gif) gif_->CopySettings(*gif);
}

void CAnimFileDialog::setEnabled(int id, bool on) {
    if (QWidget* w = control(id)) w->setEnabled(on);
}

void CAnimFileDialog::enableRange(bool on) {
    for (int id : {IDC_ANIM_FROM, IDC_ANIM_TO, IDC_ANIM_FROM_SPIN, IDC_ANIM_TO_SPIN}) setEnabled(id, on);
}

static CNotifySpinButton* spinOf(const CAnimFileDialog* dlg, int id) {
    return dynamic_cast<CNotifySpinButton*>(dlg->control(id));
}

// Without writing_, setting the rate would fire its handler, and readValues would copy the old
// text of the edits not yet written over values_.
void CAnimFileDialog::showValues() {
    writing_ = true;
    auto put = [this](int id, int value) {
        if (auto* e = qobject_cast<QLineEdit*>(control(id))) e->setText(QString::number(value));
    };
    put(IDC_ANIM_RATE, values_.rate);
    put(IDC_ANIM_FROM, values_.from);
    put(IDC_ANIM_PAUSE, values_.pause);
    put(IDC_ANIM_TO, values_.to);
    put(IDC_ANIM_PLAY_COUNT, values_.play_count);
    if (auto* box = qobject_cast<QAbstractButton*>(control(IDC_ANIM_HTML))) box->setChecked(html_);
    writing_ = false;
}

// Works on a copy so that values_ changes as a whole or not at all. The && chain stops at the
// first bad edit, so one message appears: a rate of 80 shows the range 1 to 72 and From is not
// looked at. html_ is taken over either way.
bool CAnimFileDialog::readValues() {
    auto edit = [this](int id) { return qobject_cast<QLineEdit*>(control(id)); };
    AnimDialogValues v = values_;
    const bool ok = exchange(edit(IDC_ANIM_RATE), 1, 72, &v.rate) && exchange(edit(IDC_ANIM_FROM), 0, 9999, &v.from) &&
                    exchange(edit(IDC_ANIM_PAUSE), 0, 999, &v.pause) && exchange(edit(IDC_ANIM_TO), 0, 9999, &v.to) &&
                    exchange(edit(IDC_ANIM_PLAY_COUNT), 1, 0x7FFF, &v.play_count);
    if (auto* box = qobject_cast<QAbstractButton*>(control(IDC_ANIM_HTML))) html_ = box->isChecked();
    if (ok) values_ = v;
    return ok;
}

void CAnimFileDialog::showEvent(QShowEvent* event) {
    QFileDialog::showEvent(event);
    // The dialog is shown again after a preview; setting it up a second time would overwrite what
    // the user entered.
    if (initialised_) return;
    // 1. The up-downs.
    struct Range { int id, low, high, pos; };
    const Range ranges[] = {{IDC_ANIM_RATE_SPIN, 1, 72, values_.rate},
                            {IDC_ANIM_TO_SPIN, 1, values_.total, values_.total},
                            {IDC_ANIM_FROM_SPIN, 0, values_.total, 0},
                            {IDC_ANIM_PAUSE_SPIN, 0, 999, values_.pause},
                            {IDC_ANIM_PLAY_COUNT_SPIN, 1, 0x7FFF, values_.play_count}};
    writing_ = true;
    for (const Range& r : ranges)
        if (auto* spin = spinOf(this, r.id)) {
            spin->SetRange(r.low, r.high);
            spin->SetPos(r.pos);
        }
    writing_ = false;
    // 2.
    entire_ = values_.from == 1 && values_.to == values_.total;
    if (auto* radio = qobject_cast<QAbstractButton*>(control(entire_ ? IDC_ANIM_ENTIRE : IDC_ANIM_FROM_FRAME)))
        radio->setChecked(true);
    enableRange(!entire_);
    setEnabled(IDC_ANIM_OPTIONS, options_enabled_);
    // 3.
    if (!first_time_)
        if (auto* buttons = findChild<QDialogButtonBox*>())
            if (QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel))
                cancel->setText(platform::ui::loadString(STR_FILE_DIALOG_DONE));
    // 4.
    showValues();
    // Set once the edits hold their values, so that no handler reads half-filled controls.
    // OnTypeChange comes last because it decides the final enabled state by type, replacing the
    // Options state set above.
    initialised_ = true;
    OnTypeChange();
}

// indexOf counts from 0 and gives -1 for an unknown filter, so the third filter answers 3 and no
// match answers 0.
int CAnimFileDialog::filterIndex() const { return static_cast<int>(nameFilters().indexOf(selectedNameFilter())) + 1; }

QString CAnimFileDialog::currentExtension() const {
    QString name;
    if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name = edit->text();
    else if (!selectedFiles().isEmpty()) name = selectedFiles().front();
    const int slash = static_cast<int>(name.lastIndexOf(QLatin1Char('/')));
    const int dot = static_cast<int>(name.lastIndexOf(QLatin1Char('.')));
    // The dot must come after the last slash. "a.b/pic" has slash 3 and dot 1, so it has no
    // extension; "pic.jpg" has slash -1 and dot 3 and gives "jpg".
    return dot > slash ? name.mid(dot + 1) : QString();
}

AnimTypeOptions CAnimFileDialog::GetTypeOptions() {
    AnimTypeOptions out;
    if (!initialised_) return out;
    const int filter = filterIndex();
    const QString ext = currentExtension();
    auto is = [&ext](const char* name) { return ext.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    const bool none = ext.isEmpty();
    // The filter stays the type for GIF, since the extension cannot tell ANIM_GIF from SEQ_GIF,
    // and for an extension no branch matches, which then gets neither a dialog nor AVI settings.
    // The other branches overwrite it: "pic.png" under the JPEG filter gives SEQ_PNG.
    out.type = filter;
    if (is("GIF") || (none && (filter == ANIM_GIF || filter == SEQ_GIF))) {
        out.dialog = gif_.get();
    } else if (is("TIF") || (none && filter == SEQ_TIF)) {
        out.type = SEQ_TIF;
        out.dialog = tiff_.get();
    } else if (is("JPG") || (none && filter == SEQ_JPG)) {
        out.type = SEQ_JPG;
        out.dialog = jpeg_.get();
    } else if (is("TGA") || (none && filter == SEQ_TGA)) {
        out.type = SEQ_TGA;
        out.dialog = targa_.get();
        // The Targa dialog reports whether the background is included while the export record
        // wants the opposite, so the flag is inverted. This is a side effect of the call:
        // targa_no_background_ follows the dialog only once GetTypeOptions has run for a Targa
        // name.
        std::int16_t bits = 0;
        std::uint8_t with_background = 1;
        targa_->GetOptions(&bits, &with_background);
        targa_no_background_ = with_background ? 0 : 1;
    } else if (is("PNG") || (none && filter == SEQ_PNG)) {
        out.type = SEQ_PNG;
        out.dialog = png_.get();
    } else if (is("BMP") || (none && filter == SEQ_BMP)) {
        out.type = SEQ_BMP;
        out.dialog = bmp_.get();
    } else if (is("AVI") || (none && filter == ANIM_AVI)) {
        out.type = ANIM_AVI;
        out.avi = &avi_;
    }
    return out;
}

bool CAnimFileDialog::IsSequenceType() const {
    const int filter = filterIndex();
    const QString ext = currentExtension();
    // An empty extension agrees with any filter here, so the filter alone decides. "pic.png" under
    // ANIM_GIF passes none of the three tests and counts as a sequence.
    auto is = [&ext](const char* name) {
        return ext.isEmpty() || ext.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    if (filter == ANIM_GIF && is("GIF")) return false;
    if (filter == ANIM_AVI && is("AVI")) return false;
    if (filter == ANIM_SWF && is("swf")) return false;
    return true;
}

void CAnimFileDialog::OnTypeChange() {
    // 1.
    extension_ = currentExtension();
    const int filter = filterIndex();
    // 2.
    const bool gif_or_jpg = extension_.compare(QLatin1String("GIF"), Qt::CaseInsensitive) == 0 ||
                            extension_.compare(QLatin1String("JPG"), Qt::CaseInsensitive) == 0;
    // In the first pass options_enabled_ is false, which greys Options for GIF and JPEG; the other
    // types do not depend on it.
    if (filter == ANIM_GIF || filter == SEQ_GIF || filter == SEQ_JPG || gif_or_jpg)
        setEnabled(IDC_ANIM_OPTIONS, options_enabled_);
    else
        setEnabled(IDC_ANIM_OPTIONS, true);
    if (IsSequenceType()) {
        // 3.
        setEnabled(IDC_ANIM_HTML, filter == SEQ_JPG);
        const bool on = html_;
        for (int id : {IDC_ANIM_PLAY_COUNT, IDC_ANIM_PAUSE, IDC_ANIM_RATE, IDC_ANIM_PLAY_COUNT_SPIN,
                       IDC_ANIM_RATE_SPIN, IDC_ANIM_PAUSE_SPIN})
            setEnabled(id, on);
    } else {
        // 4.
        const bool avi = filter == ANIM_AVI;
        const bool swf = filter == ANIM_SWF;
        setEnabled(IDC_ANIM_HTML, false);
        setEnabled(IDC_ANIM_PLAY_COUNT, !(avi || swf));
        setEnabled(IDC_ANIM_PAUSE, !avi);
        for (int id : {IDC_ANIM_RATE, IDC_ANIM_PLAY_COUNT_SPIN, IDC_ANIM_RATE_SPIN, IDC_ANIM_PAUSE_SPIN})
            setEnabled(id, true);
    }
}

void CAnimFileDialog::rateChanged() {
    (void)readValues();
    auto* edit = qobject_cast<QLineEdit*>(control(IDC_ANIM_RATE));
    bool parsed = false;
    const int typed = edit ? edit->text().trimmed().toInt(&parsed) : 0;
    if (parsed && typed > 72) {
        // Typing 100 first brings the range message from readValues, which leaves values_ alone;
        // then 34 goes into both the value and the edit. writing_ stops the setText from calling
        // this handler again.
        values_.rate = 34;
        writing_ = true;
        edit->setText(QString::number(34));
        writing_ = false;
    }
}

// Keeps From below To by moving the limits of both spins. With From 4, To 10 and a total of 20,
// From may run from 1 to 9 and To from 5 to 20. A To below 2 leaves no room, so To becomes 1 and
// From is pinned to 1.
void CAnimFileDialog::fromChanged() {
    (void)readValues();
    if (auto* spin = spinOf(this, IDC_ANIM_FROM_SPIN)) {
        if (values_.to < 2) {
            values_.to = 1;
            spin->SetRange(1, 1);
        } else {
            spin->SetRange(1, values_.to - 1);
        }
    }
    if (auto* spin = spinOf(this, IDC_ANIM_TO_SPIN)) spin->SetRange(values_.from + 1, values_.total);
}

// Sets the same limits as fromChanged but leaves values_.to as typed, so the 1 on the way to 12 is
// not altered.
void CAnimFileDialog::toChanged() {
    (void)readValues();
    if (auto* spin = spinOf(this, IDC_ANIM_FROM_SPIN)) spin->SetRange(1, values_.to < 2 ? 1 : values_.to - 1);
    if (auto* spin = spinOf(this, IDC_ANIM_TO_SPIN)) spin->SetRange(values_.from + 1, values_.total);
}

bool CAnimFileDialog::isAnimPlaying() const { return IsAnimPlaying(); }

void CAnimFileDialog::OnPreview() {
    // 1.
    hide();
    QApplication::processEvents();
    // Every way out of the preview goes through this, as the dialog would otherwise stay hidden.
    // The show does not repeat the setup, because showEvent returns early once initialised_ is
    // set.
    auto restore = [this] { show(); };
    // 2.
    if (!preview_ || !frames_ || !initialised_) return restore();
    // 3.
    if (GetTypeOptions().type == ANIM_AVI) return restore();
    // 4.
    if (frames_->empty()) return restore();
    // 5.
    preview_->SetFrames(frames_, values_.from);
    if (entire_) preview_->SetParameters(values_.total, 0, values_.total, values_.rate, values_.pause,
                                         values_.play_count, this);
    else preview_->SetParameters(values_.total, values_.from, values_.to, values_.rate, values_.pause,
                                 values_.play_count, this);
    preview_->runModal();
    // 6.
    restore();
    preview_->GetParameters(&values_.total, &values_.from, &values_.to, &values_.rate, &values_.pause,
                            &values_.play_count);
    // The preview plays at most 30 frames a second: that is what it gives back.
    values_.rate = std::min(values_.rate, 30);
    // Written after the cap, so the edits and values_ agree. The range choice is then derived
    // afresh: From 1 and To 20 of 20 frames checks Entire Animation.
    showValues();
    entire_ = values_.from == 1 && values_.to == values_.total;
    if (auto* radio = qobject_cast<QAbstractButton*>(control(entire_ ? IDC_ANIM_ENTIRE : IDC_ANIM_FROM_FRAME)))
        radio->setChecked(true);
    enableRange(!entire_);
}

void CAnimFileDialog::accept() {
    if (!readValues()) return;
    const QStringList files = selectedFiles();
    if (files.isEmpty()) return;
    // Starting from a fresh record clears what an earlier OK left, including the frame_list and
    // single_frame pointers.
    params_ = AnimExportParams{};
    params_.frame_rate = values_.rate < 0 ? 0 : values_.rate;
    params_.loop_pause = values_.pause;
    params_.entire = entire_ ? 1 : 0;
    // The edits count frames from 1 and the record from 0, with the last one included: From 3 and
    // To 8 give 2 and 7, and an entire animation of 12 frames gives 0 and 11.
    params_.first_frame = entire_ ? 0 : values_.from - 1;
    params_.last_frame = entire_ ? values_.total - 1 : values_.to - 1;
    params_.play_count = values_.play_count < 0 ? 0 : values_.play_count;
    // Must come before the next line, since GetTypeOptions refreshes targa_no_background_.
    params_.options = GetTypeOptions();
    params_.targa_no_background = targa_no_background_;
    params_.path = files.front().toStdString();
    params_.html = html_ ? 1 : 0;
    options_enabled_ = true;
    // Qt may still keep the dialog open, for instance when the user declines to overwrite a file,
    // so params_ counts only once the dialog was accepted.
    QFileDialog::accept();
}

}  // namespace app::animation
