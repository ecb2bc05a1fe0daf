// image_io: PNG through libpng (reading from memory, writing to a byte sink).
//
// libpng reports errors by a long jump: the routines that set the jump
// point keep no C++ object whose life starts after it, and every variable
// read after the jump is volatile or was set before it.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>

#include "platform/image_io/image_io_readers.h"
#include "platform/large_buffer.h"

namespace image_io::detail {

namespace {

// at never exceeds size: pngReadData moves it only after checking what is left.
struct PngSource {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;
};

// Given to libpng as its error pointer, through which pngFail finds the jump point of the current
// call.
struct PngErrors {
    std::jmp_buf jump;
    char reason[200];
};

extern "C" void pngFail(png_structp png, png_const_charp message) {
    auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
    std::snprintf(errors->reason, sizeof errors->reason, "%s", message ? message : "libpng error");
    std::longjmp(errors->jump, 1);
}

// Warnings are dropped and the work goes on, unlike JPEG, where they end the call.
extern "C" void pngWarn(png_structp, png_const_charp) {}

extern "C" void pngReadData(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // Compares with what is left, as adding at and length could wrap. With size 100 and at 90, a
    // request for 20 exceeds 10, and png_error jumps away before the copy.
    if (length > source->size - source->at) png_error(png, "the data ends early");
    std::memcpy(out, source->data + source->at, length);
    source->at += length;
}

extern "C" void pngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<ByteSink*>(png_get_io_ptr(png));
    if (!sink->write(data, length)) png_error(png, sink->reason().c_str());
}

// Needed although empty: given a null flush function, libpng would use its default, which treats
// the io pointer as a FILE.
extern "C" void pngFlush(png_structp) {}

// Brings the PNG colour types to 8-bit RGBA, the four bytes per pixel that pngDecode sizes its
// buffer for. png_read_update_info must come last, as it fixes the row layout from the transforms
// requested before it.
void setTransforms(png_structp png, png_infop info) {
    const int colour = png_get_color_type(png, info);
    // Scales rather than cutting off the low byte: 4863 / 257 = 18.9 becomes 19, where cutting
    // gives 18.
    if (png_get_bit_depth(png, info) == 16) png_set_scale_16(png);
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Adds alpha 255 only to pixels that have none; alpha from the file or from tRNS is kept.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
}

// Reads the header (and with image, the pixels). The image's buffer is
// sized only after the header passed the limits.
Result pngDecode(Bytes bytes, Info* info_out, Image* image) {
    PngSource source{bytes.data, bytes.size, 0};
    PngErrors errors{};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, pngFail, pngWarn);
    if (!png) return {Outcome::IoError, "out of memory"};
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows;
    if (setjmp(errors.jump)) {
        png_destroy_read_struct(&png, &info, nullptr);
        if (image) {
            image->rgba.clear();
            image->rgba.shrink_to_fit();
        }
        return {Outcome::Damaged, errors.reason};
    }
    // Tested only here because png_error needs the jump point to be set.
    if (!info) png_error(png, "out of memory");
    png_set_read_fn(png, &source, pngReadData);
    // Our limits are checked on the header below (libpng's own would call
    // an oversized image damaged); ancillary chunks are kept small.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_set_chunk_malloc_max(png, 8u << 20);
    // By default libpng only warns about a bad checksum in an ancillary chunk and skips the chunk;
    // here it makes the file Damaged.
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_read_info(png, info);
    {
        const std::uint32_t width = png_get_image_width(png, info);
        const std::uint32_t height = png_get_image_height(png, info);
        if (!withinLimits(width, height)) {
            png_destroy_read_struct(&png, &info, nullptr);
            return checkSize(width, height);
        }
        if (info_out) {
            info_out->width = width;
            info_out->height = height;
            info_out->pages = 1;
            const int colour = png_get_color_type(png, info);
            info_out->colour = (colour & PNG_COLOR_MASK_COLOR) ? ColourSpace::Rgb : ColourSpace::Grey;
            // tRNS counts as alpha because setTransforms expands it into the alpha byte when the
            // pixels are loaded.
            info_out->has_alpha = (colour & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
            png_uint_32 x_ppm = 0, y_ppm = 0;
            int unit = 0;
            // 11811 pixels per metre give 299.9994 per inch. With an unknown unit the chunk holds
            // only an aspect ratio.
            if (png_get_pHYs(png, info, &x_ppm, &y_ppm, &unit) && unit == PNG_RESOLUTION_METER)
                info_out->resolution = x_ppm * 0.0254;
        }
        if (image) {
            setTransforms(png, info);
            image->width = width;
            image->height = height;
            image->rgba.clear();
            image->rgba.reserve(std::size_t{width} * height * 4);
            platform::preferHugePages(image->rgba.data(), image->rgba.capacity());
            image->rgba.resize(std::size_t{width} * height * 4);
            rows.resize(height);
            // An interlaced picture is filled in several passes, so png_read_image needs pointers
            // to all rows at once. They are taken after resize has settled the buffer's address.
            for (std::uint32_t y = 0; y < height; ++y) rows[y] = image->row(y);
            png_read_image(png, rows.data());
            // Reads through to the end chunk, so a file cut off after its pixels is still Damaged.
            png_read_end(png, nullptr);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return {};
}

}  // namespace

Result pngInfo(Bytes bytes, Info* info) { return pngDecode(bytes, info, nullptr); }

Result pngLoad(Bytes bytes, Image* image) { return pngDecode(bytes, nullptr, image); }

Result encodePngRows(RowSource& rows, const PngOptions& options, ByteSink* sink) {
    const std::uint32_t width = rows.width(), height = rows.height();
    if (width == 0 || height == 0) return {Outcome::BadRequest, "the image has no pixels"};
    PngErrors errors{};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, pngFail, pngWarn);
    if (!png) return {Outcome::IoError, "out of memory"};
    png_infop info = png_create_info_struct(png);
    if (setjmp(errors.jump)) {
        png_destroy_write_struct(&png, &info);
        return {Outcome::IoError, errors.reason};
    }
    if (!info) png_error(png, "out of memory");
    png_set_write_fn(png, sink, pngWrite, pngFlush);
    // A negative level or filter leaves libpng's own choice in place.
    if (options.compression_level >= 0) png_set_compression_level(png, options.compression_level);
    if (options.filter >= 0) png_set_filter(png, PNG_FILTER_TYPE_BASE, options.filter);
    // The fixed 8-bit RGBA layout matches the four bytes per pixel of the bands, so an opaque
    // image keeps its alpha channel too.
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // libpng moves the alpha byte behind the colour in its own copy of the row.
    if (rows.order() == RowOrder::Argb) png_set_swap_alpha(png);
    std::uint32_t y = 0;
    while (y < height) {
        const std::uint8_t* band = nullptr;
        std::uint32_t count = 0;
        // Leaving the loop keeps y below height, which is how the failure is recognised
        // afterwards.
        if (!rows.nextRows(&band, &count) || count == 0) break;
        count = std::min(count, height - y);
        for (std::uint32_t i = 0; i < count; ++i)
            png_write_row(png, const_cast<png_bytep>(band + std::size_t{i} * width * 4));
        y += count;
    }
    // png_write_end is skipped, so the sink is left with an unfinished file for the caller to
    // discard.
    if (y < height) {
        png_destroy_write_struct(&png, &info);
        return {Outcome::IoError, "the rows could not be read"};
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return {};
}

Result encodePng(const Image& image, const PngOptions& options, std::vector<std::uint8_t>* out) {
    out->clear();
    if (image.width == 0 || image.height == 0 || image.rgba.size() < std::size_t{image.width} * image.height * 4)
        return {Outcome::BadRequest, "the image has no pixels"};
    ImageRows rows(image);
    VectorSink sink(out);
    const Result result = encodePngRows(rows, options, &sink);
    // A failure can come after part of the file was appended, so the caller gets an empty vector
    // instead.
    if (!result.ok()) out->clear();
    return result;
}

}  // namespace image_io::detail
