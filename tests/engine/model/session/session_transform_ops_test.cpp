// The session's own transform ops that the picture view hands over to: the
// mask move op and the two handle variants of the scale op, each made once
// and kept; and a fill interpreter lent to the session and given back.
#include <gtest/gtest.h>

#include "engine/geometry/base/geom_interp.h"
#include "engine/model/ops/mask_move_op.h"
#include "engine/model/ops/scale_op.h"
#include "engine/model/session/session.h"
#include "support/session_test.h"

namespace {

class SessionTransformOpsTest : public SessionPoolTest {};

TEST_F(SessionTransformOpsTest, MaskMoveAndScaleVariantsAreMadeOnce) {
    MASK_MOVE_OP* mask_move = nullptr;
    session_->viewMaskMoveOp(&mask_move);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    ASSERT_NE(mask_move, nullptr);
    EXPECT_EQ(mask_move->viewKind(), 90);
    EXPECT_TRUE(mask_move->canMove());
    MASK_MOVE_OP* again = nullptr;
    session_->viewMaskMoveOp(&again);
    EXPECT_EQ(again, mask_move);

    SCALE_OP* scale = nullptr;
    SCALE_OP* handle = nullptr;
    SCALE_OP* move_handle = nullptr;
    session_->viewScaleOp(&scale);
    session_->viewScaleHandleOp(&handle);
    session_->viewMoveScaleHandleOp(&move_handle);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    ASSERT_NE(scale, nullptr);
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(move_handle, nullptr);
    EXPECT_EQ(scale->viewKind(), 72);
    EXPECT_EQ(handle->viewKind(), 79);
    EXPECT_EQ(move_handle->viewKind(), 91);
    SCALE_OP* second = nullptr;
    session_->viewScaleHandleOp(&second);
    EXPECT_EQ(second, handle);
    session_->viewMoveScaleHandleOp(&second);
    EXPECT_EQ(second, move_handle);

    // A handle variant takes the grabbed handle's anchor on the box even
    // with the session's centre set.
    handle->setCenterSet(TRUE);
    handle->setHandle(0, FLOAT_BBOX(10.0f, 20.0f, 60.0f, 40.0f));
    EXPECT_EQ(handle->viewHandle(), 0);
    EXPECT_FLOAT_EQ(handle->viewTransformCenter().x, 60.0f);
    EXPECT_FLOAT_EQ(handle->viewTransformCenter().y, 40.0f);
}

TEST_F(SessionTransformOpsTest, LentFillInterpreterAndBack) {
    GEOM_INTERP* own = nullptr;
    session_->viewFillInterp(&own);
    ASSERT_NE(own, nullptr);
    FILL_INTERP lent;
    GEOM_INTERP* seen = nullptr;
    session_->setFillInterp(&lent);
    session_->viewFillInterp(&seen);
    EXPECT_EQ(seen, &lent);
    // The session's own again, whether given back or cleared.
    for (GEOM_INTERP* back : {own, static_cast<GEOM_INTERP*>(nullptr)}) {
        session_->setFillInterp(&lent);
        session_->setFillInterp(back);
        session_->viewFillInterp(&seen);
        EXPECT_EQ(seen, own);
    }
}

}  // namespace
