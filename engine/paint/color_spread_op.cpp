// COLOR_SPREAD_OP: the colour gradient fill (the protocol is in the header).
#include "engine/paint/color_spread_op.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/base/point_array.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/geometry/shapes/analytic_shape.h"
#include "engine/geometry/shapes/circle.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/region_list.h"
#include "engine/geometry/shapes/straight_line.h"
#include "engine/geometry/spreads/color_spread.h"
#include "engine/model/graphics/graphic_walks.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"

namespace {

// These are the places named in reportError. LOC_PERFORM also serves fillAreas, so running out of
// memory there is reported as a failure of _perform.
constexpr const char* LOC_CTOR = "COLOR_SPREAD_OP::COLOR_SPREAD_OP( )";
constexpr const char* LOC_SET_TYPE = "COLOR_SPREAD_OP::setType( int )";
constexpr const char* LOC_TYPE_CHANGE = "COLOR_SPREAD_OP::noteTypeChange( )";
constexpr const char* LOC_CONSTRUCT = "COLOR_SPREAD_OP::_constructShape( )";
constexpr const char* LOC_PERFORM = "COLOR_SPREAD_OP::_perform( )";
constexpr const char* LOC_DUPLICATE = "COLOR_SPREAD_OP::duplicate(OP_RASTER_MGR *, BRED_OP *)";
constexpr const char* LOC_BEGIN = "COLOR_SPREAD_OP::noteConstructionBegin( LONG_POINT&, GEOM_COMP **)";
// addShape and every removeShape must get the same kind, so that a shape leaves the rubber-band
// layer under the kind it was added with.
constexpr Ordinal RBAND_KIND = 1;

// The range test relies on the type values running without a gap from LINEAR to CONTOUR_FITTED; a
// type added outside that range would be refused by the constructor, setType and noteTypeChange.
bool validType(std::int32_t type) { return type >= COLOR_SPREAD_OP::LINEAR && type <= COLOR_SPREAD_OP::CONTOUR_FITTED; }

// Whole degrees of the direction from a to b, counter-clockwise on the
// y-down screen, truncated toward zero.
int angleOf(const FLOAT_POINT& a, const FLOAT_POINT& b) {
    // The y difference is negated because y grows downward, so up on the screen counts as
    // positive. From (0,0) to (10,-5) atan2(5,10) is 26.56 degrees, returned as 26; to (10,5) it
    // is -26. The last factor is 1 / pi.
    const double v = std::atan2(-(static_cast<double>(b.y) - a.y), static_cast<double>(b.x) - a.x) * 180.0 *
                     0.3183098861837907;
    // A NaN coordinate makes v NaN, and converting that to int is undefined, so the answer is 0.
    return std::isfinite(v) ? static_cast<int>(v) : 0;
}

// The op counts angles counter-clockwise, and its callers here negate the result before handing it
// to a shape's rotate.
float radiansOf(double degrees) { return static_cast<float>(degrees * 3.141592653589793 * 0.005555555555555556); }

// The first two vertices of a vertex shape (false without two).
bool firstTwo(GEOM_COMP* shape, FLOAT_POINT* a, FLOAT_POINT* b) {
    // The cast accepts null, so a missing shape gives false just as one without vertices does. On
    // false a and b keep their old values, and callers must test the result before using them.
    auto* analytic = dynamic_cast<ANALYTIC_SHAPE*>(shape);
    FLOAT_POINT_ARRAY* vertices = analytic ? analytic->viewVertices() : nullptr;
    if (!vertices || vertices->viewCount() < 2) return false;
    vertices->viewPointAt(0, *a);
    vertices->viewPointAt(1, *b);
    return true;
}

// A new shape of a drag of the type (706 is dragged as a rectangle).
GEOM_COMP* newShapeOf(std::int32_t type) {
    // The default takes the rectangular type and any unlisted value, so no type error comes from
    // here. noteConstructionBegin has already turned contour fitted into rectangular. A null
    // result means that no shape could be made.
    switch (type) {
        case COLOR_SPREAD_OP::LINEAR: return new (std::nothrow) STRAIGHT_LINE;
        case COLOR_SPREAD_OP::CIRCULAR: return new (std::nothrow) CIRCLE;
        case COLOR_SPREAD_OP::ELLIPTICAL: return new (std::nothrow) ELLIPSE;
        case COLOR_SPREAD_OP::SQUARE_TYPE: return new (std::nothrow) SQUARE;
        default: return RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(20, 10));
    }
}

// The clip of one area: the region's shape, or with a soft edge a mask copy
// grown by half its width (owned by the caller: *made).
GEOM_COMP* clipOf(REGION* region, std::unique_ptr<GEOM_COMP>* made) {
    if (!region) return nullptr;
    // Without a soft edge the region's own shape is returned and made stays empty; the region
    // keeps that shape, so the caller must not delete it.
    if (region->viewSoftEdge() == 0) return region->viewShape();
    GEOM_COMP* grown = nullptr;
    region->viewBoundingShape(&grown);
    // Null is returned for a missing region as well as for a failure, so the caller has to look at
    // the status stack to tell them apart.
    if (statusFailed()) return nullptr;
    made->reset(grown);
    return grown;
}

}  // namespace

COLOR_SPREAD_OP::COLOR_SPREAD_OP(const ImplConstr& ic) : GRAPHIST_GI_OP(FALSE, ic) {
    ENGINE_ROUTINE;
    if (statusFailed() || !viewBody()) return;
    // An op read from a file keeps its stored body and links and has only its type checked. The
    // defaults further down are for new ops and would overwrite stored values.
    if (viewFile()) {
        if (!validType(viewType())) {
            reportError(COLOR_SPREAD_INVALID_TYPE, MSG_COLOR_SPREAD_INVALID_TYPE, LOC_CTOR);
            return;
        }
        VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
        return;
    }
    auto* start = new (std::nothrow) RGB_COLOR;
    // The end colour is tried only when the start colour exists and left no error. Testing end
    // alone therefore covers both allocations, and deleting a null pointer in the cleanup does
    // nothing.
    auto* end = start && !statusFailed() ? new (std::nothrow) RGB_COLOR : nullptr;
    if (!end || statusFailed()) {
        if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CTOR);
        delete start;
        delete end;
        return;
    }
    start->setRGB(1.0f, 1.0f, 1.0f);
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    // The colours are not linked yet, so the destructor could not reach them; they have to be
    // deleted here.
    if (statusFailed()) {
        delete start;
        delete end;
        return;
    }
    viewBody()[DRAWN_OFFSET] = 0;
    setBodyInt32(TYPE_OFFSET, LINEAR);
    setBodyInt32(DEPTH_OFFSET, 1);
    setBodyInt32(ANGLE_OFFSET, 0);
    setLinkAt(START_COLOR_LINK, start);
    setLinkAt(END_COLOR_LINK, end);
    setLinkAt(SPREAD_SHAPE_LINK, nullptr);
}

// Used by duplicate. The Boolean only selects this overload. The colour links start null because
// _copyTo fills them with duplicates of the source's colours, which would make default colours
// wasted work.
COLOR_SPREAD_OP::COLOR_SPREAD_OP(Boolean, const ImplConstr& ic) : GRAPHIST_GI_OP(FALSE, ic) {
    ENGINE_ROUTINE;
    if (statusFailed() || !viewBody()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    viewBody()[DRAWN_OFFSET] = 0;
    setBodyInt32(TYPE_OFFSET, LINEAR);
    setBodyInt32(DEPTH_OFFSET, 1);
    setBodyInt32(ANGLE_OFFSET, 0);
    setLinkAt(START_COLOR_LINK, nullptr);
    setLinkAt(END_COLOR_LINK, nullptr);
    setLinkAt(SPREAD_SHAPE_LINK, nullptr);
}

COLOR_SPREAD_OP::~COLOR_SPREAD_OP() {
    // During a drag shape_ and link 7 can name the same object. Clearing shape_ first leaves the
    // link as the one path to it, so it is deleted once, by dropSpreadShape.
    if (shape_ && shape_ == viewSpreadShape()) shape_ = nullptr;
    // An op that is unloaded, or has no body or too few links, leaves its linked objects alone.
    if (isUnloaded() || !viewBody() || viewLinkSlotCount() < SPREAD_SHAPE_LINK) return;
    delete viewLinkSlot(START_COLOR_LINK).object;
    delete viewLinkSlot(END_COLOR_LINK).object;
    // The links are cleared after the deletes so that the base destructor, which runs next, finds
    // no dangling pointer in them.
    setLinkAt(START_COLOR_LINK, nullptr);
    setLinkAt(END_COLOR_LINK, nullptr);
    dropSpreadShape();
}

// ---------------------------------------------------------------------------
// Settings

void COLOR_SPREAD_OP::setType(int type) {
    ENGINE_ROUTINE;
    if (!validType(type)) {
        reportError(COLOR_SPREAD_INVALID_TYPE, MSG_COLOR_SPREAD_INVALID_TYPE, LOC_SET_TYPE);
        return;
    }
    // Only the stored number changes. The spread shape still fits the old type until
    // noteTypeChange, performOn or a new drag rebuilds it.
    setBodyInt32(TYPE_OFFSET, type);
}

void COLOR_SPREAD_OP::setColorLink(int link, COLOR* colour) {
    ENGINE_ROUTINE;
    auto* linked = dynamic_cast<COLOR*>(viewLinkSlot(link).object);
    // A null colour leaves the link as it is, and so does the linked colour itself, which the code
    // below might otherwise copy onto itself.
    if (!colour || linked == colour) return;
    // copyTo is used only between colours of one model. If an RGB colour is linked and one of
    // another model comes in, the old object is deleted and a duplicate of the new one takes the
    // link.
    if (linked && linked->viewModel() != colour->viewModel()) {
        delete linked;
        setLinkAt(link, nullptr);
        linked = nullptr;
    }
    if (linked) {
        colour->copyTo(linked);
        return;
    }
    // The op links a duplicate, never the caller's object, because the destructor deletes whatever
    // the colour links hold.
    COLOR* copy = nullptr;
    colour->duplicate(&copy);
    if (statusFailed()) return;
    setLinkAt(link, copy);
}

void COLOR_SPREAD_OP::setStartColor(COLOR* colour) { setColorLink(START_COLOR_LINK, colour); }
void COLOR_SPREAD_OP::setEndColor(COLOR* colour) { setColorLink(END_COLOR_LINK, colour); }

void COLOR_SPREAD_OP::viewColors(COLOR** start, COLOR** end) const {
    if (start) *start = dynamic_cast<COLOR*>(viewLinkSlot(START_COLOR_LINK).object);
    if (end) *end = dynamic_cast<COLOR*>(viewLinkSlot(END_COLOR_LINK).object);
}

void COLOR_SPREAD_OP::viewParameters(Boolean* drawn, float* opacity, int* type, int* parameter) const {
    if (drawn) *drawn = viewDrawn();
    if (opacity) viewOpacity(opacity);
    if (type) *type = viewType();
    // One output serves two settings: the depth for a contour-fitted spread, the angle for the
    // other types. Callers need the type to read it rightly.
    if (parameter) *parameter = viewType() == CONTOUR_FITTED ? viewDepth() : viewAngle();
}

GEOM_COMP* COLOR_SPREAD_OP::viewSpreadShape() const noexcept {
    if (!viewBody() || viewLinkSlotCount() < SPREAD_SHAPE_LINK) return nullptr;
    return dynamic_cast<GEOM_COMP*>(viewLinkSlot(SPREAD_SHAPE_LINK).object);
}

void COLOR_SPREAD_OP::dropSpreadShape() noexcept {
    GEOM_COMP* shape = viewSpreadShape();
    if (!shape) return;
    ENGINE_ROUTINE;
    // This also runs as cleanup after a failure. A new status level lets removeShape work while
    // the earlier error is kept, and an error of removeShape itself is cleared below.
    if (statusFailed()) openLevel();
    if (RBAND_REND_LAYER* layer = shape->viewRbandRendLayer()) layer->removeShape(shape, RBAND_KIND);
    if (statusFailed()) clearError();
    // Both references go before the delete, so neither shape_ nor link 7 can point at freed
    // memory.
    if (shape_ == shape) shape_ = nullptr;
    setLinkAt(SPREAD_SHAPE_LINK, nullptr);
    delete shape;
}

// The previous shape is not deleted here. Callers must run dropSpreadShape first, as
// _constructShape, noteConstructionBegin and _copyTo do, or the old shape is lost.
void COLOR_SPREAD_OP::setSpreadShape(GEOM_COMP* shape) noexcept { setLinkAt(SPREAD_SHAPE_LINK, shape); }

// ---------------------------------------------------------------------------
// The dialog road

void COLOR_SPREAD_OP::noteTypeChange() {
    ENGINE_ROUTINE;
    if (!validType(viewType())) {
        reportError(COLOR_SPREAD_INVALID_TYPE, MSG_COLOR_SPREAD_INVALID_TYPE, LOC_TYPE_CHANGE);
        return;
    }
    // The picture of the current BRED comes first, the session's current picture second. With
    // neither, the op keeps its old shape.
    BRED* bred = nullptr;
    if (theSession) theSession->viewCurrentBred(&bred);
    PICTURE* picture = bred ? bred->viewPicture() : nullptr;
    if (!picture && theSession) theSession->viewCurrentPicture(&picture);
    if (!picture) return;
    // Picture and selection are lent to the op for the length of _constructShape and taken back
    // afterwards, also when it failed, so no pointer to them outlives the call.
    setPicture(picture);
    selection_ = picture->viewSelection();
    viewBody()[DRAWN_OFFSET] = 0;
    _constructShape();
    setPicture(nullptr);
    selection_ = nullptr;
}

void COLOR_SPREAD_OP::_constructShape() {
    ENGINE_ROUTINE;
    // The old shape goes before anything is checked, so an op without a picture, or of the
    // contour-fitted type, ends up with an empty link 7.
    dropSpreadShape();
    PICTURE* picture = viewPicture();
    if (!picture) return;
    BBOX box;
    // With the inverted flag the fill covers the picture frame, so the shape is laid out over the
    // whole picture even when something is selected. Otherwise a region gives the box of its
    // shape, and other selections give their own box.
    if (viewInvertedFlag() || !selection_ || selection_->viewMode() == SELECTION_NONE) {
        picture->viewBBox(&box);
    } else if (selection_->viewMode() == SELECTION_REGION && selection_->viewRegion()) {
        if (GEOM_COMP* shape = selection_->viewRegion()->viewShape()) shape->viewBBox(box);
    } else {
        selection_->viewBBox(&box);
    }
    if (statusFailed()) return;
    const bool empty = box.isEmpty();
    const std::int32_t cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    // The box includes its right and bottom edges, hence the + 1: left 10 and right 109 give a
    // width of 100 and, by integer division, a centre of 59. An empty box counts as size 0.
    const std::int32_t w = empty ? 0 : box.right - box.left + 1, h = empty ? 0 : box.bottom - box.top + 1;
    const std::int32_t type = viewType();
    GEOM_COMP* made = nullptr;
    switch (type) {
        case LINEAR: {
            auto* line = new (std::nothrow) STRAIGHT_LINE;
            // The line runs left to right through the middle, which is angle 0 for angleOf; the
            // stored angle is applied further down.
            if (line && !statusFailed()) line->setEnds(LONG_POINT(box.left, cy), LONG_POINT(box.right, cy));
            made = line;
            break;
        }
        case CIRCULAR: {
            auto* circle = new (std::nothrow) CIRCLE;
            if (circle && !statusFailed()) circle->setCenterRadius(LONG_POINT(cx, cy), std::min(w, h) / 2);
            made = circle;
            break;
        }
        case ELLIPTICAL: {
            auto* ellipse = new (std::nothrow) ELLIPSE;
            if (ellipse && !statusFailed()) ellipse->setCenterSize(LONG_POINT(cx, cy), w, h);
            made = ellipse;
            break;
        }
        case RECTANGULAR:
            made = RECTANGLE::create(LONG_POINT(box.left, box.top), LONG_POINT(box.right, box.bottom));
            break;
        case SQUARE_TYPE: {
            auto* square = new (std::nothrow) SQUARE;
            // The shorter side decides: a box 100 wide and 60 high gives s = 30, so the square
            // reaches 30 pixels from the centre each way.
            const std::int32_t s = std::min(w, h) / 2;
            if (square && !statusFailed()) square->setCorners(LONG_POINT(cx - s, cy - s), LONG_POINT(cx + s, cy + s));
            made = square;
            break;
        }
        // A contour-fitted spread needs no shape of its own, since fillAreas takes its border from
        // each area painted.
        case CONTOUR_FITTED: return;
        default: reportError(COLOR_SPREAD_INVALID_TYPE, MSG_COLOR_SPREAD_INVALID_TYPE, LOC_CONSTRUCT); return;
    }
    if (!made) {
        if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONSTRUCT);
        return;
    }
    // From here each early return deletes the shape; ownership passes to link 7 only with the
    // release at the end.
    std::unique_ptr<GEOM_COMP> owned(made);
    if (statusFailed()) return;
    const std::int32_t angle = viewAngle();
    // Only the line and the square are turned to the stored angle. Circle, ellipse and rectangle
    // are built upright whatever the angle says.
    if (angle != 0 && (type == LINEAR || type == SQUARE_TYPE)) {
        made->rotate(-radiansOf(angle), FLOAT_POINT(static_cast<float>(cx), static_cast<float>(cy)));
        if (statusFailed()) return;
        // Turning changes how far the line reaches: in a box 200 wide and 100 high, a line turned
        // by 90 degrees would stick out about 50 pixels above and below. It is therefore fitted to
        // the box again.
        if (type == LINEAR) static_cast<STRAIGHT_LINE*>(made)->fitInBox(box);
        if (statusFailed()) return;
    }
    setSpreadShape(owned.release());
}

void COLOR_SPREAD_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    if (!bred) return;
    PICTURE* picture = bred->viewPicture();
    setPicture(picture);
    selection_ = picture ? picture->viewSelection() : nullptr;
    viewBody()[DRAWN_OFFSET] = 0;
    // _acqData must come before _constructShape, because it stores the inverted flag that decides
    // which box the shape is laid out in.
    _acqData();
    if (!statusFailed()) _constructShape();
    if (!statusFailed()) GRAPHIST_GI_OP::performOn(bred);
    // Cleared after success and failure alike. A selection left behind would also make a later
    // _perform take the live path.
    setPicture(nullptr);
    selection_ = nullptr;
}

void COLOR_SPREAD_OP::acquireData() {
    ENGINE_ROUTINE;
    // A picture already set is kept; the session's current one only fills the gap.
    if (!viewPicture() && theSession) {
        PICTURE* current = nullptr;
        theSession->viewCurrentPicture(&current);
        setPicture(current);
    }
    _acqData();
}

void COLOR_SPREAD_OP::replayOn(PICTURE* picture) {
    // A null selection_ is how _perform and fillAreas recognise a replay. It lets a stored angle
    // turn the shape, and it makes the area come from the region layer.
    selection_ = nullptr;
    GRAPHIST_GI_OP::replayOn(picture);
}

void COLOR_SPREAD_OP::_acqData() {
    // Without a session the inverted flag and the pixel type stay as stored.
    if (!theSession) return;
    Boolean inverted = FALSE;
    theSession->viewRegionLayerFlag(&inverted);
    viewBody()[INVERTED_OFFSET] = inverted ? 1 : 0;
    std::int32_t pixel_type = 0;
    theSession->viewToolOption(&pixel_type);
    setSCPixelType(pixel_type);
}

// ---------------------------------------------------------------------------
// The tool road

void COLOR_SPREAD_OP::noteConstructionBegin(const LONG_POINT&, GEOM_COMP** shape_ptr) {
    ENGINE_ROUTINE;
    *shape_ptr = nullptr;
    PICTURE* picture = viewPicture();
    rband_layer_ = picture ? picture->viewRbandRendLayer() : nullptr;
    selection_ = picture ? picture->viewSelection() : nullptr;
    dropSpreadShape();
    // A contour has no shape that could be dragged, so the op itself becomes rectangular; the new
    // type stays in the body after the drag.
    if (viewType() == CONTOUR_FITTED) setBodyInt32(TYPE_OFFSET, RECTANGULAR);
    GEOM_COMP* shape = newShapeOf(viewType());
    // The shape is not linked yet, so it is deleted directly. Once setSpreadShape has run, a
    // failure goes through dropSpreadShape, which also takes it off the layer and clears the link.
    if (!shape || statusFailed()) {
        delete shape;
        if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_BEGIN);
        return;
    }
    setSpreadShape(shape);
    shape->initForConstruction();
    if (!statusFailed() && rband_layer_) rband_layer_->addShape(shape, RBAND_KIND, FALSE);
    if (statusFailed()) {
        dropSpreadShape();
        return;
    }
    *shape_ptr = shape;
}

void COLOR_SPREAD_OP::noteConstructionEnd() {
    ENGINE_ROUTINE;
    GEOM_COMP* shape = viewSpreadShape();
    if (shape_ == shape) shape_ = nullptr;  // the spread shape stays in link 7
    viewBody()[DRAWN_OFFSET] = 1;
    if (!shape) return;
    shape->endConstruction();
    if (statusFailed()) return;
    // Only a line gets its angle here. A square's angle is read in _perform, and only when there
    // is no selection object.
    if (viewType() == LINEAR) {
        FLOAT_POINT a, b;
        if (firstTwo(shape, &a, &b)) setAngle(angleOf(a, b));
    }
    // The rubber band comes off the layer before the fill starts, while the shape itself stays in
    // link 7 for _perform.
    if (RBAND_REND_LAYER* layer = shape->viewRbandRendLayer()) layer->removeShape(shape, RBAND_KIND);
    rband_layer_ = nullptr;
    if (statusFailed()) return;
    if (theSession) theSession->beginProgressDisplay(1, viewOpName());
    _acqData();
    setStrokeShapeLink(nullptr);
    // The shape as dragged is what counts: _perform takes the angle from it instead of turning it
    // to the stored one.
    angle_from_shape_ = TRUE;
    if (!statusFailed()) _perform();
    if (theSession) {
        // The progress display begun above must end after a failed fill too. The inner scope opens
        // its own status level for that, so the fill's error is kept.
        ENGINE_ROUTINE;
        if (statusFailed()) openLevel();
        theSession->endProgressDisplay();
    }
}

void COLOR_SPREAD_OP::noteConstructionFailure() {
    GEOM_COMP* shape = viewSpreadShape();
    if (shape_ == shape) shape_ = nullptr;
    // Clearing the drawn byte and dropping the shape leaves an abandoned drag with nothing to fill
    // along; type, angle and colours stay.
    viewBody()[DRAWN_OFFSET] = 0;
    dropSpreadShape();
    rband_layer_ = nullptr;
}

// ---------------------------------------------------------------------------
// Filling

template <class SPREAD_KIND>
void COLOR_SPREAD_OP::fillAreas(SPREAD_KIND* spread, GEOM_COMP* frame) {
    ENGINE_ROUTINE;
    PICTURE* picture = viewPicture();
    // One interpreter serves all areas of the call and is deleted on every return.
    std::unique_ptr<FILL_INTERP> interp(new (std::nothrow) FILL_INTERP);
    if (!interp || statusFailed()) {
        if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_PERFORM);
        return;
    }
    const std::uint8_t* body = viewBody();
    float opacity = 0.0f;
    viewOpacity(&opacity);
    const Boolean masked_out = viewInvertedFlag();
    // Paints one area. The spread is prepared anew for each, because a contour-fitted border
    // differs from area to area. A null area is handed to render as it is.
    const auto fillOne = [&](GEOM_COMP* area, std::int32_t soft_edge) {
        if constexpr (std::is_same_v<SPREAD_KIND, COLOR_SHAPE_SPREAD>) {
            if (viewType() == CONTOUR_FITTED) {
                // The border needs a real shape, so a null area falls back on the picture frame.
                // The stored depth is raised by one: the default 1 gives 2.
                spread->setBorder(area ? area : frame, viewDepth() + 1, soft_edge, FALSE);
                if (statusFailed()) return;
            }
        }
        spread->prepare();
        if (!statusFailed())
            picture->render(1, interp.get(), area, masked_out, viewBodyInt32(PIXEL_TYPE_OFFSET), spread, opacity,
                            body[MODE_OFFSET + 2], body[MODE_OFFSET + 1], body[MODE_OFFSET + 3], 0, nullptr,
                            viewAttenuator(), nullptr, TRUE, FALSE, 0);
        // releaseSpread has to follow prepare even when prepare or render failed. It runs on a new
        // status level, so the first error survives.
        ENGINE_ROUTINE;
        if (statusFailed()) openLevel();
        spread->releaseSpread();
    };
    const auto fillRegion = [&](REGION* region) {
        // With the inverted flag the area handed to render is the picture frame, not the region's
        // shape, and the soft edge counts as 0.
        if (masked_out) return fillOne(frame, 0);
        // clipOf may return a shape that made owns, so made has to live until fillOne is done.
        std::unique_ptr<GEOM_COMP> made;
        GEOM_COMP* clip = clipOf(region, &made);
        if (statusFailed()) return;
        fillOne(clip, region ? region->viewSoftEdge() : 0);
    };
    if (!selection_) {
        // A replay: the first region the layer shows, else the picture.
        REGION* shown = nullptr;
        if (!masked_out && picture->showsRegions())
            if (REGION_LAYER* layer = picture->viewRegionLayer(); layer && layer->viewRegionList()) {
                REGION_LIST* list = layer->viewRegionList();
                // The list's cursor is saved around viewFirst, so a walk over the list that is
                // already under way keeps its place.
                list->pushCursor();
                PERS_OBJECT* first = nullptr;
                Boolean found = FALSE;
                list->viewFirst(&first, &found);
                list->popCursor();
                if (found) shown = dynamic_cast<REGION*>(first);
            }
        if (shown) return fillRegion(shown);
        return fillOne(nullptr, 0);
    }
    const std::int16_t mode = selection_->viewMode();
    if (mode == SELECTION_REGION) return fillRegion(selection_->viewRegion());
    // With a selection of any other mode there is no area to clip to, and the fill is made with a
    // null area.
    if (mode != SELECTION_LENSES && mode != SELECTION_GROUPS && mode != SELECTION_MIXED) return fillOne(nullptr, 0);
    // Groups are replaced by their members, so each lens and each member is clipped to its own
    // region, and a contour-fitted spread follows each outline separately. Line and shape spreads
    // keep one geometry across all areas.
    std::vector<GRAPHIC*> areas;
    for (LENS* lens : selection_->viewLenses()) areas.push_back(lens);
    for (GROUP* group : selection_->viewGroups())
        for (GRAPHIC* member : group->viewMembers()) areas.push_back(member);
    if (statusFailed()) return;
    PROGRESS_RANGE progress;
    progress.begin();
    if (statusFailed()) return;
    const std::int32_t total = static_cast<std::int32_t>(areas.size());
    for (std::int32_t i = 0; i < total; ++i) {
        fillRegion(areas[static_cast<std::size_t>(i)]->viewRegion());
        if (statusFailed()) return;
        // Reported after the area is painted: with three areas the steps are 1 of 3, 2 of 3 and 3
        // of 3.
        progress.report(i + 1, total);
        if (statusFailed()) return;
    }
    progress.end();
}

void COLOR_SPREAD_OP::_perform() {
    ENGINE_ROUTINE;
    PICTURE* picture = viewPicture();
    if (!picture) return;
    // The frame is the area of an inverted fill and the border of a contour-fitted one that has no
    // area.
    GEOM_COMP* frame = nullptr;
    picture->viewPictureShape(&frame);
    COLOR *start = nullptr, *end = nullptr;
    viewColors(&start, &end);
    const std::int32_t type = viewType();
    GEOM_COMP* shape = viewSpreadShape();
    if (type == LINEAR) {
        std::unique_ptr<COLOR_LINE_SPREAD> spread(new (std::nothrow) COLOR_LINE_SPREAD);
        if (!spread || statusFailed()) {
            if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_PERFORM);
            return;
        }
        spread->setColor(start, end);
        if (statusFailed()) return;
        FLOAT_POINT a, b;
        if (shape && firstTwo(shape, &a, &b)) {
            const int line_angle = angleOf(a, b);
            // On a replay the stored angle wins, for instance after interpolateObjects has changed
            // it: a line at 0 with a stored 90 is turned by the difference of 90 about its middle.
            // After a drag or a transform angle_from_shape_ blocks this, because there the shape
            // is right and the number is old.
            if (!selection_ && viewAngle() != line_angle && !angle_from_shape_) {
                const FLOAT_POINT centre((a.x + b.x) / 2, (a.y + b.y) / 2);
                shape->rotate(-radiansOf(viewAngle() - line_angle), centre);
                if (statusFailed()) return;
                // The rotation moved the vertices, so the ends are read again before they become
                // the baseline.
                firstTwo(shape, &a, &b);
            }
            spread->setBaseline(a, b);
            if (statusFailed()) return;
            if (angle_from_shape_) {
                // The angle is brought in line with the shape once. With the flag cleared, later
                // replays follow the stored angle again.
                setAngle(angleOf(a, b));
                angle_from_shape_ = FALSE;
            }
        }
        fillAreas(spread.get(), frame);
    } else {
        std::unique_ptr<COLOR_SHAPE_SPREAD> spread(new (std::nothrow) COLOR_SHAPE_SPREAD);
        if (!spread || statusFailed()) {
            if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_PERFORM);
            return;
        }
        spread->setColor(start, end);
        if (statusFailed()) return;
        if (type == SQUARE_TYPE && shape) {
            FLOAT_POINT a, b;
            if (firstTwo(shape, &a, &b)) {
                // The coordinates are cut to whole pixels first, so fractions left by transforms
                // do not shift the angle: an end at (20.9, 0.8) counts as (20, 0). The angle is
                // that of the side from the first vertex to the second.
                const FLOAT_POINT ia(std::trunc(a.x), std::trunc(a.y)), ib(std::trunc(b.x), std::trunc(b.y));
                const int side = angleOf(ia, ib);
                // With a selection object neither the square nor its stored angle is changed. On a
                // replay one of them follows the other, and angle_from_shape_ decides which.
                if (!selection_ && viewAngle() != side) {
                    if (angle_from_shape_) {
                        setAngle(side);
                    } else {
                        FLOAT_BBOX fb;
                        shape->viewBBox(fb);
                        shape->rotate(-radiansOf(viewAngle() - side),
                                      FLOAT_POINT((fb.left + fb.right) / 2, (fb.top + fb.bottom) / 2));
                        if (statusFailed()) return;
                    }
                }
            }
        }
        // Types other than contour fitted cannot spread without a shape, so nothing is painted
        // when link 7 is empty.
        if (type != CONTOUR_FITTED) {
            if (!shape) return;
            spread->setShape(shape, FALSE);
            if (statusFailed()) return;
        }
        fillAreas(spread.get(), frame);
    }
    if (!statusFailed() && theSession) theSession->updateCursors();
}

// ---------------------------------------------------------------------------
// Boxes and transforms

void COLOR_SPREAD_OP::viewRenderedBBox(BBOX& box, std::int16_t* border, std::int32_t* a, std::int32_t* b) {
    // The box is empty and the margins are 0 whatever the shape. Each of the three margin pointers
    // may be null.
    box = BBOX();
    if (border) *border = 0;
    if (a) *a = 0;
    if (b) *b = 0;
}

void COLOR_SPREAD_OP::updateSrcShape(GEOM_COMP* area, BBOX* box) {
    // Only a contour-fitted spread takes its geometry from the areas, so for other types the
    // caller's box stays as it is.
    if (viewType() != CONTOUR_FITTED || !area || !box) return;
    BBOX area_box;
    area->viewBBox(area_box);
    if (statusFailed() || area_box.isEmpty()) return;
    // The first area replaces an empty box, and later ones widen it.
    if (box->isEmpty()) *box = area_box;
    else box->expandToInclude(area_box);
}

void COLOR_SPREAD_OP::moveBy(float dx, float dy) {
    ENGINE_ROUTINE;
    if (GEOM_COMP* shape = viewSpreadShape()) {
        // The shape moves by whole pixels, 2.7 becoming 2 and -2.7 becoming -2, while the base
        // class gets the fractions.
        shape->moveBy(static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dy));
        if (statusFailed()) return;
    }
    GRAPHIST_GI_OP::moveBy(dx, dy);
}

void COLOR_SPREAD_OP::scale(float sx, float sy, const FLOAT_POINT& anchor) {
    ENGINE_ROUTINE;
    if (GEOM_COMP* shape = viewSpreadShape()) {
        // The shape goes first; if it fails, the base class part of the op is not scaled.
        shape->scale(sx, sy, anchor);
        if (statusFailed()) return;
    }
    GRAPHIST_GI_OP::scale(sx, sy, anchor);
}

void COLOR_SPREAD_OP::scale(float sx, float sy, const LONG_POINT& anchor) {
    ENGINE_ROUTINE;
    if (GEOM_COMP* shape = viewSpreadShape()) {
        shape->scale(sx, sy, anchor);
        if (statusFailed()) return;
    }
    GRAPHIST_GI_OP::scale(sx, sy, anchor);
}

void COLOR_SPREAD_OP::shear(float sx, float sy, const LONG_POINT& anchor) {
    ENGINE_ROUTINE;
    if (GEOM_COMP* shape = viewSpreadShape()) {
        shape->shear(sx, sy, anchor);
        if (statusFailed()) return;
    }
    GRAPHIST_GI_OP::shear(sx, sy, anchor);
    // Shearing changes the direction of the shape but not the stored angle. The flag makes the
    // next _perform read the angle from the shape; without it a replay would turn the shape back
    // to the old angle. rotate, flip and perspective set it for the same reason.
    if (!statusFailed()) angle_from_shape_ = TRUE;
}

void COLOR_SPREAD_OP::rotate(float angle, const LONG_POINT& anchor) {
    ENGINE_ROUTINE;
    if (GEOM_COMP* shape = viewSpreadShape()) {
        // The shape takes the angle with the opposite sign to the base class, as in the other
        // rotations here.
        shape->rotate(-angle, anchor);
        if (statusFailed()) return;
    }
    GRAPHIST_GI_OP::rotate(angle, anchor);
    if (!statusFailed()) angle_from_shape_ = TRUE;
}

void COLOR_SPREAD_OP::flip(float angle, const LONG_POINT& anchor) {
    ENGINE_ROUTINE;
    if (GEOM_COMP* shape = viewSpreadShape()) {
        shape->flip(angle, anchor);
        if (statusFailed()) return;
    }
    GRAPHIST_GI_OP::flip(angle, anchor);
    if (!statusFailed()) angle_from_shape_ = TRUE;
}

void COLOR_SPREAD_OP::perspective(const float matrix[3][3]) {
    ENGINE_ROUTINE;
    if (GEOM_COMP* shape = viewSpreadShape()) {
        // The box is taken before the transform, since perspective needs the shape's extent as it
        // was.
        BBOX source;
        shape->viewBBox(source);
        shape->perspective(matrix, nullptr, nullptr, nullptr, nullptr, source);
        if (statusFailed()) return;
    }
    GRAPHIST_GI_OP::perspective(matrix);
    if (!statusFailed()) angle_from_shape_ = TRUE;
}

// ---------------------------------------------------------------------------
// Copies, equivalence, key frames

void COLOR_SPREAD_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    // The copy is built by the constructor that leaves the links null, and _copyTo fills it
    // whether it is new or already existed.
    duplicateOp<COLOR_SPREAD_OP>(
        mgr, out, is_new, LOC_DUPLICATE,
        [] { return new (std::nothrow) COLOR_SPREAD_OP(TRUE, ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)); },
        [this](COLOR_SPREAD_OP* copy, Boolean) { _copyTo(copy); });
}

void COLOR_SPREAD_OP::copyTo(BRED_OP* other) {
    auto* op = dynamic_cast<COLOR_SPREAD_OP*>(other);
    // The class id is compared as well as the C++ type, so an op of a derived class with its own
    // id is left alone, as is the op itself.
    if (op && op != this && op->viewClassId() == CLASS_ID) _copyTo(op);
}

void COLOR_SPREAD_OP::_copyTo(COLOR_SPREAD_OP* other) {
    ENGINE_ROUTINE;
    COLOR *start = nullptr, *end = nullptr;
    viewColors(&start, &end);
    other->setStartColor(start);
    if (!statusFailed()) other->setEndColor(end);
    if (statusFailed()) return;
    other->viewBody()[DRAWN_OFFSET] = viewBody()[DRAWN_OFFSET];
    other->setBodyInt32(TYPE_OFFSET, viewType());
    other->setBodyInt32(DEPTH_OFFSET, viewDepth());
    other->setBodyInt32(ANGLE_OFFSET, viewAngle());
    GEOM_COMP* mine = viewSpreadShape();
    GEOM_COMP* theirs = other->viewSpreadShape();
    // Equal shapes are left in place, which saves a duplicate. If they differ or one is missing,
    // the target's shape is dropped, and it stays without one when the source has none.
    Boolean same = FALSE;
    if (mine && theirs) mine->isSame(theirs, &same);
    if (statusFailed()) return;
    if (!same) {
        other->dropSpreadShape();
        if (mine) {
            GEOM_COMP* copy = nullptr;
            mine->duplicate(&copy, viewCopyRasterMgr(), nullptr);
            if (statusFailed()) return;
            other->setSpreadShape(copy);
        }
    }
    GRAPHIST_GI_OP::_copyTo(other);
}

Boolean COLOR_SPREAD_OP::isEquivalent(const BRED_OP* other) {
    const auto* op = dynamic_cast<const COLOR_SPREAD_OP*>(other);
    if (!op) return FALSE;
    COLOR *a0 = nullptr, *a1 = nullptr, *b0 = nullptr, *b1 = nullptr;
    viewColors(&a0, &a1);
    op->viewColors(&b0, &b1);
    // Two missing colours count as equal, one missing colour does not.
    const auto same = [](COLOR* x, COLOR* y) { return (!x && !y) || (x && y && x->isEqual(y)); };
    if (!same(a0, b0) || !same(a1, b1)) return FALSE;
    // The spread shape and the drawn byte are not compared here; the base class adds its own tests
    // below.
    if (op->viewType() != viewType() || op->viewDepth() != viewDepth() || op->viewAngle() != viewAngle())
        return FALSE;
    return GRAPHIST_GI_OP::isEquivalent(other);
}

Boolean COLOR_SPREAD_OP::interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    Boolean changed = FALSE;
    const COLOR_SPREAD_OP* a = nullptr;
    const COLOR_SPREAD_OP* b = nullptr;
    // Missing key frames of the op are no error by themselves: its own numbers stay, and the
    // colours, the shape and the base class still get their turn.
    if (!PERS_OBJECT_FILE::viewKeyFrames<COLOR_SPREAD_OP>(from, to, viewId(), &a, &b)) {
        if (statusFailed()) return FALSE;
    } else {
        // A type cannot be blended, so the first key frame's type holds for the whole span and
        // decides whether depth or angle is interpolated.
        const std::int32_t type = a->viewType();
        setBodyInt32(TYPE_OFFSET, type);
        if (type == CONTOUR_FITTED) {
            const double da = a->viewDepth(), db = b->viewDepth();
            // Adding 0.5 before the cut rounds to the nearest whole: from 2 to 5 at t = 0.5 gives
            // 3.5 + 0.5, stored as 4.
            setBodyInt32(DEPTH_OFFSET, static_cast<std::int32_t>((db - da) * t + da + 0.5));
        } else {
            double aa = a->viewAngle(), ab = b->viewAngle();
            // Negative angles are first raised by 360, then one end is raised again so that the
            // turn takes the shorter way. From 350 to 10 the difference is -340, so 10 becomes
            // 370, and t = 0.5 gives 360 instead of 180.
            if (aa < 0) aa += 360;
            if (ab < 0) ab += 360;
            if (ab - aa > 180) aa += 360;
            if (ab - aa < -180) ab += 360;
            setBodyInt32(ANGLE_OFFSET, static_cast<std::int32_t>((ab - aa) * t + aa + 0.5));
        }
        changed = TRUE;
    }
    COLOR *start = nullptr, *end = nullptr;
    viewColors(&start, &end);
    if (start && start->interpolateObjects(from, to, t)) changed = TRUE;
    if (!statusFailed() && end && end->interpolateObjects(from, to, t)) changed = TRUE;
    if (GEOM_COMP* shape = viewSpreadShape(); shape && !statusFailed())
        if (shape->interpolate(from, to, t)) changed = TRUE;
    // A failure gives FALSE even when numbers, colours or the shape have already been changed.
    if (statusFailed()) return FALSE;
    if (GRAPHIST_GI_OP::interpolateObjects(from, to, t)) changed = TRUE;
    return statusFailed() ? FALSE : changed;
}

void registerColorSpreadOpClass() {
    PERS_CLASS_FACTORY::registerClass(COLOR_SPREAD_OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          // The one-argument constructor is needed here, because
                                          // it is the one that checks the type of an op read from
                                          // a file.
                                          return new (std::nothrow) COLOR_SPREAD_OP(ic);
                                      });
    registerCachedObject("ColorSpreadOp", makeCachedObject<COLOR_SPREAD_OP>);
}
