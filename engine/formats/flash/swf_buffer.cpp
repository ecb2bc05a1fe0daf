// SWF_BUFFER: bits, bytes, deferred blocks and the file splice.
#include "engine/formats/flash/swf_buffer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

// Collects SWF output in memory: bit fields fill a partial byte from its high end, and full bytes
// move to a byte vector. Large blocks stay outside that vector as a pointer, a length and the
// vector position they belong at, so their memory must outlive the buffer's last use. Appending,
// writing to a descriptor and producing a flat copy all walk the blocks in order and splice each
// in at its position. Pending bits reach none of these outputs until flushBits pads them to a
// byte.
std::int32_t swfBitsNeeded(std::uint32_t value, std::int32_t extra) noexcept {
    std::int32_t bits = 0;
    while (value) {
        ++bits;
        value >>= 1;
    }
    // Zero needs no bits of its own, so it yields just extra; 5 with extra 1 gives 3 + 1 = 4.
    return bits + extra;
}

std::uint32_t swfMaxAbs(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) noexcept {
    auto magnitude = [](std::int32_t v) {
        // Negating in 64 bits keeps the lowest 32-bit value from overflowing; it gives 2147483648.
        return v < 0 ? static_cast<std::uint32_t>(-(static_cast<std::int64_t>(v))) : static_cast<std::uint32_t>(v);
    };
    return std::max({magnitude(a), magnitude(b), magnitude(c), magnitude(d)});
}

void SWF_BUFFER::writeBits(std::int64_t value, std::int32_t n) {
    if (n <= 0) return;
    std::uint64_t bits = static_cast<std::uint64_t>(value);
    // Keeps the low n bits, so a negative value goes out in two's complement. A shift by 64 would
    // be undefined, hence the test.
    if (n < 64) bits &= (std::uint64_t(1) << n) - 1;
    while (n > 0) {
        if (n <= free_bits_) {
            partial_ = static_cast<std::uint8_t>(partial_ | (bits << (free_bits_ - n)));
            free_bits_ -= n;
            n = 0;
        } else {
            // The field crosses a byte boundary: with 5 bits free, the 7 bits 1011001 put 10110
            // here and leave 01, which the next pass places at the top of a new byte.
            const std::int32_t rest = n - free_bits_;
            partial_ = static_cast<std::uint8_t>(partial_ | (bits >> rest));
            bits &= (std::uint64_t(1) << rest) - 1;
            n = rest;
            free_bits_ = 0;
        }
        if (free_bits_ == 0) {
            bytes_.push_back(partial_);
            partial_ = 0;
            free_bits_ = 8;
        }
    }
}

void SWF_BUFFER::flushBits() {
    if (free_bits_ == 8) return;
    bytes_.push_back(partial_);
    partial_ = 0;
    free_bits_ = 8;
}

void SWF_BUFFER::writeWord(std::uint32_t value) {
    writeByte(value);
    writeByte(value >> 8);
}

void SWF_BUFFER::writeDWord(std::uint32_t value) {
    writeWord(value);
    writeWord(value >> 16);
}

void SWF_BUFFER::addDeferred(const std::uint8_t* bytes, std::size_t length) {
    deferred_.push_back(DEFERRED{bytes_.size(), bytes, length});
}

// Counts deferred blocks but not pending bits.
std::size_t SWF_BUFFER::totalSize() const noexcept {
    std::size_t total = bytes_.size();
    for (const DEFERRED& block : deferred_) total += block.length;
    return total;
}

void SWF_BUFFER::append(const SWF_BUFFER& other) {
    std::size_t from = 0;
    auto copy = [&](std::size_t to) {
        // With bits pending, the other buffer's bytes must be shifted in behind them; otherwise a
        // plain copy does.
        if (free_bits_ == 8) {
            bytes_.insert(bytes_.end(), other.bytes_.begin() + std::ptrdiff_t(from),
                          other.bytes_.begin() + std::ptrdiff_t(to));
        } else {
            for (std::size_t i = from; i < to; ++i) writeBits(other.bytes_[i], 8);
        }
        from = to;
    };
    for (const DEFERRED& block : other.deferred_) {
        copy(block.position);
        // Recorded after the bytes before it are copied, so the block gets its position in this
        // buffer.
        addDeferred(block.bytes, block.length);
    }
    copy(other.bytes_.size());
}

void SWF_BUFFER::writeTagHeader(std::uint32_t code, std::size_t length, const SWF_BUFFER* body) {
    // A length field of 63 marks the long form, so 63 itself already takes the extra four bytes.
    // Code 9 with length 3 gives 0x0243, stored as 43 02.
    if (length <= 62) {
        writeWord((code << 6) | static_cast<std::uint32_t>(length));
    } else {
        writeWord((code << 6) | 0x3F);
        writeDWord(static_cast<std::uint32_t>(length));
    }
    if (body) append(*body);
}

namespace {

Boolean writeAll(int descriptor, const std::uint8_t* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t done = ::write(descriptor, bytes, length);
        if (done < 0) {
            // An interrupted call wrote nothing and is retried; a short write continues with the
            // remainder.
            if (errno == EINTR) continue;
            return FALSE;
        }
        bytes += done;
        length -= static_cast<std::size_t>(done);
    }
    return TRUE;
}

}  // namespace

Boolean SWF_BUFFER::writeToFile(int descriptor) const {
    std::size_t from = 0;
    for (const DEFERRED& block : deferred_) {
        if (!writeAll(descriptor, bytes_.data() + from, block.position - from)) return FALSE;
        if (!writeAll(descriptor, block.bytes, block.length)) return FALSE;
        // The block takes no room in bytes_, so the next run starts at the same position.
        from = block.position;
    }
    return writeAll(descriptor, bytes_.data() + from, bytes_.size() - from);
}

void SWF_BUFFER::overwrite(std::size_t position, const std::vector<std::uint8_t>& bytes) {
    // Positions count bytes_ alone, without deferred blocks. A range past the end is ignored, and
    // the size never changes, so block positions stay valid.
    if (position + bytes.size() > bytes_.size()) return;
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + std::ptrdiff_t(position));
}

std::vector<std::uint8_t> SWF_BUFFER::viewOutput() const {
    std::vector<std::uint8_t> out;
    out.reserve(totalSize());
    std::size_t from = 0;
    for (const DEFERRED& block : deferred_) {
        out.insert(out.end(), bytes_.begin() + std::ptrdiff_t(from), bytes_.begin() + std::ptrdiff_t(block.position));
        out.insert(out.end(), block.bytes, block.bytes + block.length);
        from = block.position;
    }
    out.insert(out.end(), bytes_.begin() + std::ptrdiff_t(from), bytes_.end());
    return out;
}
