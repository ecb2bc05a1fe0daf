// Helpers shared by the sources of GRAPHIC (not part of its interface).
#pragma once

#include "engine/model/bred_op.h"

// Pops the list's saved cursor; a failure pending before stays reported.
void restoreOpListCursor(BRED_OP_LIST* list);

// Saves an op list's cursor and restores it on every exit, a failure pending
// or not.
class CURSOR_KEEPER {
public:
    explicit CURSOR_KEEPER(BRED_OP_LIST* list) : list_(list) {
        if (list_) list_->pushCursor();
        if (statusFailed()) list_ = nullptr;
    }
    ~CURSOR_KEEPER() {
        if (list_) restoreOpListCursor(list_);
    }
    CURSOR_KEEPER(const CURSOR_KEEPER&) = delete;
    CURSOR_KEEPER& operator=(const CURSOR_KEEPER&) = delete;

private:
    BRED_OP_LIST* list_;
};

