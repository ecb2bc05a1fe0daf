// Bit arrays: the bit order of both kinds, runs and word operations, the
// border rows, the paged two-dimensional array written into an object file
// and read back, and wrong indices reported without anything escaping.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/objects/pers_object_file.h"
#include "engine/pixels/tiles/bit_array.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/raster_file.h"
#include "support/session_test.h"
#include "support/test_host.h"

namespace {

using u32 = std::uint32_t;

// A stand-alone array holding the words given.
struct Bits {
    // The array gets one 32-bit word per element of words; the memcpy then overwrites all of them,
    // so nothing depends on what a new array holds.
    explicit Bits(std::vector<u32> words)
        : array(static_cast<std::int32_t>(words.size()),
                ImplConstr::detached(PERS_BIT_ARRAY::CLASS_ID, PERS_BIT_ARRAY::BODY_SIZE, PERS_BIT_ARRAY::LINK_SIZE)) {
        std::memcpy(array.viewWords(), words.data(), words.size() * 4);
    }
    // Copies all viewWordCount() words, so a comparison also catches a stray write to a word the
    // test did not mean to touch. The spare word at the end of the body is not part of that count.
    std::vector<u32> words() const {
        return std::vector<u32>(array.viewWords(), array.viewWords() + array.viewWordCount());
    }
    PERS_BIT_ARRAY array;
};

class BitArrayTest : public SessionScratchTest {};

// Row arrays whose store is a raster file of an object file.
class BitRowFileTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        registerRasterFileClass();
        registerBitArrayClasses();
    }
    TempFolder folder_;
};

TEST_F(BitArrayTest, PlainBitsCountFromTheLeastSignificantBit) {
    BIT_ARRAY bits(10);
    bits.setAll();
    // Ten bits fill byte 0 and the two low bits of byte 1 (0x03); setAll leaves the six unused
    // bits above them clear.
    EXPECT_EQ(bits.viewBytes()[0], 0xFF);
    EXPECT_EQ(bits.viewBytes()[1], 0x03);
    // The search starts after the index given: nothing follows bit 9, the last one, and -1 is the
    // way to include bit 0.
    EXPECT_EQ(bits.viewNextSet(9), -1);
    EXPECT_EQ(bits.viewNextSet(-1), 0);
    bits.clearBit(3);
    EXPECT_EQ(bits.viewBytes()[0], 0xF7);
    EXPECT_EQ(bits.viewNextSet(2), 4);
    ASSERT_NO_FAILURE();
    // A wrong index changes nothing, reports 165 and throws nothing out.
    for (std::int32_t i : {-1, 10, 1000}) {
        EXPECT_NO_THROW(bits.setBit(i));
        EXPECT_EQ(takeCode(), BIT_USER_ERROR) << i;
        EXPECT_NO_THROW(bits.clearBit(i));
        EXPECT_EQ(takeCode(), BIT_USER_ERROR) << i;
    }
    EXPECT_EQ(bits.viewBytes()[0], 0xF7);
    EXPECT_EQ(bits.viewBytes()[1], 0x03);
}

TEST_F(BitArrayTest, RunsAndSearchesFollowTheMostSignificantBitFirst) {
    Bits a({0, 0});
    // The arguments are first bit and count: bits 30 and 31 are the two lowest of word 0, bits 32
    // and 33 the two highest of word 1.
    a.array.setRun(30, 4);
    EXPECT_EQ(a.words(), (std::vector<u32>{0x00000003u, 0xC0000000u}));
    EXPECT_TRUE(a.array.isAnySet(31, 1));
    EXPECT_FALSE(a.array.isAnySet(0, 30));
    a.array.setRun(0, 64);
    EXPECT_EQ(a.words(), (std::vector<u32>{0xFFFFFFFFu, 0xFFFFFFFFu}));
    // Clears bits 4 to 59, which leaves the top four bits of word 0 and the bottom four of word 1.
    a.array.clearRun(4, 56);
    EXPECT_EQ(a.words(), (std::vector<u32>{0xF0000000u, 0x0000000Fu}));
    // The body holds the words little-endian after its header.
    EXPECT_EQ(a.array.viewBody()[4], 0x00);
    EXPECT_EQ(a.array.viewBody()[7], 0xF0);
    EXPECT_EQ(a.array.viewBodyLength(), 2 * 4 + 4);  // after the header: the words and the spare word

    Bits r({0x0000FFFFu, 0xF0000000u});
    std::int32_t start = -7, length = -7;
    // The set bits are 16 to 35, one run of 20 that crosses the word edge and must be reported as
    // one.
    r.array.viewNextRun(0, 40, &start, &length);
    EXPECT_EQ(start, 16);
    EXPECT_EQ(length, 20);
    // The second argument is the last bit searched, itself included, so the run is cut to bits 16
    // to 20, a length of 5.
    r.array.viewNextRun(0, 20, &start, &length);
    EXPECT_EQ(start, 16);
    EXPECT_EQ(length, 5);
    r.array.viewNextRun(36, 63, &start, &length);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(start, 16);  // not written when nothing is found

    Bits f({0, 0x00010000u, 0x80000000u});
    std::int32_t first = 0, last = 0;
    // The first argument counts words, the results are bit numbers: 0x00010000 is bit 15 of word
    // 1, so 32 + 15 = 47, and the top bit of word 2 is 64.
    f.array.viewFirstLast(3, &first, &last);
    EXPECT_EQ(first, 47);
    EXPECT_EQ(last, 64);
    Bits clear({0, 0});
    clear.array.viewFirstLast(2, &first, &last);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(last, -1);
    EXPECT_TRUE(clear.array.areWordsClear(0, 2));

    // Word combinations and bit copies.
    Bits d({0xFF00FF00u, 0x12345678u});
    Bits s({0x0F0F0F0Fu, 0xFFFF0000u});
    d.array.orWordsFrom(&s.array, 0, 0, 1);
    d.array.andNotWordsFrom(&s.array, 1, 1, 1);
    EXPECT_EQ(d.words(), (std::vector<u32>{0xFF0FFF0Fu, 0x00005678u}));
    // Source word comes before destination word: word 0 of s is combined into word 1 of d,
    // 0x00005678 & 0x0F0F0F0F = 0x00000608.
    d.array.andWordsFrom(&s.array, 0, 1, 1);
    EXPECT_EQ(d.words()[1], 0x00000608u);
    d.array.copyWordsFrom(&s.array, 1, 0, 1);
    EXPECT_EQ(d.words()[0], 0xFFFF0000u);
    Bits o({0, 0});
    // The eight bits land on 30 to 37, two in word 0 and six in word 1, so both the source and the
    // destination range cross a word edge.
    o.array.orBitsFrom(&s.array, 28, 30, 8);  // bits 28..35 of s: 1111 1111
    EXPECT_EQ(o.words(), (std::vector<u32>{0x00000003u, 0xFC000000u}));
}

// Bit copies at every alignment of source and destination, against a bit
// by bit copy typed here: the destination's other bits stay.
TEST_F(BitArrayTest, BitCopiesAtEveryAlignment) {
    struct Case {
        std::int32_t src_bit, dst_bit, count;
    };
    // Every range ends at or before bit 96, the end of the three words. The cases mix equal and
    // unequal offsets within a word, ranges inside one word and ranges over two or three.
    const Case cases[] = {{0, 0, 96},  {1, 0, 95},  {0, 1, 95},  {31, 5, 64}, {7, 39, 1},
                          {33, 2, 31}, {64, 0, 32}, {5, 90, 6},  {17, 17, 70}, {3, 60, 33}};
    const std::vector<u32> src_words = {0xDEADBEEFu, 0x0F1E2D3Cu, 0x80000001u};
    // Words 1 and 2 start with bits set, so a copy that replaced bits instead of merging them
    // would show.
    const std::vector<u32> dst_words = {0x00000000u, 0x12481248u, 0x00FF0000u};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.src_bit << " -> " << c.dst_bit << " x" << c.count);
        Bits s(src_words), d(dst_words);
        d.array.orBitsFrom(&s.array, c.src_bit, c.dst_bit, c.count);
        std::vector<u32> want = dst_words;
        for (std::int32_t k = 0; k < c.count; ++k) {
            const std::int32_t from = c.src_bit + k, to = c.dst_bit + k;
            // The word is the index divided by 32, and the mask counts from the top: bit 39 is
            // word 1, mask 0x80000000 >> 7 = 0x01000000.
            if (src_words[from >> 5] & (0x80000000u >> (from & 31))) want[to >> 5] |= 0x80000000u >> (to & 31);
        }
        EXPECT_EQ(d.words(), want);
    }
}

TEST_F(BitArrayTest, BorderRows) {
    struct CASE {
        const char* name;
        int kind;  // 0 inner, 1 outer, 2 outer 8
        std::vector<u32> center, a, b;
        bool a_null, b_null;
        std::vector<u32> expected;
    };
    // An inner border keeps the set bits that have a clear neighbour to the left, right, above or
    // below; an outer border holds the clear bits beside a set one, and the 8 form adds the
    // diagonals. Positions past either end of the row count as clear, which is why a full row
    // between full rows keeps its first and last bit.
    const std::vector<CASE> cases = {
        {"inner of a full row between full rows", 0, {~0u, ~0u}, {~0u, ~0u}, {~0u, ~0u}, false, false,
         {0x80000000u, 0x00000001u}},
        {"inner of an edge row is the row", 0, {0x0FF00000u, 1u}, {0, 0}, {~0u, ~0u}, true, false,
         {0x0FF00000u, 1u}},
        {"inner sees the gap above", 0, {~0u, ~0u}, {~0u, 0xFFFEFFFFu}, {~0u, ~0u}, false, false,
         {0x80000000u, 0x00010001u}},
        {"outer of one bit", 1, {0, 0x00100000u}, {0, 0}, {0, 0}, false, false, {0, 0x00280000u}},
        {"outer across the word edge", 1, {1u, 0}, {0, 0}, {0, 0}, false, false, {2u, 0x80000000u}},
        {"outer 8 of a bit above", 2, {0, 0}, {0x00010000u, 0}, {0, 0}, false, false, {0x00038000u, 0}},
        {"outer 8 leaves the centre out", 2, {0x00010000u, 0}, {0x00010000u, 0}, {0, 0}, false, false,
         {0x00028000u, 0}},
    };
    for (const CASE& c : cases) {
        Bits center(c.center), a(c.a), b(c.b), out({0, 0});
        // A null row stands for a missing neighbour and counts as clear, so each set bit of the
        // centre is then inner border.
        const PERS_BIT_ARRAY* ra = c.a_null ? nullptr : &a.array;
        const PERS_BIT_ARRAY* rb = c.b_null ? nullptr : &b.array;
        // The last two arguments are the first and last word, both included, so 0 and 1 cover the
        // two words.
        if (c.kind == 0) out.array.innerBorderFrom(&center.array, ra, rb, 0, 1);
        if (c.kind == 1) out.array.outerBorderFrom(&center.array, ra, rb, 0, 1);
        if (c.kind == 2) out.array.outerBorder8From(&center.array, ra, rb, 0, 1);
        EXPECT_EQ(out.words(), c.expected) << c.name;
    }
    // A range inside the row takes its neighbours from the words around it,
    // and writes from word 0; the destination may be the centre itself.
    Bits row({0x00000001u, 0x00000001u, 0x00000000u});
    Bits empty({0, 0, 0});
    Bits out({0xDEADBEEFu, 0, 0});
    // Only word 2 is computed. Its first bit borders the last bit of word 1, hence 0x80000000, and
    // the old content of word 0 of out is replaced, not merged.
    out.array.outerBorderFrom(&row.array, &empty.array, &empty.array, 2, 2);
    EXPECT_EQ(out.words()[0], 0x80000000u);
    // Word 1 needs the original last bit of word 0, which has already become 0x00000002 if words
    // are written in order; losing it would drop the top bit of 0x80000002.
    row.array.outerBorderFrom(&row.array, &empty.array, &empty.array, 0, 2);
    EXPECT_EQ(row.words(), (std::vector<u32>{0x00000002u, 0x80000002u, 0x80000000u}));
}

TEST_F(BitRowFileTest, RowArrayPagesRowsAndKeepsThemThroughAnObjectFile) {
    const std::string path = folder_ / "mask.pof";
    VL_PATH p(path.c_str());
    PERS_OBJECT_FILE file(&p);
    file.create(20);
    ASSERT_NO_FAILURE();
    OP_RASTER_MGR* manager = host_->rasterManagerFor(&file);
    auto* rows = new BIT_ROW_ARRAY(100, 1000, manager,
                                   ImplConstr::detached(BIT_ROW_ARRAY::CLASS_ID, BIT_ROW_ARRAY::BODY_SIZE,
                                                        BIT_ROW_ARRAY::LINK_SIZE));
    ASSERT_NO_FAILURE();
    // A row takes 400 bytes and a page 65536, so 163 whole rows fit (65200 bytes); 1000 rows then
    // need 7 pages, the last one partly filled.
    EXPECT_EQ(rows->viewRowsPerPage(), 163);
    EXPECT_EQ(rows->viewPageCount(), 7);
    PIX_STORE* store = rows->viewStore();
    ASSERT_NE(store, nullptr);
    std::uint32_t w = 0, h = 0;
    store->viewSize(&w, &h);
    // The pages lie side by side, 7 x 256 = 1792 wide and one page of 256 high.
    EXPECT_EQ(w, 1792u);
    EXPECT_EQ(h, 256u);
    // Every row gets a pattern of its own.
    auto pattern = [](std::uint32_t r, std::int32_t k) { return r * 2654435761u + static_cast<u32>(k) * 40503u; };
    for (std::uint32_t r = 0; r < 1000; ++r) {
        PERS_BIT_ARRAY* row = rows->viewRow(r);
        ASSERT_NE(row, nullptr) << pending();
        for (std::int32_t k = 0; k < 100; ++k) row->viewWords()[k] = pattern(r, k);
    }
    // A border over rows 162, 163 and 326 of pages 0, 1 and 2: all three stay.
    PERS_BIT_ARRAY* above = rows->viewRow(162);
    PERS_BIT_ARRAY* middle = rows->viewRow(163);
    PERS_BIT_ARRAY* below = rows->viewRow(326);
    ASSERT_NO_FAILURE();
    std::vector<u32> a(100), c(100), b(100);
    for (std::int32_t k = 0; k < 100; ++k) {
        a[k] = pattern(162, k);
        c[k] = pattern(163, k);
        b[k] = pattern(326, k);
    }
    Bits ra(a), rc(c), rb(b), want(std::vector<u32>(100, 0)), got(std::vector<u32>(100, 0));
    // The expected border comes from plain copies of the same three patterns, so a difference
    // means that one of the paged rows was not intact.
    want.array.outerBorder8From(&rc.array, &ra.array, &rb.array, 0, 99);
    got.array.outerBorder8From(middle, above, below, 0, 99);
    EXPECT_EQ(got.words(), want.words());
    // The eleventh handle is the first again.
    PERS_BIT_ARRAY* first = rows->viewRow(0);
    // Each call takes the next of ten handles, even for a row already asked for: row 0 takes one,
    // these calls nine, and row 2 reuses the first. A row pointer must not be used beyond nine
    // further calls.
    for (int i = 0; i < 9; ++i) rows->viewRow(1);
    EXPECT_EQ(rows->viewRow(2), first);
    // A row outside the array: null and 165, also while the last page
    // (rows 978 to 999 of its 163) is one of the cached pages.
    EXPECT_EQ(rows->viewRow(1000), nullptr);
    EXPECT_EQ(takeCode(), BIT_USER_ERROR);
    ASSERT_NE(rows->viewRow(999), nullptr);
    EXPECT_EQ(rows->viewRow(999)->viewWords()[0], pattern(999, 0));
    EXPECT_EQ(rows->viewRow(1000), nullptr);
    EXPECT_EQ(takeCode(), BIT_USER_ERROR);
    // Row 1140 is the last slot of page 6 (978 + 162), so page arithmetic alone would accept it;
    // the check must be against the row count.
    EXPECT_EQ(rows->viewRow(1140), nullptr);
    EXPECT_EQ(takeCode(), BIT_USER_ERROR);

    file.addObject(rows);
    file.setRoot(rows);
    file.commit();
    ASSERT_NO_FAILURE();
    file.close(FALSE);
    ASSERT_NO_FAILURE();

    PERS_OBJECT_FILE again(&p);
    again.open(TRUE);
    ASSERT_NO_FAILURE();
    PERS_OBJECT* root = nullptr;
    again.viewRoot(&root);
    // The cast gives null for a missing root as well as for an object of another class, so one
    // check covers both.
    auto* loaded = dynamic_cast<BIT_ROW_ARRAY*>(root);
    ASSERT_NE(loaded, nullptr) << pending();
    EXPECT_EQ(loaded->viewRowCount(), 1000);
    EXPECT_EQ(loaded->viewWordsPerRow(), 100);
    // Steps of 37 are shorter than a page, so each page is sampled, and 27 x 37 = 999 also reaches
    // the last row.
    for (std::uint32_t r = 0; r < 1000; r += 37) {
        PERS_BIT_ARRAY* row = loaded->viewRow(r);
        ASSERT_NE(row, nullptr) << pending();
        for (std::int32_t k = 0; k < 100; ++k) ASSERT_EQ(row->viewWords()[k], pattern(r, k)) << r << " " << k;
    }
    again.close(TRUE);
    ASSERT_NO_FAILURE();
}

TEST_F(BitArrayTest, RowArraySizesOutsideAPageAreRefused) {
    const ImplConstr ic =
        ImplConstr::detached(BIT_ROW_ARRAY::CLASS_ID, BIT_ROW_ARRAY::BODY_SIZE, BIT_ROW_ARRAY::LINK_SIZE);
    // No words, no rows, and a row of 65540 bytes, one word more than a page holds. The refused
    // object is still destroyed at the end of each pass.
    for (auto [words, count] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{16385, 2}}) {
        BIT_ROW_ARRAY rows(words, count, nullptr, ic);
        EXPECT_EQ(takeCode(), BIT_USER_ERROR) << words << " " << count;
    }
    // A scratch array of one-page rows: a border over three pages.
    BIT_ROW_ARRAY rows(16384, 3, nullptr, ic);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(rows.viewRowsPerPage(), 1);
    PERS_BIT_ARRAY* r0 = rows.viewRow(0);
    PERS_BIT_ARRAY* r1 = rows.viewRow(1);
    PERS_BIT_ARRAY* r2 = rows.viewRow(2);
    ASSERT_NO_FAILURE();
    r0->setBit(100);
    // This is bit 524287, the last of the row; with bit 100 in the row above, the two marks sit on
    // different pages around an empty centre.
    r2->setBit(16383 * 32 + 31);
    Bits out(std::vector<u32>(16384, 0));
    out.array.outerBorderFrom(r1, r0, r2, 0, 16383);
    EXPECT_TRUE(out.array.testBit(100));
    EXPECT_TRUE(out.array.testBit(16384 * 32 - 1));
    std::int32_t first = 0, last = 0;
    out.array.viewFirstLast(16384, &first, &last);
    // Bit 100 and not 99: this border takes in no diagonal neighbours.
    EXPECT_EQ(first, 100);
    EXPECT_EQ(last, 16384 * 32 - 1);
    // reset clears every bit.
    rows.reset();
    ASSERT_NO_FAILURE();
    // The row is fetched anew after the reset, and the range covers all its bits, bit 100 set
    // earlier among them.
    EXPECT_FALSE(rows.viewRow(0)->isAnySet(0, 16384 * 32));
    ASSERT_NO_FAILURE();
}

}  // namespace
