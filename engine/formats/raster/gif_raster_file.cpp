// GIF_RASTER_FILE: construction, the process-wide export settings and the
// reading side (giflib's decoder over the file's own reads).
#include "engine/formats/raster/gif_raster_file.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "engine/formats/library/cfile_io.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/palette.h"
#include "platform/image_io/image_io.h"

namespace {

constexpr const char* LOC_READ_GIF = "GIF_RASTER_FILE:: _readGIF(int imageNumber, Boolean feedBack)";
constexpr const char* LOC_READ_IMAGE =
    "GIF_RASTER_FILE::_readImage(int len,int height, unsigned char cmap[3][MAXCOLORMAPSIZE],int interlace,int ignore)";
constexpr const char* LOC_VIEW_TILE = "GIF_RASTER_FILE::viewTile( )";

// Size in bytes of the decoder's buffer and the largest single read from the file, 65536.
constexpr std::size_t READ_AHEAD = 1 << 16;

// The process-wide settings of the GIF exports.
INDEX_COLOR_TABLE* shared_table = nullptr;
std::uint8_t transparent_colour[4] = {0, 0, 0, 0};
Boolean fixed_palette = FALSE;
const GIF_ANIMATION_REQUEST* animation_request = nullptr;

// The product is taken in 64 bits, where two 32-bit sides cannot overflow. A side of 0 passes, so
// _readGIF tests for an empty screen separately.
bool withinLimits(std::uint64_t width, std::uint64_t height) {
    const image_io::Limits limits = image_io::limits();
    return width <= limits.max_side && height <= limits.max_side && width * height <= limits.max_pixels;
}

}  // namespace

// giflib's decoder and the read-ahead buffer its reads are served from.
struct GIF_RASTER_FILE::Decoder {
    // The file whose reads feed giflib; readFromFile reaches it through the decoder it finds in
    // UserData.
    GIF_RASTER_FILE* owner = nullptr;
    GifFileType* gif = nullptr;
    std::int64_t length = 0;
    // The file offset of the next byte giflib will be given, which usually lies behind the end of
    // what has been read ahead.
    std::int64_t position = 0;
    std::vector<std::uint8_t> buffer;
    // The file offset of buffer[0]. The valid bytes cover buffer_start up to, but not including,
    // buffer_start + buffer_length; a length of 0 forces a read on the next request.
    std::int64_t buffer_start = 0;
    std::int64_t buffer_length = 0;
};

GIF_RASTER_FILE::GIF_RASTER_FILE(const VL_PATH* path) : FOREIGN_RASTER_FILE(path, 0.0, 0, 0) {}

// The decoder is closed here because the base destructor no longer reaches this class's close().
GIF_RASTER_FILE::~GIF_RASTER_FILE() {
    closeDecoder();
    delete own_table_;
    own_table_ = nullptr;
}

// ---- process-wide settings ------------------------------------------------------------------------

INDEX_COLOR_TABLE* GIF_RASTER_FILE::viewSharedColorTable() noexcept { return shared_table; }

void GIF_RASTER_FILE::adoptSharedColorTable(INDEX_COLOR_TABLE* table) noexcept {
    // Without this test, adopting the table already in use would delete it and keep a dangling
    // pointer.
    if (table == shared_table) return;
    delete shared_table;
    shared_table = table;
}

// Alpha comes last in the arguments but first in the stored bytes, the order in which
// viewTransparentColor hands them out.
void GIF_RASTER_FILE::setTransparentColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                          std::uint8_t alpha) noexcept {
    transparent_colour[0] = alpha;
    transparent_colour[1] = red;
    transparent_colour[2] = green;
    transparent_colour[3] = blue;
}

const std::uint8_t* GIF_RASTER_FILE::viewTransparentColor() noexcept { return transparent_colour; }

void GIF_RASTER_FILE::setFixedPalette(Boolean fixed) noexcept { fixed_palette = fixed ? TRUE : FALSE; }

Boolean GIF_RASTER_FILE::viewFixedPalette() noexcept { return fixed_palette; }

// Only the pointer is kept, so the request has to outlive the exports that read it.
void GIF_RASTER_FILE::setAnimationRequest(const GIF_ANIMATION_REQUEST* request) noexcept {
    animation_request = request;
}

const GIF_ANIMATION_REQUEST* GIF_RASTER_FILE::viewAnimationRequest() noexcept { return animation_request; }

// Gives the smallest bit count whose power of two holds the colours, but never below 2, the least
// code size GIF's LZW data allows. 5 colours need 3 bits, 17 need 5, and one colour still gets 2.
std::int32_t GIF_RASTER_FILE::_bitsForColorCount(std::int32_t count) noexcept {
    if (count <= 4) return 2;
    if (count <= 8) return 3;
    if (count <= 16) return 4;
    if (count <= 32) return 5;
    if (count <= 64) return 6;
    if (count <= 128) return 7;
    return 8;
}

// ---- reading --------------------------------------------------------------------------------------

int GIF_RASTER_FILE::readFromFile(GifFileType* gif, unsigned char* bytes, int count) {
    auto* decoder = static_cast<Decoder*>(gif->UserData);
    // With a failure already pending no more bytes are handed out; giflib takes the short count as
    // a read error and stops.
    if (!decoder || count <= 0 || statusFailed()) return 0;
    int done = 0;
    while (done < count && decoder->position < decoder->length) {
        const std::int64_t in_buffer = decoder->position - decoder->buffer_start;
        // True before the first read and once the buffer is used up: with buffer_start 0 and
        // buffer_length 65536, position 65536 lies just past the end.
        if (in_buffer < 0 || in_buffer >= decoder->buffer_length) {
            // The last read is cut to what the file still holds. A file of 70000 bytes is read as
            // 65536 and then 4464.
            const std::int64_t want =
                std::min<std::int64_t>(static_cast<std::int64_t>(READ_AHEAD), decoder->length - decoder->position);
            decoder->owner->readWithOrWithoutFeedBack(decoder->position, want,
                                                      reinterpret_cast<char*>(decoder->buffer.data()), FALSE);
            if (statusFailed()) {
                // The failed read may have overwritten part of the buffer, so none of it may count
                // as valid any more.
                decoder->buffer_length = 0;
                return done;
            }
            decoder->buffer_start = decoder->position;
            decoder->buffer_length = want;
            continue;
        }
        // A request can straddle two buffers: for 300 bytes with 100 left, the loop copies 100,
        // reads ahead, and then copies 200.
        const std::int64_t take = std::min<std::int64_t>(count - done, decoder->buffer_length - in_buffer);
        std::memcpy(bytes + done, decoder->buffer.data() + in_buffer, static_cast<std::size_t>(take));
        done += static_cast<int>(take);
        decoder->position += take;
    }
    // At the end of the file this is less than count, which is how giflib learns that the data is
    // truncated.
    return done;
}

// The Decoder has no destructor to close giflib's handle, so that must happen before the reset.
// Calling this with no decoder open does nothing.
void GIF_RASTER_FILE::closeDecoder() noexcept {
    if (decoder_ && decoder_->gif) {
        int error = 0;
        DGifCloseFile(decoder_->gif, &error);
    }
    decoder_.reset();
}

void GIF_RASTER_FILE::close() {
    // The decoder reads through this file, so it goes before the base class closes the file.
    closeDecoder();
    decoder_restart_ = 1;
    FOREIGN_RASTER_FILE::close();
}

// The decoder stays open; the flag makes viewTile scan the file again when the first band is next
// asked for.
void GIF_RASTER_FILE::finish() { decoder_restart_ = 1; }

void GIF_RASTER_FILE::reportDecodeError(std::int32_t gif_error, const char* location) {
    // A failed file read also makes giflib fail. The read failure is the real cause and was
    // reported first, so it is kept.
    if (statusFailed()) return;
    std::string text = MSG_CFILEIO_DAMAGED;
    // giflib returns null for a code it has no text for; the general message then stands alone.
    if (const char* reason = GifErrorString(gif_error)) text += std::string(": ") + reason;
    reportError(CFILEIO_DAMAGED, text.c_str(), location);
}

void GIF_RASTER_FILE::validateWithOrWithoutFeedBack(Boolean* is_frgn_file, Boolean /*feedBack*/,
                                                    CustomSelectPtr state) {
    ENGINE_ROUTINE;
    *is_frgn_file = FALSE;
    decoder_restart_ = 1;
    // An interlaced plane left from an earlier pass would make viewTile skip the new scan and show
    // old pixels, so it is dropped along with its memory.
    index_plane_.clear();
    index_plane_.shrink_to_fit();
    _readGIF(is_frgn_file);
    if (statusFailed() || !*is_frgn_file) {
        *is_frgn_file = FALSE;
        // Nothing half opened is left behind: neither the decoder nor a partly filled colour
        // table.
        closeDecoder();
        color_table_.clear();
        return;
    }
    if (state) state->proceed = 1;
    setFileLayout(FOREIGN_LAYOUT_BGRA);
}

// Scans from the signature to the first image descriptor and leaves the decoder at the start of
// that image's data. viewTile calls it too, as giflib's decoder cannot go back. A file that is not
// a GIF or holds no image returns with *valid FALSE and no error; damaged data is reported.
void GIF_RASTER_FILE::_readGIF(Boolean* valid) {
    ENGINE_ROUTINE;
    *valid = FALSE;
    closeDecoder();
    const std::int64_t length = viewContentLength();
    if (statusFailed()) return;
    char signature[6] = {};
    // The signature takes 6 bytes and the logical screen descriptor 7, so a shorter file cannot be
    // a GIF.
    if (length < 13) return;
    readWithOrWithoutFeedBack(0, 6, signature, FALSE);
    if (statusFailed()) return;
    if (std::memcmp(signature, "GIF87a", 6) != 0 && std::memcmp(signature, "GIF89a", 6) != 0) return;

    decoder_.reset(new (std::nothrow) Decoder);
    if (decoder_) decoder_->buffer.resize(READ_AHEAD);
    if (!decoder_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_READ_GIF);
        return;
    }
    // Both fields must be set before DGifOpen, which reads the header through readFromFile at
    // once.
    decoder_->owner = this;
    decoder_->length = length;
    int error = 0;
    decoder_->gif = DGifOpen(decoder_.get(), &GIF_RASTER_FILE::readFromFile, &error);
    if (!decoder_->gif) {
        reportDecodeError(error, LOC_READ_GIF);
        return;
    }
    GifFileType* gif = decoder_->gif;
    background_index_ = gif->SBackGroundColor;
    transparency_ = 0;
    transparent_index_ = 0;
    // The table in use: the global one, else zeroes (a file without any
    // table reads black).
    color_table_.assign(768, 0);
    bool has_table = false;
    if (gif->SColorMap) {
        // The table has room for 256 entries of three bytes, 768 in all; entries the file does not
        // give stay black.
        const int entries = std::min(gif->SColorMap->ColorCount, 256);
        for (int i = 0; i < entries; ++i) {
            color_table_[3 * i] = gif->SColorMap->Colors[i].Red;
            color_table_[3 * i + 1] = gif->SColorMap->Colors[i].Green;
            color_table_[3 * i + 2] = gif->SColorMap->Colors[i].Blue;
        }
        has_table = true;
    }
    // The loop leaves only at the first image descriptor or by returning, so the code after it can
    // rely on the image fields being set.
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) {
            reportDecodeError(gif->Error, LOC_READ_GIF);
            return;
        }
        if (record == TERMINATE_RECORD_TYPE) return;  // no image: not a file we open
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* data = nullptr;
            if (DGifGetExtension(gif, &code, &data) == GIF_ERROR) {
                reportDecodeError(gif->Error, LOC_READ_GIF);
                return;
            }
            // data[0] is the length of the sub-block and its bytes follow. In a graphic control
            // block the fourth, data[4], is the transparent index, so a shorter block is not
            // looked at.
            if (code == GRAPHICS_EXT_FUNC_CODE && data && data[0] >= 4) {
                transparent_index_ = data[4];
                COLOR* host = nullptr;
                if (theSession) theSession->viewHostBgColor(&host);
                // The replacement goes into the global table as it stands now; index 5, for
                // example, overwrites bytes 15 to 17. Without a global table, a host colour or an
                // index above 0, the table is left alone.
                if (has_table && host && transparent_index_ > 0) {
                    float red = 0.0f, green = 0.0f, blue = 0.0f;
                    host->getRGB(&red, &green, &blue);
                    transparency_ = 1;
                    color_table_[3 * transparent_index_] = static_cast<std::uint8_t>(red * 255.0f);
                    color_table_[3 * transparent_index_ + 1] = static_cast<std::uint8_t>(green * 255.0f);
                    color_table_[3 * transparent_index_ + 2] = static_cast<std::uint8_t>(blue * 255.0f);
                }
            }
            // The remaining sub-blocks must be read to their end, where data turns null, before
            // giflib can find the next record.
            while (data) {
                if (DGifGetExtensionNext(gif, &data) == GIF_ERROR) {
                    reportDecodeError(gif->Error, LOC_READ_GIF);
                    return;
                }
            }
            continue;
        }
        if (record == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR) {
                reportDecodeError(gif->Error, LOC_READ_GIF);
                return;
            }
            image_left_ = gif->Image.Left;
            image_top_ = gif->Image.Top;
            image_width_ = gif->Image.Width;
            image_height_ = gif->Image.Height;
            interlace_ = gif->Image.Interlace ? 1 : 0;
            if (gif->Image.ColorMap) {
                // Cleared first, so that a local table with fewer entries does not let colours of
                // the global one show through.
                color_table_.assign(768, 0);
                const int entries = std::min(gif->Image.ColorMap->ColorCount, 256);
                for (int i = 0; i < entries; ++i) {
                    color_table_[3 * i] = gif->Image.ColorMap->Colors[i].Red;
                    color_table_[3 * i + 1] = gif->Image.ColorMap->Colors[i].Green;
                    color_table_[3 * i + 2] = gif->Image.ColorMap->Colors[i].Blue;
                }
            }
            break;
        }
    }
    std::uint32_t screen_width = static_cast<std::uint32_t>(gif->SWidth);
    std::uint32_t screen_height = static_cast<std::uint32_t>(gif->SHeight);
    // One side of 0 is enough for both to be replaced. An image 30 wide at left 10 then gives a
    // screen width of 40.
    if (screen_width == 0 || screen_height == 0) {
        // No screen: the image's extent.
        screen_width = static_cast<std::uint32_t>(image_left_ + image_width_);
        screen_height = static_cast<std::uint32_t>(image_top_ + image_height_);
    }
    // The screen and the image are tested apart because each sets the size of a buffer:
    // index_rows_ follows the screen width, index_plane_ the image.
    if (!withinLimits(screen_width, screen_height) || !withinLimits(image_width_, image_height_)) {
        reportError(CFILEIO_TOO_LARGE, MSG_CFILEIO_TOO_LARGE, LOC_READ_GIF);
        return;
    }
    // Still empty after taking the image's extent: there is nothing to show, so the file is not
    // valid, without an error.
    if (screen_width == 0 || screen_height == 0) return;
    width_ = screen_width;
    height_ = screen_height;
    // The decoder now stands before image row 0, and the first band can use it without another
    // scan.
    next_image_row_ = 0;
    decoder_restart_ = 0;
    *valid = TRUE;
}

// Decodes the whole image in one go, since interlaced rows do not come in screen order. Each line
// goes straight to its final place in the plane, which has the size of the image, not of the
// screen.
void GIF_RASTER_FILE::decodePlane() {
    ENGINE_ROUTINE;
    const std::size_t bytes = static_cast<std::size_t>(image_width_) * static_cast<std::size_t>(image_height_);
    try {
        index_plane_.assign(bytes, static_cast<std::uint8_t>(background_index_));
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_READ_IMAGE);
        return;
    }
    static constexpr int START[4] = {0, 4, 2, 1};
    static constexpr int STEP[4] = {8, 8, 4, 2};
    // The four passes follow GIF's interlacing. For a height of 10 the lines arrive as rows 0, 8,
    // then 4, then 2, 6, then 1, 3, 5, 7, 9.
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = START[pass]; y < image_height_; y += STEP[pass]) {
            std::uint8_t* row = index_plane_.data() + static_cast<std::size_t>(y) * image_width_;
            if (DGifGetLine(decoder_->gif, row, image_width_) == GIF_ERROR) {
                reportDecodeError(decoder_->gif->Error, LOC_READ_IMAGE);
                // _loadRows takes a plane that is not empty as fully decoded, so a partly filled
                // one must not remain.
                index_plane_.clear();
                return;
            }
        }
    }
}

// Builds one band of the screen as colour indices. Rows of an interlaced image are copied from the
// plane; others are decoded on the way, so bands have to be asked for from the top down.
void GIF_RASTER_FILE::_loadRows(std::uint32_t r0, std::uint32_t rows) {
    ENGINE_ROUTINE;
    const std::size_t bytes = static_cast<std::size_t>(width_) * rows;
    try {
        // The whole band starts as background, and the image's rows are laid over it; what the
        // image does not cover needs no further work.
        index_rows_.assign(bytes, static_cast<std::uint8_t>(background_index_));
        if (!interlace_) line_.resize(static_cast<std::size_t>(image_width_));
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_READ_IMAGE);
        return;
    }
    if (image_width_ <= 0 || image_height_ <= 0) return;
    if (static_cast<std::uint32_t>(image_left_) >= width_) return;
    const std::uint32_t left = static_cast<std::uint32_t>(image_left_);
    // Only the part on the screen is copied. With a screen width of 100, an image 50 wide at left
    // 80 gives 20 columns, though the full line of 50 is still decoded.
    const std::uint32_t columns = std::min<std::uint32_t>(static_cast<std::uint32_t>(image_width_), width_ - left);
    if (interlace_ && index_plane_.empty()) {
        decodePlane();
        if (statusFailed()) return;
    }
    for (std::uint32_t r = r0; r < r0 + rows; ++r) {
        // Screen rows above the image keep the background, and the first row below it ends the
        // loop. With image_top_ 10, screen row 12 is image row 2.
        if (r < static_cast<std::uint32_t>(image_top_)) continue;
        const std::uint32_t y = r - static_cast<std::uint32_t>(image_top_);
        if (y >= static_cast<std::uint32_t>(image_height_)) break;
        const std::uint8_t* source = nullptr;
        if (interlace_) {
            source = index_plane_.data() + static_cast<std::size_t>(y) * image_width_;
        } else {
            // Rows come top down; rows not asked for are decoded past.
            while (next_image_row_ <= y) {
                // Once a line has been taken the decoder is no longer at the start, so the next
                // request for the first band has to scan again.
                decoder_restart_ = 1;
                if (DGifGetLine(decoder_->gif, line_.data(), image_width_) == GIF_ERROR) {
                    reportDecodeError(decoder_->gif->Error, LOC_READ_IMAGE);
                    return;
                }
                ++next_image_row_;
            }
            // The decoder is already past this row and line_ holds a later one, so the row keeps
            // the background.
            if (next_image_row_ != y + 1) continue;
            source = line_.data();
        }
        std::memcpy(index_rows_.data() + static_cast<std::size_t>(r - r0) * width_ + left, source, columns);
    }
}

// The tile in the first column loads the index rows for its whole band; the other tiles of the
// band only cut their part out of index_rows_. Tiles must therefore be asked for from left to
// right within a band.
void GIF_RASTER_FILE::viewTile(char* tile) {
    ENGINE_ROUTINE;
    const std::size_t tile_bytes = static_cast<std::size_t>(tile_width_) * tile_height_ * store_pixel_bytes_;
    if (tiles_across_ == 0 || current_tile_ < 1) {
        std::memset(tile, 0, tile_bytes);
        return;
    }
    if (store_pixel_bytes_ != 4) {
        reportError(FOREIGN_UNKNOWN_PIXEL_TYPE, MSG_FOREIGN_UNKNOWN_PIXEL_TYPE, LOC_VIEW_TILE);
        return;
    }
    // With 4 tiles across, tile 6 gives t = 5, which is row 1, column 1.
    const auto t = static_cast<std::uint32_t>(current_tile_ - 1);
    const std::uint32_t tile_row = t / tiles_across_, tile_column = t % tiles_across_;
    const std::uint32_t r0 = tile_row * tile_height_;
    // The last band may be shorter: a height of 600 with tiles of 256 leaves 88 rows from row 512.
    const std::uint32_t rows = std::min(tile_height_, height_ - r0);
    if (tile_column == 0) {
        if (r0 == 0 && (decoder_restart_ || !decoder_)) {
            // The image is read again from its start.
            Boolean valid = FALSE;
            // An interlaced image that is already in its plane needs no decoder, so the scan is
            // skipped.
            const bool had_plane = interlace_ && !index_plane_.empty();
            if (!had_plane) {
                _readGIF(&valid);
                if (statusFailed()) return;
                if (!valid) {
                    reportDecodeError(D_GIF_ERR_NO_IMAG_DSCR, LOC_READ_IMAGE);
                    return;
                }
            }
        }
        // Only the first band may open a decoder. A later band of a plain image without one has no
        // position to continue from.
        if (!interlace_ && !decoder_) {
            reportDecodeError(D_GIF_ERR_NOT_READABLE, LOC_READ_IMAGE);
            return;
        }
        _loadRows(r0, rows);
        if (statusFailed()) return;
    }
    // Catches a tile whose band was not loaded, before the loops below read past the end of
    // index_rows_.
    if (index_rows_.size() < static_cast<std::size_t>(width_) * rows) {
        reportError(FOREIGN_INVALID_TILE, MSG_FOREIGN_INVALID_TILE, LOC_VIEW_TILE);
        return;
    }
    // The part of an edge tile beyond the picture stays zero, alpha included.
    std::memset(tile, 0, tile_bytes);
    const std::uint32_t c0 = tile_column * tile_width_;
    const std::uint32_t columns = std::min(tile_width_, width_ - c0);
    // The table's entries as whole pixels (A, R, G, B bytes).
    std::uint8_t pixels[256][4] = {};
    const bool has_table = color_table_.size() >= 768;
    for (int i = 0; i < 256; ++i) {
        pixels[i][0] = 255;
        if (has_table) std::memcpy(&pixels[i][1], color_table_.data() + 3 * i, 3);
    }
    for (std::uint32_t y = 0; y < rows; ++y) {
        // Index rows are as long as the screen is wide, while tile rows are tile_width_ pixels
        // long, so the two pointers advance by different strides.
        const std::uint8_t* index = index_rows_.data() + static_cast<std::size_t>(y) * width_ + c0;
        auto* out = reinterpret_cast<std::uint8_t*>(tile) + static_cast<std::size_t>(y) * tile_width_ * 4;
        for (std::uint32_t x = 0; x < columns; ++x) std::memcpy(out + 4 * x, pixels[index[x]], 4);
    }
}
