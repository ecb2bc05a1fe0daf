// TIFF_RASTER_FILE: libtiff over our file I/O, the header reader and the
// band decoder.
#include "engine/formats/raster/tiff_raster_file.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "engine/formats/library/cfile_io.h"
#include "engine/formats/raster/tiff_client_io.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/pixels/color/pix_types.h"

namespace {

// Reads TIFF files with libtiff, whose input and output run through callbacks onto an OS_FILE.
// Validation checks the byte-order mark, opens a libtiff handle, chooses a file layout and leaves
// the handle open for the pixels. viewTile then asks loadBand for the rows of its tile row,
// unpackRow reduces them to 8-bit samples, and the tile is cut from that band. The callbacks share
// one IO object holding the position, the logical size, the gathered writes and a failure flag
// that stays set. That object must outlive the handle, because closing the handle calls back into
// it.
constexpr const char* LOC_VALIDATE = "TIFF_RASTER_FILE::validateWithOrWithoutFeedBack( Boolean *is_frgn_file, Boolean feedBack)";
constexpr const char* LOC_BAND = "TIFF_RASTER_FILE::viewRowOfTiles( int height )";
// Both limits apply: 20000 x 20000 passes the side limit, but its 400,000,000 pixels exceed 2^28 =
// 268,435,456.
constexpr std::uint64_t LARGEST_PIXELS = std::uint64_t{1} << 28;
constexpr std::uint32_t LARGEST_SIDE = 65535;
constexpr std::uint32_t TAG_PHOTOMETRIC = 262;

// The entries of the first directory hold tag 262 (read from the bytes:
// libtiff fills in a photometric it had to guess). Entries past the file's
// end are not looked at.
bool photometricPresent(OS_FILE* file, std::int64_t size, bool little, std::uint32_t directory) {
    unsigned char count_bytes[2];
    // The sum is formed in 64 bits, so a directory offset close to 2^32 cannot wrap round and pass
    // the test.
    if (directory + std::int64_t{2} > size) return false;
    file->read(directory, 2, reinterpret_cast<char*>(count_bytes));
    if (statusFailed()) return false;
    const std::uint32_t count = FOREIGN_RASTER_FILE::readInteger(reinterpret_cast<char*>(count_bytes), 2, little);
    // The stated count is cut to the whole 12-byte entries the file can hold: a directory at 100
    // in a file of 200 bytes has room for (200 - 102) / 12 = 8. This also bounds the allocation
    // below.
    const std::int64_t available = std::min<std::int64_t>(count, (size - directory - 2) / 12);
    if (available <= 0) return false;
    std::vector<char> entries(static_cast<std::size_t>(available) * 12);
    file->read(directory + 2, static_cast<std::int64_t>(entries.size()), entries.data());
    if (statusFailed()) return false;
    for (std::int64_t i = 0; i < available; ++i) {
        if (FOREIGN_RASTER_FILE::readInteger(entries.data() + i * 12, 2, little) == TAG_PHOTOMETRIC) return true;
    }
    return false;
}

}  // namespace

// ---- libtiff over OS_FILE -------------------------------------------------------------------------

namespace tiff_io {

tsize_t readProc(thandle_t handle, tdata_t buffer, tsize_t size) {
    auto* io = static_cast<TIFF_RASTER_FILE::IO*>(handle);
    // Gathered writes go out first, so that libtiff can read back what it has just written.
    io->flush();
    if (io->failed || size < 0) return -1;
    // A read across the end is shortened, not failed: at position 900 of 1000 bytes, a request for
    // 200 returns 100. A position past the end gives 0.
    const std::int64_t n = std::min<std::int64_t>(size, std::max<std::int64_t>(io->size - io->position, 0));
    if (n > 0) {
        io->file->read(io->position, n, static_cast<char*>(buffer));
        if (statusFailed()) {
            io->failed = true;
            return -1;
        }
    }
    io->position += n;
    return static_cast<tsize_t>(n);
}

// Writes are gathered in one of two ways: bytes inside the borrowed range are remembered by
// address in pieces, others are copied into pending. Changing from one to the other flushes first,
// so at most one of them holds data and the file receives the writes in the order they were made.
tsize_t writeProc(thandle_t handle, tdata_t buffer, tsize_t size) {
    auto* io = static_cast<TIFF_RASTER_FILE::IO*>(handle);
    if (io->failed || size < 0) return -1;
    const auto* bytes = static_cast<const char*>(buffer);
    if (size > 0 && io->borrow_begin && bytes >= io->borrow_begin && bytes + size <= io->borrow_end) {
        // A piece can join the gathered write only if it starts where the last one ended; a gap,
        // copied bytes still waiting or 512 pieces force a flush first.
        if (!io->pending.empty() || (!io->pieces.empty() && io->position != io->pieces_at + io->pieces_bytes) ||
            io->pieces.size() >= 512)
            io->flush();
        if (io->failed) return -1;
        if (io->pieces.empty()) io->pieces_at = io->position;
        io->pieces.push_back({bytes, static_cast<std::size_t>(size)});
        io->pieces_bytes += size;
        io->position += size;
        io->size = std::max(io->size, io->position);
        return size;
    }
    if (!io->pieces.empty()) io->flush();
    if (io->failed) return -1;
    // With pending_at 8 and 100 bytes waiting, a write at 108 follows on. After a seek back to
    // patch an earlier field it does not, and the waiting bytes must go out before the run can
    // start elsewhere.
    const bool follows = io->position == io->pending_at + static_cast<std::int64_t>(io->pending.size());
    if (!follows || io->pending.size() + static_cast<std::size_t>(size) > TIFF_WRITE_BLOCK) io->flush();
    if (io->failed) return -1;
    // Pending is empty here: a block this large on top of any waiting bytes exceeds the limit and
    // has been flushed above. Writing directly therefore keeps the order and saves a copy.
    if (static_cast<std::size_t>(size) >= TIFF_WRITE_BLOCK) {
        io->file->write(io->position, size, bytes);
        if (statusFailed()) {
            io->failed = true;
            return -1;
        }
    } else if (size > 0) {
        if (io->pending.empty()) io->pending_at = io->position;
        io->pending.insert(io->pending.end(), bytes, bytes + size);
    }
    io->position += size;
    // The size counts bytes still in memory, so seeks from the end and size queries are right
    // before a flush.
    io->size = std::max(io->size, io->position);
    return size;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
    auto* io = static_cast<TIFF_RASTER_FILE::IO*>(handle);
    std::int64_t base = 0;
    if (whence == SEEK_CUR) base = io->position;
    if (whence == SEEK_END) base = io->size;
    // libtiff's offset type is unsigned, so a backward move arrives as a huge number; the cast
    // makes it negative again. A target before the start returns -1 and leaves the position alone.
    // Nothing is flushed here, since writeProc compares positions itself.
    const std::int64_t to = base + static_cast<std::int64_t>(offset);
    if (to < 0) return static_cast<toff_t>(-1);
    io->position = to;
    return static_cast<toff_t>(to);
}

// Sends out the last gathered bytes but leaves the OS_FILE open for its owner to close. TIFFClose
// returns nothing, so a failure of this last flush has to be read from io->failed.
int closeProc(thandle_t handle) {
    auto* io = static_cast<TIFF_RASTER_FILE::IO*>(handle);
    io->flush();
    return io->failed ? -1 : 0;
}

toff_t sizeProc(thandle_t handle) { return static_cast<toff_t>(static_cast<TIFF_RASTER_FILE::IO*>(handle)->size); }

// Returning 0 declines memory mapping, so libtiff fetches its data through readProc.
int mapProc(thandle_t, tdata_t*, toff_t*) { return 0; }

void unmapProc(thandle_t, tdata_t, toff_t) {}

// Returning 1 tells libtiff that the error is handled, which keeps its global handler from running
// as well. While opening, the first message is kept and failed stays clear, because libtiff may
// recover and still deliver a usable directory.
int errorProc(TIFF*, void* user_data, const char* module, const char* format, va_list args) {
    auto* io = static_cast<TIFF_RASTER_FILE::IO*>(user_data);
    if (!io || io->quiet) return 1;
    char reason[400];
    std::vsnprintf(reason, sizeof reason, format, args);
    if (io->opening) {
        if (io->open_reason.empty()) io->open_reason = reason;
        return 1;
    }
    io->failed = true;
    // An error already reported, such as a failed file read, is nearer the cause than libtiff's
    // follow-up message and is kept.
    if (statusFailed()) return 1;
    const std::string text = std::string(io->writing ? "File error" : MSG_CFILEIO_DAMAGED) + ": " + reason;
    reportError(io->writing ? OS_FILE_ERROR : CFILEIO_DAMAGED, text.c_str(), io->location ? io->location : module);
    return 1;
}

int warningProc(TIFF*, void*, const char*, const char*, va_list) { return 1; }

TIFF* open(TIFF_RASTER_FILE::IO* io, const char* mode) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return nullptr;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, TIFF_LARGEST_ALLOCATION);
    TIFFOpenOptionsSetErrorHandlerExtR(options, errorProc, io);
    TIFFOpenOptionsSetWarningHandlerExtR(options, warningProc, io);
    TIFF* tiff = TIFFClientOpenExt("TIFF", mode, io, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc,
                                   unmapProc, options);
    // libtiff copies the settings it needs during the open, so the options can be freed whether or
    // not a handle came back.
    TIFFOpenOptionsFree(options);
    return tiff;
}

}  // namespace tiff_io

// Both buffers are emptied even when the write fails or an earlier one has failed: nothing is
// retried, and failed tells the callers that bytes were lost. pieces_bytes must return to 0 with
// the list, or writeProc would misjudge where the next piece belongs.
void TIFF_RASTER_FILE::IO::flush() {
    if (!pieces.empty()) {
        if (!failed) {
            file->writeGather(pieces_at, pieces.data(), pieces.size());
            if (statusFailed()) failed = true;
        }
        pieces.clear();
        pieces_bytes = 0;
    }
    if (pending.empty()) return;
    if (!failed) {
        file->write(pending_at, static_cast<std::int64_t>(pending.size()), pending.data());
        if (statusFailed()) failed = true;
    }
    pending.clear();
}

// ---- the class ------------------------------------------------------------------------------------

TIFF_RASTER_FILE::TIFF_RASTER_FILE(const VL_PATH* path) : FOREIGN_RASTER_FILE(path, 0.0, 0, 0) {}

// The handle is closed in the body, while io_ and the file beneath it still exist.
TIFF_RASTER_FILE::~TIFF_RASTER_FILE() { closeTiff(); }

// May be called repeatedly, as the null handle makes a second call skip the close. Errors are
// silenced first, since libtiff can still complain during the close. The band is forgotten because
// it belonged to the closed handle.
void TIFF_RASTER_FILE::closeTiff() noexcept {
    if (tiff_) {
        if (io_) io_->quiet = true;
        TIFFClose(tiff_);
        tiff_ = nullptr;
    }
    band_first_row_ = -1;
    band_row_count_ = 0;
}

void TIFF_RASTER_FILE::close() {
    // The handle goes before the file, because closing it may still flush through the file.
    closeTiff();
    FOREIGN_RASTER_FILE::close();
}

std::uint32_t TIFF_RASTER_FILE::planRowsPerStrip(std::uint32_t width, std::uint32_t samples) noexcept {
    const std::uint64_t row = std::uint64_t{width} * samples;
    // An empty row would divide by zero and gets one row per strip; so does a row longer than the
    // target, where the division gives 0.
    const std::uint64_t rows = row ? TIFF_STRIP_TARGET_BYTES / row : 1;
    return rows ? static_cast<std::uint32_t>(rows) : 1;
}

// There are two kinds of refusal. Returning with FALSE and no error means that this reader does
// not take the file; a reported error means a TIFF that is damaged or too large. A valid result
// leaves the handle open for loadBand.
void TIFF_RASTER_FILE::validateWithOrWithoutFeedBack(Boolean* is_frgn_file, Boolean, CustomSelectPtr) {
    ENGINE_ROUTINE;
    *is_frgn_file = FALSE;
    closeTiff();
    std::int64_t size = 0;
    viewFileSize(&size);
    if (statusFailed() || size < 8) return;
    char header[8];
    read(0, 8, header);
    if (statusFailed()) return;
    bool little = false;
    if (header[0] == 'I' && header[1] == 'I') {
        little = true;
    } else if (!(header[0] == 'M' && header[1] == 'M')) {
        return;
    }
    // 42 marks classic TIFF. BigTIFF carries 43 and is turned away here, which fits the 4-byte
    // directory offset read below.
    if (readInteger(header + 2, 2, little ? TRUE : FALSE) != 42) return;
    little_endian_ = little ? 1 : 0;
    photometric_present_ =
        photometricPresent(this, size, little, readInteger(header + 4, 4, little ? TRUE : FALSE)) ? TRUE : FALSE;
    if (statusFailed()) return;

    // The former handle was closed at the top, so no handle still points at the IO replaced here.
    io_ = std::make_unique<IO>();
    io_->file = this;
    io_->size = size;
    io_->location = LOC_VALIDATE;
    // libtiff reads past what it can mend in a directory (an empty entry, an
    // unknown type); only a directory it gives up on is damaged.
    io_->opening = true;
    tiff_ = tiff_io::open(io_.get(), "rm");
    io_->opening = false;
    if (!tiff_) {
        // A failed file read has already set the status; otherwise libtiff's first kept reason is
        // added to the message.
        if (!statusFailed()) {
            const std::string text = io_->open_reason.empty() ? std::string(MSG_CFILEIO_DAMAGED)
                                                              : std::string(MSG_CFILEIO_DAMAGED) + ": " + io_->open_reason;
            reportError(CFILEIO_DAMAGED, text.c_str(), LOC_VALIDATE);
        }
        return;
    }
    if (statusFailed()) return;
    std::uint32_t w = 0, h = 0;
    std::uint16_t planar = 1;
    TIFFGetField(tiff_, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tiff_, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_BITSPERSAMPLE, &bits_);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLESPERPIXEL, &samples_);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_COMPRESSION, &compression_);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_PLANARCONFIG, &planar);
    // The tag can be in the bytes and still be rejected by libtiff; the layout is then chosen from
    // the sample count, as if the tag were absent.
    if (!TIFFGetField(tiff_, TIFFTAG_PHOTOMETRIC, &photometric_)) photometric_present_ = FALSE;
    if (statusFailed()) return;
    if (TIFFIsTiled(tiff_) || (compression_ != COMPRESSION_NONE && compression_ != COMPRESSION_LZW)) return;
    // With a single sample per pixel, separate planes and interleaved samples are stored alike, so
    // the planar setting matters only above one.
    if (planar != PLANARCONFIG_CONTIG && samples_ > 1) return;
    if (bits_ != 1 && bits_ != 2 && bits_ != 4 && bits_ != 8 && bits_ != 16) return;
    std::int32_t layout = 0;
    std::uint32_t channels = 0;
    indexed_ = 0;
    if (photometric_present_) {
        // Layout 9 is grey with 0 as white, which unpackRow inverts. A palette image has one index
        // per pixel but counts as RGB, since viewTile looks the colours up. Other photometric
        // values are not taken, even with four samples; layout 6 is reached only through the
        // branch without a photometric value.
        switch (photometric_) {
            case PHOTOMETRIC_MINISWHITE: layout = 9; channels = 1; break;
            case PHOTOMETRIC_MINISBLACK: layout = 8; channels = 1; break;
            case PHOTOMETRIC_RGB: layout = 4; channels = 3; break;
            case PHOTOMETRIC_PALETTE: layout = 4; channels = 1; indexed_ = 1; break;
            default: return;
        }
    } else if (samples_ <= 1) {
        layout = 8, channels = 1;
    } else if (samples_ == 3) {
        layout = 4, channels = 3;
    } else if (samples_ == 4) {
        layout = 6, channels = 4;
    } else {
        return;
    }
    // More samples than channels are allowed and skipped later: RGB with a fourth sample keeps
    // three. Palette images must have exactly one sample of at most 8 bits, matching the 256-entry
    // table.
    if (std::max<std::uint32_t>(samples_, 1) < channels || (indexed_ && (samples_ > 1 || bits_ > 8))) return;
    if (w > LARGEST_SIDE || h > LARGEST_SIDE || std::uint64_t{w} * h > LARGEST_PIXELS) {
        reportError(CFILEIO_TOO_LARGE, MSG_CFILEIO_TOO_LARGE, LOC_VALIDATE);
        return;
    }
    // Every strip must lie inside the file. libtiff guesses the extent of
    // strips whose byte counts are missing or mistyped, and its decoders
    // misbehave on strips said to run past the end of the file.
    const std::uint32_t strips = TIFFNumberOfStrips(tiff_);
    for (std::uint32_t s = 0; s < strips; ++s) {
        const std::uint64_t offset = TIFFGetStrileOffset(tiff_, s), count = TIFFGetStrileByteCount(tiff_, s);
        // The count is compared with what remains after the offset, because offset + count could
        // wrap. In a file of 1000 bytes a strip at 900 may have 100 bytes, but not 101.
        if (offset > static_cast<std::uint64_t>(io_->size) || count > static_cast<std::uint64_t>(io_->size) - offset) {
            const std::string text = std::string(MSG_CFILEIO_DAMAGED) + ": a strip runs past the end of the file";
            reportError(CFILEIO_DAMAGED, text.c_str(), LOC_VALIDATE);
            return;
        }
    }
    if (indexed_) {
        std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (!TIFFGetField(tiff_, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue) return;
        // The table always has 256 entries of R, G, B, so even an index beyond a damaged or short
        // palette stays inside it and gives black. The 16-bit map values keep their high byte:
        // 65535 becomes 255.
        color_table_.assign(768, 0);
        const std::uint32_t entries = 1u << bits_;
        for (std::uint32_t i = 0; i < entries; ++i) {
            color_table_[3 * i] = static_cast<std::uint8_t>(red[i] >> 8);
            color_table_[3 * i + 1] = static_cast<std::uint8_t>(green[i] >> 8);
            color_table_[3 * i + 2] = static_cast<std::uint8_t>(blue[i] >> 8);
        }
    }
    float x_resolution = 0.0f, y_resolution = 0.0f;
    std::uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (TIFFGetField(tiff_, TIFFTAG_XRESOLUTION, &x_resolution) &&
        TIFFGetField(tiff_, TIFFTAG_YRESOLUTION, &y_resolution)) {
        // Only centimetre values are converted; other units pass unchanged. 118 per centimetre
        // becomes 299.72 and is then cut to 299.
        if (unit == RESUNIT_CENTIMETER) {
            x_resolution *= 2.54f;
            y_resolution *= 2.54f;
        }
        // Integers, as the resolution's rational is read.
        setResolution(static_cast<float>(static_cast<std::int64_t>(std::min(x_resolution, 1e6f))),
                      static_cast<float>(static_cast<std::int64_t>(std::min(y_resolution, 1e6f))));
    }
    // The paths are relative to the image's size.
    width_ = w;
    height_ = h;
    deletePathRegions();
    std::uint32_t resource_bytes = 0;
    void* resources = nullptr;
    // The resource block belongs to the libtiff handle, so it is read here while the handle is
    // open.
    if (TIFFGetField(tiff_, TIFFTAG_PHOTOSHOP, &resource_bytes, &resources) && resources && resource_bytes > 0) {
        _readPSResources(static_cast<const char*>(resources), resource_bytes);
    }
    if (statusFailed()) return;
    setFileLayout(layout);
    // keep_ is the number of bytes per pixel in the decoded band; loadBand, unpackRow and viewTile
    // all step by it and must agree.
    keep_ = indexed_ ? 1 : channels;
    band_first_row_ = -1;
    *is_frgn_file = TRUE;
}

// Turns one decoded scanline into keep_ bytes per pixel, dropping extra samples and inverting
// layout 9. Palette indices pass through unscaled, since viewTile uses them to address the colour
// table.
void TIFF_RASTER_FILE::unpackRow(const std::uint8_t* from, std::uint8_t* to) const {
    const std::uint32_t samples = std::max<std::uint32_t>(samples_, 1);
    const bool invert = file_layout_ == 9;
    if (bits_ == 8) {
        if (samples == keep_ && !invert) {
            std::memcpy(to, from, static_cast<std::size_t>(width_) * keep_);
            return;
        }
        for (std::uint32_t x = 0; x < width_; ++x, from += samples, to += keep_) {
            for (std::uint32_t c = 0; c < keep_; ++c) to[c] = invert ? static_cast<std::uint8_t>(255 - from[c]) : from[c];
        }
        return;
    }
    if (bits_ == 16) {
        const auto* wide = reinterpret_cast<const std::uint16_t*>(from);
        for (std::uint32_t x = 0; x < width_; ++x, wide += samples, to += keep_) {
            for (std::uint32_t c = 0; c < keep_; ++c) {
                std::uint16_t v = 0;
                // libtiff has already put 16-bit samples into the machine's byte order, so the
                // shift yields the high byte on either kind of machine: 0x1234 becomes 0x12.
                std::memcpy(&v, wide + c, 2);
                const auto high = static_cast<std::uint8_t>(v >> 8);
                to[c] = invert ? static_cast<std::uint8_t>(255 - high) : high;
            }
        }
        return;
    }
    // 1, 2 or 4 bits, most significant first; the row starts on a byte.
    const std::uint32_t top = (1u << bits_) - 1;
    std::uint64_t bit = 0;
    for (std::uint32_t x = 0; x < width_; ++x, to += keep_) {
        // The loop also runs over samples that are not kept, because the bit position has to move
        // past them to reach the next pixel.
        for (std::uint32_t c = 0; c < samples; ++c, bit += bits_) {
            if (c >= keep_) continue;
            // For 2-bit samples at bit 10: byte 1, bit 2 within it, shift 8 - 2 - 2 = 4. Sample
            // widths of 1, 2 and 4 divide 8, so no sample crosses a byte boundary.
            const std::uint32_t shift = 8 - bits_ - static_cast<std::uint32_t>(bit & 7);
            const std::uint32_t v = (from[bit >> 3] >> shift) & top;
            // Grey and colour samples are stretched to the full range: a 4-bit 9 becomes 9 * 255 /
            // 15 = 153, and a set 1-bit sample 255.
            std::uint8_t value = indexed_ ? static_cast<std::uint8_t>(v) : static_cast<std::uint8_t>(v * 255 / top);
            if (invert) value = static_cast<std::uint8_t>(255 - value);
            to[c] = value;
        }
    }
}

// Decodes full-width rows from top onwards into tiff_band_, so the tiles beside each other in a
// tile row share one decoding. Needs the handle left open by a successful validation.
void TIFF_RASTER_FILE::loadBand(std::uint32_t top, std::uint32_t rows) {
    ENGINE_ROUTINE;
    if (!tiff_) {
        reportInvalidInvocation(LOC_BAND);
        return;
    }
    io_->location = LOC_BAND;
    const tmsize_t scan_bytes = TIFFScanlineSize(tiff_);
    const std::size_t band_bytes = static_cast<std::size_t>(width_) * keep_ * rows;
    try {
        // Both buffers grow but never shrink here, so later bands can reuse the memory.
        if (scan_bytes > 0 && scanline_.size() < static_cast<std::size_t>(scan_bytes))
            scanline_.resize(static_cast<std::size_t>(scan_bytes));
        if (tiff_band_.size() < band_bytes) tiff_band_.resize(band_bytes);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_BAND);
        return;
    }
    if (scan_bytes <= 0) {
        if (!statusFailed()) reportError(CFILEIO_DAMAGED, MSG_CFILEIO_DAMAGED, LOC_BAND);
        return;
    }
    // The band counts as not loaded while it is being overwritten; if a row fails, viewTile cannot
    // mistake the half-filled buffer for a finished band.
    band_first_row_ = -1;
    for (std::uint32_t r = 0; r < rows; ++r) {
        // libtiff can report an error through errorProc and still return success for the row, so
        // the failure flag is tested too. Rows are requested in ascending order, which spares LZW
        // strips from being decoded again from their start.
        if (TIFFReadScanline(tiff_, scanline_.data(), top + r, 0) < 0 || io_->failed) {
            if (!statusFailed()) reportError(CFILEIO_DAMAGED, MSG_CFILEIO_DAMAGED, LOC_BAND);
            return;
        }
        unpackRow(scanline_.data(), tiff_band_.data() + static_cast<std::size_t>(r) * width_ * keep_);
    }
    band_first_row_ = top;
    band_row_count_ = rows;
}

void TIFF_RASTER_FILE::viewTile(char* tile) {
    ENGINE_ROUTINE;
    // The loops below assume the pixel size of the store type that belongs to each layout, so
    // another pairing is refused before the tile is touched.
    const bool pair_known = (pixel_type_ == RGBA8 && file_layout_ == 4) ||
                            (pixel_type_ == CMYKA8 && file_layout_ == 6) ||
                            (pixel_type_ == GRAYA8 && (file_layout_ == 8 || file_layout_ == 9));
    if (!pair_known) {
        reportError(FOREIGN_UNKNOWN_PIXEL_TYPE, MSG_FOREIGN_UNKNOWN_PIXEL_TYPE, "TIFF_RASTER_FILE::viewTile( char * )");
        return;
    }
    TILE_AREA area;
    if (!clearCurrentTile(tile, &area)) return;
    const std::uint32_t left = area.left, top = area.top, columns = area.columns, rows = area.rows;
    // The band is identified by its first row and row count. With an image 1000 wide and tiles of
    // 256, the first of four tiles decodes the rows and the other three reuse them.
    if (band_first_row_ != static_cast<std::int64_t>(top) || band_row_count_ != rows) {
        loadBand(top, rows);
        if (statusFailed()) return;
    }
    const std::uint8_t* table = color_table_.data();
    for (std::uint32_t r = 0; r < rows; ++r) {
        // In a band 1000 pixels wide with keep_ 3, row 2 of the tile at left 256 starts at (2 *
        // 1000 + 256) * 3 = 6768.
        const std::uint8_t* from = tiff_band_.data() + (static_cast<std::size_t>(r) * width_ + left) * keep_;
        auto* to = reinterpret_cast<std::uint8_t*>(tile) + static_cast<std::size_t>(r) * tile_row_bytes_;
        if (indexed_) {
            for (std::uint32_t x = 0; x < columns; ++x, to += 4) {
                const std::uint8_t* entry = table + 3 * from[x];
                to[1] = entry[0];
                to[2] = entry[1];
                to[3] = entry[2];
            }
        } else if (keep_ == 3) {
            for (std::uint32_t x = 0; x < columns; ++x, from += 3, to += 4) {
                to[1] = from[0];
                to[2] = from[1];
                to[3] = from[2];
            }
        } else if (keep_ == 4) {
            // Store pixels begin with the alpha byte, so the four inks go to bytes 1 to 4 of each
            // 5-byte pixel; the other branches leave byte 0 free in the same way.
            for (std::uint32_t x = 0; x < columns; ++x, from += 4, to += 5) std::memcpy(to + 1, from, 4);
        } else {
            for (std::uint32_t x = 0; x < columns; ++x, to += 2) to[1] = from[x];
        }
    }
    fillAlpha(tile);
}

// While collecting_ is set, the bytes are appended to that vector and the file is not touched. The
// offset does not place them, so the calls must come in file order; the returned end offset lets a
// caller carry on as after a real write.
std::int64_t TIFF_RASTER_FILE::write(const char* data, std::int64_t count, std::int64_t offset) {
    if (collecting_) {
        collecting_->insert(collecting_->end(), data, data + count);
        return offset + count;
    }
    return FOREIGN_RASTER_FILE::write(data, count, offset);
}
