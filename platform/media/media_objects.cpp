/*
 * Keeps a process-wide list of media object factories and picks one by category and media types,
 * and holds the GUID, video format block and buffer code that goes with it. Entries are registered
 * under a class id; createMediaObject() filters them by category and by input and output subtype
 * and runs the factory with the highest merit. The registry functions share one mutex, which is
 * not held while a factory runs. GUIDs and format blocks are handled byte by byte in little-endian
 * order, whatever the host's own order is.
 */
#include "platform/media/media_objects.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

namespace platform::media {

namespace {

void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
std::uint32_t get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

struct Registry {
    std::mutex lock;
    std::vector<MediaObjectEntry> entries;
};
// Built on first use, so code that registers during static initialisation finds it ready.
Registry& registry() {
    static Registry r;
    return r;
}

// A null GUID in a listed pair matches anything; an empty list matches nothing.
bool takes(const std::vector<std::pair<Guid, Guid>>& types, const Guid& subtype) {
    for (const auto& [major, sub] : types) {
        if ((major.isNull() || major == mediaTypeVideo()) && (sub.isNull() || sub == subtype)) return true;
    }
    return false;
}

}  // namespace

bool Guid::isNull() const noexcept {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// Braces and hyphens are skipped wherever they stand. Any other character, or a digit count other
// than 32, gives the null GUID, so callers can test the result with isNull().
Guid guidFromText(const std::string& text) {
    std::string hex;
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c))) hex += c;
        else if (c != '{' && c != '}' && c != '-') return Guid{};
    }
    if (hex.size() != 32) return Guid{};
    std::uint8_t raw[16];
    for (int i = 0; i < 16; ++i) raw[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    Guid g;
    // Data1 (4), Data2 (2), Data3 (2) are stored little-endian.
    const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    // The first three groups are byte-reversed and the last eight bytes keep their order: text
    // starting 73646976 is stored as 76 69 64 73.
    for (int i = 0; i < 16; ++i) g.bytes[i] = raw[order[i]];
    return g;
}

// Only the first four bytes vary with the code; the other twelve come from the fixed base GUID.
Guid fourccSubtype(std::uint32_t fourcc) {
    Guid g = guidFromText("{00000000-0000-0010-8000-00AA00389B71}");
    put32(g.bytes.data(), fourcc);
    return g;
}

Guid mediaTypeVideo() { return guidFromText("{73646976-0000-0010-8000-00AA00389B71}"); }
Guid formatVideoInfo() { return guidFromText("{05589F80-C356-11CE-BF01-00AA0055595A}"); }
Guid categoryVideoDecoder() { return guidFromText("{4A69B442-28BE-4991-969C-B500ADF5D8A8}"); }

// Grows a short block but does not shrink a longer one, so bytes behind the fixed part survive.
// The offsets must stay equal to those in readVideoInfo().
void writeVideoInfo(const VideoInfo& v, std::vector<std::uint8_t>* block) {
    if (block->size() < VIDEO_INFO_BYTES) block->resize(VIDEO_INFO_BYTES, 0);
    std::uint8_t* p = block->data();
    for (int i = 0; i < 4; ++i) put32(p + 4 * i, static_cast<std::uint32_t>(v.source[i]));
    for (int i = 0; i < 4; ++i) put32(p + 16 + 4 * i, static_cast<std::uint32_t>(v.target[i]));
    put32(p + 32, v.bit_rate);
    put32(p + 36, v.bit_error_rate);
    put32(p + 40, static_cast<std::uint32_t>(v.frame_time));
    // The high half of the 64-bit time; the conversion to unsigned makes the shift a plain move of
    // bits for negative values as well.
    put32(p + 44, static_cast<std::uint32_t>(static_cast<std::uint64_t>(v.frame_time) >> 32));
    put32(p + 48, v.header_size);
    put32(p + 52, static_cast<std::uint32_t>(v.width));
    put32(p + 56, static_cast<std::uint32_t>(v.height));
    put16(p + 60, v.planes);
    put16(p + 62, v.bit_count);
    put32(p + 64, v.compression);
    put32(p + 68, v.image_size);
    put32(p + 72, static_cast<std::uint32_t>(v.x_per_meter));
    put32(p + 76, static_cast<std::uint32_t>(v.y_per_meter));
    put32(p + 80, v.colours_used);
    put32(p + 84, v.colours_important);
}

bool readVideoInfo(const std::vector<std::uint8_t>& block, VideoInfo* v) {
    // A short block is refused before anything is stored, so *v keeps its old values.
    if (block.size() < VIDEO_INFO_BYTES) return false;
    const std::uint8_t* p = block.data();
    for (int i = 0; i < 4; ++i) v->source[i] = static_cast<std::int32_t>(get32(p + 4 * i));
    for (int i = 0; i < 4; ++i) v->target[i] = static_cast<std::int32_t>(get32(p + 16 + 4 * i));
    v->bit_rate = get32(p + 32);
    v->bit_error_rate = get32(p + 36);
    // The high half is widened before the shift; shifting a 32-bit value by 32 would be undefined.
    v->frame_time = static_cast<std::int64_t>(get32(p + 40) | static_cast<std::uint64_t>(get32(p + 44)) << 32);
    v->header_size = get32(p + 48);
    v->width = static_cast<std::int32_t>(get32(p + 52));
    v->height = static_cast<std::int32_t>(get32(p + 56));
    v->planes = get16(p + 60);
    v->bit_count = get16(p + 62);
    v->compression = get32(p + 64);
    v->image_size = get32(p + 68);
    v->x_per_meter = static_cast<std::int32_t>(get32(p + 72));
    v->y_per_meter = static_cast<std::int32_t>(get32(p + 76));
    v->colours_used = get32(p + 80);
    v->colours_important = get32(p + 84);
    return true;
}

// Made with new because release() ends the object with `delete this`; it must not be deleted
// directly or placed on the stack.
MediaBuffer* MediaBuffer::create(std::size_t max_length) { return new MediaBuffer(max_length); }

std::uint32_t MediaBuffer::addRef() noexcept { return ++count_; }

std::uint32_t MediaBuffer::release() noexcept {
    // The count is copied because the member is gone after the delete.
    const std::uint32_t left = --count_;
    if (left == 0) delete this;
    return left;
}

HResult MediaBuffer::setLength(std::size_t length) noexcept {
    // The limit is the size given to create(); a larger length is refused and the old one stays.
    if (length > bytes_.size()) return MO_E_INVALIDARG;
    length_ = length;
    return MO_S_OK;
}

void registerMediaObject(MediaObjectEntry entry) {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    // An entry with the same class id is replaced, and the new one goes to the end of the list,
    // which matters for ties in createMediaObject().
    std::erase_if(r.entries, [&](const MediaObjectEntry& e) { return e.clsid == entry.clsid; });
    r.entries.push_back(std::move(entry));
}

bool unregisterMediaObject(const Guid& clsid) {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    return std::erase_if(r.entries, [&](const MediaObjectEntry& e) { return e.clsid == clsid; }) > 0;
}

bool isMediaObjectRegistered(const Guid& clsid) {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    return std::any_of(r.entries.begin(), r.entries.end(), [&](const MediaObjectEntry& e) { return e.clsid == clsid; });
}

std::unique_ptr<MediaObject> createMediaObject(const Guid& category, const Guid& input_subtype,
                                               const Guid& output_subtype) {
    std::function<std::unique_ptr<MediaObject>()> factory;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> hold(r.lock);
        const MediaObjectEntry* best = nullptr;
        for (const MediaObjectEntry& e : r.entries) {
            if (e.category != category || !e.create) continue;
            if (!takes(e.input_types, input_subtype) || !takes(e.output_types, output_subtype)) continue;
            // The strict comparison lets the earlier entry win a tie: merits 5, 8, 8 choose the
            // second.
            if (!best || e.merit > best->merit) best = &e;
        }
        if (!best) return nullptr;
        // Copied while the lock is held, because `best` points into the vector and another thread
        // may change that once the lock is released.
        factory = best->create;
    }
    // Runs without the lock, so a factory may itself call the registry functions; the mutex is not
    // recursive and would otherwise block.
    return factory();
}

}  // namespace platform::media
