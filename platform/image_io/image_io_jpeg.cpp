// image_io: JPEG through libjpeg-turbo (reading from memory, writing to
// memory). libjpeg's errors and its warnings (which mark corrupt or
// truncated data) end the call by a long jump; the routines that set the
// jump point keep no C++ object whose life starts after it.
#include <cstdio>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>

#include "platform/image_io/image_io_readers.h"

namespace image_io::detail {

namespace {

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char reason[JMSG_LENGTH_MAX];
};

extern "C" void jpegFail(j_common_ptr common) {
    auto* errors = reinterpret_cast<JpegErrors*>(common->err);
    (*common->err->format_message)(common, errors->reason);
    std::longjmp(errors->jump, 1);
}

extern "C" void jpegMessage(j_common_ptr common, int level) {
    // Warnings (level -1) mean damaged data: premature end, bad Huffman
    // codes, missing markers.
    if (level < 0) jpegFail(common);
}

void setErrors(jpeg_error_mgr* manager) {
    jpeg_std_error(manager);
    manager->error_exit = jpegFail;
    manager->emit_message = jpegMessage;
}

// CMYK to RGB; Adobe's files store the inks inverted (255 = no ink).
inline std::uint8_t inkToColour(unsigned ink, unsigned black, bool inverted) {
    if (!inverted) {
        ink = 255 - ink;
        black = 255 - black;
    }
    return static_cast<std::uint8_t>((ink * black + 127) / 255);
}

Result jpegDecode(Bytes bytes, Info* info_out, Image* image) {
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    cinfo.err = &errors.manager;
    setErrors(&errors.manager);
    std::uint8_t* volatile scratch = nullptr;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::free(scratch);
        if (image) {
            image->rgba.clear();
            image->rgba.shrink_to_fit();
        }
        return {Outcome::Damaged, errors.reason};
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data, static_cast<unsigned long>(bytes.size));
    jpeg_read_header(&cinfo, TRUE);
    if (!withinLimits(cinfo.image_width, cinfo.image_height)) {
        const std::uint32_t width = cinfo.image_width, height = cinfo.image_height;
        jpeg_destroy_decompress(&cinfo);
        return checkSize(width, height);
    }
    if (info_out) {
        info_out->width = cinfo.image_width;
        info_out->height = cinfo.image_height;
        info_out->pages = 1;
        info_out->colour = cinfo.jpeg_color_space == JCS_GRAYSCALE ? ColourSpace::Grey
                           : (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK)
                               ? ColourSpace::Cmyk
                               : ColourSpace::Rgb;
        if (cinfo.saw_JFIF_marker && cinfo.X_density > 0) {
            if (cinfo.density_unit == 1) info_out->resolution = cinfo.X_density;
            if (cinfo.density_unit == 2) info_out->resolution = cinfo.X_density * 2.54;
        }
    }
    if (image) {
        const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
        const bool inverted = cinfo.saw_Adobe_marker;
        cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
        jpeg_start_decompress(&cinfo);
        image->width = cinfo.output_width;
        image->height = cinfo.output_height;
        image->rgba.assign(std::size_t{image->width} * image->height * 4, 0);
        if (cmyk) {
            scratch = static_cast<std::uint8_t*>(std::malloc(std::size_t{image->width} * 4));
            if (!scratch) jpegFail(reinterpret_cast<j_common_ptr>(&cinfo));
        }
        while (cinfo.output_scanline < cinfo.output_height) {
            std::uint8_t* row = image->row(cinfo.output_scanline);
            JSAMPROW target = cmyk ? scratch : row;
            jpeg_read_scanlines(&cinfo, &target, 1);
            if (cmyk) {
                for (std::uint32_t x = 0; x < image->width; ++x) {
                    const std::uint8_t* ink = scratch + x * 4;
                    row[x * 4 + 0] = inkToColour(ink[0], ink[3], inverted);
                    row[x * 4 + 1] = inkToColour(ink[1], ink[3], inverted);
                    row[x * 4 + 2] = inkToColour(ink[2], ink[3], inverted);
                    row[x * 4 + 3] = 255;
                }
            }
        }
        jpeg_finish_decompress(&cinfo);
    }
    jpeg_destroy_decompress(&cinfo);
    std::free(scratch);
    return {};
}

}  // namespace

Result jpegInfo(Bytes bytes, Info* info) { return jpegDecode(bytes, info, nullptr); }

Result jpegLoad(Bytes bytes, Image* image) { return jpegDecode(bytes, nullptr, image); }

Result encodeJpeg(const Image& image, const JpegOptions& options, std::vector<std::uint8_t>* out) {
    if (image.width == 0 || image.height == 0 || image.width > 65500 || image.height > 65500 ||
        image.rgba.size() < std::size_t{image.width} * image.height * 4)
        return {Outcome::BadRequest, "the image cannot be written as JPEG"};
    jpeg_compress_struct cinfo;
    JpegErrors errors;
    cinfo.err = &errors.manager;
    setErrors(&errors.manager);
    // libjpeg grows the buffer through this pointer (its address escapes,
    // so it lives in memory when the jump returns).
    unsigned char* target = nullptr;
    unsigned long size = 0;
    std::uint8_t* volatile grey = nullptr;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(target);
        std::free(grey);
        return {Outcome::IoError, errors.reason};
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &target, &size);
    cinfo.image_width = image.width;
    cinfo.image_height = image.height;
    cinfo.input_components = options.grey ? 1 : 4;
    cinfo.in_color_space = options.grey ? JCS_GRAYSCALE : JCS_EXT_RGBA;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, options.quality < 1 ? 1 : options.quality > 100 ? 100 : options.quality, TRUE);
    if (options.resolution >= 1.0) {
        const double dpi = options.resolution > 65535.0 ? 65535.0 : options.resolution;
        cinfo.density_unit = 1;
        cinfo.X_density = cinfo.Y_density = static_cast<UINT16>(dpi + 0.5);
    }
    jpeg_start_compress(&cinfo, TRUE);
    if (options.grey) {
        grey = static_cast<std::uint8_t*>(std::malloc(image.width));
        if (!grey) jpegFail(reinterpret_cast<j_common_ptr>(&cinfo));
    }
    while (cinfo.next_scanline < cinfo.image_height) {
        const std::uint8_t* row = image.row(cinfo.next_scanline);
        JSAMPROW source = const_cast<JSAMPROW>(row);
        if (options.grey) {
            for (std::uint32_t x = 0; x < image.width; ++x) grey[x] = row[x * 4];
            source = grey;
        }
        jpeg_write_scanlines(&cinfo, &source, 1);
        }
    jpeg_finish_compress(&cinfo);
    out->assign(target, target + size);
    jpeg_destroy_compress(&cinfo);
    std::free(target);
    std::free(grey);
    return {};
}

}  // namespace image_io::detail
