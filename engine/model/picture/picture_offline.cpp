// PICTURE: the full-resolution rendering of the graphics under an op that an
// offline picture recorded.
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_offline.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/simple_raster.h"

namespace {
constexpr const char* LOC_REPLAY_ON_CURRENT = "PICTURE::replayOnCurrent( GRAPHIC_LIST *, const BBOX&, PIX_STORE ** )";
}  // namespace

void replayOnCurrent(PICTURE* picture, GRAPHIC_LIST* list, const BBOX& area, PIX_STORE** out) {
    ENGINE_ROUTINE;
    *out = nullptr;
    if (!theSession) {
        reportInvalidInvocation(LOC_REPLAY_ON_CURRENT);
        return;
    }
    PIX_STORE* store = theSession->makeScratchStore(LOC_REPLAY_ON_CURRENT);
    if (!store) return;
    PIX_STORE* display = picture->viewDisplayStore();
    std::int32_t width = 0, height = 0;
    picture->viewSize(&width, &height);
    const Otype type = display && display->pixelType() ? display->pixelType() : RGBA8;
    store->createBlank(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), type, 0, 0, 0);
    BBOX whole;
    store->viewBBox(&whole);
    BBOX part;
    area.intersect(whole, part);
    if (!statusFailed() && display && !part.isEmpty()) {
        BBOX shown;
        display->viewBBox(&shown);
        BBOX copied;
        part.intersect(shown, copied);
        LONG_POINT origin(0, 0);
        // A working store reads the display store's pixels page by page as
        // the graphics and the op look at them (an op reads a small part of
        // a large picture); any other store takes the copy at once.
        auto* simple = dynamic_cast<SIMPLE_RASTER*>(store);
        if (!copied.isEmpty() && !(simple && simple->setBacking(display, copied)))
            store->copyFrom(display, copied, origin, -1.0f, -1, -1, 0);
    }
    if (statusFailed()) {
        theSession->deleteScratchStore(store);
        return;
    }
    std::vector<GRAPHIC*> graphics;
    if (list) {
        list->pushCursor();
        GRAPHIC* graphic = nullptr;
        Boolean found = FALSE;
        for (list->viewFirst(&graphic, &found); found && !statusFailed(); list->viewNext(&graphic, &found))
            if (graphic) graphics.push_back(graphic);
        list->popCursor();
    }
    BBOX saved_box;
    picture->viewReplayBBox(&saved_box);
    picture->setDisplayStore(store);
    picture->setReplayBBox(part);
    for (GRAPHIC* graphic : graphics) {
        if (statusFailed()) break;
        graphic->replayOn(picture);
    }
    picture->setDisplayStore(display);
    picture->setReplayBBox(saved_box);
    if (statusFailed()) {
        theSession->deleteScratchStore(store);
        return;
    }
    *out = store;
}
