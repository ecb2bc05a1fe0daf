// A grey mask made with an operation raster manager keeps its store in the
// manager's object file: the mask's stored body, its outline and the pixels
// of that store come back when the file is opened again.
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/masks/mask.h"
#include "engine/foundation/objects/pers_object_table.h"
#include "engine/model/layers/op_raster_mgr.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/raster_file.h"
#include "support/grey_mask_store.h"
#include "support/object_round_trip.h"

namespace {

using OwnedStore = OwnedGreyStore;

class MaskFileTest : public ObjectRoundTripTest {
protected:
    template <class VALUE>
    OwnedStore greyStore(std::int32_t w, std::int32_t h, VALUE value, std::uint32_t tile = 16) {
        return makeGreyStore(session_.get(), w, h, value, tile);
    }
    static std::uint8_t ramp(std::int32_t x, std::int32_t y) { return greyRamp(x, y); }
    static std::vector<std::uint8_t> bufferValues(MASK* mask, const BBOX& box) { return maskBufferValues(mask, box); }
    static BBOX outlineBox(MASK* mask) { return maskOutlineBox(mask); }
};

// The body's bytes and the store in the object file, written and read back.
TEST_F(MaskFileTest, RoundTripKeepsTheBodyBytesTheOutlineAndTheStoredPixels) {
    OwnedStore source = greyStore(20, 12, ramp);
    MASK* written = nullptr;
    const std::vector<std::int32_t> ids = writeObjectsMadeBy("mask.pof", [&](PERS_OBJECT_FILE* file) {
        OP_RASTER_MGR mgr(file);
        written = MASK::create("test");
        written->create(source.get(), BBOX(0, 0, 19, 11), LONG_POINT(30, 40), &mgr);
        written->setOffset(LONG_POINT(-3, 9));
        EXPECT_NE(dynamic_cast<RASTER_FILE*>(written->viewStore()), nullptr) << "a store kept in the file";
        return std::vector<PERS_OBJECT*>{written};
    });
    ASSERT_NO_FAILURE();
    const std::vector<std::uint8_t> golden = StoredBytes(12).i16(0, 0).i32(4, -3).i32(8, 9).bytes();
    PERS_OBJECT_FILE* file = reopen();
    PERS_OBJECT* object = nullptr;
    file->viewObject(ids[0], &object);
    ASSERT_NO_FAILURE();
    auto* loaded = dynamic_cast<MASK*>(object);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(storedBody(loaded), golden);
    EXPECT_EQ(loaded->viewLinkSlotCount(), 2);
    EXPECT_EQ(loaded->viewKind(), ATTENUATOR::KIND_MASK);
    auto* store = dynamic_cast<RASTER_FILE*>(loaded->viewStore());
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->viewClassId(), RASTER_FILE::CLASS_ID);
    EXPECT_EQ(outlineBox(loaded), BBOX(40, 30, 49, 51));
    const std::vector<std::uint8_t> values = bufferValues(loaded, BBOX(40, 30, 49, 51));
    for (std::int32_t y = 0; y < 12; ++y)
        for (std::int32_t x = 0; x < 20; ++x) ASSERT_EQ(values[static_cast<std::size_t>(y) * 20 + x], ramp(x, y));
    ASSERT_NO_FAILURE();

    // While a picture is copied the same mask gives one copy, filled again
    // the second time, with a store of its own.
    ENTITY_TABLE::create(16);
    ATTENUATOR* first = nullptr;
    ATTENUATOR* second = nullptr;
    Boolean first_new = FALSE, second_new = TRUE;
    loaded->duplicate(nullptr, &first, &first_new);
    loaded->duplicate(nullptr, &second, &second_new);
    ENTITY_TABLE::destroy();
    ASSERT_NO_FAILURE();
    std::unique_ptr<ATTENUATOR> owned(first);
    EXPECT_EQ(second, first);
    EXPECT_TRUE(first_new);
    EXPECT_FALSE(second_new);
    auto* copy = dynamic_cast<MASK*>(first);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->viewStore(), loaded->viewStore());
    EXPECT_EQ(storedBody(copy), golden);
    EXPECT_EQ(bufferValues(copy, BBOX(40, 30, 49, 51)), values);
}



// Two key frames: the mask written with one offset, the file copied, then the
// offset changed and written again. Interpolating moves the offset toward the
// later one, each coordinate by trunc((x2 - x) t); a file without the mask
// interpolates nothing.
TEST_F(MaskFileTest, KeyFramesMoveTheOffsetTowardTheLaterCopyAndNeedTheMaskInBoth) {
    OwnedStore source = greyStore(8, 8, ramp);
    VL_PATH later_path = pathOf("later.pof");
    VL_PATH first_path = pathOf("first.pof");
    VL_PATH empty_path = pathOf("empty.pof");
    std::int32_t id = 0;
    {
        PERS_OBJECT_FILE file(&later_path);
        file.create(20);
        file.addObject(new PERS_OBJECT_TABLE(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, PERS_OBJECT_TABLE::CLASS_ID)));
        OP_RASTER_MGR mgr(&file);
        MASK* mask = MASK::create("test");
        mask->create(source.get(), BBOX(0, 0, 7, 7), LONG_POINT(0, 0), &mgr);
        mask->setOffset(LONG_POINT(10, -20));
        file.addObject(mask);
        file.commit();
        ASSERT_NO_FAILURE();
        id = mask->viewId();
        file.close(FALSE);
    }
    {
        PERS_OBJECT_FILE file(&empty_path);
        file.create(20);
        file.addObject(new PERS_OBJECT_TABLE(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, PERS_OBJECT_TABLE::CLASS_ID)));
        file.commit();
        file.close(FALSE);
    }
    std::filesystem::copy_file(later_path.viewString(), first_path.viewString());
    writeLaterKeyFrame(later_path, id, [](PERS_OBJECT* object) {
        auto* later = dynamic_cast<MASK*>(object);
        ASSERT_NE(later, nullptr);
        later->setOffset(LONG_POINT(3, 41));
    });
    ASSERT_NO_FAILURE();
    PERS_OBJECT_FILE from(&first_path), to(&later_path), empty(&empty_path);
    openKeyFrameFiles(from, to, empty);
    ASSERT_NO_FAILURE();
    PERS_OBJECT* object = nullptr;
    from.viewObject(id, &object);
    auto* mask = dynamic_cast<MASK*>(object);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->viewPosition().x, 10);

    EXPECT_FALSE(mask->interpolateObjects(&from, &empty, 0.5f));
    EXPECT_EQ(mask->viewPosition().x, 10);
    EXPECT_EQ(mask->viewPosition().y, -20);

    // (3 - 10) x 0.5 = -3.5 and (41 + 20) x 0.5 = 30.5, both truncated.
    EXPECT_TRUE(mask->interpolateObjects(&from, &to, 0.5f));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(mask->viewPosition().x, 7);
    EXPECT_EQ(mask->viewPosition().y, 10);
    BBOX box;
    mask->viewOutline()->viewBBox(box);
    EXPECT_EQ(box, BBOX(0, 0, 7, 7)) << "the outline follows no shape";
    closeKeyFrameFiles(empty, to, from);
    EXPECT_NO_FAILURE();
}
}  // namespace
