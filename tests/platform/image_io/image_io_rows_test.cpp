// The band road of the writers: PNG and JPEG written from rows handed over
// in bands give the very bytes of the whole-image writers, whatever the band
// height and pixel order; a source that fails, or a target that cannot be
// written, leaves no file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/image_io/image_io.h"
#include "platform/image_io/image_io_readers.h"
#include "support/file_test.h"
#include "support/image_tools.h"
#include "image_io_support.h"

using namespace image_tools;

namespace {

// The image's rows in bands of `band` rows (the last one shorter), in the
// order asked for, from a buffer that is rewritten for every band; fails
// once `fail_after` bands were handed over.
class BandRows final : public image_io::RowSource {
public:
    BandRows(const image_io::Image& image, std::uint32_t band, image_io::RowOrder order, int fail_after = -1)
        : RowSource(image.width, image.height, order), image_(image), band_(band), fail_after_(fail_after) {}
    bool nextRows(const std::uint8_t** rows, std::uint32_t* count) override {
        if (given_ == fail_after_ || next_ >= image_.height) return false;
        ++given_;
        const std::uint32_t n = std::min(band_, image_.height - next_);
        buffer_.assign(std::size_t{image_.width} * n * 4, 0xEE);
        const std::uint8_t* from = image_.row(next_);
        for (std::size_t i = 0; i < buffer_.size(); i += 4) {
            if (order() == image_io::RowOrder::Rgba) {
                for (int c = 0; c < 4; ++c) buffer_[i + c] = from[i + c];
            } else {
                buffer_[i] = from[i + 3];
                for (int c = 0; c < 3; ++c) buffer_[i + 1 + c] = from[i + c];
            }
        }
        next_ += n;
        *rows = buffer_.data();
        *count = n;
        return true;
    }

private:
    const image_io::Image& image_;
    std::uint32_t band_;
    int fail_after_;
    int given_ = 0;
    std::uint32_t next_ = 0;
    std::vector<std::uint8_t> buffer_;
};

// No file, and no temporary beside it, in the folder.
bool folderEmpty(const TempFolder& folder) {
    return std::filesystem::is_empty(std::filesystem::path(folder.path()));
}

TEST(ImageIoRowsTest, BandsGiveTheBytesOfTheWholeImage) {
    TempFolder folder;
    // 53 rows: no band height below divides it.
    const image_io::Image image = toImage(smoothPixels(71, 53, true));
    image_io::JpegOptions colour;
    colour.quality = 85;
    colour.resolution = 150.0;
    image_io::JpegOptions grey = colour;
    grey.grey = true;
    image_io::PngOptions png;
    png.compression_level = 6;
    std::vector<std::uint8_t> whole_colour, whole_grey, whole_png;
    ASSERT_TRUE(image_io::detail::encodeJpeg(image, colour, &whole_colour).ok());
    ASSERT_TRUE(image_io::detail::encodeJpeg(image, grey, &whole_grey).ok());
    ASSERT_TRUE(image_io::detail::encodePng(image, png, &whole_png).ok());
    ASSERT_GT(whole_colour.size(), 100u);
    for (const std::uint32_t band : {1u, 7u, 16u, 64u}) {
        for (const auto order : {image_io::RowOrder::Rgba, image_io::RowOrder::Argb}) {
            SCOPED_TRACE(testing::Message() << "band " << band << " argb " << (order == image_io::RowOrder::Argb));
            const std::string jpg = folder / "band.jpg", gjpg = folder / "grey.jpg", pngfile = folder / "band.png";
            BandRows a(image, band, order), b(image, band, order), c(image, band, order);
            ASSERT_TRUE(image_io::saveJpegRows(jpg, a, colour).ok());
            ASSERT_TRUE(image_io::saveJpegRows(gjpg, b, grey).ok());
            ASSERT_TRUE(image_io::savePngRows(pngfile, c, png).ok());
            EXPECT_EQ(fileBytes(jpg), whole_colour);
            EXPECT_EQ(fileBytes(gjpg), whole_grey);
            EXPECT_EQ(fileBytes(pngfile), whole_png);
        }
    }
    // The whole-image savers are the same road.
    const std::string jpg = folder / "whole.jpg", pngfile = folder / "whole.png";
    ASSERT_TRUE(image_io::saveJpeg(jpg, image, colour).ok());
    ASSERT_TRUE(image_io::savePng(pngfile, image, png).ok());
    EXPECT_EQ(fileBytes(jpg), whole_colour);
    EXPECT_EQ(fileBytes(pngfile), whole_png);
    image_io::Image back;
    ASSERT_TRUE(image_io::loadPage(pngfile, 0, &back).ok());
    EXPECT_EQ(back.rgba, image.rgba);
}

TEST(ImageIoRowsTest, AFailingSourceOrTargetLeavesNoFile) {
    const image_io::Image image = toImage(smoothPixels(40, 50, false));
    const image_io::JpegOptions jpeg;
    {
        TempFolder folder;
        BandRows a(image, 16, image_io::RowOrder::Rgba, 2), b(image, 16, image_io::RowOrder::Argb, 0);
        const image_io::Result j = image_io::saveJpegRows(folder / "x.jpg", a, jpeg);
        const image_io::Result p = image_io::savePngRows(folder / "x.png", b);
        EXPECT_EQ(j.outcome, image_io::Outcome::IoError);
        EXPECT_EQ(p.outcome, image_io::Outcome::IoError);
        EXPECT_EQ(j.reason, "the rows could not be read");
        EXPECT_TRUE(folderEmpty(folder));
    }
    {
        // An old file stays as it was when the new one fails.
        TempFolder folder;
        writeFileBytes(folder / "old.jpg", "old bytes");
        BandRows a(image, 16, image_io::RowOrder::Rgba, 1);
        EXPECT_FALSE(image_io::saveJpegRows(folder / "old.jpg", a, jpeg).ok());
        EXPECT_EQ(readFileBytes(folder / "old.jpg"), "old bytes");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
    }
    {
        // A folder that does not exist: the system's reason.
        BandRows a(image, 16, image_io::RowOrder::Rgba);
        const image_io::Result r = image_io::saveJpegRows("/nonexistent-folder-of-glimmora/x.jpg", a, jpeg);
        EXPECT_EQ(r.outcome, image_io::Outcome::IoError);
        EXPECT_FALSE(r.reason.empty());
    }
    {
        // Sizes a JPEG cannot take are refused before any file is made.
        TempFolder folder;
        image_io::Image empty;
        image_io::ImageRows rows(empty);
        EXPECT_EQ(image_io::saveJpegRows(folder / "e.jpg", rows, jpeg).outcome, image_io::Outcome::BadRequest);
        EXPECT_EQ(image_io::savePngRows(folder / "e.png", rows).outcome, image_io::Outcome::BadRequest);
        EXPECT_TRUE(folderEmpty(folder));
    }
}

}  // namespace
