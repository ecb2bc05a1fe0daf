// COpListDlg: the Operation List palette, a window of the main frame. Its
// tree (control 1022, the layer tree of app/controls/layer_tree.h with its
// state icons and delayed label edit) shows the current picture's layers,
// graphics and operations, one item per object (the object rides on the
// item); its
// buttons post their codes to the frame as WM_USER+108 (code, value):
//   1000 Mask In/Out (value: its toggle state) -> 1000
//   1001 -> 1001, 1002 -> 1002, 1005 (Flatten) -> 1005
//   1006 -> 2000 with a lens selected, else 2002
//   1008 -> 2004 while the mask label reads "Text", else 2001
//   1009 -> 2001 with a lens selected, else 2003
//   Backspace or Delete in the tree -> 1002
// The tree's selection is handed to the selection handler; a finished label
// edit to the label handler.
//
// Each button shows a drawn image (bitmaps OP_LIST_BITMAP_FIRST on, in the
// order of OP_LIST_BUTTONS) and carries its tool tip; none shows its id.
//
// Listing: while the palette is shown it lists the session's current
// picture (FillTree): one item per op layer of the current op-layer list,
// under it one per graphic of the layer, under a lens one per operation of
// its list, each labelled with the object's display name (its stored name,
// else the composed one: "Background", "Layer n", "Overlay"; a lens's text,
// or its first operation's kind name and the count of its operations, else
// "Lens"; another graphic's first operation's kind name; an operation's
// kind name) cut to 13, 11 and 9 characters at the three levels. The list
// is filled when the palette is shown and again by Refresh(false),
// UpdateTree and the frame's window activation while it is shown; a tree
// that already lists the same objects under the same labels is left as it
// is (its selection kept).
//
// This is the form the shell works against until the lens editor proper
// arrives: the tree is filled by whoever holds the objects (addItem), and
// UpdateTree, Refresh and the column list's invalidation and layer display
// are counted. The Mask In/Out toggle reads released.
//
// GUI thread only.
#pragma once

#include <QRect>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/frame/palette_windows.h"

class INT_OBJECT;
class OP_LAYER;
class PICTURE;
class QStandardItem;
class QToolButton;
class SESSION;

namespace app::controls {
class CLayerTree;
}

namespace app::lenses {

inline constexpr int ID_OP_LIST_TREE = 1022;
inline constexpr int ID_MASK_IN_OUT = 1000;
inline constexpr int WM_USER_MESSAGE = 1024;
inline constexpr int MSG_OP_LIST_BUTTON = WM_USER_MESSAGE + 108;
inline constexpr int MSG_TREE_COLUMN_CHANGED = WM_USER_MESSAGE + 109;
inline constexpr int MSG_TREE_DROP = WM_USER_MESSAGE + 110;
inline constexpr int MSG_TREE_EMPTY_CLICK = WM_USER_MESSAGE + 111;
inline constexpr int MSG_TREE_COLUMN_CLICK = WM_USER_MESSAGE + 112;
inline constexpr int MSG_LIST_DOUBLE_CLICK = WM_USER_MESSAGE + 113;

// What a drop in the tree sends (WM_USER+110's first parameter points to it).
struct TreeDropPair {
    QStandardItem* target;
    QStandardItem* dragged;
};

// The buttons (control ids), in order, and their tool tips.
struct OpListButton {
    int id;
    const char* tip;
};
inline constexpr OpListButton OP_LIST_BUTTONS[] = {
    {1000, "Invert Selection"}, {1001, "Magnet"}, {1002, "Delete"}, {1005, "Flatten Operations"},
    {1006, "Setup"},            {1008, "Mask"},   {1009, "Texture"},
};
inline constexpr int OP_LIST_BITMAP_FIRST = 30750;

// The display name of an object of the tree (see the top), uncut; layer is
// the layer's position in the current op-layer list (-1: not there).
std::string opListObjectName(INT_OBJECT* object, int layer, bool overlay);
// A display name cut to the room of a tree level (0 layers, 1 graphics, 2
// operations): at most 13 - 2 x level characters, a longer one cut to 12 -
// 2 x level followed by "...".
std::string abbreviateOpListName(const std::string& name, int level);

class COpListDlg : public QWidget, public app::frame::PaletteStateSaver {
public:
    // A palette posting to frame (may be null: the buttons post nothing),
    // its tree over session's current picture (may be null).
    COpListDlg(QObject* frame, SESSION* session, QWidget* parent = nullptr);
    ~COpListDlg() override;

    app::controls::CLayerTree* tree() const { return tree_; }

    // ----- Items and their objects
    // A new item for object under parent (null: at the top), after after
    // (null: last).
    QStandardItem* addItem(INT_OBJECT* object, const std::string& label, QStandardItem* parent = nullptr,
                           QStandardItem* after = nullptr);
    static INT_OBJECT* objectOf(const QStandardItem* item);
    // The item of object (null: none).
    QStandardItem* itemOf(const INT_OBJECT* object) const;
    // The tree's current item (null: none).
    QStandardItem* selectedItem() const;
    // The selected items from start in the tree's order, forward (start and
    // those after it) or backward (start and those before it, nearest
    // first). start not selected: it alone.
    std::vector<QStandardItem*> selectionFrom(QStandardItem* start, bool forward) const;
    // Takes item out of the tree (with its children) and puts it under
    // parent (null: the top) right after after (null: first), or before
    // before when given instead.
    void placeItem(QStandardItem* item, QStandardItem* parent, QStandardItem* after, QStandardItem* before = nullptr);
    // The item the palette brings into view (null: none in particular).
    void showItem(QStandardItem* item) { shown_item_ = item; }
    QStandardItem* shownItem() const { return shown_item_; }

    // ----- Operations of the palette
    // The frame hides the palette: its state is kept (counted).
    void saveState() override { ++saved_states; }
    int saved_states = 0;
    void UpdateTree();
    void Refresh(bool keep_items);
    void ClearTree();
    // Lists picture (null: the session's current one; none: an empty tree).
    void FillTree(PICTURE* picture = nullptr);
    // Inside a frame's client area (global coordinates): the palette's
    // first place, beside the client area's right edge, 17 pixels in, at
    // the top of the client area (kept within it).
    void PlaceInside(const QRect& client);
    // The frame's client area (global coordinates) asked at the first
    // show, which places the palette inside it (PlaceInside).
    void setClientArea(std::function<QRect()> client_area) { client_area_ = std::move(client_area); }
    // Until the palette is moved from its first place, it keeps to the
    // client area as area (and its window) move and resize: the frame
    // shown at start-up is framed and maximized by the window manager only
    // after the palette has opened.
    void followClientArea(QWidget* area);
    // The button of a control id (null: none).
    QToolButton* button(int id) const;
    // The column list: redrawn from the picture, showing a layer; its state
    // flag cleared when a column change failed.
    void invalidateColumnList() { ++column_invalidations; }
    void showLayer(OP_LAYER* layer) { shown_layer = layer; }
    void clearColumnListState() { column_state = false; }
    // The lens mask's editing window (buttons 1008 and 1009): opened count.
    void openMaskWindow() { ++mask_windows; }
    int mask_windows = 0;
    // Mask In/Out (button 1000): pressed while mask editing is on.
    bool maskInOutPressed() const;
    // The mask label's text ("Text" makes button 1008 post 2004).
    void setMaskLabel(const std::string& text);
    // Whether a lens is selected (buttons 1006 and 1009).
    void setLensSelected(bool on) { lens_selected_ = on; }

    // ----- Where the tree's notifications go
    void setSelectionHandler(std::function<void(QStandardItem* notified)> handler) {
        selection_handler_ = std::move(handler);
    }
    void setLabelHandler(std::function<void(QStandardItem* item, const std::string& text)> handler) {
        label_handler_ = std::move(handler);
    }
    // The tree's label edit ended with text.
    void endLabelEdit(QStandardItem* item, const std::string& text);
    // The tree's selection changed (its current item notified).
    void notifySelection();

    int tree_updates = 0;
    std::vector<bool> refreshes;
    int column_invalidations = 0;
    OP_LAYER* shown_layer = nullptr;
    bool column_state = true;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void post(int code, std::intptr_t value);
    QObject* frame_;
    SESSION* session_;
    std::function<QRect()> client_area_;
    bool placed_ = false;
    QPoint placed_at_;  // where PlaceInside put the palette last
    bool movedFromItsPlace() const;
    QPointer<QWidget> followed_area_;
    app::controls::CLayerTree* tree_;
    QToolButton* mask_in_out_ = nullptr;
    QStandardItem* shown_item_ = nullptr;
    std::string mask_label_;
    bool lens_selected_ = false;
    std::function<void(QStandardItem*)> selection_handler_;
    std::function<void(QStandardItem*, const std::string&)> label_handler_;
};

}  // namespace app::lenses
