// The point effects' base and the colour effects' base: the whole-area road
// over a store of scale 2 (which store pixels it reads, which picture box it
// writes), a tile that misses the box, one block or a conversion by the
// store's and the work type, the vector road's refusals of columns and
// unknown vectors, the conversion pixel by pixel where no block converter
// exists, vectors longer than the work buffer done in runs (their pixels and
// their places exact), the parameters of a new, a loaded and an older
// stored effect, and the negative's worked pixels on both roads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/effects/framework/point_effect.h"
#include "engine/effects/tonal/add_noise.h"
#include "engine/effects/tonal/tonal_effects.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_table.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/tiles/tile.h"
#include "support/memory_pix_store.h"
#include "support/object_round_trip.h"

namespace {

using u8 = std::uint8_t;

// The negative recording what the whole-area road hands its hooks: the
// store-pixel boxes, the first two rows' first source pixels and the raw
// block _updatePixels wrote, and the boxes and buffers of writeResult.
class RecordingNegative : public NEGATIVE_EFFECT {
public:
    using POINT_EFFECT::performTile;
    struct Update {
        BBOX box;
        std::vector<u8> first_source, second_row_source, raw;
        const u8* dst;
    };
    struct Write {
        BBOX box;
        const char* buffer;
        std::vector<u8> bytes;
    };
    void _updatePixels(std::uint8_t* src, std::uint8_t* dst, std::uint32_t row_bytes, BBOX box) override {
        const std::int32_t s = pixBytesPerPixel[viewSourceType()];
        Update u{box, {}, {}, {}, dst};
        if (!box.isEmpty()) {
            u.first_source.assign(src, src + s);
            if (box.viewHeight() > 1) u.second_row_source.assign(src + row_bytes, src + row_bytes + s);
        }
        NEGATIVE_EFFECT::_updatePixels(src, dst, row_bytes, box);
        u.raw.assign(dst, dst + static_cast<std::size_t>(box.viewWidth()) * box.viewHeight() * s);
        updates.push_back(std::move(u));
    }
    void writeResult(char* buffer, const BBOX& box, int mode) override {
        EXPECT_EQ(mode, EFFECT_WRITE_COPY);
        const std::size_t n = updates.empty() ? 0 : updates.back().box.viewWidth() * updates.back().box.viewHeight();
        writes.push_back({box, buffer, std::vector<u8>(buffer, buffer + n * viewBytesPerPixel())});
        if (forward) NEGATIVE_EFFECT::writeResult(buffer, box, mode);
    }
    bool forward = true;  // on to the output target
    std::vector<Update> updates;
    std::vector<Write> writes;
};

// The negative held to the vector road.
class VectorNegative : public NEGATIVE_EFFECT {
public:
    Boolean performsWholeArea(Otype) override { return FALSE; }
};

class PointEffectTest : public ObjectRoundTripTest {
protected:
    // A store of the picture size, type, tile side and scale whose stored
    // pixel at store position (i, j) is (255, i, j, 7) for ARGB, each other
    // type's bytes made from i and j alike.
    static std::unique_ptr<MEMORY_PIX_STORE> placesStore(std::uint32_t side, Otype type, std::uint32_t tile,
                                                         std::int32_t scale) {
        auto store = std::make_unique<MEMORY_PIX_STORE>();
        store->_create(side, side, type, tile, tile, 72.0f, nullptr, scale, FALSE, 255);
        EXPECT_NO_FAILURE();
        std::uint32_t rows = 0, columns = 0;
        store->viewTileCounts(&rows, &columns);
        for (std::int32_t r = 0; r < static_cast<std::int32_t>(rows); ++r)
            for (std::int32_t c = 0; c < static_cast<std::int32_t>(columns); ++c) {
                TILE* t = nullptr;
                store->editTile(r, c, &t);
                TILE_LAYOUT layout;
                t->viewLayout(&layout);
                for (std::int32_t j = 0; j < layout.height; ++j)
                    for (std::int32_t i = 0; i < layout.width; ++i) {
                        u8* p = layout.pixels + j * layout.rowBytes + i * layout.pixelBytes;
                        const std::int32_t x = layout.originX / scale + i, y = layout.originY / scale + j;
                        for (std::int32_t k = 0; k < layout.pixelBytes; ++k)
                            p[k] = static_cast<u8>(k == 0 ? 255 : k == 1 ? x : k == 2 ? y : 7);
                    }
                store->releaseTile(t);
            }
        EXPECT_NO_FAILURE();
        return store;
    }
    // The stored pixel at store position (i, j).
    static std::vector<u8> storedPixel(PIX_STORE* store, std::int32_t i, std::int32_t j) {
        std::uint32_t tw = 0, th = 0;
        store->viewTileSize(&tw, &th);
        TILE* t = nullptr;
        store->viewTile(j / static_cast<std::int32_t>(th), i / static_cast<std::int32_t>(tw), &t);
        TILE_LAYOUT layout;
        t->viewLayout(&layout);
        const u8* p = layout.pixels + (j % th) * layout.rowBytes + (i % tw) * layout.pixelBytes;
        std::vector<u8> out(p, p + layout.pixelBytes);
        store->releaseTile(t);
        return out;
    }
    // A store of the type whose every pixel is the bytes given.
    static std::unique_ptr<MEMORY_PIX_STORE> uniformStore(std::uint32_t w, std::uint32_t h, Otype type,
                                                          const std::vector<u8>& pixel) {
        auto store = std::make_unique<MEMORY_PIX_STORE>();
        store->_create(w, h, type, 16, 8, 72.0f, nullptr, 1, FALSE, 255);
        std::vector<u8> bytes;
        for (std::uint32_t i = 0; i < w * h; ++i) bytes.insert(bytes.end(), pixel.begin(), pixel.end());
        store->putPixelBuffer(type, BBOX(0, 0, w - 1, h - 1), reinterpret_cast<char*>(bytes.data()), FALSE);
        EXPECT_NO_FAILURE();
        return store;
    }
    static std::vector<u8> bytesOf(PIX_STORE* store, Otype type, const BBOX& box) {
        std::vector<u8> out(static_cast<std::size_t>(box.viewWidth()) * box.viewHeight() * pixBytesPerPixel[type]);
        store->copyToPixelBuffer(type, box, reinterpret_cast<char*>(out.data()), TRUE);
        return out;
    }
};

// Store scale 2: the box (10, 10, 19, 19) of the picture reads store pixels
// (5, 5) to (9, 9) and writes the picture box (10, 10, 19, 19), which
// inverts those store pixels.
TEST_F(PointEffectTest, AStoreOfScaleTwoReadsHalfTheBoxAndWritesItWhole) {
    auto store = placesStore(64, RGBA8, 16, 2);
    RecordingNegative negative;
    negative.initEffect(store.get(), RGBA8);
    negative.setAttributes(BBOX(10, 10, 19, 19), BBOX(), FALSE, FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(negative.viewScaleFactor(), 2);
    negative.performOn(store.get());
    ASSERT_NO_FAILURE();
    ASSERT_EQ(negative.updates.size(), 1u) << "one tile of 16 store pixels covers the box";
    EXPECT_EQ(negative.updates[0].box, BBOX(5, 5, 9, 9));
    EXPECT_EQ(negative.updates[0].first_source, (std::vector<u8>{255, 5, 5, 7}));
    EXPECT_EQ(negative.updates[0].second_row_source, (std::vector<u8>{255, 5, 6, 7}));
    ASSERT_EQ(negative.writes.size(), 1u);
    EXPECT_EQ(negative.writes[0].box, BBOX(10, 10, 19, 19));
    for (std::int32_t j = 0; j < 32; ++j)
        for (std::int32_t i = 0; i < 32; ++i) {
            const bool inside = i >= 5 && i <= 9 && j >= 5 && j <= 9;
            const std::vector<u8> want = inside ? std::vector<u8>{255, static_cast<u8>(255 - i),
                                                                  static_cast<u8>(255 - j), 248}
                                                : std::vector<u8>{255, static_cast<u8>(i), static_cast<u8>(j), 7};
            ASSERT_EQ(storedPixel(store.get(), i, j), want) << i << ", " << j;
        }
    negative.releaseBuffers();
    EXPECT_EQ(store->pagesOut(), 0);
}

// A tile that does not meet the box: no pixels, an empty block box and a
// write of the empty box.
TEST_F(PointEffectTest, ATileOutsideTheBoxWritesAnEmptyBox) {
    auto store = placesStore(48, RGBA8, 16, 1);
    RecordingNegative negative;
    negative.initEffect(store.get(), RGBA8);
    negative.setAttributes(BBOX(0, 0, 5, 5), BBOX(), FALSE, FALSE);
    TILE* far = nullptr;
    store->viewTile(2, 1, &far);
    std::vector<u8> block(16 * 16 * 4, 0xEE);
    negative.performTile(far, block.data(), block.data());
    store->releaseTile(far);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(negative.updates.size(), 1u);
    EXPECT_TRUE(negative.updates[0].box.isEmpty());
    ASSERT_EQ(negative.writes.size(), 1u);
    EXPECT_TRUE(negative.writes[0].box.isEmpty());
    EXPECT_EQ(block[0], 0xEE) << "nothing cleared, nothing written";
}

// When the store's type is the work type the raw block is the block written;
// otherwise the raw block of the store's type is converted into the work
// type by the kernel table's block converter.
TEST_F(PointEffectTest, EqualTypesUseOneBlockOthersConvert) {
    const BBOX box(3, 2, 40, 30);
    for (Otype work : {RGBA8, GRAYA8, RED}) {
        SCOPED_TRACE(std::to_string(work));
        auto store = placesStore(48, RGBA8, 16, 1);
        RecordingNegative negative;
        negative.forward = false;  // a block of another type than the store's
        negative.initEffect(store.get(), work);
        negative.setAttributes(box, BBOX(), FALSE, FALSE);
        negative.performOn(store.get());
        ASSERT_NO_FAILURE();
        ASSERT_EQ(negative.updates.size(), 6u) << "two tile rows of three tiles";
        ASSERT_EQ(negative.writes.size(), 6u);
        for (std::size_t t = 0; t < negative.updates.size(); ++t) {
            const RecordingNegative::Update& u = negative.updates[t];
            EXPECT_EQ(negative.writes[t].box, u.box);
            if (work == RGBA8) {
                EXPECT_EQ(reinterpret_cast<const u8*>(negative.writes[t].buffer), u.dst) << "one block";
                EXPECT_EQ(negative.writes[t].bytes, u.raw);
                continue;
            }
            EXPECT_NE(reinterpret_cast<const u8*>(negative.writes[t].buffer), u.dst);
            const std::int32_t n = u.box.viewWidth() * u.box.viewHeight();
            std::vector<u8> want(static_cast<std::size_t>(n) * pixBytesPerPixel[work]);
            runConvertAlphaTable[RGBA8 * 15 + work](u.raw.data(), want.data(), n);
            EXPECT_EQ(negative.writes[t].bytes, want);
        }
        negative.releaseBuffers();
    }
}

// The vector road: a row is computed from the tile; a column stops the batch
// with -22600, an unknown vector kind with -22601; the row before stays
// written. Vectors without pixels are passed over.
TEST_F(PointEffectTest, TheVectorRoadRefusesColumnsAndUnknownVectors) {
    static u8 plain_pixels[8] = {};
    for (bool column : {true, false}) {
        SCOPED_TRACE(column ? "column" : "unknown kind");
        auto store = placesStore(32, RGBA8, 32, 1);
        NEGATIVE_EFFECT negative;
        negative.initEffect(store.get(), RGBA8);
        TILE* tile = nullptr;
        store->viewTile(0, 0, &tile);
        negative.setTile(tile);
        PIX_VEC_LIST list(64, RGBA8);
        PIX_ROW* row = nullptr;
        Boolean full = FALSE;
        list.addPixRow(4, 3, 5, &row, full);
        ASSERT_NE(row, nullptr);
        if (column) {
            auto* c = new SCAN_PIX_COLUMN(RGBA8, 2, plain_pixels, 0);
            c->setX(1);
            c->setY(1);
            list.LINKED_LIST::addAtEnd(c);
        } else {
            list.LINKED_LIST::addAtEnd(new PIX_VEC(PIX_VEC_PLAIN, RGBA8, 2, plain_pixels));
        }
        negative.loadPixelData(&list);
        EXPECT_EQ(statusCode(), column ? -22600 : -22601);
        EXPECT_STREQ(statusMessage(), column ? "No implementation for pixel columns" : "Unknown Pix_Vec type");
        EXPECT_STREQ(statusLocation(), "POINT_EFFECT::loadPixelData( PIX_VEC_LIST *pix_vec_list_ptr )");
        clearError();
        for (std::int32_t i = 0; i < 5; ++i) {
            const u8* p = row->pixelAt(i);
            EXPECT_EQ(std::vector<u8>(p, p + 4), (std::vector<u8>{255, static_cast<u8>(255 - (4 + i)), 252, 248}));
        }
        EXPECT_EQ(tile->viewAttachCount(), 0) << "the cursors went back";
        store->releaseTile(tile);
        list.clear();
        negative.releaseBuffers();
        EXPECT_EQ(store->pagesOut(), 0);
    }
}

// Where no block converter leads from the scan type to the work type, each
// pixel is unpacked into the work type's values, packed, inverted and
// stored: grey with alpha into the red channel type gives (a, a - g), as
// the block converter from ARGB does for the same grey.
TEST_F(PointEffectTest, WithoutABlockConverterEachPixelGoesAlone) {
    ASSERT_FALSE(POINT_EFFECT::convertsRun(GRAYA8, RED));
    ASSERT_TRUE(POINT_EFFECT::convertsRun(RGBA8, RED));
    NEGATIVE_EFFECT negative;
    negative.initEffect(nullptr, RED);
    ASSERT_NO_FAILURE();
    u8 grey[6] = {255, 40, 128, 100, 0, 0};
    u8 argb[12] = {255, 40, 40, 40, 128, 100, 100, 100, 0, 0, 0, 0};
    u8 out_grey[6] = {}, out_argb[6] = {};
    PIX_ROW scan_grey(PIX_VEC_ROW, GRAYA8, 3, grey), scan_argb(PIX_VEC_ROW, RGBA8, 3, argb);
    PIX_ROW edit_grey(PIX_VEC_ROW, RED, 3, out_grey), edit_argb(PIX_VEC_ROW, RED, 3, out_argb);
    negative._applyEffect(&scan_grey, &edit_grey, 3);
    negative._applyEffect(&scan_argb, &edit_argb, 3);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(std::vector<u8>(out_grey, out_grey + 6), (std::vector<u8>{255, 215, 128, 28, 0, 0}));
    EXPECT_EQ(std::vector<u8>(out_argb, out_argb + 6), std::vector<u8>(out_grey, out_grey + 6));
}

// Rows far longer than the 1500-byte work buffer (900 ARGB pixels) on the
// vector road: every pixel inverted, and every colour byte of the one tile
// noised by the tile's generator in order (the runs keep the draws' order).
TEST_F(PointEffectTest, VectorsLongerThanTheWorkBufferAreDoneInRuns) {
    constexpr std::int32_t LW = 900, LH = 3;
    auto store = std::make_unique<MEMORY_PIX_STORE>();
    store->_create(LW, LH, RGBA8, LW, LH, 72.0f, nullptr, 1, FALSE, 255);
    std::vector<u8> before(static_cast<std::size_t>(LW) * LH * 4);
    for (std::size_t i = 0; i < before.size(); ++i) before[i] = i % 4 == 0 ? 255 : static_cast<u8>(i * 37 + i / 7);
    const BBOX all(0, 0, LW - 1, LH - 1);
    store->putPixelBuffer(RGBA8, all, reinterpret_cast<char*>(before.data()), FALSE);
    VectorNegative negative;
    store->effect(all, &negative, 255);
    ASSERT_NO_FAILURE();
    std::vector<u8> want = before;
    for (std::size_t i = 0; i < want.size(); ++i)
        if (i % 4) want[i] = static_cast<u8>(255 - want[i]);
    EXPECT_EQ(bytesOf(store.get(), RGBA8, all), want);

    store->putPixelBuffer(RGBA8, all, reinterpret_cast<char*>(before.data()), FALSE);
    ADD_NOISE_EFFECT noise;
    noise.setAmount(9);
    store->effect(all, &noise, 255);
    ASSERT_NO_FAILURE();
    want = before;
    RANDOM_STATE draws;
    draws.seed(noise.viewSeed());
    for (std::int32_t y = 0; y < LH; ++y)
        for (std::int32_t x = 0; x < LW; ++x)
            for (std::int32_t k = 1; k < 4; ++k) {
                u8& b = want[(static_cast<std::size_t>(y) * LW + x) * 4 + k];
                b = static_cast<u8>(std::clamp(b + 9 - 2 * (draws.next() % 9), 0, 255));
            }
    EXPECT_EQ(bytesOf(store.get(), RGBA8, all), want);
    EXPECT_EQ(store->pagesOut(), 0);
}

// The negative's worked pixels, alpha first, on both roads and for every
// store type: opaque, half transparent, clear, grey without alpha, grey
// and CMYK with alpha; twice gives every pixel back.
TEST_F(PointEffectTest, TheNegativeOnBothRoads) {
    struct CASE {
        const char* what;
        Otype type;
        std::vector<u8> in, out;
    } const CASES[] = {
        {"opaque", RGBA8, {255, 10, 200, 0}, {255, 245, 55, 255}},
        {"half transparent", RGBA8, {128, 128, 0, 64}, {128, 0, 128, 64}},
        {"clear", RGBA8, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"grey without alpha", GRAY8, {77}, {77}},
        {"grey with alpha", GRAYA8, {200, 50}, {200, 150}},
        {"CMYK with alpha", CMYKA8, {250, 0, 100, 250, 7}, {250, 250, 150, 0, 243}},
    };
    const BBOX box(0, 0, 19, 11);
    for (const CASE& c : CASES) {
        for (bool vectors : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (vectors ? " vectors" : " whole area"));
            auto store = uniformStore(20, 12, c.type, c.in);
            NEGATIVE_EFFECT whole;
            VectorNegative by_vectors;
            NEGATIVE_EFFECT* negative = vectors ? &by_vectors : &whole;
            std::vector<u8> want;
            for (std::int32_t i = 0; i < box.viewWidth() * box.viewHeight(); ++i)
                want.insert(want.end(), c.out.begin(), c.out.end());
            store->effect(box, negative, 255);
            ASSERT_NO_FAILURE();
            EXPECT_EQ(bytesOf(store.get(), c.type, box), want);
            store->effect(box, negative, 255);
            ASSERT_NO_FAILURE();
            std::vector<u8> back;
            for (std::int32_t i = 0; i < box.viewWidth() * box.viewHeight(); ++i)
                back.insert(back.end(), c.in.begin(), c.in.end());
            EXPECT_EQ(bytesOf(store.get(), c.type, box), back) << "twice restores";
            EXPECT_EQ(store->pagesOut(), 0);
        }
    }
}

// A new point effect holds 1.0 and 0; one written and read back keeps what
// was stored; one stored by an older, shorter layout reads zeros where its
// layout ended. Class tests of the comparison and the copy.
TEST_F(PointEffectTest, NewLoadedAndOlderStoredParameters) {
    NEGATIVE_EFFECT fresh;
    EXPECT_EQ(fresh.viewFloat(), 1.0f);
    EXPECT_EQ(fresh.viewInteger(), 0);
    EXPECT_EQ(fresh.viewBodyLength(), 8);
    auto* stored = new NEGATIVE_EFFECT;
    stored->setFloat(0.25f);
    stored->setInteger(7);
    const std::vector<std::int32_t> ids = writeObjects("negative.q418", {stored});
    auto* loaded = readBack<NEGATIVE_EFFECT>(ids[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewFloat(), 0.25f);
    EXPECT_EQ(loaded->viewInteger(), 7);

    struct OLDER {
        const char* name;
        std::uint16_t point_size, negative_size;
        std::int32_t stored_length;
        float f;
        std::int32_t i;
    } const CASES[] = {
        {"float only", 8, 8, 4, 0.5f, 0},
        {"the effect word only", 4, 4, 0, 0.0f, 0},
    };
    for (const OLDER& c : CASES) {
        SCOPED_TRACE(c.name);
        std::int32_t schema_id = 0, id = 0;
        VL_PATH path = pathOf(std::string(c.name) + ".pof");
        {
            PERS_OBJECT_FILE file(&path);
            file.create(0);
            auto* schema =
                new PERS_OBJECT_TABLE(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, PERS_OBJECT_TABLE::CLASS_ID));
            schema->setBodyUInt16(PERS_OBJECT_TABLE::SIZES_OFFSET + 2 * (POINT_EFFECT::CLASS_ID - 1), c.point_size);
            schema->setBodyUInt16(PERS_OBJECT_TABLE::SIZES_OFFSET + 2 * (NEGATIVE_EFFECT::CLASS_ID - 1),
                                  c.negative_size);
            file.addObject(schema);
            ENTITY_DATA_REF ref;
            file.createEntity(NEGATIVE_EFFECT::CLASS_ID, c.stored_length, 0, -1, -1, &id, &ref);
            const std::uint8_t bytes[4] = {0x00, 0x00, 0x00, 0x3F};  // 0.5f
            if (c.stored_length) file.viewStore()->setStamp(id, bytes);
            file.commit();
            ASSERT_NO_FAILURE();
            schema_id = schema->viewId();
            file.close(FALSE);
        }
        PERS_OBJECT_FILE file(&path);
        file.open(FALSE);
        PERS_OBJECT* object = nullptr;
        file.viewObject(schema_id, &object);
        file.viewObject(id, &object);
        ASSERT_NO_FAILURE();
        auto* older = dynamic_cast<NEGATIVE_EFFECT*>(object);
        ASSERT_NE(older, nullptr);
        EXPECT_EQ(older->viewFloat(), c.f);
        EXPECT_EQ(older->viewInteger(), c.i);
        file.close(FALSE);
        ASSERT_NO_FAILURE();
    }

    // The base compares the two parameters without a class test; the
    // negative first tests the class, and copies only into its own class.
    ADD_NOISE_EFFECT noise;
    noise.setAmount(0);
    EXPECT_TRUE(noise.POINT_EFFECT::isEquivalent(&fresh));
    EXPECT_FALSE(fresh.isEquivalent(&noise));
    EXPECT_FALSE(fresh.isEquivalent(nullptr));
    fresh.setInteger(5);
    fresh.copyParametersTo(&noise);
    EXPECT_EQ(noise.viewAmount(), 0) << "another class: left unchanged";
    NEGATIVE_EFFECT other;
    fresh.copyParametersTo(&other);
    EXPECT_TRUE(other.isEquivalent(&fresh));
    EXPECT_EQ(other.viewInteger(), 5);
}

// The colour effects' base: a whole-area effect whose only test is that
// the other effect is present; setToDefault is abstract.
TEST_F(PointEffectTest, TheColourEffectBase) {
    COLOR_EFFECT color(ImplConstr::detached(COLOR_EFFECT::CLASS_ID, COLOR_EFFECT::BODY_SIZE, COLOR_EFFECT::LINK_SIZE));
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(color.performsWholeArea(RGBA8));
    EXPECT_TRUE(color.viewBox().isEmpty());
    color.setAttributes(BBOX(1, 2, 30, 40), BBOX(0, 0, 99, 99), TRUE, TRUE);
    EXPECT_EQ(color.viewBox(), BBOX(1, 2, 30, 40));
    NEGATIVE_EFFECT negative;
    EXPECT_TRUE(color.isEquivalent(&negative));
    EXPECT_FALSE(color.isEquivalent(nullptr));
    color.colorEffectHook(nullptr, nullptr);
    color.setToDefault();
    EXPECT_EQ(statusCode(), -3);
    EXPECT_STREQ(statusMessage(), "Invalid invocation of the method");
    EXPECT_STREQ(statusLocation(), "COLOR_EFFECT::setToDefault(  )");
    clearError();
}

}  // namespace
