// PICTURE_CACHE: every PICTURE the engine has in use, looked up by the path
// of its file, so that documents, operations, libraries and the session
// share one object per file. The session owns exactly one cache, made on
// first use (SESSION::viewPictureCache, or pictureCacheOfSession below).
//
//  1. The key of a picture is the full path of its file as its entity store
//     reports it now (a Save As moves the key with the file). Two paths match
//     when their strings are equal byte for byte: no case folding, no
//     normalisation.
//  2. The cache owns the pictures in its list (in the order they were
//     added) and deletes them, in that order, when it goes. A picture taken
//     out (remove, extract) is no longer the cache's: whoever took it out
//     closes and deletes it.
//  3. getByPath adds a picture only when no cached one has the path; get
//     adds a new one without searching, so two objects for one path can
//     exist (find answers the first).
//  4. Constructing a picture opens and writes nothing: a picture of the
//     cache is opened by whoever uses it.
//
// An offline picture (a reduced working copy) is named after its online
// picture with OFFLINE_SUFFIX and perhaps a further suffix; an offline
// picture whose name holds no OFFLINE_SUFFIX names its online picture in its
// own file (the online-name field of the offline block, see get).
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/linked_list.h"
#include "engine/foundation/core/status_stack.h"

class PICTURE;

inline constexpr const char* OFFLINE_SUFFIX = ".offline";

// An offline picture whose file name holds no OFFLINE_SUFFIX and whose file
// names no online picture.
inline constexpr Status_Code PICTURE_CACHE_NO_ONLINE_NAME = -27103;
inline constexpr const char* MSG_PICTURE_CACHE_NO_ONLINE_NAME = "The offline picture names no online picture";

// Where an offline picture's file names its online picture: a file name in
// the same folder, NUL-terminated, in bytes 4 to 259 of the 260-byte offline
// block at 12 of the picture file's kind area (zero in older files).
inline constexpr std::int32_t PICTURE_ONLINE_NAME_OFFSET = 12 + 4;
inline constexpr std::int32_t PICTURE_ONLINE_NAME_SIZE = 256;

// The list of the cache: PICTURE pointers. Deleting it releases the nodes,
// never the pictures.
class PICTURE_CACHE_LIST : public LINKED_LIST {
public:
    PICTURE_CACHE_LIST() = default;
    ~PICTURE_CACHE_LIST() override;

    void viewFirst(PICTURE** picture_ptr, Boolean* is_found_ptr);
    void viewNext(PICTURE** picture_ptr, Boolean* is_found_ptr);
};

class PICTURE_CACHE {
public:
    // The empty list. Out of memory: 1 at "PICTURE_CACHE::PICTURE_CACHE( )",
    // the list left null (every call then finds nothing and adds nothing).
    PICTURE_CACHE();
    // Deletes every picture still in the list, in list order, then the list.
    virtual ~PICTURE_CACHE();
    PICTURE_CACHE(const PICTURE_CACHE&) = delete;
    PICTURE_CACHE& operator=(const PICTURE_CACHE&) = delete;

    // The first picture whose file path equals path: *found TRUE and *out
    // the picture; otherwise *found FALSE and *out untouched.
    void find(const char* path, PICTURE** out, Boolean* found);
    // The cached picture of the path (*created FALSE), else a new PICTURE
    // constructed on the path with (a, b) as the two 32-bit words of its
    // import parameter (a the low word of its bits), appended (*created
    // TRUE). Out of memory: 1 at "PICTURE_CACHE::getByPath( )", nothing
    // added and *out untouched.
    void getByPath(const char* path, PICTURE** out, Boolean* created, std::uint32_t a = 0, std::uint32_t b = 0);
    // A new picture for the online file of an offline picture, appended
    // without searching (*created TRUE). The online file lies in the
    // offline file's folder; its name is the offline file name cut at its
    // first OFFLINE_SUFFIX, or, when that leaves no name, the name recorded
    // in the offline file (read with the offline picture opened for its
    // objects and closed again). Neither: -27103 "The offline picture names
    // no online picture"; a recorded name that is not a plain file name
    // ("/", "." or ".." in it) counts as none. Out of memory: 1; both at
    // "PICTURE_CACHE::get( PICTURE *, PICTURE **, Boolean * )".
    void get(PICTURE* offline, PICTURE** out, Boolean* created, std::uint32_t a = 0, std::uint32_t b = 0);
    // Takes the first entry equal to the pointer out of the list (not
    // deleted); null or a picture not listed: nothing.
    void remove(PICTURE* picture);
    // find, and when found the entry is taken out of the list.
    void extract(const char* path, PICTURE** out, Boolean* found);
    // The list itself, for walking every cached picture (null when the cache
    // could not make it).
    PICTURE_CACHE_LIST* viewList() const noexcept { return list_; }

    // The file path a cached picture is found under ("" for a picture the
    // cache does not hold, or one without a file).
    std::string viewPathOf(PICTURE* picture);
    // TRUE when a cached picture other than except has the path and is open.
    Boolean isOpenElsewhere(const char* path, const PICTURE* except);
    // The cached pictures of the path other than except, all closed, taken
    // out and deleted (a file written over makes them stale); FALSE, and
    // nothing taken, when one of them is open.
    Boolean dropClosedAt(const char* path, const PICTURE* except);

    // The import parameter whose bits are the two words (a low, b high).
    static double importParameterOf(std::uint32_t a, std::uint32_t b) noexcept;
    // The file path of any picture (its entity store's; "" without one).
    static std::string filePathOf(const PICTURE* picture);

private:
    // A new PICTURE on the path appended; null with the failure reported.
    PICTURE* appendNew(const std::string& path, std::uint32_t a, std::uint32_t b, const char* location);

    PICTURE_CACHE_LIST* list_ = nullptr;
};

// The session's cache (made on first use); null without a session or when
// it cannot be made (reported).
PICTURE_CACHE* pictureCacheOfSession();

// TRUE when the file at the path begins as a container file (or a
// compressed one) does; read quietly: a missing, short or unreadable file
// answers FALSE and shows and reports nothing. The probe made before a
// file is opened only to be asked about.
bool startsAsContainerFile(const std::string& path);

// The full picture's path for the path of an offline copy (the path without
// a final OFFLINE_SUFFIX); any other path as it is.
std::string fullPicturePath(const std::string& path);
