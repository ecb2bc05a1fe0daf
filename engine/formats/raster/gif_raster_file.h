// GIF_RASTER_FILE: the format class of GIF files (kind 15, "GIF87a" and
// "GIF89a"). Both directions go through giflib over our own file I/O: the
// decoder reads through this file's OS_FILE, the encoder writes through it.
//
// Reading (validate, then the tile loop):
//  - The header, the screen descriptor and the global colour table, then the
//    blocks up to the first image descriptor: extensions are stepped over by
//    their sub-blocks; a graphic control extension whose transparent index
//    is above 0 puts the host background colour (when the session has one)
//    into that entry of the table in use; the image's local table replaces
//    the table (and so any such substitution). A file without any table
//    reads a zeroed (black) one.
//  - The picture is the logical screen (a screen of 0 x 0 takes the image's
//    extent); screen pixels outside the image show the background entry.
//    ARGB pixels, alpha 255. Only the first image of an animation is read.
//  - Bands of tiles are decoded top down as the tile loop asks for them; an
//    interlaced image is decoded once into an index plane of its own size.
//  - Refusals: a signature other than the two, or a trailer before any
//    image: not valid (the open shows message 4044). A screen or image above
//    the image layer's limits: -3706 "Image too large" before any pixel
//    memory is taken; truncated or corrupt data (giflib's errors, LZW
//    garbage, circular codes): -3707 "The image data is damaged".
//
// Writing (create, from an ARGB, alpha-plus-grey or alpha-plus-CMYK store,
// the last two taken through RGB as the foreign-file base writes them into
// its RGB layouts (grey three times, CMYK by its RGB conversion), alpha
// 255; a store of another type is -3705 "Unknown pixel type" and the target
// is not touched): a single image ("GIF87a", or "GIF89a" with
// transparency) or an animation ("GIF89a", the "NETSCAPE2.0"/"NETSCAPE2.1"
// loop extension, then per frame a graphic control extension, the frame's
// box and a local table). Tables of at most 256 entries come from the
// shared table when there is one, else from the palette builder over the
// pixels (or its fixed 6 x 6 x 6 cube); every table written for an image is
// that image's mean colours: each entry the mean of the pixels mapped to it
// (sum / count), entries no pixel used black. LZW data and its sub-blocks
// (255 bytes) are giflib's.
//
// The process-wide settings below stand where the Save As GIF dialog and the
// animation export prepare a writer: the shared table (adopted, owned here
// until replaced), the transparent colour, the fixed palette and the
// animation request of the next exports.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/core/bbox.h"
#include "engine/pixels/store/foreign_raster_file.h"

class INDEX_COLOR_TABLE;
class PIX_STORE_LIST;
class REGION;
class REGION_LAYER;
struct GifFileType;

// What an animation export asks of a GIF export.
struct GIF_ANIMATION_REQUEST {
    // Frames a second (below 1 counts as 1): the delay between frames is
    // trunc(100 / rate) hundredths.
    std::int32_t frames_per_second = 10;
    // Seconds the last frame of the range stays.
    std::int32_t loop_pause = 0;
    // The range of frames written; equal values mean every frame.
    std::int32_t first_frame = 0;
    std::int32_t last_frame = 0;
    // 0 plays for ever, 1 once, n n times.
    std::int32_t play_count = 0;
    // The frames (not owned); null: none.
    PIX_STORE_LIST* frame_stores = nullptr;
};

class GIF_RASTER_FILE : public FOREIGN_RASTER_FILE {
public:
    explicit GIF_RASTER_FILE(const VL_PATH* path);
    ~GIF_RASTER_FILE() override;

    // ----- Reading

    void validateWithOrWithoutFeedBack(Boolean* is_frgn_file, Boolean feedBack, CustomSelectPtr state) override;
    void viewTile(char* tile) override;
    void close() override;
    // Re-arms the decoder: the next tile 1 decodes from the image data again.
    void finish() override;

    // What the header scan found (for callers and tests).
    std::int32_t viewImageLeft() const noexcept { return image_left_; }
    std::int32_t viewImageTop() const noexcept { return image_top_; }
    std::int32_t viewImageWidth() const noexcept { return image_width_; }
    std::int32_t viewImageHeight() const noexcept { return image_height_; }
    Boolean isInterlaced() const noexcept { return interlace_ ? TRUE : FALSE; }
    Boolean viewTransparency() const noexcept { return transparency_ ? TRUE : FALSE; }
    std::int32_t viewTransparentIndex() const noexcept { return transparent_index_; }

    // ----- Writing

    void create(PIX_STORE* store, EXPORT_OPTIONS* settings) override;

    // A colour table for the store's pixels (within the area when given):
    // the fixed cube in fixed-palette mode, else at most `colours` entries
    // built from the pixels, a reserved entry for the transparent colour
    // with transparency. *table is reused when given, else made; on failure
    // it is deleted and cleared.
    static void setIndexColorTable(PIX_STORE* store, INDEX_COLOR_TABLE** table, std::int32_t colours,
                                   const BBOX* area, Boolean transparency);
    // The same over every store of the list.
    static void setIndexColorTable(PIX_STORE_LIST* stores, INDEX_COLOR_TABLE** table, std::uint32_t colours,
                                   const BBOX* area, Boolean transparency);

    // The area of source painted into target (a created store of the
    // area's size): the source's pixel where the picture's region mask (its
    // selected lenses) covers it, the colour (A, R, G, B) where it does not,
    // blended by the coverage between. The Web Saver's preview of a
    // transparent export.
    static void paintThroughMask(PIX_STORE* source, PICTURE* picture, const BBOX& area, const std::uint8_t* colour,
                                 PIX_STORE* target);

    // ----- Process-wide settings of the GIF exports

    static INDEX_COLOR_TABLE* viewSharedColorTable() noexcept;
    // Takes the table (null: none); the previous one is deleted unless it is
    // the same.
    static void adoptSharedColorTable(INDEX_COLOR_TABLE* table) noexcept;
    static void setTransparentColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                    std::uint8_t alpha) noexcept;
    // Four bytes: alpha, red, green, blue.
    static const std::uint8_t* viewTransparentColor() noexcept;
    static void setFixedPalette(Boolean fixed) noexcept;
    static Boolean viewFixedPalette() noexcept;
    // The animation request of the exports that follow (not owned; null:
    // none). A keyframe picture or a frame list is written as an animation
    // only with a request.
    static void setAnimationRequest(const GIF_ANIMATION_REQUEST* request) noexcept;
    static const GIF_ANIMATION_REQUEST* viewAnimationRequest() noexcept;

    // Table bits for a colour count: up to 4 colours 2, 8 3, 16 4, 32 5,
    // 64 6, 128 7, else 8.
    static std::int32_t _bitsForColorCount(std::int32_t count) noexcept;

    // The writer's state after create (for callers and tests).
    std::int32_t viewColorCount() const noexcept { return colour_count_; }
    std::int32_t viewDelay() const noexcept { return delay_; }

private:
    // ----- Reading
    struct Decoder;
    // The header scan: opens the decoder and reads up to the first image's
    // descriptor. *valid FALSE for a file that is no GIF or holds no image.
    void _readGIF(Boolean* valid);
    void closeDecoder() noexcept;
    // The index rows of screen rows r0 .. r0 + rows - 1 into index_rows_.
    void _loadRows(std::uint32_t r0, std::uint32_t rows);
    // The interlaced image into the index plane.
    void decodePlane();
    void reportDecodeError(std::int32_t gif_error, const char* location);
    static int readFromFile(GifFileType* gif, unsigned char* bytes, int count);

    // ----- Writing
    struct Encoder;
    struct Frame {
        PIX_STORE* store = nullptr;
        BBOX box;
        std::int32_t delay = 0;
        bool last = false;
    };
    void takeSettings(EXPORT_OPTIONS* settings);
    void _writeGIF(PIX_STORE* store, EXPORT_OPTIONS* settings);
    void writeSingle(Encoder& encoder, PIX_STORE* source, const BBOX& area);
    void writeFrameList(Encoder& encoder, PIX_STORE* screen_store, const BBOX& area);
    // The keyframe picture's animation: per segment the frames the picture
    // renders between its two keyframes, then the last keyframe.
    void writeKeyframes(Encoder& encoder, PIX_STORE* screen_store, const BBOX& area);
    // The graphic control extension, the frame's local table (mean colours)
    // and its image data.
    void writeFrame(Encoder& encoder, PIX_STORE* store, const BBOX& box, std::int32_t delay);
    bool writeScreenAndLoop(Encoder& encoder, const BBOX& area);
    // The table in use for the store's area into table_rgb_ (768 bytes).
    void _setColorMapTable(PIX_STORE* store, const BBOX& area, Boolean keep_own);
    std::int32_t _countColors();
    // The area's pixels as table indices (file order) into indices_, and the
    // colour sums.
    void mapPixels(PIX_STORE* source, const BBOX& area);
    // The mean colours of the entries into out (entries x 3 bytes).
    void meanColors(std::int32_t entries, std::vector<std::uint8_t>* out) const;
    void encodeImage(Encoder& encoder, const BBOX& box, std::int32_t bits, Boolean local_table,
                     const std::vector<std::uint8_t>& table);
    static int writeToFile(GifFileType* gif, const unsigned char* bytes, int count);

    // ----- The Web Saver's transparent export (gif_web_saver.cpp)
    // The painted copy of the area and the drop-shadow regions shown while
    // the file is written (taken off the layer and deleted at its end).
    struct WebArea {
        std::unique_ptr<PIX_STORE> store;
        REGION_LAYER* layer = nullptr;
        std::vector<REGION*> shadows;
        ~WebArea();
    };
    // The current picture when it has a selection, else null.
    static PICTURE* selectionPicture();
    // A region around each selected lens's shape moved by its drop shadow
    // (soft edge the shadow's softness rounded; disabled and inner shadows
    // add none); the regions and their shapes are made here, owned by the
    // caller.
    static void _collectShadowRegions(PICTURE* picture, std::vector<REGION*>* out);
    // The area of source into target (the area's size, at 0, 0): the pixel
    // where the mask covers it, the colour (A, R, G, B) where it does not,
    // blended by the coverage between.
    static void _paintOutsideMask(PIX_STORE* mask, const std::uint8_t* colour, PIX_STORE* source, const BBOX& area,
                                  PIX_STORE* target);
    // The area of the store painted transparent outside the picture's region
    // mask into web->store; *area becomes that store's box.
    void prepareWebArea(PIX_STORE* store, PICTURE* picture, BBOX* area, WebArea* web);

    // Reading state.
    std::int32_t image_left_ = 0, image_top_ = 0, image_width_ = 0, image_height_ = 0;
    std::uint8_t interlace_ = 0;
    std::int32_t transparent_index_ = 0;
    std::int32_t transparency_ = 0;
    std::int32_t background_index_ = 0;
    std::uint8_t decoder_restart_ = 1;
    std::unique_ptr<Decoder> decoder_;
    std::vector<std::uint8_t> index_rows_;
    std::vector<std::uint8_t> index_plane_;
    std::vector<std::uint8_t> line_;
    std::uint32_t next_image_row_ = 0;

    // Writing state.
    std::int32_t colour_count_ = 256;
    std::uint8_t interactive_ = 0;
    std::int32_t delay_ = 10;
    std::int32_t disposal_ = 1;
    std::int32_t play_count_ = 0;
    const GIF_ANIMATION_REQUEST* request_ = nullptr;
    PICTURE* keyframe_picture_ = nullptr;
    std::vector<std::string> keyframe_names_;
    std::vector<std::int32_t> in_between_counts_;
    std::int32_t segment_count_ = 1;
    INDEX_COLOR_TABLE* own_table_ = nullptr;
    INDEX_COLOR_TABLE* table_in_use_ = nullptr;
    std::uint8_t table_rgb_[768] = {};
    std::uint32_t sums_[4][256] = {};
    std::vector<std::uint8_t> indices_;
};
