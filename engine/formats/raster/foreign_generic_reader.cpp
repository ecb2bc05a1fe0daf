// The foreign raster file's generic reader: any file the imaging library
// reads, through its binding (CFileIO), scaled into the fit box when one is
// given; and the file's destructor, which lets the binding go.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/formats/library/cfile_io.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/foreign_raster_file.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/tiles/tile.h"

namespace {

constexpr const char* LOC_VALIDATE = "FOREIGN_RASTER_FILE::validateWithOrWithoutFeedBack( )";
constexpr const char* LOC_REFRESH = "FOREIGN_RASTER_FILE::refresh( )";

}  // namespace

// The destructor runs this class's own close(), even for a derived object, because the derived
// part is already gone by then. A derived class therefore has to release its own decoder in its
// own destructor.
FOREIGN_RASTER_FILE::~FOREIGN_RASTER_FILE() {
    close();
    deletePathRegions();
    delete vendor_reader_;
    vendor_reader_ = nullptr;
}

// Opens the file through the library binding, takes its size and resolution, then fits that size
// into the box when both box sides are above 0. Library failures come back through the status
// stack, while an unreadable or empty file just leaves *is_frgn_file FALSE.
void FOREIGN_RASTER_FILE::validateWithOrWithoutFeedBack(Boolean* is_frgn_file, Boolean /*feedBack*/,
                                                        CustomSelectPtr state) {
    ENGINE_ROUTINE;
    // The offsets are worked out only when there is a fit box, so values from an earlier call must
    // not survive into readVendorTile.
    offset_x_ = 0;
    offset_y_ = 0;
    // A reader that is already open is kept, so a repeated call does not open the file a second
    // time.
    if (!isMovie() && !vendor_reader_) {
        std::int32_t w = 0, h = 0, pages = 0;
        vendor_reader_ = new (std::nothrow) CFileIO(viewPath() ? viewPath()->viewString() : "", &w, &h, 0, &pages);
        if (!vendor_reader_) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_VALIDATE);
            return;
        }
        // The constructor hands its failures over through the status, so a non-null object may
        // still be unusable. Deleting it and clearing the pointer makes the tile methods treat the
        // file as having no reader.
        if (statusFailed()) {
            delete vendor_reader_;
            vendor_reader_ = nullptr;
            return;
        }
        if (!vendor_reader_->viewReadable()) {
            // No library reads the file: not valid, and the open tells the
            // user so (never an empty picture in its place).
            delete vendor_reader_;
            vendor_reader_ = nullptr;
            *is_frgn_file = FALSE;
            return;
        }
        // A transparent file lies over the host's background colour, as a
        // GIF's transparent entry does; white without one.
        COLOR* host = nullptr;
        if (theSession) theSession->viewHostBgColor(&host);
        if (host) {
            float red = 0.0f, green = 0.0f, blue = 0.0f;
            host->getRGB(&red, &green, &blue);
            // The casts cut off the fraction: a component of 0.5 gives 127.5 and is passed as 127.
            vendor_reader_->setBackdrop(static_cast<std::uint8_t>(red * 255.0f), static_cast<std::uint8_t>(green * 255.0f),
                                        static_cast<std::uint8_t>(blue * 255.0f));
        }
        // A negative size becomes 0 and is caught by the test below; cast directly it would turn
        // into a huge unsigned width.
        width_ = static_cast<std::uint32_t>(std::max(w, 0));
        height_ = static_cast<std::uint32_t>(std::max(h, 0));
        const float resolution = vendor_reader_->viewResolution();
        setResolution(resolution, resolution);
    }
    if (width_ == 0 || height_ == 0) {
        *is_frgn_file = FALSE;
        if (state) state->proceed = 0;
        return;
    }
    if (fit_width_ > 0 && fit_height_ > 0) {
        // The smaller ratio wins, so the whole image fits and keeps its proportions. An 800 x 400
        // image in a 400 x 300 box has ratios 0.5 and 0.75, so it is scaled by 0.5 to 400 x 200. A
        // small image is enlarged the same way.
        const float scale = std::min(static_cast<float>(fit_width_) / static_cast<float>(width_),
                                     static_cast<float>(fit_height_) / static_cast<float>(height_));
        const float scaled_width = static_cast<float>(width_) * scale;
        const float scaled_height = static_cast<float>(height_) * scale;
        if (vendor_reader_) {
            // A very thin image could shrink to nothing: 1000 x 1 in a 100 x 100 box gives a
            // height of 0.1, which is raised to 1.
            vendor_reader_->resize(std::max(1, static_cast<std::int32_t>(scaled_width)),
                                   std::max(1, static_cast<std::int32_t>(scaled_height)), 0);
            if (statusFailed()) return;
        }
        // Half of the space left over goes before the image, which centres it. The 400 x 200 image
        // in the 400 x 300 box gets offsets 0 and 50.
        offset_x_ = static_cast<std::int32_t>((static_cast<float>(fit_width_) - scaled_width) * 0.5f);
        offset_y_ = static_cast<std::int32_t>((static_cast<float>(fit_height_) - scaled_height) * 0.5f);
        if (offset_x_ < 1) offset_x_ = 0;
        if (offset_y_ < 1) offset_y_ = 0;
        // From here on the picture has the size of the box, not of the scaled image;
        // readVendorTile uses the offsets to translate between the two.
        width_ = static_cast<std::uint32_t>(fit_width_);
        height_ = static_cast<std::uint32_t>(fit_height_);
    }
    *is_frgn_file = TRUE;
    if (state) state->proceed = 1;
    setFileLayout(FOREIGN_LAYOUT_BGRA);
}

// Fills one tile in picture coordinates, with rows tile_width pixels apart at four bytes a pixel.
// Both viewTile and refresh get their pixels here, and buffer must hold tile_width * tile_height *
// 4 bytes.
void FOREIGN_RASTER_FILE::readVendorTile(std::uint32_t row, std::uint32_t column, std::uint32_t tile_width,
                                         std::uint32_t tile_height, char* buffer) {
    ENGINE_ROUTINE;
    const std::size_t tile_bytes = static_cast<std::size_t>(tile_width) * tile_height * 4;
    const std::uint32_t left = column * tile_width, top = row * tile_height;
    if (!vendor_reader_ || left >= width_ || top >= height_) {
        std::memset(buffer, 0, tile_bytes);
        return;
    }
    // Both edges are inclusive. With a width of 600 and tiles of 256, column 2 runs from 512 to
    // 599, which is 88 pixels, and pad is the remaining 168.
    const std::uint32_t right = std::min(left + tile_width, width_) - 1;
    const std::uint32_t bottom = std::min(top + tile_height, height_) - 1;
    const auto pad = static_cast<std::int32_t>(tile_width - (right - left + 1));
    // Subtracting the offsets turns picture coordinates into those of the scaled image. They go
    // negative in the margin: with offset_y_ 50, picture row 0 is asked for as row -50.
    vendor_reader_->readRect(buffer, static_cast<std::int32_t>(left) - offset_x_,
                             static_cast<std::int32_t>(right) - offset_x_, static_cast<std::int32_t>(top) - offset_y_,
                             static_cast<std::int32_t>(bottom) - offset_y_, pad);
    if (statusFailed()) return;
    // Rows below the image are no part of it.
    const std::size_t written = static_cast<std::size_t>(bottom - top + 1) * tile_width * 4;
    std::memset(buffer + written, 0, tile_bytes - written);
}

void FOREIGN_RASTER_FILE::viewTile(char* tile) {
    ENGINE_ROUTINE;
    if (tiles_across_ == 0 || current_tile_ < 1) {
        std::memset(tile, 0, static_cast<std::size_t>(tile_width_) * tile_height_ * store_pixel_bytes_);
        return;
    }
    // Tile numbers start at 1 and run along the rows: with 4 tiles across, tile 6 gives n = 5,
    // which is row 1, column 1.
    const auto n = static_cast<std::uint32_t>(current_tile_ - 1);
    if (store_pixel_bytes_ != 4) {
        // The library gives colour pixels only.
        reportError(FOREIGN_UNKNOWN_PIXEL_TYPE, MSG_FOREIGN_UNKNOWN_PIXEL_TYPE, "FOREIGN_RASTER_FILE::viewTile( )");
        return;
    }
    readVendorTile(n / tiles_across_, n % tiles_across_, tile_width_, tile_height_, tile);
}

// Decodes the picture again into the owner's display store, tile by tile, using the same reader as
// the tile loop.
void FOREIGN_RASTER_FILE::refresh() {
    ENGINE_ROUTINE;
    if (!owner_ || !refresh_pending_ || !vendor_reader_) return;
    // Cleared before the work starts, so a refresh that fails or finds no suitable store is not
    // tried again until it is requested anew.
    refresh_pending_ = 0;
    PIX_STORE* store = owner_->viewDisplayStore();
    // readVendorTile writes four bytes a pixel, so a store of another pixel type cannot take its
    // output.
    if (!store || store->pixelType() != RGBA8) return;
    std::uint32_t rows = 0, columns = 0, tw = 0, th = 0;
    store->viewTileCounts(&rows, &columns);
    store->viewTileSize(&tw, &th);
    // One buffer serves all the tiles. Decoding goes through it because the store's tiles have a
    // row stride of their own.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<std::size_t>(tw) * th * 4 + 1]);
    if (!buffer) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_REFRESH);
        return;
    }
    for (std::uint32_t r = 0; r < rows; ++r) {
        for (std::uint32_t c = 0; c < columns; ++c) {
            TILE* tile = nullptr;
            store->editTile(static_cast<std::int32_t>(r), static_cast<std::int32_t>(c), &tile);
            if (statusFailed()) return;
            readVendorTile(r, c, tw, th, buffer.get());
            if (!statusFailed()) {
                std::int32_t width = 0, height = 0;
                tile->viewSize(&width, &height);
                // A store tile may be smaller than the nominal size, so both the row length and
                // the row count are limited to what the two sides have in common.
                const std::size_t row_bytes = static_cast<std::size_t>(std::min<std::uint32_t>(tw, width)) * 4;
                for (std::int32_t y = 0; y < height && static_cast<std::uint32_t>(y) < th; ++y) {
                    std::memcpy(tile->viewPixels() + tile->viewRowBytes() * y,
                                buffer.get() + static_cast<std::size_t>(y) * tw * 4, row_bytes);
                }
            }
            // A tile taken with editTile has to be given back on either path: after a failed read
            // through releaseTileAfterFailure, otherwise through releaseTile.
            if (statusFailed()) {
                store->releaseTileAfterFailure(tile);
                return;
            }
            store->releaseTile(tile);
            if (statusFailed()) return;
        }
    }
}
