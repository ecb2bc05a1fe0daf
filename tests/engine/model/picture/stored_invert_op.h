// The inverting lens operation of the replay tests under a class id of the
// format, so that a tree loaded again (an undo, another version, a reopened
// file) holds it again while a StoredInvertOpClass lives.
#pragma once

#include <new>

#include "engine/foundation/objects/class_factory.h"
#include "support/replay_ops.h"

inline constexpr Otype STORED_INVERT_OP_CLASS_ID = 81;

class StoredInvertOp : public InvertTestOp {
public:
    StoredInvertOp() : InvertTestOp(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, STORED_INVERT_OP_CLASS_ID)) {}
    explicit StoredInvertOp(const ImplConstr& ic) : InvertTestOp(ic) {}
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override {
        duplicateAs<StoredInvertOp>(mgr, out, is_new);
    }
};

class StoredInvertOpClass {
public:
    StoredInvertOpClass() {
        previous_ = PERS_CLASS_FACTORY::registerClass(
            STORED_INVERT_OP_CLASS_ID, [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                return new (std::nothrow) StoredInvertOp(ic);
            });
    }
    ~StoredInvertOpClass() { PERS_CLASS_FACTORY::registerClass(STORED_INVERT_OP_CLASS_ID, previous_); }
    StoredInvertOpClass(const StoredInvertOpClass&) = delete;
    StoredInvertOpClass& operator=(const StoredInvertOpClass&) = delete;

private:
    PERS_LOAD_CONSTRUCTOR previous_ = nullptr;
};
