// FOREIGN_RASTER_FILE: an image file of another program's format, as the
// picture and the pixel stores use it. The image formats implement it; the
// pixel layer only calls it.
//
// Life of an import:
//  1. setImportParameter (one double: the movie position in seconds for a
//     movie file, unused by still images), then openWithFeedback. A failure
//     is reported; the user's cancel leaves no failure and clears *ok.
//  2. viewSize, viewResolution, viewColorKind; the picture chooses the
//     store's pixel type from the kind and tells it with setTargetType.
//  3. PIX_STORE::create fills a store from it page by page: setTiling with
//     the store's tile size (the file answers its tile columns and rows and
//     pads the last column and row), then viewFirst and viewNext fill one
//     page each in page order (tile row by tile row), pixels of the target
//     type, tile width x tile height of them, last set with the last page.
//  4. keepsAttached tells whether the picture keeps the file (a movie does,
//     to load other frames); the picture then becomes its owner.
//  5. turnPathsIntoLenses gives the file's stored paths to the picture as
//     lenses; close ends the import.
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"

class PICTURE;
class TILE;

// Colour kinds of viewColorKind: 5 to 7 are CMYK images, 8 and 9 grey ones;
// every other kind is a colour image.
inline constexpr std::int32_t FOREIGN_KIND_CMYK_FIRST = 5;
inline constexpr std::int32_t FOREIGN_KIND_CMYK_LAST = 7;
inline constexpr std::int32_t FOREIGN_KIND_GREY_FIRST = 8;
inline constexpr std::int32_t FOREIGN_KIND_GREY_LAST = 9;

class FOREIGN_RASTER_FILE {
public:
    virtual ~FOREIGN_RASTER_FILE() = default;

    virtual void setImportParameter(double value) = 0;
    virtual Boolean keepsAttached() = 0;
    // Opens the file; *ok is cleared (and nothing reported) when the user
    // cancels.
    virtual void openWithFeedback(Boolean* ok) = 0;
    virtual void close() = 0;
    virtual void viewSize(std::uint32_t* width, std::uint32_t* height) = 0;
    // Dots per inch; 0 when the file gives none.
    virtual void viewResolution(float* resolution) = 0;
    virtual std::int32_t viewColorKind() = 0;
    virtual void setTargetType(Otype type) = 0;
    // The pages the file hands out for tiles of that size.
    virtual void setTiling(std::uint32_t tile_width, std::uint32_t tile_height, std::uint32_t* columns,
                           std::uint32_t* rows) = 0;
    virtual void viewFirst(char* page, Boolean* last) = 0;
    virtual void viewNext(char* page, Boolean* last) = 0;
    virtual void turnPathsIntoLenses(PICTURE* picture) = 0;
    // A movie's duration in seconds and frame rate; a still image answers
    // 0 for both.
    virtual void viewMovieTiming(double* duration, double* frame_rate) {
        *duration = 0.0;
        *frame_rate = 0.0;
    }
    void setOwnerPicture(PICTURE* picture) noexcept { owner_ = picture; }
    PICTURE* viewOwnerPicture() const noexcept { return owner_; }

private:
    PICTURE* owner_ = nullptr;
};

// Where a store being filled hands each finished tile (the picture, which
// shows it on its canvases).
class PIX_TILE_SINK {
public:
    virtual ~PIX_TILE_SINK() = default;
    // The tile holds its final pixels; it stays the caller's.
    virtual void takeTile(TILE* tile) = 0;
};

// The store's pixel type for a colour kind: CMYK kinds 12, grey kinds 13,
// any other 1.
Otype foreignTargetType(std::int32_t colour_kind) noexcept;
