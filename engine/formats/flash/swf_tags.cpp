// The SWF tags' bodies and the tag list's file.
#include "engine/formats/flash/swf_tags.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The header states the body's length ahead of it, which is why tags build the body in a buffer of
// their own first. totalSize includes deferred blocks, so a JPEG counts in the length though its
// bytes aren't in the buffer.
void writeTag(SWF_BUFFER& out, std::uint32_t code, const SWF_BUFFER& body) {
    out.writeTagHeader(code, body.totalSize(), &body);
}

}  // namespace

void SWF_SET_BACKGROUND_COLOR::write(SWF_BUFFER& out) const {
    SWF_BUFFER body;
    colour_.write(body);
    writeTag(out, SET_BACKGROUND_COLOR, body);
}

void SWF_REMOVE_OBJECT2::write(SWF_BUFFER& out) const {
    SWF_BUFFER body;
    body.writeWord(depth_);
    writeTag(out, REMOVE_OBJECT2, body);
}

// The flags fill exactly one byte, so the depth after them is aligned. A new character with a
// matrix gives 0000 0110, or 0x06. The matrix is written before the colour transform although its
// flag comes second.
void SWF_PLACE_OBJECT2::write(SWF_BUFFER& out) const {
    SWF_BUFFER body;
    body.writeBits(0, 4);  // no clip depth, no name, no ratio, reserved 0
    body.writeBits(cxform_ ? 1 : 0, 1);
    body.writeBits(matrix_ ? 1 : 0, 1);
    body.writeBits(has_character_ ? 1 : 0, 1);
    body.writeBits(move_ ? 1 : 0, 1);
    body.writeWord(depth_);
    if (has_character_) body.writeWord(character_id_);
    if (matrix_) matrix_->write(body);
    if (cxform_) cxform_->write(body);
    writeTag(out, PLACE_OBJECT2, body);
}

void SWF_DEFINE_BITS_JPEG2::write(SWF_BUFFER& out) const {
    SWF_BUFFER body;
    body.writeWord(id_);
    for (std::uint32_t byte : {0xFFu, 0xD9u, 0xFFu, 0xD8u}) body.writeByte(byte);
    // The block points into jpeg_, so this tag must outlive the writing of the buffer that
    // receives it. A 1000-byte JPEG makes a body of 2 + 4 + 1000 + 2 = 1008 bytes.
    body.addDeferred(jpeg_.data(), jpeg_.size());
    body.writeByte(0xFF);
    body.writeByte(0xD9);
    writeTag(out, DEFINE_BITS_JPEG2, body);
}

SWF_DEFINE_SHAPE3::SWF_DEFINE_SHAPE3(std::uint16_t character_id, const SWF_RECT& bounds)
    : id_(character_id), bounds_(bounds), fills_(std::make_unique<SWF_FILL_STYLE_ARRAY>()),
      lines_(std::make_unique<SWF_LINE_STYLE_ARRAY>()) {}

std::int32_t SWF_DEFINE_SHAPE3::addSolidFill(SWF_COLOR colour) {
    colour.with_alpha = TRUE;
    return fills_->add(std::make_unique<SWF_SOLID_FILL>(colour));
}

// The style is taken as it is: a solid fill passed here must have its alpha flag set already,
// unlike one made by addSolidFill.
std::int32_t SWF_DEFINE_SHAPE3::addFillStyle(std::unique_ptr<SWF_FILL_STYLE> style) {
    return fills_->add(std::move(style));
}

std::int32_t SWF_DEFINE_SHAPE3::addLineStyle(std::uint16_t width, SWF_COLOR colour) {
    colour.with_alpha = TRUE;
    SWF_LINE_STYLE style;
    style.width = width;
    style.colour = colour;
    return lines_->add(style);
}

// This moves both arrays into the shape and leaves fills_ and lines_ null, so no style can be
// added afterwards and it must be called once only. The index widths are settled here, which is
// why records have to wait for it.
void SWF_DEFINE_SHAPE3::finishStyles() { shape_ = std::make_unique<SWF_SHAPE>(std::move(fills_), std::move(lines_)); }

void SWF_DEFINE_SHAPE3::write(SWF_BUFFER& out) const {
    SWF_BUFFER body;
    body.writeWord(id_);
    bounds_.write(body);
    if (shape_) shape_->write(body);
    writeTag(out, DEFINE_SHAPE3, body);
}

// A null tag is ignored. The frame test comes before the move, which empties the pointer.
void SWF_TAG_LIST::addTag(std::unique_ptr<SWF_TAG> tag) {
    if (!tag) return;
    if (tag->isShowFrame()) ++frames_;
    tags_.push_back(std::move(tag));
}

// The counter is wider than an id, so it can stop at 65535 instead of wrapping. The overflow flag
// is never cleared, and 0 is never a valid id.
std::uint16_t SWF_TAG_LIST::nextCharacterId() {
    ENGINE_ROUTINE;
    if (last_id_ >= 0xFFFF) {
        overflowed_ = true;
        reportError(SWF_TOO_MANY_CHARACTERS, MSG_SWF_TOO_MANY_CHARACTERS, "SWF_TAG_LIST::nextCharacterId( )");
        return 0;
    }
    return static_cast<std::uint16_t>(++last_id_);
}

// out must be empty on entry, because the length is patched at the fixed position 4.
void SWF_TAG_LIST::build(SWF_BUFFER& out, std::int32_t width_twips, std::int32_t height_twips,
                         std::int32_t frame_rate) const {
    // The header: FileLength patched once the size is known.
    out.writeByte('F');
    out.writeByte('W');
    out.writeByte('S');
    out.writeByte(4);
    out.writeDWord(0);
    // At 15 bits the rectangle is 5 + 60 = 65 bits, padded to 9 bytes, and the header is 8 + 9 + 2
    // + 2 = 21. A side of 20000 twips raises the width to 16.
    const std::int32_t bits = std::max(15, swfBitsNeeded(swfMaxAbs(width_twips, height_twips, 0, 0), 1));
    out.writeBits(bits, 5);
    out.writeBits(0, bits);
    out.writeBits(width_twips, bits);
    out.writeBits(0, bits);
    out.writeBits(height_twips, bits);
    out.flushBits();
    // The fraction byte of the rate comes first, then the whole frames: 12 a second is 00 0C. One
    // byte holds rates up to 255.
    out.writeByte(0);
    out.writeByte(static_cast<std::uint32_t>(frame_rate));
    out.writeWord(static_cast<std::uint32_t>(frames_));
    for (const auto& tag : tags_) tag->write(out);
    SWF_EMPTY_TAG(SWF_TAG::END).write(out);
    const std::uint32_t length = static_cast<std::uint32_t>(out.totalSize());
    out.overwrite(4, {std::uint8_t(length), std::uint8_t(length >> 8), std::uint8_t(length >> 16),
                      std::uint8_t(length >> 24)});
}

Boolean SWF_TAG_LIST::save(const char* path, std::int32_t width_twips, std::int32_t height_twips,
                           std::int32_t frame_rate) const {
    ENGINE_ROUTINE;
    if (!path) {
        reportInvalidInvocation("SWF_TAG_LIST::save( )");
        return FALSE;
    }
    // Checked before the file is opened, so an earlier file at the path stays as it was.
    if (overflowed_) {
        reportError(SWF_TOO_MANY_CHARACTERS, MSG_SWF_TOO_MANY_CHARACTERS, "SWF_TAG_LIST::save( )");
        return FALSE;
    }
    SWF_BUFFER out;
    build(out, width_twips, height_twips, frame_rate);
    const std::string target(path);
    // The suffix keeps the temporary file in the target's directory, so the rename stays within
    // one file system and replaces the target in one step.
    const std::string temporary = target + ".part";
    auto fail = [&](int error) {
        const std::string where = "SWF_TAG_LIST::save( " + target + " ): " + std::strerror(error);
        reportError(SWF_WRITE_FAILED, MSG_SWF_WRITE_FAILED, where.c_str());
        return FALSE;
    };
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0) return fail(errno);
    // The file is synced before it is renamed, so the final name never stands for data still
    // waiting to reach the disk. errno is saved at once, since close and unlink may change it.
    bool ok = out.writeToFile(descriptor) && ::fsync(descriptor) == 0;
    int error = ok ? 0 : errno;
    // A failed close counts as a failed write, but it doesn't replace an earlier error.
    if (::close(descriptor) != 0 && ok) ok = false, error = errno;
    if (ok && std::rename(temporary.c_str(), target.c_str()) != 0) ok = false, error = errno;
    if (ok) return TRUE;
    ::unlink(temporary.c_str());
    return fail(error);
}
