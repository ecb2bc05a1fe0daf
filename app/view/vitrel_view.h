// CVitrelView: the view of every picture window. It does not draw the
// picture itself: it owns a display buffer the size of its client area
// (pixels of the bytes A, R, G, B, rows top-down), the window's canvas
// renders the visible part of the picture at the current zoom into it and
// names the areas it changed, and the view copies them to the screen.
//
// Coordinates. Client coordinates are pixels of the view's client area;
// scrolled coordinates are display pixels of the zoomed picture (origin at
// its top-left display pixel); picture coordinates are picture pixels. A
// client point p is at scrolled p - centring offset + scroll position, and
// at picture (scrolled) x the zoom factor (1 - n for a level n < 0,
// 1 / (n + 1) for n >= 0).
//
// Centring. A picture narrower or lower than the client area lies at the
// centring offsets ((client - extent) / 2 on that axis); the canvas keeps
// its own buffer centred the same way.
//
// Inverting drawing (the tools' lines, the transform handles) is overlay
// state the view keeps and repaints: drawing the same lines twice restores
// the screen.
//
// The view serves the window's canvas (CanvasPane), the layout tool's
// handle box (HandleBoxView) and the tools' cursors (SetToolCursor, by op
// kind and the modifier keys held). GUI thread only.
#pragma once

#include <QCursor>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QRegion>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/view/scroll_view.h"
#include "engine/foundation/core/bbox.h"
#include "engine/model/session/canvas_services.h"
#include "engine/model/session/layout_services.h"
#include "app/view/view_surroundings.h"

class BRED;
class BRED_OP;
class Q418_CANVAS;
class SELECTION;
class QMimeData;
class QDragEnterEvent;
class QDragMoveEvent;
class QDragLeaveEvent;
class QDropEvent;

namespace app::document {
class CVitrelDoc;
}
namespace app::frame {
class CChildFrame;
}
namespace platform::ui {
class CommandTarget;
}

namespace app::view {

// The lowest canvas the view makes, in pixels.
inline constexpr int MIN_CANVAS_HEIGHT = 84;
// The smallest client area a window first gets for its picture.
inline constexpr int MIN_FRAME_CLIENT_WIDTH = 112;
inline constexpr int MIN_FRAME_CLIENT_HEIGHT = 84;

// The modifier keys a cursor choice looks at.
struct CursorKeys {
    bool control = false;
    bool shift = false;
    bool alt = false;
    bool caps_lock = false;
};

// What a cursor choice knows of the op beyond its kind.
struct CursorOpState {
    std::int32_t kind = 0;
    // Kind 56: the current tool's code, and the kind of its stroke op.
    std::int32_t tool_code = 0;
    std::int32_t stroke_kind = 0;
    // Kinds 60 and 100: the point is over the text box.
    bool over_text = false;
    // Kinds 72, 79 and 91: the handle under the point (0..7, -1 none).
    std::int32_t handle = -1;
    // Kinds 64, 98 (knot hit test) and 101: the op's own cursor (0: none).
    std::int32_t own_cursor = 0;
};

// The four choices of an op kind: plain, with Alt, with Shift, with Caps
// Lock (0: keep the present cursor).
struct CursorChoices {
    std::int32_t plain = 0, alt = 0, shift = 0, caps_lock = 0;
};

// Cursor resources outside the table.
inline constexpr std::int32_t CURSOR_DEFAULT = 195;
inline constexpr std::int32_t CURSOR_ZOOM_IN = 244;
inline constexpr std::int32_t CURSOR_ZOOM_OUT = 254;
// The busy cursor (no resource of the table).
inline constexpr std::int32_t CURSOR_BUSY = -1;

// The choices of an op (shift: Shift is held, for the kinds whose choices
// change with it).
CursorChoices cursorChoicesOf(const CursorOpState& op, bool shift) noexcept;
// The cursor resource chosen for an op with the keys held (0: keep).
std::int32_t toolCursorResource(const CursorOpState& op, const CursorKeys& keys) noexcept;
// The cursor shown for a resource number or for an engine cursor name.
QCursor cursorOfResource(std::int32_t resource);
QCursor cursorOfName(const char* name);
// The resource an engine cursor name (VL_CURSOR_MANAGER's) is bound to: the
// arrow 195, the hourglass CURSOR_BUSY, any other the plain cursor of the
// first op kind the engine gives that name (0: none in the table).
std::int32_t resourceOfCursorName(const char* name) noexcept;

// The eight handle squares and the box (last) of a handle box given as a
// rectangle (left, top, right, bottom exclusive).
void layoutHandles(const QRect& box, QRect handles[9]) noexcept;

class CVitrelView : public VLScrollView, public CanvasPane, public HandleBoxView {
public:
    // A view of the document inside parent. The window's edit controller
    // is made by OnInitialUpdate.
    explicit CVitrelView(app::document::CVitrelDoc* document, QWidget* parent = nullptr);
    ~CVitrelView() override;
    CVitrelView(const CVitrelView&) = delete;
    CVitrelView& operator=(const CVitrelView&) = delete;

    app::document::CVitrelDoc* GetDocument() const noexcept { return m_pDocument; }
    BRED* GetBred() const noexcept { return m_pBred; }
    Q418_CANVAS* GetCanvas() const noexcept { return m_pCanvas; }

    // The first update: the display buffer at the document's initial
    // size, the window's edit controller made for the view and the document
    // (the session's attachView), the handles. FALSE when the controller
    // could not be made (the failure is shown and cleared).
    bool OnInitialUpdate();
    // The view became (or stopped being) the active one.
    void OnActivateView(bool activate);
    // The view's edit controller goes (before the view is deleted).
    void OnDestroy();

    // The frame (the enclosing MDI sub-window, else the parent) resized,
    // not moved, so that the client area gets the size given; at the first
    // update to the document's initial size unless the frame is maximised.
    void ResizeFrameTo(int width, int height);
    void ResizeFrameToPicture();
    // After the first fit, a frame sized to the picture (not maximized)
    // whose client area is larger than the picture as shown comes down to
    // it, not below MIN_FRAME_CLIENT_WIDTH x MIN_FRAME_CLIENT_HEIGHT nor
    // above the document's initial size: the picture fills its window.
    void FitFrameToExtent();

    // ----- Coordinates
    QPoint GetCenterOffset() const noexcept { return QPoint(m_nCenterX, m_nCenterY); }
    QSize GetExtent() const noexcept { return QSize(m_nExtentWidth, m_nExtentHeight); }
    QPoint ClientToScrolled(QPoint client) const;
    QPoint ScrolledToClient(QPoint scrolled) const;
    // The picture point of a client point (clamp: into the picture's
    // display rectangle first, as for tools).
    QPoint ClientToPicture(QPoint client, bool clamp) const;
    // A scrolled point at a zoom level to the picture point.
    static QPoint ScrolledToPicture(QPoint scrolled, std::int32_t level) noexcept;
    // The picture's display rectangle in scrolled coordinates.
    QRect PictureDisplayRect() const;
    static QRect BoxToRect(const BBOX& box) noexcept;
    static BBOX RectToBox(const QRect& rect) noexcept;
    static QPoint ClampToRect(QPoint point, const QRect& rect) noexcept;

    // ----- Display buffer
    const std::uint8_t* GetDisplayBits() const noexcept { return m_displayBits.data(); }
    int GetDisplayWidth() const noexcept { return m_nDisplayWidth; }
    int GetDisplayHeight() const noexcept { return m_nDisplayHeight; }
    // Converts the display buffer's pixels of a client rectangle into an
    // image of the screen's 32-bit format (rect clipped to the buffer).
    void ConvertDisplayPixels(const QRect& rect, QImage* out) const;
    // The number of paints that copied pixels (an empty clip copies none).
    int GetPaintCount() const noexcept { return m_nPaints; }
    // Paints the client rectangle clip into painter (the paint's work).
    void OnDraw(class QPainter* painter, const QRect& clip);

    // ----- Handles
    void UpdateHandles();
    // The selection frame recomputed at the view's zoom and drawn again:
    // around the selected lenses' masks while the move tool moves lens
    // masks only, else around the selection (UpdateHandles). Counted.
    void UpdateSelectionFrame();
    int GetSelectionFrameUpdates() const noexcept { return m_nSelectionFrameUpdates; }
    // A null or empty box keeps the present one.
    void SetHandleBox(const BBOX* box);
    void ToggleHandles();
    const QRect* GetHandleRects() const noexcept { return m_rectHandles; }
    bool AreHandlesShown() const noexcept { return m_bHandlesShown != 0; }
    bool AreHandlesInverted() const noexcept { return m_bHandlesInverted; }

    // ----- Cursor
    // The cursor of an op (null: the arrow) with the keys held now.
    void SetToolCursor(BRED_OP* op);
    void SetToolCursor(const CursorOpState& op, const CursorKeys& keys);
    std::int32_t GetCursorResource() const noexcept { return m_nCursor; }
    // After a mouse move or a tool key: the arrow outside the test
    // rectangle (the picture, or the whole client area for some kinds or
    // with Control held), the tool cursor inside it.
    void UpdateCursor(QPoint client);
    // The modifier keys held now.
    static CursorKeys KeysDown();

    // ----- Scrolling (the base's, with the canvas following)
    bool OnScroll(unsigned code, std::int32_t pos, bool do_scroll = true) override;
    bool OnScrollBy(QSize delta, bool do_scroll = true) override;

    // ----- CanvasPane
    void setBred(BRED* bred) override { m_pBred = bred; }
    void setOpCompleted(Boolean completed) override { m_bToolIdle = completed ? 1 : 0; }
    void viewCanvasSize(std::int32_t* width, std::int32_t* height) override;
    void setCanvas(Q418_CANVAS* canvas) override { m_pCanvas = canvas; }
    std::uint8_t* viewWindowBuffer() override;
    std::uint8_t* newWindowBuffer(std::int32_t width, std::int32_t height) override;
    void useWindowBuffer(std::uint8_t* buffer) override;
    void invalidate(const BBOX& box) override;
    void setScrollRange(std::int32_t width, std::int32_t height) override;
    void setScrollPosition(const LONG_POINT& position) override;
    void updateAfterZoom() override;
    void drawLines(const LONG_POINT* points, std::int32_t count, std::int32_t pen_width,
                   std::int16_t style) override;
    void drawPolylines(const LONG_POINT* points, const std::int32_t* counts, std::int32_t polylines,
                       std::int32_t pen_width, std::int16_t style) override;
    void setCursor(const char* name) override;
    CanvasDoc* viewDocument() override;

    // ----- HandleBoxView
    void setHandleBox(const BBOX& box, Boolean draw) override;
    void showHandles() override;
    void hideHandles() override;

    // ----- The canvas's requests under the view's own names
    void PrepareBackBuffer(int width, int height);
    void SwapBackBuffer();
    void SetExtent(int width, int height);
    void InvalidateArea(const BBOX& box);

    // Pixels of the inverting overlay set (client coordinates).
    bool IsOverlaySet(int x, int y) const noexcept;

    // ----- Mouse tools and keys (view_mouse.cpp, view_keys.cpp,
    // view_source_edit.cpp). Client points; the events go to the window's
    // edit controller in scrolled coordinates.
    void OnLButtonDown(QPoint point, Qt::KeyboardModifiers keys);
    void OnMouseMove(QPoint point, Qt::KeyboardModifiers keys);
    void OnLButtonUp(QPoint point, Qt::KeyboardModifiers keys);
    void OnLButtonDblClk(QPoint point, Qt::KeyboardModifiers keys);
    // Key codes of the key table (platform/ui/virtual_keys.h).
    void OnKeyDown(int key_code, int repeat, Qt::KeyboardModifiers keys);
    void OnKeyUp(int key_code, Qt::KeyboardModifiers keys);
    void OnSysKeyDown(int key_code);
    void OnSysKeyUp(int key_code);
    void OnChar(int character, Qt::KeyboardModifiers keys);
    void OnKillFocus();
    // Enter and Escape for the layout tool and the mask bar: 0 when they
    // were taken; otherwise the cursor is updated and the answer is 1.
    int HandleToolKey(int key_code);
    // The auto-scroll step of a scrolled point (at most 10 pixels a side,
    // never past the picture).
    QSize ComputeAutoScroll(QPoint scrolled) const;
    // A drag (or a committed nudge) while a source image is edited: the
    // dragged shape carried back into the source-edit op.
    void SyncSourceEdit();
    // The nudge committed now (the timer ran out).
    void OnNudgeTimer();
    void SetNudgeTimer(std::unique_ptr<NudgeTimer> timer);
    int GetArrowRepeat() const noexcept { return m_nArrowRepeat; }
    std::int16_t GetDragKey() const noexcept { return m_nDragKey; }
    // The surroundings of every view (null: the plain answers).
    static void SetSurroundings(ViewSurroundings* surroundings) noexcept;
    static ViewSurroundings& Surroundings() noexcept;
    // The interaction shared by all picture windows.
    struct ToolInteraction {
        bool button_held = false;
        bool dragging = false;
        bool refused = false;
    };
    static ToolInteraction& Interaction() noexcept;

    // ----- Fields the view's commands use
    int m_bMaskBar = 0;
    std::uint8_t m_bToolIdle = 1;
    std::uint8_t m_bZoomClick = 0;
    std::uint8_t m_bScrollFollow = 1;
    int m_nRulerState = -1;
    int m_nWebFormat = 0;
    float m_fPrintScale = 1.0f;
    int m_nPrintOffsetX = -100, m_nPrintOffsetY = -100;

protected:
    void OnSize(int cx, int cy) override;
    void ScrollWindowContents(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    QWidget* frameWidget() const;
    // The centring offsets for the present client size and extent.
    void recomputeCenter();
    // The overlay moved with the contents by (dx, dy); what is uncovered
    // becomes stale.
    void shiftOverlay(int dx, int dy);
    // The stale overlay within clip cleared and drawn again by the canvas.
    void rebuildOverlay(const QRect& clip);
    // Repaints a client rectangle unless a paint is under way.
    void repaintClient(const QRect& rect);
    // Solid one-pixel lines inverted (drawPolylines' fast case).
    void invertThinLines(const LONG_POINT* points, const std::int32_t* counts, std::int32_t polylines);
    std::int32_t currentToolKind() const;

    app::document::CVitrelDoc* m_pDocument = nullptr;
    BRED* m_pBred = nullptr;
    Q418_CANVAS* m_pCanvas = nullptr;

    std::vector<std::uint8_t> m_displayBits;
    int m_nDisplayWidth = 0, m_nDisplayHeight = 0;
    std::vector<std::uint8_t> m_backBits;
    int m_nBackWidth = 0, m_nBackHeight = 0;
    // One byte per display pixel: the inverting overlay.
    std::vector<std::uint8_t> m_overlay;
    std::int64_t m_nOverlaySet = 0;
    // Client areas whose overlay the canvas draws anew at their next paint.
    QRegion m_staleOverlay;

    int m_nLastExtentWidth = 0, m_nLastExtentHeight = 0;
    int m_nExtentWidth = 0, m_nExtentHeight = 0;
    int m_nCenterX = 0, m_nCenterY = 0;
    std::uint8_t m_bCentered = 1;

    std::uint8_t m_bHandlesShown = 0;
    std::uint8_t m_bNoHandles = 1;
    bool m_bHandlesInverted = false;
    QRect m_rectHandles[9];

    bool m_bPainting = false;
    // Set while the bars follow the canvas's own scroll.
    bool m_bFromCanvas = false;
    // The converted pixels of the paint under way (kept between paints).
    QImage m_paintImage;
    int m_nPaints = 0;
    int m_nSelectionFrameUpdates = 0;
    std::int32_t m_nCursor = CURSOR_DEFAULT;
    QPoint m_ptLastMouse{0, 0};

    // ----- Mouse tools and keys
    // Sends an event to the edit controller (failures shown and cleared;
    // FALSE after one).
    template <typename EVENT>
    bool sendToBred(EVENT& event);
    // The mouse move repeated at the last client point (temporary tools).
    void repeatMouseMove();
    // The hover rules of an idle view.
    void hoverTools(QPoint scrolled, Qt::KeyboardModifiers keys);
    void goIdle();
    bool isSourceEditing();
    void nudge(int factor);
    std::int16_t m_nDragKey = 0;
    std::uint8_t m_bEndsConstruction = 0;
    QPoint m_ptButtonDown{0, 0};
    int m_nArrowRepeat = 0;
    // The view keeps the mouse between the clicks of a construction.
    bool m_bCaptured = false;
    // A drag event went out since the press.
    bool m_bDragged = false;
    // The last client point of a mouse event.
    QPoint m_ptLastClient{0, 0};
    std::unique_ptr<NudgeTimer> m_pNudgeTimer;

    // ----- Display, zoom and position commands and the command states
    // (view_display_commands.cpp, view_command_states.cpp)
public:
    // The view's display commands and the update rules of every command of
    // the view, registered on target (the view's place in the command
    // route).
    void AddDisplayCommands(platform::ui::CommandTarget& target);
    void AddCommandStates(platform::ui::CommandTarget& target);
    // Zoom the session's current edit window by a factor (display scale
    // exactly factor, or 1 / factor).
    void ZoomIn(int factor);
    void ZoomOut(int factor);
    // Zoom to a factor of the zoom-factor form (view_display_commands.h).
    void SetZoomFactor(std::int16_t factor);
    // One step up (in) or down the zoom ladder.
    void ZoomStep(bool in);
    // The largest ladder zoom at which the picture fits the main window,
    // and a frame of that size.
    void FitToMainWindow();
    // Scrolls the display point (x, y) of the zoomed picture to the middle.
    void CenterOn(int x, int y);
    // Scrolls the middle of a display box to the middle (message 4112 for
    // a box outside the picture).
    void ShowBox(int top, int left, int right, int bottom);
    // Makes the view's edit window the session's current one.
    void MakeCurrent();
    // The zoom list's selection changed to row (-1: none).
    void OnZoomListChange(int row);
    // The view's zoom factor and index (127 and 8 without a canvas).
    std::int16_t CurrentZoomFactor(int* index) const;
    // What the command-state rules read, gathered now (view_command_states.h;
    // an engine failure while reading the selection or the reveal data is
    // shown and ends the update with the user exception).
    void GatherStateInputs(struct ViewStateInputs* in);
    // Only what the rule of command id reads (0: everything).
    void GatherStateInputsFor(int id, ViewStateInputs* in);

private:
    // The enclosing child frame (null when the view is not in one).
    app::frame::CChildFrame* childFrame() const;
    void showLayerToggle(bool reveal);
    void revert();
    // The rulers told the picture's rectangle at the present extent.
    void updateRulerRect();

    // ----- Image and lens transform commands (view_transform_commands.h)
public:
    // Crop: the crop step, then a pending failure shown (the user exception
    // ends the command).
    void OnImageCrop();

    // ----- Printing and print preview (view_print.h)
public:
    // Before a print: a preview goes on unchanged; a print shows the print
    // dialog and on OK stores its position and scale and the printer's
    // resolutions here and marks the print direct. False: cancelled.
    bool OnPreparePrinting(struct PrintInfo* info);
    // Draws the page (the picture at the stored scale and position) with
    // painter on its printer.
    void OnPrint(QPainter* painter);
    // Print and Print Direct: the print dialog, then the page on the
    // program's printer.
    void OnFilePrint();
    // Print Preview: the preview window of the view's pages (message 61705
    // when it cannot be shown).
    virtual void DoPrintPreview();
    // The printer's resolutions stored by the print dialog (0: none yet).
    std::int16_t m_nPrintResX = 0, m_nPrintResY = 0;
    // ----- Drag and drop of the selection between picture windows
    // (view_drag_drop.cpp). The dragged data carries nothing but its type:
    // the drag is described by one process-wide state. Drop effects are
    // 0 none, 1 copy, 2 move, 4 link (the toolkit's action values).
public:
    struct ObjectDragState {
        // The dragged box (picture units of the source).
        int box_width = 0, box_height = 0;
        // The source's display scale when the drag started.
        double source_scale = 1.0;
        // The press point (picture units) minus the box's top-left corner.
        QPoint grab{0, 0};
        // The view that took the drop (null: none of this process).
        QPointer<CVitrelView> target;
        // The dropped box's top-left corner in picture units over the
        // target's client area.
        QPoint drop{0, 0};
        // The outline relative to the box, in source display units:
        // contours of closed polylines (closed 1) or single points (0).
        std::vector<std::int16_t> outline_x, outline_y;
        std::vector<unsigned> outline_counts, outline_closed;
        int outline_total = 0;
    };
    static ObjectDragState& DragState() noexcept;
    // The selection's drag from a press of the move tool at press (client
    // coordinates): 2 moved, 1 copied, 0 nothing (also a link, and a drop
    // that no picture window of this process took).
    int StartObjectDrag(SELECTION* selection, QPoint press);
    // The move tool's reading of that drag (the plain surroundings').
    SelectionDragOutcome DragSelection(QPoint press);
    // After the drag, in the source: source's selection pasted into target
    // with its top-left corner at the drop point (DragState's drop), and
    // for a move deleted from source; activate: the target's window becomes
    // the current one. Failures are shown; a failed paste leaves the source
    // as it was.
    static void TransferSelection(CVitrelView* source, CVitrelView* target, int drop_x, int drop_y, bool move,
                                  bool activate);
    // The drop target's rules (client points): the effect answered.
    int OnDragEnter(const QMimeData* data, Qt::KeyboardModifiers keys, QPoint point);
    int OnDragOver(const QMimeData* data, Qt::KeyboardModifiers keys, QPoint point);
    void OnDragLeave();
    bool OnDrop(const QMimeData* data, int effect, QPoint point);
    // The display scale of the view (zoom level n: n + 1, or 1 / (1 - n)).
    double DisplayScale() const;
    QPoint GetFeedbackPoint() const noexcept { return m_ptFeedback; }
    int GetFeedbackShown() const noexcept { return m_bFeedbackShown; }
    int GetDropEffect() const noexcept { return m_nDropEffect; }
    bool IsDragSource() const noexcept { return m_bDragSource; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildDragOutline();
    // Draws the outline at the feedback point; drawn twice it is gone.
    void DrawDragOutline();
    bool m_bDragSource = false;
    QPoint m_ptFeedback{-32768, -32768};
    int m_bFeedbackShown = 0;
    QPoint m_ptDragLast{-32768, -32768};
    int m_nDropEffect = 0;
    // ----- Web Saver and the locator's notices (view_web_saver.h,
    // view_locator.cpp)
public:
    // Command 33816 registered on target.
    void AddWebSaverCommand(platform::ui::CommandTarget& target);
    // The selection change of the dialog bar's zoom list (1011) registered
    // on target: the list's row (ViewSurroundings::ZoomListRow) zooms as
    // OnZoomListChange says.
    void AddZoomListCommand(platform::ui::CommandTarget& target);
    void OnWebSaver();
    // The locator, when it exists, follows this view (force: its thumbnail
    // read again).
    void TellLocator(bool force);
    // The locator's thumbnail area last used with this view (empty: none).
    QRect m_rectLocator;

private:
    // The view became active: the locator shows it.
    void tellLocatorActivated();
    // Focus lost: the locator's present area is kept for this view.
    void keepLocatorArea();
    // ----- Hover over the selection's handles (view_mouse.cpp)
private:
    // The handle (0..7) under a scrolled point, 9 for none (none in
    // selection modes 0 and 5 and without shown handles).
    int handleUnder(QPoint scrolled, std::int16_t mode) const;
    // The transform tools' Space and Tab.
    void hoverTransformTool(bool space, bool tab);
    // ----- The paint's conversion of the display buffer
private:
    // The display pixels of rect (client coordinates) converted into the
    // rows of 32-bit RGB pixels from first (bytes_per_line apart, each at
    // least rect's width); outside the display buffer the background.
    void convertDisplayRows(const QRect& rect, uchar* first, qsizetype bytes_per_line) const;
    // The display buffer a swap let go of, kept for the next back buffer
    // (its memory taken again instead of a fresh allocation).
    std::vector<std::uint8_t> m_spareBits;
};

}  // namespace app::view
