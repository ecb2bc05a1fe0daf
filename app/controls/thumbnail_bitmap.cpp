/*
 * Renders a pixel store into a finished cell image once, in the constructor, so that drawing it
 * later is a plain image copy. Data runs from the store, or from a scaled scratch copy of it, into
 * a byte buffer, then into a QImage that takes the overlay, and last into the cell. The stores are
 * closed again before the pixels are converted, and the helpers keep that clean-up from disturbing
 * an engine failure that still has to be reported. The brush set holds such images in fixed slots
 * and writes a number over those whose store exceeds the cell.
 */
#include "app/controls/thumbnail_bitmap.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <new>
#include <vector>

#include "app/shell/message_services.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/picture/scratch_manager.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"

namespace app::controls {

namespace {

// A scratch store of the session, or null (the failure on the stack).
PIX_STORE* newScratchStore(SCRATCH_MANAGER** manager) {
    ENGINE_ROUTINE;
    *manager = nullptr;
    if (!theSession) return nullptr;
    theSession->viewScratchManager(manager);
    if (statusFailed() || !*manager) return nullptr;
    PIX_STORE* store = nullptr;
    (*manager)->viewSimpleStore(&store);
    return statusFailed() ? nullptr : store;
}

// Takes the scratch store off the manager's list and deletes it; a pending
// failure stays as it was.
void freeScratchStore(PIX_STORE* store, SCRATCH_MANAGER* manager) noexcept {
    // Null is accepted, so the failure paths can call this whether or not a scratch store was
    // made.
    if (!store) return;
    ENGINE_ROUTINE;
    const bool failed = statusFailed();
    // With a failure pending, the clean-up runs on a level of its own; clearError then drops what
    // it may have reported there, not the earlier failure.
    if (failed) openLevel();
    store->removeData();
    if (manager) manager->removeSimpleStore(store);
    if (failed) clearError();
    delete store;
}

// Closes the store without hiding a failure already on the stack.
void closeQuietly(PIX_STORE* store) noexcept {
    ENGINE_ROUTINE;
    if (statusFailed()) {
        openLevel();
        store->close(TRUE);
        clearError();
    } else {
        store->close(TRUE);
    }
}

// The source's pixels as opaque 0xffRRGGBB words (grey stores: the grey
// into blue, green and red), inverted when asked.
void convertRows(const std::uint8_t* bytes, bool grey, bool invert, int width, int height, QImage& image) {
    // The mask spares the top byte, so an inverted pixel stays opaque: grey 0x20 gives 0xFF202020,
    // or 0xFFDFDFDF when inverted.
    const std::uint32_t flip = invert ? 0x00FFFFFFu : 0u;
    for (int y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        if (grey) {
            const std::uint8_t* in = bytes + static_cast<std::size_t>(y) * width;
            for (int x = 0; x < width; ++x) {
                const std::uint32_t g = in[x];
                out[x] = (0xFF000000u | (g << 16) | (g << 8) | g) ^ flip;
            }
        } else {
            const std::uint8_t* in = bytes + static_cast<std::size_t>(y) * width * 4;
            for (int x = 0; x < width; ++x, in += 4) {
                // The input bytes run alpha, red, green, blue; in[0] is skipped and 0xFF takes its
                // place.
                out[x] = (0xFF000000u | (std::uint32_t{in[1]} << 16) | (std::uint32_t{in[2]} << 8) | in[3]) ^ flip;
            }
        }
    }
}

}  // namespace

CThumbnailBitmap::CThumbnailBitmap(PIX_STORE* store, int width, int height, QRgb background, bool invert, bool fit,
                                   const char* name_, const std::uint8_t* overlay, int overlayWidth,
                                   int overlayHeight, QWidget* backdrop) {
    // At least 1 pixel each way, because a QImage of zero size is null and would be taken for lack
    // of memory below.
    width = std::max(1, width);
    height = std::max(1, height);
    if (name_) name = QString::fromUtf8(name_);
    image_ = QImage(width, height, QImage::Format_RGB32);
    if (image_.isNull()) throw std::bad_alloc();
    image_.fill(background | 0xFF000000u);
    if (backdrop) {
        if (auto* label = qobject_cast<QLabel*>(backdrop)) {
            const QPixmap picture = label->pixmap();
            if (!picture.isNull()) {
                // This painter ends with its block: an image takes one active painter at a time,
                // and step 5 opens another on image_.
                QPainter painter(&image_);
                painter.drawPixmap((width - picture.width()) / 2, (height - picture.height()) / 2, picture);
            }
        }
    }
    // Without a store the cell keeps its background and backdrop, and placement_ stays an empty
    // rectangle.
    if (!store) return;

    // 1. The store's effective size.
    store->open(TRUE);
    if (statusFailed()) endCommandIfEngineFailed();
    BBOX box;
    store->viewBBox(&box);
    if (box.isEmpty()) {  // an unset store draws nothing
        store->close(TRUE);
        endCommandIfEngineFailed();
        return;
    }
    // A factor below 1 counts as 1, which keeps the divisions valid. The size is rounded up: a box
    // 101 wide at factor 4 gives 100 / 4 + 1 = 26.
    const int factor = std::max<int>(1, static_cast<int>(store->scaleFactor()));
    int w = (box.viewWidth() - 1) / factor + 1;
    int h = (box.viewHeight() - 1) / factor + 1;

    // 2. Placement and the source.
    PIX_STORE* source = store;
    PIX_STORE* scratch = nullptr;
    SCRATCH_MANAGER* manager = nullptr;
    if (fit) {
        // Cross products compare the proportions without fractions, in 64 bits so that they cannot
        // overflow. A 200 x 100 store in a 100 x 80 cell gives 10000 < 16000, so it is drawn 10000
        // / 200 = 50 high at (0, 15) with factor 0.5.
        const std::int64_t across = std::int64_t{width} * h, down = std::int64_t{w} * height;
        double factor_to_fit = 1.0;
        if (across < down) {
            const int drawn = static_cast<int>(across / w);
            placement_ = QRect(0, (height - drawn) / 2, width, drawn);
            factor_to_fit = static_cast<double>(width) / w;
        } else {
            const int drawn = static_cast<int>(down / h);
            placement_ = QRect((width - drawn) / 2, 0, drawn, height);
            factor_to_fit = static_cast<double>(height) / h;
        }
        if (factor_to_fit != 1.0) {
            scratch = newScratchStore(&manager);
            // A null scratch store without a failure is reported as one, since statusFailed() is
            // what keeps the open below from using a null pointer.
            if (!scratch && !statusFailed()) reportInvalidInvocation("CThumbnailBitmap::CThumbnailBitmap");
            if (scratch) {
                const float f = static_cast<float>(factor_to_fit);
                store->scale(f, f, scratch, 0, nullptr);
            }
            if (!statusFailed()) scratch->open(TRUE);
            if (statusFailed()) {
                closeQuietly(store);
                freeScratchStore(scratch, manager);
                endCommandIfEngineFailed();
                return;
            }
            BBOX scaled;
            scratch->viewBBox(&scaled);
            const int scaled_factor = std::max<int>(1, static_cast<int>(scratch->scaleFactor()));
            // The size is read back from the scratch store, so the buffer fits what is copied; a
            // difference from placement_ is taken up by the final stretch.
            w = (scaled.viewWidth() - 1) / scaled_factor + 1;
            h = (scaled.viewHeight() - 1) / scaled_factor + 1;
            source = scratch;
            rescaled_ = true;
        } else {
            placement_ = QRect(placement_.left() + (placement_.width() - w) / 2,
                               placement_.top() + (placement_.height() - h) / 2, w, h);
        }
    } else {
        placement_ = QRect((width - w) / 2, (height - h) / 2, w, h);
    }

    // 3. The source's pixels.
    QImage drawn(w, h, QImage::Format_RGB32);
    const bool grey = source->pixelType() == GRAY8;
    std::vector<std::uint8_t> bytes;
    // The stores are still open here, so running out of memory has to close and free them before
    // the exception goes on.
    try {
        if (drawn.isNull()) throw std::bad_alloc();
        bytes.resize(static_cast<std::size_t>(w) * h * (grey ? 1 : 4));
    } catch (const std::bad_alloc&) {
        if (scratch) closeQuietly(scratch);
        closeQuietly(store);
        freeScratchStore(scratch, manager);
        throw;
    }
    BBOX whole;
    source->viewBBox(&whole);
    source->copyToPixelBuffer(grey ? GRAY8 : RGBA8, whole, reinterpret_cast<char*>(bytes.data()), TRUE);
    // Clean-up comes before the status check so that it runs whether or not the copy worked.
    if (scratch) closeQuietly(scratch);
    closeQuietly(store);
    freeScratchStore(scratch, manager);
    if (statusFailed()) {
        endCommandIfEngineFailed();
        return;
    }
    convertRows(bytes.data(), grey, invert, w, h, drawn);

    // 4. The overlay, and the drawn part it leaves.
    QRect part(0, 0, w, h);
    QRect target = placement_;
    if (overlay && overlayWidth > 0 && overlayHeight > 0) {
        // The overlay's origin in the drawn image's coordinates: with a cell 100 wide, an overlay
        // 60 wide and a placement starting at 10, ox is 20 - 10 = 10. When ox is negative, x0 - ox
        // skips the overlay columns left of the image.
        const int ox = (width - overlayWidth) / 2 - placement_.left();
        const int oy = (height - overlayHeight) / 2 - placement_.top();
        const int x0 = std::max(0, ox), x1 = std::min(w, ox + overlayWidth);
        const int y0 = std::max(0, oy), y1 = std::min(h, oy + overlayHeight);
        for (int y = y0; y < y1; ++y) {
            auto* row = reinterpret_cast<std::uint8_t*>(drawn.scanLine(y));
            const std::uint8_t* over = overlay + (static_cast<std::size_t>(y - oy) * overlayWidth + (x0 - ox)) * 4;
            for (int x = x0; x < x1; ++x, over += 4) {
                std::uint8_t* pixel = row + x * 4;
                const int weight = over[3];
                // An image byte of 200 with weight 128 and overlay byte 50 becomes 100 + 50 = 150.
                for (int c = 0; c < 3; ++c) pixel[c] = static_cast<std::uint8_t>(std::min(255, pixel[c] * weight / 255 + over[c]));
            }
        }
        if (overlayWidth < w) {
            // setLeft keeps the right edge, so setWidth has to follow it. With w = 80, an overlay
            // 60 wide and a target 80 wide, the part starts at 10 and both become 60 wide, which
            // keeps the scale.
            part.setLeft((w - overlayWidth) / 2);
            part.setWidth(overlayWidth);
            const int shrunk = target.width() * overlayWidth / w;
            target = QRect(target.left() + (target.width() - shrunk) / 2, target.top(), shrunk, target.height());
        }
        if (overlayHeight < h) {
            part.setTop((h - overlayHeight) / 2);
            part.setHeight(overlayHeight);
            const int shrunk = target.height() * overlayHeight / h;
            target = QRect(target.left(), target.top() + (target.height() - shrunk) / 2, target.width(), shrunk);
        }
    }

    // 5. Into the cell.
    QPainter painter(&image_);
    painter.drawImage(target, drawn, part);
}

void CThumbnailBitmap::Draw(QPainter& painter, int x, int y) const { painter.drawImage(x, y, image_); }

// ----- CBrushThumbnailSet

CBrushThumbnailSet::CBrushThumbnailSet() = default;
CBrushThumbnailSet::~CBrushThumbnailSet() = default;

// An empty slot and an index out of range both give null.
CThumbnailBitmap* CBrushThumbnailSet::thumbnail(int slot) const {
    return slot >= 0 && slot < SLOTS ? thumbnails_[slot].get() : nullptr;
}

void CBrushThumbnailSet::MakeThumbnail(int slot, QWidget* window, PIX_STORE* store, int number) {
    if (slot < 0 || slot >= SLOTS || !window) return;
    const QSize cell = window->rect().size();
    BBOX box;
    if (store) store->viewBBox(&box);
    const bool too_big = box.viewWidth() > cell.width() || box.viewHeight() > cell.height();
    // The old thumbnail goes first, so a constructor that throws leaves the slot empty instead of
    // showing the previous store.
    thumbnails_[slot].reset();
    thumbnails_[slot] = std::make_unique<CThumbnailBitmap>(store, cell.width(), cell.height(), 0xFFFFFFFFu, true,
                                                           too_big);
    if (too_big) {
        QImage& image = thumbnails_[slot]->image_;
        // The number is painted into the cell image itself, so Draw copies it along with the
        // picture.
        QPainter painter(&image);
        painter.setFont(window->font());
        painter.setPen(QColor::fromRgb(NUMBER_COLOUR));
        painter.drawText(image.rect(), Qt::AlignCenter, QString::number(number));
    }
}

void CBrushThumbnailSet::Clear() {
    for (auto& thumbnail : thumbnails_) thumbnail.reset();
}

void CBrushThumbnailSet::Reset() {
    Clear();
    first_index = -1;
    second_index = -1;
    count = 0;
}

}  // namespace app::controls
