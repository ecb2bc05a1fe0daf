// What the tests of our own uncompressed readers and writers share: a file
// read whole through a reader, pictures' stores of known pixels, and the
// outside tools' raw decodes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/core/vl_path.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/foreign_raster_file.h"
#include "support/engine_test.h"
#include "support/file_test.h"
#include "support/image_tools.h"
#include "support/picture_pixels.h"
#include "support/session_test.h"

namespace raster_test {

using u8 = std::uint8_t;

// A file read whole through an opened reader: its pixels in the reader's
// own target type (rows from the top), tiles tw x th.
struct Read {
    bool ok = false;
    std::uint32_t width = 0, height = 0;
    Otype type = 0;
    std::vector<u8> pixels;
};

inline Read readWhole(FOREIGN_RASTER_FILE& file, std::uint32_t tw = 16, std::uint32_t th = 16, Otype type = 0) {
    Read out;
    Boolean ok = FALSE;
    file.open(FALSE, &ok);
    if (statusFailed() || !ok) return out;
    file.viewSize(&out.width, &out.height);
    out.type = type ? type : foreignTargetType(file.viewColorKind());
    file.setTargetType(out.type);
    std::uint32_t across = 0, down = 0;
    file.setTiling(tw, th, &across, &down);
    const std::size_t bpp = static_cast<std::size_t>(pixBytesPerPixel[out.type]);
    out.pixels.assign(std::size_t{out.width} * out.height * bpp, 0);
    std::vector<char> tile(std::size_t{tw} * th * bpp);
    Boolean last = FALSE;
    for (std::uint32_t t = 0; t < across * down; ++t) {
        if (t == 0) file.viewFirst(tile.data(), &last);
        else file.viewNext(tile.data(), &last);
        if (statusFailed()) return out;
        const std::uint32_t left = t % across * tw, top = t / across * th;
        for (std::uint32_t r = 0; r < th && top + r < out.height; ++r)
            for (std::uint32_t x = 0; x < tw && left + x < out.width; ++x)
                for (std::size_t b = 0; b < bpp; ++b)
                    out.pixels[((std::size_t{top} + r) * out.width + left + x) * bpp + b] =
                        static_cast<u8>(tile[(std::size_t{r} * tw + x) * bpp + b]);
    }
    file.close();
    out.ok = true;
    return out;
}

// A tool's raw decode ("gm convert file <map>:out") of a file: the bytes,
// empty when the tool failed.
inline std::vector<u8> toolDecode(const std::string& tool, const std::string& file, const std::string& map,
                                  const std::string& options = "") {
    const std::string out = file + "." + map;
    if (!image_tools::run(image_tools::convertCommand(tool) + " '" + file + "' " + options + " -depth 8 " + map + ":" +
                          out))
        return {};
    const std::string bytes = readFileBytes(out);
    return std::vector<u8>(bytes.begin(), bytes.end());
}

// A R, G, B (or grey) pixel list from A, R, G, B (A, grey) ones.
inline std::vector<u8> dropAlpha(const std::vector<u8>& pixels, std::size_t bpp) {
    std::vector<u8> out;
    out.reserve(pixels.size() / bpp * (bpp - 1));
    for (std::size_t i = 0; i < pixels.size(); i += bpp) out.insert(out.end(), pixels.begin() + i + 1, pixels.begin() + i + bpp);
    return out;
}

// Opaque pixels with alpha 255 from colour bytes (channels each).
inline std::vector<u8> withAlpha(const std::vector<u8>& colour, std::size_t channels) {
    std::vector<u8> out;
    for (std::size_t i = 0; i < colour.size(); i += channels) {
        out.push_back(255);
        out.insert(out.end(), colour.begin() + i, colour.begin() + i + channels);
    }
    return out;
}

inline std::vector<u8> fileBytes(const std::string& path) {
    const std::string s = readFileBytes(path);
    return std::vector<u8>(s.begin(), s.end());
}

inline void writeBytes(const std::string& path, const std::vector<u8>& bytes) {
    writeFileBytes(path, std::string(bytes.begin(), bytes.end()));
}

// Opaque random ARGB pixels / grey pixels with alpha 255.
inline std::vector<u8> opaqueGrey(std::size_t count, unsigned seed) {
    std::vector<u8> g = randomBytes(count * 2, seed);
    for (std::size_t i = 0; i < g.size(); i += 2) g[i] = 255;
    return g;
}

}  // namespace raster_test
