// A concrete raster op for tests: stored under the clip op's class id and
// layout (260 body bytes, nine links), it takes its source store, offset and
// limit box from the test; while a TestRasterOpClass lives that id loads as
// this op, so that an object file holding its recorded copies reads back.
#pragma once

#include <cstdint>

#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/model/ops/raster_op.h"
#include "engine/pixels/store/pix_store.h"
#include "support/recorded_copy.h"

constexpr Otype TEST_RASTER_OP_ID = CLIP_OP_CLASS_ID;

class TestRasterOp : public RASTER_OP {
public:
    TestRasterOp() : RASTER_OP(FALSE, ImplConstr::detached(TEST_RASTER_OP_ID, BODY_SIZE, LINK_SIZE)) {}
    explicit TestRasterOp(const ImplConstr& ic) : RASTER_OP(FALSE, ic) {
        if (statusFailed()) return;
        VERSION_CONTROL(TEST_RASTER_OP_ID, BODY_SIZE, LINK_SIZE);
    }
    // The copy every subclass's duplicate makes: a recorded copy on mgr.
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override {
        auto* copy = new TestRasterOp;
        copy->setOwnRasterMgr(mgr);
        finishRecordedCopy<RASTER_OP>(this, copy, mgr, out, is_new);
    }
    // The subclass contract: a given store at a fixed offset.
    void getSrcPixStore(PIX_STORE** store) override {
        if (source) *store = source;
        else RASTER_OP::getSrcPixStore(store);
    }
    void getOffset(const LONG_POINT&, LONG_POINT& out) override { out = offset; }
    void getLimitBBox(const LONG_POINT&, BBOX& box) override { box = limit; }
    PIX_STORE* source = nullptr;
    LONG_POINT offset;
    BBOX limit;
};

class TestRasterOpClass {
public:
    TestRasterOpClass() {
        previous_ = PERS_CLASS_FACTORY::registerClass(
            TEST_RASTER_OP_ID,
            [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* { return new TestRasterOp(ic); });
    }
    ~TestRasterOpClass() { PERS_CLASS_FACTORY::registerClass(TEST_RASTER_OP_ID, previous_); }
    TestRasterOpClass(const TestRasterOpClass&) = delete;
    TestRasterOpClass& operator=(const TestRasterOpClass&) = delete;

private:
    PERS_LOAD_CONSTRUCTOR previous_ = nullptr;
};
