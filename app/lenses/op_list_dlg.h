// COpListDlg: the Operation List palette (template 30732, "Operation
// List", a tool window of 132 x 228 dialog units). It holds the operation
// tree (COpTreeCtrl, control 1022), the buttons Delete (1002), Flatten
// (1005), the Show/Hide drop-down (1004, menu 6345) and the lever (2000),
// the curtain header bar (1017), three property rows (label, button, frame:
// 1013/1006/1018, 1014/1008/1019, 1015/1009/1020) and the selection outline
// preview (1016). The palette changes nothing in the picture: its buttons
// post 1132 (action code, 0) to the frame, its tree sends 1133..1137, its
// Show/Hide menu's commands go to the frame as commands, and a finished
// label edit and a selection change go to the handlers the frame gives.
//
// Protocol:
//  1. The window is made on the first Show (hidden; the frame shows it);
//     every operation below does nothing (answers 0 or null) before.
//  2. Profile section "OpList": "Expand" (the lever state, 1 collapsed),
//     "PositionX", "PositionY", "Height". Defaults: x = the main window's
//     right edge - the palette's client width - 17, y = its top + 74, the
//     height of the template. A stored x or y beyond the available size of
//     the screen showing the main window, or a height above it, takes its
//     default.
//  3. Lever: collapsed, the palette shrinks to its button row (the bottom
//     of button 1000's place + 6) and the tree is cleared; expanded, the
//     height is the bottom of the preview + 8 (the lens editor refills the
//     tree). The width never changes; the least height is 40 collapsed and
//     300 expanded. A height change while expanded grows or shrinks the
//     tree and moves the rows and the preview with its bottom.
//  4. Colour schemes by the ruler texture (6150..6157): 6151 bar 1 and
//     (225, 199, 158); 6152..6156 bar 2 with (166, 179, 195), (250, 217,
//     189), (202, 187, 140), (198, 241, 194), (247, 132, 136); 6157 bar 3 and
//     (139, 190, 172); any other bar 0 and (193, 193, 193).
//  5. Property rows (UpdateRows): none or a layer, all hidden; a lens, the
//     first row "Setup" (5086) only in selection mode 2, the second "Text"
//     (5087) for a text lens; any other object the third row "Texture"
//     (5094). Shown rows close up from the first row's place by the row
//     pitch. Buttons: the first posts 2000 for a lens, else 2002; the
//     second 2004 for a lens whose row reads "Text", else 2001; the third
//     2001 for a text lens, else 2003.
//  6. The header bar shows the scheme's curtain bar in a black frame while
//     no curtain is placed (a press on it starts a curtain drag from the
//     top), the button face otherwise; it is hidden while the buttons are
//     disabled and shown again when they are enabled with no curtain.
//  7. Keys in the tree (not editing a label): Delete and Backspace post
//     1002 when an item is selected. Escape or the close box hides the
//     palette.
//
// Tree operations (rules of the tree, app/lenses/op_tree_ctrl.h): objects
// go in with InsertObject and AddObject, out with RemoveObject and
// ClearTree; the images follow the objects (layers 0/1, dimmed 22; lenses
// 10/11 empty or 12/13 with operations, dimmed 27 or 25, 34 not
// exportable; operations 2/3; other graphics 4/5, 33 not exportable; other
// dimmed 26).
//
// GUI thread only.
#pragma once

#include <QPointer>

#include <functional>
#include <memory>
#include <string>

#include "app/frame/palette_windows.h"
#include "app/lenses/op_tree_ctrl.h"
#include "platform/ui/dialog.h"

class INT_OBJECT;
class PICTURE;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class SESSION;

namespace platform {
class Profile;
}
namespace app::controls {
class CBitmapToggleButton;
class CPopupMenuButton;
}  // namespace app::controls

namespace app::lenses {

class COpListHeader;
class COpListPreview;

inline constexpr int ID_OP_LIST_TREE = 1022;
inline constexpr const char* OP_LIST_SECTION = "OpList";

class COpListDlg : public platform::ui::Dialog, public app::frame::PaletteStateSaver {
public:
    // A palette posting to frame (may be null: nothing is posted) over the
    // session's current picture, reading and writing profile (may be null).
    COpListDlg(QObject* frame, SESSION* session, QWidget* parent = nullptr, platform::Profile* profile = nullptr);
    ~COpListDlg() override;

    COpTreeCtrl* tree() const { return tree_; }
    bool exists() const { return created_; }

    // ----- The window
    // Makes the window when it does not exist yet (hidden); enables the
    // buttons when there is a current picture.
    void Show();
    void LoadProfile();
    void SaveProfile();
    void saveState() override { SaveProfile(); }
    // The scheme of a ruler texture id (protocol 4).
    void ApplyColorScheme(int ruler_texture);
    // Empties the tree (the objects forget their items); the curtain and
    // current-layer items go, the rebuild flag is set.
    void ClearTree();
    // After a rebuild: curtain cleared, header and tree repainted, flag
    // cleared; else the caret row, the one above it and the selected rows
    // repainted. The preview is repainted.
    void UpdateTree();
    // Flag 0: ClearTree and UpdateTree first; then EnableButtons(flag).
    void Refresh(bool flag);
    void EnableButtons(bool enable);
    bool buttonsEnabled() const { return buttons_enabled_; }
    void UpdateRows(INT_OBJECT* object);
    void DrawCurtainHeader();
    void ResetImageList();
    // 1: the Show/Hide menu's button; 2: the layer menu's; any other: none.
    app::controls::CPopupMenuButton* GetButtonMenu(int index);
    // The layer menu's popup (null before the window exists).
    QMenu* layerMenu() const;
    // How the layer menu is shown once "New Layer" is enabled in it (null:
    // run modally at the point).
    void setLayerMenuChooser(std::function<QAction*(QMenu*, QPoint)> chooser) { layer_chooser_ = std::move(chooser); }
    // Collapse (1) or expand (0), as the lever does.
    void setLever(int state);
    int leverState() const { return lever_state_; }
    int schemeBar() const { return tree_->schemeBar(); }
    // The geometry the palette keeps (protocol 2).
    int positionX() const { return position_x_; }
    int positionY() const { return position_y_; }
    int profileHeight() const { return height_; }
    // The main window whose edges give the default place (null: none).
    void setMainWindow(QWidget* window) { main_window_ = window; }

    // ----- Tree operations (objects)
    int InsertObject(INT_OBJECT* object, INT_OBJECT* reference, const std::string& label, bool before, bool as_child,
                     bool reveal);
    int AddObject(INT_OBJECT* object, const std::string& label, INT_OBJECT* parent, bool reveal);
    // The label as the tree keeps it (a shared text stays shared).
    int AddObject(INT_OBJECT* object, const QString& label, INT_OBJECT* parent, bool reveal);
    int AddObject(INT_OBJECT* object, const char* label, INT_OBJECT* parent, bool reveal) {
        return AddObject(object, std::string(label ? label : ""), parent, reveal);
    }
    int RemoveObject(INT_OBJECT* object);
    int SetObjectEnabledLook(INT_OBJECT* object, bool enabled);
    void UpdateExportLook(INT_OBJECT* object);
    INT_OBJECT* GetSelectedObject() const;
    INT_OBJECT* GetNextSelectedObject(INT_OBJECT* object, bool forward) const;
    INT_OBJECT* GetParentObject(INT_OBJECT* object) const;
    INT_OBJECT* GetLayerObject(INT_OBJECT* object) const;
    INT_OBJECT* GetPrevSiblingObject(INT_OBJECT* object) const;
    int IsObjectExpanded(INT_OBJECT* object) const;
    std::string GetObjectLabel(INT_OBJECT* object) const;
    int HasNestedItems() const;
    // A bulk fill of the tree (see COpTreeCtrl::beginBulk).
    void BeginFill() { tree_->beginBulk(); }
    void EndFill() { tree_->endBulk(); }
    // The tree's current-layer item becomes the object's.
    void SetCurrentLayerObject(INT_OBJECT* layer);

    // ----- What the palette hands on
    void setSelectionHandler(std::function<void(INT_OBJECT* notified)> handler) {
        selection_handler_ = std::move(handler);
    }
    void setLabelHandler(std::function<void(INT_OBJECT* object, const std::string& text)> handler) {
        label_handler_ = std::move(handler);
    }
    // What the property row buttons post (row 0..2), for the current state.
    int rowAction(int row) const;
    // The label a row shows (empty when hidden).
    std::string rowLabel(int row) const;
    bool rowShown(int row) const;
    QPushButton* button(int id) const;

protected:
    bool initDialog() override;
    void cancel() override;
    void resizeEvent(QResizeEvent* event) override;
    // The first show makes the window (Show); every show has the lens
    // editor fill the tree.
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnInitDialog();
    void post(int code);
    void onSelectionChanged();
    void layoutForHeight(int client_height);
    int collapsedHeight() const;
    int expandedHeight() const;
    PICTURE* currentPicture() const;

    QPointer<QObject> frame_;
    SESSION* session_;
    platform::Profile* profile_;
    QPointer<QWidget> main_window_;
    COpTreeCtrl* tree_ = nullptr;
    COpListHeader* header_ = nullptr;
    COpListPreview* preview_ = nullptr;
    std::unique_ptr<app::controls::CBitmapToggleButton> lever_;
    std::unique_ptr<app::controls::CPopupMenuButton> show_hide_;
    std::unique_ptr<app::controls::CPopupMenuButton> layer_button_;
    std::function<QAction*(QMenu*, QPoint)> layer_chooser_;
    bool created_ = false;
    bool size_handler_on_ = false;
    bool rebuild_ = false;
    // Set while the palette itself removes items.
    bool quiet_selection_ = false;
    bool buttons_enabled_ = false;
    int lever_state_ = 0;
    int position_x_ = 0, position_y_ = 0, height_ = 0;
    int client_height_ = 0;
    int row_pitch_ = 0;
    int laid_height_ = 0;
    int row_top_[3] = {0, 0, 0};
    std::string row_text_[3];
    bool row_shown_[3] = {false, false, false};
    bool rows_lens_ = false;
    bool rows_text_lens_ = false;
    std::function<void(INT_OBJECT*)> selection_handler_;
    std::function<void(INT_OBJECT*, const std::string&)> label_handler_;

    friend class COpListHeader;
};

}  // namespace app::lenses
