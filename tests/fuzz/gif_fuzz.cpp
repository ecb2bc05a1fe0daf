// Bytes opened as a GIF file by the GIF reader and read through its tile
// loop (tiles of 16 x 16, so that bands, padded tiles and the interlaced
// index plane are crossed), then the tile loop run a second time. Whatever
// the bytes: valid with a size inside the limits and every tile read, or
// refused (not valid, or a failure left for the caller), never both. The
// image layer's limits are lowered as for `image_io`.
#include <cstdint>
#include <string>
#include <vector>

#include <gif_lib.h>

#include "engine/formats/raster/gif_raster_file.h"
#include "engine/pixels/color/pix_types.h"
#include "fuzz_support.h"
#include "platform/image_io/image_io.h"

namespace {

int appendOut(GifFileType* gif, const GifByteType* bytes, int count) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), count);
    return count;
}

// A small file made by giflib: a global table of 16 entries, an optional
// comment and graphic control extension, one image or two (the second
// interlaced, with a local table).
std::string sample(bool interlace, bool extensions, bool two_frames) {
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, appendOut, &error);
    EGifSetGifVersion(gif, true);
    ColorMapObject* map = GifMakeMapObject(16, nullptr);
    for (int i = 0; i < 16; ++i) map->Colors[i] = {static_cast<GifByteType>(i * 16), static_cast<GifByteType>(255 - i), 7};
    EGifPutScreenDesc(gif, 19, 23, 8, 3, map);
    if (extensions) {
        EGifPutExtension(gif, COMMENT_EXT_FUNC_CODE, 5, ",;!x;");
        const GifByteType control[4] = {1, 44, 0, 5};
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
    }
    for (int frame = 0; frame < (two_frames ? 2 : 1); ++frame) {
        const int w = frame ? 9 : 17, h = frame ? 11 : 21;
        EGifPutImageDesc(gif, frame, frame * 2, w, h, interlace || frame, frame ? map : nullptr);
        std::vector<GifPixelType> row(static_cast<std::size_t>(w));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) row[static_cast<std::size_t>(x)] = static_cast<GifPixelType>((x * 3 + y * 5) % 16);
            EGifPutLine(gif, row.data(), w);
        }
    }
    GifFreeMapObject(map);
    EGifCloseFile(gif, &error);
    return out;
}

}  // namespace

void GLIMMORA_FUZZ_SEEDS(const std::string& dir) {
    fuzz::writeSeed(dir, "plain", sample(false, false, false));
    fuzz::writeSeed(dir, "interlaced", sample(true, false, false));
    fuzz::writeSeed(dir, "extensions", sample(false, true, false));
    fuzz::writeSeed(dir, "two_frames", sample(false, true, true));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    image_io::setLimits({std::uint64_t{1} << 20, 4096});
    fuzz::ENVIRONMENT& env = fuzz::environment();
    const std::string path_text = env.writeInput(data, size, "input.gif");
    {
        VL_PATH path(path_text.c_str());
        GIF_RASTER_FILE gif(&path);
        Boolean ok = FALSE;
        gif.openWithFeedback(&ok);
        const bool failed = statusFailed();
        if (failed && ok && gif.isOpen()) __builtin_trap();
        if (!failed && ok) {
            std::uint32_t w = 0, h = 0;
            gif.viewSize(&w, &h);
            if (w < 1 || h < 1 || w > 4096 || h > 4096 || std::uint64_t{w} * h > (std::uint64_t{1} << 20))
                __builtin_trap();
            gif.setTargetType(RGBA8);
            std::uint32_t across = 0, down = 0;
            gif.setTiling(16, 16, &across, &down);
            std::vector<char> tile(16 * 16 * 4);
            for (int run = 0; run < 2 && !statusFailed(); ++run) {
                for (std::uint32_t t = 0; t < across * down && !statusFailed(); ++t) {
                    Boolean last = FALSE;
                    if (t == 0) gif.viewFirst(tile.data(), &last);
                    else gif.viewNext(tile.data(), &last);
                }
                gif.finish();
            }
        }
    }
    fuzz::ENVIRONMENT::clean();
    return 0;
}
