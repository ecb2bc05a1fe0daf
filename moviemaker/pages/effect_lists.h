// The effect page's lists and rules that need no control: where a
// category's collection lives, which files of a folder are effects, the
// music files of the background-music folder, how an edited text goes into
// its text record and how a volume picks its button.
//
//  1. Categories 0 to 3: "Opening Effects", "Scene Effects", "Transition
//     Effects", "Ending Effects", their group values "GroupOpen",
//     "GroupScene", "GroupTrans", "GroupEnd".
//  2. A category's folder below the animation library folder A ('/' added
//     when missing): way 0 A + collection + "/" + title; way 1 A + title +
//     "/" + collection. A group value holding '/' is the folder as it
//     stands.
//  3. Effect files: the files (no folders) whose extension, any case, is
//     "kmd" or "opl" (kind 0, lens library) or "kmb" or "pal" (kind 1,
//     animation library), in name order; the caption is the name without
//     its extension. A missing folder lists nothing. The scan ends early
//     when its running flag is cleared.
//  4. Music files: the files whose extension is one of the sound formats,
//     any case, in name order.
//  5. A text stored into its record (a 100-byte header, byte 95 the
//     modified mark, bytes 96 to 99 the length, the text from byte 100): a
//     longer text makes a new record of length + 104 bytes with the header
//     copied (the name at bytes 4 to 67 cut to 63 characters); a shorter or
//     equal one is copied in and sets the length to its own (the old tail
//     cleared). Byte 95 becomes 1 either way.
//  6. A volume v picks: off when 0, low when farther from the high preset
//     than from the low one, else high.
//  7. A preview's frame steps: 1 / the clip's rate for its one source; for a
//     transition into a faster clip 1 / the faster rate for the first source
//     and 0 for the second, otherwise 1 / the clip's rate for both.
//  8. The collection list for a category folder F: the subfolders of the
//     base (way 0 A, way 1 A + title + "/"); the one selected is F's
//     collection (CollectionNameOf), entry 0 when none matches. An empty F
//     is the default collection "Special" placed by the way (for way 0 with
//     the category's title below it, where its effects are).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class CTextInfoExt;

namespace moviemaker {

inline constexpr int EFFECT_CATEGORY_COUNT = 4;
const char* EffectCategoryTitle(int category);
const char* EffectCategoryGroupValue(int category);

// 2: collection is a name, or a folder as it stands when it holds '/'.
std::string EffectCategoryFolder(const std::string& anim_dir, int way, int category, const std::string& collection);
// The collection a category folder belongs to: way 0 its parent folder's
// name, way 1 its last component.
std::string CollectionNameOf(int way, const std::string& folder);
// The subfolders of base, in name order (name, full path).
struct CollectionEntry {
    std::string name;
    std::string path;
};
std::vector<CollectionEntry> ListCollections(const std::string& base);

struct EffectFile {
    std::string caption;
    std::string path;
    int kind = 0;  // 0 lens library, 1 animation library
};
// 3.
std::vector<EffectFile> ListEffectFiles(const std::string& folder, const std::atomic<bool>* running = nullptr);
// 4: (name with extension, full path).
std::vector<CollectionEntry> ListMusicFiles(const std::string& folder, const std::vector<std::string>& formats,
                                            const std::atomic<bool>* running = nullptr);

// 5: true when the text differed from the record's and was stored.
bool StoreEffectText(CTextInfoExt& entry, const std::string& text);

// 6: 0 high, 1 low, 2 off.
int ChooseVolume(double volume, double high, double low);

// 8: the entries, the one selected (-1 without entries) and the folder the
// current grid takes (F, or the default collection's when F is empty).
struct CollectionChoice {
    std::vector<CollectionEntry> entries;
    int selected = -1;
    std::string folder;
};
CollectionChoice ChooseCollection(const std::string& anim_dir, int way, int category, const std::string& folder,
                                  const std::string& default_collection = "Special");

// 7: the first and second sources' frame steps (the second 0 without a
// transition).
struct PreviewFrameSteps {
    double first = 0.0;
    double second = 0.0;
};
PreviewFrameSteps PreviewStepsFor(double clip_rate, bool transition, double next_rate);

}  // namespace moviemaker
