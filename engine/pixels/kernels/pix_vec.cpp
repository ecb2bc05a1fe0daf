/*
 * Reads, writes and fills runs of typed pixels, borrowed or owned, and averages pixels through
 * lists of integer accumulators. The kind and pixel type fixed at construction decide who frees
 * the memory and which registry and kernel cells serve it. Bulk loads and fills hand a kernel pair
 * one row of pixels with byte steps; single channels go through the per-type tables. For an
 * average, accumulateInto adds each weighted vector into the groups and storeQuotientFrom divides
 * the sums back into pixels, so a reused list has to be cleared first. Failures go to the status
 * stack, and callers check it there.
 */
#include "engine/pixels/kernels/pix_vec.h"

#include <cassert>
#include <cstring>
#include <new>

#include "engine/pixels/color/color_access.h"
#include "engine/pixels/kernels/kernel_pair.h"
#include "engine/pixels/kernels/pix_ops.h"

namespace {

constexpr const char* LOC_CONSTRUCTOR =
    "PIX_VEC::PIX_VEC( Otype pix_vec_type_code, Otype pixel_type_code, long count, void *data_ptr )";
constexpr const char* LOC_SET_PIX_COUNT = "PIX_VEC::setPixCount( long new_count )";
constexpr const char* LOC_INVERT_ALPHA = "PIX_VEC::invertAlpha( )";
constexpr const char* LOC_INIT_ALPHA = "PIX_VEC::initAlpha( long alpha )";
constexpr const char* LOC_COMPIXEL_CREATE = "COMPIXEL_LIST::_create( int mem_count )";

// Keeps bit 0 of an unknown code because ownership is read from that bit: 9 becomes 1 and still
// owns its pixels, 8 becomes 0 and borrows them.
Otype kindOf(Otype code) { return code >= 0 && code <= 7 ? code : (code & 1); }
// The result indexes the registry tables unchecked, so an out-of-range code has to be replaced
// before it is stored.
Otype typeOf(Otype code) { return code >= 0 && code < PIX_KERNEL_TYPES ? code : UNKNOWN; }

}  // namespace

// ---------------------------------------------------------------------------
// PIX_VEC

PIX_VEC::PIX_VEC(Otype pix_vec_type_code, Otype pixel_type_code, std::int32_t count, void* data_ptr)
    : kind_(kindOf(pix_vec_type_code)), type_(typeOf(pixel_type_code)) {
    ENGINE_ROUTINE;
    stride_ = pixelBytes();
    channels_ = pixChannelCount[type_];
    if (ownsPixels()) {
        // On failure data_ and count_ keep their initial null and 0, so the object stays a valid
        // empty vector.
        if (!allocate(count)) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONSTRUCTOR);
    } else {
        // The count is taken as given here; the limit of one pixel for kinds 2 and 3 is checked
        // only in setPixCount.
        count_ = count;
        data_ = static_cast<std::uint8_t*>(data_ptr);
    }
}

PIX_VEC::~PIX_VEC() {
    // data_ of an owning vector must still be the block allocate made, or null, which delete[]
    // accepts.
    if (ownsPixels()) delete[] data_;
}

// Storage for count pixels of an owning vector, rounded up to 4 bytes and
// zeroed; count 0 and no storage when either the count or the pixel size is
// 0. False (nothing changed) when it cannot be had.
bool PIX_VEC::allocate(std::int32_t count) {
    // Widened before multiplying, because a large count times the pixel size can exceed 32 bits.
    const std::int64_t bytes = std::int64_t{count} * pixelBytes();
    if (count <= 0 || bytes <= 0) {
        data_ = nullptr;
        count_ = 0;
        return true;
    }
    // For example, 15 bytes become (15 + 3) / 4 * 4 = 16, while 16 stays 16. The trailing
    // parentheses on the allocation below zero the storage.
    const std::int64_t rounded = (bytes + 3) / 4 * 4;
    std::uint8_t* storage = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(rounded)]();
    if (!storage) return false;
    data_ = storage;
    count_ = count;
    return true;
}

void PIX_VEC::initAlpha(std::int32_t) {
    ENGINE_ROUTINE;
    reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_INIT_ALPHA);
}

void PIX_VEC::invertAlpha() {
    ENGINE_ROUTINE;
    reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_INVERT_ALPHA);
}

void PIX_VEC::setPixCount(std::int32_t new_count) {
    ENGINE_ROUTINE;
    // Tested before ownership, so borrowed and owning one-pixel vectors are both held to a count
    // of 1.
    if ((kind_ == PIX_VEC_PIXEL || kind_ == PIX_VEC_PIXEL_COPY) && new_count > 1) {
        reportError(PIX_VEC_COUNT_TOO_BIG, MSG_PIX_VEC_COUNT_TOO_BIG, LOC_SET_PIX_COUNT);
        return;
    }
    if (!ownsPixels()) {
        count_ = new_count;
        return;
    }
    // Storage is made once. An earlier count of 0 left data_ null, so such a vector may still be
    // given its count here.
    if (data_) {
        reportError(PIX_VEC_CANNOT_RESET_COUNT, MSG_PIX_VEC_CANNOT_RESET_COUNT, LOC_SET_PIX_COUNT);
        return;
    }
    if (!allocate(new_count)) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SET_PIX_COUNT);
}

std::int32_t PIX_VEC::setX(std::int32_t x) noexcept {
    const std::int32_t previous = x_;
    x_ = x;
    return previous;
}

std::int32_t PIX_VEC::setY(std::int32_t y) noexcept {
    const std::int32_t previous = y_;
    y_ = y;
    return previous;
}

Boolean PIX_VEC::isWithin(const void* low, const void* high) const noexcept {
    const auto d = reinterpret_cast<std::uintptr_t>(data_);
    // Compared as integers, since ordering pointers into unrelated blocks gives no reliable result
    // in C++. Both bounds are inclusive.
    return reinterpret_cast<std::uintptr_t>(low) <= d && d <= reinterpret_cast<std::uintptr_t>(high) ? TRUE : FALSE;
}

std::uint8_t* PIX_VEC::pixelAt(std::int32_t index) const noexcept {
    assert(index >= 0 && index < count_);
    return data_ + index * stride_;
}

void PIX_VEC::viewPixelPtr(void** pixel_ptr, std::int32_t index) const noexcept { *pixel_ptr = pixelAt(index); }

void PIX_VEC::viewChannel(std::int32_t index, int chan, std::int32_t* value) const {
    *value = static_cast<std::int32_t>(pixGetChanTable[type_](pixelAt(index), chan));
}

void PIX_VEC::setChannel(std::int32_t index, int chan, std::int32_t value) {
    // The registry's setter takes the value before the channel, the reverse of this method's
    // parameters.
    pixSetChanTable[type_](pixelAt(index), value, chan);
}

void PIX_VEC::viewAlpha(std::int32_t index, std::int32_t* alpha) const noexcept { *alpha = pixelAt(index)[0]; }

void PIX_VEC::setAlpha(std::int32_t index, std::int32_t alpha) noexcept {
    pixelAt(index)[0] = static_cast<std::uint8_t>(alpha);
}

void PIX_VEC::multiplyAlpha(std::int32_t index, std::int32_t factor) {
    pixMultiplyAlphaTable[type_](pixelAt(index), factor);
}

void PIX_VEC::viewPixelAs(std::int32_t index, Otype type, std::int32_t* values) const {
    pixToIntCell(type_, type)(pixelAt(index), values);
}

void PIX_VEC::viewPixelValues(std::int32_t index, Otype type, std::int32_t* values) const {
    pixToAlphaIntCell(type_, type)(pixelAt(index), values);
}

void PIX_VEC::storePixelFrom(std::int32_t index, Otype src_type, const void* src) {
    // The block slot is left null so that a single pixel goes through the per-pixel kernel.
    const KERNEL_PAIR pair{kernelPairOf(src_type, type_, OP_LOAD_IN).pixel, nullptr};
    runKernelPair(pair, static_cast<const std::uint8_t*>(src), pixelAt(index), 0, nullptr, 1, 1, 0, stride_, 0, 0);
}

void PIX_VEC::storePixelsFrom(Otype src_type, const void* src, std::ptrdiff_t src_stride, std::int32_t start_index) {
    // With count 10 and start 4, six pixels are loaded. The test has to come before pixelAt, whose
    // assertion rejects a start equal to the count.
    const std::int32_t n = count_ - start_index;
    if (n <= 0 || start_index < 0) return;
    // The run is one row of n columns, so both row steps are 0 and only the column steps, stride_
    // and src_stride, move the pointers.
    runKernelPair(kernelPairOf(src_type, type_, OP_LOAD_IN), static_cast<const std::uint8_t*>(src),
                  pixelAt(start_index), 0, nullptr, 1, n, 0, stride_, 0, src_stride);
}

void PIX_VEC::fillWithColor(Otype src_type, const void* src) {
    if (count_ <= 0) return;
    // A source column step of 0 keeps every column reading the same source pixel.
    runKernelPair(kernelPairOf(src_type, type_, OP_COPY_COLOR), static_cast<const std::uint8_t*>(src), data_, 0,
                  nullptr, 1, count_, 0, stride_, 0, 0);
}

void PIX_VEC::storeMaskBytes(std::int32_t index, std::int32_t n, const std::uint8_t* bytes) {
    if (n <= 0) return;
    assert(index >= 0 && index + n <= count_);
    std::uint8_t* first = data_ + index * stride_;
    const KERNEL_PAIR copy = kernelPairOf(GRAY8, type_, OP_COPY);
    if (copy.block) {
        // The source step is 1 because the mask holds one grey byte per pixel, while the
        // destination moves by stride_.
        runKernelPair({nullptr, copy.block}, bytes, first, 0, nullptr, 1, n, 0, stride_, 0, 1);
        return;
    }
    for (std::int32_t i = 0; i < n; ++i) first[i * stride_] = bytes[i];
}

void PIX_VEC::fillBytes(int byte) {
    const std::int32_t b = pixelBytes();
    if (count_ <= 0 || b <= 0) return;
    // Adjacent pixels can be set in one call. With any other stride, that call would overwrite the
    // bytes between the pixels, so each pixel is set separately.
    if (stride_ == b) {
        std::memset(data_, byte, static_cast<std::size_t>(count_) * static_cast<std::size_t>(b));
        return;
    }
    for (std::int32_t i = 0; i < count_; ++i) std::memset(data_ + i * stride_, byte, static_cast<std::size_t>(b));
}

// Pixel k with the k-th group of the list, for every pixel while the list
// has groups, stopping at the first failure.
template <class STEP>
void PIX_VEC::eachGroup(COMPIXEL_LIST* list, STEP step) {
    // Ends at the shorter of the two sequences: 5 pixels with 3 active groups touch pixels 0 to 2
    // only. The status is tested after every channel, so a failure leaves earlier channels and
    // pixels already changed. The walk moves the list's own cursor, so step must not walk the same
    // list.
    ENGINE_ROUTINE;
    std::int32_t* group = nullptr;
    Boolean found = FALSE;
    list->viewFirst(&group, &found);
    for (std::int32_t k = 0; found && !statusFailed() && k < count_; ++k) {
        for (int c = 0; c < channels_; ++c) {
            step(k, c, group);
            if (statusFailed()) return;
        }
        list->viewNext(&group, &found);
    }
}

// Adds to what the groups already hold. Channel values 100, 200 and 100 with weights 1, 2 and 1
// give 100 + 400 + 100 = 600, which storeQuotientFrom with divisor 4 turns into 150.
void PIX_VEC::accumulateInto(std::int32_t weight, COMPIXEL_LIST* list) {
    eachGroup(list, [&](std::int32_t k, int c, std::int32_t* group) {
        std::int32_t v = 0;
        viewChannel(k, c, &v);
        group[c] += weight * v;
    });
}

// The divisor must not be 0 and is normally the sum of the weights used. Division drops the
// remainder: 515 / 4 stores 128. The groups themselves are not changed.
void PIX_VEC::storeQuotientFrom(std::int32_t divisor, COMPIXEL_LIST* list) {
    eachGroup(list, [&](std::int32_t k, int c, std::int32_t* group) { setChannel(k, c, group[c] / divisor); });
}

// ---------------------------------------------------------------------------
// PIX_ROW, PIX_COLUMN, PIXEL, COPY_PIXEL and the scan cursors

PIX_ROW::PIX_ROW(Otype pix_vec_type_code, Otype pixel_type_code, std::int32_t count, void* data_ptr)
    : PIX_VEC(pix_vec_type_code, pixel_type_code, count, data_ptr) {}

PIX_ROW::~PIX_ROW() = default;

// Steps by the pixel size rather than the stride, relying on a row's pixels being adjacent. Only
// the low byte is kept, so 255 stays 255 but 256 becomes 0.
void PIX_ROW::initAlpha(std::int32_t alpha) {
    const std::int32_t b = pixelBytes();
    std::uint8_t* p = viewDataPtr();
    for (std::int32_t i = 0; i < viewCount(); ++i) p[i * b] = static_cast<std::uint8_t>(alpha);
}

void PIX_ROW::invertAlpha() {
    const std::int32_t b = pixelBytes();
    std::uint8_t* p = viewDataPtr();
    // The complement is computed as an int, and the cast keeps its low byte: 48 becomes 207, and a
    // second call restores 48.
    for (std::int32_t i = 0; i < viewCount(); ++i) p[i * b] = static_cast<std::uint8_t>(~p[i * b]);
}

PIX_COLUMN::PIX_COLUMN(Otype pix_vec_type_code, Otype pixel_type_code, std::int32_t count, void* data_ptr,
                       std::ptrdiff_t stride)
    : PIX_VEC(pix_vec_type_code, pixel_type_code, count, data_ptr) {
    // The base constructor has already set the stride to the pixel size, which a stride of 0
    // leaves in place.
    if (stride != 0) setStride(stride);
}

PIX_COLUMN::~PIX_COLUMN() = default;

PIXEL::PIXEL(Otype pix_vec_type_code, Otype pixel_type_code, std::int32_t count, void* data_ptr)
    : PIX_VEC(pix_vec_type_code, pixel_type_code, count, data_ptr) {}

PIXEL::~PIXEL() = default;

void PIXEL::initAlpha(std::int32_t alpha) {
    // A detached cursor has a null pointer and count 0, so both are tested before byte 0 is
    // touched.
    if (viewCount() > 0 && viewDataPtr()) viewDataPtr()[0] = static_cast<std::uint8_t>(alpha);
}

void PIXEL::invertAlpha() {
    if (viewCount() > 0 && viewDataPtr()) viewDataPtr()[0] = static_cast<std::uint8_t>(~viewDataPtr()[0]);
}

// The null pointer is ignored because kind 3 allocates its own pixel; if that fails, the count is
// 0 instead of 1.
COPY_PIXEL::COPY_PIXEL(Otype pixel_type_code) : PIXEL(PIX_VEC_PIXEL_COPY, pixel_type_code, 1, nullptr) {}

COPY_PIXEL::~COPY_PIXEL() = default;

SCAN_PIXEL::SCAN_PIXEL(Otype pixel_type_code, std::uint8_t* data)
    : PIXEL(PIX_VEC_PIXEL, pixel_type_code, data ? 1 : 0, data) {}

SCAN_PIX_ROW::SCAN_PIX_ROW(Otype pixel_type_code, std::int32_t count, std::uint8_t* data)
    : PIX_ROW(PIX_VEC_ROW, pixel_type_code, count, data) {}

SCAN_PIX_COLUMN::SCAN_PIX_COLUMN(Otype pixel_type_code, std::int32_t count, std::uint8_t* data,
                                 std::ptrdiff_t stride)
    : PIX_COLUMN(PIX_VEC_COLUMN, pixel_type_code, count, data, stride) {}

// ---------------------------------------------------------------------------
// COMPIXEL_LIST

COMPIXEL_LIST::COMPIXEL_LIST(std::int32_t mem_count, Otype pixel_type) {
    ENGINE_ROUTINE;
    // Must be set before _create, which uses it to size the buffer and space the groups.
    channels_ = pixChannelCount[typeOf(pixel_type)];
    _create(mem_count);
}

// The members are addresses inside this one array, so this frees every group at once and no member
// may be freed on its own.
COMPIXEL_LIST::~COMPIXEL_LIST() { delete[] buffer_; }

void COMPIXEL_LIST::_create(std::int32_t mem_count) {
    ENGINE_ROUTINE;
    const std::int64_t length = std::int64_t{mem_count} * channels_;
    // Leaves the list empty with active count 0 and reports no failure.
    if (mem_count <= 0 || length <= 0) return;
    std::int32_t* buffer = new (std::nothrow) std::int32_t[static_cast<std::size_t>(length)]();
    if (!buffer) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_COMPIXEL_CREATE);
        return;
    }
    for (std::int32_t g = 0; g < mem_count; ++g) {
        // With 4 channels, groups 0, 1 and 2 start at integers 0, 4 and 8.
        addAtEnd(buffer + std::int64_t{g} * channels_);
        if (statusFailed()) {
            // The list goes back to empty; the failure stays reported.
            removeAll();
            // buffer_ is not set yet, so the destructor would not free this block. The list is
            // emptied first so that no member points into freed memory.
            delete[] buffer;
            return;
        }
    }
    buffer_ = buffer;
    length_ = static_cast<std::int32_t>(length);
    groups_ = mem_count;
    active_ = mem_count;
    position_ = 0;
}

void COMPIXEL_LIST::viewFirst(std::int32_t** item, Boolean* is_found) {
    ENGINE_ROUTINE;
    *is_found = FALSE;
    if (active_ <= 0) return;
    LL_Member member = nullptr;
    LINKED_LIST::viewFirst(&member, is_found);
    if (!*is_found) return;
    *item = static_cast<std::int32_t*>(member);
    // position_ counts the groups handed out so far, so after the first it is 1.
    position_ = 1;
}

void COMPIXEL_LIST::viewNext(std::int32_t** item, Boolean* is_found) {
    ENGINE_ROUTINE;
    *is_found = FALSE;
    // Stops at the active count even when the list holds more groups: with 2 active of 5, the
    // second viewNext finds nothing. Without a current member in the base list there is nothing to
    // step from.
    if (position_ >= active_ || !hasPointOfReference()) return;
    LL_Member member = nullptr;
    LINKED_LIST::viewNext(&member, is_found);
    if (!*is_found) return;
    *item = static_cast<std::int32_t*>(member);
    ++position_;
}

void COMPIXEL_LIST::clear() noexcept {
    // Covers all groups made, including those beyond the active count, so raising the count later
    // exposes no old sums.
    if (buffer_) std::memset(buffer_, 0, static_cast<std::size_t>(length_) * sizeof(std::int32_t));
}

void COMPIXEL_LIST::setCount(std::int32_t count) noexcept {
    assert(count <= groups_);
    active_ = count;
    // The base list's cursor is not moved here, so the next walk has to begin with viewFirst.
    position_ = 0;
}
