// The SWF tags of a Flash movie and the tag list that writes the file.
//
// A file is: the header ("FWS", version 4, FileLength, the frame rectangle,
// the 8.8 frame rate, the frame count), the tags in the order they were
// added, and the End tag. Each tag writes its body into a fresh buffer and
// then its record header (short form up to 62 bytes, long from 63) and the
// body into the file's buffer. The JPEG bytes of a bitmap are never copied:
// they travel as a deferred block to the file write.
//
// Rules
//  1. Character ids come from the tag list, one counter per movie: the
//     first is 1, so every file numbers from 1 and two movies never share a
//     counter. The 65,536th id would repeat an earlier one: it reports
//     -49412 "Too many shapes for one Flash movie" and the list then writes
//     nothing.
//  2. The frame rectangle keeps 15-bit fields (a 21-byte header) up to
//     16,383 twips; a larger frame gets the bits it needs.
//  3. The frame count counts the ShowFrame tags added, not the tags.
//  4. save writes a temporary file beside the path, syncs it and renames it
//     over the path; a file that cannot be created or written reports
//     -49411 "Cannot write the Flash file" (the path and the reason in the
//     location) and leaves no file.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/formats/flash/swf_records.h"

inline constexpr Status_Code SWF_WRITE_FAILED = -49411;
inline constexpr const char* MSG_SWF_WRITE_FAILED = "Cannot write the Flash file";
inline constexpr Status_Code SWF_TOO_MANY_CHARACTERS = -49412;
inline constexpr const char* MSG_SWF_TOO_MANY_CHARACTERS = "Too many shapes for one Flash movie";

class SWF_TAG {
public:
    static constexpr std::uint32_t END = 0;
    static constexpr std::uint32_t SHOW_FRAME = 1;
    static constexpr std::uint32_t SET_BACKGROUND_COLOR = 9;
    static constexpr std::uint32_t DEFINE_BITS_JPEG2 = 21;
    static constexpr std::uint32_t PLACE_OBJECT2 = 26;
    static constexpr std::uint32_t REMOVE_OBJECT2 = 28;
    static constexpr std::uint32_t DEFINE_SHAPE3 = 32;

    virtual ~SWF_TAG() = default;
    // The whole tag, header included.
    virtual void write(SWF_BUFFER& out) const = 0;
    virtual Boolean isShowFrame() const { return FALSE; }
};

// A tag of a code and an empty body: End, ShowFrame.
class SWF_EMPTY_TAG : public SWF_TAG {
public:
    explicit SWF_EMPTY_TAG(std::uint32_t code) : code_(code) {}
    void write(SWF_BUFFER& out) const override { out.writeTagHeader(code_, 0, nullptr); }

private:
    std::uint32_t code_;
};

class SWF_SHOW_FRAME : public SWF_EMPTY_TAG {
public:
    SWF_SHOW_FRAME() : SWF_EMPTY_TAG(SHOW_FRAME) {}
    Boolean isShowFrame() const override { return TRUE; }
};

class SWF_SET_BACKGROUND_COLOR : public SWF_TAG {
public:
    explicit SWF_SET_BACKGROUND_COLOR(const SWF_COLOR& colour) : colour_(colour) { colour_.with_alpha = FALSE; }
    void write(SWF_BUFFER& out) const override;

private:
    SWF_COLOR colour_;
};

class SWF_REMOVE_OBJECT2 : public SWF_TAG {
public:
    explicit SWF_REMOVE_OBJECT2(std::uint16_t depth) : depth_(depth) {}
    void write(SWF_BUFFER& out) const override;

private:
    std::uint16_t depth_;
};

class SWF_PLACE_OBJECT2 : public SWF_TAG {
public:
    SWF_PLACE_OBJECT2(Boolean move, Boolean has_character, std::uint16_t depth, std::uint16_t character_id,
                      std::unique_ptr<SWF_MATRIX> matrix, std::unique_ptr<SWF_CXFORM> cxform)
        : move_(move), has_character_(has_character), depth_(depth), character_id_(character_id),
          matrix_(std::move(matrix)), cxform_(std::move(cxform)) {}
    void write(SWF_BUFFER& out) const override;

private:
    Boolean move_, has_character_;
    std::uint16_t depth_, character_id_;
    std::unique_ptr<SWF_MATRIX> matrix_;
    std::unique_ptr<SWF_CXFORM> cxform_;
};

class SWF_DEFINE_BITS_JPEG2 : public SWF_TAG {
public:
    // Owns the JPEG bytes.
    SWF_DEFINE_BITS_JPEG2(std::uint16_t character_id, std::vector<std::uint8_t> jpeg)
        : id_(character_id), jpeg_(std::move(jpeg)) {}
    // The id, FF D9 FF D8, the JPEG as a deferred block, FF D9.
    void write(SWF_BUFFER& out) const override;
    std::uint16_t viewCharacterId() const noexcept { return id_; }
    const std::vector<std::uint8_t>& viewJpeg() const noexcept { return jpeg_; }

private:
    std::uint16_t id_;
    std::vector<std::uint8_t> jpeg_;
};

// Built in order: the styles (each add answers its 1-based index), then
// finishStyles, then the records.
class SWF_DEFINE_SHAPE3 : public SWF_TAG {
public:
    SWF_DEFINE_SHAPE3(std::uint16_t character_id, const SWF_RECT& bounds);
    // Alpha forced on.
    std::int32_t addSolidFill(SWF_COLOR colour);
    std::int32_t addFillStyle(std::unique_ptr<SWF_FILL_STYLE> style);
    std::int32_t addLineStyle(std::uint16_t width, SWF_COLOR colour);
    void finishStyles();
    // Records only after finishStyles.
    void addShapeRecord(std::unique_ptr<SWF_SHAPE_RECORD> record) { shape_->addRecord(std::move(record)); }
    SWF_SHAPE& viewShape() { return *shape_; }
    // The id, the bounds, SHAPEWITHSTYLE.
    void write(SWF_BUFFER& out) const override;
    std::uint16_t viewCharacterId() const noexcept { return id_; }
    const SWF_RECT& viewBounds() const noexcept { return bounds_; }

private:
    std::uint16_t id_;
    SWF_RECT bounds_;
    std::unique_ptr<SWF_FILL_STYLE_ARRAY> fills_;
    std::unique_ptr<SWF_LINE_STYLE_ARRAY> lines_;
    std::unique_ptr<SWF_SHAPE> shape_;
};

class SWF_TAG_LIST {
public:
    // Appends the tag (owned from now on); a ShowFrame counts a frame.
    void addTag(std::unique_ptr<SWF_TAG> tag);
    // The next character id from 1; 0 with -49412 reported once 65,535 ids
    // are taken (rule 1).
    std::uint16_t nextCharacterId();
    std::int32_t viewTagCount() const noexcept { return static_cast<std::int32_t>(tags_.size()); }
    std::int32_t viewFrameCount() const noexcept { return frames_; }
    // The file's bytes into out: header, tags, End (deferred blocks kept).
    void build(SWF_BUFFER& out, std::int32_t width_twips, std::int32_t height_twips, std::int32_t frame_rate) const;
    // The file at path (rule 4); FALSE with the failure reported. Nothing is
    // written after an id overflow (-49412 reported).
    Boolean save(const char* path, std::int32_t width_twips, std::int32_t height_twips, std::int32_t frame_rate) const;

private:
    std::vector<std::unique_ptr<SWF_TAG>> tags_;
    std::int32_t frames_ = 0;
    std::uint32_t last_id_ = 0;
    bool overflowed_ = false;
};
