// LOW_RES_REVEAL_OP: the reveal brush of a picture worked on at low
// resolution, and the REVEAL_OP it becomes at full resolution.
#include "engine/model/ops/low_res_reveal_op.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/model/layers/overlay_layer.h"
#include "engine/model/ops/source_define_ops.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"

namespace {

constexpr const char* LOC_DOWN = "LOW_RES_REVEAL_OP::handleEvent( DOWN_EVENT& , BRED *, Boolean * )";
constexpr const char* LOC_SOURCE = "LOW_RES_REVEAL_OP::getSrcPixStore( PIX_STORE ** )";
constexpr const char* LOC_DUPLICATE = "LOW_RES_REVEAL_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";
constexpr const char* LOC_REMAP_RENDERED = "LOW_RES_REVEAL_OP::_remap( PICTURE *, PIX_STORE *, \t\t\t\t\t  RASTER_OP ** )";
constexpr const char* LOC_REMAP_OWN = "LOW_RES_REVEAL_OP::_remap( PICTURE *, \t\t\t\t\t  RASTER_OP ** )";

// The full-resolution class, made through the class factory (it lives in a
// higher layer).
constexpr Otype REVEAL_OP_CLASS_ID = 54;

// Without a picture or a display store the box stays inverted (right and bottom at -1, before left
// and top at 0), which stands for no area. In getLimitBBox an offset of (5, 5) turns such a source
// into left 5 and right 4 at most, so the limit comes out inverted as well.
BBOX displayBoxOf(PICTURE* picture) {
    BBOX box(0, 0, -1, -1);
    if (PIX_STORE* store = picture ? picture->viewDisplayStore() : nullptr) store->viewBBox(&box);
    return box;
}

}  // namespace

LOW_RES_REVEAL_OP::LOW_RES_REVEAL_OP() : LOW_RES_REVEAL_OP(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {}

// Only a new op has its path link cleared here. An op that belongs to a file returns before that,
// so the link it was stored with survives construction.
LOW_RES_REVEAL_OP::LOW_RES_REVEAL_OP(const ImplConstr& ic) : LOW_RES_RASTER_OP(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed() || !viewBody() || viewFile()) return;
    setLinkAt(SOURCE_PATH_LINK, nullptr);
}

// An unloaded op, or one without a body, has no links to look at and is left alone. Otherwise the
// link is emptied before the array goes, so the op never points at a deleted object, and the array
// is deleted only when the op owns its links.
LOW_RES_REVEAL_OP::~LOW_RES_REVEAL_OP() {
    if (isUnloaded() || !viewBody()) return;
    PERS_OBJECT* path = viewLinkSlot(SOURCE_PATH_LINK).object;
    setLinkAt(SOURCE_PATH_LINK, nullptr);
    if (viewLinksOwned()) delete path;
}

// ---------------------------------------------------------------------------
// The source's path

PERSD_ARRAY* LOW_RES_REVEAL_OP::viewPathArray() const noexcept {
    // The cast gives null for an empty link and for an object of another class alike, so callers
    // need a single test.
    return dynamic_cast<PERSD_ARRAY*>(viewLinkSlot(SOURCE_PATH_LINK).object);
}

std::string LOW_RES_REVEAL_OP::viewSourcePath() const {
    PERSD_ARRAY* array = viewPathArray();
    // Two elements are the least a usable path can have: one character and its NUL.
    if (!array || array->viewElementSize() != 1 || array->viewElementCount() < 2) return {};
    const auto* text = reinterpret_cast<const char*>(array->viewElements());
    const auto n = static_cast<std::size_t>(array->viewElementCount());
    // The closing NUL has to be checked before strlen runs, since it is what keeps strlen inside
    // the array. A path "a/b" is held as 4 elements, the last one zero; should a NUL come earlier,
    // the text ends there.
    if (text[n - 1] != '\0') return {};
    return std::string(text, std::strlen(text));
}

// The new array is built completely before the link changes, so a failed allocation leaves the
// previous path in place. An empty path skips the allocation and simply empties the link.
void LOW_RES_REVEAL_OP::setSourcePath(const std::string& path) {
    ENGINE_ROUTINE;
    PERS_OBJECT* previous = viewLinkSlot(SOURCE_PATH_LINK).object;
    PERSD_ARRAY* array = nullptr;
    if (!path.empty()) {
        array = new (std::nothrow)
            PERSD_ARRAY(1, static_cast<std::int32_t>(path.size() + 1),
                        ImplConstr::detached(PERSD_ARRAY::CLASS_ID, PERSD_ARRAY::BODY_SIZE, PERSD_ARRAY::LINK_SIZE));
        if (!array || statusFailed()) {
            if (statusFailed()) openLevel();
            delete array;
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_DUPLICATE);
            return;
        }
        std::memcpy(array->viewElements(), path.c_str(), path.size() + 1);
    }
    setLinkAt(SOURCE_PATH_LINK, array);
    // The old array is deleted only after the link has stopped naming it, and only if the op owns
    // its links.
    if (previous && viewLinksOwned()) delete previous;
}

// ---------------------------------------------------------------------------
// The stroke

void LOW_RES_REVEAL_OP::takeRevealDefinition() noexcept { reveal_ = viewBrushSources()->reveal; }

// The definition is taken afresh because the session's may have changed since the last press. On a
// refusal is_op_completed is set to TRUE, so that the caller does not go on with a stroke that
// never started.
void LOW_RES_REVEAL_OP::handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    takeRevealDefinition();
    PICTURE* picture = bred ? bred->viewPicture() : nullptr;
    if (picture) borrowGraphicsOf(picture);
    if (!picture || reveal_.target != picture) {
        *is_op_completed = TRUE;
        reportError(LOW_RES_REVEAL_NOT_TARGET, MSG_LOW_RES_REVEAL_NOT_TARGET, LOC_DOWN);
        return;
    }
    // The flag is read from the offset in the op's body, which getOffset fills from the
    // definition. Only the low byte counts: 0x0100 leaves the brush mode off, 0x0101 turns it on.
    const Boolean brush_mode = (viewOffset().flag & 0xFF) != 0 ? TRUE : FALSE;
    setSourceBrushMode(brush_mode);
    // Through the brush the stroke is sampled as the tool asked (a value of
    // 0, never given, would leave the stroke no samples: it is not handed).
    if (brush_mode && shape_value_ > 0) {
        if (GEOM_COMP* stroke = viewStrokeShape()) stroke->setSubsampleFactor(shape_value_);
    }
    GEOM_OP::handleEvent(event, bred, is_op_completed);
}

BRED_OP* LOW_RES_REVEAL_OP::viewAlternateOp() { return &sharedDefineOp<DEFINE_REVEAL_SRC_TGT_OP>(); }

void LOW_RES_REVEAL_OP::refreshRegionLayer() {
    // The qualified call bypasses virtual dispatch: BRED_OP's version runs on the shared op even
    // if that op's class overrides it.
    sharedDefineOp<DEFINE_REVEAL_SRC_TGT_OP>().BRED_OP::refreshRegionLayer();
}

void LOW_RES_REVEAL_OP::handleEvent(UP_EVENT& event, Boolean* is_op_completed) {
    GEOM_OP::handleEvent(event, is_op_completed);
    // The mode is cleared after GEOM_OP has handled the release, so the end of the stroke is still
    // handled in the mode it began with. No status is tested in between, so a failed release
    // clears it too.
    setSourceBrushMode(FALSE);
}

void LOW_RES_REVEAL_OP::_acqData() {
    ENGINE_ROUTINE;
    // The definition has to be in reveal_ before the base acquires, because getOffset,
    // getLimitBBox and getSrcPixStore all answer from it.
    takeRevealDefinition();
    LOW_RES_RASTER_OP::_acqData();
}

// The offset is left in reveal_. With the target null, getSrcPixStore refuses until the next press
// or acquisition. A live op's duplicate finds the path through reveal_.source, so that copy has to
// be made before this runs.
void LOW_RES_REVEAL_OP::_releaseData() {
    reveal_.source = nullptr;
    reveal_.target = nullptr;
    reveal_.value = 0;
    LOW_RES_RASTER_OP::_releaseData();
}

void LOW_RES_REVEAL_OP::hookWithArgument(void* bred) {
    // The session's definition is read here, not reveal_, whose pictures are null after a release.
    // The argument must really be a BRED, as the cast from void cannot check it.
    const BRUSH_SOURCES::REVEAL_DEFINITION& definition = viewBrushSources()->reveal;
    PICTURE* picture = bred ? static_cast<BRED*>(bred)->viewPicture() : nullptr;
    if (!definition.defined || !picture || definition.target != picture) return;
    if (REVEAL_LAYER* layer = picture->viewRevealLayer()) layer->clearSource();
}

void LOW_RES_REVEAL_OP::getOffset(const LONG_POINT&, LONG_POINT& offset) {
    offset = reveal_.offset;
    // Writing the offset to the body keeps it past _releaseData; the conversion to full resolution
    // later reads it from there.
    setOffset(reveal_.offset);
}

// BBOX takes top, left, right, bottom. With both display boxes (0, 0, 99, 99) and an offset of x
// 30, y 10, the limit is (10, 30, 99, 99): the target's first 30 columns and 10 rows have no
// source pixels over them.
void LOW_RES_REVEAL_OP::getLimitBBox(const LONG_POINT&, BBOX& box) {
    const BBOX s = displayBoxOf(reveal_.source);
    const BBOX t = displayBoxOf(owningPicture());
    const LONG_POINT d = reveal_.offset;
    box = BBOX(std::max(t.top, s.top + d.y), std::max(t.left, s.left + d.x), std::min(t.right, s.right + d.x),
               std::min(t.bottom, s.bottom + d.y));
}

void LOW_RES_REVEAL_OP::getSrcPixStore(PIX_STORE** store) {
    PICTURE* picture = owningPicture();
    // On a refusal *store is left as the caller had it; a target without a source gives null and
    // no error.
    if (!picture || reveal_.target != picture) {
        reportError(LOW_RES_REVEAL_NOT_TARGET, MSG_LOW_RES_REVEAL_NOT_TARGET, LOC_SOURCE);
        return;
    }
    *store = reveal_.source ? reveal_.source->viewDisplayStore() : nullptr;
}

// ---------------------------------------------------------------------------
// Copies and the remap

void LOW_RES_REVEAL_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    // A recorded op already carries the path in its link, while a live one knows its source only
    // as a picture and has to ask the session's cache for the path.
    const Boolean recorded = viewLinksOwned();
    duplicateLowRes<LOW_RES_REVEAL_OP>(
        mgr, out, is_new, LOC_DUPLICATE, [] { return new (std::nothrow) LOW_RES_REVEAL_OP; },
        [&](LOW_RES_REVEAL_OP* copy) {
            // These two bytes lie past the 276 bytes of the base's body, so they are copied here.
            // This step runs only for a newly made copy, once _copyTo has succeeded.
            copy->viewBody()[FIRST_OPTION_OFFSET] = viewBody()[FIRST_OPTION_OFFSET];
            copy->viewBody()[SECOND_OPTION_OFFSET] = viewBody()[SECOND_OPTION_OFFSET];
            PICTURE_CACHE* cache = recorded ? nullptr : pictureCacheOfSession();
            copy->setSourcePath(recorded ? viewSourcePath() : cache ? cache->viewPathOf(reveal_.source) : std::string());
        });
}

BRED_OP* LOW_RES_REVEAL_OP::newRevealOp(PIX_STORE* pixels, const char* location) {
    // The op's own raster manager is the right one at this point, because remapToFullRes makes the
    // destination's manager the op's before the pixels are remapped.
    return newRemappedOp(REVEAL_OP_CLASS_ID, viewOwnRasterMgr(), pixels, location);
}

void LOW_RES_REVEAL_OP::_remap(PICTURE*, BRED_OP** out) {
    ENGINE_ROUTINE;
    if (BRED_OP* made = newRevealOp(viewStoredPixels(), LOC_REMAP_OWN)) *out = made;
}

// The rendering serves only for its pixel type; the pixels themselves come from the source
// picture's display store.
void LOW_RES_REVEAL_OP::_remap(PICTURE*, PIX_STORE* rendered, BRED_OP** out) {
    ENGINE_ROUTINE;
    // The source: the full picture of an offline path when it is open,
    // else the picture of the path itself.
    const std::string path = viewSourcePath();
    PICTURE* source = nullptr;
    Boolean found = FALSE;
    PICTURE_CACHE* cache = path.empty() ? nullptr : pictureCacheOfSession();
    if (cache) {
        cache->find(fullPicturePath(path).c_str(), &source, &found);
        // The path itself is tried only when the full picture is not found, so full-resolution
        // pixels win when both pictures are open.
        if (!found) cache->find(path.c_str(), &source, &found);
    }
    PIX_STORE* shown = source ? source->viewDisplayStore() : nullptr;
    GEOM_COMP* area = viewAreaShape();
    GEOM_INTERP* brush = viewBrush();
    if (!found || !shown || !area || !theSession) {
        reportError(LOW_RES_REVEAL_NO_SOURCE, MSG_LOW_RES_REVEAL_NO_SOURCE, LOC_REMAP_RENDERED);
        return;
    }
    BBOX box;
    if (brush) {
        // The brush must hold the area shape before it is asked for its box, and it keeps that
        // shape afterwards. Without a brush the shape's own box is used.
        brush->setShape(area);
        brush->viewOpBBox(box);
    } else {
        area->viewBBox(box);
    }
    if (statusFailed()) return;
    // A missing rendering, or one whose type is 0, falls back to the source's pixel type.
    const Otype type = rendered && rendered->pixelType() ? rendered->pixelType() : shown->pixelType();
    PIX_STORE* pixels = newBlankScratch(box, type, LOC_REMAP_RENDERED);
    if (!pixels) return;
    source->open(FALSE, FALSE);
    const LONG_POINT offset = viewOffset();
    // The offset is destination minus source, so it is subtracted to get back to the source. A box
    // of top 100, left 200, right 299, bottom 179 with an offset of x 30, y 10 reads top 90, left
    // 170, right 269, bottom 169.
    const BBOX moved(box.top - offset.y, box.left - offset.x, box.right - offset.x, box.bottom - offset.y);
    LONG_POINT origin(moved.left, moved.top);
    if (!statusFailed()) pixels->copyFrom(shown, moved, origin, 1.0f, -1, -1, 0);
    // The close runs whether or not the copy succeeded; the status is looked at again only after
    // it.
    source->close(FALSE);
    BRED_OP* made = nullptr;
    if (!statusFailed()) made = newRevealOp(pixels, LOC_REMAP_RENDERED);
    // The new op has its own copy of the pixels, made through its manager, so the scratch store
    // goes on success and on failure alike.
    theSession->deleteScratchStore(pixels);
    if (made) *out = made;
}

void registerLowResRevealOpClass() {
    PERS_CLASS_FACTORY::registerClass(LOW_RES_REVEAL_OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          // The nothrow form gives the factory a null pointer when
                                          // memory runs out, instead of an exception.
                                          return new (std::nothrow) LOW_RES_REVEAL_OP(ic);
                                      });
}
