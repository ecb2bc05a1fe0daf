// The folder tree over a temporary home: the "Desktop" root's folders, paths
// selected or refused, expand buttons, and renaming, deleting to the trash
// and refreshing as they change the tree and the disk.
#include "moviemaker/controls/shell_folder_tree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/ui/message_box.h"
#include "support/file_test.h"

namespace {

namespace fs = std::filesystem;

// HOME and the XDG folders inside a temporary folder for the test's life.
class TreeHome {
public:
    TreeHome() {
        home = fs::path(folder_.path()) / "home";
        for (const char* sub : {"Pictures", "Videos", "media/a/b", "media/empty", "media/files"})
            fs::create_directories(home / sub);
        std::ofstream(home / "media/files/clip.MPG") << "x";
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            const char* old = std::getenv(name);
            saved_.push_back({name, old ? old : "", old != nullptr});
        }
        ::setenv("HOME", home.c_str(), 1);
        fs::create_directories(home / ".config");
        fs::create_directories(home / ".local/share");
        ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    }
    ~TreeHome() {
        for (const auto& s : saved_) {
            if (s.had) ::setenv(s.name, s.value.c_str(), 1);
            else ::unsetenv(s.name);
        }
    }
    QString at(const char* sub) const { return QString::fromStdString((home / sub).string()); }
    fs::path home;

private:
    struct Saved {
        const char* name;
        std::string value;
        bool had;
    };
    TempFolder folder_;
    std::vector<Saved> saved_;
};

TEST(ShellFolderTreeTest, TheDesktopRootHoldsTheHomeItsFoldersAndTheComputer) {
    TreeHome home;
    CShellFolderTree tree;
    ASSERT_EQ(tree.Fill(), 1);
    QTreeWidgetItem* desktop = tree.DesktopItem();
    ASSERT_NE(desktop, nullptr);
    EXPECT_EQ(desktop->text(0), "Desktop");
    EXPECT_TRUE(desktop->isExpanded());
    EXPECT_TRUE(tree.PathOfItem(desktop).isEmpty());
    QStringList tops;
    for (int i = 0; i < desktop->childCount(); ++i) tops << tree.PathOfItem(desktop->child(i));
    EXPECT_EQ(tops, (QStringList{QString::fromStdString(home.home.string()), home.at("Pictures"), home.at("Videos"), "/"}))
        << tops.join(", ").toStdString();

    EXPECT_EQ(desktop->child(0)->text(0), "Home");
    EXPECT_EQ(desktop->child(1)->text(0), "Pictures");
    // "/" selected under the root.
    ASSERT_EQ(tree.SelectPath("/"), 1);
    EXPECT_EQ(tree.currentItem()->parent(), desktop);
    EXPECT_EQ(tree.currentItem()->text(0), "/");

    // A path below the home, walked from the home item (trailing '/' too).
    ASSERT_EQ(tree.SelectPath(home.at("media/a/b/"), false), 1);
    EXPECT_EQ(tree.PathOfItem(tree.currentItem()), home.at("media/a/b"));
    EXPECT_TRUE(tree.currentItem()->parent()->isExpanded());
    // One that does not exist: 0, the selection kept.
    EXPECT_EQ(tree.SelectPath(home.at("media/none")), 0);
    EXPECT_EQ(tree.PathOfItem(tree.currentItem()), home.at("media/a/b"));
    EXPECT_EQ(tree.SelectPath(""), 1);
    EXPECT_EQ(tree.PathOfItem(tree.currentItem()), home.at("media/a/b"));

    // Expand buttons only where a subfolder is; folders only: no files.
    QTreeWidgetItem* media = tree.ItemOfPath(home.at("media"));
    ASSERT_NE(media, nullptr);
    QTreeWidgetItem* a = tree.ItemOfPath(home.at("media/a"));
    QTreeWidgetItem* empty = tree.ItemOfPath(home.at("media/empty"));
    QTreeWidgetItem* files = tree.ItemOfPath(home.at("media/files"));
    ASSERT_TRUE(a && empty && files);
    EXPECT_EQ(a->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    EXPECT_EQ(empty->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
    EXPECT_EQ(files->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
    files->setExpanded(true);
    EXPECT_EQ(files->childCount(), 0);
}

TEST(ShellFolderTreeTest, TheExtensionFilterComparesTheTextAfterTheFirstDot) {
    const QStringList entries = CShellNamespace::ParseFilter("mpg|JPE||avi");
    EXPECT_EQ(entries, (QStringList{"mpg", "JPE", "avi"}));
    EXPECT_TRUE(CShellNamespace::PassesFilter("clip.MPG", entries));
    EXPECT_TRUE(CShellNamespace::PassesFilter("photo.jpe", entries));
    EXPECT_FALSE(CShellNamespace::PassesFilter("clip.old.avi", entries));  // "old.avi"
    EXPECT_FALSE(CShellNamespace::PassesFilter("README", entries));
    EXPECT_TRUE(CShellNamespace::Holds("/a/b/", "/a/b/c"));
    EXPECT_TRUE(CShellNamespace::Holds("/a/b", "/a/b/"));
    EXPECT_FALSE(CShellNamespace::Holds("/a/b", "/a/bc"));
}

TEST(ShellFolderTreeTest, RenameDeleteAndRefreshChangeTheTreeAndTheDisk) {
    TreeHome home;
    CShellFolderTree tree;
    tree.Fill();
    ASSERT_EQ(tree.SelectPath(home.at("media/a"), true), 1);
    QTreeWidgetItem* a = tree.currentItem();

    // Renaming to nothing keeps the name; a new name renames the folder.
    a->setText(0, "");
    EXPECT_EQ(a->text(0), "a");
    EXPECT_TRUE(fs::is_directory(home.home / "media/a"));
    a->setText(0, "empty");  // taken: refused
    EXPECT_EQ(a->text(0), "a");
    a->setText(0, "c");
    EXPECT_EQ(a->text(0), "c");
    EXPECT_FALSE(fs::exists(home.home / "media/a"));
    EXPECT_TRUE(fs::is_directory(home.home / "media/c/b"));
    EXPECT_EQ(tree.PathOfItem(a), home.at("media/c"));
    EXPECT_EQ(tree.SelectPath(home.at("media/c/b")), 1);

    // Delete asks first; No keeps the folder, Yes moves it to the trash.
    int asked = 0;
    int answer = platform::ui::MESSAGE_ANSWER_NO;
    platform::ui::setMessageBoxHook([&](const platform::ui::MessageBoxCall&) {
        ++asked;
        return answer;
    });
    QTreeWidgetItem* empty = tree.ItemOfPath(home.at("media/empty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(tree.RunCommand(empty, CShellFolderTree::CMD_DELETE), 0);
    EXPECT_TRUE(fs::is_directory(home.home / "media/empty"));
    answer = platform::ui::MESSAGE_ANSWER_YES;
    EXPECT_EQ(tree.RunCommand(empty, CShellFolderTree::CMD_DELETE), 1);
    platform::ui::setMessageBoxHook({});
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(fs::exists(home.home / "media/empty"));
    EXPECT_TRUE(fs::exists(home.home / ".local/share/Trash/files/empty"));
    EXPECT_EQ(tree.ItemOfPath(home.at("media/empty")), nullptr);

    // Refresh lists what changed on disk, keeping what was open and chosen.
    fs::create_directories(home.home / "media/new/inner");
    QTreeWidgetItem* media = tree.ItemOfPath(home.at("media"));
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(tree.ItemOfPath(home.at("media/new")), nullptr);
    EXPECT_EQ(tree.RunCommand(media, CShellFolderTree::CMD_REFRESH), 1);
    ASSERT_NE(tree.ItemOfPath(home.at("media/new")), nullptr);
    EXPECT_EQ(tree.PathOfItem(tree.currentItem()), home.at("media/c/b"));
    EXPECT_TRUE(tree.ItemOfPath(home.at("media/c"))->isExpanded());
    // The whole tree too.
    fs::remove_all(home.home / "media/new");
    tree.Refresh();
    EXPECT_EQ(tree.ItemOfPath(home.at("media/new")), nullptr);
    EXPECT_EQ(tree.PathOfItem(tree.currentItem()), home.at("media/c/b"));
    // The root item takes no command.
    EXPECT_EQ(tree.RunCommand(tree.DesktopItem(), CShellFolderTree::CMD_REFRESH), 0);
}

}  // namespace
