/*
 * Runs the page where media files are browsed, added to the project as clips, previewed and
 * trimmed. Choosing a folder starts a worker thread that loads posters and posts them to the GUI
 * thread, which fills the media grid. A click there adds a clip to the document, and the clip list
 * follows the document through onUpdate and OnClipChanged. The clip list normally ends in a
 * placeholder, so its item count is one more than the clip count. OnInitialUpdate must have built
 * the controls before the click, player and slider handlers run.
 */
#include "moviemaker/pages/gallery_view.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "moviemaker/controls/media_player.h"
#include "moviemaker/controls/shell_folder_tree.h"
#include "moviemaker/controls/state_bitmap_button.h"
#include "moviemaker/controls/thumb_grid.h"
#include "moviemaker/controls/trim_slider.h"
#include "moviemaker/document/zephyra_doc.h"
#include "moviemaker/entry/zephyra_module.h"
#include "moviemaker/frame/zephyra_frame.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

using moviemaker::CZephyraDoc;

namespace {

constexpr int BACKGROUND = 4026;
constexpr int FRAME_MOVIE = 4023;
constexpr int FRAME_STILL = 4029;
constexpr int FRAME_CLIP = 4164;
constexpr int FRAME_END = 4049;
constexpr int FRAME_END_SELECTED = 4050;
constexpr int NO_POSTER = 4243;
constexpr int HINT_NORMAL = 4211;
constexpr int HINT_LIT = 4212;
const QColor PAGE_COLOUR(75, 74, 107);

// One row gives a button's control id, its four face pictures in the order SetUp takes them, its
// place on the page and the caption painted on the faces.
struct GalleryButton {
    int control;
    int ids[4];
    int x, y, width, height;
    const char* caption;
    bool drawn;  // false: another page draws these faces
};
// The row order is fixed: click handlers and enabling go by position, with 0 to 2 leaving the
// page, 4 to 6 and 8 working on a movie and 7 removing a clip. Picture ids and control ids are
// separate sets of numbers, so 4013 is both a face of Next and the control of Play.
constexpr GalleryButton BUTTONS[] = {
    {4006, {4013, 4014, 4118, 4119}, 717, 400, 70, 26, "Next", true},
    {4008, {4148, 4151, 4150, 4149}, 396, 0, 280, 34, "Effects", false},
    {4160, {4152, 4155, 4154, 4153}, 659, 0, 140, 34, "Make Movie", true},
    {4007, {4015, 4016, 4121, 4120}, 711, 541, 70, 26, "Exit", true},
    {4013, {4007, 4008, 4123, 4122}, 666, 208, 50, 26, "Play", true},
    {4012, {4009, 4010, 4125, 4124}, 614, 208, 50, 26, "Stop", true},
    {4014, {4011, 4012, 4127, 4126}, 722, 208, 50, 26, "Pause", true},
    {4016, {4053, 4054, 4117, 4055}, 468, 242, 70, 26, "Remove", true},
    {4045, {4187, 4190, 4189, 4188}, 545, 205, 50, 26, "Trim", true},
};

// Paints one face; state must be 0 to 3, as it indexes fills directly. State 3 is the grey one,
// with a dimmed border and caption.
QPixmap face(int width, int height, const QString& caption, int state) {
    static const QColor fills[4] = {QColor(72, 70, 120), QColor(96, 94, 160), QColor(46, 44, 80), QColor(90, 90, 96)};
    QPixmap pixmap(width, height);
    pixmap.fill(fills[state]);
    QPainter painter(&pixmap);
    painter.setPen(state == 3 ? QColor(150, 150, 150) : QColor(210, 210, 250));
    // A one-pixel outline reaches one pixel beyond the given width and height, so one less keeps
    // the right and bottom edges inside the pixmap.
    painter.drawRect(0, 0, width - 1, height - 1);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setPen(state == 3 ? QColor(150, 150, 150) : QColor(255, 255, 255));
    painter.drawText(QRect(0, 0, width, height), Qt::AlignCenter, caption);
    return pixmap;
}

// The 106 by 118 size is the one both grids pass to SetFrameBox. Filling with the page colour
// first lets the area outside the rounded corners blend into the grid's background.
QPixmap cellFrame(const QColor& edge, const QColor& inside) {
    QPixmap pixmap(106, 118);
    pixmap.fill(PAGE_COLOUR);
    QPainter painter(&pixmap);
    painter.setPen(edge);
    painter.setBrush(inside);
    painter.drawRoundedRect(0, 0, 105, 117, 6, 6);
    return pixmap;
}

// Draws a plus sign centred on 53, 55 with arms of 20 pixels, over the same cell frame the clips
// use.
QPixmap endPlaceholder(bool selected) {
    QPixmap pixmap = cellFrame(selected ? QColor(250, 210, 60) : QColor(150, 150, 190), QColor(60, 58, 92));
    QPainter painter(&pixmap);
    painter.setPen(QPen(selected ? QColor(250, 210, 60) : QColor(150, 150, 190), 3));
    painter.drawLine(53, 35, 53, 75);
    painter.drawLine(33, 55, 73, 55);
    return pixmap;
}

// The outlines are drawn at fixed places that must agree with the control positions set in
// OnInitialUpdate and BUTTONS. The last one, from 604, 72 to 782, 242, surrounds the player at
// 613, 79 and the Play, Stop and Pause buttons below it.
QPixmap pageBackground() {
    QPixmap pixmap(CZephyraView::FORM_WIDTH, CZephyraView::FORM_HEIGHT);
    pixmap.fill(PAGE_COLOUR);
    QPainter painter(&pixmap);
    painter.fillRect(0, 0, CZephyraView::FORM_WIDTH, 34, QColor(36, 34, 62));
    painter.setPen(QColor(120, 118, 170));
    painter.drawRect(190, 90, 345, 135);
    painter.drawRect(190, 292, 345, 260);
    painter.drawRect(604, 72, 178, 170);
    return pixmap;
}

// Has the 100 by 75 size of a poster, so it fits the grid's bitmap box when a file gives no
// picture.
QPixmap noPoster() {
    QPixmap pixmap(100, 75);
    pixmap.fill(QColor(40, 40, 40));
    QPainter painter(&pixmap);
    painter.setPen(QPen(QColor(220, 60, 60), 3));
    painter.drawLine(35, 20, 65, 55);
    painter.drawLine(65, 20, 35, 55);
    return pixmap;
}

QPixmap hintPicture(bool lit) {
    QPixmap pixmap(40, 24);
    pixmap.fill(lit ? QColor(250, 210, 60) : PAGE_COLOUR);
    QPainter painter(&pixmap);
    painter.setPen(lit ? QColor(60, 40, 0) : QColor(160, 160, 200));
    painter.drawText(QRect(0, 0, 40, 24), Qt::AlignCenter, QStringLiteral("<<"));
    return pixmap;
}

// Each control gets the same 10 by 10 rectangle, since the real places are set later, when
// OnInitialUpdate attaches or replaces the controls. A control the page looks up by id needs an
// entry here.
const platform::ui::DialogTemplate& galleryForm() {
    using platform::ui::ControlKind;
    static const platform::ui::DialogTemplate form{
        CGalleryView::FORM_ID, "", 533, 356,
        {{4004, ControlKind::Frame, "", {0, 0, 10, 10}, 0}, {4002, ControlKind::Frame, "", {0, 0, 10, 10}, 0},
         {4005, ControlKind::Frame, "", {0, 0, 10, 10}, 0}, {4000, ControlKind::Frame, "", {0, 0, 10, 10}, 0},
         {4010, ControlKind::Frame, "", {0, 0, 10, 10}, 0}, {4011, ControlKind::Text, "", {0, 0, 10, 10}, 0},
         {4047, ControlKind::Frame, "", {0, 0, 10, 10}, 0}, {4006, ControlKind::Frame, "", {0, 0, 10, 10}, 0},
         {4008, ControlKind::Frame, "", {0, 0, 10, 10}, 0}, {4160, ControlKind::Frame, "", {0, 0, 10, 10}, 0},
         {4007, ControlKind::Frame, "", {0, 0, 10, 10}, 0}, {4013, ControlKind::Frame, "", {0, 0, 10, 10}, 0},
         {4012, ControlKind::Frame, "", {0, 0, 10, 10}, 0}, {4014, ControlKind::Frame, "", {0, 0, 10, 10}, 0},
         {4016, ControlKind::Frame, "", {0, 0, 10, 10}, 0}, {4045, ControlKind::Frame, "", {0, 0, 10, 10}, 0}}};
    return form;
}

// The size test comes first because std::equal is given no end for b and would read past a shorter
// string.
bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Turns /media// into /media but leaves a lone / alone, so that the root folder does not become
// empty.
std::string withoutSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// A leading dot does not start an extension: .mp4 gives nothing, a.tar.gz gives gz, and a name
// ending in a dot gives an empty string.
std::string extensionOf(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

bool listedIn(const std::string& extension, const std::vector<std::string>& formats) {
    return std::any_of(formats.begin(), formats.end(),
                       [&](const std::string& format) { return sameIgnoringCase(extension, format); });
}

std::string fileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Has to run before a gallery page is built, because OnInitialUpdate loads these pictures by id.
void RegisterGalleryPageResources() {
    using platform::ui::registerBitmap;
    registerBitmap(BACKGROUND, pageBackground);
    registerBitmap(FRAME_MOVIE, [] { return cellFrame(QColor(150, 150, 190), QColor(30, 30, 44)); });
    registerBitmap(FRAME_STILL, [] { return cellFrame(QColor(190, 170, 120), QColor(44, 40, 30)); });
    registerBitmap(FRAME_CLIP, [] { return cellFrame(QColor(170, 170, 230), QColor(30, 30, 44)); });
    registerBitmap(FRAME_END, [] { return endPlaceholder(false); });
    registerBitmap(FRAME_END_SELECTED, [] { return endPlaceholder(true); });
    registerBitmap(NO_POSTER, noPoster);
    registerBitmap(HINT_NORMAL, [] { return hintPicture(false); });
    registerBitmap(HINT_LIT, [] { return hintPicture(true); });
    for (const GalleryButton& button : BUTTONS) {
        if (!button.drawn) continue;
        // The closure keeps a reference to the table row but its own copy of state. The reference
        // stays valid because BUTTONS has static storage; a local table would leave it dangling.
        for (int state = 0; state < 4; ++state)
            registerBitmap(button.ids[state], [&button, state] {
                return face(button.width, button.height, QString::fromUtf8(button.caption), state);
            });
    }
    static const platform::ui::StringEntry strings[] = {
        {CGalleryView::IDS_NOT_SUPPORTED, "The file is not supported or damaged."}};
    platform::ui::addStrings(strings);
}

// Creates only the form's plain controls, the timer and the message handlers. The grids, buttons,
// tree and player wait for the first OnInitialUpdate, so their pointers must not be used before
// it.
CGalleryView::CGalleryView(QWidget* parent) : CZephyraView(FORM_ID, parent) {
    platform::ui::buildControls(this, galleryForm());
    resize(FORM_WIDTH, FORM_HEIGHT);
    play_timer_.setInterval(PLAY_TIMER_MS);
    QObject::connect(&play_timer_, &QTimer::timeout, this, [this] { OnPlayTimer(); });
    auto* table = new platform::ui::MessageTable(this);
    // The two integers are the pointers Scan released when posting, and OnThumbnail takes
    // ownership of both.
    table->add(GALLERY_THUMBNAIL, [this](std::intptr_t bitmap, std::intptr_t path) {
        OnThumbnail(reinterpret_cast<QImage*>(bitmap), reinterpret_cast<std::string*>(path));
        return 0;
    });
    // Both grids send the same message, and the id tells which one was clicked.
    table->add(THUMB_RELEASED, [this](std::intptr_t id, std::intptr_t index) {
        if (id == MEDIA_GRID) OnMediaClick(static_cast<int>(index));
        if (id == CLIP_LIST) OnClipClick(static_cast<int>(index));
        return 0;
    });
    table->add(TRIM_SLIDER_MOVED, [this](std::intptr_t released, std::intptr_t) {
        OnSliderMoved(static_cast<int>(released));
        return 0;
    });
}

// The worker uses this object's members, so it is told to stop and joined before anything is torn
// down. Destroying a std::thread that is still joinable would end the program.
CGalleryView::~CGalleryView() {
    scanning_ = false;
    if (scan_.joinable()) scan_.join();
    // The grids go before the pool they reference.
    delete media_;
    delete clips_;
    media_ = clips_ = nullptr;
}

CZephyraDoc* CGalleryView::doc() const { return dynamic_cast<CZephyraDoc*>(document()); }

// Gives null when the page does not sit in a CZephyraFrame window, so callers test the result
// before use.
CZephyraFrame* CGalleryView::frame() const {
    if (auto* own = dynamic_cast<CZephyraFrame*>(window())) return own;
    return nullptr;
}

void CGalleryView::OnInitialUpdate() {
    CZephyraView::OnInitialUpdate();
    if (built_) {
        // A new or opened project: its clips (none for a new one) and a
        // fresh placeholder.
        RelistClips();
        // RelistClips ends with the placeholder, so a count above 1 means there is at least one
        // clip.
        EnableButtons(clips_->GetItemCount() > 1, false);
        UpdateTrimControls();
        return;
    }
    built_ = true;
    ZephyraResources scope;
    background_ = platform::ui::loadBitmap(BACKGROUND);

    media_ = new CThumbGrid;
    media_->SetRowsColumns(2, 3);
    media_->SetCellSize(110, 124);
    media_->SetFrameBox(106, 118, 2, 3);
    // The order of the frame pictures follows the item kinds used with AddItem: 0 for a movie, 1
    // for a still.
    media_->AddFramePicture(platform::ui::loadBitmap(FRAME_MOVIE));
    media_->AddFramePicture(platform::ui::loadBitmap(FRAME_STILL));
    media_->SetBitmapBox(100, 75, 3, 15);
    media_->SetCaptionOffset(95);
    media_->SetCaptionLimit(12);
    media_->SetCaptionColor(QColor(255, 255, 255));
    media_->SetBackgroundColor(PAGE_COLOUR);
    media_->SetImagePool(&pool_);
    media_->Attach(MEDIA_GRID, this, 1);
    media_->Layout(198, 299);

    clips_ = new CThumbGrid;
    clips_->SetRowsColumns(1, 3);
    clips_->SetCellSize(108, 120);
    clips_->SetFrameBox(106, 118, 1, 0);
    // Same rule as in the media grid, with two more kinds: 2 is the placeholder and 3 the selected
    // placeholder.
    for (int id : {FRAME_CLIP, FRAME_STILL, FRAME_END, FRAME_END_SELECTED})
        clips_->AddFramePicture(platform::ui::loadBitmap(id));
    clips_->SetBitmapBox(100, 75, 3, 15);
    clips_->SetCaptionOffset(92);
    clips_->SetCaptionLimit(12);
    clips_->ShowNumbers(true);
    clips_->EnableSmoothScroll(true);
    clips_->SetCaptionColor(QColor(255, 255, 255));
    clips_->SetBackgroundColor(PAGE_COLOUR);
    clips_->SetImagePool(&pool_);
    clips_->Attach(CLIP_LIST, this, 2);
    clips_->Layout(197, 96);
    // Can run before the buttons exist because it touches only the grid; enabling them has to wait
    // until after the loop below.
    RelistClips();

    for (std::size_t i = 0; i < std::size(BUTTONS); ++i) {
        const GalleryButton& b = BUTTONS[i];
        buttons_[i] = new CStateBitmapButton;
        buttons_[i]->SetUp(this, b.control, b.ids[0], b.ids[1], b.ids[2], b.ids[3], b.x, b.y);
    }
    // The indexes are rows of BUTTONS, so inserting or moving a row there means changing these
    // lines too.
    buttons_[0]->setClickHandler([this] { OnNextPage(); });
    buttons_[1]->setClickHandler([this] { OnNextPage(); });
    buttons_[2]->setClickHandler([this] { OnMakeMovieNow(); });
    buttons_[3]->setClickHandler([this] { OnExit(); });
    buttons_[4]->setClickHandler([this] { OnPlay(); });
    buttons_[5]->setClickHandler([this] { OnStop(); });
    buttons_[6]->setClickHandler([this] { OnPause(); });
    buttons_[7]->setClickHandler([this] { OnRemove(); });
    buttons_[8]->setClickHandler([this] { OnTrimMode(); });
    if (clips_->GetItemCount() <= 1) EnableButtons(false, false);

    CShellFolderTree::Options options;
    options.filter.clear();
    tree_ = new CShellFolderTree(options);
    if (ReplaceControl(this, TREE, tree_)) tree_->setGeometry(14, 147, 154, 244);
    QPalette palette = tree_->palette();
    palette.setColor(QPalette::Base, PAGE_COLOUR);
    palette.setColor(QPalette::Text, Qt::white);
    tree_->setPalette(palette);
    tree_->Fill();
    // A current item from the start: the view would make its first row
    // current when it first takes the focus, and stop a scan.
    {
        const QSignalBlocker quiet(tree_);
        tree_->setCurrentItem(tree_->DesktopItem());
    }
    // Connected only after Fill and the first current item, so that building the tree does not
    // start a scan. An empty path from PathOfItem stops the running scan and starts none.
    QObject::connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
        ChooseFolder(tree_->PathOfItem(item).toStdString());
    });

    player_ = new CMediaPlayer2;
    if (ReplaceControl(this, PLAYER, player_)) player_->setGeometry(613, 79, 160, 120);
    slider_ = new CTrimSlider;
    if (slider_->Create(SLIDER, this, 10, 0, 0, false)) slider_->move(604, 245);
    value_ = new CLabelStatic;
    if (value_->SetUp(SLIDER_TEXT, this)) value_->setGeometry(700, 272, 70, 16);
    value_->m_TextColor = QColor(255, 255, 255);
    slider_->SetBuddy(SLIDER_TEXT, 0);
    hint_ = new CBlinkBitmap;
    hint_->Create(HINT, this, platform::ui::loadBitmap(HINT_NORMAL), platform::ui::loadBitmap(HINT_LIT));
    hint_->move(359, 263);

    // This is the preference ChooseFolder writes. The selection comes after the connection above,
    // so that it can reach ChooseFolder and start the scan.
    const std::string start = frame() ? frame()->Preferences().startFolderPath : std::string();
    if (!start.empty()) tree_->SelectPath(QString::fromStdString(start), false);

    player_->SetProperty1017(false);
    player_->SetFileName(std::string());
    player_->SetProperty23(false);
    // Left until the end because it does nothing until both the clip list and the slider exist.
    UpdateTrimControls();
}

// The first argument covers the three buttons that lead off the page, the second only Remove.
void CGalleryView::EnableButtons(bool next, bool remove) {
    for (int i : {0, 1, 2}) buttons_[i]->Enable(next);
    buttons_[7]->Enable(remove);
}

// In an empty list the placeholder is also the selected item and gets kind 3; after clips it gets
// kind 2. It is selected here only when nothing else is.
void CGalleryView::AddPlaceholder() {
    clips_->AddItem(nullptr, std::string(), clips_->GetItemCount() == 0 ? 3 : 2, std::string());
    if (clips_->GetSelection() < 0) clips_->Select(clips_->GetItemCount() - 1);
}

// Rebuilds the list from the document: one item per clip, then the placeholder. Without a document
// or clips only the placeholder is left, and selecting item 0 selects it.
void CGalleryView::RelistClips() {
    clips_->RemoveAll();
    CZephyraDoc* project = doc();
    if (project) {
        moviemaker::CKestrelsUser kestrels;
        for (int i = 0; i < project->GetClipCount(); ++i) {
            const std::string path = project->GetClipPath(i);
            // The wanted poster size, matching the grid's bitmap box; passed by pointer, so it is
            // set afresh for each clip.
            std::int32_t width = 100, height = 75;
            QImage* poster = kestrels.GetStillBitmap(path, &width, &height);
            clips_->AddItem(poster, fileNameOf(path), CZephyraDoc::IsMovieFile(path) ? 0 : 1, path);
        }
    }
    AddPlaceholder();
    clips_->Select(0);
}

void CGalleryView::onUpdate(platform::ui::View* sender, std::intptr_t hint) {
    (void)sender;
    // The grids are null until the page is built, and the first OnInitialUpdate lists the clips
    // itself.
    if (!built_) return;
    const auto* update = reinterpret_cast<const moviemaker::ProjectUpdate*>(hint);
    // No hint means that anything may have changed, so the whole list is rebuilt.
    if (!update) {
        RelistClips();
        UpdateTrimControls();
        return;
    }
    if (update->code == moviemaker::PROJECT_CLIP_SET && update->hint) {
        OnClipChanged(update->hint->index, update->hint->item);
        // Remove gets its own present state back, so that only the page buttons change.
        EnableButtons(true, buttons_[7]->isEnabled());
    } else if (update->code == moviemaker::PROJECT_EMPTIED) {
        // This takes the placeholder away as well; RelistClips puts it back.
        clips_->RemoveAll();
    }
}

// Shows a set clip in the list. A selected placeholder, kind 3, is turned into the clip and a new
// placeholder is added behind it; an unselected one stays last and the clip goes in before it.
// Other indexes replace the item there. With two clips and the placeholder selected at 2, a clip
// set at 2 takes that place and the new placeholder lands at 3.
void CGalleryView::OnClipChanged(int index, moviemaker::CMediaItem* item) {
    if (!item || !clips_) return;
    QImage* pictures[CThumbGrid::MAX_BITMAPS] = {};
    // The first picture becomes the item's own and the rest are added at the end, once placed
    // holds the item's final position.
    const int count = item->TakePictures(pictures, CThumbGrid::MAX_BITMAPS);
    QImage* first = count > 0 ? pictures[0] : nullptr;
    const std::string caption = item->fileName.empty() ? fileNameOf(item->path) : item->fileName;
    const int last = clips_->GetItemCount() - 1;
    int placed = index;
    if (index == -1 || last == index || last < 0) {  // where the placeholder stands
        if (last >= 0 && clips_->GetItemKind(last) == 3) {
            clips_->ReplaceItem(last, first, caption, item->isStill, item->path);
            placed = last;
            clips_->AddItem(nullptr, std::string(), 2, std::string());
            clips_->ScrollTo(-1);
        } else {
            // An empty list makes last -1, which is raised to 0 so that the clip becomes the first
            // item.
            placed = std::max(0, last);
            clips_->InsertItem(placed, first, caption, item->isStill, item->path);
        }
    } else {
        clips_->ReplaceItem(index, first, caption, item->isStill, item->path);
        clips_->KeepInRange();
    }
    if (count > 1) clips_->AddBitmaps(placed, pictures + 1, count - 1);
}

// The last index belongs to the placeholder, which is not to be removed, so that call is ignored.
void CGalleryView::OnClipRemoved(int index) {
    if (!clips_ || index == clips_->GetItemCount() - 1) return;
    clips_->RemoveItem(index);
    if (clips_->GetItemCount() == 1) {
        // With no clip left, the placeholder is the only item and takes its selected look, the
        // state AddPlaceholder gives an empty list.
        if (clips_->GetItemKind(0) == 2) clips_->ReplaceItem(0, nullptr, std::string(), 3, std::string());
        EnableButtons(false, false);
    }
    UpdateTrimControls();
}

// Kinds below 2 are clips; both placeholder kinds are passed over, as they have no file.
QStringList CGalleryView::ListedClips() const {
    QStringList paths;
    if (!clips_) return paths;
    for (int i = 0; i < clips_->GetItemCount(); ++i)
        if (clips_->GetItemKind(i) < 2) paths << QString::fromStdString(clips_->GetItem(i)->path);
    return paths;
}

void CGalleryView::UpdateTrimControls() {
    if (!clips_ || !slider_) return;
    const int selected = clips_->GetSelection();
    // Only kind 0 can be played and trimmed, so a still, the placeholder or no selection turns
    // these controls off.
    const bool movie = clips_->GetItemCount() > 1 && selected >= 0 && clips_->GetItemKind(selected) == 0;
    for (int i : {4, 5, 6, 8}) buttons_[i]->Enable(movie);
    slider_->Enable(movie);
}

void CGalleryView::ShowValue(double value) {
    if (value_) value_->setText(QString::asprintf("%.2f", value));
}

// --- the scan ---

const std::vector<std::string>& CGalleryView::Formats(bool movies) const {
    // Preferences set on the page win over the frame's. The empty list is static because the
    // function returns a reference, which must outlive the call.
    static const std::vector<std::string> none;
    if (preferences_) return movies ? preferences_->movieFormats : preferences_->stillFormats;
    if (CZephyraFrame* f = frame()) return movies ? f->GetMovieFormats() : f->GetStillFormats();
    return none;
}

// Ends the running scan completely before the folder and the list change, then starts a new one.
// An empty path only stops the scan and leaves the present list and folder as they are.
void CGalleryView::ChooseFolder(const std::string& path) {
    scanning_ = false;
    WaitForScan();
    if (path.empty()) return;
    if (CZephyraFrame* f = frame()) f->Preferences().startFolderPath = path;
    folder_ = path;
    media_->RemoveAll();
    // Copies are made here on the GUI thread, so that the worker does not read the preferences or
    // the frame.
    const std::vector<std::string> movies = Formats(true);
    const std::vector<std::string> stills = Formats(false);
    {
        std::lock_guard<std::mutex> lock(scan_lock_);
        // Reset before the thread starts. A value left over from the last scan would let the next
        // WaitForScan skip its event loop and block in the join.
        scan_signalled_ = false;
    }
    ++busy_;
    // Set before the thread exists, because Scan leaves its loop at the first file that finds the
    // flag cleared.
    scanning_ = true;
    scan_ = std::thread([this, path, movies, stills] { Scan(path, movies, stills); });
    media_->ScrollTo(0);
}

// Waits for the worker in steps of 5 ms while the window keeps repainting. It returns only once
// scan_signalled_ is true, so that must also hold when no scan was ever started.
void CGalleryView::WaitForScan() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(scan_lock_);
            if (scan_done_.wait_for(lock, std::chrono::milliseconds(5), [this] { return scan_signalled_; })) break;
        }
        // User input is held back so that a click cannot choose another folder while this wait is
        // still going on.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // The worker signals before its last statements, so the join is what makes sure it is
    // finished. Otherwise its late clearing of scanning_ could stop the next scan, and assigning
    // to a joinable std::thread would end the program.
    if (scan_.joinable()) scan_.join();
}

// Runs on the worker thread. It takes its arguments by value and hands its results over by
// posting, without touching a grid. The entries are sorted first, so thumbnails are posted in name
// order.
void CGalleryView::Scan(std::string folder, std::vector<std::string> movies, std::vector<std::string> stills) {
    std::error_code error;
    std::vector<std::filesystem::path> entries;
    for (auto it = std::filesystem::directory_iterator(folder, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        if (it->is_regular_file(error)) entries.push_back(it->path());
    std::sort(entries.begin(), entries.end());
    moviemaker::CKestrelsUser kestrels;
    for (const auto& entry : entries) {
        if (!scanning_) break;
        const std::string extension = extensionOf(entry.filename().string());
        if (extension.empty() || (!listedIn(extension, movies) && !listedIn(extension, stills))) continue;
        std::int32_t width = 100, height = 75;
        QImage* poster = kestrels.GetStillBitmap(entry.string(), &width, &height);
        // Tested again because the folder may have changed while the poster was loading. A posted
        // poster belongs to OnThumbnail, null included; one that is not posted is freed here.
        if (scanning_)
            platform::ui::postMessage(this, GALLERY_THUMBNAIL, reinterpret_cast<std::intptr_t>(poster),
                                      reinterpret_cast<std::intptr_t>(new std::string(entry.string())));
        else
            delete poster;
    }
    {
        // Setting the flag under the lock keeps a waiter from missing the change between its test
        // and its sleep.
        std::lock_guard<std::mutex> lock(scan_lock_);
        scan_signalled_ = true;
    }
    scan_done_.notify_all();
    --busy_;
    scanning_ = false;
}

// Takes over both pointers. The picture goes to the grid, or is deleted when the page has no grid
// or the file belongs to another folder.
void CGalleryView::OnThumbnail(QImage* bitmap, std::string* path) {
    std::unique_ptr<std::string> owned(path);
    if (!owned || !media_) {
        delete bitmap;
        return;
    }
    std::string item_path = *owned;
    if (!bitmap) {
        ZephyraResources scope;
        bitmap = new QImage(platform::ui::loadBitmap(NO_POSTER).toImage());
        // The empty path marks the file as one that gave no picture, and OnMediaClick answers it
        // with the warning. The caption still comes from the real name.
        item_path.clear();
    }
    const std::size_t slash = owned->rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : owned->substr(0, slash);
    // Drops thumbnails still queued from an earlier folder. A file directly in the root, such as
    // /a.mp4, gives an empty folder here, which the second test accepts when folder_ is /.
    if (!sameIgnoringCase(withoutSlash(folder), withoutSlash(folder_)) &&
        !(folder.empty() && withoutSlash(folder_) == "/")) {
        delete bitmap;
        return;
    }
    const std::string name = fileNameOf(*owned);
    // Scan posts only files found in one of the two format lists, so whatever is not a movie is a
    // still.
    const int kind = listedIn(extensionOf(name), Formats(true)) ? 0 : 1;
    media_->AddItem(bitmap, name, kind, item_path);
}

// --- clicks ---

void CGalleryView::OnMediaClick(int index) {
    const CThumbItem* item = media_->GetItem(index);
    if (!item) return;
    if (item->path.empty()) {
        ZephyraResources scope;
        platform::ui::messageBox(QString::fromUtf8(ZephyraString(IDS_NOT_SUPPORTED)), platform::ui::MessageButtons::Ok,
                                 QStringLiteral("Warning"));
        return;
    }
    CZephyraDoc* project = doc();
    if (!project) return;
    // No selection counts as position 0. With three clips and the placeholder selected, this is 3,
    // which equals the clip count and means the end.
    const int at = std::max(0, clips_->GetSelection());
    // The grid item keeps its own picture, so the new clip is given a copy.
    QImage* copy = item->CurrentPicture() ? new QImage(*item->CurrentPicture()) : nullptr;
    moviemaker::CMediaItem media(copy, item->isStill, item->path);
    media.fileName = item->fileName;
    project->AddClip(std::min(at, project->GetClipCount()), &media);
    // The count is read again after the clip was added, so that the index stays on an existing
    // clip.
    PreviewClip(std::min(at, project->GetClipCount() - 1));
}

// A first click on the placeholder changes it to its selected kind, and further clicks only blink
// the hint. Clips are previewed, and a negative kind does nothing.
void CGalleryView::OnClipClick(int index) {
    const int kind = clips_->GetItemKind(index);
    if (kind == 2) {
        clips_->ReplaceItem(index, nullptr, std::string(), 3, std::string());
        buttons_[7]->Enable(false);
        hint_->Blink(3);
    } else if (kind == 3) {
        hint_->Blink(3);
        buttons_[7]->Enable(false);
    } else if (kind >= 0) {
        PreviewClip(index);
    }
    UpdateTrimControls();
}

// Loads a clip into the player and sets the slider to match. A clip starting at 2 with length 5 is
// given 2 and 7 as its limits. A missing clip or an empty path leaves everything as it was.
void CGalleryView::PreviewClip(int index) {
    CZephyraDoc* project = doc();
    CMovieRecord* clip = project ? project->GetClip(index) : nullptr;
    if (!clip || clip->path.empty()) return;
    const double start = clip->start;
    const double end = start + clip->length;
    player_->Stop();
    player_->SetProperty1017(true);
    player_->SetProperty23(false);
    player_->SetFileName(clip->path);
    player_->SetProperty15(start);
    // Skipped for a clip of length 0, where the end would equal the start.
    if (end > start) player_->SetProperty16(end);
    const bool movie = clip->kind == CMovieRecord::MOVIE;
    // A still has nothing to run through, so the timer is stopped and the display and slider go to
    // 0.
    if (!movie) {
        play_timer_.stop();
        ShowValue(0);
        player_->Stop();
        player_->SetCurrentPosition(0);
        slider_->SetThumb(0, true);
    } else {
        ShowValue(end);
        slider_->SetRange(player_->GetDuration(), 0, start, true);
        slider_->SetIn(start);
        slider_->SetOut(end);
        // OnPlayTimer stops the timer again as soon as it reads play state 0.
        if (!play_timer_.isActive()) play_timer_.start();
    }
    for (int i : {4, 5, 6, 8}) buttons_[i]->Enable(movie);
    slider_->Enable(movie);
    buttons_[7]->Enable(true);
}

void CGalleryView::OnPlay() {
    if (player_->GetPlayState() == 8) return;
    // The timer moves the slider and the number during playback; the player does not report its
    // position here.
    if (!play_timer_.isActive()) play_timer_.start();
    player_->Play();
}

void CGalleryView::OnPause() {
    play_timer_.stop();
    if (player_->GetPlayState() == 2) player_->Pause();
}

void CGalleryView::OnStop() {
    play_timer_.stop();
    // PreviewClip and OnSliderMoved store the in point in this property, so stopping goes back
    // there and not to the file's start. A negative value counts as 0.
    const double p = std::max(0.0, player_->GetProperty15());
    ShowValue(p);
    player_->Stop();
    player_->SetCurrentPosition(p);
    slider_->SetThumb(p, true);
}

void CGalleryView::OnPlayTimer() {
    const double position = player_->GetCurrentPosition();
    ShowValue(position);
    slider_->SetThumb(position, true);
    // Once play state 0 is read, the thumb returns to the in point and the timer stops itself.
    if (player_->GetPlayState() == 0) {
        play_timer_.stop();
        slider_->SetThumb(player_->GetProperty15(), true);
    }
}

// Values 0, 1 and 2 of the slider are the thumb, the in point and the out point. While dragging,
// only the position follows the thumb; on release the in and out points also go to the player and
// the document. If the in point is not below the out point, nothing is stored and the position
// stays.
void CGalleryView::OnSliderMoved(int released) {
    if (player_->GetPlayState() != 0) player_->Stop();
    const double x = slider_->ValueAt(0);
    if (released == 1) {
        const double in = slider_->ValueAt(1);
        const double out = slider_->ValueAt(2);
        if (in >= out) return;
        if (player_->GetPlayState() == 8) return;
        player_->SetProperty15(in);
        player_->SetProperty16(out);
        const int index = clips_->GetSelection();
        CZephyraDoc* project = doc();
        // The placeholder's index equals the clip count, so this test also keeps it from being
        // trimmed.
        if (project && index >= 0 && index < project->GetClipCount()) {
            moviemaker::CMediaItem item(nullptr, clips_->GetItemKind(index), clips_->GetItem(index)->path);
            project->TrimClip(index, in, out, &item);
        }
    }
    player_->SetCurrentPosition(x);
}

void CGalleryView::OnTrimMode() {
    // Each press switches between fixed and draggable markers.
    slider_->SetMarkersDraggable(!slider_->MarkersDraggable());
    slider_->update();
}

void CGalleryView::OnRemove() {
    CZephyraDoc* project = doc();
    const int index = clips_->GetSelection();
    // With the placeholder selected the index equals the clip count and nothing is removed, but
    // playback still stops.
    if (project && index >= 0 && index < project->GetClipCount()) project->RemoveClip(index);
    OnStop();
}

// Playback ends and the player's file name is emptied before the frame changes the page.
void CGalleryView::OnNextPage() {
    OnStop();
    player_->SetFileName(std::string());
    player_->SetProperty23(false);
    if (CZephyraFrame* f = frame()) f->RollToNextPage();
}

void CGalleryView::OnMakeMovieNow() {
    OnStop();
    if (CZephyraFrame* f = frame()) f->RollToNextPage();
    ++make_movie_calls_;  // the effect page's make-movie command takes this place
}

void CGalleryView::OnExit() {
    if (CZephyraFrame* f = frame()) f->OnExit();
}

void CGalleryView::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter painter(this);
    // The picture is loaded in the first OnInitialUpdate, so an earlier paint fills with the plain
    // page colour.
    if (!background_.isNull())
        painter.drawPixmap(0, 0, background_);
    else
        painter.fillRect(rect(), PAGE_COLOUR);
}

// Accepting the event keeps Qt from passing it on to the parent widget.
void CGalleryView::wheelEvent(QWheelEvent* event) { event->accept(); }
