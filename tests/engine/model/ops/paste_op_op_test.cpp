// The op paste: copies of the op clipboard go next to the anchor in
// clipboard order (after it) or each before the previous one (before it),
// at the end without an anchor; they move from the box they were copied
// from to the receiving lens's, while the clipboard's ops stay byte for
// byte as they were; a mask picked in the Operation Mask dialog goes to
// every copy, and Cancel of the question about ops that already have one
// pastes nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/geometry/masks/attenuator.h"
#include "engine/geometry/masks/mask.h"
#include "engine/model/ops/copy_op.h"
#include "engine/model/ops/paste_op_op.h"
#include "engine/model/ops/raster_op.h"
#include "support/clipboard_test.h"
#include "support/fake_user_prompt.h"
#include "support/grey_mask_store.h"

namespace {

class PasteOpOpTest : public ClipboardTest {
protected:
    // A lens at (left 10, top 20) holding probe ops named by the letters.
    LENS* lensWithOps(const std::string& names) {
        LENS* lens = lensOver(20, 10, 60, 50);
        for (char name : names) {
            BRED_OP* added = nullptr;
            lens->addOp(&probe_, nullptr, &added);
            EXPECT_NE(added, nullptr);
            const char text[2] = {name, 0};
            if (added) added->setName(text);
        }
        return lens;
    }
    static std::string namesOf(const std::vector<BRED_OP*>& ops) {
        std::string out;
        for (BRED_OP* op : ops) out += op->viewName();
        return out;
    }
    // The clipboard holds copies of the lens's ops named in names, with the
    // lens's corner as origin (the lens-editor copy).
    void copyOps(LENS* lens, const std::string& names) {
        std::unique_ptr<BRED_OP_LIST> selected(BRED_OP_LIST::create("test"));
        for (BRED_OP* op : lens->viewOps())
            if (names.find(op->viewName()) != std::string::npos) selected->addAtEnd(op);
        COPY_OP_OP copy;
        copy.setTarget(lens, selected.get());
        bred_->perform(&copy);
        ASSERT_FALSE(statusFailed()) << statusMessage() << " at " << statusLocation();
        selected->removeAll();
    }
    void paste(LENS* target, Boolean after, BRED_OP* anchor) {
        PASTE_OP_OP op;
        op.setTarget(target, after, anchor);
        bred_->perform(&op);
        ASSERT_FALSE(statusFailed()) << statusMessage() << " at " << statusLocation();
        EXPECT_EQ(op.viewTarget(), nullptr);
        EXPECT_EQ(op.viewAnchor(), nullptr);
    }
};

TEST_F(PasteOpOpTest, CopiesGoAfterOrBeforeTheAnchorOrAtTheEnd) {
    LENS* source = lensWithOps("AB");
    copyOps(source, "AB");
    struct CASE {
        Boolean after;
        bool anchored;
        const char* want;
    };
    for (const CASE c : {CASE{TRUE, true, "WXABY"}, CASE{FALSE, true, "WBAXY"}, CASE{TRUE, false, "WXYAB"}}) {
        SCOPED_TRACE(c.want);
        LENS* target = lensWithOps("WXY");
        paste(target, c.after, c.anchored ? target->viewOps()[1] : nullptr);
        EXPECT_EQ(namesOf(target->viewOps()), c.want);
        for (BRED_OP* op : target->viewOps()) EXPECT_EQ(op->viewParent(), target);
        EXPECT_EQ(namesOf(opClipboardOps()), "AB") << "the clipboard can be pasted again";
    }
}

// Raster ops copied from a lens at (10, 20) and pasted into one at
// (110, 60) move by (100, 40): their bodies equal the originals' but for
// the limit box, moved, and the alpha-stale flag; the clipboard's ops stay
// as they were, byte for byte.
TEST_F(PasteOpOpTest, PastedOpsMoveBetweenTheLensesAndTheClipboardStaysAsItWas) {
    LENS* source = lensOver(20, 10, 60, 50);
    RASTER_OP* first = addRasterOp(source);
    RASTER_OP* second = addRasterOp(source);
    ASSERT_TRUE(first && second);
    first->setName("A");
    second->setName("B");
    copyOps(source, "AB");
    std::vector<std::vector<std::uint8_t>> held_before;
    for (BRED_OP* op : opClipboardOps()) held_before.push_back(storedBody(op));

    LENS* target = lensOver(60, 110, 150, 100);
    const std::int32_t updates = picture_->area_updates;
    paste(target, TRUE, nullptr);
    const std::vector<BRED_OP*> pasted = target->viewOps();
    ASSERT_EQ(pasted.size(), 2u);
    std::vector<std::vector<std::uint8_t>> held_after;
    for (BRED_OP* op : opClipboardOps()) held_after.push_back(storedBody(op));
    EXPECT_EQ(held_after, held_before);
    EXPECT_EQ(picture_->area_updates, updates + 1);

    const RASTER_OP* originals[] = {first, second};
    for (int i = 0; i < 2; ++i) {
        auto* copy = dynamic_cast<RASTER_OP*>(pasted[i]);
        ASSERT_NE(copy, nullptr);
        BBOX was, now;
        originals[i]->viewLimitBBox(was);
        copy->viewLimitBBox(now);
        EXPECT_EQ(now, BBOX(was.top + 40, was.left + 100, was.right + 100, was.bottom + 40)) << i;
        // The stored body starts 4 bytes into the body.
        std::vector<std::uint8_t> a = storedBody(originals[i]), b = storedBody(copy);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t k = RASTER_OP::LIMIT_BOX_OFFSET - 4; k < RASTER_OP::LIMIT_BOX_OFFSET + 12; ++k) a[k] = b[k] = 0;
        a[RASTER_OP::ALPHA_STALE_OFFSET - 4] = b[RASTER_OP::ALPHA_STALE_OFFSET - 4] = 0;
        EXPECT_EQ(a, b) << i;
    }
}

// A mask picked in the Operation Mask dialog goes to every pasted copy and
// the dialog's pick buttons go off; when a clipboard op already has a mask,
// Cancel of the question switches the pick off and pastes nothing.
TEST_F(PasteOpOpTest, APickedMaskGoesToTheCopiesAndCancelPastesNothing) {
    OwnedGreyStore store = makeGreyStore(session_, 16, 16, [](std::int32_t x, std::int32_t) {
        return static_cast<std::uint8_t>(x * 16);
    });
    ASSERT_TRUE(store);
    LENS* source = lensOver(20, 10, 60, 50);
    for (const char* name : {"A", "B"}) {
        RASTER_OP* op = addRasterOp(source);
        ASSERT_NE(op, nullptr);
        op->setName(name);
    }
    copyOps(source, "AB");
    mask_pick_.pick_on = TRUE;
    mask_pick_.store = store.get();
    LENS* target = lensOver(20, 10, 60, 50);
    ASSERT_NE(addRasterOp(target), nullptr);
    target->viewOps()[0]->setName("W");
    FakeUserPrompt prompt(USER_PROMPT_ANSWER::Cancel);
    paste(target, TRUE, nullptr);
    const std::vector<BRED_OP*> ops = target->viewOps();
    ASSERT_EQ(namesOf(ops), "WAB");
    for (int i = 1; i < 3; ++i) {
        ATTENUATOR* mask = ops[i]->attenuatorPtr();
        ASSERT_NE(mask, nullptr) << i;
        EXPECT_EQ(mask->viewKind(), ATTENUATOR::KIND_MASK);
    }
    EXPECT_TRUE(prompt.asked.empty()) << "no clipboard op had a mask";
    EXPECT_EQ(mask_pick_.pick_on, FALSE);

    // A clipboard op that already has a mask.
    MASK* own = MASK::create("test");
    ASSERT_NE(own, nullptr);
    own->create(store.get(), BBOX(0, 0, 15, 15), LONG_POINT(0, 0), nullptr);
    opClipboardOps()[1]->setAttenuator(own);  // the op owns it
    ASSERT_FALSE(statusFailed()) << statusMessage();
    mask_pick_.pick_on = TRUE;
    const std::int32_t off = mask_pick_.switched_off;
    paste(target, TRUE, nullptr);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].id, STR_PASTE_WITH_MASK);
    EXPECT_EQ(namesOf(target->viewOps()), "WAB") << "Cancel pastes nothing";
    EXPECT_EQ(mask_pick_.switched_off, off + 1);
}

}  // namespace
