// The effect preview cache's records: CPreviewRec, one cached preview, and
// its picture list CPreviewImages. Toolkit-free; the preview control turns
// the pictures into images of the toolkit.
//
//  1. CPreviewImages holds count pictures of width x height pixels, 24-bit
//     blue, green, red, top row first, unpadded (width x 3 bytes a row), with
//     the list's capacity, growth step, background colour, flags and four
//     overlay indexes kept as stored.
//  2. Its archive form "IL": a 28-byte header (magic "IL", version 0x101,
//     count, capacity, grow, width, height as 16 bits; background colour 32
//     bits; flags and four overlay indexes 16 bits each), then one 24-bit
//     BMP (file header, 40-byte information header, rows bottom-up padded to
//     4 bytes) holding the pictures four a row: 4 x width wide,
//     ceil(count / 4) x height tall.
//  3. CPreviewRec's archive form: key, reserved, width, height (int32 each),
//     the picture list's name (string), the pictures as in 2, the sound cue
//     count (a count) and the cues (int32 each). A record without pictures is
//     written with an empty list of its width and height.
//  4. Reading checks the magic, the version, the sizes against each other
//     and every length against the bytes left before it allocates; a bad or
//     short form leaves the archive failed and the record as constructed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class Archive;
}

class CPreviewImages {
public:
    static constexpr std::uint16_t VERSION = 0x101;
    static constexpr std::uint16_t FLAGS_COLOR24 = 0x0018;
    static constexpr std::uint32_t NO_BACKGROUND = 0xFFFFFFFFu;
    static constexpr std::size_t HEADER_SIZE = 28;

    CPreviewImages(std::uint16_t width, std::uint16_t height, std::uint16_t initial, std::uint16_t grow);

    // Appends one picture of width x height x 3 bytes (1); its index, or -1
    // when the list is full at 65,535.
    std::int32_t Add(const std::uint8_t* bgr);
    std::uint16_t viewCount() const noexcept { return static_cast<std::uint16_t>(pictures_.size()); }
    std::uint16_t viewWidth() const noexcept { return width_; }
    std::uint16_t viewHeight() const noexcept { return height_; }
    // The bytes of picture i (width x height x 3), null past the count.
    const std::uint8_t* viewPicture(std::size_t i) const noexcept {
        return i < pictures_.size() ? pictures_[i].data() : nullptr;
    }

    // Writes or reads the "IL" form (2, 4); a read replaces the whole list.
    bool Serialize(platform::Archive& ar);

    std::uint16_t capacity;
    std::uint16_t grow;
    std::uint32_t background = NO_BACKGROUND;
    std::uint16_t flags = FLAGS_COLOR24;
    std::int16_t overlays[4] = {-1, -1, -1, -1};

private:
    std::uint16_t width_;
    std::uint16_t height_;
    std::vector<std::vector<std::uint8_t>> pictures_;
};

class CPreviewRec {
public:
    static constexpr std::uint16_t SCHEMA = 1;

    // The picture list, made with the record's width and height and
    // imageCount as its initial size.
    void CreatePictures();
    // Writes or reads the record (3, 4).
    bool Serialize(platform::Archive& ar);

    std::int32_t key = -1;  // clip index in the high 16 bits, slot in the low 16
    std::int32_t reserved = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t imageCount = 0;  // not stored
    double frameRate = 10.0;      // not stored
    std::string name;
    std::unique_ptr<CPreviewImages> pictures;
    std::vector<std::int32_t> soundCues;  // frame in the high 16 bits, sound in the low 16
};
