// A picture with its controller (the transform tests' fixture) and the fake
// system clipboard installed on the session, for the tests of copy, cut and
// the op paste: lenses in groups, the object clipboard's lists as vectors,
// and the region box of a graphic.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/transfer_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "support/clipboard_fakes.h"
#include "support/transform_test.h"
#include "support/undo_walk.h"

class ClipboardTest : public TransformTest {
protected:
    void SetUp() override {
        TransformTest::SetUp();
        session_->setClipboardService(&clipboard_);
        session_->setOpMaskPickService(&mask_pick_);
    }
    void TearDown() override {
        session_->setClipboardService(nullptr);
        session_->setOpMaskPickService(nullptr);
        TransformTest::TearDown();
    }
    SELECTION* objectClipboard() { return session_->viewSelection(); }
    OP_CLIPBOARD* opClipboard() {
        OP_CLIPBOARD* clipboard = nullptr;
        session_->viewOpClipboard(&clipboard);
        return clipboard;
    }
    std::vector<BRED_OP*> opClipboardOps() {
        BRED_OP_LIST* list = nullptr;
        opClipboard()->viewOpList(&list);
        return opsOf(list);
    }
    static FLOAT_BBOX regionBox(GRAPHIC* graphic) {
        REGION* region = graphic->viewRegion();
        return region ? region->viewBBox() : FLOAT_BBOX();
    }
    // The display store's ARGB bytes over a box.
    std::vector<std::uint8_t> displayPixels(const BBOX& box) {
        std::vector<std::uint8_t> out(static_cast<std::size_t>(box.viewWidth()) * box.viewHeight() * 4);
        display_->copyToPixelBuffer(RGBA8, box, reinterpret_cast<char*>(out.data()), TRUE);
        return out;
    }

    FakeClipboardService clipboard_;
    FakeOpMaskPick mask_pick_;
};
