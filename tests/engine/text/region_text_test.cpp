// Text regions: a region around a text composite answers for the
// composite's text, takes a new text through it, and copies it; a text kept
// in a region's own link (a region whose shape is not a text composite) is
// copied into the copy's link and read back from a file byte for byte.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/object_round_trip.h"
#include "engine/geometry/shapes/poly_gc.h"
#include "support/poly_gc_test.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/text/vl_text.h"
#include "support/rectangle_text_layout.h"

namespace {

VL_FONT regionFontOfSize(std::int32_t size) {
    VL_FONT font;
    font.setSize(size);
    font.setFaceName("Serif");
    return font;
}

std::unique_ptr<VL_TEXT> newText(const char* string, std::int32_t size = 20, int alignment = 0) {
    const VL_FONT font = regionFontOfSize(size);
    const FLOAT_POINT anchor(100, 50);
    return std::unique_ptr<VL_TEXT>(VL_TEXT::create(string, &font, &anchor, 0, alignment, 3, 4, FALSE, "test"));
}

// A region does not own its shape: both are deleted, the region first.
struct TextRegion {
    std::unique_ptr<GEOM_COMP> shape;
    std::unique_ptr<REGION> region;
    REGION* operator->() const { return region.get(); }
};

class RegionTextTest : public ObjectRoundTripTest {
protected:
    void SetUp() override {
        ObjectRoundTripTest::SetUp();
        kept_host_ = geometryState().host;
        geometryState().host = &host_;
        rectangles_ = std::make_unique<TextLayoutStandIn>();
    }
    void TearDown() override {
        geometryState().host = kept_host_;
        rectangles_.reset();
        ObjectRoundTripTest::TearDown();
    }

    // A region around a text composite of the string at (100, 50), glyphs 10
    // wide and 20 high, laid out by the rectangle layout.
    TextRegion textRegion(const char* string) {
        TEXT_OUTLINE_SERVICE* service = textOutlineService();
        const VL_FONT font = regionFontOfSize(20);
        const FLOAT_POINT anchor(100, 50);
        std::unique_ptr<OUTLINE_TEXT> text(service->createText(string, &font, &anchor, 0, 0, 0, 0, FALSE, "test"));
        POLY_GC* made = nullptr;
        service->createTextShape(text.get(), &made, nullptr, nullptr, 0, 0);
        TextRegion r;
        r.shape.reset(made);
        if (made) r.region.reset(REGION::create(made, "test"));
        return r;
    }
    static TextRegion rectangleRegion() {
        TextRegion r;
        r.shape.reset(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(39, 19)));
        r.region.reset(REGION::create(r.shape.get(), "test"));
        return r;
    }

    std::unique_ptr<TextLayoutStandIn> rectangles_;  // the composites' text service
    COMPOSITE_HOST host_;
    GEOMETRY_HOST* kept_host_ = nullptr;
};

FLOAT_BBOX boxOf(GEOM_COMP* shape) {
    FLOAT_BBOX box;
    shape->viewBBox(box);
    return box;
}

}  // namespace

TEST_F(RegionTextTest, ATextCompositeRegionAnswersForItsText) {
    TextRegion r = textRegion("Abc");
    ASSERT_NO_FAILURE();
    ASSERT_NE(r.region, nullptr);
    EXPECT_TRUE(r->isText());
    EXPECT_EQ(r->viewTextObject(), nullptr) << "the text is the composite's";
    char* string = nullptr;
    r->viewText(&string);
    EXPECT_STREQ(string, "Abc");
    char* param_string = nullptr;
    VL_FONT* font = nullptr;
    int angle = -1, alignment = -1, letter_spacing = -1, line_spacing = -1;
    Boolean vertical = TRUE;
    r->viewTextParams(&param_string, &font, &angle, &alignment, &letter_spacing, &line_spacing,
                      &vertical);
    ASSERT_NO_FAILURE();
    EXPECT_STREQ(param_string, "Abc");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->viewSize(), 20);
    EXPECT_STREQ(font->face_name, "Serif");
    EXPECT_EQ(angle, 0);
    EXPECT_EQ(alignment, 0);
    EXPECT_EQ(letter_spacing, 0);
    EXPECT_EQ(line_spacing, 0);
    EXPECT_FALSE(vertical);
    EXPECT_EQ(r->viewBBox(), FLOAT_BBOX(50, 100, 130, 70)) << "three glyphs 10 wide, 10 apart";
}

TEST_F(RegionTextTest, SetTextReplacesTheCompositesTextAndNullLeavesPlainOutlines) {
    TextRegion r = textRegion("Abc");
    ASSERT_NE(r.region, nullptr);
    auto* composite = dynamic_cast<POLY_GC*>(r.shape.get());
    ASSERT_NE(composite, nullptr);
    OUTLINE_TEXT* own = composite->viewTextObject();

    // Five characters with spacing 3 and a size of 10: the outlines follow.
    r->setText(newText("Hello", 10).release());
    ASSERT_NO_FAILURE();
    EXPECT_EQ(composite->viewTextObject(), own) << "the text object keeps its place, with the new content";
    char* string = nullptr;
    r->viewText(&string);
    EXPECT_STREQ(string, "Hello");
    int character_spacing = 0, line_spacing = 0;
    r->viewTextParams(nullptr, nullptr, nullptr, nullptr, &character_spacing, &line_spacing, nullptr);
    EXPECT_EQ(character_spacing, 3);
    EXPECT_EQ(line_spacing, 4);
    // The region's box follows the new glyphs: five 5 x 10 glyphs 8 apart.
    EXPECT_EQ(r->viewBBox(), FLOAT_BBOX(50, 100, 100 + 4 * (5 + 3) + 5, 60));
    EXPECT_EQ(r->viewBBox(), boxOf(composite));
    EXPECT_EQ(composite->viewWorkingList()->viewCount(), 5);

    // Null: the glyphs stay as plain outlines and the region is no text.
    r->setText(nullptr);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(composite->hasText());
    EXPECT_FALSE(r->isText());
    EXPECT_EQ(composite->viewStoredList()->viewCount(), 5);
    r->viewText(&string);
    EXPECT_EQ(string, nullptr);
    r->viewTextParams(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);

    // Plain outlines take a text again; it survives as placeholders.
    r->setText(newText("Hi", 10).release());
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(r->isText());
    r->viewText(&string);
    EXPECT_STREQ(string, "Hi");
}

TEST_F(RegionTextTest, DuplicateCopiesTheCompositesText) {
    TextRegion r = textRegion("Copy me");
    ASSERT_NE(r.region, nullptr);
    REGION* out = nullptr;
    r->duplicate(nullptr, &out);
    ASSERT_NO_FAILURE();
    ASSERT_NE(out, nullptr);
    TextRegion copy;
    copy.shape.reset(out->viewShape());
    copy.region.reset(out);
    auto* copied = dynamic_cast<POLY_GC*>(copy.shape.get());
    ASSERT_NE(copied, nullptr);
    ASSERT_TRUE(copied->hasText());
    EXPECT_NE(copied->viewTextObject(), dynamic_cast<POLY_GC*>(r.shape.get())->viewTextObject());
    char* string = nullptr;
    copy->viewText(&string);
    EXPECT_STREQ(string, "Copy me");
    EXPECT_EQ(copy->viewTextObject(), nullptr);
    EXPECT_EQ(copy->viewBBox(), r->viewBBox());
}

TEST_F(RegionTextTest, ALinkFiveTextIsCopiedAndStoredByteForByte) {
    // A string longer than the inline bytes lives in the text's own array.
    const char* long_string = "A text kept beside a rectangle";
    TextRegion r = rectangleRegion();
    VL_TEXT* text = newText(long_string, 14, 2).release();
    r.region->setLinkAt(REGION::TEXT_LINK, text);
    EXPECT_TRUE(r->isText());
    char* string = nullptr;
    r->viewText(&string);
    EXPECT_STREQ(string, long_string);
    int alignment = -1;
    VL_FONT* font = nullptr;
    r->viewTextParams(nullptr, &font, nullptr, &alignment, nullptr, nullptr, nullptr);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(alignment, 2);
    EXPECT_EQ(font->viewSize(), 14);
    // A rectangle takes no text.
    r->setText(newText("refused").release());
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    EXPECT_EQ(r->viewTextObject(), text);

    REGION* out = nullptr;
    r->duplicate(nullptr, &out);
    ASSERT_NO_FAILURE();
    ASSERT_NE(out, nullptr);
    TextRegion copy;
    copy.shape.reset(out->viewShape());
    copy.region.reset(out);
    auto* copied = dynamic_cast<VL_TEXT*>(copy->viewTextObject());
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, text);
    EXPECT_EQ(storedBody(copied), storedBody(text));
    EXPECT_STREQ(copied->viewString(), long_string);

    // The copy through a file: region and text bodies and the string back.
    const std::vector<std::uint8_t> region_body = storedBody(copy.region.get());
    const std::vector<std::uint8_t> text_body = storedBody(copied);
    GEOM_COMP* shape = copy.shape.release();
    const std::int32_t id = writeObjects("text-region.pof", {copy.region.release(), shape})[0];
    ASSERT_NO_FAILURE();
    PERS_OBJECT* object = nullptr;
    reopen()->viewObject(id, &object);
    ASSERT_NO_FAILURE();
    auto* loaded = dynamic_cast<REGION*>(object);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(storedBody(loaded), region_body);
    auto* loaded_text = dynamic_cast<VL_TEXT*>(loaded->viewTextObject());
    ASSERT_NE(loaded_text, nullptr);
    EXPECT_EQ(storedBody(loaded_text), text_body);
    EXPECT_STREQ(loaded_text->viewString(), long_string);
    EXPECT_TRUE(loaded->isText());
}
