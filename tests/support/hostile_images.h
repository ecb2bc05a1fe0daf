// Hostile image files made in memory: PNG headers of any size, a PNG whose
// small file inflates to a gigabyte, a JPEG whose frame header claims
// 65500 x 65500, and the peak resident memory to bound what a refusal took.
#pragma once

#include <sys/resource.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hostile {

inline long peakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

inline void put32be(std::string& s, std::size_t at, std::uint32_t v) {
    s[at] = char(v >> 24);
    s[at + 1] = char(v >> 16);
    s[at + 2] = char(v >> 8);
    s[at + 3] = char(v);
}

inline std::string pngChunk(const char* type, const std::string& data) {
    std::string chunk(4, '\0');
    put32be(chunk, 0, static_cast<std::uint32_t>(data.size()));
    chunk += type;
    chunk += data;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    std::string tail(4, '\0');
    put32be(tail, 0, static_cast<std::uint32_t>(crc));
    return chunk + tail;
}

// A PNG header of any size and colour type, with the given image data.
inline std::string pngWithHeader(std::uint32_t width, std::uint32_t height, int colour_type, const std::string& idat) {
    std::string ihdr(13, '\0');
    put32be(ihdr, 0, width);
    put32be(ihdr, 4, height);
    ihdr[8] = 8;
    ihdr[9] = static_cast<char>(colour_type);
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", idat) +
           pngChunk("IEND", "");
}

// Grey 32768 x 32768 of zeros: 1 GiB of pixels deflated to about 1 MiB.
inline std::string pngBomb() {
    const std::uint32_t side = 32768;
    z_stream z{};
    deflateInit(&z, 9);
    std::vector<std::uint8_t> row(side + 1, 0);
    std::string out;
    std::vector<std::uint8_t> buffer(1 << 16);
    for (std::uint32_t y = 0; y < side; ++y) {
        z.next_in = row.data();
        z.avail_in = static_cast<uInt>(row.size());
        do {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            deflate(&z, y + 1 == side ? Z_FINISH : Z_NO_FLUSH);
            out.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return pngWithHeader(side, side, 0, out);
}

// The JPEG with its baseline frame header claiming 65500 x 65500.
inline std::string jpegClaiming65500(std::string jpeg) {
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (std::uint8_t(jpeg[i]) == 0xFF && std::uint8_t(jpeg[i + 1]) == 0xC0) {
            jpeg[i + 5] = char(65500 >> 8), jpeg[i + 6] = char(65500 & 0xFF);
            jpeg[i + 7] = char(65500 >> 8), jpeg[i + 8] = char(65500 & 0xFF);
            break;
        }
    }
    return jpeg;
}

}  // namespace hostile
