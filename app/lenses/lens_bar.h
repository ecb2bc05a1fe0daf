// The bars of the mask editing window: the lens bar with "Update" and
// "Cancel" along the window's bottom, the caption bar along its top and the
// caption control that takes over the caption bar's static.
//
//  - CLensBar: a dialog bar on template 353 (155 x 12 dialog units, bar id
//    354): button 2126 "Update" and button 2 "Cancel". Update writes the
//    mask scene back into its lens under the progress display "Update Mask"
//    (string 5096) and repaints the lens's picture; a failure is shown and
//    the window stays. Cancel, and Update after it wrote the mask, close the
//    window through the host (CMainFrame::CloseMaskWindow).
//  - CMaskCaptionBar: a dialog bar on template 360 (155 x 8, bar id 361)
//    holding static 2080, which a CCaptionStatic takes over.
//  - CCaptionStatic: the caption of a captionless window, drawn in the
//    active caption's colours with a 13-point font; a drag on it moves the
//    target window by the mouse's movement.
// Both bars paint their ground with the button face colour.
//
// GUI thread only.
#pragma once

#include <QDockWidget>
#include <QLabel>
#include <QPoint>
#include <QPointer>

#include <functional>

class MASK_SCENE;
class QPushButton;

namespace app::lenses {

inline constexpr int LENS_BAR_TEMPLATE = 353;
inline constexpr int ID_LENS_BAR = 354;
inline constexpr int ID_LENS_BAR_UPDATE = 2126;
inline constexpr int ID_LENS_BAR_CANCEL = 2;
inline constexpr int MASK_CAPTION_TEMPLATE = 360;
inline constexpr int ID_MASK_CAPTION_BAR = 361;
inline constexpr int ID_MASK_CAPTION_STATIC = 2080;
inline constexpr int STR_MASK_CAPTION = 5088;
inline constexpr int STR_UPDATE_MASK = 5096;
// The caption's font size in points.
inline constexpr int CAPTION_STATIC_POINTS = 13;

void registerLensBarResources();

class CLensBar : public QDockWidget {
public:
    CLensBar();
    // Builds the bar's controls (false when they could not be made).
    bool Create(QWidget* parent);
    // While set, Create makes nothing and fails: the way a test meets a bar
    // that could not be made.
    static void refuseCreation(bool refuse);

    // The scene Update writes back, and what closes the window (run after
    // Cancel, and after Update once the mask is written).
    void setScene(MASK_SCENE* scene) { scene_ = scene; }
    MASK_SCENE* scene() const { return scene_; }
    void setCloser(std::function<void()> closer) { closer_ = std::move(closer); }

    void OnUpdate();
    void OnCancel();

    QPushButton* button(int id) const;
    // The bar of the open mask window (null: none open).
    static CLensBar* openBar();
    static void setOpenBar(CLensBar* bar);

private:
    QWidget* body_ = nullptr;
    MASK_SCENE* scene_ = nullptr;
    std::function<void()> closer_;
};

class CCaptionStatic : public QLabel {
public:
    explicit CCaptionStatic(QWidget* parent = nullptr);
    // The window a drag moves (null: none).
    void setTarget(QWidget* target) { target_ = target; }
    QWidget* target() const { return target_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointer<QWidget> target_;
    bool dragging_ = false;
    QPoint last_;
};

class CMaskCaptionBar : public QDockWidget {
public:
    CMaskCaptionBar();
    // Builds the bar with its static taken over by a caption showing "Mask"
    // that moves target (false when the bar could not be made).
    bool Create(QWidget* parent, QWidget* target);
    CCaptionStatic* caption() const { return caption_; }

private:
    QWidget* body_ = nullptr;
    CCaptionStatic* caption_ = nullptr;
};

}  // namespace app::lenses
