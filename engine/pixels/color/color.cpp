/*
 * Holds a colour as float components of one model and keeps a ready pixel of it in the pixel type
 * last asked for. Values in another model pass through an 8-bit pixel: route turns floats into
 * bytes, floatsOf reads them back and setComponent stores them. Any change of components must be
 * followed by _updateValue, or value_ shows the old colour. The base class only reports an error
 * for duplicate and setColor, which the concrete classes replace after _initConcrete has set their
 * model. Blending between two files compares the versions of one object and mixes both colours in
 * RGB.
 */
#include "engine/pixels/color/color.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/color/color_access.h"
#include "engine/pixels/color/color_convert.h"
#include "engine/pixels/kernels/kernel_pair.h"
#include "engine/pixels/kernels/pix_vec_list.h"

namespace {

using u8 = std::uint8_t;

constexpr const char* LOC_DUPLICATE_COLOR = "COLOR::duplicate( COLOR **color_ptr_ptr )";
constexpr const char* LOC_DUPLICATE_SOURCE = "COLOR::duplicate( SOURCE **source_ptr_ptr )";
constexpr const char* LOC_SET_COLOR = "COLOR::setColor( COLOR *color_ptr )";
constexpr const char* LOC_VERSIONS = "COLOR::interpolateObjects( PERS_OBJECT_FILE *, PERS_OBJECT_FILE *, float )";

// HSVA8 is not among the models a colour can hold, so componentsOf answers 0 for it and setHSV and
// getHSV convert on their own instead of using setIn and getIn.
bool isColorModel(Otype model) { return model == RGBA8 || model == CMYKA8 || model == GRAYA8; }
int componentsOf(Otype model) { return isColorModel(model) ? pixColorChannelCount[model] : 0; }

// Writes floats of model `from` into a pixel of type `to` whose alpha is 255
// (rule 2). The pixel's colour bytes start at 0.
void route(Otype from, const float* values, Otype to, u8* pixel) {
    // Five bytes are cleared whatever the type, so each caller passes a buffer of at least five,
    // even for grey.
    std::memset(pixel, 0, 5);
    pixel[0] = 255;
    // Grey to RGB or CMYK is done here by hand: the grey is cut to a byte once, then copied to the
    // three RGB bytes or handed to grayToCmyka as an alpha and grey pair.
    if (from == GRAYA8 && (to == RGBA8 || to == CMYKA8)) {
        const u8 g = colorTruncatedByte(values[0]);
        if (to == RGBA8) {
            pixel[1] = pixel[2] = pixel[3] = g;
        } else {
            const u8 grey[2] = {255, g};
            grayToCmyka(grey, pixel);
        }
        return;
    }
    // The target type comes first in the lookup. The function found is called without a check, so
    // the pair of types must be one that has a converter.
    floatToPixCell(to, from)(pixel, values);
}

// Colour bytes 1..n of a pixel as floats.
void floatsOf(const u8* pixel, int n, float* values) {
    // Byte 0 is the alpha, hence i + 1: for n = 3 bytes 1 to 3 are read.
    for (int i = 0; i < n; ++i) values[i] = colorFloatOf(pixel[i + 1]);
}

}  // namespace

// ---------------------------------------------------------------------------
// COLOR

COLOR::COLOR(const ImplConstr& ic) : SOURCE(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) {
        if (viewClassId() != -2) _failConstruction();
        return;
    }
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

COLOR::~COLOR() = default;

int COLOR::sourceType() { return SOURCE_TYPE_COLOR; }

Boolean COLOR::isColor() { return TRUE; }

int COLOR::viewComponentCount() const noexcept { return componentsOf(model_); }

// The model is stored first because _updateValue takes the component count and the conversion from
// it.
void COLOR::_setModel(Otype model) {
    model_ = model;
    _updateValue();
}

// Rebuilds value_ in two steps: the components become an 8-bit pixel of the colour's own model,
// then the load kernel turns that pixel into value_type_. Without a known model nothing is
// written.
void COLOR::_updateValue() {
    if (!isColorModel(model_)) return;
    float components[4];
    for (int i = 0; i < componentsOf(model_); ++i) components[i] = viewComponent(i);
    u8 scratch[5];
    route(model_, components, model_, scratch);
    value_[0] = 255;
    const PixKernel load = kernelPairOf(model_, value_type_, OP_LOAD_COLOR_IN).pixel;
    // When the pair of types has no kernel, only the first byte of value_ has been set and the
    // others stay as they were.
    if (load) load(scratch, value_, 0, nullptr);
}

// The pointer handed out leads into this object. A later call with another type, or a setter,
// changes the bytes behind it, so callers must not keep it across such calls.
void COLOR::viewValue(Otype type, std::uint8_t** value_ptr) {
    if (type != value_type_) {
        value_type_ = type;
        // Bytes that the kernel does not write then read 0xFF and not what the previous type left
        // there.
        std::memset(value_, 0xFF, sizeof value_);
        _updateValue();
    }
    *value_ptr = value_;
}

// The base class cannot be copied this way: the error is reported and the caller's pointer is left
// untouched.
void COLOR::duplicate(SOURCE**) {
    ENGINE_ROUTINE;
    reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_DUPLICATE_SOURCE);
}

void COLOR::duplicate(COLOR**) {
    ENGINE_ROUTINE;
    reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_DUPLICATE_COLOR);
}

void COLOR::setColor(COLOR*) {
    ENGINE_ROUTINE;
    reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_SET_COLOR);
}

// At this level any colour other than null counts as equal; the concrete classes compare
// components.
Boolean COLOR::isEqual(COLOR* color_ptr) { return color_ptr ? TRUE : FALSE; }

void COLOR::copyTo(COLOR* color_ptr) {
    if (!color_ptr) return;
    // Only the ready pixel and its type are copied, not the components. The concrete classes use
    // _copyToColor, which takes both.
    color_ptr->value_type_ = value_type_;
    std::memcpy(color_ptr->value_, value_, sizeof value_);
}

void COLOR::loadPixelData(PIX_VEC_LIST* pix_vec_list_ptr) {
    ENGINE_ROUTINE;
    std::uint8_t* value = nullptr;
    // Fetched once for the whole list. This also makes value_type_ the list's pixel type, which
    // the store calls below pass along with the value.
    viewValue(pix_vec_list_ptr->viewPixelType(), &value);
    PIX_VEC* vector = nullptr;
    Boolean found = FALSE;
    pix_vec_list_ptr->viewFirst(&vector, &found);
    while (found && !statusFailed()) {
        if (viewUseAlpha()) {
            vector->storePixelsFrom(value_type_, value, 0, 0);
        } else {
            vector->storeColor(value_type_, value);
        }
        // The first failure ends the walk; vectors already filled keep the new colour.
        if (statusFailed()) return;
        pix_vec_list_ptr->viewNext(&vector, &found);
    }
}

// Floats in the colour's own model are stored exactly as given. Those of another model are first
// cut to bytes, so setRGB on a CMYK colour loses precision where setRGB on an RGB colour does not.
void COLOR::setIn(Otype x, const float* values) {
    if (!isColorModel(model_)) return;
    const int n = componentsOf(model_);
    if (x == model_) {
        for (int i = 0; i < n; ++i) setComponent(i, values[i]);
    } else {
        u8 pixel[5];
        route(x, values, model_, pixel);
        float read[4];
        floatsOf(pixel, n, read);
        for (int i = 0; i < n; ++i) setComponent(i, read[i]);
    }
    _updateValue();
}

void COLOR::getIn(Otype x, float* values) {
    // This count belongs to the model asked for and sizes the output; the loop that gathers
    // components uses the colour's own count. Reading RGB from a CMYK colour gathers four and
    // writes three.
    const int n = componentsOf(x);
    // A colour without a known model answers zeros and not an error.
    if (!isColorModel(model_)) {
        for (int i = 0; i < n; ++i) values[i] = 0.0f;
        return;
    }
    if (x == model_) {
        for (int i = 0; i < n; ++i) values[i] = viewComponent(i);
        return;
    }
    float components[4];
    for (int i = 0; i < componentsOf(model_); ++i) components[i] = viewComponent(i);
    u8 pixel[5];
    route(model_, components, x, pixel);
    floatsOf(pixel, n, values);
}

void COLOR::setRGB(float red, float green, float blue) {
    const float v[3] = {red, green, blue};
    setIn(RGBA8, v);
}

void COLOR::getRGB(float* red, float* green, float* blue) {
    float v[3];
    getIn(RGBA8, v);
    *red = v[0];
    *green = v[1];
    *blue = v[2];
}

void COLOR::setCMYK(float cyan, float magenta, float yellow, float black) {
    const float v[4] = {cyan, magenta, yellow, black};
    setIn(CMYKA8, v);
}

// The last parameter is ignored, so null may be passed for it, as CMYK_COLOR::setColor does.
void COLOR::getCMYK(float* cyan, float* magenta, float* yellow, float* black, float*) {
    float v[4];
    getIn(CMYKA8, v);
    *cyan = v[0];
    *magenta = v[1];
    *yellow = v[2];
    *black = v[3];
}

// The address of a single float serves as the array, since grey has one component.
void COLOR::setGray(float gray) { setIn(GRAYA8, &gray); }

void COLOR::getGray(float* gray) { getIn(GRAYA8, gray); }

void COLOR::setHSV(int hue, float saturation, float value) {
    if (!isColorModel(model_)) return;
    // Degrees become a fraction of the circle: 90 gives 0.25. The hue is not brought into 0..359
    // here.
    const float hsv_floats[3] = {static_cast<float>(hue * (1.0 / 360.0)), saturation, value};
    u8 hsv[5];
    // From HSVA8 to itself, only to get the 8-bit pixel that the converters below take.
    route(HSVA8, hsv_floats, HSVA8, hsv);
    u8 pixel[5] = {255, 0, 0, 0, 0};
    if (model_ == RGBA8) {
        hsva8ToRgba8(hsv, pixel);
    } else if (model_ == CMYKA8) {
        hsva8ToCmyka(hsv, pixel);
    } else {
        // The other two converters get the whole pixel, this one the address of the grey byte, so
        // the alpha stays the 255 set above.
        hsva8ToGray(hsv, pixel + 1);
    }
    const int n = componentsOf(model_);
    float read[4];
    floatsOf(pixel, n, read);
    for (int i = 0; i < n; ++i) setComponent(i, read[i]);
    _updateValue();
}

void COLOR::getHSV(int* hue, float* saturation, float* value) {
    float hsv[3] = {0.0f, 0.0f, 0.0f};
    if (isColorModel(model_)) {
        float components[4];
        for (int i = 0; i < componentsOf(model_); ++i) components[i] = viewComponent(i);
        u8 pixel[5];
        // The hue passes through one byte, which has 256 steps for 360 degrees, so the degree read
        // back may differ from the one set.
        route(model_, components, HSVA8, pixel);
        floatsOf(pixel, 3, hsv);
    }
    *hue = static_cast<int>(std::floor(hsv[0] * 360.0));
    *saturation = hsv[1];
    *value = hsv[2];
}

std::uint32_t COLOR::viewRGBValue() {
    float r = 0.0f, g = 0.0f, b = 0.0f;
    getRGB(&r, &g, &b);
    // Red goes into the lowest byte: red 1, green 2 and blue 3 give 0x030201, with the top byte 0.
    return std::uint32_t{colorTruncatedByte(r)} | std::uint32_t{colorTruncatedByte(g)} << 8 |
           std::uint32_t{colorTruncatedByte(b)} << 16;
}

// The target must have the same model, as this colour's component count drives the loop. The ready
// pixel is copied along with its type, so _updateValue is not needed afterwards.
void COLOR::_copyInto(COLOR* target) const {
    for (int i = 0; i < componentsOf(model_); ++i) target->setComponent(i, viewComponent(i));
    target->value_type_ = value_type_;
    std::memcpy(target->value_, value_, sizeof value_);
}

void COLOR::_copyToColor(COLOR* target) {
    ENGINE_ROUTINE;
    if (!target) return;
    if (target->viewClassId() == viewClassId()) {
        _copyInto(target);
        return;
    }
    // A target of another class converts for itself: its own setColor reads this colour in the
    // target's model.
    target->setColor(this);
}

// The component floats compared byte for byte (0.0 and -0.0 differ); colours
// of another model are never equal.
Boolean COLOR::_sameComponentBytes(COLOR* other) const {
    if (!other || other->model_ != model_) return FALSE;
    for (int i = 0; i < componentsOf(model_); ++i) {
        const float a = viewComponent(i), b = other->viewComponent(i);
        // Unlike ==, this also makes two NaNs with the same bits equal.
        if (std::memcmp(&a, &b, sizeof a) != 0) return FALSE;
    }
    return TRUE;
}

Boolean COLOR::interpolateObjects(PERS_OBJECT_FILE*, PERS_OBJECT_FILE*, float) { return FALSE; }

// TRUE only when the object is in both files and its version in the second is strictly higher: 3
// then 5 counts as changed, 5 then 5 does not. A null file, a negative id or a failed lookup
// answers FALSE.
Boolean COLOR::_changedBetween(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to) {
    ENGINE_ROUTINE;
    if (!from || !to || viewId() < 0) return FALSE;
    std::int32_t from_version = 0, to_version = 0;
    const Boolean in_from = from->viewEntityVersion(viewId(), &from_version);
    if (statusFailed()) return FALSE;
    const Boolean in_to = to->viewEntityVersion(viewId(), &to_version);
    if (statusFailed()) return FALSE;
    return in_from && in_to && to_version > from_version ? TRUE : FALSE;
}

// Neither file may be null; the callers run _changedBetween first, which rules that out. Use a and
// b only after TRUE, since a may already be filled when the second file fails.
Boolean COLOR::_rgbOfVersions(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float a[3], float b[3]) {
    ENGINE_ROUTINE;
    PERS_OBJECT_FILE* files[2] = {from, to};
    float* out[2] = {a, b};
    for (int i = 0; i < 2; ++i) {
        PERS_OBJECT* object = nullptr;
        files[i]->viewObject(viewId(), &object);
        if (statusFailed()) return FALSE;
        COLOR* version = dynamic_cast<COLOR*>(object);
        // The cast gives null both for a missing object and for one that is not a colour, and both
        // are reported as an unexpected class.
        if (!version) {
            reportError(PERS_UNEXPECTED_CLASS, MSG_PERS_UNEXPECTED_CLASS, LOC_VERSIONS);
            return FALSE;
        }
        // getRGB converts from whatever model the stored version has, so the two versions need not
        // be RGB.
        version->getRGB(&out[i][0], &out[i][1], &out[i][2]);
    }
    return TRUE;
}

Boolean COLOR::hasChangedBetween(FLASH_SHAPE*, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to) {
    return _changedBetween(from, to);
}

void COLOR::updateScript(FLASH_SHAPE* shape, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    if (!_changedBetween(from, to) || statusFailed()) return;
    float a[3], b[3];
    if (!_rgbOfVersions(from, to, a, b)) return;
    // The blend goes to the shape alone and this colour keeps its components. Red 1.0 and 0.5 with
    // t = 0.5 give 0.75.
    if (shape) shape->setColor(a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t);
}

void COLOR::_initConcrete(Otype class_id, std::uint32_t body_size, std::uint32_t link_size, Otype model) {
    ENGINE_ROUTINE;
    if (statusFailed()) {
        if (viewClassId() != -2) _failConstruction();
        return;
    }
    VERSION_CONTROL(class_id, body_size, link_size);
    // Comes last because it reads the components to build value_. After a failed status it is not
    // reached and the model stays unset.
    _setModel(model);
}

// Takes over the copy: it comes back filled, or it is deleted and null is returned, so a caller
// has nothing to free after a failure. A null copy is reported as out of memory at the given
// location.
COLOR* COLOR::_finishDuplicate(COLOR* copy, const char* location) const {
    ENGINE_ROUTINE;
    if (!copy) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return nullptr;
    }
    if (statusFailed()) {
        openLevel();
        delete copy;
        return nullptr;
    }
    _copyInto(copy);
    return copy;
}

// ---------------------------------------------------------------------------
// RGB_COLOR, CMYK_COLOR, GRAY_COLOR

RGB_COLOR::RGB_COLOR(const ImplConstr& ic) : COLOR(ic) { _initConcrete(CLASS_ID, BODY_SIZE, LINK_SIZE, RGBA8); }

// Delegates to the constructor above, so a colour built without arguments goes through
// _initConcrete too.
RGB_COLOR::RGB_COLOR() : RGB_COLOR(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {}

RGB_COLOR::~RGB_COLOR() = default;

void RGB_COLOR::duplicate(SOURCE** source_ptr_ptr) {
    _duplicateAs<RGB_COLOR>(source_ptr_ptr, "RGB_COLOR::duplicate( SOURCE **source_ptr_ptr )");
}

void RGB_COLOR::duplicate(COLOR** color_ptr_ptr) {
    _duplicateAs<RGB_COLOR>(color_ptr_ptr, "RGB_COLOR::duplicate( COLOR **color_ptr_ptr )");
}

// The source must not be null. Its colour is read in full and the status checked before anything
// is stored, so a failed read leaves this colour as it was.
void RGB_COLOR::setColor(COLOR* color_ptr) {
    ENGINE_ROUTINE;
    float r = 0.0f, g = 0.0f, b = 0.0f;
    color_ptr->getRGB(&r, &g, &b);
    if (statusFailed()) return;
    setRGB(r, g, b);
}

Boolean RGB_COLOR::isEqual(COLOR* color_ptr) { return _sameComponentBytes(color_ptr); }

void RGB_COLOR::copyTo(COLOR* color_ptr) { _copyToColor(color_ptr); }

Boolean RGB_COLOR::interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    if (!_changedBetween(from, to) || statusFailed()) return FALSE;
    float a[3], b[3];
    if (!_rgbOfVersions(from, to, a, b)) return FALSE;
    // The blended floats are in this class's own model, so setIn stores them without the step
    // through bytes.
    setRGB(a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t);
    return statusFailed() ? FALSE : TRUE;
}

CMYK_COLOR::CMYK_COLOR(const ImplConstr& ic) : COLOR(ic) { _initConcrete(CLASS_ID, BODY_SIZE, LINK_SIZE, CMYKA8); }

CMYK_COLOR::CMYK_COLOR() : CMYK_COLOR(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {}

CMYK_COLOR::~CMYK_COLOR() = default;

void CMYK_COLOR::duplicate(SOURCE** source_ptr_ptr) {
    _duplicateAs<CMYK_COLOR>(source_ptr_ptr, "CMYK_COLOR::duplicate( SOURCE **source_ptr_ptr )");
}

void CMYK_COLOR::duplicate(COLOR** color_ptr_ptr) {
    _duplicateAs<CMYK_COLOR>(color_ptr_ptr, "CMYK_COLOR::duplicate( COLOR **color_ptr_ptr )");
}

void CMYK_COLOR::setColor(COLOR* color_ptr) {
    ENGINE_ROUTINE;
    float c = 0.0f, m = 0.0f, y = 0.0f, k = 0.0f;
    // A source of another model is converted to CMYK by way of bytes; a CMYK source gives its
    // floats unchanged.
    color_ptr->getCMYK(&c, &m, &y, &k, nullptr);
    if (statusFailed()) return;
    setCMYK(c, m, y, k);
}

Boolean CMYK_COLOR::isEqual(COLOR* color_ptr) { return _sameComponentBytes(color_ptr); }

void CMYK_COLOR::copyTo(COLOR* color_ptr) { _copyToColor(color_ptr); }

GRAY_COLOR::GRAY_COLOR(const ImplConstr& ic) : COLOR(ic) { _initConcrete(CLASS_ID, BODY_SIZE, LINK_SIZE, GRAYA8); }

GRAY_COLOR::GRAY_COLOR() : GRAY_COLOR(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {}

GRAY_COLOR::~GRAY_COLOR() = default;

void GRAY_COLOR::duplicate(SOURCE** source_ptr_ptr) {
    _duplicateAs<GRAY_COLOR>(source_ptr_ptr, "GRAY_COLOR::duplicate( SOURCE **source_ptr_ptr )");
}

void GRAY_COLOR::duplicate(COLOR** color_ptr_ptr) {
    _duplicateAs<GRAY_COLOR>(color_ptr_ptr, "GRAY_COLOR::duplicate( COLOR **color_ptr_ptr )");
}

void GRAY_COLOR::setColor(COLOR* color_ptr) {
    ENGINE_ROUTINE;
    float g = 0.0f;
    color_ptr->getGray(&g);
    if (statusFailed()) return;
    setGray(g);
}

// The one grey component compared as a number: 0.0 equals -0.0.
Boolean GRAY_COLOR::isEqual(COLOR* color_ptr) {
    // Checked before the components, because component 0 of an RGB colour is its red and must not
    // be compared with a grey.
    if (!color_ptr || color_ptr->viewModel() != viewModel()) return FALSE;
    return color_ptr->viewComponent(0) == viewComponent(0) ? TRUE : FALSE;
}

void GRAY_COLOR::copyTo(COLOR* color_ptr) { _copyToColor(color_ptr); }

// ---------------------------------------------------------------------------
// Registration

void registerColorClasses() {
    // The nothrow form of new makes each of these functions answer null when memory runs out
    // instead of throwing into the factory.
    PERS_CLASS_FACTORY::registerClass(
        RGB_COLOR::CLASS_ID, [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
            return new (std::nothrow) RGB_COLOR(ic);
        });
    PERS_CLASS_FACTORY::registerClass(
        CMYK_COLOR::CLASS_ID, [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
            return new (std::nothrow) CMYK_COLOR(ic);
        });
    PERS_CLASS_FACTORY::registerClass(
        GRAY_COLOR::CLASS_ID, [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
            return new (std::nothrow) GRAY_COLOR(ic);
        });
}
