/*
 * Turns single fields into bytes at the end of a growing buffer, and the bytes of a caller's
 * buffer back into fields, lowest byte first whatever the byte order of the machine. Reads of a
 * fixed size go through take, which checks the state and the bytes left, copies and moves the
 * position; strings and counts also check the lengths they carry. Writing and reading keep the
 * same class table and running index, so a reader that asks for its tags in the order they were
 * written arrives at the same indices.
 */
#include "platform/archive.h"

#include <cstring>

namespace platform {

namespace {

// The 16-bit tag values share one range: the top bit marks a class index, and 0x7FFF announces a
// 32-bit tag. 0x8000 | 0x7FFF would be 0xFFFF, the tag of a new class, so indices from 0x7FFF on
// must take the long form.
constexpr std::uint16_t NEW_CLASS_TAG = 0xFFFF;
constexpr std::uint16_t CLASS_TAG = 0x8000;
constexpr std::uint16_t BIG_OBJECT_TAG = 0x7FFF;
constexpr std::uint32_t BIG_CLASS_TAG = 0x80000000u;
constexpr std::uint16_t NULL_TAG = 0;
// Longer class names than this are no class of ours.
constexpr std::uint16_t MAX_CLASS_NAME = 64;

}  // namespace

Archive::Archive() : storing_(true) {}

// A null pointer counts as no bytes, so the first read of a field ends in EndOfFile before in_ is
// touched.
Archive::Archive(const std::uint8_t* data, std::size_t size) : storing_(false), in_(data), size_(data ? size : 0) {}

void Archive::writeU8(std::uint8_t v) { out_.push_back(v); }

void Archive::writeU16(std::uint16_t v) {
    out_.push_back(static_cast<std::uint8_t>(v));
    out_.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Archive::writeU32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void Archive::writeFloat(float v) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    writeU32(bits);
}

void Archive::writeDouble(double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i) out_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

void Archive::writeBytes(const void* data, std::size_t size) {
    if (size == 0) return;
    const auto* p = static_cast<const std::uint8_t*>(data);
    out_.insert(out_.end(), p, p + size);
}

// A string of 300 bytes gets the prefix FF 2C 01. A length of exactly 0xFFFE takes the 32-bit
// form, because readString rejects that value in the 16-bit field.
void Archive::writeString(std::string_view s) {
    const std::size_t n = s.size();
    if (n < 255) {
        writeU8(static_cast<std::uint8_t>(n));
    } else if (n < 0xFFFE) {
        writeU8(0xFF);
        writeU16(static_cast<std::uint16_t>(n));
    } else {
        writeU8(0xFF);
        writeU16(0xFFFF);
        writeU32(static_cast<std::uint32_t>(n));
    }
    writeBytes(s.data(), n);
}

// The value 0xFFFF is the marker of the long form, so a count of 65,535 is itself written long: FF
// FF FF FF 00 00.
void Archive::writeCount(std::uint32_t n) {
    if (n < 0xFFFF) {
        writeU16(static_cast<std::uint16_t>(n));
    } else {
        writeU16(0xFFFF);
        writeU32(n);
    }
}

// A new class uses up two indices, one for itself and one for its object; a known class uses one,
// for the object. Writing A, A, B gives class A index 1 and its objects 2 and 3, then class B 4
// and its object 5; the second A is written as 0x8001.
void Archive::writeClassTag(std::string_view name, std::uint16_t schema) {
    for (const auto& [known, index] : classes_) {
        if (known == name) {
            if (index < BIG_OBJECT_TAG) {
                writeU16(static_cast<std::uint16_t>(CLASS_TAG | index));
            } else {
                writeU16(BIG_OBJECT_TAG);
                writeU32(BIG_CLASS_TAG | index);
            }
            ++next_index_;
            return;
        }
    }
    writeU16(NEW_CLASS_TAG);
    writeU16(schema);
    writeU16(static_cast<std::uint16_t>(name.size()));
    writeBytes(name.data(), name.size());
    classes_.emplace_back(std::string(name), next_index_++);
    ++next_index_;
}

bool Archive::fail(ArchiveError e) noexcept {
    // Later failures mostly follow from the first, so only the first is kept as the cause.
    if (error_ == ArchiveError::None) error_ = e;
    return false;
}

// Moves size bytes to data, or zeroes data and fails. A read on a storing archive is BadFormat;
// after an earlier failure fail keeps the older error.
bool Archive::take(void* data, std::size_t size) {
    if (failed() || storing_) {
        if (size) std::memset(data, 0, size);
        return fail(ArchiveError::BadFormat);
    }
    if (size > bytesLeft()) {
        if (size) std::memset(data, 0, size);
        // Nothing is read in part: the position goes to the end, so bytesLeft answers 0 from here
        // on.
        pos_ = size_;
        return fail(ArchiveError::EndOfFile);
    }
    if (size) std::memcpy(data, in_ + pos_, size);
    pos_ += size;
    return true;
}

bool Archive::readU8(std::uint8_t& v) { return take(&v, 1); }

bool Archive::readU16(std::uint16_t& v) {
    std::uint8_t b[2];
    const bool ok = take(b, 2);
    // When take fails it has zeroed b, so v becomes 0 and not a mix of unset bytes.
    v = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    return ok;
}

bool Archive::readI16(std::int16_t& v) {
    std::uint16_t u = 0;
    const bool ok = readU16(u);
    v = static_cast<std::int16_t>(u);
    return ok;
}

bool Archive::readU32(std::uint32_t& v) {
    std::uint8_t b[4];
    const bool ok = take(b, 4);
    v = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
        (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    return ok;
}

bool Archive::readI32(std::int32_t& v) {
    std::uint32_t u = 0;
    const bool ok = readU32(u);
    v = static_cast<std::int32_t>(u);
    return ok;
}

bool Archive::readFloat(float& v) {
    std::uint32_t bits = 0;
    const bool ok = readU32(bits);
    std::memcpy(&v, &bits, 4);
    return ok;
}

bool Archive::readDouble(double& v) {
    std::uint8_t b[8];
    const bool ok = take(b, 8);
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(b[i]) << (8 * i);
    std::memcpy(&v, &bits, 8);
    return ok;
}

bool Archive::readBytes(void* data, std::size_t size) { return take(data, size); }

bool Archive::readString(std::string& s) {
    s.clear();
    std::uint8_t b = 0;
    if (!readU8(b)) return false;
    std::size_t n = b;
    if (b == 0xFF) {
        std::uint16_t w = 0;
        if (!readU16(w)) return false;
        if (w == 0xFFFE) return fail(ArchiveError::BadFormat);  // a wide-character marker
        n = w;
        if (w == 0xFFFF) {
            std::uint32_t d = 0;
            if (!readU32(d)) return false;
            if (d == 0xFFFFFFFFu) return fail(ArchiveError::BadFormat);  // a 64-bit length
            n = d;
        }
    }
    // The length comes from the data, so it is held against the bytes left before assign allocates
    // for it.
    if (n > bytesLeft()) {
        pos_ = size_;
        return fail(ArchiveError::EndOfFile);
    }
    s.assign(reinterpret_cast<const char*>(in_ + pos_), n);
    pos_ += n;
    return true;
}

// n stays 0 unless the whole check passes, so a loop over it after a failure does nothing. With
// min_bytes_each 0 the count is not bounded here, and the caller has to bound it.
bool Archive::readCount(std::uint32_t& n, std::size_t min_bytes_each) {
    n = 0;
    std::uint16_t w = 0;
    if (!readU16(w)) return false;
    std::uint32_t count = w;
    if (w == 0xFFFF && !readU32(count)) return false;
    // Dividing avoids a product that could overflow. With 10 bytes left and 4 bytes each, 2
    // elements pass and 3 are an end of file.
    if (min_bytes_each > 0 && count > bytesLeft() / min_bytes_each) {
        pos_ = size_;
        return fail(ArchiveError::EndOfFile);
    }
    n = count;
    return true;
}

bool Archive::readClassTag(std::string_view name, std::uint16_t schema) {
    std::uint16_t tag = 0;
    if (!readU16(tag)) return false;
    if (tag == NEW_CLASS_TAG) {
        std::uint16_t stored_schema = 0;
        std::uint16_t length = 0;
        if (!readU16(stored_schema) || !readU16(length)) return false;
        if (length > MAX_CLASS_NAME) return fail(ArchiveError::BadClass);
        std::string stored(length, '\0');
        if (!readBytes(stored.data(), length)) return false;
        if (stored != name) return fail(ArchiveError::BadClass);
        if (stored_schema != schema) return fail(ArchiveError::BadSchema);
        for (const auto& known : classes_)
            if (known.first == stored) return fail(ArchiveError::BadFormat);  // a class brought in twice
        // The same two steps as in writeClassTag; if one side changes, every later index differs
        // between writer and reader.
        classes_.emplace_back(std::move(stored), next_index_++);
        ++next_index_;
        return true;
    }
    std::uint32_t index = 0;
    if (tag == BIG_OBJECT_TAG) {
        std::uint32_t big = 0;
        if (!readU32(big)) return false;
        // Without the top bit the 32-bit value refers to an object, not to a class.
        if (!(big & BIG_CLASS_TAG)) return fail(ArchiveError::BadClass);
        index = big & ~BIG_CLASS_TAG;
    } else if (tag & CLASS_TAG) {
        index = tag & ~CLASS_TAG;
    } else {
        // A null tag or a reference to an object read before: no new object.
        (void)NULL_TAG;
        return fail(ArchiveError::BadClass);
    }
    // The table holds class indices only, so an index that belongs to an object finds no entry and
    // ends in BadClass.
    for (const auto& [known, known_index] : classes_) {
        if (known_index == index) {
            if (known != name) return fail(ArchiveError::BadClass);
            ++next_index_;
            return true;
        }
    }
    return fail(ArchiveError::BadClass);
}

}  // namespace platform
