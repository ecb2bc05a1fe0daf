/*
 * Copies an engine pixel store into an image and paints that image in a dialog widget instead of
 * the widget's own drawing. Attach hooks the widget and passes the store to SetPixStore, which
 * sets up the image and the destination rectangle and lets Refresh fetch the pixels. Refresh asks
 * for a repaint, and eventFilter answers it through drawOn, which paint also uses for an
 * off-screen copy. CenterImage and FitWindow change the destination afterwards, and their result
 * lasts until SetPixStore lays out again.
 */
#include "app/controls/pix_store_static.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include "app/shell/message_services.h"
#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/ui/control_ids.h"

namespace app::controls {

namespace {

// The box edges are inclusive, so left 0, top 0, right 9, bottom 4 is 10 x 5. An empty box must
// not reach that sum.
QSize storeSize(const BBOX& box) {
    if (box.isEmpty()) return QSize(0, 0);
    return QSize(box.right - box.left + 1, box.bottom - box.top + 1);
}

}  // namespace

// Gives the widget back its own painting: without the filter it no longer covers itself
// completely, so the opaque attribute has to go too.
CPixStoreStatic::~CPixStoreStatic() {
    if (widget_) {
        widget_->removeEventFilter(this);
        widget_->setAttribute(Qt::WA_OpaquePaintEvent, false);
        widget_->update();
    }
}

bool CPixStoreStatic::Attach(QWidget* parent, int id, PIX_STORE* store, bool copyFlag, bool stretch,
                             const QRect* area) {
    QWidget* widget = parent ? platform::ui::findControl(parent, id) : nullptr;
    if (!widget) return false;
    // When the control moves to another widget, the old one gets its normal painting back.
    // Attaching to the same widget again is harmless, as Qt keeps a single entry per filter
    // object.
    if (widget_ && widget_ != widget) {
        widget_->removeEventFilter(this);
        widget_->setAttribute(Qt::WA_OpaquePaintEvent, false);
    }
    widget_ = widget;
    widget->installEventFilter(this);
    // Every paint covers the whole widget: what lies beneath is not painted
    // first.
    widget->setAttribute(Qt::WA_OpaquePaintEvent, true);
    // Comes after widget_ is set, because the layout reads the widget's size and its button
    // colour.
    SetPixStore(store, copyFlag, stretch, area);
    return true;
}

const QImage& CPixStoreStatic::SetPixStore(PIX_STORE* store, bool copyFlag, bool stretch, const QRect* area) {
    store_ = store;
    copy_flag_ = copyFlag;
    BBOX box;
    if (store) store->viewBBox(&box);
    const QSize size = store ? storeSize(box) : QSize(0, 0);
    // With an unchanged size the new stretch and area values have no effect. Clear zeroes the size
    // and drops the image, so the next store is laid out afresh.
    if (size.width() != image_width_ || size.height() != image_height_ || image_.isNull()) {
        image_width_ = size.width();
        image_height_ = size.height();
        const QSize client = widget_ ? widget_->size() : QSize(0, 0);
        area_ = area ? QRect(QPoint(0, 0), area->size()) : QRect(QPoint(0, 0), client);
        // 64-bit values keep the products below from overflowing. A 300 x 200 store in a 150 x 150
        // area gives 30000 < 45000, so it is drawn 150 x 100 with its top at 25.
        const std::int64_t w = image_width_, h = image_height_, W = area_.width(), H = area_.height();
        // Testing for a zero width or height here also protects the divisions in the other
        // branches.
        if (stretch || w == 0 || h == 0) {
            destination_ = area_;
        } else if (h * W < w * H) {
            const int drawn = static_cast<int>(h * W / w);
            destination_ = QRect(0, static_cast<int>((H - drawn) / 2), static_cast<int>(W), drawn);
        } else {
            const int drawn = static_cast<int>(w * H / h);
            destination_ = QRect(static_cast<int>((W - drawn) / 2), 0, drawn, static_cast<int>(H));
        }
        image_ = QImage(image_width_, image_height_, QImage::Format_RGB32);
        if (image_.isNull() && image_width_ > 0 && image_height_ > 0) throw std::bad_alloc();
        // A new QImage holds undefined pixels; the fill gives it a plain face in case Refresh has
        // no store or cannot read it.
        image_.fill(widget_ ? widget_->palette().color(QPalette::Button) : QColor(Qt::lightGray));
    }
    Refresh();
    return image_;
}

// Reads the store into buffer_ and converts from there to image_. The image is not resized here,
// so a store whose box has changed size has to go through SetPixStore.
void CPixStoreStatic::Refresh() {
    if (!store_ || image_.isNull()) return;
    ENGINE_ROUTINE;
    store_->open(FALSE);
    endCommandIfEngineFailed();
    BBOX box;
    store_->viewBBox(&box);
    const bool grey = store_->pixelType() == GRAY8;
    const std::size_t pixels = static_cast<std::size_t>(image_width_) * image_height_;
    std::vector<std::uint8_t>& bytes = buffer_;
    // Caught only to pair the open above with a close before the exception travels on.
    try {
        bytes.resize(pixels * (grey ? 1 : 4));
    } catch (const std::bad_alloc&) {
        store_->close(FALSE);
        throw;
    }
    store_->copyToPixelBuffer(grey ? GRAY8 : RGBA8, box, reinterpret_cast<char*>(bytes.data()), copy_flag_ ? FALSE : TRUE);
    // The store is closed before the failure ends the call. image_ has not been written yet, which
    // is how it keeps its earlier pixels.
    if (statusFailed()) {
        openLevel();
        store_->close(FALSE);
        clearError();
        endCommandIfEngineFailed();
    }
    // Grey: the level into the three colour bytes; colour: A, R, G, B to the
    // image's words.
    for (int y = 0; y < image_height_; ++y) {
        // scanLine detaches the image first, so copies of it that callers hold do not change.
        auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
        const std::uint8_t* from = bytes.data() + static_cast<std::size_t>(y) * image_width_ * (grey ? 1 : 4);
        if (grey) {
            for (int x = 0; x < image_width_; ++x) row[x] = qRgb(from[x], from[x], from[x]);
        } else if constexpr (std::endian::native == std::endian::little) {
            // A, R, G, B read as one little-endian word, its bytes turned
            // round: qRgba(R, G, B, A).
            for (int x = 0; x < image_width_; ++x) {
                // The bytes FF 12 34 56 read as 0x563412FF and turn into 0xFF123456. memcpy reads
                // the word without assumptions about alignment.
                std::uint32_t word;
                std::memcpy(&word, from + 4 * static_cast<std::size_t>(x), 4);
                row[x] = __builtin_bswap32(word);
            }
        } else {
            for (int x = 0; x < image_width_; ++x, from += 4) row[x] = qRgba(from[1], from[2], from[3], from[0]);
        }
    }
    store_->close(FALSE);
    endCommandIfEngineFailed();
    if (widget_) widget_->update();
}

void CPixStoreStatic::CenterImage() {
    if (!store_ || !widget_) return;
    BBOX box;
    store_->viewBBox(&box);
    const QSize size = storeSize(box);
    const QSize client = widget_->size();
    // A picture larger than the client area in either direction leaves the destination as it was.
    if (client.width() >= size.width() && client.height() >= size.height()) {
        destination_ = QRect((client.width() - size.width()) / 2, (client.height() - size.height()) / 2, size.width(),
                             size.height());
        widget_->update();
    }
}

void CPixStoreStatic::FitWindow() {
    if (!widget_) return;
    // geometry() is in the parent's coordinates, as setGeometry expects. With left 10, width 100
    // and a destination 40 wide, the centre is 60 and the new left edge 40.
    const QRect window = widget_->geometry();
    const QPoint centre(window.left() + window.width() / 2, window.top() + window.height() / 2);
    const QSize size = destination_.size();
    widget_->setGeometry(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
    // The widget is now exactly as large as the picture, so the old offset inside it must go.
    destination_ = QRect(QPoint(0, 0), size);
    widget_->show();
}

void CPixStoreStatic::Clear(std::int64_t background) {
    store_ = nullptr;
    image_ = QImage();
    image_width_ = image_height_ = 0;
    background_ = background;
    button_face_ = background == NO_COLOUR;
    if (widget_) widget_->update();
}

QImage CPixStoreStatic::paint() const {
    if (!widget_) return QImage();
    QImage out(widget_->size(), QImage::Format_RGB32);
    out.fill(widget_->palette().color(QPalette::Button));
    QPainter painter(&out);
    drawOn(painter, out.rect());
    return out;
}

// Needs a living widget_, which both callers check first. It has to cover the whole rectangle,
// because the opaque attribute stops Qt from clearing beneath it.
void CPixStoreStatic::drawOn(QPainter& painter, const QRect& rect) const {
    const QColor face = widget_->palette().color(QPalette::Button);
    if (!image_.isNull()) {
        // The face only where the image leaves room.
        if (!destination_.contains(rect)) painter.fillRect(rect, face);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(destination_, image_, image_.rect());
    } else if (background_ != NO_COLOUR && !button_face_) {
        // The lowest byte is taken as red: 0x0000FF paints QColor(255, 0, 0).
        const auto c = static_cast<std::uint32_t>(background_);
        painter.fillRect(rect, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    } else {
        painter.fillRect(rect, face);
    }
}

bool CPixStoreStatic::eventFilter(QObject* watched, QEvent* event) {
    if (watched != widget_ || event->type() != QEvent::Paint) return false;
    // Straight onto the widget, as paint() draws into its image.
    QPainter painter(widget_);
    drawOn(painter, widget_->rect());
    return true;
}

}  // namespace app::controls
