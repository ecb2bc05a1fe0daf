// The desktop's clipboard service on the offscreen platform's QClipboard:
// what an export offers (BMP bytes that GraphicsMagick reads to the
// picture's pixels, the packed DIB under the own type, a PNG), a picture
// copied here read back equal, images and text of other programs, and the
// refusal of a damaged own block.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/desktop_clipboard.h"
#include "engine/formats/library/cfile_io.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "platform/image_io/dib_blocks.h"
#include "support/file_test.h"
#include "support/image_tools.h"
#include "support/picture_pixels.h"
#include "support/session_test.h"

namespace {

using app::shell::desktopClipboard;

class DesktopClipboardTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        QGuiApplication::clipboard()->clear();
        app::shell::installDesktopClipboard(session_);
    }
    void TearDown() override {
        session_->setClipboardService(nullptr);
        if (picture_) picture_->setDisplayStore(nullptr);
        picture_.reset();
        store_.reset();
        QGuiApplication::clipboard()->clear();
        SessionScratchTest::TearDown();
    }
    // A w x h picture of smooth opaque colour; argb_ holds its bytes.
    void makePicture(int w, int h) {
        const image_tools::Pixels rgba =
            image_tools::smoothPixels(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), false);
        argb_.resize(rgba.rgba.size());
        for (std::size_t i = 0; i < argb_.size(); i += 4) {
            argb_[i] = 255;
            argb_[i + 1] = rgba.rgba[i];
            argb_[i + 2] = rgba.rgba[i + 1];
            argb_[i + 3] = rgba.rgba[i + 2];
        }
        width_ = w;
        store_ = storeOf(w, h, RGBA8, argb_);
        picture_ = std::make_unique<PICTURE>(w, h);
        ASSERT_NO_FAILURE();
        picture_->setDisplayStore(store_.get());
    }
    // The picture's ARGB bytes over a box.
    std::vector<std::uint8_t> boxBytes(const BBOX& box) const {
        std::vector<std::uint8_t> out;
        const int w = width_;
        for (int y = box.top; y <= box.bottom; ++y)
            out.insert(out.end(), argb_.begin() + (std::size_t(y) * w + box.left) * 4,
                       argb_.begin() + (std::size_t(y) * w + box.right + 1) * 4);
        return out;
    }
    static const QMimeData* clipboardData() { return QGuiApplication::clipboard()->mimeData(); }

    std::vector<std::uint8_t> argb_;
    int width_ = 0;
    StorePtr store_;
    std::unique_ptr<PICTURE> picture_;
};

// A screen image's pixels as A, R, G, B bytes.
std::vector<std::uint8_t> clipboardTestArgbOf(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    std::vector<std::uint8_t> out;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb p = argb.pixel(x, y);
            out.insert(out.end(), {static_cast<std::uint8_t>(qAlpha(p)), static_cast<std::uint8_t>(qRed(p)),
                                   static_cast<std::uint8_t>(qGreen(p)), static_cast<std::uint8_t>(qBlue(p))});
        }
    return out;
}

// A box of the picture exported: "image/bmp" holds the file header and the
// packed DIB, the own type the DIB alone, "image/png" the same pixels;
// GraphicsMagick reads the BMP bytes to the box's pixels.
TEST_F(DesktopClipboardTest, ExportOffersBmpOwnDibAndPngOfTheBox) {
    makePicture(41, 23);
    const BBOX box(3, 5, 37, 20);  // top, left, right, bottom: 33 x 18: rows of 99 bytes and 1 padding
    app::shell::PutPictureOnClipboard(picture_.get(), box);
    ASSERT_NO_FAILURE();
    const QMimeData* data = clipboardData();
    ASSERT_NE(data, nullptr);
    for (const char* type : {app::shell::BMP_MIME_TYPE, CLIPBOARD_OWN_MIME_TYPE, app::shell::PNG_MIME_TYPE})
        EXPECT_TRUE(data->hasFormat(QString::fromLatin1(type))) << type;
    EXPECT_TRUE(session_->hasExportedImage());

    const QByteArray bmp = data->data(QString::fromLatin1(app::shell::BMP_MIME_TYPE));
    const std::size_t dib_size = 40 + 100 * 18;
    ASSERT_EQ(static_cast<std::size_t>(bmp.size()), 14 + dib_size);
    const auto* b = reinterpret_cast<const std::uint8_t*>(bmp.constData());
    EXPECT_EQ(std::string(bmp.constData(), 2), "BM");
    EXPECT_EQ(b[2] | b[3] << 8 | b[4] << 16 | b[5] << 24, static_cast<int>(14 + dib_size));
    EXPECT_EQ(b[6] | b[7] | b[8] | b[9], 0);
    EXPECT_EQ(b[10] | b[11] << 8 | b[12] << 16 | b[13] << 24, 54);
    EXPECT_EQ(data->data(QString::fromLatin1(CLIPBOARD_OWN_MIME_TYPE)), bmp.sliced(14));

    const std::vector<std::uint8_t> expected = boxBytes(box);
    TempFolder folder;
    const std::string path = folder.path() + "clipboard.bmp";
    writeFileBytes(path, bmp.toStdString());
    image_tools::Pixels decoded;
    ASSERT_TRUE(image_tools::decodeWithTool("gm", path, &decoded));
    ASSERT_EQ(decoded.width, 33u);
    ASSERT_EQ(decoded.height, 18u);
    std::vector<std::uint8_t> decoded_argb(decoded.rgba.size());
    for (std::size_t i = 0; i < decoded.rgba.size(); i += 4) {
        decoded_argb[i] = decoded.rgba[i + 3];
        for (int c = 0; c < 3; ++c) decoded_argb[i + 1 + c] = decoded.rgba[i + c];
    }
    EXPECT_EQ(decoded_argb, expected);

    const QImage png = QImage::fromData(data->data(QString::fromLatin1(app::shell::PNG_MIME_TYPE)), "PNG");
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(clipboardTestArgbOf(png), expected);
}

// Copied here, read back equal through the service; then another program's
// image (alpha kept) and text replace it, and the content is no longer ours.
TEST_F(DesktopClipboardTest, OwnImagePastesBackEqualForeignContentReadsAsGiven) {
    makePicture(64, 48);
    app::shell::PutPictureOnClipboard(picture_.get(), BBOX(0, 0, 63, 47));
    ASSERT_NO_FAILURE();
    ClipboardService& service = desktopClipboard();
    EXPECT_TRUE(service.isOwnContent());
    EXPECT_TRUE(service.hasImage());
    std::int32_t w = 0, h = 0;
    const std::uint8_t* pixels = service.viewImageARGB(&w, &h);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 48);
    EXPECT_EQ(std::vector<std::uint8_t>(pixels, pixels + argb_.size()), argb_);

    QImage foreign(5, 3, QImage::Format_ARGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) foreign.setPixel(x, y, qRgba(x * 50, y * 90, 7, 40 + x * 30));
    QGuiApplication::clipboard()->setImage(foreign);
    EXPECT_FALSE(service.isOwnContent());
    EXPECT_TRUE(service.hasImage());
    pixels = service.viewImageARGB(&w, &h);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(w, 5);
    ASSERT_EQ(h, 3);
    EXPECT_EQ(std::vector<std::uint8_t>(pixels, pixels + 5 * 3 * 4), clipboardTestArgbOf(foreign));

    QGuiApplication::clipboard()->setText(QStringLiteral("Hello"));
    EXPECT_FALSE(service.hasImage());
    EXPECT_EQ(service.viewImageARGB(&w, &h), nullptr);
    EXPECT_TRUE(service.hasText());
    std::string text;
    EXPECT_TRUE(service.readText(&text));
    EXPECT_EQ(text, "Hello");
    EXPECT_NO_FAILURE();
}

// Export after export, larger and smaller boxes: each reads back as its
// box, and the bytes a reader kept from the export before stay as they were.
TEST_F(DesktopClipboardTest, ExportsInARowKeepWhatReadersHold) {
    makePicture(50, 40);
    const BBOX boxes[] = {BBOX(0, 0, 49, 39), BBOX(2, 3, 40, 30), BBOX(10, 10, 12, 11), BBOX(0, 1, 48, 39)};
    QByteArray held;
    std::vector<std::uint8_t> held_pixels;
    for (const BBOX& box : boxes) {
        app::shell::PutPictureOnClipboard(picture_.get(), box);
        ASSERT_NO_FAILURE();
        if (!held.isEmpty()) {
            const QImage still = QImage::fromData(held, "BMP");
            EXPECT_EQ(clipboardTestArgbOf(still), held_pixels);
        }
        std::int32_t w = 0, h = 0;
        const std::uint8_t* pixels = desktopClipboard().viewImageARGB(&w, &h);
        ASSERT_NE(pixels, nullptr);
        ASSERT_EQ(w, box.viewWidth());
        ASSERT_EQ(h, box.viewHeight());
        held_pixels = boxBytes(box);
        EXPECT_EQ(std::vector<std::uint8_t>(pixels, pixels + held_pixels.size()), held_pixels);
        held = clipboardData()->data(QString::fromLatin1(app::shell::BMP_MIME_TYPE));
    }
}

// An own block shorter than its rows is -3707, one beyond the size limits
// -3706; neither answers pixels.
TEST_F(DesktopClipboardTest, DamagedOrOversizedOwnBlockIsRefused) {
    std::vector<std::uint8_t> dib = image_io::CreateDibBlock(3, 2, 24);
    struct Case {
        const char* name;
        std::size_t length;
        std::uint32_t width;
        Status_Code code;
    } cases[] = {
        {"one row short", dib.size() - 12, 3, CFILEIO_DAMAGED},
        {"header only", 40, 3, CFILEIO_DAMAGED},
        {"wider than the limits", dib.size(), 70000, CFILEIO_TOO_LARGE},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> block = dib;
        for (int i = 0; i < 4; ++i) block[4 + i] = static_cast<std::uint8_t>(c.width >> (8 * i));
        auto* data = new QMimeData;
        data->setData(QString::fromLatin1(CLIPBOARD_OWN_MIME_TYPE),
                      QByteArray(reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(c.length)));
        QGuiApplication::clipboard()->setMimeData(data);
        std::int32_t w = -1, h = -1;
        EXPECT_EQ(desktopClipboard().viewImageARGB(&w, &h), nullptr) << c.name;
        EXPECT_EQ(w, 0) << c.name;
        EXPECT_EQ(statusCode(), c.code) << c.name;
        clearError();
    }
}

// The screen image of a DIB and the DIB of a screen image, for a mono,
// an indexed and a true-colour image.
TEST_F(DesktopClipboardTest, BitmapsAndDibsConvertBothWays) {
    QImage colour(7, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 7; ++x) colour.setPixel(x, y, qRgb(x * 30, y * 60, 200 - x * 20));
    QImage indexed = colour.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    QImage mono(13, 3, QImage::Format_Mono);
    mono.setColorTable({qRgb(0, 0, 0), qRgb(250, 240, 230)});
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 13; ++x) mono.setPixel(x, y, (x + y) % 3 == 0 ? 1 : 0);
    const struct {
        const char* name;
        QImage image;
        int bits;
    } cases[] = {{"colour", colour, 24}, {"indexed", indexed, 8}, {"mono", mono, 1}};
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> dib = app::shell::BitmapToDib(c.image);
        ASSERT_FALSE(dib.empty()) << c.name;
        EXPECT_EQ(dib[14], c.bits) << c.name;
        const std::uint32_t image_size = dib[20] | dib[21] << 8 | dib[22] << 16 | dib[23] << 24;
        EXPECT_EQ(image_size, image_io::dibStride(c.image.width(), c.bits) * c.image.height()) << c.name;
        const QImage back = app::shell::DibToBitmap(dib.data(), dib.size());
        EXPECT_EQ(clipboardTestArgbOf(back), clipboardTestArgbOf(c.image)) << c.name;
    }
    EXPECT_TRUE(app::shell::BitmapToDib(QImage()).empty());
    EXPECT_TRUE(app::shell::DibToBitmap(nullptr, 0).isNull());
}

}  // namespace
