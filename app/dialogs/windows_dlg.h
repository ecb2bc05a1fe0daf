// CWindowsDlg: "Windows" (template 6321), reached by "&Windows..." at the end
// of the Window menu's "&Documents" submenu. It lists every open picture
// window by name and activates one, saves the selected ones or closes them.
//
// 1. The main frame and its list of all open windows (the frame's open
//    list, app/frame/document_list.h) are those of the application's frame,
//    else of the frame given as the parent.
// 2. Opening: "&Activate", "&Save" and "Cl&ose Window(s)" are enabled only
//    when the list of all windows holds an entry. The list box (20558,
//    several items selectable) is filled with the entries' names, each
//    inserted before the first item that compares greater byte by byte;
//    every item equal to the name of the active window's document is
//    selected.
// 3. A selection change enables "&Activate" for fewer than two selected
//    items, "&Save" and "Cl&ose Window(s)" for at least one. A double click
//    is OK.
// 4. "&Save": for each selected item from the last to the first, every
//    entry with that name has its document's Save command (57603) run.
// 5. "Cl&ose Window(s)": for each selected item from the last to the first,
//    every entry with that name has its child frames closed (the close of
//    the close box: a modified picture asks whether to save it), and the
//    item leaves the list; an item whose window stayed open (its question
//    was cancelled) stays listed. Then the item at the last removed
//    position, or the last item, is selected, and the three buttons are
//    enabled only while items remain.
// 6. OK: selectedName() is the selected item's text (the current one among
//    several, else the first selected; empty without a selection); the
//    caller activates the window of that name. "&Help" does nothing.
//
// GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/dialog.h"

class QListWidget;
class QMenu;

namespace app::frame {
class CMainFrame;
}

class CWindowsDlg : public platform::ui::Dialog {
public:
    static constexpr int TEMPLATE_ID = 6321;
    static constexpr int ID_LIST = 20558, ID_SAVE = 1298, ID_CLOSE_WINDOWS = 20559, ID_HELP = 20562;
    static constexpr int SAVE_COMMAND = 57603;

    CWindowsDlg(QMenu* menu, int value, QWidget* parent = nullptr);

    int DoModal() { return runModal(); }
    const std::string& selectedName() const { return m_strSelected; }
    // What the caller gave: the submenu it was chosen from and its value.
    QMenu* menu() const { return menu_; }
    int value() const { return value_; }
    void ok() override;

    std::string m_strSelected;

protected:
    bool initDialog() override;

private:
    QListWidget* list() const;
    void selectionChanged();
    void saveSelected();
    void closeSelected();
    // The selected rows, first to last.
    std::vector<int> selectedRows() const;

    QMenu* menu_;
    int value_;
    app::frame::CMainFrame* frame_;
};
