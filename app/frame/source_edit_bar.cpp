// CSourceEditBar: the bar of the source-image editing window.
#include "app/frame/source_edit_bar.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QPainter>
#include <QPushButton>

#include "app/document/picture_doc.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "app/shell/message_services.h"
#include "app/view/vitrel_view.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/change_codes.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/dialog.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/resources.h"

namespace app::frame {

namespace {

// Bitmap ids under which the two tool pictures are registered and then loaded again as button
// icons in Create.
constexpr int BITMAP_MOVE = 171;
constexpr int BITMAP_ROTATE = 169;

constexpr platform::ui::StringEntry SOURCE_BAR_STRINGS[] = {
    {STR_MOVE_SOURCE_TIP, "Move Sourc Image"},
    {STR_ROTATE_SOURCE_TIP, "Rotate Source Image"},
};

// Positions and sizes are in dialog units, which Create turns into pixels. Rotate ends at 18 + 14
// = 32 and OK starts at 64, so the template leaves 32 units between the tools and the commands.
// These are only starting positions, as Layout moves all four buttons when the bar is resized.
platform::ui::DialogTemplate sourceEditTemplate() {
    using platform::ui::ControlKind;
    platform::ui::DialogTemplate t;
    t.id = SOURCE_EDIT_TEMPLATE;
    t.width = 128;
    t.height = 16;
    t.controls = {
        {ID_SOURCE_MOVE, ControlKind::PushButton, "", {1, 1, 14, 14}, platform::ui::BitmapButton},
        {ID_SOURCE_ROTATE, ControlKind::PushButton, "", {18, 1, 14, 14}, platform::ui::BitmapButton},
        {ID_SOURCE_OK, ControlKind::PushButton, "OK", {64, 1, 30, 14}, 0},
        {ID_SOURCE_CANCEL, ControlKind::PushButton, "Cancel", {97, 1, 30, 14}, 0},
    };
    return t;
}

// The two button pictures (18 x 18): four arrows out of a centre for the
// move, a circling arrow for the rotation.
QPixmap drawSourceButton(bool rotate) {
    QImage image(18, 18, QImage::Format_ARGB32);
    // The ground stays transparent so that the button face shows around the lines.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(QPen(QColor(0, 0, 0), 1));
    if (rotate) {
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The arc starts at 30 degrees and runs for 300, which leaves a 60-degree opening on the
        // right. The two lines after it form the arrowhead near the arc's upper end.
        painter.drawArc(QRect(3, 3, 12, 12), 30 * 16, 300 * 16);
        painter.drawLine(14, 4, 14, 8);
        painter.drawLine(14, 8, 10, 8);
    } else {
        painter.drawLine(9, 2, 9, 15);
        painter.drawLine(2, 9, 15, 9);
        painter.drawLine(9, 2, 7, 4);
        painter.drawLine(9, 2, 11, 4);
        painter.drawLine(9, 15, 7, 13);
        painter.drawLine(9, 15, 11, 13);
        painter.drawLine(2, 9, 4, 7);
        painter.drawLine(2, 9, 4, 11);
        painter.drawLine(15, 9, 13, 7);
        painter.drawLine(15, 9, 13, 11);
    }
    return QPixmap::fromImage(image);
}

// Runs for every Create and every toolTipOf call. A picture already present under either id is
// kept, and only a missing one gets the drawing made here.
void registerSourceBarResources() {
    platform::ui::addStrings(SOURCE_BAR_STRINGS);
    // The Tools palette may have drawn these buttons already.
    if (platform::ui::loadBitmap(BITMAP_MOVE).isNull()) {
        platform::ui::registerBitmap(BITMAP_MOVE, [] { return drawSourceButton(false); });
    }
    if (platform::ui::loadBitmap(BITMAP_ROTATE).isNull()) {
        platform::ui::registerBitmap(BITMAP_ROTATE, [] { return drawSourceButton(true); });
    }
}

// The error display rule; true when a failure ended the operation.
bool sourceBarFailed() {
    // With no failure pending, nothing is displayed and the caller goes on.
    if (!statusFailed()) return false;
    try {
        // The exception ends here because the callers run inside Qt slots, and Qt does not support
        // exceptions passing through its event dispatch. The result is still true, so the caller
        // knows to stop.
        endCommandIfEngineFailed();
    } catch (const platform::ui::UserException&) {
    }
    return true;
}

// Without a session nothing happens. Without a tool manager no tool is selected, but a pending
// engine failure is still dealt with.
void selectSourceTool(int tool) {
    if (!theSession) return;
    if (TOOL_MANAGER* tools = theSession->viewToolManager()) tools->selectTool(tool);
    sourceBarFailed();
}

}  // namespace

CSourceEditBar::CSourceEditBar() {
    platform::ui::setControlId(this, ID_SOURCE_EDIT_BAR);
    // No features means that the user can't close, move or float the bar. The empty widget below
    // replaces Qt's own title bar, so no caption is drawn either.
    setFeatures(QDockWidget::NoDockWidgetFeatures);
    setTitleBarWidget(new QWidget(this));
}

// Registers the strings first, so a tip can be fetched before any bar has been created. Other ids
// give an empty string.
QString CSourceEditBar::toolTipOf(int id) {
    registerSourceBarResources();
    if (id == ID_SOURCE_MOVE) return platform::ui::loadString(STR_MOVE_SOURCE_TIP);
    if (id == ID_SOURCE_ROTATE) return platform::ui::loadString(STR_ROTATE_SOURCE_TIP);
    return QString();
}

// Builds the controls from the template, docks the bar at the bottom of the frame's bar host and
// starts with the move tool. Needs a frame that already has its bar host, otherwise it returns
// false before changing anything.
bool CSourceEditBar::Create(CChildFrame* frame) {
    if (!frame || !frame->barHost()) return false;
    registerSourceBarResources();
    frame_ = frame;
    body_ = new QWidget(this);
    const platform::ui::DialogTemplate t = sourceEditTemplate();
    platform::ui::buildControls(body_, t);
    const QSize natural(platform::ui::unitsToPixelsX(t.width), platform::ui::unitsToPixelsY(t.height));
    body_->setMinimumHeight(natural.height());
    setWidget(body_);
    // Only the height is fixed. The width follows the host window, and Layout spreads the buttons
    // over it.
    setFixedHeight(natural.height());
    frame->barHost()->addDockWidget(Qt::BottomDockWidgetArea, this);

    auto* move = qobject_cast<QPushButton*>(platform::ui::findControl(body_, ID_SOURCE_MOVE));
    auto* rotate = qobject_cast<QPushButton*>(platform::ui::findControl(body_, ID_SOURCE_ROTATE));
    auto* ok = qobject_cast<QPushButton*>(platform::ui::findControl(body_, ID_SOURCE_OK));
    auto* cancel = qobject_cast<QPushButton*>(platform::ui::findControl(body_, ID_SOURCE_CANCEL));
    if (!move || !rotate || !ok || !cancel) return false;
    const struct {
        QPushButton* button;
        int bitmap;
        int id;
    } tools[] = {{move, BITMAP_MOVE, ID_SOURCE_MOVE}, {rotate, BITMAP_ROTATE, ID_SOURCE_ROTATE}};
    for (const auto& tool : tools) {
        tool.button->setCheckable(true);
        tool.button->setIcon(QIcon(platform::ui::loadBitmap(tool.bitmap)));
        tool.button->setToolTip(toolTipOf(tool.id));
        // The id is copied so that the lambda, which outlives this loop and the local table, holds
        // its own value.
        const int id = tool.id;
        QObject::connect(tool.button, &QPushButton::clicked, this, [this, id] { pickTool(id); });
    }
    QObject::connect(ok, &QPushButton::clicked, this, [this] { Finish(ID_SOURCE_OK); });
    QObject::connect(cancel, &QPushButton::clicked, this, [this] { Finish(ID_SOURCE_CANCEL); });
    move->setChecked(true);
    // setChecked does not emit clicked, so pickTool has not run and the tool must be selected here
    // to match the checked button.
    selectSourceTool(TOOL_SOURCE_MOVE);

    natural_ = natural;
    // The distance from Rotate's exclusive right edge to OK's left edge. Layout keeps this gap
    // when the bar is narrow.
    gap_ = ok->geometry().left() - (rotate->geometry().left() + rotate->geometry().width());
    return true;
}

// Sets both check states explicitly. Qt toggles a checkable button on each click, so a second
// click on the active tool would otherwise leave it unchecked. setChecked emits no clicked signal,
// so this does not call itself.
void CSourceEditBar::pickTool(int button) {
    auto* move = qobject_cast<QPushButton*>(platform::ui::findControl(body_, ID_SOURCE_MOVE));
    auto* rotate = qobject_cast<QPushButton*>(platform::ui::findControl(body_, ID_SOURCE_ROTATE));
    if (!move || !rotate) return;
    move->setChecked(button == ID_SOURCE_MOVE);
    rotate->setChecked(button == ID_SOURCE_ROTATE);
    selectSourceTool(button == ID_SOURCE_MOVE ? TOOL_SOURCE_MOVE : TOOL_SOURCE_ROTATE);
}

void CSourceEditBar::resizeEvent(QResizeEvent* event) {
    QDockWidget::resizeEvent(event);
    Layout();
}

// Places the buttons from right to left: Cancel, OK, Rotate, Move, each one from the position of
// the one before. Resize events can arrive before Create has made the body, hence the first check.
void CSourceEditBar::Layout() {
    if (!body_ || !parentWidget()) return;
    QWidget* move = platform::ui::findControl(body_, ID_SOURCE_MOVE);
    QWidget* rotate = platform::ui::findControl(body_, ID_SOURCE_ROTATE);
    QWidget* ok = platform::ui::findControl(body_, ID_SOURCE_OK);
    QWidget* cancel = platform::ui::findControl(body_, ID_SOURCE_CANCEL);
    if (!move || !rotate || !ok || !cancel) return;
    // Rectangles as left, top, right, bottom (right and bottom exclusive).
    const QRect c = body_->rect();
    const int c_right = c.x() + c.width();
    const int c_bottom = c.y() + c.height();
    const QRect r = cancel->geometry();
    // The r.y() terms cancel out, so a is the body height less the button height. With a body of
    // 32 and a button of 28, a = 4, b = 2 and e = 4; an odd a of 5 also gives b = 2 and e = 4.
    const int a = r.y() + (c_bottom - c.y()) - (r.y() + r.height());
    const int b = a / 2;
    const int e = a & ~1;
    // Cancel at the right edge less b; OK 4b left of it.
    QRect cancel_rect(c_right - b - r.width(), r.y(), r.width(), r.height());
    cancel->setGeometry(cancel_rect);
    // OK takes Cancel's size as well as its row. With a body 400 wide, buttons 60 wide and b = 2,
    // Cancel starts at 338 and OK at 338 - 68 = 270.
    QRect ok_rect = cancel_rect.translated(-(cancel_rect.width() + 4 * b), 0);
    ok->setGeometry(ok_rect);
    // The rotate button at the gap left of OK when narrow, else in the middle
    // of what lies left of OK.
    const QRect rr = rotate->geometry();
    const int w = rr.width();
    QRect rotate_rect = rr;
    if (c.width() < natural_.width() + gap_ - b) {
        rotate_rect.moveLeft(ok_rect.x() - gap_ - w);
    } else {
        const int sum = w + ok_rect.x() + c.x();
        // Halves rounding down for negative sums too, where plain division would round towards
        // zero: -3 gives -2. With w = 28, OK at 270 and e = 4, the sum is 298, half is 149 and
        // Rotate starts at 153.
        const int half = sum >= 0 ? sum / 2 : -((-sum + 1) / 2);
        rotate_rect.moveLeft(half + e);
    }
    rotate->setGeometry(rotate_rect);
    // Move follows Rotate in both cases, e pixels to its left. With Rotate at 153 and Move 28
    // wide, it covers 121 to 149.
    move->setGeometry(rotate_rect.translated(-(move->width() + e), 0));
    body_->update();
}

// Closing by the caption counts as Cancel. False means that no editing was under way or the bar
// has no frame, and Finish was not run.
bool CSourceEditBar::CloseFromCaption() {
    if (!sourceEditState().editing || !frame_) return false;
    Finish(ID_SOURCE_CANCEL);
    return true;
}

// OK and Cancel take the same path except for step 2. An engine failure in steps 1 or 2 returns
// before any window is touched, so the editing window stays open and the editing state stays set.
// A null session skips the engine work, while the windows and menus are still restored.
void CSourceEditBar::Finish(int command) {
    // The editing window is the bar's own (the active one unless Escape
    // closed it already).
    CChildFrame* editing = frame_;
    CMainFrame* main = editing ? editing->mainFrame() : nullptr;
    if (!main) return;
    SESSION* session = main->session();
    SourceEditState& state = sourceEditState();

    // 1. The outline the start added.
    PICTURE* picture = nullptr;
    if (session) session->viewCurrentPicture(&picture);
    if (picture) {
        picture->viewRbandRendLayer()->removeAllShapes(1);
        if (sourceBarFailed()) return;
    }
    // 2. Cancel: the lens being edited goes.
    if (command == ID_SOURCE_CANCEL && picture) {
        SELECTION* selection = picture->viewSelection();
        // The lens being edited is taken to be the first one selected. It leaves the selection and
        // then the picture before it is deleted, so neither still refers to it afterwards.
        LENS* lens = selection ? selection->viewFirstLens() : nullptr;
        if (lens) {
            selection->removeLens(lens, FALSE);
            if (sourceBarFailed()) return;
            picture->removeLens(lens);
            if (sourceBarFailed()) return;
            deleteLensWithRegion(lens);
        }
    }
    // 3, 4. The palettes and the other windows come back.
    if (main->sourceEditCalls().show_hide_palettes) main->sourceEditCalls().show_hide_palettes(true);
    main->EnableDocumentFrames(true);
    // 5. The editing window closes (the editing flag lets it).
    CChildFrame* return_to = state.return_to;
    bool return_alive = false;
    // The window to return to may have been closed in the meantime. Its pointer is only compared
    // with the living child frames, and is dropped without being dereferenced when none matches.
    for (CChildFrame* child : main->childFrames()) return_alive = return_alive || child == return_to;
    if (!return_alive) return_to = nullptr;
    editing->setEditingSource(true);
    // The bar is docked in the window that closes here and may go with it. The rest of the
    // function therefore uses only locals and none of the bar's members.
    editing->requestClose();
    state.editing = false;
    state.return_to = nullptr;
    if (QWidget* caption_bar = platform::ui::findControl(main, ID_EDIT_SOURCE_BAR)) caption_bar->hide();
    // 6. The picture and edit controller of the window to return to.
    app::view::CVitrelView* view = return_to ? return_to->rulers().imageView() : nullptr;
    if (session) {
        // The picture stored for the source edit comes first, and the returning view's document is
        // the fallback. With neither, the session is given a null picture.
        PICTURE* back = main->sourceEditPicture();
        if (!back && view && view->GetDocument()) back = view->GetDocument()->m_pPicture;
        session->setCurrentPicture(back);
        if (sourceBarFailed()) return;
        session->setCurrentBred(view ? view->GetBred() : nullptr);
        if (sourceBarFailed()) return;
    }
    // 7. That window active again, as it was; the menus, the Operation List
    // and the tool.
    if (return_to) {
        if (QMdiArea* area = main->mdiArea()) area->setActiveSubWindow(return_to);
        if (state.was_maximized) return_to->showMaximized();
        return_to->setFocus();
        if (view) view->setFocus();
    }
    // The call is a toggle, so it is made only when the main window is not already full screen;
    // otherwise it would switch that mode off.
    if (state.was_full_screen && return_to && !main->isFullScreen()) main->toggleFullScreen();
    main->EnableMenusForSourceEdit(true);
    if (main->sourceEditCalls().rebuild_operation_list) main->sourceEditCalls().rebuild_operation_list();
    if (session) {
        // Zero, or no callback, means that there is no tool to restore, and the session's tool is
        // left as it is.
        const int tool = main->sourceEditCalls().current_tool ? main->sourceEditCalls().current_tool() : 0;
        if (tool != 0) selectSourceTool(tool);
        session->broadcastChange(CHANGE_PICTURE);
        if (sourceBarFailed()) return;
    }
    // 8. The calling dialog resumes.
    if (main->sourceEditCaller()) main->sourceEditCaller()(command, main->sourceEditOperation());
}

}  // namespace app::frame
