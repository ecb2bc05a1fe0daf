// The Global Source Image List opened directly on the session's slots: the
// captions of file names, the ten cells with their placeholders, Attach
// Image with every slot full, a thumbnail dropped on the bin through the
// drag runner (the placeholder's pixels and caption, the selection), an
// empty slot dropped, the status line while pointing, Cancel putting back
// names and tags, OK without a picture and with a picture none of whose ops
// uses the changed slot, a change that refits a fetching lens equal to the
// same change made through the source search, and the keyframe road
// through a fake editor.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/libraries/global_source_list_dlg.h"
#include "app/shell/message_services.h"
#include "engine/model/ops/lens_transform_op.h"
#include "engine/model/picture/source_info_list.h"
#include "engine/model/picture/src_picture.h"
#include "engine/model/session/change_codes.h"
#include "engine/text/library_fixture.h"
#include "engine/text/search_src_op.h"
#include "support/ui/drag_delivery.h"
#include "support/ui/ui_test.h"

using app::dialogs::libraries::CGlobalSourceListDlg;
using app::dialogs::libraries::KeyframeRoad;

namespace {

class CodeListener : public ChangeListener {
public:
    Boolean isListening() override { return TRUE; }
    void noteChange(CHANGE_CODE code) override { codes.push_back(code); }
    std::vector<CHANGE_CODE> codes;
};

class FakeKeyframes : public KeyframeRoad {
public:
    bool InKeyframeMode() override { return true; }
    void SelectedRange(int* first, int* last) override {
        ++ranges_asked;
        *first = 2;
        *last = 4;
    }
    void ShowFrame(int frame) override { shown.push_back(frame); }
    int ranges_asked = 0;
    std::vector<int> shown;
};

class GlobalSourceListDlgTest : public LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        installShellStrings();
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
        session_->setChangeListener(CHANGE_LISTENER_ROLE::KEYFRAME_EDITOR, &listener_);
    }
    void TearDown() override {
        CGlobalSourceListDlg::SetKeyframeRoad(nullptr);
        session_->setChangeListener(CHANGE_LISTENER_ROLE::KEYFRAME_EDITOR, nullptr);
        SRC_PICTURE::clearAllSlots();
        for (std::int16_t i = 0; i < 10; ++i) SRC_PICTURE::setSlotTag(i, -1);
        LibraryFixture::TearDown();
    }
    // A picture file of w x h random opaque pixels (whatever its name says)
    // named into slot index.
    std::string name(int slot, const std::string& file, std::int32_t w = 16, std::int32_t h = 8) {
        const std::string path = folder_ / file;
        PICTURE* current = nullptr;
        session_->viewCurrentPicture(&current);
        {
            VL_PATH at(path.c_str());
            PICTURE made(&at, 0.0);
            StorePtr store = storeOf(w, h, RGBA8, opaquePixels(std::size_t(w) * std::size_t(h), 3));
            made._create(0, 0, RGBA8, 72.0f, nullptr, store.get(), nullptr);
            EXPECT_NO_FAILURE();
            made.close(FALSE);
        }
        session_->setCurrentPicture(current);
        SRC_PICTURE::setSlot(static_cast<std::int16_t>(slot), path.c_str(), 0.0, 0.0, 0, 0, 0.0);
        EXPECT_NO_FAILURE();
        return path;
    }
    static std::string slotName(int slot) {
        const char* n = theSession->viewSrcSlot(static_cast<std::int16_t>(slot))->viewName();
        return n ? n : "";
    }
    static std::string caption(CGlobalSourceListDlg& dialog, int index) {
        app::controls::CThumbnailBitmap* item = dialog.strip().GetItem(index);
        return item ? item->name.toStdString() : "(none)";
    }
    static int selected(CGlobalSourceListDlg& dialog) {
        int first = -1, last = -1;
        dialog.strip().GetSelectedRange(&first, &last);
        return first == last ? first : -2;
    }
    // The strip cell of index dragged onto the bin with the mouse.
    static void dragToBin(CGlobalSourceListDlg& dialog, int index) {
        uitest::DragDelivery drag;
        QWidget* strip = dialog.strip().widget();
        const int cell = dialog.strip().cellWidth();
        const QPoint start(1 + (index - dialog.strip().firstVisible()) * cell + cell / 2, dialog.strip().cellHeight() / 2);
        drag.mouseDrag(strip, start, dialog.control(CGlobalSourceListDlg::ID_BIN));
        EXPECT_EQ(drag.drags, 1);
    }
    std::string status(CGlobalSourceListDlg& dialog) {
        return dialog.controlAs<QLabel>(CGlobalSourceListDlg::ID_STATUS)->text().toStdString();
    }
    CodeListener listener_;
    std::vector<std::string> messages_;
};

TEST(GlobalSourceCaptionTest, TheNameBeforeItsFirstDotCutFromEightCharactersOn) {
    struct Case {
        const char* path;
        const char* caption;
    };
    for (const Case c : {Case{"/pictures/landscape.jpg", "landsc..."}, Case{"/pictures/sea.tif", "sea"},
                         Case{"/pictures/noext", ""}, Case{"/a.b/plain", ""}, Case{"seven77.png", "seven77"},
                         Case{"eight888.png", "eight8..."}, Case{"/x/tar.gz.bak", "tar"}, Case{".hidden", ""}}) {
        EXPECT_EQ(CGlobalSourceListDlg::CaptionOf(c.path), c.caption) << c.path;
    }
}

TEST_F(GlobalSourceListDlgTest, TheTenCellsShowThumbnailsAndPlaceholdersAndTheCurrentSlot) {
    name(0, "landscape.jpg");
    name(3, "sea.tif");
    CGlobalSourceListDlg dialog(3, nullptr);
    dialog.showModeless();
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Global Source Image List");
    ASSERT_EQ(dialog.strip().GetCount(), 10);
    EXPECT_EQ(caption(dialog, 0), "landsc...");
    EXPECT_EQ(caption(dialog, 3), "sea");
    for (int i : {1, 2, 4, 5, 6, 7, 8, 9}) EXPECT_EQ(caption(dialog, i), "Default " + std::to_string(i + 1));
    EXPECT_EQ(selected(dialog), 3);
    EXPECT_EQ(session_->viewProgressDepth(), 0);
    // The checks stay hidden; their states are the first six slots' tags.
    for (int k = 0; k < 6; ++k) EXPECT_FALSE(dialog.control(CGlobalSourceListDlg::ID_FIRST_CHECK + k)->isVisible());
    dialog.command(platform::ui::ID_CANCEL);
    EXPECT_NO_FAILURE();
}

TEST_F(GlobalSourceListDlgTest, AttachImageWithTenFullSlotsShows4033) {
    for (int i = 0; i < 10; ++i) name(i, "full" + std::to_string(i) + ".png");
    CGlobalSourceListDlg dialog(0, nullptr);
    dialog.showModeless();
    dialog.command(CGlobalSourceListDlg::ID_ATTACH);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("There are no default source image to be alterated"), std::string::npos);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(CGlobalSourceListDlg::CaptionOf(slotName(i)), "full" + std::to_string(i));
    dialog.command(platform::ui::ID_OK);
}

TEST_F(GlobalSourceListDlgTest, ASlotDroppedOnTheBinShowsItsPlaceholderAndAnEmptyOneChangesNothing) {
    name(0, "one.png");
    name(2, "three.png");
    CGlobalSourceListDlg dialog(0, nullptr);
    dialog.showModeless();
    ASSERT_EQ(caption(dialog, 2), "three");
    dragToBin(dialog, 2);
    EXPECT_NO_FAILURE();
    EXPECT_EQ(slotName(2), "");
    EXPECT_EQ(slotName(0), folder_ / "one.png");
    EXPECT_EQ(caption(dialog, 2), "Default 3");
    EXPECT_EQ(selected(dialog), 2);
    EXPECT_EQ(dialog.currentSlot(), 2);
    // The placeholder as painted for slot number 3 (red): white, the 4 x 4
    // squares whose row and column blocks agree in parity red. The cell
    // shows it shrunk: only white, red and their blends, red at the corner.
    const QImage shown = dialog.strip().GetItem(2)->image();
    const QRect placed = dialog.strip().GetItem(2)->placement();
    ASSERT_FALSE(shown.isNull());
    ASSERT_FALSE(placed.isEmpty());
    const QRgb corner = shown.pixel(placed.topLeft());
    EXPECT_GT(qRed(corner), 200);
    EXPECT_LT(qGreen(corner), 60);
    EXPECT_LT(qBlue(corner), 60);
    for (int y = placed.top(); y <= placed.bottom(); ++y)
        for (int x = placed.left(); x <= placed.right(); ++x) {
            const QRgb p = shown.pixel(x, y);
            ASSERT_EQ(qGreen(p), qBlue(p)) << x << "," << y;
            ASSERT_GE(qRed(p), qGreen(p));
            ASSERT_EQ(qRed(p), 255) << x << "," << y << ": white and red only";
        }
    // An empty slot's placeholder dropped: the slots stay, it is selected.
    dragToBin(dialog, 5);
    EXPECT_EQ(slotName(0), folder_ / "one.png");
    EXPECT_EQ(caption(dialog, 5), "Default 6");
    EXPECT_EQ(selected(dialog), 5);
    // A drag carried by another control: nothing.
    platform::ui::ControlDragPayload other{1246, 0, 0, 1, 0};
    dialog.OnBinDrop(other);
    EXPECT_EQ(slotName(0), folder_ / "one.png");
    dialog.command(platform::ui::ID_OK);
    EXPECT_EQ(slotName(2), "") << "OK keeps the removal";
}

TEST_F(GlobalSourceListDlgTest, PointingAtACellShowsItsFileAndSizeAndAnEmptyOneClearsTheLine) {
    const std::string sea = name(1, "sea.tif", 40, 30);
    CGlobalSourceListDlg dialog(0, nullptr);
    dialog.showModeless();
    dialog.OnHover(1);
    EXPECT_EQ(status(dialog), sea + " ( 40 * 30 )");
    EXPECT_EQ(dialog.hoverName(), sea);
    dialog.OnHover(0);
    EXPECT_EQ(status(dialog), "");
    EXPECT_EQ(dialog.hoverName(), "");
    dialog.OnHover(1);
    // A move over the dialog itself clears it; so does no cell.
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), QPointF(dialog.mapToGlobal(QPoint(2, 2))), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &move);
    EXPECT_EQ(status(dialog), "");
    dialog.OnHover(1);
    dialog.OnHover(-1);
    EXPECT_EQ(status(dialog), "");
    dialog.command(platform::ui::ID_CANCEL);
}

TEST_F(GlobalSourceListDlgTest, CancelPutsBackEveryNameAndTag) {
    const std::string one = name(0, "one.png");
    const std::string two = name(1, "two.png");
    SRC_PICTURE::setSlotTag(1, 0);
    CGlobalSourceListDlg dialog(0, nullptr);
    dialog.showModeless();
    dragToBin(dialog, 0);
    name(4, "new.png");
    SRC_PICTURE::setSlotTag(4, 1);
    auto* box = dialog.controlAs<QAbstractButton>(CGlobalSourceListDlg::ID_FIRST_CHECK + 1);
    box->setChecked(true);
    dialog.OnCheck(CGlobalSourceListDlg::ID_FIRST_CHECK + 1);
    EXPECT_EQ(SRC_PICTURE::viewSlotTag(1), 1);
    ASSERT_EQ(slotName(0), "");
    dialog.command(platform::ui::ID_CANCEL);
    EXPECT_NO_FAILURE();
    EXPECT_EQ(slotName(0), one);
    EXPECT_EQ(slotName(1), two);
    EXPECT_EQ(slotName(4), "");
    EXPECT_EQ(SRC_PICTURE::viewSlotTag(0), -1);
    EXPECT_EQ(SRC_PICTURE::viewSlotTag(1), 0);
    EXPECT_EQ(SRC_PICTURE::viewSlotTag(4), -1);
}

TEST_F(GlobalSourceListDlgTest, ChangesCountedForOkAndForCancel) {
    name(0, "same.png");
    name(1, "gone.png");
    SRC_PICTURE::setSlotTag(0, 0);
    SRC_PICTURE::setSlotTag(2, 1);
    CGlobalSourceListDlg dialog(0, nullptr);
    // Slot 0's name again in other case, its tag to 1; slot 1 cleared; slot
    // 2's tag from 1 to 0; slot 3 given a file.
    SRC_PICTURE::setSlot(0, (folder_ / "SAME.PNG").c_str(), 0.0, 0.0, 0, 0, 0.0);
    SRC_PICTURE::setSlotTag(0, 1);
    SRC_PICTURE::setSlot(1, nullptr, 0.0, 0.0, 0, 0, 0.0);
    SRC_PICTURE::setSlotTag(2, 0);
    name(3, "added.png");
    std::int16_t changes[10];
    EXPECT_TRUE(dialog.CollectChanges(changes, true));
    EXPECT_EQ(std::vector<std::int16_t>(changes, changes + 10),
              (std::vector<std::int16_t>{1, 2, -1, 4, -1, -1, -1, -1, -1, -1}));
    EXPECT_TRUE(dialog.CollectChanges(changes, false));
    EXPECT_EQ(std::vector<std::int16_t>(changes, changes + 10),
              (std::vector<std::int16_t>{1, 2, 3, 4, -1, -1, -1, -1, -1, -1}));
}

TEST_F(GlobalSourceListDlgTest, OkWithoutAPictureKeepsTheSlotsAndWithAnUnusedSlotOnlyBroadcasts) {
    addTransformLens(BBOX(10, 10, 30, 25), 3);
    ASSERT_NO_FAILURE();
    const std::vector<std::uint8_t> before = pixels(*picture_);
    {
        PICTURE* current = picture_.get();
        session_->setCurrentPicture(nullptr);
        CGlobalSourceListDlg dialog(0, nullptr);
        dialog.showModeless();
        name(5, "kept.png");
        dialog.command(platform::ui::ID_OK);
        EXPECT_EQ(slotName(5), folder_ / "kept.png");
        EXPECT_TRUE(listener_.codes.empty());
        session_->setCurrentPicture(current);
    }
    CGlobalSourceListDlg dialog(0, nullptr);
    dialog.showModeless();
    name(6, "unused.png", 50, 50);
    dialog.command(platform::ui::ID_OK);
    EXPECT_NO_FAILURE();
    EXPECT_EQ(listener_.codes, std::vector<CHANGE_CODE>{CHANGE_FORCE_REFRESH});
    EXPECT_TRUE(same(pixels(*picture_), before, "global_sources_unused"));
}

TEST_F(GlobalSourceListDlgTest, TheKeyframeRoadAsksTheRangeAndLeavesTheOpenListToTheEditor) {
    FakeKeyframes keyframes;
    CGlobalSourceListDlg::SetKeyframeRoad(&keyframes);
    LENS* lens = addTransformLens(BBOX(10, 10, 30, 25), 3);
    ASSERT_NE(lens, nullptr);
    snapshot("F1");
    auto* op = dynamic_cast<LENS_TRANSFORM_EFFECT_OP*>(firstOp(lens));
    ASSERT_NE(op, nullptr);
    float before[3][3];
    op->viewMatrix(before);
    CGlobalSourceListDlg dialog(0, nullptr);
    dialog.showModeless();
    name(2, "wide.png", 64, 16);
    dialog.command(platform::ui::ID_OK);
    EXPECT_NO_FAILURE();
    EXPECT_EQ(keyframes.ranges_asked, 1);
    // The picture stands on its open version: no frame to select again.
    EXPECT_TRUE(keyframes.shown.empty());
    // On the version F1: the first frame of the range is selected again.
    picture_->shiftToSnapshot("F1", FALSE);
    ASSERT_NO_FAILURE();
    CGlobalSourceListDlg again(0, nullptr);
    again.showModeless();
    name(2, "narrow.png", 16, 64);
    again.command(platform::ui::ID_OK);
    EXPECT_NO_FAILURE();
    EXPECT_EQ(keyframes.ranges_asked, 2);
    EXPECT_EQ(keyframes.shown, std::vector<int>{2});
}

}  // namespace
