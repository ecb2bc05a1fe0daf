// LIBRARY_FILE: what the four kinds of media library file share (textures,
// patterns, brushes, media). A library is an object file whose application
// header begins with its kind header and whose root links, at link 1, the
// persistent list of its elements.
//
// Layout (absolute offsets, little-endian): the object file's headers, then
// at 162 the kind header: the kind's name NUL-padded to 20 bytes for
// textures ("TEXTURE_LIBRARY", header of 24 bytes) and to 16 for the others
// (header of 20 bytes), then the int32 1. The application-header length
// given to the object file is the kind header's length.
//
// Protocol:
//  1. Construct on the path (nothing on disk is touched). Class ids are
//     stored through a record-id table of 500 entries, entry t holding t + 1.
//     A library made with a raster manager keeps one made on itself, through
//     which its elements make their raster files; it is deleted with the
//     library, after every object is unloaded.
//  2. createKind makes the file, writes the kind header, adds and roots the
//     new root (which made its own empty list) and commits; the file stays
//     open for editing. On any failure the half-made file is destroyed and
//     the failure stays on the status stack.
//  3. Otherwise open, close, commit, remove, destroy are the object file's.
//  4. isKind (static, the file not opened) reads the header at 162 and
//     compares the kind's name without its NUL.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/objects/pers_object_file.h"

class OP_RASTER_MGR;
class PERS_LINKED_LIST;
class PERS_OBJECT;
class VL_PATH;

// The kind header's offset inside the application header, and in the file.
inline constexpr std::int32_t LIBRARY_KIND_HEADER_OFFSET = 0;
inline constexpr std::int32_t LIBRARY_KIND_HEADER_FILE_OFFSET = 162;
inline constexpr std::int32_t LIBRARY_KIND_VERSION = 1;

class LIBRARY_FILE : public PERS_OBJECT_FILE {
public:
    static constexpr std::int32_t RECORD_ID_COUNT = 500;

    // Out of memory for the manager: 1 at location.
    LIBRARY_FILE(VL_PATH* path, bool with_raster_mgr, const char* location);
    // Every object unloaded (nothing written) while the raster manager lives.
    ~LIBRARY_FILE() override;

    // The element list: link 1 of the root (null when the file has no root
    // or the root links no list: a file of another kind).
    void viewList(PERS_LINKED_LIST** list);
    // The same, answering nothing while a failure is pending.
    void viewElements(PERS_LINKED_LIST** list);
    // The manager (null when made without one).
    void viewOpRasterMgr(OP_RASTER_MGR** mgr_ptr) override;
    void rollback() override { PERS_OBJECT_FILE::rollback(); }

    // TRUE when path is an object file whose kind header begins with the
    // first compare bytes of kind (read_length bytes read at 162).
    static Boolean isKind(VL_PATH* path, const char* kind, std::int32_t read_length, std::int32_t compare);

protected:
    // Steps 2 of the protocol: header_length is 24 for textures, 20 for the
    // others, name_width 20 or 16. root is new (never in a file); on failure
    // it is deleted with its list unless the file took it.
    void createKind(const char* kind, std::int32_t header_length, std::int32_t name_width, PERS_OBJECT* root,
                    const char* location);

private:
    std::unique_ptr<OP_RASTER_MGR> mgr_;
    std::int32_t record_ids_[RECORD_ID_COUNT] = {};
};
