// The preference and information dialogs as a person meets them in the
// running program: File > Preferences > General and Measurements, Get Info
// (Ctrl+I) of a picture window, and the monitor and printer set-ups
// (commands of the application without a menu item). Each dialog is driven
// through its controls; what it stores is read back from the session, the
// program's settings and the profile file; Cancel leaves the profile file's
// bytes as they were.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/dialogs/color_setup_dlgs.h"
#include "app/dialogs/doc_info_dlg.h"
#include "app/dialogs/general_prefs_dlg.h"
#include "app/dialogs/measurements_dlg.h"
#include "app/document/picture_doc.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "app/lenses/op_list_dlg.h"
#include "app/lenses/op_tree_ctrl.h"
#include "engine/model/layers/overlay_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/change_codes.h"
#include "engine/model/session/grid_layer.h"
#include "engine/model/session/session.h"
#include "platform/ui/command_routing.h"
#include "support/file_test.h"
#include "support/golden_image.h"
#include "support/picture_pixels.h"
#include "support/ui/program_test.h"

namespace {

const QString PREFS_FILE = QStringLiteral("&File");
const QString PREFS_POPUP = QStringLiteral("Pre&ferences");
const QString PREFS_GENERAL = QStringLiteral("&General...");
const QString PREFS_MEASUREMENTS = QStringLiteral("&Measurements...");
// The trailing slash lets a module's file name be appended directly, as the copy loop of the first
// test does.
const std::string PREFS_FIXTURES = std::string(GLIMMORA_PLUG_IN_FIXTURES) + "/";

// The helpers all work on the one running program. A test calls startProgram first, since
// theSession and frame() are what the look-ups below start from; the two tests that need a
// prepared profile write it before that call. A picture is then opened if the test needs one,
// dialogs are run through runDialog, and the results are read from theSession,
// application()->settings() and the profile file.
class PreferencesWalkTest : public uitest::WholeProgramTest {
protected:
    // The path lies under the test's own XDG_CONFIG_HOME folder, so the tests can write, remove
    // and compare this file freely.
    std::string profileFile() const { return home_.folderOf("XDG_CONFIG_HOME") + "/Tallowin/ZEPHYRA!.conf"; }
    // A profile that does not exist reads as an empty string. A before and after comparison
    // therefore also holds when neither moment has a file, and fails when a cancelled dialog
    // creates one with content.
    std::string profileBytes() const { return fileExists(profileFile()) ? readFileBytes(profileFile()) : std::string(); }
    // The profile file holds the line.
    ::testing::AssertionResult profileHas(const std::string& line) const {
        // The newline put in front lets the first line of the file match like the others.
        // Searching for the text between two newlines demands a whole line: "Unit=1" is not found
        // in "Unit=10" or in "GridUnit=1". The section a line stands in is not looked at.
        const std::string bytes = "\n" + profileBytes();
        if (bytes.find("\n" + line + "\n") != std::string::npos) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no line \"" << line << "\" in:\n" << bytes;
    }
    // A picture of w x h pixels written as PNG (no resolution stored) and
    // opened through File Open.
    void openPictureOfSize(int w, int h) {
        // The name is built from the width alone, so a second picture of the same width in one
        // test would replace the first file.
        const std::string path = work_.path() + "picture_" + std::to_string(w) + ".png";
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
        // The bytes step by 7 and wrap at 251: index 35 gives 245 and index 36 gives 252 % 251 =
        // 1. As 7 and 251 share no factor, the pattern repeats only after 251 bytes, which makes
        // moved or changed pixels show up in a comparison.
        for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 7 % 251);
        ASSERT_TRUE(golden::writePng(path, rgb, w, h, 3));
        // The answer to the file dialog is set up before the menu item is chosen, because the
        // dialog is met while chooseMenu is still running. modalsAsExpected afterwards confirms
        // that it came.
        expectFileDialog(path, QStringLiteral("PNG"));
        ASSERT_TRUE(chooseMenu({PREFS_FILE, QStringLiteral("&Open...")}));
        ASSERT_TRUE(modalsAsExpected());
        ASSERT_NE(activePicture(), nullptr);
        // Taken right after opening, this is the reference the tests later compare with to show
        // that a dialog left the picture's pixels alone.
        pixels_ = picturePixels();
    }
    // Gives null when there is no frame, no active child window or a document of another class, so
    // callers can ask at any time, also after a window was closed.
    app::document::CVitrelDoc* activeDocument() const {
        app::frame::CChildFrame* child = frame() ? frame()->activeChildFrame() : nullptr;
        return child ? dynamic_cast<app::document::CVitrelDoc*>(child->document()) : nullptr;
    }
    // The pointer is read from the document on each call and not kept by the fixture. After a
    // close and reopen the tests call this again, as the earlier picture belonged to the closed
    // document.
    PICTURE* activePicture() const {
        app::document::CVitrelDoc* document = activeDocument();
        return document ? document->m_pPicture : nullptr;
    }
    // Reads the picture's current store as RGBA bytes. Without a picture or a store the result is
    // an empty vector; openPictureOfSize checks for a picture before it takes its reference copy.
    // The width and height are asked for because pixelsOf reports them, and are not used.
    std::vector<std::uint8_t> picturePixels() const {
        PICTURE* picture = activePicture();
        PIX_STORE* store = picture ? picture->viewCurrentStore() : nullptr;
        std::int32_t w = 0, h = 0;
        return store ? pixelsOf(store, RGBA8, &w, &h) : std::vector<std::uint8_t>();
    }
    BRED* currentBred() const {
        BRED* bred = nullptr;
        if (theSession) theSession->viewCurrentBred(&bred);
        return bred;
    }
    // The engine hands its objects back through a pointer argument, so each local starts as null
    // and stays null if there is nothing to ask.
    GRID_LAYER* currentGrid() const {
        BRED* bred = currentBred();
        GRID_LAYER* grid = nullptr;
        if (bred) bred->viewGridLayer(&grid);
        return grid;
    }
    // A missing grid layer also reads as not shown. A test that relies on a false result therefore
    // checks first that currentGrid() is not null, which leaves hidden as the one meaning.
    bool gridShown() const {
        GRID_LAYER* grid = currentGrid();
        Boolean shown = FALSE;
        if (grid) grid->isShown(&shown);
        return shown != FALSE;
    }
    // A dialog of kind T from an act (a menu command, a key, a command id),
    // handed to answer, which ends it or leaves it to be cancelled.
    template <class T>
    void runDialog(const std::string& what, const std::function<void()>& open, const std::function<void(T*)>& answer) {
        // The handler is registered first and runs while open() is still inside the modal dialog.
        // A dialog of another class fails the cast, and its class name goes into the message.
        expectModal(what, [answer, what](QWidget* modal) {
            auto* dialog = dynamic_cast<T*>(modal);
            ASSERT_NE(dialog, nullptr) << what << ": " << modal->metaObject()->className();
            answer(dialog);
            // A fatal assertion leaves just the function it stands in, so a failed answer still
            // comes back here. Cancelling a dialog that is still visible ends its modal loop and
            // lets open() return. The tests use this on purpose too: an answer that presses no
            // closing button is the Cancel case.
            if (dialog->isVisible()) dialog->command(platform::ui::ID_CANCEL);
        });
        open();
        ASSERT_TRUE(modalsAsExpected()) << what;
    }
    void fromMenu(const QString& item) { ASSERT_TRUE(chooseMenu({PREFS_FILE, PREFS_POPUP, item})); }
    // Runs the command by its number, which is how a dialog without a menu item is reached.
    void fromApplication(int id) { ASSERT_TRUE(application()->runCommand(id)); }
    // The text goes in as key presses, so the edit's own filtering and the dialog's reactions to
    // typing take part, which setting the text directly could bypass. Selecting everything first
    // makes the typed text replace the old value instead of extending it.
    static void typeInto(platform::ui::Dialog* dialog, int id, const QString& text) {
        auto* edit = dialog->controlAs<QLineEdit>(id);
        ASSERT_NE(edit, nullptr) << id;
        // The numeric edits drop Ctrl with a letter: the text is selected
        // as a double click or a drag would, and typed over.
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // A real mouse click in the middle of the control. On a check box it flips the state, so the
    // result depends on what the box showed before.
    static void click(platform::ui::Dialog* dialog, int id) {
        QWidget* button = dialog->control(id);
        ASSERT_NE(button, nullptr) << id;
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    }
    // Moves the combo with the arrow keys, one item per press, so the dialog also reacts to the
    // items passed on the way: going from 0 to 4 passes 1, 2 and 3. The index must be that of an
    // existing item, because the loops end only when the combo arrives there.
    static void chooseItem(platform::ui::Dialog* dialog, int id, int index) {
        auto* combo = dialog->controlAs<QComboBox>(id);
        ASSERT_NE(combo, nullptr) << id;
        combo->setFocus();
        while (combo->currentIndex() < index) QTest::keyClick(combo, Qt::Key_Down);
        while (combo->currentIndex() > index) QTest::keyClick(combo, Qt::Key_Up);
    }
    static QString labelText(platform::ui::Dialog* dialog, int id) {
        auto* label = dialog->controlAs<QLabel>(id);
        return label ? label->text() : QStringLiteral("<none>");
    }
    static QString editText(platform::ui::Dialog* dialog, int id) {
        auto* edit = dialog->controlAs<QLineEdit>(id);
        return edit ? edit->text() : QStringLiteral("<none>");
    }
    // A missing button counts as unchecked. The tests use this helper in EXPECT_TRUE, where a
    // missing control then fails as well.
    static bool isChecked(platform::ui::Dialog* dialog, int id) {
        auto* button = dialog->controlAs<QAbstractButton>(id);
        return button && button->isChecked();
    }
    // The items of Effects > Plug-ins with their commands, as the menu shows
    // them after it opened.
    std::vector<std::pair<std::string, int>> plugInItems() {
        // Opens the Effects menu with a click and lets the events settle before reading, so the
        // entries are those of an opened menu. The Plug-ins submenu is read without being opened
        // itself. If either menu is not found the list stays empty, and the menus are closed in
        // both cases.
        std::vector<std::pair<std::string, int>> items;
        QMenuBar* bar = frame()->menuBar();
        for (QAction* top : bar->actions()) {
            if (top->text() != QStringLiteral("Effec&ts") || !top->menu()) continue;
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(top).center());
            settle();
            for (QAction* item : top->menu()->actions()) {
                if (item->text() != QStringLiteral("Plug-&ins") || !item->menu()) continue;
                for (QAction* plug : item->menu()->actions())
                    items.emplace_back(plug->text().toStdString(), platform::ui::CommandRouter::commandIdOf(plug));
            }
        }
        closeMenus(bar);
        return items;
    }
    // The unit, resolution and ruler codes broadcast since the mark (the
    // window's own picture notices left out).
    std::vector<CHANGE_CODE> broadcastSince(std::size_t mark) const {
        // The mark is the length of broadcast_changes noted earlier, so reading starts at the
        // first code added after it: with a mark of 5 and 8 codes now, entries 5 to 7 are looked
        // at. The order of sending is kept, and the tests compare it.
        std::vector<CHANGE_CODE> codes;
        const std::vector<CHANGE_CODE>& all = theSession->broadcast_changes;
        for (std::size_t i = mark; i < all.size(); ++i) {
            const CHANGE_CODE c = all[i];
            if (c == CHANGE_UNIT || c == CHANGE_RESOLUTION || c == CHANGE_RULERS || c == CHANGE_RULER_CHOICE)
                codes.push_back(c);
        }
        return codes;
    }

    TempFolder work_;
    std::vector<std::uint8_t> pixels_;
};

// ----- General Preferences

TEST_F(PreferencesWalkTest, GeneralPreferencesWithoutAPictureStoreEveryValue) {
    ASSERT_TRUE(startProgram());
    ASSERT_NE(theSession, nullptr);
    // A folder Plug holding the test plug-ins, chosen with the folder
    // chooser.
    const std::string plug = work_.path() + "filters/Plug";
    std::filesystem::create_directories(plug);
    // Three modules are copied, yet four menu items are expected at the end: a module can bring
    // more than one filter.
    for (const char* module : {"two_filters.so", "probe.so", "invert.so"})
        std::filesystem::copy_file(PREFS_FIXTURES + module, plug + "/" + module);
    // Taken after the start, so that anything the program writes while starting is already part of
    // it.
    const std::string before = profileBytes();

    // Cancel changes nothing, whatever was set in the dialog.
    runDialog<CGeneralPrefsDlg>("General Preferences cancelled", [this] { fromMenu(PREFS_GENERAL); },
                                [](CGeneralPrefsDlg* dialog) {
                                    // Two values are changed and no button is pressed, so
                                    // runDialog cancels the dialog with the changes still in it.
                                    typeInto(dialog, CGeneralPrefsDlg::ID_OVERLAY, QStringLiteral("12"));
                                    click(dialog, CGeneralPrefsDlg::ID_SOUND);
                                });
    EXPECT_EQ(profileBytes(), before);
    EXPECT_EQ(theSession->mask_layer_percent, 60);

    runDialog<CGeneralPrefsDlg>(
        "General Preferences", [this] { fromMenu(PREFS_GENERAL); },
        [this, plug](CGeneralPrefsDlg* dialog) {
            // The fields open with the stored values; the 12 typed before the Cancel has not come
            // back.
            EXPECT_EQ(editText(dialog, CGeneralPrefsDlg::ID_OVERLAY), QStringLiteral("60"));
            EXPECT_EQ(editText(dialog, CGeneralPrefsDlg::ID_REVEAL), QStringLiteral("80"));
            EXPECT_TRUE(isChecked(dialog, CGeneralPrefsDlg::ID_ANTIALIAS));
            EXPECT_FALSE(dialog->control(CGeneralPrefsDlg::ID_NOTE)->isVisible());
            // The chooser opens inside the click on the folder button, while the preferences
            // dialog is itself still being answered. Its handler must therefore be in place before
            // that click, and the label can be checked as soon as the click returns.
            expectModal("the folder chooser", [plug](QWidget* modal) {
                auto* chooser = qobject_cast<QFileDialog*>(modal);
                ASSERT_NE(chooser, nullptr);
                EXPECT_EQ(chooser->windowTitle(), QStringLiteral("Select"));
                chooser->setDirectory(QString::fromStdString(plug));
                // "fileNameEdit" is the object name Qt gives the name field of its own file
                // dialog; a native system chooser would have no such child.
                auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                ASSERT_NE(name, nullptr);
                name->setText(QString::fromStdString(plug));
                QTest::keyClick(name, Qt::Key_Return);
                // Return may accept the folder or leave the chooser open. In the second case the
                // accepting button is pressed, under whichever of the two labels it carries.
                if (chooser->isVisible()) {
                    QAbstractButton* choose =
                        uitest::buttonLabelled(chooser, {QStringLiteral("Choose"), QStringLiteral("Open")});
                    ASSERT_NE(choose, nullptr);
                    QTest::mouseClick(choose, Qt::LeftButton);
                }
            });
            click(dialog, CGeneralPrefsDlg::ID_PLUG_IN_BUTTON);
            EXPECT_EQ(labelText(dialog, CGeneralPrefsDlg::ID_PLUG_IN_NAME), QStringLiteral("Plug"));
            // 30 and 45 differ from the old values and from each other, so a mix-up of the two
            // fields would be noticed. The single clicks below flip their boxes: Antialias was
            // checked and ends as 0, while Sound and BrushPrev end as 1.
            typeInto(dialog, CGeneralPrefsDlg::ID_OVERLAY, QStringLiteral("30"));
            typeInto(dialog, CGeneralPrefsDlg::ID_REVEAL, QStringLiteral("45"));
            click(dialog, CGeneralPrefsDlg::ID_ANTIALIAS);
            click(dialog, CGeneralPrefsDlg::ID_SOUND);
            click(dialog, CGeneralPrefsDlg::ID_BRUSH_PREVIEW);
            click(dialog, platform::ui::ID_OK);
            EXPECT_FALSE(dialog->isVisible());
        });
    // Stored without a picture window, and written.
    EXPECT_EQ(theSession->mask_layer_percent, 30);
    EXPECT_EQ(theSession->reveal_layer_percent, 45);
    EXPECT_EQ(theSession->isAntialiasOn(), FALSE);
    EXPECT_EQ(theSession->brush_preview, 1);
    // The chooser was given the folder without a closing slash; the stored path has one.
    EXPECT_EQ(theSession->plug_in_dir, plug + "/");
    EXPECT_EQ(application()->settings().sound, 1);
    for (const std::string& line : {std::string("MaskLayer=30"), std::string("RevealLayer=45"),
                                   std::string("Antialias=0"), std::string("BrushPrev=1"),
                                   "PlugInDir=" + plug + "/", std::string("Sound=1")})
        EXPECT_TRUE(profileHas(line));
    // The Plug-ins submenu rebuilt from the new folder, sorted by name.
    const std::vector<std::pair<std::string, int>> want = {
        {"Invert", 56001}, {"Probe", 56002}, {"Sepia Tone", 56004}, {"Wash", 56003}};
    // The command numbers do not follow the sorted order: Sepia Tone is 56004 and stands before
    // Wash with 56003. Comparing pairs checks both the order of the names and the command behind
    // each one.
    EXPECT_EQ(plugInItems(), want);
}

TEST_F(PreferencesWalkTest, GeneralPreferencesNamesAndRanges) {
    ASSERT_TRUE(startProgram());
    ASSERT_NE(theSession, nullptr);
    // Both folders are set on the session before the dialog opens, because the labels are checked
    // as it first shows them. The plug-in folder need not exist for its name to be shown.
    theSession->scratch_dir.clear();
    theSession->plug_in_dir = "/somewhere/Plug/";
    const std::string before = profileBytes();
    runDialog<CGeneralPrefsDlg>(
        "General Preferences with 150", [this] { fromMenu(PREFS_GENERAL); }, [this](CGeneralPrefsDlg* dialog) {
            EXPECT_EQ(labelText(dialog, CGeneralPrefsDlg::ID_PLUG_IN_NAME), QStringLiteral("Plug"));
            EXPECT_EQ(labelText(dialog, CGeneralPrefsDlg::ID_SCRATCH_NAME), QStringLiteral("Temporary Items"));
            // 150 typed is held at 100 quietly; OK (Enter in the field)
            // then finds the text out of range, shows the message, puts
            // 100 and stays open.
            typeInto(dialog, CGeneralPrefsDlg::ID_OVERLAY, QStringLiteral("150"));
            uitest::SeenModal seen;
            // The message box appears during the Return key press, so its answer is registered
            // before the key is sent.
            expectBox({QStringLiteral("OK")}, &seen);
            QTest::keyClick(dialog->control(CGeneralPrefsDlg::ID_OVERLAY), Qt::Key_Return);
            settle();
            EXPECT_NE(seen.allText().find("100"), std::string::npos) << seen.allText();
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(editText(dialog, CGeneralPrefsDlg::ID_OVERLAY), QStringLiteral("100"));
        });
    // The dialog was still open after the refused OK and was then cancelled by runDialog, so
    // neither the 150 nor the corrected 100 reaches the file.
    EXPECT_EQ(profileBytes(), before);
    EXPECT_EQ(CGeneralPrefsDlg::FolderName("/a/b/Plug/"), "Plug");
    EXPECT_EQ(CGeneralPrefsDlg::FolderName("/a/b/Plug"), "Plug");
    // An empty path gives an empty name. The "Temporary Items" seen above for an empty scratch
    // folder is therefore put in by the dialog and not by FolderName.
    EXPECT_EQ(CGeneralPrefsDlg::FolderName(""), "");
}

TEST_F(PreferencesWalkTest, GeneralPreferencesSetTheShownLayersOpacities) {
    ASSERT_TRUE(startProgram());
    ASSERT_NO_FATAL_FAILURE(openPictureOfSize(64, 48));
    BRED* bred = currentBred();
    ASSERT_NE(bred, nullptr);
    if (!bred->isRegionLayerActive()) ASSERT_TRUE(chooseMenu({QStringLiteral("&View"), QStringLiteral("Show &Masking")}));
    // Show Reveal Layer waits for a reveal source; the window's reveal
    // layer is shown directly.
    if (!bred->isRevealLayerActive()) bred->activateRevealLayer();
    // Both layers must be active here, since the test is about opacities being applied to layers
    // that are on show.
    ASSERT_TRUE(bred->isRegionLayerActive());
    ASSERT_TRUE(bred->isRevealLayerActive());
    runDialog<CGeneralPrefsDlg>("General Preferences 100 / 0", [this] { fromMenu(PREFS_GENERAL); },
                                [](CGeneralPrefsDlg* dialog) {
                                    typeInto(dialog, CGeneralPrefsDlg::ID_OVERLAY, QStringLiteral("100"));
                                    typeInto(dialog, CGeneralPrefsDlg::ID_REVEAL, QStringLiteral("0"));
                                    click(dialog, platform::ui::ID_OK);
                                });
    PICTURE* picture = activePicture();
    ASSERT_NE(picture, nullptr);
    // The percentage and the layer's opacity run in opposite directions: 100 typed for the overlay
    // gives the region layer 0.0, and 0 typed for the reveal layer gives 1.0.
    EXPECT_EQ(picture->viewRegionLayer()->viewOpacityFloat(), 0.0f);
    EXPECT_EQ(picture->viewRevealLayer()->viewOpacityFloat(), 1.0f);
    EXPECT_EQ(picturePixels(), pixels_);
}

// ----- Measurements

TEST_F(PreferencesWalkTest, MeasurementsShowTheGridAndStoreItsSize) {
    ASSERT_TRUE(startProgram());
    ASSERT_NO_FATAL_FAILURE(openPictureOfSize(64, 48));
    // Checked before gridShown(), so that its false means a hidden grid and not a missing one.
    ASSERT_NE(currentGrid(), nullptr);
    ASSERT_FALSE(gridShown());
    const std::string before = profileBytes();

    // Cancel: the grid shown while open, hidden again, nothing stored.
    runDialog<CMeasurementsDlg>("Measurements cancelled", [this] { fromMenu(PREFS_MEASUREMENTS); },
                                [this](CMeasurementsDlg* dialog) {
                                    EXPECT_TRUE(gridShown());
                                    EXPECT_EQ(dialog->controlAs<QGroupBox>(CMeasurementsDlg::ID_GROUP)->title(),
                                              QStringLiteral("Grid Size in Pixels:"));
                                    EXPECT_EQ(editText(dialog, CUnitsDlg::ID_WIDTH), QStringLiteral("64"));
                                    // A texture is picked before the dialog is cancelled; ruler_id
                                    // staying at 6150 below shows that the choice was dropped.
                                    click(dialog, 1095);
                                });
    EXPECT_FALSE(gridShown());
    EXPECT_EQ(profileBytes(), before);
    EXPECT_EQ(application()->settings().ruler_id, 6150);

    // 0.11 inch (7.92 pixels at 72) is refused; 0.5 inch gives 36 pixels.
    std::size_t mark = theSession->broadcast_changes.size();
    runDialog<CMeasurementsDlg>(
        "Measurements in inches", [this] { fromMenu(PREFS_MEASUREMENTS); }, [this](CMeasurementsDlg* dialog) {
            chooseItem(dialog, CUnitsDlg::ID_UNIT, 1);
            EXPECT_EQ(dialog->controlAs<QGroupBox>(CMeasurementsDlg::ID_GROUP)->title(),
                      QStringLiteral("Grid Size in Inches:"));
            typeInto(dialog, CUnitsDlg::ID_WIDTH, QStringLiteral("0.11"));
            expectBox({QStringLiteral("OK")}, nullptr);
            QTest::keyClick(dialog->control(CUnitsDlg::ID_WIDTH), Qt::Key_Return);
            settle();
            EXPECT_TRUE(dialog->isVisible()) << "0.11 inch is below 8 pixels";
            typeInto(dialog, CUnitsDlg::ID_WIDTH, QStringLiteral("0.5"));
            typeInto(dialog, CUnitsDlg::ID_HEIGHT, QStringLiteral("0.5"));
            click(dialog, platform::ui::ID_OK);
            EXPECT_FALSE(dialog->isVisible());
        });
    EXPECT_FALSE(gridShown());
    // The grid is kept in pixels whatever unit was used for typing, both in the session and in the
    // file; the unit is stored separately as its index in the combo.
    EXPECT_EQ(theSession->grid_width, 36.0f);
    EXPECT_EQ(theSession->grid_height, 36.0f);
    EXPECT_EQ(application()->settings().unit, 1);
    EXPECT_TRUE(profileHas("GridWidth=36"));
    EXPECT_TRUE(profileHas("Unit=1"));
    EXPECT_EQ(broadcastSince(mark), (std::vector<CHANGE_CODE>{CHANGE_UNIT, CHANGE_RULERS}));

    // Save Changes without a change: written, the grid resized, no 'RULc'.
    theSession->grid_width = 40.0f;  // what the file holds is rewritten
    // With the file gone, the line found afterwards must have been written by this OK. The unit is
    // still inches, where 40 pixels are about 0.5556 inch, and the value still comes back as
    // exactly 40.
    std::filesystem::remove(profileFile());
    mark = theSession->broadcast_changes.size();
    runDialog<CMeasurementsDlg>("Measurements unchanged", [this] { fromMenu(PREFS_MEASUREMENTS); },
                                [](CMeasurementsDlg* dialog) { click(dialog, platform::ui::ID_OK); });
    EXPECT_TRUE(profileHas("GridWidth=40"));
    EXPECT_TRUE(broadcastSince(mark).empty());

    // A texture: 1095 stores 6157, 1096 6156; 'PATc' then 'RULc'; the
    // Operation List shown takes the texture's colours.
    app::lenses::COpListDlg* op_list = frame()->opListDlg();
    // The list must be visible before the textures are chosen, as the test checks that an open
    // list changes its colours. The menu item is used only when the list is hidden.
    if (!op_list->isVisible()) ASSERT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("Ope&ration List")}));
    ASSERT_TRUE(op_list->isVisible());
    mark = theSession->broadcast_changes.size();
    struct TextureCase {
        int button, texture, bar;
        QColor frozen;
    };
    // The texture number does not simply follow the button number: 1095 gives 6157 and 1096 gives
    // 6156.
    for (const TextureCase& choice : {TextureCase{1095, 6157, 3, QColor(139, 190, 172)},
                                      TextureCase{1096, 6156, 2, QColor(247, 132, 136)}}) {
        const int button = choice.button, texture = choice.texture;
        runDialog<CMeasurementsDlg>("Measurements texture", [this] { fromMenu(PREFS_MEASUREMENTS); },
                                    [button](CMeasurementsDlg* dialog) {
                                        click(dialog, button);
                                        EXPECT_TRUE(isChecked(dialog, button));
                                        click(dialog, platform::ui::ID_OK);
                                    });
        EXPECT_EQ(application()->settings().ruler_id, texture);
        EXPECT_TRUE(profileHas("RulerID=" + std::to_string(texture)));
        EXPECT_EQ(op_list->tree()->schemeBar(), choice.bar) << texture;
        EXPECT_EQ(op_list->tree()->frozenColour(), choice.frozen) << texture;
    }
    // The mark was set before the loop, so the codes of both passes are here, two for each OK. The
    // unit was not touched, so CHANGE_UNIT is absent.
    EXPECT_EQ(broadcastSince(mark),
              (std::vector<CHANGE_CODE>{CHANGE_RULER_CHOICE, CHANGE_RULERS, CHANGE_RULER_CHOICE, CHANGE_RULERS}));
    EXPECT_EQ(picturePixels(), pixels_);
}

// The unit stored in the profile ("cm") is the one the dialog starts in: 1 cm
// at 72 pixels per inch is 28.35 pixels, kept as 28.
TEST_F(PreferencesWalkTest, MeasurementsWithoutAPictureStoreTheSettings) {
    const std::string folder = home_.folderOf("XDG_CONFIG_HOME") + "/Tallowin";
    // The profile has to be in place before startProgram, which is when the stored unit is picked
    // up; its folder does not exist yet in a fresh home.
    std::filesystem::create_directories(folder);
    writeFileBytes(folder + "/ZEPHYRA!.conf", "[Apps]\nUnit=2\n");
    ASSERT_TRUE(startProgram());
    EXPECT_EQ(CUnitsDlg::ProgramUnit(), 2);
    runDialog<CMeasurementsDlg>("Measurements without a picture", [this] { fromMenu(PREFS_MEASUREMENTS); },
                                [](CMeasurementsDlg* dialog) {
                                    // Without a picture there is no grid layer to show or resize,
                                    // and the dialog still has to store its values.
                                    EXPECT_EQ(dialog->gridLayer(), nullptr);
                                    EXPECT_EQ(dialog->controlAs<QComboBox>(CUnitsDlg::ID_UNIT)->currentText(),
                                              QStringLiteral("cm"));
                                    typeInto(dialog, CUnitsDlg::ID_WIDTH, QStringLiteral("1"));
                                    click(dialog, 1093);
                                    click(dialog, platform::ui::ID_OK);
                                });
    EXPECT_EQ(theSession->grid_width, 28.0f);
    EXPECT_EQ(application()->settings().ruler_id, 6154);
    EXPECT_TRUE(profileHas("GridWidth=28"));
    EXPECT_TRUE(profileHas("RulerID=6154"));
}

// ----- Document Information

TEST_F(PreferencesWalkTest, DocumentInformationShowsTheSizeAndChangesTheResolution) {
    ASSERT_TRUE(startProgram());
    ASSERT_NO_FATAL_FAILURE(openPictureOfSize(720, 360));
    float resolution = 0.0f;
    activePicture()->viewResolution(&resolution);
    // The PNG holds no resolution, so the picture falls back to 72, on which the inch values below
    // rest.
    ASSERT_EQ(resolution, 72.0f);
    const std::size_t mark = theSession->broadcast_changes.size();

    // Cancel after a new unit and resolution: nothing stored or sent.
    const std::string before = profileBytes();
    runDialog<CDocInfoDlg>("Get Info cancelled", [this] { pressKey(Qt::Key_I, Qt::ControlModifier); },
                           [](CDocInfoDlg* dialog) {
                               chooseItem(dialog, CDocInfoDlg::ID_UNIT, 2);
                               typeInto(dialog, CDocInfoDlg::ID_RESOLUTION, QStringLiteral("300"));
                           });
    activePicture()->viewResolution(&resolution);
    EXPECT_EQ(resolution, 72.0f);
    EXPECT_EQ(application()->settings().unit, 0);
    EXPECT_EQ(profileBytes(), before);

    // OK without a change broadcasts nothing.
    runDialog<CDocInfoDlg>("Get Info unchanged", [this] { pressKey(Qt::Key_I, Qt::ControlModifier); },
                           [](CDocInfoDlg* dialog) {
                               EXPECT_EQ(labelText(dialog, CDocInfoDlg::ID_WIDTH), QStringLiteral("720"));
                               EXPECT_EQ(labelText(dialog, CDocInfoDlg::ID_HEIGHT), QStringLiteral("360"));
                               EXPECT_EQ(editText(dialog, CDocInfoDlg::ID_RESOLUTION), QStringLiteral("72.00"));
                               // Pixels: a typed resolution leaves the display.
                               typeInto(dialog, CDocInfoDlg::ID_RESOLUTION, QStringLiteral("144"));
                               EXPECT_EQ(labelText(dialog, CDocInfoDlg::ID_WIDTH), QStringLiteral("720"));
                               typeInto(dialog, CDocInfoDlg::ID_RESOLUTION, QStringLiteral("72"));
                               // Points: neither the switch nor a resolution rewrites it.
                               chooseItem(dialog, CDocInfoDlg::ID_UNIT, 4);
                               EXPECT_EQ(labelText(dialog, CDocInfoDlg::ID_WIDTH), QStringLiteral("720"));
                               typeInto(dialog, CDocInfoDlg::ID_RESOLUTION, QStringLiteral("200"));
                               EXPECT_EQ(labelText(dialog, CDocInfoDlg::ID_WIDTH), QStringLiteral("720"));
                               // Unit and resolution are brought back to where they started before
                               // OK. What counts is the final state compared with the stored one,
                               // not the changes made on the way, so nothing is broadcast.
                               chooseItem(dialog, CDocInfoDlg::ID_UNIT, 0);
                               EXPECT_EQ(labelText(dialog, CDocInfoDlg::ID_WIDTH), QStringLiteral("720"));
                               typeInto(dialog, CDocInfoDlg::ID_RESOLUTION, QStringLiteral("72"));
                               click(dialog, platform::ui::ID_OK);
                           });
    // The mark dates from before the cancelled dialog, so this covers that run as well as the
    // unchanged OK.
    EXPECT_TRUE(broadcastSince(mark).empty());

    // Inches: 10.000 x 5.000 at 72, 5.000 x 2.500 at 144; OK sets 144.
    runDialog<CDocInfoDlg>("Get Info at 144", [this] { pressKey(Qt::Key_I, Qt::ControlModifier); },
                           [](CDocInfoDlg* dialog) {
                               chooseItem(dialog, CDocInfoDlg::ID_UNIT, 1);
                               EXPECT_EQ(labelText(dialog, CDocInfoDlg::ID_WIDTH), QStringLiteral("10.000"));
                               EXPECT_EQ(labelText(dialog, CDocInfoDlg::ID_HEIGHT), QStringLiteral("5.000"));
                               // The spin's upper half steps the resolution by one.
                               QWidget* spin = dialog->control(CDocInfoDlg::ID_RESOLUTION_SPIN);
                               ASSERT_NE(spin, nullptr);
                               QTest::mouseClick(spin, Qt::LeftButton, Qt::NoModifier, QPoint(spin->width() / 2, 1));
                               EXPECT_EQ(editText(dialog, CDocInfoDlg::ID_RESOLUTION), QStringLiteral("73.00"));
                               typeInto(dialog, CDocInfoDlg::ID_RESOLUTION, QStringLiteral("144"));
                               EXPECT_EQ(labelText(dialog, CDocInfoDlg::ID_WIDTH), QStringLiteral("5.000"));
                               EXPECT_EQ(labelText(dialog, CDocInfoDlg::ID_HEIGHT), QStringLiteral("2.500"));
                               click(dialog, platform::ui::ID_OK);
                           });
    activePicture()->viewResolution(&resolution);
    EXPECT_EQ(resolution, 144.0f);
    EXPECT_EQ(application()->settings().unit, 1);
    // The same mark still serves, because nothing had been added up to the previous check. The
    // resolution is announced before the unit.
    EXPECT_EQ(broadcastSince(mark), (std::vector<CHANGE_CODE>{CHANGE_RESOLUTION, CHANGE_UNIT}));
    // A new resolution changes the size in inches and leaves the pixels as they are: 720 pixels
    // are 10 inches at 72 and 5 inches at 144.
    EXPECT_EQ(picturePixels(), pixels_);

    // Saved in the program's own format and opened again: 144.
    const std::string stem = work_.path() + "resolution";
    expectFileDialog(stem, QStringLiteral("Meridel"));
    ASSERT_TRUE(chooseMenu({PREFS_FILE, QStringLiteral("Save &As...")}));
    ASSERT_TRUE(modalsAsExpected());
    ASSERT_TRUE(fileExists(stem + ".vtl"));
    activePicture()->viewResolution(&resolution);
    EXPECT_EQ(resolution, 144.0f) << "after the save";
    // The window is closed first, so that the resolution and pixels checked next come from the
    // file and not from the picture still in memory.
    ASSERT_TRUE(chooseMenu({PREFS_FILE, QStringLiteral("&Close")}));
    ASSERT_TRUE(modalsAsExpected());
    expectFileDialog(stem + ".vtl", QStringLiteral("All Images"));
    ASSERT_TRUE(chooseMenu({PREFS_FILE, QStringLiteral("&Open...")}));
    ASSERT_TRUE(modalsAsExpected());
    ASSERT_NE(activePicture(), nullptr);
    activePicture()->viewResolution(&resolution);
    EXPECT_EQ(resolution, 144.0f);
    EXPECT_EQ(picturePixels(), pixels_);
}

// ----- Monitor and printer set-up

TEST_F(PreferencesWalkTest, MonitorSetupStoresAtOnceAndOkUnchangedWritesNothing) {
    ASSERT_TRUE(startProgram());
    const std::string before = profileBytes();
    runDialog<CMonitorSetupDlg>("Monitor Setup unchanged", [this] { fromApplication(32920); },
                                [](CMonitorSetupDlg* dialog) {
                                    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Monitor Setup"));
                                    EXPECT_TRUE(isChecked(dialog, CMonitorSetupDlg::ID_PERCEPTUAL));
                                    click(dialog, platform::ui::ID_OK);
                                });
    EXPECT_EQ(profileBytes(), before);
    runDialog<CMonitorSetupDlg>("Monitor Setup cancelled", [this] { fromApplication(32920); },
                                [](CMonitorSetupDlg* dialog) {
                                    // Both a profile and an intent are changed and then cancelled
                                    // by runDialog; the file must keep its bytes.
                                    chooseItem(dialog, CMonitorSetupDlg::ID_PROFILE, 3);
                                    click(dialog, CMonitorSetupDlg::ID_ABSOLUTE);
                                });
    EXPECT_EQ(profileBytes(), before);
    runDialog<CMonitorSetupDlg>("Monitor Setup #3", [this] { fromApplication(32920); },
                                [](CMonitorSetupDlg* dialog) {
                                    chooseItem(dialog, CMonitorSetupDlg::ID_PROFILE, 2);
                                    click(dialog, CMonitorSetupDlg::ID_SATURATION);
                                    click(dialog, platform::ui::ID_OK);
                                });
    // The stored profile number counts from zero while the list's labels count from one, so 2
    // stands for "#3".
    EXPECT_EQ(application()->settings().rgb_profile, 2);
    EXPECT_EQ(application()->settings().rgb_intent, 1043);
    EXPECT_TRUE(profileHas("RGBProf=2"));
    EXPECT_TRUE(profileHas("RGBIntent=1043"));
}

TEST_F(PreferencesWalkTest, PrinterSetupOpensAStoredMinusOneOnPerceptual) {
    const std::string folder = home_.folderOf("XDG_CONFIG_HOME") + "/Tallowin";
    std::filesystem::create_directories(folder);
    writeFileBytes(folder + "/ZEPHYRA!.conf", "[Apps]\nCMYKProf=1\nCMYKintent=-1\n");
    ASSERT_TRUE(startProgram());
    // The -1 survives loading unchanged. This makes sure that the dialog itself has to deal with
    // it, by opening on Perceptual; the value is replaced only once OK stores a new choice.
    ASSERT_EQ(application()->settings().cmyk_intent, -1);
    runDialog<CPrinterSetupDlg>("Printer Setup", [this] { fromApplication(32921); }, [](CPrinterSetupDlg* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Printer Setup"));
        EXPECT_EQ(dialog->controlAs<QComboBox>(CPrinterSetupDlg::ID_PROFILE)->currentText(), QStringLiteral("#2"));
        EXPECT_TRUE(isChecked(dialog, CPrinterSetupDlg::ID_PERCEPTUAL));
        click(dialog, CPrinterSetupDlg::ID_RELATIVE);
        click(dialog, platform::ui::ID_OK);
    });
    EXPECT_EQ(application()->settings().cmyk_intent, 1047);
    EXPECT_TRUE(profileHas("CMYKintent=1047"));
    // Neither set-up is in a menu.
    for (QAction* top : frame()->menuBar()->actions()) {
        if (!top->menu()) continue;
        for (QAction* item : top->menu()->actions()) {
            // Entries are compared by the command behind them and not by their text, so a renamed
            // item would be noticed too.
            const int id = platform::ui::CommandRouter::commandIdOf(item);
            EXPECT_TRUE(id != 32920 && id != 32921) << item->text().toStdString();
        }
    }
}

}  // namespace
