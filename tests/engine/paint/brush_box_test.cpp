// The brush box over a real brush library in a session's data folder: the
// first start creates "Default" with the 180 default tips in shape, row,
// size order (the file's kind header compared byte for byte), a second start
// reads them back equal; a failed creation leaves no library; a shorter
// library fills the first cells only; the
// choice, the opacity and GC setters with their refusals; findBrush; an
// edited tip replacing the current one in the list, the table and the strip,
// and kept over a restart. The tool settings' ranges and call-backs.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/libraries/brushes/brush_library.h"
#include "engine/model/layers/op_raster_mgr.h"
#include "engine/paint/brush_box.h"
#include "engine/model/ops/area_op.h"
#include "engine/paint/brush_preview_strip.h"
#include "engine/paint/erase_op.h"
#include "engine/paint/neon_brush_op.h"
#include "engine/paint/tool_settings.h"
#include "support/failing_allocation.h"
#include "support/session_test.h"

namespace {

struct TIP_PARAMS {
    float size, softness, roundness, angle;
    std::int32_t width, height;
};

TIP_PARAMS paramsOf(BRUSH* tip) {
    TIP_PARAMS p{};
    auto* ellipse = dynamic_cast<ELLIPSE_BRUSH*>(tip);
    if (!ellipse) return p;
    p.size = ellipse->viewTipSize();
    ellipse->viewSoftness(p.softness);
    ellipse->viewRoundness(p.roundness);
    ellipse->viewAngle(p.angle);
    p.width = ellipse->viewWidth();
    p.height = ellipse->viewHeight();
    return p;
}

class BrushBoxTest : public SessionFileTest {
protected:
    void SetUp() override {
        SessionFileTest::SetUp();
        session_->data_dir = folder_.path() + "/";
        // The session's own box chose its stroke shape: this box chooses now.
        session_->setCurrentStrokeShape(nullptr);
    }
    void TearDown() override {
        box_.reset();
        SessionFileTest::TearDown();
    }
    std::string libraryPath() const { return folder_.path() + "/Brush Library/Default"; }
    // A start of the program: a new box initialised.
    CBrushBox* start() {
        box_.reset();
        box_ = std::make_unique<CBrushBox>();
        box_->initialize();
        EXPECT_FALSE(statusFailed()) << statusMessage();
        return box_.get();
    }
    std::unique_ptr<CBrushBox> box_;
};

TEST_F(BrushBoxTest, TheFirstStartCreatesTheDefaultTipsAndTheNextReadsThemBack) {
    CBrushBox* box = start();
    ASSERT_NE(box->viewLibrary(), nullptr);
    // The kind header at 162: the name padded to 16 bytes, then version 1.
    std::ifstream file(libraryPath(), std::ios::binary);
    ASSERT_TRUE(file.good());
    std::vector<char> header(20);
    file.seekg(162);
    file.read(header.data(), 20);
    const char expected[20] = {'B', 'R', 'U', 'S', 'H', '_', 'L', 'I', 'B', 'R', 'A', 'R', 'Y', 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(header, std::vector<char>(expected, expected + 20));

    const float sizes[12] = {1, 3, 4, 6, 9, 13, 18, 23, 30, 38, 46, 54};
    const float softness[5] = {0.0f, 0.2f, 0.5f, 0.8f, 1.0f};
    std::vector<TIP_PARAMS> first;
    std::vector<std::unique_ptr<GEOM_INTERP>> first_tips;  // detached copies of the first start's tips
    PERS_LINKED_LIST* list = nullptr;
    box->viewLibrary()->viewList(&list);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->viewCount(), 180);
    std::int32_t ordinal = 0;
    for (int shape = 0; shape < 3; ++shape) {
        for (int row = 0; row < 5; ++row) {
            for (int index = 0; index < 12; ++index, ++ordinal) {
                SCOPED_TRACE(testing::Message() << shape << " " << row << " " << index);
                const CBrushBox::CELL* cell = box->viewCell(index, shape, row);
                ASSERT_NE(cell->tip, nullptr);
                PERS_OBJECT* member = nullptr;
                list->viewAt(ordinal, &member);
                EXPECT_EQ(member, cell->tip) << "the list holds the tips in table order";
                const TIP_PARAMS p = paramsOf(cell->tip);
                EXPECT_EQ(p.size, shape == 2 ? 6.0f : sizes[index]);
                EXPECT_EQ(p.softness, shape == 2 ? 0.0f : softness[row]);
                EXPECT_EQ(p.roundness, shape == 1 ? 0.333f : 1.0f);
                EXPECT_EQ(p.angle, shape == 1 ? -45.0f : 0.0f);
                EXPECT_EQ(cell->alphaWidth, p.width);
                EXPECT_EQ(cell->alphaHeight, p.height);
                EXPECT_NE(cell->alphaStore, nullptr);
                const LONG_POINT hot = cell->tip->viewHotSpot();
                EXPECT_EQ(hot.x, p.width / 2);
                EXPECT_EQ(hot.y, p.height / 2);
                first.push_back(p);
                GEOM_INTERP* copy = nullptr;
                cell->tip->duplicate(&copy, nullptr, nullptr);
                ASSERT_NE(copy, nullptr);
                first_tips.emplace_back(copy);
            }
        }
    }
    // A second start reads the same tips back, in the same order.
    box = start();
    ordinal = 0;
    for (int shape = 0; shape < 3; ++shape) {
        for (int row = 0; row < 5; ++row) {
            for (int index = 0; index < 12; ++index, ++ordinal) {
                const CBrushBox::CELL* cell = box->viewCell(index, shape, row);
                ASSERT_NE(cell->tip, nullptr) << ordinal;
                const TIP_PARAMS p = paramsOf(cell->tip);
                const TIP_PARAMS& q = first[static_cast<std::size_t>(ordinal)];
                EXPECT_TRUE(p.size == q.size && p.softness == q.softness && p.roundness == q.roundness &&
                            p.angle == q.angle && p.width == q.width && p.height == q.height)
                    << ordinal;
                EXPECT_TRUE(cell->tip->isEquivalent(first_tips[static_cast<std::size_t>(ordinal)].get())) << ordinal;
                // The first cell of the same alpha size, softness, roundness
                // and angle: this one, or an earlier one alike (the custom
                // tips are the round tip of size 6 and softness 0).
                std::uint8_t i = 99, s = 99, r = 99;
                ASSERT_TRUE(box->findBrush(cell->tip, &i, &s, &r));
                const TIP_PARAMS f = paramsOf(box->viewCell(i, s, r)->tip);
                EXPECT_TRUE(f.width == p.width && f.height == p.height && f.softness == p.softness &&
                            f.roundness == p.roundness && f.angle == p.angle)
                    << ordinal;
                EXPECT_LE((s * 5 + r) * 12 + i, ordinal);
                if (shape == 0) EXPECT_EQ(std::vector<int>({i, s, r}), std::vector<int>({index, shape, row}));
            }
        }
    }
}

// After initialize: the round tip of size 9 and softness 0.5, the freehand
// stroke, spacing 70, opacity 100; the setters' refusals.
TEST_F(BrushBoxTest, InitializeChoosesTheMiddleTipAndTheSettersKeepTheirRanges) {
    CBrushBox* box = start();
    std::uint8_t index = 0, shape = 0, row = 0;
    box->viewCurrentBrush(&index, &shape, &row);
    EXPECT_EQ(std::vector<int>({index, shape, row}), std::vector<int>({4, 0, 2}));
    BRUSH* tip = nullptr;
    box->viewCurrentBrushPtr(&tip);
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(paramsOf(tip).size, 9.0f);
    EXPECT_EQ(paramsOf(tip).softness, 0.5f);
    EXPECT_EQ(tip->viewAlphaUsers(), 1);
    GEOM_COMP* stroke = nullptr;
    box->viewCurrentShape(&stroke);
    ASSERT_NE(stroke, nullptr);
    EXPECT_EQ(stroke->viewClassId(), 12);
    int spacing = 0;
    box->viewCurrentSpacing(spacing);
    EXPECT_EQ(spacing, 70);
    float opacity = 0.0f;
    box->viewCurrentOpacity(opacity);
    EXPECT_EQ(opacity, 1.0f);

    struct OPACITY_CASE {
        float given;
        std::int32_t percent;  // stored afterwards
        Status_Code code;
    };
    for (const OPACITY_CASE& c : {OPACITY_CASE{0.5f, 50, 0}, OPACITY_CASE{1.0f, 100, 0},
                                  OPACITY_CASE{1.5f, 100, BRUSH_BOX_INVALID_OPACITY}, OPACITY_CASE{0.005f, 100, 0}}) {
        SCOPED_TRACE(c.given);
        box->setCurrentOpacity(c.given);
        EXPECT_EQ(statusCode(), c.code);
        if (c.code) EXPECT_STREQ(statusMessage(), "Invalid opacity");
        clearError();
        EXPECT_EQ(theToolSettings().viewOpacity(), c.percent);
    }
    // The stroke shapes by GC index; a refused index keeps index and shape.
    const Otype classes[4] = {12, 14, 17, 47};
    for (int gc = 0; gc < 4; ++gc) {
        box->setCurrentGC(gc);
        ASSERT_FALSE(statusFailed());
        box->viewCurrentShape(&stroke);
        EXPECT_EQ(stroke->viewClassId(), classes[gc]);
        GEOM_COMP* session_shape = nullptr;
        session_->viewCurrentStrokeShape(&session_shape);
        EXPECT_EQ(session_shape, stroke) << "the session strokes with the chosen shape";
    }
    box->setCurrentGC(1);
    box->setCurrentGC(4);
    EXPECT_EQ(statusCode(), BRUSH_BOX_INVALID_GC);
    EXPECT_STREQ(statusMessage(), "Invalid GC index");
    clearError();
    int gc = -1;
    box->viewCurrentGC(gc);
    EXPECT_EQ(gc, 1);
    box->viewCurrentShape(&stroke);
    EXPECT_EQ(stroke->viewClassId(), 14);
    box->setCurrentSpacing(101);
    box->viewCurrentSpacing(spacing);
    EXPECT_EQ(spacing, 70) << "a spacing out of range is ignored";
}

// A library of 100 tips fills the first 100 cells (shape 0, then 40 of
// shape 1); choosing an empty cell keeps the choice.
TEST_F(BrushBoxTest, AShortLibraryFillsTheFirstCellsAndAnEmptyCellKeepsTheChoice) {
    {
        std::filesystem::create_directories(folder_.path() + "/Brush Library");
        VL_PATH path(libraryPath().c_str());
        BRUSH_LIBRARY library(&path, nullptr);
        library.create();
        ASSERT_NO_FAILURE();
        OP_RASTER_MGR* mgr = nullptr;
        library.viewOpRasterMgr(&mgr);
        PERS_LINKED_LIST* list = nullptr;
        library.viewList(&list);
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < 100; ++i) {
            auto* tip = new ELLIPSE_BRUSH(mgr);
            tip->setTipSizeField(static_cast<float>(2 + i % 12));
            tip->setSoftness(0.1f * static_cast<float>(i % 5));
            list->addAtEnd(tip);
        }
        library.commit();
        library.close(FALSE);
        ASSERT_NO_FAILURE();
    }
    CBrushBox* box = start();
    int filled = 0;
    for (int shape = 0; shape < 3; ++shape)
        for (int row = 0; row < 5; ++row)
            for (int index = 0; index < 12; ++index) {
                const bool has = box->viewCell(index, shape, row)->tip != nullptr;
                const int ordinal = (shape * 5 + row) * 12 + index;
                EXPECT_EQ(has, ordinal < 100) << ordinal;
                filled += has;
            }
    EXPECT_EQ(filled, 100);
    EXPECT_EQ(paramsOf(box->viewCell(3, 1, 3)->tip).size, static_cast<float>(2 + 99 % 12));
    // (index 4, shape 1, row 3) is cell 100: empty.
    box->selectBrush(4, 1, 3);
    std::uint8_t index = 0, shape = 0, row = 0;
    box->viewCurrentBrush(&index, &shape, &row);
    EXPECT_EQ(std::vector<int>({index, shape, row}), std::vector<int>({4, 0, 2}));
    box->selectBrush(3, 1, 3);
    box->viewCurrentBrush(&index, &shape, &row);
    EXPECT_EQ(std::vector<int>({index, shape, row}), std::vector<int>({3, 1, 3}));
    box->selectIndex(5);  // cell 101: empty
    box->viewCurrentBrush(&index, &shape, &row);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(theToolSettings().viewSizeIndex(), 3);
    EXPECT_EQ(theToolSettings().viewTipShape(), 1);
    EXPECT_EQ(theToolSettings().viewSoftnessRow(), 3);
}

// findBrush on a copy of the default round tip of size 9 and softness 0.5;
// replaceCurrentBrush puts an edited copy in the list, the table and the
// strip, and the next start reads it back in its place.
TEST_F(BrushBoxTest, FindBrushAndAReplacedTipKeptOverARestart) {
    CBrushBox* box = start();
    BRUSH* current = nullptr;
    box->viewBrush(4, 0, 2, &current);
    GEOM_INTERP* made = nullptr;
    current->duplicate(&made);
    ASSERT_NO_FAILURE();
    std::unique_ptr<GEOM_INTERP> copy(made);
    std::uint8_t index = 0, shape = 0, row = 0;
    ASSERT_TRUE(box->findBrush(static_cast<BRUSH*>(copy.get()), &index, &shape, &row));
    EXPECT_EQ(std::vector<int>({index, shape, row}), std::vector<int>({4, 0, 2}));
    BRUSH plain;
    EXPECT_FALSE(box->findBrush(&plain, &index, &shape, &row)) << "only elliptic tips are looked for";

    auto* edited = static_cast<ELLIPSE_BRUSH*>(copy.get());
    edited->setTipSizeField(20.0f);
    edited->setSoftness(0.35f);
    edited->setAlphasComputed(FALSE);
    BRUSH_PREVIEW_STRIP* strip = box->viewRowPreview(nullptr);
    ASSERT_NE(strip, nullptr);
    auto* recorded = dynamic_cast<RECORDING_PREVIEW_STRIP*>(strip);
    ASSERT_NE(recorded, nullptr);
    ASSERT_EQ(recorded->cells.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(recorded->cells[static_cast<std::size_t>(i)].index, i);
        EXPECT_EQ(recorded->cells[static_cast<std::size_t>(i)].alphas, box->viewCell(i, 0, 2)->alphaStore);
    }
    EXPECT_EQ(recorded->cells[11].size, 54);
    int marker = 0;
    box->replaceCurrentBrush(edited, &marker);
    ASSERT_NO_FAILURE();
    const CBrushBox::CELL* cell = box->viewCell(4, 0, 2);
    ASSERT_NE(cell->tip, nullptr);
    EXPECT_NE(cell->tip, current);
    EXPECT_EQ(paramsOf(cell->tip).size, 20.0f);
    EXPECT_EQ(paramsOf(cell->tip).softness, 0.35f);
    EXPECT_EQ(recorded->cells[4].alphas, cell->alphaStore);
    EXPECT_EQ(recorded->cells[4].window, &marker);
    EXPECT_EQ(recorded->cells[4].size, 20);
    PERS_LINKED_LIST* list = nullptr;
    box->viewLibrary()->viewList(&list);
    PERS_OBJECT* member = nullptr;
    list->viewAt(2 * 12 + 4, &member);
    EXPECT_EQ(member, cell->tip);
    EXPECT_EQ(list->viewCount(), 180);

    box = start();
    EXPECT_EQ(paramsOf(box->viewCell(4, 0, 2)->tip).size, 20.0f);
    EXPECT_EQ(paramsOf(box->viewCell(4, 0, 2)->tip).softness, 0.35f);
    EXPECT_EQ(paramsOf(box->viewCell(5, 0, 2)->tip).size, 13.0f);
}

// A session without a data folder keeps an empty table; a library that
// cannot be made leaves no file and no tips.
TEST_F(BrushBoxTest, WithoutALibraryTheBoxHoldsNoTips) {
    session_->data_dir.clear();
    CBrushBox* box = start();
    EXPECT_EQ(box->viewLibrary(), nullptr);
    EXPECT_FALSE(box->answersBrushes());
    EXPECT_EQ(box->viewCurrentBrushPtr(), nullptr);
    // The folder's place taken by a file: the library cannot be made.
    session_->data_dir = folder_.path() + "/blocked/";
    { std::ofstream(folder_.path() + "/blocked") << "x"; }
    box_ = std::make_unique<CBrushBox>();
    box_->initialize();
    EXPECT_TRUE(statusFailed());
    clearError();
    EXPECT_EQ(box_->viewLibrary(), nullptr);
    EXPECT_EQ(box_->viewCurrentBrushPtr(), nullptr);
}

// A first start whose filling of the default tips fails (an allocation made
// to fail, earlier and later in the filling) leaves no library behind, and
// the next start makes all 180 tips.
TEST_F(BrushBoxTest, AFailedCreationLeavesNoLibraryAndTheNextStartMakesTheTips) {
    if (!allocationFailuresInjected()) GTEST_SKIP() << "no allocation can be made to fail in this build";
    int failed_while_filling = 0;
    for (int n = 1; n < 200000; n += n / 3 + 1) {
        SCOPED_TRACE(n);
        box_.reset();
        std::error_code ignored;
        std::filesystem::remove(libraryPath(), ignored);
        auto made = std::make_unique<CBrushBox>();
        if (statusFailed()) clearError();
        failAllocationIn(n);
        made->initialize();
        const bool reached = allocationFailureReached();
        failAllocationIn(0);
        const bool failed = statusFailed();
        if (failed) clearError();
        if (!reached) {
            EXPECT_FALSE(failed) << statusMessage();
            break;
        }
        const bool had_library = made->viewLibrary() != nullptr;
        made.reset();
        if (statusFailed()) clearError();
        if (!failed) continue;  // a failure the box recovered from
        if (std::filesystem::exists(libraryPath())) {
            // Left only by a failure after the tips were committed: whole.
            EXPECT_TRUE(had_library);
        }
        if (!had_library) ++failed_while_filling;
        CBrushBox* box = start();
        ASSERT_NE(box->viewLibrary(), nullptr);
        PERS_LINKED_LIST* list = nullptr;
        box->viewLibrary()->viewList(&list);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->viewCount(), 180);
        EXPECT_NE(box->viewCell(11, 2, 4)->tip, nullptr) << "the last cell filled";
        ASSERT_NE(box->viewCurrentBrushPtr(), nullptr);
    }
    EXPECT_GT(failed_while_filling, 3) << "failures inside the filling were reached";
}

// Out-of-range setters answer 0 and change nothing; in range they call the
// box back.
TEST_F(BrushBoxTest, TheToolSettingsRefuseValuesOutOfRangeAndCallTheBoxBack) {
    CBrushBox* box = start();
    CToolSettings& settings = theToolSettings();
    struct CASE {
        int (CToolSettings::*set)(std::int32_t);
        std::int32_t low, high;
    };
    for (const CASE& c : {CASE{&CToolSettings::setOpacity, 1, 100}, CASE{&CToolSettings::setSpacing, 0, 100},
                          CASE{&CToolSettings::setTipShape, 0, 2}, CASE{&CToolSettings::setSoftnessRow, 0, 4},
                          CASE{&CToolSettings::setSizeIndex, 0, 11}}) {
        EXPECT_EQ((settings.*c.set)(c.low - 1), 0);
        EXPECT_EQ((settings.*c.set)(c.high + 1), 0);
    }
    EXPECT_EQ(settings.viewOpacity(), 100);
    EXPECT_EQ(settings.viewSpacing(), 70);
    EXPECT_EQ(settings.setTipShape(1), 1);
    EXPECT_EQ(settings.setSoftnessRow(4), 1);
    EXPECT_EQ(settings.setSizeIndex(11), 1);
    std::uint8_t index = 0, shape = 0, row = 0;
    box->viewCurrentBrush(&index, &shape, &row);
    EXPECT_EQ(std::vector<int>({index, shape, row}), std::vector<int>({11, 1, 4}));
    EXPECT_EQ(paramsOf(box->viewCurrentBrushPtr()).roundness, 0.333f);
    EXPECT_EQ(box->viewCurrentBrushPtr()->viewAlphaUsers(), 1);
    // The tip shape alone: the box takes the row of the new shape (the
    // custom tip's own row 0, then the round tips' row 4 again).
    for (const std::int32_t to : {2, 0}) {
        SCOPED_TRACE(to);
        EXPECT_EQ(settings.setTipShape(to), 1);
        box->viewCurrentBrush(&index, &shape, &row);
        EXPECT_EQ(shape, to);
        EXPECT_EQ(row, settings.viewSoftnessRow());
        EXPECT_EQ(row, to == 2 ? 0 : 4);
    }
    int fade = -1, option = -1;
    box->viewCurrentFade(fade);
    box->viewToolOption(option);
    EXPECT_EQ(fade, 0);
    EXPECT_EQ(option, 1);
}

}  // namespace

// The palette's and panes' interface over the real box: each row a call, its
// answer and what the settings and the box hold after it.
TEST_F(BrushBoxTest, TheSettingsInterfaceMovesTheBoxAsTheRowsSay) {
    CBrushBox* box = start();
    CToolSettings& settings = theToolSettings();
    EXPECT_EQ(settings.GetSpacing(), 70) << "a new session's spacing";
    std::int32_t info[4] = {-1, -1, -1, -1};
    ASSERT_EQ(settings.LoadBrushInfo(info, 0, 2, 4), 1) << "the box's first brush";
    EXPECT_EQ(std::vector<int>(info, info + 4), std::vector<int>({9, 50, 100, 0}));
    ASSERT_EQ(settings.LoadBrushInfo(info, 1, 0, 11), 1);
    EXPECT_EQ(std::vector<int>(info, info + 4), std::vector<int>({54, 0, 33, -45}));
    for (const std::vector<int>& place : {std::vector<int>{3, 0, 0}, {0, 5, 0}, {0, 0, 12}, {3, 5, 12}}) {
        std::int32_t untouched[4] = {7, 7, 7, 7};
        EXPECT_EQ(settings.LoadBrushInfo(untouched, place[0], place[1], place[2]), 0);
        EXPECT_EQ(std::vector<int>(untouched, untouched + 4), std::vector<int>({7, 7, 7, 7}));
    }
    struct ROW {
        const char* call;
        int (*run)(CToolSettings&);
        int answer;
        int family, hardness, custom, box_shape, box_row, box_index, opacity, path;
    };
    const ROW rows[] = {
        {"SetOpacity(0)", [](CToolSettings& s) { return s.SetOpacity(0); }, 0, 0, 2, 0, 0, 2, 4, 100, 0},
        {"SetOpacity(40)", [](CToolSettings& s) { return s.SetOpacity(40); }, 1, 0, 2, 0, 0, 2, 4, 40, 0},
        {"SetCustomRow(3)", [](CToolSettings& s) { return s.SetCustomRow(3); }, 1, 0, 2, 3, 0, 3, 4, 40, 0},
        {"SetHardness(2)", [](CToolSettings& s) { return s.SetHardness(2); }, 1, 0, 2, 3, 0, 2, 4, 40, 0},
        {"SetShapeKind(2)", [](CToolSettings& s) { return s.SetShapeKind(2); }, 1, 2, 2, 3, 2, 3, 4, 40, 0},
        {"SetShapeKind(0)", [](CToolSettings& s) { return s.SetShapeKind(0); }, 1, 0, 2, 3, 0, 2, 4, 40, 0},
        {"SetCustomRow(1)", [](CToolSettings& s) { return s.SetCustomRow(1); }, 1, 0, 2, 1, 0, 1, 4, 40, 0},
        {"SetShapeKind(1) keeps the box's row", [](CToolSettings& s) { return s.SetShapeKind(1); }, 1, 1, 2, 1, 1, 1,
         4, 40, 0},
        {"SetShapeKind(2)", [](CToolSettings& s) { return s.SetShapeKind(2); }, 1, 2, 2, 1, 2, 1, 4, 40, 0},
        {"SetHardness(3) in family 2", [](CToolSettings& s) { return s.SetHardness(3); }, 1, 2, 3, 1, 2, 3, 4, 40, 0},
        {"SetBrushIndex(12)", [](CToolSettings& s) { return s.SetBrushIndex(12); }, 0, 2, 3, 1, 2, 3, 4, 40, 0},
        {"SetShapeKind(3)", [](CToolSettings& s) { return s.SetShapeKind(3); }, 0, 2, 3, 1, 2, 3, 4, 40, 0},
        {"SetShapeKind(0)", [](CToolSettings& s) { return s.SetShapeKind(0); }, 1, 0, 3, 1, 0, 3, 4, 40, 0},
        {"SetBrushIndex(7)", [](CToolSettings& s) { return s.SetBrushIndex(7); }, 1, 0, 3, 1, 0, 3, 7, 40, 0},
        {"SetPathType(4)", [](CToolSettings& s) { return s.SetPathType(4); }, 0, 0, 3, 1, 0, 3, 7, 40, 0},
        {"SetPathType(2)", [](CToolSettings& s) { return s.SetPathType(2); }, 1, 0, 3, 1, 0, 3, 7, 40, 2},
    };
    for (const ROW& r : rows) {
        SCOPED_TRACE(r.call);
        EXPECT_EQ(r.run(settings), r.answer);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        std::uint8_t index = 0, shape = 0, row = 0;
        box->viewCurrentBrush(&index, &shape, &row);
        int gc = -1;
        box->viewCurrentGC(gc);
        EXPECT_EQ(std::vector<int>({settings.GetShapeKind(), settings.GetHardness(), settings.GetCustomRow(), shape,
                                    row, index, settings.GetOpacity(), settings.GetPathType(), gc}),
                  std::vector<int>({r.family, r.hardness, r.custom, r.box_shape, r.box_row, r.box_index, r.opacity,
                                    r.path, r.path}));
        EXPECT_EQ(settings.GetActiveRow(), r.family == 2 ? r.custom : r.hardness);
    }
    EXPECT_EQ(settings.SetFade(-9), -9);
    settings.SetChannel(40);
    EXPECT_EQ(settings.GetChannel(), 40);
}

// "&Default": the current tool's own defaults; the neon brush changes
// nothing, the area selection all but the opacity.
TEST_F(BrushBoxTest, ResetToToolDefaultsTakesTheCurrentToolsOwnValues) {
    start();
    CToolSettings& settings = theToolSettings();
    ERASE_OP erase;
    erase.setDefaultBrush(9, 1, 4);
    erase.setDefaultOpacity(0.57f);
    erase.setDefaultSpacing(33);
    NEON_BRUSH_OP neon;
    neon.setDefaultBrush(9, 1, 4);
    AREA_OP area;
    area.setDefaultBrush(9, 1, 4);
    const auto state = [&] {
        return std::vector<int>({settings.GetBrushIndex(), settings.GetShapeKind(), settings.GetHardness(),
                                 settings.GetOpacity(), settings.GetSpacing(), settings.GetPathType()});
    };
    const auto prime = [&] {
        settings.SetShapeKind(0);
        settings.SetHardness(2);
        settings.SetBrushIndex(4);
        settings.SetOpacity(20);
        settings.SetSpacing(5);
        settings.SetPathType(3);
        ASSERT_EQ(state(), std::vector<int>({4, 0, 2, 20, 5, 3}));
    };
    struct ROW {
        const char* tool;
        BRED_OP* op;
        std::vector<int> after;
    };
    std::int32_t area_spacing = 0;
    area.viewDefaultSpacing(&area_spacing);
    for (const ROW& r : {ROW{"none", nullptr, {4, 0, 2, 20, 5, 3}}, ROW{"neon", &neon, {4, 0, 2, 20, 5, 3}},
                         ROW{"erase", &erase, {9, 1, 4, 57, 33, 0}},
                         ROW{"area selection", &area, {9, 1, 4, 20, area_spacing, 0}}}) {
        SCOPED_TRACE(r.tool);
        prime();
        session_->setCurrentTool(r.op);
        settings.ResetToToolDefaults();
        EXPECT_FALSE(statusFailed()) << statusMessage();
        EXPECT_EQ(state(), r.after);
    }
    session_->setCurrentTool(nullptr);
}
