// Textures in their library: the stored body (names, quality, the quality
// of files below schema 2.4), adding, finding and removing; the
// attenuation of both load forms against a plain loop typed again (texel
// values, the origin, repetition, runs across tile and texture edges, the
// reduced store of fast mode); the offline store of a reduced picture; a
// duplicate inside a graph copy.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/foundation/objects/pers_object_table.h"
#include "engine/formats/compressed_raster.h"
#include "engine/libraries/textures/texture.h"
#include "engine/libraries/textures/texture_library.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/tiles/tile.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/base/geometry_state.h"
#include "support/picture_pixels.h"
#include "support/region_test.h"
#include "support/random_bytes.h"
#include "support/session_test.h"

namespace {

// The texel grid as the attenuation reads it, typed again.
struct TexelGrid {
    std::vector<std::uint8_t> t;
    std::int32_t w, h;
    std::int32_t ox, oy;
    std::int32_t n = 1;  // units of the store in use
    // v at picture position (x, y).
    std::int32_t at(std::int32_t v, std::int32_t x, std::int32_t y) const {
        if (x < ox || y < oy || w == 0 || h == 0) return v;
        const std::int32_t cx = ((x - ox) / n) % w, cy = ((y - oy) / n) % h;
        return v * (255 - t[static_cast<std::size_t>(cy * w + cx)]) / 255;
    }
};

// A host whose current picture works at a fast-mode factor.
class FastHost : public RegionTestHost {
public:
    Boolean viewCurrentFastModeFactor(std::int32_t* f) override {
        *f = factor;
        return TRUE;
    }
    std::int32_t factor = 2;
};

class TextureLibraryTest : public SessionFileTest {
protected:
    void TearDown() override {
        session_->setCurrentTexture(nullptr);
        session_->setCurrentPicture(nullptr);
        TEXTURE::forgetOfflineFactor();
        SessionFileTest::TearDown();
    }
    // A library made, holding one texture of the grey bytes, committed and
    // closed.
    std::string libraryWith(const std::string& name, std::int32_t w, std::int32_t h,
                            const std::vector<std::uint8_t>& grey, const char* texture_name) {
        const std::string text = folder_ / name;
        VL_PATH path(text.c_str());
        TEXTURE_LIBRARY library(&path);
        library.create();
        StorePtr source = storeOf(w, h, GRAY8, grey);
        source->commit();
        TEXTURE* texture = nullptr;
        library.addTexture(source.get(), BBOX(0, 0, w - 1, h - 1), texture_name, &texture);
        EXPECT_NE(texture, nullptr);
        library.commit();
        library.close(FALSE);
        EXPECT_NO_FAILURE();
        return text;
    }
};

// A new texture's body: its name at 4, the library file's name at 67,
// quality 0 at 132; the store a grey compressed raster of the box; the
// texture found by its exact name and removed; a long name cut to 62.
TEST_F(TextureLibraryTest, AddedTexturesKeepTheirNamesAndQuality) {
    const std::vector<std::uint8_t> grey = randomBytes(24 * 10, 3);
    const std::string text = libraryWith("Papers", 24, 10, grey, "Canvas");
    VL_PATH path(text.c_str());
    TEXTURE_LIBRARY library(&path);
    library.open(FALSE);
    ASSERT_NO_FAILURE();
    TEXTURE* texture = nullptr;
    library.findTexture("canvas", &texture);
    EXPECT_EQ(texture, nullptr) << "names compare exactly";
    library.findTexture("Canvas", &texture);
    ASSERT_NE(texture, nullptr);
    const std::uint8_t* body = texture->viewBody();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(body + 4)), "Canvas");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(body + 67)), "Papers");
    EXPECT_EQ(texture->viewBodyInt32(132), 0);
    EXPECT_EQ(texture->viewBodyInt32(0), 0);
    PIX_STORE* store = texture->viewPixStore();
    ASSERT_NE(dynamic_cast<COMPRESSED_RASTER*>(store), nullptr);
    EXPECT_EQ(store->pixelType(), GRAY8);
    BBOX box;
    store->viewBBox(&box);
    EXPECT_EQ(box.viewWidth(), 24);
    EXPECT_EQ(box.viewHeight(), 10);

    // A box reaching beyond the source is clipped to it; a long name is cut.
    StorePtr source = storeOf(8, 8, GRAY8, randomBytes(64, 4));
    source->commit();
    const std::string long_name(80, 'q');
    TEXTURE* clipped = nullptr;
    library.addTexture(source.get(), BBOX(-4, 2, 30, 5), long_name.c_str(), &clipped);
    ASSERT_NO_FAILURE();
    ASSERT_NE(clipped, nullptr);
    EXPECT_EQ(std::string(clipped->viewName()), long_name.substr(0, 62));
    clipped->viewPixStore()->viewBBox(&box);
    EXPECT_EQ(box.viewWidth(), 6);
    EXPECT_EQ(box.viewHeight(), 6);
    PERS_LINKED_LIST* list = nullptr;
    library.viewList(&list);
    EXPECT_EQ(list->viewCount(), 2);
    library.removeTexture(clipped);
    EXPECT_EQ(list->viewCount(), 1);
    library.commit();
    library.close(FALSE);
    ASSERT_NO_FAILURE();
}

// The session's current texture never outlives it: closing its library
// (which unloads every texture read from it) leaves the session without a
// current texture, while a current texture of another library stays; a
// texture deleted on its own clears it too.
TEST_F(TextureLibraryTest, ClosingTheLibraryClearsTheSessionsCurrentTexture) {
    const std::string papers = libraryWith("Papers", 8, 8, randomBytes(64, 21), "Canvas");
    const std::string cloths = libraryWith("Cloths", 8, 8, randomBytes(64, 22), "Linen");
    VL_PATH papers_path(papers.c_str()), cloths_path(cloths.c_str());
    TEXTURE_LIBRARY first(&papers_path), second(&cloths_path);
    first.open(FALSE);
    second.open(FALSE);
    ASSERT_NO_FAILURE();
    TEXTURE* canvas = nullptr;
    TEXTURE* linen = nullptr;
    first.findTexture("Canvas", &canvas);
    second.findTexture("Linen", &linen);
    ASSERT_NE(canvas, nullptr);
    ASSERT_NE(linen, nullptr);
    ATTENUATOR* current = nullptr;

    session_->setCurrentTexture(linen);
    first.close(FALSE);
    session_->viewCurrentTexture(&current);
    EXPECT_EQ(current, static_cast<ATTENUATOR*>(linen)) << "another library's texture stays current";
    first.open(FALSE);
    first.findTexture("Canvas", &canvas);
    ASSERT_NE(canvas, nullptr);
    session_->setCurrentTexture(canvas);
    first.close(FALSE);
    session_->viewCurrentTexture(&current);
    EXPECT_EQ(current, nullptr) << "the closed library's texture is gone";

    auto* loose = new TEXTURE("Loose", nullptr);
    session_->setCurrentTexture(loose);
    delete loose;
    session_->viewCurrentTexture(&current);
    EXPECT_EQ(current, nullptr);
    second.close(FALSE);
    ASSERT_NO_FAILURE();
}

// A texture read from a file whose schema is 2.3 reports quality -1; 2.4
// keeps what it stored.
TEST_F(TextureLibraryTest, FilesBelowSchemaTwoFourKeepTexturesRaw) {
    for (const std::int16_t minor : {3, 4}) {
        SCOPED_TRACE(minor);
        const std::string text = libraryWith("Old" + std::to_string(minor), 8, 8, randomBytes(64, 9), "Grain");
        VL_PATH path(text.c_str());
        std::int32_t schema_id = 0;
        {
            // The file's schema record says which version wrote it.
            TEXTURE_LIBRARY library(&path);
            library.open(FALSE);
            auto* schema =
                new PERS_OBJECT_TABLE(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, PERS_OBJECT_TABLE::CLASS_ID));
            schema->setBodyUInt16(PERS_OBJECT_TABLE::MAJOR_OFFSET, 2);
            schema->setBodyUInt16(PERS_OBJECT_TABLE::MINOR_OFFSET, static_cast<std::uint16_t>(minor));
            library.addObject(schema);
            library.commit();
            schema_id = schema->viewId();
            library.close(FALSE);
            ASSERT_NO_FAILURE();
        }
        TEXTURE_LIBRARY library(&path);
        library.open(TRUE);
        PERS_OBJECT* schema = nullptr;
        library.viewObject(schema_id, &schema);
        ASSERT_NO_FAILURE();
        std::int16_t major = 0, stored_minor = 0;
        library.viewVersion(&major, &stored_minor);
        EXPECT_EQ(stored_minor, minor);
        TEXTURE* texture = nullptr;
        library.findTexture("Grain", &texture);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->viewQuality(), minor == 3 ? -1 : 0);
        library.close(TRUE);
        ASSERT_NO_FAILURE();
    }
}

// Both load forms against the loop typed again: texels 0, 255 and 128 among
// random ones, an origin inside the tile, a texture of 20 x 13 over store
// tiles of 16 x 16 (runs cross a tile edge and the texture's right edge),
// every byte of an ARGB pixel and of a grey one, nothing left of or above
// the origin, nothing outside the box.
TEST_F(TextureLibraryTest, AttenuationMatchesThePlainLoop) {
    constexpr std::int32_t TW = 20, TH = 13;
    std::vector<std::uint8_t> texels = randomBytes(TW * TH, 21);
    texels[0] = 0;
    texels[1] = 255;
    texels[2] = 128;
    const struct {
        Otype type;
        std::int32_t bytes;
        BBOX tile, part;
        std::int32_t ox, oy;
    } cases[] = {
        {RGBA8, 4, BBOX(0, 0, 63, 47), BBOX(3, 5, 60, 44), 7, 4},
        {GRAY8, 1, BBOX(16, 32, 47, 47), BBOX(16, 32, 47, 47), 40, 10},
        {RGBA8, 4, BBOX(0, 0, 63, 31), BBOX(0, 0, 63, 31), -9, -30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " origin " << c.ox << "," << c.oy);
        TEXTURE texture;
        StorePtr owned = storeOf(TW, TH, GRAY8, texels);
        owned->commit();
        texture.setPixStore(owned.release());
        texture.setPlacement(BBOX(c.oy, c.ox, c.ox + 100, c.oy + 100));
        texture.setTargetPixelType(c.type);
        texture.beginLoad();
        ASSERT_NO_FAILURE();
        EXPECT_EQ(texture.viewTexelWidth(), TW);
        const std::int32_t w = c.tile.viewWidth(), h = c.tile.viewHeight();
        const std::vector<std::uint8_t> before = randomBytes(static_cast<std::size_t>(w * h * c.bytes), 5);
        std::vector<std::uint8_t> bytes = before;
        TILE tile(bytes.data(), c.tile, c.type, 0, 0, 1);
        texture.loadPixelData(&tile, c.part);
        ASSERT_NO_FAILURE();
        const TexelGrid grid{texels, TW, TH, c.ox, c.oy};
        for (std::int32_t y = c.tile.top; y <= c.tile.bottom; ++y)
            for (std::int32_t x = c.tile.left; x <= c.tile.right; ++x)
                for (std::int32_t b = 0; b < c.bytes; ++b) {
                    const std::size_t i = static_cast<std::size_t>(((y - c.tile.top) * w + x - c.tile.left) * c.bytes + b);
                    const bool inside = x >= c.part.left && x <= c.part.right && y >= c.part.top && y <= c.part.bottom;
                    ASSERT_EQ(bytes[i], inside ? grid.at(before[i], x, y) : before[i]) << x << "," << y << " byte " << b;
                }

        // The vector form, rows and a column, on the alpha of each pixel.
        PIX_VEC_LIST list(512, c.type);
        std::vector<std::pair<PIX_VEC*, std::pair<std::int32_t, std::int32_t>>> vectors;
        for (std::int32_t y = c.oy - 2; y < c.oy + 30; y += 3) {
            PIX_ROW* row = nullptr;
            Boolean full = FALSE;
            list.addPixRow(c.ox - 3, y, 45, &row, full);
            ASSERT_NE(row, nullptr);
            row->initAlpha(201);
        }
        texture.loadPixelData(&list);
        ASSERT_NO_FAILURE();
        PIX_VEC* vector = nullptr;
        Boolean found = FALSE;
        for (list.viewFirst(&vector, &found); found && vector; list.viewNext(&vector, &found)) {
            for (std::int32_t i = 0; i < vector->viewCount(); ++i) {
                std::int32_t alpha = -1;
                vector->viewAlpha(i, &alpha);
                ASSERT_EQ(alpha, grid.at(201, vector->viewX() + i, vector->viewY())) << vector->viewX() + i << ","
                                                                                      << vector->viewY();
            }
        }
        texture.endLoad();
    }
    // 0 leaves, 255 clears, 128 scales by 127/255, truncated.
    EXPECT_EQ(TexelGrid({{0, 255, 128}, 3, 1, 0, 0}).at(200, 0, 0), 200);
    EXPECT_EQ(TexelGrid({{0, 255, 128}, 3, 1, 0, 0}).at(200, 1, 0), 0);
    EXPECT_EQ(TexelGrid({{0, 255, 128}, 3, 1, 0, 0}).at(200, 2, 0), 99);
}

// Fast mode at factor 2 reads the reduced store (point-sampled, half the
// size); a texture whose reduced size is 0 lets everything through.
TEST_F(TextureLibraryTest, FastModeReadsTheReducedStore) {
    constexpr std::int32_t TW = 20, TH = 12;
    const std::vector<std::uint8_t> texels = randomBytes(TW * TH, 33);
    FastHost host;
    GEOMETRY_HOST* saved = geometryState().host;
    geometryState().host = &host;
    TEXTURE texture;
    StorePtr owned = storeOf(TW, TH, GRAY8, texels);
    owned->commit();
    texture.setPixStore(owned.release());
    texture.setPlacement(BBOX(2, 4, 90, 90));
    texture.setTargetPixelType(GRAY8);
    texture.beginLoad();
    ASSERT_NO_FAILURE();
    ASSERT_NE(texture.viewReducedStore(), nullptr);
    EXPECT_EQ(texture.viewStoreInUse(), texture.viewReducedStore());
    EXPECT_EQ(texture.viewTexelWidth(), TW / 2);
    EXPECT_EQ(texture.viewTexelHeight(), TH / 2);
    std::vector<std::uint8_t> sampled;
    for (std::int32_t y = 0; y < TH; y += 2)
        for (std::int32_t x = 0; x < TW; x += 2) sampled.push_back(texels[static_cast<std::size_t>(y * TW + x)]);
    const TexelGrid grid{sampled, TW / 2, TH / 2, 4, 2, 2};
    // A tile at scale 2: 32 x 16 picture units, 16 x 8 pixels.
    const BBOX tile_box(0, 0, 63, 31);
    std::vector<std::uint8_t> bytes(32 * 16, 250);
    TILE tile(bytes.data(), tile_box, GRAY8, 0, 0, 2);
    texture.loadPixelData(&tile, tile_box);
    ASSERT_NO_FAILURE();
    for (std::int32_t r = 0; r < 16; ++r)
        for (std::int32_t c = 0; c < 32; ++c)
            ASSERT_EQ(bytes[static_cast<std::size_t>(r * 32 + c)], grid.at(250, 2 * c, 2 * r)) << c << "," << r;
    texture.endLoad();

    // A one-texel texture is 0 wide at factor 2: every value goes through.
    TEXTURE tiny;
    StorePtr one = storeOf(1, 1, GRAY8, {255});
    one->commit();
    tiny.setPixStore(one.release());
    tiny.setPlacement(BBOX(0, 0, 10, 10));
    tiny.setTargetPixelType(GRAY8);
    std::vector<std::uint8_t> through(32 * 16, 77);
    TILE plain(through.data(), tile_box, GRAY8, 0, 0, 2);
    tiny.loadPixelData(&plain, tile_box);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(through, std::vector<std::uint8_t>(32 * 16, 77));
    geometryState().host = saved;
}

// The offline store of a reduced picture: the store scaled by 1/R, built
// once for a factor (a second call, also for another texture, builds
// nothing), again for a new factor; setting the current texture builds it.
TEST_F(TextureLibraryTest, TheOfflineStoreIsBuiltOncePerFactor) {
    TEXTURE::forgetOfflineFactor();
    PICTURE picture(40, 40);
    picture.setReductionFactor(2);
    session_->setCurrentPicture(&picture);
    TEXTURE first, second;
    for (TEXTURE* t : {&first, &second}) {
        StorePtr owned = storeOf(20, 12, GRAY8, randomBytes(240, 8));
        owned->commit();
        t->setPixStore(owned.release());
    }
    session_->setCurrentTexture(&first);
    ASSERT_NO_FAILURE();
    PIX_STORE* built = first.viewOfflineStore();
    ASSERT_NE(built, nullptr);
    BBOX box;
    built->viewBBox(&box);
    EXPECT_EQ(box.viewWidth(), 10);
    EXPECT_EQ(box.viewHeight(), 6);
    EXPECT_EQ(TEXTURE::viewOfflineFactor(), 2);
    first.createOfflinePixStore(first.viewPixStore());
    EXPECT_EQ(first.viewOfflineStore(), built) << "the same factor builds nothing";
    session_->setCurrentTexture(&second);
    EXPECT_EQ(second.viewOfflineStore(), nullptr) << "one factor for the whole process";
    picture.setReductionFactor(4);
    second.createOfflinePixStore(second.viewPixStore());
    ASSERT_NE(second.viewOfflineStore(), nullptr);
    second.viewOfflineStore()->viewBBox(&box);
    EXPECT_EQ(box.viewWidth(), 5);
    first.createOfflinePixStore(nullptr);  // no store: nothing
    EXPECT_EQ(first.viewOfflineStore(), built);
    ASSERT_NO_FAILURE();
}

// A texture read from its library: outside a pass every duplicate is new
// (its store compressed, its names and quality along); inside one the copy
// is made once and shared.
TEST_F(TextureLibraryTest, ADuplicateInsideAGraphCopyIsShared) {
    const std::vector<std::uint8_t> grey = randomBytes(16 * 16, 12);
    const std::string text = libraryWith("Dup", 16, 16, grey, "Linen");
    VL_PATH path(text.c_str());
    TEXTURE_LIBRARY library(&path);
    library.open(TRUE);
    TEXTURE* texture = nullptr;
    library.findTexture("Linen", &texture);
    ASSERT_NE(texture, nullptr);

    ATTENUATOR* plain = nullptr;
    Boolean created = FALSE;
    texture->duplicate(nullptr, &plain, &created);
    ASSERT_NO_FAILURE();
    std::unique_ptr<ATTENUATOR> plain_owner(plain);
    EXPECT_TRUE(created);
    auto* copy = dynamic_cast<TEXTURE*>(plain);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->viewName(), "Linen");
    EXPECT_STREQ(copy->viewSecondName(), "Dup");
    EXPECT_EQ(copy->viewQuality(), 0);
    ASSERT_NE(copy->viewPixStore(), nullptr);
    EXPECT_NE(copy->viewPixStore(), texture->viewPixStore());
    EXPECT_EQ(pixelsOf(copy->viewPixStore(), GRAY8, BBOX(0, 0, 15, 15)),
              pixelsOf(texture->viewPixStore(), GRAY8, BBOX(0, 0, 15, 15)));

    ENTITY_TABLE::create(4);
    ATTENUATOR* first = nullptr;
    ATTENUATOR* again = nullptr;
    Boolean first_new = FALSE, again_new = TRUE;
    texture->duplicate(nullptr, &first, &first_new);
    texture->duplicate(nullptr, &again, &again_new);
    ENTITY_TABLE::destroy();
    ASSERT_NO_FAILURE();
    std::unique_ptr<ATTENUATOR> first_owner(first);
    EXPECT_TRUE(first_new);
    EXPECT_FALSE(again_new);
    EXPECT_EQ(first, again);
    library.close(TRUE);
    ASSERT_NO_FAILURE();
}

}  // namespace
