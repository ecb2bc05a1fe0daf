// Bit-mask shapes in a picture's object file: the stored body laid out by
// hand, the rows kept in a raster file of the file's manager and read back
// bit for bit, and stored sizes that do not match the rows refused.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/mask_test.h"
#include "support/object_round_trip.h"
#include "engine/model/layers/op_raster_mgr.h"

namespace {

// Masks written into an object file: their rows are condensed into a raster
// file of the object file's manager first, as a picture's masks are.
class PixMapFileTest : public ObjectRoundTripTest {
protected:
    void SetUp() override {
        ObjectRoundTripTest::SetUp();
        geometryState().reset();
    }
    // Writes the masks make(manager) builds, the manager made for the file.
    template <class MAKE>
    std::vector<std::int32_t> writeMasks(const std::string& name, MAKE make) {
        std::unique_ptr<OP_RASTER_MGR> manager;
        return writeObjectsMadeBy(name, [&](PERS_OBJECT_FILE* file) {
            manager = std::make_unique<OP_RASTER_MGR>(file);
            const std::vector<PIX_MAP*> masks = make(manager.get());
            return std::vector<PERS_OBJECT*>(masks.begin(), masks.end());
        });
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

    // While an object graph is copied, a second duplicate of the same
    // stored mask answers the copy already made.
    ENTITY_TABLE::create(8);
    GEOM_COMP* first = nullptr;
    GEOM_COMP* second = nullptr;
    Boolean made_first = FALSE, made_second = TRUE;
    loaded->duplicate(&first, nullptr, &made_first);
    loaded->duplicate(&second, nullptr, &made_second);
    ENTITY_TABLE::destroy();
    ASSERT_NO_FAILURE();
    std::unique_ptr<GEOM_COMP> copy_owner(first);
    EXPECT_TRUE(made_first);
    EXPECT_FALSE(made_second);
    EXPECT_EQ(first, second);
    auto* copy = dynamic_cast<PIX_MAP*>(first);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->viewRows(), loaded->viewRows());
    EXPECT_EQ(gridOf(copy, kShape.box), kShape);
    EXPECT_EQ(storedBody(copy), want.bytes());

    file->viewObject(ids[0], &object);
    ASSERT_NO_FAILURE();
    auto* loaded_empty = dynamic_cast<PIX_MAP*>(object);
    ASSERT_NE(loaded_empty, nullptr);
    EXPECT_EQ(loaded_empty->viewRows(), nullptr);
    EXPECT_EQ(storedBody(loaded_empty), empty.bytes());
}

// Keyframe 1: an L of 4 x 3 pixels at (10, 20); keyframe 2, a later
// version of the same file: the mask moved by (20, 10). The in-between at t
// is keyframe 1's bits at the centroid t of the way (the offset truncated).
TEST_F(PixMapFileTest, InBetweenOfTwoKeyframes) {
    const MaskGrid shape = MaskGrid::fromPicture({"#...", "#...", "####"}, 10, 20);
    const std::int32_t id = writeMasks("keyframe2.pof", [&](OP_RASTER_MGR* manager) {
        auto* mask = new PIX_MAP(manager);
        setMask(mask, shape);
        mask->condense();
        return std::vector<PIX_MAP*>{mask};
    })[0];
    ASSERT_NO_FAILURE();
    std::filesystem::copy_file(folder_ / "keyframe2.pof", folder_ / "keyframe1.pof");
    {
        PERS_OBJECT_FILE* later = reopen();
        char name[64] = {};
        Boolean created = FALSE;
        later->checkpoint("keyframe 2", name, &created);
        PERS_OBJECT* object = nullptr;
        later->viewObject(id, &object);
        auto* moved = dynamic_cast<PIX_MAP*>(object);
        ASSERT_NE(moved, nullptr);
        moved->moveBy(20, 10);
        later->commit();
        ASSERT_NO_FAILURE();
    }
    // The mask interpolated lives in a third file (a working copy of the
    // later one), so that the keyframes stay as they are.
    PERS_OBJECT_FILE* to = reopened_.get();
    std::filesystem::copy_file(folder_ / "keyframe2.pof", folder_ / "work.pof");
    VL_PATH first_path = pathOf("keyframe1.pof"), work_path = pathOf("work.pof");
    PERS_OBJECT_FILE from(&first_path), work(&work_path);
    from.open(FALSE);
    work.open(FALSE);
    ASSERT_NO_FAILURE();
    PERS_OBJECT* object = nullptr;
    work.viewObject(id, &object);
    auto* mask = dynamic_cast<PIX_MAP*>(object);
    ASSERT_NE(mask, nullptr);
    const BBOX area(0, 0, 60, 60);
    auto shifted = [&](std::int32_t dx, std::int32_t dy) {
        MaskGrid g(area);
        for (std::int32_t y = shape.box.top; y <= shape.box.bottom; ++y)
            for (std::int32_t x = shape.box.left; x <= shape.box.right; ++x) g.at(x + dx, y + dy) = shape.get(x, y);
        return g;
    };
    ASSERT_EQ(gridOf(mask, area), shifted(20, 10));

    // The same file twice, or the later file first, is no keyframe pair:
    // nothing changes.
    EXPECT_FALSE(mask->interpolate(to, to, 0.5f));
    EXPECT_FALSE(mask->interpolate(to, &from, 0.5f));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(gridOf(mask, area), shifted(20, 10));

    const struct {
        float t;
        std::int32_t dx, dy;
    } cases[] = {{0.25f, 5, 2}, {0.0f, 0, 0}, {1.0f, 20, 10}, {0.5f, 10, 5}};
    for (const auto& c : cases) {
        EXPECT_TRUE(mask->interpolate(&from, to, c.t)) << c.t;
        ASSERT_NO_FAILURE() << c.t;
        EXPECT_EQ(gridOf(mask, area), shifted(c.dx, c.dy)) << c.t << "\n" << gridOf(mask, area).text();
    }
    work.close(FALSE);
    from.close(FALSE);
    EXPECT_NO_FAILURE();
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
