/*
 * Draws a row of brush dabs with their sizes and lets the brush box fill it without knowing the
 * widget. addCell copies a dab's alpha bytes out of its store, and painting works from these
 * copies alone, so the store is not needed afterwards. The brush box holds a link object that
 * forwards its calls to the widget. installBrushPreviewStripMaker registers the function that
 * makes both, so it has to run before a strip is asked for.
 */
#include "app/controls/brush_preview_strip.h"

#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <new>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"

CBrushPreviewStrip::CBrushPreviewStrip(QWidget* parent) : QWidget(parent) {
    setFixedSize(sizeHint());
}

// The extra pixel each way holds the last frame line, as drawRect reaches one pixel past the width
// and height: 12 * 34 + 1 = 409 wide, 34 + 12 + 1 = 47 high.
QSize CBrushPreviewStrip::sizeHint() const { return QSize(CELLS * CELL_SIZE + 1, CELL_SIZE + TEXT_HEIGHT + 1); }

void CBrushPreviewStrip::reset() {
    cells_ = {};
    update();
}

void CBrushPreviewStrip::addCell(std::int32_t index, PIX_STORE* alphas, std::int32_t size) {
    if (index < 0 || index >= CELLS) return;
    CELL cell;
    cell.filled = true;
    cell.size = size;
    // Without a store, or with an empty box, the cell still counts as filled and shows its size
    // without a dab.
    if (alphas) {
        BBOX box;
        alphas->viewBBox(&box);
        if (!box.isEmpty()) {
            cell.width = box.viewWidth();
            cell.height = box.viewHeight();
            // The cast comes before the multiplication, so the product is worked out in size_t and
            // not in int.
            cell.alphas.assign(static_cast<std::size_t>(cell.width) * cell.height, 0);
            ENGINE_ROUTINE;
            alphas->copyToPixelBuffer(GRAY8, box, reinterpret_cast<char*>(cell.alphas.data()), TRUE);
            if (statusFailed()) {
                // A dab that cannot be read shows as an empty cell.
                clearError();
                cell.width = cell.height = 0;
                cell.alphas.clear();
            }
        }
    }
    cells_[static_cast<std::size_t>(index)] = std::move(cell);
    update();
}

void CBrushPreviewStrip::setSelectedCell(int index) {
    selected_ = index >= 0 && index < CELLS ? index : -1;
    update();
}

QImage CBrushPreviewStrip::paintStrip() const {
    const QSize size = sizeHint();
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The dabs first, dark where they cover, shrunk (nearest pixel) to fit.
    const int room = CELL_SIZE - 4;
    for (int i = 0; i < CELLS; ++i) {
        const CELL& cell = cells_[static_cast<std::size_t>(i)];
        if (cell.width <= 0 || cell.height <= 0) continue;
        const int largest = std::max(cell.width, cell.height);
        // A 60 by 40 dab gets 30 / 60 = 0.5 and becomes 30 by 20, placed 2 pixels from the cell's
        // left and 7 from its top. Smaller dabs are not enlarged.
        const double scale = largest > room ? static_cast<double>(room) / largest : 1.0;
        // A very thin dab keeps at least one pixel: 300 by 2 at scale 0.1 would otherwise have no
        // height.
        const int w = std::max(1, static_cast<int>(cell.width * scale));
        const int h = std::max(1, static_cast<int>(cell.height * scale));
        const int left = i * CELL_SIZE + (CELL_SIZE - w) / 2;
        const int top = (CELL_SIZE - h) / 2;
        for (int y = 0; y < h; ++y) {
            // Dividing by the scale leads back to the source row; the limit keeps rounding from
            // reaching past the last one.
            const int sy = std::min(cell.height - 1, static_cast<int>(y / scale));
            for (int x = 0; x < w; ++x) {
                const int sx = std::min(cell.width - 1, static_cast<int>(x / scale));
                // Alpha 255 gives black and 0 gives the white of the background.
                const int grey = 255 - cell.alphas[static_cast<std::size_t>(sy) * cell.width + sx];
                image.setPixel(left + x, top + y, qRgb(grey, grey, grey));
            }
        }
    }
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(9);
    painter.setFont(font);
    for (int i = 0; i < CELLS; ++i) {
        const CELL& cell = cells_[static_cast<std::size_t>(i)];
        const QRect frame(i * CELL_SIZE, 0, CELL_SIZE, CELL_SIZE + TEXT_HEIGHT);
        if (cell.filled) {
            painter.setPen(Qt::black);
            painter.drawText(QRect(frame.left(), CELL_SIZE, CELL_SIZE, TEXT_HEIGHT), Qt::AlignCenter,
                             QString::number(cell.size));
        }
        painter.setPen(i == selected_ ? QColor(255, 0, 0) : QColor(160, 160, 160));
        painter.drawRect(frame);
    }
    painter.end();
    return image;
}

void CBrushPreviewStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, paintStrip());
}

namespace {

class STRIP_LINK : public BRUSH_PREVIEW_STRIP {
public:
    explicit STRIP_LINK(CBrushPreviewStrip* widget) : widget_(widget) {}
    // The QPointer is null once the parent window has deleted the widget, so it is not deleted
    // twice.
    ~STRIP_LINK() override { delete widget_.data(); }
    void reset() override {
        if (widget_) widget_->reset();
    }
    void addCell(std::int32_t index, void*, PIX_STORE* alphas, std::int32_t size) override {
        if (widget_) widget_->addCell(index, alphas, size);
    }
    CBrushPreviewStrip* widget() const { return widget_.data(); }

private:
    QPointer<CBrushPreviewStrip> widget_;
};

}  // namespace

void installBrushPreviewStripMaker() {
    setBrushPreviewStripMaker([](void* window) -> BRUSH_PREVIEW_STRIP* {
        // The pointer must have been a QWidget pointer when it became void, since the cast cannot
        // check it.
        auto* widget = new (std::nothrow) CBrushPreviewStrip(static_cast<QWidget*>(window));
        if (!widget) return nullptr;
        auto* link = new (std::nothrow) STRIP_LINK(widget);
        // Without a link nobody would hold the new widget, so it goes too and the maker answers
        // null.
        if (!link) delete widget;
        return link;
    });
}

// A null strip, or one of another class, gives null.
CBrushPreviewStrip* viewStripWidget(BRUSH_PREVIEW_STRIP* strip) {
    auto* link = dynamic_cast<STRIP_LINK*>(strip);
    return link ? link->widget() : nullptr;
}
