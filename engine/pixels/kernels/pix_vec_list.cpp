/*
 * Hands out the pixels of one preallocated buffer to vectors and links them in a list. An add
 * checks hasRoom, builds a vector over bucket_next_ and passes it to append, which links it and
 * then moves bucket_next_ and bucket_free_ on together. The two members must stay in step, so
 * clear and setPixelType reset both. Running out of room is not an error: the add sets the
 * overflow flag and leaves a null pointer, while real failures go through the status that
 * statusFailed reads. Callers therefore have to look at both.
 */
#include "engine/pixels/kernels/pix_vec_list.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace {

// Location texts handed to reportError. The shared append receives the text of its caller, so a
// failure there is reported under the add that was asked for.
constexpr const char* LOC_CONSTRUCT =
    "PIX_VEC_LIST::_construct( u_int size_of_bucket, \t\t\t\t\t     Otype type_of_pixel )";
constexpr const char* LOC_SET_PIXEL_TYPE = "PIX_VEC_LIST::setPixelType( Otype type )";
constexpr const char* LOC_ADD_PIXEL =
    "PIX_VEC_LIST::addPixel( long x, long y,\t\t PIXEL **pixel_ptr_ptr, Boolean& bucket_overflowed )";
constexpr const char* LOC_ADD_PIX_ROW =
    "PIX_VEC_LIST::addPixRow( long start_x, long start_y,\t\t long row_width, PIX_ROW **pix_row_ptr_ptr, \t\t "
    "Boolean& bucket_overflowed )";
constexpr const char* LOC_COPY_FROM =
    "PIX_VEC_LIST::copyFrom( PIX_VEC_LIST *src_pvl_ptr,                                         Boolean& "
    "is_bucket_full_ptr  )";

// A range test on the enumeration, so it relies on the list types standing without gaps between
// RGBA8 and GRAYA8.
bool isListType(Otype type) { return type >= RGBA8 && type <= GRAYA8; }

}  // namespace

PIX_VEC_LIST::PIX_VEC_LIST(std::uint32_t size_of_bucket, Otype type_of_pixel) {
    ENGINE_ROUTINE;
    _construct(size_of_bucket, type_of_pixel);
}

PIX_VEC_LIST::~PIX_VEC_LIST() {
    ENGINE_ROUTINE;
    // The loop in clear stops while a failure is pending, which would leave the vectors undeleted;
    // a level is opened first so that they are released even then.
    if (statusFailed()) openLevel();
    clear();
    delete[] bucket_;
}

void PIX_VEC_LIST::_construct(std::uint32_t size_of_bucket, Otype type_of_pixel) {
    ENGINE_ROUTINE;
    // The type is checked against the table's size before it is used as an index; an out-of-range
    // type yields 0 bytes and is refused by the test below.
    const std::int32_t b = type_of_pixel >= 0 && type_of_pixel < PIX_KERNEL_TYPES ? pixBytesPerPixel[type_of_pixel] : 0;
    // The product is taken in 64 bits because a large pixel count times the pixel size can pass
    // the 32-bit range.
    const std::int64_t bytes = std::int64_t{size_of_bucket} * b;
    // The count must also fit a signed 32-bit integer, since bucket_free_ holds it as one.
    if (bytes <= 0 || size_of_bucket > static_cast<std::uint32_t>(INT32_MAX) || !isListType(type_of_pixel)) {
        reportError(PIX_VEC_LIST_INVALID_BUCKET, MSG_PIX_VEC_LIST_INVALID_BUCKET, LOC_CONSTRUCT);
        return;
    }
    std::uint8_t* bucket = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(bytes)]();
    if (!bucket) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONSTRUCT);
        return;
    }
    // The old bucket goes only after the new one has been obtained, so a failed allocation leaves
    // the members as they were.
    delete[] bucket_;
    bucket_ = bucket;
    bucket_bytes_ = bytes;
    bucket_next_ = bucket;
    pixel_type_ = type_of_pixel;
    pixel_bytes_ = b;
    bucket_free_ = static_cast<std::int32_t>(size_of_bucket);
    scale_ = 1;
}

void PIX_VEC_LIST::setPixelType(Otype type) {
    ENGINE_ROUTINE;
    if (type == pixel_type_) return;
    // Vectors already in the list were laid out with the old pixel size, so the type may not
    // change under them. Asking for the current type has returned above and succeeds even on a
    // filled list.
    if (viewCount() > 0 || !isListType(type) || !bucket_) {
        reportError(PIX_VEC_LIST_INVALID_BUCKET, MSG_PIX_VEC_LIST_INVALID_BUCKET, LOC_SET_PIXEL_TYPE);
        return;
    }
    pixel_type_ = type;
    pixel_bytes_ = pixBytesPerPixel[type];
    bucket_next_ = bucket_;
    // The same bytes are divided anew: 12000 bytes hold 3000 pixels of 4 bytes or 4000 of 3 bytes.
    // Bytes left over at the end stay unused.
    bucket_free_ = static_cast<std::int32_t>(bucket_bytes_ / pixel_bytes_);
}

void PIX_VEC_LIST::clear() {
    ENGINE_ROUTINE;
    if (viewCount() == 0) return;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    LINKED_LIST::viewFirst(&member, &found);
    while (found && !statusFailed()) {
        // The vectors are deleted during the walk while their list entries remain; removeAll then
        // drops the entries, which by that time point at deleted objects and must not be followed.
        delete static_cast<PIX_VEC*>(member);
        LINKED_LIST::viewNext(&member, &found);
    }
    removeAll();
    // The bucket's bytes are not zeroed, so vectors added later start with whatever the previous
    // pass left there.
    bucket_next_ = bucket_;
    bucket_free_ = pixel_bytes_ > 0 ? static_cast<std::int32_t>(bucket_bytes_ / pixel_bytes_) : 0;
    bbox_ = BBOX();
}

// Places a vector made over the next free pixels, appends it and takes its
// width pixels from the bucket. The vector is deleted when it cannot be
// appended.
void PIX_VEC_LIST::append(PIX_VEC* vector, std::int32_t x, std::int32_t y, std::int32_t width,
                          const char* location) {
    ENGINE_ROUTINE;
    if (!vector) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    vector->setX(x);
    vector->setY(y);
    vector->setEditable(TRUE);
    vector->clearIndirect();
    addAtEnd(vector);
    // The bucket has not been advanced yet, so after deleting the vector its pixels are still free
    // for the next add.
    if (statusFailed()) {
        delete vector;
        return;
    }
    bucket_next_ += std::int64_t{width} * pixel_bytes_;
    bucket_free_ -= width;
    last_x_ = x;
    last_y_ = y;
    // Takes in the start position alone; addPixRow extends the right edge for the rest of a row.
    grow(x, y);
}

void PIX_VEC_LIST::grow(std::int32_t x, std::int32_t y) noexcept {
    // An empty box must be replaced, not widened: taking the minimum with its 0 edges would
    // stretch a first pixel at (10, 20) back to the origin.
    if (bbox_.isEmpty()) {
        bbox_ = BBOX(y, x, x, y);
        return;
    }
    bbox_.top = std::min(bbox_.top, y);
    bbox_.left = std::min(bbox_.left, x);
    bbox_.right = std::max(bbox_.right, x);
    bbox_.bottom = std::max(bbox_.bottom, y);
}

void PIX_VEC_LIST::addPixel(std::int32_t x, std::int32_t y, PIXEL** pixel_ptr_ptr, Boolean& bucket_overflowed) {
    ENGINE_ROUTINE;
    *pixel_ptr_ptr = nullptr;
    if (!hasRoom()) {
        bucket_overflowed = TRUE;
        return;
    }
    SCAN_PIXEL* pixel = new (std::nothrow) SCAN_PIXEL(pixel_type_, bucket_next_);
    append(pixel, x, y, 1, LOC_ADD_PIXEL);
    if (statusFailed()) return;
    *pixel_ptr_ptr = pixel;
    // TRUE here means that this pixel took the last place, and it is stored all the same. Only a
    // null pixel pointer tells that an add was refused.
    bucket_overflowed = bucket_free_ <= 0 ? TRUE : FALSE;
}

void PIX_VEC_LIST::addPixRow(std::int32_t start_x, std::int32_t start_y, std::int32_t row_width,
                             PIX_ROW** pix_row_ptr_ptr, Boolean& bucket_overflowed) {
    ENGINE_ROUTINE;
    *pix_row_ptr_ptr = nullptr;
    if (!hasRoom()) {
        bucket_overflowed = TRUE;
        return;
    }
    // With 30 pixels free, a row of 100 becomes one of 30, and the caller has to read the row's
    // count to learn this. A negative width becomes 0.
    const std::int32_t width = std::max(0, std::min(row_width, bucket_free_));
    SCAN_PIX_ROW* row = new (std::nothrow) SCAN_PIX_ROW(pixel_type_, width, bucket_next_);
    append(row, start_x, start_y, width, LOC_ADD_PIX_ROW);
    if (statusFailed()) return;
    // The last pixel covers scale_ store pixels: a start of 10, 30 pixels and a scale of 4 reach
    // 10 + 120 - 1 = 129. The sum is 64-bit and is cut to the 32-bit range when stored.
    const std::int64_t reach = std::int64_t{start_x} + std::int64_t{width} * scale_ - 1;
    if (reach > bbox_.right) bbox_.right = static_cast<std::int32_t>(std::min<std::int64_t>(reach, INT32_MAX));
    *pix_row_ptr_ptr = row;
    bucket_overflowed = bucket_free_ <= 0 ? TRUE : FALSE;
}

void PIX_VEC_LIST::copyFrom(PIX_VEC_LIST* src_pvl_ptr, Boolean& is_bucket_full) {
    ENGINE_ROUTINE;
    const std::int32_t src_bytes = src_pvl_ptr->viewPixelBytes();
    PIX_VEC* vector = nullptr;
    Boolean found = FALSE;
    src_pvl_ptr->viewFirst(&vector, &found);
    while (found && !statusFailed()) {
        const Otype kind = vector->viewKind();
        if (kind == PIX_VEC_PIXEL || kind == PIX_VEC_PIXEL_COPY) {
            PIXEL* pixel = nullptr;
            addPixel(vector->viewX(), vector->viewY(), &pixel, is_bucket_full);
            // A null pixel without a failure means that the bucket was full before this add.
            if (statusFailed() || !pixel) return;
            if (vector->viewCount() > 0) pixel->viewDataPtr()[0] = vector->viewDataPtr()[0];
        } else if (kind == PIX_VEC_ROW || kind == PIX_VEC_ROW_COPY) {
            PIX_ROW* row = nullptr;
            addPixRow(vector->viewX(), vector->viewY(), vector->viewCount(), &row, is_bucket_full);
            if (statusFailed() || !row) return;
            const std::uint8_t* from = vector->viewDataPtr();
            std::uint8_t* to = row->viewDataPtr();
            // The new row may have been shortened to the free pixels, so the smaller of the two
            // counts limits the copy.
            const std::int32_t n = std::min(row->viewCount(), vector->viewCount());
            // Each side steps by its own pixel size, so the two lists may differ in type. Further
            // bytes of a target pixel are not written.
            for (std::int32_t i = 0; i < n; ++i) to[i * pixel_bytes_] = from[i * src_bytes];
        } else if (kind == PIX_VEC_COLUMN || kind == PIX_VEC_COLUMN_COPY) {
            reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_COPY_FROM);
            return;
        }
        if (is_bucket_full) return;
        src_pvl_ptr->viewNext(&vector, &found);
    }
}

void PIX_VEC_LIST::setOrigin(std::int32_t x, std::int32_t y) noexcept {
    last_x_ = x;
    last_y_ = y;
    // Right and bottom move by the shift of the old left and top, so they must be updated first. A
    // box from 10 to 49 moved to 100 ends at 139 and keeps its width.
    origin_box_.right += x - origin_box_.left;
    origin_box_.bottom += y - origin_box_.top;
    origin_box_.left = x;
    origin_box_.top = y;
}

void PIX_VEC_LIST::initAlpha(std::int32_t alpha) {
    ENGINE_ROUTINE;
    PIX_VEC* vector = nullptr;
    Boolean found = FALSE;
    viewFirst(&vector, &found);
    while (found && !statusFailed()) {
        vector->initAlpha(alpha);
        if (statusFailed()) return;
        viewNext(&vector, &found);
    }
}

void PIX_VEC_LIST::viewFirst(PIX_VEC** vector, Boolean* is_found) {
    LL_Member member = nullptr;
    LINKED_LIST::viewFirst(&member, is_found);
    *vector = *is_found ? static_cast<PIX_VEC*>(member) : nullptr;
}

void PIX_VEC_LIST::viewNext(PIX_VEC** vector, Boolean* is_found) {
    ENGINE_ROUTINE;
    LL_Member member = nullptr;
    LINKED_LIST::viewNext(&member, is_found);
    *vector = *is_found && !statusFailed() ? static_cast<PIX_VEC*>(member) : nullptr;
}
