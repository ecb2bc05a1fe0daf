// The texture paper: a new op's settings, its body and links through an
// object file byte for byte (and an op of the older layout widened), its
// copies and comparison, and its perform on a picture against plain paint
// ops: without a paper or an emboss no relief, with both the colour through
// the relief, the background pass first when on, the paper holding its own
// store after a failure on either road, and the release ending the
// picture's tool painting.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/effects/area/emboss.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/libraries/textures/texture.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/rend_params.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/session.h"
#include "engine/paint/texture_paper_op.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "support/memory_object_file.h"
#include "support/object_round_trip.h"
#include "support/picture_pixels.h"
#include "support/random_bytes.h"
#include "support/stored_bytes.h"

namespace {

template <class OP>
class Linked : public OP {
public:
    using OP::setAttenuatorLink;
    using OP::setBrushLink;
    using OP::setStrokeShapeLink;
    ~Linked() override {
        setBrushLink(nullptr);
        setStrokeShapeLink(nullptr);
        setAttenuatorLink(nullptr, FALSE);
    }
};
using PaperOp = Linked<TEXTURE_PAPER_OP>;
using PlainOp = Linked<PAINT_OP>;

// A fill interpreter whose interpretation fails.
class FailingFill : public FILL_INTERP {
public:
    void interpretGeom(PIX_VEC_LIST*, Boolean* is_complete, Boolean) override {
        *is_complete = TRUE;
        reportError(-4711, "injected", "FailingFill::interpretGeom");
    }
};

std::vector<long> embossOf(const TEXTURE_PAPER_OP& op) {
    long a = -1, d = -1, i = -1, m = -1;
    op.viewEmboss(&a, &d, &i, &m);
    return {a, d, i, m};
}

std::vector<float> rgbOf(COLOR* colour) {
    float r = -1, g = -1, b = -1;
    if (colour) colour->getRGB(&r, &g, &b);
    return {r, g, b};
}

class TexturePaperOpTest : public ObjectRoundTripTest {};

TEST_F(TexturePaperOpTest, ANewOpAndItsStoredFormWithLinks) {
    auto* op = new TEXTURE_PAPER_OP;
    float opacity = 0;
    op->viewOpacity(&opacity);
    EXPECT_EQ(opacity, 0.75f);
    Boolean on = FALSE;
    COLOR* background = nullptr;
    float highlight = 0, background_opacity = 0;
    op->viewBackgroundParams(&on, &background, &highlight, &background_opacity);
    EXPECT_TRUE(on);
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(rgbOf(background), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(background_opacity, 0.25f);
    EXPECT_EQ(highlight, 1.0f);
    EXPECT_EQ(embossOf(*op), (std::vector<long>{135, 3, 300, 1}));
    EXPECT_EQ(op->viewKind(), 82);
    EXPECT_TRUE(op->viewTextureFlag());
    EXPECT_STREQ(op->viewTextureName(), "");
    EXPECT_EQ(op->viewSource(), nullptr);

    // Every field set, written with the links and read back.
    RGB_COLOR blue, fill;
    blue.setRGB(0.2f, 0.4f, 0.6f);
    fill.setRGB(0.9f, 0.3f, 0.1f);
    op->setLinksOwned(TRUE);
    op->setSource(&fill);
    op->setBackground(FALSE, &blue);
    op->setBackgroundOpacity(0.5f);
    op->setHighlight(0.8f);
    op->setEmboss(-90, 2, 150, 1);
    op->setOpacity(0.625f);
    op->viewBackground(&on, &background);
    EXPECT_FALSE(on);
    EXPECT_NE(background, &blue) << "the value is copied in";
    const std::vector<std::uint8_t> written = storedBody(op);
    ASSERT_EQ(written.size(), 212u);
    EXPECT_EQ(std::vector<std::uint8_t>(written.begin() + 200, written.end()),
              StoredBytes(12).f32(4, 0.5f).f32(8, 0.8f).bytes());
    EXPECT_EQ(std::vector<std::uint8_t>(written.begin() + 192, written.begin() + 196),
              StoredBytes(4).f32(0, 0.625f).bytes());
    const std::vector<std::uint8_t> emboss_body = storedBody(op->viewEmbossEffect());
    const std::vector<std::uint8_t> colour_body = storedBody(op->viewBackgroundColor());
    auto* fresh = new TEXTURE_PAPER_OP;
    const std::vector<std::uint8_t> fresh_body = storedBody(fresh);
    EXPECT_EQ(std::vector<std::uint8_t>(fresh_body.begin() + 200, fresh_body.end()),
              StoredBytes(12).i32(0, 1).f32(4, 0.25f).f32(8, 1.0f).bytes());

    const std::vector<std::int32_t> ids = writeObjects("texture paper.q418", {op, fresh});
    PERS_OBJECT_FILE* file = reopen();
    PERS_OBJECT* object = nullptr;
    file->viewObject(ids[0], &object);
    ASSERT_NO_FAILURE();
    auto* read = dynamic_cast<TEXTURE_PAPER_OP*>(object);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->viewClassId(), 232);
    EXPECT_EQ(read->viewKind(), 82);
    EXPECT_EQ(read->viewLinkSlotCount(), 8);
    EXPECT_EQ(storedBody(read), written);
    ASSERT_NE(read->viewEmbossEffect(), nullptr);
    EXPECT_EQ(read->viewEmbossEffect()->viewClassId(), EMBOSS_EFFECT::CLASS_ID);
    EXPECT_EQ(storedBody(read->viewEmbossEffect()), emboss_body);
    EXPECT_EQ(embossOf(*read), (std::vector<long>{-90, 2, 150, 1}));
    ASSERT_NE(read->viewBackgroundColor(), nullptr);
    EXPECT_EQ(storedBody(read->viewBackgroundColor()), colour_body);
    EXPECT_EQ(rgbOf(read->viewBackgroundColor()), (std::vector<float>{0.2f, 0.4f, 0.6f}));
    EXPECT_EQ(rgbOf(read->viewSource()), (std::vector<float>{0.9f, 0.3f, 0.1f}));
    object = nullptr;
    file->viewObject(ids[1], &object);
    auto* read_fresh = dynamic_cast<TEXTURE_PAPER_OP*>(object);
    ASSERT_NE(read_fresh, nullptr);
    EXPECT_EQ(storedBody(read_fresh), fresh_body);
    EXPECT_EQ(embossOf(*read_fresh), (std::vector<long>{135, 3, 300, 1}));
    EXPECT_EQ(rgbOf(read_fresh->viewBackgroundColor()), (std::vector<float>{0, 0, 0}));
}

// An op of the older layout (the background flag its last field) gets
// the background opacity 0.25 and the highlight 1.0.
TEST_F(TexturePaperOpTest, AnOpOfTheOlderLayoutIsWidenedWithTheDefaults) {
    MEMORY_OBJECT_FILE file;
    file.setStoredLayout(TEXTURE_PAPER_OP::CLASS_ID, 208, 8);
    auto& entity = file.entities[1];
    entity.record_id = TEXTURE_PAPER_OP::CLASS_ID;
    entity.body = StoredBytes(204).f32(192, 0.5f).bytes();
    entity.body[200] = 1;
    entity.links.assign(8, 0);
    file.next_id = 2;
    PERS_OBJECT* object = nullptr;
    file.viewObject(1, &object);
    ASSERT_NO_FAILURE();
    auto* op = dynamic_cast<TEXTURE_PAPER_OP*>(object);
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->viewBackgroundOpacity(), 0.25f);
    EXPECT_EQ(op->viewHighlight(), 1.0f);
    Boolean on = FALSE;
    op->viewBackground(&on, nullptr);
    EXPECT_TRUE(on);
    float opacity = 0;
    op->viewOpacity(&opacity);
    EXPECT_EQ(opacity, 0.5f);
}

// A duplicate is equivalent and carries every setting; each setting alone
// makes two ops differ; a paint op is neither written into nor equal.
TEST_F(TexturePaperOpTest, CopiesCarryEverySettingAndEachSettingCounts) {
    RGB_COLOR blue;
    blue.setRGB(0.2f, 0.4f, 0.6f);
    const auto configured = [&]() {
        auto op = std::make_unique<TEXTURE_PAPER_OP>();
        op->setBackground(TRUE, &blue);
        op->setBackgroundOpacity(0.4f);
        op->setHighlight(0.7f);
        op->setEmboss(45, 4, 250, 1);
        op->setTextureName("Canvas");
        return op;
    };
    auto op = configured();
    BRED_OP* copy = nullptr;
    Boolean made = FALSE;
    op->duplicate(nullptr, &copy, &made);
    ASSERT_NO_FAILURE();
    std::unique_ptr<BRED_OP> owned(made ? copy : nullptr);
    auto* twin = dynamic_cast<TEXTURE_PAPER_OP*>(copy);
    ASSERT_NE(twin, nullptr);
    EXPECT_TRUE(op->isEquivalent(twin));
    EXPECT_EQ(embossOf(*twin), (std::vector<long>{45, 4, 250, 1}));
    EXPECT_EQ(rgbOf(twin->viewBackgroundColor()), (std::vector<float>{0.2f, 0.4f, 0.6f}));
    EXPECT_NE(twin->viewBackgroundColor(), op->viewBackgroundColor());
    EXPECT_EQ(twin->viewBackgroundOpacity(), 0.4f);
    EXPECT_EQ(twin->viewHighlight(), 0.7f);
    EXPECT_STREQ(twin->viewTextureName(), "Canvas");

    RGB_COLOR red;
    red.setRGB(1.0f, 0.0f, 0.0f);
    const std::vector<std::pair<const char*, void (*)(TEXTURE_PAPER_OP&)>> changes = {
        {"background off", [](TEXTURE_PAPER_OP& o) { o.setBackground(FALSE, nullptr); }},
        {"background colour",
         [](TEXTURE_PAPER_OP& o) {
             RGB_COLOR other;
             other.setRGB(1.0f, 0.0f, 0.0f);
             o.setBackground(TRUE, &other);
         }},
        {"no background colour",
         [](TEXTURE_PAPER_OP& o) {
             delete o.viewBackgroundColor();
             o.setLinkAt(TEXTURE_PAPER_OP::BACKGROUND_LINK, nullptr);
         }},
        {"background opacity", [](TEXTURE_PAPER_OP& o) { o.setBackgroundOpacity(0.5f); }},
        {"highlight", [](TEXTURE_PAPER_OP& o) { o.setHighlight(0.6f); }},
        {"angle", [](TEXTURE_PAPER_OP& o) { o.setEmboss(46, 4, 250, 1); }},
        {"depth", [](TEXTURE_PAPER_OP& o) { o.setEmboss(45, 3, 250, 1); }},
        {"intensity", [](TEXTURE_PAPER_OP& o) { o.setEmboss(45, 4, 251, 1); }},
        {"mode", [](TEXTURE_PAPER_OP& o) { o.setEmboss(45, 4, 250, 2); }},
        {"texture name", [](TEXTURE_PAPER_OP& o) { o.setTextureName("Linen"); }},
        {"opacity", [](TEXTURE_PAPER_OP& o) { o.setOpacity(0.5f); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        auto other = configured();
        change(*other);
        EXPECT_FALSE(op->isEquivalent(other.get()));
        EXPECT_FALSE(other->isEquivalent(op.get()));
        // A copy into it makes it equal again.
        op->copyTo(other.get());
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(op->isEquivalent(other.get()));
    }
    PAINT_OP plain;
    op->copyTo(&plain);
    EXPECT_EQ(plain.viewSource(), nullptr);
    EXPECT_FALSE(op->isEquivalent(&plain));
    EXPECT_EQ(dynamic_cast<TEXTURE_PAPER_OP*>(viewCachedObject("TexturePaperOp")) != nullptr, true);
}

// Between two key frames the background colour and the emboss parameters
// take their values between the versions.
TEST_F(TexturePaperOpTest, KeyFramesInterpolateTheBackgroundAndTheEmboss) {
    VL_PATH first_path = pathOf("paper first.pof");
    VL_PATH later_path = pathOf("paper later.pof");
    const std::int32_t id = writeKeyFramePair(
        first_path, later_path,
        [](PERS_OBJECT_FILE*) {
            auto* op = new TEXTURE_PAPER_OP;
            op->setLinksOwned(TRUE);
            op->setEmboss(100, 2, 200, 1);
            return op;
        },
        [](PERS_OBJECT* object) {
            auto* op = static_cast<TEXTURE_PAPER_OP*>(object);
            RGB_COLOR white;
            white.setRGB(1.0f, 1.0f, 1.0f);
            op->setBackground(TRUE, &white);
            op->setEmboss(140, 2, 400, 1);
        });
    ASSERT_NE(id, 0);
    PERS_OBJECT_FILE first(&first_path), later(&later_path);
    openKeyFrameFiles(first, later);
    ASSERT_NO_FAILURE();
    PERS_OBJECT* object = nullptr;
    first.viewObject(id, &object);
    auto* op = dynamic_cast<TEXTURE_PAPER_OP*>(object);
    ASSERT_NE(op, nullptr);
    EXPECT_TRUE(op->interpolateObjects(&first, &later, 0.25f));
    ASSERT_NO_FAILURE();
    const std::vector<float> grey = rgbOf(op->viewBackgroundColor());
    EXPECT_FLOAT_EQ(grey[0], 0.25f);
    const std::vector<long> emboss = embossOf(*op);
    EXPECT_EQ(emboss[0], 110);
    EXPECT_EQ(emboss[2], 250);
    closeKeyFrameFiles(first, later);
    EXPECT_NO_FAILURE();
}

// ---------------------------------------------------------------------------
// On a picture.

constexpr std::int32_t PW = 40, PH = 24, TW = 13, TH = 11;

class TexturePaperRoadTest : public ObjectRoundTripTest {
protected:
    void SetUp() override {
        ObjectRoundTripTest::SetUp();
        before_ = opaquePixels(static_cast<std::size_t>(PW) * PH, 12);
        texels_ = randomBytes(static_cast<std::size_t>(TW) * TH, 13);
        colour_.setRGB(0.9f, 0.3f, 0.1f);
        rect_.reset(RECTANGLE::create(LONG_POINT(3, 2), LONG_POINT(33, 20)));
        // One session for the pictures and the textures of a test.
        road_session_ = std::make_unique<SESSION>();
        ASSERT_NO_FAILURE();
    }
    void TearDown() override {
        road_session_.reset();
        ObjectRoundTripTest::TearDown();
    }

    // A texture of the test's texels.
    std::unique_ptr<TEXTURE> paper() const {
        auto texture = std::make_unique<TEXTURE>();
        StorePtr store = storeOf(TW, TH, GRAY8, texels_);
        store->commit();
        texture->setPixStore(store.release());
        return texture;
    }
    // The same texels made into a relief by the texture (checked against
    // the relief typed again in the texture's tests).
    std::unique_ptr<TEXTURE> relief(long angle, long depth, long intensity, float highlight) const {
        std::unique_ptr<TEXTURE> texture = paper();
        EMBOSS_EFFECT emboss;
        emboss.setParameters(angle, depth, intensity, 1);
        PIX_STORE* own = texture->viewPixStore();
        PIX_STORE* made = nullptr;
        texture->applyEffect(&emboss, TRUE, &made, static_cast<std::int32_t>(depth), highlight);
        EXPECT_NE(made, nullptr);
        StorePtr gone(own);  // the relief is this texture's own from now on
        return texture;
    }

    // The picture's pixels after paint(picture) on a fresh picture, the
    // session's current picture.
    template <class PAINT>
    std::vector<std::uint8_t> painted(PAINT paint) {
        SESSION& session = *road_session_;
        PICTURE picture(PW, PH);
        StorePtr target = storeOf(PW, PH, RGBA8, before_);
        target->commit();  // the picture as it was before the op
        picture.setDisplayStore(target.get());
        picture.setReplayBBox(BBOX(0, 0, PW - 1, PH - 1));
        session.setCurrentPicture(&picture);
        paint(picture);
        session.setCurrentPicture(nullptr);
        std::vector<std::uint8_t> out = pixelsOf(target.get(), RGBA8, BBOX(0, 0, PW - 1, PH - 1));
        picture.setDisplayStore(nullptr);
        return out;
    }

    // A plain paint op's pass of the colour at the opacity through the
    // attenuator (none: null), on the record road or by replay (the record
    // road's consistent opacity below 1 rounds apart from the replay's by
    // at most one, so each road is compared with its own).
    void plainPass(PICTURE& picture, COLOR* colour, float opacity, ATTENUATOR* attenuator, bool record_road = false) {
        PlainOp op;
        op.setSource(colour);
        op.setOpacity(opacity);
        op.setStrokeShapeLink(rect_.get());
        op.setBrushLink(&fill_);
        op.setAttenuatorLink(attenuator, FALSE);
        if (record_road) {
            op.setPicture(&picture);
            op._acqData();
            op._perform();
            op._releaseData();
        } else {
            op.replayOn(&picture);
        }
        EXPECT_NO_FAILURE();
        op.setSource(nullptr);
    }

    // The paper op's perform on its road (the record of _acqData, _perform
    // and _releaseData, or the replay).
    void paperPass(PICTURE& picture, PaperOp& op, bool record_road, GEOM_INTERP* interp = nullptr) {
        const bool failing = interp != nullptr;
        op.setSource(&colour_);
        op.setStrokeShapeLink(rect_.get());
        op.setBrushLink(interp ? interp : &fill_);
        if (record_road) {
            op.setPicture(&picture);
            op._acqData();
            op._perform();
            if (statusFailed()) openLevel();
            op._releaseData();
            EXPECT_EQ(op.viewPaintRecord(), nullptr);
        } else {
            op.replayOn(&picture);
        }
        if (!failing) EXPECT_NO_FAILURE();
    }

    std::vector<std::uint8_t> before_, texels_;
    RGB_COLOR colour_;
    FILL_INTERP fill_;
    std::unique_ptr<RECTANGLE> rect_;
    std::unique_ptr<SESSION> road_session_;
};

// Without a paper the colour is painted as by a paint op; with a paper but
// no emboss effect through the paper as it is; with both through the
// relief, after which the paper holds its own store again.
TEST_F(TexturePaperRoadTest, WithoutPaperOrEmbossNoReliefIsMade) {
    std::unique_ptr<TEXTURE> raw = paper();
    std::unique_ptr<TEXTURE> embossed = relief(135, 3, 300, 1.0f);
    for (bool record_road : {false, true}) {
        SCOPED_TRACE(record_road ? "record road" : "replay road");
        const std::vector<std::uint8_t> plain =
            painted([&](PICTURE& p) { plainPass(p, &colour_, 0.75f, nullptr, record_road); });
        const std::vector<std::uint8_t> through_paper =
            painted([&](PICTURE& p) { plainPass(p, &colour_, 0.75f, raw.get(), record_road); });
        const std::vector<std::uint8_t> through_relief =
            painted([&](PICTURE& p) { plainPass(p, &colour_, 0.75f, embossed.get(), record_road); });
        ASSERT_NE(plain, through_paper);
        ASSERT_NE(through_paper, through_relief);
        EXPECT_EQ(painted([&](PICTURE& p) {
                      PaperOp op;
                      op.setBackground(FALSE, nullptr);
                      paperPass(p, op, record_road);
                  }),
                  plain)
            << "no paper";
        std::unique_ptr<TEXTURE> texture = paper();
        PIX_STORE* own = texture->viewPixStore();
        EXPECT_EQ(painted([&](PICTURE& p) {
                      PaperOp op;
                      op.setBackground(FALSE, nullptr);
                      delete op.viewEmbossEffect();
                      op.setLinkAt(TEXTURE_PAPER_OP::EMBOSS_LINK, nullptr);
                      op.setAttenuatorLink(texture.get(), FALSE);
                      paperPass(p, op, record_road);
                  }),
                  through_paper)
            << "no emboss";
        EXPECT_EQ(painted([&](PICTURE& p) {
                      PaperOp op;
                      op.setBackground(FALSE, nullptr);
                      op.setAttenuatorLink(texture.get(), FALSE);
                      paperPass(p, op, record_road);
                  }),
                  through_relief)
            << "paper and emboss";
        EXPECT_NO_FAILURE();
        EXPECT_EQ(texture->viewPixStore(), own);
        EXPECT_EQ(pixelsOf(texture->viewPixStore(), GRAY8, BBOX(0, 0, TW - 1, TH - 1)), texels_);
    }
}

// With the background on, the background colour covers the shape at its
// opacity first, then the colour goes through the relief; the highlight
// and the emboss parameters reach the relief.
TEST_F(TexturePaperRoadTest, TheBackgroundPassComesFirstWhenOn) {
    RGB_COLOR black, teal;
    black.setRGB(0.0f, 0.0f, 0.0f);
    teal.setRGB(0.0f, 0.5f, 0.5f);
    const struct {
        const char* name;
        COLOR* background;
        float background_opacity, highlight;
        long angle, depth, intensity;
    } rows[] = {
        {"new op", nullptr, 0.25f, 1.0f, 135, 3, 300},
        {"teal at 0.6, highlight 0.5", &teal, 0.6f, 0.5f, 60, 2, 450},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<TEXTURE> embossed = relief(row.angle, row.depth, row.intensity, row.highlight);
        for (bool record_road : {false, true}) {
            SCOPED_TRACE(record_road ? "record road" : "replay road");
            // Over a background both passes are renders on both roads.
            const std::vector<std::uint8_t> want = painted([&](PICTURE& p) {
                plainPass(p, row.background ? row.background : &black, row.background_opacity, nullptr);
                plainPass(p, &colour_, 0.75f, embossed.get());
            });
            std::unique_ptr<TEXTURE> texture = paper();
            const std::vector<std::uint8_t> got = painted([&](PICTURE& p) {
                          PaperOp op;
                          if (row.background) op.setBackground(TRUE, row.background);
                          op.setBackgroundOpacity(row.background_opacity);
                          op.setHighlight(row.highlight);
                          op.setEmboss(row.angle, row.depth, row.intensity, 1);
                          op.setAttenuatorLink(texture.get(), FALSE);
                          paperPass(p, op, record_road);
                      });
            EXPECT_EQ(got, want);
            // Both passes show: neither alone gives the picture.
            EXPECT_NE(got, painted([&](PICTURE& p) {
                plainPass(p, row.background ? row.background : &black, row.background_opacity, nullptr);
            }));
            EXPECT_NE(got, painted([&](PICTURE& p) { plainPass(p, &colour_, 0.75f, embossed.get(), record_road); }));
            EXPECT_NO_FAILURE();
        }
    }
}

// A failure in the background pass or in the colour pass, on either road,
// leaves the failure reported and the paper with its own store.
TEST_F(TexturePaperRoadTest, AfterAFailureThePaperHoldsItsOwnStore) {
    for (bool background : {true, false}) {
        for (bool record_road : {false, true}) {
            SCOPED_TRACE(std::string(background ? "background on" : "background off") +
                         (record_road ? ", record road" : ", replay road"));
            std::unique_ptr<TEXTURE> texture = paper();
            PIX_STORE* own = texture->viewPixStore();
            FailingFill failing;
            Status_Code code = 0;
            painted([&](PICTURE& p) {
                PaperOp op;
                op.setBackground(background ? TRUE : FALSE, nullptr);
                op.setAttenuatorLink(texture.get(), FALSE);
                if (record_road) {
                    op.setSource(&colour_);
                    op.setStrokeShapeLink(rect_.get());
                    op.setBrushLink(&failing);
                    op.setPicture(&p);
                    op._acqData();
                    op._perform();
                    code = statusCode();
                    clearError();
                    op._releaseData();
                } else {
                    paperPass(p, op, false, &failing);
                    code = statusCode();
                    clearError();
                }
            });
            EXPECT_EQ(code, -4711);
            EXPECT_EQ(texture->viewPixStore(), own);
            EXPECT_EQ(pixelsOf(texture->viewPixStore(), GRAY8, BBOX(0, 0, TW - 1, TH - 1)), texels_);
        }
    }
}

// The release ends the picture's tool painting for the record as a paint
// op's does: the picture keeps the same changed and effect boxes.
TEST_F(TexturePaperRoadTest, TheReleaseEndsTheToolPaintingOfTheRecord) {
    BBOX plain_changed, plain_effect, paper_changed, paper_effect;
    const std::vector<std::uint8_t> plain = painted([&](PICTURE& p) {
        PlainOp op;
        op.setSource(&colour_);
        op.setOpacity(0.75f);
        op.setStrokeShapeLink(rect_.get());
        op.setBrushLink(&fill_);
        op.setPicture(&p);
        op._acqData();
        op._perform();
        op._releaseData();
        op.setSource(nullptr);
        p.viewChangedBBox(&plain_changed);
        p.viewEffectBBox(&plain_effect);
    });
    const std::vector<std::uint8_t> paper_pixels = painted([&](PICTURE& p) {
        PaperOp op;
        op.setBackground(FALSE, nullptr);
        paperPass(p, op, true);
        p.viewChangedBBox(&paper_changed);
        p.viewEffectBBox(&paper_effect);
    });
    EXPECT_NO_FAILURE();
    EXPECT_EQ(paper_pixels, plain);
    EXPECT_EQ(paper_changed, plain_changed);
    EXPECT_EQ(paper_effect, plain_effect);
}

}  // namespace
