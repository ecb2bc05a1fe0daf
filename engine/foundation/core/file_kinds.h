// The file kinds' extension table and the rule that picks a kind from a
// file name. It lives here, below every layer that names files by kind: the
// format dispatcher (which also detects kinds by content) and the engine
// utilities read the same one table.
//
// 27 kinds, 0 to 26 (0 unknown); an empty entry never matches. The entries
// of 24 to 26 ("MPE", "MPEG", "QT") carry no dot: any name ending in those
// letters matches them.
//
// Kind from the name: a null name or one of three characters or fewer gives
// 0; otherwise the name's last four characters are upper-cased and the
// first kind whose entry equals the same number of last characters gives
// the kind; no match gives 0 (".jpeg" and ".tiff" among them).
#pragma once

#include <cstdint>

inline constexpr std::int32_t FILE_KIND_COUNT = 27;

extern const char* const FILE_KIND_EXTENSIONS[FILE_KIND_COUNT];

// The kind of a file name (see above).
std::int16_t fileKindFromName(const char* name) noexcept;
