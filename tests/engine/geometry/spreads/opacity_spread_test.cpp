// Opacity spreads: the angle word under rotations, flips and shears, the
// key-frame mixing of the angle, the border depth, the uniform kind's
// opacity change, and every kind with its spread and shapes through an
// object file, bodies byte for byte.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/analytic_shape.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/spreads/line_spread.h"
#include "engine/geometry/spreads/opacity_spread.h"
#include "engine/geometry/spreads/point_spread.h"
#include "engine/geometry/spreads/shape_spread.h"
#include "engine/pixels/color/color.h"
#include "engine/geometry/shapes/region.h"
#include "support/memory_pix_store.h"
#include "support/object_round_trip.h"
#include "support/stored_bytes.h"

namespace {

// Exercises OPACITY_SPREAD, an object that holds a kind word and an angle word and passes
// baselines, opacities and borders on to the spread it owns. Some tests look at the words after
// transforms, others at how two key frames mix or how a graph is duplicated. The file tests note
// the stored bytes or painted alphas first, hand the objects to writeObjects, load them again and
// compare. Once an object is handed over, the tests go on with the loaded one.
class OpacitySpreadTest : public ObjectRoundTripTest {};

// The caller owns the result; tests that write it to a file give it up with release().
std::unique_ptr<OPACITY_SPREAD> madeKind(Otype id) {
    return std::unique_ptr<OPACITY_SPREAD>(OPACITY_SPREAD::create(id, "test"));
}

TEST_F(OpacitySpreadTest, AngleWordFollowsTheTransforms) {
    auto line = madeKind(OPACITY_SPREAD::LINE_CLASS_ID);
    line->setBaseline(FLOAT_POINT(0, 0), FLOAT_POINT(100, 0));
    line->setAngle(170);
    // The turn is taken off the angle word in degrees: -0.5236 radians is about -30 degrees, so
    // the word grows by 30.
    line->rotate(-0.5236f, FLOAT_POINT(0, 0));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(line->viewAngle(), -160) << "170 + 30 = 200, brought into (-180, 180]";
    line->setAngle(30);
    line->flip(0.0f, FLOAT_POINT(0, 0));
    // 210 lies outside the range a rotation keeps to, so code that reads the word after a flip
    // cannot count on (-180, 180].
    EXPECT_EQ(line->viewAngle(), 210) << "no normalisation after a flip";
    line->setBaseline(FLOAT_POINT(0, 50), FLOAT_POINT(0, 0));
    // The word is replaced by the direction of the sheared line, not worked out from the old 210.
    // This shear changes nothing, and a line from y = 50 up to y = 0 points at 90 degrees.
    line->shear(0.0f, 0.0f, FLOAT_POINT(0, 0));
    EXPECT_EQ(line->viewAngle(), 90);
    auto uniform = madeKind(OPACITY_SPREAD::UNIFORM_CLASS_ID);
    uniform->setAngle(45);
    // The word is overwritten even where the spread has no direction to offer, so the 45 set
    // before is lost.
    uniform->shear(0.5f, 0.0f, FLOAT_POINT(0, 0));
    EXPECT_EQ(uniform->viewAngle(), 0) << "only the line kind gives an angle";
    ASSERT_NO_FAILURE();
}

TEST_F(OpacitySpreadTest, BorderDepthIsTheUsersDepth) {
    auto shape = madeKind(OPACITY_SPREAD::SHAPE_CLASS_ID);
    std::unique_ptr<RECTANGLE> square(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(60, 60)));
    // The depth goes in one larger than the user's: 13 here comes back as 12 from viewDepth.
    shape->setBorder(square.get(), 12 + 1, 6, FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(shape->viewDepth(), 12);
    EXPECT_TRUE(shape->isBorderSpread());
    EXPECT_EQ(madeKind(OPACITY_SPREAD::LINE_CLASS_ID)->viewDepth(), 0);
    OPACITY_LIST list;
    FLOAT_POINT p(3, 4);
    // The value of a list entry travels in the point's flag, not in its coordinates; 3 and 4 are
    // there to be told apart from it. 255 also shows that the value is not read back as a signed
    // byte, which would give -1.
    p.flag = 255;
    list._addAtEnd(p);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(list.viewValueAt(0), 255);
}

// A shape record of an exported movie that counts the opacities it is sent.
struct SHAPE_RECORD : FLASH_SHAPE {
    int calls = 0;
    // Colours are dropped and not counted, so calls stands for opacities alone.
    void setColor(float, float, float) override {}
    // Counts the call and still lets the base class update the record, so the fields compared by
    // sameAs change as they would without the counter.
    void setOpacity(float value) override {
        ++calls;
        FLASH_SHAPE::setOpacity(value);
    }
    // Compares the record's flags, style and opacities exactly, floats included, and leaves out
    // calls, which belongs to the test and not to the record.
    bool sameAs(const SHAPE_RECORD& o) const {
        return flags == o.flags && previous_flags == o.previous_flags && style == o.style &&
               opacity == o.opacity && fill_opacity == o.fill_opacity && line_opacity == o.line_opacity;
    }
};

TEST_F(OpacitySpreadTest, KeyFramesMixAnglesAndSeeOpacityChanges) {
    VL_PATH first_path = pathOf("first.pof");
    VL_PATH later_path = pathOf("later.pof");
    struct CASE {
        // The first key frame has kind word 3 and angle 10, the later one angle 50. With equal
        // kinds, halfway gives 10 + 0.5 * 40 = 30. With kind 4 in the later frame nothing is
        // mixed: the call answers FALSE and the angle stays 10.
        std::int16_t later_kind;
        Boolean mixed;
        std::int16_t angle;
    } cases[] = {{3, TRUE, 30}, {4, FALSE, 10}};
    for (const CASE& c : cases) {
        // Both cases write to the same two paths, so the files of the previous round go first.
        std::filesystem::remove(first_path.viewString());
        std::filesystem::remove(later_path.viewString());
        const std::int32_t id = writeKeyFramePair(
            first_path, later_path,
            [](PERS_OBJECT_FILE*) {
                OPACITY_SPREAD* s = OPACITY_SPREAD::create(OPACITY_SPREAD::UNIFORM_CLASS_ID, "test");
                s->setKindWord(3);
                s->setAngle(10);
                s->setOpacity(0.4f, 1.0f);
                return s;
            },
            [&](PERS_OBJECT* object) {
                // Only the fields that should differ between the key frames are set here: kind,
                // angle and start opacity. The end opacity is 1.0 in both, so the change seen
                // below comes from the start value.
                auto* s = static_cast<OPACITY_SPREAD*>(object);
                s->setKindWord(c.later_kind);
                s->setAngle(50);
                s->setOpacity(0.6f, 1.0f);
            });
        // An id of 0 counts as a failed write; there would be nothing to load below.
        ASSERT_NE(id, 0);
        PERS_OBJECT_FILE first(&first_path), later(&later_path);
        openKeyFrameFiles(first, later);
        ASSERT_NO_FAILURE();
        PERS_OBJECT* object = nullptr;
        first.viewObject(id, &object);
        auto* s = dynamic_cast<OPACITY_SPREAD*>(object);
        ASSERT_NE(s, nullptr);
        INTERPOLATION_CHANGE change;
        EXPECT_TRUE(s->isOpacityChanged(&change, &first, &later));
        // Masked, so other bits of the word may be set without failing the test.
        EXPECT_EQ(change.flag_word & 8u, 8u);
        // The exported shape record takes the mixed start opacity, once; the
        // same opacity again leaves the whole record as it was.
        SHAPE_RECORD record;
        // Comes before interpolateObjects, which changes s itself, as its angle shows. Here s
        // still holds the first frame's 0.4, and halfway to 0.6 gives 0.5.
        s->interpolateOpacityInto(&record, &first, &later, 0.5f);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(record.calls, 1);
        EXPECT_FLOAT_EQ(record.opacity, 0.5f);
        const SHAPE_RECORD before = record;
        // The qualified call goes straight to the base class, past the counting override.
        record.FLASH_SHAPE::setOpacity(record.opacity);
        EXPECT_TRUE(record.sameAs(before));
        EXPECT_EQ(s->interpolateObjects(&first, &later, 0.5f), c.mixed) << c.later_kind;
        EXPECT_EQ(s->viewAngle(), c.angle);
        ASSERT_NO_FAILURE();
        // The files are closed here because the next round removes and rewrites them.
        closeKeyFrameFiles(first, later);
    }
}

// Under an entity table (a graph being copied) a loaded opacity spread, its
// spread and the spread's line are each copied once: a second duplicate of
// any of them answers the copy made first, and the copies hold the bytes.
TEST_F(OpacitySpreadTest, DuplicatesUnderAnEntityTableAreCopiedOnce) {
    auto line = madeKind(OPACITY_SPREAD::LINE_CLASS_ID);
    line->setBaseline(FLOAT_POINT(1, 2), FLOAT_POINT(41, 32));
    line->setOpacity(0.9f, 0.2f);
    line->setAngle(37);
    // release() gives the object up to writeObjects; from here on the test works with the object
    // loaded from the file.
    const std::vector<std::int32_t> ids = writeObjects("shared.pof", {line.release()});
    ASSERT_NO_FAILURE();
    PERS_OBJECT* object = nullptr;
    reopen()->viewObject(ids[0], &object);
    auto* loaded = dynamic_cast<OPACITY_SPREAD*>(object);
    ASSERT_NE(loaded, nullptr);
    auto* spread = dynamic_cast<LINE_SPREAD*>(loaded->viewSpread());
    ASSERT_NE(spread, nullptr);
    // The table is shared state reached through static calls, not passed to duplicate. It has to
    // exist before the first copy and stay until the last, or the later calls would have no record
    // of earlier copies.
    ENTITY_TABLE::create(8);
    ASSERT_NO_FAILURE();
    OPACITY_SPREAD* copy = nullptr;
    Boolean is_new = FALSE;
    // is_new starts as FALSE, so the TRUE checked below must have been written by this call.
    loaded->duplicate(&copy, nullptr, &is_new);
    ASSERT_NO_FAILURE();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(is_new, TRUE);
    auto* copied_spread = dynamic_cast<LINE_SPREAD*>(copy->viewSpread());
    ASSERT_NE(copied_spread, nullptr);
    EXPECT_NE(copied_spread, spread);
    // The copy is deep: neither the spread nor its line is shared with the original.
    EXPECT_NE(copied_spread->viewLine(), spread->viewLine());
    ANALYTIC_SHAPE* copied_line = copied_spread->viewLine();
    SPREAD* again = nullptr;
    // The spread was already copied as part of its owner, so asking for it directly must return
    // that copy and reset is_new, still TRUE from the call above, to FALSE.
    spread->duplicate(&again, nullptr, &is_new);
    EXPECT_EQ(again, copied_spread);
    EXPECT_EQ(is_new, FALSE);
    OPACITY_SPREAD* copy_again = nullptr;
    loaded->duplicate(&copy_again, nullptr, &is_new);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(copy_again, copy);
    EXPECT_EQ(is_new, FALSE);
    EXPECT_EQ(copied_spread->viewLine(), copied_line);
    // The copies outlive the table: they are compared and deleted after it has gone.
    ENTITY_TABLE::destroy();
    EXPECT_EQ(storedBody(copy), storedBody(loaded));
    EXPECT_EQ(storedBody(copied_spread), storedBody(spread));
    EXPECT_EQ(storedBody(copied_line), storedBody(spread->viewLine()));
    delete copy;
    ASSERT_NO_FAILURE();
}

TEST_F(OpacitySpreadTest, EveryKindKeepsItsBytesThroughAFile) {
    auto point = madeKind(OPACITY_SPREAD::POINT_CLASS_ID);
    auto* ps = dynamic_cast<POINT_SPREAD*>(point->viewSpread());
    ASSERT_NE(ps, nullptr);
    ps->setKeyCount(3);
    ps->setOpacity(0.25f, 0.75f);
    // Gives (0, -1), (1.5, -3), (3, -5) and (4.5, -7). A key count of 3 goes with four points, 0
    // to 3, and every non-zero coordinate is different, so a swapped or shifted one shows in the
    // bytes.
    for (int k = 0; k < 4; ++k) ps->setKeyPoint(k, FLOAT_POINT(1.5f * k, -1.0f - 2.0f * k));
    auto line = madeKind(OPACITY_SPREAD::LINE_CLASS_ID);
    // The differences are 3 and 4, so the length is exactly 5, the float expected at offset 60 of
    // the line's body.
    line->setBaseline(FLOAT_POINT(1, 2), FLOAT_POINT(4, 6));
    line->setOpacity(1.0f, 0.0f);
    line->setKindWord(2);
    line->setAngle(-33);
    auto shape = madeKind(OPACITY_SPREAD::SHAPE_CLASS_ID);
    std::unique_ptr<RECTANGLE> inner(RECTANGLE::create(LONG_POINT(10, 10), LONG_POINT(20, 20)));
    std::unique_ptr<RECTANGLE> outer(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(40, 30)));
    auto* ss = dynamic_cast<SHAPE_SPREAD*>(shape->viewSpread());
    ASSERT_NE(ss, nullptr);
    ss->setShapes(inner.get(), outer.get(), TRUE);
    ss->setBorderWidth(9);
    auto uniform = madeKind(OPACITY_SPREAD::UNIFORM_CLASS_ID);
    uniform->setOpacity(0.5f, 0.125f);
    // Every kind keeps its own kind and angle words.
    const std::int16_t words[4][2] = {{1, 45}, {2, -33}, {3, 120}, {4, -7}};
    OPACITY_SPREAD* outers[4] = {point.get(), line.get(), shape.get(), uniform.get()};
    for (int i = 0; i < 4; ++i) {
        outers[i]->setKindWord(words[i][0]);
        outers[i]->setAngle(words[i][1]);
    }
    ASSERT_NO_FAILURE();

    // Bytes not named are expected to be zero. The key points start at offset 60 and lie 12 bytes
    // apart, x then y; the first x is 0.0 and so is not listed. The last point ends the body at 60
    // + 36 + 8 = 104.
    const std::vector<std::uint8_t> point_body = StoredBytes(104)
                                                     .i16(0, 101)
                                                     .i16(2, 1)
                                                     .i16(4, 3)
                                                     .f32(8, 0.25f)
                                                     .f32(20, 0.75f)
                                                     .f32(64, -1.0f)
                                                     .f32(72, 1.5f)
                                                     .f32(76, -3.0f)
                                                     .f32(84, 3.0f)
                                                     .f32(88, -5.0f)
                                                     .f32(96, 4.5f)
                                                     .f32(100, -7.0f)
                                                     .bytes();
    const std::vector<std::uint8_t> line_body =
        StoredBytes(64).i16(0, 101).i16(2, 1).i16(4, 2).f32(8, 1.0f).byte(56, 1).f32(60, 5.0f).bytes();
    // The centre is read from the spread itself, so this checks where it is stored, not its value.
    // The border width of 9 set above appears as 5 at offset 76.
    const std::vector<std::uint8_t> shape_body = StoredBytes(80)
                                                     .i16(0, 101)
                                                     .i16(2, 1)
                                                     .i16(4, 2)
                                                     .byte(56, 1)
                                                     .i32(64, ss->viewCentre().x)
                                                     .i32(68, ss->viewCentre().y)
                                                     .i32(76, 5)
                                                     .bytes();
    const std::vector<std::uint8_t> uniform_body =
        StoredBytes(56).i16(0, 101).i16(2, 1).f32(8, 0.5f).f32(20, 0.125f).bytes();
    EXPECT_EQ(storedBody(ps), point_body);
    EXPECT_EQ(storedBody(line->viewSpread()), line_body);
    EXPECT_EQ(storedBody(ss), shape_body);
    EXPECT_EQ(storedBody(uniform->viewSpread()), uniform_body);
    // The outer object's body is just its two words; the spread is stored as an object of its own,
    // with its own body.
    EXPECT_EQ(storedBody(line.get()), StoredBytes(4).i16(0, 2).i16(2, -33).bytes());
    // The shapes' bytes are not typed out but noted here, while the originals are still at hand,
    // and compared after loading.
    const std::vector<std::uint8_t> line_shape = storedBody(dynamic_cast<LINE_SPREAD*>(line->viewSpread())->viewLine());
    const std::vector<std::uint8_t> inner_body = storedBody(ss->viewInner());
    const std::vector<std::uint8_t> outer_body = storedBody(ss->viewOuter());

    const std::vector<std::int32_t> ids =
        writeObjects("spreads.pof", {point.release(), line.release(), shape.release(), uniform.release()});
    ASSERT_NO_FAILURE();
    PERS_OBJECT_FILE* file = reopen();
    // Class ids are typed as plain numbers, so a changed constant fails here instead of quietly
    // altering what files hold.
    const Otype kinds[4] = {38, 39, 40, 276};
    const Otype spread_kinds[4] = {32, 33, 34, 277};
    const std::vector<std::uint8_t>* bodies[4] = {&point_body, &line_body, &shape_body, &uniform_body};
    for (int i = 0; i < 4; ++i) {
        PERS_OBJECT* object = nullptr;
        file->viewObject(ids[static_cast<std::size_t>(i)], &object);
        ASSERT_NO_FAILURE();
        auto* loaded = dynamic_cast<OPACITY_SPREAD*>(object);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->viewClassId(), kinds[i]);
        ASSERT_NE(loaded->viewSpread(), nullptr) << kinds[i];
        EXPECT_EQ(loaded->viewSpread()->viewClassId(), spread_kinds[i]);
        EXPECT_EQ(storedBody(loaded->viewSpread()), *bodies[i]) << kinds[i];
        EXPECT_EQ(storedBody(loaded), StoredBytes(4).i16(0, words[i][0]).i16(2, words[i][1]).bytes()) << kinds[i];
        if (i == 1) {
            auto* ls = dynamic_cast<LINE_SPREAD*>(loaded->viewSpread());
            ASSERT_NE(ls->viewLine(), nullptr);
            EXPECT_EQ(storedBody(ls->viewLine()), line_shape);
            // The loaded spread must be prepared like a new one before it gives an index. Pixel
            // (1, 2) is the start of the baseline, hence 255.
            ls->initForSpread(1);
            ls->_computeCoeffsFor(1, 2);
            EXPECT_EQ(ls->viewRampIndex(), 255);
        }
        if (i == 2) {
            auto* ls = dynamic_cast<SHAPE_SPREAD*>(loaded->viewSpread());
            ASSERT_NE(ls->viewInner(), nullptr);
            ASSERT_NE(ls->viewOuter(), nullptr);
            EXPECT_EQ(storedBody(ls->viewInner()), inner_body);
            EXPECT_EQ(storedBody(ls->viewOuter()), outer_body);
        }
    }
    ASSERT_NO_FAILURE();
}

// A region faded by a line spread writes the same alphas after a trip
// through a file.
TEST_F(OpacitySpreadTest, ARegionsSpreadFadesItsAlphasAlikeAfterAFile) {
    const auto alphasOf = [](REGION* region) {
        MEMORY_PIX_STORE store;
        store._create(128, 128, GRAY8, 128, 128, 72.0f, nullptr, 1, FALSE, 255);
        // Both runs start from the same fill of 7, so pixels the region never writes compare
        // equal, and those it does write stand out from the fill.
        std::memset(store.pageBytes(0), 7, 128 * 128);
        std::vector<char> buffer(128 * 128);
        region->writeAlphas(&store, buffer.data(), static_cast<std::int64_t>(buffer.size()), BBOX(0, 0, 127, 127),
                            FALSE, nullptr);
        // An expectation and not an assertion: a fatal assertion returns without a value, which
        // does not compile in a function that returns a vector.
        EXPECT_NO_FAILURE();
        return std::vector<std::uint8_t>(store.pageBytes(0), store.pageBytes(0) + 128 * 128);
    };
    auto* shape = RECTANGLE::create(LONG_POINT(10, 12), LONG_POINT(110, 100));
    REGION* region = REGION::create(shape, "test");
    ASSERT_NE(region, nullptr);
    OPACITY_SPREAD* spread = OPACITY_SPREAD::create(OPACITY_SPREAD::LINE_CLASS_ID, "test");
    spread->setOpacity(0.9f, 0.2f);
    spread->setBaseline(FLOAT_POINT(20, 30), FLOAT_POINT(95, 80));
    region->setLinkAt(REGION::SPREAD_LINK, spread);
    const std::vector<std::uint8_t> before = alphasOf(region);
    // 0xE5 is 229, from 0.9 * 255 = 229.5 cut to an integer. The rectangle's corner at (10, 12)
    // lies before the start line, so some pixels must hold it.
    EXPECT_GT(std::count(before.begin(), before.end(), 0xE5), 0) << "the start opacity before the start line";
    const std::vector<std::int32_t> ids = writeObjects("faded.pof", {region});
    ASSERT_NO_FAILURE();
    auto* loaded = readBack<REGION>(ids[0]);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->viewOpacitySpread(), nullptr);
    EXPECT_EQ(alphasOf(loaded), before);
}

}  // namespace
