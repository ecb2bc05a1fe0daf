// The Save As GIF and Save As JPEG dialogs and their previews.
#include "app/dialogs/save_as_image_dlgs.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "app/controls/color_swatches.h"
#include "app/controls/palette_preview.h"
#include "app/controls/pix_store_static.h"
#include "app/controls/spin_unit.h"
#include "app/shell/message_services.h"
#include "engine/formats/jpeg_compressor.h"
#include "engine/formats/library/cfile_io.h"
#include "engine/formats/library/export_pixels.h"
#include "engine/formats/raster/gif_raster_file.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/scratch_manager.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/palette.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/pix_store_list.h"
#include "platform/ui/resources.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::ID_CANCEL;
using platform::ui::ID_OK;

// The CSaveAsGifDlg constructor registers these with addStrings, so loadString can find them by id
// later. SizeText replaces the "%1" in the second one with the number.
constexpr platform::ui::StringEntry IMAGE_DLG_STRINGS[] = {
    {CSaveAsGifDlg::STR_TRANSPARENCY_COLOR, "\nTransparency\nColor"},
    {CSaveAsGifDlg::STR_SIZE_ABOUT, "Size: about \"%1\" KBs"},
};
// Kept apart from the string table because it serves twice: as the label's first text in the
// template and, in initDialog, as the label when only the selection is saved.
constexpr const char* WEB_BACKGROUND_LABEL = "Web Page \nBackground\nColor";

// The template is a function-local static: built on the first call, and the reference stays valid
// for the rest of the run. The Frame entries only reserve a place; initDialog and buildPreview
// attach the previews, spins and swatch to them by id. Entries with id -1 are never looked up by
// this code.
const DialogTemplate& gifTemplate() {
    using D = CSaveAsGifDlg;
    static const DialogTemplate t{
        D::TEMPLATE_ID,
        "Save As GIF",
        300,
        190,
        {
            {-1, ControlKind::Text, "Original:", {7, 4, 100, 9}, 0},
            {D::ID_ORIGINAL, ControlKind::Frame, "", {7, 14, 140, 100}, platform::ui::Sunken},
            {-1, ControlKind::Text, "Preview:", {153, 4, 100, 9}, 0},
            {D::ID_REDUCED, ControlKind::Frame, "", {153, 14, 140, 100}, platform::ui::Sunken},
            {D::ID_SIZE, ControlKind::Text, "", {153, 117, 140, 9}, 0},
            {-1, ControlKind::Text, "&Colors:", {7, 122, 30, 9}, 0},
            {D::ID_COLORS, ControlKind::Edit, "", {40, 120, 30, 12}, 0},
            {D::ID_COLORS_SPIN, ControlKind::Frame, "", {70, 120, 9, 12}, 0},
            {-1, ControlKind::GroupBox, "Interlacing:", {7, 136, 70, 24}, 0},
            {D::ID_INTERLACED, ControlKind::CheckBox, "E&nabled", {13, 146, 60, 10}, 0},
            {-1, ControlKind::GroupBox, "Transparency:", {82, 136, 70, 24}, 0},
            {D::ID_TRANSPARENCY, ControlKind::CheckBox, "&Enabled", {88, 146, 60, 10}, 0},
            {D::ID_SWATCH, ControlKind::Frame, "", {157, 138, 20, 20}, platform::ui::Sunken},
            {D::ID_SWATCH_LABEL, ControlKind::Text, WEB_BACKGROUND_LABEL, {180, 134, 60, 28}, 0},
            {-1, ControlKind::Text, "&Frame", {7, 168, 30, 9}, 0},
            {D::ID_FRAME, ControlKind::Edit, "1", {40, 166, 30, 12}, 0},
            {D::ID_FRAME_SPIN, ControlKind::Frame, "", {70, 166, 9, 12}, 0},
            {ID_OK, ControlKind::PushButton, "OK", {130, 170, 50, 14}, platform::ui::Default},
            {ID_CANCEL, ControlKind::PushButton, "Cancel", {186, 170, 50, 14}, 0},
            {ID_OPTION_APPLY, ControlKind::PushButton, "&Apply", {242, 170, 50, 14}, 0},
        },
    };
    return t;
}

// Built once like gifTemplate(). The two picture frames and the frame spin are places that
// buildPreview and initDialog fill by id.
const DialogTemplate& jpegTemplate() {
    using D = CSaveAsJpegDlg;
    static const DialogTemplate t{
        D::TEMPLATE_ID,
        "Save As JPEG",
        300,
        170,
        {
            {-1, ControlKind::Text, "Original:", {7, 4, 100, 9}, 0},
            {D::ID_ORIGINAL, ControlKind::Frame, "", {7, 14, 140, 100}, platform::ui::Sunken},
            {-1, ControlKind::Text, "Compression Preview:", {153, 4, 100, 9}, 0},
            {D::ID_COMPRESSED, ControlKind::Frame, "", {153, 14, 140, 100}, platform::ui::Sunken},
            {-1, ControlKind::GroupBox, "JPEG Image Quality:", {7, 118, 200, 26}, 0},
            {D::ID_LOW, ControlKind::RadioButton, "&Low", {13, 129, 40, 10}, 0},
            {D::ID_MEDIUM, ControlKind::RadioButton, "&Medium", {57, 129, 45, 10}, 0},
            {D::ID_HIGH, ControlKind::RadioButton, "&High", {106, 129, 40, 10}, 0},
            {D::ID_BEST, ControlKind::RadioButton, "&Best", {150, 129, 40, 10}, 0},
            {-1, ControlKind::Text, "Frame", {214, 122, 30, 9}, 0},
            {D::ID_FRAME, ControlKind::Edit, "1", {246, 120, 30, 12}, 0},
            {D::ID_FRAME_SPIN, ControlKind::Frame, "", {276, 120, 9, 12}, 0},
            {ID_OK, ControlKind::PushButton, "OK", {130, 150, 50, 14}, platform::ui::Default},
            {ID_CANCEL, ControlKind::PushButton, "Cancel", {186, 150, 50, 14}, 0},
            {ID_OPTION_APPLY, ControlKind::PushButton, "&Apply", {242, 150, 50, 14}, 0},
        },
    };
    return t;
}

// Gives the fallback when the control is missing or its text is not a whole number, so an empty
// field or "12a" while typing never reads as 0. Spaces around the number are accepted.
int editNumber(const QLineEdit* edit, int fallback) {
    if (!edit) return fallback;
    bool ok = false;
    const int value = edit->text().trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// Null without a session, or when the session leaves the pointer unset; callers have to cope with
// null.
PICTURE* currentPicture() {
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    return picture;
}

// The client size of a preview field.
void targetSize(QWidget* field, int* width, int* height) {
    *width = field ? std::max(1, field->width()) : 128;
    *height = field ? std::max(1, field->height()) : 128;
}

}  // namespace

// ----- the reduced copy

PIX_STORE* shownStoreOf(PICTURE* picture) {
    // The display store is preferred and the current pix store is the substitute. The result can
    // still be null, and the caller does not own it.
    if (!picture) return nullptr;
    PIX_STORE* store = picture->viewDisplayStore();
    if (!store) picture->viewCurrPixStore(&store);
    return store;
}

CReducedCopy::~CReducedCopy() { release(); }

// Gives the scratch store back in a fixed order: its data is removed, the manager that handed it
// out forgets it, and only then is it deleted. Calling it without a store does nothing, so the
// destructor and both make methods can call it freely.
void CReducedCopy::release() {
    if (!store_) return;
    ENGINE_ROUTINE;
    // Cleanup can start while an earlier error is pending, so the status is sampled first and the
    // openLevel/clearError bracket is entered only in that case.
    const bool failed = statusFailed();
    if (failed) openLevel();
    store_->removeData();
    if (manager_) static_cast<SCRATCH_MANAGER*>(manager_)->removeSimpleStore(store_);
    if (failed) clearError();
    delete store_;
    store_ = nullptr;
    // A zero size marks the copy as empty; argb() tests it before it sizes its buffer.
    width_ = height_ = 0;
}

namespace {

// Gets an empty store from the session's scratch manager and reports that manager too, since
// release() must return the store to the same one. It fails without a session.
bool newScratch(PIX_STORE** store, void** manager) {
    ENGINE_ROUTINE;
    SCRATCH_MANAGER* scratch = nullptr;
    if (!theSession) return false;
    theSession->viewScratchManager(&scratch);
    if (statusFailed() || !scratch) return false;
    scratch->viewSimpleStore(store);
    *manager = scratch;
    // The manager has been written before this test, so a store handed out by a call that then
    // failed can still be returned by release().
    return !statusFailed() && *store;
}

}  // namespace

// Makes a scaled copy of the source, or of the given area of it, in a fresh scratch store. The
// former store is deleted first, so a pointer got earlier from store() is no longer valid after
// this call, even when it returns false.
bool CReducedCopy::makeFrom(PIX_STORE* source, int width, int height, const BBOX* area) {
    ENGINE_ROUTINE;
    release();
    if (!source) return false;
    if (!newScratch(&store_, &manager_)) return false;
    BBOX box;
    source->viewBBox(&box);
    // A null area means the whole box of the source.
    if (area) box = *area;
    store_->createThumbnailFrom(source, box, width, height, FALSE);
    if (statusFailed()) return false;
    BBOX made;
    store_->viewBBox(&made);
    // The size is read back from the store, not taken from the requested width and height, so that
    // the pixel buffers match what was really made. An empty result gives 0 by 0 and the call
    // fails.
    width_ = made.isEmpty() ? 0 : made.viewWidth();
    height_ = made.isEmpty() ? 0 : made.viewHeight();
    return width_ > 0 && height_ > 0;
}

// Replaces the held store with a blank one of exactly this size. The size members are set only
// after createBlank succeeds; after a failure they stay at the 0 that release() left.
bool CReducedCopy::makeBlank(int width, int height, std::int32_t pixel_type) {
    ENGINE_ROUTINE;
    release();
    if (!newScratch(&store_, &manager_)) return false;
    store_->createBlank(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                        static_cast<Otype>(pixel_type), static_cast<std::uint32_t>(width),
                        static_cast<std::uint32_t>(height), 255);
    if (statusFailed()) return false;
    width_ = width;
    height_ = height;
    return true;
}

// Reads the copy out as four bytes per pixel. An empty vector is the only sign of failure, so
// callers test for it before they use the data.
std::vector<std::uint8_t> CReducedCopy::argb() const {
    std::vector<std::uint8_t> bytes;
    if (!store_ || width_ <= 0 || height_ <= 0) return bytes;
    ENGINE_ROUTINE;
    // The cast comes first so that the product is computed in size_t and not in int. A copy of 140
    // by 100 needs 56000 bytes.
    bytes.resize(static_cast<std::size_t>(width_) * height_ * 4);
    BBOX box;
    store_->viewBBox(&box);
    store_->open(FALSE);
    if (!statusFailed()) store_->copyToPixelBuffer(RGBA8, box, reinterpret_cast<char*>(bytes.data()), TRUE);
    // The result is sampled before close, because close has to run after a failed copy as well. A
    // partly filled buffer is then dropped, not returned.
    const bool failed = statusFailed();
    if (failed) openLevel();
    store_->close(FALSE);
    if (failed) {
        clearError();
        bytes.clear();
    }
    return bytes;
}

// Writes pixels laid out as argb() returns them back into the store. Errors are cleared here and
// not reported, so the caller cannot tell whether the store changed.
void CReducedCopy::put(const std::vector<std::uint8_t>& argb) {
    // The copy reads width * height * 4 bytes, so a shorter buffer is refused before the store is
    // opened.
    if (!store_ || argb.size() < static_cast<std::size_t>(width_) * height_ * 4) return;
    ENGINE_ROUTINE;
    BBOX box;
    store_->viewBBox(&box);
    store_->open(TRUE);
    if (!statusFailed())
        store_->putPixelBuffer(RGBA8, box, reinterpret_cast<char*>(const_cast<std::uint8_t*>(argb.data())), FALSE);
    const bool failed = statusFailed();
    if (failed) openLevel();
    store_->close(TRUE);
    if (failed) clearError();
}

// ----- Save As GIF

CGifPreview::CGifPreview()
    : original(std::make_unique<app::controls::CPixStoreStatic>()),
      palette(std::make_unique<app::controls::CPalettePreview>()) {}
CGifPreview::~CGifPreview() {
    // A destructor's body runs before the members are destroyed, so the control lets go of the
    // reduced copy's store while that store still exists.
    if (original) original->Clear(-1);
}

CSaveAsGifDlg::CSaveAsGifDlg(int whole_picture, QWidget* parent, int colours, int transparency, int interlaced,
                             const std::uint8_t* rgba)
    : CExportOptionDlg(gifTemplate(), parent),
      m_bWholePicture(whole_picture),
      m_nColors(colours),
      m_bInterlaced(interlaced),
      m_bTransparency(transparency) {
    platform::ui::addStrings(IMAGE_DLG_STRINGS);
    // The transparent colour is static state of GIF_RASTER_FILE, not of the dialog. It is replaced
    // only when the caller gives a colour and transparency is on; otherwise the writer keeps the
    // one it has.
    if (transparency && rgba) GIF_RASTER_FILE::setTransparentColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    // Starts without a shared colour table, so that buildPreview makes one for this dialog's own
    // frames.
    GIF_RASTER_FILE::adoptSharedColorTable(nullptr);
    onNotify(platform::ui::Notification::TextChanged, ID_COLORS, [this] {
        // writeControls sets this field itself; the writing_ flag keeps that from counting as a
        // change by the user.
        if (!writing_) colorsChanged();
    });
    onCommand(ID_TRANSPARENCY, [this] {
        // The flag has to be stored first: showTransparency and buildPreview both read it, and the
        // latter paints the transparent colour only when it is set.
        m_bTransparency = checked(ID_TRANSPARENCY) ? 1 : 0;
        showTransparency();
        // The Web Saver's preview shows the colour outside the selection.
        if (!m_bWholePicture && frames_.empty()) buildPreview();
        if (m_bTransparency) resolveTransparentColour();
        refreshPreview();
    });
    onCommand(ID_INTERLACED, [this] { readControls(); });
    onNotify(platform::ui::Notification::TextChanged, ID_FRAME, [this] {
        if (writing_ || frames_.empty()) return;
        const int count = static_cast<int>(frames_.size());
        int frame = editNumber(controlAs<QLineEdit>(ID_FRAME), 1);
        // Numbers out of range are pulled to the nearest frame: with 5 frames, 0 gives 1 and 9
        // gives 5. Text that is no number counts as 1.
        frame = frame <= 0 ? 1 : std::min(frame, count);
        // Rebuilding the preview makes a new thumbnail, so it is skipped when the text still means
        // the same frame.
        if (frame == m_nFrame) return;
        m_nFrame = frame;
        if (buildPreview()) refreshPreview();
    });
}

CSaveAsGifDlg::~CSaveAsGifDlg() {
    preview_.reset();
    // The shared table would outlive the dialog, since GIF_RASTER_FILE holds it statically, so it
    // is dropped explicitly.
    GIF_RASTER_FILE::adoptSharedColorTable(nullptr);
}

// Takes over the export settings but not the picture, the frames or the colour limit. The preview
// was made under the former settings, so it is dropped; buildPreview creates another when it is
// next called.
void CSaveAsGifDlg::CopySettings(const CSaveAsGifDlg& other) {
    m_bWholePicture = other.m_bWholePicture;
    m_nTransparentIndex = other.m_nTransparentIndex;
    m_nLastColors = other.m_nLastColors;
    m_nColors = other.m_nColors;
    m_bInterlaced = other.m_bInterlaced;
    m_bTransparency = other.m_bTransparency;
    preview_.reset();
}

// The smallest number of bits that can index that many colours, kept between 1 and 8: 2 colours
// give 1, 16 give 4, 17 give 5, and 256 or more give 8.
int CSaveAsGifDlg::BitsForColours(int colours) {
    int bits = 1;
    while (bits < 8 && (1 << bits) < colours) ++bits;
    return bits;
}

// Rows are rounded up to whole bytes, the total is scaled by 0.618, and 13 bytes are added before
// the division by 1024. For 100 by 100 with 256 colours: 8 bits, 100 bytes a row, 10000 * 0.618 +
// 13 = 6193 bytes, about 6.05 KB. Three frames give about 18.14; a frame count of 0 leaves the
// single-picture figure.
double CSaveAsGifDlg::EstimateKBytes(std::int64_t width, std::int64_t height, int colours, int frames) {
    const int bits = BitsForColours(colours);
    const std::int64_t row_bytes = (width * bits + 7) / 8;
    double kbytes = (static_cast<double>(height) * static_cast<double>(row_bytes) * 0.618 + 13.0) / 1024.0;
    if (frames > 0) kbytes *= frames;
    return kbytes;
}

std::string CSaveAsGifDlg::SizeText(double kbytes) {
    char number[64];
    // The field is at least 8 characters wide, so 6.05 gets four leading spaces inside the quotes
    // of the message.
    std::snprintf(number, sizeof number, "%8.2f", kbytes);
    QString text = platform::ui::loadString(STR_SIZE_ABOUT);
    if (text.isEmpty()) text = QStringLiteral("Size: about \"%1\" KBs");
    return text.replace(QStringLiteral("%1"), QString::fromLatin1(number)).toStdString();
}

// A picture set on the dialog wins over the session's current one; the result may be null.
PICTURE* CSaveAsGifDlg::picture() const { return picture_ ? picture_ : currentPicture(); }

// Both outputs are zeroed before anything can fail, so showEstimate may ignore the result: a
// failure then yields 0 by 0, for which EstimateKBytes counts only the 13 fixed bytes and the text
// shows 0.01 for a single picture.
bool CSaveAsGifDlg::estimateArea(std::int64_t* width, std::int64_t* height) const {
    *width = *height = 0;
    PIX_STORE* store = frames_.empty() ? shownStoreOf(picture())
                                       : frames_[static_cast<std::size_t>(std::max(m_nFrame, 1) - 1)];
    if (!store) return false;
    ENGINE_ROUTINE;
    BBOX box;
    // Frames and whole pictures count with their full box; otherwise only the area that exportArea
    // reports is measured.
    if (m_bWholePicture || !frames_.empty()) store->viewBBox(&box);
    else exportArea(store, FALSE, &box);
    if (statusFailed()) {
        clearError();
        return false;
    }
    if (box.isEmpty()) return false;
    *width = box.viewWidth();
    *height = box.viewHeight();
    return true;
}

void CSaveAsGifDlg::showEstimate() {
    std::int64_t w = 0, h = 0;
    estimateArea(&w, &h);
    const double kbytes = EstimateKBytes(w, h, m_nColors, static_cast<int>(frames_.size()));
    if (auto* label = controlAs<QLabel>(ID_SIZE)) label->setText(QString::fromStdString(SizeText(kbytes)));
}

// Chooses the source (the current frame, or the shown picture with an optional cut), scales it
// into the reduced copy, keeps that copy's pixels for refreshPreview and shows it in the left
// field. It does not quantize: callers follow a true result with refreshPreview.
bool CSaveAsGifDlg::buildPreview() {
    ENGINE_ROUTINE;
    if (!preview_) preview_ = std::make_unique<CGifPreview>();
    int tw = 0, th = 0;
    // The left field's size is used for both previews, so the palette preview on the right is
    // attached with the same dimensions.
    targetSize(control(ID_ORIGINAL), &tw, &th);
    PIX_STORE* source = nullptr;
    BBOX area;
    const BBOX* cut = nullptr;
    if (!frames_.empty()) {
        // The table is shared by all frames, so moving to another frame reuses it; it is built
        // only when none is adopted.
        if (!GIF_RASTER_FILE::viewSharedColorTable()) buildFramesTable();
        if (statusFailed()) return false;
        m_nFrame = std::clamp(m_nFrame, 1, static_cast<int>(frames_.size()));
        source = frames_[static_cast<std::size_t>(m_nFrame - 1)];
    } else {
        source = shownStoreOf(picture());
        if (source && !m_bWholePicture) {
            exportArea(source, FALSE, &area);
            // An empty export area leaves the cut null, and the whole picture is previewed.
            if (!statusFailed() && !area.isEmpty()) cut = &area;
        }
    }
    if (statusFailed()) return false;
    // The Web Saver with transparency: the colour painted outside the
    // selected lenses first, over the selection's box.
    std::unique_ptr<PIX_STORE> painted;
    if (cut && m_bTransparency && frames_.empty()) {
        painted = std::make_unique<FAST_RASTER>();
        painted->createBlank(static_cast<std::uint32_t>(cut->viewWidth()), static_cast<std::uint32_t>(cut->viewHeight()),
                             RGBA8, 128, 128, 0);
        if (!statusFailed())
            GIF_RASTER_FILE::paintThroughMask(source, picture(), *cut, GIF_RASTER_FILE::viewTransparentColor(),
                                              painted.get());
        if (statusFailed()) return false;
        // The painted store covers just the selection, so the cut, given in the picture's
        // coordinates, no longer applies and makeFrom must take the new store's own box. The local
        // store may go at return, because the reduced copy is a separate store.
        source = painted.get();
        cut = nullptr;
    }
    if (!source || !preview_->reduced.makeFrom(source, tw, th, cut)) return false;
    preview_->argb = preview_->reduced.argb();
    // The control is attached once, but makeFrom deletes the former store on each call, so an
    // attached control has to be handed the new pointer every time.
    if (!preview_->original->widget() &&
        !preview_->original->Attach(this, ID_ORIGINAL, preview_->reduced.store(), false, false))
        return false;
    preview_->original->SetPixStore(preview_->reduced.store(), false, false);
    if (!preview_->palette->widget() && !preview_->palette->Attach(this, ID_REDUCED, tw, th)) return false;
    return true;
}

// Computes one colour table over all frames together, limited to the chosen count kept within 1 to
// 256, and hands it to GIF_RASTER_FILE. A table that came with an error is deleted here, so it has
// one owner in either case.
void CSaveAsGifDlg::buildFramesTable() {
    ENGINE_ROUTINE;
    PIX_STORE_LIST list(PIX_STORE_LIST::transient());
    for (PIX_STORE* frame : frames_) {
        list.addAtEnd(frame);
        if (statusFailed()) return;
    }
    INDEX_COLOR_TABLE* table = nullptr;
    GIF_RASTER_FILE::setIndexColorTable(&list, &table, static_cast<std::uint32_t>(std::clamp(m_nColors, 1, 256)),
                                        nullptr, m_bTransparency ? TRUE : FALSE);
    if (!statusFailed() && table) GIF_RASTER_FILE::adoptSharedColorTable(table);
    else delete table;
    // The list lets go of its members (it never deletes them).
    list.removeAll();
}

// Reduces the preview to m_nColors and renews the size text. Quantizing is skipped without pixels
// or when the count exceeds m_nMaxColors; the estimate is shown regardless.
void CSaveAsGifDlg::refreshPreview() {
    if (m_nColors < 1) m_nColors = 1;
    if (preview_ && m_nColors <= m_nMaxColors && !preview_->argb.empty()) {
        ENGINE_ROUTINE;
        // Quantize gets a writable buffer, so it works on a copy. The pixels in preview_->argb
        // stay unreduced, and raising the count after lowering it starts again from full colour.
        std::vector<std::uint8_t> pixels = preview_->argb;
        const int used = preview_->palette->Quantize(pixels.data(), preview_->reduced.store(), m_nColors, false);
        if (statusFailed()) clearError();
        if (used > 0) preview_->used = used;
        if (preview_->palette->widget()) preview_->palette->widget()->update();
    }
    showEstimate();
}

// Maps the wanted colour to an entry of the preview's palette and gives the writer that entry's
// colour, not the wanted one, so the transparent colour is one the palette contains. It needs a
// palette, hence its place after refreshPreview. When no entry is found, the index and the
// writer's colour stay as they are.
void CSaveAsGifDlg::resolveTransparentColour() {
    if (!preview_ || !colour_) return;
    std::uint8_t index = 0;
    if (preview_->palette->IndexOf(colour_.get(), &index)) {
        m_nTransparentIndex = index;
        std::uint8_t r = 0, g = 0, b = 0;
        preview_->palette->GetEntry(index, &r, &g, &b);
        GIF_RASTER_FILE::setTransparentColor(r, g, b, 255);
    }
    if (swatch_) swatch_->SetColor(colour_.get());
}

void CSaveAsGifDlg::showTransparency() {
    if (swatch_) swatch_->setVisible(m_bTransparency != 0);
    enable(ID_SWATCH_LABEL, m_bTransparency != 0);
}

void CSaveAsGifDlg::readControls() {
    m_bInterlaced = checked(ID_INTERLACED) ? 1 : 0;
    m_bTransparency = checked(ID_TRANSPARENCY) ? 1 : 0;
}

void CSaveAsGifDlg::writeControls() {
    // Setting the text raises TextChanged, which would otherwise run colorsChanged while the
    // controls are still being filled.
    writing_ = true;
    if (auto* edit = controlAs<QLineEdit>(ID_COLORS)) edit->setText(QString::number(m_nColors));
    if (colours_spin_) colours_spin_->SetPos(m_nColors);
    check(ID_INTERLACED, m_bInterlaced != 0);
    check(ID_TRANSPARENCY, m_bTransparency != 0);
    writing_ = false;
    showTransparency();
}

// Takes a new colour count from the field. The current count is the fallback, so an empty field
// changes nothing; a count below 1 is ignored, and one above the limit is lowered to it: with a
// limit of 100, typing 256 gives 100.
void CSaveAsGifDlg::colorsChanged() {
    int colours = editNumber(controlAs<QLineEdit>(ID_COLORS), m_nColors);
    colours = std::min(colours, m_nMaxColors);
    if (colours == m_nColors || colours < 1) return;
    m_nColors = colours;
    if (colours_spin_) colours_spin_->SetPos(m_nColors);
    if (frames_.empty()) {
        GIF_RASTER_FILE::adoptSharedColorTable(nullptr);
    } else if (!(colours == m_nMaxColors && m_nLastColors >= m_nMaxColors)) {
        GIF_RASTER_FILE::adoptSharedColorTable(nullptr);
        buildFramesTable();
    }
    // The palette control's table belongs to the former count and is dropped before refreshPreview
    // quantizes again. The transparent index refers to that palette too, so it is resolved once
    // more afterwards.
    preview_->palette->TakeTable(nullptr);
    refreshPreview();
    if (m_bTransparency) resolveTransparentColour();
    // Updated last, because the test for rebuilding the frames' table compares with the count
    // before this change.
    m_nLastColors = m_nColors;
}

void CSaveAsGifDlg::pickColour() {
    if (!swatch_ || !preview_) return;
    // The Colors dialog on the preview's palette: the entry at the
    // transparent index preselected (whole picture), else the colour.
    swatch_table_.assign(4, 0);
    // Kept between 1 and 256, so the swatch gets at least one entry even if nothing has been
    // quantized yet.
    const int count = std::max(1, std::min(preview_->used, 256));
    for (int i = 0; i < count; ++i) {
        std::uint8_t r = 0, g = 0, b = 0;
        preview_->palette->GetEntry(i, &r, &g, &b);
        swatch_table_.insert(swatch_table_.end(), {0, r, g, b});
    }
    swatch_->setColorTable(swatch_table_.data(), count, m_nTransparentIndex, true);
    COLOR* chosen = swatch_->PickColor(m_bWholePicture ? nullptr : colour_.get(), nullptr);
    if (!chosen) return;
    std::uint8_t* value = nullptr;
    chosen->viewValue(RGBA8, &value);
    // Red, green and blue start at index 1 of the value and are scaled from 0..255 to 0..1, so 255
    // becomes 1.0 and 51 becomes 0.2.
    if (value) colour_->setRGB(value[1] / 255.0f, value[2] / 255.0f, value[3] / 255.0f);
    resolveTransparentColour();
    refreshPreview();
}

// A press on the enabled swatch opens the colour choice and is consumed, so the swatch never
// handles that press itself. Other events go on to the base. initDialog installs the filter once
// the swatch is attached.
bool CSaveAsGifDlg::eventFilter(QObject* watched, QEvent* event) {
    if (swatch_ && watched == swatch_.get() && event->type() == QEvent::MouseButtonPress && swatch_->isEnabled()) {
        platform::ui::runAbsorbingUserException([this] { pickColour(); });
        return true;
    }
    return CExportOptionDlg::eventFilter(watched, event);
}

// The order matters: the colour is set up first, the preview and its palette next, then the
// swatch, then the transparent colour is resolved against the palette. The state is recorded after
// that, and the controls are filled last.
bool CSaveAsGifDlg::initDialog() {
    initApply();
    colour_ = std::make_unique<RGB_COLOR>();
    // White stands in until the session supplies a background colour with a readable value.
    colour_->setRGB(1.0f, 1.0f, 1.0f);
    if (theSession) {
        if (COLOR* background = theSession->viewBackgroundColor()) {
            std::uint8_t* value = nullptr;
            background->viewValue(RGBA8, &value);
            if (value) colour_->setRGB(value[1] / 255.0f, value[2] / 255.0f, value[3] / 255.0f);
        }
    }
    if (!frames_.empty()) {
        // Interlacing is not offered for frames: it is switched off and its box disabled, whatever
        // the constructor was given.
        m_bInterlaced = 0;
        enable(ID_INTERLACED, false);
    }
    const bool built = buildPreview();
    if (built) {
        if (!m_bInitialised) {
            const int previous = m_nColors;
            // On the first opening the picture is quantized with up to 256 colours just to count
            // those it uses, and that count becomes the limit: a picture with 40 colours cannot be
            // set above 40. Both values are raised because refreshPreview skips a count above the
            // limit.
            m_nColors = 256;
            m_nMaxColors = 256;
            refreshPreview();
            m_nMaxColors = std::max(1, preview_->used);
            m_nColors = std::min(std::max(previous, 1), m_nMaxColors);
            m_nColors = m_nMaxColors;
            m_nLastColors = m_nColors;
            // The table made for counting is dropped, so the refresh that follows starts without
            // it.
            preview_->palette->TakeTable(nullptr);
        }
        refreshPreview();
    }
    m_bInitialised = 1;
    if (!colours_spin_) {
        colours_spin_ = std::make_unique<CNotifySpinButton>();
        if (colours_spin_->Create(ID_COLORS_SPIN, this)) {
            colours_spin_->SetRange(1, 256);
            // The step is limited to 1..256 here and to m_nMaxColors in colorsChanged. If
            // setText's own notification has already taken the new count, the direct call finds it
            // unchanged and returns.
            colours_spin_->m_onDelta = [this](int delta) {
                const int next = std::clamp(m_nColors + delta, 1, 256);
                if (auto* edit = controlAs<QLineEdit>(ID_COLORS)) edit->setText(QString::number(next));
                colorsChanged();
            };
        }
    }
    colours_spin_->SetPos(m_nColors);
    const bool with_frames = !frames_.empty();
    if (with_frames) {
        if (!frame_spin_) {
            frame_spin_ = std::make_unique<CNotifySpinButton>();
            frame_spin_->Create(ID_FRAME_SPIN, this);
            frame_spin_->SetBuddy(controlAs<QLineEdit>(ID_FRAME));
        }
        frame_spin_->SetRange(1, static_cast<int>(frames_.size()));
        m_nFrame = m_nFrame <= 0 ? 1 : std::min(m_nFrame, static_cast<int>(frames_.size()));
        frame_spin_->SetPos(m_nFrame);
        writing_ = true;
        if (auto* edit = controlAs<QLineEdit>(ID_FRAME)) edit->setText(QString::number(m_nFrame));
        // With the flag cleared again, changes to the frame field reach the handler set in the
        // constructor.
        writing_ = false;
    }
    enable(ID_FRAME, with_frames);
    // Without frames no spin is created, so the template's placeholder is the one to disable.
    if (QWidget* spin = frame_spin_ ? static_cast<QWidget*>(frame_spin_.get()) : control(ID_FRAME_SPIN))
        spin->setEnabled(with_frames);
    showEstimate();
    if (!swatch_) {
        swatch_ = std::make_unique<CColorSwatch>();
        if (swatch_->Attach(this, ID_SWATCH, true, false)) swatch_->installEventFilter(this);
    }
    if (auto* label = controlAs<QLabel>(ID_SWATCH_LABEL)) {
        label->setText(m_bWholePicture ? platform::ui::loadString(STR_TRANSPARENCY_COLOR)
                                       : QString::fromLatin1(WEB_BACKGROUND_LABEL));
    }
    resolveTransparentColour();
    // Recorded after resolveTransparentColour, which may change the transparent index: a change
    // made while opening must not look like one made by the user. Apply compares with applied_,
    // and cancel returns to at_open_.
    at_open_ = applied_ = state();
    // The writer's colour lies outside State and needs its own four-byte copy for cancel.
    std::memcpy(writer_colour_at_open_, GIF_RASTER_FILE::viewTransparentColor(), 4);
    writeControls();
    return true;
}

void CSaveAsGifDlg::setState(const State& s) {
    m_bWholePicture = s.whole;
    m_nTransparentIndex = s.index;
    m_nColors = s.colours;
    m_bInterlaced = s.interlaced;
    m_bTransparency = s.transparency;
}

// The host is told only when something differs from what was last applied, so pressing the button
// twice notifies it once.
void CSaveAsGifDlg::Apply() {
    readControls();
    if (state() == applied_) return;
    notifyHost();
    applied_ = state();
}

void CSaveAsGifDlg::ok() {
    readControls();
    // While the host is playing, pending changes are applied before the base closes the dialog;
    // otherwise only the members are brought up to date.
    if (hostPlaying()) Apply();
    CExportOptionDlg::ok();
}

void CSaveAsGifDlg::cancel() {
    setState(at_open_);
    const std::uint8_t* c = writer_colour_at_open_;
    // The saved bytes have alpha first, while setTransparentColor takes red, green, blue and then
    // alpha, hence the order 1, 2, 3, 0.
    GIF_RASTER_FILE::setTransparentColor(c[1], c[2], c[3], c[0]);
    preview_.reset();
    if (!(state() == applied_)) {
        GIF_RASTER_FILE::adoptSharedColorTable(nullptr);
        Apply();
    }
    CExportOptionDlg::cancel();
}

// ----- Save As JPEG

CJpegPreview::CJpegPreview()
    : original(std::make_unique<app::controls::CPixStoreStatic>()),
      compression(std::make_unique<app::controls::CPixStoreStatic>()) {}
CJpegPreview::~CJpegPreview() {
    // Both controls show stores that belong to this object, so they let go of them before the
    // members are destroyed.
    if (original) original->Clear(-1);
    if (compression) compression->Clear(-1);
}

namespace {

// Ties a radio button to the level kept in m_nQuality and to the factor that GetQualityFactor
// returns for it. A higher level goes with a lower factor.
struct JpegLevel {
    int id;
    int level;
    int factor;
};
constexpr JpegLevel JPEG_LEVELS[] = {{CSaveAsJpegDlg::ID_LOW, 4, 128},
                                     {CSaveAsJpegDlg::ID_MEDIUM, 64, 64},
                                     {CSaveAsJpegDlg::ID_HIGH, 128, 10},
                                     {CSaveAsJpegDlg::ID_BEST, 256, 2}};

}  // namespace

CSaveAsJpegDlg::CSaveAsJpegDlg(int whole_picture, QWidget* parent, int quality)
    : CExportOptionDlg(jpegTemplate(), parent), m_bWholePicture(whole_picture) {
    m_nQuality = (quality >= 5 && quality <= 256) ? quality : 256;
    for (const JpegLevel& l : JPEG_LEVELS) {
        // The level is copied into the handler, which runs long after the loop has ended.
        onCommand(l.id, [this, level = l.level] {
            m_nQuality = level;
            compressPreview();
        });
    }
    onNotify(platform::ui::Notification::TextChanged, ID_FRAME, [this] {
        if (frames_.empty()) return;
        const int count = static_cast<int>(frames_.size());
        int frame = editNumber(controlAs<QLineEdit>(ID_FRAME), 1);
        frame = frame <= 0 ? 1 : std::min(frame, count);
        m_nFrame = frame;
        // Must be set before buildPreview, which prefers the frame's picture to picture_.
        frame_picture_ = frames_[static_cast<std::size_t>(frame - 1)];
        if (buildPreview()) compressPreview();
    });
}

CSaveAsJpegDlg::~CSaveAsJpegDlg() = default;

// Rounds m_nQuality up to the next level, stores it and returns that level's factor: 5 becomes 64
// with factor 64, 100 becomes 128 with factor 10, and anything above 128 becomes 256 with factor
// 2. Callers that must keep the exact value have to save it first, as compressPreview does.
int CSaveAsJpegDlg::GetQualityFactor() {
    m_nQuality = m_nQuality <= 4 ? 4 : m_nQuality <= 64 ? 64 : m_nQuality <= 128 ? 128 : 256;
    for (const JpegLevel& l : JPEG_LEVELS)
        if (l.level == m_nQuality) return l.factor;
    return 2;
}

// The value is first mapped to one of the four levels, and every button is then set or cleared, so
// exactly one ends up checked.
void CSaveAsJpegDlg::checkLevel() {
    const int level = m_nQuality == 4 || m_nQuality == 64 || m_nQuality == 128 ? m_nQuality : 256;
    for (const JpegLevel& l : JPEG_LEVELS) check(l.id, l.level == level);
}

// Fills the left preview and makes a blank store of the same size on the right. The right one gets
// its pixels only in compressPreview, which callers run after a true result.
bool CSaveAsJpegDlg::buildPreview() {
    ENGINE_ROUTINE;
    if (!preview_) preview_ = std::make_unique<CJpegPreview>();
    int tw = 0, th = 0;
    targetSize(control(ID_ORIGINAL), &tw, &th);
    PIX_STORE* source = shownStoreOf(frame_picture_ ? frame_picture_ : picture_);
    BBOX area;
    const BBOX* cut = nullptr;
    // The selection's area applies to the picture itself only; a frame is shown whole.
    if (source && !frame_picture_ && !m_bWholePicture) {
        exportArea(source, FALSE, &area);
        if (!statusFailed() && !area.isEmpty()) cut = &area;
    }
    if (statusFailed()) return false;
    if (!source || !preview_->reduced.makeFrom(source, tw, th, cut)) return false;
    if (!preview_->original->widget() &&
        !preview_->original->Attach(this, ID_ORIGINAL, preview_->reduced.store(), false, false))
        return false;
    preview_->original->SetPixStore(preview_->reduced.store(), false, false);
    const int w = preview_->reduced.width(), h = preview_->reduced.height();
    // The blank store is kept while the size is unchanged. When it is replaced, the control is
    // cleared first, because makeBlank deletes the store the control is showing.
    if (preview_->compressed.width() != w || preview_->compressed.height() != h || !preview_->compressed.store()) {
        if (preview_->compression->widget()) preview_->compression->Clear(-1);
        if (!preview_->compressed.makeBlank(w, h, RGBA8)) return false;
    }
    if (!preview_->compression->widget() &&
        !preview_->compression->Attach(this, ID_COMPRESSED, preview_->compressed.store(), false, false))
        return false;
    return true;
}

// Compresses the reduced copy in memory, expands it again and shows the result, so the right field
// has the real losses of the chosen quality at preview size.
void CSaveAsJpegDlg::compressPreview() {
    if (!preview_ || !preview_->compressed.store()) return;
    const int w = preview_->reduced.width(), h = preview_->reduced.height();
    std::vector<std::uint8_t> argb = preview_->reduced.argb();
    if (argb.empty()) return;
    // GetQualityFactor rounds m_nQuality in place; the saved value is put back so that merely
    // showing a preview does not alter the setting.
    const int saved = m_nQuality;
    const int factor = GetQualityFactor();
    m_nQuality = saved;
    // Room for four bytes per pixel plus 4096, so that even a tiny preview has a buffer of some
    // size: 140 by 100 gives 60096 bytes.
    std::vector<std::uint8_t> jfif(static_cast<std::size_t>(w) * h * 4 + 4096);
    JPEG_COMPRESSOR compressor;
    compressor.setParameters(w, h, 72, 72, argb.data(), jfif.data(), static_cast<std::int64_t>(jfif.size()),
                             JPEG_COMPRESSOR::RGB, TRUE);
    std::int64_t size = 0;
    const auto quality = static_cast<std::int16_t>(std::clamp(CFileIO::jpegQualityFor(factor), 2, 100));
    if (compressor.compress(quality, &size) && size > 0) {
        std::vector<std::uint8_t> decoded(argb.size());
        JPEG_COMPRESSOR expander;
        expander.setParameters(w, h, 72, 72, nullptr, decoded.data(), static_cast<std::int64_t>(decoded.size()),
                               JPEG_COMPRESSOR::RGB, TRUE);
        // The expanded pixels replace the originals only on success. If either step fails, the
        // uncompressed copy is shown.
        if (expander.decompress(jfif.data(), decoded.data(), size, TRUE)) argb.swap(decoded);
    }
    preview_->compressed.put(argb);
    preview_->compression->SetPixStore(preview_->compressed.store(), false, false);
}

bool CSaveAsJpegDlg::initDialog() {
    initApply();
    checkLevel();
    // A picture given by the caller wins over the session's current one. It is set before
    // buildPreview, which reads picture_ when there is no frame.
    picture_ = given_picture_ ? given_picture_ : currentPicture();
    const bool with_frames = !frames_.empty();
    if (with_frames) {
        const int count = static_cast<int>(frames_.size());
        if (!frame_spin_) {
            frame_spin_ = std::make_unique<CNotifySpinButton>();
            frame_spin_->Create(ID_FRAME_SPIN, this);
            frame_spin_->SetBuddy(controlAs<QLineEdit>(ID_FRAME));
        }
        frame_spin_->SetRange(1, count);
        // The number is brought into range first, since it is used right after as an index into
        // the frames.
        m_nFrame = std::clamp(m_nFrame, 1, count);
        frame_spin_->SetPos(m_nFrame);
        frame_picture_ = frames_[static_cast<std::size_t>(m_nFrame - 1)];
    }
    enable(ID_FRAME, with_frames);
    if (QWidget* spin = frame_spin_ ? static_cast<QWidget*>(frame_spin_.get()) : control(ID_FRAME_SPIN))
        spin->setEnabled(with_frames);
    if (buildPreview()) compressPreview();
    // compressPreview has restored m_nQuality, so this is the value the dialog opened with, and
    // the one cancel returns to.
    quality_at_open_ = m_nQuality;
    return true;
}

// Unlike the GIF dialog, this one notifies the host on every call, with no test for a change.
void CSaveAsJpegDlg::Apply() {
    checkLevel();
    notifyHost();
}

void CSaveAsJpegDlg::cancel() {
    m_nQuality = quality_at_open_;
    CExportOptionDlg::cancel();
}
