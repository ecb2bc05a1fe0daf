/*
 * Carries out a host program's requests on the editor: folders and settings, the keyframe panel's
 * values, thumbnails, library effects, undo, saving, and rendering of animations. Requests find a
 * picture by name or take the current one, act on it through the engine, and turn a pending engine
 * failure into a plain false through takeFailureForDisplay. Pixels leave through copyStorePixels
 * as padded, bottom-byte-blue rows in a ByteArray. Rendered frames take another path: runWithSink
 * hooks SendFrameToSink into the main frame while the work runs, and the process-wide mode decides
 * whether a frame also goes to the AVI writer. SetupBackground must come before ImportImage, which
 * reads the slide path and rectangle it leaves, and CreatePictureFromPixels keeps its pixels so
 * that the undo methods can rebuild the picture.
 */
#include "app/automation/interface.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "app/application/vitrel_app.h"
#include "app/automation/back_door.h"
#include "app/animation/anim_file_dialog.h"
#include "app/dialogs/keyframe_edit_dlg.h"
#include "app/dialogs/save_as_image_dlgs.h"
#include "app/document/foreign_docs.h"
#include "app/document/picture_doc.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "app/shell/desktop_clipboard.h"
#include "app/shell/progress_service.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/formats/avi/avi_writer.h"
#include "engine/formats/library/cfile_io.h"
#include "engine/model/picture/src_picture.h"
#include "engine/formats/raster/small_raster_files.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/int_object.h"
#include "engine/model/picture/anim_library_file.h"
#include "engine/model/picture/op_list_file.h"
#include "engine/model/picture/op_list_records.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/snapshot.h"
#include "engine/model/picture/scratch_manager.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/session.h"
#include "engine/model/ops/bred_op.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/pix_store_list.h"
#include "engine/text/search_text_op.h"
#include "engine/text/text_info_list.h"
#include "platform/image_io/image_io.h"
#include "platform/profile.h"
#include "platform/ui/documents.h"
#include "platform/ui/message_map.h"

namespace app::automation {

namespace {

// One value for the whole process, not one per CInterface. ApplyLensLib sets still or normal,
// SaveDocumentAsAnimated and ExportAviFile set their own modes, and the value then stays until the
// next setter runs. ExportImage and SendFrameToSink branch on it, so the order of host calls
// changes what they do.
std::int32_t the_mode = MODE_NONE;

// The main frame's message that drops its rendered frames.
constexpr int CLEAR_ANIMATION_FRAMES = 1157;

app::application::CVitrelApp* application() { return app::application::theApp(); }
app::frame::CMainFrame* mainFrame() { return application() ? application()->mainFrame() : nullptr; }
platform::Profile* profile() {
    return application() ? static_cast<platform::Profile*>(application()->profile()) : nullptr;
}

std::string readProfile(const char* section, const char* key) {
    // A missing application and a missing key look the same to callers: both give an empty string.
    platform::Profile* p = profile();
    return p ? p->readString(section, key, "") : std::string();
}
void writeProfile(const char* section, const char* key, const std::string& value) {
    if (platform::Profile* p = profile()) (void)p->writeString(section, key, value);
}


// The bytes-per-pixel rule: 4 asks for 4, 1 to 3 for 3, anything else for
// sizes only (0).
std::int32_t pixelSizeAsked(std::int32_t asked) {
    if (asked == 4) return 4;
    if (asked >= 1 && asked <= 3) return 3;
    return 0;
}

// Rounds to whole tenths by adding a half and truncating, for seconds of zero or more: 2.34 gives
// 23.4 + 0.5 = 23.9, so 23, and 2.36 gives 24.1, so 24. SetAnimLength divides the result by 10
// again, which leaves lengths of 2.3 and 2.4.
std::int32_t oneDecimalTenths(float seconds) { return static_cast<std::int32_t>(seconds * 10.0f + 0.5f); }

app::dialogs::CKeyframeEditDlg* keyframePanel() {
    app::frame::CMainFrame* frame = mainFrame();
    if (!frame) return nullptr;
    app::dialogs::CKeyframeEditDlg* dlg = frame->keyframeDlg();
    // Create runs at every request, from the getters as well as the setters, before the dialog is
    // handed out. The callers go on to look up its controls, and its result is not examined here.
    if (dlg) (void)dlg->Create();
    return dlg;
}

// The main frame's in-between setter: the keyframe panel's counts and the
// keyframe picture's snapshots.
void setInBetweenCounts(const std::int32_t* values, std::int32_t count) {
    app::frame::CMainFrame* frame = mainFrame();
    // An empty list is ignored rather than taken as a request to clear the counts; callers may
    // therefore pass the data pointer of an empty vector.
    if (!frame || count <= 0) return;
    if (PICTURE* picture = frame->GetKeyframePicture()) picture->setInterFrameCounts(values, count);
    if (app::dialogs::CKeyframeEditDlg* dlg = keyframePanel()) {
        // The counts arrive as const data while the dialog is handed a plain int pointer, so it
        // gets a copy that lives until the call returns. The picture above is set first and does
        // not depend on the panel existing.
        std::vector<int> copy(values, values + count);
        dlg->SetInbetweenCounts(copy.data(), count);
    }
}

// The document showing the picture (null: none).
platform::ui::Document* documentOf(PICTURE* picture) {
    if (!picture || !application() || !application()->documentManager()) return nullptr;
    for (const auto& document : application()->documentManager()->documents()) {
        // Other kinds of document may be open too; the cast gives null for them and the loop
        // passes on. The match is by picture pointer, not by name, so two documents with equal
        // names are not confused.
        auto* doc = dynamic_cast<app::document::CVitrelDoc*>(document.get());
        if (doc && doc->viewPicture() == picture) return doc;
    }
    return nullptr;
}

// Closes a document as the framework does: its windows go, the last one
// closes it.
bool closeDocument(platform::ui::Document* document) {
    if (!document || !application()) return false;
    // Tells the two ways of closing apart. When windows were deleted, the last one has already
    // taken the document with it, so the manager must not be asked to close the same pointer
    // again. A document without a window is closed through the manager directly. In both cases the
    // pointer is dead to the caller afterwards.
    bool had_window = false;
    if (app::frame::CMainFrame* frame = application()->mainFrame()) {
        for (app::frame::CChildFrame* child : frame->childFrames()) {
            if (child->document() != document) continue;
            had_window = true;
            delete child;
        }
    }
    if (!had_window) (void)application()->documentManager()->closeDocument(document, true);
    return true;
}

PICTURE* currentPicture() {
    PICTURE* picture = nullptr;
    // Stays null without a session, so callers can test one pointer for both "no session" and "no
    // picture".
    if (theSession) theSession->viewCurrentPicture(&picture);
    return picture;
}

// Where a temporary file of the program goes: TMPDIR, TMP, TEMP, else the
// private folder of the running program.
std::string temporaryFolder() {
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) {
        const char* value = std::getenv(name);
        // A variable that is set but empty counts as unset and the next name is tried. The folder
        // comes back as written, with or without a final slash, so the caller has to add one; an
        // empty result means there is no place to write.
        if (value && *value) return value;
    }
    if (application() && !application()->instanceFolder().empty()) return application()->instanceFolder();
    return {};
}

}  // namespace

std::int32_t automationMode() { return the_mode; }
void setAutomationMode(std::int32_t mode) { the_mode = mode; }

// Reads the store's whole box into a temporary A, R, G, B buffer and then writes the reduced B, G,
// R (, A) rows. On an engine failure it returns false with the failure still pending and the
// output untouched, so the caller has to take or clear it. An empty box is a success with
// dimensions 0 by 0.
bool copyStorePixels(PIX_STORE* store, std::int32_t bytes_per_pixel, ByteArray* out) {
    if (!store || !out) return false;
    BBOX box;
    store->viewBBox(&box);
    if (box.isEmpty()) {
        out->dims = {0, 0};
        out->bytes.clear();
        return true;
    }
    // A factor of 0 is raised to 1, since it divides below. With a factor above 1 the output keeps
    // one pixel out of each block: a box 10 wide with factor 4 gives (10 - 1) / 4 + 1 = 3 pixels,
    // taken from columns 0, 4 and 8, so the last sample still lies inside the row.
    const std::uint32_t factor = std::max<std::uint32_t>(store->scaleFactor(), 1);
    const std::int32_t full_w = box.viewWidth(), full_h = box.viewHeight();
    const std::int32_t w = (full_w - 1) / static_cast<std::int32_t>(factor) + 1;
    const std::int32_t h = (full_h - 1) / static_cast<std::int32_t>(factor) + 1;
    std::vector<std::uint8_t> argb(static_cast<std::size_t>(full_w) * full_h * 4);
    store->copyToPixelBuffer(RGBA8, box, reinterpret_cast<char*>(argb.data()), TRUE);
    if (statusFailed()) return false;
    const std::size_t bpp = bytes_per_pixel == 4 ? 4 : 3;
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 3 bytes are 15, and (15 + 3) with the
    // two low bits cleared is 16. The padding stays zero because the buffer is filled with zeros
    // first.
    const std::size_t row = (static_cast<std::size_t>(w) * bpp + 3) & ~std::size_t{3};
    // The dimensions are rows and bytes per row, not pixels. SendFrameToSink and
    // FetchAnimLibThumbnail rely on this order when they compare or copy rows.
    out->dims = {static_cast<std::uint32_t>(h), static_cast<std::uint32_t>(row)};
    out->bytes.assign(row * static_cast<std::size_t>(h), 0);
    for (std::int32_t y = 0; y < h; ++y) {
        const std::uint8_t* from = argb.data() + static_cast<std::size_t>(y) * factor * full_w * 4;
        std::uint8_t* to = out->bytes.data() + static_cast<std::size_t>(y) * row;
        for (std::int32_t x = 0; x < w; ++x, to += bpp) {
            const std::uint8_t* p = from + static_cast<std::size_t>(x) * factor * 4;  // A, R, G, B
            // The byte order is reversed from A, R, G, B to B, G, R, and alpha is appended last
            // when four bytes were asked for.
            to[0] = p[3];
            to[1] = p[2];
            to[2] = p[1];
            if (bpp == 4) to[3] = p[0];
        }
    }
    return true;
}

// ----- The object

CInterface::CInterface() = default;

// The background store has to leave the session's slot and the scratch manager before this object
// goes, because the object owns it and the session merely points at it.
CInterface::~CInterface() {
    ReleaseBackground();
    FreeImportedImage();
}

bool CInterface::GetVisible() const { return mainFrame() && mainFrame()->isVisible(); }

void CInterface::SetVisible(bool visible) {
    if (!application()) return;
    // Recorded before the editor is shown, and not taken back when the host hides the editor
    // again: it says that the host has asked for a visible editor at some time.
    if (visible) made_visible_ = true;
    application()->ShowEditor(visible ? TRUE : FALSE);
}

std::int32_t CInterface::GetAttributions() const {
    // The value 24 answers for a program that has no application object; the setter then does
    // nothing.
    return application() ? application()->GetDialogAttributes() : 24;
}
void CInterface::SetAttributions(std::int32_t value) {
    if (application()) application()->SetDialogAttributes(value);
}

std::string CInterface::GetAppDir() const {
    std::string folder = QCoreApplication::applicationDirPath().toStdString();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

float CInterface::GetAnimLength() const {
    app::dialogs::CKeyframeEditDlg* dlg = keyframePanel();
    return dlg ? dlg->length() : 0.0f;
}
void CInterface::SetAnimLength(float seconds) {
    if (app::dialogs::CKeyframeEditDlg* dlg = keyframePanel())
        dlg->SetLength(static_cast<float>(oneDecimalTenths(seconds)) / 10.0f);
}

std::int32_t CInterface::GetFrameRate() const {
    app::dialogs::CKeyframeEditDlg* dlg = keyframePanel();
    return dlg ? dlg->frameRate() : 0;
}
void CInterface::SetFrameRate(std::int32_t rate) {
    app::dialogs::CKeyframeEditDlg* dlg = keyframePanel();
    // The setter writes into the panel's edit field and then calls the typed-text handler, so a
    // rate from the host goes through the same handling as one typed by a user. Changing the text
    // alone would skip RateTyped. A null edit covers a missing panel as well, which is why dlg
    // needs no test of its own below.
    auto* edit = dlg ? dlg->controlAs<QLineEdit>(app::dialogs::IDC_RATE) : nullptr;
    if (!edit) return;
    edit->setText(QString::number(rate));
    dlg->RateTyped();
}

float CInterface::GetLoopPause() const {
    app::dialogs::CKeyframeEditDlg* dlg = keyframePanel();
    return dlg ? static_cast<float>(dlg->pause()) : 0.0f;
}
void CInterface::SetLoopPause(float seconds) {
    app::dialogs::CKeyframeEditDlg* dlg = keyframePanel();
    auto* edit = dlg ? dlg->controlAs<QLineEdit>(app::dialogs::IDC_PAUSE_LOOP) : nullptr;
    if (!edit) return;
    // Fractions of a second are dropped, not rounded: 2.9 is entered as 2.
    edit->setText(QString::number(static_cast<std::int32_t>(seconds)));
    dlg->PauseTyped();
}

bool CInterface::GetLoopOn() const {
    app::dialogs::CKeyframeEditDlg* dlg = keyframePanel();
    return dlg && dlg->looping();
}
void CInterface::SetLoopOn(bool on) {
    app::dialogs::CKeyframeEditDlg* dlg = keyframePanel();
    // LoopClicked acts as a click on the check box does, so it is called just when the wanted
    // state differs from the present one; calling it regardless would switch looping the wrong
    // way.
    if (dlg && dlg->looping() != on) dlg->LoopClicked();
}

std::string CInterface::GetExportDir() const {
    std::string folder = theSession ? theSession->export_image_dir : std::string();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}
void CInterface::SetExportDir(const std::string& folder) {
    if (!theSession) return;
    // A given folder is stored as it is. An empty one restores the default below the data folder,
    // with a slash put in where needed: a data folder of "/d" gives "/d/Export Image/".
    if (!folder.empty()) {
        theSession->export_image_dir = folder;
        return;
    }
    std::string data = theSession->data_dir;
    if (!data.empty() && data.back() != '/') data += '/';
    theSession->export_image_dir = data + "Export Image/";
}

std::string CInterface::GetUserName() const { return readProfile("General", "UserName"); }
void CInterface::SetUserName(const std::string& name) { writeProfile("General", "UserName", name); }
std::string CInterface::GetCompanyName() const { return readProfile("General", "Company"); }
void CInterface::SetCompanyName(const std::string& name) { writeProfile("General", "Company", name); }

void CInterface::SetHostBgColor(std::int32_t color) {
    // Kept even without a session, because SaveDocumentWithOptions later builds the GIF dialog's
    // colour from this member.
    host_bg_color_ = color;
    if (!theSession) return;
    // Red is in the low byte, then green, then blue; the top byte is ignored. The value 0xFF8040
    // gives red 64/255, green 128/255 and blue 255/255.
    const auto value = static_cast<std::uint32_t>(color);
    RGB_COLOR rgb;
    rgb.setRGB(static_cast<float>(value & 0xFF) / 255.0f, static_cast<float>((value >> 8) & 0xFF) / 255.0f,
               static_cast<float>((value >> 16) & 0xFF) / 255.0f);
    theSession->setHostBgColor(&rgb);
    (void)takeFailureForDisplay();
}

ByteArray CInterface::GetAviOption() {
    // The writer is made on first need and shared with ExportAviFile, so whichever of the two is
    // called first creates it.
    if (!avi_writer_) avi_writer_ = std::make_unique<CAviWriter>();
    ByteArray out;
    // The record has its full size whatever happens; without options from the writer it stays
    // zero. ExportAviFile reads the same layout back with readCompVars.
    out.bytes.assign(COMPVARS_SIZE, 0);
    if (const COMPVARS* vars = avi_writer_->GetOptions()) writeCompVars(*vars, out.bytes.data());
    out.dims = {static_cast<std::uint32_t>(COMPVARS_SIZE)};
    return out;
}

std::string CInterface::GetWorkingDir() const {
    std::error_code error;
    // The error code form is used so that a vanished working directory gives an empty string
    // instead of an exception. The answer is then cut to 260 bytes.
    std::string folder = std::filesystem::current_path(error).string();
    if (folder.size() > 260) folder.resize(260);
    return folder;
}
void CInterface::SetWorkingDir(const std::string& folder) {
    // The working directory belongs to the whole process, so a change here moves every relative
    // path the program uses. A failure is printed to stderr and not reported to the host, as the
    // method returns nothing.
    if (folder.empty() || ::chdir(folder.c_str()) != 0) std::fprintf(stderr, "Error: set working directory\n");
}

bool CInterface::GetUseBackgroundFlag() const { return theSession && theSession->viewUseBackgroundFlag() == 1; }
void CInterface::SetUseBackgroundFlag(bool on) {
    if (theSession) theSession->setUseBackgroundFlag(on ? TRUE : FALSE);
}

namespace {
// The image's page 0 as A, R, G, B rows, cut to (x, y, w, h) clipped to it
// (w or h negative: the whole image). Empty when unread or nothing is left.
std::vector<std::uint8_t> readArgb(const std::string& path, std::int64_t x, std::int64_t y, std::int64_t w,
                                   std::int64_t h, std::int32_t* width, std::int32_t* height) {
    // Pixels come from the loader as R, G, B, A and leave as A, R, G, B with alpha forced to 255,
    // so transparency in the file is dropped. The width and height outputs are written just before
    // pixels are returned; on an empty result they keep the caller's values.
    image_io::Image image;
    if (path.empty() || !image_io::loadPage(path, 0, &image).ok()) return {};
    if (w < 0 || h < 0) {
        x = y = 0;
        w = image.width;
        h = image.height;
    }
    // The sums use 64 bits so that x + w cannot overflow. With x = -10, w = 50 and an image 100
    // wide, x0 is 0 and x1 is 40, so 40 columns remain; a rectangle wholly outside gives x1 <= x0
    // and an empty result.
    const std::int64_t x0 = std::max<std::int64_t>(x, 0), y0 = std::max<std::int64_t>(y, 0);
    const std::int64_t x1 = std::min<std::int64_t>(x + w, image.width), y1 = std::min<std::int64_t>(y + h, image.height);
    if (x1 <= x0 || y1 <= y0) return {};
    *width = static_cast<std::int32_t>(x1 - x0);
    *height = static_cast<std::int32_t>(y1 - y0);
    std::vector<std::uint8_t> argb(static_cast<std::size_t>(*width) * *height * 4);
    for (std::int32_t r = 0; r < *height; ++r) {
        const std::uint8_t* from = image.row(static_cast<std::uint32_t>(y0 + r)) + x0 * 4;
        std::uint8_t* to = argb.data() + static_cast<std::size_t>(r) * *width * 4;
        for (std::int32_t c = 0; c < *width; ++c, from += 4, to += 4) {
            to[0] = 255;
            to[1] = from[0];
            to[2] = from[1];
            to[3] = from[2];
        }
    }
    return argb;
}
}  // namespace

bool CInterface::SetupBackground(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                                 const std::string& path) {
    // The slide path points into the folder of the given image: "/a/b.jpg" leads to
    // "/a/PictureSlideA.jpg". It and the rectangle are stored before the image is read, so
    // ImportImage can use them even when this read yields nothing. The rectangle is kept
    // unclipped, since the slide image may have another size.
    const std::size_t slash = path.rfind('/');
    slideImagePath = (slash == std::string::npos ? std::string() : path.substr(0, slash)) + "/PictureSlideA.jpg";
    slideRect[0] = x;
    slideRect[1] = y;
    slideRect[2] = width;
    slideRect[3] = height;
    std::int32_t w = 0, h = 0;
    std::vector<std::uint8_t> argb = readArgb(path, x, y, width, height, &w, &h);
    // An image that cannot be read answers TRUE, as the host expects.
    if (argb.empty()) return true;
    return BuildBackgroundStore(std::move(argb), w, h);
}

bool CInterface::SetupBackgroundFromFile(const std::string& path) {
    std::int32_t w = 0, h = 0;
    // The negative sizes ask readArgb for the whole image. Unlike SetupBackground, an unreadable
    // file is an error here.
    std::vector<std::uint8_t> argb = readArgb(path, 0, 0, -1, -1, &w, &h);
    if (argb.empty()) return false;
    return BuildBackgroundStore(std::move(argb), w, h);
}

// Turns opaque pixels into a store in the session's slot 0 and makes their mean the host colour.
// The colour is set before the store is attempted, so it stays changed even when the store fails
// and false is returned.
bool CInterface::BuildBackgroundStore(std::vector<std::uint8_t> argb, std::int32_t width, std::int32_t height) {
    if (!theSession || width <= 0 || height <= 0 ||
        argb.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
        return false;
    // Every alpha 255 while the colours are summed; the rounded mean is the
    // host colour.
    std::uint64_t sum[3] = {0, 0, 0};
    const std::uint64_t n = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    for (std::uint64_t i = 0; i < n; ++i) {
        std::uint8_t* p = argb.data() + i * 4;
        p[0] = 255;
        sum[0] += p[1];
        sum[1] += p[2];
        sum[2] += p[3];
    }
    // Adding half the count before dividing rounds to the nearest value: a sum of 5 over 2 pixels
    // gives (5 + 1) / 2 = 3. The count is above zero because width and height were checked, and
    // the 64-bit sums hold large images.
    const auto mean = [&](int c) { return static_cast<std::uint32_t>((sum[c] + n / 2) / n); };
    SetHostBgColor(static_cast<std::int32_t>(mean(0) | (mean(1) << 8) | (mean(2) << 16)));
    // The former background goes before the new store is requested, so at most one is owned at a
    // time. If the new one then fails, there is no background left.
    ReleaseBackground();
    SCRATCH_MANAGER* manager = nullptr;
    theSession->viewScratchManager(&manager);
    PIX_STORE* store = nullptr;
    if (manager && !statusFailed()) manager->viewSimpleStore(&store);
    if (!store || statusFailed()) {
        (void)takeFailureForDisplay();
        return false;
    }
    ENGINE_ROUTINE;
    // Ownership is recorded before the store is filled, so that ReleaseBackground can clear it
    // away on the failure path below.
    background_store_ = store;
    store->createBlank(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), RGBA8,
                       static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 255);
    if (!statusFailed()) {
        BBOX box;
        store->viewBBox(&box);
        store->open(TRUE);
        if (!statusFailed()) store->putPixelBuffer(RGBA8, box, reinterpret_cast<char*>(argb.data()), FALSE);
        const bool failed = statusFailed();
        // The store was opened, so it must be closed even after a failed write. A status level is
        // opened first so that close does not start with the failure still current; the failure is
        // taken once close has run.
        if (failed) openLevel();
        store->close(TRUE);
        if (failed) (void)takeFailureForDisplay();
    }
    if (takeFailureForDisplay()) {
        ReleaseBackground();
        return false;
    }
    // The store reaches the session last, when it is filled and closed, so the session never sees
    // a half-made background. The slot borrows the pointer; this object still has to delete it.
    theSession->setSlot(0, store);
    return true;
}

// May be called at any time, as an object without a background returns at once. The order matters:
// the session lets go of the pointer, the data is removed, the manager forgets the store, and then
// it is deleted.
void CInterface::ReleaseBackground() {
    if (!background_store_) return;
    ENGINE_ROUTINE;
    PIX_STORE* store = background_store_;
    // Cleared before the engine calls, so a second call made meanwhile finds nothing to release.
    background_store_ = nullptr;
    // Slot 0 is emptied only while it still holds this very store; a store put there by others
    // since then is left in place.
    if (theSession && theSession->viewSlot(0) == store) theSession->setSlot(0, nullptr);
    openLevel();
    store->removeData();
    SCRATCH_MANAGER* manager = nullptr;
    if (theSession) theSession->viewScratchManager(&manager);
    if (manager) manager->removeSimpleStore(store);
    clearError();
    delete store;
}

namespace {
// Shared by every CInterface in the process. The used entries are expected to stand together from
// index 0, because GetNumberOfRecentImages stops at the first empty one.
std::string the_recent_paths[10];
}  // namespace

bool CInterface::FetchUnmodifiedImageThumbnail(std::int32_t max_width, std::int32_t max_height,
                                               std::int32_t* bytes_per_pixel, ByteArray* pixels) {
    if (imported_.empty() || imported_width_ <= 0 || imported_height_ <= 0 || max_width <= 0 || max_height <= 0)
        return false;
    // The thumbnail comes from the kept import pixels, not from the picture, so effects applied
    // since do not show. The 64-bit copies keep the products below from overflowing.
    const std::int64_t W = imported_width_, H = imported_height_;
    std::int64_t w = 0, h = 0;
    // Cross-multiplying compares the two ratios without fractions. An image of 400 by 200 in a box
    // of 100 by 100 compares 20000 with 40000, so the width is the limit and the result is 100 by
    // 50. Small images are enlarged by the same rule.
    if (static_cast<std::int64_t>(max_width) * H < static_cast<std::int64_t>(max_height) * W) {
        h = max_width * H / W;
        w = max_width;
    } else {
        w = max_height * W / H;
        h = max_height;
    }
    // A very long, thin image can round down to nothing: 1000 by 1 in a box of 100 by 100 gives a
    // height of 100 / 1000 = 0.
    if (w <= 0 || h <= 0) return false;
    const std::size_t depth = bytes_per_pixel && *bytes_per_pixel == 4 ? 4 : 3;
    const std::size_t row = (static_cast<std::size_t>(w) * depth + 3) & ~std::size_t{3};
    const std::size_t in_bpp = imported_bpp_ == 3 ? 3 : 4;
    const std::size_t in_row = static_cast<std::size_t>(W) * in_bpp;
    // The kept rows have no padding. This check makes sure the buffer really holds the stated
    // width and height before rows are read from it.
    if (imported_.size() < in_row * static_cast<std::size_t>(H)) return false;
    pixels->dims = {static_cast<std::uint32_t>(h), static_cast<std::uint32_t>(row)};
    pixels->bytes.assign(row * static_cast<std::size_t>(h), 0);
    for (std::int64_t y = 0; y < h; ++y) {
        // Takes the nearest earlier source row. With 200 rows reduced to 50, row 49 reads source
        // row 196; since y is below h, the index stays below H.
        const std::uint8_t* from = imported_.data() + static_cast<std::size_t>(y * H / h) * in_row;
        std::uint8_t* to = pixels->bytes.data() + static_cast<std::size_t>(y) * row;
        for (std::int64_t x = 0; x < w; ++x, to += depth) {
            const std::uint8_t* p = from + static_cast<std::size_t>(x * W / w) * in_bpp;
            // The kept rows are A, R, G, B (or R, G, B); out B, G, R (, A).
            const std::uint8_t* rgb = in_bpp == 4 ? p + 1 : p;
            to[0] = rgb[2];
            to[1] = rgb[1];
            to[2] = rgb[0];
            // Pixels imported with three bytes have no alpha, so they are given as fully opaque.
            if (depth == 4) to[3] = in_bpp == 4 ? p[0] : 255;
        }
    }
    if (bytes_per_pixel) *bytes_per_pixel = static_cast<std::int32_t>(depth);
    return true;
}

bool CInterface::GetSrcFileName(std::int32_t slot, std::string* name) {
    if (slot < 0 || slot > 9 || !theSession) return false;
    SRC_PICTURE* source = theSession->viewSrcSlot(static_cast<std::int16_t>(slot));
    // An empty slot is not an error: the name comes back empty and the result is still true unless
    // the engine failed.
    const char* file = source ? source->viewName() : nullptr;
    if (name) *name = file ? file : "";
    return !takeFailureForDisplay();
}

bool CInterface::GetImageSize(std::int32_t slot, const std::string& path, std::int32_t* width, std::int32_t* height) {
    *width = *height = 0;
    // A slot from 0 to 9 takes precedence and the path is then ignored; with another number the
    // path is measured instead.
    if (slot >= 0 && slot <= 9) {
        std::int32_t tw = 0, th = 0;
        // The engine counts in two ways: setSlot, setSlotTag and viewSrcSlot take 0 to 9, while
        // the picture calls such as openSlotPicture take 1 to 10. Mixing them up reaches the
        // neighbouring slot.
        const auto number = static_cast<std::int16_t>(slot + 1);
        SRC_PICTURE::viewSlotSize(number, width, height, &tw, &th);
        // When either of the two further values is zero, the size is asked of the slot's picture
        // instead, if there is one.
        if (!(tw && th)) {
            if (PICTURE* picture = SRC_PICTURE::viewSlotPicture(number)) picture->viewRefSize(width, height);
        }
        return !takeFailureForDisplay();
    }
    // An empty path or a missing file answers true with a size of 0 by 0, so the host has to look
    // at the size and not just at the result.
    if (path.empty()) return true;
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return true;
    std::int32_t pages = 0;
    // The constructor does the measuring and writes straight into the caller's width and height;
    // they are put back to zero when the file turns out not to be readable.
    CFileIO info(path.c_str(), width, height, 0, &pages);
    if (!info.viewReadable()) *width = *height = 0;
    return !takeFailureForDisplay();
}

bool setSourceSlot(std::int32_t slot, const std::string& path, double start, double end) {
    // A failure left over from earlier work is shown here and ends the call, so that it is not
    // mistaken for a failure of this slot.
    if (takeFailureForDisplay()) return false;
    if (slot < 0 || slot > 9 || !theSession) return false;
    const auto index = static_cast<std::int16_t>(slot);
    SRC_PICTURE::setSlot(index, path.empty() ? nullptr : path.c_str(), start, end, 0, 0, 0.0);
    if (!statusFailed() && !path.empty()) {
        // The picture is opened and given back at once as a trial, which brings out an unreadable
        // file now and not at first use. An empty path empties the slot and needs no trial.
        PICTURE* picture = SRC_PICTURE::openSlotPicture(static_cast<std::int16_t>(slot + 1), FALSE);
        if (!statusFailed()) SRC_PICTURE::releaseSlotPicture(static_cast<std::int16_t>(slot + 1), picture);
    }
    if (!statusFailed()) SRC_PICTURE::setSlotTag(index, -1);
    return !takeFailureForDisplay();
}

bool CInterface::SetRecentImagePath(std::int32_t index, const std::string& path) {
    if (index < 0 || index > 9) return false;
    the_recent_paths[index] = path;
    return true;
}

std::int32_t CInterface::GetNumberOfRecentImages(std::int32_t* capacity) const {
    if (capacity) *capacity = 10;
    std::int32_t n = 0;
    while (n < 10 && !the_recent_paths[n].empty()) ++n;
    // Counts up to the first gap: with entries 0, 1 and 3 filled the answer is 2.
    return n;
}

bool CInterface::GetSourceImage(std::int32_t slot, const std::string& path, std::int32_t width, std::int32_t height,
                                bool exact, ByteArray* pixels, std::int32_t* width_out, std::int32_t* height_out) {
    if (slot < 0 || slot > 9 || !theSession) return false;
    const auto index = static_cast<std::int16_t>(slot);
    const auto number = static_cast<std::int16_t>(slot + 1);
    std::error_code error;
    // A missing file is a request to empty the slot. The call succeeds, and the pixel and size
    // outputs are left as the caller passed them.
    if (path.empty() || !std::filesystem::exists(path, error)) {
        SRC_PICTURE::setSlot(index, nullptr, 0.0, 0.0, 0, 0, 0.0);
        return !takeFailureForDisplay();
    }
    SRC_PICTURE* source = theSession->viewSrcSlot(index);
    // The result is false either way; the call on the left is there to show and clear a pending
    // failure.
    if (!source) return !takeFailureForDisplay() && false;
    // Copied into a string because setSlot may replace the source whose name this is, and the name
    // is needed again to put the slot back on failure.
    const std::string previous = source->viewName() ? source->viewName() : "";
    // The slot is set again just when the path differs, ignoring case; the same file leaves the
    // slot as it is, with its times. A path shorter than three characters empties the slot.
    if (QString::fromStdString(previous).compare(QString::fromStdString(path), Qt::CaseInsensitive) != 0)
        SRC_PICTURE::setSlot(index, path.size() < 3 ? nullptr : path.c_str(), 0.0, 0.0, 0, 0, 0.0);
    ENGINE_ROUTINE;
    PICTURE* picture = statusFailed() ? nullptr : SRC_PICTURE::openSlotPicture(number, FALSE);
    if (statusFailed()) {
        (void)takeFailureForDisplay();
        // The failure is taken before the former file is put back, so that setSlot does not start
        // with it pending. If the restoring fails too, that failure is also taken, and the answer
        // is false in any case.
        SRC_PICTURE::setSlot(index, previous.empty() ? nullptr : previous.c_str(), 0.0, 0.0, 0, 0, 0.0);
        (void)takeFailureForDisplay();
        return false;
    }
    if (!picture) return true;
    std::int32_t w0 = 0, h0 = 0;
    picture->viewRefSize(&w0, &h0);
    *width_out = w0;
    *height_out = h0;
    // The size outputs above give the picture's own size, not that of the returned pixels. A zero
    // size on either side skips the making of pixels but still runs the clean-up below.
    bool ok = w0 > 0 && h0 > 0 && width > 0 && height > 0;
    PIX_STORE* made = nullptr;
    SCRATCH_MANAGER* manager = nullptr;
    if (ok && exact) {
        // In exact mode the preview has the asked size whatever the picture's proportions. It goes
        // back to the picture that made it, and the pointer is cleared so that the scratch
        // clean-up below leaves it alone.
        picture->genPreviewPixStore(&made, width, height, 1.0f, nullptr, nullptr, FALSE);
        ok = !statusFailed() && made && copyStorePixels(made, 4, pixels);
        if (made) picture->releasePreviewPixStore(made);
        made = nullptr;
    } else if (ok) {
        // The smaller ratio keeps the proportions, and enlargement stops at 2. A picture of 100 by
        // 50 in a space of 400 by 300 gives the least of 4, 6 and 2, so it becomes 200 by 100; one
        // of 2000 by 1000 in 400 by 400 gets 0.2 and becomes 400 by 200.
        const double scale = std::min({static_cast<double>(width) / w0, static_cast<double>(height) / h0, 2.0});
        PIX_STORE* store = picture->viewCurrentStore();
        theSession->viewScratchManager(&manager);
        if (manager && store && !statusFailed()) manager->viewSimpleStore(&made);
        if (made && !statusFailed()) {
            store->scale(static_cast<float>(scale), static_cast<float>(scale), made, 0, nullptr);
            if (!statusFailed()) made->open(FALSE);
        }
        ok = !statusFailed() && made && copyStorePixels(made, 4, pixels);
    }
    if (statusFailed()) {
        (void)takeFailureForDisplay();
        ok = false;
    }
    // Only a scratch store can still be here, so the manager it came from is not null. Failures of
    // these closing steps are cleared; the result was already settled above.
    if (made) {
        openLevel();
        made->close(FALSE);
        made->removeData();
        manager->removeSimpleStore(made);
        clearError();
        delete made;
    }
    // Pairs with openSlotPicture. Each path that got a picture comes through here, so a new early
    // return above would leave the picture open.
    SRC_PICTURE::releaseSlotPicture(number, picture);
    if (takeFailureForDisplay()) ok = false;
    return ok;
}

bool CInterface::GetRecentImage(std::int32_t index, std::int32_t width, std::int32_t height, std::string* path,
                                ByteArray* pixels, std::int32_t* width_out, std::int32_t* height_out) {
    if (index < 0 || index > 9) return false;
    const std::string entry = the_recent_paths[index];
    // The path doubles as the sign of success: it stays empty, with a true result, for an unused
    // entry, a missing file or an empty size, and is filled once the picture has been opened.
    path->clear();
    if (entry.empty()) return true;
    std::error_code error;
    if (!std::filesystem::exists(entry, error) || width <= 0 || height <= 0) return true;
    ENGINE_ROUTINE;
    PICTURE* picture = SRC_PICTURE::openPictureFile(entry.c_str(), 0.0, 0, 0);
    if (!picture) return !takeFailureForDisplay();
    *path = entry;
    picture->viewRefSize(width_out, height_out);
    PIX_STORE* preview = nullptr;
    // The preview has exactly the asked size, while the size outputs give the picture's own. Its
    // pixels are copied out before it is given back to the picture below.
    if (!statusFailed()) picture->genPreviewPixStore(&preview, width, height, 1.0f, nullptr, nullptr, FALSE);
    bool ok = !statusFailed() && preview && copyStorePixels(preview, 4, pixels);
    if (statusFailed()) {
        (void)takeFailureForDisplay();
        ok = false;
    }
    if (preview) picture->releasePreviewPixStore(preview);
    // A picture opened for this call alone: closed, out of the cache, deleted.
    SRC_PICTURE::releaseSlotPicture(1, picture);
    if (takeFailureForDisplay()) ok = false;
    return ok;
}

std::string CInterface::recentSourcesPath() {
    std::string folder = theSession ? theSession->data_dir : std::string();
    // Without a data folder there is no file; an empty path tells the reader to answer "nothing
    // stored" and the writer to fail.
    if (folder.empty()) return {};
    if (folder.back() != '/') folder += '/';
    return folder + "RecentSources.rst";
}

bool CInterface::ReadRecentSrcThumbnails(std::int32_t* count, ByteArray* data) {
    if (count) *count = 0;
    const std::string path = recentSourcesPath();
    std::FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    // A file that does not exist yet is the normal first state, so this is a success and the data
    // output is left alone.
    if (!file) return true;
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[1024];
    std::size_t got = 0;
    do {
        got = std::fread(chunk, 1, sizeof chunk, file);
        // A block shorter than 1024 bytes means the end of the file or an error, and ferror tells
        // which. A file of exactly 2048 bytes needs a third read, which returns nothing and ends
        // the loop.
        bytes.insert(bytes.end(), chunk, chunk + got);
    } while (got == sizeof chunk);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return false;
    if (!bytes.empty()) {
        data->dims = {static_cast<std::uint32_t>(bytes.size())};
        data->bytes = std::move(bytes);
    }
    return true;
}

bool CInterface::WriteRecentSrcThumbnails(std::int32_t count, const ByteArg& data) {
    if (count <= 0 || !data.present) return false;
    const std::string path = recentSourcesPath();
    if (path.empty()) return false;
    // Written under a temporary name, then renamed over the file.
    const std::string temporary = path + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return false;
    bool ok = true;
    for (std::size_t at = 0; ok && at < data.bytes.size(); at += 1024) {
        // The last block is shorter: 2500 bytes go out as 1024, 1024 and 452.
        const std::size_t n = std::min<std::size_t>(1024, data.bytes.size() - at);
        ok = std::fwrite(data.bytes.data() + at, 1, n, file) == n;
    }
    // The calls stand before "&& ok" so that they run even after a failed write; the file must be
    // closed in every case. Buffered data can fail as late as this, so both results count.
    ok = std::fflush(file) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    // The rename comes after the data is fully written and closed. If anything failed, the
    // temporary file is removed and the former list stays as it was.
    if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(temporary.c_str());
    return ok;
}

bool CInterface::SaveDocumentAs(const std::string& picture, const std::string& path, std::int32_t option) {
    return SaveDocumentWithOptions(picture, path, option);
}

bool CInterface::SaveDocumentWithOptions(const std::string& name, const std::string& path, std::int32_t option) {
    PICTURE* picture = resolvePictureName(name.c_str());
    auto* document = dynamic_cast<app::document::CVitrelDoc*>(documentOf(picture));
    // The picture must be shown by an open document, because the saving is done by the document; a
    // picture that is merely in the cache is refused here.
    if (!document) return false;
    const std::size_t dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    // Upper case makes the comparison below ignore case. The cast to unsigned char is needed
    // because toupper is undefined for negative values, which bytes of non-ASCII names can be.
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The extension must match one of three exact words; any other, "JPEG" and no extension
    // included, falls to the last kind.
    const std::int16_t kind = ext == "GIF" ? 15 : ext == "JPG" ? 14 : ext == "BMP" ? 10 : 19;
    // The format's dialog prepared with the option, never shown.
    std::unique_ptr<::CSaveAsJpegDlg> jpeg;
    // The dialogs are owned here, as the request holds a bare pointer to one of them; they must
    // outlive the SaveDocument call.
    std::unique_ptr<::CSaveAsGifDlg> gif;
    app::document::ExportRequest request;
    request.path = path;
    request.has_options = true;
    if (kind == 14) {
        jpeg = std::make_unique<::CSaveAsJpegDlg>(1, nullptr, option);
        request.prepared_dialog = jpeg.get();
    } else if (kind == 15) {
        // The host colour as the dialog's colour (R, G, B, A); without
        // transparency the writer takes none of it.
        const auto c = static_cast<std::uint32_t>(host_bg_color_);
        // Unpacks the colour with red in the low byte, the layout SetHostBgColor stores, and adds
        // full opacity.
        const std::uint8_t rgba[4] = {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                                      static_cast<std::uint8_t>(c >> 16), 255};
        gif = std::make_unique<::CSaveAsGifDlg>(1, nullptr, option, 0, 0, rgba);
        request.prepared_dialog = gif.get();
    }
    const bool saved = document->SaveDocument(path, kind, TRUE, &request) == TRUE;
    // The failure is taken before the result is returned, so a document that reports success while
    // the engine failed still counts as not saved.
    if (takeFailureForDisplay()) return false;
    return saved;
}

bool CInterface::SaveDocumentAsAnimated(const std::string& name, const std::string& path, std::int32_t option,
                                        float rate, float pause) {
    app::frame::CMainFrame* frame = mainFrame();
    PICTURE* picture = resolvePictureName(name.c_str());
    if (!frame || !picture || !documentOf(picture)) return false;
    setAutomationMode(MODE_ANIMATED);
    app::animation::AnimExportParams params;
    // Rate and pause lose their fractions: 12.9 frames per second becomes 12.
    params.frame_rate = static_cast<std::int32_t>(rate);
    params.loop_pause = static_cast<std::int32_t>(pause);
    params.entire = 1;
    params.play_count = 0;
    params.path = path;
    // The options hold a bare pointer to one of these dialogs, so both live until the export has
    // run. Another extension leaves the dialog pointer as it was constructed.
    std::unique_ptr<::CSaveAsJpegDlg> jpeg;
    std::unique_ptr<::CSaveAsGifDlg> gif;
    const std::size_t dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (ext == "GIF") {
        gif = std::make_unique<::CSaveAsGifDlg>(1, nullptr, option);
        params.options.dialog = gif.get();
    } else if (ext == "JPG") {
        jpeg = std::make_unique<::CSaveAsJpegDlg>(1, nullptr, option);
        params.options.dialog = jpeg.get();
    }
    std::error_code error;
    // The time of an existing target is noted so that the end of the method can tell a new file
    // from the old one. For a missing file the lowest time stands in, which a written file will
    // not have.
    const auto before = std::filesystem::exists(path, error) ? std::filesystem::last_write_time(path, error)
                                                              : std::filesystem::file_time_type::min();
    bool ok = runWithSink([&] {
        PIX_STORE_LIST* frames = frame->GetAnimationFrames(false);
        if (!frames || frames->viewCount() == 0 || statusFailed()) return false;
        // The range is given by index, so 24 frames end at 23. It can be set no earlier than here,
        // because the frames are rendered inside the sink's scope.
        params.last_frame = static_cast<std::int32_t>(frames->viewCount()) - 1;
        frame->OnExportAnimationFile(&params);
        return !statusFailed();
    });
    if (takeFailureForDisplay()) ok = false;
    // Done after success and failure alike, once the export no longer needs the frames.
    frame->ClearAnimationFrames();
    // OnExportAnimationFile hands back no result here, so the file itself is the proof: it must
    // exist and carry another time than before.
    if (ok) ok = std::filesystem::exists(path, error) && std::filesystem::last_write_time(path, error) != before;
    return ok;
}

std::string CInterface::OpenPicture(const std::string& path) {
    // Stored even when the opening fails. UndoAnimLib opens this path again, and
    // CreatePictureFromPixels clears it, so a path that is present here was given after the last
    // import.
    lastPicturePath = path;
    if (!application()) return {};
    if (!application()->OpenDocumentFile(path)) return {};
    return pictureName(currentPicture());
}

bool CInterface::Initialize(std::int32_t mode) {
    // The low byte alone selects the client, so 0x0102 counts as 2. It is kept because Terminate
    // uses it to choose where the folders are written.
    client_kind_ = mode & 0xFF;
    const char* section = nullptr;
    if (client_kind_ == 2 || client_kind_ == 5) section = "BrakmorDlg";
    if (client_kind_ == 3 || client_kind_ == 6) section = "TessivoDlg";
    if (section) {
        lensLibDir = readProfile(section, "LensLibDir");
        animLibDir = readProfile(section, "AnimationLibDir");
        lensLibSubdir = readProfile(section, "LensLibSubdir");
        animLibSubdir = readProfile(section, "AnimLibSubdir");
    } else {
        // Other clients share the main folders with the session, and just the two subfolders come
        // from the profile. Terminate writes them back along the same lines.
        lensLibDir = theSession ? theSession->lens_lib_dir : std::string();
        animLibDir = theSession ? theSession->animation_lib_dir : std::string();
        lensLibSubdir = readProfile("GlimmoraDlg", "LensLibSubdir");
        animLibSubdir = readProfile("GlimmoraDlg", "AnimLibSubdir");
    }
    return true;
}

bool CInterface::Terminate() {
    // The background goes first, while the session that has it in slot 0 is still in use, and the
    // host colour is reset after it. The folders are written last and do not depend on either
    // step.
    ReleaseBackground();
    if (theSession) {
        theSession->setHostBgColor(nullptr);
        (void)takeFailureForDisplay();
    }
    const char* section = client_kind_ == 2 ? "BrakmorDlg" : client_kind_ == 3 ? "TessivoDlg" : nullptr;
    if (section) {
        writeProfile(section, "LensLibDir", lensLibDir);
        writeProfile(section, "AnimationLibDir", animLibDir);
        writeProfile(section, "LensLibSubdir", lensLibSubdir);
        writeProfile(section, "AnimLibSubdir", animLibSubdir);
    } else {
        if (theSession) {
            theSession->lens_lib_dir = lensLibDir;
            theSession->animation_lib_dir = animLibDir;
        }
        writeProfile("GlimmoraDlg", "LensLibSubdir", lensLibSubdir);
        writeProfile("GlimmoraDlg", "AnimLibSubdir", animLibSubdir);
    }
    return true;
}

// ----- Library methods

bool CInterface::FetchLensLibThumbnail(const std::string& path, std::int32_t* bytes_per_pixel, ByteArray* pixels,
                                       std::int32_t* width, std::int32_t* height) {
    VL_PATH file_path(path.c_str());
    OP_LIST_FILE file(&file_path);
    // The constructor can already have failed, so the file is opened only with a clean status. If
    // opening fails the method leaves without closing; from there on, both outcomes run through
    // the close below.
    if (!statusFailed()) file.openChecked(TRUE);
    if (takeFailureForDisplay()) return false;
    BBOX box;
    file.viewBBox(&box);
    bool ok = !statusFailed();
    if (ok) {
        // The box edges are inclusive: left 0 and right 99 make a width of 100.
        if (width) *width = box.right - box.left + 1;
        if (height) *height = box.bottom - box.top + 1;
    }
    // A null pointer is treated as 0, which means sizes only. A nonzero size therefore proves that
    // the pointer is set, and it can be written below without another test.
    const std::int32_t size = pixelSizeAsked(bytes_per_pixel ? *bytes_per_pixel : 0);
    if (ok && size) {
        PIX_STORE* store = nullptr;
        file.viewThumbNail(&store);
        ok = !statusFailed() && store && copyStorePixels(store, size, pixels);
        if (ok) *bytes_per_pixel = size;
    }
    if (statusFailed()) {
        (void)takeFailureForDisplay();
        ok = false;
    }
    file.close(TRUE);
    if (takeFailureForDisplay()) ok = false;
    return ok;
}

bool CInterface::FetchAnimLibThumbnail(const std::string& path, std::int32_t first, std::int32_t count,
                                       std::int32_t* bytes_per_pixel, ByteArray* frames, std::int32_t* width,
                                       std::int32_t* height) {
    VL_PATH file_path(path.c_str());
    ANIM_LIBRARY_FILE file(&file_path);
    // Pairs with the release at the end. The snapshots and their thumbnails are used through bare
    // pointers, so they are read while the library is held.
    if (!statusFailed()) file.acquire(TRUE);
    if (takeFailureForDisplay()) return false;
    bool ok = true;
    std::int32_t w = 0, h = 0;
    file.viewStoredSize(&w, &h);
    if (width) *width = static_cast<std::int16_t>(w);
    if (height) *height = static_cast<std::int16_t>(h);
    const std::int32_t size = pixelSizeAsked(bytes_per_pixel ? *bytes_per_pixel : 0);
    if (size && !statusFailed()) {
        std::vector<SNAPSHOT*> records;
        SNAPSHOT_LIST* list = nullptr;
        file.viewSnapshots(&list);
        if (list) {
            // The walk moves the list's cursor; pushing and popping it leaves the list as other
            // users had it. The members are gathered first so that they can be reached by index.
            list->pushCursor();
            PERS_OBJECT* member = nullptr;
            Boolean found = FALSE;
            for (list->viewFirst(&member, &found); found && !statusFailed(); list->viewNext(&member, &found))
                records.push_back(static_cast<SNAPSHOT*>(member));
            list->popCursor();
        }
        const std::int32_t n = static_cast<std::int32_t>(records.size());
        // A negative first: the middle key frame, as the host's thumbnails.
        if (first < 0) first = (n - 1) / 2;
        // The last snapshot is not offered as a frame, in agreement with AnimLibFrameCount. Of 6
        // snapshots a negative first starts at (6 - 1) / 2 = 2, which leaves 6 - 2 - 1 = 3 frames,
        // numbers 2, 3 and 4. Starting at 5 fails, as does a library with one snapshot or none.
        if (first > n - 2) ok = false;
        std::int32_t k = ok ? n - first - 1 : 0;
        // A count of 0 means as many as remain, a larger count is cut to what remains, and a
        // negative one gives no frames.
        if (count != 0 && count < k) k = std::max(count, 0);
        ByteArray slot;
        std::uint32_t rows = 0, row = 0;
        frames->bytes.clear();
        for (std::int32_t i = 0; ok && i < k; ++i) {
            auto* store = dynamic_cast<PIX_STORE*>(records[static_cast<std::size_t>(first + i)]->viewThumbnail());
            if (!store || !copyStorePixels(store, size, &slot)) {
                ok = false;
                break;
            }
            // The first frame fixes the size of every place in the block, which is allocated once
            // and filled with zeros. A smaller later frame leaves zeros around it and a larger one
            // is cut.
            if (i == 0) {
                rows = slot.dims[0];
                row = slot.dims[1];
                frames->bytes.assign(static_cast<std::size_t>(k) * rows * row, 0);
            }
            // Each key frame within the first one's size.
            std::uint8_t* to = frames->bytes.data() + static_cast<std::size_t>(i) * rows * row;
            const std::uint32_t r = std::min(rows, slot.dims[0]), b = std::min(row, slot.dims[1]);
            for (std::uint32_t y = 0; y < r; ++y)
                std::memcpy(to + static_cast<std::size_t>(y) * row, slot.bytes.data() + static_cast<std::size_t>(y) * slot.dims[1], b);
        }
        // Three dimensions this time: frames, rows and bytes per row.
        frames->dims = {static_cast<std::uint32_t>(k), rows, row};
        if (ok) *bytes_per_pixel = size;
    }
    if (statusFailed()) {
        (void)takeFailureForDisplay();
        ok = false;
    }
    file.release(TRUE);
    if (takeFailureForDisplay()) ok = false;
    return ok;
}

std::int32_t CInterface::AnimLibFrameCount(const std::string& path) {
    VL_PATH file_path(path.c_str());
    ANIM_LIBRARY_FILE file(&file_path);
    if (!statusFailed()) file.acquire(TRUE);
    if (takeFailureForDisplay()) return 0;
    std::int32_t n = 0;
    SNAPSHOT_LIST* list = nullptr;
    file.viewSnapshots(&list);
    if (list && !statusFailed()) n = static_cast<std::int32_t>(list->viewCount());
    // Taken before the release so that the library is let go with a clean status, and remembered
    // because release may succeed.
    const bool failed = takeFailureForDisplay();
    file.release(TRUE);
    if (takeFailureForDisplay() || failed) return 0;
    // One less than the snapshots held, and never below zero: 6 snapshots give 5 frames, an empty
    // library gives 0.
    return std::max(n - 1, 0);
}

namespace {
std::string lowerExtension(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos) return {};
    std::string ext = path.substr(dot + 1);
    // The cast matters for bytes of non-ASCII names, for which tolower is undefined when they are
    // negative.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}
bool lensLibraryPath(const std::string& path) {
    const std::string e = lowerExtension(path);
    return e == "opl" || e == "kmd";
}
bool animationLibraryPath(const std::string& path) {
    const std::string e = lowerExtension(path);
    return e == "pal" || e == "kmb";
}
}  // namespace

std::int32_t CInterface::GetLibTextInfo(const std::string& path, ByteArray* texts) {
    SEARCH_TEXT_OP* search = SEARCH_TEXT_OP::instance();
    if (!search) return 0;
    TEXTINFO_LIST* list = nullptr;
    VL_PATH file_path(path.c_str());
    if (lensLibraryPath(path)) search->findAllStrings(&file_path, &list);
    else if (animationLibraryPath(path)) search->findAllStringsFromAnimationFile(&file_path, nullptr, nullptr, &list);
    else return 0;
    // The search hands over the list, and taking ownership right after it means that the returns
    // below free it, including the one after a failure.
    std::unique_ptr<TEXTINFO_LIST> owned(list);
    if (takeFailureForDisplay() || !list) return 0;
    const std::int32_t n = static_cast<std::int32_t>(list->viewCount());
    texts->bytes.clear();
    for (std::int32_t i = 0; i < n; ++i) {
        const std::uint8_t* record = list->viewRecordAt(i);
        if (!record) break;
        // Records differ in length and are packed without gaps, so a reader has to step by the
        // size of each record to find the next one.
        const std::size_t size = TEXTINFO_LIST::recordSize(record);
        const std::size_t at = texts->bytes.size();
        texts->bytes.insert(texts->bytes.end(), record, record + size);
        // The face name and the text each end with a zero byte.
        texts->bytes[at + 67] = 0;
        texts->bytes[at + size - 4] = 0;
    }
    texts->dims = {static_cast<std::uint32_t>(texts->bytes.size())};
    (void)takeFailureForDisplay();
    return n;
}

// Applies a still library to the picture. The library's placement is corrected by its box, and
// text and source records are handed on just when the host changed them. After the picture is
// opened, each way out closes it again.
bool CInterface::ApplyLensLib(const std::string& name, const std::string& path, const ByteArg& placement,
                              const ByteArg& texts, const ByteArg& sources, const ByteArg& rectangle_in,
                              ByteArray* rectangle) {
    PICTURE* picture = resolvePictureName(name.c_str());
    if (!picture) return false;
    picture->open(FALSE, FALSE);
    if (takeFailureForDisplay()) return false;
    VL_PATH file_path(path.c_str());
    OP_LIST_FILE file(&file_path);
    if (!statusFailed()) file.openChecked(TRUE);
    if (takeFailureForDisplay()) {
        picture->close(FALSE);
        (void)takeFailureForDisplay();
        return false;
    }
    std::vector<std::uint8_t> record = placementRecord(placement);
    BBOX box;
    file.viewBBox(&box);
    // The record is shifted by the library's own box before it is turned into a placement; after
    // fromBytes the change would not reach the import.
    adjustPlacementToBox(&record, box.left, box.top);
    OP_LIST_PLACEMENT where = OP_LIST_PLACEMENT::fromBytes(record.data());
    std::vector<std::uint8_t> text_bytes;
    std::uint32_t text_count = 0;
    if (texts.present) {
        bool changed = false;
        std::size_t used = 0;
        const std::uint32_t n = countTextRecords(texts.bytes, &changed, &used);
        // Unchanged texts are withheld, so the import gets a count of 0 and a null pointer. When
        // they are passed on, the bytes are cut to the part that holds counted records.
        if (changed) {
            text_count = n;
            text_bytes.assign(texts.bytes.begin(), texts.bytes.begin() + static_cast<std::ptrdiff_t>(used));
        }
    }
    std::vector<std::uint8_t> source_bytes;
    std::uint32_t source_count = 0;
    if (sources.present) {
        bool changed = false;
        const std::uint32_t n = countSourceRecords(sources.bytes, &changed);
        if (changed) {
            source_count = n;
            source_bytes.assign(sources.bytes.begin(), sources.bytes.begin() + n * RECORD_SOURCE_SIZE);
        }
    }
    // Still mode when every graphic of the library is a still one (flag
    // bit 2).
    GRAPHIC_LIST* graphics = nullptr;
    file.viewGraphicList(&graphics);
    // Becomes false for a missing list, for a graphic without the flag, and below for a list with
    // no members, so that an empty library does not count as still.
    bool all_still = graphics != nullptr;
    if (graphics && !statusFailed()) {
        graphics->pushCursor();
        GRAPHIC* graphic = nullptr;
        Boolean found = FALSE;
        bool any = false;
        for (graphics->viewFirst(&graphic, &found); found && !statusFailed(); graphics->viewNext(&graphic, &found)) {
            any = true;
            if (!(graphic->viewFlags() & 4u)) all_still = false;
        }
        graphics->popCursor();
        if (!any) all_still = false;
    }
    // Set before the import and used later: after an all-still library, ExportImage writes a PNG
    // file instead of filling the clipboard.
    setAutomationMode(all_still ? MODE_STILL : MODE_NORMAL);
    FLOAT_BBOX made{};
    if (!statusFailed())
        picture->importOpListFile(&file, &where, text_count, text_count ? text_bytes.data() : nullptr,
                                  text_bytes.size(), source_count, source_count ? source_bytes.data() : nullptr,
                                  source_bytes.size(), rectangle_in.present ? TRUE : FALSE, &made);
    bool ok = !takeFailureForDisplay();
    if (ok && rectangle_in.present && rectangle) {
        // Four 32-bit integers in the order left, top, right, bottom. The fractions are cut off,
        // so 10.7 becomes 10.
        rectangle->bytes.assign(16, 0);
        const std::int32_t values[4] = {static_cast<std::int32_t>(made.left), static_cast<std::int32_t>(made.top),
                                        static_cast<std::int32_t>(made.right),
                                        static_cast<std::int32_t>(made.bottom)};
        std::memcpy(rectangle->bytes.data(), values, 16);
        rectangle->dims = {16};
    }
    if (ok) {
        if (app::frame::CMainFrame* frame = mainFrame()) frame->setAnimationLibraryMode(false);
    }
    // The library closes before the picture. A failure in closing still turns the answer to false,
    // although the effect has been applied by then.
    file.close(TRUE);
    picture->close(FALSE);
    if (takeFailureForDisplay()) ok = false;
    return ok;
}

// Imports an animation library into the picture, zoomed out and in fast mode when the picture is
// large, then passes the in-between counts to the keyframe panel. Unlike ApplyLensLib it hands on
// the text and source records whether or not they were changed.
bool CInterface::ApplyAnimLib(const std::string& name, const std::string& path, const ByteArg& placement,
                              const ByteArg& texts, const ByteArg& sources, const ByteArg& counts,
                              const std::string& first, const std::string& last) {
    PICTURE* picture = resolvePictureName(name.c_str());
    if (!picture) return false;
    picture->open(FALSE, FALSE);
    if (takeFailureForDisplay()) return false;
    std::vector<std::uint8_t> record = placementRecord(placement);
    OP_LIST_PLACEMENT where = OP_LIST_PLACEMENT::fromBytes(record.data());
    std::vector<std::uint8_t> text_bytes;
    std::uint32_t text_count = 0;
    if (texts.present) {
        std::size_t used = 0;
        text_count = countTextRecords(texts.bytes, nullptr, &used);
        text_bytes.assign(texts.bytes.begin(), texts.bytes.begin() + static_cast<std::ptrdiff_t>(used));
    }
    std::vector<std::uint8_t> source_bytes;
    std::uint32_t source_count = 0;
    if (sources.present) {
        // Whole records only: the division drops an incomplete one at the end, and the copy is cut
        // to match.
        source_count = static_cast<std::uint32_t>(sources.bytes.size() / RECORD_SOURCE_SIZE);
        source_bytes.assign(sources.bytes.begin(), sources.bytes.begin() + source_count * RECORD_SOURCE_SIZE);
    }
    VL_PATH library(path.c_str());
    // The two names work as a pair; if one is missing, neither is passed.
    const bool names = !first.empty() && !last.empty();
    // A large picture is imported zoomed out, one level per full 128 pixels
    // of its longer side, in fast mode, as the host's import does.
    BRED* bred = nullptr;
    theSession->viewCurrentBred(&bred);
    // The zoom is touched only when the current canvas shows this very picture. Otherwise there is
    // no canvas to change and the import runs at full size.
    Q418_CANVAS* canvas = bred && bred->viewPicture() == picture ? bred->viewCanvas() : nullptr;
    const std::int32_t level = canvas ? canvas->viewZoomLevel() : 0;
    BBOX box;
    picture->viewBBox(&box);
    // A picture of 1000 by 600 gives 1000 / 128 = 7, so the zoom is set to -7. A longer side under
    // 128 gives 0 and no change, and a canvas already at -7 makes the sum below zero, so it is
    // left as it is.
    const std::int32_t reduction = canvas && !box.isEmpty() ? std::max(box.viewWidth(), box.viewHeight()) / 128 : 0;
    const bool zoomed = reduction >= 1 && reduction + level != 0;
    if (zoomed) {
        canvas->setZoom(-reduction);
        if (!statusFailed()) picture->enterFastMode();
    }
    if (!statusFailed())
        picture->importAnimationFile(&library, placement.present ? &where : nullptr, names ? first.c_str() : nullptr,
                                     names ? last.c_str() : nullptr, text_count,
                                     text_count ? text_bytes.data() : nullptr, text_bytes.size(), source_count,
                                     source_count ? source_bytes.data() : nullptr, source_bytes.size(), TRUE);
    if (zoomed) {
        // Back at full resolution on every path: the layers changed in fast
        // mode replayed once, the zoom and the updates restored; a failure
        // so far stays for the error rule.
        if (!statusFailed()) picture->leaveFastMode();
        // The restoring has its own scope, so that failures in it are handled there and the
        // import's failure remains for the check after it. An error is cleared between the steps
        // because each must be tried even if the one before it failed: otherwise the canvas could
        // stay zoomed out or the picture's updates stay suspended.
        [&] {
            ENGINE_ROUTINE;
            if (statusFailed()) openLevel();
            if (picture->isFastMode()) picture->leaveFastMode();
            if (statusFailed()) clearError();
            canvas->setZoom(level);
            if (statusFailed()) clearError();
            picture->setUpdatesSuspended(FALSE);
        }();
    }
    bool ok = !takeFailureForDisplay();
    if (ok) {
        if (app::frame::CMainFrame* frame = mainFrame()) frame->setAnimationLibraryMode(true);
        if (counts.present && counts.bytes.size() >= 4) {
            // Four bytes to a count, with a remainder ignored: 10 bytes give 2 counts. They are
            // copied with memcpy because a byte buffer need not be aligned for integers.
            std::vector<std::int32_t> values(counts.bytes.size() / 4);
            std::memcpy(values.data(), counts.bytes.data(), values.size() * 4);
            setInBetweenCounts(values.data(), static_cast<std::int32_t>(values.size()));
        }
        picture->revertToCurrent(TRUE);
        if (takeFailureForDisplay()) ok = false;
    }
    picture->close(FALSE);
    if (takeFailureForDisplay()) ok = false;
    return ok;
}

bool CInterface::UndoLensLib(const std::string& name, bool all) {
    PICTURE* picture = resolvePictureName(name.c_str());
    if (!picture) return false;
    if (all) {
        picture->undoAll();
    } else {
        Boolean done = FALSE;
        // Whether anything was undone is not passed on: with nothing to undo the answer is still
        // true, as long as the engine reports no failure.
        picture->undo(&done);
    }
    return !takeFailureForDisplay();
}

// Returns to the imported image by closing the document and building a new one from the kept
// pixels, where UndoLensLib steps back inside the same picture. PICTURE pointers held from before
// are of no use afterwards, and the name is updated to that of the new picture.
bool CInterface::UndoAllLensLib(std::string* name) {
    PICTURE* picture = resolvePictureName(name ? name->c_str() : "");
    if (!picture) return false;
    // Nothing is closed that cannot be made again.
    if (!hasImportedImage()) return false;
    if (!CloseDoc(pictureName(picture))) return false;
    if (!RecreateImportedPicture()) return false;
    if (name) *name = pictureName(currentPicture());
    return true;
}

bool CInterface::UndoAnimLib(std::string* name) {
    PICTURE* picture = resolvePictureName(name ? name->c_str() : "");
    if (!picture) return false;
    if (lastPicturePath.empty() && !hasImportedImage()) return false;
    if (!CloseDoc(pictureName(picture))) return false;
    // A path takes precedence over kept pixels. An import clears the path, so if one is set, the
    // file was opened after the import and is the right starting point.
    if (!lastPicturePath.empty()) {
        if (application()) application()->OpenPictureFile(lastPicturePath, FALSE);
        if (takeFailureForDisplay()) return false;
    } else if (!RecreateImportedPicture()) {
        return false;
    }
    if (name) *name = pictureName(currentPicture());
    return true;
}

bool CInterface::RedoLensLib(const std::string& name) {
    PICTURE* picture = resolvePictureName(name.c_str());
    // Tested beforehand so that an empty redo history is a quiet false and not an engine failure
    // to be shown.
    if (!picture || !picture->viewStore() || !picture->viewStore()->canRedo()) return false;
    Boolean done = FALSE;
    picture->redo(&done);
    if (takeFailureForDisplay()) return false;
    return done != FALSE;
}

// The effect is already in the picture, so nothing is changed here; the answer merely says whether
// the name leads to a picture.
bool CInterface::KeepAppliedEffect(const std::string& name) { return resolvePictureName(name.c_str()) != nullptr; }

bool CInterface::FlattenAll(const std::string& name) {
    PICTURE* picture = resolvePictureName(name.c_str());
    if (!picture) return false;
    picture->flatten();
    return !takeFailureForDisplay();
}

bool CInterface::GetAnimLibInterFrameNumArray(const std::string& path, ByteArray* counts, bool* has_array) {
    *has_array = false;
    VL_PATH file_path(path.c_str());
    ANIM_LIBRARY_FILE file(&file_path);
    if (!statusFailed()) file.acquire(TRUE);
    if (takeFailureForDisplay()) return false;
    std::int32_t* numbers = nullptr;
    std::int32_t n = 0;
    file.viewInterFrameNumArray(&numbers, &n);
    bool ok = !takeFailureForDisplay();
    if (ok && numbers && n > 0) {
        // The one dimension is in bytes: 3 counts give 12. A library without counts answers true
        // with has_array false.
        counts->dims = {static_cast<std::uint32_t>(n) * 4};
        counts->bytes.resize(static_cast<std::size_t>(n) * 4);
        std::memcpy(counts->bytes.data(), numbers, counts->bytes.size());
        *has_array = true;
    }
    // The array was allocated for the caller, so it is freed here on success and failure; deleting
    // null does nothing.
    delete[] numbers;
    file.release(TRUE);
    if (takeFailureForDisplay()) ok = false;
    return ok;
}

bool CInterface::SetInterFrameNums(const std::string& name, const ByteArg& counts) {
    // The name is checked but does not choose the target: setInBetweenCounts works on the keyframe
    // picture and the panel.
    if (!resolvePictureName(name.c_str()) || !counts.present) return false;
    std::vector<std::int32_t> values(counts.bytes.size() / 4);
    if (!values.empty()) std::memcpy(values.data(), counts.bytes.data(), values.size() * 4);
    setInBetweenCounts(values.data(), static_cast<std::int32_t>(values.size()));
    return !takeFailureForDisplay();
}

// ----- Pictures, images, rendering

bool CInterface::FetchImageThumbnail(std::int32_t max_width, std::int32_t max_height, std::int32_t* bytes_per_pixel,
                                     ByteArray* pixels) {
    PICTURE* picture = currentPicture();
    // Without a picture the call succeeds and leaves the pixel output as it was.
    if (!picture) return true;
    std::int32_t w0 = 0, h0 = 0;
    picture->viewRefSize(&w0, &h0);
    PIX_STORE* store = picture->viewCurrentStore();
    if (takeFailureForDisplay() || !store) return false;
    // An empty reference size has no scale.
    if (w0 <= 0 || h0 <= 0) return false;
    // The tighter side decides. For 800 by 600 in 200 by 200, 120000 is less than 160000, so the
    // scale is 200 / 800 = 0.25 and the result is 200 by 150. There is no upper limit, so small
    // pictures grow to fit.
    const double x = static_cast<double>(h0) * max_width < static_cast<double>(w0) * max_height
                         ? static_cast<double>(max_width) / w0
                         : static_cast<double>(max_height) / h0;
    PIX_STORE* source = store;
    SCRATCH_MANAGER* manager = nullptr;
    PIX_STORE* scratch = nullptr;
    bool ok = true;
    // At exactly 1 the picture's own store is read and no scratch store is made. The source
    // pointer then refers to the picture's store, which must not be deleted; the clean-up below
    // goes by the scratch pointer alone.
    if (x != 1.0) {
        theSession->viewScratchManager(&manager);
        if (manager) manager->viewSimpleStore(&scratch);
        if (scratch && !statusFailed()) {
            store->scale(static_cast<float>(x), static_cast<float>(x), scratch, 0, nullptr);
            if (!statusFailed()) scratch->open(FALSE);
            source = scratch;
        }
        if (statusFailed() || !scratch) ok = false;
    }
    const std::int32_t size = bytes_per_pixel && *bytes_per_pixel == 4 ? 4 : 3;
    if (ok) ok = copyStorePixels(source, size, pixels);
    if (ok && bytes_per_pixel) *bytes_per_pixel = size;
    if (takeFailureForDisplay()) ok = false;
    // Runs after a failed scaling too. The status is clean by now, and errors from these closing
    // steps are cleared so that they do not change the result.
    if (scratch) {
        openLevel();
        scratch->close(FALSE);
        scratch->removeData();
        manager->removeSimpleStore(scratch);
        clearError();
        delete scratch;
    }
    return ok;
}

bool CInterface::CreatePictureFromPixels(std::vector<std::uint8_t> pixels, std::int32_t bytes_per_pixel,
                                         std::int32_t width, std::int32_t height, std::int32_t import_flag) {
    // Drops the former pixels and also the last opened path, so that UndoAnimLib will go back to
    // this import and not to an older file.
    FreeImportedImage();
    if (!application() || width <= 0 || height <= 0) return false;
    imported_ = std::move(pixels);
    imported_bpp_ = bytes_per_pixel;
    imported_width_ = width;
    imported_height_ = height;
    imported_flag_ = import_flag;
    if (!RecreateImportedPicture()) {
        // Pixels that made no picture are dropped, so that a later undo does not close a document
        // in the hope of rebuilding it from them.
        imported_.clear();
        return false;
    }
    return true;
}

bool CInterface::RecreateImportedPicture() {
    if (imported_.empty() || !application()) return false;
    // Noted so that success can be judged by the outcome: a new current picture must have
    // appeared. An unchanged pointer means the document was not made, even when no failure is
    // pending.
    PICTURE* before = currentPicture();
    IMPORT_IMG_RASTER_FILE reader(reinterpret_cast<char*>(imported_.data()), imported_bpp_, imported_width_,
                                  imported_height_, imported_flag_ ? TRUE : FALSE);
    // The reader is a local object that the new document finds through this global pointer. It is
    // withdrawn straight after the call, before the reader goes out of scope.
    app::document::setPendingImport(&reader);
    application()->NewImportImageDocument();
    app::document::setPendingImport(nullptr);
    const bool failed = takeFailureForDisplay();
    PICTURE* now = currentPicture();
    return !failed && now && now != before;
}

void CInterface::FreeImportedImage() {
    imported_.clear();
    // clear alone keeps the memory; this asks for it to be given back, which matters for large
    // images.
    imported_.shrink_to_fit();
    lastPicturePath.clear();
}

// Makes a picture from the part of the slide image that SetupBackground noted, and fails when it
// has not been called. The image is read afresh, so its content at this moment counts.
bool CInterface::ImportImage(std::string* name) {
    image_io::Image image;
    if (slideImagePath.empty() || !image_io::loadPage(slideImagePath, 0, &image).ok()) return false;
    // The rectangle clipped to the image.
    const std::int64_t x0 = std::max<std::int64_t>(slideRect[0], 0), y0 = std::max<std::int64_t>(slideRect[1], 0);
    // Widened to 64 bits before adding. A rectangle at 50, 40 of 200 by 100 on an image of 200 by
    // 100 ends at 200 and 100, which leaves 150 by 60. A negative size does not mean the whole
    // image here, as it does in readArgb; it is refused.
    const std::int64_t x1 = std::min<std::int64_t>(static_cast<std::int64_t>(slideRect[0]) + slideRect[2], image.width);
    const std::int64_t y1 = std::min<std::int64_t>(static_cast<std::int64_t>(slideRect[1]) + slideRect[3], image.height);
    if (x1 <= x0 || y1 <= y0) return false;
    const std::int32_t w = static_cast<std::int32_t>(x1 - x0), h = static_cast<std::int32_t>(y1 - y0);
    std::vector<std::uint8_t> argb(static_cast<std::size_t>(w) * h * 4);
    for (std::int32_t y = 0; y < h; ++y) {
        const std::uint8_t* from = image.row(static_cast<std::uint32_t>(y0 + y)) + x0 * 4;
        std::uint8_t* to = argb.data() + static_cast<std::size_t>(y) * w * 4;
        for (std::int32_t x = 0; x < w; ++x, from += 4, to += 4) {
            to[0] = 255;
            to[1] = from[0];
            to[2] = from[1];
            to[3] = from[2];
        }
    }
    if (!CreatePictureFromPixels(std::move(argb), 4, w, h, 0)) return false;
    if (name) {
        PICTURE* current = currentPicture();
        if (!current) return false;
        *name = pictureName(current);
    }
    return true;
}

bool CInterface::ExportImage(const std::string& name, std::string* path) {
    PICTURE* picture = resolvePictureName(name.c_str());
    if (!picture) return false;
    // In still mode the result is false even when the PNG has been written; a filled path is what
    // tells the host about the file. In the other modes the picture goes to the clipboard and the
    // result reports it.
    if (automationMode() == MODE_STILL) {
        const std::string folder = temporaryFolder();
        if (folder.empty()) return false;
        const std::string target = folder + (folder.back() == '/' ? "" : "/") + "QVX_STILL.png";
        picture->open(FALSE, FALSE);
        PIX_STORE* store = picture->viewCurrentStore();
        std::int32_t w = 0, h = 0;
        picture->viewRefSize(&w, &h);
        // Remembers whether opening worked, since a picture that failed to open must not be closed
        // below.
        const bool opened = !statusFailed();
        if (opened && store && w > 0 && h > 0) {
            // The still is the picture's area cleared: black at opacity 0
            // (the picture's stores keep no alpha, so the picture itself
            // stays as it is).
            image_io::Image image;
            image.width = static_cast<std::uint32_t>(w);
            image.height = static_cast<std::uint32_t>(h);
            image.rgba.assign(static_cast<std::size_t>(w) * h * 4, 0);
            if (!statusFailed() && image_io::savePng(target, image).ok() && path) *path = target;
        }
        if (opened) picture->close(FALSE);
        (void)takeFailureForDisplay();
        return false;
    }
    picture->open(FALSE, FALSE);
    if (takeFailureForDisplay()) return false;
    BBOX box;
    if (PIX_STORE* store = picture->viewCurrentStore()) store->viewBBox(&box);
    app::shell::PutPictureOnClipboard(picture, box);
    // Read before the close and kept apart, so that a failed copy counts even if the status looks
    // different after closing.
    const bool failed = statusFailed();
    picture->close(FALSE);
    return !takeFailureForDisplay() && !failed;
}

bool CInterface::CloseDoc(const std::string& name) {
    if (!application() || !application()->documentManager()) return false;
    platform::ui::Document* document = nullptr;
    // Names are compared exactly. An empty name means the document of the current picture, and one
    // that matches no open document gives false.
    if (!name.empty()) {
        for (const auto& d : application()->documentManager()->documents()) {
            auto* doc = dynamic_cast<app::document::CVitrelDoc*>(d.get());
            if (doc && doc->viewPicture() && pictureName(doc->viewPicture()) == name) {
                document = doc;
                break;
            }
        }
    } else {
        document = documentOf(currentPicture());
    }
    if (!document) return false;
    // The document and perhaps its picture are gone after this line, so callers read the name they
    // need beforehand.
    closeDocument(document);
    return !takeFailureForDisplay();
}

bool CInterface::GetDocSize(const std::string& name, std::int32_t* width, std::int32_t* height) {
    PICTURE* picture = resolvePictureName(name.c_str());
    if (!picture) return false;
    std::int32_t w = 0, h = 0;
    picture->viewRefSize(&w, &h);
    if (takeFailureForDisplay()) return false;
    if (width) *width = w;
    if (height) *height = h;
    return true;
}

// Runs the work with this object receiving the main frame's rendered frames. The sink captures
// this object, so it is removed before returning. It is set to null and not to a former value, so
// calls must not be nested: the inner one would end the outer one's frames.
bool CInterface::runWithSink(const std::function<bool()>& work) {
    app::frame::CMainFrame* frame = mainFrame();
    if (!frame) return false;
    frame->setFrameSink([this](PIX_STORE* store) { SendFrameToSink(store); });
    const bool ok = work();
    frame->setFrameSink(nullptr);
    return ok;
}

bool CInterface::PreviewAnim(const std::string&, std::int32_t width, std::int32_t height) {
    app::frame::CMainFrame* frame = mainFrame();
    if (!frame || width < 1 || height < 1) {
        // A size below 1 ends any sink still set and starts nothing.
        if (frame) frame->setFrameSink(nullptr);
        return false;
    }
    return runWithSink([&] {
        frame->OnPreviewAnimation(width, height);
        return !takeFailureForDisplay();
    });
}

bool CInterface::EndProgressDisplay() {
    if (!theSession || !theSession->viewProgressBar()) return false;
    // Another kind of progress service gives null here and is left alone. For ours just the
    // callback is removed; the progress bar stays.
    auto* service = dynamic_cast<CProgressService*>(theSession->viewProgressBar()->viewService());
    if (!service) return false;
    service->SetCallback(nullptr);
    return true;
}

bool CInterface::RenderAnim(const std::string& name) {
    PICTURE* picture = currentPicture();
    app::frame::CMainFrame* frame = mainFrame();
    // The picture must be the current one, and its name must equal the given one exactly; an empty
    // name does not stand for the current picture here.
    if (!picture || !frame || pictureName(picture) != name) return false;
    // Paired with progressEnd below. Nothing returns in between, so the display is ended after a
    // failed rendering as well.
    theSession->progressBegin();
    theSession->progressReport(1.0f);
    const bool ok = runWithSink([&] {
        // Getting the frames is what renders them, and they reach the host through the sink on the
        // way. The list itself is just tested, and the main frame is then told to drop it.
        PIX_STORE_LIST* frames = frame->GetAnimationFrames(false);
        return frames != nullptr && !statusFailed();
    });
    (void)platform::ui::sendMessage(frame, CLEAR_ANIMATION_FRAMES);
    theSession->progressEnd();
    // The failure check stands first so that it runs even when rendering has already failed; in
    // the other order a pending failure would be left behind.
    return !takeFailureForDisplay() && ok;
}

bool CInterface::ExportAviFile(const std::string& path, const ByteArg& options, float fps, float hold) {
    PICTURE* picture = currentPicture();
    app::frame::CMainFrame* frame = mainFrame();
    if (!picture || !frame || !options.present) return false;
    std::int32_t w = 0, h = 0;
    picture->viewRefSize(&w, &h);
    if (w <= 0 || h <= 0) return false;
    std::uint8_t record[COMPVARS_SIZE] = {};
    // A short record is filled up with zeros and a long one is cut, so readCompVars reads a full
    // record in both cases.
    std::memcpy(record, options.bytes.data(), std::min(options.bytes.size(), COMPVARS_SIZE));
    COMPVARS vars;
    readCompVars(record, &vars);
    // Needed before the rendering: SendFrameToSink writes to the AVI writer in this mode alone.
    setAutomationMode(MODE_AVI);
    if (!avi_writer_) avi_writer_ = std::make_unique<CAviWriter>();
    std::error_code error;
    const bool existed = std::filesystem::exists(path, error);
    if (!avi_writer_->Open(path.c_str(), &vars, w, h, fps, hold, existed ? TRUE : FALSE)) return false;
    // The sink compares each frame with this size, so it is set before the first frame can arrive.
    // The failure flag is reset too, or a former export would block this one.
    avi_width_ = w;
    avi_height_ = h;
    avi_failed_ = false;
    // The frames are written during this call, through SendFrameToSink. A frame that cannot be
    // written sets the flag instead of stopping the rendering, so both results are checked
    // afterwards.
    const bool rendered = runWithSink([&] { return frame->RenderAnimation(false, false) && !statusFailed(); });
    (void)takeFailureForDisplay();
    bool ok = rendered && !avi_failed_;
    if (ok) {
        // The file is completed only when no frame was refused; a failing Close counts as a failed
        // export.
        ok = avi_writer_->Close() == TRUE;
    }
    if (!ok) {
        // The writer's temporary file goes; the target stays as it was.
        avi_writer_.reset();
    }
    return ok;
}

bool CInterface::CancelAVIFile() {
    // Tells the main frame to drop its frames. The writer is not touched, and the answer is true
    // even without a main frame.
    if (app::frame::CMainFrame* frame = mainFrame()) (void)platform::ui::sendMessage(frame, CLEAR_ANIMATION_FRAMES);
    return true;
}

// Receives one rendered frame, writes it to the AVI file when an export is running, and hands it
// to the host's callback if one is set. The store still belongs to the sender; it is merely opened
// and closed here.
void CInterface::SendFrameToSink(PIX_STORE* frame) {
    if (!frame) return;
    ENGINE_ROUTINE;
    ByteArray pixels;
    frame->open(TRUE);
    const bool ok = !statusFailed() && copyStorePixels(frame, 4, &pixels);
    if (ok && automationMode() == MODE_AVI && avi_writer_ && avi_writer_->isOpen() && !avi_failed_) {
        // AVI export: the frame written to the object's writer, rows of the
        // width given at Open (B, G, R, A, as the writer takes them).
        const std::size_t row = static_cast<std::size_t>(avi_width_) * 4;
        // Four-byte pixels need no row padding, so the row length must be exactly the width times
        // 4. A frame of another size is refused, because the writer takes a bare pointer and has
        // to trust the size given at Open. After the first refusal no more frames are written,
        // though the host still receives them.
        if (pixels.dims.size() != 2 || pixels.dims[1] != row ||
            pixels.dims[0] != static_cast<std::uint32_t>(avi_height_) || !avi_writer_->WriteFrame(pixels.bytes.data()))
            avi_failed_ = true;
    }
    if (ok && frame_sink_) frame_sink_(4, pixels);
    frame->close(TRUE);
    // A failure is printed and cleared here, so that one bad frame does not leave an error pending
    // in the rendering code that called the sink.
    if (statusFailed()) {
        std::fprintf(stderr, "ImageSink callback failed!\n");
        clearError();
    }
}

}  // namespace app::automation
