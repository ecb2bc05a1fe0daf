#include "engine/model/layers/rband_rend_layer.h"

#include <new>

#include "engine/geometry/base/geom_comp.h"
#include "engine/model/layers/canvas_layer.h"
#include "engine/model/layers/rend_layer.h"

RBAND_REND_LAYER::~RBAND_REND_LAYER() {
    ENGINE_ROUTINE;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    for (drawn_.viewFirst(&member, &found); found; drawn_.viewNext(&member, &found))
        delete static_cast<DRAWN_ITEM*>(member);
}

LINKED_LIST* RBAND_REND_LAYER::listOf(Ordinal kind) noexcept {
    return kind >= 1 && kind <= 3 ? &registered_[kind - 1] : nullptr;
}

Boolean RBAND_REND_LAYER::find(ITEM_KIND kind, const GEOM_COMP* shape, const FLOAT_POINT& point, LL_Member* member) {
    ENGINE_ROUTINE;
    Boolean found = FALSE;
    for (drawn_.viewFirst(member, &found); found; drawn_.viewNext(member, &found)) {
        const auto* item = static_cast<const DRAWN_ITEM*>(*member);
        if (item->kind != kind) continue;
        if (kind == ITEM_KIND::DOT ? item->point.x == point.x && item->point.y == point.y : item->shape == shape)
            return TRUE;
    }
    return FALSE;
}

void RBAND_REND_LAYER::toggle(ITEM_KIND kind, const GEOM_COMP* shape, const FLOAT_POINT& point) {
    ENGINE_ROUTINE;
    ++draw_calls_;
    LL_Member member = nullptr;
    if (find(kind, shape, point, &member)) {
        drawn_.removeMember(member);
        delete static_cast<DRAWN_ITEM*>(member);
        return;
    }
    auto* item = new (std::nothrow) DRAWN_ITEM{kind, shape, point};
    if (!item) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "RBAND_REND_LAYER::draw( )");
        return;
    }
    drawn_.addAtEnd(item);
    if (statusFailed()) delete item;
}

void RBAND_REND_LAYER::addShape(GEOM_COMP* shape, Ordinal kind, int) {
    ENGINE_ROUTINE;
    LINKED_LIST* list = listOf(kind);
    if (!list) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION,
                    "RBAND_REND_LAYER::addShape( GEOM_COMP*, Ordinal, int )");
        return;
    }
    list->addAtEnd(shape);
    if (statusFailed()) return;
    shape->setRbandRendLayer(this);
    if (statusFailed()) return;
    redrawShape(shape, FALSE);
    if (statusFailed()) return;
    if (shape->isKnotsAllowed() && shape->isKnotsShown()) redrawKnots(shape);
}

void RBAND_REND_LAYER::removeShape(GEOM_COMP* shape, Ordinal kind) {
    ENGINE_ROUTINE;
    LINKED_LIST* list = listOf(kind);
    if (!list) return;
    Boolean found = FALSE;
    list->find(shape, &found);
    if (!found) return;
    list->removeMember(shape);
    if (isOutlineDrawn(shape)) toggle(ITEM_KIND::OUTLINE, shape, FLOAT_POINT());
    if (areKnotsDrawn(shape)) toggle(ITEM_KIND::KNOTS, shape, FLOAT_POINT());
    shape->setRbandRendLayer(nullptr);
}

void RBAND_REND_LAYER::removeAllShapes(Ordinal kind) {
    ENGINE_ROUTINE;
    LINKED_LIST* list = listOf(kind);
    while (list && list->viewCount() > 0) {
        LL_Member member = nullptr;
        Boolean found = FALSE;
        list->viewFirst(&member, &found);
        if (!found || statusFailed()) return;
        removeShape(static_cast<GEOM_COMP*>(member), kind);
        if (statusFailed()) return;
    }
}

void RBAND_REND_LAYER::replaceShape(GEOM_COMP* old_shape, GEOM_COMP* new_shape, Boolean redraw) {
    ENGINE_ROUTINE;
    for (Ordinal kind = 1; kind <= 3; ++kind) {
        Boolean found = FALSE;
        listOf(kind)->replace(old_shape, new_shape, &found);
        if (!found) continue;
        if (redraw && isOutlineDrawn(old_shape)) toggle(ITEM_KIND::OUTLINE, old_shape, FLOAT_POINT());
        old_shape->setRbandRendLayer(nullptr);
        new_shape->setRbandRendLayer(this);
        if (redraw) redrawShape(new_shape, FALSE);
        return;
    }
}

void RBAND_REND_LAYER::redrawShape(GEOM_COMP* shape, Boolean recompute) {
    ENGINE_ROUTINE;
    if (recompute) {
        shape->endLoadRubberBand(TRUE);
        if (statusFailed()) return;
    }
    shape->rband_restart = TRUE;
    toggle(ITEM_KIND::OUTLINE, shape, FLOAT_POINT());
    shape->rband_restart = FALSE;
}

void RBAND_REND_LAYER::redrawShapeIn(GEOM_COMP* shape, const BBOX&, Boolean recompute) {
    redrawShape(shape, recompute);
}

void RBAND_REND_LAYER::redrawKnots(GEOM_COMP* shape) { toggle(ITEM_KIND::KNOTS, shape, FLOAT_POINT()); }

void RBAND_REND_LAYER::invertDot(const FLOAT_POINT& point) { toggle(ITEM_KIND::DOT, nullptr, point); }

Boolean RBAND_REND_LAYER::isOutlineDrawn(const GEOM_COMP* shape) {
    LL_Member m = nullptr;
    return find(ITEM_KIND::OUTLINE, shape, FLOAT_POINT(), &m);
}

Boolean RBAND_REND_LAYER::areKnotsDrawn(const GEOM_COMP* shape) {
    LL_Member m = nullptr;
    return find(ITEM_KIND::KNOTS, shape, FLOAT_POINT(), &m);
}

Boolean RBAND_REND_LAYER::isDotDrawn(const FLOAT_POINT& point) {
    LL_Member m = nullptr;
    return find(ITEM_KIND::DOT, nullptr, point, &m);
}

Boolean RBAND_REND_LAYER::isRegistered(const GEOM_COMP* shape, Ordinal kind) {
    ENGINE_ROUTINE;
    LINKED_LIST* list = listOf(kind);
    if (!list) return FALSE;
    Boolean found = FALSE;
    list->find(const_cast<GEOM_COMP*>(shape), &found);
    return found;
}

GEOM_COMP* RBAND_REND_LAYER::viewFirstShape(Ordinal kind) {
    ENGINE_ROUTINE;
    LINKED_LIST* list = listOf(kind);
    if (!list) return nullptr;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    list->viewFirst(&member, &found);
    return found ? static_cast<GEOM_COMP*>(member) : nullptr;
}

void RBAND_REND_LAYER::registerShape(GEOM_COMP* shape, Ordinal kind) {
    ENGINE_ROUTINE;
    LINKED_LIST* list = listOf(kind);
    if (!list) {
        reportInvalidInvocation("RBAND_REND_LAYER::registerShape( GEOM_COMP*, Ordinal )");
        return;
    }
    list->addAtEnd(shape);
    if (statusFailed()) return;
    shape->setRbandRendLayer(this);
}

template <typename F>
void RBAND_REND_LAYER::forEachShape(Ordinal kind, F&& visit) {
    ENGINE_ROUTINE;
    LINKED_LIST* list = listOf(kind);
    if (!list) return;
    list->pushCursor();
    if (statusFailed()) return;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&member, &found); found && !statusFailed(); list->viewNext(&member, &found))
        visit(static_cast<GEOM_COMP*>(member));
    list->popCursor();
}

void RBAND_REND_LAYER::eraseShapes(Ordinal kind) {
    forEachShape(kind, [&](GEOM_COMP* shape) {
        if (isOutlineDrawn(shape)) toggle(ITEM_KIND::OUTLINE, shape, FLOAT_POINT());
        if (!statusFailed() && areKnotsDrawn(shape)) toggle(ITEM_KIND::KNOTS, shape, FLOAT_POINT());
    });
}

void RBAND_REND_LAYER::drawShapes(Ordinal kind) {
    forEachShape(kind, [&](GEOM_COMP* shape) {
        if (!isOutlineDrawn(shape)) redrawShape(shape, FALSE);
    });
}
