// A picture file's full store made straight from another store with its
// bytes mirrored at the current store's place: the current store, made there
// afterwards and tied to the full one, commits without copying the full
// store's data area, and the file is byte for byte the one the copy gives,
// also when the full store changed between (the mirror no longer holds it and
// the copy is made); the current store reads the pixels back.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/core/os_file.h"
#include "engine/foundation/storage/q418_file.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/picture_file_layout.h"
#include "engine/pixels/store/vl_raster_file.h"
#include "support/file_test.h"
#include "support/picture_pixels.h"
#include "support/random_bytes.h"
#include "support/session_test.h"

namespace {

class PixStoreMirrorTest : public SessionScratchTest {
protected:
    struct MIRROR_FILE {
        std::string bytes;      // the whole file, creation times zeroed
        std::string mirrored;   // the current store's data area before that store was made
        std::string full_area;  // the full store's data area then
        std::vector<std::uint8_t> current_pixels;
    };

    // The full store made in a file being made, the current store made at
    // its place after it, tied to it and committed, as a picture's creation
    // does; with the full store's straight bytes mirrored there or not, and
    // the full store changed (a box of new pixels committed) before the tie
    // or not.
    MIRROR_FILE mirrorMade(const std::string& name, PIX_STORE* source, Otype type, int w, int h, bool mirror,
                           bool change_full) {
        MIRROR_FILE made;
        PICTURE_FILE_LAYOUT layout;
        if (!planPictureFile(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), type, TRUE, &layout,
                             "test")) {
            return made;
        }
        const std::string file = folder_.path() + name;
        VL_PATH path(file.c_str());
        VL_RASTER_FILE full(&path);
        full.setFileId(PICTURE_FULL_STORE_ID);
        full.setFileOffset(0);
        full.fixedFile(TRUE);
        full.viewContainer()->viewDiskFile()->setProvisional(TRUE);
        if (mirror) full.viewContainer()->mirrorStraightTo(layout.current_store_offset);
        full.createConverted(source, type, 255, nullptr);
        if (!statusFailed()) full.commit();
        if (change_full && !statusFailed()) {
            const int bw = w < 5 ? w : 5, bh = h < 3 ? h : 3;
            const std::vector<std::uint8_t> box = opaquePixels(static_cast<std::size_t>(bw) * bh, 77);
            full.putPixelBuffer(RGBA8, BBOX(0, 0, bw - 1, bh - 1),
                                const_cast<char*>(reinterpret_cast<const char*>(box.data())), FALSE);
            if (!statusFailed()) full.commit();
        }
        if (statusFailed()) return made;
        std::int64_t colour = 0;
        full.viewColorDataSize(&colour);
        {
            const std::string now = readFileBytes(file);
            const auto area = static_cast<std::size_t>(colour);
            const auto at = static_cast<std::size_t>(layout.current_store_offset + Q418_HEADER_AREA);
            made.full_area = now.substr(Q418_HEADER_AREA, area);
            made.mirrored = now.size() >= at + area ? now.substr(at, area) : std::string();
        }
        VL_RASTER_FILE current(full.viewContainer());
        current.setFileId(PICTURE_CURRENT_STORE_ID);
        current.setFileOffset(static_cast<std::int32_t>(layout.current_store_offset));
        current.fixedFile(TRUE);
        full.duplicate(nullptr, &current);
        if (!statusFailed()) current.setSrcRasterFile(&full);
        if (!statusFailed()) current.updateLinkInfo();
        if (!statusFailed()) current.commit();
        if (!statusFailed()) made.current_pixels = pixelsOf(&current, type, BBOX(0, 0, w - 1, h - 1));
        current.close(FALSE);
        full.close(FALSE);
        if (statusFailed()) return made;
        made.bytes = readFileBytes(file);
        // The creation times (bytes 12 to 15 of each container's header).
        for (const std::int64_t base : {std::int64_t{0}, layout.current_store_offset}) {
            if (made.bytes.size() > static_cast<std::size_t>(base) + 16)
                made.bytes.replace(static_cast<std::size_t>(base) + 12, 4, 4, '\0');
        }
        return made;
    }

    TempFolder folder_;
};

TEST_F(PixStoreMirrorTest, MirroredBytesGiveTheFileTheCopyWrites) {
    struct MIRROR_CASE {
        Otype source_type, type;
        int w, h;
        bool change_full;
    };
    const MIRROR_CASE cases[] = {
        {RGBA8, RGBA8, 37, 21, false},    // edge tiles clipped both ways
        {RGBA8, RGBA8, 300, 140, false},  // several runs of pages
        {GRAYA8, GRAYA8, 19, 40, false},  // one stored byte a pixel
        {RGBA8, GRAYA8, 29, 23, false},   // converted on the way
        {RGBA8, RGBA8, 37, 21, true},     // the full store changed after: copied
        {RGBA8, RGBA8, 300, 140, true},
    };
    int n = 0;
    for (const MIRROR_CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "types " << c.source_type << " -> " << c.type << ", " << c.w << " x "
                                        << c.h << (c.change_full ? ", full store changed" : ""));
        const std::vector<std::uint8_t> bytes = randomBytes(
            static_cast<std::size_t>(c.w) * static_cast<std::size_t>(c.h) * pixBytesPerPixel[c.source_type],
            static_cast<unsigned>(60 + n));
        StorePtr source = storeOf(c.w, c.h, c.source_type, bytes);
        ASSERT_NO_FAILURE();
        const std::string name = "mirror" + std::to_string(n);
        ++n;
        const MIRROR_FILE mirrored = mirrorMade(name + "-on.vtl", source.get(), c.type, c.w, c.h, true, c.change_full);
        ASSERT_NO_FAILURE();
        const MIRROR_FILE copied = mirrorMade(name + "-off.vtl", source.get(), c.type, c.w, c.h, false, c.change_full);
        ASSERT_NO_FAILURE();
        ASSERT_FALSE(copied.bytes.empty());
        // The mirror wrote the straight bytes at the current store's place;
        // without it nothing lay there.
        ASSERT_FALSE(mirrored.full_area.empty());
        if (!c.change_full) EXPECT_TRUE(mirrored.mirrored == mirrored.full_area);
        EXPECT_TRUE(copied.mirrored.empty() || copied.mirrored != copied.full_area);
        // The same file either way, the current store's data area the full
        // store's, and the same pixels in the current store.
        ASSERT_EQ(mirrored.bytes.size(), copied.bytes.size());
        EXPECT_TRUE(mirrored.bytes == copied.bytes);
        EXPECT_EQ(mirrored.current_pixels, copied.current_pixels);
        if (!c.change_full && c.source_type == c.type) {
            std::vector<std::uint8_t> opaque = bytes;
            for (std::size_t i = 0; i < opaque.size(); i += pixBytesPerPixel[c.type]) opaque[i] = 255;
            EXPECT_EQ(mirrored.current_pixels, opaque);
        }
    }
}

}  // namespace
