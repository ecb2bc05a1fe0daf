// The records of a movie project and the project file (".zqy"), compiled
// into the program and the movie maker alike.
//
//  1. A project (CMovieProject) is a default frame rate, a background music
//     path and volume, and a list of clips (CMovieRecord), each a movie clip
//     (kind 0) or a still picture (kind 1) with three effect slots
//     (CEffectRecord): 0 at the clip's beginning, 1 in its middle, 2 at its
//     end. Times are seconds on the clip's media time axis.
//  2. A slot of type -1 is empty. A slot owns its texts (textCount of them
//     when above 0, each with its text value) and up to two sources, packed
//     from the first; clearing or destroying the slot frees them. A copy of a
//     slot takes type, path, start, duration and span only.
//  3. A still's length is recomputed after every change to its slots: the
//     sum of its slots' durations, never below baseLength; baseLength becomes
//     that length (so it stays grown after a removal); slot 0 starts at 0,
//     slot 2 ends at the length, slot 1 is centred in what lies between.
//  4. File layout (platform/archive.h), in order: frame rate (double), music
//     path (string), music volume (float), the clip count; each clip after
//     its class tag ("CMovieRecord", schema 1): kind, path, width, height,
//     start, length, baseLength, frameRate, then its three slots in place
//     without tags: type, path, start, duration, span, reserved, soundVolume,
//     textCount, each text with its value, the source count and the sources.
//  5. Reading checks every count and length against the bytes left before
//     it allocates (at most two sources a slot); a short or foreign file
//     leaves the archive failed, and the reader answers false. Paths are the
//     bytes the program holds (UTF-8), '/' between their parts.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "moviemaker/records/lib_replace_info.h"

namespace platform {
class Archive;
}

class CEffectRecord {
public:
    CEffectRecord() = default;
    ~CEffectRecord() = default;
    // Type, path, start, duration and span; no texts, values or sources (2).
    CEffectRecord(const CEffectRecord& other);
    CEffectRecord& operator=(const CEffectRecord&) = delete;

    // Empties the slot (type -1, no path, times 0, texts and sources freed);
    // soundVolume and reserved are left.
    void Clear();
    // The part of path before its last '/', empty without one.
    std::string GetFolder() const;
    // Writes or reads the slot (4, 5); false when the archive failed.
    bool Serialize(platform::Archive& ar);

    std::int32_t type = -1;
    std::string path;
    double start = 0.0;
    double duration = 0.0;
    double span = 0.0;
    std::uint32_t reserved = 0;
    float soundVolume = 1.0f;
    std::int32_t textCount = -1;
    std::unique_ptr<CTextInfoExt[]> texts;
    std::vector<std::string> textValues;
    std::array<std::unique_ptr<CSourceInfoExt>, 2> sources;
};

class CMovieRecord {
public:
    static constexpr std::string_view CLASS_NAME = "CMovieRecord";
    static constexpr std::uint16_t SCHEMA = 1;
    static constexpr std::int32_t MOVIE = 0;
    static constexpr std::int32_t STILL = 1;

    // The lo and hi of the free time around slot: lo the end of the nearest
    // used slot before it (else the clip's start), hi the start of the
    // nearest used slot after it (else start + length); true when hi > lo.
    bool GetGap(int slot, double& lo, double& hi) const;
    // Where an effect of span starts aligned to slot; -1.0 for other slots.
    double GetAlignedStart(int slot, double span) const;
    // Sets an empty slot. A movie clip needs a gap of at least span, and the
    // position is clamped into it (at hi - span past its end, else at lo
    // before its start); a still takes span = duration and its length is
    // recomputed (3). False when the slot is used or the gap too short.
    bool PlaceEffect(int slot, std::int32_t type, std::string_view path, double position, double duration,
                     double span);
    // The slot takes over info's texts and (up to two) sources; each text
    // value starts as its record's text.
    void SetEffectInfo(int slot, CLibReplaceInfo& info);
    // CEffectRecord::Clear on slot; a still's length is recomputed.
    void ClearEffect(int slot);
    // 3; nothing for a movie clip.
    void RecomputeStillLength();

    // The render's cuts (times within 0.0001 s count as equal).
    // The clip's first stretch: slot + 1 of the effect it begins with
    // (start..end its running time, spanEnd the end of its span), else 0
    // for plain footage (up to the first effect or the clip's end).
    int FirstCut(double& cut_start, double& cut_end, double& span_end) const;
    // The stretch after media position p: slot + 1 for an effect, 0 for
    // plain footage, -1 when the clip has nothing more.
    int NextCut(double& cut_start, double& cut_end, double p) const;

    // Readers of a slot (-1, empty or 0 for a slot number out of range).
    std::int32_t GetEffectType(int slot) const;
    std::string GetEffectPath(int slot) const;
    std::string GetEffectFolder(int slot) const;
    double GetEffectStart(int slot) const;
    double GetEffectDuration(int slot) const;
    double GetEffectSpan(int slot) const;
    CEffectRecord* GetEffect(int slot);
    const CEffectRecord* GetEffect(int slot) const;

    // Writes or reads the fields and the slots after the class tag (4).
    bool Serialize(platform::Archive& ar);

    std::int32_t kind = MOVIE;
    std::string path;
    std::int32_t width = 0;
    std::int32_t height = 0;
    double start = 0.0;
    double length = 0.0;
    double baseLength = 0.0;
    double frameRate = 0.0;
    std::array<CEffectRecord, 3> effects;
};

class CMovieProject {
public:
    // Writes or reads the whole project (4); on a failed read the clips read
    // so far are dropped.
    bool Serialize(platform::Archive& ar);
    // The file's bytes; and a project read from size bytes at data.
    std::vector<std::uint8_t> Store();
    bool Load(const std::uint8_t* data, std::size_t size);

    double frameRate = 10.0;
    std::string musicPath;
    float musicVolume = 1.0f;
    std::vector<std::unique_ptr<CMovieRecord>> clips;
};
