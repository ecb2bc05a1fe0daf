// image_io: JPEG through libjpeg-turbo (reading from memory, writing to a
// byte sink). libjpeg's errors and its warnings (which mark corrupt or
// truncated data) end the call by a long jump; the routines that set the
// jump point keep no C++ object whose life starts after it.
#include <algorithm>
#include <cstdio>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>

#include "platform/image_io/image_io_readers.h"
#include "platform/large_buffer.h"

namespace image_io::detail {

namespace {

// libjpeg knows only manager, through cinfo.err. Because it is the first member, jpegFail and
// sinkFailed can cast that pointer back to the whole struct, so it must stay first. The object
// lives in the frame that called setjmp, which keeps reason readable after the jump.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char reason[JMSG_LENGTH_MAX];
};

// libjpeg relies on error_exit not returning. The message is formatted first, then the jump lands
// in the setjmp branch of jpegDecode or encodeJpegRows, which cleans up.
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
    // Fills the whole table, so the two overrides must follow it.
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
    // 127 is added to round to the nearest. Inverted ink 200 and black 128 give (25600 + 127) /
    // 255 = 100; plain values 55 and 127 are first flipped to the same pair.
    return static_cast<std::uint8_t>((ink * black + 127) / 255);
}

Result jpegDecode(Bytes bytes, Info* info_out, Image* image) {
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    cinfo.err = &errors.manager;
    setErrors(&errors.manager);
    // Volatile because it is assigned after setjmp and read in the jump branch, where a plain
    // local would be indeterminate. Null makes the free harmless when no CMYK row was allocated.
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
    // Checked before the pixel buffer is sized, so an oversized header costs no such memory and
    // the caller's image stays as it was.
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
        // Unit 1 is dots per inch, unit 2 dots per centimetre: 118 becomes 299.72. Unit 0 gives
        // only a pixel aspect ratio, so resolution is left alone.
        if (cinfo.saw_JFIF_marker && cinfo.X_density > 0) {
            if (cinfo.density_unit == 1) info_out->resolution = cinfo.X_density;
            if (cinfo.density_unit == 2) info_out->resolution = cinfo.X_density * 2.54;
        }
    }
    if (image) {
        const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
        const bool inverted = cinfo.saw_Adobe_marker;
        // libjpeg turns YCCK into CMYK but not CMYK into RGB, so those files go through
        // inkToColour below; others are decoded straight into the image with alpha 255. The choice
        // must come after jpeg_read_header, which sets a default, and before
        // jpeg_start_decompress.
        cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
        jpeg_start_decompress(&cinfo);
        image->width = cinfo.output_width;
        image->height = cinfo.output_height;
        image->rgba.clear();
        // Reserving first fixes the address given to preferHugePages; resize then fits the
        // capacity and does not move it. Widening to size_t matters: 40000 x 30000 x 4 is 4.8
        // billion, past 32 bits.
        image->rgba.reserve(std::size_t{image->width} * image->height * 4);
        platform::preferHugePages(image->rgba.data(), image->rgba.capacity());
        image->rgba.resize(std::size_t{image->width} * image->height * 4);
        if (cmyk) {
            scratch = static_cast<std::uint8_t*>(std::malloc(std::size_t{image->width} * 4));
            if (!scratch) jpegFail(reinterpret_cast<j_common_ptr>(&cinfo));
        }
        // jpeg_read_scanlines advances output_scanline. Short data cannot stall the loop: the
        // memory source warns at its end, and jpegMessage turns that into a jump.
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
        // Reads on to the end marker, so damage met after the last row still fails the load and
        // drops the pixels.
        jpeg_finish_decompress(&cinfo);
    }
    jpeg_destroy_decompress(&cinfo);
    std::free(scratch);
    return {};
}

}  // namespace

// Without an image the decoder stops after the header, so damaged picture data shows only in
// jpegLoad.
Result jpegInfo(Bytes bytes, Info* info) { return jpegDecode(bytes, info, nullptr); }

Result jpegLoad(Bytes bytes, Image* image) { return jpegDecode(bytes, nullptr, image); }

namespace {

// The destination manager over a byte sink: libjpeg fills the buffer, the
// sink takes it when full and at the end. A sink's failure ends the
// encoding by the error road.
struct SinkDestination {
    jpeg_destination_mgr manager;
    ByteSink* sink;
    JOCTET buffer[65536];
};

[[noreturn]] void sinkFailed(j_compress_ptr cinfo, const SinkDestination* to) {
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    std::snprintf(errors->reason, sizeof errors->reason, "%s", to->sink->reason().c_str());
    std::longjmp(errors->jump, 1);
}

extern "C" void sinkStart(j_compress_ptr cinfo) {
    auto* to = reinterpret_cast<SinkDestination*>(cinfo->dest);
    to->manager.next_output_byte = to->buffer;
    to->manager.free_in_buffer = sizeof to->buffer;
}

extern "C" boolean sinkEmpty(j_compress_ptr cinfo) {
    auto* to = reinterpret_cast<SinkDestination*>(cinfo->dest);
    // The whole buffer is written whatever free_in_buffer says, because libjpeg may not have
    // updated the two fields when it calls this.
    if (!to->sink->write(to->buffer, sizeof to->buffer)) sinkFailed(cinfo, to);
    to->manager.next_output_byte = to->buffer;
    to->manager.free_in_buffer = sizeof to->buffer;
    return TRUE;
}

extern "C" void sinkTerminate(j_compress_ptr cinfo) {
    auto* to = reinterpret_cast<SinkDestination*>(cinfo->dest);
    // Reached through jpeg_finish_compress only. With 65000 bytes still free, the last 536 go to
    // the sink.
    const std::size_t used = sizeof to->buffer - to->manager.free_in_buffer;
    if (used > 0 && !to->sink->write(to->buffer, used)) sinkFailed(cinfo, to);
}

}  // namespace

Result encodeJpegRows(RowSource& rows, const JpegOptions& options, ByteSink* sink) {
    const std::uint32_t width = rows.width(), height = rows.height();
    // 65500 is libjpeg's own limit per side; left to libjpeg, the refusal would come back as
    // IoError instead of BadRequest.
    if (width == 0 || height == 0 || width > 65500 || height > 65500)
        return {Outcome::BadRequest, "the image cannot be written as JPEG"};
    const bool argb = rows.order() == RowOrder::Argb;
    jpeg_compress_struct cinfo;
    JpegErrors errors;
    cinfo.err = &errors.manager;
    setErrors(&errors.manager);
    // Allocated before the jump point is set, so the jump cannot skip them.
    SinkDestination* const destination = static_cast<SinkDestination*>(std::malloc(sizeof(SinkDestination)));
    std::uint8_t* const grey = options.grey ? static_cast<std::uint8_t*>(std::malloc(width)) : nullptr;
    if (!destination || (options.grey && !grey)) {
        std::free(destination);
        std::free(grey);
        return {Outcome::IoError, "out of memory"};
    }
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(destination);
        std::free(grey);
        return {Outcome::IoError, errors.reason};
    }
    jpeg_create_compress(&cinfo);
    destination->sink = sink;
    destination->manager.init_destination = sinkStart;
    destination->manager.empty_output_buffer = sinkEmpty;
    destination->manager.term_destination = sinkTerminate;
    cinfo.dest = &destination->manager;
    cinfo.image_width = width;
    cinfo.image_height = height;
    // jpeg_set_defaults derives the file's colour space from in_color_space, so these lines come
    // before it. Quality and density come after, since it resets them.
    cinfo.input_components = options.grey ? 1 : 4;
    cinfo.in_color_space = options.grey ? JCS_GRAYSCALE : argb ? JCS_EXT_ARGB : JCS_EXT_RGBA;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, options.quality < 1 ? 1 : options.quality > 100 ? 100 : options.quality, TRUE);
    if (options.resolution >= 1.0) {
        // The field has 16 bits, hence the cap. 299.72 is stored as 300.
        const double dpi = options.resolution > 65535.0 ? 65535.0 : options.resolution;
        cinfo.density_unit = 1;
        cinfo.X_density = cinfo.Y_density = static_cast<UINT16>(dpi + 0.5);
    }
    jpeg_start_compress(&cinfo, TRUE);
    // The grey sample is the red one.
    const std::size_t red = argb ? 1 : 0;
    bool source_failed = false;
    while (cinfo.next_scanline < height) {
        const std::uint8_t* band = nullptr;
        std::uint32_t count = 0;
        // An empty band counts as a failure, since the loop would otherwise never advance.
        if (!rows.nextRows(&band, &count) || count == 0) {
            source_failed = true;
            break;
        }
        // A band may reach past the picture: with 100 rows, 96 written and 16 offered, 4 are
        // taken.
        count = std::min(count, height - cinfo.next_scanline);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* row = band + std::size_t{i} * width * 4;
            JSAMPROW source = const_cast<JSAMPROW>(row);
            if (options.grey) {
                for (std::uint32_t x = 0; x < width; ++x) grey[x] = row[std::size_t{x} * 4 + red];
                source = grey;
            }
            jpeg_write_scanlines(&cinfo, &source, 1);
        }
    }
    // Finishing with rows missing would raise a libjpeg error and hide the source's failure. Bytes
    // already sent stay in the sink for the caller to discard.
    if (!source_failed) jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::free(destination);
    std::free(grey);
    if (source_failed) return {Outcome::IoError, "the rows could not be read"};
    return {};
}

Result encodeJpeg(const Image& image, const JpegOptions& options, std::vector<std::uint8_t>* out) {
    out->clear();
    // encodeJpegRows reads four bytes per pixel without knowing the buffer's length, so a short
    // buffer is refused here. A zero side passes and is refused there.
    if (image.rgba.size() < std::size_t{image.width} * image.height * 4)
        return {Outcome::BadRequest, "the image cannot be written as JPEG"};
    ImageRows rows(image);
    VectorSink sink(out);
    const Result result = encodeJpegRows(rows, options, &sink);
    if (!result.ok()) out->clear();
    return result;
}

}  // namespace image_io::detail
