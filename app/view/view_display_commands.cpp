// The picture view's display, zoom and position commands: the View menu's
// toggles (grid, masking, reveal layer, ruler), Get Info, the colour-channel
// display modes, Revert, the zoom buttons and list, and the zoom, fit and
// scroll operations other windows call (the toolbar's zoom list, the
// locator, the lens editor, the mask scene).
//
// Engine failures of the display-mode, Revert and zoom operations are shown
// once (unless suppressed or a cancel), cleared, and end the command with
// the user exception; the grid, masking and reveal toggles test nothing.
#include "app/view/view_display_commands.h"

#include <QMdiSubWindow>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/dialogs/doc_info_dlg.h"
#include "app/document/picture_doc.h"
#include "app/frame/child_frame.h"
#include "app/view/vitrel_view.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/history_op.h"
#include "engine/model/ops/zoom_ops.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/change_codes.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/session.h"
#include "platform/ui/command_routing.h"
#include "platform/ui/resources.h"

namespace app::view {

namespace {

constexpr int STR_REVERT_QUESTION = 3034;
constexpr int STR_REVERT_CAPTION = 5297;
constexpr int MSG_OUTSIDE_CANVAS = 4112;
// Combined with the next value in revert(): 0x30 | 0x1 passes 0x31 as the box's flags.
constexpr std::uint32_t BOX_OK_CANCEL = 0x1;
constexpr std::uint32_t BOX_ICON_WARNING = 0x30;
// Tool kinds compared with the current op's viewKind() or currentToolKind(): the first makes
// Revert complete a construction, the second makes the zoom list and the zoom buttons do nothing.
constexpr std::int16_t OP_KIND_BEZIER = 98;
constexpr std::int16_t OP_KIND_LAYOUT = 101;
// The main window's message that returns the picture to the effect as
// first applied (animation-library mode).
constexpr int MSG_REVERT_TO_ORIGINAL_EFFECT = 1151;

// The message and caption texts used by Revert and ShowBox. They must be registered through
// addStrings before either looks one up by id.
constexpr platform::ui::StringEntry DISPLAY_STRINGS[] = {
    {STR_REVERT_QUESTION, "This operation will discard all the changes. Continue?"},
    {STR_REVERT_CAPTION, "Revert"},
    {MSG_OUTSIDE_CANVAS, "Magnet\nThis task requires the object/s to be inside of the visible canvas area.\nOK\t"},
};

}  // namespace

// The status stack is left as it is when nothing failed, so this can follow any engine call. On a
// failure it throws, so whatever the caller has after the call is skipped; callers place it before
// work that relies on the engine having succeeded.
void endViewCommandIfFailed() {
    if (!statusFailed()) return;
    if (theSession && statusCode() != 10000 && !theSession->isErrorDisplaySuppressed()) {
        // Location and message are copied into one string while the failure is still on the stack;
        // clearError() below must stay after this.
        const std::string text = std::string(statusLocation()) + "\n" + statusMessage();
        theSession->showMessage(text.c_str());
    }
    // Cleared even when nothing was shown, otherwise the next command's test would find this old
    // failure and end that command too.
    clearError();
    throw platform::ui::UserException{};
}

namespace {

// The session's current edit window, which need not be the one of the view running the command.
// Null without a session, so a non-null result also tells callers that theSession exists.
BRED* currentBred() {
    BRED* bred = nullptr;
    if (theSession) theSession->viewCurrentBred(&bred);
    return bred;
}

// The display scale of a canvas level.
double displayScale(std::int32_t level) {
    // Level 3 gives 4.0 and level -3 gives 1 / (1 + 3) = 0.25; both branches would give 1.0 at
    // level 0.
    return level >= 0 ? static_cast<double>(level) + 1.0 : 1.0 / (1.0 - static_cast<double>(level));
}

}  // namespace

// ---------------------------------------------------------------------------
// Arithmetic

int displayModeOfCommand(int id) noexcept {
    // Starts at 1 because entry 0 of the table is a filler and not a command.
    for (int mode = 1; mode <= 12; ++mode)
        if (DISPLAY_MODE_COMMANDS[mode] == id) return mode;
    return 0;
}

// The two sides step away from zero, so the results 0 and -1 do not occur: level 0 gives 1, level
// -1 gives -2, level 7 gives 8. The clamp keeps the narrowing to 16 bits from wrapping to the
// other sign.
std::int16_t zoomFactorOfLevel(std::int32_t level) noexcept {
    const std::int32_t f = level >= 0 ? level + 1 : level - 1;
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(f, -32768, 32767));
}

namespace {
// Each rung doubles or halves the scale of its neighbour. Row 4 is actual size, and
// zoomIndexOfLevel relies on that position when it subtracts 4.
constexpr std::int32_t LADDER[9] = {-15, -7, -3, -1, 0, 1, 3, 7, 15};
}

// Only exact rungs match; level 5, between 3 and 7, gives -1.
int zoomRowOfLevel(std::int32_t level) noexcept {
    for (int row = 0; row < 9; ++row)
        if (LADDER[row] == level) return row;
    return -1;
}

std::int32_t zoomLevelOfRow(int row) noexcept { return row >= 0 && row < 9 ? LADDER[row] : 0; }

std::string zoomPercentText(std::int32_t level) {
    // Hundredths of a percent, rounded: 10000 / (1 - L) below 100 %.
    const std::int64_t divisor = 1 - std::int64_t{level};
    // Integer arithmetic avoids floating-point digits in the text. Adding half the divisor rounds
    // to nearest: level -12 has divisor 13, and (10000 + 6) / 13 = 769 becomes "7.69%". Level -7
    // gives 1250 and so "12.5%".
    const std::int64_t hundredths = level >= 0 ? std::int64_t{level + 1} * 10000 : (10000 + divisor / 2) / divisor;
    std::string text = std::to_string(hundredths / 100);
    const int fraction = static_cast<int>(hundredths % 100);
    if (fraction != 0) {
        text += '.';
        // The tenths digit is written even when it is 0, so 101 hundredths reads "1.01%" and not
        // "1.1%".
        text += static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0) text += static_cast<char>('0' + fraction % 10);
    }
    return text + "%";
}

int zoomIndexOfLevel(std::int32_t level) noexcept {
    const int row = zoomRowOfLevel(level);
    // Rows 0 to 8 map to -4 to 4, so 8 cannot be mistaken for a rung's index.
    return row < 0 ? 8 : row - 4;
}

// Finds the next rung by thresholds, so a level off the ladder also lands on one: from level 5, in
// gives factor 8 (level 7) and out gives factor 4 (level 3). Zooming in tests with >= and zooming
// out with >, which makes a level exactly on a rung move on instead of staying where it is.
std::int16_t zoomStepFactor(std::int32_t L, bool in) noexcept {
    if (in) {
        if (L >= 15) return 0;
        if (L >= 7) return 16;
        if (L >= 3) return 8;
        if (L >= 1) return 4;
        if (L >= 0) return 2;
        if (L >= -1) return 1;
        if (L >= -3) return -2;
        if (L >= -7) return -4;
        return -8;
    }
    if (L > 15) return 16;
    if (L > 7) return 8;
    if (L > 3) return 4;
    if (L > 1) return 2;
    if (L > 0) return 1;
    if (L > -1) return -2;
    if (L > -3) return -4;
    if (L > -7) return -8;
    if (L > -15) return -16;
    return 0;
}

int zoomListRowZoom(int row) noexcept {
    // Actual size is written as -1, out by 1, the same convention SetZoomFactor uses for factors 0
    // and 1.
    static constexpr int ROWS[9] = {-16, -8, -4, -2, -1, 2, 4, 8, 16};
    if (row < 0) return -1;
    if (row < 9) return ROWS[row];
    return 1;
}

// Computes the shown size at the present factor, then doubles or halves height and width
// separately against the main window and keeps the smaller factor. The index follows the height
// alone: 800 x 300 at factor 1 and index 0 in a 1000 x 1000 window gets factor 1 from its width
// but index 1 from its height.
ZoomFit fitZoom(std::int16_t factor, int index, std::int32_t w, std::int32_t h, const QRect& client,
                std::int32_t main_w, std::int32_t main_h) noexcept {
    const std::int64_t F = factor;
    std::int64_t dw = 0, dh = 0;
    if (F >= 1) {
        dw = static_cast<std::int64_t>(w) * F + client.left();
        dh = static_cast<std::int64_t>(h) * F + client.top();
    } else {
        // A reducing factor divides, with a partial pixel counted as a whole one: width 1001 at
        // factor -4 gives 250 + 1 = 251. Factor 0 is treated as actual size, which also avoids a
        // division by zero.
        const std::int64_t d = F == 0 ? 1 : -F;
        dw = client.left() + w / d + (w % d ? 1 : 0);
        dh = client.top() + h / d + (h % d ? 1 : 0);
    }
    // Factors skip from -2 to 1, because -1 would name the same size as 1: going up runs -4, -2,
    // 1, 2, 4.
    const auto stepUp = [](std::int64_t g) {
        if (g < 0) {
            g /= 2;
            return g == -1 || g == 0 ? std::int64_t{1} : g;
        }
        return g * 2;
    };
    // The reverse walk, 4, 2, 1, -2, -4. Actual size needs its own case, since halving 1 would
    // give 0.
    const auto stepDown = [](std::int64_t g) {
        if (g < 1) return g * 2;
        if (g == 1) return std::int64_t{-2};
        return g / 2;
    };
    // One axis: the factor reached from F (and the index, counted along).
    const auto fitAxis = [&](std::int64_t size, std::int64_t limit, int* k) {
        std::int64_t g = F, t = size;
        if (size < limit) {
            do {
                // The doubled size is tested before the factor is raised, so the last factor that
                // still fits is kept: size 300 with limit 1000 reaches 600 at factor 2, then stops
                // because 1200 is too large.
                t *= 2;
                if (t > limit) break;
                g = stepUp(g);
                if (k) ++*k;
            } while (t < limit);
        } else if (size > limit) {
            do {
                // Shrinking steps first and tests afterwards, so it ends on the first size that
                // fits: 3000 with limit 1000 passes 1500 (factor -2) and stops at 750 (factor -4).
                t /= 2;
                g = stepDown(g);
                if (k) --*k;
                // A size of zero halves no further.
                if (t == 0) break;
            } while (t > limit);
        }
        return g;
    };
    int k = index;
    std::int64_t g = fitAxis(dh, main_h, &k);
    const std::int64_t g2 = fitAxis(dw, main_w, nullptr);
    // Factors sort by magnification even across the sign (-4 < -2 < 1 < 2), so the minimum is the
    // zoom at which both axes fit.
    g = std::min(g, g2);
    // Factor 16 is the top of the ladder and 4 is its index, so both are capped together.
    if (g > 16) {
        g = 16;
        k = 4;
    }
    // Brings the size from the starting index to the reached one, one halving or doubling for each
    // step. Only one of the two loops runs, and neither does when the index is unchanged.
    for (int i = index; i > k; --i) {
        dw /= 2;
        dh /= 2;
    }
    for (int i = index; i < k; ++i) {
        dw *= 2;
        dh *= 2;
    }
    ZoomFit fit;
    fit.factor = static_cast<std::int16_t>(std::clamp<std::int64_t>(g, -32768, 32767));
    fit.index = k;
    fit.width = dw;
    fit.height = dh;
    return fit;
}

QPoint centerOnOrigin(std::int32_t x, std::int32_t y, std::int64_t W, std::int64_t H, int cw, int ch) noexcept {
    const auto axis = [](std::int64_t p, std::int64_t size, std::int64_t c) -> std::int64_t {
        // A picture smaller than the client area ignores the point and gets a negative origin:
        // size 300 in 500 gives -100, a margin of 100 on each side.
        if (size < c) return (size - c) / 2;
        std::int64_t centre = p;
        // The centre is held half a client area away from either edge. With size 1000 and client
        // 400, point 900 moves to 800 and gives origin 600, while point 100 moves to 200 and gives
        // origin 0.
        if (p + c / 2 > size)
            centre = size - c / 2;
        else if (p < c / 2)
            centre = c / 2;
        return centre - c / 2;
    };
    const std::int64_t ox = axis(x, W, cw), oy = axis(y, H, ch);
    return QPoint(static_cast<int>(std::clamp<std::int64_t>(ox, INT32_MIN, INT32_MAX)),
                  static_cast<int>(std::clamp<std::int64_t>(oy, INT32_MIN, INT32_MAX)));
}

bool showBoxOrigin(int top, int left, int right, int bottom, std::int64_t W, std::int64_t H, int cw, int ch,
                   QPoint* origin) noexcept {
    // The box and the picture (0, 0) - (W, H) share no pixel: refused.
    if (std::max<std::int64_t>(left, 0) > std::min<std::int64_t>(right, W) ||
        std::max<std::int64_t>(top, 0) > std::min<std::int64_t>(bottom, H) || W <= 0 || H <= 0)
        return false;
    // Widened to 64 bits before adding, since the sum of two large int coordinates could overflow.
    const std::int64_t mid_x = (static_cast<std::int64_t>(left) + right) / 2;
    const std::int64_t mid_y = (static_cast<std::int64_t>(top) + bottom) / 2;
    const std::int64_t c_left = mid_x - cw / 2, c_top = mid_y - ch / 2;
    const auto axis = [](std::int64_t c_start, std::int64_t size, std::int64_t c) -> std::int64_t {
        // Centres the box but stays on the picture: for a box from 900 to 1000 with size 1000 and
        // client 400, the wanted start is 750 and the result is 600.
        if (c <= size) return std::max<std::int64_t>(0, std::min(c_start, size - c));
        return -((c - size) / 2);
    };
    const std::int64_t ox = axis(c_left, W, cw), oy = axis(c_top, H, ch);
    *origin = QPoint(static_cast<int>(std::clamp<std::int64_t>(ox, INT32_MIN, INT32_MAX)),
                     static_cast<int>(std::clamp<std::int64_t>(oy, INT32_MIN, INT32_MAX)));
    return true;
}

void SetCurrentDisplayMode(int mode) {
    BRED* bred = currentBred();
    // Tested before the null check, so that a failed lookup is reported instead of passing as "no
    // current window".
    endViewCommandIfFailed();
    if (!bred || !bred->viewCanvas()) return;
    bred->viewCanvas()->setDisplayMode(mode);
    endViewCommandIfFailed();
}

// ---------------------------------------------------------------------------
// The view's operations

app::frame::CChildFrame* CVitrelView::childFrame() const {
    // Climbs the parent chain because the frame need not be the direct parent. Null when the view
    // is in no such frame, which callers must test.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* child = dynamic_cast<app::frame::CChildFrame*>(w)) return child;
    return nullptr;
}

// Without a canvas the result is the marker 127 with index 8; FitToMainWindow tests for 127 before
// it does any arithmetic.
std::int16_t CVitrelView::CurrentZoomFactor(int* index) const {
    if (!m_pCanvas) {
        if (index) *index = 8;
        return 127;
    }
    const std::int32_t level = m_pCanvas->viewZoomLevel();
    if (index) *index = zoomIndexOfLevel(level);
    return zoomFactorOfLevel(level);
}

// Acts on the session's current edit window, not on this view's own, so the two must be the same
// for the frame and locator updates below to match the zoomed picture. A failure throws before
// those updates.
void CVitrelView::ZoomIn(int factor) {
    if (!theSession) return;
    ZOOM_IN_OP op;
    endViewCommandIfFailed();
    op.setParameters(factor, FALSE, FALSE);
    theSession->performOnCurrentBred(&op);
    endViewCommandIfFailed();
    if (QWidget* frame = frameWidget()) frame->updateGeometry();
    TellLocator(false);
}

void CVitrelView::ZoomOut(int factor) {
    if (!theSession) return;
    ZOOM_OUT_OP op;
    op.setParameters(factor, FALSE, FALSE);
    theSession->performOnCurrentBred(&op);
    endViewCommandIfFailed();
    if (QWidget* frame = frameWidget()) frame->updateGeometry();
    TellLocator(false);
}

void CVitrelView::updateRulerRect() {
    app::frame::CChildFrame* child = childFrame();
    if (!child) return;
    const QSize canvas = viewport()->size();
    // Centres the picture's extent in the larger of viewport and display size: a viewport of 800
    // with display and extent 600 gives 100, and once the display fills the viewport with an equal
    // extent the offset is 0.
    const int left = (std::max(canvas.width(), m_nDisplayWidth) - m_nExtentWidth) / 2;
    const int top = (std::max(canvas.height(), m_nDisplayHeight) - m_nExtentHeight) / 2;
    child->rulers().SetPictureRect(QRect(left, top, m_nExtentWidth, m_nExtentHeight), false);
    child->rulers().Invalidate();
}

// Turns a signed factor into an in or out zoom: -4 zooms out by 4, 8 zooms in by 8, and 0 and 1
// both mean actual size, reached as out by 1. The zoom list and rulers are updated afterwards
// because they show the new state; a failed zoom throws before reaching them.
void CVitrelView::SetZoomFactor(std::int16_t factor) {
    if (factor < 0)
        ZoomOut(-factor);
    else if (factor <= 1)
        ZoomOut(1);
    else
        ZoomIn(factor);
    Surroundings().SyncZoomCombo();
    TellLocator(false);
    updateRulerRect();
}

void CVitrelView::ZoomStep(bool in) {
    if (!m_pCanvas) return;
    const std::int16_t factor = zoomStepFactor(m_pCanvas->viewZoomLevel(), in);
    // 0 means the ladder's end was reached. It must not be passed on, since SetZoomFactor would
    // take it as actual size.
    if (factor != 0) SetZoomFactor(factor);
}

void CVitrelView::OnZoomListChange(int row) {
    // The list does nothing while the layout tool is current, matching the two zoom buttons.
    if (currentToolKind() == OP_KIND_LAYOUT) return;
    const int zoom = zoomListRowZoom(row);
    if (zoom > 0)
        ZoomIn(zoom);
    else
        ZoomOut(-zoom);
    Surroundings().SyncZoomCombo();
}

void CVitrelView::FitToMainWindow() {
    if (!theSession || !m_pDocument) return;
    PICTURE* picture = m_pDocument->viewPicture();
    if (!picture) return;
    int index = 8;
    const std::int16_t factor = CurrentZoomFactor(&index);
    if (factor == 127) return;
    std::int32_t w = 0, h = 0, main_w = 0, main_h = 0;
    picture->viewSize(&w, &h);
    theSession->viewMainClientSize(&main_w, &main_h);
    const QRect client = viewport()->rect();
    const ZoomFit fit = fitZoom(factor, index, w, h, client, main_w, main_h);
    QWidget* frame = frameWidget();
    // A maximized frame keeps its size and only the zoom changes. The client offset that fitZoom
    // added is taken off again, and the size is capped at 32767 before the narrowing to int.
    if (frame && !frame->isMaximized())
        ResizeFrameTo(static_cast<int>(std::min<std::int64_t>(fit.width - client.left(), 32767)),
                      static_cast<int>(std::min<std::int64_t>(fit.height - client.top(), 32767)));
    if (fit.factor != factor) SetZoomFactor(fit.factor);
    viewport()->update();
}

void CVitrelView::CenterOn(int x, int y) {
    if (!m_pCanvas || !m_pDocument || !m_pDocument->viewPicture()) return;
    const double s = displayScale(m_pCanvas->viewZoomLevel());
    std::int32_t w = 0, h = 0;
    m_pDocument->viewPicture()->viewSize(&w, &h);
    // The zoomed size in full width (a picture can be far wider than
    // 32,767 display pixels).
    const auto W = static_cast<std::int64_t>(w * s), H = static_cast<std::int64_t>(s * h);
    const QPoint origin = centerOnOrigin(x, y, W, H, viewport()->width(), viewport()->height());
    m_pCanvas->scrollTo(origin.x(), origin.y());
    // The canvas scrolls first. If that fails, the throw keeps the view from scrolling to a
    // position the canvas did not take.
    endViewCommandIfFailed();
    ScrollToPosition(origin);
    TellLocator(false);
}

void CVitrelView::ShowBox(int top, int left, int right, int bottom) {
    if (!m_pCanvas || !m_pDocument || !m_pDocument->viewPicture()) return;
    const double s = displayScale(m_pCanvas->viewZoomLevel());
    std::int32_t w = 0, h = 0;
    m_pDocument->viewPicture()->viewSize(&w, &h);
    const auto W = static_cast<std::int64_t>(w * s), H = static_cast<std::int64_t>(s * h);
    QPoint origin;
    if (!showBoxOrigin(top, left, right, bottom, W, H, viewport()->width(), viewport()->height(), &origin)) {
        // Registered here too, because the lookup on the next line needs the text whether or not
        // AddDisplayCommands has run.
        platform::ui::addStrings(DISPLAY_STRINGS);
        if (theSession) theSession->viewMessageService()->showMessage(platform::ui::findString(MSG_OUTSIDE_CANVAS));
        return;
    }
    m_pCanvas->scrollTo(origin.x(), origin.y());
    endViewCommandIfFailed();
    ScrollToPosition(origin);
}

void CVitrelView::MakeCurrent() {
    if (!m_pBred || !theSession) return;
    BRED* current = currentBred();
    // No broadcast when the window is already current, so repeated calls cause no extra updates.
    if (current == m_pBred) return;
    // Set before the broadcast, so that a listener asking the session for the current window gets
    // this one.
    theSession->setCurrentBred(m_pBred);
    theSession->broadcastChange(CHANGE_PICTURE);
    endViewCommandIfFailed();
}

// ---------------------------------------------------------------------------
// Commands

void CVitrelView::showLayerToggle(bool reveal) {
    BRED* bred = currentBred();
    if (!bred) return;
    // The layer's own state decides the direction, so no separate flag has to be kept in step with
    // it.
    if (reveal ? bred->isRevealLayerActive() : bred->isRegionLayerActive()) {
        if (reveal)
            bred->deactivateRevealLayer();
        else
            bred->deactivateRegionLayer();
        return;
    }
    PICTURE* picture = m_pDocument ? m_pDocument->viewPicture() : nullptr;
    if (picture) {
        const int percent = reveal ? theSession->reveal_layer_percent : theSession->mask_layer_percent;
        // The session stores how transparent the layer is, the picture how opaque: 30 percent
        // becomes 0.7. It is set before the activation below, so the layer starts with the right
        // opacity.
        const float opacity = static_cast<float>(100 - percent) * 0.01f;
        if (reveal)
            picture->setRevealLayerOpacity(opacity);
        else
            picture->setRegionLayerOpacity(opacity);
    }
    if (reveal)
        bred->activateRevealLayer();
    else
        bred->activateRegionLayer();
}

void CVitrelView::revert() {
    if (!theSession) return;
    const std::string text = platform::ui::loadString(STR_REVERT_QUESTION).toStdString();
    const std::string caption = platform::ui::loadString(STR_REVERT_CAPTION).toStdString();
    if (!theSession->viewMessageService()->showSystemBox(caption, text, BOX_ICON_WARNING | BOX_OK_CANCEL)) return;
    // Comes after the question, so a refusal leaves a curve under construction untouched, and
    // before either way of reverting, so neither runs with the construction still open.
    if (BRED_OP* op = theSession->viewCurrentTool(); op && op->viewKind() == OP_KIND_BEZIER) op->completeConstruction();
    // A true result means the main window has handled the revert, so the operation below must not
    // run as well.
    if (Surroundings().RevertToOriginalEffect(MSG_REVERT_TO_ORIGINAL_EFFECT)) return;
    REVERT_OP op;
    theSession->performOnCurrentBred(&op);
    endViewCommandIfFailed();
}

// The handlers capture this view, so it must outlive their use by the target. The strings are
// registered first because revert() loads two of them.
void CVitrelView::AddDisplayCommands(platform::ui::CommandTarget& target) {
    platform::ui::addStrings(DISPLAY_STRINGS);
    target.addCommand(CMD_SHOW_GRID, [] {
        BRED* bred = currentBred();
        if (!bred) return;
        Boolean shown = FALSE;
        bred->viewGridState(&shown);
        if (shown)
            bred->hideGrid();
        else
            bred->showGrid();
    });
    target.addCommand(CMD_SHOW_MASKING, [this] { showLayerToggle(false); });
    target.addCommand(CMD_SHOW_REVEAL_LAYER, [this] { showLayerToggle(true); });
    // One handler serves both the menu command and the button, so the two share one state. Any
    // value other than 1 becomes 1, and 1 becomes 0.
    const auto ruler = [this] {
        if (app::frame::CChildFrame* child = childFrame()) child->runCommand(CMD_SHOW_RULER_VIEW);
        m_nRulerState = m_nRulerState != 1 ? 1 : 0;
    };
    target.addCommand(CMD_SHOW_RULER_VIEW, ruler);
    target.addCommand(CMD_RULER_BUTTON, ruler);
    // Get Info: the document information dialog of the view's document.
    target.addCommand(CMD_GET_INFO, [this] {
        CDocInfoDlg dialog(GetDocument(), this);
        dialog.DoModal();
    });
    // The mode is captured by value, since each handler runs long after the loop variable is gone.
    for (int mode = 1; mode <= 12; ++mode)
        target.addCommand(DISPLAY_MODE_COMMANDS[mode], [mode] { SetCurrentDisplayMode(mode); });
    target.addCommand(CMD_REVERT, [this] { revert(); });
    target.addCommand(CMD_ZOOM_IN_BUTTON, [this] {
        // The layout test sits in the button handlers and not in ZoomStep, so a direct call of
        // ZoomStep is not held back by the tool.
        if (currentToolKind() != OP_KIND_LAYOUT) ZoomStep(true);
    });
    target.addCommand(CMD_ZOOM_OUT_BUTTON, [this] {
        if (currentToolKind() != OP_KIND_LAYOUT) ZoomStep(false);
    });
}

}  // namespace app::view
