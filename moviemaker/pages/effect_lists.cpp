/*
 * Finds effect and music files on disk and applies the effect page's rules without touching a
 * widget. Folder paths are built from an anim_dir, a way and a category, and CollectionNameOf
 * undoes that step so that ChooseCollection can match a given folder to a listed one. Both file
 * listings share filesOf, which polls an optional running flag. The functions keep no state
 * between calls; StoreEffectText alone changes an argument.
 */
#include "moviemaker/pages/effect_lists.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "moviemaker/records/lib_replace_info.h"

namespace moviemaker {

namespace {

namespace fs = std::filesystem;

constexpr const char* TITLES[EFFECT_CATEGORY_COUNT] = {"Opening Effects", "Scene Effects", "Transition Effects",
                                                       "Ending Effects"};
constexpr const char* GROUPS[EFFECT_CATEGORY_COUNT] = {"GroupOpen", "GroupScene", "GroupTrans", "GroupEnd"};

constexpr std::size_t HEADER = 100;
constexpr std::size_t NAME_AT = 4;
constexpr std::size_t NAME_KEPT = 63;
constexpr std::size_t MODIFIED_AT = 95;
constexpr std::size_t LENGTH_AT = 96;

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string withSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// The folder's regular files in name order; stops when running is cleared.
std::vector<fs::path> filesOf(const std::string& folder, const std::atomic<bool>* running) {
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (running != nullptr && !running->load()) break;
        // A separate code, so that a failed check skips one entry instead of ending the walk
        // through error.
        std::error_code ignored;
        if (it->is_regular_file(ignored)) files.push_back(it->path());
    }
    // A directory walk has no defined order. A cancelled walk is sorted and returned too, with
    // what was found so far.
    std::sort(files.begin(), files.end());
    return files;
}

// Little-endian: the bytes 10 27 00 00 hex give 10000. The top byte is widened before its shift,
// as 0x80 or more would overflow a signed int.
std::uint32_t u32At(const std::uint8_t* r, std::size_t at) {
    return r[at] | (r[at + 1] << 8) | (r[at + 2] << 16) | (static_cast<std::uint32_t>(r[at + 3]) << 24);
}
void putU32(std::uint8_t* r, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) r[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

const char* EffectCategoryTitle(int category) {
    return category >= 0 && category < EFFECT_CATEGORY_COUNT ? TITLES[category] : "";
}
const char* EffectCategoryGroupValue(int category) {
    return category >= 0 && category < EFFECT_CATEGORY_COUNT ? GROUPS[category] : "";
}

std::string EffectCategoryFolder(const std::string& anim_dir, int way, int category, const std::string& collection) {
    if (collection.find('/') != std::string::npos) return collection;
    const std::string a = withSlash(anim_dir);
    const std::string title = EffectCategoryTitle(category);
    // With anim_dir /lib, category 1 and collection Special, way 1 gives /lib/Scene
    // Effects/Special and other ways give /lib/Special/Scene Effects.
    return way == 1 ? a + title + "/" + collection : a + collection + "/" + title;
}

std::string CollectionNameOf(int way, const std::string& folder) {
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    // For way 0, /lib/Special/Scene Effects/ loses its slash, then its title, and leaves Special.
    // A path without a slash has no parent and gives an empty name.
    if (way == 0) {
        const std::size_t last = f.rfind('/');
        if (last == std::string::npos) return {};
        f.resize(last);
    }
    const std::size_t slash = f.rfind('/');
    return slash == std::string::npos ? f : f.substr(slash + 1);
}

std::vector<CollectionEntry> ListCollections(const std::string& base) {
    std::vector<CollectionEntry> out;
    std::error_code error;
    for (fs::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        if (it->is_directory(ignored)) out.push_back({it->path().filename().string(), it->path().string()});
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return out;
}

std::vector<EffectFile> ListEffectFiles(const std::string& folder, const std::atomic<bool>* running) {
    std::vector<EffectFile> out;
    for (const fs::path& file : filesOf(folder, running)) {
        const std::string ext = lower(file.extension().string());
        int kind = -1;
        if (ext == ".kmd" || ext == ".opl") kind = 0;
        else if (ext == ".kmb" || ext == ".pal") kind = 1;
        if (kind < 0) continue;
        out.push_back({file.stem().string(), file.string(), kind});
    }
    return out;
}

std::vector<CollectionEntry> ListMusicFiles(const std::string& folder, const std::vector<std::string>& formats,
                                            const std::atomic<bool>* running) {
    std::vector<CollectionEntry> out;
    for (const fs::path& file : filesOf(folder, running)) {
        const std::string name = file.filename().string();
        const std::size_t dot = name.rfind('.');
        if (dot == std::string::npos) continue;
        // The formats are compared without a dot, so mp3 matches Song.MP3 while .mp3 would match
        // nothing.
        const std::string ext = lower(name.substr(dot + 1));
        if (std::any_of(formats.begin(), formats.end(), [&](const std::string& f) { return lower(f) == ext; }))
            out.push_back({name, file.string()});
    }
    return out;
}

// The record must come from new[], because a longer text frees it and puts a new one in its place;
// pointers into the old record then dangle.
bool StoreEffectText(CTextInfoExt& entry, const std::string& text) {
    std::uint8_t* record = entry.group.record;
    if (record == nullptr || entry.viewText() == text) return false;
    const std::uint32_t old_length = u32At(record, LENGTH_AT);
    const auto length = static_cast<std::uint32_t>(text.size());
    if (length > old_length) {
        // For a 10-byte text this is 114 zeroed bytes: the header, the text and four zero bytes
        // after it.
        auto* grown = new std::uint8_t[length + 104]();
        std::memcpy(grown, record, NAME_AT);
        std::memcpy(grown + NAME_AT, record + NAME_AT, NAME_KEPT);  // byte 67 stays 0
        std::memcpy(grown + 68, record + 68, MODIFIED_AT - 68);
        putU32(grown, LENGTH_AT, length);
        std::memcpy(grown + HEADER, text.data(), length);
        grown[MODIFIED_AT] = 1;
        delete[] record;
        entry.group.record = grown;
        return true;
    }
    std::memcpy(record + HEADER, text.data(), length);
    // Going from 8 to 5 bytes clears bytes 105 to 107. The stored length is then 5, so a later
    // 7-byte text makes a new record.
    std::memset(record + HEADER + length, 0, old_length - length);
    putU32(record, LENGTH_AT, length);
    record[MODIFIED_AT] = 1;
    return true;
}

int ChooseVolume(double volume, double high, double low) {
    if (volume == 0.0) return 2;
    // With high 1.0 and low 0.5, a volume of 0.7 is nearer the low preset and gives 1; 0.75 is a
    // tie and gives 0, high.
    return std::fabs(volume - high) > std::fabs(volume - low) ? 1 : 0;
}

CollectionChoice ChooseCollection(const std::string& anim_dir, int way, int category, const std::string& folder,
                                  const std::string& default_collection) {
    CollectionChoice choice;
    const std::string a = withSlash(anim_dir);
    const std::string base = way == 1 ? a + EffectCategoryTitle(category) + "/" : a;
    choice.entries = ListCollections(base);
    choice.folder = folder;
    // Without entries the folder goes back as given, even when empty, and selected stays -1.
    if (choice.entries.empty()) return choice;
    std::string name;
    if (folder.empty()) {
        name = default_collection;
        choice.folder = EffectCategoryFolder(anim_dir, way, category, default_collection);
    } else {
        name = CollectionNameOf(way, folder);
    }
    choice.selected = 0;
    for (std::size_t i = 0; i < choice.entries.size(); ++i)
        if (choice.entries[i].name == name) choice.selected = static_cast<int>(i);
    return choice;
}

PreviewFrameSteps PreviewStepsFor(double clip_rate, bool transition, double next_rate) {
    PreviewFrameSteps steps;
    // A rate of 0 gives step 0 instead of a division by zero. For transitions, 25 into 50 gives
    // 0.02 and 0, while 30 into 25 gives 1/30 for both.
    steps.first = clip_rate > 0.0 ? 1.0 / clip_rate : 0.0;
    if (!transition) return steps;
    if (next_rate > clip_rate) {
        steps.first = 1.0 / next_rate;
        steps.second = 0.0;
    } else {
        steps.second = steps.first;
    }
    return steps;
}

}  // namespace moviemaker
