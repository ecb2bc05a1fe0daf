/*
 * Keeps bits in three forms: a plain heap array, an array of 32-bit words in a persistent object,
 * and a table of equal rows packed into the pages of a pixel store. The plain array counts bits
 * from the low end of each byte, while the word arrays count from the high end of each word, so
 * their raw memory cannot be exchanged. A row request is turned into a page index and an offset,
 * the page is taken from a small cache or from the store, and the address is handed on to one of a
 * fixed set of row handles. Failures go to the status stack, and most steps stop as soon as it
 * shows one.
 */
#include "engine/pixels/tiles/bit_array.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <typeinfo>

#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/core/engine_host.h"
#include "engine/foundation/storage/page.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/link_loading.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pixels_host.h"
#include "engine/pixels/store/raster_file.h"

namespace {

constexpr const char* LOC_BIT_ARRAY = "BIT_ARRAY::BIT_ARRAY( long size )";
constexpr const char* LOC_SET_BIT = "BIT_ARRAY::setBit( long i )";
constexpr const char* LOC_CLEAR_BIT = "BIT_ARRAY::clearBit( long i )";
constexpr const char* LOC_ROW_ARRAY = "BIT_ROW_ARRAY::BIT_ROW_ARRAY( long , long )";
constexpr const char* LOC_ROW_ARRAY_LOAD = "BIT_ROW_ARRAY::BIT_ROW_ARRAY( )";
constexpr const char* LOC_ASSIGN_ROWS = "BIT_ROW_ARRAY::_assignRows( )";
constexpr const char* LOC_VIEW_ROW = "BIT_ROW_ARRAY::viewRow( u_int )";
constexpr const char* LOC_DUPLICATE =
    "BIT_ROW_ARRAY::duplicate(  OP_RASTER_MGR *op_raster_mgr_ptr, BIT_ROW_ARRAY ** )";
constexpr const char* LOC_CREATE_STORE = "BIT_ROW_ARRAY::_createStore( PIX_STORE **, long, long )";

// A row never crosses a page, so it may hold at most one page of words; this also keeps the rows
// per page at 1 or more.
constexpr std::int32_t MAX_WORDS_PER_ROW = BIT_ROW_ARRAY::PAGE_BYTES / 4;
// Side in pixels of the square store pages. _createStore and the width computed in the row array
// constructor must use the same value.
constexpr std::int32_t PAGE_SIDE = 256;

// Describes a detached object without word elements, from which _assignRows builds the row
// handles.
constexpr ImplConstr handleConstr() {
    return ImplConstr::detached(PERS_BIT_ARRAY::CLASS_ID, PERS_BIT_ARRAY::BODY_SIZE, PERS_BIT_ARRAY::LINK_SIZE);
}

// Throws the status of the current level as a VL_EXCEPTION, after clearing
// its code and the interface text.
[[noreturn]] void throwBitException() {
    STATUS_STACK& s = statusStack;
    const std::int32_t level = s.current_level;
    // The status is copied before its code is cleared, so the exception still carries the code,
    // message and location.
    VL_EXCEPTION e{level, s.codes[level], s.messages[level], s.locations[level]};
    s.codes[level] = 0;
    std::memset(s.ui_text, 0, sizeof s.ui_text);
    throw e;
}

}  // namespace

// ---------------------------------------------------------------------------
// BIT_ARRAY

BIT_ARRAY::BIT_ARRAY(std::int32_t size) {
    ENGINE_ROUTINE;
    // The sum is widened to 64 bits so that a size near the 32-bit limit does not overflow. A size
    // of 10 gives 17 / 8 = 2 bytes; zero or a negative size gives 0.
    const std::int32_t bytes = size > 0 ? static_cast<std::int32_t>((std::int64_t{size} + 7) / 8) : 0;
    // The array starts cleared, and at least one byte is requested, so an empty array still has a
    // pointer and a null one means that allocation failed.
    bits_ = new (std::nothrow) std::uint8_t[bytes > 0 ? bytes : 1]();
    if (!bits_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_BIT_ARRAY);
        return;
    }
    size_ = size > 0 ? size : 0;
}

BIT_ARRAY::~BIT_ARRAY() { delete[] bits_; }

// Throws instead of returning a result; setBit and clearBit catch the exception and report
// BIT_USER_ERROR with their own location, so it does not leave them.
void BIT_ARRAY::checkIndex(std::int32_t i) const {
    if (!bits_ || i < 0 || i >= size_) throwBitException();
}

void BIT_ARRAY::setBit(std::int32_t i) {
    ENGINE_ROUTINE;
    try {
        checkIndex(i);
        // Bit i lies in byte i / 8, counted from the low end: i = 10 is byte 1, mask 0x04.
        bits_[i >> 3] = static_cast<std::uint8_t>(bits_[i >> 3] | (1u << (i & 7)));
    } catch (const VL_EXCEPTION&) {
        reportError(BIT_USER_ERROR, MSG_BIT_USER_ERROR, LOC_SET_BIT);
    }
}

void BIT_ARRAY::clearBit(std::int32_t i) {
    ENGINE_ROUTINE;
    try {
        checkIndex(i);
        bits_[i >> 3] = static_cast<std::uint8_t>(bits_[i >> 3] & ~(1u << (i & 7)));
    } catch (const VL_EXCEPTION&) {
        reportError(BIT_USER_ERROR, MSG_BIT_USER_ERROR, LOC_CLEAR_BIT);
    }
}

// An index outside the array reads as clear and reports nothing, unlike setBit and clearBit.
bool BIT_ARRAY::testBit(std::int32_t i) const noexcept {
    return bits_ && i >= 0 && i < size_ && (bits_[i >> 3] >> (i & 7) & 1u) != 0;
}

void BIT_ARRAY::setAll() noexcept {
    if (!bits_) return;
    const std::int32_t whole = size_ / 8;
    std::memset(bits_, 0xFF, static_cast<std::size_t>(whole));
    // Only the bits below size_ are set in a partial last byte: size 10 fills byte 0 and writes
    // 0x03 to byte 1.
    if (size_ % 8) bits_[whole] = static_cast<std::uint8_t>((1u << (size_ % 8)) - 1);
}

// Pass -1 to search from bit 0, then the last result to go on; -1 comes back when no further bit
// is set.
std::int32_t BIT_ARRAY::viewNextSet(std::int32_t after) const noexcept {
    if (!bits_ || after < -1 || after + 1 >= size_) return -1;
    for (std::int32_t i = after + 1; i < size_; ++i) {
        if ((i & 7) == 0 && bits_[i >> 3] == 0) {
            // Skips an empty byte: with the loop's own increment, i = 8 moves to 16. The test is
            // made only at a byte boundary, so no unread bit is passed over.
            i += 7;
            continue;
        }
        if (bits_[i >> 3] >> (i & 7) & 1u) return i;
    }
    return -1;
}

// ---------------------------------------------------------------------------
// PERS_BIT_ARRAY

const std::uint32_t PERS_BIT_ARRAY::BIT_MASK[32] = {
    0x80000000u, 0x40000000u, 0x20000000u, 0x10000000u, 0x08000000u, 0x04000000u, 0x02000000u, 0x01000000u,
    0x00800000u, 0x00400000u, 0x00200000u, 0x00100000u, 0x00080000u, 0x00040000u, 0x00020000u, 0x00010000u,
    0x00008000u, 0x00004000u, 0x00002000u, 0x00001000u, 0x00000800u, 0x00000400u, 0x00000200u, 0x00000100u,
    0x00000080u, 0x00000040u, 0x00000020u, 0x00000010u, 0x00000008u, 0x00000004u, 0x00000002u, 0x00000001u};

// Entry k holds bits k..31 of a word, bit 0 being the highest. The 33rd entry is empty, so that
// "last + 1" may be 32 when a run ends at the end of a word.
const std::uint32_t PERS_BIT_ARRAY::TAIL_MASK[33] = {
    0xFFFFFFFFu, 0x7FFFFFFFu, 0x3FFFFFFFu, 0x1FFFFFFFu, 0x0FFFFFFFu, 0x07FFFFFFu, 0x03FFFFFFu, 0x01FFFFFFu,
    0x00FFFFFFu, 0x007FFFFFu, 0x003FFFFFu, 0x001FFFFFu, 0x000FFFFFu, 0x0007FFFFu, 0x0003FFFFu, 0x0001FFFFu,
    0x0000FFFFu, 0x00007FFFu, 0x00003FFFu, 0x00001FFFu, 0x00000FFFu, 0x000007FFu, 0x000003FFu, 0x000001FFu,
    0x000000FFu, 0x0000007Fu, 0x0000003Fu, 0x0000001Fu, 0x0000000Fu, 0x00000007u, 0x00000003u, 0x00000001u,
    0x00000000u};

// Asks the base class for word_count elements of 4 bytes. The words start 4 bytes into the body,
// and their address is taken only once the base and the version step have succeeded.
PERS_BIT_ARRAY::PERS_BIT_ARRAY(std::int32_t word_count, const ImplConstr& ic)
    : PERS_OBJECT(ic.withElements(4, word_count)) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    words_ = reinterpret_cast<std::uint32_t*>(viewBody() + 4);
    word_count_ = word_count;
}

// Assigns neither words_ nor word_count_, since this form adds no elements to the descriptor.
PERS_BIT_ARRAY::PERS_BIT_ARRAY(const ImplConstr& ic) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

namespace {

// The masks of bits start..last within one word (both 0..31, start <= last).
inline std::uint32_t spanMask(std::int32_t start, std::int32_t last) noexcept {
    // Bits from start on, less those after last: start 4, last 7 gives 0x0FFFFFFF & ~0x00FFFFFF =
    // 0x0F000000.
    return PERS_BIT_ARRAY::TAIL_MASK[start] & ~PERS_BIT_ARRAY::TAIL_MASK[last + 1];
}

// Calls op(word index, mask) for the words of bits start..start + count - 1.
template <class OP>
void forRun(std::int32_t start, std::int32_t count, OP op) {
    // An empty run or a negative start does nothing. The upper end is not tested, so the caller
    // must keep start + count within the array's words.
    if (count <= 0 || start < 0) return;
    const std::int32_t last = start + count - 1;
    const std::int32_t w0 = start >> 5, w1 = last >> 5;
    if (w0 == w1) {
        op(w0, spanMask(start & 31, last & 31));
        return;
    }
    // A run over several words has a partial head, full middle words and a partial tail. Start 30,
    // count 40 ends at bit 69: word 0 gets 0x00000003, word 1 all bits, word 2 gets 0xFC000000.
    op(w0, PERS_BIT_ARRAY::TAIL_MASK[start & 31]);
    for (std::int32_t w = w0 + 1; w < w1; ++w) op(w, 0xFFFFFFFFu);
    op(w1, ~PERS_BIT_ARRAY::TAIL_MASK[(last & 31) + 1]);
}

}  // namespace

// Works on words_ without testing it, as clearRun and isAnySet do, so the array must have its
// words before a run is passed.
void PERS_BIT_ARRAY::setRun(std::int32_t start, std::int32_t count) noexcept {
    forRun(start, count, [this](std::int32_t w, std::uint32_t m) { words_[w] |= m; });
}

void PERS_BIT_ARRAY::clearRun(std::int32_t start, std::int32_t count) noexcept {
    forRun(start, count, [this](std::int32_t w, std::uint32_t m) { words_[w] &= ~m; });
}

Boolean PERS_BIT_ARRAY::isAnySet(std::int32_t start, std::int32_t count) const noexcept {
    bool any = false;
    // Once a set bit is found the short circuit stops reading words, though the walk itself runs
    // to its end.
    forRun(start, count, [&](std::int32_t w, std::uint32_t m) { any = any || (words_[w] & m) != 0; });
    return any ? TRUE : FALSE;
}

// Searches from..to, both included. A run_length of 0 means nothing was found, and run_start is
// then left as it was. With word 0 = 0x0F000000, from 0 and to 5, the run starts at 4, its end at
// 8 is clipped to 6, and the length is 2.
void PERS_BIT_ARRAY::viewNextRun(std::int32_t from, std::int32_t to, std::int32_t* run_start,
                                 std::int32_t* run_length) const noexcept {
    *run_length = 0;
    if (!words_ || from < 0 || to < from) return;
    // The first set bit in from..to.
    std::int32_t b = from;
    for (;;) {
        // The mask drops the bits before b in the first word; in later words b is a multiple of 32
        // and the mask is full. Testing for zero first matters because __builtin_clz is undefined
        // for 0.
        const std::uint32_t w = words_[b >> 5] & TAIL_MASK[b & 31];
        if (w) {
            b = (b & ~31) + __builtin_clz(w);
            break;
        }
        b = (b & ~31) + 32;
        // Leaving here keeps the loop from reading a word beyond the one that holds bit `to`.
        if (b > to) return;
    }
    // The bit found may share a word with `to` and still lie after it.
    if (b > to) return;
    // The first clear bit after it, clipped at to + 1.
    std::int32_t e = b;
    for (;;) {
        // Inverting the word turns the search for the first clear bit into the same search for a
        // set one.
        const std::uint32_t w = ~words_[e >> 5] & TAIL_MASK[e & 31];
        if (w) {
            e = (e & ~31) + __builtin_clz(w);
            break;
        }
        e = (e & ~31) + 32;
        if (e > to) break;
    }
    if (e > to + 1) e = to + 1;
    *run_start = b;
    *run_length = e - b;
}

// Both results stay -1 when no bit is set in the first word_count words. Leading zeros give the
// first bit and trailing zeros the last: a word 0 of 0x0F000000 alone gives 4 and 31 - 24 = 7.
void PERS_BIT_ARRAY::viewFirstLast(std::int32_t word_count, std::int32_t* first, std::int32_t* last) const noexcept {
    *first = *last = -1;
    if (!words_) return;
    for (std::int32_t w = 0; w < word_count; ++w) {
        if (words_[w]) {
            *first = w * 32 + __builtin_clz(words_[w]);
            break;
        }
    }
    // Runs only if the first loop found a bit, and so stops at that bit's word at the latest.
    for (std::int32_t w = word_count - 1; w >= 0 && *first >= 0; --w) {
        if (words_[w]) {
            *last = w * 32 + 31 - __builtin_ctz(words_[w]);
            break;
        }
    }
}

// An empty range counts as clear.
Boolean PERS_BIT_ARRAY::areWordsClear(std::int32_t first_word, std::int32_t word_count) const noexcept {
    for (std::int32_t k = 0; k < word_count; ++k) {
        if (words_[first_word + k]) return FALSE;
    }
    return TRUE;
}

void PERS_BIT_ARRAY::clearWords(std::int32_t first_word, std::int32_t word_count) noexcept {
    // A negative count would become a huge size in the memset.
    if (word_count <= 0) return;
    std::memset(words_ + first_word, 0, static_cast<std::size_t>(word_count) * 4);
}

// The operator gets the destination word first and the source word second, which andNotWordsFrom
// depends on. Positions and counts are in words, and neither array's length is tested.
template <class OP>
void PERS_BIT_ARRAY::combineWords(const PERS_BIT_ARRAY* src, std::int32_t src_word, std::int32_t dst_word,
                                  std::int32_t word_count, OP op) noexcept {
    if (!src || !src->words_ || !words_) return;
    for (std::int32_t k = 0; k < word_count; ++k) words_[dst_word + k] = op(words_[dst_word + k], src->words_[src_word + k]);
}

void PERS_BIT_ARRAY::copyWordsFrom(const PERS_BIT_ARRAY* src, std::int32_t s, std::int32_t d, std::int32_t n) noexcept {
    if (!src || !src->words_ || !words_ || n <= 0) return;
    // memmove keeps the copy right when source and destination ranges overlap within one array.
    std::memmove(words_ + d, src->words_ + s, static_cast<std::size_t>(n) * 4);
}

void PERS_BIT_ARRAY::orWordsFrom(const PERS_BIT_ARRAY* src, std::int32_t s, std::int32_t d, std::int32_t n) noexcept {
    combineWords(src, s, d, n, [](std::uint32_t a, std::uint32_t b) { return a | b; });
}

void PERS_BIT_ARRAY::andNotWordsFrom(const PERS_BIT_ARRAY* src, std::int32_t s, std::int32_t d,
                                     std::int32_t n) noexcept {
    // Clears in this array the bits that are set in the source: 0xFF with a source of 0x0F leaves
    // 0xF0.
    combineWords(src, s, d, n, [](std::uint32_t a, std::uint32_t b) { return a & ~b; });
}

void PERS_BIT_ARRAY::andWordsFrom(const PERS_BIT_ARRAY* src, std::int32_t s, std::int32_t d, std::int32_t n) noexcept {
    combineWords(src, s, d, n, [](std::uint32_t a, std::uint32_t b) { return a & b; });
}

// Source and destination may start at different places within their words. Source positions
// outside its words read as clear, but the destination range is not tested and must fit this
// array.
void PERS_BIT_ARRAY::orBitsFrom(const PERS_BIT_ARRAY* src, std::int32_t src_bit, std::int32_t dst_bit,
                                std::int32_t count) noexcept {
    if (!src || !src->words_ || !words_ || count <= 0) return;
    // A word at a time: the 32 source bits from bit p (clear past the
    // source's words), shifted onto the destination word's part.
    const std::uint32_t* s = src->words_;
    const std::int32_t s_words = src->word_count_;
    auto bitsAt = [s, s_words](std::int32_t p) -> std::uint32_t {
        const std::int32_t w = p >> 5, shift = p & 31;
        const std::uint32_t hi = w >= 0 && w < s_words ? s[w] : 0u;
        // A shift of 0 is answered from one word, because the shift by 32 that the general formula
        // would need is undefined.
        if (shift == 0) return hi;
        const std::uint32_t lo = w + 1 >= 0 && w + 1 < s_words ? s[w + 1] : 0u;
        return (hi << shift) | (lo >> (32 - shift));
    };
    for (std::int32_t k = 0; k < count;) {
        const std::int32_t d = dst_bit + k, b = d & 31;
        // Each step fills at most the rest of one destination word. Source bit 3 to destination
        // bit 30, count 4: the first step writes 2 bits to the end of word 0, the second writes 2
        // bits to the start of word 1.
        const std::int32_t n = std::min(count - k, 32 - b);
        words_[d >> 5] |= (bitsAt(src_bit + k) >> b) & TAIL_MASK[b] & ~TAIL_MASK[b + n];
        k += n;
    }
}

// Walks the words start_word..end_word, both included, of three adjacent rows and gives op each
// word with its left and right neighbours, so that shifts can carry bits over word boundaries.
template <class OP>
void PERS_BIT_ARRAY::border(const PERS_BIT_ARRAY* center, const PERS_BIT_ARRAY* row_a, const PERS_BIT_ARRAY* row_b,
                            std::int32_t start_word, std::int32_t end_word, OP op) noexcept {
    if (!words_ || end_word < start_word) return;
    // Word w of a row, clear outside the row (or for a row without words).
    auto word = [](const PERS_BIT_ARRAY* row, std::int32_t w) -> std::uint32_t {
        if (!row || !row->words_ || w < 0 || w >= row->word_count_) return 0;
        return row->words_[w];
    };
    // The sources are read before each output word is written, so this array
    // may also be one of them.
    std::uint32_t c_prev = word(center, start_word - 1);
    std::uint32_t c = word(center, start_word);
    std::uint32_t a_prev = word(row_a, start_word - 1), a = word(row_a, start_word);
    std::uint32_t b_prev = word(row_b, start_word - 1), b = word(row_b, start_word);
    for (std::int32_t k = 0; k <= end_word - start_word; ++k) {
        const std::int32_t w = start_word + k;
        const std::uint32_t c_next = word(center, w + 1);
        const std::uint32_t a_next = word(row_a, w + 1);
        const std::uint32_t b_next = word(row_b, w + 1);
        // The output is written from word 0 of this array, not from start_word: with start_word 5,
        // source word 5 yields output word 0.
        words_[k] = op(c_prev, c, c_next, a_prev, a, a_next, b_prev, b, b_next);
        // The window slides using the values already read, since the matching words in memory may
        // just have been overwritten when this array is also a source.
        c_prev = c;
        c = c_next;
        a_prev = a;
        a = a_next;
        b_prev = b;
        b = b_next;
    }
}

namespace {

// The left neighbour of every bit of word x (the bit before it) and the right one.
inline std::uint32_t leftOf(std::uint32_t prev, std::uint32_t x) noexcept { return (x >> 1) | (prev << 31); }
// Bit 0 is the highest, so the right neighbour arrives by a left shift, and the last bit of the
// word takes the top bit of the next word.
inline std::uint32_t rightOf(std::uint32_t x, std::uint32_t next) noexcept { return (x << 1) | (next >> 31); }

}  // namespace

void PERS_BIT_ARRAY::innerBorderFrom(const PERS_BIT_ARRAY* center, const PERS_BIT_ARRAY* row_a,
                                     const PERS_BIT_ARRAY* row_b, std::int32_t start_word,
                                     std::int32_t end_word) noexcept {
    // A missing row counts as clear, so every set bit of the center then lies on the border and
    // the center is copied as it is.
    const bool edge = !row_a || !row_b;
    border(center, row_a, row_b, start_word, end_word,
           [edge](std::uint32_t cp, std::uint32_t c, std::uint32_t cn, std::uint32_t, std::uint32_t a, std::uint32_t,
                  std::uint32_t, std::uint32_t b, std::uint32_t) -> std::uint32_t {
               if (edge) return c;
               // Keeps the set bits that lack at least one of their four neighbours. With both
               // rows full, c = 0x70000000 gives 0x50000000: only the middle bit has all four.
               return c & ~(leftOf(cp, c) & rightOf(c, cn) & a & b);
           });
}

void PERS_BIT_ARRAY::outerBorderFrom(const PERS_BIT_ARRAY* center, const PERS_BIT_ARRAY* row_a,
                                     const PERS_BIT_ARRAY* row_b, std::int32_t start_word,
                                     std::int32_t end_word) noexcept {
    border(center, row_a, row_b, start_word, end_word,
           [](std::uint32_t cp, std::uint32_t c, std::uint32_t cn, std::uint32_t, std::uint32_t a, std::uint32_t,
              std::uint32_t, std::uint32_t b, std::uint32_t) -> std::uint32_t {
               // Gives the clear bits with a set neighbour to the left, right, above or below: c =
               // 0x20000000 between empty rows gives 0x50000000.
               return (leftOf(cp, c) | rightOf(c, cn) | a | b) & ~c;
           });
}

void PERS_BIT_ARRAY::outerBorder8From(const PERS_BIT_ARRAY* center, const PERS_BIT_ARRAY* row_a,
                                      const PERS_BIT_ARRAY* row_b, std::int32_t start_word,
                                      std::int32_t end_word) noexcept {
    border(center, row_a, row_b, start_word, end_word,
           [](std::uint32_t cp, std::uint32_t c, std::uint32_t cn, std::uint32_t ap, std::uint32_t a, std::uint32_t an,
              std::uint32_t bp, std::uint32_t b, std::uint32_t bn) -> std::uint32_t {
               // Merging the three rows column by column lets one shift each way cover the side
               // and diagonal neighbours. The bit's own column needs only a and b, as set center
               // bits are removed anyway.
               const std::uint32_t dp = ap | cp | bp, d = a | c | b, dn = an | cn | bn;
               return (leftOf(dp, d) | rightOf(d, dn) | a | b) & ~c;
           });
}

// ---------------------------------------------------------------------------
// BIT_ROW_ARRAY

BIT_ROW_ARRAY::BIT_ROW_ARRAY(std::int32_t words_per_row, std::int32_t row_count, OP_RASTER_MGR* op_raster_mgr,
                             const ImplConstr& ic)
    : PERS_OBJECT(ic), op_raster_mgr_(op_raster_mgr) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    // The limits are tested before any division: zero words would divide by zero below, and so
    // would a row longer than a page, which gives 0 rows per page.
    if (words_per_row <= 0 || row_count <= 0 || words_per_row > MAX_WORDS_PER_ROW) {
        reportError(BIT_USER_ERROR, MSG_BIT_USER_ERROR, LOC_ROW_ARRAY);
        return;
    }
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    const std::int32_t row_bytes = words_per_row * 4;
    const std::int32_t rows_per_page = PAGE_BYTES / row_bytes;
    // Rounds up so that a partly filled last page is counted: 250 rows at 100 a page need (250 +
    // 99) / 100 = 3 pages.
    const std::int32_t page_count = (row_count + rows_per_page - 1) / rows_per_page;
    // An array that belongs to an object file gets no store here; only one without a file makes
    // its own at once.
    if (!viewFile()) {
        if (std::int64_t{page_count} * PAGE_SIDE > INT32_MAX) {
            reportError(BIT_USER_ERROR, MSG_BIT_USER_ERROR, LOC_ROW_ARRAY);
            return;
        }
        PIX_STORE* store = nullptr;
        // The store is a strip one page high and page_count pages wide, so a page index is simply
        // the place along the strip. The test above keeps its width within 32 bits.
        _createStore(&store, page_count * PAGE_SIDE, PAGE_SIDE);
        if (statusFailed()) return;
        setLinkAt(1, store);
    }
    setBodyInt32(ROW_COUNT_OFFSET, row_count);
    setBodyInt32(WORDS_PER_ROW_OFFSET, words_per_row);
    setBodyInt32(ROWS_PER_PAGE_OFFSET, rows_per_page);
    setBodyInt32(PAGE_COUNT_OFFSET, page_count);
    // The counts above go into the body; row_bytes_ is a member that the loading constructor
    // derives again from the words per row.
    row_bytes_ = row_bytes;
    emptyCache();
    _assignRows();
}

BIT_ROW_ARRAY::BIT_ROW_ARRAY(const ImplConstr& ic) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    if (PERS_OBJECT_FILE* file = viewFile()) file->viewOpRasterMgr(&op_raster_mgr_);
    const std::int32_t words = viewWordsPerRow();
    // The stored values are tested before use because they later serve as row stride and divisor.
    // The store is not fetched here; viewStore does that when a row is first needed.
    if (words <= 0 || words > MAX_WORDS_PER_ROW || viewRowsPerPage() <= 0) {
        reportError(BIT_USER_ERROR, MSG_BIT_USER_ERROR, LOC_ROW_ARRAY_LOAD);
        return;
    }
    row_bytes_ = words * 4;
    emptyCache();
    _assignRows();
}

BIT_ROW_ARRAY::~BIT_ROW_ARRAY() {
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    deleteHandles();
    if (isUnloaded()) {
        // Its object file deletes the store and its pages with every other
        // object it unloads.
        emptyCache();
    } else {
        // Looks at the link slot directly rather than through viewStore, so that a store not yet
        // loaded is not read in just to be deleted.
        PIX_STORE* store = dynamic_cast<PIX_STORE*>(viewLinkSlot(1).object);
        _releaseStore(&store);
    }
    if (statusFailed()) clearError();
}

// Clears each pointer after deleting, so the destructor can run this again after _assignRows has
// already done so on failure.
void BIT_ROW_ARRAY::deleteHandles() noexcept {
    for (PERS_BIT_ARRAY*& h : handles_) {
        delete h;
        h = nullptr;
    }
}

// Only forgets the pages; it does not give them back to the store. Use freeCachedPages while the
// store still exists. An index of -1 marks a free slot.
void BIT_ROW_ARRAY::emptyCache() noexcept {
    for (int k = 0; k < CACHED_PAGES; ++k) {
        cached_page_[k] = nullptr;
        cached_index_[k] = -1;
        _notePageRows(k);
    }
}

// Records which rows a cached page holds and where its data starts. The record is emptied first,
// so each early return leaves a slot that covers no row.
void BIT_ROW_ARRAY::_notePageRows(int slot) noexcept {
    PAGE* page = cached_page_[slot];
    const std::int32_t index = cached_index_[slot];
    cached_first_row_[slot] = 0;
    cached_rows_[slot] = 0;
    cached_data_[slot] = nullptr;
    if (!page || index < 0 || !page->viewBuffer()) return;
    const std::int32_t rows_per_page = viewRowsPerPage();
    if (rows_per_page <= 0) return;
    const std::int64_t first = std::int64_t{index} * rows_per_page;
    // The last page may be only partly used: with 250 rows at 100 a page, page 2 starts at row 200
    // and holds 50.
    const std::int64_t rows = std::min<std::int64_t>(rows_per_page, std::int64_t{viewRowCount()} - first);
    if (rows <= 0 || first > 0xFFFFFFFFll) return;
    cached_first_row_[slot] = static_cast<std::uint32_t>(first);
    cached_rows_[slot] = static_cast<std::uint32_t>(rows);
    cached_data_[slot] = page->viewBuffer();
}

void BIT_ROW_ARRAY::freeCachedPages() {
    ENGINE_ROUTINE;
    PIX_STORE* store = dynamic_cast<PIX_STORE*>(viewLinkSlot(1).object);
    for (int k = 0; k < CACHED_PAGES; ++k) {
        if (store && cached_page_[k]) store->freePage(cached_page_[k]);
        // Clearing the error after each page lets the remaining pages be given back even if one
        // fails.
        if (statusFailed()) clearError();
    }
    emptyCache();
}

// Builds the full set of handles or none: on a failure those already made are deleted and one
// out-of-memory error is reported. _viewRowThroughStore takes a null first handle as a sign of
// this.
void BIT_ROW_ARRAY::_assignRows() {
    ENGINE_ROUTINE;
    for (int k = 0; k < HANDLES; ++k) {
        handles_[k] = new (std::nothrow) PERS_BIT_ARRAY(handleConstr());
        if (!handles_[k] || statusFailed()) {
            if (statusFailed()) clearError();
            deleteHandles();
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ASSIGN_ROWS);
            return;
        }
    }
    next_handle_ = 0;
}

PIX_STORE* BIT_ROW_ARRAY::viewStore() {
    // Every row access asks for the store: the link resolved last time serves
    // while the slot holds the same object of the same class, which spares a
    // dynamic_cast a row.
    PERS_OBJECT* linked = viewLinkSlot(1).object;
    // The type is compared as well as the address, since a different object could later be placed
    // at the same address.
    if (linked && linked == resolved_link_ && typeid(*linked) == *resolved_type_) return resolved_store_;
    PIX_STORE* store =
        loadLinkOnDemand<PIX_STORE>(this, 1, LOC_VIEW_ROW, [this](std::int32_t id) { _noteLinkRead(1, id); });
    // The slot is read again because the load may have just filled it.
    linked = viewLinkSlot(1).object;
    if (store && linked) {
        resolved_link_ = linked;
        resolved_type_ = &typeid(*linked);
        resolved_store_ = store;
    }
    return store;
}

// Finds a row by way of its page: a cached page is used directly, otherwise the store supplies it
// for editing and it stays cached until it is pushed out or the cache is freed.
PERS_BIT_ARRAY* BIT_ROW_ARRAY::_viewRowThroughStore(std::uint32_t row) {
    ENGINE_ROUTINE;
    const std::int32_t rows_per_page = viewRowsPerPage();
    if (row >= static_cast<std::uint32_t>(viewRowCount()) || rows_per_page <= 0 || !handles_[0]) {
        reportError(BIT_USER_ERROR, MSG_BIT_USER_ERROR, LOC_VIEW_ROW);
        return nullptr;
    }
    PIX_STORE* store = viewStore();
    if (statusFailed()) return nullptr;
    if (!store) {
        reportError(PIX_STORE_NOT_SET, MSG_PIX_STORE_NOT_SET, LOC_VIEW_ROW);
        return nullptr;
    }
    const std::int32_t index = static_cast<std::int32_t>(row / static_cast<std::uint32_t>(rows_per_page));
    int slot = -1;
    for (int k = 0; k < CACHED_PAGES; ++k) {
        if (cached_index_[k] == index) slot = k;
    }
    if (slot < 0) {
        // A free slot is preferred; slot stays -1 when all are taken, which leads to the eviction
        // below.
        for (int k = 0; k < CACHED_PAGES && slot < 0; ++k) {
            if (cached_index_[k] < 0) slot = k;
        }
        PAGE* page = nullptr;
        store->editPage(index, &page);
        if (statusFailed()) return nullptr;
        if (!page->viewBuffer() || page->viewPageSize() < PAGE_BYTES) {
            // The page is not in the cache yet, so it must be given back here before the error is
            // reported.
            store->freePage(page);
            reportError(PIX_STORE_BAD_GEOMETRY, MSG_PIX_STORE_BAD_GEOMETRY, LOC_VIEW_ROW);
            return nullptr;
        }
        // Slots are ordered by load time and a hit does not reorder them, so the page loaded first
        // goes even if it was used last. A row should therefore not be held across requests that
        // may load other pages.
        if (slot < 0) {
            // The oldest page goes; the others move up.
            store->freePage(cached_page_[0]);
            if (statusFailed()) clearError();
            for (int k = 1; k < CACHED_PAGES; ++k) {
                cached_page_[k - 1] = cached_page_[k];
                cached_index_[k - 1] = cached_index_[k];
                // The noted row range and data address must move along with the page, or a slot
                // would describe the wrong rows.
                _notePageRows(k - 1);
            }
            slot = CACHED_PAGES - 1;
        }
        cached_page_[slot] = page;
        cached_index_[slot] = index;
        _notePageRows(slot);
    }
    // With 100 rows a page, row 205 lies in page 2 at 5 x row_bytes_ from the start of its buffer.
    return _handleOver(cached_page_[slot]->viewBuffer() +
                       std::int64_t{static_cast<std::int32_t>(row) % rows_per_page} * row_bytes_);
}

// The result stays null unless every step succeeds; a width or height of zero or less returns null
// without an error. With a raster manager the store is a RASTER_FILE, otherwise the pixels host
// supplies a scratch store.
void BIT_ROW_ARRAY::_createStore(PIX_STORE** store, std::int32_t width, std::int32_t height) {
    ENGINE_ROUTINE;
    *store = nullptr;
    if (width <= 0 || height <= 0) return;
    PIX_STORE* made = nullptr;
    if (op_raster_mgr_) {
        PERS_OBJECT_FILE* file = engineHost() ? engineHost()->viewObjectFileOf(op_raster_mgr_) : nullptr;
        made = new (std::nothrow) RASTER_FILE(
            Boolean{TRUE}, file,
            ImplConstr::detached(RASTER_FILE::CLASS_ID, RASTER_FILE::BODY_SIZE, RASTER_FILE::LINK_SIZE));
        if (!made || statusFailed()) {
            if (statusFailed()) clearError();
            delete made;
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CREATE_STORE);
            return;
        }
    } else {
        if (PIXELS_HOST* host = pixelsHost()) host->newScratchStore(&made);
        if (statusFailed()) return;
        if (!made) {
            reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_CREATE_STORE);
            return;
        }
    }
    made->createBlank(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), GRAY8, PAGE_SIDE,
                      PAGE_SIDE, 0);
    if (statusFailed()) {
        openLevel();
        if (!op_raster_mgr_) {
            // The host is told to drop a scratch store before it is deleted, so that it keeps no
            // pointer to it; _releaseStore follows the same order.
            if (PIXELS_HOST* host = pixelsHost()) host->removeScratchStore(made);
        }
        delete made;
        return;
    }
    *store = made;
}

void BIT_ROW_ARRAY::_releaseStore(PIX_STORE** store) {
    ENGINE_ROUTINE;
    if (!*store) return;
    if (*store == viewLinkSlot(1).object) {
        // The cached pages must go back first, because freeCachedPages finds the store through the
        // link that the next line clears.
        freeCachedPages();
        setLinkAt(1, nullptr);
    }
    (*store)->removeData();
    if (statusFailed()) clearError();
    if (!op_raster_mgr_) {
        if (PIXELS_HOST* host = pixelsHost()) host->removeScratchStore(*store);
    }
    delete *store;
    *store = nullptr;
}

// Swaps the store for a blank one of the same size; row geometry and handles stay. If the new
// store cannot be made, the link stays null.
void BIT_ROW_ARRAY::reset() {
    ENGINE_ROUTINE;
    PIX_STORE* store = viewStore();
    if (statusFailed() || !store) return;
    BBOX box;
    // The size must be read now, since _releaseStore deletes the store and nulls the pointer.
    store->viewBBox(&box);
    _releaseStore(&store);
    PIX_STORE* made = nullptr;
    _createStore(&made, box.viewWidth(), box.viewHeight());
    if (statusFailed()) return;
    setLinkAt(1, made);
}

// Builds an array of the same geometry with its own store, then copies the whole store at once
// instead of row by row. The result stays null on failure; if this array has no store and no error
// stands, the copy is returned blank.
void BIT_ROW_ARRAY::duplicate(OP_RASTER_MGR* op_raster_mgr_ptr, BIT_ROW_ARRAY** copy) {
    ENGINE_ROUTINE;
    *copy = nullptr;
    PIX_STORE* store = viewStore();
    if (statusFailed()) return;
    auto* made = new (std::nothrow) BIT_ROW_ARRAY(viewWordsPerRow(), viewRowCount(), op_raster_mgr_ptr,
                                                  ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    if (!made || statusFailed()) {
        // Whatever stopped the construction is replaced by a single out-of-memory error.
        if (statusFailed()) clearError();
        delete made;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_DUPLICATE);
        return;
    }
    PIX_STORE* target = made->viewStore();
    // The pages this array holds for its rows carry the latest bits.
    if (target && store) {
        target->copyWholeFrom(store, 0);
        if (!statusFailed()) target->open(FALSE);
    }
    if (statusFailed()) {
        openLevel();
        delete made;
        return;
    }
    *copy = made;
}

// ---------------------------------------------------------------------------
// The factory

void registerBitArrayClasses() {
    PERS_CLASS_FACTORY::registerClass(
        PERS_BIT_ARRAY::CLASS_ID, [](const ImplConstr& ic, std::int32_t count, std::int16_t) -> PERS_OBJECT* {
            // The element count becomes the word count. The descriptor is built anew from its
            // basic fields because the constructor adds the elements itself.
            return new (std::nothrow) PERS_BIT_ARRAY(count, ImplConstr{ic.file, ic.id, ic.type, ic.nPdataSize,
                                                                       ic.nPptrsSize, -1, -1});
        });
    PERS_CLASS_FACTORY::registerClass(
        BIT_ROW_ARRAY::CLASS_ID, [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
            // The element count is not used: the row array reads its geometry from its body.
            return new (std::nothrow) BIT_ROW_ARRAY(ic);
        });
}
