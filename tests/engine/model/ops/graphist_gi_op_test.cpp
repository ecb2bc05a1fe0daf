// The brush-driven operation base: its stored body and links through an
// object file, the new-op defaults of both constructors, the opacity clamp,
// key-frame interpolation, equivalence, copying, the perform and replay
// roads, the transforms of an op holding a MASK, and who owns link 4.
#include "engine/model/ops/graphist_gi_op.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/geometry/masks/mask.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "support/brush_fakes.h"
#include "support/bred_drive.h"
#include "support/grey_mask_store.h"
#include "support/object_round_trip.h"
#include "support/recorded_copy.h"
#include "support/stored_bytes.h"

namespace {

// A concrete class id that no built class and no other test uses (the
// cylinder effect op's, 204 body bytes and five links like a real subclass).
constexpr Otype TEST_GI_OP_ID = 134;

// Counts performs in place of painting, and lets a test choose whether it is area-wide and whether
// acquiring fails. The rest of the behaviour under test comes from GRAPHIST_GI_OP.
class TestGiOp : public GRAPHIST_GI_OP {
public:
    static constexpr std::uint32_t LINK_SIZE = 24;
    explicit TestGiOp(Boolean replay_commit = FALSE)
        : GRAPHIST_GI_OP(replay_commit, ImplConstr::detached(TEST_GI_OP_ID, BODY_SIZE, LINK_SIZE)) {}
    // Having a second Boolean selects the other base constructor, which has different name and
    // flag defaults. TestGiOp(TRUE) and TestGiOp(TRUE, FALSE) are therefore not interchangeable.
    TestGiOp(Boolean replay_commit, Boolean shared_fill)
        : GRAPHIST_GI_OP(replay_commit, shared_fill, ImplConstr::detached(TEST_GI_OP_ID, BODY_SIZE, LINK_SIZE)) {}
    // The replay-commit flag is passed as FALSE, so this constructor does not carry over the value
    // that the stored op was built with.
    explicit TestGiOp(const ImplConstr& ic) : GRAPHIST_GI_OP(FALSE, ic) {
        // The base constructor reports a failed load through the status, not by an exception, so
        // the version check has to be skipped explicitly.
        if (statusFailed()) return;
        VERSION_CONTROL(TEST_GI_OP_ID, BODY_SIZE, LINK_SIZE);
    }
    // The copy step every subclass's duplicate makes.
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override {
        // The replay-commit flag has to go in through the constructor. The helper then completes
        // the copy and fills both out parameters.
        finishRecordedCopy<GRAPHIST_GI_OP>(this, new TestGiOp(viewReplayCommit()), mgr, out, is_new);
    }
    Boolean isAreaWide() override { return area_wide; }
    void _perform() override { ++performs; }
    void _acqData() override {
        // Reports through the status, as a real acquire step would, so the caller must notice the
        // failure after the call and undo what it had already taken.
        if (fail_acquire) reportError(-1, "acquire failed", "TestGiOp::_acqData");
    }
    Boolean area_wide = FALSE;
    bool fail_acquire = false;
    int performs = 0;
};

// The rectangle is on the heap. It belongs to the caller unless it is linked into an op that owns
// its links, so tests that lend it to the session free it themselves.
RECTANGLE* rectangle(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    return RECTANGLE::create(LONG_POINT(left, top), LONG_POINT(right, bottom));
}

// Makes TEST_GI_OP_ID loadable for the duration of one test, so that object files can rebuild a
// TestGiOp from its stored class id.
class GraphistGiOpTest : public ObjectRoundTripTest {
protected:
    void SetUp() override {
        ObjectRoundTripTest::SetUp();
        // The constructor registered before is kept, so that TearDown can put it back and later
        // tests find the class table unchanged.
        previous_ = PERS_CLASS_FACTORY::registerClass(
            TEST_GI_OP_ID,
            [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* { return new TestGiOp(ic); });
    }
    void TearDown() override {
        // Test locals are already destroyed when TearDown runs, so the fake services, textures and
        // pictures set on the session would be dangling pointers during the base teardown.
        if (session_) {
            session_->setBrushPaletteService(nullptr);
            session_->setTexturePickService(nullptr);
            session_->setCurrentTexture(nullptr);
            session_->setCurrentPicture(nullptr);
        }
        ObjectRoundTripTest::TearDown();
        // Put back last, so the test class stays registered while the base teardown runs.
        PERS_CLASS_FACTORY::registerClass(TEST_GI_OP_ID, previous_);
    }
    PERS_LOAD_CONSTRUCTOR previous_ = nullptr;
};

TEST_F(GraphistGiOpTest, TheBodyAndLinksRoundTripThroughAnObjectFile) {
    auto* op = new TestGiOp;
    // The op takes over the rectangle, brush and mask linked below, which is why they are heap
    // objects that this test does not delete.
    op->setLinksOwned(TRUE);
    // Four different values, so that a swapped or shifted mode byte shows up in the stored body.
    const std::uint8_t modes[4] = {0, 3, 7, 9};
    for (int i = 0; i < 4; ++i) op->setModeByte(i, modes[i]);
    // Written straight into the body; its expected place in the stored bytes is 44.
    op->viewBody()[GRAPHIST_GI_OP::INVERTED_OFFSET] = 1;
    op->setColor(0x11, 0x22, 0x33, 0x44);
    op->setFlagsWord(0x01020304);
    op->setMediumName("Chalk");
    op->setPresetName("Soft Round");
    op->setBrushParameter(-7);
    op->setSCPixelType(5);
    op->setOpacity(0.25f);
    op->setBuildUp(TRUE);
    auto* brush = new BRUSH;
    brush->setFade(37);
    // Empties both slots before the links are placed directly by slot number.
    op->setShapeAndBrush(nullptr, nullptr);
    op->setLinkAt(GRAPHIST_GI_OP::SHAPE_LINK, rectangle(1, 2, 30, 40));
    op->setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, brush);
    op->setAttenuator(MASK::create("test"));
    const std::vector<std::int32_t> ids = writeObjects("gi.q418", {op});

    // Body offsets 4.. are stored: the stored byte i is body byte i + 4.
    StoredBytes expected(200);
    std::vector<std::uint8_t> golden = expected.i32(36, 1)  // links-owned flag (byte 40)
                                           .i32(52, 0x01020304)
                                           .i32(184, -7)
                                           .i32(188, 5)
                                           .f32(192, 0.25f)
                                           .bytes();
    golden[36] = 1;
    std::memcpy(golden.data() + 40, modes, 4);
    golden[44] = 1;
    // Copied as single bytes, so the expected order r, g, b, a does not depend on how integers are
    // stored.
    const std::uint8_t colour[4] = {0x11, 0x22, 0x33, 0x44};
    std::memcpy(golden.data() + 48, colour, 4);
    // The two names start at stored bytes 56 and 120 and the next field is at 184, so each has 64
    // bytes. The unused tail of both must be zero for the comparison to hold.
    std::memcpy(golden.data() + 56, "Chalk", 5);
    std::memcpy(golden.data() + 120, "Soft Round", 10);
    golden[196] = 1;

    PERS_OBJECT_FILE* file = reopen();
    PERS_OBJECT* object = nullptr;
    file->viewObject(ids[0], &object);
    ASSERT_NO_FAILURE();
    auto* loaded = dynamic_cast<TestGiOp*>(object);
    ASSERT_NE(loaded, nullptr);
    // The comparison is made on the object built from the file, so an error in either writing or
    // loading makes it fail.
    EXPECT_EQ(storedBody(loaded), golden);
    std::int32_t link = -1;
    // Slots 2 to 4 hold the stroke shape, the brush and the attenuator between them. Slot 5 was
    // not set and has to read as 0.
    for (int slot = 2; slot <= 4; ++slot) {
        file->viewLink(ids[0], slot, &link);
        EXPECT_GT(link, 0) << "link " << slot;
    }
    file->viewLink(ids[0], 5, &link);
    EXPECT_EQ(link, 0);
    ASSERT_NE(loaded->viewStrokeShape(), nullptr);
    EXPECT_EQ(loaded->viewStrokeShape()->viewClassId(), RECTANGLE::CLASS_ID);
    auto* loaded_brush = dynamic_cast<BRUSH*>(loaded->viewBrush());
    ASSERT_NE(loaded_brush, nullptr);
    EXPECT_EQ(loaded_brush->interpKind, GEOM_INTERP_KIND_BRUSH);
    EXPECT_EQ(loaded_brush->viewFade(), 37);
    EXPECT_EQ(storedBody(loaded_brush)[44], 37) << "the fade rate at body offset 48";
    ASSERT_NE(loaded->viewAttenuator(), nullptr);
    EXPECT_EQ(loaded->viewAttenuator()->viewKind(), ATTENUATOR::KIND_MASK);
    EXPECT_TRUE(loaded->viewAttenuatorFlag()) << "a loaded non-texture attenuator";
    EXPECT_FALSE(loaded->viewTextureFlag());
    EXPECT_STREQ(loaded->viewPresetName(), "Soft Round");
}

TEST_F(GraphistGiOpTest, NewOpsOfBothConstructorsStartFromTheirDefaults) {
    struct CASE {
        const char* what;
        std::unique_ptr<TestGiOp> op;
        const char* medium;
        const char* preset;
        std::int32_t flags;
        Boolean shared_fill;
    };
    // The first row's names differ in case, "Default" for the medium and "default" for the preset.
    // The equivalence test relies on that exact spelling.
    CASE cases[] = {
        {"one Boolean", std::make_unique<TestGiOp>(TRUE), "Default", "default", 2, FALSE},
        {"two Booleans", std::make_unique<TestGiOp>(TRUE, TRUE), "", "", 0, TRUE},
    };
    for (CASE& c : cases) {
        TestGiOp& op = *c.op;
        // Mode byte 0 starts at 1 and the other three at 0.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(op.viewModeByte(i), i == 0 ? 1 : 0) << c.what << " mode " << i;
        float opacity = 0;
        op.viewOpacity(&opacity);
        EXPECT_EQ(opacity, 1.0f) << c.what;
        EXPECT_EQ(op.viewFlagsWord(), c.flags) << c.what;
        EXPECT_STREQ(op.viewMediumName(), c.medium) << c.what;
        EXPECT_STREQ(op.viewPresetName(), c.preset) << c.what;
        EXPECT_EQ(op.viewBrushParameter(), 0);
        EXPECT_EQ(op.SCPixelType(), 0);
        EXPECT_FALSE(op.viewBuildUp());
        EXPECT_EQ(op.viewSharedFill(), c.shared_fill) << c.what;
        EXPECT_TRUE(op.viewReplayCommit());
        EXPECT_EQ(op.viewStrokeShape(), nullptr);
        EXPECT_EQ(op.viewBrush(), nullptr);
        EXPECT_EQ(op.viewAttenuator(), nullptr);
        std::int16_t a = 0, b = 0, d = 0;
        op.viewDefaultBrush(&a, &b, &d);
        // Packs three small values into one number: 4, 0 and 2 give 4 * 100 + 0 * 10 + 2 = 402.
        EXPECT_EQ(a * 100 + b * 10 + d, 402);
        op.viewUserBrush(&a, &b, &d);
        EXPECT_EQ(a * 100 + b * 10 + d, 402);
        std::int32_t spacing = 0;
        op.viewUserSpacing(&spacing);
        EXPECT_EQ(spacing, 25);
        EXPECT_TRUE(op.isBrushDriven() && op.modifiesPicture() && op.isRecordable() && op.hasToolSettings());
    }
    // The channels start at 1 and are unsigned, so a sum of 0 is possible only if all four were
    // overwritten with 0.
    std::uint8_t r = 1, g = 1, b = 1, a = 1;
    cases[0].op->viewColor(&r, &g, &b, &a);
    EXPECT_EQ(r + g + b + a, 0);
}

TEST_F(GraphistGiOpTest, TheMediumTransferByteIsKeptAndHandedToTheSession) {
    TestGiOp op(FALSE);
    // The 0 after the 3 shows that a reset reaches the session too, and -1 shows that the byte is
    // passed on without being clamped.
    for (char transfer : {char{3}, char{0}, char{-1}}) {
        op.setMediumTransfer(transfer);
        EXPECT_EQ(op.viewMediumTransfer(), transfer);
        EXPECT_EQ(session_->viewMediumTransfer(), transfer);
    }
}

TEST_F(GraphistGiOpTest, OpacityIsClampedToZeroAndOne) {
    // NaN fails every ordered comparison, so a clamp that merely tests for "below 0" and "above 1"
    // would let it through. It has to end at 0.
    const struct {
        float given;
        float stored;
    } cases[] = {{-0.5f, 0.0f}, {0.0f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f},
                 {0.5f, 0.5f},  {1.0f, 1.0f}, {7.0f, 1.0f}};
    TestGiOp op;
    for (const auto& c : cases) {
        op.setOpacity(c.given);
        // Starts outside the valid range, so a getter that wrote nothing could not match any row.
        float stored = -1;
        op.viewOpacity(&stored);
        EXPECT_EQ(stored, c.stored) << c.given;
    }
}

TEST_F(GraphistGiOpTest, ColourInterpolatesOnlyTowardALaterVersion) {
    // The first key frame holds the op in black at opacity 1; the later one
    // is a copy of it whose op was written again in white at opacity 0.5.
    auto* first_op = new TestGiOp;
    first_op->setLinksOwned(TRUE);
    first_op->setColor(0, 0, 0, 0);
    const std::int32_t id = writeObjects("later.q418", {first_op})[0];
    VL_PATH later_path = pathOf("later.q418");
    VL_PATH first_path = pathOf("first.q418");
    // Copied before the later version is written. Both files then hold the op under the same id,
    // and first.q418 keeps the black, fully opaque version.
    std::filesystem::copy_file(later_path.viewString(), first_path.viewString());
    writeLaterKeyFrame(later_path, id, [](PERS_OBJECT* object) {
        auto* later = dynamic_cast<TestGiOp*>(object);
        // Inside a lambda this assertion leaves only the lambda, so the test checks for failure
        // again after the call.
        ASSERT_NE(later, nullptr);
        later->setColor(255, 255, 255, 255);
        later->setOpacity(0.5f);
    });
    ASSERT_NO_FAILURE();
    PERS_OBJECT_FILE from(&first_path);
    PERS_OBJECT_FILE to(&later_path);
    from.open(FALSE);
    to.open(FALSE);
    ASSERT_NO_FAILURE();
    // One id serves both files, because the second began as a copy of the first.
    const std::int32_t id_a = id;
    PERS_OBJECT* object = nullptr;
    from.viewObject(id_a, &object);
    auto* op = dynamic_cast<TestGiOp*>(object);
    ASSERT_NE(op, nullptr);

    // The files are passed in reverse, so the op must keep its colour and report that nothing was
    // interpolated.
    EXPECT_FALSE(op->interpolateObjects(&to, &from, 0.5f)) << "the version in `to` is not later";
    std::uint8_t c[4];
    op->viewColor(&c[0], &c[1], &c[2], &c[3]);
    EXPECT_EQ(c[0], 0);

    EXPECT_TRUE(op->interpolateObjects(&from, &to, 0.5f));
    ASSERT_NO_FAILURE();
    op->viewColor(&c[0], &c[1], &c[2], &c[3]);
    // Halfway from 0 to 255 is 127.5, and the stored byte is 128, so the result is rounded and not
    // cut off.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c[i], 128) << i;

    float opacity = 0;
    op->viewOpacity(&opacity);
    // Starting from 1, the opacity moves half of the way to 0.5: 1 + (0.5 - 1) * 0.5 = 0.75.
    EXPECT_EQ(opacity, 0.75f);

    // The record starts with item 7 and bit 1 already set. A negative answer must leave both
    // alone, and a positive one adds its bit to those present instead of replacing them.
    CHANGE_RECORD record{7, 1};
    EXPECT_FALSE(op->isNewerIn(record, &to, &from));
    EXPECT_EQ(record.change_bits, 1u);
    EXPECT_TRUE(op->isNewerIn(record, &from, &to)) << "a later version with another opacity";
    EXPECT_EQ(record.change_bits, 1u | CHANGE_BIT_OPACITY);
    EXPECT_EQ(record.item, 7);
    // A key frame without the op: no version to compare, and no failure left
    // behind (the op's own test and the base's).
    VL_PATH empty_path = pathOf("empty.pof");
    writeEmptyObjectFile(empty_path);
    PERS_OBJECT_FILE empty(&empty_path);
    empty.open(FALSE);
    EXPECT_FALSE(op->interpolateObjects(&empty, &to, 0.5f));
    EXPECT_NO_FAILURE();
    // Here the op is missing from the second file, whereas the interpolation above lacked it in
    // the first.
    EXPECT_FALSE(op->isNewerIn(record, &from, &empty));
    EXPECT_NO_FAILURE();
    // The qualified call bypasses the override, so the base's own version test meets a file
    // without the op.
    EXPECT_FALSE(op->BRED_OP::isNewerIn(record, &empty, &to));
    EXPECT_NO_FAILURE();
    empty.close(FALSE);
    from.close(FALSE);
    to.close(FALSE);
    EXPECT_NO_FAILURE();
}

TEST_F(GraphistGiOpTest, EquivalenceComparesTheSecondNameExactly) {
    // Two new ops must be equal, so each inequality below can be traced to the one thing changed
    // before it.
    TestGiOp a;
    TestGiOp b;
    EXPECT_TRUE(a.isEquivalent(&b));
    EXPECT_FALSE(a.isEquivalent(nullptr));
    b.setPresetName("Default");
    EXPECT_FALSE(a.isEquivalent(&b)) << "\"default\" and \"Default\"";
    // Makes the names equal again, leaving the brush as the sole difference in the next
    // comparison.
    b.setPresetName("default");
    BRUSH brush;
    a.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, &brush);
    EXPECT_FALSE(a.isEquivalent(&b)) << "a brush is not equivalent to none";
    // The brush is a local declared after both ops, so it is destroyed before them. The link is
    // removed so that the op does not outlive its target.
    a.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, nullptr);
}

TEST_F(GraphistGiOpTest, CopyingIntoAnOpWithABrushKeepsItsBrushAndCopiesTheParameters) {
    TestGiOp source;
    BRUSH mine;
    // Width and height differ so that an exchange of the two would be noticed.
    mine.setSize(9.0f, 4.0f);
    mine.setScatter(12);
    source.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, &mine);
    source.setOpacity(0.75f);
    source.setMediumName("Pen");
    TestGiOp other;
    BRUSH theirs;
    other.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, &theirs);
    source._copyTo(&other);
    ASSERT_NO_FAILURE();
    // The copy writes the source's parameters into the brush already linked and leaves the link
    // itself alone; neither op may end up pointing at the other's brush.
    EXPECT_EQ(other.viewBrush(), &theirs);
    float w = 0, h = 0;
    theirs.viewSize(w, h);
    EXPECT_EQ(w, 9.0f);
    EXPECT_EQ(h, 4.0f);
    EXPECT_EQ(theirs.viewScatter(), 12);
    // The ops hold different brush objects, so this passes because brushes are compared by their
    // parameters and not by address.
    EXPECT_TRUE(source.isEquivalent(&other));
    float opacity = 0;
    other.viewOpacity(&opacity);
    EXPECT_EQ(opacity, 0.75f);
    EXPECT_STREQ(other.viewMediumName(), "Pen");
    // Both brushes are locals destroyed before the op that links them, so the links are cleared
    // first.
    source.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, nullptr);
    other.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, nullptr);
}

TEST_F(GraphistGiOpTest, SetBrushServesRecordedCopiesFromThePalette) {
    BRUSH palette_brush;
    palette_brush.setSize(7.0f, 3.0f);
    // A fade of 50 matches none of the values expected below, so a fade taken from the palette
    // brush would be recognisable.
    palette_brush.setFade(50);
    FakeBrushPalette palette;
    palette.brush = &palette_brush;
    session_->setBrushPaletteService(&palette);

    TestGiOp live;
    // This op does not own its links, and that is what separates it from the recorded copies
    // below. The call must not give it a brush.
    live.setBrush(1, 2, 3);
    EXPECT_EQ(live.viewBrush(), nullptr) << "a live op is left alone";

    // A recorded copy with a brush keeps the brush and its own fade rate.
    auto* own = new BRUSH;
    // On the heap, because the op that receives it owns its links.
    own->setFade(9);
    TestGiOp recorded;
    recorded.setLinksOwned(TRUE);
    recorded.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, own);
    recorded.setBrush(1, 2, 3);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(recorded.viewBrush(), own);
    float w = 0, h = 0;
    own->viewSize(w, h);
    // The size comes from the palette brush even though the brush object and its fade of 9 stay
    // the op's own.
    EXPECT_EQ(w, 7.0f);
    EXPECT_EQ(own->viewFade(), 9);

    // Without a brush it gets a copy of the palette's, faded by the size row.
    TestGiOp bare;
    bare.setLinksOwned(TRUE);
    bare.setBrush(1, 2, 3);
    ASSERT_NO_FAILURE();
    auto* made = dynamic_cast<BRUSH*>(bare.viewBrush());
    ASSERT_NE(made, nullptr);
    // The op owns its links, so it must not be handed the palette's brush itself: that one is a
    // local of this test.
    EXPECT_NE(made, &palette_brush);
    EXPECT_EQ(made->viewFade(), 3);

    // A palette service without a brush is not an error: the op stays without one and no failure
    // is reported.
    palette.brush = nullptr;
    TestGiOp none;
    none.setLinksOwned(TRUE);
    none.setBrush(1, 2, 3);
    EXPECT_EQ(none.viewBrush(), nullptr);
    EXPECT_NO_FAILURE();
}

TEST_F(GraphistGiOpTest, TheRenderedBoxOfAnOpWithoutAStrokeIsEmpty) {
    TestGiOp op;
    // The box and the outputs start with values that are not expected back, so arguments left
    // unwritten would be detected.
    BBOX box(1, 2, 3, 4);
    std::int16_t border = 9;
    std::int32_t a = 9, b = 9;
    op.viewRenderedBBox(box, &border, &a, &b);
    // The right and bottom edges lie one below the left and top. With inclusive corners, 0 to -1
    // spans -1 - 0 + 1 = 0 columns.
    EXPECT_EQ(box, BBOX(0, 0, -1, -1));
    EXPECT_EQ(border + a + b, 0);
    std::int32_t stroke_border = 9;
    op.viewStrokeBBox(box, &stroke_border, &a, &b);
    EXPECT_EQ(box, BBOX());
    EXPECT_EQ(stroke_border, 0) << "the stroke border stays 0";
    EXPECT_NO_FAILURE();
}

TEST_F(GraphistGiOpTest, AnAreaWideOpOverAGroupOrInFastModePaintsNothingAndReportsToTheEnd) {
    PICTURE picture(40, 30);
    ASSERT_NO_FAILURE();
    BRED bred(&picture);
    // An area-wide op is skipped in modes 3 and 4, and in mode 2 when the fast factor is 2. An op
    // that is not area-wide performs in both of those situations.
    struct CASE {
        Boolean area_wide;
        std::int16_t mode;
        std::int32_t fast;
        int performs;
    } cases[] = {{TRUE, 3, 0, 0}, {TRUE, 4, 0, 0}, {TRUE, 2, 2, 0}, {TRUE, 2, 0, 1}, {FALSE, 4, 0, 1}, {FALSE, 0, 2, 1}};
    for (const CASE& c : cases) {
        std::vector<double> fractions;
        // The callback captures a vector local to this pass. It is replaced at the start of the
        // next pass and removed after the loop, before any further perform could write to a dead
        // vector.
        session_->setProgressDisplay([&](double f) {
            fractions.push_back(f);
            return true;
        });
        // One picture serves the whole table, so both settings are written in each pass, including
        // the rows that need 0.
        picture.viewSelection()->setMode(c.mode);
        picture.setFastModeFactor(c.fast);
        TestGiOp op;
        op.area_wide = c.area_wide;
        op.performOn(&bred);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(op.performs, c.performs) << c.area_wide << " " << c.mode << " " << c.fast;
        ASSERT_FALSE(fractions.empty());
        // The progress must reach 1 even in the rows where nothing is painted.
        EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
        EXPECT_EQ(op.viewPicture(), nullptr);
        // A skipped perform must still close the progress level it opened and let go of the
        // picture.
        EXPECT_EQ(session_->viewProgressDepth(), 0);
    }
    // The following performs use the same picture, so the last row's fast factor of 2 is taken
    // back first.
    picture.viewSelection()->setMode(0);
    picture.setFastModeFactor(0);
    session_->setProgressDisplay(nullptr);

    // The whole-selection perform paints with the session's fill
    // interpreter, or the process-wide one for a shared-fill op.
    TestGiOp own_fill;
    // No brush was linked beforehand, so the brush found afterwards is the fill interpreter that
    // the perform put there.
    own_fill.performOn(&bred);
    GEOM_INTERP* session_fill = nullptr;
    session_->viewFillInterp(&session_fill);
    EXPECT_EQ(own_fill.viewBrush(), session_fill);
    TestGiOp shared(TRUE, TRUE);
    shared.performOn(&bred);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(shared.viewBrush(), GRAPHIST_GI_OP::viewDefaultFillInterp());
    // Without this check the two comparisons above could both pass on one and the same object.
    EXPECT_NE(session_fill, GRAPHIST_GI_OP::viewDefaultFillInterp());
    EXPECT_EQ(session_fill->interpKind, GEOM_INTERP_KIND_FILL);
}

TEST_F(GraphistGiOpTest, ReplaySoftCommitsTheActiveStoreForModes0And3) {
    PICTURE picture(10, 10);
    struct CASE {
        Boolean replay_commit;
        std::uint8_t m0, m1;
        int commits;
    } cases[] = {{FALSE, 0, 3, 1}, {FALSE, 1, 0, 0}, {FALSE, 0, 2, 0}, {TRUE, 1, 0, 1}};
    for (const CASE& c : cases) {
        TestGiOp op(c.replay_commit);
        op.setModeByte(0, c.m0);
        op.setModeByte(1, c.m1);
        // The counter belongs to the picture and keeps growing over the rows, so each row looks at
        // the difference.
        const std::int32_t before = picture.active_store_commits;
        op.replayOn(&picture);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(picture.active_store_commits - before, c.commits) << int(c.m0) << int(c.m1);
        EXPECT_EQ(op.performs, 1);
        EXPECT_EQ(op.viewPicture(), nullptr);
    }
}

TEST_F(GraphistGiOpTest, ShearAndFlipOfAnOpHoldingAMaskEndInTheAttenuatorsFailure) {
    TestGiOp op;
    op.setAttenuator(MASK::create("test"));
    op.shear(0.5f, 0.0f, LONG_POINT(1, 1));
    EXPECT_EQ(statusCode(), -3);
    // The signature in the location names ATTENUATOR, which shows that the failure comes from the
    // attenuator's step and not from the op's own shear.
    EXPECT_STREQ(statusLocation(), "ATTENUATOR::shear(float ,float,const LONG_POINT, OP_RASTER_MGR )");
    // Cleared so that the checks after flip see a new failure and not the one left by shear.
    clearError();
    op.flip(1.0f, LONG_POINT(1, 1));
    EXPECT_EQ(statusCode(), -3);
    EXPECT_STREQ(statusLocation(), "ATTENUATOR::flip(float , const LONG_POINT, OP_RASTER_MGR )");
    clearError();
    // This op does not own its links, so the mask is freed by an explicit release.
    op.releaseMaskAttenuator();
    EXPECT_EQ(op.viewAttenuator(), nullptr);
}

TEST_F(GraphistGiOpTest, ABorrowedTextureIsNeverDeletedAndAnOwnedMaskWaitsForRelease) {
    PICTURE picture(20, 20);
    BRED bred(&picture);
    TestTexture texture;  // the session's: deleting it would be a fault
    session_->setCurrentTexture(&texture);
    // Plays the part of the texture page: switching `on` decides whether a perform takes the
    // session's texture.
    FakeTexturePick page;
    session_->setTexturePickService(&page);

    TestGiOp op;
    page.on = TRUE;
    op.performOn(&bred);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op.viewAttenuator(), &texture);
    EXPECT_FALSE(op.isAttenuatorOwned());
    // The perform brackets its work with one begin and one end on the texture, and the texture
    // remains linked afterwards.
    EXPECT_EQ(texture.begins, 1);
    EXPECT_EQ(texture.ends, 1);
    op.setAttenuator(nullptr);  // replaces the borrowed texture without deleting it
    EXPECT_EQ(op.viewAttenuator(), nullptr);

    page.on = FALSE;
    op.performOn(&bred);  // nothing to take
    page.on = TRUE;
    op.performOn(&bred);
    page.on = FALSE;
    op.performOn(&bred);  // the texture switched off: the borrowed one is let go
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op.viewAttenuator(), nullptr);
    // The end count goes 1, 1, 2, 3: the perform without an attenuator adds none, and the last one
    // still ends the texture it was holding before dropping it.
    EXPECT_EQ(texture.ends, 3);

    // The page is off from here on, so the perform has no session texture to put in place of the
    // mask.
    MASK* mask = MASK::create("test");
    op.setAttenuator(mask);
    op.performOn(&bred);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op.viewAttenuator(), mask) << "kept for releaseMaskAttenuator";
    op.releaseMaskAttenuator();  // deletes it (a leak or a double delete shows under ASan)
    EXPECT_EQ(op.viewAttenuator(), nullptr);
}

TEST_F(GraphistGiOpTest, AFailedAcquireFreesTheFastModeBrushCopy) {
    PICTURE picture(20, 20);
    // A non-zero factor makes acquiring build a reduced copy of the palette brush. That copy
    // belongs to the op and has to be freed when a later step fails.
    picture.setFastModeFactor(2);
    session_->setCurrentPicture(&picture);
    ELLIPSE_BRUSH palette_brush;
    palette_brush.setTipSize(6.0f, 6.0f);
    palette_brush.setFade(5);
    FakeBrushPalette palette;
    palette.brush = &palette_brush;
    session_->setBrushPaletteService(&palette);
    RECTANGLE* stroke = rectangle(0, 0, 5, 5);
    session_->setCurrentStrokeShape(stroke);

    TestGiOp op;
    // Fails in the subclass step, so the brush and stroke links have to be checked as undone and
    // not merely as unset.
    op.fail_acquire = true;
    op.acquireData();
    EXPECT_EQ(statusCode(), -1);
    // The same op is used again below, and the old failure must not be mistaken for a result of
    // the second attempt.
    clearError();
    EXPECT_EQ(op.viewBrush(), nullptr);
    EXPECT_EQ(op.viewStrokeShape(), nullptr);
    EXPECT_FALSE(op.viewInvertedFlag());

    // Retrying on the same op shows that the failed attempt left nothing behind that blocks a
    // normal acquire.
    op.fail_acquire = false;
    op.acquireData();
    ASSERT_NO_FAILURE();
    ASSERT_NE(op.viewBrush(), nullptr);
    EXPECT_NE(op.viewBrush(), &palette_brush) << "a reduced copy in fast mode";
    auto* reduced = dynamic_cast<BRUSH*>(op.viewBrush());
    ASSERT_NE(reduced, nullptr);
    // The reduction equals the picture's fast mode factor of 2.
    EXPECT_EQ(reduced->viewReduceFactor(), 2);
    float opacity = 0;
    op.viewOpacity(&opacity);
    // A new op starts at opacity 1, so 0.5 can only have been set by the acquire.
    EXPECT_EQ(opacity, 0.5f) << "the palette's opacity";
    op.releaseData();
    EXPECT_EQ(op.viewBrush(), nullptr);

    // The session holds plain pointers to the picture and the stroke, so they are withdrawn before
    // the stroke is deleted and the picture goes out of scope.
    session_->setCurrentPicture(nullptr);
    session_->setCurrentStrokeShape(nullptr);
    delete stroke;
}

// Acquiring gives the tip the tool settings' spacing as its overlap and the
// fade getter's value, which keeps the Fade page's range.
TEST_F(GraphistGiOpTest, AcquiringPassesTheToolSpacingAndFadeToTheTip) {
    PICTURE picture(20, 20);
    session_->setCurrentPicture(&picture);
    ELLIPSE_BRUSH palette_brush;
    palette_brush.setTipSize(6.0f, 6.0f);
    FakeBrushPalette palette;
    palette.brush = &palette_brush;
    session_->setBrushPaletteService(&palette);
    RECTANGLE* stroke = rectangle(0, 0, 5, 5);
    session_->setCurrentStrokeShape(stroke);
    // The middle values pass unchanged, and the last two are limited to 0 through 100: 250 gives
    // 100 and -5 gives 0.
    const struct {
        std::int32_t stored, fade;
    } rows[] = {{0, 0}, {37, 37}, {100, 100}, {250, 100}, {-5, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stored);
        session_->setFadeRate(row.stored);
        session_->setToolSpacingPercent(30);
        // Starts at -1, outside the range, so the rows expecting 0 also prove that the getter
        // wrote a value.
        int fade = -1;
        session_->viewToolFade(&fade);
        EXPECT_EQ(fade, row.fade);
        // A new op per row, so no brush or fade is carried over from the row before.
        TestGiOp op;
        op.acquireData();
        ASSERT_NO_FAILURE();
        auto* tip = dynamic_cast<BRUSH*>(op.viewBrush());
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(tip->viewFade(), row.fade);
        // The overlap is what the spacing leaves of 100: 100 - 30 = 70.
        EXPECT_EQ(tip->viewOverlap(), 70);
        op.releaseData();
    }
    // The fade rate is session state, so the last row's value is taken back before the test ends.
    session_->setFadeRate(0);
    session_->setCurrentPicture(nullptr);
    session_->setCurrentStrokeShape(nullptr);
    delete stroke;
}

TEST_F(GraphistGiOpTest, AStrokeDrawnInAWindowIsPaintedAndRecordedWithCopiesOfThePalettesObjects) {
    PICTURE picture(60, 60);
    session_->setCurrentPicture(&picture);
    BRUSH palette_brush;
    palette_brush.setSize(5.0f, 5.0f);
    FakeBrushPalette palette;
    palette.brush = &palette_brush;
    session_->setBrushPaletteService(&palette);
    std::unique_ptr<RECTANGLE> stroke(rectangle(0, 0, 1, 1));
    session_->setCurrentStrokeShape(stroke.get());
    TestGiOp op;
    // The op has to be the current tool, and the BRED below the current one, before events are
    // driven, since the stroke reaches the op through the session and its window.
    session_->setCurrentTool(&op);
    BRED bred(&picture);
    session_->setCurrentBred(&bred);

    // Presses at (10, 10), drags to (20, 15) and releases at (30, 20), which ends the stroke and
    // sets off both the painting and the recording.
    ASSERT_TRUE(drive(bred, "D10,10 G20,15 U30,20"));
    EXPECT_GE(op.performs, 1) << "painted when the stroke ended";
    // After painting, the live op gives up what it borrowed. The recorded copy has to stand on its
    // own, which the checks below confirm.
    EXPECT_EQ(op.viewBrush(), nullptr) << "the palette's brush is let go";
    EXPECT_EQ(op.viewStrokeShape(), nullptr);
    EXPECT_EQ(op.viewShape(), nullptr);
    const std::vector<GRAPHIC*> graphics = graphicsOf(picture);
    // One stroke yields exactly one graphic holding exactly one op. Asserting the sizes also
    // protects the element accesses that follow.
    ASSERT_EQ(graphics.size(), 1u);
    const std::vector<BRED_OP*> ops = opsOf(graphics[0]->viewOpList());
    ASSERT_EQ(ops.size(), 1u);
    auto* copy = dynamic_cast<TestGiOp*>(ops[0]);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->viewLinksOwned());
    ASSERT_NE(copy->viewStrokeShape(), nullptr);
    EXPECT_NE(copy->viewStrokeShape(), stroke.get()) << "the recorded copy owns a copy of the stroke";
    ASSERT_NE(copy->viewBrush(), nullptr);
    EXPECT_NE(copy->viewBrush(), &palette_brush);
    // A different object with the same parameters: the recording copied the palette's brush and
    // did not link it.
    EXPECT_TRUE(copy->viewBrush()->isEquivalent(&palette_brush));
    float opacity = 0;
    copy->viewOpacity(&opacity);
    EXPECT_EQ(opacity, 0.5f) << "the palette's opacity at acquire";

    // The op, the BRED and the stroke are locals, so the session must drop its pointers to them
    // before they are destroyed.
    session_->setCurrentTool(nullptr);
    session_->setCurrentBred(nullptr);
    session_->setCurrentStrokeShape(nullptr);
}

TEST_F(GraphistGiOpTest, AcquiringWithoutAPaletteBrushShowsTheBrushMessage) {
    TestGiOp op;
    // No palette service is set in this test, so there is no brush to acquire.
    op.acquireData();
    // The user has already been told by the message, so the failure travels on with the silent
    // status instead of an error code of its own.
    EXPECT_EQ(statusCode(), STATUS_SILENT);
    EXPECT_STREQ(statusLocation(), "GRAPHIST_GI_OP::acquireData( )");
    clearError();
    // Must stop the test when nothing was shown, because back() on an empty vector is undefined.
    ASSERT_FALSE(messages_.empty());
    EXPECT_EQ(messages_.back(), "Brush\nInvalid Brush.\nPlease select a brush from brush palette.\nOK\t");
}

TEST_F(GraphistGiOpTest, TheMaskOffsetIsMeasuredFromTheLensHoldingTheOp) {
    // The store is made first, so it outlives the mask built over it. Its pixels all have the
    // value 200; this test looks only at positions.
    OwnedGreyStore store = makeGreyStore(session_.get(), 4, 4, [](std::int32_t, std::int32_t) { return 200; });
    MASK* mask = MASK::create("test");
    mask->create(store.get(), BBOX(0, 0, 3, 3), LONG_POINT(10, 20), nullptr);  // outline top-left (10, 20)
    ASSERT_NO_FAILURE();
    TestGiOp op;
    op.setAttenuator(mask);
    // Without a parent lens there is no origin to measure from, so the mask keeps its position of
    // (0, 0).
    op.moveMaskBy(0, 0);
    EXPECT_EQ(mask->viewPosition().x, 0) << "an op in no lens changes nothing";
    EXPECT_EQ(mask->viewPosition().y, 0);

    std::unique_ptr<RECTANGLE> shape(rectangle(2, 5, 12, 15));
    std::unique_ptr<REGION> region(REGION::create(shape.get(), "test"));
    // The region is held by its own pointer, declared before the lens, so it is still there when
    // the lens is destroyed.
    LENS lens(region.get(), ImplConstr::detached(LENS::CLASS_ID, LENS::BODY_SIZE, LENS::LINK_SIZE));
    op.setParent(&lens);
    // A move by (0, 0) still sets the mask's position, because the offset is worked out from the
    // lens at that moment.
    op.moveMaskBy(0, 0);
    ASSERT_NO_FAILURE();
    // Mask outline corner minus lens corner: 10 - 2 = 8 across and 20 - 5 = 15 down.
    EXPECT_EQ(mask->viewPosition().x, 8);
    EXPECT_EQ(mask->viewPosition().y, 15);
    // The lens was declared after the op and is destroyed first, so the op must let go of its
    // parent here.
    op.setParent(nullptr);
    op.releaseMaskAttenuator();
}

}  // namespace
