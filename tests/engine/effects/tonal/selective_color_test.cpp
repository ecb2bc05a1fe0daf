// Selective colour correction: the new record and its equality, the checks
// of class and plate, the derived data of the worked values (tolerance,
// amount, the custom colour, the later correction winning), the copy that
// leaves corrections past the count, a stored count past 40 held, the
// worked red and blue patches, every class and mode against the rule typed
// again over a sweep of colours and alphas, both roads through pictures and
// a store, the same bytes at every thread count and tile size, the body
// through a real object file, and the operation's record and copies.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/effects/framework/effect_catalogue.h"
#include "engine/effects/tonal/selective_color.h"
#include "engine/effects/tonal/tonal_effects.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/session/cached_objects.h"
#include "engine/pixels/color/pix_types.h"
#include "support/effect_roads.h"
#include "support/object_round_trip.h"
#include "support/selective_color_reference.h"
#include "support/stored_bytes.h"

namespace {

using u8 = std::uint8_t;
using SccBytes = std::vector<u8>;
using scc_reference::Correction;

// Builds a record from a short list of corrections. Entries past the list keep what the SCC_PARAMS
// constructor gave them, and so do the fourth float and the uninterpreted bytes of the filled
// entries. Nothing is range checked, neither class and plate nor the length of the list: the check
// tests depend on a class of 10 or a plate of -1 arriving unchanged, and a list must not be longer
// than the forty slots of the record.
SCC_PARAMS sccRecordOf(const std::vector<Correction>& corrections) {
    SCC_PARAMS p;
    p.count = static_cast<std::int16_t>(corrections.size());
    for (std::size_t i = 0; i < corrections.size(); ++i) {
        SCC_CORRECTION& c = p.corrections[i];
        c.color2correct = corrections[i].cls;
        c.tolerance = static_cast<std::int16_t>(corrections[i].tolerance);
        c.plate2change = corrections[i].plate;
        c.mode = static_cast<u8>(corrections[i].mode);
        c.amount = static_cast<std::int16_t>(corrections[i].amount);
        // Three floats only. A test that needs the fourth one sets it on the finished record.
        for (int k = 0; k < 3; ++k) c.color[k] = corrections[i].custom[k];
    }
    return p;
}

// Compares the floats exactly, which is sound because an untouched default is a stored zero and
// not a computed value. The uninterpreted bytes are not looked at.
bool isDefaultCorrection(const SCC_CORRECTION& c) {
    return c.color2correct == 0 && c.color[0] == 0.0f && c.color[1] == 0.0f && c.color[2] == 0.0f &&
           c.color[3] == 0.0f && c.tolerance == 100 && c.plate2change == 0 && c.mode == 1 && c.amount == 0;
}

// The effect made with the corrections and prepared for ARGB.
std::unique_ptr<SCC_EFFECT> sccEffectOf(const std::vector<Correction>& corrections) {
    auto effect = std::make_unique<SCC_EFFECT>();
    const SCC_PARAMS p = sccRecordOf(corrections);
    // Only the parameters are set here. Tests that read derived data or correct pixels call
    // initEffect themselves, so that they can choose the source store and the pixel type.
    effect->setParams(&p);
    return effect;
}

// Corrects in place, with one buffer as both source and destination. The vector comes in by value,
// so the caller's pixels stay as they were and can serve as the expected result. The count passed
// on is in pixels of four bytes, not in bytes.
SccBytes corrected(SCC_EFFECT& effect, SccBytes pixels) {
    effect.correctPixels(pixels.data(), pixels.data(), static_cast<std::int32_t>(pixels.size() / 4));
    return pixels;
}

class SelectiveColorTest : public point_roads::PointEffectRoadsTest {};

// ---------------------------------------------------------------------------
// The record

TEST_F(SelectiveColorTest, ANewEffectHoldsTheDefaultsAndEqualsAnother) {
    SCC_EFFECT a, b;
    ASSERT_NO_FAILURE();
    SCC_PARAMS p;
    // Values that differ from the defaults are planted first: the count must be overwritten with
    // 0, while the 33 in slot 5 must survive because that slot lies past the count.
    p.count = 7;
    p.corrections[5].amount = 33;
    // The view copies the count and the corrections in use (none).
    a.viewParams(&p);
    EXPECT_EQ(p.count, 0);
    EXPECT_EQ(p.corrections[5].amount, 33) << "corrections past the count are left";
    // The body itself holds forty default corrections.
    SCC_PARAMS all;
    // With a count of 40 the view copies every slot, so the loop can look at all of them. The 33
    // planted in slot 5 has to be gone as well.
    all.count = 40;
    a.setParams(&all);
    a.viewParams(&p);
    for (int i = 0; i < 40; ++i) EXPECT_TRUE(isDefaultCorrection(p.corrections[i])) << i;
    // Back to a count of 0, since b was never given any corrections and the two are compared next.
    const SCC_PARAMS none;
    a.setParams(&none);
    EXPECT_TRUE(a.isEquivalent(&b));
    EXPECT_TRUE(b.isEquivalent(&a));
    ASSERT_NE(a.viewPercentTable(), nullptr);
    // The table is read as row * 256 + column and holds row * column / 255 with the fraction
    // dropped: 255 and 255 give 255, 128 and 100 give 12800 / 255 = 50.
    EXPECT_EQ(a.viewPercentTable()[255 * 256 + 255], 255);
    EXPECT_EQ(a.viewPercentTable()[128 * 256 + 100], 128 * 100 / 255);
    NEGATIVE_EFFECT negative;
    EXPECT_FALSE(a.isEquivalent(&negative));
    EXPECT_FALSE(a.isEquivalent(nullptr));
    // What the comparison reads: every used field but the fourth float.
    struct CASE {
        const char* what;
        void (*change)(SCC_CORRECTION&);
        bool equal;
    } const CASES[] = {
        {"class", [](SCC_CORRECTION& c) { c.color2correct = 3; }, false},
        {"tolerance", [](SCC_CORRECTION& c) { c.tolerance = 99; }, false},
        {"plate", [](SCC_CORRECTION& c) { c.plate2change = 2; }, false},
        {"mode", [](SCC_CORRECTION& c) { c.mode = 0; }, false},
        {"amount", [](SCC_CORRECTION& c) { c.amount = -1; }, false},
        {"blue", [](SCC_CORRECTION& c) { c.color[2] = 0.5f; }, false},
        {"the fourth float", [](SCC_CORRECTION& c) { c.color[3] = 0.5f; }, true},
        {"the bytes not interpreted", [](SCC_CORRECTION& c) { c.unused_1[0] = c.unused_2 = 9; }, true},
    };
    // Each case changes one aspect of a record that is otherwise the same. The base amount is 10
    // and not the default 0, and each change moves its field off the base value, so an unequal
    // result can only come from that field.
    for (const CASE& c : CASES) {
        SCOPED_TRACE(c.what);
        SCC_PARAMS one = sccRecordOf({{0, 100, 0, 1, 10}});
        SCC_EFFECT x, y;
        x.setParams(&one);
        // x has already been given the record, so the change reaches y alone.
        c.change(one.corrections[0]);
        y.setParams(&one);
        EXPECT_EQ(x.isEquivalent(&y), c.equal ? TRUE : FALSE);
    }
}

TEST_F(SelectiveColorTest, ClassesAndPlatesOutsideTheirRangesFailTheCheck) {
    struct CASE {
        const char* what;
        std::vector<Correction> corrections;
        const char* message;  // null: passes
    } const CASES[] = {
        {"class 10", {{10, 100, 0, 1, 10}}, MSG_SCC_BAD_CLASS},
        {"class -1", {{-1, 100, 0, 1, 10}}, MSG_SCC_BAD_CLASS},
        {"plate 4", {{0, 100, 4, 1, 10}}, MSG_SCC_BAD_PLATE},
        {"class 10 and plate 4: the class first", {{10, 100, 4, 1, 10}}, MSG_SCC_BAD_CLASS},
        {"the second correction", {{1, 100, 1, 1, 10}, {2, 100, -1, 1, 10}}, MSG_SCC_BAD_PLATE},
        {"class 9 with plate 3", {{9, 100, 3, 1, 10}}, nullptr},
    };
    for (const CASE& c : CASES) {
        SCOPED_TRACE(c.what);
        // A good record is prepared first so that there is derived data to lose: class 0, plate 1,
        // mode 0, amount 20. The bad records all carry mode 1 and amount 10, so a partial
        // overwrite would show in the checks at the end of the loop.
        std::unique_ptr<SCC_EFFECT> effect = sccEffectOf({{0, 40, 1, 0, 20}});
        effect->initEffect(nullptr, RGBA8);
        ASSERT_NO_FAILURE();
        const SCC_PARAMS p = sccRecordOf(c.corrections);
        effect->setParams(&p);
        // The failure is looked for after this second preparation, which has to check the record
        // before it touches the derived data.
        effect->initEffect(nullptr, RGBA8);
        if (!c.message) {
            EXPECT_NO_FAILURE();
            continue;
        }
        EXPECT_EQ(statusCode(), -51600);
        EXPECT_STREQ(statusMessage(), c.message);
        EXPECT_STREQ(statusLocation(), "SCC_EFFECT::checkSCCParams(  )");
        // Without this the failure would still be set when the next case reaches
        // ASSERT_NO_FAILURE, and that case would stop for the wrong reason.
        clearError();
        // The derived data of the last good pass stay.
        EXPECT_TRUE(effect->viewClassFlag(0));
        // 20 * 255 / 100 = 51, from the good record. An amount of 10 would have given 25.
        EXPECT_EQ(effect->viewDerivedAmount(0, 1), 20 * 255 / 100);
        EXPECT_EQ(effect->viewDerivedMode(0, 1), 0);
    }
    // The cases above compare against the constants, so the wording itself is fixed here.
    EXPECT_STREQ(MSG_SCC_BAD_CLASS, "params->corrections[n].color2correct out of range");
    EXPECT_STREQ(MSG_SCC_BAD_PLATE, "params->corrections[n].plate2change out of range");
}

TEST_F(SelectiveColorTest, TheDerivedDataOfTheWorkedValues) {
    // Tolerance and amount on the 255 scales.
    struct CASE {
        int tolerance, amount;
        std::int16_t derived_tolerance, derived_amount;
    } const CASES[] = {{100, 100, 0, 255}, {0, -50, 255, -127}, {50, -100, 127, -255}, {37, 1, 160, 2}};
    // Derived tolerance is (100 - tolerance) * 255 / 100, so it runs backwards: 100 gives 0, 0
    // gives 255, and 37 gives 63 * 255 / 100 = 160. Derived amount is amount * 255 / 100 and keeps
    // its sign. Both drop the fraction towards zero, which is why -50 becomes -127 and not -128,
    // and 1 becomes 2.
    for (const CASE& c : CASES) {
        SCOPED_TRACE(std::to_string(c.tolerance) + " " + std::to_string(c.amount));
        std::unique_ptr<SCC_EFFECT> effect = sccEffectOf({{4, c.tolerance, 2, 0, c.amount}});
        effect->initEffect(nullptr, RGBA8);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(effect->viewDerivedTolerance(4), c.derived_tolerance);
        EXPECT_EQ(effect->viewDerivedAmount(4, 2), c.derived_amount);
        EXPECT_EQ(effect->viewDerivedMode(4, 2), 0);
        EXPECT_EQ(effect->viewDerivedMode(4, 1), 1) << "plates not named keep mode 1";
        EXPECT_TRUE(effect->viewClassFlag(4));
        EXPECT_FALSE(effect->viewClassFlag(3));
        EXPECT_TRUE(effect->hasCorrections());
    }
    // The custom colour (1, 0, 0) in HSV bytes.
    Correction custom{9, 100, 0, 1, 10};
    custom.custom[0] = 1.0f;
    std::unique_ptr<SCC_EFFECT> effect = sccEffectOf({custom});
    effect->initEffect(nullptr, RGBA8);
    ASSERT_NO_FAILURE();
    // Pure red has hue 0 with full saturation and full value, in the order H, S, V.
    EXPECT_EQ(SccBytes(effect->viewCustomHsv(), effect->viewCustomHsv() + 3), (SccBytes{0, 255, 255}));
    // Two corrections of one class and plate: the later amount and mode; the
    // class's tolerance the later one's; another plate kept.
    effect = sccEffectOf({{1, 20, 0, 1, 40}, {1, 60, 3, 0, -30}, {1, 90, 0, 0, -80}});
    effect->initEffect(nullptr, RGBA8);
    ASSERT_NO_FAILURE();
    // The third correction replaces the first on plate 0: -80 * 255 / 100 = -204. The 40 of the
    // first must leave no trace, since amounts are replaced and not added up.
    EXPECT_EQ(effect->viewDerivedAmount(1, 0), -80 * 255 / 100);
    EXPECT_EQ(effect->viewDerivedMode(1, 0), 0);
    EXPECT_EQ(effect->viewDerivedAmount(1, 3), -30 * 255 / 100);
    // Tolerance belongs to the class and not to the plate, so the last correction's 90 applies to
    // plate 3 too: (100 - 90) * 255 / 100 = 25.
    EXPECT_EQ(effect->viewDerivedTolerance(1), 10 * 255 / 100);
    // No corrections: nothing flagged.
    effect = sccEffectOf({});
    effect->initEffect(nullptr, RGBA8);
    EXPECT_FALSE(effect->hasCorrections());
    for (int j = 0; j < 10; ++j) EXPECT_FALSE(effect->viewClassFlag(j));
}

TEST_F(SelectiveColorTest, TheCopyLeavesCorrectionsPastTheCountAndACountPast40IsHeld) {
    SCC_PARAMS destination = sccRecordOf({{1, 1, 1, 0, 1}, {2, 2, 2, 0, 2}, {3, 3, 3, 0, 3}, {4, 4, 3, 0, 4}});
    // Each slot past the four filled ones gets its own index as amount, so a copy that ran too
    // far, or moved slots, would be seen at the exact slot.
    for (int i = 4; i < 40; ++i) destination.corrections[i].amount = static_cast<std::int16_t>(i);
    // Slot 1 lies inside the source's count, so this marker tests that a slot which is copied
    // still keeps its uninterpreted bytes.
    destination.corrections[1].unused_1[1] = 0x77;
    const SCC_PARAMS source = sccRecordOf({{7, 50, 0, 1, -10}, {8, 60, 1, 0, 20}});
    SCC_EFFECT::_copyParams(&destination, &source);
    EXPECT_EQ(destination.count, 2);
    EXPECT_EQ(destination.corrections[0].color2correct, 7);
    EXPECT_EQ(destination.corrections[1].amount, 20);
    EXPECT_EQ(destination.corrections[1].unused_1[1], 0x77) << "bytes not interpreted are not copied";
    EXPECT_EQ(destination.corrections[2].color2correct, 3);
    EXPECT_EQ(destination.corrections[3].amount, 4);
    for (int i = 4; i < 40; ++i) EXPECT_EQ(destination.corrections[i].amount, i);

    // A count of 60 in the body: every reader takes 40.
    SCC_EFFECT effect;
    SCC_PARAMS full;
    full.count = 40;
    for (auto& c : full.corrections) c = SCC_CORRECTION{5, {}, 100, {}, 2, 1, 0, -100};
    effect.setParams(&full);
    // Writes the count straight into the stored body, so it does not pass through setParams. The
    // forty corrections behind it stay valid.
    effect.setBodyInt16(SCC_EFFECT::PARAMS_OFFSET, 60);
    SCC_PARAMS view;
    effect.viewParams(&view);
    EXPECT_EQ(view.count, 40);
    EXPECT_EQ(SCC_EFFECT::heldCount(&view), 40);
    effect.initEffect(nullptr, RGBA8);
    ASSERT_NO_FAILURE();
    // Amount -100 on class 5, plate 2 gives -255, so preparation still used the real corrections
    // while the stored count said 60.
    EXPECT_EQ(effect.viewDerivedAmount(5, 2), -255);
    SCC_EFFECT twin;
    twin.setParams(&full);
    // The stored counts are 60 and 40. They compare equal only if the comparison also works on the
    // held count.
    EXPECT_TRUE(effect.isEquivalent(&twin));
    // A negative stored count is none.
    effect.setBodyInt16(SCC_EFFECT::PARAMS_OFFSET, -3);
    effect.viewParams(&view);
    EXPECT_EQ(view.count, 0);
}

// ---------------------------------------------------------------------------
// Pixels

TEST_F(SelectiveColorTest, WorkedPatches) {
    // Reds at -100 on the yellow plate, relative.
    const std::vector<Correction> reds = {{0, 100, 2, 1, -100}};
    std::unique_ptr<SCC_EFFECT> effect = sccEffectOf(reds);
    effect->initEffect(nullptr, RGBA8);
    ASSERT_NO_FAILURE();
    const SccBytes red = {255, 255, 0, 0}, blue = {255, 0, 0, 255};
    // Red has no cyan and full magenta and yellow. Taking away 100 % of its yellow brings blue up
    // to 255, which makes magenta. The blue patch has no weight in the reds and must come back
    // untouched.
    EXPECT_EQ(corrected(*effect, red), (SccBytes{255, 255, 0, 255}));
    EXPECT_EQ(corrected(*effect, blue), blue);
    u8 want[4];
    // The reference is held to the hand-worked result as well, because the sweep further down
    // relies on it alone.
    scc_reference::sccRule(reds, red.data(), want);
    EXPECT_EQ(SccBytes(want, want + 4), (SccBytes{255, 255, 0, 255}));
    struct CASE {
        const char* what;
        std::vector<Correction> corrections;
        // Both are premultiplied ARGB bytes, alpha first.
        SccBytes in, out;
    } const CASES[] = {
        // Half-transparent red: un-premultiplied (255, 0, 0), the yellow
        // plate emptied, premultiplied again.
        {"red at alpha 128", reds, {128, 128, 0, 0}, {128, 128, 0, 128}},
        {"clear", reds, {0, 0, 0, 0}, {0, 0, 0, 0}},
        // Absolute: blues, yellow +50 % (127) on a full weight: yellow 0 +
        // 127, blue 128.
        {"blues, yellow +50 absolute", {{2, 100, 2, 0, 50}}, {255, 0, 0, 255}, {255, 0, 0, 128}},
        // Relative on an empty plate moves nothing.
        {"blues, yellow +50 relative", {{2, 100, 2, 1, 50}}, {255, 0, 0, 255}, {255, 0, 0, 255}},
        // Blacks with black +100 absolute: (0, 0, 0) stays black; a dark
        // grey (40): weight 255 - 80 = 175, all plates + 175.
        {"blacks, black +100", {{8, 100, 3, 0, 100}}, {255, 40, 40, 40}, {255, 0, 0, 0}},
        // Whites with black +50 relative: K = 0, nothing moves.
        {"whites, black +50 relative", {{6, 100, 3, 1, 50}}, {255, 255, 255, 255}, {255, 255, 255, 255}},
        // Whites with magenta +100 absolute: weight 255, magenta to 255.
        {"whites, magenta +100", {{6, 100, 1, 0, 100}}, {255, 255, 255, 255}, {255, 255, 0, 255}},
        // Tolerance 0 narrows every class to nothing.
        {"tolerance 0", {{0, 0, 2, 1, -100}}, {255, 255, 0, 0}, {255, 255, 0, 0}},
    };
    for (const CASE& c : CASES) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<SCC_EFFECT> e = sccEffectOf(c.corrections);
        e->initEffect(nullptr, RGBA8);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(corrected(*e, c.in), c.out);
        // Effect and reference are each compared with the worked bytes and not just with each
        // other, so a mistake common to both would still fail.
        scc_reference::sccRule(c.corrections, c.in.data(), want);
        EXPECT_EQ(SccBytes(want, want + 4), c.out) << "the reference agrees";
    }
}

// Every class, mode and plate over colours of every hue, lightness and
// alpha, against the rule typed again, on both roads' pixel rules.
TEST_F(SelectiveColorTest, EveryClassFollowsTheRule) {
    SccBytes sweep;
    // The steps 17, 15 and 51 all divide 255, so each channel reaches both 0 and 255. That gives
    // 16 * 18 * 6 = 1728 colours for each of five alphas, 8640 pixels in all.
    for (int a : {255, 1, 77, 128, 200})
        for (int r = 0; r < 256; r += 17)
            for (int g = 0; g < 256; g += 15)
                for (int b = 0; b < 256; b += 51) {
                    sweep.push_back(static_cast<u8>(a));
                    // Premultiplies with the fraction dropped, so no colour byte exceeds its
                    // alpha. At alpha 1 only a channel of 255 survives, as 1.
                    for (int v : {r, g, b}) sweep.push_back(static_cast<u8>(v * a / 255));
                }
    const std::int32_t n = static_cast<std::int32_t>(sweep.size() / 4);
    // The store only gives initEffect an RGBA8 source. The sweep itself is handed over by pointer
    // and never placed in it.
    StorePtr source = storeOf(4, 4, RGBA8, SccBytes(64, 0));
    // The partner correction's class, (cls + 3) % 9, never equals cls: 6 pairs with 0 and 9 with
    // 3. Were they equal, the later correction's tolerance would replace the one under test.
    for (int cls = 0; cls < 10; ++cls) {
        for (int plate = 0; plate < 4; ++plate) {
            for (int mode : {0, 1}) {
                // Odd plates are raised by 60 and even ones lowered by 45, so both signs are
                // covered. Tolerance 70 keeps the derived tolerance off zero, at 30 * 255 / 100 =
                // 76.
                Correction c{cls, 70, plate, mode, plate % 2 ? 60 : -45};
                c.custom[0] = 0.2f;
                c.custom[1] = 0.7f;
                c.custom[2] = 0.4f;
                // A second correction of another class shares the pixel.
                const std::vector<Correction> corrections = {c, {(cls + 3) % 9, 100, (plate + 1) % 4, 1, 30}};
                SCOPED_TRACE("class " + std::to_string(cls) + " plate " + std::to_string(plate) + " mode " +
                             std::to_string(mode));
                std::unique_ptr<SCC_EFFECT> effect = sccEffectOf(corrections);
                effect->initEffect(source.get(), RGBA8);
                ASSERT_NO_FAILURE();
                SccBytes want(sweep.size());
                for (std::int32_t i = 0; i < n; ++i) scc_reference::sccRule(corrections, &sweep[4 * i], &want[4 * i]);
                EXPECT_EQ(corrected(*effect, sweep), want);
                SccBytes block(sweep.size(), 0);
                // The second road writes to a separate block. The box edges are inclusive, so 0 to
                // n - 1 by 0 to 0 is a single row of n pixels, and the length passed is that row's
                // size in bytes.
                effect->_updatePixels(sweep.data(), block.data(), static_cast<std::uint32_t>(sweep.size()),
                                      BBOX(0, 0, n - 1, 0));
                EXPECT_EQ(block, want);
            }
        }
    }
}

// Without corrections every pixel whose alpha is not 0 is returned; a store
// of another type is copied whatever the corrections.
TEST_F(SelectiveColorTest, WithoutCorrectionsEveryPixelIsReturned) {
    SccBytes pixels = {0, 9, 9, 9, 255, 1, 2, 3, 128, 100, 50, 0, 0, 0, 0, 0};
    std::unique_ptr<SCC_EFFECT> none = sccEffectOf({});
    StorePtr argb = storeOf(4, 1, RGBA8, pixels);
    none->initEffect(argb.get(), RGBA8);
    // The fill of 0xEE tells a pixel that was skipped from one that was written as zero.
    SccBytes block(16, 0xEE);
    none->_updatePixels(pixels.data(), block.data(), 16, BBOX(0, 0, 3, 0));
    EXPECT_EQ(block, (SccBytes{0xEE, 0xEE, 0xEE, 0xEE, 255, 1, 2, 3, 128, 100, 50, 0, 0xEE, 0xEE, 0xEE, 0xEE}))
        << "clear pixels are left as the walk cleared them";
    // In place, skipping a clear pixel means keeping it: the first pixel still holds its 9s under
    // alpha 0.
    EXPECT_EQ(corrected(*none, pixels), pixels);
    // Two bytes a pixel, alpha first. The first pixel is clear but has a grey of 200, which must
    // not reach the zeroed block.
    const SccBytes grey = {0, 200, 255, 90, 40, 40};
    StorePtr grey_store = storeOf(3, 1, GRAYA8, grey);
    // A correction that does change RGBA8 reds, so the unchanged grey bytes come from the pixel
    // type and not from an empty record.
    std::unique_ptr<SCC_EFFECT> reds = sccEffectOf({{0, 100, 2, 1, -100}});
    reds->initEffect(grey_store.get(), GRAYA8);
    ASSERT_NO_FAILURE();
    SccBytes grey_block(6, 0);
    reds->_updatePixels(const_cast<u8*>(grey.data()), grey_block.data(), 6, BBOX(0, 0, 2, 0));
    EXPECT_EQ(grey_block, (SccBytes{0, 0, 255, 90, 40, 40}));
    expectFreshLeavesRoadsAlone<SCC_EFFECT>("no corrections");
}

// Mixes three classes, three plates, both modes and both signs. At namespace scope the lambdas
// below can use it without capturing it.
const std::vector<Correction> ROAD_CORRECTIONS = {{0, 80, 2, 1, -70}, {3, 100, 3, 0, 40}, {7, 60, 1, 1, 55}};

TEST_F(SelectiveColorTest, BothRoadsFollowTheRuleAtEveryThreadCountAndTileSize) {
    const auto make = []() -> std::unique_ptr<EFFECT> { return sccEffectOf(ROAD_CORRECTIONS); };
    // The last two arguments are ignored because the expected pixel depends on nothing but the
    // input pixel and the corrections.
    const point_roads::PixelRule rule = [](const u8* in, u8* out, int, bool) {
        scc_reference::sccRule(ROAD_CORRECTIONS, in, out);
    };
    expectRoadsMatchRule(make, rule, "scc");
    expectThreadAndTileIdentity(make, "scc");
}

// ---------------------------------------------------------------------------
// The body and the operation

class SelectiveColorFileTest : public ObjectRoundTripTest {};

// The record at its offsets in the stored body (byte i is body byte i + 4).
StoredBytes sccStored(const SCC_PARAMS& p, float f, std::int32_t word) {
    // 12 bytes of header and 40 corrections of 32 bytes make 1292. The header is the float at 0,
    // the integer at 4 and the 16-bit count at 8; the two bytes after the count are padding.
    StoredBytes s(1292);
    s.f32(0, f).i32(4, word).i16(8, p.count);
    for (int i = 0; i < 40; ++i) {
        // Within its 32 bytes a correction has the class at 0, four floats from 4, the tolerance
        // at 20, the plate at 24, the mode at 28 and the amount at 30. For the second correction
        // at is 44, so its amount lies at 74.
        const std::size_t at = 12 + 32 * static_cast<std::size_t>(i);
        const SCC_CORRECTION& c = p.corrections[i];
        s.i32(at, c.color2correct).f32(at + 4, c.color[0]).f32(at + 8, c.color[1]).f32(at + 12, c.color[2]);
        s.f32(at + 16, c.color[3]).i16(at + 20, c.tolerance).i32(at + 24, c.plate2change).i16(at + 30, c.amount);
    }
    return s;
}

// Adds the one field that sccStored leaves out, the single mode byte at offset 28 of each
// correction. The two must be used together: a default correction has mode 1, so even an empty
// record needs this step.
std::vector<u8> withModes(std::vector<u8> bytes, const SCC_PARAMS& p) {
    for (int i = 0; i < 40; ++i) bytes[12 + 32 * static_cast<std::size_t>(i) + 28] = p.corrections[i].mode;
    return bytes;
}

TEST_F(SelectiveColorFileTest, TheBodyIsStoredFieldByFieldAndReadBack) {
    SCC_EFFECT fresh;
    EXPECT_EQ(fresh.viewBodyLength() + 4, 1296);
    // All forty slots are stored whatever the count, so a new effect writes forty default
    // corrections behind a count of 0. Its float starts at 1 and its integer at 0.
    EXPECT_EQ(storedBody(&fresh), withModes(sccStored(SCC_PARAMS{}, 1.0f, 0).bytes(), SCC_PARAMS{})) << "a new effect";

    auto* effect = new SCC_EFFECT;
    Correction custom{9, 35, 3, 0, -64};
    custom.custom[0] = 0.25f;
    custom.custom[1] = 0.5f;
    custom.custom[2] = 1.0f;
    // Mode 4 is neither of the two modes used elsewhere here. It has to come back as it was
    // stored, without being clamped.
    SCC_PARAMS p = sccRecordOf({{0, 100, 2, 1, -100}, custom, {7, 12, 1, 4, 99}});
    p.corrections[1].color[3] = 0.75f;
    effect->setParams(&p);
    // Neither value is the default, so a float or integer that was not stored would show in the
    // golden bytes.
    effect->setFloat(0.5f);
    effect->setInteger(11);
    const std::vector<std::int32_t> ids = writeObjects("scc.q418", {effect});
    auto* loaded = readBack<SCC_EFFECT>(ids[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewClassId(), 238);
    SCC_PARAMS whole = p;
    // Built from the record that was set and not from the loaded object, so an error made alike in
    // writing and reading cannot cancel out.
    const std::vector<u8> golden = withModes(sccStored(whole, 0.5f, 11).bytes(), whole);
    EXPECT_EQ(storedBody(loaded), golden);
    // Hand-laid bytes: the second correction's amount -64 at body 78 + 4.
    EXPECT_EQ(std::vector<u8>(golden.begin() + 12 + 32 + 30, golden.begin() + 12 + 32 + 32), (std::vector<u8>{0xC0, 0xFF}));
    EXPECT_EQ(golden[8], 3) << "the count";
    SCC_EFFECT twin;
    twin.setParams(&p);
    twin.setFloat(0.5f);
    twin.setInteger(11);
    EXPECT_TRUE(loaded->isEquivalent(&twin));
    SCC_PARAMS back;
    loaded->viewParams(&back);
    // Checked on its own because isEquivalent ignores the fourth float and would not notice its
    // loss.
    EXPECT_EQ(back.corrections[1].color[3], 0.75f);
    EXPECT_EQ(back.corrections[2].mode, 4);
}

TEST_F(SelectiveColorFileTest, TheOpHandsTheRecordToItsEffectAndCopiesIt) {
    SCC_OP op;
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op.viewKind(), 83);
    EXPECT_EQ(op.viewClassId(), 243);
    EXPECT_TRUE(op.viewSharedFill());
    EXPECT_EQ(op.viewPerformForm(), EFFECT_PERFORM_FORM::NO_SHAPE);
    ASSERT_NE(op.viewSccEffect(), nullptr);
    EXPECT_EQ(op.viewSccEffect()->viewClassId(), 238);
    const SCC_PARAMS p = sccRecordOf({{5, 40, 0, 1, 25}, {6, 90, 3, 0, -5}});
    op.setParams(&p);
    // Any recognisable pointer other than the brush will do. viewParams must replace it, and
    // starting from a wrong value proves that it did.
    GEOM_INTERP* interp = reinterpret_cast<GEOM_INTERP*>(&op);
    SCC_PARAMS back;
    op.viewParams(&interp, &back);
    EXPECT_EQ(interp, op.viewBrush());
    EXPECT_TRUE(SCC_EFFECT::_sameParams(&back, &p));
    SCC_OP other;
    // Confirms that the two differ beforehand, so the equality after copyTo is the work of the
    // copy.
    EXPECT_FALSE(other.isEquivalent(&op));
    op.copyTo(&other);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(other.isEquivalent(&op));
    BRED_OP* copy = nullptr;
    Boolean made = FALSE;
    op.duplicate(nullptr, &copy, &made);
    ASSERT_NO_FAILURE();
    ASSERT_NE(copy, nullptr);
    // Takes ownership at once, so the duplicate is freed even if an assertion below leaves the
    // test early.
    std::unique_ptr<BRED_OP> own(copy);
    auto* scc_copy = dynamic_cast<SCC_OP*>(copy);
    ASSERT_NE(scc_copy, nullptr);
    EXPECT_NE(scc_copy->viewSccEffect(), op.viewSccEffect()) << "the copy owns its effect";
    EXPECT_TRUE(scc_copy->viewSccEffect()->isEquivalent(op.viewSccEffect()));
    // 243 is the operation's class id checked at the top of this test. The pair must be able to
    // make both the operation and its effect.
    const EFFECT_PAIR_MAKERS makers = viewEffectPairMakers(243);
    EXPECT_NE(makers.make_op, nullptr);
    EXPECT_NE(makers.make_effect, nullptr);
    EXPECT_NE(dynamic_cast<SCC_OP*>(viewCachedObject("SccOp")), nullptr);
}

}  // namespace
