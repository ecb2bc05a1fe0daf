#include "engine/model/graphics/int_object.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// The live objects by address, each with its generation. Objects are made and
// deleted on the engine thread and on the movie maker's worker, so the
// registry takes a lock. A table of open addressing (linear probing, entries
// moved back on removal, so that no probe passes a hole): a picture of many
// lenses makes and deletes tens of thousands of objects at a time, and each
// look-up costs one probe into a flat array instead of a walk through the
// nodes of a bucket.
class LIVE_TABLE {
public:
    // object registered under generation (replacing an earlier entry).
    void insert(const INT_OBJECT* object, std::uint64_t generation) {
        if (2 * (count_ + 1) > slots_.size()) grow();
        std::size_t i = home(object);
        while (slots_[i].object && slots_[i].object != object) i = (i + 1) & mask_;
        if (!slots_[i].object) ++count_;
        slots_[i] = SLOT{object, generation};
    }

    // The generation of object; 0 when it is not registered.
    std::uint64_t find(const INT_OBJECT* object) const noexcept {
        if (slots_.empty()) return 0;
        for (std::size_t i = home(object);; i = (i + 1) & mask_) {
            if (slots_[i].object == object) return slots_[i].generation;
            if (!slots_[i].object) return 0;
        }
    }

    void erase(const INT_OBJECT* object) noexcept {
        if (slots_.empty()) return;
        std::size_t i = home(object);
        while (slots_[i].object != object) {
            if (!slots_[i].object) return;
            i = (i + 1) & mask_;
        }
        // Later entries of the run whose home is not between the hole and
        // them move into the hole.
        for (std::size_t j = (i + 1) & mask_; slots_[j].object; j = (j + 1) & mask_) {
            const std::size_t h = home(slots_[j].object);
            const bool stays = i <= j ? (i < h && h <= j) : (i < h || h <= j);
            if (stays) continue;
            slots_[i] = slots_[j];
            i = j;
        }
        slots_[i] = SLOT{};
        --count_;
    }

private:
    struct SLOT {
        const INT_OBJECT* object = nullptr;
        std::uint64_t generation = 0;
    };

    std::size_t home(const INT_OBJECT* object) const noexcept {
        const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(object));
        return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> shift_);
    }

    void grow() {
        std::vector<SLOT> old(slots_.empty() ? 1024 : 2 * slots_.size());
        old.swap(slots_);
        mask_ = slots_.size() - 1;
        shift_ = 64 - static_cast<unsigned>(std::countr_zero(slots_.size()));
        count_ = 0;
        for (const SLOT& slot : old)
            if (slot.object) insert(slot.object, slot.generation);
    }

    std::vector<SLOT> slots_;
    std::size_t count_ = 0;
    std::size_t mask_ = 0;
    unsigned shift_ = 64;
};

struct LIVE_REGISTRY {
    std::mutex lock;
    LIVE_TABLE live;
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
        r.live.insert(this, generation_);
    }
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    if (!isAttached()) {
        setBodyInt32(FLAGS_OFFSET, 0);
        setFirstLink(nullptr);
    } else if (std::as_const(*this).viewBody()[NAME_OFFSET + NAME_SIZE - 1] != 0) {
        // A stored name without its NUL (a damaged file) is cut to 31
        // characters, so that no reader runs past the field. Only then is the
        // object changed: a whole name is looked at without marking it, so
        // that loading objects puts none of them on the changed chain.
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
    return r.live.find(object) == generation ? TRUE : FALSE;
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
Boolean INT_OBJECT::isNotExportable() const noexcept {
    return (viewFlags() & FLAG_NOT_EXPORTABLE) ? TRUE : FALSE;
}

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
