// The view's display, zoom and position commands: the zoom ladder at both
// ends and between rungs, the zoom list's rows, the fit to the main window,
// CenterOn near the right edge (also past 32,767 display pixels), ShowBox
// outside the picture, Show Masking twice, the display modes by command and
// the current mode's entry disabled.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "app/document/picture_doc.h"
#include "app/view/view_command_states.h"
#include "app/view/view_display_commands.h"
#include "app/view/vitrel_view.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/session/selection.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/pixels/color/pix_types.h"
#include "platform/ui/command_routing.h"
#include "platform/ui/message_map.h"
#include "support/memory_pix_store.h"
#include "support/session_test.h"

using namespace app::view;

namespace {

// Level: (factor in, factor out); 0 is no step.
TEST(DisplayZoomLadder, StepsAtEndsOnRungsAndBetween) {
    struct CASE {
        std::int32_t level;
        std::int16_t in, out;
    };
    const CASE cases[] = {
        {15, 0, 8},  {-15, -8, 0}, {2, 4, 2},    {0, 2, -2},  {1, 4, 1},   {-1, 1, -4},
        {-3, -2, -8}, {7, 16, 4},  {-7, -4, -16}, {20, 0, 16}, {-20, -8, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(zoomStepFactor(c.level, true), c.in);
        EXPECT_EQ(zoomStepFactor(c.level, false), c.out);
    }
    // Factors, indexes and rows of the ladder.
    const std::int32_t ladder[] = {-15, -7, -3, -1, 0, 1, 3, 7, 15};
    const std::int16_t factors[] = {-16, -8, -4, -2, 1, 2, 4, 8, 16};
    for (int row = 0; row < 9; ++row) {
        EXPECT_EQ(zoomFactorOfLevel(ladder[row]), factors[row]);
        EXPECT_EQ(zoomIndexOfLevel(ladder[row]), row - 4);
        EXPECT_EQ(zoomRowOfLevel(ladder[row]), row);
        EXPECT_EQ(zoomLevelOfRow(row), ladder[row]);
    }
    // The zoom as the combo reads it, on and off the ladder.
    const struct {
        std::int32_t level;
        const char* text;
    } percents[] = {{-15, "6.25%"}, {-12, "7.69%"}, {-7, "12.5%"}, {-5, "16.67%"}, {-2, "33.33%"},
                    {-1, "50%"},    {0, "100%"},    {2, "300%"},   {15, "1600%"}};
    for (const auto& p : percents) EXPECT_EQ(zoomPercentText(p.level), p.text) << p.level;
    EXPECT_EQ(zoomIndexOfLevel(2), 8);
    EXPECT_EQ(zoomRowOfLevel(2), -1);
    EXPECT_EQ(zoomFactorOfLevel(2), 3);
    // Rows: 4 is out by 1 (actual size), beyond 8 in by 1, none out by 1.
    EXPECT_EQ(zoomListRowZoom(0), -16);
    EXPECT_EQ(zoomListRowZoom(4), -1);
    EXPECT_EQ(zoomListRowZoom(8), 16);
    EXPECT_EQ(zoomListRowZoom(9), 1);
    EXPECT_EQ(zoomListRowZoom(-1), -1);
}

// 400 x 300 at 100 % in 1000 x 700 gives 2 (600 fits, 1200 does not);
// 4000 x 3000 gives -8 (1500, 750, 375); a tiny picture is capped at 16
// with index 4; the view size follows the index of the height fit.
TEST(DisplayZoomFit, FitsTheMainWindow) {
    const QRect client(0, 0, 300, 200);
    ZoomFit fit = fitZoom(1, 0, 400, 300, client, 1000, 700);
    EXPECT_EQ(fit.factor, 2);
    EXPECT_EQ(fit.index, 1);
    EXPECT_EQ(fit.width, 800);
    EXPECT_EQ(fit.height, 600);
    fit = fitZoom(1, 0, 4000, 3000, client, 1000, 700);
    EXPECT_EQ(fit.factor, -8);
    EXPECT_EQ(fit.index, -3);
    EXPECT_EQ(fit.height, 375);
    fit = fitZoom(1, 0, 10, 10, client, 1000, 700);
    EXPECT_EQ(fit.factor, 16);
    EXPECT_EQ(fit.index, 4);
    // From a reduced view: 4000 x 3000 at -4 (1000 x 750) halves once.
    fit = fitZoom(-4, -2, 4000, 3000, client, 1000, 700);
    EXPECT_EQ(fit.factor, -8);
}

// Near the right edge the origin stops where the window stays filled; a
// picture narrower than the window is centred; past 32,767 display pixels
// the same holds (the zoomed size does not wrap).
TEST(DisplayCenterOn, StopsAtTheEdgesInFullWidth) {
    EXPECT_EQ(centerOnOrigin(1990, 500, 2000, 1000, 400, 300), QPoint(1600, 350));
    EXPECT_EQ(centerOnOrigin(10, 10, 2000, 1000, 400, 300), QPoint(0, 0));
    EXPECT_EQ(centerOnOrigin(100, 100, 200, 1000, 400, 300), QPoint(-100, 0));
    EXPECT_EQ(centerOnOrigin(39990, 100, 40000, 1000, 400, 300), QPoint(39600, 0));
    EXPECT_EQ(centerOnOrigin(20000, 100, 40000, 1000, 400, 300), QPoint(19800, 0));
    QPoint origin;
    EXPECT_FALSE(showBoxOrigin(100, 3000, 3100, 200, 2000, 1000, 400, 300, &origin));
    ASSERT_TRUE(showBoxOrigin(100, 1900, 1990, 200, 2000, 1000, 400, 300, &origin));
    EXPECT_EQ(origin, QPoint(1600, 0));
    ASSERT_TRUE(showBoxOrigin(0, 0, 10, 10, 200, 100, 400, 300, &origin));
    EXPECT_EQ(origin, QPoint(-100, -100));
}

// A view of a w x h picture in a host of the client size given, its
// commands registered on a target of the test's own.
class DisplayCommandsTest : public SessionScratchTest {
protected:
    void TearDown() override {
        if (view_) view_->OnDestroy();
        displayHost_.reset();
        view_ = nullptr;
        document_.reset();
        if (picture_) picture_->setDisplayStore(nullptr);
        picture_.reset();
        store_.reset();
        SessionScratchTest::TearDown();
    }
    void open(int w, int h, int client_w, int client_h) {
        store_ = std::make_unique<MEMORY_PIX_STORE>();
        store_->_create(w, h, RGBA8, 64, 64, 72.0f, nullptr, 1, FALSE, 255);
        picture_ = std::make_unique<PICTURE>(w, h);
        ASSERT_NO_FAILURE();
        picture_->setDisplayStore(store_.get());
        document_ = std::make_unique<app::document::CVitrelDoc>();
        document_->m_pPicture = picture_.get();
        displayHost_ = std::make_unique<QWidget>();
        displayHost_->resize(client_w, client_h);
        view_ = new CVitrelView(document_.get(), displayHost_.get());
        view_->setGeometry(0, 0, client_w, client_h);
        displayHost_->show();
        QApplication::processEvents();
        ASSERT_TRUE(view_->OnInitialUpdate());
        view_->OnActivateView(true);
        ASSERT_NO_FAILURE();
        view_->AddDisplayCommands(target_);
        view_->AddCommandStates(target_);
    }
    std::int32_t level() const { return view_->GetCanvas()->viewZoomLevel(); }
    void setLevel(std::int32_t level) {
        view_->GetBred()->setZoom(level);
        ASSERT_NO_FAILURE();
    }
    platform::ui::CommandState stateOf(int id) {
        platform::ui::CommandState state;
        state.id = id;
        EXPECT_TRUE(target_.runUpdate(state));
        return state;
    }
    void run(int id) { EXPECT_TRUE(platform::ui::runAbsorbingUserException([&] { target_.runCommand(id); })); }

    std::unique_ptr<MEMORY_PIX_STORE> store_;
    std::unique_ptr<PICTURE> picture_;
    std::unique_ptr<app::document::CVitrelDoc> document_;
    std::unique_ptr<QWidget> displayHost_;
    CVitrelView* view_ = nullptr;
    platform::ui::CommandTarget target_;
};

// Zoom in at 15 and out at -15 do nothing; level 2 goes in to 3 and out to
// 1; the buttons step; the list's row 4 returns to actual size.
TEST_F(DisplayCommandsTest, ZoomStepsThroughTheLadder) {
    open(400, 300, 300, 200);
    setLevel(15);
    view_->ZoomStep(true);
    EXPECT_EQ(level(), 15);
    setLevel(-15);
    view_->ZoomStep(false);
    EXPECT_EQ(level(), -15);
    setLevel(2);
    view_->ZoomStep(true);
    EXPECT_EQ(level(), 3);
    setLevel(2);
    view_->ZoomStep(false);
    EXPECT_EQ(level(), 1);
    setLevel(0);
    run(CMD_ZOOM_IN_BUTTON);
    EXPECT_EQ(level(), 1);
    run(CMD_ZOOM_OUT_BUTTON);
    EXPECT_EQ(level(), 0);
    run(CMD_ZOOM_OUT_BUTTON);
    EXPECT_EQ(level(), -1);
    setLevel(3);
    view_->OnZoomListChange(4);
    EXPECT_EQ(level(), 0);
    view_->OnZoomListChange(0);
    EXPECT_EQ(level(), -15);
    int index = 0;
    EXPECT_EQ(view_->CurrentZoomFactor(&index), -16);
    EXPECT_EQ(index, -4);
}

// ShowBox outside the picture shows 4112 and does not scroll; inside it
// scrolls so the box's middle is in the middle.
TEST_F(DisplayCommandsTest, ShowBoxOutsideThePictureShows4112) {
    open(2000, 1000, 400, 300);
    setLevel(0);
    std::vector<std::string> shown;
    session_->setMessageDisplay([&](const std::string& text) { shown.push_back(text); });
    view_->ShowBox(100, 3000, 3100, 200);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("inside of the visible canvas area"), std::string::npos);
    const BBOX before = view_->GetCanvas()->viewZoomedViewBBox();
    view_->ShowBox(100, 3000, 3100, 200);
    EXPECT_EQ(view_->GetCanvas()->viewZoomedViewBBox().left, before.left);
    EXPECT_EQ(view_->GetCanvas()->viewZoomedViewBBox().top, before.top);
    shown.clear();
    view_->ShowBox(400, 1000, 1100, 500);
    EXPECT_TRUE(shown.empty());
    const QSize client = view_->viewport()->size();
    EXPECT_EQ(view_->GetCanvas()->viewZoomedViewBBox().left, 1050 - client.width() / 2);
    view_->CenterOn(1990, 10);
    EXPECT_EQ(view_->GetCanvas()->viewZoomedViewBBox().left, 2000 - 2 * (client.width() / 2));
    EXPECT_EQ(view_->GetCanvas()->viewZoomedViewBBox().top, 0);
}

// Show Masking twice restores the layer's state; its text follows.
TEST_F(DisplayCommandsTest, ShowMaskingTwiceRestores) {
    open(200, 100, 300, 200);
    BRED* bred = view_->GetBred();
    const Boolean before = bred->isRegionLayerActive();
    EXPECT_EQ(*stateOf(CMD_SHOW_MASKING).text, before ? "Hide &Masking" : "Show &Masking");
    run(CMD_SHOW_MASKING);
    if (bred->viewRegionCanvasLayer()) {
        EXPECT_NE(bred->isRegionLayerActive(), before);
    }
    run(CMD_SHOW_MASKING);
    EXPECT_EQ(bred->isRegionLayerActive(), before);
    const Boolean grid = [&] {
        Boolean shown = FALSE;
        bred->viewGridState(&shown);
        return shown;
    }();
    run(CMD_SHOW_GRID);
    EXPECT_EQ(*stateOf(CMD_SHOW_GRID).text, grid ? "Show &Grid" : "Hide &Grid");
    run(CMD_SHOW_GRID);
    EXPECT_EQ(*stateOf(CMD_SHOW_GRID).text, grid ? "Hide &Grid" : "Show &Grid");
}

// Mode 12 works through its command id (no menu entry); the current mode's
// entry is disabled, the others enabled.
TEST_F(DisplayCommandsTest, DisplayModesByCommand) {
    open(200, 100, 300, 200);
    run(32937);
    EXPECT_EQ(view_->GetCanvas()->viewDisplayMode(), 12);
    EXPECT_FALSE(stateOf(32937).enabled);
    EXPECT_TRUE(stateOf(32936).enabled);
    run(32939);
    EXPECT_EQ(view_->GetCanvas()->viewDisplayMode(), 3);
    for (int mode = 1; mode <= 12; ++mode) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(stateOf(DISPLAY_MODE_COMMANDS[mode]).enabled, mode != 3);
    }
}

// MakeCurrent makes the view's window the session's current one.
TEST_F(DisplayCommandsTest, MakeCurrentSetsTheSessionsWindow) {
    open(200, 100, 300, 200);
    session_->setCurrentBred(nullptr);
    view_->MakeCurrent();
    BRED* current = nullptr;
    session_->viewCurrentBred(&current);
    EXPECT_EQ(current, view_->GetBred());
}

}  // namespace

namespace {

// The rules on a real picture: two lenses with vector outlines, the top one
// selected: Bring to Top and Jump Forward disabled, Send to Bottom and Send
// Backward enabled, Expand/Contract disabled (a vector shape); the bottom
// one selected: the other way round; Return to Position follows the
// remembered centre.
TEST_F(DisplayCommandsTest, RulesReadTheRealSelection) {
    open(200, 100, 300, 200);
    const auto addLens = [&](float left) {
        auto* rectangle = RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(1, 1));
        rectangle->setCorners(FLOAT_POINT(left, 10), FLOAT_POINT(left + 40, 40));
        LENS* lens = nullptr;
        picture_->addLens(REGION::create(rectangle, "test"), &lens);
        EXPECT_NE(lens, nullptr);
        return lens;
    };
    LENS* bottom = addLens(10);
    LENS* top = addLens(100);
    ASSERT_NO_FAILURE();
    SELECTION* selection = picture_->viewSelection();
    selection->addLens(top, FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(stateOf(33012).enabled);
    EXPECT_FALSE(stateOf(33013).enabled);
    EXPECT_TRUE(stateOf(33015).enabled);
    EXPECT_TRUE(stateOf(33014).enabled);
    EXPECT_FALSE(stateOf(33006).enabled);
    EXPECT_TRUE(stateOf(33848).enabled);
    EXPECT_FALSE(stateOf(32891).enabled);
    selection->clear(FALSE);
    selection->addLens(bottom, FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(stateOf(33012).enabled);
    EXPECT_TRUE(stateOf(33013).enabled);
    EXPECT_FALSE(stateOf(33015).enabled);
    EXPECT_FALSE(stateOf(33014).enabled);
    // Group needs several selected (mode 4).
    EXPECT_FALSE(stateOf(32890).enabled);
    selection->addLens(top, FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(stateOf(32890).enabled);
    EXPECT_FALSE(stateOf(32891).enabled);
}

}  // namespace
