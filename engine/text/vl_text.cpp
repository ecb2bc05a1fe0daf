/*
 * Keeps a laid-out text's parameters at fixed offsets of a persistent body and its working
 * characters in a linked byte array. Both constructors and setParams put the characters into that
 * array through putInArray, and viewString reads them back, falling back to the bytes inside the
 * body when no array is linked. On load, VERSION_CONTROL first brings an older body to the present
 * layout, so the marker and the cached font are set after it. The body is the master of the font,
 * and font_ is a copy refreshed from it. Errors travel through the engine's status, which callers
 * test after each step that can fail.
 */
#include "engine/text/vl_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/foundation/objects/pers_object_table.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/shapes/poly_gc.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/text/atm_font_mgr.h"

namespace {

constexpr const char* LOC_CTOR = "VL_TEXT::VL_TEXT()";
constexpr const char* LOC_DUPLICATE = "VL_TEXT::duplicate( VL_TEXT **dup_text_ptr_ptr )";
constexpr const char* LOC_VERSION_CONTROL =
    "VL_TEXT::VERSION_CONTROL( Otype object_type, unsigned long nPdataSize, unsigned long nPptrsSize )";

// The element size of a text of this length (0 when it cannot be held).
std::int16_t elementSizeOf(const char* text) noexcept {
    // A null text counts as empty and gives 1, for the NUL alone. "abc" gives 4; 32766 characters
    // give 32767, the largest that fits, and one more gives 0.
    const std::size_t length = text ? std::strlen(text) : 0;
    return length + 1 > static_cast<std::size_t>(INT16_MAX) ? 0 : static_cast<std::int16_t>(length + 1);
}

// The base's arguments of a text: the registered body grown by one element
// of the text's length + 1 (a text that cannot be held asks for no body,
// which the base refuses).
ImplConstr textConstr(const ImplConstr& ic, std::int16_t element_size) {
    if (element_size < 1) {
        ImplConstr refused = ic;
        refused.nPdataSize = 0;
        return refused;
    }
    return ic.withElements(element_size, 1);
}

// The stored form of an element size read from a file: a usable size, else
// none (the text then has only the registered body's 4 bytes).
std::int16_t storedElementSize(std::int32_t count, std::int16_t size) noexcept {
    // A count other than 1 or a size below 1 becomes 0, so damaged or foreign element data adds
    // nothing to the body.
    return count == 1 && size > 0 ? size : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// VL_TEXT

VL_TEXT::VL_TEXT(const char* text, const VL_FONT* font, const FLOAT_POINT* origin, int angle, int alignment,
                 int letter_spacing, int line_spacing, Boolean vertical, const ImplConstr& ic)
    : OUTLINE_TEXT(textConstr(ic, elementSizeOf(text))) {
    ENGINE_ROUTINE;
    // An error already raised by the base keeps its own status; out of memory is reported just
    // when the body is missing without one.
    if (statusFailed() || !viewBody()) {
        if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CTOR);
        return;
    }
    _askForSaveNotes();  // noteSaved follows each commit of its file
    if (origin) {
        setBodyFloat(ORIGIN_X_OFFSET, origin->x);
        setBodyFloat(ORIGIN_Y_OFFSET, origin->y);
    }
    if (font) setFont(*font);
    setBodyInt32(ANGLE_OFFSET, angle);
    setBodyInt32(ALIGNMENT_OFFSET, alignment);
    setBodyInt32(LETTER_SPACING_OFFSET, letter_spacing);
    setBodyInt32(LINE_SPACING_OFFSET, line_spacing);
    setBodyInt32(VERTICAL_OFFSET, vertical ? 1 : 0);
    const std::size_t length = text ? std::strlen(text) : 0;
    // With a file the characters go into the body first, because VERSION_CONTROL takes them from
    // there when it makes the array. Without a file they go straight to the array.
    if (viewFile()) {
        if (length) std::memcpy(viewBody() + TEXT_OFFSET, text, length);
        VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    } else {
        putInArray(text ? text : "", length);
    }
    if (statusFailed()) {
        _failConstruction();
        return;
    }
    setBodyInt16(MARKER_OFFSET, FLOAT_ORIGIN_MARKER);
}

VL_TEXT::VL_TEXT(const ImplConstr& ic, std::int32_t element_count, std::int16_t element_size)
    : OUTLINE_TEXT(ic.withElements(storedElementSize(element_count, element_size), 1)) {
    ENGINE_ROUTINE;
    if (statusFailed() || !viewBody()) return;
    _askForSaveNotes();
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) {
        _failConstruction();
        return;
    }
    // Set after VERSION_CONTROL, which tests the stored marker to recognise an integer origin;
    // setting it earlier would hide that origin and leave its bits to be read as floats.
    setBodyInt16(MARKER_OFFSET, FLOAT_ORIGIN_MARKER);
    // Read last, so that font_ copies the body as the conversion left it.
    loadFont();
}

VL_TEXT::~VL_TEXT() {
    PERS_OBJECT* array = viewLinkSlot(TEXT_LINK).object;
    // A text that is not unloaded deletes its array. An unloaded one deletes it just when
    // putInArray made it, no save has given it a file and it is not unloaded itself.
    if (array && (!isUnloaded() || (array_fresh_ && !array->viewFile() && !array->isUnloaded()))) delete array;
    // Cleared so that the base destructor, which runs next, finds no pointer to a deleted array.
    setLinkAt(TEXT_LINK, nullptr);
}

VL_TEXT* VL_TEXT::create(const char* text, const VL_FONT* font, const FLOAT_POINT* origin, int angle,
                         int alignment, int letter_spacing, int line_spacing, Boolean vertical,
                         const char* location) {
    ENGINE_ROUTINE;
    auto* made = new (std::nothrow) VL_TEXT(text, font, origin, angle, alignment, letter_spacing, line_spacing,
                                            vertical, ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    // The constructor cannot return an error, so a non-null pointer may still be a failed object;
    // the status tells. Deleting null does nothing, which lets both failures share this path.
    if (!made || statusFailed()) {
        if (statusFailed()) openLevel();
        delete made;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return nullptr;
    }
    return made;
}

void VL_TEXT::VERSION_CONTROL(Otype object_type, std::uint32_t nPdataSize, std::uint32_t nPptrsSize) {
    ENGINE_ROUTINE;
    PERS_OBJECT_FILE* file = viewFile();
    std::uint16_t stored_size = 0;
    std::uint8_t stored_links = 0;
    // 1. Only a text of a file with a schema record can be of an older layout.
    if (!file || !viewBody() || !file->viewStoredLayout(CLASS_ID, &stored_size, &stored_links)) {
        // A text that leaves here may still have no array. viewString then reads the inline bytes,
        // and setParams makes the array when it is first needed.
        OUTLINE_TEXT::VERSION_CONTROL(object_type, nPdataSize, nPptrsSize);
        return;
    }
    // Offsets count from the 4-byte header, which the body length leaves out; hence the 4 added
    // here.
    const std::size_t total = static_cast<std::size_t>(viewBodyLength()) + 4;
    // Where the stored registered part ends in the body. It is taken before the base call, since
    // that call can change the shift, and the steps below still need the old boundary.
    const std::int64_t h = static_cast<std::int64_t>(stored_size) + viewBodyShift();
    // 2. The text of a shorter layout starts at h - 4: kept aside before the
    // base widens the body (it moves what lies behind h, not the whole text).
    std::string moved_text;
    // The lower bound keeps h - 4 from going negative. With a stored size of 240 and no shift, h
    // is 240 and the text starts at 236, where the vertical flag now lives.
    const bool short_body = stored_size != 0 && h >= 4 && h < static_cast<std::int64_t>(BODY_SIZE);
    if (short_body) {
        try {
            const std::size_t from = static_cast<std::size_t>(h - 4);
            if (from < total) moved_text = boundedText(viewBody() + from, total - from);
        } catch (const std::bad_alloc&) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_VERSION_CONTROL);
            return;
        }
    }
    // 2 and 3. The base moves the tail, zeroes the gap and adds the link.
    OUTLINE_TEXT::VERSION_CONTROL(object_type, nPdataSize, nPptrsSize);
    if (statusFailed()) return;
    // Being short is not enough: the kept text is put back only if the base really converted the
    // body and shifted it forward.
    const bool moved = short_body && isConverted() && viewBodyShift() > 0;
    // 4. An origin stored as two integers (schema 2.1 or older, no marker).
    std::int16_t major = PERS_SCHEMA_MAJOR, minor = PERS_SCHEMA_MINOR;
    file->viewVersion(&major, &minor);
    if (major <= 2 && minor <= 1 && viewBodyInt16(MARKER_OFFSET) != FLOAT_ORIGIN_MARKER) {
        // For h = 240 with a moved text, base is 20 and the integers lie at 24 and 28; h = 244
        // without a move gives the same places. For h = 236 moved, they lie at 20 and 24.
        const std::int64_t base = moved ? h - 220 : h - 224;
        if (base >= 0 && static_cast<std::size_t>(base) + 12 <= total) {
            // Both integers are read before either float is written, because the places can
            // overlap: with h = 236, y is read from 24, which is where x is written.
            const auto x = static_cast<float>(viewBodyInt32(static_cast<std::size_t>(base) + 4));
            const auto y = static_cast<float>(viewBodyInt32(static_cast<std::size_t>(base) + 8));
            setBodyFloat(ORIGIN_X_OFFSET, x);
            setBodyFloat(ORIGIN_Y_OFFSET, y);
        }
    }
    // 5. The moved text at 240, the opened bytes zero, vertical 0.
    if (moved) {
        const std::size_t from = static_cast<std::size_t>(h - 4);
        std::memset(viewBody() + from, 0, total - from);
        // The copy stops one byte short of the end, so a zero from the memset remains behind the
        // text as its NUL.
        std::memcpy(viewBody() + TEXT_OFFSET, moved_text.data(), std::min(moved_text.size(), total - TEXT_OFFSET - 1));
        setBodyInt32(VERTICAL_OFFSET, 0);
    }
    // 6. The working copy of a text kept inline.
    if (!viewArray()) {
        // With no array linked, viewString reads the inline bytes here. A failure of putInArray is
        // left in the status, which both constructors test after this call.
        const std::string inline_text = viewString();
        putInArray(inline_text.c_str(), inline_text.size());
    }
}

// The base goes first. If the array then belongs to a file, it is no longer fresh, and the
// destructor of an unloaded text leaves it alone.
void VL_TEXT::noteSaved(PERS_OBJECT_FILE* file_ptr) {
    OUTLINE_TEXT::noteSaved(file_ptr);
    PERS_OBJECT* array = viewLinkSlot(TEXT_LINK).object;
    if (array && array->viewFile()) array_fresh_ = false;
}

PERSD_ARRAY* VL_TEXT::viewArray() const noexcept {
    // A link to an object of another class gives null and is treated as no array at all.
    return dynamic_cast<PERSD_ARRAY*>(viewLinkSlot(TEXT_LINK).object);
}

// Returns the bytes in place when they hold a NUL, otherwise a terminated copy in bounded_. That
// copy lasts until the next unterminated text is read, so callers that keep it must copy it.
const char* VL_TEXT::boundedText(const std::uint8_t* bytes, std::size_t room) const {
    const auto* text = reinterpret_cast<const char*>(bytes);
    if (room > 0 && std::memchr(text, 0, room)) return text;
    bounded_.assign(text, room);
    return bounded_.c_str();
}

// The result points into the array, the body or bounded_, so replacing the text can invalidate it.
const char* VL_TEXT::viewString() const {
    if (const PERSD_ARRAY* array = viewArray()) {
        const std::int64_t size = array->viewElementSize(), count = array->viewElementCount();
        // The smaller of the declared size and the real body length is used, so a declared size
        // that is too large cannot lead past the storage.
        const std::int64_t bytes = std::min<std::int64_t>(size > 0 && count > 0 ? size * count : 0,
                                                          array->viewBodyLength());
        if (!array->viewElements() || bytes <= 0) return "";
        return boundedText(array->viewElements(), static_cast<std::size_t>(bytes));
    }
    const std::uint8_t* body = viewBody();
    const std::size_t total = static_cast<std::size_t>(viewBodyLength()) + 4;
    if (!body || total <= TEXT_OFFSET) return "";
    return boundedText(body + TEXT_OFFSET, total - TEXT_OFFSET);
}

// The text must not point into the present array, which may be deleted before the copy is made;
// setParams passes a copy of its own for that reason.
Boolean VL_TEXT::putInArray(const char* text, std::size_t length) {
    ENGINE_ROUTINE;
    if (length + 1 > static_cast<std::size_t>(INT16_MAX)) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CTOR);
        return FALSE;
    }
    PERSD_ARRAY* array = viewArray();
    const auto size = static_cast<std::int16_t>(length + 1);
    // An array of the right size is overwritten in place: "cat" to "dog" keeps its 4 bytes, while
    // "horse" needs 6 and gets a new array.
    if (!array || array->viewElementSize() != size || array->viewElementCount() != 1) {
        auto* made = new (std::nothrow)
            PERSD_ARRAY(size, 1, ImplConstr::detached(PERSD_ARRAY::CLASS_ID, PERSD_ARRAY::BODY_SIZE,
                                                      PERSD_ARRAY::LINK_SIZE));
        if (!made || statusFailed() || !made->viewElements()) {
            if (statusFailed()) openLevel();
            delete made;
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CTOR);
            return FALSE;
        }
        PERS_OBJECT* old = viewLinkSlot(TEXT_LINK).object;
        // The new array is linked before the old one is deleted, so the slot does not point to a
        // deleted object in between.
        setLinkAt(TEXT_LINK, made);
        // An old array of this text's own goes with it (one read from a file
        // keeps its entity until the file lets it go).
        if (old && !old->viewFile()) delete old;
        array = made;
        array_fresh_ = true;
    }
    std::memcpy(array->viewElements(), text, length);
    array->viewElements()[length] = 0;
    return TRUE;
}

void VL_TEXT::emptyInlineText() noexcept {
    const std::size_t total = static_cast<std::size_t>(viewBodyLength()) + 4;
    // Clears up to the end of the body, whose size stays as it was.
    if (viewBody() && total > TEXT_OFFSET) std::memset(viewBody() + TEXT_OFFSET, 0, total - TEXT_OFFSET);
}

void VL_TEXT::loadFont() noexcept {
    if (!viewBody()) return;
    font_.readFrom(viewBody() + FONT_OFFSET);
}

// Writes the body first and then rereads it, so font_ and the stored record agree.
void VL_TEXT::setFont(const VL_FONT& font) noexcept {
    if (!viewBody()) return;
    font.writeTo(viewBody() + FONT_OFFSET);
    loadFont();
}

VL_FONT VL_TEXT::viewFont() const noexcept {
    VL_FONT font;
    // Reads the body rather than font_, so changes a caller made through the pointer from
    // viewParams do not show here.
    if (viewBody()) font.readFrom(viewBody() + FONT_OFFSET);
    return font;
}

void VL_TEXT::viewParams(char** text, VL_FONT** font, int* angle, int* alignment, int* letter_spacing,
                         int* line_spacing, Boolean* vertical) {
    if (text) *text = const_cast<char*>(viewString());
    if (font) {
        // Refreshes font_ before its address goes out, which discards changes an earlier caller
        // made through that pointer.
        loadFont();
        *font = &font_;
    }
    if (angle) *angle = viewAngle();
    if (alignment) *alignment = viewAlignment();
    if (letter_spacing) *letter_spacing = viewLetterSpacing();
    if (line_spacing) *line_spacing = viewLineSpacing();
    if (vertical) *vertical = isVertical();
}

void VL_TEXT::viewPoint(FLOAT_POINT& origin) const {
    origin = FLOAT_POINT(viewBodyFloat(ORIGIN_X_OFFSET), viewBodyFloat(ORIGIN_Y_OFFSET));
    origin.flag = 0;
}

Boolean VL_TEXT::setPoint(const FLOAT_POINT& origin) {
    // Marked even when the origin is unchanged, since the body's origin is in float form either
    // way.
    setBodyInt16(MARKER_OFFSET, FLOAT_ORIGIN_MARKER);
    if (viewBodyFloat(ORIGIN_X_OFFSET) == origin.x && viewBodyFloat(ORIGIN_Y_OFFSET) == origin.y) return FALSE;
    setBodyFloat(ORIGIN_X_OFFSET, origin.x);
    setBodyFloat(ORIGIN_Y_OFFSET, origin.y);
    return TRUE;
}

void VL_TEXT::setParams(const VL_FONT* font, int angle, int alignment, int letter_spacing, int line_spacing,
                        Boolean vertical, const char* text) {
    ENGINE_ROUTINE;
    // The text first: a text that cannot be held changes nothing.
    PERSD_ARRAY* array = viewArray();
    const char* own = array ? viewString() : nullptr;
    // Compares pointers, not characters: the string viewString gave out, passed back, needs no
    // copying. Null is different from it and stores an empty text.
    if (!array || text != own) {
        // Copied first because the caller's pointer may lead into the very array or inline bytes
        // that the next two calls replace or clear.
        const std::string kept(text ? text : "");
        if (!putInArray(kept.c_str(), kept.size())) return;
        emptyInlineText();
    }
    // The object's own font_, as handed out by viewParams, is not written back to the body.
    if (font && font != &font_) setFont(*font);
    setBodyInt32(ANGLE_OFFSET, angle);
    setBodyInt32(ALIGNMENT_OFFSET, alignment);
    setBodyInt32(LETTER_SPACING_OFFSET, letter_spacing);
    setBodyInt32(LINE_SPACING_OFFSET, line_spacing);
    setBodyInt32(VERTICAL_OFFSET, vertical ? 1 : 0);
}

void VL_TEXT::setFontSize(std::int32_t size) {
    if (!viewBody()) return;
    // Patches the size inside the stored font record, then reloads font_ to match.
    setBodyInt32(FONT_OFFSET + 4, size);
    loadFont();
}

void VL_TEXT::copyParamsTo(OUTLINE_TEXT* other) {
    ENGINE_ROUTINE;
    if (!other || other == this) return;
    const VL_FONT font = viewFont();
    other->setParams(&font, viewAngle(), viewAlignment(), viewLetterSpacing(), viewLineSpacing(), isVertical(),
                     viewString());
    // The origin goes separately because setParams does not carry it. Stopping here keeps a failed
    // copy from receiving an origin without its text.
    if (statusFailed()) return;
    FLOAT_POINT origin;
    viewPoint(origin);
    other->setPoint(origin);
}

void VL_TEXT::duplicateText(OP_RASTER_MGR* mgr, OUTLINE_TEXT** out, Boolean* created) {
    ENGINE_ROUTINE;
    Boolean made = FALSE;
    VL_TEXT* copy = _duplicateWith<VL_TEXT>(mgr, &made, LOC_DUPLICATE, [this] {
        const VL_FONT font = viewFont();
        FLOAT_POINT origin;
        viewPoint(origin);
        return new (std::nothrow)
            VL_TEXT(viewString(), &font, &origin, viewAngle(), viewAlignment(), viewLetterSpacing(),
                    viewLineSpacing(), isVertical(), ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    });
    if (!copy) return;
    copy->setOpRasterMgr(mgr);
    // Also run for a copy that already existed, which brings its parameters up to date with this
    // text.
    if (copy != this) copyParamsTo(copy);
    if (statusFailed()) {
        // A new copy is deleted here just when no entity table is current; *out and *created stay
        // untouched on failure, so callers must preset them.
        if (made && !ENTITY_TABLE::viewCurrent()) {
            openLevel();
            delete copy;
        }
        return;
    }
    if (created) *created = made;
    *out = copy;
}

void VL_TEXT::duplicate(OP_RASTER_MGR* mgr, VL_TEXT** out, Boolean* created) {
    ENGINE_ROUTINE;
    OUTLINE_TEXT* copy = nullptr;
    duplicateText(mgr, &copy, created);
    // The cast holds because duplicateText obtains its copy as a VL_TEXT.
    if (copy) *out = static_cast<VL_TEXT*>(copy);
}

Boolean VL_TEXT::interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    const std::int32_t id = viewId();
    std::int32_t in_from = 0, in_to = 0;
    if (id < 0 || !from || !to || !PERS_OBJECT_FILE::viewEntityVersions(from, to, id, &in_from, &in_to)) return FALSE;
    if (statusFailed() || in_from >= in_to) return FALSE;
    PERS_OBJECT* a_object = nullptr;
    PERS_OBJECT* b_object = nullptr;
    from->viewObject(id, &a_object);
    if (statusFailed()) return FALSE;
    to->viewObject(id, &b_object);
    if (statusFailed()) return FALSE;
    auto* a = dynamic_cast<VL_TEXT*>(a_object);
    auto* b = dynamic_cast<VL_TEXT*>(b_object);
    if (!a || !b) return FALSE;
    FLOAT_POINT origin_a, origin_b;
    a->viewPoint(origin_a);
    b->viewPoint(origin_b);
    // A differing origin counts as a change, though no new origin is written here.
    Boolean changed = origin_a.x != origin_b.x || origin_a.y != origin_b.y ? TRUE : FALSE;
    auto between = [t](std::int32_t x, std::int32_t y) {
        // The cast truncates toward zero: from 10 to 20 at t = 0.25 gives 12.5, stored as 12, and
        // from -10 to -20 gives -12.
        return static_cast<std::int32_t>(static_cast<float>(x) + static_cast<float>(y - x) * t);
    };
    // All six values are read before the first write, so the results hold even if a or b is this
    // same object.
    const std::int32_t size_a = a->viewFont().viewSize(), size_b = b->viewFont().viewSize();
    const std::int32_t letter_a = a->viewLetterSpacing(), letter_b = b->viewLetterSpacing();
    const std::int32_t line_a = a->viewLineSpacing(), line_b = b->viewLineSpacing();
    if (size_a != size_b) {
        setFontSize(between(size_a, size_b));
        changed = TRUE;
    }
    if (letter_a != letter_b) {
        setBodyInt32(LETTER_SPACING_OFFSET, between(letter_a, letter_b));
        changed = TRUE;
    }
    if (line_a != line_b) {
        setBodyInt32(LINE_SPACING_OFFSET, between(line_a, line_b));
        changed = TRUE;
    }
    return changed;
}

// ---------------------------------------------------------------------------
// Registration

void registerTextClasses() {
    // Static, because the text service keeps being used through this address after the function
    // returns.
    static ATM_FONT_MGR font_manager;
    setTextOutlineService(&font_manager);
    PERS_CLASS_FACTORY::registerClass(VL_TEXT::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t count, std::int16_t size) -> PERS_OBJECT* {
                                          // The argument order selects the load constructor; a
                                          // failed allocation gives null instead of an exception.
                                          return new (std::nothrow) VL_TEXT(ic, count, size);
                                      });
}
