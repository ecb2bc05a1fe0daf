// Data areas of the entity store and its free space: blocks, chains of page
// blocks and runs of pages, the exact-size free lists (page 1), the split
// classes (page 0 and the summary in the store header), and the word-level
// reads and writes of an area.
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "engine/foundation/core/byte_order.h"
#include "engine/foundation/storage/sm_file.h"

namespace {

constexpr const char* LOC_ALLOC_WORDS = "SM_FILE::allocWords( )";
constexpr const char* LOC_ALLOC_CHAIN = "SM_FILE::allocChain( )";
constexpr const char* LOC_ALLOC_RUN = "SM_FILE::allocRun( )";
constexpr const char* LOC_COPY_AREA = "SM_FILE::copyArea( )";
constexpr const char* LOC_FREE_CHAIN = "SM_FILE::freeChain( )";
constexpr const char* LOC_FREE_RUN = "SM_FILE::freeRun( )";
constexpr const char* LOC_ACCESS = "SM_FILE::readData( )";

// Whole pages of a chain of t words (t above 4096): the smallest k of 1 or
// more leaving at most 4095 words for the last block.
inline std::int64_t chainPages(std::int64_t t) {
    // Each whole page carries 4095 words of the area and one link. For t = 5000 this gives 1 page
    // and leaves 905 words; t = 8190 still gives 1 and leaves 4095, while t = 8191 gives 2 and
    // leaves 1.
    return std::max<std::int64_t>(1, (t - 4095 + 4094) / 4095);
}

}  // namespace

bool SM_FILE::blockValid(std::uint32_t ref, std::int32_t words) const noexcept {
    // A block lies within one page: 96 words at word 4000 end exactly at 4096 and pass, 97 do not.
    return pageUsable(refPage(ref)) && words >= 1 && refWord(ref) + words <= SM_PAGE_WORDS;
}

// Lends a buffer of one page, made on first use and then kept. Its contents last only until the
// next copy uses it, and one page is enough because no block crosses a page.
void SM_FILE::copyBuffer(char** buffer) {
    ENGINE_ROUTINE;
    if (!copy_buffer_) {
        copy_buffer_ = new (std::nothrow) char[SM_PAGE_SIZE];
        if (!copy_buffer_) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_COPY_AREA);
            return;
        }
    }
    *buffer = copy_buffer_;
}

bool SM_FILE::knowSplitClasses() {
    ENGINE_ROUTINE;
    if (split_classes_known_) return true;
    // Cleared first, since an earlier attempt may have failed after setting some bits.
    std::memset(split_classes_, 0, sizeof split_classes_);
    unsigned char entries[1024];
    for (std::int32_t at = 0; at < SM_PAGE_SIZE; at += static_cast<std::int32_t>(sizeof entries)) {
        readBytes(SM_SPLIT_PAGE, at, static_cast<std::int32_t>(sizeof entries), entries);
        if (statusFailed()) return false;
        for (std::size_t k = 0; k < sizeof entries; k += 4) {
            if (getU32(entries + k) == 0) continue;
            // Turns the byte position into a class index: at = 1024 and k = 8 give 1032 / 4 = 258,
            // which is bit 2 of map word 4.
            const std::size_t index = (static_cast<std::size_t>(at) + k) / 4;
            split_classes_[index / 64] |= std::uint64_t{1} << (index % 64);
        }
    }
    // Set only after the whole page has been read; after a failure the next call starts over.
    split_classes_known_ = true;
    return true;
}

// Keeps the in-memory map in step with page 0. Callers write the class's head to the page first
// and call this when that has succeeded.
void SM_FILE::noteSplitClass(std::int32_t index, bool holds_blocks) noexcept {
    if (!split_classes_known_) return;  // read from page 0 when next needed
    const std::uint64_t bit = std::uint64_t{1} << (index % 64);
    if (holds_blocks) {
        split_classes_[index / 64] |= bit;
    } else {
        split_classes_[index / 64] &= ~bit;
    }
}

// The nearest non-empty split class from class index from on, upwards (step
// 1) or downwards (step -1); none is a damaged file.
void SM_FILE::nextNonEmptySplit(std::int32_t from, std::int32_t step, std::int32_t* index) {
    ENGINE_ROUTINE;
    if (!knowSplitClasses()) return;
    constexpr std::int32_t WORDS = SM_PAGE_WORDS / 64;
    // Callers pass a neighbour of a class, which can be -1 or one past the last class; that falls
    // through to the corrupt report.
    if (from >= 0 && from < SM_PAGE_WORDS) {
        std::int32_t w = from / 64;
        const std::int32_t bit = from % 64;
        if (step > 0) {
            // The mask drops the classes below from within its map word: for bit 5, bits 5 to 63
            // stay. Later words are taken whole.
            std::uint64_t bits = split_classes_[w] & (~std::uint64_t{0} << bit);
            while (bits == 0 && ++w < WORDS) bits = split_classes_[w];
            if (bits != 0) {
                *index = 64 * w + std::countr_zero(bits);
                return;
            }
        } else {
            // The mask keeps the classes up to from: for bit 5 the shift is 58 and bits 0 to 5
            // stay. The highest remaining bit is then the nearest class below; in map word 1 with
            // top bit 3 that is 64 + 63 - 60 = 67.
            std::uint64_t bits = split_classes_[w] & (~std::uint64_t{0} >> (63 - bit));
            while (bits == 0 && --w >= 0) bits = split_classes_[w];
            if (bits != 0) {
                *index = 64 * w + 63 - std::countl_zero(bits);
                return;
            }
        }
    }
    // Reached when no class is left in that direction. Callers ask only when the header's summary
    // says there is one, so the summary and page 0 disagree.
    reportCorrupt(LOC_ALLOC_WORDS);
}

// A remainder of words words at block becomes the head of its split class.
void SM_FILE::pushSplit(std::uint32_t block, std::int32_t words) {
    ENGINE_ROUTINE;
    // Class index i holds blocks of i + 1 words, so a remainder of 70 words goes to class 69,
    // whose head is at byte 276 of the page.
    const std::int32_t index = words - 1;
    const std::uint32_t old = read32(SM_SPLIT_PAGE, 4 * index);
    if (statusFailed()) return;
    // The old head goes into the block's first word before the block becomes the head. In the
    // other order, a failure between the writes would cut off the rest of the list.
    write32(refPage(block), 4 * refWord(block), old);
    if (statusFailed()) return;
    write32(SM_SPLIT_PAGE, 4 * index, block);
    if (statusFailed()) return;
    noteSplitClass(index, true);
    // The header counts non-empty classes, not blocks, so a class that already had a block changes
    // nothing there.
    if (old != 0) return;
    const std::int32_t count = hdr16(SM_HDR_SPLIT_COUNT) + 1;
    setHdr16(SM_HDR_SPLIT_COUNT, count);
    // The first non-empty class is both the lowest and the highest; the old bounds have no meaning
    // then.
    if (count == 1) {
        setHdr16(SM_HDR_SPLIT_LOW, index);
        setHdr16(SM_HDR_SPLIT_HIGH, index);
    } else {
        if (index < hdr16(SM_HDR_SPLIT_LOW)) setHdr16(SM_HDR_SPLIT_LOW, index);
        if (index > hdr16(SM_HDR_SPLIT_HIGH)) setHdr16(SM_HDR_SPLIT_HIGH, index);
    }
}

// Takes n words within one page, trying in turn a released block of exactly that size, the
// smallest split block that is large enough, and a new page. What is left over of the last two is
// kept as a split block.
void SM_FILE::allocWords(std::int32_t n, std::uint32_t* block) {
    ENGINE_ROUTINE;
    if (n < 1 || n > SM_PAGE_WORDS || !header_) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_ALLOC_WORDS);
        return;
    }
    // 1. A released block of exactly n words.
    const std::uint32_t exact = read32(SM_EXACT_PAGE, 4 * (n - 1));
    if (statusFailed()) return;
    if (exact != 0) {
        // A reference read from the file is checked before it is followed, so a damaged list is
        // reported instead of leading into an arbitrary page.
        if (!blockValid(exact, n)) {
            reportCorrupt(LOC_ALLOC_WORDS);
            return;
        }
        const std::int32_t b = refPage(exact);
        unsigned char head[6] = {};
        // The first four bytes link to the next released block. A whole page also has a 16-bit
        // count of the further pages released with it as one run, hence six bytes.
        readBytes(b, 4 * refWord(exact), n == SM_PAGE_WORDS ? 6 : 4, head);
        if (statusFailed()) return;
        std::uint32_t next = getU32(head);
        // A block that links to itself would be handed out again and again.
        if (next != 0 && (!blockValid(next, n) || next == exact)) {
            reportCorrupt(LOC_ALLOC_WORDS);
            return;
        }
        if (n == SM_PAGE_WORDS) {
            // A whole page, perhaps the head of a run: the rest of the run
            // begins at the next page. A reused page is zeroed whole, so no
            // stale bytes are ever read as links.
            const std::int32_t further = getU16(head + 4);
            if (further > 0) {
                if (!pageUsable(b + further)) {
                    reportCorrupt(LOC_ALLOC_WORDS);
                    return;
                }
                // The next page takes over the run's link, with one page fewer to follow. A run of
                // 3 pages at page 10 has count 2: page 10 is handed out, page 11 gets the old link
                // and count 1, and the list head then names page 11.
                unsigned char rest[6] = {head[0], head[1], head[2], head[3]};
                putU16(rest + 4, further - 1);
                writeBytes(b + 1, 0, 6, rest);
                if (statusFailed()) return;
                next = makeRef(b + 1, 0);
            }
            zeroBytes(b, 0, SM_PAGE_SIZE);
        } else {
            // Only the link word needs clearing, because freeChain zeroed the rest of the block
            // when it was released.
            zeroBytes(b, 4 * refWord(exact), 4);
        }
        if (statusFailed()) return;
        // The list head moves on after the block has been read and cleared, as the link inside it
        // is the new head.
        write32(SM_EXACT_PAGE, 4 * (n - 1), next);
        if (statusFailed()) return;
        // The next request for this size will read that block's link first.
        if (next != 0) prefetchBytes(refPage(next), 4 * refWord(next));
        *block = exact;
        return;
    }

    // 2. A split class.
    std::uint32_t result = 0;
    std::uint32_t remainder = 0;
    std::int32_t rest = 0;
    const std::int32_t low = hdr16(SM_HDR_SPLIT_LOW);
    const std::int32_t high = hdr16(SM_HDR_SPLIT_HIGH);
    const std::int32_t count = hdr16(SM_HDR_SPLIT_COUNT);
    // These bounds are used below to address page 0 and to search the class map, so they are
    // checked before anything relies on them.
    if (low > high || high >= SM_PAGE_WORDS || count > SM_PAGE_WORDS) {
        reportCorrupt(LOC_ALLOC_WORDS);
        return;
    }
    // The highest class decides whether any split block is large enough; if not, a new page is
    // taken.
    if (count != 0 && n - 1 <= high) {
        std::int32_t index = 0;
        // The smallest sufficient class is wanted. If the lowest one is large enough it is the
        // answer, and with at most two classes the only other candidate is the highest, so the map
        // is searched only for three or more.
        if (n - 1 <= low) {
            index = low;
        } else if (count <= 2) {
            index = high;
        } else {
            // With classes 9, 99 and 199 in use and n = 50, the search starts at 49 and finds 99,
            // a block of 100 words.
            nextNonEmptySplit(n - 1, 1, &index);
            if (statusFailed()) return;
        }
        const std::int32_t size = index + 1;
        const std::uint32_t b = read32(SM_SPLIT_PAGE, 4 * index);
        if (statusFailed()) return;
        if (b == 0 || !blockValid(b, size)) {
            reportCorrupt(LOC_ALLOC_WORDS);
            return;
        }
        const std::uint32_t next = read32(refPage(b), 4 * refWord(b));
        if (statusFailed()) return;
        if (next != 0 && (!blockValid(next, size) || next == b)) {
            reportCorrupt(LOC_ALLOC_WORDS);
            return;
        }
        write32(SM_SPLIT_PAGE, 4 * index, next);
        if (statusFailed()) return;
        // The map is brought up to date before the searches below, which must not find the class
        // just emptied.
        noteSplitClass(index, next != 0);
        if (next != 0) prefetchBytes(refPage(next), 4 * refWord(next));
        // The class has lost its last block, so the count of non-empty classes drops and the
        // bounds may have to move.
        if (next == 0) {
            const std::int32_t left = count - 1;
            setHdr16(SM_HDR_SPLIT_COUNT, left);
            if (left == 0) {
                setHdr16(SM_HDR_SPLIT_LOW, 0);
                setHdr16(SM_HDR_SPLIT_HIGH, 0);
            } else if (left == 1) {
                // Two classes were left and one is gone, so the remaining one becomes both bounds.
                if (index == low) {
                    setHdr16(SM_HDR_SPLIT_LOW, high);
                } else {
                    setHdr16(SM_HDR_SPLIT_HIGH, low);
                }
            } else {
                // At least two classes remain. Only a bound that was this class moves, inwards to
                // the nearest class still in use.
                std::int32_t found = 0;
                if (index == low) {
                    nextNonEmptySplit(index + 1, 1, &found);
                    if (statusFailed()) return;
                    setHdr16(SM_HDR_SPLIT_LOW, found);
                }
                if (index == high) {
                    nextNonEmptySplit(index - 1, -1, &found);
                    if (statusFailed()) return;
                    setHdr16(SM_HDR_SPLIT_HIGH, found);
                }
            }
        } else {
            // Clears the link word so that the caller does not receive a stale reference. When
            // next is 0 the word holds 0 already.
            write32(refPage(b), 4 * refWord(b), 0);
            if (statusFailed()) return;
        }
        result = b;
        rest = size - n;
        // The front of the block is handed out and the tail remains: n = 30 from 100 words at word
        // 1000 leaves 70 words at word 1030.
        remainder = makeRef(refPage(b), refWord(b) + n);
    } else {
        // 4. A new page.
        std::int32_t page = 0;
        takeNewPage(&page);
        if (statusFailed()) return;
        result = makeRef(page, 0);
        rest = SM_PAGE_WORDS - n;
        remainder = makeRef(page, n);
    }
    // 5. The remainder joins its split class.
    if (rest > 0) {
        pushSplit(remainder, rest);
        if (statusFailed()) return;
    }
    *block = result;
}

// Lays an area out by its total length: nothing, one block of up to a page, or whole pages
// followed by a last block. Since the layout follows from the length alone, later reads, copies
// and releases must be given the same total.
void SM_FILE::allocChain(std::int32_t body_words, std::int32_t link_count, std::uint32_t* area, Boolean* chained) {
    ENGINE_ROUTINE;
    // Added in 64 bits, because the sum of two large 32-bit counts could overflow.
    const std::int64_t total = static_cast<std::int64_t>(body_words) + link_count;
    if (body_words < 0 || link_count < 0) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_ALLOC_CHAIN);
        return;
    }
    if (total == 0) {
        *area = 0;
        *chained = FALSE;
        return;
    }
    if (total <= SM_PAGE_WORDS) {
        std::uint32_t block = 0;
        allocWords(static_cast<std::int32_t>(total), &block);
        if (statusFailed()) return;
        *area = block;
        *chained = FALSE;
        return;
    }
    const std::int64_t pages = chainPages(total);
    if (pages >= SM_MAX_PAGES) {
        reportFull(LOC_ALLOC_CHAIN);
        return;
    }
    std::uint32_t first = 0;
    std::uint32_t previous = 0;
    for (std::int64_t k = 0; k <= pages; ++k) {
        // The last block is one word longer than the data it holds: 5000 words become a whole page
        // with 4095 of them and a block of 906 for the other 905.
        const std::int32_t words =
            k < pages ? SM_PAGE_WORDS : static_cast<std::int32_t>(total - 4095 * pages + 1);
        std::uint32_t block = 0;
        allocWords(words, &block);
        if (statusFailed()) return;
        // Reference 0 means "none yet". It would name the start of page 0, which holds the split
        // heads and is not handed out.
        if (previous != 0) {
            // Word 0 of a whole page links to the next block, so it can be written only once that
            // block is known.
            write32(refPage(previous), 0, block);
            if (statusFailed()) return;
        } else {
            first = block;
        }
        previous = block;
    }
    *area = first;
    *chained = TRUE;
}

// Takes consecutive pages at the container's end of allocation, with no link words between them,
// so a run is found from its first page and its length.
void SM_FILE::allocRun(std::int32_t words, std::int32_t link_count, std::uint32_t* area, Boolean* chained) {
    ENGINE_ROUTINE;
    const std::int64_t total = static_cast<std::int64_t>(words) + link_count;
    // Rounded up to whole pages: 4096 words need one page and 4097 need two.
    const std::int64_t pages = (total + SM_PAGE_WORDS - 1) / SM_PAGE_WORDS;
    if (words < 0 || link_count < 0 || pages < 1) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_ALLOC_RUN);
        return;
    }
    if (container_->viewPageCount() + pages > SM_MAX_PAGES) {
        reportFull(LOC_ALLOC_RUN);
        return;
    }
    std::int32_t first = 0;
    levels()->allocatePages(static_cast<std::int32_t>(pages), &first);
    if (statusFailed()) return;
    // New run pages are zeroed: they may stand where an undone step once had
    // pages.
    for (std::int64_t k = 0; k < pages; ++k) {
        zeroBytes(first + static_cast<std::int32_t>(k), 0, SM_PAGE_SIZE);
        if (statusFailed()) return;
    }
    *area = makeRef(first, 0);
    *chained = FALSE;
}

void SM_FILE::copyArea(std::int32_t body_words, std::int32_t link_count, std::uint32_t* new_area,
                       std::uint32_t old_area, Boolean* chained) {
    ENGINE_ROUTINE;
    if (old_area == 0) {
        *new_area = 0;
        *chained = FALSE;
        return;
    }
    const std::int64_t total = static_cast<std::int64_t>(body_words) + link_count;
    char* buffer = nullptr;
    // The buffer comes before the new area, so that running out of memory here does not leave an
    // area allocated for nothing.
    copyBuffer(&buffer);
    if (statusFailed()) return;
    std::uint32_t made = 0;
    Boolean made_chained = FALSE;
    allocChain(body_words, link_count, &made, &made_chained);
    if (statusFailed()) return;
    if (total <= SM_PAGE_WORDS) {
        const std::int32_t words = static_cast<std::int32_t>(total);
        if (!blockValid(old_area, words)) {
            reportCorrupt(LOC_COPY_AREA);
            return;
        }
        readBytes(refPage(old_area), 4 * refWord(old_area), 4 * words, buffer);
        if (statusFailed()) return;
        writeBytes(refPage(made), 4 * refWord(made), 4 * words, buffer);
        if (statusFailed()) return;
    } else {
        const std::int64_t pages = chainPages(total);
        // Both chains have the same total and therefore the same block sizes, so they can be
        // walked in step.
        std::uint32_t from = old_area;
        std::uint32_t to = made;
        for (std::int64_t k = 0; k <= pages; ++k) {
            const std::int32_t words =
                k < pages ? SM_PAGE_WORDS : static_cast<std::int32_t>(total - 4095 * pages + 1);
            // Checked in every round, since both references come from links stored in the file.
            if (!blockValid(from, words) || !blockValid(to, words)) {
                reportCorrupt(LOC_COPY_AREA);
                return;
            }
            readBytes(refPage(from), 4 * refWord(from), 4 * words, buffer);
            if (statusFailed()) return;
            if (k < pages) {
                // Word 0 of a whole page leads to the next block of its own chain.
                const std::uint32_t next_to = read32(refPage(to), 0);
                if (statusFailed()) return;
                // Starts at byte 4 to leave the new page's own link alone. Copying word 0 as well
                // would join the new chain to the old area's blocks.
                writeBytes(refPage(to), 4, 4 * (SM_PAGE_WORDS - 1), buffer + 4);
                if (statusFailed()) return;
                // The old chain goes on through the link just read into the buffer, the new one
                // through the link read from its own page.
                from = getU32(buffer);
                to = next_to;
            } else {
                // The last block has no link, so it is copied from its first word.
                writeBytes(refPage(to), 4 * refWord(to), 4 * words, buffer);
                if (statusFailed()) return;
            }
        }
    }
    *new_area = made;
    *chained = made_chained;
}

// A run copied as a run: new consecutive pages, copied page by page.
void SM_FILE::copyRun(std::int32_t words, std::int32_t link_count, std::uint32_t* new_area, std::uint32_t old_area) {
    ENGINE_ROUTINE;
    const std::int64_t pages = (static_cast<std::int64_t>(words) + link_count + SM_PAGE_WORDS - 1) / SM_PAGE_WORDS;
    // A run starts at word 0 of a page. Its first and last pages are checked; the pages between
    // them follow from their being consecutive.
    if (refWord(old_area) != 0 || !pageUsable(refPage(old_area)) ||
        !pageUsable(refPage(old_area) + static_cast<std::int32_t>(pages) - 1)) {
        reportCorrupt(LOC_COPY_AREA);
        return;
    }
    char* buffer = nullptr;
    copyBuffer(&buffer);
    if (statusFailed()) return;
    std::uint32_t made = 0;
    Boolean chained = FALSE;
    allocRun(words, link_count, &made, &chained);
    if (statusFailed()) return;
    for (std::int64_t k = 0; k < pages; ++k) {
        // No link words have to be spared here, so pages are copied whole.
        readBytes(refPage(old_area) + static_cast<std::int32_t>(k), 0, SM_PAGE_SIZE, buffer);
        if (statusFailed()) return;
        writeBytes(refPage(made) + static_cast<std::int32_t>(k), 0, SM_PAGE_SIZE, buffer);
        if (statusFailed()) return;
    }
    *new_area = made;
}

// Gives an area's blocks back to the exact-size lists, where allocWords looks first. The lengths
// must be those the area was allocated with, as the block sizes are worked out from them again.
void SM_FILE::freeChain(std::uint32_t area, std::int32_t body_words, std::int32_t link_count) {
    ENGINE_ROUTINE;
    const std::int64_t total = static_cast<std::int64_t>(body_words) + link_count;
    if (total <= 0 || area == 0) return;
    // With 0 whole pages the loop runs once, for the single block.
    const std::int64_t pages = total <= SM_PAGE_WORDS ? 0 : chainPages(total);
    std::uint32_t block = area;
    for (std::int64_t k = 0; k <= pages; ++k) {
        std::int32_t words = static_cast<std::int32_t>(total);
        if (pages > 0) words = k < pages ? SM_PAGE_WORDS : static_cast<std::int32_t>(total - 4095 * pages + 1);
        if (!blockValid(block, words)) {
            reportCorrupt(LOC_FREE_CHAIN);
            return;
        }
        std::uint32_t next = 0;
        if (k < pages) {
            // Read before the block is zeroed, which would wipe out the way to the rest of the
            // chain.
            next = read32(refPage(block), 0);
            if (statusFailed()) return;
        }
        // allocWords relies on this when it clears only the link word of a reused block. In a
        // whole page it also sets the count of further pages to 0, so the page is not taken for
        // the head of a run.
        zeroBytes(refPage(block), 4 * refWord(block), 4 * words);
        if (statusFailed()) return;
        const std::uint32_t head = read32(SM_EXACT_PAGE, 4 * (words - 1));
        if (statusFailed()) return;
        // The block becomes the head of its size's list: first it links to the old head, then the
        // list names it. Freeing 5000 words puts a page on the list for 4096 and a block on the
        // list for 906.
        write32(refPage(block), 4 * refWord(block), head);
        if (statusFailed()) return;
        write32(SM_EXACT_PAGE, 4 * (words - 1), block);
        if (statusFailed()) return;
        block = next;
    }
}

void SM_FILE::freeRun(std::uint32_t area, std::int32_t words, std::int32_t link_count) {
    ENGINE_ROUTINE;
    const std::int64_t pages = (static_cast<std::int64_t>(words) + link_count + SM_PAGE_WORDS - 1) / SM_PAGE_WORDS;
    if (area == 0 || pages < 1) return;
    // The number of further pages is stored in 16 bits, so a run may have at most 65536 pages, its
    // first one included.
    if (refWord(area) != 0 || pages > 0xFFFF + 1 ||
        !pageUsable(refPage(area) + static_cast<std::int32_t>(pages) - 1) || !pageUsable(refPage(area))) {
        reportCorrupt(LOC_FREE_RUN);
        return;
    }
    const std::uint32_t head = read32(SM_EXACT_PAGE, 4 * (SM_PAGE_WORDS - 1));
    if (statusFailed()) return;
    const std::int32_t further = static_cast<std::int32_t>(pages - 1);
    unsigned char bytes[6];
    putU32(bytes, head);
    putU16(bytes + 4, further);
    // Only the first page is written, whatever the length of the run. The other bytes keep their
    // old contents, and allocWords zeroes each page as it hands it out.
    writeBytes(refPage(area), 0, 6, bytes);
    if (statusFailed()) return;
    write32(SM_EXACT_PAGE, 4 * (SM_PAGE_WORDS - 1), area);
}

// Moves a range of words between an area and a buffer, in either direction. The area's total
// length decides whether it is read as one block or as a chain, so a wrong total would take links
// for data or data for links.
void SM_FILE::accessWords(std::uint32_t area, std::int64_t total, std::int64_t start, std::int64_t count,
                          char* buffer, bool write) {
    ENGINE_ROUTINE;
    if (count <= 0) return;
    if (start < 0 || start + count > total) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_ACCESS);
        return;
    }
    if (total <= SM_PAGE_WORDS) {
        if (!blockValid(area, static_cast<std::int32_t>(total))) {
            reportCorrupt(LOC_ACCESS);
            return;
        }
        const std::int32_t at = 4 * (refWord(area) + static_cast<std::int32_t>(start));
        if (write) {
            writeBytes(refPage(area), at, static_cast<std::int32_t>(4 * count), buffer);
        } else {
            readBytes(refPage(area), at, static_cast<std::int32_t>(4 * count), buffer);
        }
        return;
    }
    const std::int64_t pages = chainPages(total);
    std::uint32_t block = area;
    std::int64_t position = 0;  // area word held by the block's first data word
    // Blocks before the range are visited only for their links, and the walk stops as soon as the
    // range is covered.
    for (std::int64_t k = 0; k <= pages && position < start + count; ++k) {
        const bool whole = k < pages;
        const std::int32_t words = whole ? SM_PAGE_WORDS : static_cast<std::int32_t>(total - 4095 * pages + 1);
        // A whole page holds 4095 data words behind its link. The last block holds what remains,
        // starting at its first word.
        const std::int64_t held = whole ? 4095 : total - position;
        if (!blockValid(block, words)) {
            reportCorrupt(LOC_ACCESS);
            return;
        }
        // A whole page's word 0 leads on; read before its data is written, so
        // that a page given back after the write (a new page going to the file
        // early) is not asked for again.
        std::uint32_t next = 0;
        if (whole) {
            next = read32(refPage(block), 0);
            if (statusFailed()) return;
        }
        // The part of the range within this block. With total 5000, start 4000 and count 200, the
        // first page gives words 4000 to 4094 from its word 4001 on, and the last block gives the
        // other 105 from its first word.
        const std::int64_t lo = std::max(start, position);
        const std::int64_t hi = std::min(start + count, position + held);
        if (lo < hi) {
            const std::int32_t at = 4 * (refWord(block) + (whole ? 1 : 0) + static_cast<std::int32_t>(lo - position));
            // Parts go one behind the other in the buffer; in that example the second starts at
            // byte 380.
            char* part = buffer + 4 * (lo - start);
            const std::int32_t bytes = static_cast<std::int32_t>(4 * (hi - lo));
            if (write) {
                writeBytes(refPage(block), at, bytes, part);
            } else {
                readBytes(refPage(block), at, bytes, part);
            }
            if (statusFailed()) return;
        }
        if (whole) block = next;
        position += held;
    }
}

void SM_FILE::readData(std::uint32_t area, std::int32_t count, std::int32_t skip, void* buffer) {
    ENGINE_ROUTINE;
    // The area's total is taken to be skip plus count, so for a chained area the read must reach
    // its last word. A shorter count would yield another layout.
    accessWords(area, static_cast<std::int64_t>(count) + skip, skip, count, static_cast<char*>(buffer), false);
}

void SM_FILE::writeData(std::uint32_t area, std::int32_t count, std::int32_t skip, const void* buffer) {
    ENGINE_ROUTINE;
    // accessWords has one buffer type for both directions. With write set it only passes the
    // buffer on to writeBytes, which is why the const can be cast away. The total follows the same
    // rule as in readData.
    accessWords(area, static_cast<std::int64_t>(count) + skip, skip, count,
                const_cast<char*>(static_cast<const char*>(buffer)), true);
}

void SM_FILE::readLinkWord(std::uint32_t area, std::int32_t body_words, std::int32_t link_count, std::int32_t i,
                           std::int32_t* link) {
    ENGINE_ROUTINE;
    // Links are numbered from 1, and link i is word i - 1, so the links stand in front of the
    // body.
    if (i < 1 || i > link_count) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, "SM_FILE::readLinkWord( )");
        return;
    }
    unsigned char word[4] = {};
    // The total covers body and links, although one word is read, because the chain's layout
    // depends on it.
    accessWords(area, static_cast<std::int64_t>(body_words) + link_count, i - 1, 1, reinterpret_cast<char*>(word),
                false);
    if (statusFailed()) return;
    *link = getI32(word);
}

void SM_FILE::writeLinkWord(std::uint32_t area, std::int32_t body_words, std::int32_t link_count, std::int32_t i,
                            std::int32_t link) {
    ENGINE_ROUTINE;
    if (i < 1 || i > link_count) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, "SM_FILE::writeLinkWord( )");
        return;
    }
    char word[4];
    // The link is stored as its 32 bits, so a negative one comes back unchanged through getI32 in
    // readLinkWord.
    putU32(word, link);
    accessWords(area, static_cast<std::int64_t>(body_words) + link_count, i - 1, 1, word, true);
}
