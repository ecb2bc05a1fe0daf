// CSourceEditBar: the bar along the bottom of the window in which a global
// source image is edited (bar 30740, template 30739): two tool buttons
// (2192 moves the source image: tool 171; 2194 rotates it: tool 169; one of
// them is checked), "OK" (2126) and "Cancel" (2).
//
// Layout keeps Cancel at the right edge, OK left of it and the two tool
// buttons left of OK (at the template's gap when the bar is narrow, else
// centred in what is left).
//
// Finish (OK or Cancel, or the caption's close button) ends the editing:
// the outline the start added goes from the picture's rubber-band layer;
// Cancel also removes the lens being edited (the selection's first) from the
// picture and deletes it; the main frame's full-screen or maximized state,
// the palettes, the menus and the Tools palette's tool come back, the
// editing window closes and the window the editing started from is active
// again with its picture and edit controller current; the calling dialog
// (when one registered) hears the end code. Engine failures follow the
// error display rule and end the operation where they happened.
//
// GUI thread only.
#pragma once

#include <QDockWidget>
#include <QSize>

#include "app/controls/caption_bar.h"

namespace app::frame {

class CChildFrame;

inline constexpr int SOURCE_EDIT_TEMPLATE = 30739;
inline constexpr int ID_SOURCE_EDIT_BAR = 30740;
inline constexpr int ID_SOURCE_MOVE = 2192;
inline constexpr int ID_SOURCE_ROTATE = 2194;
inline constexpr int ID_SOURCE_OK = 2126;
inline constexpr int ID_SOURCE_CANCEL = 2;
// The tools the two buttons select (Select/Move and Lens Rotate).
inline constexpr int TOOL_SOURCE_MOVE = 171;
inline constexpr int TOOL_SOURCE_ROTATE = 169;
inline constexpr int STR_MOVE_SOURCE_TIP = 6173;
inline constexpr int STR_ROTATE_SOURCE_TIP = 6175;
// The main window's "Edit Source Image" bar and its caption.
inline constexpr int ID_EDIT_SOURCE_BAR = 361;
inline constexpr int ID_EDIT_SOURCE_CAPTION = 2080;

class CSourceEditBar : public QDockWidget, public app::controls::CaptionCloseHandler {
public:
    CSourceEditBar();
    // The caption's close button while the editing is on: Finish with
    // Cancel.
    bool CloseFromCaption() override;

    // Docks the bar at the bottom of frame's bar host, checks 2192 and
    // selects tool 171; false when the bar could not be made.
    bool Create(CChildFrame* frame);
    void Layout();
    // command: ID_SOURCE_OK or ID_SOURCE_CANCEL.
    void Finish(int command);

    CChildFrame* frame() const { return frame_; }
    QSize naturalSize() const { return natural_; }
    int gap() const { return gap_; }
    // The tip of a control (empty: none).
    static QString toolTipOf(int id);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void pickTool(int button);

    CChildFrame* frame_ = nullptr;
    QWidget* body_ = nullptr;
    QSize natural_;
    int gap_ = 0;
};

}  // namespace app::frame
