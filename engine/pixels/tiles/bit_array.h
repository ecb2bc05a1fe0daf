// Arrays of bits: masks, region borders and page bookkeeping.
//
// BIT_ARRAY: bits in memory; bit i is bit (i mod 8) of byte i / 8 counted
// from the least significant bit.
//
// PERS_BIT_ARRAY (class 52, body 8 + 4n, no links): a row of n 32-bit words,
// little-endian on disk. Bit i lies in word i / 32 under 0x80000000 >> (i mod
// 32): bit 0 is the most significant bit of word 0 and the bits run left to
// right. A row handle has no words of its own and points into a page of a
// BIT_ROW_ARRAY. Every array knows how many words its row has, so the border
// operations read the words just outside a range only when they belong to
// the row (a neighbour outside the row counts as clear).
//
// BIT_ROW_ARRAY (class 50, body 20, one link): a two-dimensional bit raster
// whose rows live in the 65,536-byte pages of a grey store (256 x 256 tiles):
// rows per page = 65536 / row bytes, page k holds rows k x rows per page on.
// Body after the header: row count, words per row, rows per page, page count
// (32-bit signed). Rows of more than 16,384 words do not fit a page and are
// refused with 165 "user error". viewRow hands out one of ten row handles in
// turn; the array keeps the last three pages it touched, so the rows y - 1, y
// and y + 1 of a border stay valid together. A failed viewRow answers null.
//
// VL_EXCEPTION is thrown only inside the bit code (a bit index outside a
// BIT_ARRAY) and caught before any routine returns: it never leaves the bit
// code; the routine reports 165 "user error" instead.
#pragma once

#include <cstdint>
#include <typeinfo>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/objects/pers_object.h"
#include "engine/foundation/core/status_stack.h"

class OP_RASTER_MGR;
class PAGE;
class PIX_STORE;

inline constexpr Status_Code BIT_USER_ERROR = 165;
inline constexpr const char* MSG_BIT_USER_ERROR = "user error";

// What the bit code throws inside itself: the status level and its code, and
// that level's message and location texts.
struct VL_EXCEPTION {
    std::int32_t level;
    Status_Code code;
    const char* message;
    const char* location;
};

class BIT_ARRAY {
public:
    // ceil(size / 8) bytes, all clear. No memory: 1.
    explicit BIT_ARRAY(std::int32_t size);
    ~BIT_ARRAY();
    BIT_ARRAY(const BIT_ARRAY&) = delete;
    BIT_ARRAY& operator=(const BIT_ARRAY&) = delete;

    // An index outside 0..size - 1 changes nothing and reports 165.
    void setBit(std::int32_t i);
    void clearBit(std::int32_t i);
    bool testBit(std::int32_t i) const noexcept;
    void setAll() noexcept;
    // The first set bit after `after`, or -1.
    std::int32_t viewNextSet(std::int32_t after) const noexcept;
    std::int32_t viewSize() const noexcept { return size_; }
    const std::uint8_t* viewBytes() const noexcept { return bits_; }

private:
    void checkIndex(std::int32_t i) const;  // throws VL_EXCEPTION

    std::uint8_t* bits_ = nullptr;
    std::int32_t size_ = 0;
};

class PERS_BIT_ARRAY : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 52;
    static constexpr std::uint32_t BODY_SIZE = 8;
    static constexpr std::uint32_t LINK_SIZE = 4;

    // Single-bit masks (0x80000000 >> k) and tail masks (0xFFFFFFFF >> k, k to 32).
    static const std::uint32_t BIT_MASK[32];
    static const std::uint32_t TAIL_MASK[33];

    // An array of word_count words of its own, all clear.
    PERS_BIT_ARRAY(std::int32_t word_count, const ImplConstr& ic);
    // A row handle: no words until assigned.
    explicit PERS_BIT_ARRAY(const ImplConstr& ic);

    std::uint32_t* viewWords() const noexcept { return words_; }
    std::int32_t viewWordCount() const noexcept { return word_count_; }
    // A handle's row (words of a page).
    void assignWords(std::uint32_t* words, std::int32_t word_count) noexcept {
        words_ = words;
        word_count_ = word_count;
    }

    void setBit(std::int32_t i) noexcept { words_[i >> 5] |= BIT_MASK[i & 31]; }
    void clearBit(std::int32_t i) noexcept { words_[i >> 5] &= ~BIT_MASK[i & 31]; }
    std::uint32_t testBit(std::int32_t i) const noexcept { return words_[i >> 5] & BIT_MASK[i & 31]; }
    void setRun(std::int32_t start, std::int32_t count) noexcept;
    void clearRun(std::int32_t start, std::int32_t count) noexcept;
    Boolean isAnySet(std::int32_t start, std::int32_t count) const noexcept;
    void viewNextRun(std::int32_t from, std::int32_t to, std::int32_t* run_start,
                     std::int32_t* run_length) const noexcept;
    void viewFirstLast(std::int32_t word_count, std::int32_t* first, std::int32_t* last) const noexcept;
    Boolean areWordsClear(std::int32_t first_word, std::int32_t word_count) const noexcept;
    void andWord(std::int32_t word, std::uint32_t mask) noexcept { words_[word] &= mask; }
    void clearWords(std::int32_t first_word, std::int32_t word_count) noexcept;
    void copyWordsFrom(const PERS_BIT_ARRAY* src, std::int32_t src_word, std::int32_t dst_word,
                       std::int32_t word_count) noexcept;
    void orWordsFrom(const PERS_BIT_ARRAY* src, std::int32_t src_word, std::int32_t dst_word,
                     std::int32_t word_count) noexcept;
    void andNotWordsFrom(const PERS_BIT_ARRAY* src, std::int32_t src_word, std::int32_t dst_word,
                         std::int32_t word_count) noexcept;
    void andWordsFrom(const PERS_BIT_ARRAY* src, std::int32_t src_word, std::int32_t dst_word,
                      std::int32_t word_count) noexcept;
    void orBitsFrom(const PERS_BIT_ARRAY* src, std::int32_t src_bit, std::int32_t dst_bit,
                    std::int32_t count) noexcept;
    // Border rows of the words start_word..end_word of center between row_a
    // and row_b, written from word 0 of this array (null rows are clear).
    void innerBorderFrom(const PERS_BIT_ARRAY* center, const PERS_BIT_ARRAY* row_a, const PERS_BIT_ARRAY* row_b,
                         std::int32_t start_word, std::int32_t end_word) noexcept;
    void outerBorderFrom(const PERS_BIT_ARRAY* center, const PERS_BIT_ARRAY* row_a, const PERS_BIT_ARRAY* row_b,
                         std::int32_t start_word, std::int32_t end_word) noexcept;
    void outerBorder8From(const PERS_BIT_ARRAY* center, const PERS_BIT_ARRAY* row_a, const PERS_BIT_ARRAY* row_b,
                          std::int32_t start_word, std::int32_t end_word) noexcept;

private:
    template <class OP>
    void combineWords(const PERS_BIT_ARRAY* src, std::int32_t src_word, std::int32_t dst_word,
                      std::int32_t word_count, OP op) noexcept;
    template <class OP>
    void border(const PERS_BIT_ARRAY* center, const PERS_BIT_ARRAY* row_a, const PERS_BIT_ARRAY* row_b,
                std::int32_t start_word, std::int32_t end_word, OP op) noexcept;

    std::uint32_t* words_ = nullptr;
    std::int32_t word_count_ = 0;
};

class BIT_ROW_ARRAY : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 50;
    static constexpr std::uint32_t BODY_SIZE = 20;
    static constexpr std::uint32_t LINK_SIZE = 8;
    static constexpr std::size_t ROW_COUNT_OFFSET = 4;
    static constexpr std::size_t WORDS_PER_ROW_OFFSET = 8;
    static constexpr std::size_t ROWS_PER_PAGE_OFFSET = 12;
    static constexpr std::size_t PAGE_COUNT_OFFSET = 16;
    static constexpr std::int32_t PAGE_BYTES = 65536;
    static constexpr int HANDLES = 10;
    static constexpr int CACHED_PAGES = 3;

    // A new array (its store in the manager's object file, or a scratch store
    // without a manager). A count that is not positive or rows of more than
    // 16,384 words: 165 "user error".
    BIT_ROW_ARRAY(std::int32_t words_per_row, std::int32_t row_count, OP_RASTER_MGR* op_raster_mgr,
                  const ImplConstr& ic);
    // The factory's form: sizes from the body, the store through the link.
    explicit BIT_ROW_ARRAY(const ImplConstr& ic);
    ~BIT_ROW_ARRAY() override;

    // The row's handle, or null on failure (reported). A row of a page in the
    // cache is served here without a call.
    PERS_BIT_ARRAY* viewRow(std::uint32_t row) {
        for (int k = 0; k < CACHED_PAGES; ++k) {
            const std::uint32_t offset = row - cached_first_row_[k];
            if (offset < cached_rows_[k]) return _handleOver(cached_data_[k] + std::int64_t{offset} * row_bytes_);
        }
        return _viewRowThroughStore(row);
    }
    void duplicate(OP_RASTER_MGR* op_raster_mgr_ptr, BIT_ROW_ARRAY** copy);
    // Every bit clear (a new blank store of the same size).
    void reset();

    std::int32_t viewRowCount() const noexcept { return viewBodyInt32(ROW_COUNT_OFFSET); }
    std::int32_t viewWordsPerRow() const noexcept { return viewBodyInt32(WORDS_PER_ROW_OFFSET); }
    std::int32_t viewRowsPerPage() const noexcept { return viewBodyInt32(ROWS_PER_PAGE_OFFSET); }
    std::int32_t viewPageCount() const noexcept { return viewBodyInt32(PAGE_COUNT_OFFSET); }
    // The store (loaded through the link when needed), or null.
    PIX_STORE* viewStore();

private:
    PERS_BIT_ARRAY* _viewRowThroughStore(std::uint32_t row);
    // The next handle of the ring, over the row's words at data.
    PERS_BIT_ARRAY* _handleOver(char* data) noexcept {
        PERS_BIT_ARRAY* handle = handles_[next_handle_];
        next_handle_ = next_handle_ + 1 == HANDLES ? 0 : static_cast<std::uint16_t>(next_handle_ + 1);
        handle->assignWords(reinterpret_cast<std::uint32_t*>(data), row_bytes_ / 4);
        return handle;
    }
    void _notePageRows(int slot) noexcept;
    void _assignRows();
    void _createStore(PIX_STORE** store, std::int32_t width, std::int32_t height);
    void _releaseStore(PIX_STORE** store);
    void emptyCache() noexcept;
    void freeCachedPages();
    void deleteHandles() noexcept;

    OP_RASTER_MGR* op_raster_mgr_ = nullptr;
    std::int32_t row_bytes_ = 0;
    PAGE* cached_page_[CACHED_PAGES] = {};
    std::int32_t cached_index_[CACHED_PAGES] = {-1, -1, -1};
    // For each cached page: its first row, how many rows of the array it
    // holds (0 for an empty slot) and its bytes.
    std::uint32_t cached_first_row_[CACHED_PAGES] = {};
    std::uint32_t cached_rows_[CACHED_PAGES] = {};
    char* cached_data_[CACHED_PAGES] = {};
    PERS_BIT_ARRAY* handles_[HANDLES] = {};
    std::uint16_t next_handle_ = 0;
    // The store link as last resolved: the slot's object, its class and the
    // store it is.
    PERS_OBJECT* resolved_link_ = nullptr;
    const std::type_info* resolved_type_ = nullptr;
    PIX_STORE* resolved_store_ = nullptr;
};

// Registers the load constructors of classes 50 and 52.
void registerBitArrayClasses();
