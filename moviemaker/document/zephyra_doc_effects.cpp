// CZephyraDoc: effects placed in and taken out of slots, and the walk that
// cuts the project into render segments.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

#include "moviemaker/document/zephyra_doc.h"
#include "moviemaker/entry/client_exports.h"
#include "moviemaker/records/host_services.h"

namespace moviemaker {

namespace {

// The options word GetEffectInfo passes with its host call.
constexpr std::int32_t REPLACE_INFO_OPTIONS = 0x40003;

struct SourceTimes {
    double duration = 0.0;
    double frames = 0.0;
};

// Source n's duration (end minus start time) and frame count (last minus
// first key frame); zeros when the library has no such source.
SourceTimes sourceTimes(const CLibReplaceInfo& info, int n) {
    SourceTimes t;
    // n is tested against the upper end alone, so callers must pass 0 or more. AddEffect passes 0
    // for a clip's own half and 1 for a transition's second half.
    if (info.source_infos == nullptr || n >= info.source_info_count || info.source_infos[n] == nullptr) return t;
    const std::uint8_t* record = info.source_infos[n]->viewRecord();
    if (record == nullptr) return t;
    float start = 0.0f, end = 0.0f;
    std::int32_t first = 0, last = 0;
    // The record is a run of raw bytes, so the fields are copied out; reading them through cast
    // pointers could break alignment and aliasing rules.
    std::memcpy(&start, record + CSourceInfoExt::START_TIME_OFFSET, sizeof start);
    std::memcpy(&end, record + CSourceInfoExt::END_TIME_OFFSET, sizeof end);
    std::memcpy(&first, record + CSourceInfoExt::FIRST_FRAME_OFFSET, sizeof first);
    std::memcpy(&last, record + CSourceInfoExt::LAST_FRAME_OFFSET, sizeof last);
    t.duration = static_cast<double>(end) - static_cast<double>(start);
    t.frames = static_cast<double>(last) - static_cast<double>(first);
    return t;
}

// Covers the two host calls AddEffect makes itself; GetEffectInfo tests the table entry it needs
// on its own.
bool hostReady() {
    return g_pBackDoor != nullptr && g_pBackDoor->table != nullptr && g_pBackDoor->table->GetAnimFrameRate != nullptr &&
           g_pBackDoor->table->GetAnimLibDuration != nullptr;
}

}  // namespace

bool CZephyraDoc::GetEffectInfo(const char* path, CLibReplaceInfo& info) {
    if (g_pBackDoor == nullptr || g_pBackDoor->table == nullptr || g_pBackDoor->table->GetLibReplaceInfo == nullptr)
        return false;
    info.flags |= 3u;
    std::int32_t count = 0;
    std::int32_t* array = nullptr;
    const std::int32_t hr = g_pBackDoor->table->GetLibReplaceInfo(g_pBackDoor, REPLACE_INFO_OPTIONS, path, nullptr,
                                                                  &count, &array, &info);
    // The array is not used, but it is freed whether the call succeeded or not. It starts null,
    // and delete[] on null does nothing.
    delete[] array;
    return hr >= 0;
}

// A transition lies in two clips, in the given slot and in slot 0 of the clip after it, so both
// are cleared. A slot that is already empty returns early and leaves the modified flag alone.
void CZephyraDoc::RemoveEffect(int clip, int slot, int type) {
    CMovieRecord* record = GetClip(clip);
    if (record == nullptr) return;
    CEffectRecord* effect = record->GetEffect(slot);
    if (effect == nullptr || effect->type == -1) return;
    record->ClearEffect(slot);
    if (type == EFFECT_TRANSITION) {
        CMovieRecord* next = GetClip(clip + 1);
        if (next != nullptr && next->effects[0].type != -1) next->ClearEffect(0);
    }
    SetModifiedFlag(true);
}

// Answers 1 when the effect was placed, else 0. The checks that need no host come first. After
// them the held effect is removed, so a later 0 leaves the slot without its earlier effect. The
// lengths are then fitted to the gaps before anything is placed.
int CZephyraDoc::AddEffect(int clip, int slot, const char* path, int type) {
    CMovieRecord* record = GetClip(clip);
    if (record == nullptr || path == nullptr || record->GetEffect(slot) == nullptr) return 0;
    const CEffectRecord& held = record->effects[static_cast<std::size_t>(slot)];
    if (held.type != -1 && ::strcasecmp(held.path.c_str(), path) == 0) return 0;
    // A transition asked for the last clip has no second half to place.
    CMovieRecord* next = type == EFFECT_TRANSITION ? GetClip(clip + 1) : nullptr;
    if (type == EFFECT_TRANSITION && next == nullptr) return 0;
    if (!hostReady()) return 0;

    double rate = 10.0;
    // The rate is a divisor further down, so a failed call or a rate of zero or less falls back to
    // 10.
    if (g_pBackDoor->table->GetAnimFrameRate(g_pBackDoor, &rate) < 0 || rate <= 0.0) rate = 10.0;
    double scale = 1.0;
    RemoveEffect(clip, slot, type);
    double total = 0.0, key = 0.0;
    if (g_pBackDoor->table->GetAnimLibDuration(g_pBackDoor, path, rate, &total, &key) < 0) return 0;
    CLibReplaceInfo info;
    if (!GetEffectInfo(path, info)) return 0;

    auto failFor = [&](int failed_clip, int failed_type) {
        ShowNoRoomMessage(failed_clip, failed_type);
        return 0;
    };
    const SourceTimes first = sourceTimes(info, 0);
    const double natural = first.duration;
    double span = natural;
    // The shortest length allowed is one that still has room for the source's frames: 20 frames at
    // a rate of 10 need 2.0.
    const double minimum = first.frames / rate;
    if (record->kind == CMovieRecord::MOVIE) {
        double lo = 0.0, hi = 0.0;
        if (!record->GetGap(slot, lo, hi) || hi - lo < minimum) return failFor(clip, type);
        if (hi - lo < natural) {
            // An effect longer than the gap is shrunk to fill it. With a natural length of 4 and a
            // gap of 3, scale is 0.75 and span is 3.
            scale = (hi - lo) / natural;
            span = hi - lo;
        }
    }
    double span1 = 0.0;
    if (type == EFFECT_TRANSITION) {
        const SourceTimes second = sourceTimes(info, 1);
        const double natural1 = second.duration;
        // Both halves share one scale, so the second starts from the first's: a natural 2 at 0.75
        // asks for 1.5.
        span1 = natural1 * scale;
        if (next->kind == CMovieRecord::MOVIE) {
            double lo = 0.0, hi = 0.0;
            if (!next->GetGap(0, lo, hi) || hi - lo < second.frames / rate) return failFor(clip + 1, type);
            if (hi - lo < span1) {
                // The next clip's gap is tighter still, so it sets the scale for both halves. With
                // natural lengths 4 and 2 and a gap of 1 here, scale falls from 0.75 to 0.5, span1
                // is 1 and span is 2.
                scale = (hi - lo) / natural1;
                span1 = hi - lo;
                span = natural * scale;
                // The first half passed this test at its earlier length; the new scale may have
                // pushed it below the minimum.
                if (span < minimum) return failFor(clip, EFFECT_TRANSITION);
            }
        }
    }
    // Scaled once the last change to scale is made, so total matches the spans placed below.
    total *= scale;
    if (type == EFFECT_TRANSITION &&
        !next->PlaceEffect(0, type, path, next->GetAlignedStart(0, span1), total, span1))
        return failFor(clip + 1, type);
    if (!record->PlaceEffect(slot, type, path, record->GetAlignedStart(slot, span), total, span)) {
        // Both halves or neither: the next clip must not open on an effect
        // that is not there.
        if (type == EFFECT_TRANSITION) next->ClearEffect(0);
        return failFor(clip, type);
    }
    // Stored after placing, so a failed placement leaves no info behind for the slot.
    record->SetEffectInfo(slot, info);
    SetModifiedFlag(true);
    return 1;
}

// --- the render's walk ---

CRenderSegment* CZephyraDoc::GetFirstSegment() const {
    const CMovieRecord* clip = GetClip(0);
    if (clip == nullptr) return nullptr;
    double a = 0.0, b = 0.0, c = 0.0;
    // A k of 0 means the clip does not open on a cut with an effect; slot then becomes -1.
    // Otherwise slot is k - 1.
    const int k = clip->FirstCut(a, b, c);
    auto* s = new CRenderSegment;
    s->clipIndex = 0;
    s->slot = k - 1;
    s->kind = clip->kind;
    s->mediaStart = a;
    s->mediaEnd = b;
    s->outputStart = 0.0;
    s->outputEnd = b - a;
    // What lies between c and the segment's end is remembered so that GetNextSegment can step back
    // by it. With b = 2 and c = 1.5, extra is 0.5.
    s->extra = b - c;
    s->flags = SEGMENT_PICTURES | SEGMENT_SOUND | (k > 0 ? SEGMENT_EFFECT : 0u);
    s->path = clip->path;
    return s;
}

// The walk keeps no state in the document: the place to go on from is read out of previous, which
// is not changed. The caller owns the segment returned; null means that no clip follows.
CRenderSegment* CZephyraDoc::GetNextSegment(const CRenderSegment* previous) const {
    if (previous == nullptr) return nullptr;
    const CMovieRecord* clip = GetClip(previous->clipIndex);
    if (clip == nullptr) return nullptr;
    // Gives back the c of FirstCut: a mediaEnd of 2 less an extra of 0.5 resumes at 1.5. With
    // extra 0 the walk goes on from mediaEnd.
    const double p = previous->mediaEnd - previous->extra;
    double a = 0.0, b = 0.0, c = 0.0;
    int k = clip->NextCut(a, b, p);
    int index = previous->clipIndex;
    auto s = std::make_unique<CRenderSegment>();
    if (k >= 0) {
        // Still inside the same clip. Its sound was flagged with the clip's first segment, so just
        // pictures are asked for here.
        s->flags = SEGMENT_PICTURES | (k >= 2 ? SEGMENT_EFFECT : 0u);
        s->outputStart = previous->outputEnd;
        s->outputEnd = previous->outputEnd + (b - a);
        s->extra = 0.0;
    } else {
        clip = GetClip(++index);
        if (clip == nullptr) return nullptr;
        k = clip->FirstCut(a, b, c);
        if (k == 1) {
            // The clip opens on the effect in slot 0, whose output time the previous segment
            // already covers. Its times are repeated and only sound is flagged: after a segment
            // from 8 to 10 this one is also 8 to 10, and the next starts at 10.
            s->outputStart = previous->outputStart;
            s->outputEnd = previous->outputEnd;
            s->extra = b - c;
            s->flags = SEGMENT_SOUND;
        } else {
            s->flags = SEGMENT_PICTURES | SEGMENT_SOUND | (k >= 2 ? SEGMENT_EFFECT : 0u);
            s->outputStart = previous->outputEnd;
            s->outputEnd = previous->outputEnd + (b - a);
            s->extra = 0.0;
        }
    }
    s->clipIndex = index;
    s->slot = k - 1;
    s->kind = clip->kind;
    s->mediaStart = a;
    s->mediaEnd = b;
    s->path = clip->path;
    // The unique_ptr frees the segment on the early null return above; here ownership passes to
    // the caller.
    return s.release();
}

}  // namespace moviemaker
