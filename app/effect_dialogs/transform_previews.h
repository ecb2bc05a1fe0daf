// The line diagrams beside the Shear, Perspective and Twirl dialogs'
// controls: small statics that draw the current setting, never pixels of
// the picture (the before and after previews do that).
//
// Each is made in code in place of a placeholder (Create: parent, the
// rectangle in the parent's client coordinates; control id 0xFFFF), fills
// its rectangle with the button face colour, draws its lines with a black
// one-pixel pen, and ends with a bump edge drawn one pixel outside the
// rectangle (the widget is the rectangle grown by one pixel each side; the
// diagram's origin is the rectangle's top-left corner). No input.
//  - CShearPreview (spacing s = width / 10): reads at each paint the owner's
//    horizontal and vertical angle (degrees, truncated) and mode. Mode
//    horizontal: 0 gives the ten vertical lines x = k s; 90 or -90 nothing;
//    a > 0 lines leaning a degrees, tops to the left, line k crossing the
//    bottom edge at k s / cos a; a < 0 tops to the right, line k crossing
//    the middle row at k s / cos a + (W / 2) tan a; lines drawn until one
//    no longer crosses the square. Vertical mode: the same family turned by
//    a quarter turn (0: the ten rows y = k s).
//  - CPerspectivePreview (step q = width x 0.1): the owner's horizontal and
//    vertical values in pixels of a 100-pixel square drawn S x S: the
//    narrowed outline, nine converging lines and nine cross lines (see the
//    source for the figures), truncated to pixels.
//  - CTwirlPreview: SetPoints(points, count) keeps the owner's array (not
//    copied) and repaints: a polyline through points 0..n-1 and another
//    through n..2n-1 (n = count / 2); a count of 0 draws nothing.
//
// GUI thread only.
#pragma once

#include <QPoint>
#include <QRect>
#include <QWidget>

namespace app::effect_dialogs {

// What the shear diagram reads of its dialog.
class ShearPreviewOwner {
public:
    virtual float previewHorizontalAngle() const = 0;
    virtual float previewVerticalAngle() const = 0;
    virtual bool previewHorizontalMode() const = 0;

protected:
    ~ShearPreviewOwner() = default;
};

// What the perspective diagram reads of its dialog.
class PerspectivePreviewOwner {
public:
    virtual float previewHorizontalValue() const = 0;
    virtual float previewVerticalValue() const = 0;
    virtual bool previewHorizontalMode() const = 0;

protected:
    ~PerspectivePreviewOwner() = default;
};

// The frame the three share: button face, the diagram, the bump edge.
class CTransformPreviewStatic : public QWidget {
public:
    static constexpr int CONTROL_ID = 0xFFFF;
    // Made visible in parent over rect grown by one pixel; false without a
    // parent.
    bool Create(QWidget* parent, const QRect& rect);
    // The diagram's rectangle at (0, 0).
    QRect diagramRect() const { return QRect(0, 0, width_, height_); }

protected:
    using QWidget::QWidget;
    void paintEvent(QPaintEvent* event) override;
    // Draws the lines; the painter's origin is the diagram's top-left
    // corner, its pen black and one pixel wide.
    virtual void drawDiagram(class QPainter& painter) = 0;
    virtual void created() {}

    int width_ = 0;
    int height_ = 0;
};

class CShearPreview : public CTransformPreviewStatic {
public:
    explicit CShearPreview(ShearPreviewOwner* owner) : owner_(owner) {}
    int spacing() const { return spacing_; }

protected:
    void drawDiagram(QPainter& painter) override;
    void created() override { spacing_ = width_ / 10; }

private:
    ShearPreviewOwner* owner_;
    int spacing_ = 0;
};

class CPerspectivePreview : public CTransformPreviewStatic {
public:
    explicit CPerspectivePreview(PerspectivePreviewOwner* owner) : owner_(owner) {}
    double step() const { return step_; }

protected:
    void drawDiagram(QPainter& painter) override;
    void created() override { step_ = width_ * 0.1; }

private:
    PerspectivePreviewOwner* owner_;
    double step_ = 0.0;
};

class CTwirlPreview : public CTransformPreviewStatic {
public:
    CTwirlPreview() = default;
    void SetPoints(const QPoint* points, int count);
    int pointCount() const { return count_; }

protected:
    void drawDiagram(QPainter& painter) override;

private:
    const QPoint* points_ = nullptr;
    int count_ = 0;
};

}  // namespace app::effect_dialogs
