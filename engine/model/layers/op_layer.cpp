/*
 * Keeps an ordered list of graphics, a second list of those among them that are lenses, a colour
 * and a pixel store, and works out which boxes have to be redrawn when the layer is replayed on a
 * picture. Damage runs forward through the members into the render box and backward into the
 * refresh box; replayOn hands the layer to the picture and empties both boxes once that succeeds.
 * Lists, colour, replay limit and some boxes sit in link slots and body offsets, while the store,
 * the two working boxes and the flags are plain members. Failures travel through the error status,
 * so a call's result counts only after statusFailed() has been tested.
 */
#include "engine/model/layers/op_layer.h"

#include <algorithm>
#include <new>
#include <vector>

#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/region_shadow.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/scratch_manager.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/tiles/tile.h"

namespace {

constexpr const char* LOC_LOAD = "OP_LAYER::OP_LAYER( ImplConstr )";
constexpr const char* LOC_NEW =
    "OP_LAYER::OP_LAYER( Otype pix_type, const BBOX& bounder_bbox,                         ImplConstr )";
constexpr const char* LOC_STORE =
    "OP_LAYER::viewCurrPixStore( PIX_STORE **store_ptr_ptr, long sc_fact, Boolean *is_new_ptr )";
constexpr const char* LOC_CONVERT = "OP_LAYER::convertPixelTypeTo( const Otype pixelType )";
constexpr const char* LOC_WALK_GRAPHICS = "OP_LAYER::walkGraphics( )";
constexpr const char* LOC_DUPLICATE =
    "OP_LAYER::duplicate(OP_RASTER_MGR *op_raster_mgr_ptr, \t\t\t                        GRAPHIC    "
    "**dup_graphic_ptr_ptr )";

ImplConstr newLayerConstr() {
    return ImplConstr::detached(OP_LAYER::CLASS_ID, OP_LAYER::BODY_SIZE, OP_LAYER::LINK_SIZE);
}

// A new layer whose construction fails after its parts made their lists
// (the op list of its graphic part, its graphic and lens lists): the lists
// go before the layer gives up its buffers, which its destructor then no
// longer sees.
void dropNewLists(OP_LAYER* layer) noexcept {
    // The lists of an attached layer are left alone; only a detached one loses them here.
    if (layer->isAttached()) return;
    for (int slot : {OP_LAYER::GRAPHICS_LINK, OP_LAYER::LENSES_LINK, GRAPHIC::OPS_LINK}) {
        PERS_OBJECT* list = layer->viewLinkSlot(slot).object;
        // The slot is emptied before the delete, so it never points at a list that is gone. An
        // empty slot gives null, which delete accepts.
        layer->setLinkAt(slot, nullptr);
        delete list;
    }
}

}  // namespace

// Types other than CMYKA8 and GRAYA8 get an RGB colour. The caller owns the result and, on null,
// has to report the failure itself, because no error is left standing.
COLOR* OP_LAYER::newBlackColor(Otype pix_type) {
    COLOR* colour = nullptr;
    if (pix_type == CMYKA8) colour = new (std::nothrow) CMYK_COLOR();
    else if (pix_type == GRAYA8) colour = new (std::nothrow) GRAY_COLOR();
    else colour = new (std::nothrow) RGB_COLOR();
    // A constructor can fail although the memory was obtained. Deleting the object and clearing
    // the error turns both kinds of failure into the same null result.
    if (colour && statusFailed()) {
        delete colour;
        clearError();
        colour = nullptr;
    }
    return colour;
}

// Makes both lists before linking either of them. After a failure the construction is marked as
// failed, and the constructors test the status and return before they touch the slots.
void OP_LAYER::initNew(const char* location) {
    GRAPHIC_LIST* graphics = GRAPHIC_LIST::create(location);
    if (!graphics) {
        dropNewLists(this);
        _failConstruction();
        return;
    }
    LENS_LIST* lenses = LENS_LIST::create(location);
    if (!lenses) {
        // The graphic list is in no slot yet, so dropNewLists would not find it; it has to be
        // deleted by hand.
        delete graphics;
        dropNewLists(this);
        _failConstruction();
        return;
    }
    setLinkAt(GRAPHICS_LINK, graphics);
    setLinkAt(LENSES_LINK, lenses);
    setBoxAt(CHANGED_BOX_OFFSET, BBOX());
    setBoxAt(FAST_MODE_BOX_OFFSET, BBOX());
    // While this byte is not zero, spreadDamageAfter without a starting member skips its walk, and
    // spreadDamageBack starts from the render box instead of the damage handed in.
    viewBody()[MADE_BYTE_OFFSET] = 1;
}

// Serves both a detached new layer, which gets fresh lists and an empty bounder box, and an
// attached one, whose slots are already filled.
OP_LAYER::OP_LAYER(const ImplConstr& ic) : GRAPHIC(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    if (!isAttached()) {
        initNew(LOC_LOAD);
        if (statusFailed()) return;
        setBoxAt(BOUNDER_BOX_OFFSET, BBOX());
    } else if (viewLinkSlot(REPLAY_LIMIT_LINK).holdsObject() || viewLinkSlot(REPLAY_LIMIT_LINK).isNotLoaded()) {
        // held_ and the members' layer_flag are set again from the replay limit link. With the
        // third of five members as limit, members one to three are marked and the last two stay as
        // they are.
        held_ = TRUE;
        GRAPHIC* limit = nullptr;
        viewReplayLimit(&limit);
        if (limit) markHeldUpTo(limit, TRUE);
        if (statusFailed()) {
            _failConstruction();
            return;
        }
    }
    // viewColor falls back on this colour when the colour slot is empty, so construction fails
    // without it. The other constructor fills the colour slot instead.
    default_colour_ = new (std::nothrow) RGB_COLOR();
    if (default_colour_ && statusFailed()) {
        delete default_colour_;
        default_colour_ = nullptr;
        clearError();
    }
    if (!default_colour_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_LOAD);
        dropNewLists(this);
        _failConstruction();
    }
}

OP_LAYER::OP_LAYER(Otype pix_type, const BBOX& bounder_bbox, const ImplConstr& ic) : GRAPHIC(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    initNew(LOC_NEW);
    if (statusFailed()) return;
    COLOR* colour = newBlackColor(pix_type);
    if (!colour) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_NEW);
        dropNewLists(this);
        _failConstruction();
        return;
    }
    // From here the slot holds the only pointer to the colour; setColor, convertPixelTypeTo and
    // the destructor delete what they find there.
    setLinkAt(COLOR_LINK, colour);
    setBoxAt(BOUNDER_BOX_OFFSET, bounder_bbox);
}

// Whatever made the construction fail, the caller sees null and an out-of-memory status: the first
// error is cleared along with the half-made layer.
OP_LAYER* OP_LAYER::create(Otype pix_type, const BBOX& bounder_bbox) {
    ENGINE_ROUTINE;
    auto* layer = new (std::nothrow) OP_LAYER(pix_type, bounder_bbox, newLayerConstr());
    if (layer && statusFailed()) {
        delete layer;
        layer = nullptr;
        clearError();
    }
    if (!layer) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_NEW);
    return layer;
}

// ---------------------------------------------------------------------------
// Accessors

GRAPHIC_LIST* OP_LAYER::viewGraphicList() const noexcept {
    // An invalid layer, an empty slot and an object of another class all give null, so callers
    // need a single test.
    return isValid() ? dynamic_cast<GRAPHIC_LIST*>(viewLinkSlot(GRAPHICS_LINK).object) : nullptr;
}

LENS_LIST* OP_LAYER::viewLensList() const noexcept {
    return isValid() ? dynamic_cast<LENS_LIST*>(viewLinkSlot(LENSES_LINK).object) : nullptr;
}

void OP_LAYER::viewColor(COLOR** out) const noexcept {
    // The colour handed out still belongs to the layer and must not be deleted by the caller.
    COLOR* colour = isValid() ? dynamic_cast<COLOR*>(viewLinkSlot(COLOR_LINK).object) : nullptr;
    *out = colour ? colour : default_colour_;
}

// Tells a stored colour from the fallback of viewColor; _copyLayerTo relies on this so as not to
// store the fallback in a copy.
Boolean OP_LAYER::hasColor() const noexcept {
    return isValid() && viewLinkSlot(COLOR_LINK).holdsObject() ? TRUE : FALSE;
}

// Stores a duplicate, so the argument stays with the caller. Null removes the stored colour.
void OP_LAYER::setColor(COLOR* colour) {
    ENGINE_ROUTINE;
    COLOR* copy = nullptr;
    if (colour) colour->duplicate(&copy);
    // The duplicate is made before the old colour is touched: a failure leaves the layer
    // unchanged, and passing in the layer's own colour works.
    if (statusFailed()) return;
    PERS_OBJECT* old = viewLinkSlot(COLOR_LINK).object;
    setLinkAt(COLOR_LINK, copy);
    delete old;
}

Otype OP_LAYER::viewPixelType() const noexcept {
    COLOR* colour = nullptr;
    viewColor(&colour);
    if (!colour) return 0;
    const Otype model = colour->viewModel();
    // Any model other than the two named ones is reported as RGBA8; 0 is returned only when there
    // is no colour at all.
    return model == CMYKA8 || model == GRAYA8 ? model : RGBA8;
}

void OP_LAYER::appendGraphic(GRAPHIC* graphic) {
    ENGINE_ROUTINE;
    GRAPHIC_LIST* graphics = viewGraphicList();
    LENS_LIST* lenses = viewLensList();
    if (!graphic || !graphics || !lenses) {
        reportInvalidInvocation("OP_LAYER::appendGraphic( GRAPHIC* )");
        return;
    }
    graphics->addAtEnd(graphic);
    if (statusFailed()) return;
    graphic->setParent(this);
    if (!graphic->isLens()) return;
    lenses->addAtEnd(static_cast<LENS*>(graphic));
    // A lens has to be in both lists or in neither, so a failed second insertion takes back the
    // first.
    if (statusFailed()) graphics->removeMember(graphic);
}

// ---------------------------------------------------------------------------
// Member walks

void OP_LAYER::pushMemberCursor() {
    // viewFirstMember and viewNextMember move the list's own cursor. A walk that may run inside
    // another one must be bracketed by a push and a pop.
    if (GRAPHIC_LIST* list = viewGraphicList()) list->pushCursor();
}

void OP_LAYER::popMemberCursor() {
    if (GRAPHIC_LIST* list = viewGraphicList()) list->popCursor();
}

void OP_LAYER::viewFirstMember(GRAPHIC** member, Boolean* is_found) {
    *member = nullptr;
    *is_found = FALSE;
    if (GRAPHIC_LIST* list = viewGraphicList()) list->viewFirst(member, is_found);
}

void OP_LAYER::viewNextMember(GRAPHIC** member, Boolean* is_found) {
    *member = nullptr;
    *is_found = FALSE;
    if (GRAPHIC_LIST* list = viewGraphicList()) list->viewNext(member, is_found);
}

// Calls visit for the members in list order, or from last to first, until visit returns false or
// the status fails. The cursor is pushed first, so a visitor can walk the same list without
// disturbing this walk.
template <class VISIT>
void OP_LAYER::walkGraphics(bool backward, VISIT visit) {
    ENGINE_ROUTINE;
    GRAPHIC_LIST* list = viewGraphicList();
    if (!list) return;
    list->pushCursor();
    if (statusFailed()) return;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    if (!backward) {
        // The qualified calls pick the base class's versions, which hand out a PERS_OBJECT*; a
        // member that is not a GRAPHIC is then passed over by the cast.
        for (list->PERS_LINKED_LIST::viewFirst(&member, &found); found && !statusFailed();
             list->PERS_LINKED_LIST::viewNext(&member, &found)) {
            auto* graphic = dynamic_cast<GRAPHIC*>(member);
            if (graphic && !visit(graphic)) break;
            if (statusFailed()) break;
        }
    } else {
        // The list's nodes link forward only (a step back walks from the
        // head), so the members are taken in order first and visited last
        // to first: one pass instead of one per member.
        std::vector<GRAPHIC*> members;
        // An exception must not leave the routine past popCursor, so it is turned into a status.
        // The count is clamped because a negative one would become a huge size_t.
        try {
            members.reserve(static_cast<std::size_t>(std::max<std::int32_t>(list->viewCount(), 0)));
            for (list->PERS_LINKED_LIST::viewFirst(&member, &found); found && !statusFailed();
                 list->PERS_LINKED_LIST::viewNext(&member, &found))
                if (auto* graphic = dynamic_cast<GRAPHIC*>(member)) members.push_back(graphic);
        } catch (const std::bad_alloc&) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_WALK_GRAPHICS);
        }
        // The status test also keeps a partly collected vector from being visited.
        for (auto it = members.rbegin(); it != members.rend() && !statusFailed(); ++it)
            if (!visit(*it)) break;
    }
    // The cursor has to be popped after a failure too, so a new error level is opened first.
    if (statusFailed()) openLevel();
    list->popCursor();
}

template <class VISIT>
void OP_LAYER::forEachGraphic(VISIT visit) {
    walkGraphics(false, visit);
}

// ---------------------------------------------------------------------------
// GRAPHIC operations

std::int32_t OP_LAYER::viewOpCount() {
    std::int32_t count = 0;
    forEachGraphic([&](GRAPHIC* graphic) {
        count += graphic->viewOpCount();
        return true;
    });
    return count;
}

Boolean OP_LAYER::isEmpty() {
    GRAPHIC_LIST* list = viewGraphicList();
    // A layer whose list cannot be had counts as empty.
    return !list || list->viewCount() == 0 ? TRUE : FALSE;
}

void OP_LAYER::viewRenderedBox(PICTURE* picture, BBOX* out) {
    ENGINE_ROUTINE;
    BBOX total;
    forEachGraphic([&](GRAPHIC* graphic) {
        BBOX box;
        graphic->viewRenderedBox(picture, &box);
        total.expandToInclude(box);
        return true;
    });
    // Area still waiting for a refresh counts as rendered, even where no member draws any more.
    total.expandToInclude(refresh_box_);
    *out = total;
}

void OP_LAYER::widenBoxes(const BBOX& box) noexcept {
    render_box_.expandToInclude(box);
    refresh_box_.expandToInclude(box);
}

// Sets the working boxes to cover the whole layer. The layer at position 0 takes the picture's
// first-layer box, any other the union of its members' boxes.
void OP_LAYER::updateBBox(PICTURE* picture) {
    ENGINE_ROUTINE;
    if (!picture) return;
    std::int32_t position = -1;
    picture->viewOpLayerPosition(this, &position);
    if (statusFailed()) return;
    BBOX box;
    if (position == 0) picture->viewFirstLayerBBox(&box);
    else viewRenderedBox(picture, &box);
    if (statusFailed()) return;
    // While updates are suspended the working boxes stay as they are; the box is stored, and
    // replayOn merges it later.
    if (picture->isUpdatesSuspended()) {
        setBoxAt(CHANGED_BOX_OFFSET, box);
        return;
    }
    BBOX clipped;
    if (!box.isEmpty()) box.intersect(viewBounderBBox(), clipped);
    // Only the render box is clipped. With a box spanning 0 to 500 and a bounder spanning 0 to
    // 300, rendering covers 0 to 300 and the refresh box keeps 0 to 500.
    render_box_ = clipped;
    refresh_box_ = box;
}

// Merges the stored boxes into the working boxes and has the picture replay the layer. replaying_
// turns a nested call for the same layer into a no-op.
void OP_LAYER::replayOn(PICTURE* picture) {
    ENGINE_ROUTINE;
    if (!picture || !isValid() || isDisabled() || replaying_) return;
    replaying_ = TRUE;
    const BBOX changed = viewChangedBBox();
    if (!changed.isEmpty()) {
        // The changed box is merged before its stored copy is emptied, so a failure further down
        // does not lose the area.
        widenBoxes(changed);
        setBoxAt(CHANGED_BOX_OFFSET, BBOX());
    }
    if (!picture->isFastMode()) {
        // Nothing pending means the whole layer is due.
        if (render_box_.isEmpty() && refresh_box_.isEmpty()) updateBBox(picture);
        const BBOX fast = viewFastModeBBox();
        if (!statusFailed() && !fast.isEmpty()) {
            widenBoxes(fast);
            setBoxAt(FAST_MODE_BOX_OFFSET, BBOX());
        }
    } else if (record_damage_) {
        // In fast mode the pending render box is added to the stored box, which the first replay
        // outside fast mode then takes up. This comes before updateBBox, so a box computed only
        // because nothing was pending is not stored as damage.
        BBOX fast = viewFastModeBBox();
        fast.expandToInclude(render_box_);
        setBoxAt(FAST_MODE_BOX_OFFSET, fast);
        if (render_box_.isEmpty() && refresh_box_.isEmpty()) updateBBox(picture);
    }
    if (!statusFailed()) picture->replayOpLayer(this);
    // The working boxes are kept on failure, so the next replay covers the same area again.
    if (statusFailed()) {
        replaying_ = FALSE;
        return;
    }
    render_box_ = BBOX();
    refresh_box_ = BBOX();
    rendered_ = TRUE;
    record_damage_ = TRUE;
    replaying_ = FALSE;
}

void OP_LAYER::spreadDamageAfter(PICTURE* picture, BBOX& damage, GRAPHIC* from_member, BRED_OP* after_op) {
    ENGINE_ROUTINE;
    if (!isValid()) return;
    // Members before the starting one are skipped. For A, B, C, D starting at B, B spreads the
    // damage from after_op on, C and D from their beginning, and A is not asked.
    if (from_member) {
        bool reached = false;
        forEachGraphic([&](GRAPHIC* graphic) {
            if (graphic == from_member) {
                reached = true;
                graphic->spreadDamageAfter(picture, damage, nullptr, after_op);
            } else if (reached) {
                graphic->spreadDamageAfter(picture, damage, nullptr, nullptr);
            }
            return true;
        });
    } else if (viewBody()[MADE_BYTE_OFFSET] == 0) {
        forEachGraphic([&](GRAPHIC* graphic) {
            graphic->spreadDamageAfter(picture, damage, nullptr, nullptr);
            return true;
        });
    }
    if (statusFailed() || damage.isEmpty()) return;
    // The caller's damage stays unclipped; only the part inside the bounder box joins this layer's
    // boxes.
    BBOX clipped;
    damage.intersect(viewBounderBBox(), clipped);
    if (clipped.isEmpty()) return;
    render_box_.expandToInclude(clipped);
    if (!picture || !record_damage_) return;
    // Suspended updates and fast mode are tested separately, because both can hold at once and
    // each has its own stored box.
    if (picture->isUpdatesSuspended()) {
        BBOX box = viewChangedBBox();
        box.expandToInclude(clipped);
        setBoxAt(CHANGED_BOX_OFFSET, box);
    }
    if (picture->isFastMode()) {
        BBOX box = viewFastModeBBox();
        box.expandToInclude(clipped);
        setBoxAt(FAST_MODE_BOX_OFFSET, box);
    }
}

// Works out the area to refresh, last member first, so that what a later member needs is known
// before the members drawn below it are asked.
void OP_LAYER::spreadDamageBack(PICTURE* picture, BBOX& damage) {
    ENGINE_ROUTINE;
    if (!isValid()) return;
    const bool made = viewBody()[MADE_BYTE_OFFSET] != 0;
    if (made) refresh_box_ = render_box_;
    else refresh_box_.expandToInclude(damage);
    walkGraphics(true, [&](GRAPHIC* graphic) {
        graphic->spreadDamageBack(picture, refresh_box_);
        return true;
    });
    if (statusFailed()) return;
    BBOX clipped;
    // Clipping waits until the walk is over, so the members widen the full box and not one already
    // cut at the bounder.
    if (!refresh_box_.isEmpty()) refresh_box_.intersect(viewBounderBBox(), clipped);
    refresh_box_ = clipped;
    // Only a layer with the made byte set replaces the caller's damage; otherwise that box keeps
    // its value.
    if (made) damage = refresh_box_;
}

// Widens the box through the members from graphic on, or through all of them when graphic is null.
// Unlike spreadDamageAfter it skips disabled members and clips the caller's box itself.
void OP_LAYER::growForward(PICTURE* picture, BBOX& box, GRAPHIC* graphic, BRED_OP* op) {
    ENGINE_ROUTINE;
    if (!isValid()) return;
    bool reached = graphic == nullptr;
    forEachGraphic([&](GRAPHIC* member) {
        if (member == graphic) reached = true;
        else if (!reached) return true;
        if (!member->isDisabled()) member->spreadDamageAfter(picture, box, nullptr, member == graphic ? op : nullptr);
        return true;
    });
    if (statusFailed()) return;
    const BBOX bounder = viewBounderBBox();
    // An empty bounder box means no limit here, so the box is then left uncut.
    if (!bounder.isEmpty() && !box.isEmpty()) {
        BBOX clipped;
        box.intersect(bounder, clipped);
        box = clipped;
    }
    // Any form of empty box is replaced by the default one, and the render box is not touched.
    if (box.isEmpty()) box = BBOX();
    else render_box_.expandToInclude(box);
}

namespace {

// Where the box meets an op's box (op_box; unbounded: everything), that
// part grown by the border joins the box; an op whose pixels all depend on
// its whole region adds its whole box.
void growByMargin(BBOX& box, const BBOX& op_box, Boolean unbounded, std::int16_t border, Boolean whole_region) {
    if (box.isEmpty()) return;
    // With box 0 to 10, op box 5 to 50 and border 3, the overlap is 5 to 10, grows to 2 to 13, and
    // the box ends as 0 to 13.
    BBOX meet = box;
    if (!unbounded) box.intersect(op_box, meet);
    if (meet.isEmpty()) return;
    // In the same example a whole-region op first stretches the box to 0 to 50. The overlap was
    // taken before that, so the border still applies to 5 to 10 only.
    if (whole_region && !unbounded) box.expandToInclude(op_box);
    if (border > 0) {
        meet.inflate(border);
        box.expandToInclude(meet);
    }
}

}  // namespace

// Widens the box to the area its pixels depend on, going back through members and ops in reverse
// drawing order. A disabled member or op adds nothing.
void OP_LAYER::growBackward(PICTURE* picture, BBOX& box) {
    ENGINE_ROUTINE;
    if (!isValid()) return;
    // The refresh box takes the box as handed in; the growth below reaches only the caller's box.
    refresh_box_.expandToInclude(box);
    walkGraphics(true, [&](GRAPHIC* graphic) {
        if (graphic->isDisabled()) return true;
        const BBOX region_box = graphic->viewRegionBox();
        const std::vector<BRED_OP*> ops = graphic->viewOps();
        if (statusFailed()) return false;
        // Each op works on the box already widened by the ops after it. With two unbounded ops of
        // borders 3 and 2, 0 to 10 becomes -2 to 12 and then -5 to 15.
        for (auto it = ops.rbegin(); it != ops.rend(); ++it) {
            if ((*it)->isDisabled()) continue;
            BBOX op_box;
            std::int16_t border = 0;
            Boolean unbounded = FALSE;
            graphic->viewOpExtent(picture, *it, region_box, &op_box, &border, &unbounded);
            if (statusFailed()) return false;
            growByMargin(box, op_box, unbounded, border, (*it)->dependsOnWholeRegion());
        }
        // The region's shadow is drawn first: walking back it comes last.
        REGION* region = graphic->viewRegion();
        REGION_SHADOW* shadow = region ? region->viewShadowOp() : nullptr;
        if (shadow && !shadow->isShadowDisabled()) {
            BBOX shadow_box;
            std::int16_t border = 0;
            std::int32_t margin = 0, extra = 0;
            shadow->viewRenderedBBox(shadow_box, &border, &margin, &extra);
            if (statusFailed()) return false;
            // A shadow that reports no box but a margin is given the region's box grown by that
            // margin, so it still counts.
            if (shadow_box.isEmpty() && margin > 0 && !region_box.isEmpty()) {
                shadow_box = region_box;
                shadow_box.inflate(margin);
            }
            growByMargin(box, shadow_box, FALSE, border, FALSE);
        }
        return true;
    });
}

void OP_LAYER::commitCache() {
    forEachGraphic([](GRAPHIC* graphic) {
        graphic->commitCache();
        return true;
    });
}

void OP_LAYER::adoptCache(GRAPHIC_CACHE_LIST* list) {
    forEachGraphic([list](GRAPHIC* graphic) {
        graphic->adoptCache(list);
        return true;
    });
}

void OP_LAYER::handOverCache(GRAPHIC_CACHE_LIST* list) {
    forEachGraphic([list](GRAPHIC* graphic) {
        graphic->handOverCache(list);
        return true;
    });
}

// Frees the store even when there is no session or scratch manager. Where there is a manager, the
// store is taken off it before being deleted.
void OP_LAYER::dropStore() noexcept {
    if (!current_store_) return;
    SCRATCH_MANAGER* scratch = nullptr;
    if (theSession) theSession->viewScratchManager(&scratch);
    if (statusFailed()) clearError();
    if (scratch) scratch->removeTmpStore(current_store_);
    current_store_->freeData();
    delete current_store_;
    current_store_ = nullptr;
}

void OP_LAYER::noteScaleFactor(std::int32_t sc_fact) {
    ENGINE_ROUTINE;
    const std::uint32_t factor = static_cast<std::uint32_t>(sc_fact < 1 ? 1 : sc_fact);
    // This test has to precede dropStore, which sets the pointer to null. Damage recording is
    // switched on unless a store at scale 1 exists.
    if (!current_store_ || current_store_->scaleFactor() != 1) record_damage_ = TRUE;
    // Factors below 1 count as 1. A store at scale 2 is dropped for factor 4 and kept for factor
    // 2; the members' boxes are invalidated either way.
    if (current_store_ && current_store_->scaleFactor() != factor) dropStore();
    forEachGraphic([](GRAPHIC* graphic) {
        graphic->invalidateBoxes();
        return true;
    });
    rendered_ = FALSE;
}

// ---------------------------------------------------------------------------
// Replay limit and steps

void OP_LAYER::viewReplayLimit(GRAPHIC** out) const noexcept {
    *out = isValid() ? dynamic_cast<GRAPHIC*>(viewLinkSlot(REPLAY_LIMIT_LINK).object) : nullptr;
}

void OP_LAYER::setReplayLimit(GRAPHIC* limit, Boolean flag) {
    ENGINE_ROUTINE;
    if (!limit) {
        clearReplayLimit();
        return;
    }
    // The limit itself is marked too, because the comparison comes after the marking. A limit that
    // is not in the list leaves every graphic marked.
    forEachGraphic([&](GRAPHIC* graphic) {
        graphic->layer_flag = TRUE;
        if (flag && graphic->cacheable) graphic->hard_copy_requested = TRUE;
        return graphic != limit;
    });
    if (statusFailed()) return;
    // The link is set only once the walk has succeeded. It does not own the limit: the destructor
    // empties this slot without deleting anything.
    setLinkAt(REPLAY_LIMIT_LINK, limit);
    held_ = TRUE;
}

void OP_LAYER::clearReplayLimit() {
    ENGINE_ROUTINE;
    if (!isValid()) return;
    GRAPHIC* limit = nullptr;
    viewReplayLimit(&limit);
    // The marks have to be taken back while the link still names the limit, since that is where
    // the walk stops.
    if (limit) markHeldUpTo(limit, FALSE);
    viewBody()[PARTIAL_REPLAY_OFFSET] = 0;
    setLinkAt(REPLAY_LIMIT_LINK, nullptr);
    held_ = FALSE;
}

void OP_LAYER::markHeldUpTo(GRAPHIC* limit, Boolean on) {
    forEachGraphic([&](GRAPHIC* graphic) {
        graphic->layer_flag = on;
        return graphic != limit;
    });
}

// ---------------------------------------------------------------------------
// Folding

void OP_LAYER::markFolded(GRAPHIC* graphic, Boolean clean_caches) {
    ENGINE_ROUTINE;
    if (!isValid()) return;
    // Folds from the first member through graphic, that one included; a null graphic folds them
    // all. With clean_caches set, cached stores are cleaned up on the way.
    forEachGraphic([&](GRAPHIC* member) {
        member->setFolded(TRUE);
        if (clean_caches && member->viewCache()) {
            PIX_STORE* cached = nullptr;
            member->viewCache()->viewStore(&cached);
            if (cached) cached->cleanup(100);
        }
        return member != graphic;
    });
    if (statusFailed()) return;
    // Set only after the whole walk has succeeded, so a failure part way does not set the layer's
    // flag.
    viewBody()[FOLDED_FLAG_OFFSET] = 1;
}

void OP_LAYER::clearFolded() {
    ENGINE_ROUTINE;
    if (!isValid()) return;
    forEachGraphic([&](GRAPHIC* member) {
        member->setFolded(FALSE);
        return true;
    });
    viewBody()[FOLDED_FLAG_OFFSET] = 0;
}

// Gives the last member of the unbroken folded run at the start of the list. For folded, folded,
// unfolded, folded that is the second; null when the first is not folded.
void OP_LAYER::viewFoldPoint(GRAPHIC** out) {
    ENGINE_ROUTINE;
    *out = nullptr;
    GRAPHIC* last = nullptr;
    forEachGraphic([&](GRAPHIC* member) {
        if (!member->isFolded()) return false;
        last = member;
        return true;
    });
    if (!statusFailed()) *out = last;
}

std::int32_t OP_LAYER::countReplaySteps() {
    std::int32_t steps = 0;
    // Without a store everything has to be replayed, so undamaged members count as well.
    const bool every = current_store_ == nullptr;
    forEachGraphic([&](GRAPHIC* graphic) {
        // A valid cache costs one step. Three members of 4 ops, the second cached, make 4 + 1 + 4
        // = 9 without a store; with a store and only the third damaged, 4.
        if (every || graphic->damaged) steps += graphic->cacheable && graphic->cache_valid ? 1 : graphic->viewOpCount();
        return true;
    });
    return steps;
}

// ---------------------------------------------------------------------------
// Store and colour

void OP_LAYER::viewCurrPixStore(PIX_STORE** store_ptr_ptr, std::int32_t sc_fact, Boolean* is_new_ptr,
                                std::uint32_t tile_width, std::uint32_t tile_height) {
    ENGINE_ROUTINE;
    // An existing store is handed out whatever sc_fact says, so noteScaleFactor must have been
    // called first to drop one of another scale.
    if (current_store_) {
        if (!current_store_->hasPixelData()) current_store_->open(0);
        if (statusFailed()) return;
        if (is_new_ptr) *is_new_ptr = FALSE;
        *store_ptr_ptr = current_store_;
        return;
    }
    auto* store = FAST_RASTER::make(LOC_STORE);
    if (!store) return;
    // Clear pixels of the layer's colour: what the layer has not painted
    // lets the layers below show through.
    COLOR* colour = nullptr;
    viewColor(&colour);
    const BBOX bounder = viewBounderBBox();
    // With an empty bounder box the store is kept and handed out without createWithColor having
    // been called.
    if (!bounder.isEmpty()) {
        store->createWithColor(static_cast<std::uint32_t>(bounder.viewWidth()),
                               static_cast<std::uint32_t>(bounder.viewHeight()), viewPixelType(), 72.0f, colour, tile_width, tile_height,
                               sc_fact < 1 ? 1 : sc_fact, 0);
        if (statusFailed()) {
            delete store;
            return;
        }
    }
    // The layer takes the store over only after its creation has succeeded; dropStore gives it up.
    current_store_ = store;
    if (is_new_ptr) *is_new_ptr = TRUE;
    *store_ptr_ptr = current_store_;
}

// The old colour's value is not carried over: a colour of another model is replaced by a fresh one
// from newBlackColor. A stored colour that already has the model is kept.
void OP_LAYER::convertPixelTypeTo(Otype pixelType) {
    ENGINE_ROUTINE;
    COLOR* colour = isValid() ? dynamic_cast<COLOR*>(viewLinkSlot(COLOR_LINK).object) : nullptr;
    if (colour && colour->viewModel() == pixelType) return;
    setLinkAt(COLOR_LINK, nullptr);
    delete colour;
    COLOR* black = newBlackColor(pixelType);
    if (!black) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONVERT);
        return;
    }
    setLinkAt(COLOR_LINK, black);
}

void OP_LAYER::fillWithColor(PIX_STORE* store, const BBOX& box) {
    ENGINE_ROUTINE;
    if (!store) return;
    COLOR* colour = nullptr;
    viewColor(&colour);
    if (!colour) return;
    Otype type = 0;
    store->viewPixelType(&type);
    std::uint8_t* pixel = nullptr;
    colour->viewValue(type, &pixel);
    // The end indexes start below the first ones, so the loops do not run if the range is left
    // unset.
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    store->viewTileRange(box, &r0, &c0, &r1, &c1);
    for (std::int32_t r = r0; r <= r1 && !statusFailed(); ++r) {
        for (std::int32_t c = c0; c <= c1 && !statusFailed(); ++c) {
            TILE* tile = nullptr;
            store->editTile(r, c, &tile);
            if (statusFailed()) return;
            tile->replacePixels(box, pixel, FALSE, FALSE);
            // The tile has to be released even when the replacement failed, so a new error level
            // is opened before releaseTile.
            if (statusFailed()) openLevel();
            store->releaseTile(tile);
        }
    }
}

// ---------------------------------------------------------------------------
// Copies

void OP_LAYER::_copyLayerTo(OP_RASTER_MGR* mgr, OP_LAYER* copy) {
    ENGINE_ROUTINE;
    // Members are duplicated in list order, which keeps the drawing order in the copy. The walk
    // stops at the first failure, and the rest of the layer is then not copied.
    forEachGraphic([&](GRAPHIC* graphic) {
        GRAPHIC* dup = nullptr;
        Boolean is_new = FALSE;
        graphic->duplicate(mgr, &dup, &is_new);
        if (statusFailed() || !dup) return false;
        copy->appendGraphic(dup);
        // A duplicate that could not be appended is deleted only if this call made it and no
        // entity table is current.
        if (statusFailed() && is_new && !ENTITY_TABLE::viewCurrent()) delete dup;
        return !statusFailed();
    });
    if (statusFailed()) return;
    COLOR* colour = nullptr;
    viewColor(&colour);
    // The colour is copied only if stored, so a copy is not given the fallback as its own colour.
    if (hasColor()) copy->setColor(colour);
    if (statusFailed()) return;
    copy->setBodyInt32(VALUE_140_OFFSET, viewBodyInt32(VALUE_140_OFFSET));
    copy->viewBody()[MADE_BYTE_OFFSET] = viewBody()[MADE_BYTE_OFFSET];
    copy->setBoxAt(BOUNDER_BOX_OFFSET, viewBounderBBox());
    if (isValid()) copy->setName(viewName());
}

void OP_LAYER::duplicate(OP_RASTER_MGR* mgr, GRAPHIC** out, Boolean* is_new) {
    const Otype type = viewPixelType();
    const BBOX bounder = viewBounderBBox();
    _duplicateLayer<OP_LAYER>(mgr, out, is_new, LOC_DUPLICATE, [&]() -> OP_LAYER* {
        return new (std::nothrow) OP_LAYER(type, bounder, newLayerConstr());
    });
}

// Has to work while an error stands, as after a failed construction, so it opens a new error level
// before cleaning up.
OP_LAYER::~OP_LAYER() {
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    // These two are plain members and exist without a body, so they go before the early return
    // below.
    dropStore();
    delete default_colour_;
    if (isUnloaded() || !viewBody()) return;
    forEachGraphic([this](GRAPHIC* graphic) {
        // A member that has since been given another parent keeps it. This has to run before the
        // lists are emptied, since the walk finds the members through them.
        if (graphic->viewParent() == this) graphic->setParent(nullptr);
        return true;
    });
    GRAPHIC_LIST* graphics = viewGraphicList();
    LENS_LIST* lenses = viewLensList();
    PERS_OBJECT* colour = viewLinkSlot(COLOR_LINK).object;
    // All slots are emptied before their objects are deleted, so none points at a deleted one. The
    // replay limit is only let go, because it is one of the members.
    setLinkAt(GRAPHICS_LINK, nullptr);
    setLinkAt(LENSES_LINK, nullptr);
    setLinkAt(COLOR_LINK, nullptr);
    setLinkAt(REPLAY_LIMIT_LINK, nullptr);
    if (graphics) graphics->removeAll();
    if (lenses) lenses->removeAll();
    delete graphics;
    delete lenses;
    delete colour;
    if (statusFailed()) clearError();
}

// ---------------------------------------------------------------------------
// OP_LAYER_LIST

OP_LAYER_LIST::OP_LAYER_LIST(const ImplConstr& ic) : PERS_LINKED_LIST(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

// Counts the steps of the layers up to and including last; when last is null or not in the list,
// all layers are counted.
std::int32_t OP_LAYER_LIST::countReplayStepsThrough(OP_LAYER* last) {
    ENGINE_ROUTINE;
    std::int32_t steps = 0;
    pushCursor();
    if (statusFailed()) return 0;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    for (viewFirst(&member, &found); found && !statusFailed(); viewNext(&member, &found)) {
        auto* layer = dynamic_cast<OP_LAYER*>(member);
        if (!layer) continue;
        steps += layer->countReplaySteps();
        if (layer == last) break;
    }
    if (statusFailed()) openLevel();
    popCursor();
    return steps;
}

// Gives the class factory a maker for both classes, each using the constructor that takes only an
// ImplConstr. A maker returns null when there is no memory.
void registerOpLayerClasses() {
    PERS_CLASS_FACTORY::registerClass(OP_LAYER::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) OP_LAYER(ic);
                                      });
    PERS_CLASS_FACTORY::registerClass(OP_LAYER_LIST::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) OP_LAYER_LIST(ic);
                                      });
}
