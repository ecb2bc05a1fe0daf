// The file kinds' extension table and the kind of a file name.
#include "engine/foundation/core/file_kinds.h"

#include <cctype>
#include <cstring>

// Picks a file kind by comparing the upper-cased end of a name with a suffix table. An entry's
// index is the kind it stands for, so reordering entries changes the results.
const char* const FILE_KIND_EXTENSIONS[FILE_KIND_COUNT] = {
    "",     ".VTL", ".TIF", ".PIC", ".PSD", ".PDD", "",     ".SCT", ".SCW", ".PCD", ".BMP", "",     ".TGA", ".SUN",
    ".JPG", ".GIF", ".RAW", "",     ".OPL", ".PNG", ".AVI", ".ASF", ".MPG", ".MOV", "MPE",  "MPEG", "QT",
};

std::int16_t fileKindFromName(const char* name) noexcept {
    if (!name) return 0;
    const std::size_t length = std::strlen(name);
    if (length <= 3) return 0;
    char tail[5] = {0, 0, 0, 0, 0};
    for (std::size_t i = 0; i < 4; ++i)
        tail[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[length - 4 + i])));
    for (std::int16_t k = 0; k < FILE_KIND_COUNT; ++k) {
        const char* entry = FILE_KIND_EXTENSIONS[k];
        const std::size_t n = std::strlen(entry);
        if (n == 0) continue;
        // Both strings are aligned at their ends: "a.qt" gives the tail "A.QT", the two-letter
        // entry "QT" is compared from tail + 2, and kind 26 results.
        if (std::memcmp(tail + 4 - n, entry, n) == 0) return k;
    }
    return 0;
}
