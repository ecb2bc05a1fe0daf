// image_io: detection, limits and the dispatch to the readers.
#include "platform/image_io/image_io.h"

namespace image_io {
Limits limits() noexcept { return {}; }
void setLimits(const Limits&) noexcept {}
Coder detect(const std::uint8_t*, std::size_t) noexcept { return Coder::None; }
const char* coderName(Coder) noexcept { return ""; }
Result readInfo(const std::string&, Info*) { return {Outcome::NotImage, {}}; }
Result loadPage(const std::string&, std::uint32_t, Image*) { return {Outcome::NotImage, {}}; }
Result readInfoMemory(const std::uint8_t*, std::size_t, Info*) { return {Outcome::NotImage, {}}; }
Result loadPageMemory(const std::uint8_t*, std::size_t, std::uint32_t, Image*) { return {Outcome::NotImage, {}}; }
void copyRect(const Image&, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::uint8_t*) noexcept {}
void resizeNearest(const Image&, std::uint32_t, std::uint32_t, Image*) {}
Result savePng(const std::string&, const Image&, const PngOptions&) { return {Outcome::BadRequest, {}}; }
Result saveJpeg(const std::string&, const Image&, const JpegOptions&) { return {Outcome::BadRequest, {}}; }
Result saveBmp(const std::string&, const Image&, BmpLayout, int) { return {Outcome::BadRequest, {}}; }
Result encodeBmp(const Image&, BmpLayout, int, std::vector<std::uint8_t>*) { return {Outcome::BadRequest, {}}; }
}  // namespace image_io
