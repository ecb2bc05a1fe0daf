/*
 * Shows folders in a tree that is read from disk bit by bit: children are listed when Fill builds
 * the root, when an item is first expanded, or when SelectPath walks down to a path. Each item
 * from NewItem carries its path, a listed mark and a folder mark, and items are found by path.
 * quiet_ tells OnChanged that the code is changing an item, so that only an edit by the user
 * renames on disk. Refresh throws items away, lists again and walks back to the paths that were
 * open and selected.
 */
#include "moviemaker/controls/shell_folder_tree.h"

#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

#include "platform/ui/message_box.h"

namespace {

constexpr int PATH_ROLE = Qt::UserRole;
constexpr int LISTED_ROLE = Qt::UserRole + 1;
constexpr int FOLDER_ROLE = Qt::UserRole + 2;

QDir::Filters listing(bool any_entry) {
    QDir::Filters filters = QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    if (any_entry) filters |= QDir::Files;
    return filters;
}

}  // namespace

// --- CShellNamespace ---

QString CShellNamespace::Normalized(const QString& path) {
    if (path.isEmpty()) return path;
    // Paths are compared as plain strings, so both sides must have this form: /a/b/../c/ becomes
    // /a/c. Links are not resolved.
    QString cleaned = QDir::cleanPath(path);
    while (cleaned.size() > 1 && cleaned.endsWith('/')) cleaned.chop(1);
    return cleaned;
}

// True when path is folder itself or lies below it. The slash is added before comparing so that
// /data/ab is not taken to hold /data/abc; the root already ends in one and is handled apart.
bool CShellNamespace::Holds(const QString& folder, const QString& path) {
    const QString f = Normalized(folder);
    const QString p = Normalized(path);
    if (f.isEmpty() || p.isEmpty()) return false;
    if (f == p) return true;
    if (f == "/") return p.startsWith('/');
    return p.startsWith(f + '/');
}

QStringList CShellNamespace::TopFolders() {
    QStringList tops;
    const QString home = Normalized(QDir::homePath());
    tops << home;
    for (auto location : {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation,
                          QStandardPaths::PicturesLocation, QStandardPaths::MoviesLocation,
                          QStandardPaths::MusicLocation}) {
        const QString folder = Normalized(QStandardPaths::writableLocation(location));
        if (folder.isEmpty() || folder == home || tops.contains(folder) || !QFileInfo(folder).isDir()) continue;
        tops << folder;
    }
    tops << QStringLiteral("/");
    return tops;
}

QStringList CShellNamespace::ParseFilter(const QString& filter) {
    return filter.split('|', Qt::SkipEmptyParts);
}

bool CShellNamespace::PassesFilter(const QString& name, const QStringList& entries) {
    if (entries.isEmpty()) return true;
    // The extension starts at the first dot: archive.tar.gz has tar.gz, which matches the entry
    // tar.gz but not gz. A name without a dot passes only an empty filter.
    const int dot = name.indexOf('.');
    if (dot < 0) return false;
    const QString extension = name.mid(dot + 1);
    return std::any_of(entries.begin(), entries.end(),
                       [&](const QString& entry) { return extension.compare(entry, Qt::CaseInsensitive) == 0; });
}

bool CShellNamespace::HasSubfolder(const QString& path, bool any_entry) {
    QDir dir(path);
    return !dir.entryList(listing(any_entry)).isEmpty();
}

QIcon CShellNamespace::Icon(const QString& path) const { return icons_.icon(QFileInfo(path)); }

// --- CShellFolderTree ---

CShellFolderTree::CShellFolderTree(QWidget* parent) : CShellFolderTree(Options{}, parent) {}

CShellFolderTree::CShellFolderTree(const Options& options, QWidget* parent)
    : QTreeWidget(parent), options_(options), filter_(CShellNamespace::ParseFilter(options.filter)) {
    setHeaderHidden(true);
    setColumnCount(1);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    QObject::connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { OnExpanded(item); });
    QObject::connect(this, &QTreeWidget::itemChanged, this,
                     [this](QTreeWidgetItem* item, int column) { OnChanged(item, column); });
    QObject::connect(this, &QTreeWidget::itemDoubleClicked, this,
                     [this](QTreeWidgetItem* item, int) { OnDoubleClicked(item); });
}

// Items are built inside the tree, so their setters emit itemChanged; callers must have quiet_
// set, or OnChanged would take the new text for a rename.
QTreeWidgetItem* CShellFolderTree::NewItem(QTreeWidgetItem* parent, const QString& path, const QString& name) {
    const QFileInfo info(path);
    const bool folder = info.isDir();
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, name);
    item->setData(0, PATH_ROLE, path);
    item->setData(0, LISTED_ROLE, false);
    item->setData(0, FOLDER_ROLE, folder);
    item->setIcon(0, names_.Icon(path));
    const bool children = folder && CShellNamespace::HasSubfolder(path, options_.nonFolders);
    item->setChildIndicatorPolicy(children ? QTreeWidgetItem::ShowIndicator
                                           : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    return item;
}

int CShellFolderTree::Fill(const QString& root) {
    // With signals blocked no itemExpanded reaches OnExpanded, so the children are inserted by
    // hand before setExpanded.
    const QSignalBlocker blocker(this);
    quiet_ = true;
    clear();
    desktop_ = nullptr;
    root_ = CShellNamespace::Normalized(root);
    if (options_.desktopRoot || root_.isEmpty()) {
        desktop_ = new QTreeWidgetItem(this);
        desktop_->setText(0, QStringLiteral("Desktop"));
        desktop_->setIcon(0, names_.Icon(QDir::homePath()));
        desktop_->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        // Marked as listed because it has no path: InsertChildren would otherwise read an empty
        // path, which QDir takes as the current directory.
        desktop_->setData(0, LISTED_ROLE, true);
        desktop_->setFlags(desktop_->flags() & ~Qt::ItemIsEditable);
        if (root_.isEmpty()) {
            for (const QString& top : CShellNamespace::TopFolders()) {
                // The home folder under one name whoever the user is.
                const QString name = top == "/"                                        ? QStringLiteral("/")
                                     : top == CShellNamespace::Normalized(QDir::homePath()) ? QStringLiteral("Home")
                                                                                         : QFileInfo(top).fileName();
                NewItem(desktop_, top, name);
            }
        } else {
            QTreeWidgetItem* item = NewItem(desktop_, root_, QFileInfo(root_).fileName());
            InsertChildren(item);
        }
        desktop_->setExpanded(true);
    } else {
        QTreeWidgetItem* item = NewItem(nullptr, root_, root_ == "/" ? root_ : QFileInfo(root_).fileName());
        InsertChildren(item);
        item->setExpanded(true);
    }
    quiet_ = false;
    return 1;
}

void CShellFolderTree::InsertChildren(QTreeWidgetItem* item) {
    // Without the mark, expanding an item again would add its children a second time.
    if (!item || item->data(0, LISTED_ROLE).toBool()) return;
    // The earlier value is put back rather than false, since Fill calls this while it is quiet
    // itself.
    const bool was_quiet = quiet_;
    quiet_ = true;
    item->setData(0, LISTED_ROLE, true);
    const QString path = PathOfItem(item);
    QDir dir(path);
    const QFileInfoList entries = dir.entryInfoList(listing(options_.nonFolders || !options_.foldersOnly),
                                                    QDir::Name | QDir::IgnoreCase | QDir::DirsFirst);
    for (const QFileInfo& entry : entries) {
        if (!entry.isDir() && !CShellNamespace::PassesFilter(entry.fileName(), filter_)) continue;
        NewItem(item, CShellNamespace::Normalized(entry.absoluteFilePath()), entry.fileName());
    }
    if (item->childCount() == 0) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
    quiet_ = was_quiet;
}

void CShellFolderTree::OnExpanded(QTreeWidgetItem* item) { InsertChildren(item); }

QString CShellFolderTree::PathOfItem(const QTreeWidgetItem* item) const {
    return item ? item->data(0, PATH_ROLE).toString() : QString();
}

// Searches only the items made so far, so a path in a folder not yet listed gives null; SelectPath
// lists on the way. When a path is shown twice, the first in tree order is returned.
QTreeWidgetItem* CShellFolderTree::ItemOfPath(const QString& path) const {
    const QString wanted = CShellNamespace::Normalized(path);
    QTreeWidgetItemIterator it(const_cast<CShellFolderTree*>(this));
    for (; *it; ++it)
        if (PathOfItem(*it) == wanted) return *it;
    return nullptr;
}

// Makes the item of path current, listing and opening folders on the way. An empty path gives 1
// and changes nothing; a path that does not exist or is not listed gives 0, and folders opened
// before the walk failed stay open.
int CShellFolderTree::SelectPath(const QString& path, bool expand) {
    if (path.isEmpty()) return 1;
    const QString wanted = CShellNamespace::Normalized(QDir::isAbsolutePath(path) ? path : QDir(path).absolutePath());
    if (!QFileInfo(wanted).exists()) return 0;
    // The deepest top item holding the path.
    QTreeWidgetItem* start = nullptr;
    const int tops = desktop_ ? desktop_->childCount() : topLevelItemCount();
    // Top items can nest: with Home and its Documents folder both shown, a file in Documents is
    // reached from Documents, the longer path.
    for (int i = 0; i < tops; ++i) {
        QTreeWidgetItem* top = desktop_ ? desktop_->child(i) : topLevelItem(i);
        if (CShellNamespace::Holds(PathOfItem(top), wanted) &&
            (!start || PathOfItem(top).size() > PathOfItem(start).size()))
            start = top;
    }
    if (!start) return 0;
    QTreeWidgetItem* at = start;
    while (PathOfItem(at) != wanted) {
        InsertChildren(at);
        const QString base = PathOfItem(at);
        // At /data with /data/a/b wanted, rest is a/b and next is /data/a; the following round
        // reaches /data/a/b. A base of / already ends in the slash, so only one character is cut
        // and none is added.
        const QString rest = base == "/" ? wanted.mid(1) : wanted.mid(base.size() + 1);
        const QString next = (base == "/" ? QString("/") : base + '/') + rest.section('/', 0, 0);
        QTreeWidgetItem* found = nullptr;
        for (int i = 0; i < at->childCount() && !found; ++i)
            if (PathOfItem(at->child(i)) == next) found = at->child(i);
        if (!found) return 0;
        at->setExpanded(true);
        at = found;
    }
    if (QTreeWidgetItem* parent = at->parent()) parent->setExpanded(true);
    setCurrentItem(at);
    if (expand) at->setExpanded(true);
    scrollToItem(at);
    return 1;
}

// The children hold full paths, which would still point into the old folder after a rename, so
// they are dropped and the item counts as unlisted.
void CShellFolderTree::SetItemPath(QTreeWidgetItem* item, const QString& path) {
    item->setData(0, PATH_ROLE, path);
    // Its children are listed again under the new name.
    const bool was_quiet = quiet_;
    quiet_ = true;
    qDeleteAll(item->takeChildren());
    item->setData(0, LISTED_ROLE, false);
    quiet_ = was_quiet;
    if (item->isExpanded()) {
        // itemExpanded comes only with a change of state, so an open item is closed and opened
        // again to make OnExpanded list it.
        item->setExpanded(false);
        item->setExpanded(true);
    }
}

void CShellFolderTree::OnChanged(QTreeWidgetItem* item, int column) {
    if (quiet_ || column != 0 || !item || item == desktop_) return;
    const QString old_path = PathOfItem(item);
    const QString old_name = QFileInfo(old_path).fileName();
    const QString name = item->text(0);
    if (name == old_name) return;
    // Either outcome below writes to the item and emits itemChanged again; quiet_ keeps that from
    // coming back as another rename.
    quiet_ = true;
    const QString new_path = QFileInfo(old_path).dir().filePath(name);
    // The rename stands last, so the disk is touched only after the name has passed the other
    // tests. A name with a slash would move the entry to another folder instead of renaming it.
    const bool valid = !name.isEmpty() && !name.contains('/') && name != "." && name != ".." &&
                       !QFileInfo::exists(new_path) && QDir().rename(old_path, new_path);
    if (valid)
        SetItemPath(item, CShellNamespace::Normalized(new_path));
    else
        item->setText(0, old_name);
    quiet_ = false;
}

void CShellFolderTree::Refresh(QTreeWidgetItem* item) {
    // The items are deleted below, so the selection and the open folders are kept as paths, not
    // pointers.
    const QString selected = PathOfItem(currentItem());
    setCurrentItem(nullptr);
    QStringList expanded;
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        QTreeWidgetItem* walked = *it;
        if (!walked->isExpanded() || walked == desktop_) continue;
        bool below = !item;
        // Climbs through the parents, so below becomes true for item itself and for what lies
        // under it; a null item takes in the whole tree.
        for (QTreeWidgetItem* up = walked; up && !below; up = up->parent()) below = up == item;
        if (below) expanded << PathOfItem(walked);
    }
    if (++suspended_ == 1) setUpdatesEnabled(false);
    if (!item) {
        Fill(root_);
    } else {
        const bool open = item->isExpanded();
        quiet_ = true;
        qDeleteAll(item->takeChildren());
        item->setData(0, LISTED_ROLE, false);
        quiet_ = false;
        if (open) {
            item->setExpanded(false);
            item->setExpanded(true);
        }
    }
    // The paths were gathered parents before children, so each walk starts from folders already
    // reopened, and a path gone from disk is passed over. SelectPath also moves the selection,
    // which is why the earlier one is restored last.
    for (const QString& path : expanded) SelectPath(path, true);
    if (!selected.isEmpty()) SelectPath(selected, false);
    if (--suspended_ == 0) setUpdatesEnabled(true);
}

int CShellFolderTree::RunCommand(QTreeWidgetItem* item, int command) {
    if (!item || item == desktop_) return 0;
    const QString path = PathOfItem(item);
    switch (command) {
    case CMD_RENAME:
        // 1 means here that the edit was asked for; the rename itself follows through OnChanged
        // when the user has finished editing.
        editItem(item, 0);
        return 1;
    case CMD_DELETE: {
        const QString text = QStringLiteral("Are you sure you want to move '%1' to the trash?")
                                 .arg(QFileInfo(path).fileName());
        if (platform::ui::messageBox(text, platform::ui::MessageButtons::YesNo) != platform::ui::MESSAGE_ANSWER_YES)
            return 0;
        if (!QFile::moveToTrash(path)) return 0;
        // Done only after the move has succeeded; deleting a QTreeWidgetItem also takes its
        // children out of the tree.
        delete item;
        return 1;
    }
    case CMD_REFRESH:
        Refresh(item);
        return 1;
    case CMD_OPEN:
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path)) ? 1 : 0;
    default:
        return 0;
    }
}

void CShellFolderTree::OnDoubleClicked(QTreeWidgetItem* item) {
    // Double-clicked folders are left to the tree, which opens or closes them by default.
    if (item && item != desktop_ && !item->data(0, FOLDER_ROLE).toBool()) RunCommand(item, CMD_OPEN);
}

void CShellFolderTree::contextMenuEvent(QContextMenuEvent* event) {
    if (!options_.contextMenu) return;
    QTreeWidgetItem* item = itemAt(event->pos());
    if (!item || item == desktop_) return;
    QMenu menu(this);
    const bool folder = item->data(0, FOLDER_ROLE).toBool();
    QAction* open = menu.addAction(QStringLiteral("&Open"));
    open->setData(CMD_OPEN);
    open->setEnabled(!folder);
    menu.addSeparator();
    // Top items, those directly under Desktop or without a parent, are starting points such as
    // Home or /, so rename and delete are disabled for them.
    const bool top = item->parent() == desktop_ || !item->parent();
    QAction* rename = menu.addAction(QStringLiteral("Rena&me"));
    rename->setData(CMD_RENAME);
    // A rename changes an entry in the parent folder, so it is the parent that must be writable,
    // not the item.
    rename->setEnabled(!top && QFileInfo(QFileInfo(PathOfItem(item)).path()).isWritable());
    QAction* remove = menu.addAction(QStringLiteral("&Delete"));
    remove->setData(CMD_DELETE);
    remove->setEnabled(!top);
    menu.addSeparator();
    QAction* refresh = menu.addAction(QStringLiteral("&Refresh"));
    refresh->setData(CMD_REFRESH);
    if (QAction* chosen = menu.exec(event->globalPos())) RunCommand(item, chosen->data().toInt());
}
