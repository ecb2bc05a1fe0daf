// POLY_GC: construction, lists, selection, loaders, copies and stored form.
#include "engine/geometry/shapes/poly_gc.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/loops/loop.h"
#include "engine/geometry/base/point_array.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/shapes/polypoint.h"
#include "engine/geometry/shapes/shape_list.h"

namespace {

constexpr const char* LOC_CTOR = "POLY_GC::POLY_GC( ImplConstr )";
constexpr const char* LOC_DUPLICATE = "POLY_GC::duplicate( GEOM_COMP **gc_ptr_ptr )";
constexpr const char* LOC_SET_GC_IDX = "POLY_GC::setGCIdx (short start_gc_idx, short end_gc_idx)";
constexpr const char* LOC_ELEMENTS = "POLY_GC::createElmtsData()";
constexpr const char* LOC_ADD_SHAPE = "POLY_GC::addShape( GEOM_COMP ** )";
constexpr const char* LOC_COPY_TO = "POLY_GC::copyTo( GEOM_COMP * )";
constexpr const char* LOC_RBAND =
    "POLY_GC::loadRubberBand( POINT_ARRAY *point_array_ptr,                        Boolean "
    "*is_interconnected_ptr,                        Boolean *is_complete_ptr,                        unsigned long& "
    "num_loops,                        unsigned long * num_pts_in_loop_ptr )";

// Calls fn(member, index) for every member of the list in order, the list's
// cursor kept; stops at the first failure or when fn answers false.
template <class FN>
void eachMember(SHAPE_LIST* list, FN fn) {
    ENGINE_ROUTINE;
    if (!list) return;
    // The cursor position is saved around the walk, so a caller that is itself walking this list
    // goes on where it was.
    list->pushCursor();
    if (statusFailed()) return;
    GEOM_COMP* member = nullptr;
    Boolean found = FALSE;
    std::int32_t i = 0;
    for (list->viewFirst(&member, &found); found && !statusFailed(); list->viewNext(&member, &found)) {
        if (!fn(member, i++)) break;
        if (statusFailed()) break;
    }
    // A pending failure is put behind a new status level before the cursor is restored, because
    // the restore is needed on the failure road too.
    if (statusFailed()) openLevel();
    list->popCursor();
}

// The members of a list in order (the list's cursor kept).
std::vector<GEOM_COMP*> membersOf(SHAPE_LIST* list) {
    // Takes a snapshot that can be indexed, which lets copyTo compare two lists side by side. If
    // the walk fails, the vector holds just the members reached so far, so callers have to look at
    // the status.
    std::vector<GEOM_COMP*> members;
    eachMember(list, [&](GEOM_COMP* member, std::int32_t) {
        members.push_back(member);
        return true;
    });
    return members;
}

}  // namespace

// The anchor of a range pick lives in the shared geometry state and not in the composite, so a
// pick in one composite replaces the anchor left by another. A negative value means that there is
// no anchor.
std::int16_t& polyGcLastPick() noexcept { return geometryState().composite_last_pick; }

// ---------------------------------------------------------------------------
// Construction and destruction

POLY_GC::POLY_GC(const ImplConstr& ic) : GEOM_COMP(ic) {
    ENGINE_ROUTINE;
    _askForSaveNotes();  // noteSaved follows each commit of its file
    if (statusFailed()) return;
    kind_ = GEOM_KIND_COMPOSITE;
    // copyTo reads this flag: a newly made target gets its placeholders rebuilt, while one read
    // from a file keeps those it has.
    created_new_ = TRUE;
    // Without a file there is nothing to take the links from, so the composite starts with an
    // empty shape list. setLinkOwned marks that list as made here, which the destructor needs to
    // know later.
    if (!viewFile()) {
        setLinkAt(TEXT_LINK, nullptr);
        setLinkAt(FRAME_LINK, nullptr);
        SHAPE_LIST* list = SHAPE_LIST::create(LOC_CTOR);
        if (!list) return;
        setLinkOwned(SHAPES_LINK, list);
        setReferenceWidth(0);
    }
    constructCommon();
    if (statusFailed() || !viewFile()) return;
    created_new_ = FALSE;
    // Only a text composite with placeholders keeps its text and frame.
    SHAPE_LIST* stored = viewStoredList();
    // The kind of the first member tells the two sorts of composite apart: a point set is a
    // placeholder for a glyph, anything else is a plain outline. A missing list counts as plain.
    GEOM_KIND first = stored ? stored->viewFirstKind() : GEOM_KIND_PLAIN;
    if (statusFailed()) return;
    if (first != GEOM_KIND_POINT_SET) {
        setLinkAt(TEXT_LINK, nullptr);
        setLinkAt(FRAME_LINK, nullptr);
    }
}

POLY_GC* POLY_GC::create(const char* location) {
    ENGINE_ROUTINE;
    auto* made = new (std::nothrow) POLY_GC(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    if (!made) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return nullptr;
    }
    // The constructor reports through the status, so an object can exist and still be unusable; it
    // is deleted here and the constructor's own error is left standing for the caller.
    if (statusFailed()) {
        if (statusFailed()) openLevel();
        delete made;
        return nullptr;
    }
    return made;
}

// Sets up the members that have no stored form, for new and loaded composites alike. The range 0
// to -1 stands for no selection. The glyph list is made before the version step, and a failure to
// make it skips that step.
void POLY_GC::constructCommon() {
    ENGINE_ROUTINE;
    range_start_ = 0;
    range_end_ = -1;
    highlight_ = nullptr;
    frame_polyline_ = nullptr;
    glyphs_ = SHAPE_LIST::create(LOC_CTOR);
    if (!glyphs_) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

// Deletes in an order that leaves no reference behind: first the highlight, which the host may
// still show, then the glyphs and their list, then the linked objects. Whether a linked object is
// deleted depends on who owns it at that moment.
POLY_GC::~POLY_GC() {
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    // The highlight and the working glyphs are never stored: always ours.
    if (highlight_) {
        // The host has been handed a pointer to the highlight, so it has to give the shape up
        // before the shape is deleted.
        if (GEOMETRY_HOST* host = geometryState().host; host && viewRbandRendLayer())
            host->removeShape(viewRbandRendLayer(), highlight_, 1);
        delete highlight_;
        highlight_ = nullptr;
    }
    deleteGlyphs();
    delete glyphs_;
    glyphs_ = nullptr;
    delete frame_polyline_;
    frame_polyline_ = nullptr;
    // Linked objects: ours unless the file unloaded us; then only those made
    // since and never written.
    for (int slot : {SHAPES_LINK, TEXT_LINK, FRAME_LINK}) {
        PERS_OBJECT* object = viewLinkSlot(slot).object;
        // An unloaded composite deletes a linked object only if its fresh bit is set and the
        // object itself has no file and was not unloaded. A text set after loading and not yet
        // saved is such a case; deleting a saved one here would take it from under the file.
        const bool fresh = (fresh_links_ >> slot) & 1u;
        if (object && (!isUnloaded() || (fresh && !object->viewFile() && !object->isUnloaded()))) {
            if (auto* list = dynamic_cast<SHAPE_LIST*>(object); list && slot == SHAPES_LINK) list->deleteAllShapes();
            delete object;
        }
        // The slot is emptied even when the object is kept, so the base destructor finds no
        // pointer here.
        setLinkAt(slot, nullptr);
    }
}

// Puts an object in a link slot and records whether it still lacks a file: slot 1, for example,
// sets or clears mask 2. The mask is cut to 8 bits, so slot numbers must stay below 8. The object
// that was in the slot before is not deleted; use deleteLink for that.
void POLY_GC::setLinkOwned(int slot, PERS_OBJECT* object) noexcept {
    setLinkAt(slot, object);
    const auto bit = static_cast<std::uint8_t>(1u << slot);
    if (object && !object->viewFile()) {
        fresh_links_ |= bit;
    } else {
        fresh_links_ &= static_cast<std::uint8_t>(~bit);
    }
}

void POLY_GC::deleteLink(int slot) noexcept {
    PERS_OBJECT* object = viewLinkSlot(slot).object;
    // The slot is emptied before the delete, so the composite does not point to an object that is
    // being destroyed.
    setLinkOwned(slot, nullptr);
    delete object;
}

// Once a linked object has a file it stops being fresh, and after an unload the destructor leaves
// it alone. Without this step a saved child would still count as the composite's own. The
// constructor asks for these notes.
void POLY_GC::noteSaved(PERS_OBJECT_FILE* file_ptr) {
    GEOM_COMP::noteSaved(file_ptr);
    for (int slot : {SHAPES_LINK, TEXT_LINK, FRAME_LINK}) {
        PERS_OBJECT* object = viewLinkSlot(slot).object;
        if (object && object->viewFile()) fresh_links_ &= static_cast<std::uint8_t>(~(1u << slot));
    }
}

void POLY_GC::VERSION_CONTROL(Otype object_type, std::uint32_t nPdataSize, std::uint32_t nPptrsSize) {
    ENGINE_ROUTINE;
    GEOM_COMP::VERSION_CONTROL(object_type, nPdataSize, nPptrsSize);
    // The upgrades below apply to this exact class id and, by the next test, to objects with a
    // file, an id of 0 or more and a schema; a new composite leaves here.
    if (statusFailed() || object_type != CLASS_ID) return;
    PERS_OBJECT_FILE* file = viewFile();
    if (!file || viewId() < 0 || !file->viewSchema()) return;
    std::int16_t current = 0;
    const std::int16_t major = file->viewMajorVersion(&current);
    const std::int16_t minor = file->viewMinorVersion(&current);
    // Files before 2.1 kept no matrix of their own on the composite: it is
    // the first member's.
    if (major < 2 || (major == 2 && minor <= 1)) {
        // Version 2.1 itself still comes this way and 2.2 does not. When the list is missing or
        // empty, the matrix stays as it was.
        SHAPE_LIST* stored = viewStoredList();
        GEOM_COMP* first = nullptr;
        if (stored && stored->viewCount() > 0) stored->viewAt(0, &first);
        if (statusFailed()) return;
        if (first) setTransformMatrix(first->viewTransformMatrix());
    }
    // Files up to and including 3.0 get the reference width 0, whatever was read.
    if (major < 3 || (major == 3 && minor == 0)) setReferenceWidth(0);
}

// ---------------------------------------------------------------------------
// Lists

SHAPE_LIST* POLY_GC::viewStoredList() const noexcept {
    // The cast answers null for an empty slot and also for an object of another type, so callers
    // have one case to test.
    return dynamic_cast<SHAPE_LIST*>(viewLinkSlot(SHAPES_LINK).object);
}

OUTLINE_TEXT* POLY_GC::viewTextObject() const noexcept {
    return dynamic_cast<OUTLINE_TEXT*>(viewLinkSlot(TEXT_LINK).object);
}

GEOM_COMP* POLY_GC::viewFrameShape() const noexcept {
    return dynamic_cast<GEOM_COMP*>(viewLinkSlot(FRAME_LINK).object);
}

// Answers the stored list only when it differs from the working one. Callers that treat both lists
// rely on this: for a plain composite they are the same list, and its members would otherwise be
// changed twice.
SHAPE_LIST* POLY_GC::otherStoredList() {
    SHAPE_LIST* working = viewWorkingList();
    SHAPE_LIST* stored = viewStoredList();
    return stored != working ? stored : nullptr;
}

void POLY_GC::deleteGlyphs() noexcept {
    if (!glyphs_) return;
    if (statusFailed()) openLevel();
    glyphs_->deleteAllShapes();
}

// Empties the stored list but keeps the list object, so the link stays valid. The box and the
// cached loops were derived from the deleted members, and both are dropped so that they are worked
// out anew.
void POLY_GC::deleteStoredShapes() {
    ENGINE_ROUTINE;
    if (SHAPE_LIST* stored = viewStoredList()) stored->deleteAllShapes();
    setBBox(FLOAT_BBOX());
    GEOM_COMP::dropCachedLoops(TRUE);
}

void POLY_GC::clearShapes() {
    ENGINE_ROUTINE;
    deleteStoredShapes();
    if (statusFailed()) return;
    resetSelection();
}

void POLY_GC::resetSelection() {
    ENGINE_ROUTINE;
    // The highlight goes first, while the range and the glyphs it was made from are still there.
    setGCIdx(-1, -1);
    if (statusFailed()) return;
    if (glyphs_) glyphs_->deleteAllShapes();
    if (statusFailed()) return;
    // Set again by hand because setGCIdx returns without touching the range when there is no host,
    // picture or layer.
    range_start_ = 0;
    range_end_ = -1;
    GEOM_COMP::dropCachedLoops(TRUE);
}

// Makes the one-point shape that stands in the stored list for a glyph. A null result comes with a
// failed status in each case: the error is reported here unless create has already reported one.
GEOM_COMP* POLY_GC::newPlaceholder(const FLOAT_POINT& point, const char* location) {
    ENGINE_ROUTINE;
    POLYPOINT* made = POLYPOINT::create(&point, 1);
    if (!made && !statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
    return made;
}

// Adds a member and takes it over: once it is in the list, the caller's pointer is set to null. In
// a composite with text the member is a glyph and goes to the working glyphs, and a placeholder
// with the same matrix is added to the stored list, so that the two lists stay in step.
void POLY_GC::addShape(GEOM_COMP** shape) {
    ENGINE_ROUTINE;
    // The selection goes by member index and the highlight holds copies, so both are dropped
    // before the list grows.
    setGCIdx(-1, -1);
    if (statusFailed() || !shape || !*shape) return;
    GEOM_COMP* member = *shape;
    member->setRecordingSuppressed(TRUE);
    if (statusFailed()) return;
    setBBox(FLOAT_BBOX());
    member->copyDisplaySettings(this);
    if (statusFailed()) return;
    SHAPE_LIST* target = hasText() ? glyphs_ : viewStoredList();
    if (!target) {
        reportInvalidInvocation(LOC_ADD_SHAPE);
        return;
    }
    // If this or an earlier step fails, *shape keeps its value and the caller still owns the
    // member. A later failure, such as in making the placeholder, leaves the member with the
    // composite.
    target->addAtEnd(member);
    if (statusFailed()) return;
    *shape = nullptr;
    GEOM_COMP::dropCachedLoops(TRUE);
    SHAPE_LIST* stored = viewStoredList();
    // A plain composite is done here, since its member is itself the stored data.
    if (target == stored || !stored) return;
    const std::int32_t n = target->viewCount();
    if (n <= 0) return;
    FLOAT_POINT anchor;
    viewTextAnchor(anchor);
    GEOM_COMP* placeholder = newPlaceholder(anchor, LOC_ADD_SHAPE);
    if (!placeholder) return;
    placeholder->copyDisplaySettings(this);
    if (!statusFailed()) stored->addAtEnd(placeholder);
    if (statusFailed()) {
        if (statusFailed()) openLevel();
        delete placeholder;
        return;
    }
    // The new placeholder takes the new glyph's matrix; when the two lists
    // run side by side that is the last member of each, set at once (a walk
    // of the lists per glyph would make a text's making grow with the square
    // of its length).
    if (stored->viewCount() == n) {
        placeholder->setTransformMatrix(member->viewTransformMatrix());
        return;
    }
    // The lists have different lengths, so the matrix is copied by position: with three glyphs,
    // index 2 to 2.
    stored->copyMatrices(target, n - 1, n - 1);
}

// Appends one placeholder per glyph and does not empty the stored list first. Each placeholder
// takes its display settings from its glyph, and the matrices follow in one pass at the end, which
// saves a walk of the lists per glyph.
void POLY_GC::storePlaceholdersFor(SHAPE_LIST* glyphs) {
    ENGINE_ROUTINE;
    SHAPE_LIST* stored = viewStoredList();
    if (!stored || !glyphs) return;
    FLOAT_POINT anchor;
    viewTextAnchor(anchor);
    eachMember(glyphs, [&](GEOM_COMP* glyph, std::int32_t) {
        GEOM_COMP* placeholder = newPlaceholder(anchor, LOC_ADD_SHAPE);
        // Returning false ends the walk; the failed status left by newPlaceholder then stops the
        // method before the matrices are copied.
        if (!placeholder) return false;
        placeholder->copyDisplaySettings(glyph);
        if (!statusFailed()) stored->addAtEnd(placeholder);
        if (statusFailed()) {
            if (statusFailed()) openLevel();
            delete placeholder;
            return false;
        }
        return true;
    });
    if (statusFailed()) return;
    stored->copyMatrices(glyphs, 0, -1);
}

// ---------------------------------------------------------------------------
// Selection

void POLY_GC::normaliseRange() {
    // Works out the end of the range as one past the last member, for the methods that pass
    // range_end_plus_one_ - 1 on to the list. A selection 2 to 4 gives 5, so members 2 to 4 are
    // used; no selection in a list of 7 gives 7, so 0 to 6. The count is held to the 16-bit limit.
    SHAPE_LIST* working = viewWorkingList();
    const std::int32_t count = working ? working->viewCount() : 0;
    range_end_plus_one_ = static_cast<std::int16_t>(std::min<std::int32_t>(count, INT16_MAX));
    if (range_end_ < 0) {
        range_start_ = 0;
    } else {
        range_end_plus_one_ = static_cast<std::int16_t>(range_end_ + 1);
    }
}

// No selection counts as the whole range, and so does one that covers each stored member: 0 to 4
// of five.
Boolean POLY_GC::isWholeRange() {
    if (range_end_ < 0) return TRUE;
    return range_start_ == 0 && range_end_ == viewVertexCount() - 1 ? TRUE : FALSE;
}

// Changes the selected glyph range and rebuilds the highlight, a separate composite holding copies
// of the selected glyphs that the host shows on the rubber band layer. A negative start or end
// clears the selection. The old highlight is taken down before a new one is made, and cached loops
// are dropped because they depend on the selection.
void POLY_GC::setGCIdx(std::int16_t start, std::int16_t end) {
    ENGINE_ROUTINE;
    const bool current_set = range_start_ >= 0 && range_end_ >= 0;
    const bool new_set = start >= 0 && end >= 0;
    // Clearing a selection that does not exist has nothing to undo. Methods such as addShape call
    // this each time, so the early return also keeps them cheap.
    if (!current_set && !new_set && !highlight_) return;
    const std::int32_t glyph_count = glyphs_ ? glyphs_->viewCount() : 0;
    range_end_plus_one_ = static_cast<std::int16_t>(std::min<std::int32_t>(glyph_count, INT16_MAX));
    GEOMETRY_HOST* host = geometryState().host;
    Boolean importing = FALSE;
    // Without a host, a current picture or a layer, the request is dropped and the old range
    // stays, so callers cannot take the new range for granted.
    if (!host || !host->viewCurrentPictureState(&importing) || !viewRbandRendLayer()) return;
    if (highlight_) {
        host->removeShape(viewRbandRendLayer(), highlight_, 1);
        if (statusFailed()) return;
        delete highlight_;
        highlight_ = nullptr;
    }
    if (start < 0 || end < 0) {
        setSolidOutline(TRUE);
        if (statusFailed()) return;
        range_start_ = 0;
        range_end_ = -1;
        GEOM_COMP::dropCachedLoops(TRUE);
        return;
    }
    setSolidOutline(TRUE);
    if (statusFailed()) return;
    range_start_ = start;
    range_end_ = end;
    // The dashed state together with a valid range makes appendLoopsTo leave out the selected
    // members when there is no highlight to draw instead.
    setDashedOutline(TRUE);
    if (statusFailed()) return;
    // The new composite has no text of its own, so addShape puts the copies into its stored list.
    POLY_GC* highlight = create(LOC_SET_GC_IDX);
    if (!highlight) return;
    eachMember(glyphs_, [&](GEOM_COMP* glyph, std::int32_t i) {
        walk_counter_ = static_cast<std::int16_t>(i);
        // For the range 2 to 4, members 0 and 1 are passed over, 2, 3 and 4 are copied, and the
        // walk ends at 5.
        if (i > end) return false;
        if (i < start) return true;
        GEOM_COMP* copy = nullptr;
        glyph->duplicate(&copy, nullptr, nullptr);
        if (statusFailed()) return false;
        highlight->addShape(&copy);
        if (statusFailed()) {
            if (statusFailed()) openLevel();
            // addShape sets copy to null once it has taken the shape, so this deletes a copy that
            // was not taken and otherwise does nothing.
            delete copy;
            return false;
        }
        return true;
    });
    // highlight_ is still null here, so a half-filled composite is not shown; the new range and
    // the dashed outline stay set.
    if (statusFailed()) {
        if (statusFailed()) openLevel();
        delete highlight;
        return;
    }
    highlight_ = highlight;
    GEOM_COMP::dropCachedLoops(TRUE);
    host->addShape(viewRbandRendLayer(), highlight_, 1);
}

void POLY_GC::viewGCIdx(std::int16_t& start_gc_idx, std::int16_t& end_gc_idx) {
    start_gc_idx = range_start_;
    end_gc_idx = range_end_;
}

// Takes the highlight and the frame off the layer without deleting them or changing the range.
// With no selection it does nothing, so the frame stays on the layer too.
void POLY_GC::releaseHighlight() {
    ENGINE_ROUTINE;
    GEOMETRY_HOST* host = geometryState().host;
    if (range_end_ < 0 || !viewRbandRendLayer() || !host) return;
    if (highlight_) host->removeShape(viewRbandRendLayer(), highlight_, 1);
    if (statusFailed()) return;
    if (GEOM_COMP* frame = viewFrameShape()) host->removeShape(viewRbandRendLayer(), frame, 1);
}

void POLY_GC::setRbandRendLayer(RBAND_REND_LAYER* layer) {
    ENGINE_ROUTINE;
    // When the layer is taken away, the highlight has to come off while the old layer is still
    // known; after the base call there would be nothing to remove it from.
    if (!layer && viewRbandRendLayer() && highlight_) {
        if (GEOMETRY_HOST* host = geometryState().host) host->removeShape(viewRbandRendLayer(), highlight_, 1);
        if (statusFailed()) return;
    }
    GEOM_COMP::setRbandRendLayer(layer);
}

// Mode 0 selects the member under the point, mode 1 extends the selection from the last pick to
// that member, and any other mode clears it. If the text has a frame, the point moves the text
// instead. Among members whose box holds the point, the one with the nearest centroid is taken.
void POLY_GC::pickSubShape(FLOAT_POINT point, std::int16_t mode) {
    ENGINE_ROUTINE;
    std::int16_t& last_pick = polyGcLastPick();
    if (mode != 0 && mode != 1) {
        setGCIdx(-1, -1);
        last_pick = -1;
        return;
    }
    if (hasFrameShape()) {
        moveTextTo(point);
        return;
    }
    std::int32_t best = -1;
    float best_distance = 0.0f;
    eachMember(viewWorkingList(), [&](GEOM_COMP* member, std::int32_t i) {
        walk_counter_ = static_cast<std::int16_t>(i);
        FLOAT_BBOX box;
        member->viewBBox(box);
        if (statusFailed()) return false;
        // Left and top belong to the box, right and bottom do not, so a point on an edge shared by
        // two boxes falls in just one of them.
        if (!(box.left <= point.x && point.x < box.right && box.top <= point.y && point.y < box.bottom)) return true;
        // The centroid of the member's vertices (vertex shapes only).
        FLOAT_POINT m;
        auto* vertex_shape = member->isVertexBased() ? dynamic_cast<ANALYTIC_SHAPE*>(member) : nullptr;
        // Members that are not vertex based have no centroid to measure here and cannot be picked.
        if (!vertex_shape) return true;
        vertex_shape->_calCentroid(m);
        const float d = std::hypot(m.x - point.x, m.y - point.y);
        // With equal distances the later member in the list wins.
        if (best == -1 || d <= best_distance) {
            best = i;
            best_distance = d;
        }
        return true;
    });
    if (statusFailed() || best < 0) return;
    // Without an anchor there is nothing to extend from, so the pick becomes a single one.
    if (last_pick < 0) mode = 0;
    if (mode == 0) {
        setGCIdx(static_cast<std::int16_t>(best), static_cast<std::int16_t>(best));
        last_pick = static_cast<std::int16_t>(best);
        return;
    }
    // The anchor stays where it was, and the range may run either way: with anchor 5, a pick of 2
    // gives 2 to 5, and a following pick of 7 gives 5 to 7.
    const auto lo = static_cast<std::int16_t>(std::min<std::int32_t>(last_pick, best));
    const auto hi = static_cast<std::int16_t>(std::max<std::int32_t>(last_pick, best));
    // An unchanged range is not set again, which saves copying the glyphs for the highlight.
    if (lo != range_start_ || hi != range_end_) setGCIdx(lo, hi);
}

// ---------------------------------------------------------------------------
// Member walks

void POLY_GC::setVerticesFrozen(Boolean frozen) {
    ENGINE_ROUTINE;
    GEOM_COMP::setVerticesFrozen(frozen);
    if (statusFailed()) return;
    SHAPE_LIST* working = viewWorkingList();
    if (working) working->setVerticesFrozen(frozen);
    if (statusFailed()) return;
    // For a text the placeholders are a second list that needs the same state; for a plain
    // composite this is null and the members are not visited again.
    if (SHAPE_LIST* stored = otherStoredList()) stored->setVerticesFrozen(frozen);
    if (statusFailed()) return;
    if (GEOM_COMP* frame = viewFrameShape()) frame->setVerticesFrozen(frozen);
}

void POLY_GC::setRecordingSuppressed(Boolean suppressed) {
    ENGINE_ROUTINE;
    GEOM_COMP::setRecordingSuppressed(suppressed);
    if (statusFailed()) return;
    if (SHAPE_LIST* stored = viewStoredList()) stored->setRecordingSuppressed(suppressed);
}

Boolean POLY_GC::viewBorderShape(SHAPE_LIST* out_list, float inner_width, float outer_width,
                                 SHAPE_LIST* reference_list, float fineness) {
    ENGINE_ROUTINE;
    SHAPE_LIST* working = viewWorkingList();
    // A missing list answers TRUE if getting it failed and FALSE if there is simply none.
    if (!working) return statusFailed() ? TRUE : FALSE;
    return working->viewBorderShape(out_list, inner_width, outer_width, reference_list, 0, -1, fineness);
}

// Counts stored members, so asking a text for its count does not make its glyphs.
std::int32_t POLY_GC::viewVertexCount() {
    SHAPE_LIST* stored = viewStoredList();
    return stored ? stored->viewCount() : 0;
}

void POLY_GC::showKnots() {
    ENGINE_ROUTINE;
    GEOM_COMP::showKnots();
    if (!statusFailed() && viewWorkingList()) viewWorkingList()->showKnots();
}

void POLY_GC::hideKnots() {
    ENGINE_ROUTINE;
    GEOM_COMP::hideKnots();
    if (!statusFailed() && viewWorkingList()) viewWorkingList()->hideKnots();
}

void POLY_GC::setPointPathBox(const BBOX& box) {
    ENGINE_ROUTINE;
    GEOM_COMP::setPointPathBox(box);
    if (!statusFailed() && viewWorkingList()) viewWorkingList()->setPointPathBox(box);
}

void POLY_GC::setInteriorBox(const BBOX& box) {
    ENGINE_ROUTINE;
    GEOM_COMP::setInteriorBox(box);
    if (!statusFailed() && viewWorkingList()) viewWorkingList()->setInteriorBox(box);
}

void POLY_GC::setKnotBox(const BBOX& box) {
    ENGINE_ROUTINE;
    GEOM_COMP::setKnotBox(box);
    if (!statusFailed() && viewWorkingList()) viewWorkingList()->setKnotBox(box);
}

void POLY_GC::setRubberBandBox(const BBOX& box) {
    ENGINE_ROUTINE;
    GEOM_COMP::setRubberBandBox(box);
    if (statusFailed()) return;
    // The members get no box of their own: loadRubberBand loads the composite's joined loops
    // against the composite's box. The frame loads its band separately and so needs it.
    if (GEOM_COMP* frame = viewFrameShape()) frame->setRubberBandBox(box);
}

void POLY_GC::setAntiAliased(Boolean anti_aliased) {
    ENGINE_ROUTINE;
    GEOM_COMP::setAntiAliased(anti_aliased);
    if (statusFailed()) return;
    // Both lists are addressed directly and not through viewWorkingList, because that call can
    // make the glyphs of a text, which a change of setting does not need.
    if (SHAPE_LIST* stored = viewStoredList()) stored->setAntiAliased(anti_aliased);
    if (statusFailed()) return;
    if (glyphs_) glyphs_->setAntiAliased(anti_aliased);
}

void POLY_GC::viewCentroid(FLOAT_POINT& centroid) {
    ENGINE_ROUTINE;
    // A frame decides the centroid alone, whatever is selected; otherwise it is taken over the
    // selected members, or over the whole list without a selection.
    if (GEOM_COMP* frame = viewFrameShape()) {
        frame->viewCentroid(centroid);
        return;
    }
    normaliseRange();
    centroid = FLOAT_POINT();
    if (SHAPE_LIST* working = viewWorkingList())
        working->viewCentroid(centroid, range_start_, range_end_plus_one_ - 1);
}

void POLY_GC::viewCentroid(LONG_POINT& centroid) {
    ENGINE_ROUTINE;
    FLOAT_POINT c;
    viewCentroid(c);
    if (statusFailed()) return;
    // The cast cuts towards zero: 3.9 becomes 3 and -3.9 becomes -3.
    centroid.x = static_cast<std::int32_t>(c.x);
    centroid.y = static_cast<std::int32_t>(c.y);
    centroid.flag = c.flag;
}

void POLY_GC::resetTransformMatrix() {
    ENGINE_ROUTINE;
    GEOM_COMP::resetTransformMatrix();
    if (!statusFailed() && viewWorkingList()) viewWorkingList()->resetTransformMatrix();
}

void POLY_GC::initForLoadInterior(int reduce_fact) {
    ENGINE_ROUTINE;
    GEOM_COMP::initForLoadInterior(reduce_fact);
    // The factor is kept because the members may be prepared later, by prepareMembersInterior,
    // when this argument is gone.
    interior_reduce_ = reduce_fact;
    members_interior_ready_ = FALSE;
    if (statusFailed() || !viewWorkingList()) return;
    // A text that draws its coverage itself prepares its members only when
    // another road asks for them.
    if (!drawsCoverageItself()) prepareMembersInterior();
}

// Prepares the members at most once per load. The flag is set after success alone, so a failed
// attempt can be repeated, and endLoadInterior uses it to tell whether the members have anything
// to end.
void POLY_GC::prepareMembersInterior() {
    ENGINE_ROUTINE;
    if (members_interior_ready_) return;
    if (SHAPE_LIST* working = viewWorkingList()) working->initForLoadInterior(interior_reduce_);
    if (!statusFailed()) members_interior_ready_ = TRUE;
}

void POLY_GC::initForLoadKnots(float scale) {
    ENGINE_ROUTINE;
    GEOM_COMP::initForLoadKnots(scale);
    if (!statusFailed() && viewWorkingList()) viewWorkingList()->initForLoadKnots(scale);
}

void POLY_GC::initForLoadRubberBand(float scale) {
    ENGINE_ROUTINE;
    GEOM_COMP::initForLoadRubberBand(scale);
    if (statusFailed()) return;
    if (GEOM_COMP* frame = viewFrameShape()) frame->initForLoadRubberBand(scale);
}

void POLY_GC::endLoadInterior() {
    ENGINE_ROUTINE;
    GEOM_COMP::endLoadInterior();
    // Members that were not prepared get no end call; this happens when a text drew its coverage
    // itself.
    if (!statusFailed() && members_interior_ready_ && viewWorkingList()) viewWorkingList()->endLoadInterior();
    members_interior_ready_ = FALSE;
}

void POLY_GC::endLoadKnots() {
    ENGINE_ROUTINE;
    GEOM_COMP::endLoadKnots();
    if (!statusFailed() && viewWorkingList()) viewWorkingList()->endLoadKnots();
}

void POLY_GC::endLoadRubberBand(Boolean release_loops) {
    ENGINE_ROUTINE;
    GEOM_COMP::endLoadRubberBand(release_loops);
    if (statusFailed()) return;
    if (viewWorkingList()) viewWorkingList()->endLoadRubberBand(release_loops);
    if (statusFailed()) return;
    if (GEOM_COMP* frame = viewFrameShape()) frame->endLoadRubberBand(release_loops);
}

void POLY_GC::initForLoadPointPath() {
    ENGINE_ROUTINE;
    GEOM_COMP::initForLoadPointPath();
    if (!statusFailed() && viewWorkingList()) viewWorkingList()->initForLoadPointPath();
}

void POLY_GC::endLoadPointPath() {
    ENGINE_ROUTINE;
    GEOM_COMP::endLoadPointPath();
    if (!statusFailed() && viewWorkingList()) viewWorkingList()->endLoadPointPath();
}

void POLY_GC::loadPointPath(POINT_ARRAY* points, Boolean* is_complete) {
    ENGINE_ROUTINE;
    *is_complete = TRUE;
    // A composite without a working list leaves the answer at complete, with no points added.
    if (SHAPE_LIST* working = viewWorkingList()) working->loadPointPath(points, is_complete);
}

void POLY_GC::viewBBox(FLOAT_BBOX& box) {
    ENGINE_ROUTINE;
    GEOM_COMP::viewBBox(box);
    // An empty box means that it has not been worked out since the last change, so methods that
    // alter members just empty it. A composite with nothing in it goes through the update on each
    // call.
    if (!box.isEmpty()) return;
    _updateBBox();
    if (statusFailed()) return;
    GEOM_COMP::viewBBox(box);
}

void POLY_GC::viewBBox(BBOX& box) {
    ENGINE_ROUTINE;
    FLOAT_BBOX f;
    viewBBox(f);
    if (statusFailed()) return;
    box = BBOX(static_cast<std::int32_t>(f.top), static_cast<std::int32_t>(f.left), static_cast<std::int32_t>(f.right),
               static_cast<std::int32_t>(f.bottom));
}

void POLY_GC::_updateBBox() {
    ENGINE_ROUTINE;
    // The box is emptied first and set at the very end, so a failure in between leaves it empty
    // and the next viewBBox tries again.
    setBBox(FLOAT_BBOX());
    SHAPE_LIST* working = viewWorkingList();
    if (!working) return;
    // The members refresh their own boxes before they are united; uniting first could use outdated
    // ones.
    working->_updateBBox();
    if (statusFailed()) return;
    FLOAT_BBOX united;
    working->viewBBox(united, 0, -1);
    if (statusFailed()) return;
    if (GEOM_COMP* frame = viewFrameShape()) {
        FLOAT_BBOX frame_box;
        frame->viewBBox(frame_box);
        if (statusFailed()) return;
        // The frame counts as part of the composite, so the box can be larger than the glyphs
        // need.
        united.expandToInclude(frame_box);
    }
    setBBox(united);
}

void POLY_GC::viewBBoxInRange(FLOAT_BBOX& box) {
    ENGINE_ROUTINE;
    // A frame makes the selection irrelevant for the box, and no selection means the whole
    // composite; both use the cached box.
    if (hasFrameShape() || range_end_ < 0) {
        viewBBox(box);
        return;
    }
    box = FLOAT_BBOX();
    if (SHAPE_LIST* working = viewWorkingList()) working->viewBBox(box, range_start_, range_end_);
}

void POLY_GC::viewBBoxInRange(BBOX& box) {
    ENGINE_ROUTINE;
    if (hasFrameShape() || range_end_ < 0) {
        viewBBox(box);
        return;
    }
    box = BBOX();
    if (SHAPE_LIST* working = viewWorkingList()) working->viewBBox(box, range_start_, range_end_);
}

Boolean POLY_GC::isClosed() {
    SHAPE_LIST* working = viewWorkingList();
    return working ? working->isClosed() : FALSE;
}

void POLY_GC::loadInterior(Otype type, char* buffer, const BBOX& box, const int& value) {
    ENGINE_ROUTINE;
    SHAPE_LIST* working = viewWorkingList();
    if (!working || statusFailed()) return;
    // A text that draws its own coverage writes the buffer directly and leaves its members
    // unprepared. Otherwise the preparation is made here if initForLoadInterior put it off.
    if (drawsCoverageItself()) {
        drawCoverage(buffer, box, value);
        return;
    }
    prepareMembersInterior();
    if (!statusFailed()) working->loadInterior(type, buffer, box, value);
}

void POLY_GC::loadInterior(PIX_VEC_LIST* pix_vec_list_ptr, Boolean* is_complete_ptr) {
    ENGINE_ROUTINE;
    *is_complete_ptr = TRUE;
    SHAPE_LIST* working = viewWorkingList();
    if (!working || statusFailed()) return;
    // This road needs the members even for a text that draws its own coverage, so they are
    // prepared here, with the factor kept by initForLoadInterior.
    prepareMembersInterior();
    if (!statusFailed()) working->loadInterior(pix_vec_list_ptr, is_complete_ptr);
}

void POLY_GC::loadInteriorWithSoftEdge(Otype type, char* buffer, const BBOX& box, const std::int32_t soft_width,
                                       const Boolean flag, const int value) {
    ENGINE_ROUTINE;
    // The range end is computed from the current member count, so it has to be brought up to date
    // before it is used below.
    normaliseRange();
    if (SHAPE_LIST* working = viewWorkingList())
        working->loadInteriorWithSoftEdge(type, buffer, box, soft_width, flag, value, range_start_,
                                          range_end_plus_one_ - 1);
}

void POLY_GC::_calPerspectiveBBox(const float m[3][3], FLOAT_BBOX& box) {
    ENGINE_ROUTINE;
    normaliseRange();
    box = FLOAT_BBOX();
    if (SHAPE_LIST* working = viewWorkingList())
        working->_calPerspectiveBBox(m, box, range_start_, range_end_plus_one_ - 1);
}

void POLY_GC::setFrequencyInRange(long interval) {
    ENGINE_ROUTINE;
    normaliseRange();
    if (SHAPE_LIST* working = viewWorkingList()) working->setFrequency(interval, range_start_, range_end_plus_one_ - 1);
    if (statusFailed()) return;
    // In a text the placeholders take the same interval over the same indices, since glyph and
    // placeholder correspond by position.
    if (SHAPE_LIST* stored = otherStoredList()) stored->setFrequency(interval, range_start_, range_end_plus_one_ - 1);
}

void POLY_GC::setSubsampleFactor(std::int16_t factor) {
    ENGINE_ROUTINE;
    if (SHAPE_LIST* stored = viewStoredList()) stored->setSubsampleFactor(factor, 0, -1);
    if (statusFailed()) return;
    if (glyphs_) glyphs_->setSubsampleFactor(factor, 0, -1);
}

void POLY_GC::copyDisplaySettings(const GEOM_COMP* source) {
    ENGINE_ROUTINE;
    normaliseRange();
    GEOM_COMP::copyDisplaySettings(source);
    if (statusFailed()) return;
    if (SHAPE_LIST* stored = viewStoredList()) stored->copyDisplaySettings(source);
    if (statusFailed()) return;
    if (glyphs_) glyphs_->copyDisplaySettings(source);
    if (statusFailed()) return;
    // From another composite the selection range is taken over as well, but just as numbers: no
    // highlight is built for it.
    if (const auto* other = dynamic_cast<const POLY_GC*>(source)) {
        range_start_ = other->range_start_;
        range_end_ = other->range_end_;
    }
    // The frame itself may be the source, in which case it is not asked to copy from itself.
    if (GEOM_COMP* frame = viewFrameShape(); frame && frame != source) frame->copyDisplaySettings(source);
}

// ---------------------------------------------------------------------------
// Rubber band and loops

LOOP_LIST* POLY_GC::viewLoopListPtr() const {
    ENGINE_ROUTINE;
    // While a highlight exists its loops stand for the composite's, as in appendLoopsTo.
    if (highlight_) return highlight_->viewLoopListPtr();
    LOOP_LIST* loops = GEOM_COMP::viewLoopListPtr();
    return statusFailed() ? nullptr : loops;
}

void POLY_GC::appendLoopsTo(LOOP_LIST* list) {
    ENGINE_ROUTINE;
    if (highlight_) {
        highlight_->appendLoopsTo(list);
        return;
    }
    // Applies when a range is set but no highlight exists, for instance after copyTo has carried
    // the range over. With six members and the range 2 to 3, the loops of 0, 1, 4 and 5 are
    // appended.
    const bool outside_only = isDashedOutline() && range_end_ >= 0;
    eachMember(viewWorkingList(), [&](GEOM_COMP* member, std::int32_t i) {
        if (outside_only && i >= range_start_ && i <= range_end_) return true;
        member->appendLoopsTo(list);
        return true;
    });
}

// Loads the outline of the members as points with a point count per loop. The loops are collected
// once into cached_loops_ and used again by later calls until something drops them. The count
// array stays the property of the composite and is freed by the next call, so a caller must
// neither delete nor keep it.
void POLY_GC::loadRubberBand(POINT_ARRAY* points, Boolean* is_interconnected, Boolean* is_complete,
                             unsigned long& num_loops, unsigned long** num_pts_in_loop) {
    ENGINE_ROUTINE;
    *is_complete = TRUE;
    *is_interconnected = TRUE;
    num_loops = 0;
    delete[] loop_counts_;
    loop_counts_ = nullptr;
    // Shared exit for failures: it throws away the cache and the counts together, so that a partly
    // filled loop list is not taken for a complete one next time.
    auto failed = [this] {
        if (!statusFailed()) return false;
        GEOM_COMP::dropCachedLoops(TRUE);
        cached_loops_size_ = 0;
        delete[] loop_counts_;
        loop_counts_ = nullptr;
        return true;
    };
    // The glyphs of a text made first: making them drops the cached loops,
    // which must not be the list being filled.
    viewWorkingList();
    if (failed()) return;
    if (!cached_loops_) {
        cached_loops_ = new (std::nothrow) LOOP_LIST;
        if (!cached_loops_) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_RBAND);
            failed();
            return;
        }
        appendLoopsTo(cached_loops_);
        if (failed()) return;
        // The size is kept beside the cache because later calls skip this block and still need it
        // for the count array.
        cached_loops_size_ = cached_loops_->viewNumLoops();
    }
    // At least one entry is allocated, so a composite without loops still gets a valid array; the
    // trailing parentheses set the entries to zero.
    loop_counts_ = new (std::nothrow) unsigned long[static_cast<std::size_t>(std::max(cached_loops_size_, 1))]();
    if (!loop_counts_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_RBAND);
        failed();
        return;
    }
    unsigned long loops = 0;
    cached_loops_->loadRubberBand(points, is_complete, viewRubberBandScale(), viewLoaderBox(RUBBER_BAND_LOADER),
                                  loop_counts_, loops);
    if (failed()) return;
    num_loops = loops;
    if (num_pts_in_loop) *num_pts_in_loop = loop_counts_;
}

void POLY_GC::loadFrameRubberBand(POINT_ARRAY* points, Boolean* is_interconnected, Boolean* is_complete,
                                  unsigned long& num_loops, unsigned long** num_pts_in_loop) {
    ENGINE_ROUTINE;
    *is_complete = TRUE;
    *is_interconnected = TRUE;
    num_loops = 0;
    // Without a frame the answer is a complete band of zero loops, and num_pts_in_loop is left as
    // it was.
    if (GEOM_COMP* frame = viewFrameShape())
        frame->loadRubberBand(points, is_interconnected, is_complete, num_loops, num_pts_in_loop);
}

void POLY_GC::viewFirstPathLine(std::string& text, int* more) {
    ENGINE_ROUTINE;
    SHAPE_LIST* working = viewWorkingList();
    const std::int32_t count = working ? working->viewCount() : 0;
    // path_ keeps the position between this call and viewNextPathLine and asks for members by
    // index, so the list should not change between the two. A missing list gives the count 0.
    path_.first(count, [working](std::int32_t i) {
        GEOM_COMP* member = nullptr;
        working->viewAt(i, &member);
        return member;
    }, text, more);
}

void POLY_GC::viewNextPathLine(std::string& text, int* more) {
    ENGINE_ROUTINE;
    SHAPE_LIST* working = viewWorkingList();
    const std::int32_t count = working ? working->viewCount() : 0;
    path_.next(count, [working](std::int32_t i) {
        GEOM_COMP* member = nullptr;
        working->viewAt(i, &member);
        return member;
    }, text, more);
}

// ---------------------------------------------------------------------------
// Element data

void POLY_GC::viewElmtCounts(int& num_shapes, int& num_loops, int& num_points, int& num_coords) {
    ENGINE_ROUTINE;
    num_shapes = 0;
    num_loops = 0;
    num_points = 0;
    num_coords = 0;
    eachMember(viewWorkingList(), [&](GEOM_COMP* member, std::int32_t) {
        // The member's own shape count s is not used: a member with points counts as one shape
        // here, however many it reports.
        int s = 0, l = 0, p = 0, c = 0;
        member->viewElmtCounts(s, l, p, c);
        if (statusFailed()) return false;
        if (p <= 0) return true;  // a member without points contributes nothing
        ++num_shapes;
        num_loops += l;
        num_points += p;
        num_coords += c;
        return true;
    });
}

// Writes the kinds, loop sizes and coordinates of the members one after another into three arrays.
// An array passed as null is allocated here to the counted size; one passed in is used up to its
// given capacity. Allocated arrays reach the caller at the end and only on success, and are then
// the caller's to free with delete[].
void POLY_GC::createElmtsData(std::int16_t& num_kinds, std::int16_t** kinds, std::int32_t kinds_capacity,
                              int& loop_pos, std::int32_t** loop_sizes, std::int32_t loops_capacity, int& coord_pos,
                              float** coords, std::int32_t coords_capacity) {
    ENGINE_ROUTINE;
    num_kinds = 0;
    loop_pos = 0;
    coord_pos = 0;
    std::unique_ptr<std::int16_t[]> made_kinds;
    std::unique_ptr<std::int32_t[]> made_loops;
    std::unique_ptr<float[]> made_coords;
    if (!*kinds || !*loop_sizes || !*coords) {
        int shapes = 0, loops = 0, points = 0, pairs = 0;
        viewElmtCounts(shapes, loops, points, pairs);
        if (statusFailed()) return;
        if (!*kinds) {
            made_kinds.reset(new (std::nothrow) std::int16_t[static_cast<std::size_t>(std::max(shapes, 1))]());
            kinds_capacity = shapes;
        }
        if (!*loop_sizes) {
            made_loops.reset(new (std::nothrow) std::int32_t[static_cast<std::size_t>(std::max(loops, 1))]());
            loops_capacity = loops;
        }
        if (!*coords) {
            // Two floats per coordinate pair, sized by the larger of the two counts: 10 pairs and
            // 12 points give 24 floats. The product is made in 64 bits and then limited to the
            // 32-bit capacity.
            const std::int64_t floats = 2 * static_cast<std::int64_t>(std::max(pairs, points));
            made_coords.reset(new (std::nothrow) float[static_cast<std::size_t>(std::max<std::int64_t>(floats, 1))]());
            coords_capacity = static_cast<std::int32_t>(std::min<std::int64_t>(floats, INT32_MAX));
        }
        // The pointers are checked together; if one allocation failed, the others are released by
        // their unique_ptr and the caller's pointers stay unchanged.
        if ((!*kinds && !made_kinds) || (!*loop_sizes && !made_loops) || (!*coords && !made_coords)) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ELEMENTS);
            return;
        }
    }
    std::int16_t* kinds_out = made_kinds ? made_kinds.get() : *kinds;
    std::int32_t* loops_out = made_loops ? made_loops.get() : *loop_sizes;
    float* coords_out = made_coords ? made_coords.get() : *coords;
    std::int32_t member_count = 0;
    eachMember(viewWorkingList(), [&](GEOM_COMP* member, std::int32_t) {
        int s = 0, l = 0, p = 0, c = 0;
        member->viewElmtCounts(s, l, p, c);
        if (statusFailed()) return false;
        if (p <= 0) return true;  // as viewElmtCounts: nothing from a member without points
        // Remembers where this member's loops begin, so that the mark below is put on one of its
        // own loops.
        const int first_loop = loop_pos;
        member->createElmtsData(num_kinds, &kinds_out, kinds_capacity, loop_pos, &loops_out, loops_capacity,
                                coord_pos, &coords_out, coords_capacity);
        if (statusFailed()) return false;
        // The mark of a new sub-shape goes on its first loop that has points
        // (a negated 0 would be lost); a member without points has none.
        if (member_count++ > 0) {
            // The first member carries no mark. With loop sizes 4, 4 from the first and 0, 3 from
            // the second, the result is 4, 4, 0, -3.
            for (int k = first_loop; k < loop_pos; ++k) {
                if (loops_out[k] == 0) continue;
                loops_out[k] = -loops_out[k];
                break;
            }
        }
        return true;
    });
    // The counts go back to zero, so arrays supplied by the caller may hold partial data that
    // nothing refers to.
    if (statusFailed()) {
        num_kinds = 0;
        loop_pos = 0;
        coord_pos = 0;
        return;
    }
    if (made_kinds) *kinds = made_kinds.release();
    if (made_loops) *loop_sizes = made_loops.release();
    if (made_coords) *coords = made_coords.release();
}

// ---------------------------------------------------------------------------
// Comparison, copies

void POLY_GC::_isSame(GEOM_COMP* other, Boolean* is_same) {
    ENGINE_ROUTINE;
    *is_same = FALSE;
    auto* that = dynamic_cast<POLY_GC*>(other);
    // The class id must match exactly, so an object of a derived class with its own id is not the
    // same.
    if (!that || other->viewClassId() != CLASS_ID) return;
    SHAPE_LIST* mine = viewStoredList();
    SHAPE_LIST* theirs = that->viewStoredList();
    const std::int32_t n = mine ? mine->viewCount() : 0;
    const std::int32_t m = theirs ? theirs->viewCount() : 0;
    // Different member counts settle the answer at once; otherwise members are compared in list
    // order, so the same shapes in another order are not equal.
    Boolean answer = n == m ? TRUE : FALSE;
    for (std::int32_t i = 0; answer && i < n; ++i) {
        GEOM_COMP* a = nullptr;
        GEOM_COMP* b = nullptr;
        mine->viewAt(i, &a);
        theirs->viewAt(i, &b);
        if (statusFailed()) return;
        if (!a || !b) {
            answer = FALSE;
            break;
        }
        a->isSame(b, &answer);
        if (statusFailed()) return;
    }
    if (answer && hasFrameShape() && that->hasFrameShape()) {
        viewFrameShape()->isSame(that->viewFrameShape(), &answer);
        if (statusFailed()) return;
    }
    *is_same = answer;
}

GEOM_COMP& POLY_GC::operator=(const GEOM_COMP& other) {
    // The cast is needed because copyTo is not const. Assigning a composite to itself does
    // nothing.
    if (&other != this) const_cast<GEOM_COMP&>(other).copyTo(this);
    return *this;
}

void POLY_GC::duplicate(GEOM_COMP** out, OP_RASTER_MGR* mgr, Boolean* is_new) {
    ENGINE_ROUTINE;
    Boolean made = FALSE;
    POLY_GC* copy = _duplicateWith<POLY_GC>(mgr, &made, LOC_DUPLICATE, [] {
        return new (std::nothrow) POLY_GC(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    });
    if (!copy) return;
    // An object that _duplicateWith did not make anew is marked as not new, so copyTo keeps its
    // placeholders instead of rebuilding them.
    copy->created_new_ = made;
    copy->setOpRasterMgr(mgr);
    copyTo(copy);
    if (statusFailed()) {
        // The failed copy is deleted only if it was made by this call and no entity table is
        // current; otherwise it is left in place.
        if (made && !ENTITY_TABLE::viewCurrent()) {
            if (statusFailed()) openLevel();
            delete copy;
        }
        return;
    }
    if (is_new) *is_new = made;
    *out = copy;
}

// Copies the members, then the matrices, text, frame and reference width, and last the base state.
// Plain outlines are copied as geometry, whereas a text copies placeholders and its text object,
// from which the target makes its own glyphs. A target of another class gets the base part alone.
void POLY_GC::copyTo(GEOM_COMP* target) {
    ENGINE_ROUTINE;
    auto* composite = dynamic_cast<POLY_GC*>(target);
    if (composite && composite != this) {
        SHAPE_LIST* mine = viewStoredList();
        SHAPE_LIST* theirs = composite->viewStoredList();
        if (!theirs) {
            reportInvalidInvocation(LOC_COPY_TO);
            return;
        }
        OP_RASTER_MGR* mgr = nullptr;
        composite->viewOpRasterMgr(&mgr);
        if (!hasText()) {
            // Plain outlines are the composite's data: the copy gets copies
            // of them (placeholders would leave it without outlines).
            // Members of the same classes take the geometry in place, so
            // that a target read from a file keeps its own members.
            const std::vector<GEOM_COMP*> sources = membersOf(mine);
            const std::vector<GEOM_COMP*> targets = membersOf(theirs);
            // Copying in place needs equal counts and, pair by pair, equal class ids and distinct
            // objects. One mismatch, or an empty source, sends the whole list through
            // duplicateInto.
            bool in_place = !sources.empty() && sources.size() == targets.size();
            for (std::size_t i = 0; in_place && i < sources.size(); ++i)
                in_place = sources[i]->viewClassId() == targets[i]->viewClassId() && sources[i] != targets[i];
            if (in_place) {
                for (std::size_t i = 0; i < sources.size() && !statusFailed(); ++i) sources[i]->copyTo(targets[i]);
            } else {
                mine->duplicateInto(theirs, mgr);
            }
            if (statusFailed()) return;
        } else if (composite->created_new_) {
            // A new target gets one placeholder per stored member of the source. They are made at
            // the origin, since the matrices are copied afterwards for the whole list.
            composite->deleteStoredShapes();
            if (statusFailed()) return;
            eachMember(mine, [&](GEOM_COMP* member, std::int32_t) {
                GEOM_COMP* placeholder = newPlaceholder(FLOAT_POINT(0.0f, 0.0f), LOC_COPY_TO);
                if (!placeholder) return false;
                placeholder->copyDisplaySettings(member);
                if (!statusFailed()) theirs->addAtEnd(placeholder);
                if (statusFailed()) {
                    if (statusFailed()) openLevel();
                    delete placeholder;
                    return false;
                }
                return true;
            });
            if (statusFailed()) return;
        }
        // Runs for a target that kept its own placeholders too, so their matrices follow the
        // source.
        if (hasText()) theirs->copyMatrices(mine, 0, -1);
        if (statusFailed()) return;
        if (OUTLINE_TEXT* text = viewTextObject()) {
            if (OUTLINE_TEXT* theirs_text = composite->viewTextObject()) {
                text->copyParamsTo(theirs_text);
            } else {
                ENTITY_TABLE* table = ENTITY_TABLE::viewCurrent();
                // The entity table is switched off while the text is duplicated, so the
                // duplication does not go through it. It is put back before the status is looked
                // at; otherwise a failure would leave it off for the rest of the program.
                ENTITY_TABLE::setCurrent(nullptr);
                OUTLINE_TEXT* copy = nullptr;
                Boolean created = FALSE;
                text->duplicateText(mgr, &copy, &created);
                ENTITY_TABLE::setCurrent(table);
                if (statusFailed()) return;
                composite->setText(&copy);
                // setText takes the address so that it can clear the pointer; a copy still held
                // afterwards was not taken and is deleted here.
                if (copy) {
                    if (statusFailed()) openLevel();
                    delete copy;
                }
            }
            if (statusFailed()) return;
        }
        if (GEOM_COMP* frame = viewFrameShape()) {
            if (GEOM_COMP* theirs_frame = composite->viewFrameShape()) {
                frame->copyTo(theirs_frame);
            } else {
                ENTITY_TABLE* table = ENTITY_TABLE::viewCurrent();
                ENTITY_TABLE::setCurrent(nullptr);
                GEOM_COMP* copy = nullptr;
                frame->duplicate(&copy, mgr, nullptr);
                ENTITY_TABLE::setCurrent(table);
                if (statusFailed()) return;
                // Marks the frame as fresh if it has no file yet, so that the target deletes it
                // even after an unload.
                composite->setLinkOwned(FRAME_LINK, copy);
            }
            if (statusFailed()) return;
        }
        composite->setReferenceWidth(viewReferenceWidth());
    }
    GEOM_COMP::copyTo(target);
    if (statusFailed() || !composite || composite == this) return;
    // The target's glyphs and highlight belong to its former content and are dropped. This has to
    // come before the range is copied, because it sets the range back to none.
    composite->resetSelection();
    if (statusFailed()) return;
    // The range is written directly and not through setGCIdx, so the copy has the selection but no
    // highlight on a layer.
    composite->range_start_ = range_start_;
    composite->range_end_ = range_end_;
}

// ---------------------------------------------------------------------------
// Registration

void registerPolyGcClass() {
    PERS_CLASS_FACTORY::registerClass(POLY_GC::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          // Called when a stored composite is loaded; the
                                          // constructor tells this case from a new one by whether
                                          // the object has a file.
                                          return new (std::nothrow) POLY_GC(ic);
                                      });
}
