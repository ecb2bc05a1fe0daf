// The SWF value structures and shape records, written field by field.
#include "engine/formats/flash/swf_records.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Unused arguments stay 0 and never raise the maximum, so two-value groups can share this. Extra 1
// leaves room for the sign: a largest magnitude of 16383 takes 14 bits, giving 15, and a group of
// zeros gives 1.
std::int32_t signedBits(std::int32_t a, std::int32_t b, std::int32_t c = 0, std::int32_t d = 0) {
    return swfBitsNeeded(swfMaxAbs(a, b, c, d), 1);
}

// 254 styles write the single byte FE. 255 writes FF FF 00, because FF is the mark of the long
// form and can't stand for a count itself.
void writeStyleCount(SWF_BUFFER& out, std::int32_t count) {
    if (count < 255) {
        out.writeByte(static_cast<std::uint32_t>(count));
    } else {
        out.writeByte(0xFF);
        out.writeWord(static_cast<std::uint32_t>(count));
    }
}

}  // namespace

// One width serves all four coordinates, so the largest magnitude sets the size of the rest. The
// file order is xmin, xmax, ymin, ymax, unlike the constructor's corner by corner order. With
// 15-bit fields the record is 5 + 60 = 65 bits, padded to 9 bytes.
void SWF_RECT::write(SWF_BUFFER& out) const {
    const std::int32_t bits = signedBits(xmin, xmax, ymin, ymax);
    out.writeBits(bits, 5);
    out.writeBits(xmin, bits);
    out.writeBits(xmax, bits);
    out.writeBits(ymin, bits);
    out.writeBits(ymax, bits);
    out.flushBits();
}

// The widths are fixed here, from the values given. The fields are public, so code that changes a
// value afterwards must recompute its width too, or writeBits cuts the new value to the old width.
SWF_MATRIX::SWF_MATRIX(Boolean has_scale_, std::int32_t scale_x_, std::int32_t scale_y_, Boolean has_rotate_,
                       std::int32_t skew0_, std::int32_t skew1_, std::int32_t translate_x_, std::int32_t translate_y_)
    : has_scale(has_scale_), has_rotate(has_rotate_), scale_x(scale_x_), scale_y(scale_y_), skew0(skew0_),
      skew1(skew1_), translate_x(translate_x_), translate_y(translate_y_),
      scale_bits(signedBits(scale_x_, scale_y_)), rotate_bits(signedBits(skew0_, skew1_)),
      translate_bits(signedBits(translate_x_, translate_y_)) {}

// Scale and rotation are optional behind their flags, while the translation has no flag and is
// written even when zero. Without scale, rotation or movement the record is 1 + 1 + 5 + 1 + 1 = 9
// bits, padded to 2 bytes.
void SWF_MATRIX::write(SWF_BUFFER& out) const {
    out.writeBits(has_scale ? 1 : 0, 1);
    if (has_scale) {
        out.writeBits(scale_bits, 5);
        out.writeBits(scale_x, scale_bits);
        out.writeBits(scale_y, scale_bits);
    }
    out.writeBits(has_rotate ? 1 : 0, 1);
    if (has_rotate) {
        out.writeBits(rotate_bits, 5);
        out.writeBits(skew0, rotate_bits);
        out.writeBits(skew1, rotate_bits);
    }
    out.writeBits(translate_bits, 5);
    out.writeBits(translate_x, translate_bits);
    out.writeBits(translate_y, translate_bits);
    out.flushBits();
}

// One width covers all eight terms. Multiply terms of 256 with add terms of 0 need 9 bits plus the
// sign, so bits is 10.
SWF_CXFORM::SWF_CXFORM(Boolean has_add_, Boolean has_multiply_, const std::int32_t multiply_[4],
                       const std::int32_t add_[4])
    : has_add(has_add_), has_multiply(has_multiply_) {
    std::copy(multiply_, multiply_ + 4, multiply);
    std::copy(add_, add_ + 4, add);
    bits = swfBitsNeeded(std::max(swfMaxAbs(multiply[0], multiply[1], multiply[2], multiply[3]),
                                  swfMaxAbs(add[0], add[1], add[2], add[3])),
                         1);
}

// The add flag comes before the multiply flag, but the multiply terms come before the add terms.
// Swapping either pair gives a record that still has the right length and the wrong meaning.
void SWF_CXFORM::write(SWF_BUFFER& out) const {
    out.writeBits(has_add ? 1 : 0, 1);
    out.writeBits(has_multiply ? 1 : 0, 1);
    // This width field has 4 bits, not 5, so it carries at most 15: terms up to 16383 in magnitude
    // fit.
    out.writeBits(bits, 4);
    if (has_multiply)
        for (std::int32_t term : multiply) out.writeBits(term, bits);
    if (has_add)
        for (std::int32_t term : add) out.writeBits(term, bits);
    out.flushBits();
}

// The colour has no padding of its own. It relies on the caller standing on a byte boundary, as
// the fill, line style and background colour writers do.
void SWF_COLOR::write(SWF_BUFFER& out) const {
    out.writeByte(red);
    out.writeByte(green);
    out.writeByte(blue);
    if (with_alpha) out.writeByte(alpha);
}

void SWF_SOLID_FILL::write(SWF_BUFFER& out) const {
    out.writeByte(0x00);
    colour_.write(out);
}

// matrix_ is dereferenced without a test, so the fill must be made with one. The matrix ends in
// flushBits, which puts the next style back on a byte boundary.
void SWF_BITMAP_FILL::write(SWF_BUFFER& out) const {
    out.writeByte(repeat_ ? 0x40 : 0x41);
    out.writeWord(bitmap_id_);
    matrix_->write(out);
}

void SWF_LINE_STYLE::write(SWF_BUFFER& out) const {
    out.writeWord(width);
    colour.write(out);
}

// The count after the push is the index of the new style. Numbering from 1 leaves 0 free, which a
// style change takes as "not changed".
std::int32_t SWF_FILL_STYLE_ARRAY::add(std::unique_ptr<SWF_FILL_STYLE> style) {
    styles_.push_back(std::move(style));
    return viewCount();
}

void SWF_FILL_STYLE_ARRAY::write(SWF_BUFFER& out) const {
    writeStyleCount(out, viewCount());
    for (const auto& style : styles_) style->write(out);
}

std::int32_t SWF_LINE_STYLE_ARRAY::add(const SWF_LINE_STYLE& style) {
    styles_.push_back(style);
    return viewCount();
}

void SWF_LINE_STYLE_ARRAY::write(SWF_BUFFER& out) const {
    writeStyleCount(out, viewCount());
    for (const SWF_LINE_STYLE& style : styles_) style.write(out);
}

// Only the width of the move is known here. The index widths depend on the shape's style counts
// and stay 0 until SWF_SHAPE::addRecord sets them.
SWF_STYLE_CHANGE::SWF_STYLE_CHANGE(Boolean move_to, std::int32_t move_x, std::int32_t move_y,
                                   std::int32_t fill_style0, std::int32_t fill_style1, std::int32_t line_style)
    : move_to_(move_to), move_x_(move_x), move_y_(move_y), move_bits_(signedBits(move_x, move_y)),
      fill0_(fill_style0), fill1_(fill_style1), line_(line_style) {}

// The flags run line, fill1, fill0, move, and the values follow in the opposite order: move,
// fill0, fill1, line. No flush follows, since shape records are packed bit against bit. A change
// with no move and all indices 0 would come out as six zero bits, the same as the end record, so
// give it at least one of them.
void SWF_STYLE_CHANGE::write(SWF_BUFFER& out) const {
    out.writeBits(0, 1);  // type flag
    out.writeBits(0, 1);  // new styles
    out.writeBits(line_ ? 1 : 0, 1);
    out.writeBits(fill1_ ? 1 : 0, 1);
    out.writeBits(fill0_ ? 1 : 0, 1);
    out.writeBits(move_to_ ? 1 : 0, 1);
    if (move_to_) {
        out.writeBits(move_bits_, 5);
        out.writeBits(move_x_, move_bits_);
        out.writeBits(move_y_, move_bits_);
    }
    // The width comes from the shape's fill count, so an index must be one that the shape's own
    // array answered; a larger one could lose its top bits.
    if (fill0_) out.writeBits(fill0_, fill_bits_);
    if (fill1_) out.writeBits(fill1_, fill_bits_);
    if (line_) out.writeBits(line_, line_bits_);
}

SWF_STRAIGHT_EDGE::SWF_STRAIGHT_EDGE(std::int32_t dx, std::int32_t dy)
    : dx_(dx), dy_(dy), bits_(signedBits(dx, dy)) {}

void SWF_STRAIGHT_EDGE::write(SWF_BUFFER& out) const {
    out.writeBits(1, 1);
    out.writeBits(1, 1);
    // The width is stored less 2. A delta of 1 already needs 2 bits, so a non-zero edge never goes
    // below 0 here, and the largest field value 15 stands for 17 bits, which is a delta of 65535.
    out.writeBits(bits_ - 2, 4);
    const bool general = dx_ != 0 && dy_ != 0;
    out.writeBits(general ? 1 : 0, 1);
    if (general) {
        out.writeBits(dx_, bits_);
        out.writeBits(dy_, bits_);
    } else if (dx_ == 0) {
        // This extra bit tells vertical (1) from horizontal (0), and the zero delta is left out.
        // For dx 0 and dy 20 the width is 6 and the record takes 1 + 1 + 4 + 1 + 1 + 6 = 14 bits.
        out.writeBits(1, 1);
        out.writeBits(dy_, bits_);
    } else {
        out.writeBits(0, 1);
        out.writeBits(dx_, bits_);
    }
}

SWF_CURVED_EDGE::SWF_CURVED_EDGE(std::int32_t control_dx, std::int32_t control_dy, std::int32_t anchor_dx,
                                 std::int32_t anchor_dy)
    : cx_(control_dx), cy_(control_dy), ax_(anchor_dx), ay_(anchor_dy),
      bits_(signedBits(control_dx, control_dy, anchor_dx, anchor_dy)) {}

// The anchor is relative to the control point, not to the start of the curve. All four deltas
// share one width, and a curve whose deltas are all zero must not get here, as its width would be
// 1.
void SWF_CURVED_EDGE::write(SWF_BUFFER& out) const {
    out.writeBits(1, 1);
    out.writeBits(0, 1);
    out.writeBits(bits_ - 2, 4);
    out.writeBits(cx_, bits_);
    out.writeBits(cy_, bits_);
    out.writeBits(ax_, bits_);
    out.writeBits(ay_, bits_);
}

// SWF_SHAPE writes just the records it was given, so the builder of a shape must add this one
// last.
void SWF_END_SHAPE::write(SWF_BUFFER& out) const {
    out.writeBits(0, 6);
    out.flushBits();
}

// The members are initialised in declaration order, so the counts are read through fills_ and
// lines_ after the moves; both pointers must be set. Extra 0 suits unsigned indices: 3 fills give
// 2 bits, enough for index 3, and an empty array gives 0 bits.
SWF_SHAPE::SWF_SHAPE(std::unique_ptr<SWF_FILL_STYLE_ARRAY> fills, std::unique_ptr<SWF_LINE_STYLE_ARRAY> lines)
    : fills_(std::move(fills)), lines_(std::move(lines)),
      fill_bits_(swfBitsNeeded(static_cast<std::uint32_t>(fills_->viewCount()), 0)),
      line_bits_(swfBitsNeeded(static_cast<std::uint32_t>(lines_->viewCount()), 0)) {}

// The widths can be handed out at once because the arrays moved into the shape take no more
// styles.
void SWF_SHAPE::addRecord(std::unique_ptr<SWF_SHAPE_RECORD> record) {
    record->setFillBits(fill_bits_);
    record->setLineBits(line_bits_);
    records_.push_back(std::move(record));
}

// The style arrays are whole bytes and the two 4-bit widths make one more, so the records start on
// a byte boundary.
void SWF_SHAPE::write(SWF_BUFFER& out) const {
    fills_->write(out);
    lines_->write(out);
    out.writeBits(fill_bits_, 4);
    out.writeBits(line_bits_, 4);
    for (const auto& record : records_) record->write(out);
    out.flushBits();
}

namespace {

// The range is symmetric because widths are computed from the absolute value: -65536 would need 17
// bits plus the sign, one more than an edge can hold.
bool fits(std::int64_t v) { return v >= -SWF_EDGE_DELTA_MAX && v <= SWF_EDGE_DELTA_MAX; }

// Integer division truncates towards zero, so negatives are rounded as positives and negated: 5 /
// 2 gives 12 / 4 = 3 and -5 / 2 gives -3.
std::int64_t roundedDiv(std::int64_t a, std::int64_t b) {
    // a / b rounded half away from zero (b > 0).
    return a >= 0 ? (2 * a + b) / (2 * b) : -((-2 * a + b) / (2 * b));
}

// The quadratic from (0, 0) through control c to anchor c + a, in absolute
// points; halved at t = 0.5 until each half fits.
void addCurve(SWF_SHAPE& shape, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, std::int64_t x2,
              std::int64_t y2, int depth) {
    const std::int64_t cx = x1 - x0, cy = y1 - y0, ax = x2 - x1, ay = y2 - y1;
    if (cx == 0 && cy == 0 && ax == 0 && ay == 0) return;
    // Each halving about halves the deltas, so 32-bit input fits after some 16 levels; the depth
    // test is a backstop that ends the recursion.
    if ((fits(cx) && fits(cy) && fits(ax) && fits(ay)) || depth > 40) {
        shape.addRecord(std::make_unique<SWF_CURVED_EDGE>(std::int32_t(cx), std::int32_t(cy), std::int32_t(ax),
                                                          std::int32_t(ay)));
        return;
    }
    // These are the midpoints of the two control lines and the curve's own point at t = 0.5. Both
    // halves receive the same rounded middle point, so they meet exactly and the last one ends on
    // the true anchor. Control and anchor deltas of 100000 give q 50000, m 100000 and r 150000:
    // two records with deltas of 50000.
    const std::int64_t qx = roundedDiv(x0 + x1, 2), qy = roundedDiv(y0 + y1, 2);
    const std::int64_t rx = roundedDiv(x1 + x2, 2), ry = roundedDiv(y1 + y2, 2);
    const std::int64_t mx = roundedDiv(x0 + 2 * x1 + x2, 4), my = roundedDiv(y0 + 2 * y1 + y2, 4);
    addCurve(shape, x0, y0, qx, qy, mx, my, depth + 1);
    addCurve(shape, mx, my, rx, ry, x2, y2, depth + 1);
}

}  // namespace

void swfAddStraightEdge(SWF_SHAPE& shape, std::int32_t dx, std::int32_t dy) {
    if (dx == 0 && dy == 0) return;
    const std::int64_t largest = swfMaxAbs(dx, dy, 0, 0);
    // Rounded up, so that no part exceeds the limit: 200000 gives 265534 / 65535 = 4 parts of
    // 50000.
    const std::int64_t parts = (largest + SWF_EDGE_DELTA_MAX - 1) / SWF_EDGE_DELTA_MAX;
    std::int64_t done_x = 0, done_y = 0;
    for (std::int64_t i = 1; i <= parts; ++i) {
        // Each end point is computed from the whole delta and the previous one subtracted, so
        // rounding errors don't add up and the last part ends exactly on dx, dy. A dy of 10 over 4
        // parts reaches 3, 5, 8, 10, in steps of 3, 2, 3, 2.
        const std::int64_t x = roundedDiv(std::int64_t(dx) * i, parts);
        const std::int64_t y = roundedDiv(std::int64_t(dy) * i, parts);
        if (x != done_x || y != done_y)
            shape.addRecord(std::make_unique<SWF_STRAIGHT_EDGE>(std::int32_t(x - done_x), std::int32_t(y - done_y)));
        done_x = x, done_y = y;
    }
}

void swfAddCurvedEdge(SWF_SHAPE& shape, std::int32_t control_dx, std::int32_t control_dy, std::int32_t anchor_dx,
                      std::int32_t anchor_dy) {
    // addCurve takes absolute points, so the anchor is added to the control point, in 64 bits
    // because the sum of two 32-bit deltas can overflow.
    addCurve(shape, 0, 0, control_dx, control_dy, std::int64_t(control_dx) + anchor_dx,
             std::int64_t(control_dy) + anchor_dy, 0);
}
