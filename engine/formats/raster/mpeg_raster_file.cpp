/*
 * Shows the frame of a movie at a given time as picture tiles. The constructor opens a reader on
 * the frame source and takes the frame size and duration from it; UpdateBufferIfNeeded then moves
 * the reader on until the held sample fits frame_time_, and drawTile copies one tile's part of
 * that sample as ARGB. viewTile does this for the current tile, refresh for every tile of the
 * owner picture's display store. The reader, the sample and their times are shared by these steps,
 * so the sample must be brought up to date before drawing.
 */
#include "engine/formats/raster/mpeg_raster_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/file_layouts.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/tiles/tile.h"

namespace {

constexpr const char* LOC_UPDATE = "Status_Code MPEG_RASTER_FILE::UpdateBufferIfNeeded()";
constexpr const char* LOC_REFRESH = "MPEG_RASTER_FILE::refresh( )";

}  // namespace

// A source passed in goes before the session's. With no source or no reader the constructor
// returns early, leaving size and movie state as they were.
MPEG_RASTER_FILE::MPEG_RASTER_FILE(const VL_PATH* path, double frame_time, MovieFrameSource* source)
    : FOREIGN_RASTER_FILE(path, frame_time, 0, 0),
      source_(source ? source : (theSession ? theSession->viewMovieFrameSource() : nullptr)) {
    if (!source_) return;
    reader_ = source_->InitPlover(viewPath() ? viewPath()->viewString() : "");
    if (!reader_) return;
    const std::int32_t result = source_->GetDSVideoFileInfo(reader_, &header_, &frame_rate_, &duration_);
    // The height may be negative, which marks rows stored top first, so it is tested only against
    // zero while the width must be positive.
    if (result >= 0 && duration_ != 0.0 && frame_rate_ != 0.0 && header_.compression != MOVIE_FRAME_UNDECODABLE &&
        header_.width > 0 && header_.height != 0) {
        width_ = static_cast<std::uint32_t>(header_.width);
        height_ = static_cast<std::uint32_t>(std::abs(header_.height));
        // Widened to 64 bits before multiplying, so large frames do not overflow: 24 bits at 320 x
        // -240 gives 230,400 bytes.
        frame_bytes_ = std::abs(static_cast<std::int64_t>(header_.bit_count) * header_.width * header_.height / 8);
        seek_time_ = 0.0;
        // A negative time means no sample has been read since the reader was opened;
        // UpdateBufferIfNeeded then seeks first.
        sample_time_ = -1.0;
        is_movie_ = 1;
        return;
    }
    closeReader();
    is_movie_ = 0;
}

// Sample and reader both go back through source_, so the source has to outlive this object.
MPEG_RASTER_FILE::~MPEG_RASTER_FILE() {
    freeSample();
    closeReader();
}

// Nulling the pointer makes a repeated call do nothing. A null reader_ also tells
// UpdateBufferIfNeeded that nothing more can be read.
void MPEG_RASTER_FILE::closeReader() noexcept {
    if (reader_ && source_) source_->FreePlover(reader_);
    reader_ = nullptr;
}

void MPEG_RASTER_FILE::freeSample() noexcept {
    if (sample_ && source_) source_->PloverFreeBuffer(sample_);
    sample_ = nullptr;
    sample_size_ = 0;
}

// Works in three steps: reopen if the time lies behind the reader, seek if nothing has been read
// since opening, then read forward. A failed seek or read closes the reader and reports a silent
// status, which callers must check before drawing.
void MPEG_RASTER_FILE::UpdateBufferIfNeeded() {
    ENGINE_ROUTINE;
    if (!source_) return;
    // The reader only moves forward: an earlier time opens it again.
    if (frame_time_ < seek_time_ || (sample_ && frame_time_ < sample_time_)) {
        freeSample();
        // Forces the seek below to run on the new reader.
        sample_time_ = -1.0;
        closeReader();
        reader_ = source_->InitPlover(viewPath() ? viewPath()->viewString() : "");
    }
    if (!reader_) return;
    if (sample_time_ < 0.0) {
        // Remembers where reading began, since the reader cannot deliver an earlier time without
        // being reopened.
        seek_time_ = frame_time_;
        if (source_->GetDSSampleStart(reader_, frame_time_, 0) < 0) {
            closeReader();
            reportError(STATUS_SILENT, "", LOC_UPDATE);
            return;
        }
    }
    // Stops at the first sample at or after the wanted time: for 1.0 with samples at 0.98 and 1.02
    // it reads both and keeps the second. It also stops once a sample reaches the duration.
    while (reader_ && sample_time_ < frame_time_ && sample_time_ < duration_) {
        std::uint8_t* next = nullptr;
        std::int64_t size = 0;
        double time = sample_time_;
        if (source_->GetDSNextSample(reader_, &next, &size, &time) < 0) {
            // A failing call may still have set next, and nobody else would free that buffer.
            if (next) source_->PloverFreeBuffer(next);
            closeReader();
            reportError(STATUS_SILENT, "", LOC_UPDATE);
            return;
        }
        if (!next) {
            // The end of the movie: the last frame read stays.
            closeReader();
            break;
        }
        // The old sample is freed only when its successor is in hand; that is why the last frame
        // survives the end of the movie.
        freeSample();
        sample_ = next;
        sample_size_ = size;
        sample_time_ = time;
    }
}

// n counts from 0 and across must not be 0. The buffer holds tile_height rows of exactly
// tile_width * 4 bytes. Apart from the columns cleared on the right, pixels the frame does not
// cover keep what the buffer held, which refresh relies on.
void MPEG_RASTER_FILE::drawTile(std::uint32_t n, std::uint32_t tile_width, std::uint32_t tile_height,
                                std::uint32_t across, char* buffer) {
    const std::uint32_t row = n / across, column = n % across;
    const std::int64_t left = static_cast<std::int64_t>(column) * tile_width;
    const std::int64_t top = static_cast<std::int64_t>(row) * tile_height;
    // Columns beyond the image's right edge are zero pixels.
    const std::int64_t inside = std::clamp<std::int64_t>(static_cast<std::int64_t>(width_) - left, 0, tile_width);
    // With width_ 700 and tiles of 256, column 2 starts at 512, so 188 pixels are inside and the
    // last 68 are cleared.
    for (std::uint32_t y = 0; y < tile_height; ++y) {
        char* line = buffer + static_cast<std::size_t>(y) * tile_width * 4;
        std::memset(line + inside * 4, 0, static_cast<std::size_t>(tile_width - inside) * 4);
    }
    const std::int64_t frame_width = header_.width, frame_height = std::abs(header_.height);
    if (!sample_ || frame_width <= 0 || frame_height <= 0) return;
    // Taken from the sample's real size, not from the header's bit count: 230,400 bytes at 320 x
    // 240 give 3. Below 2 nothing is drawn.
    const std::int64_t pixel_bytes = sample_size_ / (frame_width * frame_height);
    if (pixel_bytes < 2) return;
    const FileConvertFn rgb555 = fileToPixConverter(FILE_RGB555, RGBA8);
    for (std::uint32_t y = 0; y < tile_height; ++y) {
        const std::int64_t image_row = top + y - offset_y_;
        if (image_row < 0 || image_row >= frame_height) continue;
        // With a positive height the rows are stored last first: at height 240, image row 0 is
        // read from frame row 239.
        const std::int64_t frame_row = header_.height < 0 ? image_row : frame_height - 1 - image_row;
        const std::uint8_t* source = sample_ + frame_row * frame_width * pixel_bytes;
        auto* to = reinterpret_cast<std::uint8_t*>(buffer) + static_cast<std::size_t>(y) * tile_width * 4;
        for (std::int64_t x = 0; x < inside; ++x) {
            const std::int64_t frame_column = left + x - offset_x_;
            if (frame_column < 0 || frame_column >= frame_width) continue;
            const std::uint8_t* p = source + frame_column * pixel_bytes;
            std::uint8_t* d = to + x * 4;
            if (pixel_bytes == 2) {
                rgb555(p, d);
            } else {
                // The sample holds B, G, R and the tile A, R, G, B; a fourth sample byte is
                // ignored.
                d[1] = p[2];
                d[2] = p[1];
                d[3] = p[0];
            }
            // Set after the colours so that it also replaces any alpha from the 555 converter.
            d[0] = 255;
        }
    }
}

void MPEG_RASTER_FILE::viewTile(char* tile) {
    ENGINE_ROUTINE;
    if (!isMovie()) {
        FOREIGN_RASTER_FILE::viewTile(tile);
        return;
    }
    // Tiles count from 1; without a current tile the buffer is left untouched.
    if (tiles_across_ == 0 || current_tile_ < 1) return;
    UpdateBufferIfNeeded();
    if (statusFailed()) return;
    drawTile(static_cast<std::uint32_t>(current_tile_ - 1), tile_width_, tile_height_, tiles_across_, tile);
}

void MPEG_RASTER_FILE::refresh() {
    ENGINE_ROUTINE;
    PICTURE* picture = viewOwnerPicture();
    if (!isMovie() || !picture || !refresh_pending_) return;
    // Cleared before the work, so a refresh that fails or finds no fitting store is not repeated
    // until the flag is set again.
    refresh_pending_ = 0;
    PIX_STORE* store = picture->viewDisplayStore();
    // drawTile produces only four-byte ARGB, so a store of another type is left alone.
    if (!store || store->pixelType() != RGBA8) return;
    UpdateBufferIfNeeded();
    if (statusFailed()) return;
    std::uint32_t rows = 0, columns = 0, tw = 0, th = 0;
    store->viewTileCounts(&rows, &columns);
    store->viewTileSize(&tw, &th);
    std::vector<char> buffer;
    try {
        buffer.resize(static_cast<std::size_t>(tw) * th * 4);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_REFRESH);
        return;
    }
    for (std::uint32_t n = 0; n < rows * columns; ++n) {
        TILE* tile = nullptr;
        store->editTile(static_cast<std::int32_t>(n / columns), static_cast<std::int32_t>(n % columns), &tile);
        if (statusFailed()) return;
        std::int32_t width = 0, height = 0;
        tile->viewSize(&width, &height);
        // Copies the smaller of the tile's width and the store's tile width, so neither the tile
        // nor the buffer is overrun; the height is limited the same way.
        const std::size_t row_bytes = static_cast<std::size_t>(std::min<std::int32_t>(width, tw)) * 4;
        const std::uint32_t h = std::min<std::uint32_t>(static_cast<std::uint32_t>(height), th);
        // Positions outside the frame keep what the tile held.
        for (std::uint32_t y = 0; y < h; ++y) {
            std::memcpy(buffer.data() + static_cast<std::size_t>(y) * tw * 4, tile->viewPixels() + tile->viewRowBytes() * y,
                        row_bytes);
        }
        // Drawing goes through the buffer because drawTile steps rows by tw * 4, while the tile
        // has its own row step.
        drawTile(n, tw, th, columns, buffer.data());
        for (std::uint32_t y = 0; y < h; ++y) {
            std::memcpy(tile->viewPixels() + tile->viewRowBytes() * y, buffer.data() + static_cast<std::size_t>(y) * tw * 4,
                        row_bytes);
        }
        store->releaseTile(tile);
        if (statusFailed()) return;
    }
}
