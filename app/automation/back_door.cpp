/*
 * Implements a table of C functions through which a client drives the picture program: making,
 * opening and closing pictures, reading lens and animation libraries, applying a library to a
 * picture, rendering and writing AVI files. Work on the session or the engine goes through
 * onGuiThread, which runs it on the application's thread and turns an exception into E_FAIL. Slots
 * reach one another through object->table. Libraries opened through the table are shared by path
 * and counted in CBackDoor, so a successful open needs its own close. The other lasting state is
 * theSession and one program-wide AVI writer, used in the order open, frames, close.
 */
#include "app/automation/back_door.h"

#include <QCoreApplication>
#include <QImage>
#include <QMetaObject>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "app/application/vitrel_app.h"
#include "app/controls/thumbnail_bitmap.h"
#include "app/document/picture_doc.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "app/shell/progress_service.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/formats/avi/avi_writer.h"
#include "engine/model/picture/anim_library_file.h"
#include "engine/model/picture/op_list_file.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/picture/snapshot.h"
#include "engine/model/picture/source_info_list.h"
#include "engine/model/picture/src_picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/text/search_op.h"
#include "engine/text/search_src_op.h"
#include "engine/text/search_text_op.h"
#include "engine/text/text_info_list.h"
#include "moviemaker/records/lib_replace_info.h"
#include "platform/media/avi_file.h"
#include "platform/ui/documents.h"

namespace app::automation {

namespace {

constexpr std::int32_t S_OK = HOST_S_OK;
constexpr std::int32_t E_FAIL = HOST_E_FAIL;
// Bounds both the walk that releases the source pictures (indexes 0 to 9) and the slot numbers a
// client may set (1 to 10).
constexpr int SOURCE_SLOTS = 10;
constexpr double ANIM_FRAME_RATE = 10.0;

// 3. of the header: the slot's work on the GUI thread, exceptions answered
// E_FAIL.
template <class Work>
std::int32_t guarded(Work& work) {
    // Nothing may be thrown past this point: the callers are C functions in a table, or a functor
    // run by Qt's event loop, and neither expects an exception.
    try {
        return work();
    } catch (...) {
        return E_FAIL;
    }
}

template <class Work>
std::int32_t onGuiThread(Work&& work) {
    QCoreApplication* app = QCoreApplication::instance();
    // A blocking queued call to the thread one is already on would deadlock, so work that starts
    // on the GUI thread runs directly. This is also what lets a slot call another slot through the
    // table from inside its own work. Without an application object there is no thread to go to,
    // and the work runs where it is.
    if (!app || QThread::currentThread() == app->thread()) return guarded(work);
    static std::mutex one_at_a_time;
    std::lock_guard<std::mutex> lock(one_at_a_time);
    // Stays E_FAIL if the call cannot be queued. The functor captures locals by reference, which
    // holds only because the connection blocks until the functor has run.
    std::int32_t result = E_FAIL;
    QMetaObject::invokeMethod(
        app, [&] { result = guarded(work); }, Qt::BlockingQueuedConnection);
    return result;
}

// Every source slot's picture let go (the slots keep their settings).
void releaseSourcePictures() {
    if (!theSession) return;
    for (std::int16_t i = 0; i < SOURCE_SLOTS; ++i) {
        if (SRC_PICTURE* slot = theSession->viewSrcSlot(i)) slot->releasePicture();
    }
    (void)takeFailureForDisplay();
}

// The cast is unchecked: an object passed to a slot that uses self must be a CBackDoor.
CBackDoor* self(HOST_SERVICES* object) { return static_cast<CBackDoor*>(object); }

// 4. of the header.
bool engineFailed() { return takeFailureForDisplay(); }

// The size counts the terminating zero, so "abc" needs at least 4. A text that does not fit is
// refused whole and the buffer stays as it was; nothing is cut short.
std::int32_t copyText(const std::string& text, char* buffer, std::int32_t size) {
    if (!buffer || size < 0 || static_cast<std::size_t>(size) < text.size() + 1) return E_FAIL;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return S_OK;
}

// The part of a path after its last '.', trailing blanks removed, lower case.
std::string extensionOf(const char* path) {
    // "Lens.OPL " with a trailing blank gives "opl". A null path, a path without a dot and one
    // that ends in a dot all give an empty string. The last dot of the whole path counts, so
    // "a.b/c" gives "b/c", which matches no library type.
    if (!path) return {};
    std::string text(path);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    const std::size_t dot = text.rfind('.');
    if (dot == std::string::npos) return {};
    std::string ext = text.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}
// Together with isAnimationLibrary this chooses how a path is read. Only the extension is looked
// at, not the file's contents, and a path that is neither kind usually makes the calling slot
// answer S_OK with nothing found.
bool isLensLibrary(const char* path) {
    const std::string ext = extensionOf(path);
    return ext == "opl" || ext == "kmd";
}
bool isAnimationLibrary(const char* path) {
    const std::string ext = extensionOf(path);
    return ext == "pal" || ext == "kmb";
}

app::application::CVitrelApp* application() { return app::application::theApp(); }

// The snapshot records of an open animation library, in list order.
std::vector<SNAPSHOT*> snapshotsOf(ANIM_LIBRARY_FILE* file) {
    // The records are borrowed from the open file, so callers use them while the library is still
    // open. The walk also stops when the engine fails, and the result may then be too short;
    // callers therefore ask engineFailed before they rely on the records or their number.
    std::vector<SNAPSHOT*> records;
    SNAPSHOT_LIST* list = nullptr;
    file->viewSnapshots(&list);
    if (!list) return records;
    // The walk has no early return between the push and the pop, which keeps the list's cursor
    // stack balanced even when the engine fails midway.
    list->pushCursor();
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&member, &found); found && !statusFailed(); list->viewNext(&member, &found)) {
        records.push_back(static_cast<SNAPSHOT*>(member));
    }
    list->popCursor();
    return records;
}

// A library opened through the table and closed again on every way out.
class OpenedAnimation {
public:
    // Only the path pointer is kept, not a copy, so the string must outlive this object. If the
    // library is already open, this merely adds a reference, and the destructor takes that one
    // away again without closing the file for its other users.
    OpenedAnimation(HOST_SERVICES* object, const char* path) : object_(object), path_(path) {
        ok_ = object->table->OpenAnimationFile(object, path, &file_) == S_OK && file_;
    }
    ~OpenedAnimation() {
        if (ok_) (void)object_->table->CloseLibraryFileAgain(object_, path_);
    }
    // A copy would close the library a second time and take away a reference that belongs to
    // someone else.
    OpenedAnimation(const OpenedAnimation&) = delete;
    OpenedAnimation& operator=(const OpenedAnimation&) = delete;
    bool ok() const noexcept { return ok_; }
    ANIM_LIBRARY_FILE* file() const noexcept { return file_; }

private:
    HOST_SERVICES* object_;
    const char* path_;
    ANIM_LIBRARY_FILE* file_ = nullptr;
    bool ok_ = false;
};

// The client's colour has red in the lowest byte, while QRgb has it above green and blue: 0x336699
// becomes red 0x99, green 0x66, blue 0x33.
QRgb fromColorRef(std::uint32_t value) {
    return qRgb(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}

// Turns a list of text occurrences into one group for each distinct text. The caller's allocate
// supplies the array, and so decides who owns it; it must return at least as many elements as it
// is asked for, or null. *records is written only when groups were filled. A failure inside
// groupInto stays in the engine's status, so the caller has to check that as well as the returned
// pointer.
CTextInfoExt* fillTextGroups(TEXTINFO_LIST* list, std::int32_t* records,
                             const std::function<CTextInfoExt*(std::int32_t)>& allocate) {
    std::int32_t distinct = 0;
    list->countDistinct(&distinct);
    if (statusFailed() || distinct <= 0) return nullptr;
    CTextInfoExt* groups = allocate(distinct);
    if (!groups) return nullptr;
    std::vector<TEXT_GROUP*> pointers;
    // groupInto wants an array of pointers, whereas the groups lie inside larger CTextInfoExt
    // elements, so the address of each one's group is collected first.
    for (std::int32_t i = 0; i < distinct; ++i) pointers.push_back(&groups[i].group);
    list->groupInto(pointers.data(), pointers.size());
    *records = distinct;
    return groups;
}

// ----- The slots

extern "C" {

std::int32_t bdQueryInterface(HOST_SERVICES*, const void*, void**) { return S_OK; }
std::int32_t bdAddRef(HOST_SERVICES* object) {
    return onGuiThread([&] { return self(object)->addRef(); });
}
std::int32_t bdRelease(HOST_SERVICES* object) {
    return onGuiThread([&] { return self(object)->release(); });
}
// Does nothing and answers S_OK; it fills its position in the table.
std::int32_t bdReserved1(HOST_SERVICES*) { return S_OK; }

// Defines the getter and setter slots of one session folder. The getter follows copyText's rule,
// so a buffer that is too small gives E_FAIL. The setter takes null as an empty folder and stores
// the text without checking that the folder exists. Both fail without a session.
#define HOST_FOLDER(getter, setter, field)                                                          \
    std::int32_t getter(HOST_SERVICES*, char* buffer, std::int32_t size) {                           \
        return onGuiThread([&] { return theSession ? copyText(theSession->field, buffer, size) : E_FAIL; }); \
    }                                                                                                \
    std::int32_t setter(HOST_SERVICES*, const char* folder) {                                        \
        return onGuiThread([&] {                                                                     \
            if (!theSession) return E_FAIL;                                                          \
            theSession->field = folder ? folder : "";                                                \
            return S_OK;                                                                             \
        });                                                                                          \
    }
HOST_FOLDER(bdGetLensLibDir, bdSetLensLibDir, lens_lib_dir)
HOST_FOLDER(bdGetAnimationLibDir, bdSetAnimationLibDir, animation_lib_dir)
HOST_FOLDER(bdGetExportImageDir, bdSetExportImageDir, export_image_dir)
HOST_FOLDER(bdGetSoundClipDir, bdSetSoundClipDir, sound_clip_dir)
#undef HOST_FOLDER

std::int32_t bdGetSoundIndexFile(HOST_SERVICES*, char* buffer, std::int32_t size) {
    return onGuiThread([&] { return theSession ? copyText(theSession->sound_index_file, buffer, size) : E_FAIL; });
}

// Makes a picture of the given size and returns its name, by which the other slots find it again.
// The colour has red in the low byte and is scaled from 0-255 to 0-1, so 0x80 becomes about 0.502.
// It is set as the session's background first, because NewNativePicture is given only a size.
std::int32_t bdNewPicture(HOST_SERVICES*, std::string* name, std::int32_t width, std::int32_t height,
                          std::uint32_t color) {
    return onGuiThread([&] {
        if (!theSession || !application() || !name) return E_FAIL;
        RGB_COLOR background;
        background.setRGB(static_cast<float>(color & 0xFF) / 255.0f, static_cast<float>((color >> 8) & 0xFF) / 255.0f,
                          static_cast<float>((color >> 16) & 0xFF) / 255.0f);
        theSession->setBackgroundColor(&background);
        if (engineFailed()) return E_FAIL;
        // NewNativePicture's outcome is judged by the session's current picture. If that is null
        // or still the one from before the call, nothing new was made, and returning the old
        // picture's name would mislead the client.
        PICTURE* before = nullptr;
        theSession->viewCurrentPicture(&before);
        application()->NewNativePicture(width, height);
        if (engineFailed()) return E_FAIL;
        PICTURE* made = nullptr;
        theSession->viewCurrentPicture(&made);
        if (!made || made == before) return E_FAIL;
        *name = pictureName(made);
        return S_OK;
    });
}

// The document showing the picture.
platform::ui::Document* documentOf(PICTURE* picture) {
    // Searches the open documents for the one whose picture is this very object, comparing
    // pointers and not names. Documents of another class are passed over, and null comes back when
    // no document shows the picture.
    if (!picture || !application() || !application()->documentManager()) return nullptr;
    for (const auto& document : application()->documentManager()->documents()) {
        auto* doc = dynamic_cast<app::document::CVitrelDoc*>(document.get());
        if (doc && doc->viewPicture() == picture) return doc;
    }
    return nullptr;
}

std::int32_t bdClosePicture(HOST_SERVICES*, const char* name) {
    return onGuiThread([&] {
        if (!theSession || !application()) return E_FAIL;
        PICTURE* picture = nullptr;
        // A null or empty name means the current picture. A given name is looked up among the open
        // documents rather than with resolvePictureName, since only a picture with a document can
        // be closed here; an unknown name leaves picture null and ends in E_FAIL.
        if (!name || !*name) {
            theSession->viewCurrentPicture(&picture);
        } else if (application()->documentManager()) {
            for (const auto& document : application()->documentManager()->documents()) {
                auto* doc = dynamic_cast<app::document::CVitrelDoc*>(document.get());
                if (doc && doc->viewPicture() && pictureName(doc->viewPicture()) == name) {
                    picture = doc->viewPicture();
                    break;
                }
            }
        }
        platform::ui::Document* document = documentOf(picture);
        if (!document) return E_FAIL;
        // As the framework closes a document: its windows go, and the last
        // one closes it.
        bool had_window = false;
        if (app::frame::CMainFrame* frame = application()->mainFrame()) {
            for (app::frame::CChildFrame* child : frame->childFrames()) {
                if (child->document() != document) continue;
                had_window = true;
                delete child;
            }
        }
        // Only a document that had no window is closed by hand. When windows were deleted, the
        // last one has already closed the document and the pointer must not be used again.
        if (!had_window) (void)application()->documentManager()->closeDocument(document, true);
        return engineFailed() ? E_FAIL : S_OK;
    });
}

std::int32_t bdOpenOpListFile(HOST_SERVICES* object, const char* path, OP_LIST_FILE** out) {
    return onGuiThread([&] { return self(object)->openOpList(path, out); });
}
std::int32_t bdCloseLibraryFile(HOST_SERVICES* object, const char* path) {
    return onGuiThread([&] { return self(object)->closeLibrary(path); });
}
std::int32_t bdOpenAnimationFile(HOST_SERVICES* object, const char* path, ANIM_LIBRARY_FILE** out) {
    return onGuiThread([&] { return self(object)->openAnimation(path, out); });
}

std::int32_t bdOpenPicture(HOST_SERVICES*, const char* path) {
    return onGuiThread([&] {
        if (!application() || !path || !*path || !theSession) return E_FAIL;
        PICTURE* before = nullptr;
        theSession->viewCurrentPicture(&before);
        application()->OpenPictureFile(path, FALSE);
        if (engineFailed()) return E_FAIL;
        PICTURE* now = nullptr;
        theSession->viewCurrentPicture(&now);
        // Success is read from the session: after the open there must be a current picture whose
        // name is not empty.
        return now && pictureName(now).size() ? S_OK : E_FAIL;
    });
}

std::int32_t bdFetchLensLibThumbnail(HOST_SERVICES* object, const char* path, std::int32_t width,
                                     std::int32_t height, std::uint32_t background, QImage* out) {
    return onGuiThread([&] {
        OP_LIST_FILE* file = nullptr;
        if (object->table->OpenOpListFile(object, path, &file) != S_OK || !file) return E_FAIL;
        PIX_STORE* store = nullptr;
        // The file is open from here on, so later failures leave result at E_FAIL instead of
        // returning, and the close at the end is reached. The bitmap is built before that close,
        // since its pixels come from a store the open file handed out.
        file->viewThumbNail(&store);
        std::int32_t result = E_FAIL;
        // A width or height of zero or less is not drawn and ends in E_FAIL, as does a null out.
        if (!engineFailed() && store && width > 0 && height > 0) {
            app::controls::CThumbnailBitmap bitmap(store, width, height, fromColorRef(background), false, false);
            if (!bitmap.image().isNull() && out) {
                *out = bitmap.image();
                result = S_OK;
            }
        }
        (void)object->table->CloseLibraryFile(object, path);
        return result;
    });
}

std::int32_t bdFetchAnimLibThumbnails(HOST_SERVICES* object, const char* path, std::int32_t first,
                                      std::int32_t count, std::int32_t width, std::int32_t height,
                                      std::uint32_t background, QImage* images, std::int32_t* count_out) {
    return onGuiThread([&] {
        OpenedAnimation library(object, path);
        if (!library.ok()) return E_FAIL;
        const std::vector<SNAPSHOT*> records = snapshotsOf(library.file());
        if (engineFailed()) return E_FAIL;
        const std::int32_t n = static_cast<std::int32_t>(records.size());
        // A negative first asks for the middle. With 7 records first becomes 3, and k is 7 - 3 - 1
        // = 3, so images 3, 4 and 5 are delivered. The last record is never delivered, and a
        // library with fewer than two records gives E_FAIL.
        if (first < 0) first = (n - 1) / 2;
        if (first >= n - 1) return E_FAIL;
        std::int32_t k = n - first - 1;
        // A count of 0 means as many as there are; a larger count than that is cut down. The
        // images array needs room for k entries, and k is reported before the first image is made,
        // so a later failure leaves count_out set with only some images filled.
        if (count != 0 && count < k) k = count;
        if (count_out) *count_out = k;
        for (std::int32_t i = 0; i < k; ++i) {
            auto* store = dynamic_cast<PIX_STORE*>(records[static_cast<std::size_t>(first + i)]->viewThumbnail());
            if (!store || !images) return E_FAIL;
            app::controls::CThumbnailBitmap bitmap(store, width, height, fromColorRef(background), false, true);
            if (engineFailed() || bitmap.image().isNull()) return E_FAIL;
            images[i] = bitmap.image();
        }
        return S_OK;
    });
}

std::int32_t bdGetAnimLibFrameCount(HOST_SERVICES* object, const char* path, std::int32_t* key_frames) {
    return onGuiThread([&] {
        OpenedAnimation library(object, path);
        if (!library.ok()) return E_FAIL;
        const std::size_t n = snapshotsOf(library.file()).size();
        if (engineFailed()) return E_FAIL;
        // The last snapshot is not counted, in keeping with the thumbnails and
        // GetAnimLibFrameInfo: 5 records give 4 key frames.
        if (key_frames) *key_frames = static_cast<std::int32_t>(n) - 1;
        return S_OK;
    });
}

std::int32_t bdGetAnimLibFrameInfo(HOST_SERVICES* object, const char* path, std::int32_t* key_frames,
                                   std::int32_t* total_frames) {
    return onGuiThread([&] {
        OpenedAnimation library(object, path);
        if (!library.ok()) return E_FAIL;
        const std::int32_t keys = static_cast<std::int32_t>(snapshotsOf(library.file()).size()) - 1;
        const std::vector<std::int32_t> counts = library.file()->viewInterFrameNumbers();
        if (engineFailed()) return E_FAIL;
        // The total is the key frames plus the in-between frames. Five records make 4 key frames;
        // with in-between counts of 3, 3, 3 and 3 the total is 4 + 12 = 16. The sum runs in 64
        // bits and is narrowed only when it is handed out.
        std::int64_t total = keys;
        for (std::int32_t c : counts) total += c;
        if (key_frames) *key_frames = keys;
        if (total_frames) *total_frames = static_cast<std::int32_t>(total);
        return S_OK;
    });
}

std::int32_t bdGetAnimLibDuration(HOST_SERVICES* object, const char* path, double frames_per_second,
                                  double* total_seconds, double* key_seconds) {
    // Only arithmetic happens here, so there is no onGuiThread of its own; the table call changes
    // threads by itself. 16 frames, 4 of them key frames, at 10 frames per second give 1.6 and 0.4
    // seconds. The rate is divided by as given, so the caller must not pass zero.
    std::int32_t keys = 0, total = 0;
    if (object->table->GetAnimLibFrameInfo(object, path, &keys, &total) != S_OK) return E_FAIL;
    if (total_seconds) *total_seconds = static_cast<double>(total) / frames_per_second;
    if (key_seconds) *key_seconds = static_cast<double>(keys) / frames_per_second;
    return S_OK;
}

std::int32_t bdGetAnimLibInterFrameNumArray(HOST_SERVICES* object, const char* path, std::int32_t** array,
                                            std::int32_t* count) {
    return onGuiThread([&] {
        OpenedAnimation library(object, path);
        if (!library.ok()) return E_FAIL;
        std::int32_t* numbers = nullptr;
        std::int32_t n = 0;
        library.file()->viewInterFrameNumArray(&numbers, &n);
        if (engineFailed()) return E_FAIL;
        // The array passes to the caller, who frees it with delete[], as ApplyAnimLib does. A
        // caller who wants only the count passes null, and the array is freed here.
        if (array) {
            *array = numbers;
        } else {
            delete[] numbers;
        }
        if (count) *count = n;
        return S_OK;
    });
}

std::int32_t bdReserved2(HOST_SERVICES*, const char*, const char*, void*, CTextInfoExt**, std::uint8_t**, double,
                         const char*, const char*) {
    return S_OK;
}

// 5. of ApplyAnimLib: one record per text slot, the slots in position
// order; false when a position lies outside the slots or repeats.
bool packTexts(CTextInfoExt** texts, std::vector<std::uint8_t>* buffer, std::uint32_t* slots) {
    *slots = 0;
    buffer->clear();
    if (!texts) return true;
    // The first pass over the null-terminated list only adds up the occurrences and looks for a
    // group marked as replaced. The sum has to be known before the table of positions can be made.
    std::uint64_t total = 0;
    bool changed = false;
    for (CTextInfoExt** entry = texts; *entry; ++entry) {
        const TEXT_GROUP& group = (*entry)->group;
        total += group.count;
        if (group.record && group.record[TEXTINFO_LAYOUT::REPLACE_OFFSET] != 0) changed = true;
    }
    // With no text replaced the buffer stays empty and the slots stay 0, which still counts as
    // success; the import then receives no text records and is given a null pointer.
    if (total == 0 || !changed) return true;
    if (total > 0x7FFFFFFF) return false;
    // Lists one record for each position. Groups A at positions 0 and 2 and B at position 1 give a
    // total of 3 and the order A, B, A, so a text used twice is written twice.
    std::vector<const std::uint8_t*> at(static_cast<std::size_t>(total), nullptr);
    for (CTextInfoExt** entry = texts; *entry; ++entry) {
        const TEXT_GROUP& group = (*entry)->group;
        for (std::uint16_t i = 0; i < group.count; ++i) {
            const std::int32_t position = group.positions ? group.positions[i] : -1;
            // Refusing positions outside the range and repeated ones also proves the table full:
            // as many positions as there are entries, all different and in range, leave no null
            // behind. The loop below depends on this when it reads through every entry.
            if (position < 0 || static_cast<std::uint64_t>(position) >= total || at[static_cast<std::size_t>(position)])
                return false;
            if (!group.record) return false;
            at[static_cast<std::size_t>(position)] = group.record;
        }
    }
    for (const std::uint8_t* record : at) {
        std::int32_t length = 0;
        std::memcpy(&length, record + TEXTINFO_LAYOUT::TEXT_LENGTH_OFFSET, 4);
        // A negative length counts as 0. The record must really hold its fixed part, the extra
        // bytes and the stated length, because that many bytes are copied without a further check.
        const std::size_t size = static_cast<std::size_t>(std::max(length, 0)) + TEXTINFO_LAYOUT::FIXED_SIZE +
                                 TEXTINFO_LAYOUT::PACKED_EXTRA;
        buffer->insert(buffer->end(), record, record + size);
    }
    *slots = static_cast<std::uint32_t>(total);
    return true;
}

// Imports an animation library into a named picture, with optional replacement texts and sources.
// Texts and sources are packed before the picture is opened, so a bad text list leaves the picture
// untouched. After that the order is open, import, rescale the in-between counts, commit, close; a
// failure skips the remaining steps except the close.
std::int32_t bdApplyAnimLib(HOST_SERVICES* object, const char* name, const char* path, void* import_options,
                            CTextInfoExt** texts, std::uint8_t** sources, double total_frames, const char*,
                            const char*) {
    return onGuiThread([&] {
        PICTURE* picture = resolvePictureName(name);
        if (!picture || !path || !theSession) return E_FAIL;
        std::vector<std::uint8_t> text_buffer;
        std::uint32_t text_slots = 0;
        if (!packTexts(texts, &text_buffer, &text_slots)) return E_FAIL;
        std::vector<std::uint8_t> source_block;
        std::uint32_t source_count = 0;
        // The list ends with a null pointer. Each entry must have RECORD_SIZE readable bytes, and
        // the records are laid end to end because the import takes one block and a count.
        if (sources) {
            for (std::uint8_t** record = sources; *record; ++record) {
                source_block.insert(source_block.end(), *record, *record + SOURCE_INFO_LIST::RECORD_SIZE);
                ++source_count;
            }
        }
        picture->open(FALSE, FALSE);
        // When the open itself fails there is nothing to close, so this is the one failure after
        // the open call that returns at once.
        if (engineFailed()) {
            releaseSourcePictures();
            return E_FAIL;
        }
        VL_PATH library(path);
        theSession->importAnimationLibrary(picture, &library, static_cast<OP_LIST_PLACEMENT*>(import_options),
                                           text_slots, text_slots ? text_buffer.data() : nullptr, text_buffer.size(),
                                           source_count, source_count ? source_block.data() : nullptr,
                                           source_block.size());
        bool failed = engineFailed();
        // A total of zero or less keeps the library's own timing. Otherwise its in-between counts
        // are stretched or shrunk so that the animation comes to the wanted length. If the counts
        // cannot be read, the step is skipped and the import still stands.
        if (!failed && total_frames > 0.0) {
            std::int32_t* counts = nullptr;
            std::int32_t n = 0;
            if (object->table->GetAnimLibInterFrameNumArray(object, path, &counts, &n) == S_OK) {
                std::vector<std::int32_t> scaled(static_cast<std::size_t>(std::max(n, 0)));
                rescaleInterFrameCounts(counts, n, total_frames, scaled.data());
                picture->setInterFrameCounts(scaled.data(), n);
                delete[] counts;
                failed = engineFailed();
            }
        }
        // The import is committed: a render refuses changes that are not
        // (-5513), and the movie maker renders right after.
        if (!failed) {
            picture->revertToCurrent(TRUE);
            failed = engineFailed();
        }
        // The source pictures go before the close, and releasing them takes any failure it causes.
        // The check after the close therefore speaks for the close alone.
        if (failed) releaseSourcePictures();
        picture->close(FALSE);
        if (engineFailed()) failed = true;
        return failed ? E_FAIL : S_OK;
    });
}

std::int32_t bdUndoLensLib(HOST_SERVICES*, const char* name, std::int32_t all) {
    return onGuiThread([&] {
        PICTURE* picture = resolvePictureName(name);
        // A name that matches no picture is not an error here: there is nothing to undo. The same
        // holds for a single undo that finds no step, as the done flag is not looked at.
        if (!picture) return S_OK;
        if (all) {
            picture->undoAll();
        } else {
            Boolean done = FALSE;
            picture->undo(&done);
        }
        return engineFailed() ? E_FAIL : S_OK;
    });
}

// Replaces a picture with an empty one of the same size and background. Size, colour and name are
// all read before the close, because the picture is not to be used after it. Until that point an
// early way out answers S_OK and leaves both the picture and *name as they were; after it,
// NewPicture's result is returned.
std::int32_t bdNewPictureSizedLike(HOST_SERVICES* object, std::string* name) {
    return onGuiThread([&] {
        if (!name || !theSession) return S_OK;
        PICTURE* picture = resolvePictureName(name->c_str());
        if (!picture) return S_OK;
        // The background colour in slot 13's layout (red in the low byte),
        // so that the new picture keeps it.
        COLOR* color = nullptr;
        theSession->viewBackgroundColor(&color);
        if (engineFailed() || !color) return S_OK;
        float r = 0, g = 0, b = 0;
        color->getRGB(&r, &g, &b);
        // Reverses NewPicture's division by 255. Clamping keeps a value outside 0-1 from spilling
        // into the neighbouring byte, and rounding instead of truncating lets a colour survive the
        // round trip: 128 / 255 is about 0.502 and comes back as 128.
        auto byte = [](float v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
        const std::uint32_t value = byte(r) | byte(g) << 8 | byte(b) << 16;
        std::int32_t width = 0, height = 0;
        picture->viewRefSize(&width, &height);
        if (engineFailed()) return S_OK;
        const std::string old_name = pictureName(picture);
        if (object->table->ClosePicture(object, old_name.c_str()) != S_OK) return S_OK;
        return object->table->NewPicture(object, name, width, height, value);
    });
}

std::int32_t bdNewPictureFromPicture(HOST_SERVICES* object, std::string* name) {
    // NewPictureSizedLike moves to the GUI thread itself, so this slot only forwards.
    return object->table->NewPictureSizedLike(object, name);
}

std::int32_t bdGetAviFileInfo(HOST_SERVICES*, const char* path, std::int32_t* width, std::int32_t* height,
                              float* frames_per_second, float* seconds) {
    return onGuiThread([&] {
        if (!path) return E_FAIL;
        const char* dot = std::strrchr(path, '.');
        // A path without the .avi extension, in any case of letters, is answered S_OK with the
        // outputs untouched. The same happens when the file can be probed but yields no usable
        // rate, so a caller must preset the outputs to tell these cases from a real answer.
        if (!dot || strcasecmp(dot, ".avi") != 0) return S_OK;
        platform::media::AviStreamInfo info;
        const platform::media::AviProbe probe = platform::media::probeAviFile(path, &info);
        if (probe == platform::media::AviProbe::UNREADABLE) return E_FAIL;
        if (probe == platform::media::AviProbe::OK && info.scale > 0 && info.rate > 0) {
            // AVI keeps its rate as a fraction. A rate of 30000 over a scale of 1001 is about
            // 29.97 frames per second, and 300 frames then last about 10.01 seconds. Both parts
            // were checked to be above zero, so neither division can be by zero.
            const float rate = static_cast<float>(info.rate) / static_cast<float>(info.scale);
            if (width) *width = info.width;
            if (height) *height = info.height;
            if (frames_per_second) *frames_per_second = rate;
            if (seconds) *seconds = static_cast<float>(info.frames) / rate;
        }
        return S_OK;
    });
}

std::int32_t bdRenderAnimation(HOST_SERVICES*, const char* name, IRenderCallback* callback, std::int32_t flag) {
    return onGuiThread([&] {
        PICTURE* picture = resolvePictureName(name);
        if (!picture || !theSession) return E_FAIL;
        theSession->progressBegin();
        theSession->progressReport(1.0f);
        const Status_Code code = theSession->renderPictureAnimation(picture, callback, flag ? TRUE : FALSE);
        // The callback belongs to the client and is valid for this call only, so the session must
        // not keep the pointer once the render has returned, whether it failed or not.
        theSession->setRenderCallback(nullptr);
        // With a nonzero code the second test is not evaluated, and a failure may still be waiting
        // in the status. That is why the status is emptied once more before returning. The result
        // is fixed here, so the cleanup that follows cannot change it.
        const bool failed = code != 0 || engineFailed();
        theSession->progressEnd();
        if (failed) releaseSourcePictures();
        (void)engineFailed();
        return failed ? E_FAIL : S_OK;
    });
}

std::int32_t bdOpenAviFile(HOST_SERVICES*, const char* path, const COMPVARS* options, std::int32_t width,
                           std::int32_t height, float frames_per_second, float hold_seconds) {
    return onGuiThread([&] {
        CAviWriter& writer = CBackDoor::viewAviWriter();
        COMPVARS copy;
        // Without options the writer's current ones are used, with the structure size filled in
        // and the quality set to -1, the codec's default. They are changed in a copy, which leaves
        // the writer's own options alone and lives until Open has returned.
        if (!options) {
            copy = *writer.GetOptions();
            copy.cbSize = static_cast<std::int32_t>(COMPVARS_SIZE);
            copy.lQ = -1;
            options = &copy;
        }
        return writer.Open(path, options, width, height, frames_per_second, hold_seconds, TRUE) ? S_OK : E_FAIL;
    });
}

std::int32_t bdWriteAviFrame(HOST_SERVICES*, const std::uint8_t* pixels) {
    return onGuiThread([&] {
        // No length is passed, so the buffer must hold a whole frame of the size given to
        // OpenAviFile.
        if (!pixels) return E_FAIL;
        return CBackDoor::viewAviWriter().WriteFrame(pixels) ? S_OK : E_FAIL;
    });
}

std::int32_t bdCloseAviFile(HOST_SERVICES*) {
    return onGuiThread([&] {
        (void)CBackDoor::viewAviWriter().Close();
        return S_OK;
    });
}

// The start and end times of each source item from its key frames and the
// in-between counts (step 4 of slot 36).
void timeSources(CSourceInfoExt** items, std::int32_t n, const std::vector<std::int32_t>& counts, double rate) {
    // Sums the in-between frames that precede a key frame. A frame number past the end of the
    // counts takes the full sum, and a negative one gives 0.
    auto before = [&](std::int32_t frame) {
        std::int64_t sum = 0;
        for (std::int32_t i = 0; i < frame && i < static_cast<std::int32_t>(counts.size()); ++i) sum += counts[i];
        return sum;
    };
    for (std::int32_t i = 0; i < n; ++i) {
        std::uint8_t* record = items[i]->viewRecord();
        if (!record) continue;
        // A source starts with its first key frame and ends after its last. With counts of 4 each,
        // rate 10, first frame 1 and last frame 2, the start is (1 + 4) / 10 = 0.5 and the end is
        // (2 + 1 + 8) / 10 = 1.1 seconds.
        const std::int32_t f = SOURCE_INFO_LIST::viewInt32(record, SOURCE_INFO_LIST::FIRST_FRAME_OFFSET);
        const std::int32_t l = SOURCE_INFO_LIST::viewInt32(record, SOURCE_INFO_LIST::LAST_FRAME_OFFSET);
        SOURCE_INFO_LIST::setFloat(record, SOURCE_INFO_LIST::START_TIME_OFFSET,
                                   static_cast<float>(static_cast<double>(f + before(f)) / rate));
        SOURCE_INFO_LIST::setFloat(record, SOURCE_INFO_LIST::END_TIME_OFFSET,
                                   static_cast<float>(static_cast<double>(l + 1 + before(l)) / rate));
    }
}

std::uint8_t* copyRecord(const SOURCE_INFO_LIST& list, std::size_t i) {
    const std::size_t size =
        list.isFrameForm(i) ? SOURCE_INFO_LIST::ANIMATION_RECORD_SIZE : SOURCE_INFO_LIST::RECORD_SIZE;
    // The copy always has the size of the animation form and starts as zeros, while only the bytes
    // the list really holds are copied in. Without memory the result is null, which timeSources
    // skips. Whoever receives the copy owns it.
    auto* copy = new (std::nothrow) std::uint8_t[SOURCE_INFO_LIST::ANIMATION_RECORD_SIZE]();
    if (copy) std::memcpy(copy, list.viewAt(i), size);
    return copy;
}

std::int32_t bdGetLibReplaceInfo(HOST_SERVICES* object, std::int32_t options, const char* path,
                                 std::int32_t* height, std::int32_t* count, std::int32_t** array,
                                 CLibReplaceInfo* info) {
    return onGuiThread([&] {
        REPLACE_INFO found;
        // The options carry two things: the bits in 0x2F go to the search, while 0x10000 asks for
        // the height and 0x40000 for the in-between counts. For example 0x50003 asks for both and
        // searches with flags 3.
        found.flags = static_cast<std::uint32_t>(options) & 0x2F;
        SEARCH_OP search;
        const bool want_height = (options & 0x10000) != 0;
        const bool want_counts = (options & 0x40000) != 0;
        double rate = 0.0;
        std::vector<std::int32_t> counts;
        bool collected = false;
        if (isAnimationLibrary(path)) {
            VL_PATH file_path(path);
            // When the height or the counts are wanted the library is opened once here and the
            // search runs on the open file; otherwise the search is given the path alone.
            if (want_height || want_counts) {
                ANIM_LIBRARY_FILE file(&file_path);
                file.acquire(TRUE);
                if (engineFailed()) return E_FAIL;
                if (want_height) {
                    std::int32_t w = 0, h = 0;
                    file.viewStoredSize(&w, &h);
                    if (height) *height = h;
                }
                if (want_counts) {
                    std::int32_t* numbers = nullptr;
                    std::int32_t n = 0;
                    file.viewInterFrameNumArray(&numbers, &n);
                    // The counts are copied because the original array passes to the caller just
                    // below, while timeSources still needs the numbers later on.
                    if (numbers) counts.assign(numbers, numbers + n);
                    if (array) {
                        *array = numbers;
                    } else {
                        delete[] numbers;
                    }
                    if (count) *count = n;
                    (void)object->table->GetAnimFrameRate(object, &rate);
                }
                if (!statusFailed()) search.getInfoFromSnapshots(&file, nullptr, nullptr, &found, 2, TRUE);
                const bool failed = statusFailed();
                // The file must be released even after a failed search. The level opened before
                // the release and cleared after it keeps the search's failure in place for the
                // engineFailed test that follows.
                if (failed) openLevel();
                file.release(TRUE);
                if (failed) clearError();
                if (engineFailed()) {
                    found.deleteLists();
                    return E_FAIL;
                }
            } else {
                search.getInfoFromAnimationFile(&file_path, nullptr, nullptr, &found, TRUE);
            }
            collected = true;
        } else if (isLensLibrary(path)) {
            VL_PATH file_path(path);
            if (want_height) {
                OP_LIST_FILE file(&file_path);
                file.openChecked(TRUE);
                if (engineFailed()) return E_FAIL;
                BBOX box;
                file.viewBBox(&box);
                // Both edges belong to the box, hence the 1: top 10 and bottom 109 make a height
                // of 100.
                if (height) *height = box.bottom - box.top + 1;
                file.close(TRUE);
                if (engineFailed()) return E_FAIL;
            }
            search.getInfoFromOpListFile(&file_path, &found);
            collected = true;
        }
        if (engineFailed()) {
            found.deleteLists();
            return E_FAIL;
        }
        if (collected && info) {
            // The flags in info choose what is handed over: 1 for texts, 2 for sources. info
            // allocates the arrays itself, so they outlive the lists, which are deleted below.
            if ((info->flags & 1) && found.texts) {
                std::int32_t records = 0;
                (void)fillTextGroups(found.texts, &records, [&](std::int32_t n) { return info->AllocTextGroups(n); });
            }
            if ((info->flags & 2) && found.sources && found.sources->viewCount() > 0) {
                const std::int32_t n = static_cast<std::int32_t>(found.sources->viewCount());
                CSourceInfoExt** items = info->AllocSourceInfos(n);
                if (items) {
                    for (std::int32_t i = 0; i < n; ++i) items[i]->setRecord(copyRecord(*found.sources, i));
                    // The rate is above zero only when the in-between counts were asked for.
                    // Without them the start and end times cannot be worked out and the records
                    // keep what the library held.
                    if (rate > 0.0) timeSources(items, n, counts, rate);
                }
            }
        }
        found.deleteLists();
        return engineFailed() ? E_FAIL : S_OK;
    });
}

std::int32_t bdGetLibTextInfo(HOST_SERVICES* object, const char* path, std::int32_t* occurrences,
                              std::int32_t* records, CTextInfoExt** array) {
    return onGuiThread([&] {
        // The outputs are cleared first, so a path of neither library type, or a library without
        // texts, gives S_OK with zeros and a null array.
        if (occurrences) *occurrences = 0;
        if (records) *records = 0;
        if (array) *array = nullptr;
        SEARCH_TEXT_OP* search = SEARCH_TEXT_OP::instance();
        if (!search) return S_OK;
        TEXTINFO_LIST* list = nullptr;
        if (isLensLibrary(path)) {
            VL_PATH file_path(path);
            search->findAllStrings(&file_path, &list);
        } else if (isAnimationLibrary(path)) {
            OpenedAnimation library(object, path);
            if (!library.ok()) return E_FAIL;
            search->findAllStringsFromOpenFile(library.file(), nullptr, nullptr, &list);
        } else {
            return S_OK;
        }
        std::unique_ptr<TEXTINFO_LIST> owned(list);
        if (engineFailed()) return E_FAIL;
        if (!list || list->viewCount() == 0) return S_OK;
        std::int32_t made = 0;
        // The array is made with new[] and passes to the caller, who frees it with delete[].
        CTextInfoExt* groups = fillTextGroups(list, &made, [](std::int32_t n) {
            return new (std::nothrow) CTextInfoExt[static_cast<std::size_t>(n)];
        });
        if (engineFailed() || !groups) {
            delete[] groups;
            return E_FAIL;
        }
        if (array) {
            *array = groups;
        } else {
            delete[] groups;
        }
        // records counts the distinct texts, which is the array's length, and occurrences counts
        // every place a text appears. Four occurrences that fall into two groups give records 2
        // and occurrences 4.
        if (records) *records = made;
        if (occurrences) *occurrences = list->viewCount();
        return S_OK;
    });
}

std::int32_t bdGetLibSrcImageInfo(HOST_SERVICES* object, const char* path, std::int32_t* count,
                                  std::uint8_t** items, std::int32_t capacity) {
    return onGuiThread([&] {
        if (count) *count = 0;
        SEARCH_SRC_OP search;
        SOURCE_INFO_LIST* list = nullptr;
        if (isLensLibrary(path)) {
            VL_PATH file_path(path);
            search.getSrcInfoFromOpListFile(&file_path, &list);
        } else if (isAnimationLibrary(path)) {
            OpenedAnimation library(object, path);
            if (!library.ok()) return E_FAIL;
            search.getSrcInfo(library.file(), 2, nullptr, nullptr, nullptr, &list, TRUE);
        } else {
            return S_OK;
        }
        std::unique_ptr<SOURCE_INFO_LIST> owned(list);
        if (engineFailed()) return E_FAIL;
        if (!list) return S_OK;
        // At most the caller's capacity moves; the rest is freed with the
        // list.
        const std::size_t moved = std::min(list->viewCount(), static_cast<std::size_t>(std::max(capacity, 0)));
        // The items are separate copies which the caller must free one by one. With 5 sources and
        // a capacity of 3, three are copied and the count is 3; a negative capacity counts as 0,
        // and without an items array the count is 0.
        for (std::size_t i = 0; i < moved && items; ++i) items[i] = copyRecord(*list, i);
        if (count) *count = items ? static_cast<std::int32_t>(moved) : 0;
        return S_OK;
    });
}

std::int32_t bdGetSrcImageCount(HOST_SERVICES*, std::int32_t* out) {
    if (out) *out = SOURCE_SLOTS;
    return S_OK;
}

std::int32_t bdSetSrcImage(HOST_SERVICES*, std::int32_t slot, const char* path, double start, double end,
                           double step, std::int32_t open_value_1, std::int32_t open_value_2) {
    return onGuiThread([&] {
        std::fprintf(stderr, "Enter SetSrcImage\n");
        // A failure left over from earlier engine work ends the call before the slot is touched,
        // so that it is not mistaken for a failure of this setting.
        if (engineFailed()) return E_FAIL;
        std::fprintf(stderr, "Get SrcPicArrayPtr\n");
        // Clients number the slots 1 to 10, the session 0 to 9. A negative number is accepted and
        // does nothing, while 0 and numbers above 10 are errors.
        if (slot < 0) return S_OK;
        if (slot == 0 || slot > SOURCE_SLOTS || !theSession) return E_FAIL;
        // An empty path and a null path mean the same from here on: the slot is given null.
        if (path && !*path) path = nullptr;
        SRC_PICTURE* source = theSession->viewSrcSlot(static_cast<std::int16_t>(slot - 1));
        if (engineFailed() || !source) return E_FAIL;
        source->setSrcPicture(path, start, end, open_value_1, open_value_2, step);
        return engineFailed() ? E_FAIL : S_OK;
    });
}

std::int32_t bdSetLanguage(HOST_SERVICES*, std::int32_t primary, std::int32_t sub) {
    return onGuiThread([&] {
        if (!theSession) return E_FAIL;
        theSession->setClientMode(static_cast<std::uint16_t>(primary), static_cast<std::uint16_t>(sub));
        return S_OK;
    });
}

std::int32_t bdGetAnimLibSoundIndex(HOST_SERVICES* object, const char* path, std::int32_t n, std::int32_t* index) {
    return onGuiThread([&] {
        OpenedAnimation library(object, path);
        if (!library.ok()) return E_FAIL;
        const std::vector<SNAPSHOT*> records = snapshotsOf(library.file());
        if (engineFailed()) return E_FAIL;
        // n counts from 0 and only over snapshots that have a sound. With sound indexes 0, 5, 0
        // and 7, n = 0 gives 5 and n = 1 gives 7; n = 2 runs off the end and gives E_FAIL.
        std::int32_t seen = 0;
        for (SNAPSHOT* record : records) {
            std::int32_t sound = 0;
            const std::string name(record->viewName());
            library.file()->viewStore()->viewSoundIndex(name.c_str(), &sound);
            if (engineFailed()) return E_FAIL;
            if (sound <= 0) continue;
            if (seen == n) {
                if (index) *index = sound;
                return S_OK;
            }
            ++seen;
        }
        return E_FAIL;
    });
}

CProgressService* progressService() {
    // The progress callback can be set only if the session's progress bar is served by a
    // CProgressService. With no session, no bar or a service of another class the result is null,
    // and both callback slots answer E_FAIL.
    if (!theSession || !theSession->viewProgressBar()) return nullptr;
    return dynamic_cast<CProgressService*>(theSession->viewProgressBar()->viewService());
}

std::int32_t bdSetProgressCallback(HOST_SERVICES*, IRenderCallback* callback) {
    return onGuiThread([&] {
        CProgressService* service = progressService();
        if (!service) return E_FAIL;
        service->SetCallback(callback);
        return S_OK;
    });
}

std::int32_t bdClearProgressCallback(HOST_SERVICES*) {
    return onGuiThread([&] {
        CProgressService* service = progressService();
        if (!service) return E_FAIL;
        service->SetCallback(nullptr);
        return S_OK;
    });
}

std::int32_t bdGetAnimFrameRate(HOST_SERVICES*, double* out) {
    // A fixed rate, the same for any library. GetLibReplaceInfo uses it to turn frame numbers into
    // start and end times.
    if (out) *out = ANIM_FRAME_RATE;
    return S_OK;
}

}  // extern "C"

// The entries are matched to the table's members by position alone. Many slots share a signature,
// the folder getters for example, so two swapped entries would still compile and send calls to the
// wrong slot. bdCloseLibraryFile stands here twice on purpose: lens and animation libraries are
// closed by the same code.
const HOST_SERVICE_TABLE TABLE = {
    bdQueryInterface,      bdAddRef,
    bdRelease,             bdReserved1,
    bdGetLensLibDir,       bdSetLensLibDir,
    bdGetAnimationLibDir,  bdSetAnimationLibDir,
    bdGetExportImageDir,   bdSetExportImageDir,
    bdGetSoundClipDir,     bdSetSoundClipDir,
    bdGetSoundIndexFile,   bdNewPicture,
    bdClosePicture,        bdOpenOpListFile,
    bdCloseLibraryFile,    bdOpenAnimationFile,
    bdOpenPicture,         bdCloseLibraryFile,
    bdFetchLensLibThumbnail, bdFetchAnimLibThumbnails,
    bdGetAnimLibFrameCount, bdGetAnimLibFrameInfo,
    bdGetAnimLibDuration,  bdGetAnimLibInterFrameNumArray,
    bdReserved2,           bdApplyAnimLib,
    bdUndoLensLib,         bdNewPictureFromPicture,
    bdNewPictureSizedLike, bdGetAviFileInfo,
    bdRenderAnimation,     bdOpenAviFile,
    bdWriteAviFrame,       bdCloseAviFile,
    bdGetLibReplaceInfo,   bdGetLibTextInfo,
    bdGetLibSrcImageInfo,  bdGetSrcImageCount,
    bdSetSrcImage,         bdSetLanguage,
    bdGetAnimLibSoundIndex, bdSetProgressCallback,
    bdClearProgressCallback, bdGetAnimFrameRate,
};

}  // namespace

CBackDoor::CBackDoor() { table = &TABLE; }

CBackDoor::~CBackDoor() = default;

const HOST_SERVICE_TABLE& CBackDoor::viewTable() { return TABLE; }

CAviWriter& CBackDoor::viewAviWriter() {
    // One writer for the whole program, made on first use. Opening, writing and closing in
    // separate slot calls work on it, so the client holds no handle, and only one AVI file can be
    // in progress at a time.
    static CAviWriter writer;
    return writer;
}

CBackDoor::LibraryEntry* CBackDoor::findEntry(const char* path) {
    // Paths are compared as plain text, so two spellings of the same file are two entries with
    // counts of their own, and a library must be closed with the spelling it was opened with. The
    // pointer refers into the list and is to be used before an entry is added or removed.
    if (!path) return nullptr;
    for (LibraryEntry& entry : libraries_) {
        if (entry.path == path) return &entry;
    }
    return nullptr;
}

std::int32_t CBackDoor::openOpList(const char* path, OP_LIST_FILE** out) {
    if (!path || !*path) return E_FAIL;
    // A library that is already open is not read again; the caller gets the same object and one
    // more reference, which needs its own closeLibrary.
    if (LibraryEntry* entry = findEntry(path)) {
        ++entry->references;
        if (out) *out = dynamic_cast<OP_LIST_FILE*>(entry->file);
        return S_OK;
    }
    VL_PATH file_path(path);
    auto file = std::make_unique<OP_LIST_FILE>(&file_path);
    if (!statusFailed()) file->openChecked(TRUE);
    // A file that failed after it was opened is closed before it is destroyed. An error from that
    // close is dropped, as the open has already failed and no entry was added.
    if (engineFailed()) {
        if (file->isOpen()) {
            file->close(TRUE);
            clearError();
        }
        return E_FAIL;
    }
    // The entry is added while the unique_ptr still owns the file, so the file is freed if the
    // list cannot grow. After that the entry owns it, even when the caller passed no out pointer,
    // and closeLibrary deletes it. The false marks a lens library, which decides the cast used
    // there.
    libraries_.push_back(LibraryEntry{path, file.get(), false, 1});
    if (out) *out = file.release();
    else (void)file.release();
    return S_OK;
}

std::int32_t CBackDoor::openAnimation(const char* path, ANIM_LIBRARY_FILE** out) {
    if (!path || !*path) return E_FAIL;
    std::lock_guard<std::mutex> lock(libraries_lock_);
    if (LibraryEntry* entry = findEntry(path)) {
        ++entry->references;
        if (out) *out = dynamic_cast<ANIM_LIBRARY_FILE*>(entry->file);
        return S_OK;
    }
    VL_PATH file_path(path);
    auto file = std::make_unique<ANIM_LIBRARY_FILE>(&file_path);
    if (!statusFailed()) file->acquire(TRUE);
    if (engineFailed()) {
        if (file->isOpen()) {
            file->release(TRUE);
            clearError();
        }
        return E_FAIL;
    }
    // The true marks an animation library, so that closeLibrary casts it back to the right class
    // and ends it with release, the counterpart of acquire, instead of close.
    libraries_.push_back(LibraryEntry{path, file.get(), true, 1});
    ANIM_LIBRARY_FILE* kept = file.release();
    if (out) *out = kept;
    return S_OK;
}

std::int32_t CBackDoor::closeLibrary(const char* path) {
    for (auto it = libraries_.begin(); it != libraries_.end(); ++it) {
        // A null path matches no entry and ends in E_FAIL, just as a library that is not open
        // does.
        if (!path || it->path != path) continue;
        // The file stays open while others still use it: after two opens the first close only
        // lowers the count, and the second one really closes.
        if (--it->references > 0) return S_OK;
        if (it->animation) {
            auto* file = static_cast<ANIM_LIBRARY_FILE*>(it->file);
            file->release(TRUE);
            delete file;
        } else {
            auto* file = static_cast<OP_LIST_FILE*>(it->file);
            file->close(TRUE);
            delete file;
        }
        // Erasing ends the validity of the iterator, so the function returns without going on with
        // the loop. A failure while closing is taken and dropped; the entry is gone in any case
        // and the answer is S_OK.
        libraries_.erase(it);
        (void)engineFailed();
        return S_OK;
    }
    return E_FAIL;
}

std::string pictureName(PICTURE* picture) {
    // A picture without a store or a path has the empty name. Callers treat that as no name, and
    // resolvePictureName cannot find such a picture by it, because an empty name means the current
    // picture there.
    if (!picture || !picture->viewStore() || !picture->viewStore()->viewPath()) return {};
    return picture->viewStore()->viewPath()->viewString();
}

PICTURE* resolvePictureName(const char* name) {
    if (!theSession) return nullptr;
    PICTURE* current = nullptr;
    theSession->viewCurrentPicture(&current);
    // The current picture is tried before the cache, both for an empty name and for its own name;
    // other names are looked up in the cache alone.
    if (!name || !*name) return current;
    if (current && pictureName(current) == name) return current;
    PICTURE_CACHE* cache = nullptr;
    theSession->viewPictureCache(&cache);
    if (statusFailed()) {
        clearError();
        return nullptr;
    }
    if (!cache) return nullptr;
    PICTURE* found = nullptr;
    Boolean hit = FALSE;
    cache->find(name, &found, &hit);
    // A failed lookup must not stay in the status, or the caller's next engineFailed would report
    // it as a failure of its own work. The caller sees only null.
    if (statusFailed()) clearError();
    return hit ? found : nullptr;
}

// Spreads a wanted total of frames over the gaps between key frames in proportion to the old
// counts. The key frames, one more than the gaps, are taken off first and the rest is shared out.
// If nothing is left to share, or the old counts sum to less than 1, every gap gets 0. out needs
// room for count entries.
void rescaleInterFrameCounts(const std::int32_t* counts, std::int32_t count, double total, std::int32_t* out) {
    std::int64_t sum = 0;
    for (std::int32_t i = 0; i < count; ++i) sum += counts[i];
    const double b = (sum >= 1 && total > count + 1) ? (total - count - 1) / static_cast<double>(sum) : 0.0;
    std::int64_t running = 0;
    std::int64_t previous = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        running += counts[i];
        // The running sum is rounded, not the single counts, so rounding errors do not add up.
        // Counts 3, 3, 3 with total 8 give b = 4 / 9; the running sums 3, 6, 9 round to 1, 3, 4
        // and the new counts are 1, 2, 1. Their sum of 4 plus 4 key frames is exactly 8.
        const auto rounded = static_cast<std::int64_t>(b * static_cast<double>(running) + 0.5);
        out[i] = static_cast<std::int32_t>(rounded - previous);
        previous = rounded;
    }
}

}  // namespace app::automation
