// The colour spread sources (the protocol is in the header).
#include "engine/geometry/spreads/color_spread.h"

#include <new>

#include "engine/foundation/objects/class_factory.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/geometry/spreads/line_spread.h"
#include "engine/geometry/spreads/point_spread.h"
#include "engine/geometry/spreads/shape_spread.h"

COLOR_SPREAD::COLOR_SPREAD(const ImplConstr& ic) : SOURCE(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    // A new object starts with an empty link, which viewSpread and deleteSpread rely on. An object
    // built from a file is left with the link it has.
    if (!ic.file) setLinkAt(SPREAD_LINK, nullptr);
}

COLOR_SPREAD::~COLOR_SPREAD() {
    if (isUnloaded()) return;
    deleteSpread();
}

// Called from the destructor. The spread is released while still linked, then unlinked, then
// deleted, so the link never names a deleted object.
void COLOR_SPREAD::deleteSpread() noexcept {
    SPREAD* spread = viewSpread();
    if (!spread) return;
    ENGINE_ROUTINE;
    // Deletion can happen while an error is pending; a level is opened first in that case, ahead
    // of the release.
    if (statusFailed()) openLevel();
    spread->releaseSpread();
    setLinkAt(SPREAD_LINK, nullptr);
    delete spread;
}

void COLOR_SPREAD::loadPixelData(PIX_VEC_LIST* pix_vec_list_ptr) {
    if (SPREAD* spread = viewSpread()) spread->applySpreadOn(pix_vec_list_ptr);
}

Boolean COLOR_SPREAD::preparesOpaqueRows(Otype type) {
    SPREAD* spread = viewSpread();
    // Set afresh on each request: another pixel type, a missing spread or a refusal by
    // prepareColorRows clears the spread remembered from an earlier request.
    rows_spread_ = type == RGBA8 && spread && spread->prepareColorRows() ? spread : nullptr;
    return rows_spread_ ? TRUE : FALSE;
}

void COLOR_SPREAD::loadOpaqueRow(Otype, std::int32_t x, std::int32_t y, std::int32_t n, std::uint8_t* out) {
    // The remembered pointer is compared with the link as it is now, so a spread unlinked or
    // replaced since preparesOpaqueRows is not called. The row is then left unwritten.
    if (rows_spread_ && rows_spread_ == viewLinkSlot(SPREAD_LINK).object) rows_spread_->colorRow(x, y, n, out);
}

void COLOR_SPREAD::prepare() {
    if (SPREAD* spread = viewSpread()) spread->initForSpread(1);
}

void COLOR_SPREAD::setColor(COLOR* start, COLOR* end) {
    if (SPREAD* spread = viewSpread()) spread->setColor(start, end);
}

void COLOR_SPREAD::releaseSpread() {
    if (SPREAD* spread = viewSpread()) spread->releaseSpread();
}

template <class SPREAD_KIND>
void COLOR_SPREAD::makeSpread(const ImplConstr& ic, const char* location) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    // The base constructor has already run this under 290; here it runs under the kind's own id,
    // taken from ic.
    VERSION_CONTROL(ic.type, BODY_SIZE, LINK_SIZE);
    // An object read from a file gets no new spread, since one made here would replace the link it
    // came with.
    if (statusFailed() || ic.file) return;
    auto* spread = new (std::nothrow) SPREAD_KIND(SPREAD::COLOR_SOURCE);
    // A spread that was allocated but failed in its constructor is dropped and its own error
    // stays. Out of memory is reported just for a null result.
    if (spread && statusFailed()) {
        delete spread;
        return;
    }
    if (!spread) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    setLinkAt(SPREAD_LINK, spread);
}

template <class KIND>
void COLOR_SPREAD::duplicateAs(SOURCE** source_ptr_ptr, const char* location) {
    ENGINE_ROUTINE;
    // The Boolean constructor leaves link 1 empty. The plain one would make a spread that the
    // duplicate below would have to displace.
    auto* copy = new (std::nothrow) KIND(TRUE, ImplConstr::detached(KIND::CLASS_ID, BODY_SIZE, LINK_SIZE));
    if (copy && statusFailed()) {
        delete copy;
        return;
    }
    if (!copy) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    if (SPREAD* mine = viewSpread()) {
        OP_RASTER_MGR* mgr = nullptr;
        copy->viewOpRasterMgr(&mgr);
        // Asking the copy for its manager may leave an error behind. It is cleared so that the
        // test after duplicate judges duplicate alone, and mgr may still be null there.
        clearError();
        SPREAD* spread = nullptr;
        Boolean made = FALSE;
        mine->duplicate(&spread, mgr, &made);
        // The copy's link is still empty here, so deleting it touches no spread. The caller's
        // pointer is written after this point, once the copy is complete.
        if (statusFailed() || !spread) {
            delete copy;
            return;
        }
        copy->setLinkAt(SPREAD_LINK, spread);
    }
    *source_ptr_ptr = copy;
}

// ---------------------------------------------------------------------------
// The kinds

COLOR_POINT_SPREAD::COLOR_POINT_SPREAD(const ImplConstr& ic) : COLOR_SPREAD(ic) {
    makeSpread<POINT_SPREAD>(ic, "COLOR_POINT_SPREAD::COLOR_POINT_SPREAD( ImplConstr )");
}
// The Boolean's value is not used; it serves to select this overload.
COLOR_POINT_SPREAD::COLOR_POINT_SPREAD(Boolean, const ImplConstr& ic) : COLOR_SPREAD(ic) {
    ENGINE_ROUTINE;
    if (!statusFailed()) VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}
void COLOR_POINT_SPREAD::duplicate(SOURCE** source_ptr_ptr) {
    duplicateAs<COLOR_POINT_SPREAD>(source_ptr_ptr, "COLOR_POINT_SPREAD::duplicate( SOURCE **source_ptr_ptr )");
}

COLOR_LINE_SPREAD::COLOR_LINE_SPREAD(const ImplConstr& ic) : COLOR_SPREAD(ic) {
    makeSpread<LINE_SPREAD>(ic, "COLOR_LINE_SPREAD::COLOR_LINE_SPREAD( ImplConstr )");
}
COLOR_LINE_SPREAD::COLOR_LINE_SPREAD(Boolean, const ImplConstr& ic) : COLOR_SPREAD(ic) {
    ENGINE_ROUTINE;
    if (!statusFailed()) VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}
void COLOR_LINE_SPREAD::duplicate(SOURCE** source_ptr_ptr) {
    duplicateAs<COLOR_LINE_SPREAD>(source_ptr_ptr, "COLOR_LINE_SPREAD::duplicate( SOURCE **source_ptr_ptr )");
}
void COLOR_LINE_SPREAD::setBaseline(const FLOAT_POINT& start_pt, const FLOAT_POINT& end_pt) {
    // Does nothing when the link is empty or holds a spread of another class.
    if (auto* line = dynamic_cast<LINE_SPREAD*>(viewSpread())) line->setBaseline(start_pt, end_pt);
}

COLOR_SHAPE_SPREAD::COLOR_SHAPE_SPREAD(const ImplConstr& ic) : COLOR_SPREAD(ic) {
    makeSpread<SHAPE_SPREAD>(ic, "COLOR_SHAPE_SPREAD::COLOR_SHAPE_SPREAD( ImplConstr )");
}
COLOR_SHAPE_SPREAD::COLOR_SHAPE_SPREAD(Boolean, const ImplConstr& ic) : COLOR_SPREAD(ic) {
    ENGINE_ROUTINE;
    if (!statusFailed()) VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}
void COLOR_SHAPE_SPREAD::duplicate(SOURCE** source_ptr_ptr) {
    duplicateAs<COLOR_SHAPE_SPREAD>(source_ptr_ptr, "COLOR_SHAPE_SPREAD::duplicate( SOURCE **source_ptr_ptr )");
}
void COLOR_SHAPE_SPREAD::setShape(GEOM_COMP* outer, Boolean whole) {
    // As with the baseline, a missing spread or one of another class makes this a no-op.
    if (auto* shape = dynamic_cast<SHAPE_SPREAD*>(viewSpread())) shape->setShape(outer, whole);
}
void COLOR_SHAPE_SPREAD::setBorder(GEOM_COMP* outer, int depth, int width, Boolean whole) {
    if (auto* shape = dynamic_cast<SHAPE_SPREAD*>(viewSpread())) shape->setBorder(outer, depth, width, whole);
}

// The abstract base, 290, is not registered, as no object of it can be made.
void registerColorSpreadClasses() {
    PERS_CLASS_FACTORY::registerLoadOf<COLOR_POINT_SPREAD>();
    PERS_CLASS_FACTORY::registerLoadOf<COLOR_LINE_SPREAD>();
    PERS_CLASS_FACTORY::registerLoadOf<COLOR_SHAPE_SPREAD>();
}
