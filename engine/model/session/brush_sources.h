// What the clone, reveal and pattern brushes read of the session's tool
// state: the clone source defined on a picture (its point, the picture, not
// owned, and the second value the tool keeps with it), the cross-hair that
// marks it on the source picture and whether that mark is shown, the reveal
// definition (whether one is defined, its source point, the offset from
// source to target coordinates, the source and target pictures, not owned,
// and a value the tool keeps with them), and the current pattern (a store,
// not owned; null: none). Whoever defines them sets them
// here; one record for the process, as the session is one, until the
// session's palettes hold them.
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/points.h"

class PICTURE;
class PIX_STORE;

// The cross-hair that shows the clone source. A minimal form until the
// rubber-band shapes of the tools land: it keeps its centre and counts its
// moves.
class CROSS_HAIR {
public:
    void moveCenterTo(const LONG_POINT& point) noexcept {
        centre_ = point;
        ++moves_;
    }
    LONG_POINT viewCenter() const noexcept { return centre_; }
    std::int32_t viewMoveCount() const noexcept { return moves_; }

private:
    LONG_POINT centre_;
    std::int32_t moves_ = 0;
};

struct BRUSH_SOURCES {
    struct CLONE_SOURCE {
        LONG_POINT point;
        PICTURE* picture = nullptr;
        std::int32_t second = 0;
    };
    struct REVEAL_DEFINITION {
        Boolean defined = FALSE;
        LONG_POINT source_point;
        LONG_POINT offset;
        PICTURE* source = nullptr;
        PICTURE* target = nullptr;
        std::int32_t value = 0;
    };
    CLONE_SOURCE clone_source;
    REVEAL_DEFINITION reveal;
    CROSS_HAIR cross_hair;
    Boolean source_mark_shown = FALSE;
    PIX_STORE* pattern = nullptr;
};

// The process's record (never null).
inline BRUSH_SOURCES* viewBrushSources() noexcept {
    static BRUSH_SOURCES sources;
    return &sources;
}
