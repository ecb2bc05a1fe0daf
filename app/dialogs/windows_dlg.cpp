// The Windows dialog.
#include "app/dialogs/windows_dlg.h"

#include <QListWidget>
#include <QPointer>

#include <algorithm>

#include "app/application/vitrel_app.h"
#include "app/frame/child_frame.h"
#include "app/frame/document_list.h"
#include "app/frame/main_frame.h"
#include "platform/ui/documents.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

// The template is built on the first call and lives until the program ends, so the reference
// handed to the base class stays valid for every dialog made from it.
const DialogTemplate& windowsTemplate() {
    static const DialogTemplate t{
        CWindowsDlg::TEMPLATE_ID,
        "Windows",
        248,
        140,
        {
            {-1, ControlKind::GroupBox, "Opened &Windows ", {7, 5, 158, 128}, 0},
            {CWindowsDlg::ID_LIST, ControlKind::ListBox, "", {14, 17, 144, 110}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "&Activate", {172, 9, 70, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {172, 27, 70, 14}, 0},
            {CWindowsDlg::ID_SAVE, ControlKind::PushButton, "&Save", {172, 51, 70, 14}, 0},
            {CWindowsDlg::ID_CLOSE_WINDOWS, ControlKind::PushButton, "Cl&ose Window(s)", {172, 69, 70, 14}, 0},
            {CWindowsDlg::ID_HELP, ControlKind::PushButton, "&Help", {172, 119, 70, 14}, 0},
        },
    };
    return t;
}

// Asks the application for its main frame first, then climbs the parent chain from the given
// widget itself upwards. The result may be null, so the methods that use frame_ test it first.
app::frame::CMainFrame* frameFor(QWidget* parent) {
    if (auto* app = app::application::theApp()) {
        if (app->mainFrame()) return app->mainFrame();
    }
    for (QWidget* w = parent; w; w = w->parentWidget()) {
        if (auto* frame = dynamic_cast<app::frame::CMainFrame*>(w)) return frame;
    }
    return nullptr;
}

}  // namespace

CWindowsDlg::CWindowsDlg(QMenu* menu, int value, QWidget* parent)
    : platform::ui::Dialog(windowsTemplate(), parent), menu_(menu), value_(value), frame_(frameFor(parent)) {
    // The base constructor has already taken the template, so the list can be looked up here;
    // extended selection is what lets Save and Close work on several rows at once.
    if (QListWidget* box = list()) box->setSelectionMode(QAbstractItemView::ExtendedSelection);
    using platform::ui::Notification;
    onNotify(Notification::SelectionChanged, ID_LIST, [this] { selectionChanged(); });
    // Goes through the OK command rather than calling ok() directly, so a double click takes the
    // same route as the button.
    onNotify(Notification::DoubleClicked, ID_LIST, [this] { command(platform::ui::ID_OK); });
    onCommand(ID_SAVE, [this] { saveSelected(); });
    onCommand(ID_CLOSE_WINDOWS, [this] { closeSelected(); });
    onCommand(ID_HELP, [] {});
}

QListWidget* CWindowsDlg::list() const { return controlAs<QListWidget>(ID_LIST); }

// Returns row indexes in ascending order, and an empty vector without a list box. The save and
// close loops walk the result backwards and rely on that order.
std::vector<int> CWindowsDlg::selectedRows() const {
    std::vector<int> rows;
    QListWidget* box = list();
    if (!box) return rows;
    for (int row = 0; row < box->count(); ++row) {
        if (box->item(row)->isSelected()) rows.push_back(row);
    }
    return rows;
}

bool CWindowsDlg::initDialog() {
    QListWidget* box = list();
    const bool any = frame_ && !frame_->documentLists().openList().empty();
    for (int id : {platform::ui::ID_OK, ID_SAVE, ID_CLOSE_WINDOWS}) {
        if (QWidget* button = control(id)) button->setEnabled(any);
    }
    // With no open entry this leaves before selectionChanged(), which would enable the OK button
    // again because zero selected rows is fewer than two.
    if (!any || !box) return true;
    box->clear();
    std::vector<std::string> names;
    for (const auto& entry : frame_->documentLists().openList()) {
        // Inserting before the first greater name keeps the vector sorted, and an equal name lands
        // after those already there. With "A" and "C" present, "B" goes between them. The
        // comparison is case-sensitive, so "Zebra" comes before "apple".
        const auto greater = std::find_if(names.begin(), names.end(), [&](const std::string& item) {
            return item.compare(entry->name) > 0;
        });
        names.insert(greater, entry->name);
    }
    for (const std::string& name : names) box->addItem(QString::fromStdString(name));
    // The active window's document under the name the lists hold for it
    // (a foreign picture's own name may have changed since it was listed).
    app::frame::CChildFrame* active = frame_->activeChildFrame();
    std::string active_name;
    if (active) {
        active_name = app::frame::CMainFrame::documentName(active->document());
        for (const auto& entry : frame_->documentLists().openList()) {
            if (entry->document == active->document()) {
                active_name = entry->name;
                break;
            }
        }
    }
    // Keeps the handler from running for each row selected below; selectionChanged() is called
    // once by hand at the end instead.
    const QSignalBlocker quiet(box);
    int first_selected = -1;
    for (int row = 0; row < box->count(); ++row) {
        // Row numbers match indexes in names because the cleared box was filled in that order.
        // Testing active stops an entry with an empty name from matching the empty active_name
        // when no window is active.
        const bool selected = active && names[static_cast<std::size_t>(row)] == active_name;
        box->item(row)->setSelected(selected);
        // Remembers only the topmost match; if nothing matches, -1 becomes row 0 below, which is
        // then current but not selected.
        if (selected && first_selected < 0) first_selected = row;
    }
    // The current item is the selected one, so that the list taking the
    // focus keeps the selection.
    box->setCurrentRow(std::max(first_selected, 0), QItemSelectionModel::NoUpdate);
    selectionChanged();
    return true;
}

void CWindowsDlg::selectionChanged() {
    const std::size_t selected = selectedRows().size();
    if (QWidget* activate = control(platform::ui::ID_OK)) activate->setEnabled(selected < 2);
    for (int id : {ID_SAVE, ID_CLOSE_WINDOWS}) {
        if (QWidget* button = control(id)) button->setEnabled(selected >= 1);
    }
}

void CWindowsDlg::saveSelected() {
    QListWidget* box = list();
    if (!frame_ || !box) return;
    const std::vector<int> rows = selectedRows();
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        const std::string name = box->item(*row)->text().toStdString();
        // The documents first: a save may rename its entries.
        std::vector<platform::ui::Document*> documents;
        // Entries are matched by the row's text, so one row reaches every document listed under
        // that name; entries without a document are skipped.
        for (const auto& entry : frame_->documentLists().openList()) {
            if (entry->name == name && entry->document) documents.push_back(entry->document);
        }
        for (platform::ui::Document* document : documents) document->runCommand(SAVE_COMMAND);
    }
}

void CWindowsDlg::closeSelected() {
    QListWidget* box = list();
    if (!frame_ || !box) return;
    const std::vector<int> rows = selectedRows();
    int last_removed = -1;
    // Going from the last row up keeps the remaining indexes valid while items are removed: with
    // rows 1 and 3 selected, removing 3 first leaves row 1 where it was.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        const std::string name = box->item(*row)->text().toStdString();
        // Gathered before any close is requested, so the open list is not being walked while
        // windows go away.
        std::vector<platform::ui::Document*> documents;
        for (const auto& entry : frame_->documentLists().openList()) {
            if (entry->name == name && entry->document) documents.push_back(entry->document);
        }
        bool stayed = false;
        for (platform::ui::Document* document : documents) {
            for (app::frame::CChildFrame* child : frame_->childFrames()) {
                if (child->document() != document) continue;
                // The close may destroy the child frame. The guard then turns null, and only a
                // refused close whose frame still exists counts as stayed.
                QPointer<app::frame::CChildFrame> guard(child);
                if (!child->requestClose() && guard) stayed = true;
            }
        }
        // One window that stays open is enough to keep the row, even if others of the same name
        // have closed.
        if (stayed) continue;
        // takeItem() hands ownership of the item to the caller, so it has to be deleted here.
        delete box->takeItem(*row);
        last_removed = *row;
    }
    // last_removed is the topmost removed row. Removing rows 1 and 3 of four leaves two items and
    // last_removed 1, so row 1 is selected; removing only row 3 gives min(3, 2) and selects the
    // new last row.
    if (box->count() > 0 && last_removed >= 0) {
        const int row = std::min(last_removed, box->count() - 1);
        box->clearSelection();
        box->setCurrentRow(row);
        box->item(row)->setSelected(true);
    }
    const bool remain = box->count() > 0;
    for (int id : {platform::ui::ID_OK, ID_SAVE, ID_CLOSE_WINDOWS}) {
        if (QWidget* button = control(id)) button->setEnabled(remain);
    }
    // Skipped for an empty list, where a selection count of zero would enable the OK button again.
    if (remain) selectionChanged();
}

void CWindowsDlg::ok() {
    m_strSelected.clear();
    if (QListWidget* box = list()) {
        QListWidgetItem* current = box->currentItem();
        // In an extended selection the current item can be deselected, for example by a
        // Ctrl+click, so being current is not enough to be chosen.
        if (current && current->isSelected()) {
            m_strSelected = current->text().toStdString();
        } else {
            const std::vector<int> rows = selectedRows();
            if (!rows.empty()) m_strSelected = box->item(rows.front())->text().toStdString();
        }
    }
    // Called last, so the name is already stored when the base class handles OK.
    platform::ui::Dialog::ok();
}
