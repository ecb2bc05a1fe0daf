// Colour values: COLOR, the SOURCE whose every pixel is the same, and its
// concrete forms RGB_COLOR, CMYK_COLOR and GRAY_COLOR.
//
// A colour holds its components as 32-bit floats in one colour model, in its
// persistent body after the leading word: RGB red, green, blue (model 1,
// class id 159); CMYK cyan, magenta, yellow, black (model 12, id 160); grey
// the grey level (model 13, id 252). Components are nominally 0..1 (RGB and
// grey: 1 is full light; CMYK: 1 is full ink). Beside them a colour caches its
// value as one opaque pixel of a chosen pixel type (valueType, 1 at
// construction), which is what painters, fills and tiles use.
//
// Rules
//  1. Quantising: a float becomes a byte rounded, trunc(x x 255 + 0.5), or
//     truncated, trunc(x x 255), keeping only the low eight bits (1.01 rounds
//     to 2, -0.01 to 254); a byte becomes a float as byte x R1 in single
//     precision (colorRoundedByte, colorTruncatedByte, colorFloatOf).
//  2. A route turns the floats of one model into one pixel (alpha 255) of a
//     pixel type: the cell (type, model) of floatToPixTable; RGB and CMYK
//     into their own type round, grey truncates. Grey into RGBA8 is (g, g, g)
//     and into CMYKA8 grayToCmyka of (255, g), g the truncated grey.
//  3. Setting in the colour's own model stores the floats unchanged; setting
//     in another model goes through one pixel of the colour's model by the
//     route and reads the bytes back as floats (8-bit precision). setHSV
//     always goes through an HSVA8 pixel (hue degrees x 1/360).
//  4. Reading in the own model copies the floats; in another model the route
//     writes a pixel of that model and its bytes are read as floats.
//  5. After construction and after every setter, value holds the components
//     as one opaque pixel of valueType (_updateValue, through OP_LOAD_COLOR_IN
//     of the colour's model into valueType; a type without a kernel cell
//     keeps the five 0xFF bytes, alpha 255).
//  6. Only the components are stored; value, valueType and the flags are not.
//  7. Colours of different models are never equal.
#pragma once

#include <cstdint>
#include <new>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/objects/pers_object.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/source.h"

class COLOR;
class GEOM_COMP;
class PIX_STORE;
class PIX_VEC_LIST;
struct BBOX;

// What the colour and the picture tree ask of an exported Flash movie and of
// its shapes (one per picture object). The SWF writer of
// engine/formats/flash implements both; tests record the calls.
class FLASH_SHAPE {
public:
    virtual ~FLASH_SHAPE() = default;

    // State flags (flags): FLAG_NEW while the next placement must carry the
    // character (set at construction, cleared by place); FLAG_RASTER and
    // FLAG_EFFECT set by the graphic's raster and effect ops before the
    // frames; the low 16 bits are change bits between the two key pictures:
    // CHANGE_SHAPE and CHANGE_OPACITY run the region's frame script,
    // CHANGE_PAINT and CHANGE_COLOR the paint ops', CHANGE_SHAPE and
    // CHANGE_PIXELS make an effect lens send a new bitmap. previous_flags:
    // the state flags of the last key-frame interval (resetFrame). Style
    // flags (style): STYLE_FILL, STYLE_LINE and STYLE_BITMAP once
    // setFillColor, setLineColor and setBitmap ran; a bitmap shape keeps its
    // paint (the paint ops' frame script is skipped).
    static constexpr std::uint32_t CHANGE_SHAPE = 0x1;
    static constexpr std::uint32_t CHANGE_PAINT = 0x2;
    static constexpr std::uint32_t CHANGE_COLOR = 0x4;
    static constexpr std::uint32_t CHANGE_OPACITY = 0x8;
    static constexpr std::uint32_t CHANGE_PIXELS = 0x20;
    static constexpr std::uint32_t CHANGE_BITS = 0xFFFF;
    static constexpr std::uint32_t FLAG_NEW = 0x10000;
    static constexpr std::uint32_t FLAG_RASTER = 0x20000;
    static constexpr std::uint32_t FLAG_EFFECT = 0x40000;
    static constexpr std::uint32_t STYLE_FILL = 0x1;
    static constexpr std::uint32_t STYLE_LINE = 0x2;
    static constexpr std::uint32_t STYLE_BITMAP = 0x4;

    std::uint32_t flags = FLAG_NEW;
    std::uint32_t previous_flags = 0;
    std::uint32_t style = 0;
    // The overall, fill and line opacities (0..1) the shape was defined with.
    float opacity = 1.0f;
    float fill_opacity = 1.0f;
    float line_opacity = 1.0f;

    Boolean isNew() const noexcept { return (flags & FLAG_NEW) ? TRUE : FALSE; }
    // The first frame of an effect lens needs its bitmap: the previous flags
    // hold FLAG_EFFECT and CHANGE_SHAPE or CHANGE_PIXELS.
    Boolean previousFlagsMatch() const noexcept {
        return (previous_flags & FLAG_EFFECT) && (previous_flags & (CHANGE_SHAPE | CHANGE_PIXELS)) ? TRUE : FALSE;
    }

    // ----- The shape's definition (its style, then one of the three
    // builders). A failure goes on the status stack (a bitmap that cannot
    // be compressed: -49407 "compress method", -49409 "Lib Error").
    virtual void setFillColor(COLOR* colour, float fill_opacity_value) {
        (void)colour;
        style |= STYLE_FILL;
        fill_opacity = fill_opacity_value;
    }
    virtual void setLineColor(COLOR* colour, float line_opacity_value, std::int32_t width) {
        (void)colour, (void)width;
        style |= STYLE_LINE;
        line_opacity = line_opacity_value;
    }
    // A JPEG bitmap fill of the store.
    virtual void setBitmap(PIX_STORE* store, std::int32_t method, std::int32_t quality) {
        (void)store, (void)method, (void)quality;
        style |= STYLE_BITMAP;
    }
    // The shape's outline as lines and quadratic curves (flag: each loop's
    // last element left out of the count that decides whether it is drawn).
    virtual void setShapeFromLoops(GEOM_COMP* shape, Boolean flag) { (void)shape, (void)flag; }
    // A poly-line's points (open flag: no closing edge).
    virtual void setShapeFromPolyLine(GEOM_COMP* shape, Boolean open) { (void)shape, (void)open; }
    // The box's rectangle (centred: about the box's centre).
    virtual void setShapeFromBox(const BBOX& box, Boolean centred) { (void)box, (void)centred; }

    // ----- This frame's changes, carried by the next placement.
    // Red, green and blue 0..1: the differences from the fill colour.
    virtual void setColor(float red, float green, float blue) = 0;
    // A new overall opacity, taken when it differs from the current.
    virtual void setOpacity(float new_opacity) {
        if (new_opacity != opacity) opacity = new_opacity;
    }
    virtual void setFillOpacity(float new_opacity) { (void)new_opacity; }
    // The in-between matrix of the shape at this frame.
    virtual void setMatrix(const float m[3][3]) { (void)m; }
    virtual void setTranslation(float x, float y) { (void)x, (void)y; }

    // Places the shape at the movie's current depth: from now on it is
    // defined in the movie (FLAG_NEW cleared).
    virtual void place() { flags &= ~FLAG_NEW; }
    // A new shape of the same object for the current frame (style copied,
    // flags ORed in); null here: nothing is sent.
    virtual FLASH_SHAPE* duplicateForId(std::int32_t object_id) {
        (void)object_id;
        return nullptr;
    }
    // A key frame: the state flags become the previous flags and are cleared.
    virtual void resetFrame() {
        previous_flags = flags;
        flags = 0;
    }
};

// The movie as the picture tree sees it: one shape per picture object, and
// the depth counter (each graphic takes the next depth in every frame).
// Frame protocol: the background (setBackgroundColor or
// setBackgroundPicture); per key-frame interval beginKeyFrame; per frame
// beginFrame, the graphics' nextDepth and shapes, showFrame.
class FLASH_MOVIE {
public:
    virtual ~FLASH_MOVIE() = default;
    // The shape of the object id, found or made (a new shape: FLAG_NEW,
    // opacities 1.0); null only with a failure reported.
    virtual FLASH_SHAPE* shapeForId(std::int32_t object_id) = 0;
    virtual void beginKeyFrame() { current_depth = base_depth_count; }
    virtual void beginFrame() { current_depth = base_depth_count; }
    virtual void showFrame() {}
    virtual void setBackgroundColor(COLOR* colour) { (void)colour; }
    virtual void setBackgroundPicture(PIX_STORE* store) { (void)store; }
    // The depth the next placement uses.
    std::int32_t nextDepth() noexcept { return ++current_depth; }

    // The depths the background takes (0 or 1) and the current depth.
    std::int32_t base_depth_count = 0;
    std::int32_t current_depth = 0;
};

class COLOR : public SOURCE {
public:
    static constexpr Otype CLASS_ID = 29;
    static constexpr std::uint32_t BODY_SIZE = 4;
    static constexpr std::uint32_t LINK_SIZE = 4;
    // Byte offset of the first component in the body.
    static constexpr std::size_t COMPONENTS_OFFSET = 4;

    // valueType 1, value five 0xFF bytes.
    explicit COLOR(const ImplConstr& ic);
    ~COLOR() override;

    int sourceType() override;
    Boolean isColor() override;
    // Makes the value a pixel of type (recomputed only when the type changes)
    // and hands back its address, the same for the colour's life.
    void viewValue(Otype type, std::uint8_t** value_ptr) override;
    // Here -3.
    void duplicate(SOURCE** source_ptr_ptr) override;
    // Stores the colour into every vector of the list in the list's type:
    // with useAlpha every channel, alpha included, weighted by the vector
    // pixel's alpha (OP_LOAD_IN); without, the colour channels alone
    // (OP_COPY_COLOR). Stops at the first failure.
    void loadPixelData(PIX_VEC_LIST* pix_vec_list_ptr) override;

    // Here -3.
    virtual void duplicate(COLOR** color_ptr_ptr);
    // Takes the other colour's value in this colour's model. Here -3.
    virtual void setColor(COLOR* color_ptr);
    // TRUE when the other colour has the same components; here TRUE for any
    // colour, FALSE for null.
    virtual Boolean isEqual(COLOR* color_ptr);
    // Gives the destination this colour's value; here valueType and value only.
    virtual void copyTo(COLOR* color_ptr);
    // Sets the colour between its versions in two keyframe files; here FALSE.
    virtual Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t);
    // TRUE when this colour's entity was written later in to than in from.
    virtual Boolean hasChangedBetween(FLASH_SHAPE* shape, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to);
    // When it changed between the files: the RGB interpolated at t to the
    // shape's colour setter.
    virtual void updateScript(FLASH_SHAPE* shape, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t);

    // Setting and reading in the four models (rules 2 to 4).
    void setRGB(float red, float green, float blue);
    void getRGB(float* red, float* green, float* blue);
    void setCMYK(float cyan, float magenta, float yellow, float black);
    void getCMYK(float* cyan, float* magenta, float* yellow, float* black, float* ignored = nullptr);
    void setHSV(int hue, float saturation, float value);
    // Hue in whole degrees 0..360, saturation and value 0..1.
    void getHSV(int* hue, float* saturation, float* value);
    void setGray(float gray);
    void getGray(float* gray);
    // trunc(red x 255) | trunc(green x 255) << 8 | trunc(blue x 255) << 16
    // of the colour read as RGB (each the low eight bits).
    std::uint32_t viewRGBValue();

    Otype viewModel() const noexcept { return model_; }
    Otype viewValueType() const noexcept { return value_type_; }
    const std::uint8_t* viewValueBytes() const noexcept { return value_; }
    // Components of the model (3, 4, 1; 0 for a colour without a model).
    int viewComponentCount() const noexcept;
    float viewComponent(int i) const noexcept { return viewBodyFloat(COMPONENTS_OFFSET + 4u * static_cast<unsigned>(i)); }

protected:
    // The concrete class's step: the model is fixed and the value computed.
    void _setModel(Otype model);
    // Recomputes value from the components (rule 5).
    void _updateValue();
    // Copies components, valueType and value into a colour of the same class.
    void _copyInto(COLOR* target) const;
    // Ends a duplicate: copy is a new free-standing colour of this class, or
    // null when it could not be made (1 at location). Answers the copy with
    // this colour's value, or null (the copy deleted) after a failure.
    COLOR* _finishDuplicate(COLOR* copy, const char* location) const;
    // Both duplicate forms of a concrete class C: *out := the copy.
    template <class C, class OUT>
    void _duplicateAs(OUT** out, const char* location) const {
        if (COLOR* copy = _finishDuplicate(new (std::nothrow) C(), location)) *out = copy;
    }
    // The constructor step of a concrete class: its layout registered, its
    // model fixed and its value computed (nothing after a failure).
    void _initConcrete(Otype class_id, std::uint32_t body_size, std::uint32_t link_size, Otype model);
    // TRUE when the other colour has this model and the same component bytes.
    Boolean _sameComponentBytes(COLOR* other) const;
    // copyTo of the concrete classes: a colour of the same class takes a copy,
    // any other colour setColor(this).
    void _copyToColor(COLOR* target);
    // TRUE when this colour's entity was written at a later version in to
    // than in from.
    Boolean _changedBetween(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to);
    // The RGB of this colour's versions in from and to; FALSE (failure
    // reported when one was) when either cannot be read.
    Boolean _rgbOfVersions(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float a[3], float b[3]);

private:
    void setComponent(int i, float value) noexcept {
        setBodyFloat(COMPONENTS_OFFSET + 4u * static_cast<unsigned>(i), value);
    }
    // Values of model x: stored as they are in the own model, else through
    // one pixel of the colour's model.
    void setIn(Otype x, const float* values);
    void getIn(Otype x, float* values);

    Otype model_ = UNKNOWN;
    Otype value_type_ = 1;
    std::uint8_t value_[5] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
};

class RGB_COLOR : public COLOR {
public:
    static constexpr Otype CLASS_ID = 159;
    static constexpr std::uint32_t BODY_SIZE = 16;
    static constexpr std::uint32_t LINK_SIZE = 4;

    explicit RGB_COLOR(const ImplConstr& ic);
    // A new free-standing colour, black.
    RGB_COLOR();
    ~RGB_COLOR() override;

    void duplicate(SOURCE** source_ptr_ptr) override;
    void duplicate(COLOR** color_ptr_ptr) override;
    void setColor(COLOR* color_ptr) override;
    Boolean isEqual(COLOR* color_ptr) override;
    void copyTo(COLOR* color_ptr) override;
    Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) override;
};

class CMYK_COLOR : public COLOR {
public:
    static constexpr Otype CLASS_ID = 160;
    static constexpr std::uint32_t BODY_SIZE = 20;
    static constexpr std::uint32_t LINK_SIZE = 4;

    explicit CMYK_COLOR(const ImplConstr& ic);
    // A new free-standing colour without ink.
    CMYK_COLOR();
    ~CMYK_COLOR() override;

    void duplicate(SOURCE** source_ptr_ptr) override;
    void duplicate(COLOR** color_ptr_ptr) override;
    void setColor(COLOR* color_ptr) override;
    Boolean isEqual(COLOR* color_ptr) override;
    void copyTo(COLOR* color_ptr) override;
};

class GRAY_COLOR : public COLOR {
public:
    static constexpr Otype CLASS_ID = 252;
    static constexpr std::uint32_t BODY_SIZE = 8;
    static constexpr std::uint32_t LINK_SIZE = 4;

    explicit GRAY_COLOR(const ImplConstr& ic);
    // A new free-standing colour, black.
    GRAY_COLOR();
    ~GRAY_COLOR() override;

    void duplicate(SOURCE** source_ptr_ptr) override;
    void duplicate(COLOR** color_ptr_ptr) override;
    void setColor(COLOR* color_ptr) override;
    Boolean isEqual(COLOR* color_ptr) override;
    void copyTo(COLOR* color_ptr) override;
};

// Registers the load constructors of the colour classes with the class-id
// factory (called once by the session at start-up, before any file is read).
void registerColorClasses();
