// GIF_RASTER_FILE: the writing side (giflib's encoder over the file's own
// writes), the colour tables and the mean-colour tables.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/formats/dispatch/export_settings.h"
#include "engine/formats/library/export_pixels.h"
#include "engine/formats/raster/gif_raster_file.h"
#include "engine/formats/raster/layout_writers.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/palette.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/pix_store_list.h"

namespace {

constexpr const char* LOC_CREATE = "GIF_RASTER_FILE::create( RASTER_FILE *raster_file_ptr )";
constexpr const char* LOC_WRITE = "GIF_RASTER_FILE::_writeGIF( )";
constexpr const char* LOC_MAP_TABLE = "GIF_RASTER_FILE::_setColorMapTable(PIX_STORE *raster_file_ptr, BBOX actual_picture_area)";
constexpr const char* LOC_TABLE_STORE = "GIF_RASTER_FILE::setIndexColorTable()";
constexpr const char* LOC_TABLE_LIST = "GIF_RASTER_FILE::setIndexColorTable( )";

// Encoded bytes are collected up to this size, 65536, before they go to the file in one write.
constexpr std::size_t WRITE_BEHIND = 1 << 16;

// The store types the writer takes: those the foreign-file base writes.
bool writable(Otype type) { return type == RGBA8 || type == GRAYA8 || type == CMYKA8; }

// Calls fn(row, pixels, count) for every row of the area (ARGB pixels),
// band by band of the store's tiles. The store is open. Alpha-plus-grey and
// alpha-plus-CMYK rows are taken through RGB as the base writes them into
// its RGB layouts, alpha 255.
template <typename Fn>
void forEachRow(PIX_STORE* store, const BBOX& area, const char* location, Fn&& fn) {
    const Otype type = store->pixelType();
    // Null for ARGB stores, whose rows are handed on without conversion.
    const FileConvertFn to_rgb = type == RGBA8 ? nullptr : layoutWriterFor(type, FILE_RGB24);
    if (type != RGBA8 && !to_rgb) {
        reportError(FOREIGN_UNKNOWN_PIXEL_TYPE, MSG_FOREIGN_UNKNOWN_PIXEL_TYPE, location);
        return;
    }
    const std::size_t bytes = static_cast<std::size_t>(pixBytesPerPixel[type]);
    std::uint32_t tile_width = 0, tile_height = 0, span_x = 0, span_y = 0;
    store->viewTileSize(&tile_width, &tile_height);
    store->viewTileExtent(&span_x, &span_y);
    // The band buffer has to hold the tallest band the store may deliver, so the larger of the
    // tile height and the tile extent counts. One row and one pixel are added on top: 4 bytes per
    // pixel, width 100 and 128 rows make 4 * (100 * 129 + 1) = 51604 bytes.
    const std::size_t rows = std::max(tile_height, span_y);
    const std::size_t width = static_cast<std::size_t>(area.viewWidth());
    std::unique_ptr<char[]> band(new (std::nothrow) char[bytes * (width * (rows + 1) + 1)]);
    std::unique_ptr<std::uint8_t[]> argb(to_rgb ? new (std::nothrow) std::uint8_t[width * 4] : nullptr);
    if (!band || (to_rgb && !argb)) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    // The loop has no step of its own: each turn takes one band, and last_row tells how far it
    // reached.
    for (std::int32_t row = area.top; row <= area.bottom;) {
        std::int32_t last_row = row;
        char* buffer = band.get();
        store->getOneBandPixels(&buffer, type, area.left, area.right, row, last_row);
        if (statusFailed()) return;
        // A band may run past the area. Without this limit fn would get rows below it, and
        // mapPixels would write behind the end of its index buffer.
        last_row = std::min(last_row, area.bottom);
        for (std::int32_t r = row; r <= last_row; ++r) {
            const auto* pixels =
                reinterpret_cast<const std::uint8_t*>(band.get()) + static_cast<std::size_t>(r - row) * width * bytes;
            if (to_rgb) {
                for (std::size_t x = 0; x < width; ++x) {
                    // Alpha goes to byte 0 and the converter writes the three colour bytes behind
                    // it, which gives the same layout as an ARGB store.
                    argb[4 * x] = 255;
                    to_rgb(pixels + x * bytes, argb.get() + 4 * x + 1);
                }
                pixels = argb.get();
            }
            // The row number is in the store's coordinates, not counted from the area's top. The
            // pixels are good only during the call, as the buffers are used again for what
            // follows.
            fn(r, pixels, width);
        }
        row = last_row + 1;
    }
}

// Boxes that do not meet give crossed edges: rows 0 to 9 and 20 to 29 yield top 20 and bottom 9.
// Callers therefore have to test isEmpty before using the result.
BBOX clippedBox(const BBOX& a, const BBOX& b) {
    return BBOX(std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom));
}

// Low byte first, as GIF stores its 16-bit numbers: 300 becomes 44 and 1. Bits above the sixteenth
// are dropped.
void writeInteger16(std::uint8_t* out, std::int32_t value) {
    out[0] = static_cast<std::uint8_t>(value & 0xFF);
    out[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// The progress display of writing an animation's frames: begun when made,
// ended when it goes; a failure of the frames stays on the status stack past
// the display's end.
class FrameProgress {
public:
    FrameProgress() {
        if (!theSession) return;
        theSession->beginProgressDisplay(1, nullptr);
        theSession->progressBegin();
    }
    ~FrameProgress() {
        if (!theSession) return;
        if (statusFailed()) openLevel();
        theSession->progressEnd();
        theSession->endProgressDisplay();
    }
    // A copy would end the same progress display a second time when it is destroyed.
    FrameProgress(const FrameProgress&) = delete;
    FrameProgress& operator=(const FrameProgress&) = delete;
    // Done counts from 1, so the callers pass the frame's number plus one.
    void count(std::int32_t done, std::int32_t total) {
        if (!theSession) return;
        theSession->progressReportCount(done, total);
        theSession->setProgressCount(done, total);
    }
};

}  // namespace

// giflib's encoder and the write-behind buffer its writes go through.
struct GIF_RASTER_FILE::Encoder {
    // The file whose OS_FILE::write takes the bytes; the encoder only points to it.
    GIF_RASTER_FILE* owner = nullptr;
    GifFileType* gif = nullptr;
    // File offset of the next flush, which is also the offset of the first byte in the buffer. It
    // starts at the file's length when encoding begins.
    std::int64_t position = 0;
    std::vector<std::uint8_t> buffer;
    // Once set it stays set: flush writes nothing more and writeToFile refuses further bytes, so
    // no later block can land behind a gap.
    bool failed = false;

    void flush() {
        if (buffer.empty() || failed) return;
        // An empty buffer never gets here, so a flush at the end of a file that came out even
        // costs no write.
        owner->OS_FILE::write(position, static_cast<std::int64_t>(buffer.size()),
                              reinterpret_cast<const char*>(buffer.data()));
        if (statusFailed()) failed = true;
        position += static_cast<std::int64_t>(buffer.size());
        buffer.clear();
    }
    // A giflib failure as our error (a write error stays as reported).
    bool check(int result) {
        // The flag is looked at along with giflib's result, because a failed flush must stop the
        // encoding even if the call itself reports success. An error already on the status stack
        // is kept, as it names the real cause better than giflib's general text.
        if (result != GIF_ERROR && !failed) return true;
        if (!statusFailed()) {
            std::string text = "GIF encoder: ";
            // GifErrorString returns null for a code it does not know, and appending null to the
            // string would be undefined.
            if (const char* reason = GifErrorString(gif ? gif->Error : 0)) text += reason;
            reportError(OS_FILE_ERROR, text.c_str(), LOC_WRITE);
        }
        failed = true;
        return false;
    }
};

// giflib calls this for its output, with the Encoder given to EGifOpen in UserData. Returning
// fewer bytes than asked is how giflib learns of a write error. The flush comes after the append,
// so the buffer can grow past the limit by one write.
int GIF_RASTER_FILE::writeToFile(GifFileType* gif, const unsigned char* bytes, int count) {
    auto* encoder = static_cast<Encoder*>(gif->UserData);
    if (!encoder || encoder->failed || count < 0) return 0;
    encoder->buffer.insert(encoder->buffer.end(), bytes, bytes + count);
    if (encoder->buffer.size() >= WRITE_BEHIND) encoder->flush();
    return encoder->failed ? 0 : count;
}

// ---- colour tables --------------------------------------------------------------------------------

void GIF_RASTER_FILE::setIndexColorTable(PIX_STORE* store, INDEX_COLOR_TABLE** table, std::int32_t colours,
                                         const BBOX* area, Boolean transparency) {
    ENGINE_ROUTINE;
    if (!store || !table) {
        reportInvalidInvocation(LOC_TABLE_STORE);
        return;
    }
    // The store has to be open while forEachRow reads it; the matching close below runs on success
    // and failure alike.
    store->open(TRUE);
    if (statusFailed()) return;
    // A table the caller already has is filled anew instead of being replaced, and the
    // transparency argument then does not reach its constructor. After a failure the table is
    // deleted even if the caller brought it, and the caller's pointer is set to null.
    INDEX_COLOR_TABLE* made = *table ? *table : new (std::nothrow) INDEX_COLOR_TABLE(transparency);
    if (!made) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_TABLE_STORE);
    } else if (viewFixedPalette()) {
        // The fixed palette does not depend on the picture, so no pixels are read.
        made->setColorCube();
    } else {
        made->reset();
        BBOX box;
        store->viewBBox(&box);
        if (area) box = clippedBox(box, *area);
        // An empty box or a store type outside the accepted three adds no pixels, yet the table is
        // still built.
        if (!statusFailed() && !box.isEmpty() && writable(store->pixelType())) {
            forEachRow(store, box, LOC_TABLE_STORE,
                       [made](std::int32_t, const std::uint8_t* pixels, std::size_t count) {
                           made->addPixels(pixels, static_cast<std::int64_t>(count));
                       });
        }
        if (!statusFailed()) made->build(nullptr, nullptr, colours, 3, transparency ? viewTransparentColor() : nullptr);
    }
    // The failure is noted before the fresh level is opened, since afterwards statusFailed no
    // longer speaks for the work above. The close can then run without losing the first error.
    const bool failed = statusFailed();
    if (failed) openLevel();
    store->close(TRUE);
    if (failed) {
        delete made;
        *table = nullptr;
        return;
    }
    *table = made;
}

// Works like the single-store form, but the table is reset once, fed the pixels of every store in
// the list and built once at the end. All the frames of an animation can thus share it. The area,
// if given, is clipped against each store's own box.
void GIF_RASTER_FILE::setIndexColorTable(PIX_STORE_LIST* stores, INDEX_COLOR_TABLE** table, std::uint32_t colours,
                                         const BBOX* area, Boolean transparency) {
    ENGINE_ROUTINE;
    if (!stores || !table) {
        reportInvalidInvocation(LOC_TABLE_LIST);
        return;
    }
    INDEX_COLOR_TABLE* made = *table ? *table : new (std::nothrow) INDEX_COLOR_TABLE(transparency);
    if (!made) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_TABLE_LIST);
        return;
    }
    if (viewFixedPalette()) {
        made->setColorCube();
        *table = made;
        return;
    }
    made->reset();
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    if (!statusFailed()) stores->viewFirst(&member, &found);
    while (!statusFailed() && found) {
        // Members that are not pixel stores are passed over.
        auto* store = dynamic_cast<PIX_STORE*>(member);
        if (store) {
            store->open(TRUE);
            if (statusFailed()) break;
            BBOX box;
            store->viewBBox(&box);
            if (area) box = clippedBox(box, *area);
            if (!box.isEmpty() && writable(store->pixelType())) {
                forEachRow(store, box, LOC_TABLE_LIST,
                           [made](std::int32_t, const std::uint8_t* pixels, std::size_t count) {
                               made->addPixels(pixels, static_cast<std::int64_t>(count));
                           });
            }
            const bool failed = statusFailed();
            if (failed) openLevel();
            store->close(TRUE);
            if (failed) break;
        }
        stores->viewNext(&member, &found);
    }
    if (!statusFailed())
        made->build(nullptr, nullptr, static_cast<int>(colours), 3, transparency ? viewTransparentColor() : nullptr);
    if (statusFailed()) {
        delete made;
        *table = nullptr;
        return;
    }
    *table = made;
}

void GIF_RASTER_FILE::_setColorMapTable(PIX_STORE* store, const BBOX& area, Boolean keep_own) {
    ENGINE_ROUTINE;
    // A shared table goes before the file's own. While none is found table_in_use_ stays null, so
    // a failure below does not leave it pointing at the table that setIndexColorTable has just
    // deleted.
    table_in_use_ = viewSharedColorTable();
    if (!table_in_use_) {
        // With keep_own an existing table is used as it is; otherwise it is rebuilt from the
        // pixels of this area.
        if (!(keep_own && own_table_)) {
            setIndexColorTable(store, &own_table_, colour_count_, &area, transparency_ ? TRUE : FALSE);
            if (statusFailed()) return;
            if (!own_table_) {
                reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_MAP_TABLE);
                return;
            }
        }
        table_in_use_ = own_table_;
    }
    // Entries that are not copied must be black, because _countColors finds the end of the table
    // by looking for black neighbours.
    std::memset(table_rgb_, 0, sizeof table_rgb_);
    const std::int32_t copied = viewFixedPalette() ? 256 : std::min(colour_count_, 256);
    for (std::int32_t i = 0; i < copied; ++i) {
        // The colour sits in bytes 1 to 3 of an entry, hence the shift by one.
        table_rgb_[3 * i] = table_in_use_->entries[i][1];
        table_rgb_[3 * i + 1] = table_in_use_->entries[i][2];
        table_rgb_[3 * i + 2] = table_in_use_->entries[i][3];
    }
    transparent_index_ = table_in_use_->reservesIndex ? table_in_use_->reservedIndex : 0;
}

// Needs table_rgb_ filled by _setColorMapTable. The search ends at the first two black entries in
// a row and counts the first of them as a colour: with entries 0 to 4 coloured and the rest black,
// i stops at 6. The result is held to colour_count_, so with 5 colours asked for it is 5, with 16
// it is 6.
std::int32_t GIF_RASTER_FILE::_countColors() {
    std::int32_t count = colour_count_;
    const auto black = [this](std::int32_t i) {
        return table_rgb_[3 * i] == 0 && table_rgb_[3 * i + 1] == 0 && table_rgb_[3 * i + 2] == 0;
    };
    for (std::int32_t i = 1; i < 256; ++i) {
        if (black(i) && black(i - 1)) {
            count = i;
            break;
        }
    }
    // For the fixed palette the count found replaces colour_count_ itself, which also sets the
    // limit meanColors works with. It therefore has to run before meanColors.
    if (viewFixedPalette()) colour_count_ = count;
    return std::min(count, colour_count_);
}

// Turns the area into one index per pixel in indices_, row after row without gaps, and adds up the
// colours behind each index for meanColors. It reads table_in_use_, so _setColorMapTable must have
// succeeded first. Each call overwrites the indices and sums of the one before.
void GIF_RASTER_FILE::mapPixels(PIX_STORE* source, const BBOX& area) {
    ENGINE_ROUTINE;
    std::memset(sums_, 0, sizeof sums_);
    const std::size_t width = static_cast<std::size_t>(area.viewWidth());
    const std::size_t height = static_cast<std::size_t>(area.viewHeight());
    try {
        indices_.resize(width * height);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_WRITE);
        return;
    }
    if (!writable(source->pixelType())) {
        reportError(FOREIGN_UNKNOWN_PIXEL_TYPE, MSG_FOREIGN_UNKNOWN_PIXEL_TYPE, LOC_WRITE);
        return;
    }
    INDEX_COLOR_TABLE* table = table_in_use_;
    const Boolean test_reserved = transparency_ ? TRUE : FALSE;
    source->open(TRUE);
    if (statusFailed()) return;
    forEachRow(source, area, LOC_WRITE, [&](std::int32_t row, const std::uint8_t* pixels, std::size_t count) {
        // Rows arrive in store coordinates, so the area's top is taken off: with top 40, row 42
        // goes to the third line of the buffer.
        std::uint8_t* out = indices_.data() + static_cast<std::size_t>(row - area.top) * width;
        for (std::size_t x = 0; x < count; ++x, pixels += 4) {
            // Alpha in pixels[0] takes no part; the index follows from the colour alone.
            const std::uint8_t index = table->nearestIndex(pixels[1], pixels[2], pixels[3], test_reserved);
            out[x] = index;
            // Rows 0 to 2 of sums_ hold the red, green and blue totals of an index, row 3 the
            // number of its pixels.
            sums_[0][index] += pixels[1];
            sums_[1][index] += pixels[2];
            sums_[2][index] += pixels[3];
            sums_[3][index] += 1;
        }
    });
    const bool failed = statusFailed();
    if (failed) openLevel();
    source->close(TRUE);
}

// Gives each index the average colour of the pixels mapped to it, so the written table fits the
// image more closely than the table used for matching. The division drops the fraction: red values
// 10 and 11 give 10. Indices without pixels, and those past the limit, stay black, and out always
// has three bytes per entry.
void GIF_RASTER_FILE::meanColors(std::int32_t entries, std::vector<std::uint8_t>* out) const {
    out->assign(static_cast<std::size_t>(entries) * 3, 0);
    const std::int32_t limit = std::min({entries, colour_count_, 256});
    for (std::int32_t j = 0; j < limit; ++j) {
        const std::uint32_t count = sums_[3][j];
        if (count == 0) continue;
        for (int c = 0; c < 3; ++c) (*out)[3 * j + c] = static_cast<std::uint8_t>(sums_[c][j] / count);
    }
}

// ---- the file ---------------------------------------------------------------------------------------

void GIF_RASTER_FILE::takeSettings(EXPORT_OPTIONS* settings) {
    // Null settings mean a plain picture: not interlaced, not transparent, 256 colours.
    interlace_ = settings && settings->interlace ? 1 : 0;
    interactive_ = settings ? settings->interactive : 0;
    transparency_ = settings && settings->transparency ? 1 : 0;
    colour_count_ = settings ? std::clamp(settings->colour_count, 1, 256) : 256;
    // Transparency needs an index of its own, so 16 colours become 17. At 256 there is no room for
    // another, as an index is one byte.
    if (transparency_ && colour_count_ < 256) ++colour_count_;
    keyframe_picture_ = settings ? settings->keyframe_picture : nullptr;
    request_ = viewAnimationRequest();
    keyframe_names_.clear();
    in_between_counts_.clear();
    segment_count_ = 1;
    // A keyframe picture is written as an animation only with a request and
    // without a frame list; otherwise it is a single image.
    if (!request_ || request_->frame_stores) keyframe_picture_ = nullptr;
    if (keyframe_picture_ && settings) {
        keyframe_names_ = settings->keyframe_names;
        in_between_counts_ = settings->in_between_counts;
        segment_count_ = settings->segment_count;
        // Segments lie between neighbouring names, so 3 segments need 4 names and 3 in-between
        // counts. Lists that are too short turn the export into a single image, which keeps
        // writeKeyframes from reading past their ends.
        if (segment_count_ < 1 || keyframe_names_.size() < static_cast<std::size_t>(segment_count_) + 1 ||
            in_between_counts_.size() < static_cast<std::size_t>(segment_count_))
            keyframe_picture_ = nullptr;
    }
    // GIF counts delays in hundredths of a second, so this is a tenth of a second. Disposal 1
    // leaves a frame standing when the next one is drawn.
    delay_ = 10;
    disposal_ = 1;
    play_count_ = 0;
    if (request_) {
        // A rate of 0 or less counts as 1, which avoids dividing by zero. 30 frames per second
        // give a delay of 3, and rates above 100 give 0.
        const std::int32_t rate = std::max(1, request_->frames_per_second);
        delay_ = static_cast<std::int32_t>(100.0 / rate);
        play_count_ = request_->play_count;
    }
}

// The store is checked and the settings are taken before the file is created. Once it has been
// created, it is closed whether or not the writing worked.
void GIF_RASTER_FILE::create(PIX_STORE* store, EXPORT_OPTIONS* settings) {
    ENGINE_ROUTINE;
    if (!store) {
        reportInvalidInvocation(LOC_CREATE);
        return;
    }
    FOREIGN_RASTER_FILE::create(store, settings);
    if (statusFailed()) return;
    // ARGB, grey and CMYK stores (the others leave the target alone).
    if (!writable(store->pixelType())) {
        reportError(FOREIGN_UNKNOWN_PIXEL_TYPE, MSG_FOREIGN_UNKNOWN_PIXEL_TYPE, LOC_CREATE);
        return;
    }
    takeSettings(settings);
    OS_FILE::create();
    if (statusFailed()) return;
    _writeGIF(store, settings);
    const bool failed = statusFailed();
    if (failed) openLevel();
    OS_FILE::close();
}

void GIF_RASTER_FILE::_writeGIF(PIX_STORE* store, EXPORT_OPTIONS* /*settings*/) {
    ENGINE_ROUTINE;
    BBOX area;
    // An interactive keyframe export takes its screen from the picture's active store instead of
    // the one passed in.
    if (keyframe_picture_ && interactive_ && keyframe_picture_->activePixStore()) {
        store = keyframe_picture_->activePixStore();
    }
    store->viewBBox(&area);
    // Declared ahead of the encoder and kept to the end of the method, because store may point
    // into it while the image is written. Its destructor takes the shadow regions out again on
    // every return.
    WebArea web;
    if (!interactive_) {
        exportArea(store, FALSE, &area);
        if (statusFailed()) return;
        // The Web Saver: transparent outside the selected lenses.
        PICTURE* picture = transparency_ && !area.isEmpty() ? selectionPicture() : nullptr;
        if (picture) {
            prepareWebArea(store, picture, &area, &web);
            if (statusFailed()) return;
            store = web.store.get();
        }
    }
    // The encoding below needs at least one row and one column.
    if (area.isEmpty()) {
        reportInvalidInvocation(LOC_WRITE);
        return;
    }
    Encoder encoder;
    encoder.owner = this;
    encoder.position = viewLength();
    if (statusFailed()) return;
    encoder.buffer.reserve(WRITE_BEHIND + 512);
    int error = 0;
    // The encoder's address is kept by giflib as user data, so the object must stay where it is
    // until the file is closed.
    encoder.gif = EGifOpen(&encoder, &GIF_RASTER_FILE::writeToFile, &error);
    if (!encoder.gif) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_WRITE);
        return;
    }
    const bool animation = request_ && request_->frame_stores;
    // Graphic control and loop extensions belong to GIF89a, so its signature is chosen whenever
    // one may follow. It has to be set before the screen descriptor, which is written right after
    // the signature.
    EGifSetGifVersion(encoder.gif, animation || transparency_ || keyframe_picture_ != nullptr);
    if (animation) {
        writeFrameList(encoder, store, area);
    } else if (keyframe_picture_) {
        writeKeyframes(encoder, store, area);
    } else {
        writeSingle(encoder, store, area);
    }
    // The trailer is written after a failed frame as well; the failure stays.
    const bool failed = statusFailed();
    if (failed) openLevel();
    error = 0;
    // Closing makes giflib write the trailer through writeToFile, so the flush must follow it or
    // the last bytes would stay in the buffer.
    const int closed = EGifCloseFile(encoder.gif, &error);
    encoder.gif = nullptr;
    encoder.flush();
    if (failed) return;
    if (closed == GIF_ERROR && !statusFailed()) {
        reportError(OS_FILE_ERROR, "GIF encoder: the file could not be finished", LOC_WRITE);
    }
}

// Expects indices_ to hold exactly the pixels of box, as mapPixels leaves them. The box gives both
// the size and the place on the logical screen. Without a local table the image uses the global
// one, and table is not read.
void GIF_RASTER_FILE::encodeImage(Encoder& encoder, const BBOX& box, std::int32_t bits, Boolean local_table,
                                  const std::vector<std::uint8_t>& table) {
    ENGINE_ROUTINE;
    ColorMapObject* map = nullptr;
    if (local_table) {
        // giflib accepts only powers of two as table sizes. It makes its own copy of the map for
        // the descriptor, which is why the map is freed below whatever the result.
        map = GifMakeMapObject(1 << bits, nullptr);
        if (!map) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_WRITE);
            return;
        }
        std::memcpy(map->Colors, table.data(), std::min<std::size_t>(table.size(), (std::size_t{1} << bits) * 3));
    }
    const int width = box.viewWidth(), height = box.viewHeight();
    const bool described = encoder.check(
        EGifPutImageDesc(encoder.gif, box.left, box.top, width, height, interlace_ != 0, map));
    if (map) GifFreeMapObject(map);
    if (!described) return;
    // Rows of the four GIF interlace passes. An image of 10 rows is sent as 0, 8, then 4, then 2,
    // 6, then 1, 3, 5, 7, 9. giflib writes lines in the order it gets them, so the reordering is
    // done here.
    static constexpr int START[4] = {0, 4, 2, 1};
    static constexpr int STEP[4] = {8, 8, 4, 2};
    const int passes = interlace_ ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = interlace_ ? START[pass] : 0, step = interlace_ ? STEP[pass] : 1;
        for (int y = start; y < height; y += step) {
            GifPixelType* row = indices_.data() + static_cast<std::size_t>(y) * width;
            if (!encoder.check(EGifPutLine(encoder.gif, row, width))) return;
        }
    }
}

void GIF_RASTER_FILE::writeSingle(Encoder& encoder, PIX_STORE* source, const BBOX& area) {
    ENGINE_ROUTINE;
    // The pixels are mapped before anything is written, because the global table in the screen
    // descriptor is made from their mean colours.
    _setColorMapTable(source, area, FALSE);
    if (statusFailed()) return;
    const std::int32_t bits = _bitsForColorCount(_countColors());
    mapPixels(source, area);
    if (statusFailed()) return;
    std::vector<std::uint8_t> means;
    meanColors(1 << bits, &means);
    ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
    if (!map) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_WRITE);
        return;
    }
    std::memcpy(map->Colors, means.data(), means.size());
    const int background = transparency_ ? transparent_index_ : 0;
    const bool screen =
        encoder.check(EGifPutScreenDesc(encoder.gif, area.viewWidth(), area.viewHeight(), bits, background, map));
    GifFreeMapObject(map);
    if (!screen) return;
    if (transparency_) {
        // The first byte holds the disposal shifted by two and the transparency flag: disposal 1
        // gives 5. Two bytes of delay and the transparent index follow. A single image without
        // transparency gets no such block.
        std::uint8_t control[4] = {static_cast<std::uint8_t>((disposal_ << 2) | 1), 0, 0,
                                   static_cast<std::uint8_t>(transparent_index_)};
        writeInteger16(control + 1, delay_);
        if (!encoder.check(EGifPutExtension(encoder.gif, GRAPHICS_EXT_FUNC_CODE, 4, control))) return;
    }
    // The screen is only as large as the area, so the image is placed at 0, 0 wherever the area
    // lay in the store.
    const BBOX at_origin(0, 0, area.viewWidth() - 1, area.viewHeight() - 1);
    encodeImage(encoder, at_origin, bits, FALSE, means);
}

bool GIF_RASTER_FILE::writeScreenAndLoop(Encoder& encoder, const BBOX& area) {
    ENGINE_ROUTINE;
    // The screen and its global table: the table in use over the screen's
    // store.
    std::int32_t bits = _bitsForColorCount(_countColors());
    ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
    if (!map) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_WRITE);
        return false;
    }
    // The global table is taken from the matching table, not from means, since no frame has been
    // mapped yet and each frame brings a local table of its own. Its size is 3 bytes times 2 to
    // the power of bits, 768 for 8 bits.
    std::memcpy(map->Colors, table_rgb_, static_cast<std::size_t>(3) << bits);
    const int background = transparency_ ? transparent_index_ : 0;
    const bool screen =
        encoder.check(EGifPutScreenDesc(encoder.gif, area.viewWidth(), area.viewHeight(), bits, background, map));
    GifFreeMapObject(map);
    if (!screen) return false;
    // The loop extension.
    const bool once = play_count_ == 1;
    // The first byte is the sub-block's number, the other two the repeat count. A play count of 3
    // is stored as 2, the repeats after the first showing, and 0 becomes 65535.
    std::uint8_t loop[3] = {1, 0, 0};
    writeInteger16(loop + 1, once ? 1 : ((play_count_ - 1) & 0xFFFF));
    // The parts must come in this order, and the chain stops at the first that fails.
    return encoder.check(EGifPutExtensionLeader(encoder.gif, APPLICATION_EXT_FUNC_CODE)) &&
           encoder.check(EGifPutExtensionBlock(encoder.gif, 11, once ? "NETSCAPE2.1" : "NETSCAPE2.0")) &&
           encoder.check(EGifPutExtensionBlock(encoder.gif, 3, loop)) &&
           encoder.check(EGifPutExtensionTrailer(encoder.gif));
}

void GIF_RASTER_FILE::writeFrame(Encoder& encoder, PIX_STORE* store, const BBOX& box, std::int32_t delay) {
    ENGINE_ROUTINE;
    // The control block has to stand directly before the image it applies to. Disposal 2 with
    // transparency gives 9 in the first byte, disposal 1 without it gives 4.
    std::uint8_t control[4] = {static_cast<std::uint8_t>((disposal_ << 2) | (transparency_ ? 1 : 0)), 0, 0,
                               static_cast<std::uint8_t>(transparency_ ? transparent_index_ : 0)};
    writeInteger16(control + 1, delay);
    if (!encoder.check(EGifPutExtension(encoder.gif, GRAPHICS_EXT_FUNC_CODE, 4, control))) return;
    // With a shared table this only selects it again; without one the file's own table is rebuilt
    // from this frame's box.
    _setColorMapTable(store, box, FALSE);
    if (statusFailed()) return;
    const std::int32_t bits = _bitsForColorCount(_countColors());
    mapPixels(store, box);
    if (statusFailed()) return;
    std::vector<std::uint8_t> means;
    meanColors(1 << bits, &means);
    // The local table carries the mean colours of this frame alone, so frames that share a
    // matching table can still differ in what they store.
    encodeImage(encoder, box, bits, TRUE, means);
}

void GIF_RASTER_FILE::writeFrameList(Encoder& encoder, PIX_STORE* screen_store, const BBOX& area) {
    ENGINE_ROUTINE;
    PIX_STORE_LIST* list = request_->frame_stores;
    // The frames and the boxes where each differs from the one before.
    std::vector<Frame> frames;
    {
        PERS_OBJECT* member = nullptr;
        Boolean found = FALSE;
        list->viewFirst(&member, &found);
        while (!statusFailed() && found) {
            if (auto* store = dynamic_cast<PIX_STORE*>(member)) {
                Frame frame;
                frame.store = store;
                frames.push_back(frame);
            }
            list->viewNext(&member, &found);
        }
        if (statusFailed()) return;
    }
    const std::int32_t count = static_cast<std::int32_t>(frames.size());
    for (std::int32_t f = 0; f < count; ++f) {
        PIX_STORE* store = frames[static_cast<std::size_t>(f)].store;
        // Nothing comes before the first frame, so it is written whole.
        if (f == 0) {
            store->viewBBox(&frames[0].box);
            continue;
        }
        PIX_STORE* previous = frames[static_cast<std::size_t>(f - 1)].store;
        // Both stores must be open for the comparison, and both are closed again before a failure
        // is acted on.
        store->open(TRUE);
        if (statusFailed()) return;
        previous->open(TRUE);
        if (!statusFailed()) store->setInterestBBox(previous);
        const bool failed = statusFailed();
        if (failed) openLevel();
        previous->close(TRUE);
        store->close(TRUE);
        if (failed) return;
        const BBOX* interest = store->viewInterestBBox();
        if (interest) frames[static_cast<std::size_t>(f)].box = *interest;
    }
    // One table over all the frames keeps the colours steady from frame to frame. It is built only
    // when no shared table exists, and is handed over here so that the calls to _setColorMapTable
    // find it.
    if (!viewSharedColorTable()) {
        INDEX_COLOR_TABLE* table = nullptr;
        setIndexColorTable(list, &table, static_cast<std::uint32_t>(colour_count_), nullptr,
                           transparency_ ? TRUE : FALSE);
        if (statusFailed()) return;
        adoptSharedColorTable(table);
    }
    _setColorMapTable(screen_store, area, TRUE);
    if (statusFailed()) return;
    if (!writeScreenAndLoop(encoder, area)) return;
    std::int32_t first = request_->first_frame, last = request_->last_frame;
    // Equal ends stand for the whole animation, so 0 and 0 mean every frame and not just the
    // first.
    if (first == last) {
        first = 0;
        last = count - 1;
    }
    // Disposal 2 clears a frame before the next is drawn; otherwise the old picture would show
    // through the transparent pixels of the new one.
    if (transparency_) disposal_ = 2;
    FrameProgress progress;
    for (std::int32_t f = 0; f < count && !statusFailed(); ++f) {
        progress.count(f + 1, count);
        if (f < first) continue;
        if (f > last) break;
        Frame& frame = frames[static_cast<std::size_t>(f)];
        // An empty box means nothing changed, so no image is written; the frame before has already
        // taken over its time.
        if (frame.box.isEmpty()) continue;
        std::int32_t delay = delay_;
        // Each unchanged frame that follows adds its delay plus 4: with a delay of 10 and two such
        // frames the result is 10 + 14 + 14 = 38.
        for (std::int32_t g = f + 1; g < count && frames[static_cast<std::size_t>(g)].box.isEmpty(); ++g)
            delay += delay_ + 4;
        // The pause is given in seconds and replaces the delay worked out above: 2 gives 200.
        if (f == last) delay = request_->loop_pause * 100;
        writeFrame(encoder, frame.store, frame.box, delay);
    }
}

void GIF_RASTER_FILE::writeKeyframes(Encoder& encoder, PIX_STORE* screen_store, const BBOX& area) {
    ENGINE_ROUTINE;
    _setColorMapTable(screen_store, area, FALSE);
    if (statusFailed()) return;
    if (!writeScreenAndLoop(encoder, area)) return;
    // Each segment adds its first keyframe and its in-betweens, and the 1 stands for the last
    // keyframe. Two segments with 3 and 0 in-betweens make 1 + 4 + 1 = 6 frames.
    std::int32_t count = 1;
    for (std::int32_t n = 0; n < segment_count_; ++n)
        count += std::max(in_between_counts_[static_cast<std::size_t>(n)], 0) + 1;
    std::int32_t first = request_->first_frame, last = request_->last_frame;
    if (first == last) {
        first = 0;
        last = count - 1;
    }
    if (transparency_) disposal_ = 2;
    FrameProgress progress;
    PICTURE* picture = keyframe_picture_;
    // Runs through all the segments as the number of the next frame, and is compared with first
    // and last.
    std::int32_t f = 0;
    for (std::int32_t n = 0; n < segment_count_ && f <= last && !statusFailed(); ++n) {
        const std::int32_t between = std::max(in_between_counts_[static_cast<std::size_t>(n)], 0);
        const bool final_segment = n + 1 == segment_count_;
        // A segment wholly before the range is not rendered (the final
        // segment still gives the last keyframe).
        if (f + between < first && !final_segment) {
            // Skipped frames still count, or the numbers of later segments would no longer fit the
            // range.
            f += between + 1;
            continue;
        }
        const char* from = keyframe_names_[static_cast<std::size_t>(n)].c_str();
        const char* to = keyframe_names_[static_cast<std::size_t>(n) + 1].c_str();
        // Steps 0 .. between, then the call that ends the pair (with the
        // flag set on the final segment it hands out the last keyframe).
        for (std::int32_t step = 0; step <= between + 1 && !statusFailed(); ++step) {
            const bool closing = step == between + 1;
            const std::int32_t number = f;
            char flag = 0;
            if (closing) flag = final_segment ? 1 : 0;
            else if (number < first || number > last) flag = 1;  // skipped: nothing rendered
            PIX_STORE* image = nullptr;
            picture->generateIntermediaImages(from, to, between, from, FALSE, FALSE, &image, &flag);
            if (statusFailed()) break;
            // The second keyframe of this pair is the first of the next segment, so it is neither
            // written nor counted here.
            if (closing && !final_segment) break;
            progress.count(number + 1, count);
            // Counted before the tests below, so that a frame which is left out still uses up its
            // number.
            ++f;
            if (!image || number < first || number > last) continue;
            BBOX box;
            image->viewBBox(&box);
            // Where the image has an interest box only that part is written; otherwise the whole
            // image is.
            if (const BBOX* interest = image->viewInterestBBox()) box = *interest;
            if (box.isEmpty()) continue;
            writeFrame(encoder, image, box, number == last ? request_->loop_pause * 100 : delay_);
        }
    }
}
