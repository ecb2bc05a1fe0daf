// ENTITY_ID_MAP: a hash map from entity ids to small values, in memory.
//
// Open addressing with linear probing over a power-of-two table kept at most
// half full; a removal shifts the entries of its probe run back, so the table
// never holds tombstones and a look-up stays short however the map was used.
// The map never grows by itself: reserveFor makes room first (it is the only
// operation that can fail, for want of memory), then insert cannot fail.
// VALUE must be trivially copyable. The key INT32_MIN is reserved.
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

template <class VALUE>
class ENTITY_ID_MAP {
    static_assert(std::is_trivially_copyable_v<VALUE>);

public:
    ENTITY_ID_MAP() = default;
    ~ENTITY_ID_MAP() { ::operator delete(slots_); }
    ENTITY_ID_MAP(const ENTITY_ID_MAP&) = delete;
    ENTITY_ID_MAP& operator=(const ENTITY_ID_MAP&) = delete;

    std::int32_t viewCount() const noexcept { return count_; }

    // The value kept for id; null when there is none.
    VALUE* find(std::int32_t id) const noexcept {
        if (!slots_) return nullptr;
        for (std::uint32_t i = home(id);; i = (i + 1) & mask_) {
            if (slots_[i].id == id) return &slots_[i].value;
            if (slots_[i].id == FREE) return nullptr;
        }
    }

    // A new entry for an id the map does not hold, its value as given; the
    // room must have been reserved.
    VALUE* insert(std::int32_t id, const VALUE& value) noexcept {
        std::uint32_t i = home(id);
        while (slots_[i].id != FREE) i = (i + 1) & mask_;
        slots_[i].id = id;
        slots_[i].value = value;
        ++count_;
        return &slots_[i].value;
    }

    // The value of id set to value, its entry made when the map has none; the
    // room must have been reserved. One walk of the probe run.
    void assign(std::int32_t id, const VALUE& value) noexcept {
        std::uint32_t i = home(id);
        while (slots_[i].id != FREE) {
            if (slots_[i].id == id) {
                slots_[i].value = value;
                return;
            }
            i = (i + 1) & mask_;
        }
        slots_[i].id = id;
        slots_[i].value = value;
        ++count_;
    }
    // Removes the entry of id, if any.
    void erase(std::int32_t id) noexcept {
        if (!slots_) return;
        std::uint32_t hole = home(id);
        while (slots_[hole].id != id) {
            if (slots_[hole].id == FREE) return;
            hole = (hole + 1) & mask_;
        }
        // Entries behind the hole whose home lies at or before it move into it.
        for (std::uint32_t i = (hole + 1) & mask_; slots_[i].id != FREE; i = (i + 1) & mask_) {
            const std::uint32_t h = home(slots_[i].id);
            if (((i - h) & mask_) >= ((i - hole) & mask_)) {
                slots_[hole] = slots_[i];
                hole = i;
            }
        }
        slots_[hole].id = FREE;
        --count_;
    }

    // Empties the map (its table is kept).
    void clear() noexcept {
        for (std::uint64_t i = 0; i < capacity(); ++i) slots_[i].id = FREE;
        count_ = 0;
    }

    // Room for count entries; false (the map as it was) when the table cannot
    // be had.
    bool reserveFor(std::int64_t count) noexcept {
        // The table is a power of two of at least 16 entries.
        if (static_cast<std::int64_t>(capacity()) >= 2 * count + 2 && capacity() >= 16) return true;
        std::uint64_t needed = 16;
        while (needed < 2 * static_cast<std::uint64_t>(count < 0 ? 0 : count) + 2) needed *= 2;
        if (needed <= capacity()) return true;
        if (needed > (std::uint64_t{1} << 30)) return false;
        auto* slots = static_cast<SLOT*>(::operator new(needed * sizeof(SLOT), std::nothrow));
        if (!slots) return false;
        for (std::uint64_t i = 0; i < needed; ++i) new (&slots[i]) SLOT{FREE, VALUE{}};
        SLOT* old = slots_;
        const std::uint64_t old_capacity = capacity();
        slots_ = slots;
        mask_ = static_cast<std::uint32_t>(needed - 1);
        count_ = 0;
        for (std::uint64_t i = 0; i < old_capacity; ++i) {
            if (old[i].id != FREE) insert(old[i].id, old[i].value);
        }
        ::operator delete(old);
        return true;
    }

    // visit(id, value&) for every entry, in no particular order; the map must
    // not change meanwhile.
    template <class VISIT>
    void forEach(VISIT visit) noexcept(noexcept(visit(std::int32_t{}, std::declval<VALUE&>()))) {
        for (std::uint64_t i = 0; i < capacity(); ++i) {
            if (slots_[i].id != FREE) visit(slots_[i].id, slots_[i].value);
        }
    }

private:
    static constexpr std::int32_t FREE = INT32_MIN;
    struct SLOT {
        std::int32_t id;
        VALUE value;
    };

    std::uint64_t capacity() const noexcept { return slots_ ? std::uint64_t{mask_} + 1 : 0; }
    std::uint32_t home(std::int32_t id) const noexcept {
        // Ids come in runs (entities are numbered in order): each block of 64
        // neighbouring ids keeps its order in 64 neighbouring slots, so that
        // ids used one after the other share cache lines, and the blocks are
        // spread over the table by Fibonacci hashing of the block number, so
        // that ids a power of two apart do not pile up in one run.
        const std::uint32_t value = static_cast<std::uint32_t>(id);
        const std::uint64_t product = (value >> 6) * 0x9E3779B97F4A7C15ull;
        return (static_cast<std::uint32_t>(product >> 32) << 6 | (value & 63)) & mask_;
    }

    SLOT* slots_ = nullptr;
    std::uint32_t mask_ = 0;
    std::int32_t count_ = 0;
};
