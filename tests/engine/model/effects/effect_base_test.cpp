// The effect base as its subclasses meet it: the black pixel encoded once
// per work type, the flags and the generator of a new effect, writeResult
// reaching PICTURE::update (output mode 0) and PIX_STORE::writeBuffer (mode
// 1) with their own formats, a failed run into a picture releasing the
// buffers with its failure kept (and into a store not), and the change test
// between two object files as a table.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/model/effects/effect.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "support/memory_pix_store.h"
#include "support/object_round_trip.h"

namespace {

using u8 = std::uint8_t;

// A class id no built class uses in this program, with a body of 8 (one
// integer parameter at offset 4).
constexpr Otype BASE_TEST_EFFECT_ID = 106;

// The effect of these tests: it writes rows of known bytes in one of the
// output formats over its attribute box, or fails, and counts its releases.
class BaseProbeEffect : public EFFECT {
public:
    static constexpr std::uint32_t BODY_SIZE = 8;
    explicit BaseProbeEffect(const ImplConstr& ic = ImplConstr::detached(BASE_TEST_EFFECT_ID, BODY_SIZE, LINK_SIZE))
        : EFFECT(ic) {
        if (statusFailed()) return;
        VERSION_CONTROL(BASE_TEST_EFFECT_ID, BODY_SIZE, LINK_SIZE);
    }
    std::int32_t value() const { return viewBodyInt32(4); }
    void setValue(std::int32_t v) { setBodyInt32(4, v); }
    Boolean performsWholeArea(Otype) override { return TRUE; }
    static u8 byteAt(std::int32_t x, std::int32_t y, int k) { return static_cast<u8>(x * 5 + y * 3 + k * 40); }
    void _perform() override {
        if (fail) {
            reportError(-77, "probe failed", "BaseProbeEffect::_perform( )");
            return;
        }
        const BBOX& box = viewAttributeBox();
        const int b = format == -1 ? 3 : 4;
        std::vector<u8> rows;
        for (std::int32_t y = box.top; y <= box.bottom; ++y)
            for (std::int32_t x = box.left; x <= box.right; ++x)
                for (int k = 0; k < b; ++k) rows.push_back(byteAt(x, y, k));
        writeResult(reinterpret_cast<char*>(rows.data()), box, format);
    }
    void releaseBuffers() override { ++released; }
    int format = EFFECT_WRITE_COPY;
    bool fail = false;
    int released = 0;
};

constexpr std::int32_t BW = 40, BH = 30;

class EffectBaseTest : public ObjectRoundTripTest {
protected:
    void SetUp() override {
        ObjectRoundTripTest::SetUp();
        previous_ = PERS_CLASS_FACTORY::registerClass(
            BASE_TEST_EFFECT_ID,
            [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* { return new BaseProbeEffect(ic); });
    }
    void TearDown() override {
        ObjectRoundTripTest::TearDown();
        PERS_CLASS_FACTORY::registerClass(BASE_TEST_EFFECT_ID, previous_);
    }
    // A BW x BH store of the type, each byte (x + y + k) x 7 for byte k of
    // the pixel at (x, y).
    static std::unique_ptr<MEMORY_PIX_STORE> storeOf(Otype type, std::vector<u8>* bytes) {
        auto store = std::make_unique<MEMORY_PIX_STORE>();
        store->_create(BW, BH, type, 16, 8, 72.0f, nullptr, 1, FALSE, 255);
        const std::int32_t b = pixBytesPerPixel[type];
        bytes->assign(static_cast<std::size_t>(BW) * BH * b, 0);
        for (std::int32_t y = 0; y < BH; ++y)
            for (std::int32_t x = 0; x < BW; ++x)
                for (std::int32_t k = 0; k < b; ++k)
                    (*bytes)[(static_cast<std::size_t>(y) * BW + x) * b + k] = static_cast<u8>((x + y + k) * 7);
        store->putPixelBuffer(type, BBOX(0, 0, BW - 1, BH - 1), reinterpret_cast<char*>(bytes->data()), FALSE);
        return store;
    }
    static std::vector<u8> pixelsOf(PIX_STORE* store) {
        std::vector<u8> out(static_cast<std::size_t>(BW) * BH * 4);
        store->copyToPixelBuffer(RGBA8, BBOX(0, 0, BW - 1, BH - 1), reinterpret_cast<char*>(out.data()), TRUE);
        return out;
    }
    PERS_LOAD_CONSTRUCTOR previous_ = nullptr;
};

// The black pixel is null before the first pass, then the work type's black
// with full alpha. A second pass of the same type keeps the buffer as the
// per-pixel paths left it; another type encodes black again.
TEST_F(EffectBaseTest, TheBlackPixelIsEncodedOncePerWorkType) {
    std::vector<u8> bytes;
    auto store = storeOf(RGBA8, &bytes);
    BaseProbeEffect e;
    EXPECT_EQ(e.viewBlackPixel(), nullptr);
    e.initEffect(store.get(), RGBA8);
    ASSERT_NO_FAILURE();
    ASSERT_NE(e.viewBlackPixel(), nullptr);
    EXPECT_EQ(std::vector<u8>(e.viewBlackPixel(), e.viewBlackPixel() + 4), (std::vector<u8>{255, 0, 0, 0}));
    e.viewBlackPixel()[1] = 99;  // used as a scratch pixel
    e.initEffect(store.get(), RGBA8);
    EXPECT_EQ(e.viewBlackPixel()[1], 99) << "the same work type: not encoded again";
    e.initEffect(store.get(), GRAYA8);
    EXPECT_EQ(std::vector<u8>(e.viewBlackPixel(), e.viewBlackPixel() + 2), (std::vector<u8>{255, 0}));
    e.viewBlackPixel()[1] = 99;
    e.initEffect(store.get(), RGBA8);
    EXPECT_EQ(std::vector<u8>(e.viewBlackPixel(), e.viewBlackPixel() + 4), (std::vector<u8>{255, 0, 0, 0}))
        << "another type: encoded again";
    EXPECT_EQ(e.viewPixelType(), RGBA8);
    EXPECT_EQ(e.viewSourceStore(), store.get());
}

// What a new effect holds, and its own generator: state x 1664525 +
// 1013904223 modulo 2^32 from 0, not shared between effects.
TEST_F(EffectBaseTest, ANewEffectsFlagsAndGenerator) {
    BaseProbeEffect e;
    EXPECT_EQ(e.viewClassId(), BASE_TEST_EFFECT_ID);
    EXPECT_FALSE(e.isPremultiplied());
    EXPECT_TRUE(e.viewAlphaFilter());
    EXPECT_TRUE(e.viewBorderFilter());
    EXPECT_TRUE(e.viewOwnTileBuffer());
    EXPECT_FALSE(e.isSelfRendering());
    EXPECT_FALSE(e.isTransformEffect());
    e.setOwnTileBuffer(FALSE);
    e.setPremultiplied(TRUE);
    EXPECT_FALSE(e.viewOwnTileBuffer());
    EXPECT_TRUE(e.isPremultiplied());
    EXPECT_EQ(e.viewRandomState(), 0u);
    std::uint32_t state = 0;
    for (int i = 0; i < 5; ++i) {
        state = static_cast<std::uint32_t>((std::uint64_t{state} * 1664525u + 1013904223u) % 4294967296u);
        EXPECT_EQ(e.nextRandom(), state);
    }
    EXPECT_EQ(e.viewRandomState(), state);
    BaseProbeEffect other;
    EXPECT_EQ(other.nextRandom(), 1013904223u) << "each effect keeps its own state";
}

// Output mode 1: PIX_STORE::writeBuffer, whose mode -1 takes the colour
// bytes alone and keeps each pixel's alpha. Output mode 0: PICTURE::update,
// whose mode -3 takes the alpha last.
TEST_F(EffectBaseTest, WriteResultReachesTheStoresWriteBufferAndThePicturesUpdate) {
    const BBOX box(4, 6, 30, 21);
    for (bool picture_target : {false, true}) {
        SCOPED_TRACE(picture_target ? "picture" : "store");
        std::vector<u8> bytes;
        auto store = storeOf(RGBA8, &bytes);
        BaseProbeEffect e;
        e.format = picture_target ? -3 : -1;
        e.initEffect(store.get(), RGBA8);
        e.setAttributes(box, BBOX(), FALSE, FALSE);
        ASSERT_NO_FAILURE();
        std::unique_ptr<PICTURE> picture;
        if (picture_target) {
            picture = std::make_unique<PICTURE>(BW, BH);
            picture->setDisplayStore(store.get());
            picture->setReplayBBox(BBOX(0, 0, BW - 1, BH - 1));
            picture->viewRenderParams().opacity = 255;
            e.performOn(picture.get());
            EXPECT_EQ(e.viewOutputKind(), EFFECT_OUTPUT_PICTURE);
        } else {
            e.performOn(store.get());
            EXPECT_EQ(e.viewOutputKind(), EFFECT_OUTPUT_STORE);
        }
        ASSERT_NO_FAILURE();
        std::vector<u8> want = bytes;
        for (std::int32_t y = box.top; y <= box.bottom; ++y)
            for (std::int32_t x = box.left; x <= box.right; ++x) {
                u8* p = &want[(static_cast<std::size_t>(y) * BW + x) * 4];
                if (picture_target) p[0] = BaseProbeEffect::byteAt(x, y, 3);
                for (int k = 0; k < 3; ++k) p[k + 1] = BaseProbeEffect::byteAt(x, y, k);
            }
        EXPECT_EQ(pixelsOf(store.get()), want);
        if (picture) picture->setDisplayStore(nullptr);
        EXPECT_EQ(store->pagesOut(), 0);
    }
}

// A failing _perform: into a picture the buffers are released and the
// failure stays the one reported; into a store nothing more is done.
TEST_F(EffectBaseTest, AFailedRunIntoAPictureReleasesTheBuffersAndKeepsItsError) {
    std::vector<u8> bytes;
    auto store = storeOf(RGBA8, &bytes);
    for (bool picture_target : {true, false}) {
        SCOPED_TRACE(picture_target ? "picture" : "store");
        BaseProbeEffect e;
        e.fail = true;
        e.initEffect(store.get(), RGBA8);
        e.setAttributes(BBOX(0, 0, 9, 9), BBOX(), FALSE, FALSE);
        PICTURE picture(BW, BH);
        if (picture_target) {
            e.performOn(&picture);
        } else {
            e.performOn(store.get());
        }
        EXPECT_EQ(takeCode(), -77);
        EXPECT_EQ(e.released, picture_target ? 1 : 0);
    }
    EXPECT_EQ(pixelsOf(store.get()), bytes);
}

// hasChanged between two key-frame files: FALSE when either file lacks the
// effect, TRUE when the first holds an older version, and between files of
// one version TRUE only when the stored bodies differ.
TEST_F(EffectBaseTest, HasChangedComparesVersionsThenStoredBodies) {
    VL_PATH first_path = pathOf("first.pof");
    VL_PATH later_path = pathOf("later.pof");
    VL_PATH same_path = pathOf("same.pof");
    VL_PATH other_path = pathOf("other.pof");
    VL_PATH empty_path = pathOf("empty.pof");
    const std::int32_t id = writeKeyFramePair(
        first_path, later_path,
        [](PERS_OBJECT_FILE*) {
            auto* e = new BaseProbeEffect;
            e->setValue(10);
            return e;
        },
        [](PERS_OBJECT* object) { static_cast<BaseProbeEffect*>(object)->setValue(20); });
    ASSERT_NE(id, 0);
    ASSERT_NO_FAILURE();
    // Files written the way the first was, so that the effect has the same
    // entity and version there: one with the same body, one with another.
    const auto writeLike = [&](VL_PATH& path, std::int32_t value) {
        PERS_OBJECT_FILE file(&path);
        createObjectFile(file);
        auto* e = new BaseProbeEffect;
        e->setValue(value);
        file.addObject(e);
        file.commit();
        EXPECT_EQ(e->viewId(), id);
        file.close(FALSE);
    };
    writeLike(same_path, 10);
    writeLike(other_path, 11);
    ASSERT_NO_FAILURE();
    writeEmptyObjectFile(empty_path);
    PERS_OBJECT_FILE first(&first_path), later(&later_path), same(&same_path), other(&other_path),
        empty(&empty_path);
    openKeyFrameFiles(first, later, same, other, empty);
    ASSERT_NO_FAILURE();
    PERS_OBJECT* object = nullptr;
    first.viewObject(id, &object);
    auto* effect = dynamic_cast<BaseProbeEffect*>(object);
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->value(), 10);
    struct CASE {
        const char* what;
        PERS_OBJECT_FILE* a;
        PERS_OBJECT_FILE* b;
        Boolean answer;
    } const CASES[] = {
        {"missing in the second", &first, &empty, FALSE},
        {"missing in the first", &empty, &later, FALSE},
        {"an older version first", &first, &later, TRUE},
        {"a newer version first, another body", &later, &first, TRUE},
        {"one version, the same body", &first, &same, FALSE},
        {"one version, another body", &first, &other, TRUE},
    };
    for (const CASE& c : CASES) {
        SCOPED_TRACE(c.what);
        CHANGE_RECORD record{3, 0};
        EXPECT_EQ(effect->hasChanged(&record, c.a, c.b), c.answer);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(record.change_bits, 0u) << "the record is the caller's";
    }
    // An effect in no file compares no bodies.
    BaseProbeEffect detached;
    EXPECT_FALSE(detached.hasChanged(nullptr, &first, &same));
    closeKeyFrameFiles(empty, other, same, later, first);
}

}  // namespace
