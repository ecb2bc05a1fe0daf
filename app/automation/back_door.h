// CBackDoor: the program's host-service object, the one object through which
// the movie maker reaches the imaging engine (moviemaker/records/
// host_services.h gives the table and its conventions).
//
//  1. Its first field is the table pointer (HOST_SERVICES base); the
//     reference count starts at 0 and only counts (Release never deletes).
//  2. Open library entries: one per path (compared exactly, as Linux file
//     names are), each with a reference count; the lock guards the list
//     while an animation library is opened.
//  3. Every slot runs on the GUI thread: a call from another thread is posted
//     there and waited for, one such call at a time.
//  4. Engine failures are shown once ("location\nmessage", unless the
//     session suppresses them or the code is 10000), cleared, and answered
//     HOST_E_FAIL after the operation's clean-up.
//  5. The AVI slots (33 to 35) share one process-wide CAviWriter.
#pragma once

#include <cstdint>
#include <list>
#include <mutex>
#include <string>

#include "moviemaker/records/host_services.h"

class CAviWriter;
class PERS_OBJECT_FILE;
class PICTURE;

namespace app::automation {

class CBackDoor : public HOST_SERVICES {
public:
    CBackDoor();
    ~CBackDoor();
    CBackDoor(const CBackDoor&) = delete;
    CBackDoor& operator=(const CBackDoor&) = delete;

    // The table every object shares.
    static const HOST_SERVICE_TABLE& viewTable();
    // The host writer of slots 33 to 35.
    static CAviWriter& viewAviWriter();

    std::int32_t viewReferenceCount() const noexcept { return references_; }
    // The open entries, for those who watch the object.
    std::size_t viewOpenLibraryCount() const noexcept { return libraries_.size(); }

    // ----- What the slots do (on the GUI thread)
    std::int32_t addRef() noexcept { return ++references_; }
    std::int32_t release() noexcept { return --references_; }
    std::int32_t openOpList(const char* path, OP_LIST_FILE** out);
    std::int32_t openAnimation(const char* path, ANIM_LIBRARY_FILE** out);
    std::int32_t closeLibrary(const char* path);

    struct LibraryEntry {
        std::string path;
        PERS_OBJECT_FILE* file = nullptr;
        bool animation = false;
        std::int32_t references = 1;
    };

private:
    LibraryEntry* findEntry(const char* path);

    std::int32_t references_ = 0;
    std::list<LibraryEntry> libraries_;
    std::mutex libraries_lock_;
};

// The picture a name stands for: null or "" the current one, else the
// current one when its store path equals the name exactly, else the picture
// cache's; null when none.
PICTURE* resolvePictureName(const char* name);
// A picture's name (its store file's path; "" without one).
std::string pictureName(PICTURE* picture);
// The new in-between counts of `count` transitions rescaled to total frames.
void rescaleInterFrameCounts(const std::int32_t* counts, std::int32_t count, double total, std::int32_t* out);

}  // namespace app::automation
