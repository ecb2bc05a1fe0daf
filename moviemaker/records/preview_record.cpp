/*
 * Holds equally sized 24-bit pictures and stores them, with their record, in an archive as one
 * bitmap sheet four pictures wide. CPreviewRec::CreatePictures makes the list from the record's
 * sizes, Add copies pictures in, and CPreviewRec::Serialize wraps the list's own Serialize between
 * the record's fields and its sound cues. Both readers work on locals and assign members last, so
 * a failed read leaves the object as it was.
 */
#include "moviemaker/records/preview_record.h"

#include <cstring>
#include <new>

#include "platform/archive.h"

namespace {

using platform::Archive;
using platform::ArchiveError;

constexpr std::size_t BMP_FILE_HEADER = 14;
constexpr std::size_t BMP_INFO_HEADER = 40;
constexpr std::size_t PER_ROW = 4;

// Bitmap rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and are stored as 16.
// The writer and the reader's size check must both use this.
std::uint64_t rowBytes(std::uint64_t pixels) { return (pixels * 3 + 3) & ~std::uint64_t{3}; }

}  // namespace

CPreviewImages::CPreviewImages(std::uint16_t width, std::uint16_t height, std::uint16_t initial,
                               std::uint16_t grow_by)
    : capacity(initial), grow(grow_by), width_(width), height_(height) {}

// bgr must hold width * height * 3 bytes without row padding; they are copied. The list stops at
// 65535 pictures because its count is stored in 16 bits, and then answers -1. Capacity rises with
// the count, since the reader refuses a count above it.
std::int32_t CPreviewImages::Add(const std::uint8_t* bgr) {
    if (pictures_.size() >= 0xFFFF) return -1;
    const std::size_t size = std::size_t{width_} * height_ * 3;
    pictures_.emplace_back(bgr, bgr + size);
    if (pictures_.size() > capacity) capacity = static_cast<std::uint16_t>(pictures_.size());
    return static_cast<std::int32_t>(pictures_.size() - 1);
}

bool CPreviewImages::Serialize(Archive& ar) {
    // Rounds up to whole bands of four: 5 pictures need 2, and none need 0.
    const auto count_rows = [](std::uint64_t count) { return (count + PER_ROW - 1) / PER_ROW; };
    if (ar.isStoring()) {
        const std::uint64_t bmp_width = std::uint64_t{width_} * PER_ROW;
        const std::uint64_t rows = count_rows(pictures_.size());
        const std::uint64_t bmp_height = rows * height_;
        const std::uint64_t row = rowBytes(bmp_width);
        const std::uint64_t bits = row * bmp_height;
        ar.writeBytes("IL", 2);
        ar.writeU16(VERSION);
        ar.writeU16(viewCount());
        ar.writeU16(capacity);
        ar.writeU16(grow);
        ar.writeU16(width_);
        ar.writeU16(height_);
        ar.writeU32(background);
        ar.writeU16(flags);
        for (std::int16_t o : overlays) ar.writeI16(o);
        ar.writeBytes("BM", 2);
        // The file size, the pixel offset (54) and the image size written further down are all
        // compared by the reader, so they must follow from the same row and height values.
        ar.writeU32(static_cast<std::uint32_t>(BMP_FILE_HEADER + BMP_INFO_HEADER + bits));
        ar.writeU32(0);
        ar.writeU32(static_cast<std::uint32_t>(BMP_FILE_HEADER + BMP_INFO_HEADER));
        ar.writeU32(static_cast<std::uint32_t>(BMP_INFO_HEADER));
        ar.writeI32(static_cast<std::int32_t>(bmp_width));
        ar.writeI32(static_cast<std::int32_t>(bmp_height));
        ar.writeU16(1);
        ar.writeU16(24);
        ar.writeU32(0);
        ar.writeU32(static_cast<std::uint32_t>(bits));
        ar.writeU32(0);
        ar.writeU32(0);
        ar.writeU32(0);
        ar.writeU32(0);
        // Bottom-up rows: picture i at column i % 4, band i / 4 from the top.
        std::vector<std::uint8_t> line(static_cast<std::size_t>(row), 0);
        // A positive bitmap height means the last row comes first. Testing y before the decrement
        // lets the unsigned counter reach row 0 and stop.
        for (std::uint64_t y = bmp_height; y-- > 0;) {
            // Clears what the previous row left, so padding and the unused cells of the last band
            // are written as zeros.
            std::fill(line.begin(), line.end(), 0);
            // With pictures 10 rows high, sheet row 13 is band 1, inner row 3, and so takes its
            // pixels from pictures 4 to 7.
            const std::uint64_t band = height_ ? y / height_ : 0;
            const std::uint64_t in_y = height_ ? y % height_ : 0;
            for (std::uint64_t c = 0; c < PER_ROW; ++c) {
                const std::uint64_t i = band * PER_ROW + c;
                if (i >= pictures_.size()) break;
                std::memcpy(line.data() + c * width_ * 3, pictures_[i].data() + in_y * width_ * 3,
                            std::size_t{width_} * 3);
            }
            ar.writeBytes(line.data(), line.size());
        }
        return true;
    }
    char magic[2] = {};
    std::uint16_t version = 0, count = 0, cap = 0, grow_by = 0, w = 0, h = 0, fl = 0;
    std::uint32_t bg = 0;
    std::int16_t ov[4] = {};
    if (!ar.readBytes(magic, 2) || !ar.readU16(version)) return false;
    if (std::memcmp(magic, "IL", 2) != 0 || version != VERSION) return ar.fail(ArchiveError::BadFormat);
    if (!ar.readU16(count) || !ar.readU16(cap) || !ar.readU16(grow_by) || !ar.readU16(w) || !ar.readU16(h) ||
        !ar.readU32(bg) || !ar.readU16(fl))
        return false;
    for (std::int16_t& o : ov)
        if (!ar.readI16(o)) return false;
    if (count > cap) return ar.fail(ArchiveError::BadFormat);
    char bm[2] = {};
    std::uint32_t file_size = 0, zero = 0, offset = 0, info = 0, compression = 0, image_size = 0;
    std::int32_t bmp_width = 0, bmp_height = 0;
    std::uint16_t planes = 0, depth = 0;
    std::uint32_t rest[4] = {};
    if (!ar.readBytes(bm, 2) || !ar.readU32(file_size) || !ar.readU32(zero) || !ar.readU32(offset) ||
        !ar.readU32(info) || !ar.readI32(bmp_width) || !ar.readI32(bmp_height) || !ar.readU16(planes) ||
        !ar.readU16(depth) || !ar.readU32(compression) || !ar.readU32(image_size))
        return false;
    for (std::uint32_t& r : rest)
        if (!ar.readU32(r)) return false;
    // The sheet's dimensions are worked out again from the list header and must match the bitmap
    // header exactly, so the pixel loop can rely on w, h and count alone. The sums are 64-bit to
    // keep products of 16-bit sizes from wrapping.
    const std::uint64_t want_width = std::uint64_t{w} * PER_ROW;
    const std::uint64_t want_height = count_rows(count) * h;
    const std::uint64_t row = rowBytes(want_width);
    const std::uint64_t bits = row * want_height;
    if (std::memcmp(bm, "BM", 2) != 0 || info != BMP_INFO_HEADER || offset != BMP_FILE_HEADER + BMP_INFO_HEADER ||
        planes != 1 || depth != 24 || compression != 0 || bmp_width < 0 || bmp_height < 0 ||
        static_cast<std::uint64_t>(bmp_width) != want_width || static_cast<std::uint64_t>(bmp_height) != want_height ||
        image_size != bits || file_size != BMP_FILE_HEADER + BMP_INFO_HEADER + bits)
        return ar.fail(ArchiveError::BadFormat);
    // Must come before the allocations below: the pictures together take no more than bits bytes,
    // so the sizes in a short file cannot claim memory its data does not back.
    if (bits > ar.bytesLeft()) return ar.fail(ArchiveError::EndOfFile);
    std::vector<std::vector<std::uint8_t>> read(count, std::vector<std::uint8_t>(std::size_t{w} * h * 3));
    std::vector<std::uint8_t> line(static_cast<std::size_t>(row));
    // A height of 0 makes want_height 0, so the loop is not entered and the divisions by h are
    // never reached.
    for (std::uint64_t y = want_height; y-- > 0;) {
        if (!ar.readBytes(line.data(), line.size())) return false;
        const std::uint64_t band = y / h;
        const std::uint64_t in_y = y % h;
        for (std::uint64_t c = 0; c < PER_ROW; ++c) {
            const std::uint64_t i = band * PER_ROW + c;
            if (i >= count) break;
            std::memcpy(read[i].data() + in_y * w * 3, line.data() + c * w * 3, std::size_t{w} * 3);
        }
    }
    // Everything has been read and checked by now; from here the members change together.
    width_ = w;
    height_ = h;
    capacity = cap;
    grow = grow_by;
    background = bg;
    flags = fl;
    std::memcpy(overlays, ov, sizeof ov);
    pictures_ = std::move(read);
    return true;
}

void CPreviewRec::CreatePictures() {
    // The list keeps its sizes in 16 bits, so values are clamped: -5 becomes 0 and 70000 becomes
    // 65535.
    const auto side = [](std::int32_t v) { return static_cast<std::uint16_t>(v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : v); };
    // Replaces any list held before with an empty one. imageCount sets only the capacity; pictures
    // still come in through Add.
    pictures = std::make_unique<CPreviewImages>(side(width), side(height), side(imageCount), 1);
}

bool CPreviewRec::Serialize(Archive& ar) {
    if (ar.isStoring()) {
        ar.writeI32(key);
        ar.writeI32(reserved);
        ar.writeI32(width);
        ar.writeI32(height);
        ar.writeString(name);
        if (pictures) {
            pictures->Serialize(ar);
        } else {
            // The reader expects a list at this point, so a record without one writes an empty
            // list of the same size. Read back, such a record has a list with no pictures, not a
            // null pointer.
            CPreviewRec empty;
            empty.width = width;
            empty.height = height;
            empty.CreatePictures();
            empty.pictures->Serialize(ar);
        }
        ar.writeCount(static_cast<std::uint32_t>(soundCues.size()));
        for (std::int32_t cue : soundCues) ar.writeI32(cue);
        return true;
    }
    std::int32_t k = 0, r = 0, w = 0, h = 0;
    std::string n;
    if (!ar.readI32(k) || !ar.readI32(r) || !ar.readI32(w) || !ar.readI32(h) || !ar.readString(n)) return false;
    // The sizes given here are placeholders that the list's Serialize replaces with those from the
    // archive.
    auto list = std::make_unique<CPreviewImages>(0, 0, 0, 1);
    if (!list->Serialize(ar)) return false;
    std::uint32_t cues = 0;
    // Each cue takes 4 bytes, the smallest element size against which the count is checked before
    // the vector is made.
    if (!ar.readCount(cues, 4)) return false;
    std::vector<std::int32_t> read(cues);
    for (std::int32_t& cue : read)
        if (!ar.readI32(cue)) return false;
    key = k;
    reserved = r;
    width = w;
    height = h;
    name = std::move(n);
    pictures = std::move(list);
    soundCues = std::move(read);
    return true;
}
