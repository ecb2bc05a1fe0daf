// The clip operation: its stored body through an object file, the refusals
// of the lens conversion (messages 4039, 4040, 4041), the conversion of a
// lens into a clip that keeps the lens's look, a lens without ops, the
// replay of a recorded clip whatever the selection, the ops-removed flag
// that duplicate moves on, and a removal refused by the lens editor, which
// the undo of the picture's file takes back.
#include "engine/model/ops/clip_op.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/objects/pers_object.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "support/bred_drive.h"
#include "support/fake_user_prompt.h"
#include "support/golden_image.h"
#include "support/lens_editor_fakes.h"
#include "support/memory_pix_store.h"
#include "support/object_round_trip.h"
#include "support/random_bytes.h"
#include "support/stored_bytes.h"
#include "support/undo_walk.h"

namespace {

std::vector<std::uint8_t> opaqueRandom(std::size_t pixels, unsigned seed) {
    std::vector<std::uint8_t> bytes = randomBytes(pixels * 4, seed);
    for (std::size_t i = 0; i < bytes.size(); i += 4) bytes[i] = 255;
    return bytes;
}

// ----- The stored form and the hooks a clip op refuses

class ClipOpFileTest : public ObjectRoundTripTest {};

// A recorded clip is stored under class id 5 with RASTER_OP's 260-byte body
// and loads back as a clip op with the same body bytes.
TEST_F(ClipOpFileTest, AClipRoundTripsThroughANewObjectFileUnderClassFive) {
    auto* op = new CLIP_OP;
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op->viewClassId(), 5);
    EXPECT_EQ(op->viewKind(), 5);
    op->setLinksOwned(TRUE);
    op->setLimitBBox(BBOX(-2, 5, 70, 33));
    LONG_POINT anchor(9, -4);
    anchor.flag = 2;
    op->setAnchorPoint(anchor);
    op->setSourcePoint(LONG_POINT(31, 47));
    op->setBrushSize(3.5f, 8.0f);
    op->setCompressionQuality(40);
    op->setOpacity(0.75f);
    op->setModeByte(1, 1);
    RGB_COLOR colour;
    colour.setRGB(0.5f, 0.25f, 1.0f);
    op->setColor(&colour);
    op->setLinkAt(RASTER_OP::CLIP_SHAPE_LINK, RECTANGLE::create(LONG_POINT(1, 2), LONG_POINT(30, 40)));
    ASSERT_NO_FAILURE();
    const std::vector<std::uint8_t> written = storedBody(op);
    ASSERT_EQ(written.size(), 256u);
    const std::vector<std::int32_t> ids = writeObjects("clip_op.q418", {op});

    auto* loaded = readBack<CLIP_OP>(ids[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(storedBody(loaded), written);
    // Body offset b is stored at b - 4.
    const std::vector<std::uint8_t> fields =
        StoredBytes(256).i32(200, -2).i32(204, 5).i32(208, 70).i32(212, 33).i16(216, 2).i32(220, 9).i32(224, -4)
            .i32(232, 31).i32(236, 47).f32(244, 3.5f).f32(248, 8.0f).i32(252, 40).bytes();
    EXPECT_EQ(std::vector<std::uint8_t>(written.begin() + 200, written.begin() + 240),
              std::vector<std::uint8_t>(fields.begin() + 200, fields.begin() + 240));
    EXPECT_EQ(std::vector<std::uint8_t>(written.begin() + 244, written.end()),
              std::vector<std::uint8_t>(fields.begin() + 244, fields.end()));
    EXPECT_EQ(written[36], 1) << "the recorded flag";
    ASSERT_NE(loaded->viewClipShape(), nullptr);
    EXPECT_EQ(loaded->viewClipShape()->viewClassId(), RECTANGLE::CLASS_ID);
    ASSERT_NE(loaded->viewColor(), nullptr);
    EXPECT_TRUE(loaded->viewColor()->isEqual(&colour));
}

// The stroke hooks and the limit box are refused with -3 at the clip's own
// locations, and so is the source store without a picture; the offset is
// (0, 0); scaling never gives a replacement.
TEST_F(ClipOpFileTest, TheStrokeHooksAndTheLimitBoxAreRefusedAndTheOffsetIsZero) {
    CLIP_OP op;
    const struct {
        const char* location;
        std::function<void()> call;
    } cases[] = {
        {"CLIP_OP::noteConstructionBegin( LONG_POINT&, GEOM_COMP ** )",
         [&] {
             GEOM_COMP* shape = nullptr;
             op.noteConstructionBegin(LONG_POINT(3, 4), &shape);
         }},
        {"CLIP_OP::noteConstructionEnd( )", [&] { op.noteConstructionEnd(); }},
        {"CLIP_OP::getLimitBBox( const LONG_POINT&, BBOX& )",
         [&] {
             BBOX box;
             op.getLimitBBox(LONG_POINT(3, 4), box);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        c.call();
        EXPECT_EQ(statusCode(), -3);
        EXPECT_STREQ(statusMessage(), "Invalid invocation of the method");
        EXPECT_STREQ(statusLocation(), c.location);
        clearError();
    }
    PIX_STORE* source = nullptr;
    op.getSrcPixStore(&source);
    EXPECT_EQ(statusCode(), -3) << "no picture to take the pixels from";
    EXPECT_STREQ(statusLocation(), "CLIP_OP::getSrcPixStore( PIX_STORE ** )");
    clearError();
    EXPECT_EQ(source, nullptr);
    op.noteConstructionFailure();
    ASSERT_NO_FAILURE();
    LONG_POINT offset(7, 7);
    op.getOffset(LONG_POINT(20, 30), offset);
    EXPECT_EQ(offset.x, 0);
    EXPECT_EQ(offset.y, 0);
    CLIP_OP other;
    BRED_OP* replacement = &other;
    op.scaleAbout(nullptr, nullptr, 2.0f, 2.0f, LONG_POINT(0, 0), &replacement);
    clearError();
    EXPECT_EQ(replacement, &other);
}

// ----- The conversion, through the edit controller of a picture whose
// display shows random opaque pixels

class ClipOpTest : public BredTest {
protected:
    void SetUp() override {
        BredTest::SetUp();
        display_ = std::make_unique<MEMORY_PIX_STORE>();
        display_->_create(DISPLAY_SIDE, DISPLAY_SIDE, RGBA8, 32, 32, 72.0f, nullptr, 1, FALSE, 255);
        base_ = opaqueRandom(static_cast<std::size_t>(DISPLAY_SIDE) * DISPLAY_SIDE, 7);
        showBase();
        picture_->setDisplayStore(display_.get());
        session_->setLensEditorService(&editor_);
    }
    void TearDown() override {
        session_->setLensEditorService(nullptr);
        if (picture_) picture_->setDisplayStore(nullptr);
        BredTest::TearDown();
        display_.reset();
    }
    // A new picture over the display showing the first pixels again.
    void restart() {
        picture_->setDisplayStore(nullptr);
        startNewPicture();
        picture_->setDisplayStore(display_.get());
        showBase();
    }
    void showBase() {
        display_->putPixelBuffer(RGBA8, BBOX(0, 0, DISPLAY_SIDE - 1, DISPLAY_SIDE - 1),
                                 reinterpret_cast<char*>(base_.data()), FALSE);
        ASSERT_NO_FAILURE();
    }
    std::vector<std::uint8_t> shown() {
        std::vector<std::uint8_t> out(base_.size());
        display_->copyToPixelBuffer(RGBA8, BBOX(0, 0, DISPLAY_SIDE - 1, DISPLAY_SIDE - 1),
                                    reinterpret_cast<char*>(out.data()), TRUE);
        return out;
    }
    // A recorded clip holding a w x h block of random opaque pixels over the
    // rectangle (left, top) .. (left + w, top + h), as the paste builds it.
    static std::unique_ptr<CLIP_OP> pastedClip(std::int32_t left, std::int32_t top, std::int32_t w, std::int32_t h,
                                               unsigned seed) {
        std::vector<std::uint8_t> block = opaqueRandom(static_cast<std::size_t>(w) * h, seed);
        auto op = std::make_unique<CLIP_OP>();
        std::unique_ptr<RECTANGLE> shape(RECTANGLE::create(LONG_POINT(left, top), LONG_POINT(left + w, top + h)));
        op->setPixelBuffer(nullptr, reinterpret_cast<char*>(block.data()), BBOX(0, 0, w - 1, h - 1), RGBA8, 1.0f,
                           shape.get(), nullptr, 0, 0);
        op->setLinksOwned(TRUE);
        return op;
    }
    // Performs a pasted clip through the controller: on the selected lens,
    // or, with nothing selected, on a new lens over the block's rectangle.
    // Answers the lens.
    LENS* paste(std::int32_t left, std::int32_t top, std::int32_t w, std::int32_t h, unsigned seed) {
        std::unique_ptr<CLIP_OP> op = pastedClip(left, top, w, h, seed);
        SELECTION* selection = picture_->viewSelection();
        if (selection->viewMode() == SELECTION_NONE) selection->setRegion(ownRegion(top, left, left + w, top + h));
        bred_->perform(op.get());
        op->setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, nullptr);  // the session's fill, borrowed by the perform
        EXPECT_NO_FAILURE();
        picture_->dropSelection(FALSE);
        const std::vector<LENS*> lenses = lensesOf(*picture_);
        return lenses.empty() ? nullptr : lenses.back();
    }
    // A lens holding n pasted clips, overlapping and reaching past the
    // first one's rectangle.
    LENS* lensWithPastes(int n) {
        LENS* lens = paste(20, 24, 40, 30, 11);
        for (int i = 1; i < n && lens; ++i) {
            picture_->viewSelection()->addLens(lens, TRUE);
            paste(20 + 6 * i, 24 + 4 * i, 22, 18, 11 + static_cast<unsigned>(i));
        }
        return lens;
    }
    // The session's clip op performed through the controller on the lens.
    CLIP_OP* convert(LENS* lens) {
        picture_->viewSelection()->addLens(lens, TRUE);
        CLIP_OP* clip = nullptr;
        session_->viewClipOp(&clip);
        EXPECT_NE(clip, nullptr);
        if (clip) bred_->perform(clip);
        return clip;
    }
    static void expectRefusedWith(const FakeUserPrompt& prompt, std::int32_t id, const char* text) {
        EXPECT_EQ(statusCode(), STATUS_SILENT);
        EXPECT_STREQ(statusMessage(), "");
        EXPECT_STREQ(statusLocation(), "CLIP_OP::_perform(  )");
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].id, id);
        EXPECT_EQ(prompt.asked[0].text, text);
        EXPECT_EQ(prompt.asked[0].buttons, USER_PROMPT_BUTTONS::Ok);
    }

    FakeLensEditor editor_;
    std::unique_ptr<MEMORY_PIX_STORE> display_;
    std::vector<std::uint8_t> base_;
};

// Converting a lens into a clip keeps its look: the lens's ops go through
// the lens editor (or the lens itself without one), the lens keeps one
// recorded clip, and replaying it over the picture's first pixels gives
// the pixels the lens showed before. A table of lenses with one and with
// three pasted clips, with and without an editor.
TEST_F(ClipOpTest, ConvertingALensIntoAClipKeepsItsLook) {
    const struct {
        int pastes;
        bool editor;
    } cases[] = {{1, true}, {3, true}, {2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pastes << " pastes, editor " << c.editor);
        restart();
        editor_.calls = 0;
        session_->setLensEditorService(c.editor ? &editor_ : nullptr);
        LENS* lens = lensWithPastes(c.pastes);
        ASSERT_NE(lens, nullptr);
        ASSERT_EQ(opsOf(lens->viewOpList()).size(), static_cast<std::size_t>(c.pastes));
        const std::vector<std::uint8_t> look = shown();
        ASSERT_NE(look, base_);
        const std::int32_t updates = picture_->area_updates;

        FakeUserPrompt prompt;
        CLIP_OP* clip = convert(lens);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(prompt.asked.empty());
        EXPECT_EQ(editor_.calls, c.editor ? c.pastes : 0);
        EXPECT_EQ(shown(), look) << "the capture paints nothing";
        EXPECT_TRUE(clip->isConverting());
        EXPECT_FALSE(clip->viewOpsRemoved()) << "moved to the recorded copy";
        const std::vector<BRED_OP*> ops = opsOf(lens->viewOpList());
        ASSERT_EQ(ops.size(), 1u);
        auto* recorded = dynamic_cast<CLIP_OP*>(ops[0]);
        ASSERT_NE(recorded, nullptr);
        EXPECT_TRUE(recorded->viewLinksOwned());
        EXPECT_FALSE(recorded->hasRemovedOps()) << "cleared once the lens was redrawn";
        // The redraw of what the removed ops drew; the record itself only
        // updates the lens's cache (nothing after the lens covers it).
        EXPECT_EQ(picture_->area_updates, updates + 1);

        showBase();
        recorded->replayOn(picture_.get());
        ASSERT_NO_FAILURE();
        const std::vector<std::uint8_t> replayed = shown();
        EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(replayed.data(), DISPLAY_SIDE, DISPLAY_SIDE, 4),
                                GOLDEN_VIEW::of(look.data(), DISPLAY_SIDE, DISPLAY_SIDE, 4), 0, "clip_op_convert"));
        picture_->dropSelection(FALSE);
    }
}

// Every refusal is told through the prompt, then reported silently, and
// changes nothing: the lens keeps its ops and the picture its tree and
// pixels; the editor is never asked.
TEST_F(ClipOpTest, RefusalsAreToldAndLeaveTheLensAndItsOpsAsTheyAre) {
    struct BORDER : FILL_INTERP {
        BORDER() { interpKind = GEOM_INTERP_KIND_BORDER; }
    };
    enum What { NOTHING_SELECTED, GROUPS, BORDER_BRUSH, OWN_MASK_OUT, LENS_OP_MASK_OUT };
    const struct {
        What what;
        const char* name;
        std::int32_t id;
        const char* text;
    } cases[] = {
        {NOTHING_SELECTED, "nothing selected", 4039, MSG_CLIP_SELECTION_NOT_SUPPORTED},
        {GROUPS, "groups selected", 4039, MSG_CLIP_SELECTION_NOT_SUPPORTED},
        {BORDER_BRUSH, "border brush", 4039, MSG_CLIP_SELECTION_NOT_SUPPORTED},
        {OWN_MASK_OUT, "the clip's own Mask Out", 4041, MSG_CLIP_MASK_OUT_REFUSED},
        {LENS_OP_MASK_OUT, "a lens op with Mask Out", 4040, MSG_CLIP_MASK_OUT_OPS},
    };
    EXPECT_STREQ(MSG_CLIP_SELECTION_NOT_SUPPORTED,
                 "Image Clip\nThe operation doesn't support the current selection.\nSelect a single lens at a "
                 "time.\nOK\t");
    EXPECT_STREQ(MSG_CLIP_MASK_OUT_OPS,
                 "Image Clip\nConversion error.\nCannot convert operations performed using \"Mask Out\" option to "
                 "Convert to Image Clip.\nOK\t");
    EXPECT_STREQ(MSG_CLIP_MASK_OUT_REFUSED,
                 "Mask Out\nThis operation cannot use \"Mask Out\" option.\nUse the leftmost button on top of the "
                 "Operation List to toggle the \"Mask Out\" option.\nOK\t");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        editor_.calls = 0;
        LENS* lens = lensWithPastes(2);
        ASSERT_NE(lens, nullptr);
        if (c.what == LENS_OP_MASK_OUT) {
            auto* second = dynamic_cast<GRAPHIST_GI_OP*>(opsOf(lens->viewOpList())[1]);
            ASSERT_NE(second, nullptr);
            second->viewBody()[GRAPHIST_GI_OP::INVERTED_OFFSET] = 1;
            second->markChanged();
        }
        const auto tree = storedTree(*picture_);
        const std::vector<std::uint8_t> pixels = shown();
        SELECTION* selection = picture_->viewSelection();
        if (c.what == GROUPS) selection->setMode(3);
        else if (c.what != NOTHING_SELECTED) selection->addLens(lens, TRUE);

        FakeUserPrompt prompt;
        CLIP_OP op;
        FILL_INTERP fill;
        BORDER border;
        op.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, c.what == BORDER_BRUSH ? static_cast<GEOM_INTERP*>(&border) : &fill);
        if (c.what == OWN_MASK_OUT) op.viewBody()[GRAPHIST_GI_OP::INVERTED_OFFSET] = 1;
        op.setPicture(picture_.get());
        op._perform();
        expectRefusedWith(prompt, c.id, c.text);
        clearError();
        EXPECT_EQ(op.isConverting(), c.what != NOTHING_SELECTED && c.what != GROUPS);
        EXPECT_EQ(op.viewRaster(), nullptr);
        EXPECT_EQ(op.viewClipShape(), nullptr);
        EXPECT_FALSE(op.viewOpsRemoved());
        EXPECT_EQ(editor_.calls, 0);
        EXPECT_EQ(opsOf(lens->viewOpList()).size(), 2u);
        EXPECT_EQ(storedTree(*picture_), tree);
        EXPECT_EQ(shown(), pixels);
        op.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, nullptr);
        selection->setMode(0);
        picture_->dropSelection(FALSE);
    }
}

// Through the controller with nothing selected: the message, the silent
// failure, and nothing recorded.
TEST_F(ClipOpTest, NothingSelectedThroughTheControllerRecordsNothing) {
    const auto tree = storedTree(*picture_);
    FakeUserPrompt prompt;
    CLIP_OP* clip = nullptr;
    session_->viewClipOp(&clip);
    ASSERT_NE(clip, nullptr);
    bred_->perform(clip);
    expectRefusedWith(prompt, 4039, MSG_CLIP_SELECTION_NOT_SUPPORTED);
    clearError();
    EXPECT_EQ(storedTree(*picture_), tree);
    EXPECT_EQ(shown(), base_);
}

// A selected lens without ops: the capture is made and kept in the lens's
// new clip, nothing is removed and nothing more redrawn than the record
// asks; the op takes the session's foreground colour; the session keeps one
// clip op.
TEST_F(ClipOpTest, ALensWithoutOpsIsCapturedAndNothingIsRemoved) {
    LENS* lens = nullptr;
    picture_->addLens(ownRegion(30, 16, 70, 60), &lens);
    ASSERT_NO_FAILURE();
    ASSERT_NE(lens, nullptr);
    const std::int32_t updates = picture_->area_updates;
    RGB_COLOR foreground;
    foreground.setRGB(0.2f, 0.4f, 0.6f);
    session_->foreground_color = &foreground;
    CLIP_OP* clip = convert(lens);
    session_->foreground_color = nullptr;
    ASSERT_NO_FAILURE();
    ASSERT_NE(clip->viewColor(), nullptr);
    EXPECT_TRUE(clip->viewColor()->isEqual(&foreground)) << "the session's foreground colour";
    CLIP_OP* again = nullptr;
    session_->viewClipOp(&again);
    EXPECT_EQ(again, clip);
    EXPECT_EQ(editor_.calls, 0);
    EXPECT_FALSE(clip->viewOpsRemoved());
    EXPECT_EQ(picture_->area_updates, updates) << "the record updates the lens's cache only";
    EXPECT_EQ(shown(), base_);
    ASSERT_NE(clip->viewRaster(), nullptr);
    const std::vector<BRED_OP*> ops = opsOf(lens->viewOpList());
    ASSERT_EQ(ops.size(), 1u);
    auto* recorded = dynamic_cast<CLIP_OP*>(ops[0]);
    ASSERT_NE(recorded, nullptr);
    ASSERT_NE(recorded->viewRaster(), nullptr);
    ASSERT_NE(recorded->viewClipShape(), nullptr);
    // The raster holds the display's pixels under the clip's box (its float
    // box truncated, one more column and row).
    FLOAT_BBOX clip_box;
    recorded->viewClipShape()->viewBBox(clip_box);
    const BBOX captured(static_cast<std::int32_t>(clip_box.top), static_cast<std::int32_t>(clip_box.left),
                        static_cast<std::int32_t>(clip_box.right) + 1, static_cast<std::int32_t>(clip_box.bottom) + 1);
    EXPECT_LE(captured.left, 16);
    EXPECT_LE(captured.top, 30);
    EXPECT_GE(captured.right, 70);
    EXPECT_GE(captured.bottom, 60);
    BBOX box;
    recorded->viewRaster()->viewBBox(&box);
    ASSERT_EQ(box, BBOX(0, 0, captured.viewWidth() - 1, captured.viewHeight() - 1));
    std::vector<std::uint8_t> got(static_cast<std::size_t>(box.viewWidth()) * box.viewHeight() * 4);
    recorded->viewRaster()->copyToPixelBuffer(RGBA8, box, reinterpret_cast<char*>(got.data()), TRUE);
    std::vector<std::uint8_t> want;
    for (std::int32_t y = captured.top; y <= captured.bottom; ++y) {
        for (std::int32_t x = captured.left; x <= captured.right; ++x) {
            const std::uint8_t* p = &base_[static_cast<std::size_t>((y * DISPLAY_SIDE + x) * 4)];
            want.insert(want.end(), p, p + 4);
        }
    }
    EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(got.data(), box.viewWidth(), box.viewHeight(), 4),
                            GOLDEN_VIEW::of(want.data(), box.viewWidth(), box.viewHeight(), 4), 0, "clip_op_capture"));
}

// A recorded clip replays its pixels without looking at the selection: in
// mode 3 (groups) as with nothing selected, and nothing is asked.
TEST_F(ClipOpTest, ARecordedClipReplaysWhateverTheSelection) {
    FILL_INTERP fill;
    std::vector<std::uint8_t> with_nothing;
    for (std::int16_t mode : {0, 3}) {
        SCOPED_TRACE(mode);
        showBase();
        std::unique_ptr<CLIP_OP> op = pastedClip(12, 40, 50, 20, 5);
        op->setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, &fill);
        picture_->viewSelection()->setMode(mode);
        FakeUserPrompt prompt;
        op->setPicture(picture_.get());
        op->_perform();
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(prompt.asked.empty());
        EXPECT_FALSE(op->isConverting());
        op->setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, nullptr);
        const std::vector<std::uint8_t> got = shown();
        EXPECT_NE(got, base_);
        if (mode == 0) with_nothing = got;
        else EXPECT_EQ(got, with_nothing);
    }
    picture_->viewSelection()->setMode(0);
}

// A copy in a duplication pass is made once; the ops-removed flag of a
// conversion moves to each new copy, leaving the op copied without it.
TEST_F(ClipOpTest, DuplicateMovesTheOpsRemovedFlagToTheCopy) {
    LENS* lens = lensWithPastes(2);
    ASSERT_NE(lens, nullptr);
    // Inside a duplication pass a recorded clip's copy is made once and
    // handed out again.
    BRED_OP* stored = opsOf(lens->viewOpList())[0];
    ENTITY_TABLE::create(8);
    BRED_OP* first = nullptr;
    BRED_OP* again = nullptr;
    Boolean first_new = FALSE, again_new = TRUE;
    stored->duplicate(nullptr, &first, &first_new);
    stored->duplicate(nullptr, &again, &again_new);
    ENTITY_TABLE::destroy();
    ASSERT_NO_FAILURE();
    std::unique_ptr<BRED_OP> first_owner(first);
    EXPECT_TRUE(first_new);
    EXPECT_FALSE(again_new);
    EXPECT_EQ(again, first);
    ASSERT_NE(dynamic_cast<CLIP_OP*>(first), nullptr);

    picture_->viewSelection()->addLens(lens, TRUE);
    CLIP_OP op;
    FILL_INTERP fill;
    op.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, &fill);
    op.setPicture(picture_.get());
    op._perform();
    ASSERT_NO_FAILURE();
    op.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, nullptr);
    EXPECT_EQ(editor_.calls, 2);
    EXPECT_TRUE(opsOf(lens->viewOpList()).empty());
    ASSERT_TRUE(op.viewOpsRemoved());
    ASSERT_NE(op.viewRaster(), nullptr);

    BRED_OP* made = nullptr;
    Boolean is_new = FALSE;
    op.duplicate(nullptr, &made, &is_new);
    ASSERT_NO_FAILURE();
    std::unique_ptr<CLIP_OP> copy(dynamic_cast<CLIP_OP*>(made));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(is_new);
    EXPECT_TRUE(copy->viewLinksOwned());
    EXPECT_TRUE(copy->hasRemovedOps());
    EXPECT_FALSE(op.viewOpsRemoved());
    ASSERT_NE(copy->viewRaster(), nullptr);
    EXPECT_NE(copy->viewRaster(), op.viewRaster());

    made = nullptr;
    copy->duplicate(nullptr, &made, nullptr);
    ASSERT_NO_FAILURE();
    std::unique_ptr<CLIP_OP> second(dynamic_cast<CLIP_OP*>(made));
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->hasRemovedOps());
    EXPECT_FALSE(copy->hasRemovedOps());
    made = nullptr;
    op.duplicate(nullptr, &made, nullptr);
    ASSERT_NO_FAILURE();
    std::unique_ptr<CLIP_OP> third(dynamic_cast<CLIP_OP*>(made));
    ASSERT_NE(third, nullptr);
    EXPECT_FALSE(third->hasRemovedOps()) << "nothing to move";
    picture_->dropSelection(FALSE);
}

// A removal the lens editor refuses stops the conversion: the ops removed
// before it stay removed, the captured clip shape goes and the editor's
// failure stays; undo then gives back the picture's stored tree as it was.
TEST_F(ClipOpTest, ARefusedRemovalKeepsTheRemovalsAndUndoGivesBackTheTree) {
    LENS* lens = lensWithPastes(3);
    ASSERT_NE(lens, nullptr);
    const auto before = storedTree(*picture_);
    editor_.fail_at = 2;
    CLIP_OP* clip = convert(lens);
    EXPECT_EQ(statusCode(), FakeLensEditor::FAILURE);
    EXPECT_STREQ(statusLocation(), "FakeLensEditor::removeObject");
    clearError();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(editor_.calls, 2);
    EXPECT_EQ(clip->viewClipShape(), nullptr);
    EXPECT_TRUE(clip->viewOpsRemoved());
    const std::vector<LENS*> lenses = lensesOf(*picture_);
    ASSERT_EQ(lenses.size(), 1u);
    EXPECT_EQ(opsOf(lenses[0]->viewOpList()).size(), 2u) << "the first removal stays, nothing recorded";
    EXPECT_NE(storedTree(*picture_), before);

    Boolean done = FALSE;
    picture_->undo(&done);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(done);
    EXPECT_EQ(storedTree(*picture_), before);
}

// A conversion is one undo step: undo gives back the lens with its pasted
// clips, redo the lens with its one captured clip (raster pixels and clip
// shape included).
TEST_F(ClipOpTest, AConversionIsOneUndoStep) {
    LENS* lens = lensWithPastes(2);
    ASSERT_NE(lens, nullptr);
    UndoWalk walk(*picture_, static_cast<std::size_t>(session_->viewUndoLevels()));
    convert(lens);
    ASSERT_TRUE(walk.editDone("convert"));
    ASSERT_EQ(opsOf(lensesOf(*picture_)[0]->viewOpList()).size(), 1u);
    walk.backToTheOldestAndForwardToTheEnd();
    EXPECT_EQ(opsOf(lensesOf(*picture_)[0]->viewOpList()).size(), 1u);
}

// An editor that answers without taking the op out cannot hold the
// conversion in its loop: the walk stops with -3.
TEST_F(ClipOpTest, AnEditorThatLeavesTheOpInPlaceStopsTheConversion) {
    class IDLE : public LensEditorService {
    public:
        void removeObject(BRED_OP*) override { ++calls; }
        int calls = 0;
    } idle;
    LENS* lens = lensWithPastes(2);
    ASSERT_NE(lens, nullptr);
    session_->setLensEditorService(&idle);
    CLIP_OP* clip = convert(lens);
    EXPECT_EQ(statusCode(), -3);
    EXPECT_STREQ(statusLocation(), "CLIP_OP::_perform(  )");
    clearError();
    EXPECT_EQ(idle.calls, 1);
    EXPECT_EQ(clip->viewClipShape(), nullptr);
    EXPECT_EQ(opsOf(lensesOf(*picture_)[0]->viewOpList()).size(), 2u);
}

}  // namespace
