// Text search and replace in a picture: matching and replacing strings, the
// walk over the picture's text lenses with its last found lens, replacing
// through the selection or the whole picture (the warning beep when nothing
// is replaced), the attributes of a request, and the replacement in every
// key frame through the picture's version shift.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry/shapes/poly_gc.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/snapshot.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/selection.h"
#include "engine/text/search_text_op.h"
#include "engine/text/text_ops.h"
#include "engine/model/picture/picture_on_file_test.h"
#include "support/bred_drive.h"
#include "support/object_round_trip.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/geometry/shapes/shape_list.h"
#include "engine/text/vl_text.h"

namespace {

// A picture on its own file shown through an edit controller, with the
// text parts of the session registered.
class SearchTextTest : public PictureOnFileTest {
protected:
    void SetUp() override {
        PictureOnFileTest::SetUp();
        // The registrations come before the lookup at the end of the set-up, which fetches the
        // search op through its instance() and stops the test when it gets null.
        registerTextOpParts();
        registerTextSearchPart();
        const std::string text = folder_ / "search.vtl";
        VL_PATH path(text.c_str());
        picture_ = std::make_unique<PICTURE>(&path, 0.0);
        createFromRandom(*picture_, TRUE, 5);
        ASSERT_NO_FAILURE();
        bred_ = std::make_unique<BRED>(picture_.get());
        // The controller gets its canvas before the session learns of it, so the session is handed
        // one that is ready to use.
        bred_->setCanvas(&canvas_);
        session_->setCurrentPicture(picture_.get());
        session_->setCurrentBred(bred_.get());
        search_op_ = SEARCH_TEXT_OP::instance();
        ASSERT_NE(search_op_, nullptr);
        // The op is a shared instance and its last found lens is reached through a static call, so
        // a lens remembered from an earlier test is dropped here. Otherwise a walk could start
        // from a lens of a picture that is gone.
        SEARCH_TEXT_OP::forgetLastFound();
    }
    // The session lets go of the controller and the picture before either is freed. The controller
    // goes first because it was built on the picture. The null test is needed because a test may
    // have closed and reset the picture itself.
    void TearDown() override {
        session_->setCurrentBred(nullptr);
        session_->setCurrentPicture(nullptr);
        bred_.reset();
        if (picture_) picture_->close(FALSE);
        picture_.reset();
        PictureOnFileTest::TearDown();
    }
    // A text lens placed with the define op (selected afterwards).
    LENS* addText(const char* text, std::int32_t x, std::int32_t y, std::int32_t size = 12) {
        // Placing leaves the new lens selected, so the first lens of the selection is the one just
        // made. Face and style are fixed here; a test that needs another face calls
        // placeTextThroughSession directly.
        placeTextThroughSession(text, "DejaVu Sans", "Book", size, LONG_POINT(x, y));
        EXPECT_NO_FAILURE();
        return picture_->viewSelection()->viewFirstLens();
    }
    // Works for lenses that hold a text. The pointer is passed on as viewText delivered it, so a
    // caller that changes the text afterwards should copy it first, as texts() does.
    static const char* textOfLens(LENS* lens) {
        char* text = nullptr;
        lens->viewRegion()->viewText(&text);
        return text;
    }
    // The unwanted outputs are passed as null and the font alone is asked for. A missing font
    // gives -1, which cannot be mistaken for one of the sizes used here.
    static std::int32_t sizeOfLens(LENS* lens) {
        VL_FONT* font = nullptr;
        lens->viewRegion()->viewTextParams(nullptr, &font, nullptr, nullptr, nullptr, nullptr, nullptr);
        return font ? font->viewSize() : -1;
    }
    // The texts of the picture's text lenses in walk order.
    std::vector<std::string> texts() {
        // Layers are walked in order and the lenses of a layer in list order. Every lens met must
        // hold a text, because the returned pointer goes straight into a std::string, which must
        // not be built from null.
        std::vector<std::string> out;
        for (OP_LAYER* layer : picture_->viewCurrentOpLayers())
            for (LENS* lens : listEntries<LENS>(layer->viewLensList())) out.emplace_back(textOfLens(lens));
        return out;
    }

    // Held by value in the fixture, so it outlives the controller that is given its address;
    // TearDown frees the controller while this member still exists.
    Q418_CANVAS canvas_;
    std::unique_ptr<PICTURE> picture_;
    std::unique_ptr<BRED> bred_;
    // Borrowed from instance(), so the fixture does not delete it. Flags set on it, such as
    // all_key_frames, stay set until a test puts them back.
    SEARCH_TEXT_OP* search_op_ = nullptr;
};

}  // namespace

// Checks the string functions alone, without a picture. One table drives both the replacement and
// the bare search, so the two have to agree on what counts as a match.
TEST(SearchStringTest, MatchesAndReplacementsAsTheRequestSays) {
    struct CASE {
        const char* name;
        const char* text;
        const char* find;
        const char* replace;
        Boolean case_sensitive, exact;
        const char* want;  // null: no match
    } cases[] = {
        {"contains, case insensitive", "xAbyab", "ab", "Z", FALSE, FALSE, "xZyZ"},
        {"contains, case sensitive", "xAbyab", "ab", "Z", TRUE, FALSE, "xAbyZ"},
        {"exact: ab is not abc", "abc", "ab", "Z", FALSE, TRUE, nullptr},
        {"exact: the whole text becomes the replacement", "AB", "ab", "whole", FALSE, TRUE, "whole"},
        {"no overlap, no repeat", "aa", "a", "aa", TRUE, FALSE, "aaaa"},
        {"an empty find text finds nothing", "abc", "", "Z", FALSE, FALSE, nullptr},
        {"a null find text finds nothing", "abc", nullptr, "Z", FALSE, FALSE, nullptr},
        {"a match at the end", "tail", "il", "", TRUE, FALSE, "ta"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        SEARCH_STRING search(c.find, c.replace, c.case_sensitive, c.exact, FALSE, FALSE, FALSE, FALSE, FALSE);
        // The marker shows whether the output was written. With no match it must survive, so a
        // caller can tell "no match" from a replacement that came out empty.
        std::string out = "untouched";
        // Traced for the first row: "ab" is met at offsets 1 and 4 of "xAbyab", giving x, Z, y, Z.
        // In the "aa" row the scan goes on behind the inserted text; searching that text again
        // would find "a" without end.
        const Boolean replaced = SEARCH_TEXT_OP::_replaceAllString(&search, c.text, &out);
        EXPECT_EQ(replaced, c.want ? TRUE : FALSE);
        EXPECT_EQ(out, c.want ? c.want : "untouched");
        const char* at = SEARCH_TEXT_OP::string2InString1(c.text, c.find, c.case_sensitive, c.exact);
        EXPECT_EQ(at != nullptr, c.want != nullptr);
    }
    // The match is a pointer into the searched text.
    const char* text = "xAbyab";
    // The find text "AB" meets "Ab" at offset 1 when case is ignored, and the result is that
    // address itself rather than an index or a copy.
    EXPECT_EQ(SEARCH_TEXT_OP::string2InString1(text, "AB", FALSE, FALSE), text + 1);
    SEARCH_STRING copies("f", nullptr, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE);
    EXPECT_EQ(copies.viewReplaceStr(), nullptr) << "null stays null";
    copies.setReplaceStr("r");
    EXPECT_STREQ(copies.viewReplaceStr(), "r");
    EXPECT_FALSE(statusFailed());
}

// Follows the last found lens from call to call. Of the three texts the first and third contain
// "alpha", so a walk that stops at "beta" or returns a lens twice fails.
TEST_F(SearchTextTest, FindNextWalksTheTextLensesOnceUntilRestarted) {
    LENS* a = addText("alpha one", 2, 12);
    LENS* b = addText("beta", 2, 26);
    LENS* c = addText("alpha two", 2, 40);
    ASSERT_TRUE(a && b && c);
    SEARCH_STRING search("ALPHA", "x", FALSE, FALSE, FALSE, FALSE, TRUE, FALSE, FALSE);
    LENS* found = nullptr;
    ASSERT_TRUE(search_op_->findNext(&search, &found, TRUE));
    EXPECT_EQ(found, a);
    EXPECT_EQ(picture_->viewSelection()->viewFirstLens(), a) << "the found lens is selected";
    // With restart cleared, the next call goes on behind the lens found last, which is how it
    // reaches the third text. Left set, the walk would begin again and find the first text once
    // more.
    search.restart = FALSE;
    ASSERT_TRUE(search_op_->findNext(&search, &found, TRUE));
    EXPECT_EQ(found, c);
    EXPECT_FALSE(search_op_->findNext(&search, &found, TRUE)) << "nothing after the last";
    // The last argument gives the direction. Restarting with FALSE begins at the far end, so the
    // third lens comes up before the first.
    search.restart = TRUE;
    ASSERT_TRUE(search_op_->findNext(&search, &found, FALSE));
    EXPECT_EQ(found, c) << "backwards from the end";
    search.setFindStr("");
    EXPECT_FALSE(search_op_->findNext(&search, &found, TRUE));

    // The start values differ from the expected answers, so an output left unwritten shows. The
    // position counts from zero: "beta" is the second of three texts, hence 1. The count covers
    // the texts whether or not they match a search.
    std::int32_t position = -2, count = -1;
    search_op_->countTexts(b, &position, &count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(position, 1);
    char* first = nullptr;
    LENS* first_lens = nullptr;
    ASSERT_TRUE(search_op_->findFirstInPicture(&first, &first_lens));
    EXPECT_EQ(first_lens, a);
    EXPECT_STREQ(first, "alpha one");
    EXPECT_NO_FAILURE();
}

// The rows run in order on one picture, and each starts from the texts the row before it left.
// Moving or removing a row therefore changes what the later ones must expect.
TEST_F(SearchTextTest, ReplaceFollowsTheSelectionAndBeepsWhenNothingIsReplaced) {
    addText("alpha one", 2, 12, 20);
    addText("beta", 2, 36, 20);
    addText("alpha two", 2, 60, 20);
    struct CASE {
        const char* name;
        bool select_second;  // else nothing selected
        Boolean whole_picture, in_selection, change_attributes;
        const char* find;
        const char* replacement;
        // The texts of the whole picture after the row, in walk order, so a change to a lens
        // outside the request shows as well.
        std::vector<std::string> texts;
        int beeps;
        Boolean replaced;
    } cases[] = {
        {"in selection with nothing selected: only the beep", false, FALSE, TRUE, FALSE, "alpha", "omega",
         {"alpha one", "beta", "alpha two"}, 1, FALSE},
        {"the whole picture", false, TRUE, FALSE, FALSE, "alpha", "omega", {"omega one", "beta", "omega two"}, 0, TRUE},
        {"the selected lens only", true, FALSE, FALSE, FALSE, "et", "omega", {"omega one", "bomegaa", "omega two"}, 0,
         TRUE},
        {"nothing matches in the selection: the beep", true, FALSE, FALSE, FALSE, "zzz", "omega",
         {"omega one", "bomegaa", "omega two"}, 1, FALSE},
        {"attributes: size 48 kept over the whole picture", false, TRUE, FALSE, TRUE, "omega ", "big ",
         {"big one", "bomegaa", "big two"}, 0, TRUE},
        {"attributes: size 48 kept over a selection", true, FALSE, FALSE, TRUE, "omega", "big",
         {"big one", "bbiga", "big two"}, 0, TRUE},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        picture_->dropSelection(FALSE);
        // The selection was dropped just before, so a row starts with either nothing selected or
        // the second lens alone. Index 1 is the lens that began as "beta".
        if (c.select_second) picture_->selectGraphic(listEntries<LENS>(picture_->_viewLensList())[1], TRUE);
        ASSERT_NO_FAILURE();
        SEARCH_STRING search(c.find, c.replacement, FALSE, FALSE, c.in_selection, c.whole_picture, TRUE, FALSE,
                             c.change_attributes);
        // Face and size are filled in for each row, but the last two rows are the ones that ask
        // for the attribute change. Their find texts differ by a space: "omega " misses "bomegaa",
        // so that lens is left for the final row, which works on the selection.
        search.font.setFaceName("DejaVu Sans");
        search.font.setSize(48);
        // The session's counter runs on through the table, so the row's own beeps are the
        // difference between two readings.
        const int beeps = session_->viewHeadlessBeeps();
        EXPECT_EQ(search_op_->replace(&search, TRUE), c.replaced);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(texts(), c.texts);
        EXPECT_EQ(session_->viewHeadlessBeeps() - beeps, c.beeps);
        EXPECT_FALSE(search_op_->fit) << "cleared after each replacement";
    }
    // The three lenses were placed at size 20. Between them the last two rows replace text in all
    // three, so 48 must have arrived everywhere.
    for (LENS* lens : listEntries<LENS>(picture_->_viewLensList())) {
        const std::string text = textOfLens(lens);
        EXPECT_EQ(sizeOfLens(lens), 48) << text;
    }
}

// The picture is shifted through its named versions and has to end on the one it started from,
// with no hook or pending request left behind.
TEST_F(SearchTextTest, EveryKeyFrameTakesTheNewTextAndThePictureComesBack) {
    LENS* lens = addText("frame text", 4, 20);
    ASSERT_NE(lens, nullptr);
    picture_->dropSelection(FALSE);
    picture_->revertToCurrent(TRUE);
    ASSERT_NO_FAILURE();
    // A name longer than 31 characters (the store names checkpoints of at
    // most 35).
    const std::string long_name(35, 'k');
    const std::vector<std::string> names = {"First", long_name, "Third"};
    for (const std::string& name : names) {
        picture_->snapshot(name.c_str());
        ASSERT_NO_FAILURE() << name;
    }
    // Standing on the second key frame.
    picture_->shiftToSnapshot(long_name.c_str(), FALSE);
    ASSERT_NO_FAILURE();
    // The find text is just a part of "frame text", yet the result expected below is "new" and not
    // "new text". In the key frames a match gives the whole text over to the replacement.
    SEARCH_STRING search("frame", "new", FALSE, FALSE, FALSE, TRUE, TRUE, FALSE, FALSE);
    // The count before the run is the reference, so the check holds whatever other hooks the
    // session already carries.
    const std::size_t hooks = session_->viewSnapshotShiftHooks().viewCount();
    search_op_->replaceInAllKeyFrames(&search);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(session_->viewSnapshotShiftHooks().viewCount(), hooks) << "the hook removed";
    EXPECT_EQ(picture_->viewPendingSearch(), nullptr);
    SNAPSHOT* record = nullptr;
    picture_->viewCurrentSnapshot(&record);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->viewName(), long_name) << "back on the version it started on";
    // Standing on a version is the way to read its texts, so the picture is shifted to each name
    // in turn. The long name is among them, which also shows it can still be found.
    for (const std::string& name : names) {
        picture_->shiftToSnapshot(name.c_str(), FALSE);
        ASSERT_NO_FAILURE() << name;
        EXPECT_EQ(texts(), (std::vector<std::string>{"new"})) << name << ": the replace text as a whole";
    }

    // Replace All with the key-frames flag: the current version through the
    // version shift.
    picture_->shiftToSnapshot(SNAPSHOT_CURRENT_NAME, FALSE);
    ASSERT_NO_FAILURE();
    // "text" occurs in the current version because that still reads "frame text". Had the first
    // run reached it, it would read "new", nothing would match and "words" could not appear.
    SEARCH_STRING again("text", "words", FALSE, FALSE, FALSE, TRUE, TRUE, FALSE, FALSE);
    search_op_->all_key_frames = TRUE;
    search_op_->replaceAll(&again);
    // The flag belongs to the shared op and is put back by hand, otherwise later replacements
    // through the same instance would run with it set.
    search_op_->all_key_frames = FALSE;
    ASSERT_NO_FAILURE();
    EXPECT_EQ(texts(), (std::vector<std::string>{"words"})) << "the current version, untouched by the key frames";
    EXPECT_EQ(session_->viewSnapshotShiftHooks().viewCount(), hooks);
}

namespace {

// The stored bytes of a picture's text lenses: per lens its region, its
// composite, every placeholder of the composite, its text object and the
// text object's working array.
std::vector<std::vector<std::uint8_t>> storedTexts(PICTURE& picture) {
    std::vector<std::vector<std::uint8_t>> out;
    for (LENS* lens : listEntries<LENS>(picture._viewLensList())) {
        REGION* region = lens->viewRegion();
        // A lens whose shape is not a text composite adds just its region to the list; the steps
        // below need a composite.
        auto* composite = dynamic_cast<POLY_GC*>(region->viewShape());
        out.push_back(storedBody(region));
        if (!composite) continue;
        out.push_back(storedBody(composite));
        for (GEOM_COMP* placeholder : listEntries<GEOM_COMP>(composite->viewStoredList()))
            out.push_back(storedBody(placeholder));
        OUTLINE_TEXT* text = composite->viewTextObject();
        out.push_back(storedBody(text));
        PERS_OBJECT* array = text->viewLinkSlot(VL_TEXT::TEXT_LINK).object;
        // A missing array still takes one entry, a single marker byte. The number of entries per
        // text lens thus stays four plus its placeholders, and an array that appears or vanishes
        // after reopening shows as a difference.
        out.push_back(array ? storedBody(array) : std::vector<std::uint8_t>{0xEE});
    }
    return out;
}

}  // namespace

TEST_F(SearchTextTest, TwoTextLensesAndAMissingFaceComeBackByteForByte) {
    addText("first text", 2, 14);
    placeTextThroughSession("second", "No Such Face Glimmora", "Regular", 16, LONG_POINT(4, 40));
    ASSERT_NO_FAILURE();
    picture_->dropSelection(FALSE);
    picture_->revertToCurrent(TRUE);
    ASSERT_NO_FAILURE();
    const std::vector<std::vector<std::uint8_t>> before = storedTexts(*picture_);
    // Four fixed entries for each of the two lenses make 8. "first text" has nine glyphs, as the
    // space gets no placeholder, and "second" has six, so the total is 8 + 9 + 6 = 23.
    ASSERT_EQ(before.size(), 2u * 4u + 9u + 6u) << "regions, composites, texts, arrays and a placeholder per glyph";
    VL_PATH* stored_path = picture_->viewStore()->viewPath();
    // The path is copied into a string while the store still exists, since the picture that holds
    // the store is closed and freed a few lines below.
    const std::string path = stored_path->viewString();
    session_->setCurrentBred(nullptr);
    session_->setCurrentPicture(nullptr);
    bred_.reset();
    picture_->close(FALSE);
    picture_.reset();
    ASSERT_NO_FAILURE();

    // The first picture is gone by now, so what the second one shows has to come from the file.
    // Comparing it with the bytes taken earlier covers both the content and the order of the
    // stored objects.
    VL_PATH again_path(path.c_str());
    PICTURE again(&again_path, 0.0);
    again.open(FALSE, FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(storedTexts(again), before);
    std::vector<std::string> faces;
    for (LENS* lens : listEntries<LENS>(again._viewLensList())) {
        VL_FONT* font = nullptr;
        lens->viewRegion()->viewTextParams(nullptr, &font, nullptr, nullptr, nullptr, nullptr, nullptr);
        faces.emplace_back(font->face_name);
    }
    EXPECT_EQ(faces, (std::vector<std::string>{"DejaVu Sans", "No Such Face Glimmora"}))
        << "the missing face keeps its name";
    // This picture is a local and the fixture's TearDown does not know it, so it is closed here
    // before it goes out of scope.
    again.close(FALSE);
    EXPECT_NO_FAILURE();
}
