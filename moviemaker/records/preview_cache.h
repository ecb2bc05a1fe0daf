// CPreviewCache: every finished effect preview of the project kept in a
// file, so that a place whose effect did not change plays again without
// rendering. Toolkit-free.
//
//  1. The folder is the export-image folder, given once with a '/' added
//     when missing. A key (clip index in the high 16 bits, slot in the low
//     16) maps to "<folder><key>.prv", the key in decimal.
//  2. A file holds one CPreviewRec in its archive form (preview_record.h, 3),
//     no class tag. It is written under a temporary name and renamed over
//     the key's file.
//  3. Store writes nothing when the key is mapped already; a file that
//     cannot be written is not mapped.
//  4. Load answers a new record read from the key's file. A key that is not
//     mapped, a negative coordinate, a file that has vanished or no longer
//     reads answers null; the last two drop the entry, so the place is
//     rendered again.
//  5. Remove deletes the key's file and drops the entry; RemoveAll every
//     mapped file.
// Engine thread only (the effect page's GUI thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "moviemaker/records/preview_record.h"

class CPreviewCache {
public:
    static std::int32_t KeyOf(std::int32_t clip, std::int32_t slot) {
        return static_cast<std::int32_t>((static_cast<std::uint32_t>(clip) << 16) |
                                         (static_cast<std::uint32_t>(slot) & 0xFFFFu));
    }

    explicit CPreviewCache(std::string folder = {});

    const std::string& viewFolder() const noexcept { return folder_; }
    // "<folder><key>.prv" (1).
    std::string PathOf(std::int32_t key) const;
    bool Has(std::int32_t clip, std::int32_t slot) const { return entries_.count(KeyOf(clip, slot)) != 0; }
    std::size_t viewCount() const noexcept { return entries_.size(); }

    // 3: 1 when written and added, 0 otherwise.
    int Store(CPreviewRec& rec);
    // 4.
    std::unique_ptr<CPreviewRec> Load(std::int32_t clip, std::int32_t slot);
    // 5: 1 when the key was present.
    int Remove(std::int32_t clip, std::int32_t slot);
    void RemoveAll();

private:
    std::string folder_;
    std::map<std::int32_t, std::string> entries_;
};

// The preview file reader: a record read from size bytes at data, null when
// they do not hold one whole.
std::unique_ptr<CPreviewRec> ReadPreviewFile(const std::uint8_t* data, std::size_t size);
