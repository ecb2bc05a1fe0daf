// Effects > Compute as a person meets it in the running program: the walk
// picture opened through File Open, "Compu&te..." chosen from the Effects
// menu; the dialog starts with the window's picture as all three sources and
// every mode can be confirmed; "Add" opens a new window whose picture is the
// saturating per-channel sum of the picture with itself (typed again here)
// and equals PICTURE::computeFrom of mode 0 made directly; cancelling
// Source3's file dialog in "Composite" disables OK until "Add" is chosen;
// sources of 640 x 480 and 800 x 400 make a 640 x 400 picture; a file that
// is no image shows "Invalid Name"; a computation that fails opens no
// window, leaves the sources as they were and no new picture file behind.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/dialogs/compute_dlg.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "support/ui/effect_walk.h"

namespace {

const QString CMP_COMPUTE = QStringLiteral("Compu&te...");

class ComputeWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startWalk("compute_picture.png"));
        ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    }
    void TearDown() override { CComputeDlg::setComputeStep({}); }

    // Effects > Compute: the dialog handed to act, which ends it (a
    // button clicked) or leaves it to be cancelled.
    void chooseCompute(const std::function<void(CComputeDlg*)>& act) {
        expectModal("the Compute dialog", [act](QWidget* modal) {
            auto* dialog = dynamic_cast<CComputeDlg*>(modal);
            ASSERT_NE(dialog, nullptr);
            act(dialog);
            if (dialog->isVisible()) dialog->command(platform::ui::ID_CANCEL);
        });
        ASSERT_TRUE(chooseMenu({uitest::effectsMenu(), CMP_COMPUTE}));
        ASSERT_TRUE(modalsAsExpected());
    }
    static void chooseMode(CComputeDlg* dialog, int mode) {
        auto* list = dialog->controlAs<QComboBox>(CComputeDlg::ID_MODE_LIST);
        ASSERT_NE(list, nullptr);
        list->setFocus();
        while (list->currentIndex() < mode) QTest::keyClick(list, Qt::Key_Down);
        while (list->currentIndex() > mode) QTest::keyClick(list, Qt::Key_Up);
        ASSERT_EQ(dialog->mode(), mode);
    }
    static bool okEnabled(CComputeDlg* dialog) { return dialog->control(platform::ui::ID_OK)->isEnabled(); }
    static void click(CComputeDlg* dialog, int id) {
        QWidget* button = dialog->control(id);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    }
    // The source button clicked with its file dialog answered by the path
    // (empty: cancelled).
    void chooseSource(CComputeDlg* dialog, int button, const std::string& path, const QString& type = {}) {
        if (path.empty()) {
            expectModal("Source file dialog cancelled", [](QWidget* modal) { uitest::dismissModal(modal); });
        } else {
            expectFileDialog(path, type);
        }
        click(dialog, button);
    }
    std::set<std::string> pictureFolderFiles() const {
        std::set<std::string> names;
        PICTURE_DIRECTORY* folder = nullptr;
        theSession->viewCurrentPicDir(&folder);
        if (!folder) return names;
        for (const auto& entry : std::filesystem::directory_iterator(folder->viewPath()->viewString()))
            names.insert(entry.path().filename().string());
        return names;
    }
    std::string savedPng(const std::string& name, int w, int h, QRgb colour) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colour);
        const std::string path = work_ / name;
        EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
        return path;
    }
};

// Opened on a window: the three names are the window's file, every mode's
// OK is enabled; "Add" opens a new window with the saturating sum, the same
// pixels as computeFrom of mode 0 made directly.
TEST_F(ComputeWalkTest, AddOfThePictureWithItselfOpensItsSaturatingSum) {
    PICTURE* source = activePicture();
    ASSERT_NE(source, nullptr);
    const std::size_t windows = pictureWindows().size();
    const std::int32_t opens = source->viewOpenCount();
    chooseCompute([&](CComputeDlg* dialog) {
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Compute");
        for (int which = 1; which <= 3; ++which) {
            EXPECT_EQ(dialog->source(which), source) << which;
            EXPECT_EQ(dialog->sourceName(which), picture_) << which;
            EXPECT_EQ(dialog->shownName(which), CComputeDlg::shortenedName(picture_)) << which;
        }
        for (int mode = CComputeDlg::MODES - 1; mode >= 0; --mode) {
            chooseMode(dialog, mode);
            EXPECT_TRUE(okEnabled(dialog)) << "mode " << mode;
        }
        ASSERT_EQ(dialog->mode(), 0);
        EXPECT_EQ(dialog->controlAs<QLabel>(CComputeDlg::ID_FORMULA)->text().toStdString(),
                  "(Source1 + Source2) * Scale");
        click(dialog, platform::ui::ID_OK);
    });
    ASSERT_EQ(pictureWindows().size(), windows + 1) << "a new window shows the result";
    PICTURE* made = activePicture();
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made, source);
    EXPECT_EQ(made, CComputeDlg::lastComputed());
    EXPECT_EQ(source->viewOpenCount(), opens) << "the source is closed as often as the dialog opened it";
    uitest::EffectWalkRgb sum = fixture_;
    for (auto& v : sum) v = static_cast<std::uint8_t>(std::min(2 * static_cast<unsigned>(v), 255u));
    EXPECT_TRUE(uitest::effectWalkSame(uitest::effectWalkPixels(made), sum, "compute-add"));

    // computeFrom of mode 0 made directly on a blank picture of the folder.
    PICTURE_DIRECTORY* folder = nullptr;
    theSession->viewCurrentPicDir(&folder);
    ASSERT_NE(folder, nullptr);
    PICTURE* direct = nullptr;
    RGB_COLOR black;
    folder->createPicture("compute_direct", uitest::EFFECT_WALK_WIDTH, uitest::EFFECT_WALK_HEIGHT, 72, &black,
                          &direct, RGBA8, TRUE);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    ASSERT_NE(direct, nullptr);
    source->open(FALSE, FALSE);
    PIX_STORE* store = source->viewDisplayStore();
    if (!store) source->viewWorkPixStore(&store);
    MODIFY_PARAMETERS record;
    record.first = 1.0f;
    direct->computeFrom(0, &record, &black, store, store, nullptr);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_TRUE(uitest::effectWalkSame(uitest::effectWalkPixels(made), uitest::effectWalkPixels(direct),
                                       "compute-direct"));
    source->close(FALSE);
    while (direct->viewOpenCount() > 0) direct->close(FALSE);
    EXPECT_FALSE(statusFailed());
}

// "Composite" with Source3's file dialog cancelled: "Source File 3" and OK
// disabled; "Add" needs no third source and enables OK; Blend at 40 passes
// 100.0.
TEST_F(ComputeWalkTest, ACancelledThirdSourceDisablesCompositeOnly) {
    chooseCompute([&](CComputeDlg* dialog) {
        chooseMode(dialog, 6);
        EXPECT_TRUE(okEnabled(dialog));
        chooseSource(dialog, CComputeDlg::ID_SOURCE3, "");
        EXPECT_EQ(dialog->source(3), nullptr);
        EXPECT_EQ(dialog->shownName(3), "Source File 3");
        EXPECT_FALSE(okEnabled(dialog));
        chooseMode(dialog, 0);
        EXPECT_TRUE(okEnabled(dialog));
        chooseMode(dialog, 5);
        auto* amount = dialog->controlAs<QLineEdit>(CComputeDlg::ID_AMOUNT_EDIT);
        ASSERT_NE(amount, nullptr);
        amount->setFocus();
        amount->selectAll();
        QTest::keyClicks(amount, "40");
        EXPECT_EQ(dialog->amount(), 40u);
        EXPECT_FLOAT_EQ(dialog->parameters().first, 100.0f);
    });
    EXPECT_TRUE(modalsAsExpected());
}

// Sources of 640 x 480 and 800 x 400 chosen through their file dialogs give
// a 640 x 400 picture; a text file is "Invalid Name".
TEST_F(ComputeWalkTest, ChosenSourcesMakeTheSmallestCommonSize) {
    const std::string wide = savedPng("wide.png", 640, 480, qRgb(10, 20, 30));
    const std::string low = savedPng("low.png", 800, 400, qRgb(40, 50, 60));
    const std::string text = work_ / "notes.png";
    std::ofstream(text) << "not a picture at all\n";
    const std::size_t windows = pictureWindows().size();
    uitest::SeenModal invalid, failure;
    chooseCompute([&](CComputeDlg* dialog) {
        // The reader's own message comes first, then "Invalid Name".
        expectFileDialog(text, QStringLiteral("All Files"));
        expectBox({QStringLiteral("OK")}, &failure);
        expectBox({QStringLiteral("OK")}, &invalid);
        click(dialog, CComputeDlg::ID_SOURCE2);
        EXPECT_EQ(dialog->source(2), nullptr);
        EXPECT_FALSE(okEnabled(dialog));
        chooseSource(dialog, CComputeDlg::ID_SOURCE1, wide, QStringLiteral("All Files"));
        chooseSource(dialog, CComputeDlg::ID_SOURCE2, low, QStringLiteral("All Files"));
        ASSERT_NE(dialog->source(1), nullptr);
        ASSERT_NE(dialog->source(2), nullptr);
        EXPECT_EQ(dialog->shownName(1), CComputeDlg::shortenedName(wide));
        ASSERT_TRUE(okEnabled(dialog));
        click(dialog, platform::ui::ID_OK);
    });
    EXPECT_NE(invalid.allText().find("Invalid Name"), std::string::npos) << invalid.allText();
    EXPECT_EQ(failure.allText().find("Invalid Name"), std::string::npos) << failure.allText();
    ASSERT_EQ(pictureWindows().size(), windows + 1);
    std::int32_t w = 0, h = 0;
    ASSERT_NE(activePicture(), nullptr);
    activePicture()->viewRefSize(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 400);
    // (10 + 40, 20 + 50, 30 + 60) everywhere.
    PIX_STORE* store = activePicture()->viewCurrentStore();
    ASSERT_NE(store, nullptr);
    std::int32_t sw = 0, sh = 0;
    const std::vector<std::uint8_t> argb = pixelsOf(store, RGBA8, &sw, &sh);
    ASSERT_GE(argb.size(), 4u);
    EXPECT_EQ(argb[1], 50);
    EXPECT_EQ(argb[2], 70);
    EXPECT_EQ(argb[3], 90);
}

// A failing computation: the error shown, no window, the source opened as
// often as before and no new file left in the picture folder.
TEST_F(ComputeWalkTest, AFailedComputationLeavesNothingBehind) {
    PICTURE* source = activePicture();
    const std::int32_t opens = source->viewOpenCount();
    const std::size_t windows = pictureWindows().size();
    const std::set<std::string> files = pictureFolderFiles();
    CComputeDlg::setComputeStep([](PICTURE*, std::int32_t, MODIFY_PARAMETERS*, COLOR*, PIX_STORE*, PIX_STORE*,
                                   PIX_STORE*) { reportError(-4242, "Injected failure", "compute test"); });
    uitest::SeenModal shown;
    chooseCompute([&](CComputeDlg* dialog) {
        expectBox({QStringLiteral("OK")}, &shown);
        click(dialog, platform::ui::ID_OK);
    });
    EXPECT_NE(shown.allText().find("Injected failure"), std::string::npos) << shown.allText();
    EXPECT_EQ(pictureWindows().size(), windows);
    EXPECT_EQ(CComputeDlg::lastComputed(), nullptr);
    EXPECT_EQ(source->viewOpenCount(), opens);
    EXPECT_EQ(pictureFolderFiles(), files) << "the new picture's file is removed";
    EXPECT_FALSE(statusFailed());
}

}  // namespace
