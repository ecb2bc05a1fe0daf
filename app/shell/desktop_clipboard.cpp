// The desktop's clipboard service and the DIB conversions of the screen's
// images (see desktop_clipboard.h).
#include "app/shell/desktop_clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QVariant>

#include <cstring>
#include <new>
#include <utility>

#include "engine/formats/library/cfile_io.h"
#include "engine/formats/raster/raster_limits.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "platform/image_io/dib_blocks.h"

namespace app::shell {

namespace {

constexpr const char* LOC_VIEW_IMAGE = "DesktopClipboardService::viewImageARGB( int32*, int32* )";
const QString QT_IMAGE_TYPE = QStringLiteral("application/x-qt-image");

// Answers null while no Qt application exists, since Qt's clipboard needs one; the callers here
// test for null and then act as if the clipboard were empty.
QClipboard* clipboard() { return QGuiApplication::instance() ? QGuiApplication::clipboard() : nullptr; }

// The refusal of a block, on the status stack.
void reportRefusal(const image_io::Result& result) {
    // A block over the size limit gets its own status code. Other failures are reported as damaged
    // data, with the converter's reason in the message.
    if (result.outcome == image_io::Outcome::TooLarge)
        reportError(CFILEIO_TOO_LARGE, MSG_CFILEIO_TOO_LARGE, LOC_VIEW_IMAGE);
    else reportDamagedRaster(result.reason.c_str(), LOC_VIEW_IMAGE);
}

}  // namespace

// ---------------------------------------------------------------------------
// DibMimeData

DibMimeData::DibMimeData(QByteArray bmp, const char* own_type)
    : bmp_(std::move(bmp)), own_type_(QString::fromLatin1(own_type ? own_type : CLIPBOARD_OWN_MIME_TYPE)) {}

// The four types all come from the one BMP in bmp_ and are converted only when asked for. The
// second name is whatever own type the constructor was given, so an export made under another name
// does not count as own content in offer() or viewImageARGB().
QStringList DibMimeData::formats() const {
    return {QString::fromLatin1(BMP_MIME_TYPE), own_type_, QString::fromLatin1(PNG_MIME_TYPE), QT_IMAGE_TYPE};
}

bool DibMimeData::hasFormat(const QString& type) const { return formats().contains(type); }

// Moves the bytes out instead of sharing them, so that the taker can reuse the allocation without
// a copy. The cached PNG goes too, because it was made from those bytes. The object holds no image
// afterwards, so this suits only content about to be replaced.
QByteArray DibMimeData::takeBmpBytes() noexcept {
    png_.clear();
    return std::exchange(bmp_, QByteArray());
}

QVariant DibMimeData::retrieveData(const QString& type, QMetaType preferred) const {
    const auto* dib = reinterpret_cast<const std::uint8_t*>(bmp_.constData()) + image_io::BMP_FILE_HEADER_SIZE;
    const std::size_t dib_size = static_cast<std::size_t>(bmp_.size()) - image_io::BMP_FILE_HEADER_SIZE;
    if (type == QLatin1String(BMP_MIME_TYPE)) return bmp_;
    // The own type carries the bare DIB without the BMP file header. A reader in another process
    // therefore starts at the DIB header, which is why viewImageARGB() skips nothing for foreign
    // blocks.
    if (type == own_type_) return bmp_.sliced(static_cast<qsizetype>(image_io::BMP_FILE_HEADER_SIZE));
    if (type == QT_IMAGE_TYPE) return DibToBitmap(dib, dib_size);
    if (type == QLatin1String(PNG_MIME_TYPE)) {
        // The PNG is encoded at the first request and kept for later ones. An encoding that fails
        // leaves the cache empty, so the next request tries again.
        if (png_.isEmpty()) {
            QBuffer buffer(&png_);
            buffer.open(QIODevice::WriteOnly);
            DibToBitmap(dib, dib_size).save(&buffer, "PNG");
        }
        return png_;
    }
    return QMimeData::retrieveData(type, preferred);
}

// ---------------------------------------------------------------------------
// DesktopClipboardService

DesktopClipboardService::DesktopClipboardService() {
    setReader(nullptr);
}

// The connected lambda captures this, so the connection must not outlive the service.
DesktopClipboardService::~DesktopClipboardService() { QObject::disconnect(changed_); }

// A null reader restores the default, which looks the clipboard up anew at each call. The cached
// offer is dropped so that the next answer comes from the new reader. Only offer() reads through
// it; viewImageARGB() and readText() go to the clipboard directly.
void DesktopClipboardService::setReader(Reader reader) {
    if (!reader) {
        reader = [] {
            QClipboard* board = clipboard();
            return board ? board->mimeData() : static_cast<const QMimeData*>(nullptr);
        };
    }
    reader_ = std::move(reader);
    offer_.reset();
}

// Caches what the clipboard holds, so that repeated hasImage(), hasText() and isOwnContent() calls
// do not query it each time. The returned reference is to the cache and lasts only until the next
// reset.
const DesktopClipboardService::Offer& DesktopClipboardService::offer() {
    QClipboard* board = clipboard();
    if (board != watched_) {
        // A clipboard not watched yet (the first question, or a new
        // application): watch it and read it.
        QObject::disconnect(changed_);
        watched_ = board;
        offer_.reset();
        // A change only drops the cache; the new content is read when somebody next asks. With the
        // clipboard as context object, Qt also ends the connection when the clipboard is
        // destroyed.
        if (board) changed_ = QObject::connect(board, &QClipboard::dataChanged, board, [this] { offer_.reset(); });
    }
    if (!offer_) {
        Offer now;
        if (const QMimeData* data = board ? reader_() : nullptr) {
            now.own = data->hasFormat(QString::fromLatin1(CLIPBOARD_OWN_MIME_TYPE));
            // Own content counts as an image without a further query, so own implies image.
            now.image = now.own || data->hasImage() || data->hasFormat(QString::fromLatin1(BMP_MIME_TYPE));
            now.text = data->hasText();
        }
        offer_ = now;
    }
    return *offer_;
}

// First half of an export: the caller fills this buffer with 4 bytes per pixel in A, R, G, B
// order, then calls putImage() with the same size. The buffer grows but does not shrink for
// smaller images: after 100 x 50 (20000 bytes), a 10 x 10 request uses its first 400 bytes. A
// larger request may move it, so earlier pointers must not be kept.
std::uint8_t* DesktopClipboardService::viewImageBuffer(std::int32_t width, std::int32_t height) {
    if (width < 1 || height < 1) return nullptr;
    const std::size_t need = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    if (export_.size() < need) {
        try {
            export_.resize(need);
        } catch (const std::bad_alloc&) {
            // Swapping with an empty vector really frees the memory, and the size of 0 makes a
            // following putImage() refuse.
            std::vector<std::uint8_t>().swap(export_);
            return nullptr;
        }
    }
    return export_.data();
}

// Second half of an export: turns the pixels left in export_ into a 24-bit BMP, which drops alpha,
// and hands it to the clipboard. It refuses a size that the buffer does not cover, as when
// viewImageBuffer() was not called or failed.
Boolean DesktopClipboardService::putImage(std::int32_t width, std::int32_t height, const char* own_type) {
    QClipboard* board = clipboard();
    if (!board || width < 1 || height < 1 ||
        export_.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
        return FALSE;
    const auto w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
    const std::uint64_t dib_size = image_io::dibBlockSize(w, h, 24);
    const auto need = static_cast<qsizetype>(image_io::BMP_FILE_HEADER_SIZE + dib_size);
    // The bytes of our export before, when it is still the clipboard's
    // content and they are not much larger than needed.
    QByteArray bmp;
    if (auto* previous = dynamic_cast<DibMimeData*>(const_cast<QMimeData*>(board->mimeData()))) {
        // For a need of 3 MB, an old allocation of up to about 6 MB is reused; a larger one is
        // left to go with the old content, so that a small export does not hold on to a huge
        // block.
        if (previous->bmpBytes().capacity() / 2 <= need) bmp = previous->takeBmpBytes();
    }
    try {
        bmp.resize(need);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    auto* bytes = reinterpret_cast<std::uint8_t*>(bmp.data());
    image_io::WriteBmpFileHeader(dib_size, image_io::DIB_HEADER_SIZE, bytes);
    image_io::WriteArgbAsDib(export_.data(), w, h, bytes + image_io::BMP_FILE_HEADER_SIZE);
    // The clipboard takes the data; what it held before goes.
    board->setMimeData(new DibMimeData(std::move(bmp), own_type));
    return TRUE;
}

Boolean DesktopClipboardService::hasImage() { return offer().image ? TRUE : FALSE; }

// Gives the clipboard's image as A, R, G, B bytes in import_, rows top to bottom without padding.
// The pointer is valid until the next call. On a null answer both sizes stay 0; having no image is
// not reported as an error, while a refused block or a lack of memory is.
const std::uint8_t* DesktopClipboardService::viewImageARGB(std::int32_t* width, std::int32_t* height) {
    *width = *height = 0;
    QClipboard* board = clipboard();
    const QMimeData* data = board ? board->mimeData() : nullptr;
    if (!data) return nullptr;
    const QString own = QString::fromLatin1(CLIPBOARD_OWN_MIME_TYPE);
    if (data->hasFormat(own)) {
        // Our own export is read in place; another process's through a copy.
        const auto* ours = dynamic_cast<const DibMimeData*>(data);
        const QByteArray block = ours ? ours->bmpBytes() : data->data(own);
        // Our own object holds a whole BMP file, so its file header is stepped over; a foreign
        // block is already a bare DIB.
        const std::size_t skip = ours ? image_io::BMP_FILE_HEADER_SIZE : 0;
        if (static_cast<std::size_t>(block.size()) < skip) return nullptr;
        const auto* dib = reinterpret_cast<const std::uint8_t*>(block.constData()) + skip;
        const auto size = static_cast<std::size_t>(block.size()) - skip;
        image_io::DibShape shape;
        // The shape is measured first because import_ must have its full size before the
        // conversion writes into it.
        image_io::Result result = image_io::MeasureDib(dib, size, &shape);
        if (result.ok()) {
            try {
                import_.resize(std::size_t{shape.width} * shape.height * 4);
            } catch (const std::bad_alloc&) {
                std::vector<std::uint8_t>().swap(import_);
                reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_VIEW_IMAGE);
                return nullptr;
            }
            result = image_io::ConvertDibToArgb(dib, size, import_.data());
        }
        if (!result.ok()) {
            reportRefusal(result);
            return nullptr;
        }
        *width = static_cast<std::int32_t>(shape.width);
        *height = static_cast<std::int32_t>(shape.height);
        return import_.data();
    }
    if (!data->hasImage() && !data->hasFormat(QString::fromLatin1(BMP_MIME_TYPE))) return nullptr;
    QImage image = qvariant_cast<QImage>(data->imageData());
    // Some content offers BMP bytes without Qt producing an image from them, so those bytes are
    // decoded directly as a second attempt.
    if (image.isNull() && data->hasFormat(QString::fromLatin1(BMP_MIME_TYPE)))
        image = QImage::fromData(data->data(QString::fromLatin1(BMP_MIME_TYPE)), "BMP");
    if (image.isNull()) return nullptr;
    // The size is checked before the conversion and the resize, both of which allocate by width
    // and height.
    if (!checkRasterSize(static_cast<std::uint64_t>(image.width()), static_cast<std::uint64_t>(image.height()),
                         LOC_VIEW_IMAGE))
        return nullptr;
    // This format has straight, not premultiplied, alpha and one 32-bit word per pixel, as the
    // loop below expects. Images without alpha become opaque.
    image = image.convertToFormat(QImage::Format_ARGB32);
    const auto w = static_cast<std::size_t>(image.width()), h = static_cast<std::size_t>(image.height());
    try {
        import_.resize(w * h * 4);
    } catch (const std::bad_alloc&) {
        std::vector<std::uint8_t>().swap(import_);
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_VIEW_IMAGE);
        return nullptr;
    }
    // A screen pixel 0xAARRGGBB in memory is B, G, R, A: reversed, A, R, G, B.
    for (std::size_t y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(static_cast<int>(y)));
        std::uint8_t* out = import_.data() + y * w * 4;
        for (std::size_t x = 0; x < w; ++x) {
            // For example, 0xFF102030 lies in memory as 30 20 10 FF; swapped, it lies as FF 10 20
            // 30, which is A, R, G, B.
            const std::uint32_t v = __builtin_bswap32(static_cast<std::uint32_t>(row[x]));
            std::memcpy(out + 4 * x, &v, 4);
        }
    }
    *width = image.width();
    *height = image.height();
    return import_.data();
}

Boolean DesktopClipboardService::hasText() { return offer().text ? TRUE : FALSE; }

// Empty text answers FALSE, even where hasText() answered TRUE because a text format was offered.
Boolean DesktopClipboardService::readText(std::string* text) {
    QClipboard* board = clipboard();
    const QMimeData* data = board ? board->mimeData() : nullptr;
    if (!data || !data->hasText()) return FALSE;
    *text = data->text().toStdString();
    return text->empty() ? FALSE : TRUE;
}

Boolean DesktopClipboardService::isOwnContent() { return offer().own ? TRUE : FALSE; }

DesktopClipboardService& desktopClipboard() {
    // Made at the first call and kept until the process ends, so the pointer given to a session
    // stays valid for the session's use.
    static DesktopClipboardService service;
    return service;
}

void installDesktopClipboard(SESSION* session) {
    if (session) session->setClipboardService(&desktopClipboard());
}

void PutPictureOnClipboard(PICTURE* picture, const BBOX& box) {
    if (theSession && picture) theSession->exportBoxToClipboard(picture, box);
}

// ---------------------------------------------------------------------------
// DIBs and screen images

QImage DibToBitmap(const std::uint8_t* dib, std::size_t size) {
    // Any failure, in measuring, allocating or converting, gives a null image. The result is
    // RGB32, so the alpha byte of the converted pixels is ignored.
    image_io::DibShape shape;
    if (!image_io::MeasureDib(dib, size, &shape).ok()) return {};
    QImage image(static_cast<int>(shape.width), static_cast<int>(shape.height), QImage::Format_RGB32);
    if (image.isNull()) return {};
    // ARGB bytes into the image's rows (32-bit rows have no padding), then
    // each word reversed in place: A, R, G, B read backwards is the screen's
    // B, G, R, A.
    if (!image_io::ConvertDibToArgb(dib, size, image.bits()).ok()) return {};
    auto* words = reinterpret_cast<QRgb*>(image.bits());
    const std::size_t count = std::size_t{shape.width} * shape.height;
    for (std::size_t i = 0; i < count; ++i) words[i] = __builtin_bswap32(words[i]);
    return image;
}

// Keeps 1-bit and 8-bit images at their depth with their colour table; everything else becomes
// 24-bit and loses alpha. A null image or a failed allocation gives an empty vector.
std::vector<std::uint8_t> BitmapToDib(const QImage& bitmap) {
    if (bitmap.isNull()) return {};
    std::int32_t bits = 24;
    QImage source = bitmap;
    if (bitmap.format() == QImage::Format_Mono || bitmap.format() == QImage::Format_MonoLSB) {
        bits = 1;
        // A DIB keeps the leftmost pixel in the highest bit of a byte, as Format_Mono does;
        // MonoLSB has the opposite order and is converted so that the rows can be copied as they
        // are.
        source = bitmap.convertToFormat(QImage::Format_Mono);
    } else if (bitmap.format() == QImage::Format_Indexed8 && bitmap.colorCount() <= 256) {
        bits = 8;
    } else {
        source = bitmap.convertToFormat(QImage::Format_RGB32);
    }
    const int width = source.width(), height = source.height();
    std::vector<std::uint8_t> dib = image_io::CreateDibBlock(width, height, bits);
    if (dib.empty()) return dib;
    const std::uint64_t stride = image_io::dibStride(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(bits));
    const std::uint32_t image_size = static_cast<std::uint32_t>(stride * static_cast<std::uint64_t>(height));
    // Bytes 20 to 23 of the DIB header hold the size of the pixel data, low byte first. A 24-bit
    // image of 5 x 3 has rows of 15 bytes padded to 16, so 48 is written as 30 00 00 00 in
    // hexadecimal.
    for (int i = 0; i < 4; ++i) dib[20 + i] = static_cast<std::uint8_t>(image_size >> (8 * i));
    if (bits < 24) {
        const QList<QRgb> table = source.colorTable();
        // The second limit, 2 or 256 entries, keeps a longer table from running into the pixel
        // rows.
        for (int i = 0; i < table.size() && i < (1 << bits); ++i) {
            std::uint8_t* entry = dib.data() + image_io::DIB_HEADER_SIZE + 4 * i;
            entry[0] = static_cast<std::uint8_t>(qBlue(table[i]));
            entry[1] = static_cast<std::uint8_t>(qGreen(table[i]));
            entry[2] = static_cast<std::uint8_t>(qRed(table[i]));
        }
    }
    std::uint8_t* rows = const_cast<std::uint8_t*>(image_io::DibBits(dib.data(), dib.size()));
    for (int y = 0; y < height; ++y) {
        // DIB rows are stored bottom-up: with a height of 3, row 0 goes to offset 2 * stride and
        // row 2 to offset 0.
        std::uint8_t* out = rows + stride * static_cast<std::uint64_t>(height - 1 - y);
        const uchar* in = source.constScanLine(y);
        if (bits < 24) {
            // Copies only the bytes that hold pixels, rounded up: 10 pixels at 1 bit take 2 bytes.
            // The padding of the two row layouts thus need not agree.
            std::memcpy(out, in, static_cast<std::size_t>((static_cast<std::int64_t>(width) * bits + 7) / 8));
            continue;
        }
        const auto* pixels = reinterpret_cast<const QRgb*>(in);
        for (int x = 0; x < width; ++x) {
            out[3 * x] = static_cast<std::uint8_t>(qBlue(pixels[x]));
            out[3 * x + 1] = static_cast<std::uint8_t>(qGreen(pixels[x]));
            out[3 * x + 2] = static_cast<std::uint8_t>(qRed(pixels[x]));
        }
    }
    return dib;
}

}  // namespace app::shell
