// The readers and writers behind image_io, one source each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/image_io/image_io.h"

namespace image_io::detail {

struct Bytes {
    const std::uint8_t* data;
    std::size_t size;
};

// Ok when width x height is within the limits; TooLarge otherwise.
Result checkSize(std::uint64_t width, std::uint64_t height);
bool withinLimits(std::uint64_t width, std::uint64_t height) noexcept;

Result pngInfo(Bytes bytes, Info* info);
Result pngLoad(Bytes bytes, Image* image);
Result jpegInfo(Bytes bytes, Info* info);
Result jpegLoad(Bytes bytes, Image* image);
// BMP: ours (image_io_bmp_read.cpp), handing what it does not decode to
// GraphicsMagick.
Result bmpInfo(Bytes bytes, Info* info);
Result bmpLoad(Bytes bytes, Image* image);
Result magickInfo(Bytes bytes, Coder coder, Info* info);
Result magickLoad(Bytes bytes, Coder coder, std::uint32_t page, Image* image);

// Writes the bytes to a temporary file beside path and renames it over path;
// nothing is left on failure.
Result writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Where an encoder's bytes go.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    // False when the bytes could not be taken; reason() says why.
    virtual bool write(const std::uint8_t* data, std::size_t size) = 0;
    virtual std::string reason() const { return "the bytes could not be written"; }
};

// Bytes appended to a vector.
class VectorSink final : public ByteSink {
public:
    explicit VectorSink(std::vector<std::uint8_t>* out) noexcept : out_(out) {}
    bool write(const std::uint8_t* data, std::size_t size) override {
        out_->insert(out_->end(), data, data + size);
        return true;
    }

private:
    std::vector<std::uint8_t>* out_;
};

// A file written under a temporary name beside path (buffered); commit()
// renames it over path. A file not committed is removed when the sink ends.
class TemporaryFileSink final : public ByteSink {
public:
    explicit TemporaryFileSink(const std::string& path);
    ~TemporaryFileSink() override;
    TemporaryFileSink(const TemporaryFileSink&) = delete;
    TemporaryFileSink& operator=(const TemporaryFileSink&) = delete;

    // Ok when the temporary file was made.
    const Result& opened() const noexcept { return opened_; }
    bool write(const std::uint8_t* data, std::size_t size) override;
    std::string reason() const override { return reason_; }
    // Writes what is buffered, closes and renames over the target.
    Result commit();

private:
    bool flush();
    std::string path_;
    std::string temporary_;
    int fd_ = -1;
    Result opened_;
    std::string reason_;
    std::vector<std::uint8_t> buffer_;
};

// The PNG and JPEG encoders, from rows into a sink. A source that fails
// ends them with IoError "the rows could not be read".
Result encodePngRows(RowSource& rows, const PngOptions& options, ByteSink* sink);
Result encodeJpegRows(RowSource& rows, const JpegOptions& options, ByteSink* sink);

// The same from a whole image into memory.
Result encodePng(const Image& image, const PngOptions& options, std::vector<std::uint8_t>* out);
Result encodeJpeg(const Image& image, const JpegOptions& options, std::vector<std::uint8_t>* out);

}  // namespace image_io::detail
