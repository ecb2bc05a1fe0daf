// CShellFolderTree: the gallery's folder tree, filled lazily from the file
// system; CShellNamespace: its path helpers and icons.
//
//  1. Items are named by their paths (Qt::UserRole; the "Desktop" root has
//     none). The "Desktop" root stands for the top of the user's folders:
//     its children are the home folder (shown as "Home"), the XDG user
//     folders that exist (Desktop, Documents, Pictures, Videos, Music) and
//     "/" (the computer).
//  2. A folder's children (folders; files too when non-folders are on,
//     passing the extension filter) are listed the first time it expands,
//     hidden ones included, sorted by name ignoring case. An item shows an
//     expand button only when its folder has a subfolder (or, with
//     non-folders, any entry).
//  3. SelectPath walks the path's components from the deepest top item
//     holding it, expanding each; a component not found answers 0 and
//     keeps the selection.
//  4. Commands of the context menu: Rename (19) edits the label (an empty
//     name, or a refused rename, keeps the old one), Delete (18) moves the
//     folder to the trash after asking, Refresh (27) lists the item again;
//     Open starts the file's program (xdg-open), as a double click on a
//     file does.
//  5. Refresh keeps the selection and every expanded folder that still
//     exists.
// GUI thread only.
#pragma once

#include <QFileIconProvider>
#include <QStringList>
#include <QTreeWidget>

#include <string>

class CShellNamespace {
public:
    // Without a trailing '/' (except "/" itself), "." and ".." folded.
    static QString Normalized(const QString& path);
    // True when path is folder or lies below it (ignoring a trailing '/').
    static bool Holds(const QString& folder, const QString& path);
    // The top folders of the "Desktop" root (1).
    static QStringList TopFolders();
    // "a|b|c" as its entries.
    static QStringList ParseFilter(const QString& filter);
    // The text after the first '.' of name equals an entry, ignoring case.
    static bool PassesFilter(const QString& name, const QStringList& entries);
    static bool HasSubfolder(const QString& path, bool any_entry);
    QIcon Icon(const QString& path) const;

private:
    QFileIconProvider icons_;
};

class CShellFolderTree : public QTreeWidget {
public:
    static constexpr int CMD_RENAME = 19;
    static constexpr int CMD_DELETE = 18;
    static constexpr int CMD_REFRESH = 27;
    static constexpr int CMD_OPEN = 1;

    struct Options {
        bool contextMenu = true;
        bool foldersOnly = true;
        bool desktopRoot = true;
        bool nonFolders = false;
        QString filter;
    };

    explicit CShellFolderTree(QWidget* parent = nullptr);
    explicit CShellFolderTree(const Options& options, QWidget* parent = nullptr);

    // Empties the tree and lists the root (empty: the "Desktop" root); 1.
    int Fill(const QString& root = QString());
    // 3: 1 when selected (an empty path changes nothing), else 0.
    int SelectPath(const QString& path, bool expand = false);
    // The item's folder; empty for the "Desktop" root or no item.
    QString PathOfItem(const QTreeWidgetItem* item) const;
    // 5: the whole tree (null) or one item.
    void Refresh(QTreeWidgetItem* item = nullptr);
    // Runs a context command on item; 1 when done.
    int RunCommand(QTreeWidgetItem* item, int command);
    QTreeWidgetItem* DesktopItem() const { return desktop_; }
    // The item of a listed path, or null.
    QTreeWidgetItem* ItemOfPath(const QString& path) const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QTreeWidgetItem* NewItem(QTreeWidgetItem* parent, const QString& path, const QString& name);
    void InsertChildren(QTreeWidgetItem* item);
    void OnExpanded(QTreeWidgetItem* item);
    void OnChanged(QTreeWidgetItem* item, int column);
    void OnDoubleClicked(QTreeWidgetItem* item);
    void SetItemPath(QTreeWidgetItem* item, const QString& path);

    Options options_;
    QStringList filter_;
    CShellNamespace names_;
    QTreeWidgetItem* desktop_ = nullptr;
    QString root_;
    bool quiet_ = false;
    int suspended_ = 0;
};
