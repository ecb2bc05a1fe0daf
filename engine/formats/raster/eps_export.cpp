// The EPS export: comments, the grey fall-back procedure set and the
// picture's pixels in hexadecimal.
#include "engine/formats/raster/eps_export.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/tiles/tile.h"

namespace {

// Turns a picture into PostScript text that gathers in out_ and goes to the file in blocks.
// exportPicture() drives it: _setParasFromCurrPict() comes first because the header and the pixel
// steps depend on its fields, then the header is written, and writeImage() reads the store by tile
// rows and passes each piece to _writeHexPixels(). The text goes through room(), used_ and
// flush(), while line_fill_ carries an unfinished hexadecimal line from one piece to the next.
constexpr const char* LOC_SET_PARAS = "ENCAP_POSTSCRIPT_FILE::_setParasFromCurrPict( PICTURE * )";
constexpr const char* LOC_EXPORT = "ENCAP_POSTSCRIPT_FILE::exportPicture( PICTURE * )";
constexpr std::size_t FLUSH_BYTES = std::size_t{1} << 20;

// readdata leaves on the stack the procedure that image or colorimage calls for data. Where
// colorimage is missing, colour pictures get one that drops its two extra operands and calls
// image, and the data procedure reduces each pixel to grey: RGB 200, 100, 50 gives 60 + 59 + 5.5,
// cut to 124. With four channels, the weighted inks plus black are capped at 255 and inverted:
// 100, 100, 100, 50 gives 150, so 105.
constexpr const char* PROLOG[] = {
    "%%BeginProcSet: Vitrel Development 0.96.242.1",
    "/readdata",
    "{ /colorimage where",
    "  { pop",
    "    { currentfile picstr readhexstring pop }",
    "  }",
    "  { color_mode 1 eq",
    "    { { currentfile picstr readhexstring pop } }",
    "    { /picstr2 picstrlen color_mode idiv string def",
    "      /colorimage {pop pop image} def",
    "      { currentfile picstr readhexstring pop",
    "        length color_mode idiv color_mode mul /len2 exch def",
    "        0 color_mode len2 1 sub {",
    "          /pos2 exch def",
    "          /pos1 pos2 color_mode idiv def",
    "          color_mode 3 eq",
    "          { picstr2 pos1",
    "            .3 picstr pos2 get mul",
    "            .59 picstr pos2 1 add get mul",
    "            .11 picstr pos2 2 add get mul add add",
    "            cvi",
    "            put",
    "          }",
    "          { picstr2 pos1",
    "            .3 picstr pos2 get mul",
    "            .59 picstr pos2 1 add get mul",
    "            .11 picstr pos2 2 add get mul",
    "            add add picstr pos2 3 add get add",
    "            dup 255 gt {pop 255} if",
    "            255 exch sub",
    "            cvi",
    "            put",
    "          }",
    "          ifelse",
    "        } for",
    "        picstr2 0 len2 color_mode idiv getinterval",
    "      }",
    "    } ifelse",
    "  } ifelse",
    "} def",
    "%%EndProcSet",
};
// Pins the number of lines, so a dropped line, or a missing comma that would silently join two
// literals, stops the build.
static_assert(sizeof PROLOG / sizeof PROLOG[0] == 41);

// Two upper-case hexadecimal digits for every byte value.
struct HexTable {
    char digits[256][2];
    constexpr HexTable() : digits{} {
        constexpr char hex[] = "0123456789ABCDEF";
        for (int i = 0; i < 256; ++i) {
            digits[i][0] = hex[i >> 4];
            digits[i][1] = hex[i & 15];
        }
    }
};
constexpr HexTable HEX;

// Text beyond 511 characters is cut off. snprintf halves doubled percent signs, so four in a
// format become two in the file, while text given straight to _writeLine() keeps its own.
std::string formatted(const char* format, auto... values) {
    char text[512];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

}  // namespace

void ENCAP_POSTSCRIPT_FILE::_setParasFromCurrPict(PICTURE* picture) {
    ENGINE_ROUTINE;
    PIX_STORE* display = picture->viewDisplayStore();
    if (!display) picture->viewCurrPixStore(&display);
    if (!display) {
        reportInvalidInvocation(LOC_SET_PARAS);
        return;
    }
    display->viewSize(&width_, &height_);
    const Otype type = display->pixelType();
    if (type == RGBA8) {
        file_layout_ = FOREIGN_LAYOUT_RGB;
        channels_ = 3;
    } else if (type == CMYKA8) {
        file_layout_ = FOREIGN_LAYOUT_CMYK;
        channels_ = 4;
    } else if (type == GRAYA8) {
        file_layout_ = FOREIGN_LAYOUT_GREY;
        channels_ = 1;
    } else {
        reportError(EPS_UNKNOWN_PIXEL_TYPE, MSG_EPS_UNKNOWN_PIXEL_TYPE, LOC_SET_PARAS);
        return;
    }
    pixel_type_ = type;
    // The step between store pixels includes the alpha byte, which the file's pixel size leaves
    // out: RGBA8 steps by 4 and writes 3.
    store_pixel_bytes_ = static_cast<std::uint32_t>(pixBytesPerPixel[type]);
    file_pixel_bytes_ = channels_;
    picture_path_ = PICTURE_CACHE::filePathOf(picture);
}

void ENCAP_POSTSCRIPT_FILE::flush(bool all) {
    // After a failure nothing more is written. Without all, up to 1,048,575 bytes wait in out_ for
    // a later call.
    if (used_ == 0 || (!all && used_ < FLUSH_BYTES) || statusFailed()) return;
    OS_FILE::write(position_, static_cast<std::int64_t>(used_), out_.data());
    position_ += static_cast<std::int64_t>(used_);
    used_ = 0;
}

char* ENCAP_POSTSCRIPT_FILE::room(std::size_t count) {
    // Growing may move the buffer, so a pointer from an earlier call must not be used after this
    // one. used_ stays as it is; the caller advances it once the bytes are in place.
    if (used_ + count > out_.size()) out_.resize(used_ + count + FLUSH_BYTES);
    return out_.data() + used_;
}

void ENCAP_POSTSCRIPT_FILE::_writeLine(const char* text) {
    const std::size_t n = std::strlen(text);
    char* o = room(n + 1);
    std::memcpy(o, text, n);
    o[n] = '\r';
    used_ += n + 1;
    flush(false);
}

void ENCAP_POSTSCRIPT_FILE::writeHeader() {
    const bool grey = channels_ == 1;
    _writeLine("%!PS-Adobe-3.0 EPSF-3.0");
    if (!grey) _writeLine("%%LanguageLevel: 2");
    _writeLine("%%Creator: Glimmora");
    const VL_PATH path(picture_path_.c_str());
    _writeLine(formatted("%%%%Title: %s (exported %d x %d Q418 raster file)", path.viewNamePtr(),
                         static_cast<int>(width_), static_cast<int>(height_))
                   .c_str());
    // The C library's text of the time, without its own line feed.
    const std::time_t now = std::time(nullptr);
    char date[64] = {};
    if (!ctime_r(&now, date)) date[0] = 0;
    for (char* c = date; *c; ++c)
        if (*c == '\n') *c = 0;
    _writeLine(formatted("%%%%CreationDate: %s", date).c_str());
    _writeLine("%%Pages: 1");
    _writeLine(formatted("%%%%BoundingBox: %d %d %d %d", 0, 0, static_cast<int>(width_), static_cast<int>(height_))
                   .c_str());
    _writeLine(formatted("%%%%HiResBoundingBox: %d %d %d %d", 0, 0, static_cast<int>(width_),
                         static_cast<int>(height_))
                   .c_str());
    _writeLine("%%SuppressDotGainCompensation");
    _writeLine("%%EndComments");
    _writeLine("%%EndProlog");
    _writeLine(formatted("%%ImageData: %d %d %d %d %d %d %d \"%s\"", static_cast<int>(width_),
                         static_cast<int>(height_), 8, channels_, 0, 1, 2, grey ? "image" : "colorimage")
                   .c_str());
    for (const char* line : PROLOG) _writeLine(line);
}

void ENCAP_POSTSCRIPT_FILE::_writeHexPixels(const std::uint8_t* pixels, std::uint32_t count) {
    // The channel bytes after the alpha, back to back, then encoded in
    // runs that end where a line ends.
    const std::size_t n = std::size_t{count} * static_cast<std::size_t>(channels_);
    if (samples_.size() < n) samples_.resize(n);
    std::uint8_t* s = samples_.data();
    const std::uint32_t step = store_pixel_bytes_;
    if (channels_ == 3) {
        for (std::uint32_t x = 0; x < count; ++x, pixels += step, s += 3) {
            s[0] = pixels[1];
            s[1] = pixels[2];
            s[2] = pixels[3];
        }
    } else {
        for (std::uint32_t x = 0; x < count; ++x, pixels += step)
            for (std::int32_t c = 1; c <= channels_; ++c) *s++ = pixels[c];
    }
    // Two digits per sample and a line end per 32 samples; the extra 2 covers a line that was
    // already partly filled. 300 samples reserve 600 + 9 + 2 = 611 bytes.
    char* o = room(2 * n + n / (EPS_HEX_LINE / 2) + 2);
    const std::uint8_t* from = samples_.data();
    std::size_t left = n;
    while (left > 0) {
        // line_fill_ is even and below 64 here, so a run is never empty and the loop ends. With 24
        // characters on the line and 30 samples to write, 20 samples complete the line and 10
        // start the next, leaving line_fill_ at 20.
        const std::size_t run = std::min(left, (EPS_HEX_LINE - line_fill_) / 2);
        for (std::size_t k = 0; k < run; ++k, o += 2) std::memcpy(o, HEX.digits[from[k]], 2);
        from += run;
        left -= run;
        line_fill_ += 2 * run;
        if (line_fill_ == EPS_HEX_LINE) {
            *o++ = '\r';
            line_fill_ = 0;
        }
    }
    used_ = static_cast<std::size_t>(o - out_.data());
}

void ENCAP_POSTSCRIPT_FILE::writeImage(PIX_STORE* store) {
    ENGINE_ROUTINE;
    std::uint32_t cols = 0, rows = 0, tile_width = 0, tile_height = 0;
    store->viewSize(&cols, &rows);
    store->viewTileSize(&tile_width, &tile_height);
    _writeLine("gsave");
    _writeLine(formatted("/cols %d def /rows %d def", static_cast<int>(cols), static_cast<int>(rows)).c_str());
    _writeLine(formatted("%d %d translate", 0, 0).c_str());
    _writeLine("cols rows scale");
    _writeLine("cols rows 8");
    // This matrix maps the image onto the unit square, which the scale above stretches to one unit
    // per pixel.
    _writeLine("[cols 0 0 rows 0 0]");
    _writeLine(formatted("/color_mode %d def", channels_).c_str());
    // picstr holds one row: 100 RGB columns make 300 bytes. readhexstring skips carriage returns,
    // so line ends need not match row ends.
    _writeLine(formatted("/picstrlen %d color_mode idiv color_mode mul def /picstr picstrlen string def",
                         static_cast<int>(cols) * channels_)
                   .c_str());
    _writeLine(channels_ == 1 ? "readdata\rimage" : "readdata false color_mode\rcolorimage");
    if (statusFailed()) return;
    // A tile row at a time: the store's own tiles when it holds the display
    // store's type, else a band of the rows converted into that type.
    if (tile_height == 0 || tile_width == 0) {
        reportInvalidInvocation(LOC_EXPORT);
        return;
    }
    const bool own_tiles = store->pixelType() == pixel_type_;
    // Rounded up so that a partly used last tile counts: 300 columns in tiles of 128 make 3.
    const std::uint32_t across = (cols + tile_width - 1) / tile_width;
    std::vector<std::uint8_t> band;
    std::vector<TILE*> tiles;
    try {
        if (own_tiles) tiles.assign(across, nullptr);
        else band.resize(std::size_t{cols} * tile_height * store_pixel_bytes_);
        // A row takes at most 8 digits per column plus line ends, which 10 per column covers, on
        // top of a block not yet flushed. resize() keeps the header text already gathered.
        out_.resize(FLUSH_BYTES + 4 * EPS_HEX_LINE + std::size_t{cols} * 10);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_EXPORT);
        return;
    }
    line_fill_ = 0;
    for (std::uint32_t top = 0; top < rows && !statusFailed(); top += tile_height) {
        const std::uint32_t count = std::min(tile_height, rows - top);
        if (!own_tiles) {
            // The box is inclusive: with 300 rows and tiles 128 high, the last band has 44 rows,
            // from 256 to 299.
            const BBOX box(static_cast<std::int32_t>(top), 0, static_cast<std::int32_t>(cols) - 1,
                           static_cast<std::int32_t>(top + count) - 1);
            store->copyToPixelBuffer(pixel_type_, box, reinterpret_cast<char*>(band.data()), TRUE);
            if (statusFailed()) return;
            for (std::uint32_t r = 0; r < count; ++r) {
                _writeHexPixels(band.data() + std::size_t{r} * cols * store_pixel_bytes_, cols);
                flush(false);
            }
            continue;
        }
        const std::int32_t tile_row = static_cast<std::int32_t>(top / tile_height);
        for (std::uint32_t c = 0; c < across && !statusFailed(); ++c)
            store->viewTile(tile_row, static_cast<std::int32_t>(c), &tiles[c]);
        if (!statusFailed()) {
            for (std::uint32_t r = 0; r < count; ++r) {
                for (std::uint32_t c = 0; c < across; ++c) {
                    // Only the used part of the last tile is written: 300 columns in tiles of 128
                    // leave 300 - 256 = 44.
                    const std::uint32_t columns = std::min(tile_width, cols - c * tile_width);
                    _writeHexPixels(tiles[c]->viewPixels() + tiles[c]->viewRowBytes() * r, columns);
                }
                flush(false);
            }
        }
        const bool failed = statusFailed();
        if (failed) openLevel();
        // Tiles obtained before a failure have to go back to the store too. Entries still null are
        // passed over, and each one is nulled again for the next tile row.
        for (TILE*& tile : tiles) {
            if (tile) store->releaseTile(tile);
            tile = nullptr;
        }
        if (failed) return;
    }
    // Only full lines of 64 characters have had their carriage return, so a shorter last line gets
    // it here, before grestore.
    if (line_fill_ > 0) {
        *room(1) = '\r';
        ++used_;
    }
    line_fill_ = 0;
    _writeLine("grestore");
}

void ENCAP_POSTSCRIPT_FILE::exportPicture(PICTURE* picture) {
    ENGINE_ROUTINE;
    if (!picture) {
        reportInvalidInvocation(LOC_EXPORT);
        return;
    }
    _setParasFromCurrPict(picture);
    if (statusFailed()) return;
    PIX_STORE* store = nullptr;
    // The current store comes first here, the reverse of _setParasFromCurrPict(); writeImage()
    // converts the pixels where the two types differ.
    picture->viewCurrPixStore(&store);
    if (!store) store = picture->viewDisplayStore();
    if (!store) {
        reportInvalidInvocation(LOC_EXPORT);
        return;
    }
    OS_FILE::create();
    if (statusFailed()) return;
    used_ = 0;
    position_ = 0;
    writeHeader();
    _writeLine("gsave");
    // 72 / 72 keeps the scale at 1, and the negated y makes rows count down from the top: at
    // height 600, y 0 lands at 600 and y 600 at 0.
    _writeLine(formatted("72 72 div dup neg scale 0 %d neg translate", static_cast<int>(height_)).c_str());
    if (!statusFailed()) {
        store->open(TRUE);
        if (!statusFailed()) {
            writeImage(store);
            const bool failed = statusFailed();
            if (failed) openLevel();
            store->close(TRUE);
        }
    }
    if (!statusFailed()) {
        _writeLine("grestore");
        _writeLine("showpage");
        _writeLine("%%EOF");
        flush(true);
    }
    used_ = 0;
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    std::vector<char>().swap(out_);
    std::vector<std::uint8_t>().swap(samples_);
    const bool failed = statusFailed();
    if (failed) openLevel();
    OS_FILE::close();
}
