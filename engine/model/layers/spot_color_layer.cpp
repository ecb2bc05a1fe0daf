/*
 * Builds, copies and destroys a layer that carries a named ink, together with the colour used to
 * display it. A layer arises either from construction data alone or from a pixel type, a box and a
 * spot colour that is copied; both ways end in _init, which makes the display colour anew.
 * Duplicating goes through the second way, and the registered factories through the first.
 * Constructors report failures on the status stack, so each stage checks it before relying on the
 * one before.
 */
#include "engine/model/layers/spot_color_layer.h"

#include <cstring>
#include <new>

#include "engine/foundation/objects/class_factory.h"

namespace {

constexpr const char* LOC_INIT = "SPOT_COLOR_LAYER::_init( Otype pix_type )";
constexpr const char* LOC_DUPLICATE =
    "SPOT_COLOR_LAYER::duplicate(OP_RASTER_MGR *op_raster_mgr_ptr, \t\t\t                        GRAPHIC    "
    "**dup_graphic_ptr_ptr )";
constexpr const char* LOC_NEW = "SPOT_COLOR_LAYER::SPOT_COLOR_LAYER( )";

ImplConstr spotColorConstr() {
    return ImplConstr::detached(SPOT_COLOR::CLASS_ID, SPOT_COLOR::BODY_SIZE, SPOT_COLOR::LINK_SIZE);
}
ImplConstr spotLayerConstr() {
    return ImplConstr::detached(SPOT_COLOR_LAYER::CLASS_ID, SPOT_COLOR_LAYER::BODY_SIZE, SPOT_COLOR_LAYER::LINK_SIZE);
}

}  // namespace

// ---------------------------------------------------------------------------
// SPOT_COLOR

SPOT_COLOR::SPOT_COLOR(const ImplConstr& ic) : COLOR(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

SPOT_COLOR::SPOT_COLOR(const SPOT_COLOR* other, const ImplConstr& ic) : SPOT_COLOR(ic) {
    // A null source is allowed: the record is then built without a name being set.
    if (statusFailed() || !other) return;
    setName(other->viewName());
}

SPOT_COLOR::~SPOT_COLOR() = default;

// The pointer leads into the record's body, so it is valid only as long as the body is, and a
// later setName changes the text behind it.
const char* SPOT_COLOR::viewName() const noexcept {
    return viewBody() ? reinterpret_cast<const char*>(viewBody() + NAME_OFFSET) : "";
}

void SPOT_COLOR::setName(const char* name) noexcept {
    if (!viewBody()) return;
    std::uint8_t* field = viewBody() + NAME_OFFSET;
    // Clearing the whole field first removes the tail of a longer old name and supplies the
    // terminating NUL. For a name of 70 characters strnlen stops at 63, bytes 0 to 62 are copied
    // and byte 63 stays zero. The argument must not point into this same field, since it would be
    // wiped before the copy.
    std::memset(field, 0, NAME_SIZE);
    if (name) std::memcpy(field, name, strnlen(name, NAME_SIZE - 1));
}

// ---------------------------------------------------------------------------
// SPOT_COLOR_LAYER

void SPOT_COLOR_LAYER::registerLayout() { VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE); }

SPOT_COLOR_LAYER::SPOT_COLOR_LAYER(const ImplConstr& ic) : OP_LAYER(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    registerLayout();
    if (statusFailed()) return;
    // The pixel type comes from the base layer, so this has to wait until the base has been built
    // without failure.
    _init(viewPixelType());
}

SPOT_COLOR_LAYER::SPOT_COLOR_LAYER(Otype pix_type, const BBOX& bounder_bbox, const SPOT_COLOR* spot_color,
                                   const ImplConstr& ic)
    : OP_LAYER(pix_type, bounder_bbox, ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    registerLayout();
    if (statusFailed()) return;
    auto* copy = new (std::nothrow) SPOT_COLOR(spot_color, spotColorConstr());
    // A copy that was allocated but failed while being built is handled like a failed allocation:
    // it is deleted, its own error is cleared, and the block below reports out of memory in its
    // place.
    if (copy && statusFailed()) {
        delete copy;
        copy = nullptr;
        clearError();
    }
    if (!copy) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_NEW);
        _failConstruction();
        return;
    }
    // From here the link owns the copy and the destructor deletes it, so a failure in _init needs
    // no cleanup of the copy.
    setLinkAt(SPOT_COLOR_LINK, copy);
    _init(pix_type);
}

SPOT_COLOR_LAYER::~SPOT_COLOR_LAYER() {
    delete display_colour_;
    // The display colour lives outside the body and is deleted before this test; the spot colour
    // is reachable only through the link slots, which need a loaded body.
    if (isUnloaded() || !viewBody()) return;
    PERS_OBJECT* spot = viewLinkSlot(SPOT_COLOR_LINK).object;
    // The slot is emptied before the object is deleted, so that the base destructor, which runs
    // afterwards, cannot find a dangling pointer in it.
    setLinkAt(SPOT_COLOR_LINK, nullptr);
    delete spot;
}

SPOT_COLOR* SPOT_COLOR_LAYER::viewSpotColor() const noexcept {
    // Null has three causes: the layer is not valid, the link holds no object, or the object is of
    // another class.
    return isValid() ? dynamic_cast<SPOT_COLOR*>(viewLinkSlot(SPOT_COLOR_LINK).object) : nullptr;
}

// Expects display_colour_ to be null, because it assigns the member without deleting an earlier
// colour. Each constructor calls it at most once.
void SPOT_COLOR_LAYER::_init(Otype pix_type) {
    ENGINE_ROUTINE;
    COLOR* colour = nullptr;
    if (pix_type == RGBA8) colour = new (std::nothrow) RGB_COLOR();
    else if (pix_type == CMYKA8) colour = new (std::nothrow) CMYK_COLOR();
    else if (pix_type == GRAYA8) colour = new (std::nothrow) GRAY_COLOR();
    else {
        reportError(SPOT_COLOR_NOT_SUPPORTED, MSG_SPOT_COLOR_NOT_SUPPORTED, LOC_INIT);
        return;
    }
    if (colour && statusFailed()) {
        delete colour;
        colour = nullptr;
        clearError();
    }
    if (!colour) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_INIT);
        return;
    }
    colour->setRGB(1.0f, 0.0f, 0.0f);
    if (statusFailed()) {
        delete colour;
        return;
    }
    // Assigned only after setRGB has succeeded, so after any failure the member is still null,
    // which the destructor can delete without effect.
    display_colour_ = colour;
}

void SPOT_COLOR_LAYER::duplicate(OP_RASTER_MGR* mgr, GRAPHIC** out, Boolean* is_new) {
    const Otype type = viewPixelType();
    const BBOX bounder = viewBounderBBox();
    const SPOT_COLOR* spot = viewSpotColor();
    // The lambda holds the locals above by reference, so it may run only while this call lasts.
    // The new layer gets its own copy of the spot colour and its own display colour; nothing is
    // shared with this layer.
    _duplicateLayer<SPOT_COLOR_LAYER>(mgr, out, is_new, LOC_DUPLICATE, [&]() -> SPOT_COLOR_LAYER* {
        return new (std::nothrow) SPOT_COLOR_LAYER(type, bounder, spot, spotLayerConstr());
    });
}

// Lets the class factory build both types from their class ids. A factory function returns null
// when memory runs out; a constructor that fails still yields an object, with the failure on the
// status stack.
void registerSpotColorClasses() {
    PERS_CLASS_FACTORY::registerClass(SPOT_COLOR::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) SPOT_COLOR(ic);
                                      });
    PERS_CLASS_FACTORY::registerClass(SPOT_COLOR_LAYER::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) SPOT_COLOR_LAYER(ic);
                                      });
}
