// Outside truth for the image readers and writers: fixtures made at test
// time by the GraphicsMagick ("gm") and ImageMagick ("convert") tools from
// pixels of ours, and the tools' own decodes of files to RGBA.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/file_test.h"

namespace image_tools {

// Whether a command is on the path.
inline bool haveTool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

inline bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The tool's command for converting files: "gm convert" or "convert".
inline std::string convertCommand(const std::string& tool) { return tool == "gm" ? "gm convert" : "convert"; }

// RGBA pixels, rows back to back.
struct Pixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// Smooth photograph-like colour with a feathered alpha edge (many colours).
inline Pixels smoothPixels(std::uint32_t width, std::uint32_t height, bool alpha) {
    Pixels p{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* q = p.rgba.data() + (std::size_t{y} * width + x) * 4;
            q[0] = static_cast<std::uint8_t>((x * 255) / (width > 1 ? width - 1 : 1));
            q[1] = static_cast<std::uint8_t>((y * 255) / (height > 1 ? height - 1 : 1));
            q[2] = static_cast<std::uint8_t>(128 + 100 * std::sin((x + 2 * y) * 0.11));
            q[3] = alpha ? static_cast<std::uint8_t>(x < width / 3 ? 255 : (x * 7 + y * 3) & 0xFF) : 255;
        }
    return p;
}

// Eleven colours in blocks, opaque (fits every palette but 1 bit).
inline Pixels fewColourPixels(std::uint32_t width, std::uint32_t height, int colours = 11) {
    static const std::uint8_t table[16][3] = {{0, 0, 0},     {255, 255, 255}, {200, 30, 40},  {30, 200, 40},
                                              {40, 30, 200}, {250, 240, 10},  {10, 240, 250}, {128, 128, 128},
                                              {90, 20, 160}, {160, 90, 20},   {20, 160, 90},  {5, 6, 7},
                                              {66, 77, 88},  {99, 11, 222},   {222, 99, 11},  {11, 222, 99}};
    Pixels p{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const int c = static_cast<int>(((x / 5) + (y / 3) * 3 + (x == y ? 1 : 0)) % colours);
            std::uint8_t* q = p.rgba.data() + (std::size_t{y} * width + x) * 4;
            q[0] = table[c][0];
            q[1] = table[c][1];
            q[2] = table[c][2];
            q[3] = 255;
        }
    return p;
}

// Writes pixels through the tool: "gm convert -size WxH -depth 8 rgba:raw
// <options> <target>". False when the tool failed.
inline bool encodeWithTool(const std::string& tool, const Pixels& pixels, const std::string& folder,
                           const std::string& options, const std::string& target) {
    const std::string raw = folder + "source.rgba";
    writeFileBytes(raw, std::string(pixels.rgba.begin(), pixels.rgba.end()));
    return run(convertCommand(tool) + " -size " + std::to_string(pixels.width) + "x" +
               std::to_string(pixels.height) + " -depth 8 rgba:" + raw + " " + options + " " + target);
}

// The tool's decode of a file's first frame (or the given frame) as RGBA.
inline bool decodeWithTool(const std::string& tool, const std::string& path, Pixels* out,
                           const std::string& frame = "[0]") {
    const std::string raw = path + ".decoded.rgba";
    const std::string info = path + ".size.txt";
    if (!run(convertCommand(tool) + " '" + path + frame + "' -depth 8 rgba:" + raw)) return false;
    const std::string identify = tool == "gm" ? "gm identify -format '%w %h'" : "identify -format '%w %h'";
    if (std::system((identify + " '" + path + frame + "' > " + info + " 2>/dev/null").c_str()) != 0) return false;
    const std::string size = readFileBytes(info);
    unsigned w = 0, h = 0;
    if (std::sscanf(size.c_str(), "%u %u", &w, &h) != 2) return false;
    const std::string bytes = readFileBytes(raw);
    if (bytes.size() != std::size_t{w} * h * 4) return false;
    out->width = w;
    out->height = h;
    out->rgba.assign(bytes.begin(), bytes.end());
    return true;
}

// The tool's decode of a file's first frame at 16 bits a sample, each
// rounded to 8 bits (v / 257 to the nearest): the decode of a deep file
// without the truncation of the tools' own "-depth 8".
inline bool decodeWithToolRounded(const std::string& tool, const std::string& path, Pixels* out) {
    const std::string raw = path + ".decoded16.rgba";
    const std::string info = path + ".size16.txt";
    if (!run(convertCommand(tool) + " '" + path + "[0]' -depth 16 -endian MSB rgba:" + raw)) return false;
    const std::string identify = tool == "gm" ? "gm identify -format '%w %h'" : "identify -format '%w %h'";
    if (std::system((identify + " '" + path + "[0]' > " + info + " 2>/dev/null").c_str()) != 0) return false;
    unsigned w = 0, h = 0;
    if (std::sscanf(readFileBytes(info).c_str(), "%u %u", &w, &h) != 2) return false;
    const std::string bytes = readFileBytes(raw);
    if (bytes.size() != std::size_t{w} * h * 8) return false;
    out->width = w;
    out->height = h;
    out->rgba.resize(std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < out->rgba.size(); ++i) {
        const std::uint32_t v = std::uint32_t(std::uint8_t(bytes[2 * i])) << 8 | std::uint8_t(bytes[2 * i + 1]);
        out->rgba[i] = static_cast<std::uint8_t>((v + 128) / 257);
    }
    return true;
}

// gdk-pixbuf's decode of a file as RGBA (alpha 255 when it gives none),
// through "gdk-pixbuf-pixdata file out": a 24-byte big-endian header (magic
// "GdkP", length, pixel type, row stride, width, height) then the raw rows.
// False when the tool failed or wrote anything else.
inline bool decodeWithGdkPixbuf(const std::string& path, Pixels* out) {
    const std::string dump = path + ".pixdata";
    if (!run("gdk-pixbuf-pixdata '" + path + "' '" + dump + "'")) return false;
    const std::string bytes = readFileBytes(dump);
    if (bytes.size() < 24 || bytes.compare(0, 4, "GdkP") != 0) return false;
    const auto be32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(bytes[at])) << 24 | std::uint32_t(std::uint8_t(bytes[at + 1])) << 16 |
               std::uint32_t(std::uint8_t(bytes[at + 2])) << 8 | std::uint32_t(std::uint8_t(bytes[at + 3]));
    };
    const std::uint32_t type = be32(8), stride = be32(12), w = be32(16), h = be32(20);
    // Raw rows (not run-length coded) of 8-bit samples, RGB or RGBA.
    const std::uint32_t channels = (type & 0xFF) == 2 ? 4 : (type & 0xFF) == 1 ? 3 : 0;
    if ((type & 0x0F000000) != 0x01000000 || (type & 0x00FF0000) != 0x00010000 || channels == 0) return false;
    if (bytes.size() < 24 + std::size_t{stride} * h || stride < std::size_t{w} * channels) return false;
    out->width = w;
    out->height = h;
    out->rgba.assign(std::size_t{w} * h * 4, 255);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (std::uint32_t c = 0; c < channels; ++c)
                out->rgba[(std::size_t{y} * w + x) * 4 + c] =
                    static_cast<std::uint8_t>(bytes[24 + std::size_t{y} * stride + x * channels + c]);
    return true;
}

// Largest difference of the colour samples (alpha too when with_alpha).
inline int maxDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, bool with_alpha) {
    if (a.size() != b.size()) return 256;
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!with_alpha && i % 4 == 3) continue;
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    }
    return worst;
}

// Peak signal-to-noise ratio of the colour samples, in dB (99 when equal, 0
// when the runs differ in length or are empty); the alpha sample, left out,
// is the fourth of a pixel (RGBA) unless alpha_at says otherwise (0: ARGB).
inline double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, std::size_t alpha_at = 3) {
    if (a.size() != b.size() || a.empty()) return 0.0;
    double sum = 0.0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (i % 4 == alpha_at) continue;
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
        ++n;
    }
    if (sum == 0.0) return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

}  // namespace image_tools

// Peak signal-to-noise ratio over every byte, alpha included, in dB.
inline double psnrAllBytes(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(a.size())));
}
