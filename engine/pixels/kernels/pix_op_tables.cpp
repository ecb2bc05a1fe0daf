// The two kernel tables, built at compile time: every cell is chosen by
// pixCell / blockCell from the kernel families, so the tables are constant
// data and start-up does no work.
//
// Cells the fill table marks as not implemented hold the not-implemented
// routine, so that a call prints its message instead of failing.
#include <array>
#include <cstdio>
#include <utility>

#include "engine/pixels/kernels/kernels_channel.h"
#include "engine/pixels/kernels/kernels_convert.h"
#include "engine/pixels/kernels/kernels_grey_cmyk.h"
#include "engine/pixels/kernels/kernels_mask.h"
#include "engine/pixels/kernels/kernels_same_type.h"
#include "engine/pixels/kernels/pix_ops.h"

// The cross-type loads and the grey file layout's copies.
#include "engine/pixels/store/file_layouts.h"
#include "engine/pixels/kernels/kernels_cross_load.h"

namespace pixkern {
#if PIXKERN_WIDE_VECTORS
// The processor is asked once, during dynamic initialisation, so a static initialiser in another
// source file may still read false here. The three flags must stay in this order because each one
// builds on the one before: a wider level is reported only when the narrower one is present too.
bool useWideVectors = __builtin_cpu_supports("avx2");
bool useWidestVectors = useWideVectors && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                        __builtin_cpu_supports("avx512vl");
bool useBytePermutes = useWidestVectors && __builtin_cpu_supports("avx512vbmi");
#else
bool useWideVectors = false;
bool useWidestVectors = false;
bool useBytePermutes = false;
#endif
}  // namespace pixkern

void printNotImplemented() {
    // Written without an added newline and flushed at once, so the message is not left in the
    // buffer if the process ends abnormally soon after.
    std::fputs(MSG_NOT_IMPLEMENTED, stdout);
    std::fflush(stdout);
}

// Takes the per-pixel kernel's arguments only to fit the table's pointer type; the destination
// stays unchanged, and the message is printed again for each pixel a caller walks.
void notImplemented(const std::uint8_t*, std::uint8_t*, std::int32_t, const std::uint8_t*) { printNotImplemented(); }

// Block counterpart of notImplemented: one call stands for a whole rectangle, so the message
// appears once per block.
void blockNotImplemented(const std::uint8_t*, std::uint8_t*, std::int32_t, const std::uint8_t*, std::int32_t,
                         std::int32_t, std::ptrdiff_t, std::ptrdiff_t, std::ptrdiff_t, std::ptrdiff_t,
                         std::ptrdiff_t) {
    printNotImplemented();
}

// A silent cell, distinct from the two other empty kinds: the not-implemented routine prints, and
// a null cell must not be called at all.
void doNothing(const std::uint8_t*, std::uint8_t*, std::int32_t, const std::uint8_t*) {}

void blockDoNothing(const std::uint8_t*, std::uint8_t*, std::int32_t, const std::uint8_t*, std::int32_t,
                    std::int32_t, std::ptrdiff_t, std::ptrdiff_t, std::ptrdiff_t, std::ptrdiff_t, std::ptrdiff_t) {}

namespace {

using namespace pixkern;

constexpr PixKernel NI = &notImplemented;
constexpr BlockKernel BNI = &blockNotImplemented;

// Both ends are inclusive.
constexpr bool in(int op, int first, int last) { return op >= first && op <= last; }
// Relies on the single-channel types being consecutive in Otype, from RED to VALUE; a type
// inserted between them would be taken for a channel in both tables.
constexpr bool singleChannel(Otype t) { return t >= RED && t <= VALUE; }

// GRAY8 mask onto RGBA8, per pixel and block.
constexpr bool maskPixOp(int op) {
    // Operations outside this set, such as 0, 9 or 33, become the not-implemented routine in
    // pixCell. Apart from 32 it equals maskInkOp, so a change to the shared ranges belongs in
    // both.
    return op == 1 || in(op, 5, 8) || in(op, 11, 14) || in(op, 17, 20) || in(op, 23, 25) || op == 32;
}
// GRAY8 onto CMYKA8 and GRAYA8 (per pixel), and the GRAY8 block kernels onto CMYKA8.
constexpr bool maskInkOp(int op) { return op == 1 || in(op, 5, 8) || in(op, 11, 14) || in(op, 17, 20) || in(op, 23, 25); }
// Block mask kernels other than the byte copies 1 and 8.
constexpr bool maskBlockOp(int op) { return maskInkOp(op) && op != 1 && op != 8; }

// A single-channel source painted into RGBA8 or CMYKA8: the byte of the same
// channel directly, any other model through its route. Into CMYKA8, red, green
// and blue take the full route for operations 1 to 13, 32, 33 and 35 and the
// complement route for the others, except OP_OVER_OUT from green (full route)
// and OP_BLEND_OPACITY (the RGBA8 kernel on the converted pixel); hue,
// saturation and value the full route for the same operations, the complement
// route for 14 to 31.
template <Otype S, Otype D, int Op>
consteval PixKernel paintCell() {
    constexpr int K = channelIndex(S);
    // Operations 0, 34, 36 and 37 never get here, because pixCell answers them before calling
    // paintCell; the open lower bound therefore starts in effect at 1.
    constexpr bool FULL = Op <= OP_FILL_OPACITY_OUT || Op == OP_MASK || Op == OP_MASK_OUT || Op == OP_XOR;
    if constexpr (D == RGBA8) {
        if constexpr (isRgbChannel(S)) return &channelPaint<ByteRoute<4, K>, AlphaRule::BYTE, Op>;
        else if constexpr (isInkChannel(S)) return &channelPaint<InkRgbRoute<K>, AlphaRule::COMMON, Op>;
        else if constexpr (S == HUE) return &channelPaint<HsvRgbRoute<K>, AlphaRule::HSV_HUE, Op>;
        else return &channelPaint<HsvRgbRoute<K>, AlphaRule::HSV, Op>;
    } else if constexpr (isInkChannel(S)) {
        return &channelPaint<ByteRoute<5, K>, AlphaRule::BYTE, Op>;
    } else if constexpr (isRgbChannel(S)) {
        // Has to be tested first: OP_BLEND_OPACITY is not in FULL, so it would otherwise fall
        // through to the complement route.
        if constexpr (Op == OP_BLEND_OPACITY) return &rgbIntoCmykBlendOpacity<K>;
        else if constexpr (FULL || (Op == OP_OVER_OUT && S == GREEN))
            return &channelPaint<CmykFullRoute<K>, AlphaRule::COMMON, Op>;
        else return &channelPaint<CmykComplementRoute<K>, AlphaRule::COMMON, Op>;
    } else {
        // No exception for OP_OVER_OUT or OP_BLEND_OPACITY here, unlike the red, green and blue
        // sources above.
        if constexpr (FULL) return &channelPaint<HsvCmykFullRoute<K>, AlphaRule::COMMON, Op>;
        else return &channelPaint<HsvCmykComplementRoute<K>, AlphaRule::COMMON, Op>;
    }
}

// A single-channel source composited into GRAYA8 (operations 14 to 25): the
// grey through the source's model, no alpha result.
template <Otype S, int Op>
consteval PixKernel greyPaintCell() {
    // The channel types split into three groups, so the final else receives hue, saturation and
    // value.
    constexpr int K = channelIndex(S);
    if constexpr (isRgbChannel(S)) return &channelPaint<LumGrayRoute<K>, AlphaRule::NONE, Op>;
    else if constexpr (isInkChannel(S)) return &channelPaint<InkGrayRoute<K>, AlphaRule::NONE, Op>;
    else return &channelPaint<HsvGrayRoute<K>, AlphaRule::NONE, Op>;
}

// Chooses one per-pixel kernel by the first branch that matches, so special pairs stand before
// general ones. A cell ends as a kernel, as a routine that prints or does nothing, or as null.
// Null does not mean the operation is unsupported: RGBA8 to CMYKA8 with OP_COPY is null here but
// has a block kernel in blockCell, so callers have to consult both tables.
template <Otype S, Otype D, int Op>
consteval PixKernel pixCell() {
    if constexpr (S == UNKNOWN || D == UNKNOWN) {
        return nullptr;
    } else if constexpr (Op == OP_COPY && S == GRAY8 && D == GRAYA8) {
        // Must precede the general GRAY8 to GRAYA8 branch, where maskInkOp accepts operation 1 and
        // would select the mask kernel instead.
        return &gray8ToGraya8Copy;  // the grey file layout's reader
    } else if constexpr (Op == OP_COPY && S == GRAYA8 && D == GRAY8) {
        // Must precede the GRAYA8 to GRAY8 branch, which would answer OP_COPY with the
        // not-implemented routine.
        return &graya8ToGray8Copy;  // and its writer
    } else if constexpr (S == RGBA8 && D == RGBA8) {
        if constexpr (Op <= OP_XOR) return &sameTypeFloat<4, Op>;
        else return NI;
    } else if constexpr (S == CMYKA8 && D == CMYKA8) {
        if constexpr (Op <= OP_XOR) return &sameTypeFloat<5, Op>;
        else return NI;
    } else if constexpr (S == GRAYA8 && D == GRAYA8) {
        if constexpr (Op <= OP_XOR) return &grayaFloat<Op>;
        else return NI;
    } else if constexpr (S == RGBA8 && D == GRAY8) {
        // Into GRAY8 the OP_XOR slot extracts the alpha instead of combining two pixels; the
        // CMYKA8 and GRAYA8 sources below use the slot the same way.
        if constexpr (Op == OP_COPY) return &rgbaLuminanceToGray8;
        else if constexpr (Op == OP_XOR) return &alphaToGray8;
        else return NI;
    } else if constexpr (S == GRAY8 && D == RGBA8) {
        if constexpr (maskPixOp(Op)) return &maskFloat<Op>;
        else return NI;
    } else if constexpr (S == GRAY8 && D == GRAY8) {
        if constexpr (Op == OP_COPY || Op == OP_MASK || Op == OP_MASK_OUT || Op == OP_LIGHTEN || Op == OP_BRIGHTEN)
            return &grayFloat<Op>;
        else return NI;
    } else if constexpr (S == GRAY8 && D == CMYKA8) {
        if constexpr (maskInkOp(Op)) return &maskInkFloat<Op>;
        else return NI;
    } else if constexpr (S == GRAY8 && D == GRAYA8) {
        if constexpr (maskInkOp(Op)) return &maskGrayaFloat<Op>;
        else return NI;
    } else if constexpr (singleChannel(S) && (D == RGBA8 || D == CMYKA8)) {
        // blockCell repeats this condition for the same pairs; keep the two in step, or an
        // operation could print in one table and be null in the other.
        if constexpr (Op == OP_COPY_COLOR || Op == OP_LUMINANCE || Op >= OP_LIGHTEN) return NI;
        else return paintCell<S, D, Op>();
    } else if constexpr (singleChannel(S) && D == S) {
        // Only a channel onto itself gets here. Two different channels, such as RED onto GREEN,
        // match no branch and end as null.
        if constexpr (in(Op, OP_LOAD_IN, OP_LOAD_COLOR_OUT_OPACITY)) return &channelLoad<S, D, Op>;
        else return nullptr;
    } else if constexpr (singleChannel(S) && D == GRAYA8) {
        // The loads 26 to 31 are accepted but leave the destination as it was, while operations
        // below 14 and above 31 are null.
        if constexpr (in(Op, OP_OVER, OP_BLEND_OPACITY_OUT)) return greyPaintCell<S, Op>();
        else if constexpr (in(Op, OP_LOAD_IN, OP_LOAD_COLOR_OUT_OPACITY)) return &doNothing;
        else return nullptr;
    } else if constexpr ((S == RGBA8 || S == CMYKA8 || S == GRAYA8) && singleChannel(D)) {
        if constexpr (in(Op, OP_LOAD_IN, OP_LOAD_COLOR_OUT_OPACITY)) return &channelLoad<S, D, Op>;
        else return nullptr;
    } else if constexpr (S == RGBA8 && D == CMYKA8) {
        if constexpr (Op == OP_COPY_COLOR || in(Op, 26, 31)) return &rgbaOnCmykFloat<Op>;
        else return nullptr;
    } else if constexpr (S == RGBA8 && D == GRAYA8) {
        if constexpr (Op <= OP_COPY) return &rgbaGrayFloat<Op>;
        else if constexpr (in(Op, 26, 31)) return &channelLoad<S, D, Op>;
        else return nullptr;
    } else if constexpr (S == CMYKA8 && D == RGBA8) {
        // The gaps are null: operation 7 or 15, for example, has no per-pixel kernel for this
        // pair.
        if constexpr (Op <= OP_COPY || Op == 8 || Op == 14 || Op == 20 || in(Op, 26, 33)) return &cmykOnRgbaFloat<Op>;
        else return nullptr;
    } else if constexpr (S == CMYKA8 && D == GRAY8) {
        if constexpr (Op == OP_XOR) return &alphaToGray8;
        else return nullptr;
    } else if constexpr (S == CMYKA8 && D == GRAYA8) {
        // Operation 1 is null for this pair and is served by the block table; the OP_BRIGHTEN slot
        // holds a copy to grey.
        if constexpr (Op == OP_COPY_COLOR || in(Op, 26, 31)) return &cmykGrayLoad<Op>;
        else if constexpr (Op == OP_BRIGHTEN) return &cmyGrayCopy;
        else return nullptr;
    } else if constexpr (S == GRAYA8 && D == RGBA8) {
        // The order of the tests carries the ranges: with the loads 26 to 31 and then 0 to 13
        // taken out, the test for at most 25 means 14 to 25. Operations 34 to 37 remain and are
        // null.
        if constexpr (in(Op, 26, 31)) return &grayLoad<RGBA8, Op>;
        else if constexpr (Op <= 13) return &grayMaskRgbaFloat<Op>;
        else if constexpr (Op <= 25) return &grayWidenRgbaFloat<Op>;
        else if constexpr (Op == OP_MASK || Op == OP_MASK_OUT) return &grayaMaskOnRgbaFloat<Op>;
        else return nullptr;
    } else if constexpr (S == GRAYA8 && D == GRAY8) {
        if constexpr (Op == OP_XOR) return &alphaToGray8;
        else return NI;
    } else if constexpr (S == GRAYA8 && D == CMYKA8) {
        // Operations 0 and 1 share the loads' family here, whereas the same source into RGBA8
        // sends them to the mask family.
        if constexpr (Op <= OP_COPY || in(Op, 26, 31)) return &grayLoad<CMYKA8, Op>;
        else if constexpr (in(Op, 14, 25)) return &grayOnCmykFloat<Op>;
        else return nullptr;
    } else {
        return nullptr;
    }
}

// Turns a block family into a plain function pointer for the table. The maskBlock cells are
// functions of that type already and skip this step.
template <class K>
constexpr BlockKernel walk() {
    return &blockKernel<K>;
}

// Chooses the block kernel, again by the first match. Where the per-pixel table has a kernel, null
// here leaves the operation to it, as with single-channel sources onto RGBA8.
template <Otype S, Otype D, int Op>
consteval BlockKernel blockCell() {
    if constexpr (S == UNKNOWN || D == UNKNOWN) {
        return nullptr;
    } else if constexpr (S == D && (S == RGBA8 || S == CMYKA8)) {
        if constexpr (Op <= OP_XOR) return walk<SameTypeBlock<pixBytesPerPixel[S], Op>>();
        else return BNI;
    } else if constexpr (S == GRAYA8 && D == GRAYA8) {
        // Operations up to OP_XOR are null because this pair has only per-pixel kernels for them;
        // the rest print, as they do in pixCell.
        return Op >= OP_LIGHTEN ? BNI : nullptr;
    } else if constexpr (S == GRAY8 && Op == OP_COPY) {
        // Comes before the GRAY8 pairs below, whose maskBlockOp leaves out 1 and 8 because they
        // are settled here and in the next branch. It covers every known destination, single
        // channels included, which pixCell leaves null.
        return walk<ByteCopyBlock<1, pixBytesPerPixel[D]>>();
    } else if constexpr (S == GRAY8 && Op == OP_COPY_OPACITY && D != GRAYA8) {
        // GRAYA8 is excluded, so operation 8 for it falls through to the GRAY8 to GRAYA8 branch
        // and becomes null there.
        return walk<ByteOpacityBlock<pixBytesPerPixel[D]>>();
    } else if constexpr (S == RGBA8 && D == GRAY8) {
        if constexpr (Op == OP_COPY) return walk<WholeBlock<RGBA8, GRAY8, OP_COPY>>();
        else if constexpr (Op == OP_XOR) return walk<ByteCopyBlock<4, 1>>();
        else return BNI;
    } else if constexpr (S == GRAY8 && D == RGBA8) {
        // OP_MASK is added by hand because maskBlockOp does not contain it; the CMYKA8 branch
        // below has no such addition and prints for it.
        if constexpr (maskBlockOp(Op) || Op == OP_MASK) return &maskBlock<4, Op>;
        else return BNI;
    } else if constexpr (S == GRAY8 && D == CMYKA8) {
        if constexpr (maskBlockOp(Op)) return &maskBlock<5, Op>;
        else return BNI;
    } else if constexpr (S == GRAY8 && D == GRAY8) {
        // OP_OVER and OP_LOAD_IN exist for this pair only as blocks; the per-pixel table holds the
        // not-implemented routine for both.
        if constexpr (Op == OP_OVER || Op == OP_LOAD_IN || Op == OP_MASK || Op == OP_MASK_OUT || Op == OP_LIGHTEN ||
                      Op == OP_BRIGHTEN)
            return walk<GrayBlock<Op>>();
        else return BNI;
    } else if constexpr (S == GRAY8 && D == GRAYA8) {
        // The opposite of pixCell's choice: null where a per-pixel kernel exists, the printing
        // routine where none does.
        return maskInkOp(Op) ? nullptr : BNI;
    } else if constexpr (singleChannel(S) && (D == RGBA8 || D == CMYKA8)) {
        return (Op == OP_COPY_COLOR || Op == OP_LUMINANCE || Op >= OP_LIGHTEN) ? BNI : nullptr;
    } else if constexpr ((S == RGBA8 || S == CMYKA8 || S == GRAYA8) && singleChannel(D)) {
        // OP_COPY into a single channel exists only in this form, while the loads 26 to 31 exist
        // only per pixel.
        if constexpr (Op == OP_COPY_COLOR || Op == OP_COPY || Op == OP_COPY_IN) return walk<ChannelBlock<S, D, Op>>();
        else return nullptr;
    } else if constexpr (S == RGBA8 && D == CMYKA8) {
        if constexpr (Op == OP_COPY_COLOR || Op == OP_COPY || Op == OP_COPY_IN) return walk<WholeBlock<S, D, Op>>();
        else if constexpr (Op == OP_OVER || in(Op, 26, 31)) return walk<CrossLoadBlock<S, D, Op>>();
        else return nullptr;
    } else if constexpr (S == RGBA8 && D == GRAYA8) {
        if constexpr (Op == OP_COPY) return walk<WholeBlock<S, D, Op>>();
        else if constexpr (in(Op, 26, 31)) return walk<CrossLoadBlock<S, D, Op>>();
        else return nullptr;
    } else if constexpr (S == CMYKA8 && D == RGBA8) {
        // The three silent operations are callable and leave the destination unchanged, so a
        // non-null cell does not prove that pixels will be written.
        if constexpr (Op == OP_COPY) return walk<WholeBlock<S, D, Op>>();
        else if constexpr (Op == OP_COPY_COLOR || Op == OP_SCALE || Op == OP_COPY_IN) return &blockDoNothing;
        else if constexpr (Op == OP_COPY_OPACITY || Op == OP_OVER || in(Op, 26, 31))
            return walk<CrossLoadBlock<S, D, Op>>();
        else return nullptr;
    } else if constexpr (S == CMYKA8 && D == GRAY8) {
        if constexpr (Op == OP_COPY) return walk<WholeBlock<S, D, Op>>();
        else if constexpr (Op == OP_XOR) return walk<ByteCopyBlock<5, 1>>();
        else return nullptr;
    } else if constexpr (S == CMYKA8 && D == GRAYA8) {
        if constexpr (Op == OP_COPY) return walk<WholeBlock<S, D, Op>>();
        else if constexpr (in(Op, 26, 31)) return walk<CrossLoadBlock<S, D, Op>>();
        else return nullptr;
    } else if constexpr (S == GRAYA8 && D == RGBA8) {
        // OP_SCALE is this pair's only block kernel; its other operations depend on the per-pixel
        // table.
        if constexpr (Op == OP_SCALE) return walk<WholeBlock<S, D, Op>>();
        else return nullptr;
    } else if constexpr (S == GRAYA8 && D == CMYKA8) {
        if constexpr (Op == OP_LOAD_IN) return walk<CrossLoadBlock<S, D, Op>>();
        else return nullptr;
    } else {
        return nullptr;
    }
}

template <std::size_t I>
consteval PixKernel pixAt() {
    // Undoes index = source x 532 + destination x 38 + operation, where 532 is 14 x 38. Index 1234
    // gives source 2, destination 4 (1234 / 38 = 32, and 32 % 14 = 4) and operation 18. A new type
    // or operation changes these numbers here and in blockAt.
    return pixCell<static_cast<Otype>(I / 532), static_cast<Otype>(I / 38 % 14), static_cast<int>(I % 38)>();
}
template <std::size_t I>
consteval BlockKernel blockAt() {
    // The same decoding as pixAt, so one index addresses the same source, destination and
    // operation in both tables.
    return blockCell<static_cast<Otype>(I / 532), static_cast<Otype>(I / 38 % 14), static_cast<int>(I % 38)>();
}

template <std::size_t... I>
consteval std::array<PixKernel, PIX_OP_CELLS> makePixTable(std::index_sequence<I...>) {
    return {{pixAt<I>()...}};
}
template <std::size_t... I>
consteval std::array<BlockKernel, PIX_OP_CELLS> makeBlockTable(std::index_sequence<I...>) {
    return {{blockAt<I>()...}};
}

}  // namespace

// constinit makes the build fail if a cell ever needs run-time initialisation, so static
// initialisers elsewhere can read either table before main starts.
constinit const std::array<PixKernel, PIX_OP_CELLS> pixOpTable = makePixTable(std::make_index_sequence<PIX_OP_CELLS>{});
constinit const std::array<BlockKernel, PIX_OP_CELLS> blockOpTable =
    makeBlockTable(std::make_index_sequence<PIX_OP_CELLS>{});
