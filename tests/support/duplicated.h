// The copies a test takes through the duplicate slots: the new operation
// (BRED_OP::duplicate without a raster manager) or the new effect
// (EFFECT::duplicate), owned by the test, as the class it was taken of.
// Null, with a test failure, when the slot fails, makes nothing new, or
// makes another class.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/effects/effect.h"
#include "engine/model/ops/bred_op.h"

// The pending failure as "code message @ location".
inline std::string pendingDuplicateFailure() {
    return std::to_string(statusCode()) + " " + statusMessage() + " @ " + statusLocation();
}

template <class OP>
std::unique_ptr<OP> duplicatedOp(OP& op) {
    BRED_OP* made = nullptr;
    Boolean is_new = FALSE;
    op.duplicate(nullptr, &made, &is_new);
    if (statusFailed() || !is_new) {
        ADD_FAILURE() << "no new copy " << pendingDuplicateFailure();
        return nullptr;
    }
    std::unique_ptr<BRED_OP> owned(made);
    auto* copy = dynamic_cast<OP*>(made);
    if (!copy) {
        ADD_FAILURE() << "the copy is of another class";
        return nullptr;
    }
    owned.release();
    return std::unique_ptr<OP>(copy);
}

template <class E>
std::unique_ptr<E> duplicatedEffect(E& effect) {
    EFFECT* made = nullptr;
    effect.duplicate(&made);
    if (statusFailed()) {
        ADD_FAILURE() << "no copy " << pendingDuplicateFailure();
        return nullptr;
    }
    std::unique_ptr<EFFECT> owned(made);
    auto* copy = dynamic_cast<E*>(made);
    if (!copy) {
        ADD_FAILURE() << "the copy is missing or of another class";
        return nullptr;
    }
    owned.release();
    return std::unique_ptr<E>(copy);
}
