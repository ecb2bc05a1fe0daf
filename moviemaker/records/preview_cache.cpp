/*
 * Maps clip and slot keys to preview files on disk and keeps that map in step with them. Store
 * adds an entry once its file is written, Load reads the file through ReadPreviewFile and drops an
 * entry that fails, and Remove and RemoveAll delete both sides. The map starts empty, so files
 * already in the folder are not found.
 */
#include "moviemaker/records/preview_cache.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "platform/archive.h"
#include "platform/file_io.h"

CPreviewCache::CPreviewCache(std::string folder) : folder_(std::move(folder)) {
    // An empty folder stays empty, which makes the paths relative to the working directory.
    if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
}

std::string CPreviewCache::PathOf(std::int32_t key) const {
    char name[32];
    std::snprintf(name, sizeof name, "%ld.prv", static_cast<long>(key));
    return folder_ + name;
}

int CPreviewCache::Store(CPreviewRec& rec) {
    // A changed preview needs Remove first, as a mapped key is never overwritten.
    if (entries_.count(rec.key) != 0) return 0;
    platform::Archive ar;
    rec.Serialize(ar);
    const std::string path = PathOf(rec.key);
    int error = 0;
    if (!platform::replaceFile(path.c_str(), ar.bytes().data(), ar.bytes().size(), nullptr, 0, &error)) return 0;
    entries_[rec.key] = path;
    return 1;
}

std::unique_ptr<CPreviewRec> CPreviewCache::Load(std::int32_t clip, std::int32_t slot) {
    // KeyOf keeps just the low 16 bits of the slot, so slot -1 would otherwise pass for slot
    // 65535.
    if (clip < 0 || slot < 0) return nullptr;
    const auto it = entries_.find(KeyOf(clip, slot));
    if (it == entries_.end()) return nullptr;
    std::ifstream in(it->second, std::ios::binary);
    std::unique_ptr<CPreviewRec> rec;
    if (in) {
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        rec = ReadPreviewFile(bytes.data(), bytes.size());
    }
    // Both an unopened file and an unreadable one end here with rec null.
    if (!rec) {
        std::error_code ignored;
        std::filesystem::remove(it->second, ignored);
        entries_.erase(it);
    }
    return rec;
}

int CPreviewCache::Remove(std::int32_t clip, std::int32_t slot) {
    const auto it = entries_.find(KeyOf(clip, slot));
    if (it == entries_.end()) return 0;
    std::error_code ignored;
    std::filesystem::remove(it->second, ignored);
    entries_.erase(it);
    return 1;
}

void CPreviewCache::RemoveAll() {
    for (const auto& [key, path] : entries_) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    entries_.clear();
}

std::unique_ptr<CPreviewRec> ReadPreviewFile(const std::uint8_t* data, std::size_t size) {
    platform::Archive ar(data, size);
    auto rec = std::make_unique<CPreviewRec>();
    // The archive form carries neither frameRate nor imageCount, so both are set here after the
    // read.
    if (!rec->Serialize(ar) || !rec->pictures) return nullptr;
    // Read back at the file's rate.
    rec->frameRate = 10.0;
    rec->imageCount = rec->pictures->viewCount();
    return rec;
}
