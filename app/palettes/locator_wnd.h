// CLocatorWnd: the locator, a small floating palette (template 6249) that
// shows a thumbnail of the active picture window's picture, a rectangle
// marking the part visible in that window, and the picture's size as
// "%d x %d". Dragging the rectangle scrolls the window live.
//
// 1. One process-wide palette at most (Instance(), null when none). The
//    program makes none: every caller (the Locator command, the views, the
//    session's change broadcast) finds none and does nothing. A palette that
//    is made registers itself as the instance and as the session's locator
//    listener; going away it removes both.
// 2. Controls: 6246 the thumbnail area (CLocatorImage), 6247 the size text,
//    2080 the caption bar.
// 3. Geometry, in display pixels of the view: the extent (the picture at
//    the view's zoom), the visible size (the view's client size) and the
//    centre of the visible part (scrolled coordinates). The view rectangle
//    is the visible part in thumbnail-area coordinates, over the
//    destination rectangle (W x H) where the thumbnail is drawn:
//      x = trunc(cx / Ew x W), half width = trunc(Vw / Ew x W) / 2,
//      left = max(x - half width, 0), right = min(x + half width, W);
//    likewise vertically. An extent or destination of 0 leaves the view
//    rectangle empty.
// 4. The palette follows the main frame's active view
//    (ViewSurroundings::ActiveView): views tell it when they are activated,
//    resized, scrolled or zoomed, and every change broadcast refreshes it.
//    It is active while a thumbnail exists and there is an active view;
//    inactive, the area is grey (192, 192, 192) and the size text empty.
// 5. Each view keeps the size of the thumbnail area last used with it
//    (CVitrelView::m_rectLocator): resizing the palette stores it into the
//    active view, a view losing the focus stores it, and activating a view
//    gives the palette that size again (the thumbnail's own size while the
//    view has none).
// 6. A drag of the view rectangle stays within the destination rectangle
//    and centres the active view on the dragged rectangle's middle
//    (CVitrelView::CenterOn, which stops at the picture's edges).
// 7. SavePosition writes the palette's top-left to the profile section
//    "Locator" as "PositionX" and "PositionY" (read back by nobody).
//
// An engine failure while reading the picture's thumbnail or size stays on
// the status stack for the caller (the change broadcast stops there; the
// views show it by the error display rule); one while copying the
// thumbnail's pixels is shown and ends the call with
// platform::ui::UserException (the pixel-store static's rule). GUI thread
// only.
#pragma once

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <cstdint>

#include "app/controls/pix_store_static.h"
#include "app/frame/palette_windows.h"
#include "engine/model/session/change_listeners.h"
#include "platform/ui/dialog.h"

class PICTURE;
class QLabel;
class SESSION;

namespace platform {
class Profile;
}
namespace app::controls {
class CCaptionBar;
}
namespace app::view {
class CVitrelView;
}

namespace app::palettes {

class CLocatorWnd;

// A rectangle as the locator computes it: right and bottom exclusive.
struct LocatorRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const noexcept { return right - left; }
    int height() const noexcept { return bottom - top; }
    bool isEmpty() const noexcept { return right <= left || bottom <= top; }
    bool contains(QPoint p) const noexcept { return p.x() >= left && p.x() < right && p.y() >= top && p.y() < bottom; }
    LocatorRect moved(int dx, int dy) const noexcept { return {left + dx, top + dy, right + dx, bottom + dy}; }
    bool operator==(const LocatorRect&) const = default;
};

// The thumbnail area: the thumbnail stretched onto the destination
// rectangle, the view rectangle outlined by inverting, and while dragging the
// drag rectangle as a double dotted inverted frame.
class CLocatorImage : public app::controls::CPixStoreStatic {
public:
    static constexpr int PAN_CURSOR = 221;
    static constexpr std::uint32_t INACTIVE_GREY = 0xC0C0C0;

    explicit CLocatorImage(CLocatorWnd* owner) : owner_(owner) {}

    LocatorRect m_rectView;
    bool m_bDragging = false;
    QPoint m_ptDragStart;
    LocatorRect m_rectStart;
    LocatorRect m_rectDrag;
    // Where the thumbnail is drawn (area coordinates).
    QRect m_rectDest;

    // The area as painted (also what the paint shows).
    QImage render();
    // The mouse, in area coordinates.
    void OnLButtonDown(QPoint point);
    void OnMouseMove(QPoint point);
    void OnLButtonUp(QPoint point);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CLocatorWnd* owner_;
};

class CLocatorWnd : public platform::ui::Dialog, public ChangeListener, public app::frame::PaletteStateSaver {
public:
    static constexpr int TEMPLATE_ID = 6249;
    static constexpr int ID_THUMBNAIL = 6246;
    static constexpr int ID_SIZE_TEXT = 6247;
    static constexpr int ID_CAPTION = 2080;
    // The window message of UpdateFromView (wParam force, lParam the view).
    static constexpr int MSG_UPDATE_FROM_VIEW = 1025;
    static constexpr const char* PROFILE_SECTION = "Locator";

    explicit CLocatorWnd(SESSION* session, QWidget* parent = nullptr);
    ~CLocatorWnd() override;
    CLocatorWnd(const CLocatorWnd&) = delete;
    CLocatorWnd& operator=(const CLocatorWnd&) = delete;

    // The process-wide palette (null: none).
    static CLocatorWnd* Instance() noexcept;

    void setProfile(platform::Profile* profile) { profile_ = profile; }

    // ----- What the views and the session call
    void UpdateFromView(app::view::CVitrelView* view, bool force);
    void UpdateFromActiveView();
    void OnViewActivated(bool activate, app::view::CVitrelView* view);
    void UpdateThumbnail(app::view::CVitrelView* view, bool force);
    void SavePosition();

    // ----- Geometry (protocol 3)
    void SetExtent(int width, int height);
    void SetVisibleSize(int width, int height);
    void SetCentre(int x, int y);
    void SetPictureSize(int width, int height);
    void LayoutViewRect();
    void ScrollViewToRect();
    // The palette sized around a thumbnail area of w x h.
    void SizeToThumbnail(int w, int h);

    // Protocol 4.
    bool IsActive() const;
    app::view::CVitrelView* ActiveView() const;

    CLocatorImage& image() { return image_; }
    QWidget* thumbnailArea() const { return area_; }
    QLabel* sizeText() const { return size_text_; }
    app::controls::CCaptionBar* captionBar() const { return caption_; }
    QSize extent() const { return QSize(extent_w_, extent_h_); }
    QSize visibleSize() const { return QSize(visible_w_, visible_h_); }
    QPoint centre() const { return QPoint(centre_x_, centre_y_); }
    QSize pictureSize() const { return QSize(picture_w_, picture_h_); }
    QSize thumbnailSize() const { return QSize(thumb_w_, thumb_h_); }
    PICTURE* shownPicture() const { return picture_; }
    QPoint savedPosition() const { return saved_position_; }

    // ChangeListener: listening while the palette exists.
    Boolean isListening() override { return TRUE; }
    void noteChange(CHANGE_CODE code) override;
    // PaletteStateSaver: the Locator command hides the palette after this.
    void saveState() override { SavePosition(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void invalidateArea();

    SESSION* session_ = nullptr;
    platform::Profile* profile_ = nullptr;
    CLocatorImage image_;
    QWidget* area_ = nullptr;
    QLabel* size_text_ = nullptr;
    app::controls::CCaptionBar* caption_ = nullptr;
    int thumb_w_ = 0, thumb_h_ = 0;
    int extent_w_ = 0, extent_h_ = 0;
    int visible_w_ = 0, visible_h_ = 0;
    int centre_x_ = 0, centre_y_ = 0;
    int picture_w_ = 0, picture_h_ = 0;
    PICTURE* picture_ = nullptr;
    QPoint saved_position_;
    // Set while SizeToThumbnail lays the palette out itself.
    bool sizing_ = false;
};

}  // namespace app::palettes
