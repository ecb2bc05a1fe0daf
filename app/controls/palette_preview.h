// CPalettePreview: the preview of the Save As GIF dialog. It shows the
// picture reduced to an indexed palette of the chosen number of colours and
// tells how many palette entries the picture really uses.
//
// The palette is the GIF export's shared table when there is one (used as
// it is, never deleted here), else a table built for the store by the GIF
// writer's colour-table routine, owned by the control. Quantize maps every
// pixel to its nearest entry (INDEX_COLOR_TABLE::nearestIndex) and writes
// the entry's colour into the preview image; the highest index met + 1 is
// the number used, which also becomes the table's entry count.
//
// The display rectangle (client W x H, image w x h): when W x h < w x H the
// image spans the width, W x h / w high and centred vertically; otherwise
// the height, w x H / h wide and centred across.
//
// GUI thread only.
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <cstdint>

class COLOR;
class INDEX_COLOR_TABLE;
class PIX_STORE;
class QWidget;

namespace app::controls {

class CPalettePreview : public QObject {
public:
    CPalettePreview() = default;
    ~CPalettePreview() override;

    // Attaches to parent's control id with an image of width x height; false
    // without the control.
    bool Attach(QWidget* parent, int id, int width, int height);
    // Builds the palette when needed, maps argbPixels (A, R, G, B; the
    // store's size) and answers the number of entries used. fixedPalette
    // sets the GIF export's fixed-palette mode first. -1 when no table could
    // be made (the failure is on the status stack).
    int Quantize(const std::uint8_t* argbPixels, PIX_STORE* store, int colours, bool fixedPalette);

    INDEX_COLOR_TABLE* GetTable();
    void GetEntry(int index, std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue);
    // The nearest entry of the colour; the colour's value becomes its
    // channels x 255 (rounded down) with alpha 255. False without a table.
    bool IndexOf(COLOR* colour, std::uint8_t* index);
    // Takes the table (the caller's pointer is cleared); null drops the
    // current one.
    void TakeTable(INDEX_COLOR_TABLE** table);
    bool ownsTable() const { return owned_; }

    QImage paint() const;
    const QImage& image() const { return image_; }
    QRect displayRect() const { return display_; }
    QWidget* widget() const { return widget_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ensureTable();
    void dropTable();
    void layout();

    QPointer<QWidget> widget_;
    QImage image_;
    int width_ = 0, height_ = 0;
    QRect display_;
    INDEX_COLOR_TABLE* table_ = nullptr;
    bool owned_ = false;
};

}  // namespace app::controls
