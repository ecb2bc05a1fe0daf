// SESSION: the cross hair it keeps to mark a point on a picture.
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/shapes/cross_hair.h"
#include "engine/model/session/brush_sources.h"
#include "engine/model/session/session.h"

namespace {

// The arms of the session's cross hair, in pixels.
constexpr std::int32_t CROSS_HAIR_ARMS = 20;

}  // namespace

void SESSION::makeCrossHair() {
    ENGINE_ROUTINE;
    auto* made = new (std::nothrow) CROSS_HAIR(CROSS_HAIR_ARMS, CROSS_HAIR_ARMS);
    if (!made) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "CROSS_HAIR::CROSS_HAIR( long, long )");
        return;
    }
    if (statusFailed()) {
        // Reported by the constructor; the session goes without one.
        openLevel();
        delete made;
        return;
    }
    cross_hair_ = made;
}

CROSS_HAIR* viewCloneCrossHair() {
    if (theSession && theSession->viewCrossHair()) return theSession->viewCrossHair();
    static CROSS_HAIR* const mark = new CROSS_HAIR(CROSS_HAIR_ARMS, CROSS_HAIR_ARMS);
    return mark;
}
