#include "engine/model/session.h"

#include <cstdio>

#include "engine/foundation/status_stack.h"

SESSION* theSession = nullptr;

SESSION::SESSION() {
    ENGINE_ROUTINE;
    theSession = this;
}

SESSION::~SESSION() {
    ENGINE_ROUTINE;
    if (theSession == this) theSession = nullptr;
}

bool SESSION::isErrorDisplaySuppressed() const { return false; }

void SESSION::showMessage(const char* text) {
    if (!text) return;
    if (message_display_) {
        message_display_(text);
    } else {
        std::fprintf(stderr, "%s\n", text);
    }
}
