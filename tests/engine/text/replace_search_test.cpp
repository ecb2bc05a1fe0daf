// The replaceable-item search over libraries built here (texts, source
// areas, fills, source shapes, lens infos), the source-image search and
// its application, fitting and re-application to every frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/geometry/base/geom_comp.h"
#include "engine/model/picture/anim_library_file.h"
#include "engine/model/picture/snapshot.h"
#include "engine/model/picture/source_info_list.h"
#include "engine/model/picture/source_shape_info_list.h"
#include "engine/model/picture/src_picture.h"
#include "engine/paint/fill_info_lists.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/text/search_op.h"
#include "engine/text/search_src_op.h"
#include "library_fixture.h"

namespace {

using S = SOURCE_INFO_LIST;

// One mask for the six kinds of item the search can list, so that a single run fills a list for
// each kind it finds. A kind with no item leaves its list null, as the trailing-record case shows.
constexpr std::uint32_t ALL_ITEMS = REPLACE_INFO::TEXTS | REPLACE_INFO::SOURCES | REPLACE_INFO::BEVELS |
                                    REPLACE_INFO::COLUMNS | REPLACE_INFO::SOURCE_SHAPES | REPLACE_INFO::LENS_INFOS;

// A decoded copy of one source record. The list holds records as raw bytes read through offsets;
// the copy lets a test compare values without pointing into the list, which may be deleted
// meanwhile.
struct SOURCE_ROW {
    std::int16_t number;
    std::vector<float> box;  // top, left, right, bottom
    // Frames count from 0 here, while the lens infos count them from 1: an item in the first frame
    // has first = 0 and lens-info frame 1.
    std::int32_t first = -1, last = -1;  // -1: the short form
};

// Reads the found number and box of each record, not the wanted ones that an application writes. A
// null list gives no rows, just as an empty one does, so a test that must tell them apart looks at
// the pointer itself.
std::vector<SOURCE_ROW> sourceRows(SOURCE_INFO_LIST* list) {
    std::vector<SOURCE_ROW> out;
    for (std::size_t i = 0; list && i < list->viewCount(); ++i) {
        const std::uint8_t* r = list->viewAt(i);
        SOURCE_ROW row;
        row.number = S::viewInt16(r, S::SLOT_FOUND_OFFSET);
        float b[4];
        S::viewBox(r, S::FOUND_BOX_OFFSET, b);
        row.box.assign(b, b + 4);
        // The frame fields are read just for records in the frame form. A short record keeps -1 in
        // both, which is how the tests recognise a search made without frames.
        if (list->isFrameForm(i)) {
            row.first = S::viewInt32(r, S::FIRST_FRAME_OFFSET);
            row.last = S::viewInt32(r, S::LAST_FRAME_OFFSET);
        }
        out.push_back(row);
    }
    return out;
}

// Puts a whole list into one string, so that a single comparison covers count, order and content
// and a mismatch prints readably. Source 3 with box A in the first frame gives "3:[10 10 20 20 ]
// 0-0; ". Coordinates are cut to whole numbers, so differences in the fraction do not show here.
std::string describe(const std::vector<SOURCE_ROW>& rows) {
    std::string s;
    for (const SOURCE_ROW& r : rows) {
        s += std::to_string(r.number) + ":[";
        for (float v : r.box) s += std::to_string(static_cast<int>(v)) + " ";
        s += "] " + std::to_string(r.first) + "-" + std::to_string(r.last) + "; ";
    }
    return s;
}

// Lens boxes as source boxes: the source shape of a new lens-transform op
// is the lens's outline.
std::vector<float> boxOf(const BBOX& b) {
    // The order top, left, right, bottom must match SOURCE_ROW::box, since the vectors are
    // compared element by element.
    return {static_cast<float>(b.top), static_cast<float>(b.left), static_cast<float>(b.right),
            static_cast<float>(b.bottom)};
}

// Adds the search of a stored library to the fixture that builds one. A test builds lenses and
// snapshots, closes the picture and then collects from the file at its path; the lists found
// belong to the test, which frees them with deleteLists.
class ReplaceSearchTest : public LibraryFixture {
protected:
    // The source slots are set through static calls and not through the fixture, so they are
    // emptied here before the base fixture is taken down; otherwise one test's slots could reach
    // the next.
    void TearDown() override {
        SRC_PICTURE::clearAllSlots();
        LibraryFixture::TearDown();
    }
    // The items of the library at path, every kind, marking frames.
    void collect(const std::string& path, REPLACE_INFO* info, const char* first = nullptr,
                 const char* last = nullptr, const std::int16_t* filter = nullptr) {
        VL_PATH p(path.c_str());
        info->flags = ALL_ITEMS;
        // The info keeps just the pointer, so the caller's array has to live until the search is
        // over. Null means that no source number is filtered out.
        info->source_filter = filter;
        SEARCH_OP search;
        search.getInfoFromAnimationFile(&p, first, last, info, TRUE);
    }
};

// Boxes as (top, left, right, bottom).
const BBOX BOX_A(10, 10, 20, 20), BOX_B(2, 12, 30, 44), BOX_C(14, 4, 40, 30), BOX_D(30, 40, 60, 45);

// Each case builds a library in the open picture; the loop below closes it, searches the stored
// file and hands the lists to the case's check.
TEST_F(ReplaceSearchTest, LibraryItemsAsTheFramesHoldThem) {
    struct Case {
        const char* name;
        std::function<void(ReplaceSearchTest&)> build;  // the frames, the picture left open
        std::function<void(REPLACE_INFO&)> check;
        // Source numbers to keep, filled up with zeros to ten entries; an empty vector is passed
        // on as a null filter.
        std::vector<std::int16_t> filter;
    };
    const std::vector<Case> cases = {
        {"one frame: one snapshot walked",
         [](ReplaceSearchTest& t) {
             t.addTransformLens(BOX_A, 3);
             t.snapshot("A");
         },
         [](REPLACE_INFO& info) {
             EXPECT_EQ(describe(sourceRows(info.sources)), describe({{3, boxOf(BOX_A), 0, 0}}));
             ASSERT_NE(info.lens_infos, nullptr);
             // The file also holds a trailing record after frame A, yet the lens is listed once:
             // that record is not walked.
             ASSERT_EQ(info.lens_infos->viewCount(), 1);
             EXPECT_EQ(info.lens_infos->viewAt(0).frame, 1) << "lens-info frames 1-based";
             EXPECT_EQ(info.lens_infos->viewAt(0).group, 1);
             EXPECT_EQ(info.lens_infos->viewAt(0).source, 3);
         },
         {}},
        {"only the trailing record: nothing",
         [](ReplaceSearchTest& t) { t.addTransformLens(BOX_A, 3); },
         [](REPLACE_INFO& info) {
             // The lens was added but no snapshot followed, so it stands in the trailing record
             // alone. Lists are created on the first find, hence null and not empty.
             EXPECT_EQ(info.sources, nullptr);
             EXPECT_EQ(info.lens_infos, nullptr);
             EXPECT_EQ(info.source_shapes, nullptr);
         },
         {}},
        {"source 3 in two frames: one record, the union, first and last frame",
         [](ReplaceSearchTest& t) {
             // Both lenses show source 3, so their boxes merge: top min(10, 2) = 2, left min(10,
             // 12) = 10, right max(20, 30) = 30, bottom max(20, 44) = 44.
             t.addTransformLens(BOX_A, 3);
             t.snapshot("A");
             t.addTransformLens(BOX_B, 3);
             t.snapshot("B");
         },
         [](REPLACE_INFO& info) {
             // Frame A: A; frame B: A and B.
             EXPECT_EQ(describe(sourceRows(info.sources)), describe({{3, {2, 10, 30, 44}, 0, 1}}));
             ASSERT_NE(info.lens_infos, nullptr);
             // Lens infos are not merged as source records are: lens A counts once in each frame
             // and lens B once in the second, which makes 1 + 2 = 3.
             ASSERT_EQ(info.lens_infos->viewCount(), 3);
             EXPECT_EQ(info.lens_infos->viewAt(0).frame, 1);
             EXPECT_EQ(info.lens_infos->viewAt(1).frame, 2);
             EXPECT_EQ(info.lens_infos->viewAt(2).frame, 2);
             // A group stands for a source number, not for a lens or a frame, so three infos of
             // source 3 share group 1.
             for (int i = 0; i < 3; ++i) EXPECT_EQ(info.lens_infos->viewAt(i).group, 1);
         },
         {}},
        {"numbers met as 5, 2, 7 kept as 2, 5, 7; groups by source",
         [](ReplaceSearchTest& t) {
             t.addTransformLens(BOX_A, 5);
             t.addTransformLens(BOX_B, 2);
             t.addTransformLens(BOX_C, 7);
             t.snapshot("A");
         },
         [](REPLACE_INFO& info) {
             EXPECT_EQ(describe(sourceRows(info.sources)),
                       describe({{2, boxOf(BOX_B), 0, 0}, {5, boxOf(BOX_A), 0, 0}, {7, boxOf(BOX_C), 0, 0}}));
             ASSERT_NE(info.lens_infos, nullptr);
             ASSERT_EQ(info.lens_infos->viewCount(), 3);
             // Three different sources make three groups, numbered from 1 along the list.
             EXPECT_EQ(info.lens_infos->viewAt(0).group, 1);
             EXPECT_EQ(info.lens_infos->viewAt(1).group, 2);
             EXPECT_EQ(info.lens_infos->viewAt(2).group, 3);
             ASSERT_NE(info.source_shapes, nullptr);
             EXPECT_EQ(info.source_shapes->viewCount(), 3);
         },
         {}},
        {"a filter drops the source record, keeps shape and lens info",
         [](ReplaceSearchTest& t) {
             t.addTransformLens(BOX_A, 3);
             t.addTransformLens(BOX_B, 4);
             t.snapshot("A");
         },
         [](REPLACE_INFO& info) {
             // The filter names what stays: 4 is in it, 3 is not. It acts on the source records
             // alone, so both lenses still give a source shape and a lens info below.
             EXPECT_EQ(describe(sourceRows(info.sources)), describe({{4, boxOf(BOX_B), 0, 0}}));
             ASSERT_NE(info.source_shapes, nullptr);
             EXPECT_EQ(info.source_shapes->viewCount(), 2);
             ASSERT_NE(info.lens_infos, nullptr);
             EXPECT_EQ(info.lens_infos->viewCount(), 2);
         },
         {4, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a disabled op ignored, a disabled lens examined; fills and texts",
         [](ReplaceSearchTest& t) {
             // The two flags differ in effect: disabling the op hides source 3 from the search,
             // while disabling the whole lens leaves source 6 and the text to be found.
             LENS* skipped = t.addTransformLens(BOX_A, 3);
             firstOp(skipped)->setDisabled(TRUE);
             LENS* off = t.addTransformLens(BOX_B, 6);
             off->setDisabled(TRUE);
             // The angles here and in the next call lie outside a full turn on purpose and are
             // found wrapped into 0 to 359: 400 - 360 = 40, -30 + 360 = 330, 725 - 720 = 5. The
             // distance 12 is no angle and stays.
             t.addBevelLens(BOX_C, 400);
             t.addColumnLens(BOX_D, -30, 725, 12);
             LENS* text = t.addText("Title", 4, 40);
             text->setDisabled(TRUE);
             t.picture_->softCommit();
             t.snapshot("A");
         },
         [](REPLACE_INFO& info) {
             EXPECT_EQ(describe(sourceRows(info.sources)), describe({{6, boxOf(BOX_B), 0, 0}}));
             ASSERT_NE(info.bevels, nullptr);
             ASSERT_EQ(info.bevels->viewCount(), 1);
             EXPECT_EQ(info.bevels->viewAt(0)->light_angle, 40);
             // A fill is found with its replace flag clear, so handing the list straight back
             // changes nothing until a caller sets the flag.
             EXPECT_EQ(info.bevels->viewAt(0)->replace, 0);
             ASSERT_NE(info.columns, nullptr);
             ASSERT_EQ(info.columns->viewCount(), 1);
             EXPECT_EQ(info.columns->viewAt(0)->light_angle, 330);
             EXPECT_EQ(info.columns->viewAt(0)->column_angle, 5);
             EXPECT_EQ(info.columns->viewAt(0)->distance, 12);
             ASSERT_NE(info.texts, nullptr);
             ASSERT_EQ(info.texts->viewCount(), 1);
             EXPECT_EQ(TEXT_RECORD::read(info.texts->viewRecordAt(0)).text, "Title");
         },
         {}},
        {"an overlay gives its last layer only",
         [](ReplaceSearchTest& t) {
             // The overlay layer is added (and made current) on a picture
             // without graphics.
             OP_LAYER* first = t.picture_->viewCurrentOpLayers().front();
             // Must come before the first lens, and the pointer to the first layer is taken before
             // it, because the new layer becomes the current one.
             t.picture_->setOverlay(TRUE);
             t.addTransformLens(BOX_B, 8);
             // Back to the first layer, so that source 3 lands there and source 8 alone is on the
             // overlay; the search then has to pick 8.
             t.picture_->setCurrentOpLayer(first, FALSE);
             t.addTransformLens(BOX_A, 3);
             t.snapshot("A");
         },
         [](REPLACE_INFO& info) {
             EXPECT_EQ(describe(sourceRows(info.sources)), describe({{8, boxOf(BOX_B), 0, 0}}));
         },
         {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case uses the picture the fixture has already opened; each later one gets a
        // file of its own, the second being lib2.vtl.
        if (n++ > 0) openPicture(("lib" + std::to_string(n) + ".vtl").c_str());
        c.build(*this);
        ASSERT_NO_FAILURE();
        closePicture();
        // Read after closing, when the picture has finished writing, so that a later difference
        // can come from the search alone.
        const std::string before = readFileBytes(path_);
        REPLACE_INFO info;
        collect(path_, &info, nullptr, nullptr, c.filter.empty() ? nullptr : c.filter.data());
        ASSERT_NO_FAILURE();
        // An ASSERT inside the check leaves just that lambda, so the byte comparison and
        // deleteLists below still run.
        c.check(info);
        EXPECT_EQ(readFileBytes(path_), before) << "the library is only read";
        info.deleteLists();
    }
}

TEST_F(ReplaceSearchTest, AFrameNameTheStoreLacksReports307AndKeepsNoList) {
    addTransformLens(BOX_A, 3);
    snapshot("A");
    addText("words", 4, 40);
    snapshot("B");
    closePicture();
    VL_PATH path(path_.c_str());
    ANIM_LIBRARY_FILE file(&path);
    file.acquire(TRUE);
    ASSERT_NO_FAILURE();
    // The second record renamed in memory: its name names no checkpoint.
    SNAPSHOT_LIST* list = nullptr;
    file.viewSnapshots(&list);
    std::vector<SNAPSHOT*> records = listEntries<SNAPSHOT>(list);
    // Two named frames and the trailing record.
    ASSERT_EQ(records.size(), 3u);
    // Five bytes: the four letters and the terminating zero, so that nothing of the old name is
    // left behind. The file on disk keeps its name B.
    std::memcpy(records[1]->viewBody() + SNAPSHOT::NAME_OFFSET, "Gone", 5);
    REPLACE_INFO info;
    info.flags = ALL_ITEMS;
    SEARCH_OP search;
    // Frame A is walked first and succeeds, so source 3 is already recorded with frames 0-0 when
    // the second name cannot be resolved and the search stops.
    search.getInfoFromSnapshots(&file, nullptr, nullptr, &info, 2, TRUE);
    // Taking the code also clears the failure, without which the last line of the test could not
    // pass.
    EXPECT_EQ(takeCode(), -307);
    // The lists of the first frame stay the caller's until it deletes them.
    EXPECT_EQ(describe(sourceRows(info.sources)), describe({{3, boxOf(BOX_A), 0, 0}}));
    // A failed search does not free what it gathered, so the caller deletes the lists on this path
    // too.
    info.deleteLists();
    file.release(TRUE);
    EXPECT_NO_FAILURE();
}

// The records are written by hand instead of found by a search. Texts are handed out in list order
// through a counter in the info, whereas the one bevel or column record serves whichever fill of
// its kind is met.
TEST_F(ReplaceSearchTest, ReplacingIntoOneLensAndIntoEveryFill) {
    LENS* text = addText("Title", 4, 40);
    LENS* other = addText("Other", 4, 20);
    LENS* bevel = addBevelLens(BOX_C, 10);
    LENS* column = addColumnLens(BOX_D, 20, 30, 5);
    ASSERT_NO_FAILURE();
    REPLACE_INFO info;
    info.texts = new TEXTINFO_LIST;
    // Spaces and a tab only: such a text counts as blank although the string is not empty.
    info.texts->addATextInfo(-1, "DejaVu Sans", 0, 12, 0, 0, 0, 0, 0, 0, 0, 1, "  \t ");
    info.bevels = new BEVEL_INFO_LIST;
    info.bevels->addAtEnd(-90, 1);
    info.columns = new COLUMN_INFO_LIST;
    // Out of range as in the search cases: 370 becomes 10 and -10 becomes 350, while the distance
    // 7 is taken as it is.
    info.columns->addAtEnd(370, -10, 7, 1);
    SEARCH_OP search;
    // A blank replacement disables its lens and leaves the text alone.
    search.replaceInfoOfLens(text, &info);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(text->isDisabled());
    char* string = nullptr;
    text->viewRegion()->viewText(&string);
    EXPECT_STREQ(string, "Title");
    // The record is used up even though its text was not written into the lens.
    EXPECT_EQ(info.text_counter, 1);
    // The counter at the list's end: no record, the lens keeps its text.
    search.replaceInfoOfLens(other, &info);
    ASSERT_NO_FAILURE();
    // The counter is 1 and the list holds one record, so there is nothing left to hand out; the
    // counter must not run on past the end.
    EXPECT_EQ(info.text_counter, 1);
    EXPECT_FALSE(other->isDisabled());
    other->viewRegion()->viewText(&string);
    EXPECT_STREQ(string, "Other");
    // The fills of one lens, then of every lens through the flags.
    search.replaceInfoOfLens(bevel, &info);
    // -90 + 360 = 270. The last argument of addAtEnd above set the replace flag, which lets the
    // record through.
    EXPECT_EQ(dynamic_cast<BEVEL_FILL_OP*>(firstOp(bevel))->viewLightAngle(), 270);
    info.columns->viewAt(0)->replace = 0;
    search.replaceInfoOfLens(column, &info);
    int light = 0, angle = 0, distance = 0;
    dynamic_cast<COLUMN_FILL_OP*>(firstOp(column))->viewAngles(&light, &angle, &distance);
    EXPECT_EQ(light, 20) << "replace flag clear: unchanged";
    info.columns->viewAt(0)->replace = 1;
    // On this path a kind has to pass two gates: its flag in the info and the replace flag of its
    // record.
    info.flags = REPLACE_INFO::REPLACE_COLUMNS;
    search.replaceFillInfo(currentLayers(), FALSE, &info, FALSE);
    ASSERT_NO_FAILURE();
    dynamic_cast<COLUMN_FILL_OP*>(firstOp(column))->viewAngles(&light, &angle, &distance);
    EXPECT_EQ(light, 10);
    EXPECT_EQ(angle, 350);
    EXPECT_EQ(distance, 7);
    EXPECT_EQ(dynamic_cast<BEVEL_FILL_OP*>(firstOp(bevel))->viewLightAngle(), 270) << "no bevel flag";
    info.deleteLists();
}

// ----- The source-image search and its application

TEST_F(ReplaceSearchTest, ApplyingSourceRecordsToTheOps) {
    LENS* a = addTransformLens(BOX_A, 3);
    LENS* b = addTransformLens(BOX_B, 3);
    ASSERT_NO_FAILURE();
    auto* op_a = dynamic_cast<LENS_TRANSFORM_EFFECT_OP*>(firstOp(a));
    auto* op_b = dynamic_cast<LENS_TRANSFORM_EFFECT_OP*>(firstOp(b));
    SOURCE_INFO_LIST* list = nullptr;
    SEARCH_SRC_OP search;
    // A search of the open picture, without frames: the record comes in the short form, hence -1
    // for both. Both lenses show source 3, so one record holds the union of boxes A and B.
    search.getSrcInfoFromPicture(picture_.get(), nullptr, &list);
    ASSERT_NO_FAILURE();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(describe(sourceRows(list)), describe({{3, {2, 10, 30, 44}, -1, -1}}));
    float before_a[3][3], before_b[3][3], m[3][3];
    op_a->viewMatrix(before_a);
    op_b->viewMatrix(before_b);
    // Matrices are compared element by element within 1e-5, so that rounding does not count as a
    // change.
    const auto sameMatrix = [](const float x[3][3], const float y[3][3]) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                if (std::fabs(x[r][c] - y[r][c]) > 1e-5f) return false;
        return true;
    };

    // A new box within 0.01 of the old: the ops untouched.
    std::uint8_t* r = list->viewAt(0);
    // Each side moves by 0.004, below the 0.01 at which a box counts as changed.
    float box[4] = {2.004f, 10.004f, 30.004f, 44.004f};
    S::setBox(r, S::WANTED_BOX_OFFSET, box);
    search.applySrcInfoOnOpLayerList(currentLayers(), FALSE, list, FALSE);
    ASSERT_NO_FAILURE();
    op_a->viewMatrix(m);
    EXPECT_TRUE(sameMatrix(m, before_a));
    op_b->viewMatrix(m);
    EXPECT_TRUE(sameMatrix(m, before_b));

    // A new source number switches only the op whose entity id it carries.
    S::setInt16(r, S::SLOT_WANTED_OFFSET, 6);
    // With TRUE as the last argument of the application the id narrows the match: both ops show
    // source 3, but just op_b switches to 6.
    S::setInt32(r, S::OP_ID_OFFSET, op_b->viewId());
    search.applySrcInfoOnOpLayerList(currentLayers(), FALSE, list, TRUE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op_a->viewSrcSlot(), 3);
    EXPECT_EQ(op_b->viewSrcSlot(), 6);

    // A moved and doubled box maps the old box onto the new one.
    S::setInt16(r, S::SLOT_WANTED_OFFSET, 3);
    // The old box is 20 wide and 42 high, the new one 40 wide and 84 high, which gives the factor
    // 2 both ways.
    const float moved[4] = {12.0f, 20.0f, 60.0f, 96.0f};  // top + 10, left + 10, twice as large
    S::setBox(r, S::WANTED_BOX_OFFSET, moved);
    search.applySrcInfoOnOpLayerList(currentLayers(), FALSE, list, FALSE);
    ASSERT_NO_FAILURE();
    GEOM_COMP* shape = nullptr;
    op_a->viewSrcShape(&shape, TRUE);
    ASSERT_NE(shape, nullptr);
    FLOAT_BBOX after;
    shape->viewBBox(after);
    // Box A (10, 10, 20, 20) in the old box (2, 10, 30, 44): top
    // 12 + 2 x 8, left 20 + 2 x 0, right 20 + 2 x 10, bottom 12 + 2 x 18.
    EXPECT_NEAR(after.top, 28.0f, 0.01f);
    EXPECT_NEAR(after.left, 20.0f, 0.01f);
    EXPECT_NEAR(after.right, 40.0f, 0.01f);
    EXPECT_NEAR(after.bottom, 48.0f, 0.01f);

    // An old box without width never scales: the shape only moves.
    const float flat[4] = {5.0f, 5.0f, 5.0f, 9.0f};
    S::setBox(r, S::FOUND_BOX_OFFSET, flat);
    const float flat_new[4] = {6.0f, 8.0f, 8.0f, 10.0f};
    S::setBox(r, S::WANTED_BOX_OFFSET, flat_new);
    search.applySrcInfoOnOpLayerList(currentLayers(), FALSE, list, FALSE);
    EXPECT_NO_FAILURE();
    // The search allocated this list and the caller owns it; no REPLACE_INFO frees it here.
    delete list;
}

// A search only reads. The library's lens shows source 2 through an op
// whose source shape was never built; whatever slot 2 holds (nothing, a
// file not opened yet, a file opened in the slot, a file that has gone),
// every search of the library leaves its name, picture and tag as they
// were, and the library's bytes; the records carry the slot's tag and the
// lens's outline.
TEST_F(ReplaceSearchTest, ASearchLeavesTheSourceSlotsAsTheyWere) {
    LENS_TRANSFORM_EFFECT_OP bare;
    // Source numbers count from 1, so this is the slot that the calls below address by index 1.
    bare.setSrcPicture(2);
    LENS* lens = addLensWithOp(BOX_B, &bare);
    ASSERT_NE(lens, nullptr);
    snapshot("A");
    const std::string lens_library = folder_ / "sources.opl";
    VL_PATH opl(lens_library.c_str());
    // Exported while the picture is still open; the lens library is the second file whose bytes
    // must not change.
    picture_->exportOpListFile(&opl);
    ASSERT_NO_FAILURE();
    closePicture();
    const std::string library = path_;
    const std::string source = folder_ / "source.vtl";
    {
        VL_PATH path(source.c_str());
        // Made and closed in a scope of its own, so that the file is complete and no longer held
        // when the slots name it.
        PICTURE made(&path, 0.0);
        createFromRandom(made, TRUE, 9);
        made.close(FALSE);
        ASSERT_NO_FAILURE();
    }
    const std::string before = readFileBytes(library), opl_before = readFileBytes(lens_library);
    constexpr std::int16_t TAG = 5;

    struct Slot {
        const char* name;
        std::string file;  // empty: no name
        bool opened;
    };
    struct Search {
        const char* name;
        // Each search leaves its list in info->sources and returns the same pointer, so
        // deleteLists frees it whichever search ran.
        std::function<SOURCE_INFO_LIST*(REPLACE_INFO*)> run;  // the records found
    };
    const std::vector<Slot> slots = {{"an empty slot", "", false},
                                     {"a file not opened yet", source, false},
                                     {"a file opened in the slot", source, true},
                                     {"a file that has gone", folder_ / "gone.vtl", false}};
    const std::vector<Search> searches = {
        {"the animation's sources",
         [&library](REPLACE_INFO* info) {
             VL_PATH p(library.c_str());
             SEARCH_SRC_OP().getSrcInfoFromAnimationFile(&p, nullptr, nullptr, &info->sources, TRUE);
             return info->sources;
         }},
        {"the animation's replaceable items",
         [this, &library](REPLACE_INFO* info) {
             collect(library, info);
             return info->sources;
         }},
        {"the lens library's sources",
         [&opl](REPLACE_INFO* info) {
             SEARCH_SRC_OP().getSrcInfoFromOpListFile(&opl, &info->sources);
             return info->sources;
         }},
    };
    SRC_PICTURE* slot = session_->viewSrcSlot(1);
    ASSERT_NE(slot, nullptr);
    // Four slot states times three searches: each pass sets the slot up afresh, notes its name and
    // picture, searches and compares.
    for (const Slot& s : slots) {
        for (const Search& search : searches) {
            SCOPED_TRACE(std::string(s.name) + ", " + search.name);
            SRC_PICTURE::setSlot(1, s.file.empty() ? nullptr : s.file.c_str(), 0.0, 0.0, 0, 0, 1.0);
            if (s.opened) {
                VL_PATH path(s.file.c_str());
                auto* picture = new PICTURE(&path, 0.0);
                picture->open(FALSE, FALSE);
                // This call takes the source number 2, while setSlot and setSlotTag take the index
                // 1; both mean the same slot.
                SRC_PICTURE::setSlotPicture(2, picture);
            }
            SRC_PICTURE::setSlotTag(1, TAG);
            ASSERT_NO_FAILURE();
            // Copied into a string, because comparing the slot's own pointer later would not show
            // a name changed in place. A slot without a name reads as "".
            const std::string name = slot->viewName() ? slot->viewName() : "";
            PICTURE* const shown = slot->viewOwnPicture();

            REPLACE_INFO info;
            SOURCE_INFO_LIST* found = search.run(&info);
            ASSERT_NO_FAILURE();
            EXPECT_EQ(slot->viewName() ? slot->viewName() : "", name);
            EXPECT_EQ(slot->viewTag(), TAG);
            // Pointer equality covers both directions: a search may neither open the named file in
            // the slot nor replace or drop a picture already opened there.
            EXPECT_EQ(slot->viewOwnPicture(), shown);
            EXPECT_EQ(shown != nullptr, s.opened);
            const std::vector<SOURCE_ROW> rows = sourceRows(found);
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0].number, 2);
            EXPECT_EQ(rows[0].box, boxOf(BOX_B)) << "the lens's outline";
            EXPECT_EQ(S::viewInt16(found->viewAt(0), S::TAG_OFFSET), TAG);
            EXPECT_EQ(readFileBytes(library), before) << "the library is only read";
            EXPECT_EQ(readFileBytes(lens_library), opl_before);
            // This also deletes the list that found points to; the rows above are copies, but
            // found must not be used any more.
            info.deleteLists();
            SRC_PICTURE::clearAllSlots();
            // The tag is put back to -1 as a step of its own, so that no pass inherits the tag of
            // the one before.
            SRC_PICTURE::setSlotTag(1, -1);
        }
    }
}

TEST_F(ReplaceSearchTest, FittingNewBoxesIntoTheirSourcePictures) {
    // The slots hold no picture: the current picture's size (100 x 100).
    closePicture();
    PICTURE square(100, 100);
    ASSERT_NO_FAILURE();
    // The session now points at a local picture, so it has to be reset to null before the test
    // ends and the picture goes.
    session_->setCurrentPicture(&square);
    SOURCE_INFO_LIST list;
    list.addAtEnd(0.0f, 0.0f, 200.0f, 100.0f, 2);
    list.addAtEnd(0.0f, 0.0f, 200.0f, 100.0f, 4);
    list.addAtEnd(0.0f, 0.0f, 0.0f, 100.0f, 5);  // no width: left as it is
    // Slot calls count from 0, so index 3 belongs to source number 4.
    SRC_PICTURE::setSlotTag(3, 1);                // slot of number 4 tagged 1
    SEARCH_SRC_OP search;
    // The factor is the smaller of 100 / 200 and 100 / 100, so 0.5. The spare height (100 - 50) /
    // 2 = 25 goes above the box and the spare width is 0. A record that is passed over keeps the
    // box it was added with as its wanted box.
    search.fitSrcBoxes(&list, FALSE);
    ASSERT_NO_FAILURE();
    float b[4];
    S::viewBox(list.viewAt(0), S::WANTED_BOX_OFFSET, b);
    EXPECT_EQ(std::vector<float>(b, b + 4), (std::vector<float>{25.0f, 0.0f, 100.0f, 75.0f}))
        << "k 0.5: 100 x 50, centred at top 25";
    S::viewBox(list.viewAt(1), S::WANTED_BOX_OFFSET, b);
    EXPECT_EQ(std::vector<float>(b, b + 4), (std::vector<float>{0.0f, 0.0f, 200.0f, 100.0f})) << "tag 1 kept";
    S::viewBox(list.viewAt(2), S::WANTED_BOX_OFFSET, b);
    EXPECT_EQ(std::vector<float>(b, b + 4), (std::vector<float>{0.0f, 0.0f, 0.0f, 100.0f}));
    // TRUE overrides the tag: number 4, kept at 200 x 100 before, is now fitted like the first
    // record.
    search.fitSrcBoxes(&list, TRUE);
    S::viewBox(list.viewAt(1), S::WANTED_BOX_OFFSET, b);
    EXPECT_EQ(std::vector<float>(b, b + 4), (std::vector<float>{25.0f, 0.0f, 100.0f, 75.0f})) << "forced";
    SRC_PICTURE::setSlotTag(3, -1);
    session_->setCurrentPicture(nullptr);
    EXPECT_NO_FAILURE();
}

TEST_F(ReplaceSearchTest, ReapplyingToEveryFrame) {
    LENS* lens = addTransformLens(BOX_A, 3);
    ASSERT_NE(lens, nullptr);
    const std::int32_t id = firstOp(lens)->viewId();
    SOURCE_INFO_LIST list;
    // The box is the lens's own, so the new number 9 is the one change asked for.
    list.addAtEnd(10.0f, 10.0f, 20.0f, 20.0f, 3);
    S::setInt16(list.viewAt(0), S::SLOT_WANTED_OFFSET, 9);
    S::setInt32(list.viewAt(0), S::OP_ID_OFFSET, id);
    SEARCH_SRC_OP search;
    // Only the trailing record: nothing changes, nothing applied.
    Boolean applied = TRUE;
    search.applySrcInfoOnAllSnapshots(&list, &applied);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(applied);
    EXPECT_EQ(dynamic_cast<LENS_TRANSFORM_EFFECT_OP*>(firstOp(lens))->viewSrcSlot(), 3);
    // The early way out must also leave no progress display open in the session.
    EXPECT_EQ(session_->viewProgressDepth(), 0);

    snapshot("F1");
    snapshot("F2");
    // The same list serves again: with two named frames there is now something to apply it to, and
    // applied turns TRUE.
    search.applySrcInfoOnAllSnapshots(&list, &applied);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(applied);
    // No named version was current: back on the latest, as without a list.
    SNAPSHOT* standing = nullptr;
    picture_->viewCurrentSnapshot(&standing);
    EXPECT_TRUE(!standing || standing->viewName() == SNAPSHOT_CURRENT_NAME);
    for (const char* frame : {"F1", "F2"}) {
        picture_->shiftToSnapshot(frame, FALSE);
        ASSERT_NO_FAILURE();
        // The lens is looked up again in the layers after each shift, because it is the frame's
        // own state that has to show 9, not the op the test started from.
        LENS* shown = listEntries<LENS>(picture_->viewCurrentOpLayers().front()->viewLensList()).front();
        EXPECT_EQ(dynamic_cast<LENS_TRANSFORM_EFFECT_OP*>(firstOp(shown))->viewSrcSlot(), 9) << frame;
    }
}

}  // namespace
