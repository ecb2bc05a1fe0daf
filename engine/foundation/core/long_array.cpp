/*
 * Reserves, copies and indexes a block of 32-bit values whose pointer and count are set together,
 * so the array is either backed by a block or empty. Both constructors go through allocate, and
 * the copying one then fills the block with copyFrom. Failures stay pending on the status stack,
 * which callers test with statusFailed.
 */
#include "engine/foundation/core/long_array.h"

#include <cstring>
#include <new>

#include "engine/foundation/core/status_stack.h"

namespace {
constexpr const char* LOC_CONSTRUCT = "LONG_ARRAY::LONG_ARRAY( long, ImplConstr)";
constexpr const char* LOC_COPY = "LONG_ARRAY::LONG_ARRAY( LONG_ARRAY*, ImplConstr)";
constexpr const char* LOC_COPY_FROM = "LONG_ARRAY::copyFrom( LONG_ARRAY* )";
constexpr const char* LOC_AT = "LONG_ARRAY::at( long )";
}  // namespace

void LONG_ARRAY::allocate(std::int32_t count, const char* location) {
    // A count of 0 succeeds, since new[] of zero elements returns a non-null pointer. The members
    // change only after that test.
    ENGINE_ROUTINE;
    // A negative count cannot be allocated; it fails like an exhausted heap.
    std::int32_t* data = count < 0 ? nullptr : new (std::nothrow) std::int32_t[count];
    if (!data) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    data_ = data;
    count_ = count;
}

LONG_ARRAY::LONG_ARRAY(std::int32_t count) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    allocate(count, LOC_CONSTRUCT);
}

LONG_ARRAY::LONG_ARRAY(const LONG_ARRAY* other) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    if (!other) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_COPY);
        return;
    }
    allocate(other->count_, LOC_COPY);
    if (statusFailed()) return;
    copyFrom(other);
    if (statusFailed()) {
        delete[] data_;
        data_ = nullptr;
        count_ = 0;
    }
}

LONG_ARRAY::~LONG_ARRAY() { delete[] data_; }

void LONG_ARRAY::copyFrom(const LONG_ARRAY* other) {
    ENGINE_ROUTINE;
    // A shorter source leaves the tail as it was: copying 3 values into 5 changes elements 0 to 2
    // only.
    if (!other || other->count_ > count_) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_COPY_FROM);
        return;
    }
    if (other->count_ > 0)
        std::memcpy(data_, other->data_, static_cast<std::size_t>(other->count_) * sizeof(std::int32_t));
}

std::int32_t* LONG_ARRAY::at(std::int32_t index) {
    // Valid calls skip the routine entry, which only the failing path takes.
    if (index < 0 || index >= count_) {
        ENGINE_ROUTINE;
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_AT);
        return nullptr;
    }
    return data_ + index;
}
