// The layout box: its set-up on pictures of several sizes (centred, shrunk to
// the picture keeping the library's proportions), the scale and offset of
// animation and lens files read through a fake library service, the hit
// codes round the eight handles, the resize and move gestures driven through
// the edit controller (Shift keeping proportions with ties going vertical,
// Shift and Control about the centre, even widths from a top or bottom
// handle), presses that are not taken, a second release, arrow keys with
// their repeat steps, the handle box in view pixels at zoom levels, a library
// of no width refused, and undo and redo over grow clicks and layout gestures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/geometry/base/modifier_codes.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/ops/grow_op.h"
#include "engine/model/ops/layout_op.h"
#include "engine/model/ops/move_op.h"
#include "engine/model/session/selection.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/layout_services.h"
#include "engine/model/session/session.h"
#include "support/bred_drive.h"
#include "support/memory_pix_store.h"
#include "support/undo_walk.h"

namespace {

// The image view's handles: the last box and whether they are shown.
class FakeHandleView : public HandleBoxView {
public:
    void setHandleBox(const BBOX& b, Boolean d) override {
        box = b;
        drawing = d;
        ++boxes;
    }
    void showHandles() override { shown = true; }
    void hideHandles() override { shown = false; }
    BBOX box;
    Boolean drawing = FALSE;
    bool shown = false;
    int boxes = 0;
};

// Library files by path: their kind and area; any other path fails as a
// file that cannot be opened.
class FakeLibraries : public LibraryAreaService {
public:
    void viewLibraryArea(const char* path, std::int16_t kind, FLOAT_BBOX* area) override {
        auto it = files.find(path);
        if (it == files.end() || it->second.first != kind) {
            reportError(-1, "cannot open", "FakeLibraries::viewLibraryArea");
            return;
        }
        *area = it->second.second;
    }
    std::map<std::string, std::pair<std::int16_t, FLOAT_BBOX>> files;
};

struct CORNERS {
    float left, top, right, bottom;
    bool operator==(const CORNERS&) const = default;
};
std::ostream& operator<<(std::ostream& os, const CORNERS& c) {
    return os << "(" << c.left << ", " << c.top << ")-(" << c.right << ", " << c.bottom << ")";
}

class LayoutOpTest : public BredTest {
protected:
    void SetUp() override {
        BredTest::SetUp();
        session_->setHandleBoxView(&view_);
        session_->setLibraryAreaService(&libraries_);
    }
    void TearDown() override {
        layout_.reset();
        session_->setCurrentTool(nullptr);
        session_->setHandleBoxView(nullptr);
        session_->setLibraryAreaService(nullptr);
        BredTest::TearDown();
    }
    // A picture of the size with its controller, both current.
    void pictureOf(std::int32_t w, std::int32_t h) {
        // The session lets go of the tool before it goes.
        session_->setCurrentTool(nullptr);
        layout_.reset();
        startNewPicture(w, h);
    }
    // A layout op shown for the library box, the current tool.
    LAYOUT_OP& begin(const FLOAT_BBOX& library) {
        layout_ = std::make_unique<LAYOUT_OP>();
        layout_->beginLayout(picture_.get(), &library);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        session_->setCurrentTool(layout_.get());
        return *layout_;
    }
    CORNERS corners() {
        FLOAT_POINT ul, lr;
        layout_->viewBoxCorners(ul, lr);
        return {ul.x, ul.y, lr.x, lr.y};
    }
    // The pointer moves to (x, y) (the view's hit test), then the script
    // runs through the controller with the keys.
    bool gesture(float x, float y, const char* script, DRIVE_KEYS keys = {}) {
        Q418_EVENT e;
        e.position = FLOAT_POINT(x, y);
        layout_->noteMouseMove(&e);
        return drive(*bred_, script, keys);
    }

    FakeHandleView view_;
    FakeLibraries libraries_;
    std::unique_ptr<LAYOUT_OP> layout_;
};

TEST_F(LayoutOpTest, TheBoxIsTheLibraryCentredOrShrunkToThePicture) {
    struct Case {
        std::int32_t w, h;
        FLOAT_BBOX library;
        CORNERS want;
        Boolean outside;
    };
    const Case cases[] = {
        {640, 480, FLOAT_BBOX(0, 0, 300, 200), {170, 140, 470, 340}, FALSE},
        // Relatively wider: the picture's width, 400 x 200.
        {400, 400, FLOAT_BBOX(0, 0, 1000, 500), {0, 100, 400, 300}, TRUE},
        // Relatively taller: the picture's height, 200 x 400.
        {400, 400, FLOAT_BBOX(0, 0, 300, 600), {100, 0, 300, 400}, TRUE},
        // Odd sizes: integer halves off the picture's centre (50.5, 25.5).
        {101, 51, FLOAT_BBOX(10, 20, 51, 37), {35.5f, 12.5f, 66.5f, 39.5f}, FALSE},
        // Off the picture (but fitting): the answer says so.
        {640, 480, FLOAT_BBOX(-10, 600, 700, 50), {270, 210, 370, 270}, TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        pictureOf(c.w, c.h);
        layout_ = std::make_unique<LAYOUT_OP>();
        EXPECT_EQ(layout_->viewHitCode(), -1);
        EXPECT_EQ(layout_->_setupLayout(picture_.get(), &c.library), c.outside);
        EXPECT_EQ(corners(), c.want);
        EXPECT_EQ(layout_->viewLibraryWidth(), static_cast<std::int32_t>(c.library.right - c.library.left));
        FLOAT_POINT a, b;
        layout_->viewDiagonal(1)->viewVertexAt(0, a);
        layout_->viewDiagonal(1)->viewVertexAt(1, b);
        EXPECT_EQ((CORNERS{a.x, a.y, b.x, b.y}), c.want);
        layout_->viewDiagonal(2)->viewVertexAt(0, a);
        layout_->viewDiagonal(2)->viewVertexAt(1, b);
        // The second diagonal ends on the left truncated.
        EXPECT_EQ((CORNERS{a.x, a.y, b.x, b.y}),
                  (CORNERS{c.want.right, c.want.top, std::trunc(c.want.left), c.want.bottom}));
    }
}

TEST_F(LayoutOpTest, ShowingPutsTheBoxAndDiagonalsOnTheRubberBandOnce) {
    pictureOf(640, 480);
    LAYOUT_OP& op = begin(FLOAT_BBOX(0, 0, 300, 200));
    RBAND_REND_LAYER* rband = picture_->viewRbandRendLayer();
    EXPECT_TRUE(op.isShown());
    for (GEOM_COMP* shape : {static_cast<GEOM_COMP*>(op.viewBoxShape()), static_cast<GEOM_COMP*>(op.viewDiagonal(1)),
                             static_cast<GEOM_COMP*>(op.viewDiagonal(2))})
        EXPECT_TRUE(rband->isRegistered(shape, RBAND_KIND_SELECTION));
    EXPECT_TRUE(view_.shown);
    EXPECT_EQ(view_.box, BBOX(141, 170, 470, 341));
    op.showLayout(TRUE);  // shown already: nothing twice
    ASSERT_FALSE(statusFailed()) << statusMessage();
    op.showLayout(FALSE);
    EXPECT_FALSE(rband->isRegistered(op.viewBoxShape(), RBAND_KIND_SELECTION));
    EXPECT_FALSE(view_.shown);
    op.showLayout(FALSE);
    ASSERT_FALSE(statusFailed()) << statusMessage();
}

TEST_F(LayoutOpTest, ScaleAndOffsetOfLibraryFiles) {
    pictureOf(640, 480);
    libraries_.files["anim"] = {LIBRARY_KIND_ANIMATION, FLOAT_BBOX(0, 0, 300, 200)};
    libraries_.files["big"] = {LIBRARY_KIND_LENS_FILE, FLOAT_BBOX(0, 0, 799, 599)};
    libraries_.files["inside"] = {LIBRARY_KIND_LENS_FILE, FLOAT_BBOX(20, 10, 109, 59)};
    LAYOUT_OP op;
    struct Case {
        const char* path;
        std::int16_t kind;
        float sx, sy;
        FLOAT_POINT offset;
        FLOAT_BBOX library;
    };
    const Case cases[] = {
        {"anim", LIBRARY_KIND_ANIMATION, 1, 1, FLOAT_POINT(170, 140), FLOAT_BBOX(0, 0, 300, 200)},
        // 800 x 600 shrunk to the picture, from its origin.
        {"big", LIBRARY_KIND_LENS_FILE, 0.8f, 0.8f, FLOAT_POINT(0, 0), FLOAT_BBOX(0, 0, 799.9999999f, 599.9999999f)},
        // Inside the picture: scale 1, the offset as the caller set it.
        {"inside", LIBRARY_KIND_LENS_FILE, 1, 1, FLOAT_POINT(-7, -7),
         FLOAT_BBOX(20, 10, 109.9999999f, 59.9999999f)},
        // Another kind: nothing.
        {"anim", 2, 1, 1, FLOAT_POINT(-7, -7), FLOAT_BBOX()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        float sx = 0, sy = 0;
        FLOAT_POINT offset(-7, -7);
        FLOAT_BBOX library(1, 2, 3, 4);
        op.viewScaleOffset(picture_.get(), c.path, c.kind, &sx, &sy, &offset, &library);
        ASSERT_FALSE(statusFailed()) << statusMessage();
        EXPECT_EQ(sx, c.sx);
        EXPECT_EQ(sy, c.sy);
        EXPECT_EQ(offset.x, c.offset.x);
        EXPECT_EQ(offset.y, c.offset.y);
        EXPECT_EQ(library, c.library);
    }
    // A file that cannot be read leaves its failure.
    float sx = 0, sy = 0;
    FLOAT_POINT offset;
    FLOAT_BBOX library;
    op.viewScaleOffset(picture_.get(), "missing", LIBRARY_KIND_ANIMATION, &sx, &sy, &offset, &library);
    EXPECT_STREQ(statusMessage(), "cannot open");
    clearError();
    // A library of no width: an error instead of a division by zero.
    libraries_.files["flat"] = {LIBRARY_KIND_ANIMATION, FLOAT_BBOX(0, 0, 0, 200)};
    op.viewScaleOffset(picture_.get(), "flat", LIBRARY_KIND_ANIMATION, &sx, &sy, &offset, &library);
    EXPECT_EQ(statusCode(), LAYOUT_OP_EMPTY_LIBRARY);
    EXPECT_STREQ(statusMessage(), "The library area has no width or height");
    clearError();
    EXPECT_EQ(sx, 1.0f);
}

TEST_F(LayoutOpTest, HitCodesRoundTheHandles) {
    pictureOf(640, 480);
    LAYOUT_OP& op = begin(FLOAT_BBOX(0, 0, 300, 200));  // (170, 140)-(470, 340)
    struct Case {
        std::int32_t zoom;
        float x, y;
        std::int32_t code;
    };
    const Case cases[] = {
        {0, 170, 140, LAYOUT_HIT_TOP_LEFT},     {0, 320, 140, LAYOUT_HIT_TOP},
        {0, 470, 140, LAYOUT_HIT_TOP_RIGHT},    {0, 470, 240, LAYOUT_HIT_RIGHT},
        {0, 470, 340, LAYOUT_HIT_BOTTOM_RIGHT}, {0, 320, 340, LAYOUT_HIT_BOTTOM},
        {0, 170, 340, LAYOUT_HIT_BOTTOM_LEFT},  {0, 170, 240, LAYOUT_HIT_LEFT},
        {0, 300, 200, LAYOUT_HIT_INSIDE},       {0, 100, 100, LAYOUT_HIT_NONE},
        // Half-open squares 3.5 either side at zoom 0.
        {0, 166.5f, 136.5f, LAYOUT_HIT_TOP_LEFT}, {0, 173.4f, 140, LAYOUT_HIT_TOP_LEFT},
        {0, 173.5f, 140, LAYOUT_HIT_INSIDE},    {0, 166.4f, 140, LAYOUT_HIT_NONE},
        {0, 470, 340, LAYOUT_HIT_BOTTOM_RIGHT}, {0, 473.6f, 240, LAYOUT_HIT_NONE},
        // Zoomed out (two picture pixels a screen pixel): squares of 14.
        {-1, 176.9f, 140, LAYOUT_HIT_TOP_LEFT}, {-1, 177, 140, LAYOUT_HIT_INSIDE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " zoom " << c.zoom);
        canvas_.setZoom(c.zoom);
        const FLOAT_BBOX library(0, 0, 300, 200);
        op._setupLayout(picture_.get(), &library);  // takes the canvas's zoom
        Q418_EVENT e;
        e.position = FLOAT_POINT(c.x, c.y);
        op.noteMouseMove(&e);
        EXPECT_EQ(op.viewHitCode(), c.code);
    }
    canvas_.setZoom(0);
}

TEST_F(LayoutOpTest, DragsMoveAndResizeTheBox) {
    const DRIVE_KEYS SHIFT{MODIFIER_SHIFT, 0}, CONTROL{17, 0}, BOTH{MODIFIER_SHIFT, 17};
    struct Case {
        const char* what;
        FLOAT_BBOX library;
        float x, y;  // the press
        const char* script;
        DRIVE_KEYS keys;
        CORNERS want;
    };
    const Case cases[] = {
        {"move", FLOAT_BBOX(0, 0, 300, 200), 300, 200, "D300,200 G305,201 G310,205 U310,205", {}, {180, 145, 480, 345}},
        {"corner", FLOAT_BBOX(0, 0, 300, 200), 470, 340, "D470,340 G500,360 U500,360", {}, {170, 140, 500, 360}},
        {"corner past the anchor", FLOAT_BBOX(0, 0, 300, 200), 470, 340, "D470,340 G100,90 U100,90", {},
         {100, 90, 170, 140}},
        // 330 div 300 = 260 div 200: a tie goes to the vertical.
        {"shift tie", FLOAT_BBOX(0, 0, 300, 200), 470, 340, "D470,340 G500,400 U500,400", SHIFT,
         {170, 140, 560, 400}},
        // 700 div 300 = 2 > 210 div 200 = 1: the horizontal decides.
        {"shift wide", FLOAT_BBOX(0, 0, 300, 200), 470, 340, "D470,340 G870,350 U870,350", SHIFT,
         {170, 140, 870, 606}},
        // Top right: the derived one negated (up and right).
        {"shift top right", FLOAT_BBOX(0, 0, 300, 200), 470, 140, "D470,140 G530,100 U530,100", SHIFT,
         {170, 100, 530, 340}},
        {"shift and control", FLOAT_BBOX(0, 0, 300, 200), 470, 340, "D470,340 G500,400 U500,400", BOTH,
         {80, 80, 560, 400}},
        {"control alone", FLOAT_BBOX(0, 0, 300, 200), 470, 340, "D470,340 G500,360 U500,360", CONTROL,
         {170, 140, 500, 360}},
        {"right side", FLOAT_BBOX(0, 0, 300, 200), 470, 240, "D470,240 G520,250 U520,250", {}, {170, 140, 520, 340}},
        // A side handle with Shift: the height follows, about the middle.
        {"right side shift", FLOAT_BBOX(0, 0, 300, 200), 470, 240, "D470,240 G620,250 U620,250", SHIFT,
         {170, 90, 620, 390}},
        // Without Shift the width is kept, truncated to an even number.
        {"top, odd width", FLOAT_BBOX(0, 0, 301, 200), 320.5f, 140, "D320.5,140 G320,100 U320,100", {},
         {170.5f, 100, 470.5f, 340}},
        {"bottom shift", FLOAT_BBOX(0, 0, 300, 200), 320, 340, "D320,340 G320,440 U320,440", SHIFT,
         {95, 140, 545, 440}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pictureOf(640, 480);
        begin(c.library);
        ASSERT_TRUE(gesture(c.x, c.y, c.script, c.keys)) << statusMessage() << " at " << statusLocation();
        EXPECT_EQ(corners(), c.want);
        // The release shows the handles round the new box.
        EXPECT_TRUE(view_.shown);
        const CORNERS w = c.want;
        EXPECT_EQ(view_.box, BBOX(static_cast<std::int32_t>(w.top) + 1, static_cast<std::int32_t>(w.left),
                                  static_cast<std::int32_t>(w.right), static_cast<std::int32_t>(w.bottom) + 1));
    }
}

TEST_F(LayoutOpTest, PressesThatAreNotTakenAndASecondRelease) {
    pictureOf(640, 480);
    LAYOUT_OP& op = begin(FLOAT_BBOX(0, 0, 300, 200));
    // Away from the box and its handles: no completion flag written.
    Q418_EVENT e;
    e.position = FLOAT_POINT(50, 50);
    op.noteMouseMove(&e);
    DOWN_EVENT down;
    down.position = e.position;
    Boolean done = 7;
    op.handleEvent(down, bred_.get(), &done);
    EXPECT_EQ(done, 7);
    EXPECT_TRUE(view_.shown) << "the handles stay";
    // A release without a press: completed, nothing changes.
    UP_EVENT up;
    up.position = FLOAT_POINT(10, 10);
    const int boxes = view_.boxes;
    done = FALSE;
    op.handleEvent(up, &done);
    EXPECT_TRUE(done);
    EXPECT_EQ(view_.boxes, boxes);
    EXPECT_EQ(corners(), (CORNERS{170, 140, 470, 340}));
    // After a gesture, the second release is the same.
    ASSERT_TRUE(gesture(300, 200, "D300,200 G301,200 U301,200"));
    const int after = view_.boxes;
    done = FALSE;
    op.handleEvent(up, &done);
    EXPECT_TRUE(done);
    EXPECT_EQ(view_.boxes, after);
    EXPECT_EQ(corners(), (CORNERS{171, 140, 471, 340}));
}

TEST_F(LayoutOpTest, ArrowKeysStepByTheRepeatCount) {
    pictureOf(640, 480);
    LAYOUT_OP& op = begin(FLOAT_BBOX(0, 0, 300, 200));
    struct Case {
        std::uint32_t key, repeat;
        float dx, dy;
    };
    const Case cases[] = {
        {39, 0, 1, 0},  {39, 19, 1, 0}, {39, 20, 2, 0},  {40, 29, 0, 2}, {37, 30, -4, 0},
        {38, 39, 0, -4}, {38, 40, 0, -8}, {39, 500, 8, 0}, {65, 40, 0, 0},
    };
    CORNERS at = corners();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " x " << c.repeat);
        VL_KEY_EVENT key(c.key, c.repeat);
        view_.shown = true;
        Boolean done = FALSE;
        op.handleEvent(key, &done);
        ASSERT_FALSE(statusFailed()) << statusMessage();
        EXPECT_TRUE(done);
        at = {at.left + c.dx, at.top + c.dy, at.right + c.dx, at.bottom + c.dy};
        EXPECT_EQ(corners(), at);
        EXPECT_FALSE(view_.shown) << "hidden until the next release";
        EXPECT_EQ(view_.box, BBOX(static_cast<std::int32_t>(at.top) + 1, static_cast<std::int32_t>(at.left),
                                  static_cast<std::int32_t>(at.right), static_cast<std::int32_t>(at.bottom) + 1));
    }
    op.redrawHandles();
    EXPECT_TRUE(view_.shown);
    EXPECT_TRUE(view_.drawing);
}

TEST_F(LayoutOpTest, TheHandleBoxIsInViewPixels) {
    struct Case {
        std::int32_t zoom;
        BBOX want;
    };
    // The box (170, 140)-(470, 340): s = 2 at level 1, 0.5 at level -1.
    const Case cases[] = {{0, BBOX(141, 170, 470, 341)}, {1, BBOX(281, 340, 940, 681)}, {-1, BBOX(71, 85, 235, 171)},
                          {2, BBOX(421, 510, 1410, 1021)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        pictureOf(640, 480);
        canvas_.setZoom(c.zoom);
        begin(FLOAT_BBOX(0, 0, 300, 200));
        EXPECT_EQ(view_.box, c.want);
    }
    canvas_.setZoom(0);
}

TEST_F(LayoutOpTest, AProportionalDragOverALibraryOfNoWidthIsRefused) {
    pictureOf(640, 480);
    begin(FLOAT_BBOX(0, 0, 0, 200));
    const CORNERS before = corners();
    EXPECT_FALSE(gesture(before.right, before.bottom, "D320,340 G400,400 U400,400", DRIVE_KEYS{MODIFIER_SHIFT, 0}));
    EXPECT_EQ(statusCode(), LAYOUT_OP_EMPTY_LIBRARY);
    clearError();
    EXPECT_EQ(corners(), before);
    // Without Shift the drag needs no library size.
    EXPECT_TRUE(gesture(before.right, before.bottom, "D320,340 G400,400 U400,400")) << statusMessage();
    EXPECT_EQ(corners(), (CORNERS{320, 140, 400, 400}));
}

// Deleting the op takes a box still shown off the rubber-band layer; with
// the move tool moving masks current, the handles go back round the
// selection.
TEST_F(LayoutOpTest, DeletingTheOpGivesTheHandlesBackToTheMoveTool) {
    pictureOf(640, 480);
    LENS* lens = nullptr;
    picture_->addLens(ownRegion(40, 30, 90, 70), &lens);
    ASSERT_NE(lens, nullptr);
    picture_->viewSelection()->addLens(lens, FALSE);
    BBOX selected;
    picture_->viewSelection()->viewBBox(&selected);
    MOVE_OP* move = nullptr;
    session_->viewMoveOp(&move);
    ASSERT_NE(move, nullptr);
    for (const std::int32_t target : {MOVE_TARGET_LENSES, MOVE_TARGET_MASKS}) {
        SCOPED_TRACE(target);
        move->setMoveTarget(target);
        LAYOUT_OP& op = begin(FLOAT_BBOX(0, 0, 300, 200));
        RECTANGLE* box = op.viewBoxShape();
        session_->setCurrentTool(move);
        view_.shown = false;
        view_.box = BBOX();
        layout_.reset();
        ASSERT_FALSE(statusFailed()) << statusMessage();
        EXPECT_FALSE(picture_->viewRbandRendLayer()->isRegistered(box, RBAND_KIND_SELECTION));
        if (target == MOVE_TARGET_MASKS) {
            EXPECT_TRUE(view_.shown);
            EXPECT_EQ(view_.box, BBOX(selected.top + 1, selected.left, selected.right, selected.bottom + 1));
        } else {
            EXPECT_FALSE(view_.shown);
        }
    }
    move->setMoveTarget(MOVE_TARGET_LENSES_AND_MASKS);
    session_->setCurrentTool(nullptr);
}

// Grow clicks and layout gestures with undo and redo: the layout never
// takes an undo level, and each undo and redo gives back the stored tree.
TEST_F(LayoutOpTest, UndoAndRedoOverGrowClicksAndLayoutGestures) {
    MEMORY_PIX_STORE display;
    display._create(DISPLAY_SIDE, DISPLAY_SIDE, RGBA8, 32, 32, 72.0f, nullptr, 1, FALSE, 255);
    GROW_OP* grow = nullptr;
    session_->viewGrowOp(&grow);
    ASSERT_NE(grow, nullptr);
    for (const std::uint32_t seed : {5u, 9u, 17u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        auto below = [&](std::uint32_t n) { return static_cast<std::int32_t>(random() % n); };
        pictureOf(DISPLAY_SIDE, DISPLAY_SIDE);
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(DISPLAY_SIDE) * DISPLAY_SIDE * 4);
        for (std::int32_t y = 0; y < DISPLAY_SIDE; ++y)
            for (std::int32_t x = 0; x < DISPLAY_SIDE; ++x) {
                const std::uint8_t shade = static_cast<std::uint8_t>(((x / 16 + y / 16) * 97 + seed) % 4 * 60);
                std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * DISPLAY_SIDE + x) * 4];
                p[0] = 255;
                p[1] = p[2] = p[3] = shade;
            }
        display.putPixelBuffer(RGBA8, BBOX(0, 0, DISPLAY_SIDE - 1, DISPLAY_SIDE - 1),
                               reinterpret_cast<char*>(pixels.data()), FALSE);
        picture_->setDisplayStore(&display);
        begin(FLOAT_BBOX(0, 0, 40, 30));
        layout_->showLayout(FALSE);
        UndoWalk walk(*picture_, static_cast<std::size_t>(session_->viewUndoLevels()));
        for (int step = 0; step < 12; ++step) {
            if (walk.undoOrRedoOn(static_cast<std::size_t>(below(6)))) continue;
            char script[96];
            if (below(2) == 0) {
                session_->setCurrentTool(grow);
                const std::int32_t x = below(DISPLAY_SIDE), y = below(DISPLAY_SIDE);
                std::snprintf(script, sizeof script, "D%d.5,%d.5 U%d.5,%d.5", x, y, x, y);
                ASSERT_TRUE(drive(*bred_, script)) << statusMessage() << walk.history();
                ASSERT_TRUE(walk.editDone("grow"));
                continue;
            }
            session_->setCurrentTool(layout_.get());
            layout_->showLayout(TRUE);
            const auto tree = storedTree(*picture_);
            const CORNERS c = corners();
            std::snprintf(script, sizeof script, "D%g,%g G%g,%g U%g,%g", c.right, c.bottom, c.right + below(30),
                          c.bottom + below(30), c.right + 5, c.bottom + 5);
            ASSERT_TRUE(gesture(c.right, c.bottom, script)) << statusMessage() << walk.history();
            layout_->showLayout(FALSE);
            EXPECT_EQ(storedTree(*picture_), tree) << "the layout changes nothing";
        }
        walk.backToTheOldestAndForwardToTheEnd();
        session_->setCurrentTool(nullptr);
        layout_.reset();
        picture_->setDisplayStore(nullptr);
    }
}

}  // namespace
