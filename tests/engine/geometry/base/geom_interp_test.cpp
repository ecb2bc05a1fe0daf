// The interpreters as persistent objects: the fill interpreter and the brush
// load from object files through the factory; the brush's stored parameters,
// its copy, equivalence, spacing, fade and resizing.
#include "engine/geometry/base/geom_interp.h"

#include <memory>
#include <vector>

#include "support/object_round_trip.h"
#include "support/stored_bytes.h"

namespace {

class GeomInterpFileTest : public ObjectRoundTripTest {};

TEST_F(GeomInterpFileTest, TheFillInterpreterAndTheBrushRoundTripThroughAFile) {
    auto* fill = new FILL_INTERP;
    EXPECT_EQ(fill->viewKind(), GEOM_INTERP_KIND_FILL);
    auto* brush = new BRUSH;
    brush->setSize(12.0f, 6.0f);
    brush->setParameter(3);
    brush->setSpacing(30);  // 100 - 30 stored
    brush->setFade(21);
    const std::vector<std::int32_t> ids = writeObjects("interp.q418", {fill, brush});

    // Stored byte i is body byte i + 4.
    const std::vector<std::uint8_t> golden =
        StoredBytes(84).i16(44, 21).f32(48, 12.0f).f32(52, 6.0f).i32(56, 3).i32(60, 70).bytes();
    PERS_OBJECT_FILE* file = reopen();
    PERS_OBJECT* object = nullptr;
    file->viewObject(ids[0], &object);
    ASSERT_NO_FAILURE();
    auto* loaded_fill = dynamic_cast<FILL_INTERP*>(object);
    ASSERT_NE(loaded_fill, nullptr);
    EXPECT_EQ(loaded_fill->viewKind(), GEOM_INTERP_KIND_FILL);
    EXPECT_EQ(storedBody(loaded_fill).size(), 0u);
    file->viewObject(ids[1], &object);
    ASSERT_NO_FAILURE();
    auto* loaded = dynamic_cast<BRUSH*>(object);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewKind(), GEOM_INTERP_KIND_BRUSH);
    EXPECT_EQ(storedBody(loaded), golden);
    EXPECT_EQ(loaded->viewFadeLevel(), 255);
}

TEST_F(GeomInterpFileTest, ABrushCopiesComparesAndResizesItsParameters) {
    BRUSH a;
    a.setSize(8.0f, 4.0f);
    a.setParameter(5);
    a.setFade(9);
    a.setFadeLevel(100);
    EXPECT_FALSE(a.isEquivalent(nullptr));
    FILL_INTERP fill;
    EXPECT_FALSE(a.isEquivalent(&fill));
    EXPECT_TRUE(fill.isEquivalent(nullptr)) << "the base answers TRUE";

    BRUSH b;
    EXPECT_FALSE(a.isEquivalent(&b));
    a.copyInto(&b);
    EXPECT_TRUE(a.isEquivalent(&b));
    EXPECT_EQ(b.viewFadeRate(), 9);

    GEOM_INTERP* copy = nullptr;
    a.duplicate(&copy);
    ASSERT_NO_FAILURE();
    std::unique_ptr<GEOM_INTERP> owned(copy);
    EXPECT_TRUE(a.isEquivalent(copy));
    EXPECT_EQ(copy->viewFadeLevel(), 100);

    b.setFade(4);
    EXPECT_EQ(b.viewFadeLevel(), 255) << "a new fade rate restarts the fade";
    b.resizeBy(0.5f, 2.0f);
    float w = 0, h = 0;
    b.viewSize(&w, &h);
    EXPECT_EQ(w, 4.0f);
    EXPECT_EQ(h, 8.0f);

    GEOM_INTERP* fill_copy = nullptr;
    fill.duplicate(&fill_copy);
    std::unique_ptr<GEOM_INTERP> owned_fill(fill_copy);
    ASSERT_NE(fill_copy, nullptr);
    EXPECT_EQ(fill_copy->viewKind(), GEOM_INTERP_KIND_FILL);
}

}  // namespace
