// image_io: the band road of the writers (row sources, byte sinks, and the
// streaming PNG and JPEG saves).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/image_io/image_io_readers.h"

namespace image_io {

namespace {

// The temporary file's buffer: large writes, few calls.
constexpr std::size_t SINK_BUFFER = std::size_t{1} << 18;

}  // namespace

// Yields the whole image as a single band, then false on the next call. A pixel buffer shorter
// than width x height x 4 bytes yields no band at all; the size_t conversion comes first so that
// the product is not computed in 32 bits.
bool ImageRows::nextRows(const std::uint8_t** rows, std::uint32_t* count) {
    if (given_ || image_.rgba.size() < std::size_t{image_.width} * image_.height * 4) return false;
    given_ = true;
    *rows = image_.rgba.data();
    *count = image_.height;
    return true;
}

namespace detail {

// mkstemp replaces the trailing X's inside temporary_ itself, so afterwards the member holds the
// real name that commit() renames and the destructor unlinks.
TemporaryFileSink::TemporaryFileSink(const std::string& path) : path_(path), temporary_(path + ".partXXXXXX") {
    fd_ = ::mkstemp(temporary_.data());
    if (fd_ < 0) {
        opened_ = {Outcome::IoError, std::strerror(errno)};
        reason_ = opened_.reason;
        // An empty name tells the destructor that there is no file to unlink.
        temporary_.clear();
        return;
    }
    buffer_.reserve(SINK_BUFFER);
}

TemporaryFileSink::~TemporaryFileSink() {
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

// A write may take fewer bytes than asked, so the loop goes on from `done`. On failure reason_ is
// set, and that makes later write() and commit() calls fail too.
bool TemporaryFileSink::flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t wrote = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            reason_ = std::strerror(errno);
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    buffer_.clear();
    return true;
}

bool TemporaryFileSink::write(const std::uint8_t* data, std::size_t size) {
    if (fd_ < 0 || !reason_.empty()) return false;
    // With 262,000 bytes buffered, 500 more are split: 144 fill the buffer to 262,144 and flush
    // it, and the other 356 start the next one.
    while (size > 0) {
        const std::size_t take = std::min(size, SINK_BUFFER - buffer_.size());
        buffer_.insert(buffer_.end(), data, data + take);
        data += take;
        size -= take;
        if (buffer_.size() == SINK_BUFFER && !flush()) return false;
    }
    return true;
}

Result TemporaryFileSink::commit() {
    if (fd_ < 0) return {Outcome::IoError, reason_};
    // The last, partly filled buffer reaches the file only here.
    if (!reason_.empty() || !flush()) return {Outcome::IoError, reason_};
    // mkstemp makes the file private; an image is readable by others.
    ::fchmod(fd_, 0644);
    const int closed = ::close(fd_);
    // Cleared whether or not close succeeded, so the destructor does not close the descriptor a
    // second time.
    fd_ = -1;
    if (closed != 0 || std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        reason_ = std::strerror(errno);
        return {Outcome::IoError, reason_};
    }
    // Only a successful rename forgets the name; after a failed one the destructor still deletes
    // the temporary file.
    temporary_.clear();
    return {};
}

Result writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    TemporaryFileSink sink(path);
    if (!sink.opened().ok()) return sink.opened();
    if (!sink.write(bytes.data(), bytes.size())) return {Outcome::IoError, sink.reason()};
    return sink.commit();
}

}  // namespace detail

namespace {

template <typename Encode>
Result saveRows(const std::string& path, Encode encode) {
    detail::TemporaryFileSink sink(path);
    if (!sink.opened().ok()) return sink.opened();
    const Result result = encode(&sink);
    // Leaving without commit() lets the sink's destructor delete the partial file, and the target
    // stays untouched.
    if (!result.ok()) return result;
    return sink.commit();
}

}  // namespace

Result savePngRows(const std::string& path, RowSource& rows, const PngOptions& options) {
    return saveRows(path, [&](detail::ByteSink* sink) { return detail::encodePngRows(rows, options, sink); });
}

Result saveJpegRows(const std::string& path, RowSource& rows, const JpegOptions& options) {
    return saveRows(path, [&](detail::ByteSink* sink) { return detail::encodeJpegRows(rows, options, sink); });
}

}  // namespace image_io
