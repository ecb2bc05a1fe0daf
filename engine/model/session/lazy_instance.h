// The session's single instances that are made on first request and kept
// for the session's run (the picture rotation, the clip op): out := the
// instance, made now when there is none. Null out: -3 at location; out of
// memory: 1 at location and *out null; a constructor that reports a failure
// leaves it on the status stack, and *out null.
#pragma once

#include <new>

#include "engine/foundation/core/status_stack.h"

template <class T>
void viewLazyInstance(T*& instance, T** out, const char* location) {
    ENGINE_ROUTINE;
    if (!out) {
        reportInvalidInvocation(location);
        return;
    }
    if (!instance) {
        instance = new (std::nothrow) T;
        if (!instance) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        } else if (statusFailed()) {
            delete instance;
            instance = nullptr;
        }
    }
    *out = instance;
}
