/*
 * Builds brush presets and the named groups that hold them, and adds groups to the library's list
 * or looks them up by name. Ownership runs downwards: a MEDIA deletes the mediums in its list, and
 * a MEDIUM deletes the texture its two links share. Objects made new set up their own starting
 * contents, while those read from a file keep what was stored. Settings are written straight into
 * the body at fixed offsets, so these offsets and widths are the file format.
 */
#include "engine/libraries/media/media.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/libraries/files/library_kinds.h"
#include "engine/libraries/files/library_roots.h"
#include "engine/libraries/textures/texture.h"

namespace {
constexpr const char* LOC_MEDIA = "MEDIA::MEDIA( )";
constexpr const char* LOC_SET_PARAMS = "MEDIUM::setParams( )";
constexpr const char* LOC_ADD_MEDIA = "MEDIUM_LIBRARY::addMedia( MEDIA * )";

// Where each of setParams's fourteen numbers goes: its default field, its
// current field (0: none), and its width in bytes.
struct FIELD {
    // Zero can stand for no current field because no setting is stored at offset 0.
    std::uint16_t first, second;
    std::uint8_t width;
};
// The order must match the values array of setParams. For example, values[1] goes to 122 and 124
// as 16-bit numbers, while values[8] goes to 134 alone.
constexpr FIELD PARAM_FIELDS[14] = {
    {110, 112, 2}, {122, 124, 2}, {114, 116, 2}, {118, 120, 2}, {136, 137, 1}, {138, 139, 1}, {140, 141, 1},
    {142, 143, 1}, {134, 0, 2},   {152, 154, 2}, {126, 128, 2}, {130, 132, 2}, {164, 0, 1},   {165, 0, 1},
};

// Larger numbers are cut, not clamped: 70000 in a 16-bit field becomes 4464, and 300 in a byte
// field becomes 44. The object must have a body.
void putField(PERS_OBJECT& object, std::size_t offset, std::uint8_t width, std::int32_t value) noexcept {
    if (width == 2) object.setBodyUInt16(offset, static_cast<std::uint16_t>(value & 0xFFFF));
    else object.viewBody()[offset] = static_cast<std::uint8_t>(value & 0xFF);
}
}  // namespace

// ----- MEDIA

MEDIA::MEDIA(const ImplConstr& ic) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed() || viewFile() || !std::as_const(*this).viewBody()) return;
    auto* list = new (std::nothrow) MEDIUM_LIST;
    if (!list) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_MEDIA);
        return;
    }
    // The list exists but its constructor failed, so it is dropped before it can be linked.
    if (statusFailed()) {
        delete list;
        return;
    }
    setLinkAt(1, list);
}

MEDIA::MEDIA(const char* name, const ImplConstr& ic) : MEDIA(ic) {
    if (statusFailed() || !viewBody()) return;
    std::uint8_t* at = viewBody() + NAME_OFFSET;
    std::memset(at, 0, NAME_FIELD);
    // At most 64 characters are copied, so the last byte of the zeroed field stays as the
    // terminator. The field ends exactly at the body's end (67 + 65 = 132).
    if (name) std::memcpy(at, name, std::min(std::strlen(name), NAME_FIELD - 1));
}

MEDIA::~MEDIA() {
    if (isUnloaded() || !std::as_const(*this).viewBody()) return;
    ENGINE_ROUTINE;
    // A failure pending from before would otherwise end the loop after one member.
    if (statusFailed()) openLevel();
    PERS_LINKED_LIST* list = viewMediumList();
    if (!list) return;
    for (PERS_OBJECT* member : listEntries<PERS_OBJECT>(list)) {
        list->removeMember(member);
        if (statusFailed()) break;
        delete member;
    }
    if (statusFailed()) clearError();
    if (!list->isAttached()) {
        setLinkAt(1, nullptr);
        delete list;
    }
}

const char* MEDIA::viewName() const noexcept {
    return viewBody() ? reinterpret_cast<const char*>(viewBody() + NAME_OFFSET) : "";
}

PERS_LINKED_LIST* MEDIA::viewMediumList() const noexcept {
    return viewBody() ? dynamic_cast<PERS_LINKED_LIST*>(viewLinkSlot(1).object) : nullptr;
}

void MEDIA::addMedium(MEDIUM* medium) {
    ENGINE_ROUTINE;
    // A null medium is ignored without an error, whereas a group without a list reports an invalid
    // invocation.
    if (statusFailed() || !medium) return;
    PERS_LINKED_LIST* list = viewMediumList();
    if (!list) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, "MEDIA::addMedium( MEDIUM * )");
        return;
    }
    // From here the group's destructor deletes the medium, so the caller must not.
    list->addAtEnd(medium);
}

// ----- MEDIUM

MEDIUM::MEDIUM(const ImplConstr& ic) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed() || viewFile() || !std::as_const(*this).viewBody()) return;
    // Reached only for a new medium; one read from a file keeps its stored byte.
    viewBody()[MARK_OFFSET] = MARK;
}

MEDIUM::~MEDIUM() {
    if (isUnloaded() || !std::as_const(*this).viewBody()) return;
    // Both pointers are saved before the links are cleared, since the slots are the only record of
    // what to delete.
    PERS_OBJECT* first = viewLinkSlot(1).object;
    PERS_OBJECT* second = viewLinkSlot(2).object;
    setLinkAt(1, nullptr);
    setLinkAt(2, nullptr);
    // One texture in both links goes once.
    delete first;
    if (second != first) delete second;
}

// Clearing the whole field first removes the tail of a longer earlier text and supplies the
// terminator. A 70-character name in the 63-byte field keeps 62 characters; null leaves the field
// empty. The caller must have checked that the body exists.
void MEDIUM::setText(std::size_t offset, std::size_t field, const char* text) noexcept {
    std::uint8_t* at = viewBody() + offset;
    std::memset(at, 0, field);
    if (text) std::memcpy(at, text, std::min(std::strlen(text), field - 1));
}

void MEDIUM::setParams(const char* name, const char* texture_name, const char* texture_library,
                       const std::int32_t values[14]) {
    ENGINE_ROUTINE;
    if (statusFailed() || !viewBody()) return;
    // The new texture is made before anything is changed, so a failure here leaves the old
    // texture, names and numbers in place.
    auto* texture = new (std::nothrow) TEXTURE(texture_name, texture_library);
    if (!texture) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SET_PARAMS);
        return;
    }
    if (statusFailed()) {
        delete texture;
        return;
    }
    // The texture they held goes (once).
    PERS_OBJECT* old_first = viewLinkSlot(1).object;
    PERS_OBJECT* old_second = viewLinkSlot(2).object;
    setLinkAt(1, texture);
    setLinkAt(2, texture);
    // The links already point to the new texture. An old one that is attached is left alone, and
    // one held by both links is deleted once.
    if (old_first && !old_first->isAttached()) delete old_first;
    if (old_second && old_second != old_first && !old_second->isAttached()) delete old_second;
    setText(NAME_OFFSET, NAME_FIELD, name);
    // The two fields differ in size: a 21-character library name is kept whole here but loses its
    // last character in the default field.
    setText(TEXTURE_LIB_CURRENT_OFFSET, TEXTURE_LIB_CURRENT_FIELD, texture_library);
    setText(TEXTURE_LIB_DEFAULT_OFFSET, TEXTURE_LIB_DEFAULT_FIELD, texture_library);
    for (int i = 0; i < 14; ++i) {
        const FIELD& field = PARAM_FIELDS[i];
        putField(*this, field.first, field.width, values[i]);
        // Current values are reset along with the defaults, so an earlier setCurrentBrush is
        // undone by this call.
        if (field.second) putField(*this, field.second, field.width, values[i]);
    }
}

void MEDIUM::setCurrentBrush(const char*, std::int32_t index) {
    // Only the current index changes; the default at offset 110 stays as setParams left it.
    if (viewBody()) setBodyUInt16(CURRENT_BRUSH_OFFSET, static_cast<std::uint16_t>(index & 0xFFFF));
}

const char* MEDIUM::viewName() const noexcept {
    return viewBody() ? reinterpret_cast<const char*>(viewBody() + NAME_OFFSET) : "";
}

TEXTURE* MEDIUM::viewTexture() const noexcept {
    return viewBody() ? dynamic_cast<TEXTURE*>(viewLinkSlot(2).object) : nullptr;
}

void registerMediaClasses() {
    PERS_CLASS_FACTORY::registerLoadOf<MEDIA>();
    PERS_CLASS_FACTORY::registerLoadOf<MEDIUM>();
}

// ----- MEDIUM_LIBRARY's groups

void MEDIUM_LIBRARY::addMedia(MEDIA* media) {
    ENGINE_ROUTINE;
    if (statusFailed() || !media) return;
    PERS_LINKED_LIST* list = nullptr;
    viewList(&list);
    if (statusFailed()) return;
    // The list can be missing without a failure having been reported, so null is checked apart
    // from the status.
    if (!list) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_ADD_MEDIA);
        return;
    }
    list->addAtEnd(media);
}

// When nothing matches, *media is not written, so callers must test *found first. The comparison
// is case-sensitive, and of two groups with the same name the earlier in the list is returned.
void MEDIUM_LIBRARY::findMedia(const char* name, MEDIA** media, Boolean* found) {
    ENGINE_ROUTINE;
    *found = FALSE;
    if (!name) return;
    PERS_LINKED_LIST* list = nullptr;
    viewList(&list);
    if (statusFailed() || !list) return;
    for (PERS_OBJECT* member : listEntries<PERS_OBJECT>(list)) {
        // Members that are not a MEDIA are passed over.
        auto* group = dynamic_cast<MEDIA*>(member);
        if (group && std::strcmp(group->viewName(), name) == 0) {
            *media = group;
            *found = TRUE;
            return;
        }
    }
}
