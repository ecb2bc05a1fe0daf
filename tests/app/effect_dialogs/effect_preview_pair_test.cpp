// The before/after preview pair over a real picture: the scale is the smaller
// of the two ratios and a 400 x 100 copy sits centred between button-face
// bands; the after static shows exactly the effect run on an independent
// preview copy, only the last of two renders, while the before static keeps
// the copy as made.
#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/effect_dialogs/effect_preview_pair.h"
#include "engine/effects/area/gaussian_blur.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/ui/dialog.h"
#include "support/golden_image.h"
#include "support/ui/picture_window_test.h"

using app::effect_dialogs::CEffectPreviewPair;

namespace {

constexpr int PP_BEFORE = 1116;
constexpr int PP_AFTER = 1115;

// Each test opens a picture, hands it with the dialog to a CEffectPreviewPair, and compares what
// the two statics show with copies that reference() makes separately from the same picture. Both
// sides are reduced to flat four-byte rows so that vectors can be compared directly.
class EffectPreviewPairTest : public PictureWindowTest {
protected:
    void SetUp() override {
        PictureWindowTest::SetUp();
        using platform::ui::ControlKind;
        platform::ui::DialogTemplate t;
        t.id = 9300;
        t.caption = "Preview";
        t.width = 220;
        t.height = 110;
        // Both statics have the same 100 x 100 template size, so reference() can measure the
        // before control and still serve for the after one.
        t.controls = {
            {PP_BEFORE, ControlKind::Text, "", {4, 4, 100, 100}, 0},
            {PP_AFTER, ControlKind::Text, "", {110, 4, 100, 100}, 0},
        };
        dialog_ = std::make_unique<platform::ui::Dialog>(t);
        dialog_->showModeless();
    }
    void TearDown() override {
        // The dialog goes before the base fixture is torn down, the reverse of SetUp.
        dialog_.reset();
        PictureWindowTest::TearDown();
    }
    // RGBA8 rows of a store's whole box.
    static std::vector<std::uint8_t> rowsOf(PIX_STORE* store) {
        BBOX box;
        store->viewBBox(&box);
        // The cast comes first so the whole product is computed in size_t; a 100 x 25 box gives
        // 10000 bytes.
        std::vector<std::uint8_t> rows(static_cast<std::size_t>(box.viewWidth()) * box.viewHeight() * 4);
        store->copyToPixelBuffer(RGBA8, box, reinterpret_cast<char*>(rows.data()), TRUE);
        return rows;
    }
    // The image's pixels as RGBA8 rows (A, R, G, B), opaque.
    static std::vector<std::uint8_t> rowsOf(const QImage& image) {
        std::vector<std::uint8_t> rows;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                // Alpha is written as a constant 255, so these rows can equal a store's rows only
                // where the store is opaque too.
                rows.insert(rows.end(), {255, static_cast<std::uint8_t>(qRed(p)), static_cast<std::uint8_t>(qGreen(p)),
                                         static_cast<std::uint8_t>(qBlue(p))});
            }
        return rows;
    }
    // An independent preview copy of the picture at the static's size, the
    // blur of radius run over it when radius > 0.
    std::vector<std::uint8_t> reference(float radius) {
        const QSize size = dialog_->control(PP_BEFORE)->size();
        PIX_STORE* copy = nullptr;
        BBOX mapped, source;
        picture_->genPreviewPixStore(&copy, size.width(), size.height(), 1.0f, &mapped, &source, FALSE);
        // A function returning a value cannot use the ASSERT forms, so failures are recorded here
        // and the null copy is handled by hand.
        EXPECT_NO_FAILURE();
        // Two empty results would compare equal, which the plain against blurred check in the
        // render test rejects.
        if (!copy) return {};
        if (radius > 0.0f) {
            GAUSSIAN_BLUR_OP op;
            op.setRadius(radius);
            BBOX box;
            copy->viewBBox(&box);
            copy->softCommit();
            copy->effect(box, op.viewEffect(), 255);
            EXPECT_NO_FAILURE();
        }
        std::vector<std::uint8_t> rows = rowsOf(copy);
        // The rows are already copied out, so the store can be released before they are returned.
        picture_->releasePreviewPixStore(copy);
        return rows;
    }

    std::unique_ptr<platform::ui::Dialog> dialog_;
};

TEST_F(EffectPreviewPairTest, AWidePictureIsCentredBetweenBandsWithTheSmallerRatio) {
    openPictureWindow(400, 100, 21, 0, 0);
    // The pair is local to the test body and so is destroyed before TearDown resets the dialog it
    // was given.
    CEffectPreviewPair pair;
    const float scale = pair.Init(picture_.get(), dialog_.get(), PP_BEFORE, PP_AFTER);
    ASSERT_NO_FAILURE();
    ASSERT_NE(pair.copy(), nullptr);
    BBOX box;
    pair.copy()->viewBBox(&box);
    const QSize client = dialog_->control(PP_BEFORE)->size();
    EXPECT_LE(box.viewWidth(), client.width());
    // Less than half the client height leaves room for bands, so the first and last rows sampled
    // below lie outside the picture.
    EXPECT_LT(box.viewHeight(), client.height() / 2) << "a wide copy";
    // Rounding to whole pixels can make the ratios differ: a 110 x 27 copy gives 0.275 and 0.27,
    // and the scale must be 0.27.
    EXPECT_FLOAT_EQ(scale, std::min(box.viewWidth() / 400.0f, box.viewHeight() / 100.0f));
    for (const auto* shown : {&pair.before(), &pair.after()}) {
        const QImage painted = shown->paint();
        const QRect d = shown->destination();
        EXPECT_EQ(d.width(), client.width());
        // Integer division puts an odd spare row below: a height of 25 in 100 gives top 37, with
        // 38 rows beneath.
        EXPECT_EQ(d.top(), (client.height() - d.height()) / 2) << "centred";
        const QColor face = dialog_->palette().color(QPalette::Button);
        for (int x = 0; x < client.width(); x += 9) {
            EXPECT_EQ(QColor(painted.pixel(x, 0)), face);
            EXPECT_EQ(QColor(painted.pixel(x, client.height() - 1)), face);
        }
    }
    EXPECT_EQ(rowsOf(pair.before().image()), reference(0.0f));
}

TEST_F(EffectPreviewPairTest, TheAfterStaticShowsOnlyTheLastRenderAndTheBeforeStaticTheCopy) {
    openPictureWindow(240, 180, 22, 0, 0);
    CEffectPreviewPair pair;
    pair.Init(picture_.get(), dialog_.get(), PP_BEFORE, PP_AFTER);
    ASSERT_NO_FAILURE();
    const std::vector<std::uint8_t> plain = reference(0.0f);
    const std::vector<std::uint8_t> blurred = reference(2.0f);
    // If the blur changed nothing, the comparisons below could pass without any render taking
    // effect.
    ASSERT_NE(plain, blurred);
    GAUSSIAN_BLUR_OP op;
    // Radius 2 returns after 6 to show that renders do not build on each other; a blur left over
    // from 6 would make the last result differ from the reference.
    for (float radius : {2.0f, 6.0f, 2.0f}) {
        SCOPED_TRACE(radius);
        op.setRadius(radius);
        pair.Render(op.viewEffect());
        ASSERT_NO_FAILURE();
        if (radius == 6.0f) {
            // No reference exists for radius 6; it is enough that the static has moved away from
            // the radius 2 result.
            EXPECT_NE(rowsOf(pair.after().image()), blurred);
            continue;
        }
        // The rows stay in a named vector because the view below is built from its data pointer.
        const std::vector<std::uint8_t> after = rowsOf(pair.after().image());
        BBOX box;
        pair.copy()->viewBBox(&box);
        EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(after.data(), box.viewWidth(), box.viewHeight(), 4, 0, true),
                                GOLDEN_VIEW::of(blurred.data(), box.viewWidth(), box.viewHeight(), 4, 0, true), 0,
                                "preview after"));
    }
    EXPECT_EQ(rowsOf(pair.before().image()), plain);
    app::controls::CPixStoreStatic previous;
    // A separate static reads the pair's store after all three renders, so a render that altered
    // the level shown here would break the match with plain.
    previous.SetPixStore(pair.copy(), true, false);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(rowsOf(previous.image()), plain) << "the copy's previous level is the copy as made";
}

}  // namespace
