// LONG_ARRAY: a counted heap array of 32-bit signed values (convolution
// kernels, mosaic cell sums).
//
// The count is fixed at construction. An array whose allocation failed has
// count 0 and no data. Element access and copying are checked: an index
// outside the array, or a copy from a longer array, reports -3 "Invalid
// invocation of the method" and touches nothing.
#pragma once

#include <cstdint>

class LONG_ARRAY {
public:
    // An array of count elements, uninitialised. Does nothing when a failure is
    // already pending.
    explicit LONG_ARRAY(std::int32_t count);
    // A copy of another array (same count, same values). Does nothing when a
    // failure is already pending.
    explicit LONG_ARRAY(const LONG_ARRAY* other);
    ~LONG_ARRAY();
    LONG_ARRAY(const LONG_ARRAY&) = delete;
    LONG_ARRAY& operator=(const LONG_ARRAY&) = delete;

    // Copies the other array's elements into the first ones of this array.
    void copyFrom(const LONG_ARRAY* other);

    // Pointer to element index; null (with -3 reported) when index is outside.
    std::int32_t* at(std::int32_t index);

    std::int32_t viewCount() const noexcept { return count_; }
    // The value block itself, for loops that stay within the count.
    std::int32_t* viewData() noexcept { return data_; }
    const std::int32_t* viewData() const noexcept { return data_; }

private:
    void allocate(std::int32_t count, const char* location);

    std::int32_t count_ = 0;
    std::int32_t* data_ = nullptr;
};
