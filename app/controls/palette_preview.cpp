/*
 * Reduces a picture to an indexed colour table and shows the result in a dialog widget, whose own
 * painting it replaces. Attach must come first for anything to be seen: it binds the widget,
 * creates the image and installs the event filter. Quantize settles which table to use, maps the
 * pixels into the image and asks for a repaint, which eventFilter answers with the picture
 * composed by paint. The lookups share that table and fetch the export's one on demand, so they
 * also work before Quantize when such a table exists.
 */
#include "app/controls/palette_preview.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <new>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/formats/raster/gif_raster_file.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/palette.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/ui/control_ids.h"

namespace app::controls {

// widget_ is a QPointer and reads null once the dialog has destroyed the control, so the filter is
// removed only from a living widget.
CPalettePreview::~CPalettePreview() {
    dropTable();
    if (widget_) widget_->removeEventFilter(this);
}

bool CPalettePreview::Attach(QWidget* parent, int id, int width, int height) {
    QWidget* widget = parent ? platform::ui::findControl(parent, id) : nullptr;
    if (!widget) return false;
    widget_ = widget;
    width_ = width;
    height_ = height;
    // Negative sizes become 0, which gives a null image. A null image is therefore a failed
    // allocation only when both sizes are positive.
    image_ = QImage(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32);
    if (image_.isNull() && width > 0 && height > 0) throw std::bad_alloc();
    image_.fill(Qt::white);
    layout();
    widget->installEventFilter(this);
    return true;
}

void CPalettePreview::layout() {
    // The 64-bit products compare W / w with H / h without dividing. A 200 x 100 image in a 100 x
    // 100 client gives 10000 < 20000, so it is drawn 100 x 50 with its top at 25.
    const std::int64_t W = widget_ ? widget_->width() : 0, H = widget_ ? widget_->height() : 0;
    const std::int64_t w = width_, h = height_;
    if (w <= 0 || h <= 0) {
        display_ = QRect(0, 0, static_cast<int>(W), static_cast<int>(H));
    } else if (W * h < w * H) {
        const int drawn = static_cast<int>(W * h / w);
        display_ = QRect(0, static_cast<int>((H - drawn) / 2), static_cast<int>(W), drawn);
    } else {
        const int drawn = static_cast<int>(w * H / h);
        display_ = QRect(static_cast<int>((W - drawn) / 2), 0, drawn, static_cast<int>(H));
    }
}

void CPalettePreview::dropTable() {
    if (owned_) delete table_;
    table_ = nullptr;
    owned_ = false;
}

// Keeps whatever table is held, owned or not. table_ can still be null afterwards, so callers have
// to test it.
void CPalettePreview::ensureTable() {
    if (table_) return;
    table_ = GIF_RASTER_FILE::viewSharedColorTable();
    owned_ = false;
}

INDEX_COLOR_TABLE* CPalettePreview::GetTable() {
    ensureTable();
    return table_;
}

void CPalettePreview::GetEntry(int index, std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue) {
    ensureTable();
    // Without a table or for an index out of range the outputs keep their old values.
    if (!table_ || index < 0 || index >= INDEX_COLOR_TABLE::MAX_COLORS) return;
    if (red) *red = table_->entries[index][1];
    if (green) *green = table_->entries[index][2];
    if (blue) *blue = table_->entries[index][3];
}

bool CPalettePreview::IndexOf(COLOR* colour, std::uint8_t* index) {
    ensureTable();
    if (!table_ || !colour) return false;
    float red = 0, green = 0, blue = 0;
    colour->getRGB(&red, &green, &blue);
    // The clamp comes first because converting an out-of-range float to a byte is undefined. 0.5
    // becomes 127 (127.5 cut off) and 1.0 becomes 255.
    const auto byte = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
    const std::uint8_t r = byte(red), g = byte(green), b = byte(blue);
    std::uint8_t* value = nullptr;
    colour->viewValue(RGBA8, &value);
    if (value) {
        value[0] = 255;
        value[1] = r;
        value[2] = g;
        value[3] = b;
    }
    const std::uint8_t found = table_->nearestIndex(r, g, b, FALSE);
    if (index) *index = found;
    return true;
}

// The table must be one that delete may free and that nobody else frees, since dropTable deletes
// it later.
void CPalettePreview::TakeTable(INDEX_COLOR_TABLE** table) {
    dropTable();
    if (!table) return;
    table_ = *table;
    owned_ = table_ != nullptr;
    *table = nullptr;
}

int CPalettePreview::Quantize(const std::uint8_t* argbPixels, PIX_STORE* store, int colours, bool fixedPalette) {
    ENGINE_ROUTINE;
    if (!store || !argbPixels) return 0;
    BBOX box;
    store->viewBBox(&box);
    // The box edges are inclusive: left 0 and right 9 make a width of 10.
    const int w = box.isEmpty() ? 0 : box.right - box.left + 1;
    const int h = box.isEmpty() ? 0 : box.bottom - box.top + 1;
    GIF_RASTER_FILE::setFixedPalette(fixedPalette ? TRUE : FALSE);
    // An owned table was made for an earlier call or handed to TakeTable, so it goes and the
    // choice starts afresh. A table that is not owned stays in use.
    if (owned_) dropTable();
    ensureTable();
    if (!table_) {
        INDEX_COLOR_TABLE* built = nullptr;
        GIF_RASTER_FILE::setIndexColorTable(store, &built, colours, nullptr, FALSE);
        // A table that was built although the status failed is freed here; table_ stays null, so a
        // later call tries again.
        if (statusFailed() || !built) {
            delete built;
            return -1;
        }
        table_ = built;
        owned_ = true;
    }
    // The preview image follows the store's size.
    if (w != width_ || h != height_ || image_.isNull()) {
        width_ = w;
        height_ = h;
        image_ = QImage(w, h, QImage::Format_RGB32);
        if (image_.isNull() && w > 0 && h > 0) throw std::bad_alloc();
        layout();
    }
    int highest = -1;
    // The rows follow each other without padding, so p runs on from row to row and needs w x h x 4
    // readable bytes. Alpha, p[0], plays no part in the match.
    const std::uint8_t* p = argbPixels;
    INDEX_COLOR_TABLE& table = *table_;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
        for (int x = 0; x < w; ++x, p += 4) {
            const std::uint8_t index = table.nearestIndex(p[1], p[2], p[3], FALSE);
            if (index > highest) highest = index;
            const std::uint8_t* e = table.entries[index];
            row[x] = 0xFF000000u | (std::uint32_t{e[1]} << 16) | (std::uint32_t{e[2]} << 8) | e[3];
        }
    }
    // Gaps count as used: a picture that meets only entries 2 and 9 gives 10. An empty store
    // leaves highest at -1 and gives 0.
    const int used = highest + 1;
    if (used >= 0 && used <= 256) table.colorCount = used;
    if (widget_) widget_->update();
    return used;
}

QImage CPalettePreview::paint() const {
    if (!widget_) return QImage();
    QImage out(widget_->size(), QImage::Format_RGB32);
    out.fill(widget_->palette().color(QPalette::Button));
    QPainter painter(&out);
    if (!image_.isNull()) painter.drawImage(display_, image_, image_.rect());
    return out;
}

bool CPalettePreview::eventFilter(QObject* watched, QEvent* event) {
    if (watched != widget_ || event->type() != QEvent::Paint) return false;
    QPainter painter(widget_);
    painter.drawImage(0, 0, paint());
    // True keeps the event from the widget, which would otherwise paint over the preview.
    return true;
}

}  // namespace app::controls
