// The desktop's clipboard for the engine (its ClipboardService, over
// QClipboard) and the conversions between packed DIBs and the screen's
// images.
//
// Export: the engine writes a box's ARGB rows into the service's buffer
// (viewImageBuffer), then putImage makes the 24-bit bottom-up DIB of them
// once and replaces the clipboard's content with DibMimeData, offering
//   "image/bmp"   the 14-byte BMP file header and the packed DIB;
//   own_type      the packed DIB alone, byte for byte (the engine's
//                 CLIPBOARD_OWN_MIME_TYPE): its presence on the clipboard
//                 marks the content as this program's (isOwnContent);
//   "image/png"   the same pixels for the desktop's other programs.
// The last two are made from the BMP bytes when a reader asks for them.
// What the clipboard offers (an image, text, this program's own content) is
// read once after each change of the clipboard (its dataChanged) and kept:
// the command states ask it on every idle pass, and a foreign owner's offer
// costs a round trip to the display server.
//
// Alpha does not travel: a DIB of 24 bits has none. The export before
// hands its BMP bytes on to the next one (fresh memory costs more to touch
// than the rows cost to write); they are kept only when the new payload
// needs at least half of them.
//
// Import (viewImageARGB): the own type's DIB read with ConvertDibToArgb;
// any other image (a BMP, a PNG... of another program) decoded by Qt. A
// side above the image limits is -3706, a DIB shorter than its rows -3707,
// both on the status stack with a null answer.
//
// GUI thread only.
#pragma once

#include <QByteArray>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/core/bbox.h"
#include "engine/model/session/clipboard_services.h"

class PICTURE;
class SESSION;

namespace app::shell {

inline constexpr const char* BMP_MIME_TYPE = "image/bmp";
inline constexpr const char* PNG_MIME_TYPE = "image/png";

// What an export puts on the clipboard: BMP bytes, the other types made on
// request from them.
class DibMimeData : public QMimeData {
public:
    DibMimeData(QByteArray bmp, const char* own_type);
    QStringList formats() const override;
    bool hasFormat(const QString& type) const override;
    // The BMP file's bytes as offered under "image/bmp".
    const QByteArray& bmpBytes() const noexcept { return bmp_; }
    // The BMP bytes taken out (this data offers nothing afterwards): the
    // next export writes into them when they are large enough.
    QByteArray takeBmpBytes() noexcept;

protected:
    QVariant retrieveData(const QString& type, QMetaType preferred) const override;

private:
    QByteArray bmp_;
    QString own_type_;
    mutable QByteArray png_;  // made at the first request
};

class DesktopClipboardService : public ClipboardService {
public:
    // Reads the clipboard's content (the desktop's clipboard unless a test
    // counts the reads through its own).
    using Reader = std::function<const QMimeData*()>;

    DesktopClipboardService();
    ~DesktopClipboardService() override;
    DesktopClipboardService(const DesktopClipboardService&) = delete;
    DesktopClipboardService& operator=(const DesktopClipboardService&) = delete;

    void setReader(Reader reader);
    std::uint8_t* viewImageBuffer(std::int32_t width, std::int32_t height) override;
    Boolean putImage(std::int32_t width, std::int32_t height, const char* own_type) override;
    Boolean hasImage() override;
    const std::uint8_t* viewImageARGB(std::int32_t* width, std::int32_t* height) override;
    Boolean hasText() override;
    Boolean readText(std::string* text) override;
    Boolean isOwnContent() override;

private:
    struct Offer {
        bool image = false;
        bool text = false;
        bool own = false;
    };
    // The kept offer, read again after a change of the clipboard.
    const Offer& offer();

    Reader reader_;
    std::optional<Offer> offer_;  // none: not read since the last change
    QPointer<QClipboard> watched_;
    QMetaObject::Connection changed_;
    std::vector<std::uint8_t> export_;  // the rows of the next put, kept
    std::vector<std::uint8_t> import_;  // the last image read, kept
};

// The program's service, put on the session at start-up (null: nothing).
void installDesktopClipboard(SESSION* session);
DesktopClipboardService& desktopClipboard();

// The box of the picture's display store on the desktop's clipboard (through
// the session's export and its clipboard service). Failures on the status
// stack.
void PutPictureOnClipboard(PICTURE* picture, const BBOX& box);

// The packed DIB as a screen image (32 bits, opaque); a null image when the
// block is refused (see ConvertDibToArgb).
QImage DibToBitmap(const std::uint8_t* dib, std::size_t size);
// The packed DIB of an image: 1 bit for a mono image, 8 bits with its colour
// table for an indexed one of at most 256 colours, else 24; the header's
// image size filled in. Empty for a null image or when memory fails.
std::vector<std::uint8_t> BitmapToDib(const QImage& bitmap);

}  // namespace app::shell
