// The text object and its font record: the stored body field by field,
// the working array of the text, the widening of older bodies, the origin,
// duplication and key-frame interpolation, all through real object files.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/objects/pers_list.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/text/vl_text.h"
#include "support/object_round_trip.h"

namespace {

// Builds texts and font records, sends them through object files that are written and reopened,
// and compares the stored bytes with a body laid out by hand. vlTextFont supplies the font, and
// vlTextBody turns the same values into the expected bytes or into raw input. For older bodies,
// writeRawText stores such bytes beside a schema table and loadRawText reads them back; schema_id_
// links the two, so the write must come first. Tests that loop over files close the reopened file
// before the next case starts.
VL_FONT vlTextFont(std::int32_t style, std::int32_t size, const char* face, const char* style_name) {
    VL_FONT font;
    font.style = style;
    font.setSize(size);
    font.setFaceName(face);
    font.setStyleName(style_name);
    // Both fields are filled with non-empty strings so that a wrong offset for either shows up in
    // the byte comparisons.
    std::strcpy(font.field_3, "third");
    std::strcpy(font.field_4, "fourth");
    return font;
}

// The stored body of a text laid out by hand: every field at its offset
// (stored offset = body offset - 4), the inline text given.
std::vector<std::uint8_t> vlTextBody(const VL_FONT& font, float x, float y, int angle, int letter, int line,
                                     int alignment, int vertical, const std::string& inline_text,
                                     std::size_t text_room) {
    // The font record takes stored bytes 28 to 231: style, size, then four strings. The vertical
    // flag follows at 232 and the inline text at 236. The buffer is 240 + text_room bytes long, so
    // "inline" with room 7 gives 247 bytes, of which the text and its NUL fill 236 to 242.
    std::vector<std::uint8_t> body = StoredBytes(240 + text_room)
                                         .i32(0, angle)
                                         .i32(4, letter)
                                         .i32(8, line)
                                         .i32(12, alignment)
                                         .i16(16, 21)
                                         .f32(20, x)
                                         .f32(24, y)
                                         .i32(28, font.style)
                                         .i32(32, font.size)
                                         .i32(232, vertical)
                                         .bytes();
    // The strings start at 36, 107, 178 and 210, the style name before the face name. The first
    // two have 71 bytes each: 70 characters and a NUL. Only the characters are copied, so each
    // terminator has to be in the buffer already.
    std::memcpy(body.data() + 36, font.style_name, std::strlen(font.style_name));
    std::memcpy(body.data() + 36 + 71, font.face_name, std::strlen(font.face_name));
    std::memcpy(body.data() + 36 + 142, font.field_3, std::strlen(font.field_3));
    std::memcpy(body.data() + 36 + 174, font.field_4, std::strlen(font.field_4));
    // Precondition: the inline text may be at most text_room + 4 bytes long, or this copy runs
    // past the buffer.
    std::memcpy(body.data() + 236, inline_text.data(), inline_text.size());
    return body;
}

// Adds raw entities to the round-trip fixture: bodies that the current VL_TEXT would not write
// itself, under a schema version and body size chosen by the test.
class VlTextTest : public ObjectRoundTripTest {
protected:
    // A file of the given schema version holding one text entity of raw
    // stored bytes, the schema giving class 142 the registered body size h
    // and the given link count; answers the text's entity id.
    std::int32_t writeRawText(const std::string& name, std::uint16_t major, std::uint16_t minor, std::uint16_t h,
                              std::uint8_t links, const std::vector<std::uint8_t>& stored, std::int16_t element_size) {
        path_ = std::make_unique<VL_PATH>(pathOf(name));
        PERS_OBJECT_FILE file(path_.get());
        file.create(20);
        auto* schema =
            new PERS_OBJECT_TABLE(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, PERS_OBJECT_TABLE::CLASS_ID));
        // The size table has two bytes per class and starts at class 1, so class 142 is found at 2
        // * 141 = 282 bytes into it. The link table below has one byte per class, which puts the
        // same class at index 141.
        schema->setBodyUInt16(PERS_OBJECT_TABLE::SIZES_OFFSET + 2 * (VL_TEXT::CLASS_ID - 1), h);
        schema->viewBody()[PERS_OBJECT_TABLE::LINKS_OFFSET + VL_TEXT::CLASS_ID - 1] = links;
        schema->setBodyUInt16(PERS_OBJECT_TABLE::MAJOR_OFFSET, major);
        schema->setBodyUInt16(PERS_OBJECT_TABLE::MINOR_OFFSET, minor);
        file.addObject(schema);
        std::int32_t id = 0;
        ENTITY_DATA_REF ref;
        // The entity is created from its size alone, with no VL_TEXT object involved, so the bytes
        // put in below reach the file just as the test laid them out.
        file.createEntity(VL_TEXT::CLASS_ID, static_cast<std::int32_t>(stored.size()), links, 1, element_size, &id,
                          &ref);
        file.viewStore()->setStamp(id, stored.data());
        file.commit();
        EXPECT_NO_FAILURE();
        // The id is taken before the file is closed; loadRawText needs it to find the schema.
        schema_id_ = schema->viewId();
        file.close(FALSE);
        return id;
    }
    // The text of the raw file, loaded after its schema.
    VL_TEXT* loadRawText(std::int32_t id) {
        PERS_OBJECT_FILE* file = reopen();
        PERS_OBJECT* object = nullptr;
        // One pointer serves both calls. Were it still to hold the schema table after the second,
        // the cast below would give null and the caller's ASSERT_NE would stop the test.
        file->viewObject(schema_id_, &object);
        file->viewObject(id, &object);
        EXPECT_NO_FAILURE();
        return dynamic_cast<VL_TEXT*>(object);
    }

    // Zero until writeRawText has run; each further raw file overwrites it.
    std::int32_t schema_id_ = 0;
};

}  // namespace

TEST(VlFontTest, SettersCutAtSeventyAndEqualityComparesEveryField) {
    const std::string long_name(90, 'n');
    VL_FONT font;
    font.setFaceName(long_name.c_str());
    font.setStyleName(long_name.c_str());
    EXPECT_EQ(std::string(font.face_name), long_name.substr(0, 70));
    EXPECT_EQ(std::string(font.style_name), long_name.substr(0, 70)) << "the third field";
    // In the stored order field_3 comes straight after the face name, so it must stay empty when a
    // 90-character name is cut to 70.
    EXPECT_EQ(font.field_3[0], '\0');

    const VL_FONT base = vlTextFont(2, 48, "DejaVu Sans", "Bold");
    // Six copies of the base, each changed in exactly one member. A comparison that left out a
    // member would call one of them equal.
    std::vector<VL_FONT> differing(6, base);
    differing[0].style = 3;
    differing[1].size = 47;
    differing[2].setStyleName("Bolder");
    differing[3].setFaceName("DejaVu Serif");
    std::strcpy(differing[4].field_3, "x");
    std::strcpy(differing[5].field_4, "y");
    for (const VL_FONT& other : differing) EXPECT_FALSE(other == base);
    VL_FONT copy = base;
    EXPECT_TRUE(copy == base);

    std::uint8_t stored[VL_FONT::STORED_SIZE];
    base.writeTo(stored);
    // 204 = 4 + 4 for style and size, 71 + 71 for the two names, then 32 and 22 for field_3 and
    // field_4.
    EXPECT_EQ(VL_FONT::STORED_SIZE, 204u);
    VL_FONT back;
    back.readFrom(stored);
    EXPECT_TRUE(back == base);
}

TEST_F(VlTextTest, TransientTextKeepsItsTextInTheArrayAndItsBodyFieldByField) {
    const VL_FONT font = vlTextFont(3, 24, "DejaVu Serif", "Bold Italic");
    const FLOAT_POINT origin(12.5f, -3.0f);
    struct CASE {
        const char* text;
        int angle, alignment, letter, line;
        Boolean vertical;
    } cases[] = {{"Hi", 90, 2, 3, 4, TRUE}, {"A longer text\nof two lines", 359, 5, -2, 7, FALSE}, {"", 0, 0, 0, 0, FALSE}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        VL_TEXT* text = VL_TEXT::create(c.text, &font, &origin, c.angle, c.alignment, c.letter, c.line, c.vertical,
                                        "test");
        ASSERT_NE(text, nullptr);
        // The NUL counts: "Hi" needs 3 bytes, the two-line text 27 and the empty one 1. The number
        // also names the file below, so a new case needs a length of its own.
        const std::size_t room = std::strlen(c.text) + 1;
        // The inline text is passed as empty while the room for it is kept: the body has its full
        // length, but the characters are in the linked array only.
        const auto expected = vlTextBody(font, 12.5f, -3.0f, c.angle, c.letter, c.line, c.alignment,
                                         c.vertical ? 1 : 0, "", room);
        EXPECT_EQ(storedBody(text), expected) << "a transient text keeps its inline text empty";
        EXPECT_EQ(text->viewElementSize(), static_cast<std::int16_t>(room));
        EXPECT_EQ(text->viewElementCount(), 1);
        EXPECT_STREQ(text->viewString(), c.text) << "the array's text";

        // The text is held by a plain pointer because writeObjects takes it over; it must not be
        // deleted here as well.
        const std::int32_t id = writeObjects("text_" + std::to_string(room) + ".pof", {text})[0];
        VL_TEXT* loaded = readBack<VL_TEXT>(id);
        ASSERT_NE(loaded, nullptr);
        // The same expected bytes are used before writing and after loading, so the trip through
        // the file may not alter a single field.
        EXPECT_EQ(storedBody(loaded), expected);
        EXPECT_STREQ(loaded->viewString(), c.text);
        auto* array = dynamic_cast<PERSD_ARRAY*>(loaded->viewLinkSlot(VL_TEXT::TEXT_LINK).object);
        ASSERT_NE(array, nullptr) << "the working copy was written with the text";
        EXPECT_EQ(array->viewElementSize(), static_cast<std::int16_t>(room));
        EXPECT_EQ(std::memcmp(array->viewElements(), c.text, room), 0);
        char* string = nullptr;
        VL_FONT* read_font = nullptr;
        int angle = -1, alignment = -1, letter = -1, line = -1;
        // 2 is neither TRUE nor FALSE, and no case uses -1 for the integers above, so a value that
        // viewParams failed to set cannot pass for a right one.
        Boolean vertical = 2;
        loaded->viewParams(&string, &read_font, &angle, &alignment, &letter, &line, &vertical);
        EXPECT_STREQ(string, c.text);
        ASSERT_NE(read_font, nullptr);
        EXPECT_TRUE(*read_font == font);
        EXPECT_EQ(angle, c.angle);
        EXPECT_EQ(alignment, c.alignment);
        EXPECT_EQ(letter, c.letter);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(vertical, c.vertical);
        FLOAT_POINT point;
        loaded->viewPoint(point);
        EXPECT_EQ(point.x, 12.5f);
        EXPECT_EQ(point.y, -3.0f);
        EXPECT_EQ(point.flag, 0);
        reopened_->close(FALSE);
        reopened_.reset();
    }
    EXPECT_NO_FAILURE();
}

TEST_F(VlTextTest, TextMadeInAFileIsWrittenInline) {
    const VL_FONT font = vlTextFont(0, 10, "DejaVu Sans", "Regular");
    const FLOAT_POINT origin(1, 2);
    const std::int32_t id = writeObjectsMadeBy("inline.pof", [&](PERS_OBJECT_FILE* file) {
        // Here the constructor is given the open file, where VL_TEXT::create in the other tests
        // makes a text without one. That decides whether the characters go into the body.
        auto* text = new VL_TEXT("inline", &font, &origin, 0, 1, 0, 0, FALSE,
                                 ImplConstr{file, -1, VL_TEXT::CLASS_ID, VL_TEXT::BODY_SIZE, VL_TEXT::LINK_SIZE, -1, -1});
        return std::vector<PERS_OBJECT*>{text};
    })[0];
    ASSERT_NO_FAILURE();
    VL_TEXT* loaded = readBack<VL_TEXT>(id);
    ASSERT_NE(loaded, nullptr);
    // The 1 is the alignment. The constructor takes it before the two spacings, vlTextBody after
    // them, so it stands at a different place in each call. The room of 7 is six letters and the
    // NUL.
    EXPECT_EQ(storedBody(loaded), vlTextBody(font, 1, 2, 0, 0, 0, 1, 0, "inline", 7));
    EXPECT_STREQ(loaded->viewString(), "inline");
}

TEST_F(VlTextTest, SetParamsReusesTheArrayForTheSameLength) {
    const VL_FONT font = vlTextFont(0, 20, "DejaVu Sans", "Regular");
    std::unique_ptr<VL_TEXT> text(VL_TEXT::create("abc", &font, nullptr, 0, 0, 0, 0, FALSE, "test"));
    ASSERT_NE(text, nullptr);
    // The address serves as the array's identity: the same pointer after setParams means that the
    // array was kept.
    PERS_OBJECT* array = text->viewLinkSlot(VL_TEXT::TEXT_LINK).object;
    const VL_FONT bigger = vlTextFont(1, 30, "DejaVu Sans", "Italic");
    // The array's own text: only the parameters change.
    text->setParams(&bigger, 45, 1, 2, 3, TRUE, text->viewString());
    // The string passed in came from the text itself, so source and target may be the same memory.
    // setParams has to leave the characters intact in that case.
    EXPECT_EQ(text->viewLinkSlot(VL_TEXT::TEXT_LINK).object, array);
    EXPECT_STREQ(text->viewString(), "abc");
    EXPECT_TRUE(text->viewFont() == bigger);
    EXPECT_EQ(text->viewAngle(), 45);
    EXPECT_TRUE(text->isVertical());
    // Another text of the same length goes into the same array.
    text->setParams(&bigger, 45, 1, 2, 3, TRUE, "xyz");
    EXPECT_EQ(text->viewLinkSlot(VL_TEXT::TEXT_LINK).object, array);
    EXPECT_STREQ(text->viewString(), "xyz");
    // A longer one needs a new array.
    text->setParams(&bigger, 45, 1, 2, 3, FALSE, "longer text");
    // Only non-null is asked for. Comparing with the old address would prove little, since a new
    // array may be placed where a freed one was.
    EXPECT_NE(text->viewLinkSlot(VL_TEXT::TEXT_LINK).object, nullptr);
    EXPECT_STREQ(text->viewString(), "longer text");
    EXPECT_FALSE(text->isVertical());
    EXPECT_NO_FAILURE();
}

TEST_F(VlTextTest, SetPointAnswersWhetherItMovedAndAlwaysMarksFloats) {
    // Neither font nor origin is given; the first case below relies on such a text standing at (0,
    // 0).
    std::unique_ptr<VL_TEXT> text(VL_TEXT::create("a", nullptr, nullptr, 0, 0, 0, 0, FALSE, "test"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->viewBodyInt16(VL_TEXT::MARKER_OFFSET), 21);
    struct CASE {
        FLOAT_POINT point;
        Boolean moved;
    } cases[] = {{FLOAT_POINT(0, 0), FALSE}, {FLOAT_POINT(5, 0), TRUE}, {FLOAT_POINT(5, 0), FALSE},
                 {FLOAT_POINT(5, 7.5f), TRUE}};
    for (const CASE& c : cases) {
        // The marker is cleared each time, so the 21 found afterwards was written by setPoint,
        // even when the point did not change.
        text->setBodyInt16(VL_TEXT::MARKER_OFFSET, 0);
        EXPECT_EQ(text->setPoint(c.point), c.moved);
        EXPECT_EQ(text->viewBodyInt16(VL_TEXT::MARKER_OFFSET), 21);
        FLOAT_POINT now;
        text->viewPoint(now);
        EXPECT_EQ(now.x, c.point.x);
        EXPECT_EQ(now.y, c.point.y);
    }
}

TEST_F(VlTextTest, OlderBodiesAreWidenedAndIntegerOriginsConverted) {
    const VL_FONT font = vlTextFont(0, 30, "Face", "Regular");
    struct CASE {
        const char* name;
        std::uint16_t major, minor, h;
        std::uint8_t links;
        bool marker;
        float x, y;           // the origin read back
        bool text_moved;
    } cases[] = {
        {"schema 2.1, integer origin", 2, 1, 244, 1, false, 40.0f, -7.0f, false},
        {"schema 2.1, marked floats", 2, 1, 244, 1, true, 0.0f, 0.0f, false},
        {"schema 3.1 keeps the origin", 3, 1, 244, 1, false, 0.0f, 0.0f, false},
        {"224-byte body without its link", 3, 1, 224, 0, true, 0.0f, 0.0f, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = "old text";
        std::vector<std::uint8_t> stored;
        if (c.text_moved) {
            // The old layout: its text 4 bytes before its registered end.
            stored = vlTextBody(font, 0, 0, 30, 1, 2, 1, 0, "", 0);
            // Cuts the body to 224 - 8 = 216 stored bytes, which is body offset 220, where the old
            // text begins. The cut falls inside field_4, right after the six letters of "fourth"
            // at 210 to 215, so no character is lost.
            stored.resize(c.h - 4 - 4);
            stored.insert(stored.end(), text.begin(), text.end());
            stored.push_back(0);
        } else {
            stored = vlTextBody(font, 0, 0, 30, 1, 2, 1, 1, text, text.size() + 1);
            // Overwrites the marker and both coordinates. The origin now holds the integers 40 and
            // -7, whether or not the marker says that it holds floats.
            putU16(stored.data() + 16, c.marker ? 21 : 0);
            putU32(stored.data() + 20, 40u);
            putU32(stored.data() + 24, static_cast<std::uint32_t>(-7));
        }
        const std::int32_t id = writeRawText(std::string("raw_") + std::to_string(&c - cases) + ".pof", c.major,
                                             c.minor, c.h, c.links, stored, static_cast<std::int16_t>(text.size() + 1));
        VL_TEXT* loaded = loadRawText(id);
        ASSERT_NE(loaded, nullptr);
        EXPECT_STREQ(loaded->viewString(), text.c_str());
        // The marker is 21 after loading in all four cases, also where 0 was stored.
        EXPECT_EQ(loaded->viewBodyInt16(VL_TEXT::MARKER_OFFSET), 21);
        FLOAT_POINT origin;
        loaded->viewPoint(origin);
        if (c.text_moved) {
            const std::vector<std::uint8_t> body = storedBody(loaded);
            ASSERT_EQ(body.size(), 240u + text.size() + 1);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(body.data()) + 236), text) << "moved from 220 to 240";
            // Widening from 224 to 244 opens a gap of 20 bytes in front of the text. It must be
            // zero, since it covers the end of field_4 and the vertical flag, which therefore
            // reads as FALSE.
            EXPECT_EQ(std::vector<std::uint8_t>(body.begin() + 216, body.begin() + 236), std::vector<std::uint8_t>(20, 0));
            EXPECT_FALSE(loaded->isVertical());
            EXPECT_EQ(loaded->viewAngle(), 30) << "the fields before the text stay";
            // The entity was stored with no links; loading must add the slot that the working
            // array hangs on.
            EXPECT_EQ(loaded->viewLinkSlotCount(), 1);
        } else {
            if (c.marker || c.major == 3) {
                // Compared as integers, because the bits were left alone. Read as floats, 40 would
                // be a tiny fraction and -7 a NaN, which equals nothing, not even itself.
                EXPECT_EQ(loaded->viewBodyInt32(VL_TEXT::ORIGIN_X_OFFSET), 40) << "kept as stored";
                EXPECT_EQ(loaded->viewBodyInt32(VL_TEXT::ORIGIN_Y_OFFSET), -7);
            } else {
                // Reached only by schema 2.1 without the marker, where the integers 40 and -7
                // become 40.0 and -7.0.
                EXPECT_EQ(origin.x, c.x);
                EXPECT_EQ(origin.y, c.y);
            }
            EXPECT_TRUE(loaded->isVertical());
        }
        ASSERT_NE(dynamic_cast<PERSD_ARRAY*>(loaded->viewLinkSlot(VL_TEXT::TEXT_LINK).object), nullptr)
            << "a working array of the inline text";
        reopened_->close(FALSE);
        reopened_.reset();
    }
    EXPECT_NO_FAILURE();
}

TEST_F(VlTextTest, StoredTextsWithoutTheirEndAreReadToTheEndOfTheirStorage) {
    const VL_FONT font = vlTextFont(0, 30, "Face", "Regular");
    // An inline text that fills the body to its last byte.
    std::vector<std::uint8_t> stored = vlTextBody(font, 0, 0, 0, 0, 0, 0, 0, "", 0);
    // Cuts the body at the start of the text; seven letters follow without a NUL, giving 243
    // bytes. That matches 244 - 4 + 3 for the element size of 3 passed below, so reading has to
    // stop at the end of the storage.
    stored.resize(236);
    stored.insert(stored.end(), {'e', 'n', 'd', 'l', 'e', 's', 's'});
    // An element size that leaves the body no room for the NUL.
    const std::int32_t id = writeRawText("endless.pof", 3, 1, 244, 1, stored, 3);
    VL_TEXT* loaded = loadRawText(id);
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->viewString(), "endless");

    // An array without its NUL.
    std::unique_ptr<VL_TEXT> text(VL_TEXT::create("short", nullptr, nullptr, 0, 0, 0, 0, FALSE, "test"));
    // One element of three bytes, filled completely by "abc", so viewString cannot find a
    // terminator inside the array.
    auto* array = new PERSD_ARRAY(
        3, 1, ImplConstr::detached(PERSD_ARRAY::CLASS_ID, PERSD_ARRAY::BODY_SIZE, PERSD_ARRAY::LINK_SIZE));
    std::memcpy(array->viewElements(), "abc", 3);
    // The old array is deleted by hand before its slot is overwritten, as the text would no longer
    // lead to it afterwards.
    delete text->viewLinkSlot(VL_TEXT::TEXT_LINK).object;
    text->setLinkAt(VL_TEXT::TEXT_LINK, array);
    EXPECT_STREQ(text->viewString(), "abc");
    text->setParams(nullptr, 0, 0, 0, 0, FALSE, "a string long enough for a new array");
    ASSERT_NO_FAILURE();
    EXPECT_STREQ(text->viewString(), "a string long enough for a new array");
}

TEST_F(VlTextTest, DuplicateMakesTransientCopiesAndSharesThemInsideAGraphCopy) {
    const VL_FONT font = vlTextFont(2, 36, "DejaVu Sans", "Bold");
    const FLOAT_POINT origin(3, 4);
    std::unique_ptr<VL_TEXT> text(VL_TEXT::create("dup", &font, &origin, 10, 1, 2, 3, TRUE, "test"));
    VL_TEXT* copy = nullptr;
    Boolean created = FALSE;
    text->duplicate(nullptr, &copy, &created);
    ASSERT_NO_FAILURE();
    // Without an entity table the copy belongs to the caller, so it is owned here like the
    // original.
    std::unique_ptr<VL_TEXT> owned(copy);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(created);
    EXPECT_EQ(storedBody(copy), storedBody(text.get()));
    EXPECT_STREQ(copy->viewString(), "dup");

    // release() gives the text up to writeObjects; keeping it in the unique_ptr too would delete
    // it twice.
    const std::int32_t id = writeObjects("graph.pof", {text.release()})[0];
    VL_TEXT* loaded = readBack<VL_TEXT>(id);
    ASSERT_NE(loaded, nullptr);
    // While the table exists, repeated calls for one object answer the same copy. It has to be
    // destroyed again, or later duplicates would still be looked up in it.
    ENTITY_TABLE::create(8);
    VL_TEXT* first = nullptr;
    VL_TEXT* second = nullptr;
    // Each flag starts at the opposite of what is expected, so both calls must really set it.
    Boolean first_created = FALSE, second_created = TRUE;
    loaded->duplicate(nullptr, &first, &first_created);
    loaded->duplicate(nullptr, &second, &second_created);
    ENTITY_TABLE::destroy();
    // Only the first pointer is owned, because second is expected to be the same object.
    std::unique_ptr<VL_TEXT> owned_first(first);
    EXPECT_TRUE(first_created);
    EXPECT_FALSE(second_created);
    EXPECT_EQ(first, second) << "shared objects are copied once";
    EXPECT_STREQ(first->viewString(), "dup");
    EXPECT_NO_FAILURE();
}

TEST_F(VlTextTest, InterpolationTruncatesTheInBetweenSizeAndSpacings) {
    const VL_FONT font = vlTextFont(0, 10, "DejaVu Sans", "Regular");
    VL_PATH first = pathOf("kf1.pof"), later = pathOf("kf2.pof"), target = pathOf("kf3.pof");
    struct CASE {
        std::int32_t size, letter, line;
        float x;
        float t;
        std::int32_t want_size, want_letter, want_line;
        Boolean changed;
    } cases[] = {{15, 0, 0, 0, 0.5f, 12, 0, 0, TRUE},
                 {10, 9, -9, 0, 0.5f, 10, 4, -4, TRUE},
                 {10, 0, 0, 8, 0.25f, 10, 0, 0, TRUE},
                 {10, 0, 0, 0, 0.5f, 10, 0, 0, FALSE}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.size * 100 + c.letter);
        // The files of the previous case must go first: copy_file without options fails when its
        // target exists.
        for (VL_PATH* path : {&first, &later, &target}) std::filesystem::remove(path->viewString());
        const std::int32_t id = writeKeyFramePair(
            first, later,
            [&](PERS_OBJECT_FILE*) -> PERS_OBJECT* {
                return VL_TEXT::create("kf", &font, nullptr, 0, 0, 0, 0, FALSE, "test");
            },
            [&](PERS_OBJECT* object) {
                auto* text = static_cast<VL_TEXT*>(object);
                // The size is set on its own, and the null font passed next leaves it as it is; 12
                // could not come out of the first case otherwise.
                text->setFontSize(c.size);
                text->setParams(nullptr, 0, 0, c.letter, c.line, FALSE, "kf");
                text->setPoint(FLOAT_POINT(c.x, 0));
            });
        ASSERT_GT(id, 0);
        // The in-between frame: a third file standing at the first version.
        std::filesystem::copy_file(first.viewString(), target.viewString());
        PERS_OBJECT_FILE from(&first), to(&later), between(&target);
        openKeyFrameFiles(from, to, between);
        PERS_OBJECT* object = nullptr;
        between.viewObject(id, &object);
        auto* text = dynamic_cast<VL_TEXT*>(object);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->interpolateObjects(&from, &to, c.t), c.changed);
        EXPECT_EQ(text->viewFont().viewSize(), c.want_size);
        EXPECT_EQ(text->viewLetterSpacing(), c.want_letter);
        EXPECT_EQ(text->viewLineSpacing(), c.want_line);
        // Runs after the value checks, with the two files swapped, so it cannot disturb the
        // results tested above.
        EXPECT_FALSE(text->interpolateObjects(&to, &from, c.t)) << "only forwards in version";
        // All three files are closed before the next case removes them from the disk.
        closeKeyFrameFiles(from, to, between);
    }
    EXPECT_NO_FAILURE();
}
