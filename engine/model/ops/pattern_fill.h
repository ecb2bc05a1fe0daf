// PATTERN_FILL: what an operation of the model layer asks of an operation
// that fills its shape with a pattern, made through the class factory by
// class id (the pattern fill itself lives in the paint layer, above this
// one). An op that can fill with a pattern derives from this interface as
// well as from GRAPHIST_GI_OP; the caller finds it with a cross cast.
//
// A caller lends the op a pattern store (setPatternStore), a fill colour
// (setFillSource, copied or borrowed as the paint op's setSource rules go)
// and a shape and interpreter (GRAPHIST_GI_OP's links, borrowed), prepares
// it (GRAPHIST_GI_OP::_acqData), replays it (BRED_OP::replayOn) and takes
// everything lent back before it deletes the op.
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"

class COLOR;
class PIX_STORE;

class PATTERN_FILL {
public:
    // The pattern the fill repeats: borrowed until a null store detaches
    // it; the op's own pattern copy, if any, stays untouched.
    virtual void setPatternStore(PIX_STORE* store) = 0;
    // TRUE: every interactive perform takes the session's pattern afresh;
    // a caller that lends its own pattern clears it.
    virtual void setAcquireFlag(Boolean on) = 0;
    // The fill colour (the paint op's setSource).
    virtual void setFillSource(COLOR* colour) = 0;
    // The tile method (0 the pattern alone, 1 two above each other, 2 two
    // side by side, 3 two by two).
    virtual void setTileMethod(std::int32_t method) = 0;

protected:
    ~PATTERN_FILL() = default;
};
