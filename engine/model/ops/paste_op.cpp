// The paste of objects (the protocol is in the header).
#include "engine/model/ops/paste_op.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/ops/clip_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/clipboard_services.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"

namespace {

// An empty box is skipped, and the first non-empty one replaces an empty total outright, so the
// corners of an empty box never stretch the result.
void unite(BBOX& total, const BBOX& box) {
    if (box.isEmpty()) return;
    if (total.isEmpty()) total = box;
    else total.expandToInclude(box);
}

// Both coordinates must be below 32767: (100, 32767) counts as no position, while negative
// coordinates are valid ones.
bool hasPosition(const LONG_POINT& where) {
    return where.x < PASTE_NO_POSITION && where.y < PASTE_NO_POSITION;
}

// The centre of a float box, each side cut to whole pixels first.
LONG_POINT centreOf(const FLOAT_BBOX& box) {
    // The casts cut toward zero before the sum is halved: sides 10.6 and 21.6 give (10 + 21) / 2 =
    // 15.
    return LONG_POINT((static_cast<std::int32_t>(box.left) + static_cast<std::int32_t>(box.right)) / 2,
                      (static_cast<std::int32_t>(box.top) + static_cast<std::int32_t>(box.bottom)) / 2);
}

// Scales a copy down to a reduced working copy, about (0, 0).
void scaleToReduced(GRAPHIC* copy, float f, PICTURE* p, OP_RASTER_MGR* m) {
    // The rendered box has to be read first because scaleForTransfer takes the unscaled box. A
    // failure is left in the status for the caller to test.
    BBOX rendered;
    copy->viewRenderedBox(p, &rendered);
    if (!statusFailed()) copy->scaleForTransfer(f, p, rendered, m);
}

// What a selection pastes, in placing order. A picture's own selection
// keeps its lenses and groups but no complete graphic list: with its
// picture known, the selected graphics in that picture's stacking order.
// Otherwise the selection's graphic list (the object clipboard and loose
// selections keep one) when it holds every selected lens and group member,
// else the lenses in selection order, then each group's members.
std::vector<GRAPHIC*> graphicsToPaste(SELECTION* selection, PICTURE* picture) {
    if (picture && picture->viewSelection() == selection) return TRANSFER_OP::_selectedInOrder(picture, selection);
    // The list may hold more than the selected lenses and members; if none of those is missing it
    // is returned whole, extra entries included.
    std::vector<GRAPHIC*> listed = selection->viewGraphics();
    std::vector<GRAPHIC*> held;
    for (LENS* lens : selection->viewLenses()) held.push_back(lens);
    for (GROUP* group : selection->viewGroups())
        for (GRAPHIC* member : group->viewMembers()) held.push_back(member);
    // One missing item is enough to reject the list, since pasting from it would silently leave
    // that item out.
    for (GRAPHIC* graphic : held)
        if (std::find(listed.begin(), listed.end(), graphic) == listed.end()) return held;
    return listed;
}

}  // namespace

// The selection is looked up here, not at the paste, and neither pointer is owned, so both must
// stay valid until performOn has run. A null source clears the drag, and performOn then pastes
// from a clipboard.
void PASTE_OP::setDragSource(PICTURE* source, const LONG_POINT& drop_point) {
    drag_selection_ = source ? source->viewSelection() : nullptr;
    drag_picture_ = source;
    drop_point_ = drop_point;
}

// Once this process has exported an image the answer is FALSE whatever the system clipboard
// offers, so performOn turns to the object clipboard unless the system-clipboard flag is set.
Boolean PASTE_OP::hasSystemClipboardImage() {
    ClipboardService* service = theSession ? theSession->viewClipboardService() : nullptr;
    if (!service || theSession->hasExportedImage()) return FALSE;
    return service->hasImage() || service->hasText() ? TRUE : FALSE;
}

namespace {
// One placer serves the whole process; it is null until one is installed, and installing null
// takes it away again.
PASTE_TEXT_PLACER installed_text_placer = nullptr;
}

void setPasteTextPlacer(PASTE_TEXT_PLACER placer) noexcept { installed_text_placer = placer; }
PASTE_TEXT_PLACER viewPasteTextPlacer() noexcept { return installed_text_placer; }

// A drag selection takes precedence over both clipboards and returns before the broadcast.
// Otherwise the broadcast depends only on the status, so a clipboard with nothing to paste still
// sends it.
void PASTE_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    if (drag_selection_) {
        pasteSelection(bred, drag_selection_, drop_point_);
        return;
    }
    if (hasSystemClipboardImage() || use_system_clipboard_) _pasteSystemClipboard(bred);
    else _pasteEngineClipboard(bred);
    if (!statusFailed() && theSession) theSession->broadcastChange(CHANGE_CODE_PASTE);
}

void PASTE_OP::_pasteSystemClipboard(BRED* bred) {
    ENGINE_ROUTINE;
    ClipboardService* service = theSession ? theSession->viewClipboardService() : nullptr;
    if (!service) return;
    // An image wins over a text offered beside it, and a failed import of the image does not fall
    // back to the text.
    if (service->hasImage()) {
        if (_importSystemClipboardImage()) _pasteEngineClipboard(bred);
        return;
    }
    std::string text;
    if (!service->hasText() || !service->readText(&text)) return;
    // The character pointer is good only during this call: a placer that needs the text later has
    // to copy it.
    if (PASTE_TEXT_PLACER placer = viewPasteTextPlacer())
        placer(text.c_str(), PASTE_TEXT_FACE, PASTE_TEXT_STYLE, PASTE_TEXT_SIZE, LONG_POINT(0, PASTE_TEXT_SIZE));
}

Boolean PASTE_OP::_importSystemClipboardImage() {
    ENGINE_ROUTINE;
    ClipboardService* service = theSession ? theSession->viewClipboardService() : nullptr;
    if (!service) return FALSE;
    std::int32_t width = 0, height = 0;
    const std::uint8_t* pixels = service->viewImageARGB(&width, &height);
    // Missing pixels or a side below 1 end the import without reporting an error, so the caller
    // pastes nothing and the status stays as it was.
    if (!pixels || width < 1 || height < 1) return FALSE;
    // The service's rows are only read: copied once into the clip op's store.
    return _setClipboardImage(width, height, const_cast<char*>(reinterpret_cast<const char*>(pixels)));
}

void PASTE_OP::SetInternalClipboard(BRED* bred, int nWidth, int nHeight, char* pTarget) {
    ENGINE_ROUTINE;
    if (_setClipboardImage(nWidth, nHeight, pTarget)) _pasteEngineClipboard(bred);
}

// The region, lens and op are allocated before the old clipboard content is deleted, so running
// out of memory for them leaves that content in place. A failure after the deletion leaves it
// gone.
Boolean PASTE_OP::_setClipboardImage(int nWidth, int nHeight, char* pTarget) {
    ENGINE_ROUTINE;
    SELECTION* clipboard = theSession ? theSession->viewSelection() : nullptr;
    if (!clipboard) return FALSE;
    auto out_of_memory = [] { reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_PASTE_INTERNAL_CLIPBOARD); };
    // The interpolator belongs to this function and is freed on return, so the pointer given to
    // setPixelBuffer is valid only until then.
    std::unique_ptr<FILL_INTERP> interp(new (std::nothrow) FILL_INTERP);
    // The unit corners are placeholders; setCorners below gives the rectangle its real size in
    // fractions of a pixel, which whole-number points cannot express.
    RECTANGLE* rectangle = RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(1, 1));
    if (!interp || !rectangle) {
        delete rectangle;
        out_of_memory();
        return FALSE;
    }
    // Each far side stops 1/16 pixel short of the full size: a width of 640 gives 639.9375, which
    // cuts to 639, the last column of the pixel box passed to setPixelBuffer.
    rectangle->setCorners(FLOAT_POINT(0.0f, 0.0f),
                          FLOAT_POINT(static_cast<float>(nWidth) - 0.0625f, static_cast<float>(nHeight) - 0.0625f));
    rectangle->setAntiAliased(theSession->isAntialiasOn());
    REGION* region = statusFailed() ? nullptr : REGION::create(rectangle, LOC_PASTE_INTERNAL_CLIPBOARD);
    // A null region can come with or without a pending error; out of memory is reported only when
    // nothing else was, so the first error is kept.
    if (!region) {
        delete rectangle;
        if (!statusFailed()) out_of_memory();
        return FALSE;
    }
    LENS* lens = new (std::nothrow) LENS(region, nullptr);
    CLIP_OP* clip = lens ? new (std::nothrow) CLIP_OP : nullptr;
    // Lens, region and rectangle are deleted one by one, the user before what it uses; deleting
    // the null pointer of the failed allocation does nothing.
    if (!lens || !clip) {
        delete lens;
        delete region;
        delete rectangle;
        out_of_memory();
        return FALSE;
    }
    clip->setLinksOwned(TRUE);
    PICTURE::deleteSelectionContents(clipboard);
    OP_RASTER_MGR* m = nullptr;
    theSession->viewScratchRasterMgr(&m);
    if (!statusFailed())
        clip->setPixelBuffer(m, pTarget, BBOX(0, 0, nWidth - 1, nHeight - 1), RGBA8, 1.0f, rectangle, interp.get(),
                             0, 0);
    if (!statusFailed()) clip->setColor(theSession->viewForegroundColor());
    if (!statusFailed()) lens->viewOpList()->addAtEnd(clip);
    // On this path the op has not made it into the lens's op list, so it is deleted separately.
    // After this point the lens answers for it.
    if (statusFailed()) {
        delete clip;
        deleteLensWithRegion(lens);
        return FALSE;
    }
    // The lens goes into the graphic list as well as the lens list, because graphicsToPaste uses
    // the graphic list only when it holds each selected lens.
    clipboard->addGraphic(lens, FALSE);
    if (!statusFailed()) clipboard->addLens(lens, FALSE);
    if (statusFailed()) {
        deleteLensWithRegion(lens);
        return FALSE;
    }
    return TRUE;
}

void PASTE_OP::_pasteEngineClipboard(BRED* bred) {
    ENGINE_ROUTINE;
    SELECTION* clipboard = theSession ? theSession->viewSelection() : nullptr;
    if (!clipboard) return;
    // A named variable is needed because pasteSelection takes the position by non-const reference.
    // Both values at the limit fail hasPosition, so the paste is centred in the window.
    LONG_POINT nowhere(PASTE_NO_POSITION, PASTE_NO_POSITION);
    pasteSelection(bred, clipboard, nowhere);
}

// The order of the steps matters: anchor, source graphics, box and mask target are all read before
// the picture's selection is dropped, as the source may be that same selection. Only then are
// copies made and placed.
void PASTE_OP::pasteSelection(BRED* bred, SELECTION* selection, LONG_POINT& where) {
    ENGINE_ROUTINE;
    PICTURE* p = bred ? bred->viewPicture() : nullptr;
    if (!p || !selection) {
        reportInvalidInvocation(LOC_PASTE_SELECTION);
        return;
    }
    setController(bred);
    setPicture(p);
    REGION* mask_target = nullptr;
    bool delete_mask_target = false;
    // Every way out: the selection shapes shown again when no error is
    // pending, a region taken as mask target freed, the members cleared.
    struct Finish {
        // The mask target and its flag are held by reference, so the destructor sees the values
        // assigned further down, not those at this point.
        PASTE_OP& op;
        PICTURE* p;
        REGION*& target;
        bool& owned;
        ~Finish() {
            if (!statusFailed()) p->showSelectionShapes();
            if (owned && target) {
                // The shape is fetched before the region goes, since it can't be asked for
                // afterwards, and is then deleted on its own.
                GEOM_COMP* shape = target->viewShape();
                delete target;
                delete shape;
            }
            op.raster_mgr_ = nullptr;
            op.rband_layer = nullptr;
            op.region_layer = nullptr;
            op.setPicture(nullptr);
        }
    } finish{*this, p, mask_target, delete_mask_target};

    BBOX visible;
    bred->viewVisibleBBox(visible);
    // This is the default destination, the middle of the visible area: (0, 0)-(799, 599) gives
    // (399, 299). A given position replaces it for lenses and groups.
    target_point = LONG_POINT((visible.left + visible.right) / 2, (visible.top + visible.bottom) / 2);
    SELECTION* s = p->viewSelection();
    p->viewOpRasterMgr(&raster_mgr_);
    rband_layer = p->viewRbandRendLayer();
    region_layer = p->viewRegionLayer();
    if (statusFailed()) return;
    const bool reduced = p->isReducedCopy() == TRUE;
    float f = 1.0f;
    if (reduced) {
        long factor = 1;
        p->viewReductionFactor(&factor);
        // A reduction factor of 4 gives f = 0.25; the factor must not be 0.
        f = 1.0f / static_cast<float>(factor);
    }
    GRAPHIC* anchor = nullptr;
    // The anchor is found through the picture's current selection, so this has to come before
    // dropSelection. Other insertion modes leave it null.
    if (insertion_mode == INSERT_BEFORE_ANCHOR || insertion_mode == INSERT_AFTER_ANCHOR) _findAnchor(s, &anchor);
    if (statusFailed()) return;
    std::int32_t how = insertion_mode;
    const std::int16_t mode = selection->viewMode();
    if (mode == SELECTION_NONE) return;
    // Taken before the picture's selection is dropped: a drop may come from
    // the picture's own selection.
    const std::vector<GRAPHIC*> graphics =
        mode == SELECTION_REGION || mode == SELECTION_RTOPS
            ? std::vector<GRAPHIC*>()
            : graphicsToPaste(selection, selection == drag_selection_ ? drag_picture_ : nullptr);
    if (statusFailed()) return;
    // The box too: dropping the picture's selection empties it.
    FLOAT_BBOX box;
    // A region needs no box here: its centre is taken from the finished copy.
    if (mode != SELECTION_REGION) selection->viewFloatBBox(&box);
    if (statusFailed()) return;

    p->hideSelectionShapes();
    if (mask_mode != MASK_NONE && mode != SELECTION_REGION) {
        if (s->viewMode() == SELECTION_REGION && s->viewRegion()) {
            // The copies' paste masks still need this region after dropSelection, so it is taken
            // off the selection and the region layer first, and the flag hands it to Finish to
            // free.
            mask_target = s->viewRegion();
            p->hideSelectionOutline();
            s->clear(FALSE);
            if (region_layer) region_layer->removeAllRegions(FALSE);
            delete_mask_target = true;
        } else if (s->viewMode() == SELECTION_LENSES && s->viewFirstLens()) {
            // This region still belongs to its lens in the picture, so the flag stays false and
            // Finish leaves it alone.
            mask_target = s->viewFirstLens()->viewRegion();
        } else {
            reportError(PASTE_MASK_REFUSED, MSG_PASTE_MASK_REFUSED, LOC_PASTE_SELECTION);
            return;
        }
        if (statusFailed()) return;
    }
    p->dropSelection(TRUE);
    if (statusFailed()) return;
    // When the anchor is not at or after the root mark, the mark is reset before any copy goes in
    // beside that anchor.
    if (p->viewRootMark() && anchor) {
        Boolean after = FALSE;
        p->isAtOrAfterRootMark(anchor, &after);
        if (statusFailed()) return;
        if (!after) p->resetRootMark();
    }

    if (mode == SELECTION_REGION) {
        REGION* source = selection->viewRegion();
        REGION* copy = nullptr;
        if (source) source->duplicate(raster_mgr_, &copy);
        if (statusFailed() || !copy) return;
        GEOM_COMP* shape = copy->viewShape();
        if (reduced && shape) {
            const FLOAT_POINT origin(0.0f, 0.0f);
            shape->scale(f, f, origin);
            // The region is told of each change made directly to its shape, here and after the
            // move; the centre below is read from the region's box and must already be the scaled
            // one.
            if (!statusFailed()) copy->noteShapeScale(f, f, origin);
        }
        if (statusFailed()) return;
        source_point = centreOf(copy->viewBBox());
        // With the copy's centre at (50, 40) and the target at (399, 299), the shape moves by
        // (349, 259).
        const LONG_POINT d(target_point.x - source_point.x, target_point.y - source_point.y);
        if (shape) shape->moveBy(d);
        if (!statusFailed()) copy->noteShapeMove(d);
        if (!statusFailed() && rband_layer && shape) rband_layer->addShape(shape, RBAND_KIND_SELECTION, 0);
        if (!statusFailed() && region_layer) region_layer->addRegion(copy, TRUE);
        if (!statusFailed()) s->setRegion(copy, TRUE);
        return;
    }
    // This range test relies on the numeric order of the mode constants; a mode outside it places
    // nothing.
    if (mode < SELECTION_LENSES || mode > SELECTION_RTOPS) return;

    BBOX change, second;
    GRAPHIC* last = nullptr;
    if (reduced && !box.isEmpty()) {
        // The copies are scaled about (0, 0) before they move: their box is
        // the scaled one, so that they land where an unreduced paste would.
        box.left *= f;
        box.top *= f;
        box.right *= f;
        box.bottom *= f;
    }
    // Two progress levels are opened: the inner one counts the items and is ended first, then the
    // outer one is reported complete and ended.
    theSession->progressBegin();
    theSession->progressReport(mode == SELECTION_RTOPS ? 0.1f : 0.3f);
    theSession->progressBegin();
    if (mode == SELECTION_RTOPS) {
        const std::vector<RTOP*> rtops = selection->viewRtops();
        const auto count = static_cast<std::int32_t>(rtops.size());
        std::int32_t dx = 0, dy = 0;
        if (hasPosition(where)) {
            // The offset is in whole pixels and shared by all the RTOPs, which keeps their
            // spacing: a drop at x 100 with the box's left at 37.8 gives 100 - 37 = 63.
            dx = where.x - static_cast<std::int32_t>(box.left);
            dy = where.y - static_cast<std::int32_t>(box.top);
        } else {
            const LONG_POINT centre = centreOf(box);
            dx = target_point.x - centre.x;
            dy = target_point.y - centre.y;
        }
        std::int32_t i = 0;
        for (RTOP* rtop : rtops) {
            if (statusFailed()) return;
            theSession->progressReportCount(++i, count);
            GRAPHIC* copy = _copyOf(rtop, raster_mgr_);
            if (!copy) return;
            // Scaling comes before the move because the offset was worked out from the scaled box;
            // the other way round, the offset would be scaled too.
            if (reduced) scaleToReduced(copy, f, p, raster_mgr_);
            if (!statusFailed()) copy->moveOpsBy(FLOAT_POINT(static_cast<float>(dx), static_cast<float>(dy)));
            // The ops have moved, so boxes kept from before no longer fit; the rendered box read
            // below feeds the area to redraw.
            if (!statusFailed()) copy->invalidateBoxes();
            if (!statusFailed()) p->insertGraphicLast(copy);
            // The copy may be deleted here only because the picture has not taken it. Once
            // inserted it belongs to the picture, and later failures leave it there.
            if (statusFailed()) {
                _deleteLooseCopy(copy);
                return;
            }
            BBOX rendered;
            copy->viewRenderedBox(p, &rendered);
            unite(change, rendered);
            if (!statusFailed()) s->addRtop(static_cast<RTOP*>(copy), FALSE);
            GEOM_COMP* shape = nullptr;
            if (!statusFailed()) copy->viewShape(&shape);
            if (!statusFailed() && shape && rband_layer) rband_layer->addShape(shape, RBAND_KIND_SELECTION, 0);
            last = copy;
        }
    } else {
        // Here the sum is halved before the cut, unlike in centreOf: sides 10.6 and 21.6 give 16,
        // not 15. The result stays in a member because _placeGraphic is passed no offset.
        source_point = LONG_POINT(static_cast<std::int32_t>((box.right + box.left) * 0.5f),
                                  static_cast<std::int32_t>((box.bottom + box.top) * 0.5f));
        if (hasPosition(where)) {
            std::int32_t w = 0, h = 0;
            if (!box.isEmpty()) {
                w = static_cast<std::int32_t>(box.right) - static_cast<std::int32_t>(box.left) + 1;
                h = static_cast<std::int32_t>(box.bottom) - static_cast<std::int32_t>(box.top) + 1;
            }
            // Turns the wanted top-left corner into a centre, with both edge pixels counted in the
            // size. For sides 10 and 20 and where.x 100, w is 11 and the target 105; the source
            // centre is 15, and the difference of 90 takes the left side to 100.
            target_point = LONG_POINT(where.x + w / 2, where.y + h / 2);
        }
        const auto count = static_cast<std::int32_t>(graphics.size());
        std::vector<GRAPHIC*> copies;
        for (GRAPHIC* graphic : graphics) {
            theSession->progressReportCount(static_cast<std::int32_t>(copies.size()) + 1, count);
            GRAPHIC* copy = _copyOf(graphic, raster_mgr_);
            if (!copy) return;
            if (mask_mode != MASK_NONE && copy->viewRegion())
                copy->viewRegion()->addPasteMask(raster_mgr_, mask_target,
                                                 mask_mode == MASK_SENSE_SET ? TRUE : FALSE);
            if (!statusFailed() && reduced) scaleToReduced(copy, f, p, raster_mgr_);
            if (statusFailed()) {
                // The picture has not taken the copy yet.
                _deleteLooseCopy(copy);
                return;
            }
            _placeGraphic(copy, anchor, how, change, second);
            if (statusFailed()) return;
            // Only the first copy uses the caller's anchor and mode; each later one goes right
            // after the copy before it. Pasting A, B, C after X thus gives X, A, B, C, where
            // keeping X as the anchor would reverse them.
            anchor = copy;
            how = INSERT_AFTER_ANCHOR;
            s->addGraphic(copy, FALSE);
            if (statusFailed()) return;
            // Any failure returns before this line, so after the loop copies[i] is the copy of
            // graphics[i], and _selectCopies is given both lists.
            copies.push_back(copy);
            last = copy;
        }
        // Pasted groups join the picture's group list, so that they are
        // stored and freed with the picture.
        _selectCopies(selection, graphics, copies, s, p);
    }
    if (statusFailed()) return;
    theSession->progressEnd();
    theSession->progressReport(1.0f);
    // An empty area means there is nothing to redraw, and skipping it also keeps a null last out
    // of noteGraphicChange when no item was pasted.
    if (!change.isEmpty()) {
        BBOX a, b;
        p->noteGraphicChange(last, nullptr, change, &a, &b, 0);
        if (!statusFailed()) p->updateArea(&a, &b);
    }
    if (region_layer) region_layer->flushDisplay();
    theSession->noteSelectionChange(TRUE);
    theSession->progressEnd();
}
