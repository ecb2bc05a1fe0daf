// The SWF value structures and shape records a Flash movie writes: RECT,
// MATRIX, CXFORMWITHALPHA, RGB and RGBA, the fill and line styles and their
// arrays, SHAPEWITHSTYLE and its style-change, edge and end records.
//
// Rules
//  1. Coordinates are twips (1/20 pixel); scale and skew 16.16 fixed point.
//  2. Every bit width is computed when the structure is made: swfBitsNeeded
//     of the largest absolute value of its group, extra 1 (signed fields), so
//     a zero translation is written with NTranslateBits 1 and a colour
//     transform's width counts its multiply terms even when only the add
//     terms are written.
//  3. A style array's count is one byte below 255, else 0xFF and a UI16
//     (exactly 255 takes the long form). Adding a style answers its 1-based
//     index.
//  4. Edges: dx 0 makes a vertical line, dy 0 a horizontal one, both
//     non-zero a general line. An edge of all-zero deltas cannot be encoded
//     (its width field would be below 2) and deltas beyond 17 bits do not
//     fit: swfAddStraightEdge and swfAddCurvedEdge leave the first out and
//     write the second as consecutive edges that fit.
//  5. 5-bit width fields carry at most 31: the movie never passes values
//     that need more (coordinates of a few million twips at most).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/formats/flash/swf_buffer.h"

struct SWF_RECT {
    std::int32_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    SWF_RECT() = default;
    SWF_RECT(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) : xmin(x0), xmax(x1), ymin(y0), ymax(y1) {}
    // Nbits UB[5], the four coordinates SB[Nbits], pad.
    void write(SWF_BUFFER& out) const;
};

class SWF_MATRIX {
public:
    SWF_MATRIX(Boolean has_scale, std::int32_t scale_x, std::int32_t scale_y, Boolean has_rotate, std::int32_t skew0,
               std::int32_t skew1, std::int32_t translate_x, std::int32_t translate_y);
    void write(SWF_BUFFER& out) const;

    Boolean has_scale, has_rotate;
    std::int32_t scale_x, scale_y, skew0, skew1, translate_x, translate_y;
    std::int32_t scale_bits, rotate_bits, translate_bits;
};

// CXFORMWITHALPHA: multiply terms red, green, blue, alpha, then add terms.
class SWF_CXFORM {
public:
    SWF_CXFORM(Boolean has_add, Boolean has_multiply, const std::int32_t multiply[4], const std::int32_t add[4]);
    void write(SWF_BUFFER& out) const;

    Boolean has_add, has_multiply;
    std::int32_t multiply[4], add[4];
    std::int32_t bits;
};

struct SWF_COLOR {
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
    Boolean with_alpha = FALSE;
    // RGB, or RGBA with the alpha flag.
    void write(SWF_BUFFER& out) const;
};

class SWF_FILL_STYLE {
public:
    virtual ~SWF_FILL_STYLE() = default;
    virtual void write(SWF_BUFFER& out) const = 0;
};

class SWF_SOLID_FILL : public SWF_FILL_STYLE {
public:
    explicit SWF_SOLID_FILL(const SWF_COLOR& colour) : colour_(colour) {}
    // 0x00, RGBA or RGB as the colour says.
    void write(SWF_BUFFER& out) const override;

private:
    SWF_COLOR colour_;
};

class SWF_BITMAP_FILL : public SWF_FILL_STYLE {
public:
    SWF_BITMAP_FILL(Boolean repeat, std::uint16_t bitmap_id, std::unique_ptr<SWF_MATRIX> matrix)
        : repeat_(repeat), bitmap_id_(bitmap_id), matrix_(std::move(matrix)) {}
    // 0x40 repeating, 0x41 clipped; the bitmap id; the matrix.
    void write(SWF_BUFFER& out) const override;

private:
    Boolean repeat_;
    std::uint16_t bitmap_id_;
    std::unique_ptr<SWF_MATRIX> matrix_;
};

struct SWF_LINE_STYLE {
    std::uint16_t width = 0;
    SWF_COLOR colour;
    void write(SWF_BUFFER& out) const;
};

class SWF_FILL_STYLE_ARRAY {
public:
    std::int32_t add(std::unique_ptr<SWF_FILL_STYLE> style);
    std::int32_t viewCount() const noexcept { return static_cast<std::int32_t>(styles_.size()); }
    void write(SWF_BUFFER& out) const;

private:
    std::vector<std::unique_ptr<SWF_FILL_STYLE>> styles_;
};

class SWF_LINE_STYLE_ARRAY {
public:
    std::int32_t add(const SWF_LINE_STYLE& style);
    std::int32_t viewCount() const noexcept { return static_cast<std::int32_t>(styles_.size()); }
    void write(SWF_BUFFER& out) const;

private:
    std::vector<SWF_LINE_STYLE> styles_;
};

class SWF_SHAPE_RECORD {
public:
    virtual ~SWF_SHAPE_RECORD() = default;
    virtual void write(SWF_BUFFER& out) const = 0;
    // Only the style-change record uses the index widths.
    virtual void setFillBits(std::int32_t bits) { (void)bits; }
    virtual void setLineBits(std::int32_t bits) { (void)bits; }
};

class SWF_STYLE_CHANGE : public SWF_SHAPE_RECORD {
public:
    // A record of the style flags (index 0: not changed) and, with move_to,
    // the move.
    SWF_STYLE_CHANGE(Boolean move_to, std::int32_t move_x, std::int32_t move_y, std::int32_t fill_style0,
                     std::int32_t fill_style1, std::int32_t line_style);
    void write(SWF_BUFFER& out) const override;
    void setFillBits(std::int32_t bits) override { fill_bits_ = bits; }
    void setLineBits(std::int32_t bits) override { line_bits_ = bits; }

private:
    Boolean move_to_;
    std::int32_t move_x_, move_y_, move_bits_;
    std::int32_t fill0_, fill1_, line_;
    std::int32_t fill_bits_ = 0, line_bits_ = 0;
};

class SWF_STRAIGHT_EDGE : public SWF_SHAPE_RECORD {
public:
    SWF_STRAIGHT_EDGE(std::int32_t dx, std::int32_t dy);
    void write(SWF_BUFFER& out) const override;

private:
    std::int32_t dx_, dy_, bits_;
};

class SWF_CURVED_EDGE : public SWF_SHAPE_RECORD {
public:
    SWF_CURVED_EDGE(std::int32_t control_dx, std::int32_t control_dy, std::int32_t anchor_dx, std::int32_t anchor_dy);
    void write(SWF_BUFFER& out) const override;

private:
    std::int32_t cx_, cy_, ax_, ay_, bits_;
};

class SWF_END_SHAPE : public SWF_SHAPE_RECORD {
public:
    void write(SWF_BUFFER& out) const override;
};

// SHAPEWITHSTYLE: the two style arrays, the index widths of their counts and
// the records.
class SWF_SHAPE {
public:
    SWF_SHAPE(std::unique_ptr<SWF_FILL_STYLE_ARRAY> fills, std::unique_ptr<SWF_LINE_STYLE_ARRAY> lines);
    // Gives the record the index widths, then keeps it.
    void addRecord(std::unique_ptr<SWF_SHAPE_RECORD> record);
    void write(SWF_BUFFER& out) const;
    std::int32_t viewFillBits() const noexcept { return fill_bits_; }
    std::int32_t viewLineBits() const noexcept { return line_bits_; }
    std::size_t viewRecordCount() const noexcept { return records_.size(); }

private:
    std::unique_ptr<SWF_FILL_STYLE_ARRAY> fills_;
    std::unique_ptr<SWF_LINE_STYLE_ARRAY> lines_;
    std::int32_t fill_bits_, line_bits_;
    std::vector<std::unique_ptr<SWF_SHAPE_RECORD>> records_;
};

// The largest delta an edge record carries (17-bit signed fields).
inline constexpr std::int32_t SWF_EDGE_DELTA_MAX = 65535;
// An edge of any deltas as records that fit (rule 4).
void swfAddStraightEdge(SWF_SHAPE& shape, std::int32_t dx, std::int32_t dy);
void swfAddCurvedEdge(SWF_SHAPE& shape, std::int32_t control_dx, std::int32_t control_dy, std::int32_t anchor_dx,
                      std::int32_t anchor_dy);
