// CThumbnailBitmap: an image of a fixed cell size into which a pixel store
// is drawn, fitted and centred; every small preview of the program renders
// through it. CBrushThumbnailSet: the twelve thumbnails of the brush box.
//
// Rendering (the constructor):
//  1. The store's effective size: w = (box width - 1) / scale + 1, h likewise.
//  2. Placement in the cell (width x height):
//     - fit: the largest rectangle of the store's proportions, centred: when
//       width x h < w x height it spans the cell's width (height width x h /
//       w, centred vertically), else the cell's height (width w x height / h,
//       centred horizontally). When the scale (width / w or height / h) is
//       not exactly 1 the store is scaled by it into a scratch store, which
//       becomes the source; at scale 1 the store itself is drawn at its size.
//     - no fit: the store centred at its own size (clipped by the cell).
//  3. The source's pixels become the drawn image (grey stores: their grey as
//     blue, green and red; others ARGB), inverted when asked.
//  4. Overlay (4 bytes a pixel, blue, green, red and weight): centred in the
//     cell, where it meets the image each colour byte becomes image x weight
//     / 255 + overlay byte (at most 255). An overlay narrower or lower than
//     the image shrinks the drawn part to its size, centred.
//  5. The cell is filled with the background, the backdrop (a label's
//     picture) copied in centred, then the drawn part stretched (nearest
//     pixel) into the placement rectangle.
// Failures: an engine failure is shown and the constructor ends with
// platform::ui::UserException; no memory ends it with std::bad_alloc. A
// scratch store made is deleted on every path.
//
// GUI thread only.
#pragma once

#include <QImage>
#include <QRect>
#include <QRgb>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

class PIX_STORE;
class QPainter;
class QWidget;

namespace app::controls {

class CThumbnailBitmap {
public:
    CThumbnailBitmap(PIX_STORE* store, int width, int height, QRgb background, bool invert, bool fit,
                     const char* name = nullptr, const std::uint8_t* overlay = nullptr, int overlayWidth = 0,
                     int overlayHeight = 0, QWidget* backdrop = nullptr);

    // Copies the image to the painter at (x, y).
    void Draw(QPainter& painter, int x, int y) const;
    QSize GetSize() const { return image_.size(); }
    // The cell as drawn (opaque RGB).
    const QImage& image() const { return image_; }
    // Where the store's picture went in the cell.
    QRect placement() const { return placement_; }
    // Whether a scaled scratch copy was the source.
    bool rescaled() const { return rescaled_; }

    QString name;
    int selected = 0;
    int value1 = 10;
    int value2 = 0;

private:
    friend class CBrushThumbnailSet;
    QImage image_;
    QRect placement_;
    bool rescaled_ = false;
};

class CBrushThumbnailSet {
public:
    static constexpr int SLOTS = 12;
    static constexpr QRgb NUMBER_COLOUR = 0xFF00FFFF;  // the too-big size's number (cyan)

    CBrushThumbnailSet();
    ~CBrushThumbnailSet();

    // Replaces the slot's thumbnail: the window's client size, white, inverted,
    // fitted only when the store is wider or higher than the cell; then, for a
    // store too big, number drawn centred in the window's font.
    void MakeThumbnail(int slot, QWidget* window, PIX_STORE* store, int number);
    // Deletes the thumbnails.
    void Clear();
    // Clear, indices -1 and count 0.
    void Reset();

    CThumbnailBitmap* thumbnail(int slot) const;

    std::int16_t first_index = -1;
    std::int16_t second_index = -1;
    int count = 0;

private:
    std::array<std::unique_ptr<CThumbnailBitmap>, SLOTS> thumbnails_;
};

}  // namespace app::controls
