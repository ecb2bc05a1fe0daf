// GIF files made with giflib in memory for the GIF tests, giflib's own
// decode of a file (the reference the reader is held to), and the blocks of
// a file walked byte by byte.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace gif_test {

using u8 = std::uint8_t;

struct Frame {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlace = false;
    std::vector<u8> local_table;  // RGB triples; empty: none
    std::vector<u8> indices;      // width x height, rows top down
    int transparent = -1;         // graphic control extension: -1 none
    int delay = 0;
    std::vector<std::string> comments;  // comment extensions before the frame
};

struct Layout {
    int screen_width = 0, screen_height = 0;
    std::vector<u8> global_table;  // RGB triples; empty: none
    int background = 0;
    std::vector<Frame> frames;
};

inline int appendOut(GifFileType* gif, const GifByteType* bytes, int count) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), count);
    return count;
}

inline ColorMapObject* mapOf(const std::vector<u8>& table) {
    if (table.empty()) return nullptr;
    int entries = 2;
    while (entries * 3 < static_cast<int>(table.size())) entries *= 2;
    ColorMapObject* map = GifMakeMapObject(entries, nullptr);
    std::memcpy(map->Colors, table.data(), table.size());
    return map;
}

// The file of the layout, written by giflib ("GIF89a").
inline std::string build(const Layout& layout) {
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, appendOut, &error);
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = mapOf(layout.global_table);
    EGifPutScreenDesc(gif, layout.screen_width, layout.screen_height, 8, layout.background, global);
    if (global) GifFreeMapObject(global);
    for (const Frame& f : layout.frames) {
        for (const std::string& c : f.comments)
            EGifPutExtension(gif, COMMENT_EXT_FUNC_CODE, static_cast<int>(c.size()), c.data());
        if (f.transparent >= 0 || f.delay) {
            const u8 control[4] = {static_cast<u8>(f.transparent >= 0 ? 1 : 0), static_cast<u8>(f.delay & 0xFF),
                                   static_cast<u8>(f.delay >> 8), static_cast<u8>(f.transparent >= 0 ? f.transparent : 0)};
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
        }
        ColorMapObject* local = mapOf(f.local_table);
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, local);
        if (local) GifFreeMapObject(local);
        static constexpr int START[4] = {0, 4, 2, 1}, STEP[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < (f.interlace ? 4 : 1); ++pass)
            for (int y = f.interlace ? START[pass] : 0; y < f.height; y += f.interlace ? STEP[pass] : 1)
                EGifPutLine(gif, const_cast<u8*>(f.indices.data()) + static_cast<std::size_t>(y) * f.width, f.width);
    }
    EGifCloseFile(gif, &error);
    return out;
}

struct Decoded {
    bool ok = false;
    int width = 0, height = 0;
    std::vector<u8> argb;  // the screen, ARGB
};

// giflib's decode of the first image over the screen: pixels outside the
// image show the background entry, a missing table reads black.
inline Decoded decode(const std::string& path) {
    Decoded d;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) return d;
    if (DGifSlurp(gif) == GIF_ERROR || gif->ImageCount < 1) {
        DGifCloseFile(gif, &error);
        return d;
    }
    const SavedImage& image = gif->SavedImages[0];
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    d.width = gif->SWidth;
    d.height = gif->SHeight;
    const auto colour = [&](int index, u8* out) {
        out[0] = 255;
        out[1] = out[2] = out[3] = 0;
        if (map && index < map->ColorCount) {
            out[1] = map->Colors[index].Red;
            out[2] = map->Colors[index].Green;
            out[3] = map->Colors[index].Blue;
        }
    };
    d.argb.resize(static_cast<std::size_t>(d.width) * d.height * 4);
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) colour(gif->SBackGroundColor, &d.argb[(std::size_t(y) * d.width + x) * 4]);
    const GifImageDesc& desc = image.ImageDesc;
    // DGifSlurp puts interlaced rows in their places.
    std::vector<int> row_of(desc.Height);
    for (int y = 0; y < desc.Height; ++y) row_of[y] = y;
    for (int n = 0; n < desc.Height; ++n) {
        const int y = desc.Top + row_of[n];
        if (y >= d.height) continue;
        for (int x = 0; x < desc.Width && desc.Left + x < d.width; ++x)
            colour(image.RasterBits[std::size_t(n) * desc.Width + x], &d.argb[(std::size_t(y) * d.width + desc.Left + x) * 4]);
    }
    DGifCloseFile(gif, &error);
    d.ok = true;
    return d;
}

// One block of a file: its introducer (0x21 extension with its label,
// 0x2C image with its descriptor and table), the offset it starts at and its
// data sub-blocks.
struct Block {
    u8 kind = 0;
    u8 label = 0;
    std::size_t at = 0;
    std::vector<std::string> sub_blocks;
    std::string descriptor;  // images: the 9 bytes after 0x2C
    std::string table;       // images: the local table
    int code_size = 0;
};

struct Walk {
    std::string header;  // 13 bytes
    std::string global_table;
    std::vector<Block> blocks;
    bool trailer = false;
};

inline Walk walk(const std::string& file) {
    Walk w;
    if (file.size() < 13) return w;
    w.header = file.substr(0, 13);
    std::size_t p = 13;
    const u8 packed = static_cast<u8>(file[10]);
    if (packed & 0x80) {
        const std::size_t bytes = 3u << ((packed & 7) + 1);
        w.global_table = file.substr(p, bytes);
        p += bytes;
    }
    const auto subBlocks = [&](Block& b) {
        while (p < file.size()) {
            const std::size_t n = static_cast<u8>(file[p++]);
            if (n == 0) return;
            b.sub_blocks.push_back(file.substr(p, n));
            p += n;
        }
    };
    while (p < file.size()) {
        Block b;
        b.at = p;
        b.kind = static_cast<u8>(file[p++]);
        if (b.kind == 0x3B) {
            w.trailer = true;
            break;
        }
        if (b.kind == 0x21) {
            b.label = static_cast<u8>(file[p++]);
            subBlocks(b);
        } else if (b.kind == 0x2C) {
            b.descriptor = file.substr(p, 9);
            p += 9;
            const u8 ip = static_cast<u8>(b.descriptor[8]);
            if (ip & 0x80) {
                const std::size_t bytes = 3u << ((ip & 7) + 1);
                b.table = file.substr(p, bytes);
                p += bytes;
            }
            b.code_size = static_cast<u8>(file[p++]);
            subBlocks(b);
        } else {
            break;
        }
        w.blocks.push_back(b);
    }
    return w;
}

inline int le16(const std::string& s, std::size_t at) {
    return static_cast<u8>(s[at]) | static_cast<u8>(s[at + 1]) << 8;
}

// The LZW codes of an image's data (least significant bit first; the width
// grows as a decoder's does, starting at code size + 1).
inline std::vector<int> lzwCodes(const Block& image) {
    std::string data;
    for (const std::string& s : image.sub_blocks) data += s;
    std::vector<int> codes;
    const int clear = 1 << image.code_size, end = clear + 1;
    int width = image.code_size + 1, next = clear + 2;
    std::size_t bit = 0;
    bool first = true;
    while (bit + width <= data.size() * 8) {
        int code = 0;
        for (int i = 0; i < width; ++i, ++bit)
            code |= ((static_cast<u8>(data[bit / 8]) >> (bit % 8)) & 1) << i;
        codes.push_back(code);
        if (code == end) break;
        if (code == clear) {
            width = image.code_size + 1;
            next = clear + 2;
            first = true;
            continue;
        }
        if (!first && next < 4096) {
            ++next;
            if (next == (1 << width) && width < 12) ++width;
        }
        first = false;
    }
    return codes;
}

}  // namespace gif_test
