/*
 * Paints a shape with pixels from the session's background store, and falls back to PAINT_OP's own
 * painting when the session, its background flag, the store or the picture is lacking. The
 * constructor marks the op to use the host's background colour. duplicate fills its copies through
 * copyTo, so state added to the body has to be carried there and compared in isEquivalent. The
 * source choice takes no part in _perform.
 */
#include "engine/paint/paint_source_op.h"

#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/source_raster.h"

namespace {
constexpr const char* LOC_DUPLICATE = "PAINT_SOURCE_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";
}

PAINT_SOURCE_OP::PAINT_SOURCE_OP(const ImplConstr& ic) : PAINT_OP(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed() || !viewBody()) return;
    // The bit is ORed in so that the op keeps its other flags; without a body there is no word to
    // change, hence the test before.
    setFlagsWord(viewFlagsWord() | FLAG_HOST_BACKGROUND);
}

void PAINT_SOURCE_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    duplicateOp<PAINT_SOURCE_OP>(mgr, out, is_new, LOC_DUPLICATE, [] { return new (std::nothrow) PAINT_SOURCE_OP; },
                                 [this](PAINT_SOURCE_OP* copy, Boolean) { copyTo(copy); });
}

void PAINT_SOURCE_OP::copyTo(BRED_OP* other) {
    auto* theirs = dynamic_cast<PAINT_SOURCE_OP*>(other);
    // An op of another class gets nothing at all, not even the PAINT_OP part.
    if (!theirs || theirs == this) return;
    theirs->setSourceChoice(viewSourceChoice());
    _copyTo(theirs);
}

Boolean PAINT_SOURCE_OP::isEquivalent(const BRED_OP* other) {
    const auto* theirs = dynamic_cast<const PAINT_SOURCE_OP*>(other);
    // The cast also gives null for a null pointer, so comparing with nothing is FALSE.
    if (!theirs || theirs->viewSourceChoice() != viewSourceChoice()) return FALSE;
    return PAINT_OP::isEquivalent(other);
}

void PAINT_SOURCE_OP::_perform() {
    ENGINE_ROUTINE;
    auto* background = theSession ? static_cast<PIX_STORE*>(theSession->viewSlot(0)) : nullptr;
    PICTURE* picture = viewPicture();
    if (!theSession || !theSession->viewUseBackgroundFlag() || !background || !picture) {
        PAINT_OP::_perform();
        return;
    }
    SOURCE_RASTER source;
    source.tileKind = 2;  // the store's current tiles
    source.setPixStore(background);
    float opacity = 0.0f;
    viewOpacity(&opacity);
    const std::uint8_t* body = viewBody();
    const std::int32_t flags = viewFlagsWord();
    // The mode bytes are passed in the order 2, 1, 3 from MODE_OFFSET, not in the order they are
    // stored.
    picture->render(1, viewBrush(), viewStrokeShape(), viewInvertedFlag(), viewBodyInt32(PIXEL_TYPE_OFFSET), &source,
                    opacity, body[MODE_OFFSET + 2], body[MODE_OFFSET + 1], body[MODE_OFFSET + 3],
                    static_cast<std::uint32_t>(viewBodyInt32(COLOR_OFFSET)), viewSource(), viewAttenuator(), nullptr,
                    flags & FLAG_CONSISTENT_OPACITY ? TRUE : FALSE, picture->showsRegions(),
                    flags & FLAG_PRESERVE_TRANSPARENCY ? 1 : 0);
    // The store came from the session's slot and was not made here; the raster lets go of it
    // before going out of scope.
    source.setPixStore(nullptr);
}

void registerPaintSourceOpClass() {
    PERS_CLASS_FACTORY::registerLoadOf<PAINT_SOURCE_OP>();
    registerCachedObject("PaintSourceOp", makeCachedObject<PAINT_SOURCE_OP>);
}
