// SWF_FLASH_MOVIE and SWF_FLASH_SHAPE: the Flash movie the animation export
// records into, written as an uncompressed SWF file of version 4 (the tags
// of swf_tags.h); FLASH_TRANSFORM: the changes of one frame of a shape.
//
// Units: the engine's coordinates are pixels as floats, the file's twips
// (20 to the pixel): v becomes trunc(v x 20 + 0.5) for v >= 0, trunc(v x 20
// - 0.5) otherwise (swfTwips).
//
// Protocol
//  1. The export constructs the movie with the picture's size in pixels and
//     the frame rate; the picture sets the background colour or the
//     background picture (shape of id 1 at depth 1, no matrix; the
//     graphics' depths then start at 2). Per key-frame interval
//     beginKeyFrame (the current depth back to the background's count,
//     every shape's frame reset); per frame beginFrame, then every graphic
//     takes nextDepth, fetches its shape (shapeForId, its object id), builds
//     or changes it and places it; then showFrame. Finally save.
//  2. Tags go to the list in the order the calls make them: a bitmap's
//     DefineBitsJPEG2 when setBitmap runs (before the shape that uses it),
//     a DefineShape3 when a builder ends, a RemoveObject2 and a PlaceObject2
//     when a shape is placed below its former depth, ShowFrame per frame.
//  3. A shape built again takes a new character id (a new DefineShape3);
//     duplicateForId gives the object a new shape at the old one's depth.
//  4. A placement carries the character while FLAG_NEW is set (a new shape,
//     or one its graphic marks again), else it only moves; it carries the
//     matrix when the frame set one (change bit 0x8) and a colour transform
//     of add terms when the colour or an opacity changed (bits 0x1, 0x2,
//     0x4).
//  5. Failures go on the status stack and stop the operation; a failed
//     builder appends no shape tag. Codes: -49407 "compress method" (a
//     bitmap method other than 0), -49409 "Lib Error" (the JPEG compressor
//     failed, also for an empty store), 1 out of memory, -49412 from the
//     character ids, -49411 from save.
//  6. A shape without a fill or line style gets no first style-change
//     record: one of no flags reads as the end of the shape.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/core/bbox.h"
#include "engine/formats/flash/swf_tags.h"
#include "engine/pixels/color/color.h"

inline constexpr Status_Code FLASH_COMPRESS_METHOD = -49407;
inline constexpr const char* MSG_FLASH_COMPRESS_METHOD = "compress method";
inline constexpr Status_Code FLASH_LIB_ERROR = -49409;
inline constexpr const char* MSG_FLASH_LIB_ERROR = "Lib Error";

// Pixels to twips, rounded half away from zero.
std::int32_t swfTwips(double pixels) noexcept;

struct FLASH_TRANSFORM {
    static constexpr std::uint32_t COLOR_DELTA = 0x1;
    static constexpr std::uint32_t FILL_OPACITY = 0x2;
    static constexpr std::uint32_t OPACITY = 0x4;
    static constexpr std::uint32_t MATRIX = 0x8;

    std::uint32_t changes = 0;
    float new_fill_opacity = 1.0f;
    float new_opacity = 1.0f;
    float red = 0.0f, green = 0.0f, blue = 0.0f;
    float m[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
};

class SWF_FLASH_MOVIE;

class SWF_FLASH_SHAPE : public FLASH_SHAPE {
public:
    explicit SWF_FLASH_SHAPE(SWF_FLASH_MOVIE* movie) : movie_(movie) {}

    void setFillColor(COLOR* colour, float fill_opacity_value) override;
    void setLineColor(COLOR* colour, float line_opacity_value, std::int32_t width) override;
    // Method 0 only; quality 2..128 (the callers pass 128).
    void setBitmap(PIX_STORE* store, std::int32_t method, std::int32_t quality) override;
    void setShapeFromLoops(GEOM_COMP* shape, Boolean flag) override;
    void setShapeFromPolyLine(GEOM_COMP* shape, Boolean open) override;
    void setShapeFromBox(const BBOX& box, Boolean centred) override;

    void setColor(float red, float green, float blue) override;
    void setOpacity(float new_opacity) override;
    void setFillOpacity(float new_opacity) override;
    void setMatrix(const float m[3][3]) override;
    void setTranslation(float x, float y) override;

    void place() override;
    FLASH_SHAPE* duplicateForId(std::int32_t object_id) override;
    void resetFrame() override;

    // The SWF colours: channels x 255 + 0.5 truncated, alpha the overall
    // opacity x the fill (or line) opacity.
    SWF_COLOR fillColor() const noexcept;
    SWF_COLOR lineColor() const noexcept;
    // The character id of the last shape tag (0 before the first).
    std::uint16_t viewCharacterId() const noexcept;
    const FLASH_TRANSFORM* viewTransform() const noexcept { return transform_.get(); }
    SWF_DEFINE_SHAPE3* viewShapeTag() const noexcept { return shape_tag_; }
    SWF_DEFINE_BITS_JPEG2* viewBitmapTag() const noexcept { return bitmap_tag_; }
    std::int32_t viewDepth() const noexcept { return depth_; }
    void setDepth(std::int32_t depth) noexcept { depth_ = depth; }
    const FLOAT_BBOX& viewFloatBox() const noexcept { return float_box_; }

private:
    FLASH_TRANSFORM& transform();
    // A new shape tag of the bounds with the styles of the style flags;
    // null with the failure reported.
    std::unique_ptr<SWF_DEFINE_SHAPE3> newShapeTag(const SWF_RECT& bounds, std::int32_t* fill_index,
                                                   std::int32_t* line_index);
    // The tag kept and appended to the movie.
    void finishShape(std::unique_ptr<SWF_DEFINE_SHAPE3> tag);

    SWF_FLASH_MOVIE* movie_;
    std::unique_ptr<FLASH_TRANSFORM> transform_;
    SWF_DEFINE_SHAPE3* shape_tag_ = nullptr;
    SWF_DEFINE_BITS_JPEG2* bitmap_tag_ = nullptr;
    FLOAT_BBOX float_box_;
    float origin_x_ = 0.0f, origin_y_ = 0.0f;
    float fill_red_ = 0.0f, fill_green_ = 0.0f, fill_blue_ = 0.0f;
    float line_red_ = 0.0f, line_green_ = 0.0f, line_blue_ = 0.0f;
    float line_width_ = 1.0f;
    std::int32_t depth_ = -1;
};

class SWF_FLASH_MOVIE : public FLASH_MOVIE {
public:
    // The frame size in pixels; the file is written to path by save.
    SWF_FLASH_MOVIE(const char* path, std::int32_t width, std::int32_t height, std::int32_t frame_rate);
    ~SWF_FLASH_MOVIE() override;

    FLASH_SHAPE* shapeForId(std::int32_t object_id) override;
    void beginKeyFrame() override;
    void beginFrame() override;
    void showFrame() override;
    // A SetBackgroundColor of the colour's RGB.
    void setBackgroundColor(COLOR* colour) override;
    // The store as a bitmap shape of id 1 at depth 1.
    void setBackgroundPicture(PIX_STORE* store) override;

    // Always a new shape for the id; it takes the former one's depth.
    SWF_FLASH_SHAPE* replaceShape(std::int32_t object_id);
    // The first shape in id order at the depth; null when none.
    SWF_FLASH_SHAPE* findShapeAtDepth(std::int32_t depth) const;
    // Places the shape at the current depth (protocol 4).
    void place(SWF_FLASH_SHAPE* shape);
    void addTag(std::unique_ptr<SWF_TAG> tag) { tags_.addTag(std::move(tag)); }
    // The file at path (null: the movie's own); FALSE with the failure
    // reported (-49411, -49412).
    Boolean save(const char* path = nullptr);

    SWF_TAG_LIST& viewTagList() noexcept { return tags_; }
    std::int32_t viewWidthTwips() const noexcept { return width_twips_; }
    std::int32_t viewHeightTwips() const noexcept { return height_twips_; }
    std::int32_t viewFrameRate() const noexcept { return frame_rate_; }

private:
    SWF_FLASH_SHAPE* newShape();

    std::string path_;
    std::int32_t width_twips_, height_twips_, frame_rate_;
    SWF_TAG_LIST tags_;
    std::vector<std::unique_ptr<SWF_FLASH_SHAPE>> shapes_;
    std::map<std::int32_t, SWF_FLASH_SHAPE*> by_id_;
};
