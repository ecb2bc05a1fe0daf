// The readers and writers behind image_io, one source each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/image_io/image_io.h"

namespace image_io::detail {

struct Bytes {
    const std::uint8_t* data;
    std::size_t size;
};

// Ok when width x height is within the limits; TooLarge otherwise.
Result checkSize(std::uint64_t width, std::uint64_t height);
bool withinLimits(std::uint64_t width, std::uint64_t height) noexcept;

Result pngInfo(Bytes bytes, Info* info);
Result pngLoad(Bytes bytes, Image* image);
Result jpegInfo(Bytes bytes, Info* info);
Result jpegLoad(Bytes bytes, Image* image);
Result magickInfo(Bytes bytes, Coder coder, Info* info);
Result magickLoad(Bytes bytes, Coder coder, std::uint32_t page, Image* image);

// Writes the bytes to a temporary file beside path and renames it over path;
// nothing is left on failure.
Result writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes);

// A row buffer the PNG and JPEG writers fill through a memory sink.
Result encodePng(const Image& image, const PngOptions& options, std::vector<std::uint8_t>* out);
Result encodeJpeg(const Image& image, const JpegOptions& options, std::vector<std::uint8_t>* out);

}  // namespace image_io::detail
