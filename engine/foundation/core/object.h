// OBJECT: the trivial base of several engine classes. No fields; its
// constructor and destructor only take the entry and exit steps.
#pragma once

#include "engine/foundation/core/status_stack.h"

class OBJECT {
public:
    OBJECT() noexcept { ENGINE_ROUTINE; }
    virtual ~OBJECT() { ENGINE_ROUTINE; }
};
