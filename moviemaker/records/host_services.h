// The host-service table: the 46 operations through which the movie maker
// reaches the program's imaging engine, called by slot position. The
// program's object (app/automation/back_door.h) starts with a pointer to
// its table; the movie maker holds only a HOST_SERVICES pointer.
//
// Conventions of every operation (each takes the object first):
//  1. The answer is 0 for success, HOST_E_FAIL (0x80004005) for a failure,
//     unless the operation says otherwise; any negative answer is a failure.
//  2. Strings are zero-ended bytes of the program's code page; paths full
//     paths with '/'.
//  3. A getter of text copies into (buffer, size): a size below the text's
//     length + 1 answers HOST_E_FAIL with the buffer untouched.
//  4. Bitmap handles are QImages the caller owns: the host assigns the
//     caller's objects.
//  5. A call made on a thread other than the program's GUI thread runs on
//     the GUI thread, the caller waiting; two such calls never overlap.
//  6. Slots 16 and 19 are one operation; 0, 3 and 26 answer 0 and do
//     nothing.
#pragma once

#include <cstdint>
#include <string>

class ANIM_LIBRARY_FILE;
class CLibReplaceInfo;
class CTextInfoExt;
class IRenderCallback;
class OP_LIST_FILE;
class QImage;
struct COMPVARS;

inline constexpr std::int32_t HOST_S_OK = 0;
inline constexpr std::int32_t HOST_E_FAIL = static_cast<std::int32_t>(0x80004005u);
inline constexpr int HOST_SERVICE_SLOT_COUNT = 46;

struct HOST_SERVICES;

extern "C" {
using HostFn0 = std::int32_t (*)(HOST_SERVICES* self);
using HostQueryFn = std::int32_t (*)(HOST_SERVICES* self, const void* interface_id, void** out);
using HostGetTextFn = std::int32_t (*)(HOST_SERVICES* self, char* buffer, std::int32_t size);
using HostSetTextFn = std::int32_t (*)(HOST_SERVICES* self, const char* text);
using HostNewPictureFn = std::int32_t (*)(HOST_SERVICES* self, std::string* name, std::int32_t width,
                                          std::int32_t height, std::uint32_t color);
using HostNameFn = std::int32_t (*)(HOST_SERVICES* self, std::string* name);
using HostOpenOpListFn = std::int32_t (*)(HOST_SERVICES* self, const char* path, OP_LIST_FILE** out);
using HostOpenAnimationFn = std::int32_t (*)(HOST_SERVICES* self, const char* path, ANIM_LIBRARY_FILE** out);
using HostLensThumbnailFn = std::int32_t (*)(HOST_SERVICES* self, const char* path, std::int32_t width,
                                             std::int32_t height, std::uint32_t background, QImage* out);
using HostAnimThumbnailsFn = std::int32_t (*)(HOST_SERVICES* self, const char* path, std::int32_t first,
                                              std::int32_t count, std::int32_t width, std::int32_t height,
                                              std::uint32_t background, QImage* images, std::int32_t* count_out);
using HostFrameCountFn = std::int32_t (*)(HOST_SERVICES* self, const char* path, std::int32_t* key_frames);
using HostFrameInfoFn = std::int32_t (*)(HOST_SERVICES* self, const char* path, std::int32_t* key_frames,
                                         std::int32_t* total_frames);
using HostDurationFn = std::int32_t (*)(HOST_SERVICES* self, const char* path, double frames_per_second,
                                        double* total_seconds, double* key_seconds);
using HostInterFrameFn = std::int32_t (*)(HOST_SERVICES* self, const char* path, std::int32_t** array,
                                          std::int32_t* count);
// Text entries: null or a null-ended array; source records: null or a
// null-ended array of 60-byte records.
using HostApplyFn = std::int32_t (*)(HOST_SERVICES* self, const char* name, const char* path,
                                     void* import_options, CTextInfoExt** texts, std::uint8_t** sources,
                                     double total_frames, const char* first_text, const char* second_text);
using HostUndoFn = std::int32_t (*)(HOST_SERVICES* self, const char* name, std::int32_t all);
using HostAviInfoFn = std::int32_t (*)(HOST_SERVICES* self, const char* path, std::int32_t* width,
                                       std::int32_t* height, float* frames_per_second, float* seconds);
using HostRenderFn = std::int32_t (*)(HOST_SERVICES* self, const char* name, IRenderCallback* callback,
                                      std::int32_t flag);
using HostOpenAviFn = std::int32_t (*)(HOST_SERVICES* self, const char* path, const COMPVARS* options,
                                       std::int32_t width, std::int32_t height, float frames_per_second,
                                       float hold_seconds);
using HostWriteAviFn = std::int32_t (*)(HOST_SERVICES* self, const std::uint8_t* pixels);
using HostReplaceInfoFn = std::int32_t (*)(HOST_SERVICES* self, std::int32_t options, const char* path,
                                           std::int32_t* height, std::int32_t* count, std::int32_t** array,
                                           CLibReplaceInfo* info);
using HostTextInfoFn = std::int32_t (*)(HOST_SERVICES* self, const char* path, std::int32_t* occurrences,
                                        std::int32_t* records, CTextInfoExt** array);
// items: the caller's array of capacity pointers.
using HostSrcImageInfoFn = std::int32_t (*)(HOST_SERVICES* self, const char* path, std::int32_t* count,
                                            std::uint8_t** items, std::int32_t capacity);
using HostIntOutFn = std::int32_t (*)(HOST_SERVICES* self, std::int32_t* out);
using HostSetSrcImageFn = std::int32_t (*)(HOST_SERVICES* self, std::int32_t slot, const char* path, double start,
                                           double end, double step, std::int32_t open_value_1,
                                           std::int32_t open_value_2);
using HostLanguageFn = std::int32_t (*)(HOST_SERVICES* self, std::int32_t primary, std::int32_t sub);
using HostSoundIndexFn = std::int32_t (*)(HOST_SERVICES* self, const char* path, std::int32_t n,
                                          std::int32_t* index);
using HostCallbackFn = std::int32_t (*)(HOST_SERVICES* self, IRenderCallback* callback);
using HostDoubleOutFn = std::int32_t (*)(HOST_SERVICES* self, double* out);
}

// The operations in slot order.
struct HOST_SERVICE_TABLE {
    HostQueryFn QueryInterface;                      // 0
    HostFn0 AddRef;                                  // 1
    HostFn0 Release;                                 // 2
    HostFn0 Reserved1;                               // 3
    HostGetTextFn GetLensLibDir;                     // 4
    HostSetTextFn SetLensLibDir;                     // 5
    HostGetTextFn GetAnimationLibDir;                // 6
    HostSetTextFn SetAnimationLibDir;                // 7
    HostGetTextFn GetExportImageDir;                 // 8
    HostSetTextFn SetExportImageDir;                 // 9
    HostGetTextFn GetSoundClipDir;                   // 10
    HostSetTextFn SetSoundClipDir;                   // 11
    HostGetTextFn GetSoundIndexFile;                 // 12
    HostNewPictureFn NewPicture;                     // 13
    HostSetTextFn ClosePicture;                      // 14
    HostOpenOpListFn OpenOpListFile;                 // 15
    HostSetTextFn CloseLibraryFile;                  // 16
    HostOpenAnimationFn OpenAnimationFile;           // 17
    HostSetTextFn OpenPicture;                       // 18
    HostSetTextFn CloseLibraryFileAgain;             // 19, the same as 16
    HostLensThumbnailFn FetchLensLibThumbnail;       // 20
    HostAnimThumbnailsFn FetchAnimLibThumbnails;     // 21
    HostFrameCountFn GetAnimLibFrameCount;           // 22
    HostFrameInfoFn GetAnimLibFrameInfo;             // 23
    HostDurationFn GetAnimLibDuration;               // 24
    HostInterFrameFn GetAnimLibInterFrameNumArray;   // 25
    HostApplyFn Reserved2;                           // 26
    HostApplyFn ApplyAnimLib;                        // 27
    HostUndoFn UndoLensLib;                          // 28
    HostNameFn NewPictureFromPicture;                // 29
    HostNameFn NewPictureSizedLike;                  // 30
    HostAviInfoFn GetAviFileInfo;                    // 31
    HostRenderFn RenderAnimation;                    // 32
    HostOpenAviFn OpenAviFile;                       // 33
    HostWriteAviFn WriteAviFrame;                    // 34
    HostFn0 CloseAviFile;                            // 35
    HostReplaceInfoFn GetLibReplaceInfo;             // 36
    HostTextInfoFn GetLibTextInfo;                   // 37
    HostSrcImageInfoFn GetLibSrcImageInfo;           // 38
    HostIntOutFn GetSrcImageCount;                   // 39
    HostSetSrcImageFn SetSrcImage;                   // 40
    HostLanguageFn SetLanguage;                      // 41
    HostSoundIndexFn GetAnimLibSoundIndex;           // 42
    HostCallbackFn SetProgressCallback;              // 43
    HostFn0 ClearProgressCallback;                   // 44
    HostDoubleOutFn GetAnimFrameRate;                // 45
};
static_assert(sizeof(HOST_SERVICE_TABLE) == HOST_SERVICE_SLOT_COUNT * sizeof(void*));

// The object as the movie maker sees it: its first field is the table.
struct HOST_SERVICES {
    const HOST_SERVICE_TABLE* table = nullptr;
};
