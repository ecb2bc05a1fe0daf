// Text outline composites: the font manager's composites with their
// placeholders, per-glyph transforms that survive changes of the text and a
// reload, parameter changes, replacement, and the text object's stored form.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry/loops/loop.h"
#include "engine/geometry/base/matrix3x3.h"
#include "engine/geometry/base/point_array.h"
#include "support/object_round_trip.h"
#include "engine/geometry/shapes/poly_gc.h"
#include "support/poly_gc_test.h"
#include "engine/geometry/shapes/polypoint.h"
#include "engine/text/text_info_list.h"
#include "engine/text/vl_text.h"
#include "support/rectangle_text_layout.h"

namespace {

VL_FONT fontOfSize(std::int32_t size, const char* face = "Serif") {
    VL_FONT font;
    font.setSize(size);
    font.setFaceName(face);
    return font;
}

// Fixture for composites made from text. textShape() lays text out through manager_,
// drawWithLayer() and undraw() bracket the steps that need a glyph range with its highlight, and
// reload() passes a composite through a file. Tests mostly compare outlinesOf() before and after a
// step, because outlines show both the layout and the per-glyph matrices.
class TextCompositeTest : public ObjectRoundTripTest {
protected:
    void SetUp() override {
        ObjectRoundTripTest::SetUp();
        // The last pick is kept outside the fixture, so a value left by an earlier test would
        // otherwise still be there.
        polyGcLastPick() = -1;
        rectangles_ = std::make_unique<TextLayoutStandIn>();
    }
    void TearDown() override {
        // An ASSERT that fails between drawWithLayer() and undraw() leaves the test early with
        // host_ still installed. host_ dies with the fixture, so the saved host has to go back
        // here or the global state would keep a dangling pointer.
        if (geometryState().host == &host_) geometryState().host = kept_host_;
        rectangles_.reset();
        ObjectRoundTripTest::TearDown();
    }

    // A text composite of the string at (100, 50) in a font of size 20:
    // glyphs 10 wide and 20 high, 10 apart.
    std::unique_ptr<POLY_GC> textShape(const char* string, std::int32_t size = 20, int alignment = 0) {
        const VL_FONT font = fontOfSize(size);
        const FLOAT_POINT anchor(100, 50);
        // The text stays owned here: createTextShape() gets a plain pointer and the local text is
        // deleted on return, so the composite cannot depend on this object. If nothing is laid
        // out, made stays null and the caller gets an empty pointer.
        std::unique_ptr<VL_TEXT> text(VL_TEXT::create(string, &font, &anchor, 0, alignment, 0, 0, FALSE, "test"));
        POLY_GC* made = nullptr;
        manager_.createTextShape(text.get(), &made, nullptr, nullptr, 0, 0);
        return std::unique_ptr<POLY_GC>(made);
    }
    // Draws composites through a host with a picture and a layer.
    void drawWithLayer(POLY_GC* composite) {
        // There is one slot for the saved host. A second call without undraw() in between would
        // save host_ itself and lose the real one, so the two calls must be paired.
        kept_host_ = geometryState().host;
        geometryState().host = &host_;
        composite->setRbandRendLayer(layer());
    }
    void undraw(POLY_GC* composite) {
        // The range is cleared while the composite still has its layer and host_ is still
        // installed, so that taking the highlight down can go through them. The earlier host comes
        // back last.
        composite->setGCIdx(-1, -1);
        composite->setRbandRendLayer(nullptr);
        geometryState().host = kept_host_;
    }
    // The layer is the address of an int, good for being non-null and comparable. Nothing reached
    // from a test may read through it.
    RBAND_REND_LAYER* layer() { return reinterpret_cast<RBAND_REND_LAYER*>(&layer_token_); }

    // The composite written alone into a file and read back.
    POLY_GC* reload(std::unique_ptr<POLY_GC> composite, const char* name) {
        // Ownership passes to the file with release(), so the caller's composite is gone after
        // this call. The id returned for the single object is what finds it again.
        const std::int32_t id = writeObjects(name, {composite.release()})[0];
        // A test may reload more than once. The file opened last time is closed without a commit
        // first, and objects viewed from it must not be used afterwards.
        if (reopened_) {
            reopened_->close(FALSE);
            reopened_.reset();
        }
        PERS_OBJECT* object = nullptr;
        reopen()->viewObject(id, &object);
        // The object belongs to the reopened file: callers must not delete it, and may use it just
        // as long as that file stays open. An object of another kind gives null.
        return dynamic_cast<POLY_GC*>(object);
    }

    // Gives one flag per member in list order, so that flag i of a stored list speaks for glyph i:
    // true means its placeholder carries no transform.
    static std::vector<bool> identityMatrices(SHAPE_LIST* list) {
        std::vector<bool> out;
        for (GEOM_COMP* m : membersOf(list)) out.push_back(isIdentity3x3(m->viewTransformMatrix()) != 0);
        return out;
    }

    RECTANGLE_TEXT_LAYOUT manager_;
    std::unique_ptr<TextLayoutStandIn> rectangles_;  // the composites' text service
    COMPOSITE_HOST host_;
    GEOMETRY_HOST* kept_host_ = nullptr;
    int layer_token_ = 0;
};

Vertices rectangle(float left, float top, float width, float height) {
    return {{left, top}, {left + width, top}, {left + width, top + height}, {left, top + height}};
}

}  // namespace

TEST_F(TextCompositeTest, FontManagerBuildsOneGlyphAndOnePlaceholderPerCharacter) {
    auto composite = textShape("ABC\nDE", 20, 1);
    ASSERT_NO_FAILURE();
    ASSERT_NE(composite, nullptr);
    EXPECT_TRUE(composite->hasText());
    EXPECT_STREQ(composite->viewText(), "ABC\nDE");
    EXPECT_EQ(composite->viewReferenceWidth(), 30) << "the longest line, three advances of 10";
    const auto outlines = outlinesOf(composite.get());
    // Five outlines for six characters: the line break starts a new line but gets neither a glyph
    // nor a placeholder.
    ASSERT_EQ(outlines.size(), 5u);
    EXPECT_TRUE(near(outlines[0], rectangle(100, 50, 10, 20)));
    // The second line is 20 wide against 30 for the first, so centring shifts it by (30 - 20) / 2
    // = 5, from 100 to 105. One line height of 20 takes the top from 50 to 70.
    EXPECT_TRUE(near(outlines[3], rectangle(105, 70, 10, 20))) << "second line centred";
    EXPECT_EQ(composite->viewVertexCount(), 5) << "the placeholders are counted";
    for (GEOM_COMP* placeholder : membersOf(composite->viewStoredList())) {
        EXPECT_EQ(placeholder->viewKind(), GEOM_KIND_POINT_SET);
        EXPECT_EQ(verticesOf(placeholder), (Vertices{{100, 50}})) << "at the text's anchor";
    }
    std::unique_ptr<VL_TEXT> empty_text(VL_TEXT::create("", nullptr, nullptr, 0, 0, 0, 0, FALSE, "test"));
    POLY_GC* none = nullptr;
    manager_.createTextShape(empty_text.get(), &none, nullptr, nullptr, 0, 0);
    EXPECT_EQ(none, nullptr) << "nothing to lay out";
    EXPECT_NO_FAILURE();
}

TEST_F(TextCompositeTest, RotatedRangeTurnsOnlyItsGlyphsAndSurvivesAReload) {
    auto composite = textShape("ABCDEF");
    ASSERT_NE(composite, nullptr);
    const auto before = outlinesOf(composite.get());
    drawWithLayer(composite.get());
    // Both ends of the range are included, so 2 to 4 is three glyphs, which is why three outlines
    // and three loops are expected below.
    composite->setGCIdx(2, 4);
    ASSERT_NO_FAILURE();
    ASSERT_NE(composite->viewHighlight(), nullptr);
    const auto highlighted = outlinesOf(composite->viewHighlight());
    ASSERT_EQ(highlighted.size(), 3u);
    EXPECT_TRUE(near(highlighted[0], before[2]));
    EXPECT_EQ(host_.registered, std::vector<GEOM_COMP*>{composite->viewHighlight()});
    LOOP_LIST* loops = composite->viewLoopListPtr();
    ASSERT_NE(loops, nullptr);
    EXPECT_EQ(loops->viewNumLoops(), 3) << "the highlight's loops";

    // The centre of the selected glyphs: they cover x 120 to 150 and y 50 to 70. With a range set,
    // the rotation goes into the matrices of the placeholders in that range, and the composite's
    // own matrix stays the identity.
    composite->rotate(0.3f, FLOAT_POINT(135, 60));
    ASSERT_NO_FAILURE();
    const auto turned = outlinesOf(composite.get());
    // The comparison has to come out true outside the range and false inside it, so one line
    // checks both that glyphs 2 to 4 turned and that the others stayed.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(near(turned[i], before[i]), i < 2 || i > 4) << "glyph " << i;
    EXPECT_EQ(identityMatrices(composite->viewStoredList()),
              (std::vector<bool>{true, true, false, false, false, true}))
        << "the placeholders of glyphs 2 to 4 keep the rotation";
    EXPECT_TRUE(isIdentity3x3(composite->viewTransformMatrix()));
    EXPECT_EQ(composite->viewTransformObjectList(), nullptr);
    EXPECT_TRUE(near(outlinesOf(composite->viewHighlight())[0], turned[2])) << "highlight rebuilt";
    undraw(composite.get());

    POLY_GC* loaded = reload(std::move(composite), "text.pof");
    ASSERT_NO_FAILURE();
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->hasText());
    EXPECT_STREQ(loaded->viewText(), "ABCDEF");
    EXPECT_TRUE(near(outlinesOf(loaded), turned)) << "the outlines are made again with the placeholders' matrices";
    EXPECT_NO_FAILURE();
}

TEST_F(TextCompositeTest, UnchangedParametersRebuildOnlyWhenForced) {
    auto composite = textShape("ABC");
    VL_FONT font = fontOfSize(20);
    VL_TEXT_PARAMS params;
    params.font = &font;
    params.text = "ABC";
    params.origin = FLOAT_POINT(100, 50);
    // new_box starts with values that cannot be the result, so its equality with old_box shows
    // that it is written even when nothing is rebuilt.
    FLOAT_BBOX old_box, new_box(1, 2, 3, 4);
    params.old_box = &old_box;
    params.new_box = &new_box;
    EXPECT_FALSE(composite->changeVLTextParams(params));
    EXPECT_EQ(new_box, old_box);
    // The arguments run top, left, right, bottom: three glyphs from x 100 to 130 and y 50 to 70.
    EXPECT_EQ(old_box, FLOAT_BBOX(50, 100, 130, 70));
    // Kept for its address alone. After the forced rebuild a different address in first place
    // shows that new outlines were made, and this pointer should not be followed any more.
    GEOM_COMP* first = membersOf(composite->viewWorkingList())[0];

    params.force = TRUE;
    EXPECT_TRUE(composite->changeVLTextParams(params));
    ASSERT_NO_FAILURE();
    EXPECT_NE(membersOf(composite->viewWorkingList())[0], first) << "new outlines";
    EXPECT_EQ(new_box, old_box);
    EXPECT_EQ(composite->viewVertexCount(), 3);
}

TEST_F(TextCompositeTest, NewFontKeepsARotatedGlyphAndExtraGlyphsTakeTheLastMatrix) {
    auto composite = textShape("ABC");
    drawWithLayer(composite.get());
    composite->setGCIdx(2, 2);
    // The centre of glyph 2, which covers x 120 to 130 and y 50 to 70, so it turns in place.
    composite->rotate(0.5f, FLOAT_POINT(125, 60));
    undraw(composite.get());
    const auto turned = outlinesOf(composite.get());

    // A new face and a longer text in one change. No origin is set in params, yet glyph 0 has to
    // stay where it was. Placeholders are matched to glyphs by index: glyph 2 finds its rotation
    // again, and glyph 3, which has no placeholder yet, copies the matrix of the last one.
    VL_FONT font = fontOfSize(20, "Sans");
    VL_TEXT_PARAMS params;
    params.font = &font;
    params.text = "ABCD";
    EXPECT_TRUE(composite->changeVLTextParams(params));
    ASSERT_NO_FAILURE();
    const auto changed = outlinesOf(composite.get());
    ASSERT_EQ(changed.size(), 4u);
    EXPECT_TRUE(near(changed[2], turned[2])) << "glyph 2 stays rotated";
    EXPECT_TRUE(near(changed[0], turned[0]));
    EXPECT_EQ(identityMatrices(composite->viewStoredList()), (std::vector<bool>{true, true, false, false}))
        << "the extra glyph took the last placeholder's matrix";
    char* string = nullptr;
    VL_FONT* text_font = nullptr;
    // Values that are not wanted are passed as null. The string and font come from the text inside
    // the composite, which shows that the change reached the text object and not just the
    // outlines.
    composite->viewTextParams(&string, &text_font, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(string, "ABCD");
    EXPECT_STREQ(text_font->face_name, "Sans");

    POLY_GC* loaded = reload(std::move(composite), "font.pof");
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(near(outlinesOf(loaded), changed));
    EXPECT_NO_FAILURE();
}

TEST_F(TextCompositeTest, ReselectLeavesAllGlyphsSelected) {
    auto composite = textShape("ABC");
    drawWithLayer(composite.get());
    VL_FONT font = fontOfSize(20);
    VL_TEXT_PARAMS params;
    params.font = &font;
    params.text = "WXYZ";
    // No range was set before. With reselect the change ends with the range 0 to count - 1, here 0
    // to 3 for four glyphs, and 0 to 0 for the single glyph further down.
    params.reselect = TRUE;
    EXPECT_TRUE(composite->changeVLTextParams(params));
    std::int16_t start = 0, end = 0;
    composite->viewGCIdx(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 3);
    EXPECT_EQ(composite->viewVertexCount(), 4);

    params.text = "Q";  // fewer glyphs: the surplus placeholders go
    EXPECT_TRUE(composite->changeVLTextParams(params));
    EXPECT_EQ(composite->viewVertexCount(), 1);
    composite->viewGCIdx(start, end);
    EXPECT_EQ(end, 0);
    undraw(composite.get());
    EXPECT_NO_FAILURE();
}

TEST_F(TextCompositeTest, ReleaseHighlightTakesHighlightAndFrameOffTheLayerOnly) {
    // A text along an open frame, drawn on a layer.
    const VL_FONT font = fontOfSize(20);
    const FLOAT_POINT anchor(50, 100);
    std::unique_ptr<VL_TEXT> text(VL_TEXT::create("ABC", &font, &anchor, 0, 0, 0, 0, FALSE, "test"));
    const FLOAT_POINT ends[3] = {FLOAT_POINT(0, 100), FLOAT_POINT(300, 100), FLOAT_POINT(300, 300)};
    GEOM_COMP* frame = POLYSTR::create(FALSE, ends, 3);
    POLY_GC* made = nullptr;
    manager_.createTextShape(text.get(), &made, nullptr, &frame, 0, 0);
    std::unique_ptr<POLY_GC> composite(made);
    ASSERT_NE(composite, nullptr);
    // Taken from the composite, because createTextShape() takes the frame over and clears the
    // caller's pointer.
    GEOM_COMP* own_frame = composite->viewFrameShape();
    ASSERT_NE(own_frame, nullptr);

    // Without a layer, and without a range: nothing is taken off.
    composite->releaseHighlight();
    drawWithLayer(composite.get());
    composite->releaseHighlight();
    EXPECT_TRUE(host_.calls.empty());

    composite->setGCIdx(1, 2);
    ASSERT_NO_FAILURE();
    POLY_GC* highlight = composite->viewHighlight();
    ASSERT_NE(highlight, nullptr);
    // The frame is given the layer directly, so that there are two shapes to take off. The calls
    // are cleared next because setting the range has already gone through the host.
    own_frame->setRbandRendLayer(layer());
    host_.calls.clear();
    composite->releaseHighlight();
    ASSERT_NO_FAILURE();
    // Both entries read the same, so the text alone does not tell the shapes apart. The empty
    // registration list and the frame's null layer, checked next, do.
    EXPECT_EQ(host_.calls, (std::vector<std::string>{"remove 1", "remove 1"})) << "the highlight, then the frame";
    EXPECT_TRUE(host_.registered.empty());
    EXPECT_EQ(own_frame->viewRbandRendLayer(), nullptr);
    // The highlight is kept, and so is the range.
    EXPECT_EQ(composite->viewHighlight(), highlight);
    std::int16_t start = 0, end = 0;
    composite->viewGCIdx(start, end);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 2);
    EXPECT_EQ(composite->viewFrameShape(), own_frame);
    // Clearing the range is what ends the highlight, in contrast to releaseHighlight(), which
    // leaves it in place and merely takes it off the layer.
    undraw(composite.get());
    EXPECT_EQ(composite->viewHighlight(), nullptr);
    EXPECT_NO_FAILURE();
}

TEST_F(TextCompositeTest, KeepSizeFitsTheReferenceWidthAndLeavesTheCallersFont) {
    auto composite = textShape("ABC");  // reference width 30
    VL_FONT font = fontOfSize(40);
    VL_TEXT_PARAMS params;
    params.font = &font;
    params.text = "ABCDEF";
    // At size 20 the six characters would take 60, twice the reference width of 30. The outlines
    // are squeezed to 30, while the text's own size stays 20 and the size 40 asked for is not
    // taken over.
    params.keep_size = TRUE;
    EXPECT_TRUE(composite->changeVLTextParams(params));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(font.viewSize(), 40) << "the caller's font";
    FLOAT_BBOX box;
    composite->viewBBox(box);
    EXPECT_LE(box.width(), 30.0f + 1e-3f);
    EXPECT_NEAR(box.width(), 30.0f, 1e-3);
    EXPECT_EQ(outlinesOf(composite.get()).size(), 6u);
    VL_FONT* text_font = nullptr;
    composite->viewTextParams(nullptr, &text_font, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(text_font->viewSize(), 20) << "the text keeps its size";
}

TEST_F(TextCompositeTest, NothingMadeLeavesOutlinesAndText) {
    auto composite = textShape("ABC");
    const auto before = outlinesOf(composite.get());
    VL_FONT font = fontOfSize(20);
    VL_TEXT_PARAMS params;
    params.font = &font;
    // An empty text lays out to nothing. The change then has to be refused as a whole: returning
    // FALSE with the old outlines and the old string still in place, not a composite with text but
    // no glyphs.
    params.text = "";
    EXPECT_FALSE(composite->changeVLTextParams(params));
    EXPECT_TRUE(near(outlinesOf(composite.get()), before));
    EXPECT_STREQ(composite->viewText(), "ABC");

    std::uint8_t* info = nullptr;
    // The record asks for replacement with fit and size 7, but its text is empty. If the size were
    // stored before the layout is known to succeed, the check below would find 7 instead of 20.
    // The record is an array owned by the caller, hence delete[].
    TEXTINFO_LIST::createATextInfo(-1, "Arial", 0, 7, 0, 0, 0, 0, 1, 0, 0, 1, "", &info);
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(composite->replaceText(info));
    delete[] info;
    VL_FONT* text_font = nullptr;
    composite->viewTextParams(nullptr, &text_font, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(text_font->viewSize(), 20) << "no fit size without new outlines";
    EXPECT_NO_FAILURE();
}

TEST_F(TextCompositeTest, ReplaceTextComposesThePlaceholdersMatrices) {
    auto composite = textShape("AB");
    drawWithLayer(composite.get());
    composite->setGCIdx(1, 1);
    // The shift by 5 lands in the matrix of placeholder 1 alone. After replacement with three
    // characters glyph 0 stays at y 50, glyph 1 is at 50 + 5 = 55, and glyph 2, which had no
    // placeholder, gets 55 from the last matrix.
    composite->moveBy(FLOAT_POINT(0, 5));
    undraw(composite.get());

    TEXTINFO_LIST list;
    // Records with replace 0, replace 1, and replace 1 with fit and size 12.
    list.addATextInfo(-1, "Arial", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "XYZ");
    list.addATextInfo(-1, "Arial", 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, "XYZ");
    list.addATextInfo(-1, "Arial", 0, 12, 0, 0, 0, 0, 1, 0, 0, 1, "LONGER TEXT");
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(composite->replaceText(list.viewRecordAt(0))) << "not to be replaced";
    EXPECT_TRUE(composite->replaceText(list.viewRecordAt(1)));
    ASSERT_NO_FAILURE();
    EXPECT_STREQ(composite->viewText(), "XYZ");
    const auto outlines = outlinesOf(composite.get());
    ASSERT_EQ(outlines.size(), 3u);
    EXPECT_TRUE(near(outlines[0], rectangle(100, 50, 10, 20)));
    EXPECT_TRUE(near(outlines[1], rectangle(110, 55, 10, 20)));
    EXPECT_TRUE(near(outlines[2], rectangle(120, 55, 10, 20))) << "the extra glyph composes the last matrix";
    std::int16_t start = 0, end = 0;
    composite->viewGCIdx(start, end);
    // An end of -1 means an empty range: replacing the text does not select the new glyphs.
    EXPECT_EQ(end, -1);

    // Eleven characters at an advance of 10 would need 110, so this record exercises the fit: the
    // width is held to the reference width of 30 and the record's size becomes the size of the
    // text.
    EXPECT_TRUE(composite->replaceText(list.viewRecordAt(2)));
    ASSERT_NO_FAILURE();
    VL_FONT* text_font = nullptr;
    composite->viewTextParams(nullptr, &text_font, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(text_font->viewSize(), 12) << "the fit size";
    FLOAT_BBOX box;
    composite->viewBBox(box);
    EXPECT_LE(box.width(), 30.0f + 1e-3f) << "fitted to the reference width";
    EXPECT_NO_FAILURE();
}

TEST_F(TextCompositeTest, TextTakenAwayAndGivenBack) {
    auto composite = textShape("ABC");
    const auto outlines = outlinesOf(composite.get());
    composite->setText(nullptr);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(composite->hasText());
    // With a text, the working list holds the glyph outlines and the stored list the placeholders.
    // Without one there is nothing to make the outlines from again, so they must be stored
    // themselves and both names give the same list.
    EXPECT_EQ(composite->viewWorkingList(), composite->viewStoredList());
    EXPECT_TRUE(near(outlinesOf(composite.get()), outlines)) << "the outlines are now stored";
    std::int16_t start = 0, end = 0;
    composite->viewGCIdx(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, -1);

    // A text over plain stored outlines: the outlines become glyphs and the
    // stored list gets placeholders, so that the text survives a reload.
    const VL_FONT font = fontOfSize(20);
    const FLOAT_POINT anchor(100, 50);
    OUTLINE_TEXT* text = VL_TEXT::create("ABC", &font, &anchor, 0, 0, 0, 0, FALSE, "test");
    // The pointer is passed by address because the composite takes the text over and clears the
    // caller's variable, so it must not be deleted here.
    composite->setText(&text);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(text, nullptr);
    EXPECT_TRUE(composite->hasText());
    EXPECT_EQ(composite->viewStoredList()->viewFirstKind(), GEOM_KIND_POINT_SET);
    EXPECT_TRUE(near(outlinesOf(composite.get()), outlines));
    POLY_GC* loaded = reload(std::move(composite), "retext.pof");
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->hasText());
    EXPECT_TRUE(near(outlinesOf(loaded), outlines));
    EXPECT_NO_FAILURE();
}

TEST_F(TextCompositeTest, DuplicateOfATextCompositeRegeneratesItsGlyphs) {
    auto composite = textShape("ABCD");
    drawWithLayer(composite.get());
    composite->setGCIdx(1, 2);
    // Scaling x by 2 about the left edge of glyph 1 widens it from 110-120 to 110-130 and moves
    // glyph 2 to 130-150. The duplicate has to carry these matrices over, since its glyphs laid
    // out plainly would be 10 wide.
    composite->scale(2.0f, 1.0f, FLOAT_POINT(110, 50));
    undraw(composite.get());
    const auto outlines = outlinesOf(composite.get());
    GEOM_COMP* copy = nullptr;
    composite->duplicate(&copy, nullptr, nullptr);
    ASSERT_NO_FAILURE();
    std::unique_ptr<GEOM_COMP> owned(copy);
    auto* duplicate = dynamic_cast<POLY_GC*>(copy);
    ASSERT_NE(duplicate, nullptr);
    EXPECT_TRUE(duplicate->hasText());
    // Each composite needs a text object of its own, as it owns the one it holds.
    EXPECT_NE(duplicate->viewTextObject(), composite->viewTextObject());
    EXPECT_EQ(duplicate->viewVertexCount(), 4);
    EXPECT_TRUE(near(outlinesOf(duplicate), outlines));
    EXPECT_NO_FAILURE();
}

TEST_F(TextCompositeTest, TextAlongATwoPointFrameRunsFromItsFirstPointToItsSecond) {
    const VL_FONT font = fontOfSize(20);
    const FLOAT_POINT anchor(50, 100);
    std::unique_ptr<VL_TEXT> text(VL_TEXT::create("ABC", &font, &anchor, 0, 0, 0, 0, FALSE, "test"));
    // With two points, an edge closing the path would run back over the same line in the opposite
    // direction. The increasing left edges below show that the text follows the first edge and not
    // the way back.
    const FLOAT_POINT ends[2] = {FLOAT_POINT(0, 100), FLOAT_POINT(300, 100)};
    GEOM_COMP* frame = POLYSTR::create(FALSE, ends, 2);
    POLY_GC* made = nullptr;
    manager_.createTextShape(text.get(), &made, nullptr, &frame, 0, 0);
    ASSERT_NO_FAILURE();
    std::unique_ptr<POLY_GC> composite(made);
    ASSERT_NE(composite, nullptr);
    const auto outlines = outlinesOf(composite.get());
    ASSERT_EQ(outlines.size(), 3u);
    // Takes the smallest x of an outline, so the check does not depend on which corner comes
    // first.
    auto leftOf = [](const Vertices& v) {
        float left = v[0].first;
        for (const auto& p : v) left = std::min(left, p.first);
        return left;
    };
    EXPECT_NEAR(leftOf(outlines[0]), 50.0f, 0.5f) << "the first glyph at the anchor";
    EXPECT_LT(leftOf(outlines[0]), leftOf(outlines[1]));
    EXPECT_LT(leftOf(outlines[1]), leftOf(outlines[2]));
}

TEST_F(TextCompositeTest, TextAlongAFrameFollowsItsAnchor) {
    const VL_FONT font = fontOfSize(20);
    const FLOAT_POINT anchor(50, 100);
    std::unique_ptr<VL_TEXT> text(VL_TEXT::create("AB", &font, &anchor, 0, 0, 0, 0, FALSE, "test"));
    // An open path whose closing edge stays away from the text.
    const FLOAT_POINT ends[3] = {FLOAT_POINT(0, 100), FLOAT_POINT(300, 100), FLOAT_POINT(300, 300)};
    GEOM_COMP* frame = POLYSTR::create(FALSE, ends, 3);
    POLY_GC* made = nullptr;
    manager_.createTextShape(text.get(), &made, nullptr, &frame, 0, 0);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(frame, nullptr) << "taken over";
    std::unique_ptr<POLY_GC> composite(made);
    ASSERT_NE(composite, nullptr);
    EXPECT_TRUE(composite->hasFrameShape());
    auto outlines = outlinesOf(composite.get());
    ASSERT_EQ(outlines.size(), 2u);
    // On a frame the anchor lies on the baseline: glyphs 20 high standing on y 100 have their top
    // at 80. The text without a frame has its anchor at the top left instead.
    EXPECT_TRUE(near(outlines[0], rectangle(50, 80, 10, 20)));
    EXPECT_TRUE(near(outlines[1], rectangle(60, 80, 10, 20)));
    FLOAT_BBOX box;
    composite->viewBBox(box);
    EXPECT_EQ(box.left, 0.0f) << "the frame's box counts";
    EXPECT_EQ(box.right, 300.0f);
    FLOAT_POINT centroid;
    composite->viewCentroid(centroid);
    // The mean x of the frame's three points: (0 + 300 + 300) / 3 = 200. The glyphs, which lie
    // between 50 and 70, do not enter into it.
    EXPECT_NEAR(centroid.x, 200.0f, 1e-3) << "the frame's centroid";

    // The frame's own rubber band, after the composite's.
    composite->initForLoadRubberBand(1.0f);
    composite->setRubberBandBox(BBOX(-10, -10, 1000, 1000));
    std::unique_ptr<POINT_ARRAY> points(POINT_ARRAY::create(100));
    Boolean interconnected = FALSE, complete = FALSE;
    unsigned long loops = 0;
    unsigned long* counts = nullptr;
    composite->loadFrameRubberBand(points.get(), &interconnected, &complete, loops, &counts);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(complete);
    EXPECT_EQ(loops, 1u);
    // Three points at least, for the frame's corners. Index 1 is the middle one, at x 300.
    ASSERT_GE(points->viewPointCount(), 3);
    LONG_POINT corner;
    points->viewPointAt(1, corner);
    EXPECT_EQ(corner.x, 300);
    composite->endLoadRubberBand(TRUE);

    EXPECT_FALSE(composite->moveTextTo(FLOAT_POINT(50, 100))) << "already there";
    EXPECT_TRUE(composite->moveTextTo(FLOAT_POINT(120, 100)));
    ASSERT_NO_FAILURE();
    FLOAT_POINT moved;
    composite->viewTextAnchor(moved);
    EXPECT_EQ(moved.x, 120.0f);
    outlines = outlinesOf(composite.get());
    ASSERT_EQ(outlines.size(), 2u);
    EXPECT_TRUE(near(outlines[0], rectangle(120, 80, 10, 20)));

    composite->pickSubShape(FLOAT_POINT(200, 100), 0);  // a pick on a frame moves the text
    composite->viewTextAnchor(moved);
    EXPECT_EQ(moved.x, 200.0f);

    POLY_GC* loaded = reload(std::move(composite), "frame.pof");
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->hasFrameShape());
    outlines = outlinesOf(loaded);
    ASSERT_EQ(outlines.size(), 2u);
    // The anchor picked at 200 was saved with the text, so the second glyph comes back one advance
    // further on, at 210.
    EXPECT_TRUE(near(outlines[1], rectangle(210, 80, 10, 20)));
    EXPECT_NO_FAILURE();
}

TEST_F(TextCompositeTest, OwnTextGivenBackIsKept) {
    auto composite = textShape("ABC");
    OUTLINE_TEXT* own = composite->viewTextObject();
    OUTLINE_TEXT* given = own;
    // The text given is the one already held. Deleting the old text before taking the new one
    // would destroy both, so this case must keep the object and still clear the caller's pointer.
    composite->setText(&given);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(given, nullptr);
    EXPECT_EQ(composite->viewTextObject(), own) << "not deleted";
    EXPECT_STREQ(composite->viewText(), "ABC");
    EXPECT_EQ(outlinesOf(composite.get()).size(), 3u);
}

TEST_F(TextCompositeTest, InBetweenOfTwoKeyframesAlongAFrame) {
    // Keyframe 1: text along a frame; keyframe 2, a later version of the same
    // file: the composite moved by (20, 10).
    const VL_FONT font = fontOfSize(20);
    const FLOAT_POINT anchor(50, 100);
    std::unique_ptr<VL_TEXT> text(VL_TEXT::create("AB", &font, &anchor, 0, 0, 0, 0, FALSE, "test"));
    const FLOAT_POINT ends[3] = {FLOAT_POINT(0, 100), FLOAT_POINT(300, 100), FLOAT_POINT(300, 300)};
    GEOM_COMP* frame = POLYSTR::create(FALSE, ends, 3);
    POLY_GC* made = nullptr;
    manager_.createTextShape(text.get(), &made, nullptr, &frame, 0, 0);
    ASSERT_NE(made, nullptr);
    const std::int32_t id = writeObjects("frame2.pof", {made})[0];
    ASSERT_NO_FAILURE();
    // The copy must be made before the move below, so that frame1.pof keeps the first keyframe.
    // Both files then hold the composite under the same id, which lets one id stand for it in
    // either keyframe.
    std::filesystem::copy_file(folder_ / "frame2.pof", folder_ / "frame1.pof");
    PERS_OBJECT_FILE* to = reopen();
    {
        char name[64] = {};
        Boolean created = FALSE;
        // The checkpoint comes before the edit, so that the move belongs to the later version. The
        // commit at the end of the block writes it.
        to->checkpoint("keyframe 2", name, &created);
        PERS_OBJECT* object = nullptr;
        to->viewObject(id, &object);
        auto* moved = dynamic_cast<POLY_GC*>(object);
        ASSERT_NE(moved, nullptr);
        // No range is set, so the whole composite moves: the first glyph goes from (50, 80) to
        // (70, 90).
        moved->moveBy(FLOAT_POINT(20, 10));
        ASSERT_TRUE(near(outlinesOf(moved)[0], rectangle(70, 90, 10, 20)));
        to->commit();
        ASSERT_NO_FAILURE();
    }
    VL_PATH first_path = pathOf("frame1.pof");
    PERS_OBJECT_FILE from(&first_path);
    from.open(FALSE);
    ASSERT_NO_FAILURE();
    PERS_OBJECT* object = nullptr;
    to->viewObject(id, &object);
    auto* composite = dynamic_cast<POLY_GC*>(object);
    ASSERT_NE(composite, nullptr);
    // A quarter of the way from the first keyframe to the second: x is 50 + 0.25 * 20 = 55 and y
    // is 80 + 0.25 * 10 = 82.5. The object from the second file is the one that receives the
    // result.
    EXPECT_TRUE(composite->interpolate(&from, to, 0.25f));
    ASSERT_NO_FAILURE();
    const auto outlines = outlinesOf(composite);
    ASSERT_EQ(outlines.size(), 2u);
    EXPECT_TRUE(near(outlines[0], rectangle(55, 82.5f, 10, 20)));
    EXPECT_TRUE(near(outlines[1], rectangle(65, 82.5f, 10, 20)));
    from.close(FALSE);
    EXPECT_NO_FAILURE();
}

TEST_F(TextCompositeTest, DisplaySettingsReachGlyphsAndPlaceholders) {
    auto composite = textShape("ABC");
    composite->setAntiAliased(TRUE);
    composite->setSubsampleFactor(2);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(composite->viewSubsampleFactor(), 4) << "its own factor follows only its anti-aliased flag";
    // Both lists are checked because the placeholders are what gets stored: a setting that reached
    // the glyphs alone would be missing from them. The factor 2 goes to the members, while the
    // composite itself reports 4.
    for (SHAPE_LIST* list : {composite->viewWorkingList(), composite->viewStoredList()}) {
        for (GEOM_COMP* member : membersOf(list)) {
            EXPECT_TRUE(member->isAntiAliased());
            EXPECT_EQ(member->viewSubsampleFactor(), 2);
        }
    }
    composite->setFrequencyInRange(7);
    for (GEOM_COMP* member : membersOf(composite->viewStoredList())) EXPECT_EQ(member->viewFrequency(), 7.0f);
    EXPECT_NO_FAILURE();
}

TEST_F(TextCompositeTest, AnEditedLoadedCompositeSavesItsNewPlaceholders) {
    POLY_GC* loaded = reload(textShape("ABC"), "edited.pof");
    ASSERT_NE(loaded, nullptr);
    // The id is noted now because loaded belongs to the open file and must not be used once that
    // file is closed.
    const std::int32_t id = loaded->viewId();
    VL_FONT font = fontOfSize(20);
    VL_TEXT_PARAMS params;
    params.font = &font;
    params.text = "ABCDE";
    EXPECT_TRUE(loaded->changeVLTextParams(params));
    ASSERT_NO_FAILURE();
    const auto outlines = outlinesOf(loaded);
    // The commit has to save the changed text and also the two placeholders added for D and E.
    // Closing and dropping the file afterwards makes the next reopen() read from disk, so the
    // checks see stored data and not the edited object in memory.
    reopened_->commit();
    reopened_->close(FALSE);
    reopened_.reset();
    ASSERT_NO_FAILURE();
    PERS_OBJECT* object = nullptr;
    reopen()->viewObject(id, &object);
    auto* again = dynamic_cast<POLY_GC*>(object);
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(again->viewText(), "ABCDE");
    EXPECT_EQ(again->viewVertexCount(), 5);
    EXPECT_TRUE(near(outlinesOf(again), outlines));
    EXPECT_NO_FAILURE();
}
