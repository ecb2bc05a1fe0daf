// The picture view: display buffers, coordinate spaces, paint, centring,
// scrolling with the canvas, activation and the window services of the
// canvas. Handles and cursors are in vitrel_view_handles.cpp and
// vitrel_view_cursors.cpp.
#include "app/view/vitrel_view.h"

#include <QEvent>
#include <QFocusEvent>
#include <QMdiSubWindow>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QTransform>
#include <QScrollBar>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/document/picture_doc.h"
#include "app/shell/progress_qt.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/session/change_codes.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/session.h"
#include "platform/ui/virtual_keys.h"

namespace app::view {

namespace {

// The grey the buffer shows where nothing was rendered.
constexpr std::uint8_t BACKGROUND_BYTE = 192;
// The size of one band of the paint's conversion (bytes of screen pixels).
constexpr int PAINT_BAND_BYTES = 128 * 1024;

// An engine failure shown once ("location\nmessage") unless suppressed or a
// cancel, then cleared.
void showAndClear() {
    if (!statusFailed()) return;
    if (theSession && statusCode() != 10000 && !theSession->isErrorDisplaySuppressed()) {
        const std::string text = std::string(statusLocation()) + "\n" + statusMessage();
        theSession->showMessage(text.c_str());
    }
    clearError();
}

// The row conversion is a byte shuffle, which needs SSSE3 on x86-64: it is
// built for AVX2 and SSSE3 besides the base instruction set, the processor's
// best chosen when the program loads.
#if defined(__x86_64__) && defined(__GNUC__) && defined(__linux__)
#define VIEW_ROW_CLONES __attribute__((target_clones("avx2", "ssse3", "default")))
#else
#define VIEW_ROW_CLONES
#endif

// n pixels of the bytes A, R, G, B to the screen's 32-bit pixels
// (0xFFRRGGBB in native order).
VIEW_ROW_CLONES
void convertRow(const std::uint8_t* __restrict source, std::uint32_t* __restrict target, int n) {
    // Bytes A, R, G, B read little-endian are 0xBBGGRRAA: reversed they are
    // 0xAARRGGBB, the alpha then made opaque (a loop the compiler turns into
    // one shuffle and one or per vector).
    for (int i = 0; i < n; ++i) {
        std::uint32_t w;
        std::memcpy(&w, source + 4 * static_cast<std::size_t>(i), 4);
        target[i] = __builtin_bswap32(w) | 0xFF000000u;
    }
}

// The image a painter draws on when an opaque image drawn over clip would
// reach it unchanged: a raster engine on an image of 32-bit pixels, one
// pixel a unit, moved by whole pixels only, no clip of the painter's own, a
// system clip (a paint event's region, device pixels) holding all of clip,
// full opacity and a mode that copies opaque pixels. *at: where client
// (0, 0) lies in the image. Null otherwise.
QImage* rasterTarget(QPainter* painter, const QRect& clip, QPoint* at) {
    QPaintEngine* engine = painter ? painter->paintEngine() : nullptr;
    if (!engine || engine->type() != QPaintEngine::Raster) return nullptr;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return nullptr;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format format = image->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied)
        return nullptr;
    if (image->devicePixelRatio() != 1.0 || !image->isDetached()) return nullptr;
    if (painter->opacity() != 1.0 || painter->hasClipping()) return nullptr;
    const QPainter::CompositionMode mode = painter->compositionMode();
    if (mode != QPainter::CompositionMode_SourceOver && mode != QPainter::CompositionMode_Source) return nullptr;
    const QTransform transform = painter->deviceTransform();
    if (transform.type() > QTransform::TxTranslate) return nullptr;
    const int dx = static_cast<int>(transform.dx()), dy = static_cast<int>(transform.dy());
    if (dx != transform.dx() || dy != transform.dy()) return nullptr;
    const QRect target = clip.translated(dx, dy);
    if (!image->rect().contains(target)) return nullptr;
    const QRegion system = engine->systemClip();
    if (!system.isEmpty() && !QRegion(target).subtracted(system).isEmpty()) return nullptr;
    *at = QPoint(dx, dy);
    return image;
}

}  // namespace

CVitrelView::CVitrelView(app::document::CVitrelDoc* document, QWidget* parent)
    : VLScrollView(parent), m_pDocument(document) {
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAttribute(Qt::WA_NoSystemBackground);
    viewport()->setMouseTracking(true);
    viewport()->setAcceptDrops(true);
    // Its paints draw through the engine: none while an edit pumps events.
    QtProgressUi::holdPaintsWhileBusy(viewport());
    setFocusPolicy(Qt::StrongFocus);
    for (QRect& r : m_rectHandles) r = QRect();
    // The keys held come from the toolkit's key events; the nudge commit
    // waits on the toolkit's timer.
    platform::ui::installToolkitKeyState();
    SetNudgeTimer(makeNudgeTimer());
}

CVitrelView::~CVitrelView() { OnDestroy(); }

// ---------------------------------------------------------------------------
// Life

bool CVitrelView::OnInitialUpdate() {
    ResizeFrameToPicture();
    // The display buffer at the document's initial size, else the client's.
    int width = 0, height = 0;
    if (m_pDocument && m_pDocument->m_nInitialWidth > 0 && m_pDocument->m_nInitialHeight > 0) {
        width = m_pDocument->m_nInitialWidth;
        height = m_pDocument->m_nInitialHeight;
    } else {
        width = viewport()->width();
        height = viewport()->height();
    }
    height = std::max(height, MIN_CANVAS_HEIGHT);
    if (width != m_nDisplayWidth || height != m_nDisplayHeight) {
        PrepareBackBuffer(width, height);
        SwapBackBuffer();
    }
    if (!theSession || !m_pDocument) return false;
    theSession->attachView(this);
    if (statusFailed()) {
        showAndClear();
        return false;
    }
    FitFrameToExtent();
    // The canvas follows the present client size.
    OnSize(viewport()->width(), viewport()->height());
    UpdateHandles();
    // The first fit chose the zoom: the zoom combo shows it when this is
    // the active window.
    if (m_pBred && Surroundings().IsActiveView(this)) Surroundings().SyncZoomCombo();
    return m_pBred != nullptr;
}

void CVitrelView::OnActivateView(bool activate) {
    if (!activate || !m_pBred || !theSession) return;
    Surroundings().SyncZoomCombo();
    theSession->setCurrentBred(m_pBred);
    if (!statusFailed()) theSession->broadcastChange(CHANGE_PICTURE);
    showAndClear();
    tellLocatorActivated();
    viewport()->update();
}

void CVitrelView::OnDestroy() {
    if (m_pBred && theSession) {
        theSession->closeBred(m_pBred);
        showAndClear();
    }
    if (m_pDocument) m_pDocument->ReleaseEditWindow();
    m_pBred = nullptr;
    m_pCanvas = nullptr;
}

QWidget* CVitrelView::frameWidget() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<QMdiSubWindow*>(w)) return w;
    return parentWidget();
}

void CVitrelView::ResizeFrameTo(int width, int height) {
    QWidget* frame = frameWidget();
    if (!frame) return;
    // The frame's and the view's non-client room as measured: the client
    // area gets exactly the size asked (fixed caption and border sizes of
    // another window system would leave it a few pixels off, the picture
    // then drawn below a grey row).
    const QSize client = viewport()->size();
    const int extra_w = frame->width() - client.width(), extra_h = frame->height() - client.height();
    frame->resize(width + extra_w, height + extra_h);
}

void CVitrelView::FitFrameToExtent() {
    QWidget* frame = frameWidget();
    if (!frame || frame->isMaximized() || !m_pDocument) return;
    const int initial_w = m_pDocument->m_nInitialWidth, initial_h = m_pDocument->m_nInitialHeight;
    if (initial_w <= 0 || initial_h <= 0 || m_nExtentWidth <= 0 || m_nExtentHeight <= 0) return;
    // The first size leaves room for a rounding of the reduction: the
    // client area comes down to the picture as the first fit shows it (not
    // below the smallest window, where the picture stays centred).
    const int width = std::min(initial_w, std::max(m_nExtentWidth, MIN_FRAME_CLIENT_WIDTH));
    const int height = std::min(initial_h, std::max(m_nExtentHeight, MIN_FRAME_CLIENT_HEIGHT));
    if (QSize(width, height) != viewport()->size()) ResizeFrameTo(width, height);
}

void CVitrelView::ResizeFrameToPicture() {
    QWidget* frame = frameWidget();
    if (!frame || frame->isMaximized() || !m_pDocument) return;
    if (m_pDocument->m_nInitialWidth <= 0 || m_pDocument->m_nInitialHeight <= 0) return;
    ResizeFrameTo(m_pDocument->m_nInitialWidth, m_pDocument->m_nInitialHeight);
}

// ---------------------------------------------------------------------------
// Coordinates

QPoint CVitrelView::ClientToScrolled(QPoint client) const {
    QPoint p = client - GetCenterOffset();
    AddScrollOffset(&p);
    return p;
}

QPoint CVitrelView::ScrolledToClient(QPoint scrolled) const {
    QPoint p = scrolled;
    SubtractScrollOffset(&p, 1);
    return p + GetCenterOffset();
}

QPoint CVitrelView::ScrolledToPicture(QPoint scrolled, std::int32_t level) noexcept {
    if (level < 0) return QPoint(scrolled.x() * (1 - level), scrolled.y() * (1 - level));
    return QPoint(scrolled.x() / (level + 1), scrolled.y() / (level + 1));
}

QRect CVitrelView::PictureDisplayRect() const { return QRect(0, 0, m_nExtentWidth, m_nExtentHeight); }

QPoint CVitrelView::ClientToPicture(QPoint client, bool clamp) const {
    QPoint p = ClientToScrolled(client);
    if (clamp) p = ClampToRect(p, PictureDisplayRect());
    return ScrolledToPicture(p, m_pCanvas ? m_pCanvas->viewZoomLevel() : 0);
}

QRect CVitrelView::BoxToRect(const BBOX& box) noexcept {
    if (box.isEmpty()) return QRect(box.left, box.top, std::max(box.viewWidth(), 0), 0);
    return QRect(box.left, box.top, box.viewWidth(), box.viewHeight());
}

BBOX CVitrelView::RectToBox(const QRect& rect) noexcept {
    return BBOX(rect.top(), rect.left(), rect.left() + rect.width() - 1, rect.top() + rect.height() - 1);
}

QPoint CVitrelView::ClampToRect(QPoint point, const QRect& rect) noexcept {
    const int right = rect.left() + rect.width() - 1, bottom = rect.top() + rect.height() - 1;
    return QPoint(std::clamp(point.x(), rect.left(), std::max(rect.left(), right)),
                  std::clamp(point.y(), rect.top(), std::max(rect.top(), bottom)));
}

// ---------------------------------------------------------------------------
// Buffers

void CVitrelView::PrepareBackBuffer(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == m_nBackWidth && height == m_nBackHeight && !m_backBits.empty()) return;
    if (m_backBits.empty()) m_backBits.swap(m_spareBits);
    m_backBits.assign(static_cast<std::size_t>(width) * height * 4, BACKGROUND_BYTE);
    m_nBackWidth = width;
    m_nBackHeight = height;
}

void CVitrelView::SwapBackBuffer() {
    m_displayBits.swap(m_backBits);
    m_nDisplayWidth = m_nBackWidth;
    m_nDisplayHeight = m_nBackHeight;
    m_spareBits.swap(m_backBits);
    m_backBits.clear();
    m_backBits.shrink_to_fit();
    m_nBackWidth = m_nBackHeight = 0;
    m_overlay.assign(static_cast<std::size_t>(m_nDisplayWidth) * m_nDisplayHeight, 0);
    m_nOverlaySet = 0;
    m_staleOverlay = QRect(0, 0, m_nDisplayWidth, m_nDisplayHeight);
    viewport()->update();
}

void CVitrelView::viewCanvasSize(std::int32_t* width, std::int32_t* height) {
    if (m_displayBits.empty()) {
        PrepareBackBuffer(std::max(viewport()->width(), 1), std::max(viewport()->height(), MIN_CANVAS_HEIGHT));
        SwapBackBuffer();
    }
    *width = m_nDisplayWidth;
    *height = m_nDisplayHeight;
}

std::uint8_t* CVitrelView::viewWindowBuffer() { return m_displayBits.empty() ? nullptr : m_displayBits.data(); }

std::uint8_t* CVitrelView::newWindowBuffer(std::int32_t width, std::int32_t height) {
    PrepareBackBuffer(width, height);
    return m_backBits.empty() ? nullptr : m_backBits.data();
}

void CVitrelView::useWindowBuffer(std::uint8_t* buffer) {
    if (buffer && buffer == m_backBits.data()) SwapBackBuffer();
}

void CVitrelView::ConvertDisplayPixels(const QRect& rect, QImage* out) const {
    if (out->size() != rect.size() || out->format() != QImage::Format_RGB32)
        *out = QImage(rect.size(), QImage::Format_RGB32);
    convertDisplayRows(rect, out->bits(), out->bytesPerLine());
}

void CVitrelView::convertDisplayRows(const QRect& rect, uchar* first, qsizetype bytes_per_line) const {
    auto line = [&](int y) { return reinterpret_cast<std::uint32_t*>(first + y * bytes_per_line); };
    const QRect shown = rect.intersected(QRect(0, 0, m_nDisplayWidth, m_nDisplayHeight));
    if (shown != rect) {
        const std::uint32_t background = 0xFF000000u | (std::uint32_t{BACKGROUND_BYTE} << 16) |
                                         (std::uint32_t{BACKGROUND_BYTE} << 8) | BACKGROUND_BYTE;
        for (int y = 0; y < rect.height(); ++y) std::fill(line(y), line(y) + rect.width(), background);
    }
    if (shown.isEmpty()) return;
    const std::size_t stride = static_cast<std::size_t>(m_nDisplayWidth) * 4;
    for (int y = shown.top(); y <= shown.bottom(); ++y) {
        const std::uint8_t* source = m_displayBits.data() + y * stride + static_cast<std::size_t>(shown.left()) * 4;
        convertRow(source, line(y - rect.top()) + (shown.left() - rect.left()), shown.width());
    }
}

// ---------------------------------------------------------------------------
// Paint

void CVitrelView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    for (const QRect& rect : event->region()) OnDraw(&painter, rect);
}

void CVitrelView::OnDraw(QPainter* painter, const QRect& clip) {
    if (clip.isEmpty()) return;
    ++m_nPaints;
    m_bPainting = true;
    rebuildOverlay(clip.intersected(QRect(0, 0, m_nDisplayWidth, m_nDisplayHeight)));
    m_bPainting = false;
    // A painter on a raster image that would copy the pixels unchanged
    // (the window's backing store, an image) gets them converted straight
    // into its rows. Otherwise the clip goes to the screen in bands of rows
    // small enough to stay in the processor's cache between their
    // conversion and their copy.
    QPoint at;
    QImage* direct = rasterTarget(painter, clip, &at);
    const int band_rows =
        direct ? clip.height() : std::clamp(PAINT_BAND_BYTES / (clip.width() * 4), 1, clip.height());
    QImage& image = m_paintImage;
    if (!direct &&
        (image.width() != clip.width() || image.height() < band_rows || image.format() != QImage::Format_RGB32))
        image = QImage(clip.width(), band_rows, QImage::Format_RGB32);
    const QRect display(0, 0, m_nDisplayWidth, m_nDisplayHeight);
    for (int top = clip.top(); top <= clip.bottom(); top += band_rows) {
        const QRect band(clip.left(), top, clip.width(), std::min(band_rows, clip.bottom() + 1 - top));
        uchar* first = direct ? direct->bits() + (at.y() + band.top()) * direct->bytesPerLine() + 4 * (at.x() + band.left())
                              : image.bits();
        const qsizetype bytes_per_line = direct ? direct->bytesPerLine() : image.bytesPerLine();
        // Row y of the band (client coordinates), from the band's left.
        auto line = [&](int y) { return reinterpret_cast<std::uint32_t*>(first + (y - band.top()) * bytes_per_line); };
        convertDisplayRows(band, first, bytes_per_line);
        // The inverting overlay: the lines drawn and the handles shown.
        const QRect plane = m_nOverlaySet > 0 ? band.intersected(display) : QRect();
        for (int y = plane.top(); y <= plane.bottom() && !plane.isEmpty(); ++y) {
            const std::uint8_t* row = m_overlay.data() + static_cast<std::size_t>(y) * m_nDisplayWidth;
            std::uint32_t* target = line(y);
            for (int x = plane.left(); x <= plane.right(); ++x)
                if (row[x]) target[x - band.left()] ^= 0x00FFFFFFu;
        }
        if (m_bHandlesInverted) {
            for (int i = 0; i < 8; ++i) {
                QRect square = m_rectHandles[i];
                if (square.isEmpty()) continue;
                square.moveTopLeft(ScrolledToClient(square.topLeft()));
                const QRect part = square.intersected(band);
                for (int y = part.top(); y <= part.bottom() && !part.isEmpty(); ++y) {
                    std::uint32_t* target = line(y);
                    for (int x = part.left(); x <= part.right(); ++x) target[x - band.left()] ^= 0x00FFFFFFu;
                }
            }
        }
        if (!direct) painter->drawImage(band.topLeft(), image, QRect(0, 0, band.width(), band.height()));
    }
}

void CVitrelView::focusInEvent(QFocusEvent* event) {
    VLScrollView::focusInEvent(event);
    OnActivateView(true);
}

void CVitrelView::repaintClient(const QRect& rect) {
    if (m_bPainting || rect.isEmpty()) return;
    viewport()->update(rect);
}

void CVitrelView::invalidate(const BBOX& box) { InvalidateArea(box); }

void CVitrelView::InvalidateArea(const BBOX& box) {
    if (box.isEmpty()) return;
    // The canvas names boxes of its buffer, which lies over the client area;
    // their overlays are drawn anew when they are shown.
    const QRect rect = BoxToRect(box);
    m_staleOverlay += rect;
    repaintClient(rect);
}

// ---------------------------------------------------------------------------
// Extent, centring and size

void CVitrelView::recomputeCenter() {
    // Vertically on the canvas's height, which is never below its least:
    // the canvas centres the picture in its own buffer, and a client point
    // must name the pixel drawn there.
    const int cw = viewport()->width(), ch = std::max(viewport()->height(), MIN_CANVAS_HEIGHT);
    m_nCenterX = m_nExtentWidth < cw ? (cw - m_nExtentWidth) / 2 : 0;
    m_nCenterY = m_nExtentHeight < ch ? (ch - m_nExtentHeight) / 2 : 0;
}

void CVitrelView::SetExtent(int width, int height) {
    m_nExtentWidth = width;
    m_nExtentHeight = height;
    recomputeCenter();
    if (width != m_nLastExtentWidth || height != m_nLastExtentHeight) {
        m_nLastExtentWidth = width;
        m_nLastExtentHeight = height;
        SetScrollSizes(MAP_MODE_PIXELS, QSize(width, height));
    }
}

void CVitrelView::setScrollRange(std::int32_t width, std::int32_t height) {
    // The canvas has placed its view and tells its position next: bars that
    // clamp their old position to the new range do not move it again (a
    // zoom out would leave the view off its centre, even off the picture).
    const bool from_canvas = m_bFromCanvas;
    m_bFromCanvas = true;
    SetExtent(width, height);
    m_bFromCanvas = from_canvas;
}

void CVitrelView::setScrollPosition(const LONG_POINT& position) {
    if (!m_bScrollFollow) return;
    // The canvas moved itself: the bars follow without moving it again.
    m_bFromCanvas = true;
    ScrollToPosition(QPoint(std::max(position.x, 0), std::max(position.y, 0)));
    m_bFromCanvas = false;
}

void CVitrelView::updateAfterZoom() {
    UpdateHandles();
    viewport()->update();
    // Every zoom of the window (the tools' too) reaches the locator, and
    // the zoom combo when this is the active window.
    TellLocator(false);
    if (Surroundings().IsActiveView(this)) Surroundings().SyncZoomCombo();
}

void CVitrelView::OnSize(int cx, int cy) {
    VLScrollView::OnSize(cx, cy);
    const int a = std::max(cx, viewport()->width()), b = std::max(cy, viewport()->height());
    // The canvas is never lower than its least height and centres the
    // picture in all of it: the vertical offset follows that height, or a
    // client lower than it (a mask window once its bars docked) would map
    // the mouse rows above where the picture is drawn.
    const int height = std::max(b, MIN_CANVAS_HEIGHT);
    if (m_nExtentWidth > 0 && m_nExtentHeight > 0) {
        const int w = m_nExtentWidth, h = m_nExtentHeight;
        if (w < a || h < height) {
            m_nCenterX = w < a ? (a - w) / 2 : 0;
            m_nCenterY = h < height ? (height - h) / 2 : 0;
            m_bCentered = 1;
            viewport()->update();
        } else if (m_bCentered) {
            m_nCenterX = m_nCenterY = 0;
            viewport()->update();
            m_bCentered = 0;
        }
    }
    if (m_pCanvas) {
        m_pCanvas->resizeTo(a, height);
        showAndClear();
    } else if (a != m_nDisplayWidth || height != m_nDisplayHeight) {
        PrepareBackBuffer(a, height);
        SwapBackBuffer();
    }
    TellLocator(false);
}

// ---------------------------------------------------------------------------
// Scrolling

bool CVitrelView::OnScroll(unsigned code, std::int32_t pos, bool do_scroll) {
    if (m_pCanvas) {
        const bool end = code == scrollCode(SCROLL_END, SCROLL_NONE) || code == scrollCode(SCROLL_NONE, SCROLL_END);
        m_pCanvas->endScroll(end ? TRUE : FALSE);
        showAndClear();
        if (end) viewport()->update();
    }
    const bool scrolled = VLScrollView::OnScroll(code, pos, do_scroll);
    TellLocator(false);
    return scrolled;
}

bool CVitrelView::OnScrollBy(QSize delta, bool do_scroll) {
    const QPoint at(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QSize client = viewport()->size();
    auto limit = [](int d, int low, int visible, int extent) {
        if (visible >= extent) return 0;
        // The visible span low .. low + visible stays within 0 .. extent.
        const int lowest = -low, highest = std::max(extent - (low + visible), lowest);
        return std::clamp(d, lowest, highest);
    };
    const int dx = limit(delta.width(), at.x(), client.width(), m_nExtentWidth);
    const int dy = limit(delta.height(), at.y(), client.height(), m_nExtentHeight);
    return VLScrollView::OnScrollBy(QSize(dx, dy), do_scroll);
}

void CVitrelView::ScrollWindowContents(int dx, int dy) {
    if (m_bFromCanvas || !m_pCanvas) {
        // The canvas moved itself and redrew its buffer: all of it is shown
        // again, the overlays drawn anew.
        m_staleOverlay = QRect(0, 0, m_nDisplayWidth, m_nDisplayHeight);
        viewport()->update();
        return;
    }
    // The bars moved by the view (a request, or a clamp after a resize):
    // the screen's pixels and the inverting overlay move with the contents,
    // then the canvas scrolls its buffer and names the strips it uncovered
    // (its own scroll-to request not followed).
    shiftOverlay(dx, dy);
    if (m_bPainting) viewport()->update();
    else viewport()->scroll(dx, dy);
    m_bScrollFollow = 0;
    m_pCanvas->scrollBy(-dx, -dy);
    m_bScrollFollow = 1;
    showAndClear();
}

void CVitrelView::shiftOverlay(int dx, int dy) {
    const int w = m_nDisplayWidth, h = m_nDisplayHeight;
    const QRect all(0, 0, w, h);
    const QRect kept = all.translated(dx, dy).intersected(all);
    m_staleOverlay = m_staleOverlay.translated(dx, dy).intersected(all);
    m_staleOverlay += QRegion(all).subtracted(kept);
    if (m_nOverlaySet == 0 || m_overlay.empty()) return;
    std::vector<std::uint8_t> moved(m_overlay.size(), 0);
    std::int64_t set = 0;
    for (int y = kept.top(); y <= kept.bottom() && !kept.isEmpty(); ++y) {
        const std::uint8_t* from = m_overlay.data() + static_cast<std::size_t>(y - dy) * w + (kept.left() - dx);
        std::uint8_t* to = moved.data() + static_cast<std::size_t>(y) * w + kept.left();
        std::memcpy(to, from, static_cast<std::size_t>(kept.width()));
        for (int x = 0; x < kept.width(); ++x) set += to[x] != 0;
    }
    m_overlay.swap(moved);
    m_nOverlaySet = set;
}

void CVitrelView::rebuildOverlay(const QRect& clip) {
    const QRegion stale = m_staleOverlay.intersected(clip);
    if (stale.isEmpty()) return;
    m_staleOverlay -= stale;
    // What the screen showed there is gone (as after a copy of the buffer):
    // the canvas draws its overlays there again (a plane without a set
    // pixel is clear already).
    for (const QRect& rect : stale) {
        if (m_nOverlaySet == 0) break;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            std::uint8_t* row = m_overlay.data() + static_cast<std::size_t>(y) * m_nDisplayWidth + rect.left();
            if (m_nOverlaySet > 0)
                for (int x = 0; x < rect.width(); ++x) m_nOverlaySet -= row[x] != 0;
            std::memset(row, 0, static_cast<std::size_t>(rect.width()));
        }
    }
    if (!m_pCanvas) return;
    const BBOX& view = m_pCanvas->viewZoomedViewBBox();
    for (const QRect& rect : stale) {
        m_pCanvas->paintOverlays(RectToBox(rect).movedBy(view.left, view.top));
        showAndClear();
    }
}

// ---------------------------------------------------------------------------
// Inverting lines

bool CVitrelView::IsOverlaySet(int x, int y) const noexcept {
    return x >= 0 && y >= 0 && x < m_nDisplayWidth && y < m_nDisplayHeight &&
           m_overlay[static_cast<std::size_t>(y) * m_nDisplayWidth + x] != 0;
}

void CVitrelView::invertThinLines(const LONG_POINT* points, const std::int32_t* counts, std::int32_t polylines) {
    // Solid one-pixel lines: the pixels of each piece stepped along its
    // longer axis, each pixel of the union inverted once.
    static thread_local std::vector<std::uint32_t> pixels;
    pixels.clear();
    const int w = m_nDisplayWidth, h = m_nDisplayHeight;
    QRegion touched;
    auto plot = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < w && y < h) pixels.push_back(static_cast<std::uint32_t>(y) * w + x);
    };
    const LONG_POINT* p = points;
    for (std::int32_t k = 0; k < polylines; ++k) {
        const std::int32_t n = std::max(counts[k], 0);
        for (std::int32_t i = 0; i < n; ++i) {
            const LONG_POINT a = p[i], b = p[i + 1 < n ? i + 1 : i];
            if (i + 1 == n && n > 1) break;
            int x = a.x, y = a.y;
            const int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
            const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
            int err = dx + dy;
            for (;;) {
                plot(x, y);
                if (x == b.x && y == b.y) break;
                const int e2 = 2 * err;
                if (e2 >= dy) {
                    err += dy;
                    x += sx;
                }
                if (e2 <= dx) {
                    err += dx;
                    y += sy;
                }
            }
            touched += QRect(QPoint(std::min(a.x, b.x), std::min(a.y, b.y)), QPoint(std::max(a.x, b.x), std::max(a.y, b.y)))
                           .intersected(QRect(0, 0, w, h));
        }
        p += n;
    }
    if (pixels.empty()) return;
    std::sort(pixels.begin(), pixels.end());
    pixels.erase(std::unique(pixels.begin(), pixels.end()), pixels.end());
    for (const std::uint32_t at : pixels) {
        std::uint8_t& plane = m_overlay[at];
        plane ^= 1;
        m_nOverlaySet += plane ? 1 : -1;
    }
    for (const QRect& piece : touched) repaintClient(piece);
}

void CVitrelView::drawLines(const LONG_POINT* points, std::int32_t count, std::int32_t pen_width,
                            std::int16_t style) {
    drawPolylines(points, &count, 1, pen_width, style);
}

void CVitrelView::drawPolylines(const LONG_POINT* points, const std::int32_t* counts, std::int32_t polylines,
                                std::int32_t pen_width, std::int16_t style) {
    if (!points || !counts || polylines <= 0 || m_overlay.empty()) return;
    // Each call inverts the union of its pixels once: they are drawn into a
    // mask over the lines' bounds, which is then XORed into the overlay.
    const int pen = std::max(pen_width, 1);
    std::int64_t total = 0;
    for (std::int32_t k = 0; k < polylines; ++k) total += std::max(counts[k], 0);
    if (total == 0) return;
    int left = points[0].x, top = points[0].y, right = left, bottom = top;
    for (std::int64_t i = 1; i < total; ++i) {
        left = std::min(left, points[i].x);
        right = std::max(right, points[i].x);
        top = std::min(top, points[i].y);
        bottom = std::max(bottom, points[i].y);
    }
    const QRect bounds = QRect(QPoint(left - pen, top - pen), QPoint(right + pen, bottom + pen))
                             .intersected(QRect(0, 0, m_nDisplayWidth, m_nDisplayHeight));
    if (bounds.isEmpty()) return;
    if (pen_width <= 1 && style == 0) return invertThinLines(points, counts, polylines);
    QImage mask(bounds.size(), QImage::Format_Grayscale8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.translate(-bounds.left(), -bounds.top());
        Qt::PenStyle pen_style = Qt::SolidLine;
        switch (style) {
        case 1: pen_style = Qt::DashLine; break;
        case 2: pen_style = Qt::DotLine; break;
        case 3: pen_style = Qt::DashDotLine; break;
        case 4: pen_style = Qt::DashDotDotLine; break;
        default: break;
        }
        QPen line_pen(Qt::white, pen, pen_style, Qt::SquareCap, Qt::MiterJoin);
        if (pen_width <= 1) line_pen.setWidth(0);
        painter.setPen(line_pen);
        const LONG_POINT* p = points;
        for (std::int32_t k = 0; k < polylines; ++k) {
            const std::int32_t n = counts[k];
            if (n >= 2) {
                bool dot = true;
                for (std::int32_t i = 1; i < n; ++i) dot = dot && p[i].x == p[0].x && p[i].y == p[0].y;
                if (dot) {
                    painter.fillRect(QRect(p[0].x - pen / 2, p[0].y - pen / 2, pen, pen), Qt::white);
                } else {
                    QPolygon line;
                    for (std::int32_t i = 0; i < n; ++i) line << QPoint(p[i].x, p[i].y);
                    painter.drawPolyline(line);
                }
            }
            if (n > 0) p += n;
        }
    }
    // Only the pieces' own boxes can hold line pixels: a long outline's
    // inside is neither walked nor painted again.
    QRegion touched;
    {
        const LONG_POINT* p = points;
        for (std::int32_t k = 0; k < polylines; ++k) {
            const std::int32_t n = std::max(counts[k], 0);
            for (std::int32_t i = 0; i < n; ++i) {
                const LONG_POINT& a = p[i];
                const LONG_POINT& b = p[i + 1 < n ? i + 1 : i];
                touched += QRect(QPoint(std::min(a.x, b.x) - pen, std::min(a.y, b.y) - pen),
                                 QPoint(std::max(a.x, b.x) + pen, std::max(a.y, b.y) + pen))
                               .intersected(bounds);
            }
            p += n;
        }
    }
    for (const QRect& piece : touched) {
        bool changed = false;
        for (int y = piece.top(); y <= piece.bottom(); ++y) {
            const std::uint8_t* row = mask.constScanLine(y - bounds.top());
            std::uint8_t* plane = m_overlay.data() + static_cast<std::size_t>(y) * m_nDisplayWidth;
            for (int x = piece.left(); x <= piece.right(); ++x) {
                if (!row[x - bounds.left()]) continue;
                plane[x] ^= 1;
                m_nOverlaySet += plane[x] ? 1 : -1;
                changed = true;
            }
        }
        if (changed) repaintClient(piece);
    }
}

// ---------------------------------------------------------------------------
// Engine ties

CanvasDoc* CVitrelView::viewDocument() { return m_pDocument; }

std::int32_t CVitrelView::currentToolKind() const {
    if (!theSession) return 0;
    BRED_OP* tool = theSession->viewCurrentTool();
    return tool ? tool->viewKind() : 0;
}

}  // namespace app::view
