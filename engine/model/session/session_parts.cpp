/*
 * Keeps one table of part makers for the whole program and, through SessionParts, the parts each
 * session made from it. A subsystem fills its slot with registerSessionPart; SessionParts::make
 * later looks the maker up, creates the object and copies the maker's destroy and start beside it.
 * The typed SESSION accessors go through viewSessionPart, which makes the later parts on first
 * request and returns the first four as they stand. A maker therefore has to be registered before
 * its part is first wanted. The current-texture hook is likewise shared by every session.
 */
#include "engine/model/session/session_parts.h"

#include "engine/foundation/core/status_stack.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"

namespace {

// Constant-initialized to null pointers, so a registration made from another file's static
// constructor is not overwritten afterwards.
SESSION_PART_MAKER makers[SESSION_PART_COUNT];

constexpr const char* NAMES[SESSION_PART_COUNT] = {
    "BorderInterp",     "CursorManager",      "ToolManager",         "BrushSettings",
    "PlugInEffectManager", "BrushLibDirectory", "PatternLibDirectory", "TextureLibDirectory",
    "PatternLibCache",  "BrushLibCache",      "TextureLibCache",     "TextSearchOp",
    "DefineTextOp",     "ModifyTextOp",
};

// Indexed by SessionPart like NAMES: a new enumerator needs its entry at the same position in
// both, as a short list would leave null pointers at the end.
constexpr const char* LOCATIONS[SESSION_PART_COUNT] = {
    "SESSION::SESSION( )",
    "SESSION::initialize( )",
    "SESSION::initialize( )",
    "SESSION::initialize( )",
    "SESSION::viewPlugInEffectManager( PLUG_IN_EFFECT_MANAGER ** )",
    "SESSION::viewCurrentBrushLibDir( )",
    "SESSION::viewCurrentPatternLibDir( )",
    "SESSION::viewCurrentTextureLibDir( )",
    "SESSION::viewPatternLibCache( )",
    "SESSION::viewBrushLibCache( )",
    "SESSION::viewTextureLibCache( )",
    "SESSION::viewTextSearchOp( )",
    "SESSION::viewDefineTextOp( )",
    "SESSION::viewModifyTextOp( )",
};

// COUNT itself (14) is refused, since the tables end at index 13.
bool valid(SessionPart part) noexcept {
    return static_cast<int>(part) < SESSION_PART_COUNT;  // the type holds no negative value
}

}  // namespace

void registerSessionPart(SessionPart part, const SESSION_PART_MAKER& maker) noexcept {
    if (!valid(part)) return;
    // A half-filled maker is stored as an empty one, so a non-null make guarantees the destroy
    // that SessionParts calls unchecked.
    makers[static_cast<int>(part)] = maker.make && maker.destroy ? maker : SESSION_PART_MAKER{};
}

const SESSION_PART_MAKER& viewSessionPartMaker(SessionPart part) noexcept {
    static const SESSION_PART_MAKER none;
    return valid(part) ? makers[static_cast<int>(part)] : none;
}

const char* viewSessionPartName(SessionPart part) noexcept {
    return valid(part) ? NAMES[static_cast<int>(part)] : "";
}

bool SessionParts::make(SessionPart part) noexcept {
    if (!valid(part)) return true;
    HELD& held = parts_[index(part)];
    if (held.object) return true;
    const SESSION_PART_MAKER& maker = viewSessionPartMaker(part);
    if (!maker.make) return true;
    // The slot stays empty when this gives null, so a later call tries again.
    held.object = maker.make();
    if (!held.object) return false;
    held.destroy = maker.destroy;
    held.start = maker.start;
    return true;
}

void SessionParts::start(SessionPart part) {
    if (!valid(part)) return;
    HELD& held = parts_[index(part)];
    if (held.object && held.start) held.start(held.object);
}

void SessionParts::destroy(SessionPart part) noexcept {
    if (!valid(part)) return;
    HELD& held = parts_[index(part)];
    if (held.object) held.destroy(held.object);
    // Clearing the slot makes a second destroy harmless and lets make build the part anew.
    held = HELD{};
}

void SessionParts::destroyAll() noexcept {
    for (int i = 0; i < SESSION_PART_COUNT; ++i) destroy(static_cast<SessionPart>(i));
}

const char* viewSessionPartLocation(SessionPart part) noexcept {
    return valid(part) ? LOCATIONS[static_cast<int>(part)] : "";
}

void* viewSessionPart(SESSION* session, SessionPart part) {
    ENGINE_ROUTINE;
    SessionParts* parts = session ? session->viewParts() : nullptr;
    if (!parts || !valid(part)) return nullptr;
    // Relies on the enum order: parts 0 to 3 come before PLUG_IN_EFFECT_MANAGER and are never made
    // here. A part without a maker passes make as true and comes back null with no error reported.
    if (!parts->view(part) && part >= SessionPart::PLUG_IN_EFFECT_MANAGER && !parts->make(part)) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, viewSessionPartLocation(part));
        return nullptr;
    }
    return parts->view(part);
}

namespace {
SESSION::TextureHook current_texture_hook = nullptr;
}  // namespace

void SESSION::registerCurrentTextureHook(TextureHook hook) noexcept { current_texture_hook = hook; }

// The hook runs before current_texture_ changes, and just for a non-null texture while the current
// picture is a reduced copy.
void SESSION::setCurrentTexture(ATTENUATOR* texture) {
    if (texture && current_texture_hook && current_picture_ && current_picture_->isReducedCopy())
        current_texture_hook(texture);
    current_texture_ = texture;
}

// The cast from void* is unchecked: the registered maker must have returned a pointer to exactly
// this class, and the same holds for the accessors below.
TEXTURE_LIB_CACHE* SESSION::viewTextureLibCache() {
    return static_cast<TEXTURE_LIB_CACHE*>(viewSessionPart(this, SessionPart::TEXTURE_LIB_CACHE));
}
PATTERN_LIB_CACHE* SESSION::viewPatternLibCache() {
    return static_cast<PATTERN_LIB_CACHE*>(viewSessionPart(this, SessionPart::PATTERN_LIB_CACHE));
}
BRUSH_LIB_CACHE* SESSION::viewBrushLibCache() {
    return static_cast<BRUSH_LIB_CACHE*>(viewSessionPart(this, SessionPart::BRUSH_LIB_CACHE));
}
TEXTURE_LIB_DIRECTORY* SESSION::viewCurrentTextureLibDir() {
    return static_cast<TEXTURE_LIB_DIRECTORY*>(viewSessionPart(this, SessionPart::TEXTURE_LIB_DIRECTORY));
}
PATTERN_LIB_DIRECTORY* SESSION::viewCurrentPatternLibDir() {
    return static_cast<PATTERN_LIB_DIRECTORY*>(viewSessionPart(this, SessionPart::PATTERN_LIB_DIRECTORY));
}
BRUSH_LIB_DIRECTORY* SESSION::viewCurrentBrushLibDir() {
    return static_cast<BRUSH_LIB_DIRECTORY*>(viewSessionPart(this, SessionPart::BRUSH_LIB_DIRECTORY));
}
