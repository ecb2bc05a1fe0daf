// The path resources of foreign raster files: finding "8BIM" path blocks in
// a resource block or a whole file, decoding their records into regions and
// encoding outlines as path resources.
#include "engine/geometry/shapes/foreign_path_resources.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "engine/foundation/core/engine_host.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/loops/loop.h"
#include "engine/geometry/loops/shape_set_cal.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/region_list.h"
#include "engine/pixels/store/foreign_raster_file.h"

namespace {

// Turns path blocks into regions and loops back into path blocks. readPSPathsFromFile searches the
// file through a small window and loads each matching block whole; _readPSResources walks the
// blocks in a buffer and passes path data to _readPSPathData. There decodePSPathRecords builds
// closed loops from fixed-size records, and the region made from them joins path_regions_ while
// its name joins path_names_. deletePathRegions empties both again. encodePSPathResource is the
// reverse direction and writes the same record layout, in either byte order.
constexpr const char* LOC_PATH_DATA =
    "Status_Code FOREIGN_RASTER_FILE::_readPSPathData(char * buffer_ptr, long buffer_size)";
constexpr const char* LOC_FROM_FILE = "FOREIGN_RASTER_FILE::readPSPathsFromFile( )";

constexpr char SIGNATURE[4] = {'8', 'B', 'I', 'M'};

std::uint32_t be16(const char* p) {
    // Read as unsigned bytes: where plain char is signed, a byte of 0x80 or more would otherwise
    // spread its sign over the higher bits.
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint32_t>(u[0]) << 8 | u[1];
}
std::uint32_t be32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint32_t>(u[0]) << 24 | static_cast<std::uint32_t>(u[1]) << 16 |
           static_cast<std::uint32_t>(u[2]) << 8 | u[3];
}

// Used by both searches: the file scan loads only blocks with such an id, and the buffer walk
// steps over the data of the others.
bool isPathId(std::uint32_t id) { return (id >= 2000 && id <= 2998) || id == 1025; }

// One coordinate: a signed whole byte and a 24-bit fraction, times the side.
float coordinate(const char* p, std::uint32_t side) {
    // Only the whole byte is signed; the fraction is added upwards. With a side of 200, the bytes
    // 00 80 00 00 give about 100, and FF 80 00 00 give -1 + 0.5, about -100.
    const auto whole = static_cast<std::int8_t>(p[0]);
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    const std::uint32_t fraction = static_cast<std::uint32_t>(u[1]) << 16 | static_cast<std::uint32_t>(u[2]) << 8 | u[3];
    return (static_cast<float>(whole) + static_cast<float>(fraction) / 16777215.0f) * static_cast<float>(side);
}

struct KNOT {
    FLOAT_POINT before, anchor, after;
};

KNOT readKnot(const char* record, std::uint32_t width, std::uint32_t height) {
    KNOT k;
    FLOAT_POINT* points[3] = {&k.before, &k.anchor, &k.after};
    for (int i = 0; i < 3; ++i) {
        // Behind the 2-byte selector the points start at offsets 2, 10 and 18. In each the
        // vertical coordinate comes first and is scaled by the height.
        const char* p = record + 2 + 8 * i;
        points[i]->y = coordinate(p, height);
        points[i]->x = coordinate(p + 4, width);
    }
    return k;
}

// Exact comparison is enough here: equal bytes scaled by the same side decode to equal floats.
bool same(const FLOAT_POINT& a, const FLOAT_POINT& b) { return a.x == b.x && a.y == b.y; }

// The segment between two knots into the loop: straight when both control
// points lie on the anchors, else a cubic curve.
void addSegment(LOOP* loop, const KNOT& from, const KNOT& to) {
    if (same(from.after, from.anchor) && same(to.before, to.anchor)) {
        loop->addAShapeElmt(from.anchor, to.anchor);
        return;
    }
    CONTROL_PT c[4] = {{from.anchor.x, from.anchor.y},
                       {from.after.x, from.after.y},
                       {to.before.x, to.before.y},
                       {to.anchor.x, to.anchor.y}};
    loop->addAShapeElmt(SHAPE_ELMT_CURVE, 0.0f, 1.0f, c, BEZIER_SEGMENT_WHOLE);
}

// The subpath being read.
struct SUBPATH {
    std::unique_ptr<LOOP> loop;
    // Both are valid only while started is true: start is kept for the closing segment, last is
    // where the next segment begins.
    KNOT start, last;
    // Knots still expected from the count in the subpath's length record; knot records are ignored
    // while it is 0.
    std::int32_t outstanding = 0;
    bool started = false;
};

// Closes the subpath into the list (kept with more than two segments).
void closeSubpath(SUBPATH* s, LOOP_LIST* list) {
    ENGINE_ROUTINE;
    s->outstanding = 0;
    // A length record with no knots behind it ends here and adds nothing to the list.
    if (!s->started || !s->loop) {
        s->loop.reset();
        s->started = false;
        return;
    }
    // Knots at three different anchors give two segments while being read and a third here, so the
    // loop is kept; two knots reach only two segments and are dropped. When the last anchor
    // already lies on the first, no closing segment is added.
    if (!same(s->last.anchor, s->start.anchor)) addSegment(s->loop.get(), s->last, s->start);
    if (!statusFailed() && s->loop->viewNumOfElmts() > 2) {
        LOOP* loop = s->loop.release();
        list->addLoopOrDelete(&loop);
        // A pointer that comes back non-null is still owned here, so it returns to the unique_ptr
        // and is deleted by the reset below.
        if (loop) s->loop.reset(loop);
    }
    s->loop.reset();
    s->started = false;
}

}  // namespace

// The caller owns the returned list. Null means either a failure, which stays reported, or data
// that gave no loop, so callers must check both the status and the pointer.
LOOP_LIST* decodePSPathRecords(const char* data, std::int64_t size, std::uint32_t width, std::uint32_t height) {
    ENGINE_ROUTINE;
    std::unique_ptr<LOOP_LIST> list(new (std::nothrow) LOOP_LIST);
    if (!list) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_PATH_DATA);
        return nullptr;
    }
    ENGINE_HOST* host = engineHost();
    // The division drops trailing bytes that do not fill a record.
    const std::int64_t records = size / PS_PATH_RECORD_SIZE;
    if (host) host->progressBegin();
    if (statusFailed()) return nullptr;
    SUBPATH s;
    for (std::int64_t n = 0; n < records && !statusFailed(); ++n) {
        if (host) host->progressReportCount(static_cast<std::int32_t>(std::min<std::int64_t>(n, INT32_MAX)),
                                            static_cast<std::int32_t>(std::min<std::int64_t>(records, INT32_MAX)));
        // The progress report may itself leave a failure, which stops the decoding before the next
        // record is touched.
        if (statusFailed()) break;
        const char* record = data + n * PS_PATH_RECORD_SIZE;
        const std::uint32_t selector = be16(record);
        // Both length selectors are handled alike, as are the four knot selectors below, so open
        // and closed subpaths alike end up as closed loops.
        if (selector == 0 || selector == 3) {
            // A new length record arriving before the announced knots are all read closes the
            // earlier subpath with what it has.
            if (s.outstanding > 0) closeSubpath(&s, list.get());
            if (statusFailed()) break;
            s.outstanding = static_cast<std::int32_t>(be16(record + 2));
            s.started = false;
            continue;
        }
        if (selector == 1 || selector == 2 || selector == 4 || selector == 5) {
            if (s.outstanding <= 0) continue;
            const KNOT k = readKnot(record, width, height);
            if (!s.started) {
                // The first knot only opens the loop; segments start with the second one, which
                // has a predecessor to connect to.
                s.loop.reset(new (std::nothrow) LOOP);
                if (!s.loop) {
                    reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_PATH_DATA);
                    break;
                }
                s.start = k;
                s.started = true;
            } else {
                addSegment(s.loop.get(), s.last, k);
                if (statusFailed()) break;
            }
            s.last = k;
            if (--s.outstanding == 0) closeSubpath(&s, list.get());
            continue;
        }
        // Selector 6 is passed over without disturbing the subpath being read; a higher one ends
        // it early.
        if (selector > 6 && s.outstanding > 0) closeSubpath(&s, list.get());
    }
    // A subpath cut short by the end of the data closes with what it has.
    if (!statusFailed() && s.outstanding > 0) closeSubpath(&s, list.get());
    // Saved before progressEnd, which runs on a level of its own after a failure; the return below
    // relies on this value.
    const bool failed = statusFailed();
    if (host) {
        if (failed) openLevel();
        host->progressEnd();
    }
    if (failed || list->viewNumLoops() == 0) return nullptr;
    return list.release();
}

void FOREIGN_RASTER_FILE::_readPSPathData(const char* buffer_ptr, std::int64_t buffer_size, const char* name) {
    ENGINE_ROUTINE;
    LOOP_LIST* loops = decodePSPathRecords(buffer_ptr, buffer_size, width_, height_);
    if (statusFailed() || !loops) return;
    if (!path_regions_) {
        path_regions_ = REGION_LIST::create(LOC_PATH_DATA);
        if (statusFailed()) {
            delete loops;
            return;
        }
    }
    SHAPE_SET_CAL set(&loops);
    if (statusFailed()) {
        // Nothing with elements: no region.
        delete loops;
        return;
    }
    // The count is compared so that a name is added only when the list has really grown.
    const std::int32_t before = path_regions_->viewCount();
    set.makeIntoARegion(path_regions_);
    if (statusFailed()) return;
    if (path_regions_->viewCount() > before) path_names_.emplace_back(name && *name ? name : "Lens");
}

void FOREIGN_RASTER_FILE::_readPSResources(const char* buffer, std::int64_t size) {
    ENGINE_ROUTINE;
    std::int64_t at = 0;
    while (at + 4 <= size) {
        const char* found = nullptr;
        for (std::int64_t i = at; i + 4 <= size; ++i) {
            if (std::memcmp(buffer + i, SIGNATURE, 4) == 0) {
                found = buffer + i;
                break;
            }
        }
        if (!found) return;
        std::int64_t p = found - buffer + 4;
        // Fewer than 6 bytes behind the signature: nothing more to read.
        if (size - p < 6) return;
        const std::uint32_t id = be16(buffer + p);
        p += 2;
        const std::int64_t name_length = static_cast<unsigned char>(buffer[p]);
        // The length byte and the name together fill an even number of bytes: an empty name takes
        // 2, a name of 3 takes 4 and a name of 4 takes 6.
        std::int64_t name_field = 1 + name_length;
        name_field += name_field & 1;
        // A name or size running past the block ends the walk.
        if (p + name_field + 4 > size) return;
        std::string name(buffer + p + 1, static_cast<std::size_t>(name_length));
        p += name_field;
        std::int64_t data_size = be32(buffer + p);
        p += 4;
        // Compared with the bytes left, before the pad byte is added, so a last block of odd size
        // may lack its pad; the min below then keeps the position inside the buffer.
        if (data_size > size - p) return;
        if (isPathId(id)) {
            _readPSPathData(buffer + p, data_size, name.c_str());
            if (statusFailed()) return;
        }
        data_size += data_size & 1;
        at = std::min(size, p + data_size);
    }
}

void FOREIGN_RASTER_FILE::readPSPathsFromFile() {
    ENGINE_ROUTINE;
    std::int64_t file_size = 0;
    viewFileSize(&file_size);
    if (statusFailed()) return;
    constexpr std::int64_t WINDOW = 128;
    char window[WINDOW];
    std::int64_t at = 0;
    while (at + 10 <= file_size) {
        const std::int64_t n = std::min(WINDOW, file_size - at);
        read(at, n, window);
        if (statusFailed()) return;
        std::int64_t hit = -1;
        // A signature and its id lie whole in the window.
        for (std::int64_t i = 0; i + 6 <= n; ++i) {
            if (std::memcmp(window + i, SIGNATURE, 4) == 0 && isPathId(be16(window + i + 6 - 2))) {
                hit = at + i;
                break;
            }
        }
        // A full window tries starts 0 to 122 and the next window begins at 123, so no position is
        // missed or tried twice.
        if (hit < 0) {
            // The next window overlaps by 5 bytes: a signature with its id
            // cut by this window's end is found whole in the next.
            at += n > 5 ? n - 5 : n;
            continue;
        }
        // The resource's header: signature, id, name length, name, size.
        char head[8];
        // Seven bytes reach just through the name length, which is needed to find where the size
        // field lies.
        if (hit + 7 > file_size) return;
        read(hit, 7, head);
        if (statusFailed()) return;
        std::int64_t name_field = 1 + static_cast<unsigned char>(head[6]);
        name_field += name_field & 1;
        const std::int64_t size_at = hit + 6 + name_field;
        if (size_at + 4 > file_size) return;
        char size_bytes[4];
        read(size_at, 4, size_bytes);
        if (statusFailed()) return;
        // Held in 64 bits, so a size with its top bit set stays positive and fails the range check
        // below.
        std::int64_t data_size = be32(size_bytes);
        data_size += data_size & 1;
        // A size running past the file ends the search.
        if (data_size > file_size - (size_at + 4)) return;
        // From the signature through the pad byte. For a hit at 100 with a name of 4 and 27 data
        // bytes, the size field is at 112, the data counts as 28 and the total is 44.
        const std::int64_t total = size_at + 4 + data_size - hit;
        std::unique_ptr<char[]> resource(new (std::nothrow) char[static_cast<std::size_t>(total)]);
        if (!resource) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_FROM_FILE);
            return;
        }
        read(hit, total, resource.get());
        if (statusFailed()) return;
        _readPSResources(resource.get(), total);
        if (statusFailed()) return;
        // Continues behind the whole resource, so signature bytes inside its data are not taken
        // for another block.
        at = hit + total;
    }
}

void FOREIGN_RASTER_FILE::deletePathRegions() noexcept {
    ENGINE_ROUTINE;
    if (path_regions_) {
        // A failure pending for the caller (the file let go after a failed
        // import) stays: the walk runs on a level of its own.
        const bool pending = statusFailed();
        const std::int32_t level = statusStack.current_level;
        if (pending) openLevel();
        // False only when a failure was pending and no new level was opened; clearing the error
        // then would wipe out the caller's failure.
        const bool own_level = !pending || statusStack.current_level != level;
        // The members are gathered first, so the walk never has to step on from a deleted region.
        std::vector<REGION*> regions;
        PERS_OBJECT* member = nullptr;
        Boolean found = FALSE;
        path_regions_->viewFirst(&member, &found);
        while (found && !statusFailed()) {
            regions.push_back(static_cast<REGION*>(member));
            path_regions_->viewNext(&member, &found);
        }
        if (own_level) clearError();
        for (REGION* r : regions) {
            // Fetched while the region still exists; the shape is deleted separately after it.
            GEOM_COMP* shape = r->viewShape();
            delete r;
            delete shape;
        }
        delete path_regions_;
        path_regions_ = nullptr;
    }
    path_names_.clear();
}

// ---- writing ------------------------------------------------------------------------------------

namespace {

void put(std::vector<char>* out, std::uint32_t value, int count, Boolean little_endian) {
    char bytes[4];
    FOREIGN_RASTER_FILE::writeInteger(value, bytes, count, little_endian);
    out->insert(out->end(), bytes, bytes + count);
}

// One coordinate relative to the side: the whole part (floor) as a signed
// byte and the fraction x 16777215 in 3 bytes, in the given byte order.
void putCoordinate(std::vector<char>* out, float value, std::uint32_t side, Boolean little_endian) {
    // For -50 on a side of 200, v is -0.25: the whole part is -1 and the fraction 0.75, giving the
    // word 0xFFBFFFFF, which coordinate() reads back as about -50. A zero side gives 0 instead of
    // a division.
    const double v = side ? static_cast<double>(value) / side : 0.0;
    double whole = std::floor(v);
    double fraction = std::round((v - whole) * PS_PATH_FRACTION);
    if (fraction >= PS_PATH_FRACTION + 0.5) {
        whole += 1.0;
        fraction = 0.0;
    }
    // The whole part must fit a signed byte, so points further out are limited to that range while
    // their fraction is kept.
    whole = std::clamp(whole, -128.0, 127.0);
    // Passing through the unsigned byte type turns -1 into 0xFF alone; a direct widening would set
    // all the upper bits.
    const std::uint32_t word = static_cast<std::uint32_t>(static_cast<std::uint8_t>(static_cast<std::int8_t>(whole)))
                                   << 24 |
                               static_cast<std::uint32_t>(fraction);
    put(out, word, 4, little_endian);
}

void putPoint(std::vector<char>* out, const FLOAT_POINT& p, std::uint32_t width, std::uint32_t height,
              Boolean little_endian) {
    // Vertical first, the order readKnot expects.
    putCoordinate(out, p.y, height, little_endian);
    putCoordinate(out, p.x, width, little_endian);
}

}  // namespace

void encodePSPathResource(LOOP_LIST* loops, std::uint16_t id, const char* name, std::uint32_t width,
                          std::uint32_t height, Boolean little_endian, std::vector<char>* out) {
    // The signature and the name are copied byte for byte; only the integers follow the requested
    // byte order.
    out->insert(out->end(), SIGNATURE, SIGNATURE + 4);
    put(out, id, 2, little_endian);
    if (name && *name) {
        // Names are cut to 23 bytes, then padded so that the length byte and the name take an even
        // number together.
        const std::size_t length = std::min<std::size_t>(std::strlen(name), 23);
        out->push_back(static_cast<char>(length));
        out->insert(out->end(), name, name + length);
        if ((length + 1) & 1) out->push_back(0);
    } else {
        out->push_back(0);
        out->push_back(0);
    }
    // The size is unknown until the records are written, so a zero holds its place. An index is
    // kept because the vector may move its storage as it grows.
    const std::size_t size_at = out->size();
    put(out, 0, 4, little_endian);
    // The fill rule.
    put(out, 6, 2, little_endian);
    out->insert(out->end(), 24, 0);
    // A null list still gives a complete resource, holding the fill rule record alone.
    for (LOOP* loop : loops ? loops->loops() : std::vector<LOOP*>()) {
        const std::int32_t n = loop->viewNumOfElmts();
        // The knot count is written in 16 bits; empty loops and those too long for it are left
        // out.
        if (n <= 0 || n >= 65535) continue;
        put(out, 0, 2, little_endian);
        put(out, static_cast<std::uint32_t>(n), 2, little_endian);
        out->insert(out->end(), 22, 0);
        std::vector<FLOAT_POINT> controls(static_cast<std::size_t>(n) * 4);
        for (std::int32_t i = 0; i < n; ++i) loop->viewElmtAt(i)->viewControlPts(&controls[static_cast<std::size_t>(i) * 4]);
        for (std::int32_t i = 0; i < n; ++i) {
            const std::size_t self = static_cast<std::size_t>(i) * 4;
            // A knot's incoming control point belongs to the segment before it, and the first knot
            // takes it from the last segment: with n = 4 and i = 0 this is element 3, so index 14
            // is used.
            const std::size_t previous = static_cast<std::size_t>((i + n - 1) % n) * 4;
            put(out, 1, 2, little_endian);
            putPoint(out, controls[previous + 2], width, height, little_endian);
            putPoint(out, controls[self], width, height, little_endian);
            putPoint(out, controls[self + 1], width, height, little_endian);
        }
    }
    // The size field does not count itself. Records are 26 bytes, so one loop of four segments
    // gives 26 + 26 + 4 x 26 = 156, which is even and needs no pad byte.
    const std::size_t after = out->size() - size_at - 4;
    char bytes[4];
    FOREIGN_RASTER_FILE::writeInteger(static_cast<std::uint32_t>(after), bytes, 4, little_endian);
    std::memcpy(out->data() + size_at, bytes, 4);
}
