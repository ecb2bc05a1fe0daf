/*
 * Compresses pixel rows to JPEG and back with libjpeg, between the caller's buffers or row
 * callbacks. setParameters and setRowAccess only store the description of the block; compress and
 * decompress check it, allocate one scratch buffer and pass everything on as a plain BLOCK. The
 * library calls run in two routines that turn libjpeg's errors into a return code by longjmp, one
 * at a time in the process under a shared lock. The reason for a failure ends up in message_, and
 * a destination that is too small is a result of its own, not a failure.
 */
#include "engine/formats/jpeg_compressor.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <jpeglib.h>

namespace {

// fail puts the name of the offending argument in front of these first two.
constexpr const char* VALUE_TEXT = "'s value is incorect.";
constexpr const char* POINTER_TEXT = " is invalid pointer.";
constexpr const char* IMAGE_INFO_TEXT = "Failed in get_image_info";
constexpr const char* OUTPUT_FULL_TEXT = "the compressed data does not fit the destination";

// How a routine under the trap ended.
enum TRAP_CODE : int { TRAP_NONE = 0, TRAP_ERROR = 1, TRAP_FULL = 2 };

// libjpeg's error manager with the jump back into the routine that set it up
// and the text of the failure. Everything the routines under the trap use is
// plain data: a longjmp skips no destructor.
struct ERROR_TRAP {
    // Must stay the first member: libjpeg hands back a pointer to it, which trapError casts to the
    // whole trap.
    jpeg_error_mgr pub;
    // Valid only while the routine that called setjmp is still running, so the trap lives on that
    // routine's stack.
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return, and the jump sees to that. The text is
// formatted first, while the library's error state is still at hand.
void trapError(j_common_ptr info) {
    auto* trap = reinterpret_cast<ERROR_TRAP*>(info->err);
    (*info->err->format_message)(info, trap->text);
    std::longjmp(trap->jump, TRAP_ERROR);
}

// A warning means corrupt or truncated data (libjpeg would fill the rest of
// the image with grey and carry on): it fails like an error. Trace messages
// are ignored.
void trapMessage(j_common_ptr info, int level) {
    // libjpeg passes -1 for a warning, and 0 and above for trace messages.
    if (level >= 0) return;
    trapError(info);
}

// The destination: the caller's buffer, never grown.
struct BUFFER_DESTINATION {
    // First member for the same reason as in ERROR_TRAP: info->dest is cast back to the whole
    // structure.
    jpeg_destination_mgr pub;
    std::uint8_t* buffer;
    std::size_t size;
    ERROR_TRAP* trap;
};

// libjpeg calls this from jpeg_start_compress. It then counts free_in_buffer down, and the size of
// the stream is read from what is left.
void initDestination(j_compress_ptr info) {
    auto* dest = reinterpret_cast<BUFFER_DESTINATION*>(info->dest);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = dest->size;
}

// Jumps with its own code so that compress can tell "too small" from an error. libjpeg calls this
// as soon as the free count reaches 0, so a stream that fills the buffer to the last byte counts
// as too large as well. Nothing is returned because the jump leaves the function.
boolean destinationFull(j_compress_ptr info) {
    auto* dest = reinterpret_cast<BUFFER_DESTINATION*>(info->dest);
    std::longjmp(dest->trap->jump, TRAP_FULL);
}

// Nothing to flush, as the bytes are already in the caller's buffer.
void termDestination(j_compress_ptr) {}

// libjpeg's error manager routed into the trap (the jump is set by the caller).
jpeg_error_mgr* armTrap(ERROR_TRAP* trap) {
    // jpeg_std_error fills in the whole manager, so the two handlers must be replaced after it.
    jpeg_error_mgr* err = jpeg_std_error(&trap->pub);
    trap->pub.error_exit = trapError;
    trap->pub.emit_message = trapMessage;
    // A full destination jumps without formatting a message, so the text must start out empty.
    trap->text[0] = '\0';
    return err;
}

// The block as the routines under the trap see it.
struct BLOCK {
    std::int32_t width, height, x_density, y_density;
    // Null when decompressing, and unused when a reader supplies the rows.
    const std::uint8_t* source;
    std::uint8_t* destination;
    std::int64_t destination_size;
    std::int32_t pix_type;
    bool alpha;
    std::uint8_t* row;  // one row of the components without alpha
    JPEG_COMPRESSOR::ROW_READER reader;
    JPEG_COMPRESSOR::ROW_WRITER writer;
    void* context;
    std::uint8_t* pixels;  // one row of the caller's pixels, for the reader and writer
};

// The count excludes alpha. 0 marks an unknown type, which both public calls refuse before libjpeg
// sees it.
std::int32_t componentsOf(std::int32_t pix_type) noexcept {
    switch (pix_type) {
        case JPEG_COMPRESSOR::GREY: return 1;
        case JPEG_COMPRESSOR::RGB: return 3;
        case JPEG_COMPRESSOR::CMYK: return 4;
        default: return 0;
    }
}

// The colour space in which libjpeg reads or writes the caller's rows
// directly, or JCS_UNKNOWN when each row goes through BLOCK::row.
J_COLOR_SPACE directSpace(std::int32_t pix_type, bool alpha) noexcept {
    // libjpeg-turbo has a layout with alpha in front for RGB only; grey and CMYK with alpha have
    // to be packed and unpacked here.
    switch (pix_type) {
        case JPEG_COMPRESSOR::GREY: return alpha ? JCS_UNKNOWN : JCS_GRAYSCALE;
        case JPEG_COMPRESSOR::RGB: return alpha ? JCS_EXT_ARGB : JCS_RGB;
        case JPEG_COMPRESSOR::CMYK: return alpha ? JCS_UNKNOWN : JCS_CMYK;
        default: return JCS_UNKNOWN;
    }
}

J_COLOR_SPACE componentSpace(std::int32_t pix_type) noexcept {
    return pix_type == JPEG_COMPRESSOR::GREY ? JCS_GRAYSCALE
           : pix_type == JPEG_COMPRESSOR::CMYK ? JCS_CMYK
                                               : JCS_RGB;
}

// The JFIF header holds densities in 16 bits: 0 becomes 1 and 70000 becomes 65535.
std::uint16_t densityOf(std::int32_t value) noexcept {
    return static_cast<std::uint16_t>(std::clamp(value, 1, 65535));
}

// Compresses the block; *size the bytes written. Answers a TRAP_CODE.
int compressUnderTrap(const BLOCK* block, int quality, std::int64_t* size, char* text) {
    jpeg_compress_struct info;
    ERROR_TRAP trap;
    BUFFER_DESTINATION dest;
    // Zeroed so that jpeg_destroy_compress finds no memory manager to release if the creation
    // itself fails.
    std::memset(&info, 0, sizeof info);
    info.err = armTrap(&trap);
    // Has to come before the first library call that can fail. It answers 0 now and the trap's
    // code when a handler jumps back here.
    const int code = setjmp(trap.jump);
    if (code != 0) {
        // The trap goes away with this stack frame, so the message is copied to the caller's array
        // before returning.
        std::snprintf(text, JMSG_LENGTH_MAX, "%s", trap.text);
        jpeg_destroy_compress(&info);
        return code;
    }
    jpeg_create_compress(&info);
    dest.pub.init_destination = initDestination;
    dest.pub.empty_output_buffer = destinationFull;
    dest.pub.term_destination = termDestination;
    dest.buffer = block->destination;
    dest.size = static_cast<std::size_t>(block->destination_size);
    dest.trap = &trap;
    info.dest = &dest.pub;

    const std::int32_t components = componentsOf(block->pix_type);
    const J_COLOR_SPACE direct = directSpace(block->pix_type, block->alpha);
    info.image_width = static_cast<JDIMENSION>(block->width);
    info.image_height = static_cast<JDIMENSION>(block->height);
    // Must be set before jpeg_set_defaults, which picks the colour space of the file from it.
    info.in_color_space = direct != JCS_UNKNOWN ? direct : componentSpace(block->pix_type);
    // libjpeg counts the alpha byte of ARGB input as a component here, although it isn't stored in
    // the file.
    info.input_components = direct == JCS_EXT_ARGB ? 4 : components;
    jpeg_set_defaults(&info);
    // TRUE keeps the quantisation values within the 8-bit range that baseline JPEG needs.
    jpeg_set_quality(&info, quality, TRUE);
    info.write_JFIF_header = TRUE;
    // 1 means the densities are in dots per inch.
    info.density_unit = 1;
    info.X_density = densityOf(block->x_density);
    info.Y_density = densityOf(block->y_density);
    jpeg_start_compress(&info, TRUE);

    const std::size_t in_pixel = static_cast<std::size_t>(components + (block->alpha ? 1 : 0));
    const std::size_t in_row = in_pixel * static_cast<std::size_t>(block->width);
    while (info.next_scanline < info.image_height) {
        // The reader answers where the row is. It gets block->pixels as room to build one, but the
        // code uses whatever pointer comes back.
        const std::uint8_t* at =
            block->reader ? block->reader(block->context, static_cast<std::int32_t>(info.next_scanline), block->pixels)
                          : block->source + in_row * info.next_scanline;
        // The cast only satisfies libjpeg's non-const type; the compressor reads the row and
        // doesn't change it.
        JSAMPROW row = const_cast<JSAMPROW>(at);
        if (direct == JCS_UNKNOWN) {
            // Alpha first: the components behind it, packed.
            for (std::int32_t x = 0; x < block->width; ++x) {
                // The + 1 skips the alpha. For grey with alpha, pixel 2 starts at byte 4, so byte
                // 5 is copied to position 2 of the row.
                std::memcpy(block->row + static_cast<std::size_t>(x) * components, at + x * in_pixel + 1,
                            static_cast<std::size_t>(components));
            }
            row = block->row;
        }
        jpeg_write_scanlines(&info, &row, 1);
    }
    // Writes out the data libjpeg still holds, so the destination can turn out full even here. The
    // size is therefore taken after it.
    jpeg_finish_compress(&info);
    *size = static_cast<std::int64_t>(dest.size - dest.pub.free_in_buffer);
    jpeg_destroy_compress(&info);
    return TRAP_NONE;
}

// Decompresses the stream into the block's destination. Answers a
// TRAP_CODE; TRAP_ERROR with an empty text is a stream that is not the
// block.
int decompressUnderTrap(const BLOCK* block, const std::uint8_t* stream, std::int64_t stream_size, char* text) {
    jpeg_decompress_struct info;
    ERROR_TRAP trap;
    std::memset(&info, 0, sizeof info);
    info.err = armTrap(&trap);
    const int code = setjmp(trap.jump);
    if (code != 0) {
        std::snprintf(text, JMSG_LENGTH_MAX, "%s", trap.text);
        jpeg_destroy_decompress(&info);
        return code;
    }
    jpeg_create_decompress(&info);
    // The stream is read in place, so it must stay unchanged until the decompression ends.
    jpeg_mem_src(&info, stream, static_cast<unsigned long>(stream_size));
    jpeg_read_header(&info, TRUE);
    const std::int32_t components = componentsOf(block->pix_type);
    // The destination was sized from the block, not from the stream, so the two must agree before
    // a row is decoded. A grey stream is refused for an RGB block, and samples have to be 8 bits
    // because they are stored as bytes.
    if (info.image_width != static_cast<JDIMENSION>(block->width) ||
        info.image_height != static_cast<JDIMENSION>(block->height) || info.num_components != components ||
        info.data_precision != 8) {
        // The empty text makes decompress report the image info message.
        text[0] = '\0';
        jpeg_destroy_decompress(&info);
        return TRAP_ERROR;
    }
    const J_COLOR_SPACE direct = directSpace(block->pix_type, block->alpha);
    // jpeg_read_header sets a default output space, so this choice must follow it and precede
    // jpeg_start_decompress.
    info.out_color_space = direct != JCS_UNKNOWN ? direct : componentSpace(block->pix_type);
    jpeg_start_decompress(&info);
    const std::size_t out_pixel = static_cast<std::size_t>(components + (block->alpha ? 1 : 0));
    const std::size_t out_row = out_pixel * static_cast<std::size_t>(block->width);
    while (info.output_scanline < info.output_height) {
        // Taken before the read, which moves output_scanline on; the writer needs the number of
        // the row just decoded.
        const std::int32_t y = static_cast<std::int32_t>(info.output_scanline);
        std::uint8_t* at = block->writer ? block->pixels : block->destination + out_row * info.output_scanline;
        JSAMPROW row = direct == JCS_UNKNOWN ? block->row : at;
        // Leaving the loop early doesn't pass as success: jpeg_finish_decompress raises an error
        // when rows are missing, and the trap catches it.
        if (jpeg_read_scanlines(&info, &row, 1) != 1) break;
        if (direct == JCS_UNKNOWN) {
            for (std::int32_t x = 0; x < block->width; ++x) {
                std::uint8_t* pixel = at + x * out_pixel;
                // JPEG carries no alpha, so the pixels come back opaque.
                pixel[0] = 255;
                std::memcpy(pixel + 1, block->row + static_cast<std::size_t>(x) * components,
                            static_cast<std::size_t>(components));
            }
        }
        if (block->writer) block->writer(block->context, y, at);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return TRAP_NONE;
}

}  // namespace

// Shared by all compressors, and created safely on first use as a function static. The row
// callbacks run while it is held, so a reader or writer must not call compress or decompress: the
// mutex isn't recursive.
std::mutex& JPEG_COMPRESSOR::processLock() noexcept {
    static std::mutex lock;
    return lock;
}

std::int32_t JPEG_COMPRESSOR::bytesPerPixel(std::int32_t pix_type, Boolean alpha) noexcept {
    const std::int32_t components = componentsOf(pix_type);
    return components == 0 ? 0 : components + (alpha ? 1 : 0);
}

// A reader replaces the source buffer in compress and a writer replaces the destination in
// decompress. They stay set until the next call, since setParameters doesn't touch them.
void JPEG_COMPRESSOR::setRowAccess(ROW_READER reader, ROW_WRITER writer, void* context) noexcept {
    reader_ = reader;
    writer_ = writer;
    context_ = context;
}

// Nothing is checked here; compress and decompress do that. decompress takes its own destination
// and alpha flag, but still uses the size, dimensions and pixel type stored here.
void JPEG_COMPRESSOR::setParameters(std::int32_t width, std::int32_t height, std::int32_t x_density,
                                    std::int32_t y_density, const std::uint8_t* source, std::uint8_t* destination,
                                    std::int64_t destination_size, std::int32_t pix_type, Boolean alpha) noexcept {
    width_ = width;
    height_ = height;
    x_density_ = x_density;
    y_density_ = y_density;
    source_ = source;
    destination_ = destination;
    destination_size_ = destination_size;
    pix_type_ = pix_type;
    alpha_ = alpha;
}

// Running out of memory becomes a message and FALSE instead of an exception. The buffer holds two
// areas, and the callers place the second at width_ * 4.
Boolean JPEG_COMPRESSOR::makeRow(std::vector<std::uint8_t>* row) {
    try {
        // The components (4 bytes a pixel at most), then a row of pixels (5).
        row->resize(static_cast<std::size_t>(width_) * 9);
    } catch (const std::bad_alloc&) {
        message_ = "out of memory";
        return FALSE;
    }
    return TRUE;
}

Boolean JPEG_COMPRESSOR::fail(const char* name, const char* what) {
    message_ = std::string(name) + what;
    return FALSE;
}

// compressed_size tells the outcomes apart: -1 after a failure, 0 when the destination was too
// small, otherwise the length of the stream. Only a bad quality returns before it is set.
Boolean JPEG_COMPRESSOR::compress(std::int16_t quality, std::int64_t* compressed_size) {
    message_.clear();
    if (quality < QUALITY_MIN || quality > QUALITY_MAX) return fail("quality", VALUE_TEXT);
    if (!compressed_size) return fail("compressed_size_ptr", POINTER_TEXT);
    *compressed_size = -1;
    if (width_ <= 0) return fail("JPEG_COMPRESSOR::expanded_width", VALUE_TEXT);
    if (height_ <= 0) return fail("JPEG_COMPRESSOR::expanded_height", VALUE_TEXT);
    if (!source_ && !reader_) return fail("JPEG_COMPRESSOR::src_buf_ptr", POINTER_TEXT);
    if (!destination_ || destination_size_ <= 0) return fail("JPEG_COMPRESSOR::des_buf_ptr", POINTER_TEXT);
    if (componentsOf(pix_type_) == 0) return fail("JPEG_COMPRESSOR::pix_type", VALUE_TEXT);
    if (width_ > JPEG_MAX_DIMENSION || height_ > JPEG_MAX_DIMENSION) {
        return fail("JPEG_COMPRESSOR::expanded_width", VALUE_TEXT);
    }
    std::vector<std::uint8_t> row;
    if (!makeRow(&row)) return FALSE;
    // For a width of 10 the scratch is 90 bytes: 0 to 39 for the packed components and 40 to 89
    // for the reader's pixels. The writer is null because compress never uses it.
    const BLOCK block{width_,       height_,           x_density_, y_density_,           source_,
                      destination_, destination_size_, pix_type_,  alpha_ != FALSE,      row.data(),
                      reader_,      nullptr,           context_,   row.data() + width_ * 4};
    char text[JMSG_LENGTH_MAX] = {0};
    std::int64_t size = 0;
    int code = TRAP_NONE;
    {
        const std::lock_guard<std::mutex> hold(processLock());
        // Accepted qualities above 100 are compressed as 100, the top of libjpeg's scale.
        code = compressUnderTrap(&block, std::min<int>(quality, 100), &size, text);
    }
    if (code == TRAP_FULL) {
        // Not an error: the caller keeps the block as it is.
        message_ = OUTPUT_FULL_TEXT;
        *compressed_size = 0;
        return TRUE;
    }
    if (code != TRAP_NONE) {
        message_ = text[0] ? text : "JPEG library error";
        return FALSE;
    }
    *compressed_size = size;
    return TRUE;
}

// Rows go straight to the destination or the writer as they are decoded, so after a failure part
// way down the earlier rows have already been delivered.
Boolean JPEG_COMPRESSOR::decompress(const std::uint8_t* source, std::uint8_t* destination, std::int64_t source_size,
                                    Boolean alpha) {
    message_.clear();
    if (!source) return fail("src_buff_ptr", POINTER_TEXT);
    if (!destination && !writer_) return fail("des_buff_ptr", POINTER_TEXT);
    if (source_size < SOURCE_SIZE_MIN) return fail("src_buf_size", VALUE_TEXT);
    const std::int32_t bytes = bytesPerPixel(pix_type_, alpha);
    // The product is taken in 64 bits: 30000 by 30000 pixels of 4 bytes is 3.6 billion, beyond 32
    // bits. With a writer the destination size doesn't matter, as one row at a time is enough.
    if (bytes == 0 || width_ <= 0 || height_ <= 0 ||
        (!writer_ && std::int64_t{width_} * height_ * bytes > destination_size_)) {
        message_ = IMAGE_INFO_TEXT;
        return FALSE;
    }
    std::vector<std::uint8_t> row;
    if (!makeRow(&row)) return FALSE;
    const BLOCK block{width_,      height_, x_density_, y_density_, nullptr,
                      destination, destination_size_, pix_type_, alpha != FALSE, row.data(),
                      nullptr,     writer_, context_,  row.data() + width_ * 4};
    char text[JMSG_LENGTH_MAX] = {0};
    int code = TRAP_NONE;
    {
        const std::lock_guard<std::mutex> hold(processLock());
        code = decompressUnderTrap(&block, source, source_size, text);
    }
    // Either libjpeg's own text or, for a stream that doesn't match the block, the image info
    // message.
    if (code != TRAP_NONE) {
        message_ = text[0] ? text : IMAGE_INFO_TEXT;
        return FALSE;
    }
    return TRUE;
}
