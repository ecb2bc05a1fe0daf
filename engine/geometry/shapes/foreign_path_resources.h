// Photoshop path resources ("8BIM" blocks with ids 2000 to 2998 and 1025):
// the reader's record walk and the writer of one resource, for the foreign
// raster files (engine/pixels/store/foreign_raster_file.h).
//
// A path resource is a sequence of 26-byte records, integers big-endian: a
// 2-byte selector and 24 bytes. Selectors 0 and 3 start a closed or open
// subpath and give its knot count (bytes 2-3); 1, 2, 4 and 5 are knots of
// three points (control point before, anchor, control point after), each a
// vertical then a horizontal coordinate of 4 bytes: a signed whole byte and
// a 24-bit fraction of 16777215, relative to the image's height and width;
// 6 is the fill rule; other selectors are skipped.
//
// Reading builds one outline per subpath: the first knot starts it, every
// later knot adds the cubic segment from the knot before, and the outline
// closes with the segment from the last knot back to the first (a curve
// through their control points, straight when they lie on the anchors), so
// a path written by encodePSPathResource reads back segment for segment.
// Outlines of two segments or fewer are dropped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/core/engine_types.h"

class LOOP_LIST;

inline constexpr std::int32_t PS_PATH_RECORD_SIZE = 26;
inline constexpr double PS_PATH_FRACTION = 16777215.0;

// The loops of one path resource's records (null when none encloses
// anything); reported failures leave null.
LOOP_LIST* decodePSPathRecords(const char* data, std::int64_t size, std::uint32_t width, std::uint32_t height);

// Appends one resource to out: "8BIM", the id, the name (Pascal string of at
// most 23 characters padded to even, or two zero bytes), the size of what
// follows, a fill-rule record and, per loop, a subpath record and one knot
// record per element (loops of 65535 or more elements are skipped).
// Integers in the given byte order.
void encodePSPathResource(LOOP_LIST* loops, std::uint16_t id, const char* name, std::uint32_t width,
                          std::uint32_t height, Boolean little_endian, std::vector<char>* out);
