// RECORD_REF_TABLE: a 32-bit value for each version-record reference of an
// entity store, in memory.
//
// A reference names a page (low 16 bits, 0 to 32767) and a slot in it (high
// 16 bits, below 409). The table keeps one block of 409 values for each page
// that holds a noted record, made when the first value of that page is set,
// and reaches the block through an index of 32768 block pointers (made at the
// first set): a look-up is two loads, and the records of one page, which a
// walk along a version list mostly meets one after the other, share cache
// lines. The value 0 stands for "none". Memory: 4 bytes a slot of each page
// that holds a noted record, and the index.
//
// set is the only operation that can fail (for want of memory): it then
// answers false and the table is as it was. A reference outside the pages and
// slots above is never kept (get answers 0, set false).
#pragma once

#include <cstdint>
#include <memory>
#include <new>

class RECORD_REF_TABLE {
public:
    static constexpr std::int32_t PAGES = 32768;
    static constexpr std::int32_t SLOTS = 409;

    RECORD_REF_TABLE() = default;
    ~RECORD_REF_TABLE() { clear(); }
    RECORD_REF_TABLE(const RECORD_REF_TABLE&) = delete;
    RECORD_REF_TABLE& operator=(const RECORD_REF_TABLE&) = delete;

    // The value kept for ref; 0 when none.
    std::uint32_t get(std::uint32_t ref) const noexcept {
        const std::uint32_t page = ref & 0xFFFF;
        const std::uint32_t slot = ref >> 16;
        if (!index_ || page >= PAGES || slot >= SLOTS || !index_[page]) return 0;
        return index_[page][slot];
    }
    // The value of ref := value (0 forgets it); false when it cannot be kept.
    bool set(std::uint32_t ref, std::uint32_t value) noexcept {
        const std::uint32_t page = ref & 0xFFFF;
        const std::uint32_t slot = ref >> 16;
        if (page >= PAGES || slot >= SLOTS) return false;
        if (!index_) {
            if (value == 0) return true;
            index_.reset(new (std::nothrow) std::uint32_t*[PAGES]());
            if (!index_) return false;
        }
        std::uint32_t*& block = index_[page];
        if (!block) {
            if (value == 0) return true;
            block = new (std::nothrow) std::uint32_t[SLOTS]();
            if (!block) return false;
            ++blocks_;
        }
        block[slot] = value;
        return true;
    }
    // Forgets every value (the blocks are given back; the index is kept).
    void clear() noexcept {
        if (!index_) return;
        for (std::int32_t p = 0; p < PAGES && blocks_ > 0; ++p) {
            if (!index_[p]) continue;
            delete[] index_[p];
            index_[p] = nullptr;
            --blocks_;
        }
    }
    // Pages that have a block.
    std::int32_t viewBlockCount() const noexcept { return blocks_; }

private:
    std::unique_ptr<std::uint32_t*[]> index_;
    std::int32_t blocks_ = 0;
};
