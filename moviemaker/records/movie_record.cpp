/*
 * Places timed effects in a clip's slots, cuts the clip into effect and plain stretches, and
 * carries whole projects to and from bytes. PlaceEffect fits an effect between its neighbours
 * through GetGap, and SetEffectInfo moves texts and sources into the slot. PlaceEffect and
 * ClearEffect both end in RecomputeStillLength, which keeps a still's times in step. FirstCut and
 * NextCut walk the slots by number, so they rely on used slots being in time order. Serialize runs
 * from project to clip to slot and serves both directions, so its write and read halves must keep
 * the same field order.
 */
#include "moviemaker/records/movie_record.h"

#include <new>

#include "platform/archive.h"

namespace {

using platform::Archive;
using platform::ArchiveError;

// The fewest bytes a stored text takes (its length, 104 record bytes, the
// byte, the count and an empty value), a stored slot and a stored clip.
constexpr std::size_t MIN_TEXT_BYTES = 4 + 104 + 1 + 2 + 1;
// An empty slot takes 45 bytes: type, the length byte of an empty path, three doubles, reserved,
// soundVolume, the text count and the source count. A field added to Serialize must be added here
// too.
constexpr std::size_t MIN_SLOT_BYTES = 4 + 1 + 24 + 4 + 4 + 4 + 4;
// Comes to 182 bytes: 2 for the class tag, 45 for the clip's own fields with an empty path, and 3
// * 45 for its slots.
constexpr std::size_t MIN_CLIP_BYTES = 2 + 4 + 1 + 8 + 32 + 3 * MIN_SLOT_BYTES;
constexpr std::size_t MAX_SOURCES = 2;

bool validSlot(int slot) { return slot >= 0 && slot < 3; }

}  // namespace

// Members not listed take their defaults, so textCount is -1 beside the null texts and soundVolume
// is 1.0 whatever other holds. No move constructor is declared, so moving a slot also ends up
// here.
CEffectRecord::CEffectRecord(const CEffectRecord& other)
    : type(other.type), path(other.path), start(other.start), duration(other.duration), span(other.span) {}

void CEffectRecord::Clear() {
    type = -1;
    path.clear();
    start = duration = span = 0.0;
    textCount = -1;
    texts.reset();
    textValues.clear();
    for (auto& s : sources) s.reset();
}

// "a/b/c" gives "a/b"; "/c" gives an empty string, just as a path without a slash does.
std::string CEffectRecord::GetFolder() const {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool CEffectRecord::Serialize(Archive& ar) {
    if (ar.isStoring()) {
        ar.writeI32(type);
        ar.writeString(path);
        ar.writeDouble(start);
        ar.writeDouble(duration);
        ar.writeDouble(span);
        ar.writeU32(reserved);
        ar.writeFloat(soundVolume);
        // A count without its texts is never written: the file would not read.
        const std::int32_t stored_count = texts ? textCount : (textCount > 0 ? -1 : textCount);
        ar.writeI32(stored_count);
        for (std::int32_t i = 0; i < stored_count; ++i) {
            // Each text is followed directly by its value. A value missing from textValues is
            // written as an empty string, so the pairs stay aligned for the reader.
            texts[static_cast<std::size_t>(i)].Serialize(ar);
            ar.writeString(static_cast<std::size_t>(i) < textValues.size() ? textValues[static_cast<std::size_t>(i)]
                                                                             : std::string());
        }
        // Counts sources up to the first null pointer; one lying behind a gap would not be
        // written, hence the packing done in SetEffectInfo.
        std::int32_t n = 0;
        while (n < static_cast<std::int32_t>(MAX_SOURCES) && sources[static_cast<std::size_t>(n)]) ++n;
        ar.writeI32(n);
        for (std::int32_t i = 0; i < n; ++i) sources[static_cast<std::size_t>(i)]->Serialize(ar);
        return true;
    }
    // Drops what the slot held, so a read that fails later cannot leave old texts or sources
    // beside new fields.
    Clear();
    std::int32_t stored_count = 0;
    if (!ar.readI32(type) || !ar.readString(path) || !ar.readDouble(start) || !ar.readDouble(duration) ||
        !ar.readDouble(span) || !ar.readU32(reserved) || !ar.readFloat(soundVolume) || !ar.readI32(stored_count))
        return false;
    if (stored_count > 0) {
        // Dividing the bytes left avoids the overflow that multiplying the count could cause. With
        // 1000 bytes left and 112 per text, at most 8 texts are accepted.
        if (static_cast<std::size_t>(stored_count) > ar.bytesLeft() / MIN_TEXT_BYTES)
            return ar.fail(ArchiveError::EndOfFile);
        const auto n = static_cast<std::size_t>(stored_count);
        // Texts and values are read into locals and moved in together. If one fails, the slot
        // still has no texts and textCount is still -1.
        std::unique_ptr<CTextInfoExt[]> read_texts(new (std::nothrow) CTextInfoExt[n]);
        if (!read_texts) return ar.fail(ArchiveError::EndOfFile);
        std::vector<std::string> values(n);
        for (std::size_t i = 0; i < n; ++i)
            if (!read_texts[i].Serialize(ar) || !ar.readString(values[i])) return false;
        texts = std::move(read_texts);
        textValues = std::move(values);
    }
    // Set only once the texts are in place, since a positive textCount promises that many elements
    // in texts. Zero and negative counts are kept as read.
    textCount = stored_count;
    std::int32_t n = 0;
    if (!ar.readI32(n)) return false;
    if (n < 0 || n > static_cast<std::int32_t>(MAX_SOURCES)) return ar.fail(ArchiveError::BadFormat);
    for (std::int32_t i = 0; i < n; ++i) {
        auto source = std::unique_ptr<CSourceInfoExt>(new (std::nothrow) CSourceInfoExt);
        if (!source) return ar.fail(ArchiveError::EndOfFile);
        if (!source->Serialize(ar)) return false;
        sources[static_cast<std::size_t>(i)] = std::move(source);
    }
    return true;
}

// The slot itself is not examined, so the answer is the same whether it is used or empty. The end
// of an earlier effect is its start plus span, not duration. In a clip from 5 to 15 with slot 0 at
// 5 (span 2) and slot 2 at 12, slot 1 gets 7 to 12. A bad slot number returns false with lo and hi
// set to the whole clip.
bool CMovieRecord::GetGap(int slot, double& lo, double& hi) const {
    lo = start;
    hi = start + length;
    if (!validSlot(slot)) return false;
    for (int i = slot - 1; i >= 0; --i) {
        if (effects[static_cast<std::size_t>(i)].type != -1) {
            lo = effects[static_cast<std::size_t>(i)].start + effects[static_cast<std::size_t>(i)].span;
            break;
        }
    }
    for (int i = slot + 1; i < 3; ++i) {
        if (effects[static_cast<std::size_t>(i)].type != -1) {
            hi = effects[static_cast<std::size_t>(i)].start;
            break;
        }
    }
    return hi > lo;
}

// For start 5, length 20 and span 4 the slots give 5, 13 and 21. Neighbouring effects are not
// considered; PlaceEffect does the clamping.
double CMovieRecord::GetAlignedStart(int slot, double span) const {
    switch (slot) {
    case 0:
        return start;
    case 1:
        return start + (length - span) / 2.0;
    case 2:
        return start + length - span;
    default:
        return -1.0;
    }
}

bool CMovieRecord::PlaceEffect(int slot, std::int32_t type, std::string_view effect_path, double position,
                               double duration, double span) {
    if (!validSlot(slot)) return false;
    CEffectRecord& e = effects[static_cast<std::size_t>(slot)];
    if (e.type != -1) return false;
    // The gap is known to hold span before the position is moved, so hi - span cannot fall below
    // lo. In a gap from 0 to 10, span 4 at position 8 would end at 12 and is moved to 6.
    if (kind != STILL) {
        double lo = 0.0, hi = 0.0;
        if (!GetGap(slot, lo, hi) || hi - lo < span) return false;
        if (position + span > hi)
            position = hi - span;
        else if (position < lo)
            position = lo;
    } else {
        // A still has no gap test: its length grows to fit, and RecomputeStillLength below
        // replaces the position given.
        span = duration;
    }
    e.type = type;
    e.path.assign(effect_path);
    e.start = position;
    e.duration = duration;
    e.span = span;
    RecomputeStillLength();
    return true;
}

void CMovieRecord::SetEffectInfo(int slot, CLibReplaceInfo& info) {
    if (!validSlot(slot)) return;
    CEffectRecord& e = effects[static_cast<std::size_t>(slot)];
    // The slot's pointer now owns the array, so info's pointer must be nulled below or both
    // destructors would free it.
    e.texts.reset(info.text_groups);
    e.textCount = info.text_groups ? info.text_group_count : -1;
    info.text_groups = nullptr;
    info.text_group_count = 0;
    e.textValues.clear();
    for (std::int32_t i = 0; i < e.textCount; ++i) e.textValues.push_back(e.texts[static_cast<std::size_t>(i)].viewText());
    for (auto& s : e.sources) s.reset();
    std::size_t kept = 0;
    // Null entries are skipped and the others packed from index 0. Entries taken are nulled in
    // info; those beyond the second stay there and are freed with it.
    for (std::int32_t i = 0; info.source_infos && i < info.source_info_count && kept < e.sources.size(); ++i) {
        if (!info.source_infos[i]) continue;
        e.sources[kept++].reset(info.source_infos[i]);
        info.source_infos[i] = nullptr;
    }
}

void CMovieRecord::ClearEffect(int slot) {
    if (!validSlot(slot)) return;
    effects[static_cast<std::size_t>(slot)].Clear();
    RecomputeStillLength();
}

void CMovieRecord::RecomputeStillLength() {
    if (kind != STILL) return;
    double total = 0.0;
    for (const CEffectRecord& e : effects)
        if (e.type != -1) total += e.duration;
    // With durations 2, 4 and 3 and baseLength 10, the sum 9 is raised to 10. Slot 2 then starts
    // at 7, and slot 1 is centred between 2 and 7, at (2 + 7 - 4) / 2 = 2.5.
    if (total < baseLength) total = baseLength;
    baseLength = length = total;
    CEffectRecord& first = effects[0];
    CEffectRecord& middle = effects[1];
    CEffectRecord& last = effects[2];
    if (first.type != -1) first.start = 0.0;
    double free_end = total;
    if (last.type != -1) {
        last.start = total - last.duration;
        free_end = last.start;
    }
    if (middle.type != -1) {
        const double begin = first.type != -1 ? first.duration : 0.0;
        middle.start = (begin + free_end - middle.duration) / 2.0;
    }
}

// Only the first used slot decides, as each branch for it returns. An effect at or before the
// clip's start is the first stretch; a later one merely ends the plain footage before it.
int CMovieRecord::FirstCut(double& cut_start, double& cut_end, double& span_end) const {
    for (int slot = 0; slot < 3; ++slot) {
        const CEffectRecord& e = effects[static_cast<std::size_t>(slot)];
        if (e.type == -1) continue;
        if (e.start <= start) {
            cut_start = e.start;
            cut_end = e.start + e.duration;
            span_end = e.start + e.span;
            return slot + 1;
        }
        cut_start = start;
        cut_end = span_end = e.start;
        return 0;
    }
    cut_start = start;
    cut_end = span_end = start + length;
    return 0;
}

// Finds the first used slot that starts at or after p, or whose span still reaches p. Effects
// ending before p are skipped. For a clip from 0 to 10 with one effect at 0 of span 2, p = 2 gives
// plain footage from 2 to 10, and p = 10 gives -1.
int CMovieRecord::NextCut(double& cut_start, double& cut_end, double p) const {
    constexpr double NEAR = 0.0001;
    bool passed = false;
    double passed_end = 0.0;
    for (int slot = 0; slot < 3; ++slot) {
        const CEffectRecord& e = effects[static_cast<std::size_t>(slot)];
        if (e.type == -1) continue;
        if (passed) {
            cut_start = passed_end;
            // The next effect follows at once when it touches the end of the passed one; NEAR
            // keeps rounding from producing a sliver of footage between them.
            if (passed_end + NEAR >= e.start) {
                cut_end = e.start + e.duration;
                return slot + 1;
            }
            cut_end = e.start;
            return 0;
        }
        if (e.start + NEAR >= p) {
            // When p is not past the clip's start, the footage leading up to the effect comes
            // first. Calling again with p at the effect's start skips this branch and gives the
            // effect.
            if (e.start > start && start >= p) {
                cut_start = start;
                cut_end = e.start;
                return 0;
            }
            cut_start = e.start;
            cut_end = e.start + e.duration;
            return slot + 1;
        }
        if (e.start + e.span + NEAR >= p) {
            // The passed span reaches the clip's end, so nothing is left to show.
            if (start + length <= e.start + e.span + NEAR) return -1;
            passed = true;
            passed_end = e.start + e.span;
        }
    }
    if (passed && passed_end < start + length) {
        cut_start = passed_end;
        cut_end = start + length;
        return 0;
    }
    return -1;
}

std::int32_t CMovieRecord::GetEffectType(int slot) const { return validSlot(slot) ? effects[static_cast<std::size_t>(slot)].type : -1; }
std::string CMovieRecord::GetEffectPath(int slot) const { return validSlot(slot) ? effects[static_cast<std::size_t>(slot)].path : std::string(); }
std::string CMovieRecord::GetEffectFolder(int slot) const { return validSlot(slot) ? effects[static_cast<std::size_t>(slot)].GetFolder() : std::string(); }
double CMovieRecord::GetEffectStart(int slot) const { return validSlot(slot) ? effects[static_cast<std::size_t>(slot)].start : 0.0; }
double CMovieRecord::GetEffectDuration(int slot) const { return validSlot(slot) ? effects[static_cast<std::size_t>(slot)].duration : 0.0; }
double CMovieRecord::GetEffectSpan(int slot) const { return validSlot(slot) ? effects[static_cast<std::size_t>(slot)].span : 0.0; }
// Points into the clip's own array, so it is valid only while the clip lives. Times changed
// through it do not update a still until RecomputeStillLength runs.
CEffectRecord* CMovieRecord::GetEffect(int slot) { return validSlot(slot) ? &effects[static_cast<std::size_t>(slot)] : nullptr; }
const CEffectRecord* CMovieRecord::GetEffect(int slot) const { return validSlot(slot) ? &effects[static_cast<std::size_t>(slot)] : nullptr; }

bool CMovieRecord::Serialize(Archive& ar) {
    if (ar.isStoring()) {
        ar.writeI32(kind);
        ar.writeString(path);
        ar.writeI32(width);
        ar.writeI32(height);
        ar.writeDouble(start);
        ar.writeDouble(length);
        ar.writeDouble(baseLength);
        ar.writeDouble(frameRate);
    } else if (!ar.readI32(kind) || !ar.readString(path) || !ar.readI32(width) || !ar.readI32(height) ||
               !ar.readDouble(start) || !ar.readDouble(length) || !ar.readDouble(baseLength) ||
               !ar.readDouble(frameRate)) {
        return false;
    }
    // Slots have no count in the file; changing the size of effects changes the format.
    for (CEffectRecord& e : effects)
        if (!e.Serialize(ar)) return false;
    return true;
}

bool CMovieProject::Serialize(Archive& ar) {
    if (ar.isStoring()) {
        ar.writeDouble(frameRate);
        ar.writeString(musicPath);
        ar.writeFloat(musicVolume);
        ar.writeCount(static_cast<std::uint32_t>(clips.size()));
        for (const auto& clip : clips) {
            ar.writeClassTag(CMovieRecord::CLASS_NAME, CMovieRecord::SCHEMA);
            clip->Serialize(ar);
        }
        return true;
    }
    clips.clear();
    std::uint32_t n = 0;
    if (!ar.readDouble(frameRate) || !ar.readString(musicPath) || !ar.readFloat(musicVolume) ||
        !ar.readCount(n, MIN_CLIP_BYTES))
        return false;
    // Clips collect in a local list and replace the member only when all have been read. After a
    // failure clips is empty, though frameRate and the music fields may already hold new values.
    std::vector<std::unique_ptr<CMovieRecord>> read;
    read.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        if (!ar.readClassTag(CMovieRecord::CLASS_NAME, CMovieRecord::SCHEMA)) return false;
        auto clip = std::unique_ptr<CMovieRecord>(new (std::nothrow) CMovieRecord);
        if (!clip) return ar.fail(ArchiveError::EndOfFile);
        if (!clip->Serialize(ar)) return false;
        read.push_back(std::move(clip));
    }
    clips = std::move(read);
    return true;
}

std::vector<std::uint8_t> CMovieProject::Store() {
    Archive ar;
    Serialize(ar);
    return ar.bytes();
}

bool CMovieProject::Load(const std::uint8_t* data, std::size_t size) {
    Archive ar(data, size);
    return Serialize(ar);
}
