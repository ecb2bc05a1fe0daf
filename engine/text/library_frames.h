// LIBRARY_FRAMES: what the content searches share when they walk a library
// file: the frames of its snapshot list, the frames a start and an end name
// choose, and the op layers a collection examines.
//
//  1. A file's records are its snapshot list's, in list order; the last
//     record stands for the open version and is no frame.
//  2. Choosing (choose): with one record or none, nothing. With neither
//     name, every record but the last. Otherwise the start name defaults to
//     the first record's name and the end name to the last record's; the
//     versions run from the record named like the start up to and including
//     the first one at or after it named like the end, or to the end of the
//     list when none is; the last record, when chosen, is the open version
//     and is handed out as "Open Version". A start name no record has
//     chooses none. Names are kept whole (a name of more than 31 characters
//     still names its checkpoint).
//  4. The frame walk (walkFrames): the session's current picture and, when
//     it stands on a named version, that name remembered; with one record or
//     none nothing is walked; for each chosen version j (0, 1, ...) the
//     file's loaded objects unloaded, the file shifted to the version
//     (a picture through its own snapshot shift) and the step run with j;
//     afterwards the current picture shifted back to the remembered name, or
//     else the walked file to its latest version. The first failure stops
//     the walk; the shift back still runs (its own failure dropped).
//  3. Examined layers: every op layer of the file's current op-layer list in
//     order; only the last one when the file's root marks an overlay.
//  5. The op-list walk (walkOpListFile): the op list file at path made
//     (out of memory reported at the location given), opened checked and its
//     current op-layer list handed to the step; a failure before the step
//     stays reported. A failure of the step (or of reading the list) is the
//     caller's to undo; the file is closed in a fresh level and that failure
//     then dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class OP_LAYER;
class OP_LAYER_LIST;
class OP_LIST_FILE;
class PERS_OBJECT_FILE;
class VL_PATH;
class PICTURE;

struct LIBRARY_FRAMES {
    // The names of the file's records (1.); empty without a list. Failures
    // of the file stay reported.
    static std::vector<std::string> recordNames(PERS_OBJECT_FILE* file);
    // The checkpoint names of the versions the names choose among records
    // (2.).
    static std::vector<std::string> choose(const std::vector<std::string>& records, const char* first,
                                           const char* last);
    // See 3.
    static std::vector<OP_LAYER*> examinedLayers(PERS_OBJECT_FILE* file);
    // See 4. The location is that of the walk's out-of-memory report.
    static void walkFrames(PERS_OBJECT_FILE* file, const char* first, const char* last,
                           const std::function<void(std::int32_t)>& step, const char* location);
    // See 5.
    static void walkOpListFile(VL_PATH* path, const std::function<void(OP_LIST_FILE*, OP_LAYER_LIST*)>& step,
                               const char* location);
    // The name of the version the picture stands on; empty at its newest
    // version ("Open Version") or when its store is not open.
    static std::string currentVersionName(PICTURE* picture);
};
