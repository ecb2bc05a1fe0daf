// What the clone, reveal and pattern brushes read of the session's tool
// state: the clone source defined on a picture (whether one is set, its
// point, the picture and the edit window it was set in, not owned, and the
// second value the tool keeps with it), the cross-hair (arms of 20 by 20)
// that marks it on the source picture's rubber-band layer and whether that
// mark is shown, the reveal definition (whether one is defined, its source
// point, the offset from source to target coordinates, the source and
// target pictures, not owned, and a value the tool keeps with them), and
// the current pattern (a store, not owned; null: none). Whoever defines
// them sets them here; one record for the process, as the session is one,
// until the session's palettes hold them.
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/points.h"
#include "engine/geometry/shapes/cross_hair.h"

class BRED;
class PICTURE;
class PIX_STORE;

struct BRUSH_SOURCES {
    struct CLONE_SOURCE {
        Boolean set = FALSE;
        LONG_POINT point;
        PICTURE* picture = nullptr;
        BRED* window = nullptr;
        std::int32_t second = 0;
    };
    struct REVEAL_DEFINITION {
        Boolean defined = FALSE;
        LONG_POINT source_point;
        LONG_POINT offset;
        PICTURE* source = nullptr;
        PICTURE* target = nullptr;
        // The window the source was set in.
        BRED* window = nullptr;
        std::int32_t value = 0;
        // As the session was given them (SESSION::setRevealSrcTgt).
        LONG_POINT target_point;
        std::int16_t mode = 0;
    };
    CLONE_SOURCE clone_source;
    REVEAL_DEFINITION reveal;
    Boolean source_mark_shown = FALSE;
    PIX_STORE* pattern = nullptr;
};

// The cross-hair that marks the clone source: the session's (never null;
// without a session, or when the session could not make its own, one made
// on first use and kept for the process).
CROSS_HAIR* viewCloneCrossHair();

// The process's record (never null).
inline BRUSH_SOURCES* viewBrushSources() noexcept {
    static BRUSH_SOURCES sources;
    return &sources;
}
