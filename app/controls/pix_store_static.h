// CPixStoreStatic: shows an engine pixel store in a static of a dialog. The
// store's pixels are copied once into an image of the store's size
// (Refresh), which every paint stretches (nearest pixel) onto the
// destination rectangle: the whole area (stretch), or fitted into it with
// the proportions kept and centred (w x h in W x H: when h x W < w x H the
// full width and height h x W / w, (H - h x W / w) / 2 from the top; else
// the full height and width w x H / h, centred across).
//
// A store of the same size as the last one reuses the image and the
// destination. Without an image the background colour is painted (-1, the
// constructor's value: nothing; Clear(-1): the button face).
//
// Engine failures while reading the store are shown (the program's error
// display rule) and end the call with platform::ui::UserException; the
// image keeps its previous pixels. The store belongs to the caller, which
// keeps it alive while attached or calls Clear first.
//
// GUI thread only.
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <cstdint>
#include <vector>

class PIX_STORE;
class QPainter;
class QWidget;

namespace app::controls {

class CPixStoreStatic : public QObject {
public:
    static constexpr std::int64_t NO_COLOUR = -1;

    CPixStoreStatic() = default;
    ~CPixStoreStatic() override;

    // Attaches to parent's control id, then SetPixStore; false without the
    // control.
    bool Attach(QWidget* parent, int id, PIX_STORE* store, bool copyFlag, bool stretch, const QRect* area = nullptr);
    // Shows the store (area: only its size counts; null: the client area).
    // Answers the image.
    const QImage& SetPixStore(PIX_STORE* store, bool copyFlag, bool stretch, const QRect* area = nullptr);
    // Copies the store's pixels again and repaints.
    void Refresh();
    // The picture unscaled in the centre of the client area when it fits.
    void CenterImage();
    // The window takes the destination's size keeping its centre.
    void FitWindow();
    // Detaches the store, drops the image and shows background (0xRRGGBB, or
    // -1 for the button face).
    void Clear(std::int64_t background);

    // The control as painted.
    QImage paint() const;

    QWidget* widget() const { return widget_; }
    PIX_STORE* store() const { return store_; }
    const QImage& image() const { return image_; }
    QRect destination() const { return destination_; }
    QRect area() const { return area_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The image over the rectangle (the button face, or the background,
    // where it leaves room).
    void drawOn(QPainter& painter, const QRect& rect) const;

    QPointer<QWidget> widget_;
    PIX_STORE* store_ = nullptr;
    QImage image_;
    int image_width_ = 0, image_height_ = 0;
    QRect area_;
    QRect destination_;
    bool copy_flag_ = false;
    std::int64_t background_ = NO_COLOUR;
    bool button_face_ = false;
    std::vector<std::uint8_t> buffer_;  // the store's bytes of the last refresh, kept for the next
};

}  // namespace app::controls
