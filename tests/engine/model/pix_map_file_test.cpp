// Bit-mask shapes in a picture's object file: the stored body laid out by
// hand, the rows kept in a raster file of the file's manager and read back
// bit for bit, and stored sizes that do not match the rows refused.
#include <string>
#include <vector>

#include "engine/geometry/mask_test.h"
#include "engine/geometry/object_round_trip.h"
#include "engine/model/op_raster_mgr.h"

namespace {

// Masks written into an object file: their rows are condensed into a raster
// file of the object file's manager first, as a picture's masks are.
class PixMapFileTest : public ObjectRoundTripTest {
protected:
    void SetUp() override {
        ObjectRoundTripTest::SetUp();
        geometryState().reset();
    }
    // Writes the masks made by make(manager) and answers their entity ids.
    template <class MAKE>
    std::vector<std::int32_t> writeMasks(const std::string& name, MAKE make) {
        path_ = std::make_unique<VL_PATH>(pathOf(name));
        PERS_OBJECT_FILE file(path_.get());
        file.create(20);
        EXPECT_NO_FAILURE();
        file.addObject(new PERS_OBJECT_TABLE(
            PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, PERS_OBJECT_TABLE::CLASS_ID)));
        OP_RASTER_MGR manager(&file);
        std::vector<PIX_MAP*> masks = make(&manager);
        std::vector<std::int32_t> ids;
        for (PIX_MAP* mask : masks) file.addObject(mask);
        file.commit();
        EXPECT_NO_FAILURE();
        for (PIX_MAP* mask : masks) ids.push_back(mask->viewId());
        file.close(FALSE);
        EXPECT_NO_FAILURE();
        return ids;
    }
};

const MaskGrid kShape = MaskGrid::fromPicture({"##.", ".##", "#.#"}, 10, 20);

TEST_F(PixMapFileTest, StoredBodyAndRowsRoundTrip) {
    std::vector<std::uint8_t> fresh_body, mask_body;
    const std::vector<std::int32_t> ids = writeMasks("mask.pof", [&](OP_RASTER_MGR* manager) {
        auto* fresh = new PIX_MAP(manager);
        auto* mask = new PIX_MAP(manager);
        setMask(mask, kShape);
        mask->condense();
        fresh_body = storedBody(fresh);
        mask_body = storedBody(mask);
        return std::vector<PIX_MAP*>{fresh, mask};
    });
    ASSERT_NO_FAILURE();

    // A new mask: the shape body (empty box, identity matrix), then empty row
    // box, no rows, empty bbox, exact.
    StoredBytes empty(104);
    empty.f32(0, 0).f32(4, 0).f32(8, -1).f32(12, -1);
    empty.f32(24, 1).f32(40, 1).f32(56, 1);
    empty.i32(60, 0).i32(64, 0).i32(68, -1).i32(72, -1);
    empty.i32(84, 0).i32(88, 0).i32(92, -1).i32(96, -1);
    empty.i32(100, 1);
    EXPECT_EQ(fresh_body, empty.bytes());

    // The 3 x 3 picture at (10, 20): rows for columns 9 .. 40 (one word, the
    // clear margin column 9 first), three rows.
    StoredBytes want = empty;
    want.i32(60, 20).i32(64, 9).i32(68, 40).i32(72, 22);
    want.i32(76, 3).i32(80, 1);
    want.i32(84, 20).i32(88, 10).i32(92, 12).i32(96, 22);
    EXPECT_EQ(mask_body, want.bytes());

    PERS_OBJECT_FILE* file = reopen();
    PERS_OBJECT* object = nullptr;
    file->viewObject(ids[1], &object);
    ASSERT_NO_FAILURE();
    auto* loaded = dynamic_cast<PIX_MAP*>(object);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewKind(), GEOM_KIND_MASK);
    EXPECT_EQ(storedBody(loaded), want.bytes());
    BIT_ROW_ARRAY* rows = loaded->viewRows();
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->viewClassId(), 50);
    // Most significant bit first: x = 10 is column 1, bit 30 of word 0.
    const std::uint32_t words[3] = {0x60000000u, 0x30000000u, 0x50000000u};
    for (std::uint32_t r = 0; r < 3; ++r) EXPECT_EQ(rows->viewRow(r)->viewWords()[0], words[r]) << r;
    EXPECT_EQ(gridOf(loaded, kShape.box), kShape);

    file->viewObject(ids[0], &object);
    ASSERT_NO_FAILURE();
    auto* loaded_empty = dynamic_cast<PIX_MAP*>(object);
    ASSERT_NE(loaded_empty, nullptr);
    EXPECT_EQ(loaded_empty->viewRows(), nullptr);
    EXPECT_EQ(storedBody(loaded_empty), empty.bytes());
}

TEST_F(PixMapFileTest, StoredSizesThatDoNotMatchTheRowsAreRefused) {
    struct Case {
        const char* what;
        std::size_t offset;
        std::int32_t value;
    };
    const Case cases[] = {
        {"row count", PIX_MAP::ROW_COUNT_OFFSET, 4},
        {"words per row", PIX_MAP::WORDS_PER_ROW_OFFSET, 2},
        {"row box bottom", PIX_MAP::ROW_BBOX_OFFSET + 12, 30},
        {"row box right", PIX_MAP::ROW_BBOX_OFFSET + 8, 41},
    };
    const std::vector<std::int32_t> ids = writeMasks("bad.pof", [&](OP_RASTER_MGR* manager) {
        std::vector<PIX_MAP*> masks;
        for (const Case& c : cases) {
            auto* mask = new PIX_MAP(manager);
            setMask(mask, kShape);
            mask->condense();
            mask->setBodyInt32(c.offset, c.value);
            masks.push_back(mask);
        }
        // A mask that claims rows but has no rows link.
        auto* rowless = new PIX_MAP(manager);
        rowless->setBodyInt32(PIX_MAP::ROW_COUNT_OFFSET, 3);
        masks.push_back(rowless);
        return masks;
    });
    ASSERT_NO_FAILURE();
    PERS_OBJECT_FILE* file = reopen();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(i < std::size(cases) ? cases[i].what : "no rows link");
        PERS_OBJECT* object = nullptr;
        file->viewObject(ids[i], &object);
        EXPECT_EQ(statusCode(), PIX_MAP_BAD_ROWS);
        EXPECT_EQ(object, nullptr);
        clearError();
    }
}

}  // namespace
