// SWF_BUFFER: the bit writer every SWF record serialises itself through.
//
// Protocol
//  1. Bits go in most significant first, each byte filled from its top bit
//     down; writeBits takes the low n bits of the value (negative values in
//     two's complement) and cuts wider values silently.
//  2. A byte is complete when its eighth bit is written or flushBits pads it
//     with zero bits. Byte fields (writeByte, writeWord, writeDWord) go
//     through writeBits, low byte first: every structure ends with
//     flushBits so that they fall on byte boundaries.
//  3. A deferred block is a run of bytes that belongs at a position of the
//     output (the count of completed bytes when it was added) but is never
//     copied into the buffer; its owner keeps it alive until the file is
//     written. totalSize counts the completed bytes and every deferred
//     block.
//  4. append copies another buffer's completed bytes and registers its
//     deferred blocks again at the positions they reach here, so a block
//     survives any nesting.
//  5. writeToFile writes the bytes with every deferred block spliced in at
//     its position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/foundation/core/engine_types.h"

// The number of bits of the unsigned value plus extra; 0 gives extra. Signed
// fields use extra 1, index widths extra 0.
std::int32_t swfBitsNeeded(std::uint32_t value, std::int32_t extra) noexcept;
// The largest absolute value of the four (as an unsigned number).
std::uint32_t swfMaxAbs(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) noexcept;

class SWF_BUFFER {
public:
    struct DEFERRED {
        std::size_t position;
        const std::uint8_t* bytes;
        std::size_t length;
    };

    SWF_BUFFER() { bytes_.reserve(1024); }

    void writeBits(std::int64_t value, std::int32_t n);
    void flushBits();
    void writeByte(std::uint32_t value) { writeBits(value & 0xFF, 8); }
    void writeWord(std::uint32_t value);
    void writeDWord(std::uint32_t value);
    void addDeferred(const std::uint8_t* bytes, std::size_t length);
    std::size_t totalSize() const noexcept;
    void append(const SWF_BUFFER& other);
    // The record header of a body of length bytes (short form up to 62,
    // 0x3F and 32 bits from 63), then the body when one is given.
    void writeTagHeader(std::uint32_t code, std::size_t length, const SWF_BUFFER* body);
    // The output into an open descriptor; FALSE when a write fails.
    Boolean writeToFile(int descriptor) const;

    // The completed bytes (without the deferred blocks).
    const std::vector<std::uint8_t>& viewBytes() const noexcept { return bytes_; }
    const std::vector<DEFERRED>& viewDeferred() const noexcept { return deferred_; }
    // Overwrites completed bytes from position on (the file header).
    void overwrite(std::size_t position, const std::vector<std::uint8_t>& bytes);
    // The output with the deferred blocks spliced in (tests, small files).
    std::vector<std::uint8_t> viewOutput() const;

private:
    std::vector<std::uint8_t> bytes_;
    std::vector<DEFERRED> deferred_;
    std::uint8_t partial_ = 0;
    std::int32_t free_bits_ = 8;
};
