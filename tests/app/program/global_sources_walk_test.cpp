// The Global Source Image List as the running program serves it: the editor
// shown from the movie maker's road (New in its start dialog), whose File menu holds "&Global Source
// Images..." (33850), on the walk picture with a lens that fetches from the
// source of number 3 (strip cell 2). The cell double-clicked, a wider PNG
// chosen in the file dialog and "&Done" pressed: the lens's source box is
// refitted to the new picture, 'FRCc' is broadcast, one Edit > Undo takes
// the change back, and the same change made through the source search
// directly gives the same pixels byte for byte. Cancel after an attach and
// a thumbnail dropped on the bin puts every slot's file and tag back.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/application/vitrel_app.h"
#include "app/dialogs/libraries/global_source_list_dlg.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/session/selection.h"
#include "engine/model/graphics/lens.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/ops/lens_transform_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/source_info_list.h"
#include "engine/model/picture/src_picture.h"
#include "engine/model/session/change_codes.h"
#include "engine/model/session/change_listeners.h"
#include "engine/model/session/session.h"
#include "engine/text/search_src_op.h"
#include "moviemaker/dialogs/splash_dlg.h"
#include "support/ui/drag_delivery.h"
#include "support/ui/effect_walk.h"

namespace {

using app::dialogs::libraries::CGlobalSourceListDlg;

class GswListener : public ChangeListener {
public:
    Boolean isListening() override { return TRUE; }
    void noteChange(CHANGE_CODE code) override { codes.push_back(code); }
    std::vector<CHANGE_CODE> codes;
};

// The box at offset (found or wanted) of the record of the source number
// (empty: none).
std::vector<float> gswBoxOf(SOURCE_INFO_LIST* list, std::int16_t number,
                            std::size_t offset = SOURCE_INFO_LIST::FOUND_BOX_OFFSET) {
    for (std::size_t i = 0; list && i < list->viewCount(); ++i) {
        const std::uint8_t* record = list->viewAt(i);
        if (SOURCE_INFO_LIST::viewInt16(record, SOURCE_INFO_LIST::SLOT_FOUND_OFFSET) != number) continue;
        float box[4];
        SOURCE_INFO_LIST::viewBox(record, offset, box);
        return {box[0], box[1], box[2], box[3]};
    }
    return {};
}

::testing::AssertionResult gswNear(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != 4 || b.size() != 4) return ::testing::AssertionFailure() << "no box";
    for (int i = 0; i < 4; ++i)
        if (std::fabs(a[i] - b[i]) > 0.01f)
            return ::testing::AssertionFailure() << a[0] << " " << a[1] << " " << a[2] << " " << a[3] << " against "
                                                 << b[0] << " " << b[1] << " " << b[2] << " " << b[3];
    return ::testing::AssertionSuccess();
}

// A PNG of w x h whose colours change along both axes.
void gswPng(const std::string& path, int w, int h, int seed) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb((x * 7 + seed) & 255, (y * 11 + seed * 3) & 255, 90));
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
}

class GlobalSourcesWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override {
        // The movie maker's road (New clicked in its start dialog): the
        // editor's frame carries the effects-gallery menu with the command.
        ::unsetenv("GLIMMORA_START_ANSWER");
        expectModal("the start dialog", [](QWidget* modal) {
            auto* dialog = dynamic_cast<CSplashDlg*>(modal);
            ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
            QWidget* chosen = dialog->control(CSplashDlg::ID_NEW);
            ASSERT_NE(chosen, nullptr);
            QTest::mouseClick(chosen, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        });
        ASSERT_NO_FATAL_FAILURE(startWalk("global_sources_picture.png"));
        settle();
        ASSERT_TRUE(modalsAsExpected());
        application()->ShowEditor(TRUE);
        settle();
        ASSERT_EQ(frame()->currentMenuId(), app::frame::MENU_FRAME);
        first_ = work_ / "first.png";
        second_ = work_ / "second.png";
        ASSERT_NO_FATAL_FAILURE(gswPng(first_, 40, 30, 1));
        ASSERT_NO_FATAL_FAILURE(gswPng(second_, 96, 24, 2));
        listening_ = theSession->viewChangeListener(CHANGE_LISTENER_ROLE::LOCATOR);
        theSession->setChangeListener(CHANGE_LISTENER_ROLE::LOCATOR, &listener_);
    }
    void TearDown() override {
        theSession->setChangeListener(CHANGE_LISTENER_ROLE::LOCATOR, listening_);
        uitest::EffectWalkTest::TearDown();
        ::setenv("GLIMMORA_START_ANSWER", "editor", 1);
    }
    // A copy of the walk picture opened in a window of its own (behind the
    // person's back: the gallery's menu has no File Open), made active.
    PICTURE* openCopy(const std::string& name) {
        const std::string copy = work_ / name;
        std::filesystem::copy_file(picture_, copy);
        application()->OpenPictureFile(copy, FALSE);
        settle();
        return activePicture();
    }
    // A lens over the box whose lens-transform op fetches from source 3.
    void addFetchingLens(const BBOX& box) {
        PICTURE* picture = activePicture();
        LENS* lens = nullptr;
        picture->addLens(REGION::create(RECTANGLE::create(LONG_POINT(box.left, box.top),
                                                         LONG_POINT(box.right, box.bottom)),
                                       "walk"),
                         &lens);
        ASSERT_FALSE(statusFailed()) << statusMessage();
        picture->softCommit();
        // The lens selected and the op performed on it, as a command does.
        picture->viewSelection()->addLens(lens, TRUE);
        ASSERT_FALSE(statusFailed()) << statusMessage();
        LENS_TRANSFORM_EFFECT_OP op;
        op.setSrcPicture(3);
        op.setOpacity(1.0f);
        theSession->performOnCurrentBred(&op);
        ASSERT_FALSE(statusFailed()) << statusMessage();
        picture->viewSelection()->clear(TRUE);
        theSession->refreshPicture(picture);
        picture->beginUndoLevel();
        ASSERT_FALSE(statusFailed()) << statusMessage();
        settle();
    }
    std::vector<float> sourceBox(PICTURE* picture = nullptr) {
        SEARCH_SRC_OP search;
        SOURCE_INFO_LIST* list = nullptr;
        search.getSrcInfoFromPicture(picture ? picture : activePicture(), nullptr, &list);
        std::unique_ptr<SOURCE_INFO_LIST> owned(list);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        return gswBoxOf(list, 3);
    }
    static QPoint cellCentre(CGlobalSourceListDlg& dialog, int index) {
        const int cell = dialog.strip().cellWidth();
        return QPoint(1 + (index - dialog.strip().firstVisible()) * cell + cell / 2, dialog.strip().cellHeight() / 2);
    }
    static void press(CGlobalSourceListDlg& dialog, int id) {
        auto* button = dialog.controlAs<QAbstractButton>(id);
        ASSERT_NE(button, nullptr) << id;
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    }
    // The lens's op's matrix M, row-major.
    static std::vector<float> matrixOf(PICTURE* picture) {
        LENS* lens = uitest::effectWalkLens(picture);
        std::vector<BRED_OP*> ops = lens ? listEntries<BRED_OP>(lens->viewOpList()) : std::vector<BRED_OP*>{};
        auto* op = ops.empty() ? nullptr : dynamic_cast<LENS_TRANSFORM_EFFECT_OP*>(ops.front());
        if (!op) return {};
        float m[3][3];
        op->viewMatrix(m);
        return std::vector<float>(&m[0][0], &m[0][0] + 9);
    }
    static std::string slotName(int index) {
        const char* name = theSession->viewSrcSlot(static_cast<std::int16_t>(index))->viewName();
        return name ? name : "";
    }

    std::string first_, second_;
    GswListener listener_;
    ChangeListener* listening_ = nullptr;
};

TEST_F(GlobalSourcesWalkTest, ANewPictureDoubleClickedIntoTheSlotRefitsTheLensAsTheSearchDoes) {
    SRC_PICTURE::setSlot(2, first_.c_str(), 0.0, 0.0, 0, 0, 0.0);
    // The twin, changed directly below; then the picture the dialog changes.
    PICTURE* twin = openCopy("twin.png");
    ASSERT_NE(twin, nullptr);
    ASSERT_NO_FATAL_FAILURE(addFetchingLens(BBOX(20, 15, 79, 54)));
    PICTURE* picture = openCopy("walked.png");
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(picture, twin);
    ASSERT_NO_FATAL_FAILURE(addFetchingLens(BBOX(20, 15, 79, 54)));
    const std::vector<float> before_box = sourceBox();
    ASSERT_EQ(before_box.size(), 4u);
    const std::vector<float> before_matrix = matrixOf(picture);
    const uitest::EffectWalkRgb before = uitest::effectWalkPixels(picture);
    listener_.codes.clear();

    expectModal("the Global Source Image List", [&](QWidget* modal) {
        auto* dialog = dynamic_cast<CGlobalSourceListDlg*>(modal);
        ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Global Source Image List"));
        ASSERT_EQ(dialog->strip().GetCount(), 10);
        EXPECT_EQ(dialog->strip().GetItem(2)->name, QStringLiteral("first"));
        expectFileDialog(second_);
        QTest::mouseDClick(dialog->strip().widget(), Qt::LeftButton, Qt::NoModifier, cellCentre(*dialog, 2));
        EXPECT_EQ(dialog->strip().GetItem(2)->name, QStringLiteral("second"));
        EXPECT_EQ(dialog->currentSlot(), 2);
        press(*dialog, platform::ui::ID_OK);
    });
    ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("&Global Source Images...")}));
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_EQ(slotName(2), second_);
    ASSERT_EQ(activePicture(), picture);

    // The box fitted to the 96 x 24 picture as the search fits it.
    SEARCH_SRC_OP search;
    SOURCE_INFO_LIST expected_list;
    expected_list.addAtEnd(before_box[0], before_box[1], before_box[2], before_box[3], 3);
    search.fitSrcBoxes(&expected_list, FALSE);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    const std::vector<float> after_box = sourceBox();
    EXPECT_TRUE(gswNear(after_box, gswBoxOf(&expected_list, 3, SOURCE_INFO_LIST::WANTED_BOX_OFFSET)));
    EXPECT_NE(after_box, before_box);
    const std::vector<float> after_matrix = matrixOf(picture);
    EXPECT_NE(after_matrix, before_matrix);
    EXPECT_NE(std::find(listener_.codes.begin(), listener_.codes.end(), CHANGE_FORCE_REFRESH), listener_.codes.end());
    const uitest::EffectWalkRgb after = uitest::effectWalkPixels(picture);

    // The same change through the source search on the twin, its window
    // made active: the same matrix, the same pixels.
    ASSERT_NE(frame()->mdiArea(), nullptr);
    for (app::frame::CChildFrame* child : pictureWindows()) {
        frame()->mdiArea()->setActiveSubWindow(child);
        settle();
        if (activePicture() == twin) break;
    }
    ASSERT_EQ(activePicture(), twin);
    const std::int16_t changes[10] = {-1, -1, 3, -1, -1, -1, -1, -1, -1, -1};
    SOURCE_INFO_LIST* users = nullptr;
    search.getSrcInfoFromPicture(twin, changes, &users);
    std::unique_ptr<SOURCE_INFO_LIST> owned(users);
    ASSERT_NE(users, nullptr);
    twin->beginUndoLevel();
    search.fitSrcBoxes(users, FALSE);
    Boolean applied = FALSE;
    search.applySrcInfoOnAllSnapshots(users, &applied);
    PERS_OBJECT* layers = nullptr;
    twin->viewCurrentOpLayerList(&layers);
    search.applySrcInfoOnOpLayerList(dynamic_cast<OP_LAYER_LIST*>(layers), twin->hasOverlayLayer(), users, TRUE);
    theSession->refreshPicture(twin);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    settle();
    EXPECT_EQ(matrixOf(twin), after_matrix);
    EXPECT_TRUE(uitest::effectWalkSame(uitest::effectWalkPixels(twin), after, "global-sources-direct"));

    // One undo level on the walked picture: Edit > Undo gives back the box,
    // the matrix and the pixels.
    for (app::frame::CChildFrame* child : pictureWindows()) {
        frame()->mdiArea()->setActiveSubWindow(child);
        settle();
        if (activePicture() == picture) break;
    }
    ASSERT_EQ(activePicture(), picture);
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Undo")}));
    settle();
    EXPECT_TRUE(gswNear(sourceBox(), before_box));
    EXPECT_EQ(matrixOf(picture), before_matrix);
    EXPECT_TRUE(uitest::effectWalkSame(uitest::effectWalkPixels(picture), before, "global-sources-undone"));
}

TEST_F(GlobalSourcesWalkTest, CancelAfterAnAttachAndADropPutsEverySlotBack) {
    SRC_PICTURE::setSlot(0, first_.c_str(), 0.0, 0.0, 0, 0, 0.0);
    SRC_PICTURE::setSlot(2, second_.c_str(), 0.0, 0.0, 0, 0, 0.0);
    SRC_PICTURE::setSlotTag(2, 0);
    ASSERT_NE(openCopy("cancelled.png"), nullptr);
    const std::string third = work_ / "third.png";
    ASSERT_NO_FATAL_FAILURE(gswPng(third, 20, 20, 3));
    expectModal("the Global Source Image List", [&](QWidget* modal) {
        auto* dialog = dynamic_cast<CGlobalSourceListDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        // Slot 0 holds a file: the first empty slot, 1, takes the new one.
        expectFileDialog(third);
        press(*dialog, CGlobalSourceListDlg::ID_ATTACH);
        EXPECT_EQ(slotName(1), third);
        EXPECT_EQ(dialog->strip().GetItem(1)->name, QStringLiteral("third"));
        {
            uitest::DragDelivery drag;
            drag.mouseDrag(dialog->strip().widget(), cellCentre(*dialog, 2), dialog->control(CGlobalSourceListDlg::ID_BIN));
            EXPECT_EQ(drag.drags, 1);
        }
        EXPECT_EQ(slotName(2), "");
        EXPECT_EQ(dialog->strip().GetItem(2)->name, QStringLiteral("Default 3"));
        press(*dialog, platform::ui::ID_CANCEL);
    });
    ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("&Global Source Images...")}));
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_EQ(slotName(0), first_);
    EXPECT_EQ(slotName(1), "");
    EXPECT_EQ(slotName(2), second_);
    EXPECT_EQ(SRC_PICTURE::viewSlotTag(2), 0);
    EXPECT_EQ(SRC_PICTURE::viewSlotTag(1), -1);
    EXPECT_EQ(std::find(listener_.codes.begin(), listener_.codes.end(), CHANGE_FORCE_REFRESH), listener_.codes.end())
        << "Cancel carries nothing into the picture";
}

}  // namespace
