// Helpers shared by the sources of GRAPHIC (not part of its interface).
#pragma once

#include "engine/geometry/shapes/region_shadow.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/session/session.h"

// Pops the list's saved cursor; a failure pending before stays reported.
void restoreOpListCursor(BRED_OP_LIST* list);

// Saves an op list's cursor and restores it on every exit, a failure pending
// or not.
class CURSOR_KEEPER {
public:
    explicit CURSOR_KEEPER(BRED_OP_LIST* list) : list_(list) {
        if (list_) list_->pushCursor();
        if (statusFailed()) list_ = nullptr;
    }
    ~CURSOR_KEEPER() {
        if (list_) restoreOpListCursor(list_);
    }
    CURSOR_KEEPER(const CURSOR_KEEPER&) = delete;
    CURSOR_KEEPER& operator=(const CURSOR_KEEPER&) = delete;

private:
    BRED_OP_LIST* list_;
};

// What the box and damage walks ask of one op: a recorded op, or the shadow
// of the graphic's region, which they visit like an op.
struct WALKED_OP {
    BRED_OP* op = nullptr;
    REGION_SHADOW* shadow = nullptr;

    static WALKED_OP of(BRED_OP* o) { return WALKED_OP{o, nullptr}; }
    static WALKED_OP of(REGION_SHADOW* s) { return WALKED_OP{nullptr, s}; }

    Boolean isDisabled() const { return op ? op->isDisabled() : shadow->isShadowDisabled(); }
    void viewRenderedBBox(BBOX& box, std::int16_t* border, std::int32_t* margin, std::int32_t* extra) const {
        if (op) op->viewRenderedBBox(box, border, margin, extra);
        else shadow->viewRenderedBBox(box, border, margin, extra);
    }
    Boolean isUnbounded() const { return op ? op->isUnbounded() : shadow->isUnbounded(); }
    Boolean dependsOnWholeRegion() const { return op ? op->dependsOnWholeRegion() : shadow->dependsOnWholeRegion(); }
    Boolean rendersWholeArea() const { return op ? op->rendersWholeArea() : shadow->rendersWholeArea(); }
    Otype viewClassId() const { return op ? op->viewClassId() : shadow->viewShadowObject()->viewClassId(); }
};

// A progress sub-range of the session: opened by begin, closed by end or, on
// a failure exit, by the destructor (the failure stays reported). A begin the
// user stopped leaves nothing to close.
class PROGRESS_RANGE {
public:
    PROGRESS_RANGE() = default;
    PROGRESS_RANGE(const PROGRESS_RANGE&) = delete;
    PROGRESS_RANGE& operator=(const PROGRESS_RANGE&) = delete;
    ~PROGRESS_RANGE() {
        if (!open_) return;
        ENGINE_ROUTINE;
        if (statusFailed()) openLevel();
        end();
    }
    void begin() {
        if (!theSession) return;
        theSession->progressBegin();
        open_ = !statusFailed();
    }
    void report(std::int32_t done, std::int32_t total) {
        if (theSession) theSession->progressReportCount(done, total);
    }
    void end() {
        if (!open_) return;
        open_ = false;
        theSession->progressEnd();
    }

private:
    bool open_ = false;
};
