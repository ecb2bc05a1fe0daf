/*
 * Draws a thumbnail with an inverted outline over the part its view shows, and scrolls that view
 * when the outline is dragged. Data comes in through UpdateFromView, which reads picture size,
 * zoom and scroll position from a view; LayoutViewRect turns extent, visible size and centre into
 * thumbnail coordinates, and a repaint follows. Control goes back from the mouse handlers through
 * ScrollViewToRect to the view's CenterOn. Both directions share the image's m_rectView and
 * m_rectDest, so m_rectDest has to be current before either conversion runs.
 */
#include "app/palettes/locator_wnd.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

#include "app/controls/caption_bar.h"
#include "app/document/picture_doc.h"
#include "app/shell/message_services.h"
#include "app/view/vitrel_view.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/session.h"
#include "platform/profile.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"

namespace app::palettes {

namespace {

// Not an owner: a palette constructed while this is null takes it, and that palette's destructor
// clears it.
CLocatorWnd* the_locator = nullptr;

const platform::ui::DialogTemplate& locatorTemplate() {
    static const platform::ui::DialogTemplate t{CLocatorWnd::TEMPLATE_ID, "Locator", 60, 60, {}};
    return t;
}

// The display scale of a canvas zoom level.
double locatorScale(std::int32_t level) {
    // Level 0 is 1:1; level 2 gives 3.0 and level -1 gives 1 / (1 + 1) = 0.5, so the result is
    // positive for every level.
    return level >= 0 ? static_cast<double>(level) + 1.0 : 1.0 / (1.0 - static_cast<double>(level));
}

// Inverts one pixel of an RGB32 image (outside pixels ignored).
void invertPixel(QImage& image, int x, int y) {
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return;
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    // Flips the three colour bytes and leaves the top byte alone. A second call on the same pixel
    // restores it, so invertFrame must not visit a pixel twice.
    row[x] ^= 0x00FFFFFFu;
}

// The outline of r inverted (every pixel of its border once); dotted:
// every other pixel, as a focus rectangle.
void invertFrame(QImage& image, const LocatorRect& r, bool dotted) {
    if (r.isEmpty()) return;
    const int l = r.left, t = r.top, rr = r.right - 1, b = r.bottom - 1;
    auto put = [&](int x, int y) {
        // The parity of x + y rather than of x alone keeps the dots alternating round the corners.
        if (!dotted || ((x + y) & 1) == 0) invertPixel(image, x, y);
    };
    for (int x = l; x <= rr; ++x) {
        put(x, t);
        // In a frame one pixel high the top and bottom are the same row, and inverting it twice
        // would leave no mark. The rr != l test below does the same for a width of one.
        if (b != t) put(x, b);
    }
    // The corners belong to the rows above, so the columns start one below the top and stop one
    // short of the bottom.
    for (int y = t + 1; y < b; ++y) {
        put(l, y);
        if (rr != l) put(rr, y);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// CLocatorImage

QImage CLocatorImage::render() {
    QWidget* area = widget();
    if (!area) return QImage();
    QImage out(area->size(), QImage::Format_RGB32);
    if (!owner_->IsActive()) {
        out.fill(QColor(0xC0, 0xC0, 0xC0));
        return out;
    }
    out.fill(area->palette().color(QPalette::Button));
    {
        // The painter's scope ends before invertFrame writes to the image's scan lines directly.
        QPainter painter(&out);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(m_rectDest, image(), image().rect());
    }
    invertFrame(out, m_rectView, false);
    // During a drag m_rectView still holds the outline from before it, so the old place and the
    // new one are both visible.
    if (m_bDragging) {
        invertFrame(out, m_rectDrag, true);
        // One pixel further in; for a drag rectangle at most two pixels wide or high this is empty
        // and invertFrame skips it.
        const LocatorRect inner{m_rectDrag.left + 1, m_rectDrag.top + 1, m_rectDrag.right - 1, m_rectDrag.bottom - 1};
        invertFrame(out, inner, true);
    }
    return out;
}

void CLocatorImage::OnLButtonDown(QPoint point) {
    if (!owner_->IsActive() || !m_rectView.contains(point)) return;
    m_ptDragStart = point;
    // m_rectStart and m_ptDragStart stay fixed until the release: each move is computed from them,
    // so clamped or rounded steps do not add up.
    m_rectStart = m_rectView;
    m_rectDrag = m_rectStart;
    m_bDragging = true;
    // The area keeps the mouse until the release (the toolkit's own grab
    // from the press).
    if (QWidget* area = widget()) area->update();
}

void CLocatorImage::OnMouseMove(QPoint point) {
    QWidget* area = widget();
    // Without a drag the move only picks the cursor: the pan cursor over the view rectangle, the
    // default elsewhere.
    if (!m_bDragging) {
        if (area) {
            if (owner_->IsActive() && m_rectView.contains(point))
                area->setCursor(app::view::cursorOfResource(PAN_CURSOR));
            else
                area->unsetCursor();
        }
        return;
    }
    // The start rectangle moved by the offset stays inside the destination.
    const int dest_left = m_rectDest.left(), dest_top = m_rectDest.top();
    const int dest_right = dest_left + m_rectDest.width(), dest_bottom = dest_top + m_rectDest.height();
    int dx = point.x() - m_ptDragStart.x();
    int dy = point.y() - m_ptDragStart.y();
    // With a destination of 0 to 100 and a start rectangle of 40 to 60, an offset of 70 would put
    // the right edge at 130, so dx becomes 40 and the result is 80 to 100. The left test comes
    // second and therefore wins if the rectangle is wider than the destination.
    if (m_rectStart.right + dx > dest_right) dx = dest_right - m_rectStart.right;
    if (m_rectStart.left + dx < dest_left) dx = dest_left - m_rectStart.left;
    if (m_rectStart.bottom + dy > dest_bottom) dy = dest_bottom - m_rectStart.bottom;
    if (m_rectStart.top + dy < dest_top) dy = dest_top - m_rectStart.top;
    const LocatorRect moved = m_rectStart.moved(dx, dy);
    // A pointer moving on beyond the edge gives the same clamped rectangle, so nothing is scrolled
    // or repainted.
    if (moved == m_rectDrag) return;
    m_rectDrag = moved;
    // The view follows the dragged rectangle.
    const LocatorRect kept = m_rectView;
    // ScrollViewToRect reads m_rectView, so the drag rectangle is lent to it for the call and the
    // old outline put back afterwards.
    m_rectView = m_rectDrag;
    owner_->ScrollViewToRect();
    m_rectView = kept;
    if (area) area->update();
}

void CLocatorImage::OnLButtonUp(QPoint point) {
    (void)point;
    if (!m_bDragging) return;
    m_bDragging = false;
    QWidget* area = widget();
    // The last move's rectangle becomes the view rectangle; the release point itself plays no
    // part.
    m_rectView = m_rectDrag;
    owner_->ScrollViewToRect();
    if (area) area->update();
}

bool CLocatorImage::eventFilter(QObject* watched, QEvent* event) {
    QWidget* area = widget();
    if (watched != area) return false;
    switch (event->type()) {
    case QEvent::Paint: {
        const QImage painted = render();
        // The size text is emptied from the paint, and SetPictureSize fills it again at the next
        // update that finds a picture.
        if (!owner_->IsActive() && owner_->sizeText()) owner_->sizeText()->clear();
        QPainter painter(area);
        painter.drawImage(0, 0, painted);
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint point = mouse->position().toPoint();
        // A UserException raised while scrolling ends here instead of passing through Qt's event
        // delivery. Other buttons do nothing, though their events are consumed too.
        platform::ui::runAbsorbingUserException([&] {
            if (event->type() == QEvent::MouseMove)
                OnMouseMove(point);
            else if (mouse->button() == Qt::LeftButton)
                event->type() == QEvent::MouseButtonPress ? OnLButtonDown(point) : OnLButtonUp(point);
        });
        return true;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// CLocatorWnd

CLocatorWnd::CLocatorWnd(SESSION* session, QWidget* parent)
    : platform::ui::Dialog(locatorTemplate(), parent), session_(session), image_(this) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    caption_ = new app::controls::CCaptionBar(this);
    platform::ui::setControlId(caption_, ID_CAPTION);
    caption_->SetCaption(QStringLiteral("Locator"));
    area_ = new QWidget(this);
    // Without tracking, moves would arrive only with a button held and the pan cursor would not
    // show on hovering.
    area_->setMouseTracking(true);
    platform::ui::setControlId(area_, ID_THUMBNAIL);
    size_text_ = new QLabel(this);
    size_text_->setAlignment(Qt::AlignCenter);
    platform::ui::setControlId(size_text_, ID_SIZE_TEXT);
    area_->setGeometry(2, 12, std::max(width() - 3, 0), std::max(height() - 30, 0));
    size_text_->setGeometry(0, height() - 14, width(), 14);
    // The area already carries ID_THUMBNAIL at this point, the id by which Attach is told which
    // control to use.
    image_.Attach(this, ID_THUMBNAIL, nullptr, false, false);
    image_.m_rectDest = area_->rect();
    caption_->Layout();
    onMessage(MSG_UPDATE_FROM_VIEW, [this](std::intptr_t force, std::intptr_t view) {
        platform::ui::runAbsorbingUserException([&] {
            UpdateFromView(reinterpret_cast<app::view::CVitrelView*>(view), force != 0);
            // UpdateFromView returns quietly when an engine call fails, so the status is dealt
            // with here, at the end of the message.
            endCommandIfEngineFailed();
        });
        return std::intptr_t{1};
    });
    if (!the_locator) the_locator = this;
    // An occupied listener slot is left alone; the destructor likewise clears it only if it still
    // holds this palette.
    if (session_ && !session_->viewChangeListener(CHANGE_LISTENER_ROLE::LOCATOR))
        session_->setChangeListener(CHANGE_LISTENER_ROLE::LOCATOR, this);
}

CLocatorWnd::~CLocatorWnd() {
    if (session_ && session_->viewChangeListener(CHANGE_LISTENER_ROLE::LOCATOR) == this)
        session_->setChangeListener(CHANGE_LISTENER_ROLE::LOCATOR, nullptr);
    if (the_locator == this) the_locator = nullptr;
}

CLocatorWnd* CLocatorWnd::Instance() noexcept { return the_locator; }

app::view::CVitrelView* CLocatorWnd::ActiveView() const { return app::view::CVitrelView::Surroundings().ActiveView(); }

bool CLocatorWnd::IsActive() const { return !image_.image().isNull() && ActiveView() != nullptr; }

// Whatever the change code, the thumbnail and all geometry are read again.
void CLocatorWnd::noteChange(CHANGE_CODE code) {
    (void)code;
    // No exception crosses the session's broadcast: a failure shown while
    // copying pixels ends here; one left on the stack goes to the caller.
    platform::ui::runAbsorbingUserException([this] { UpdateFromActiveView(); });
}

void CLocatorWnd::UpdateFromActiveView() { UpdateFromView(ActiveView(), true); }

void CLocatorWnd::UpdateFromView(app::view::CVitrelView* view, bool force) {
    // Done before the early returns below, so that a forced call with no view or picture still
    // clears the old thumbnail.
    if (force) UpdateThumbnail(view, force);
    app::document::CVitrelDoc* document = view ? view->GetDocument() : nullptr;
    PICTURE* picture = document ? document->viewPicture() : nullptr;
    if (!picture) return;
    std::int32_t w = 0, h = 0;
    picture->viewRefSize(&w, &h);
    if (statusFailed()) return;
    const std::int32_t level = view->GetCanvas() ? view->GetCanvas()->viewZoomLevel() : 0;
    // A 200 x 100 picture gives an extent of 400 x 200 at level 1 and 100 x 50 at level -1; a view
    // without a canvas counts as level 0.
    const double s = locatorScale(level);
    SetExtent(static_cast<int>(s * w), static_cast<int>(s * h));
    const QSize client = view->viewport()->size();
    SetVisibleSize(client.width(), client.height());
    // The middle of the client area in scrolled coordinates, the same space as the extent, which
    // lets LayoutViewRect divide one by the other.
    const QPoint middle = view->ClientToScrolled(QPoint(client.width() / 2, client.height() / 2));
    SetCentre(middle.x(), middle.y());
    SetPictureSize(w, h);
}

void CLocatorWnd::UpdateThumbnail(app::view::CVitrelView* view, bool force) {
    app::document::CVitrelDoc* document = view ? view->GetDocument() : nullptr;
    PICTURE* picture = document ? document->viewPicture() : nullptr;
    // Pictures are compared by address, so a changed picture at the same address needs force to be
    // read again.
    if (picture == picture_ && !force) return;
    picture_ = picture;
    PIX_STORE* thumbnail = nullptr;
    if (picture) {
        picture->viewThumbNail(&thumbnail);
        if (statusFailed()) return;
    }
    if (!thumbnail) {
        // Another picture's thumbnail is never shown for this one.
        image_.Clear(CLocatorImage::INACTIVE_GREY);
        thumb_w_ = thumb_h_ = 0;
        invalidateArea();
        return;
    }
    // The copy of the thumbnail's pixels shows its own failures.
    const QImage& bitmap = image_.SetPixStore(thumbnail, false, false);
    // The destination must be set before LayoutViewRect, which scales into it.
    image_.m_rectDest = image_.destination();
    thumb_w_ = bitmap.width();
    thumb_h_ = bitmap.height();
    LayoutViewRect();
    invalidateArea();
}

void CLocatorWnd::OnViewActivated(bool activate, app::view::CVitrelView* view) {
    if (!activate || !view) return;
    // Comes first because the sizing below falls back on thumb_w_ and thumb_h_, which this call
    // sets.
    UpdateThumbnail(view, false);
    if (!view->m_rectLocator.isEmpty())
        SizeToThumbnail(view->m_rectLocator.width(), view->m_rectLocator.height());
    else
        SizeToThumbnail(thumb_w_, thumb_h_);
    UpdateFromView(view, false);
}

void CLocatorWnd::SizeToThumbnail(int w, int h) {
    // The area's border on both sides (none for ours).
    const QRect client = area_->contentsRect();
    w += 2 * client.left();
    h += 2 * client.top();
    // Keeps resizeEvent from acting on this resize. For a 100 x 80 area the palette becomes 112 x
    // 120, from which resizeEvent would derive 109 x 90 and store it in the active view, so the
    // area would grow with later activations.
    sizing_ = true;
    resize(w + 12, h + 40);
    sizing_ = false;
    area_->setGeometry(2, 12, w, h);
    size_text_->setGeometry(1, height() - 14, width() - 2, 12);
    size_text_->update();
    image_.m_rectDest = area_->rect();
    caption_->Layout();
    LayoutViewRect();
}

void CLocatorWnd::resizeEvent(QResizeEvent* event) {
    platform::ui::Dialog::resizeEvent(event);
    if (sizing_) return;
    // The thumbnail area takes the whole space left, without keeping the picture's proportions;
    // max stops a tiny palette from giving negative sizes.
    area_->setGeometry(2, 12, std::max(width() - 3, 0), std::max(height() - 30, 0));
    size_text_->setGeometry(0, height() - 14, width(), 14);
    // The area as it now is belongs to the active view.
    image_.m_rectDest = area_->rect();
    if (app::view::CVitrelView* view = ActiveView()) view->m_rectLocator = area_->rect();
    caption_->Layout();
    LayoutViewRect();
}

void CLocatorWnd::SetExtent(int width, int height) {
    extent_w_ = width;
    extent_h_ = height;
    LayoutViewRect();
    invalidateArea();
}

void CLocatorWnd::SetVisibleSize(int width, int height) {
    visible_w_ = width;
    visible_h_ = height;
    LayoutViewRect();
    invalidateArea();
}

void CLocatorWnd::SetCentre(int x, int y) {
    centre_x_ = x;
    centre_y_ = y;
    LayoutViewRect();
    invalidateArea();
}

void CLocatorWnd::SetPictureSize(int width, int height) {
    picture_w_ = width;
    picture_h_ = height;
    // The true picture size, independent of the zoom that went into the extent.
    size_text_->setText(QStringLiteral("%1 x %2").arg(width).arg(height));
}

void CLocatorWnd::LayoutViewRect() {
    const int W = image_.m_rectDest.width(), H = image_.m_rectDest.height();
    if (extent_w_ <= 0 || extent_h_ <= 0 || W <= 0 || H <= 0) {
        image_.m_rectView = LocatorRect{};
        return;
    }
    // Extent 400 x 200, destination 100 x 50, visible 200 x 100 and centre (100, 50) give x = 25,
    // half_w = 50 / 2 = 25, y = 12 and half_h = 25 / 2 = 12, hence 0 to 50 across and 0 to 24
    // down.
    const int x = static_cast<int>(static_cast<double>(centre_x_) / extent_w_ * W);
    const int half_w = static_cast<int>(static_cast<double>(visible_w_) / extent_w_ * W) / 2;
    const int y = static_cast<int>(H * (static_cast<double>(centre_y_) / extent_h_));
    const int half_h = static_cast<int>(H * (static_cast<double>(visible_h_) / extent_h_)) / 2;
    // A rectangle reaching over an edge is cut there, not shifted, so it can come out smaller than
    // the visible part.
    image_.m_rectView = LocatorRect{std::max(x - half_w, 0), std::max(y - half_h, 0), std::min(x + half_w, W),
                                    std::min(y + half_h, H)};
}

void CLocatorWnd::ScrollViewToRect() {
    const int W = image_.m_rectDest.width(), H = image_.m_rectDest.height();
    if (extent_w_ == 0 || W <= 0 || H <= 0) return;
    const LocatorRect& r = image_.m_rectView;
    // The reverse of LayoutViewRect: a rectangle from 50 to 100 in a destination 100 wide has its
    // middle at 75, which is 300 in an extent of 400.
    const int x = static_cast<int>(static_cast<double>((r.left + r.right) / 2) / W * extent_w_);
    const int y = static_cast<int>(static_cast<double>((r.top + r.bottom) / 2) / H * extent_h_);
    centre_x_ = x;
    centre_y_ = y;
    if (app::view::CVitrelView* view = ActiveView()) view->CenterOn(x, y);
}

void CLocatorWnd::SavePosition() {
    // Kept in the member even when no profile is set.
    saved_position_ = frameGeometry().topLeft();
    if (!profile_) return;
    profile_->writeInt(PROFILE_SECTION, "PositionX", saved_position_.x());
    profile_->writeInt(PROFILE_SECTION, "PositionY", saved_position_.y());
}

void CLocatorWnd::invalidateArea() {
    // update() only schedules a paint, so the several Set calls of one UpdateFromView do not each
    // draw a half-updated state.
    if (area_) area_->update();
}

}  // namespace app::palettes
