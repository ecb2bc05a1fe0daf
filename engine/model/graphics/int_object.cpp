#include "engine/model/graphics/int_object.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

// The live objects by address, each with its generation. Objects are made and
// deleted on the engine thread and on the movie maker's worker, so the
// registry takes a lock.
struct LIVE_REGISTRY {
    std::mutex lock;
    std::unordered_map<const INT_OBJECT*, std::uint64_t> live;
    std::uint64_t next_generation = 1;
};

LIVE_REGISTRY& registry() {
    static LIVE_REGISTRY* r = new LIVE_REGISTRY;  // outlives every static object
    return *r;
}

// Parent chains longer than this are taken as a loop from a damaged file.
constexpr int MAX_ANCESTORS = 1 << 16;

}  // namespace

INT_OBJECT::INT_OBJECT(const ImplConstr& ic) : PERS_OBJECT(ic) {
    {
        LIVE_REGISTRY& r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        generation_ = r.next_generation++;
        r.live[this] = generation_;
    }
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    if (!isAttached()) {
        setBodyInt32(FLAGS_OFFSET, 0);
        setFirstLink(nullptr);
    } else if (viewBody()[NAME_OFFSET + NAME_SIZE - 1] != 0) {
        // A stored name without its NUL (a damaged file) is cut to 31
        // characters, so that no reader runs past the field.
        viewBody()[NAME_OFFSET + NAME_SIZE - 1] = 0;
    }
}

INT_OBJECT::~INT_OBJECT() {
    LIVE_REGISTRY& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.live.erase(this);
}

Boolean INT_OBJECT::isLive(const INT_OBJECT* object, std::uint64_t generation) noexcept {
    if (!object || generation == 0) return FALSE;
    LIVE_REGISTRY& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.live.find(object);
    return it != r.live.end() && it->second == generation ? TRUE : FALSE;
}

Boolean INT_OBJECT::isValid() const noexcept {
    return viewBody() != nullptr && viewBodyLength() + 4 >= static_cast<std::int32_t>(BODY_SIZE) ? TRUE : FALSE;
}

INT_OBJECT* INT_OBJECT::viewParent() const noexcept {
    if (!isValid()) return nullptr;
    return dynamic_cast<INT_OBJECT*>(viewLinkSlot(1).object);
}

void INT_OBJECT::setParent(INT_OBJECT* parent) noexcept {
    if (isValid()) setFirstLink(parent);
}

std::uint32_t INT_OBJECT::viewFlags() const noexcept {
    return isValid() ? static_cast<std::uint32_t>(viewBodyInt32(FLAGS_OFFSET)) : 0u;
}

Boolean INT_OBJECT::isDisabled() const noexcept { return (viewFlags() & FLAG_DISABLED) ? TRUE : FALSE; }
Boolean INT_OBJECT::isMarked() const noexcept { return (viewFlags() & FLAG_MARKED) ? TRUE : FALSE; }

void INT_OBJECT::setFlag(std::uint32_t bit, Boolean on) noexcept {
    if (!isValid()) return;
    std::uint32_t flags = viewFlags();
    flags = on ? (flags | bit) : (flags & ~bit);
    setBodyInt32(FLAGS_OFFSET, static_cast<std::int32_t>(flags));
}

Boolean INT_OBJECT::isAncestorDisabled() const noexcept {
    const INT_OBJECT* at = viewParent();
    for (int steps = 0; at && steps < MAX_ANCESTORS; ++steps) {
        if (!at->isValid()) return FALSE;
        if (at->isDisabled()) return TRUE;
        at = at->viewParent();
    }
    return FALSE;
}

const char* INT_OBJECT::viewName() const noexcept {
    if (!isValid()) return empty_name_;
    return reinterpret_cast<const char*>(viewBody() + NAME_OFFSET);
}

void INT_OBJECT::setName(const char* name) noexcept {
    if (!isValid()) return;
    std::uint8_t* field = viewBody() + NAME_OFFSET;
    std::memset(field, 0, NAME_SIZE);
    if (!name) return;
    const std::size_t n = strnlen(name, NAME_SIZE - 1);
    std::memcpy(field, name, n);
}

void INT_OBJECT::_copyTo(INT_OBJECT* dst) const noexcept {
    if (!dst || !isValid() || !dst->isValid()) return;
    // The stored name of a damaged file may lack its NUL: copy at most 31.
    char name[NAME_SIZE] = {0};
    std::memcpy(name, viewBody() + NAME_OFFSET, NAME_SIZE - 1);
    dst->setName(name);
    dst->setBodyInt32(FLAGS_OFFSET, static_cast<std::int32_t>(viewFlags()));
}
