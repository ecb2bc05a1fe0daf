// The Windows dialog in the running program: two pictures opened through
// File Open and saved as native pictures, Window > Documents > Windows... chosen from the menu bar; the
// dialog lists both names sorted with the active one selected, "&Activate"
// on the other brings its window to the front, and "Cl&ose Window(s)" closes
// a picture window as its close box does.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QListWidget>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

#include "app/dialogs/windows_dlg.h"
#include "platform/ui/control_ids.h"
#include "support/ui/effect_walk.h"

namespace {

class WindowsWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startWalk("windows_b.png"));
        second_ = work_ / "windows_a.png";
        std::filesystem::copy_file(uitest::effectWalkFixture(), second_);
        // Each saved in the native format, so that it is listed by its name
        // (a foreign picture not saved yet is "?").
        ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
        ASSERT_NO_FATAL_FAILURE(saveNative(work_ / "windows_b"));
        first_ = activePicture();
        ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(second_, QStringLiteral("PNG")));
        ASSERT_NO_FATAL_FAILURE(saveNative(work_ / "windows_a"));
        ASSERT_EQ(pictureWindows().size(), 2u);
    }
    void saveNative(const std::string& stem) {
        expectFileDialog(stem, QStringLiteral("Meridel"));
        ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("Save &As...")}));
        ASSERT_TRUE(modalsAsExpected());
    }
    static void clickRow(QWidget* modal, int row) {
        auto* list = qobject_cast<QListWidget*>(platform::ui::findControl(modal, CWindowsDlg::ID_LIST));
        ASSERT_NE(list, nullptr);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(list->item(row)).center());
    }
    static std::vector<std::string> listed(QWidget* modal) {
        std::vector<std::string> out;
        auto* list = qobject_cast<QListWidget*>(platform::ui::findControl(modal, CWindowsDlg::ID_LIST));
        for (int row = 0; list && row < list->count(); ++row)
            out.push_back(list->item(row)->text().toStdString() + (list->item(row)->isSelected() ? " *" : ""));
        return out;
    }
    std::string nameOf(PICTURE* picture) {
        for (app::document::CVitrelDoc* document : pictureDocuments())
            if (document->m_pPicture == picture) return document->GetPictureName();
        return std::string();
    }
    std::string second_;
    PICTURE* first_ = nullptr;
};

}  // namespace

TEST_F(WindowsWalkTest, ActivateAndCloseFromTheWindowMenu) {
    PICTURE* first = first_;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(activePicture(), first);
    const std::string first_name = nameOf(first), second_name = nameOf(activePicture());
    ASSERT_EQ(first_name, "windows_b.vtl");
    ASSERT_EQ(second_name, "windows_a.vtl");
    const bool second_sorts_first = second_name < first_name;
    std::vector<std::string> seen;
    expectModal("the Windows dialog", [&](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle().toStdString(), "Windows");
        seen = listed(modal);
        ASSERT_NO_FATAL_FAILURE(clickRow(modal, second_sorts_first ? 1 : 0));
        QAbstractButton* activate = uitest::buttonLabelled(modal, {QStringLiteral("&Activate")});
        ASSERT_NE(activate, nullptr);
        QTest::mouseClick(activate, Qt::LeftButton);
    });
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("&Documents"), QStringLiteral("&Windows...")}));
    ASSERT_TRUE(modalsAsExpected());
    const std::vector<std::string> sorted =
        second_sorts_first ? std::vector<std::string>{second_name + " *", first_name}
                           : std::vector<std::string>{first_name, second_name + " *"};
    EXPECT_EQ(seen, sorted) << "sorted, the active window's name selected";
    EXPECT_EQ(activePicture(), first);

    // The active one closed from the dialog; a picture not changed closes
    // without a question.
    expectModal("the Windows dialog again", [&](QWidget* modal) {
        QAbstractButton* close = uitest::buttonLabelled(modal, {QStringLiteral("Cl&ose Window(s)")});
        ASSERT_NE(close, nullptr);
        QTest::mouseClick(close, Qt::LeftButton);
        uitest::WholeProgramTest::settle();
        seen = listed(modal);
        QAbstractButton* cancel = uitest::buttonLabelled(modal, {QStringLiteral("Cancel")});
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("&Documents"), QStringLiteral("&Windows...")}));
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_EQ(seen, (std::vector<std::string>{second_name + " *"}));
    EXPECT_EQ(pictureWindows().size(), 1u);
    EXPECT_EQ(activePicture() ? nameOf(activePicture()) : std::string(), second_name);
}
