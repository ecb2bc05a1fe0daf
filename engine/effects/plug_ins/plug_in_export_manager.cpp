// PLUG_IN_EXPORT_MANAGER: an export module fed the pixels of a store (the
// protocol is in the header).
#include "engine/effects/plug_ins/plug_in_export_manager.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/effects/plug_ins/plug_in_callbacks.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"

namespace {

// Drives an export module by filling one shared record and answering the rectangles the module
// writes into it. exportStore sets the host fields and runs the calls; before each continue, fetch
// reads theRect and the plane range and points the record at matching pixels. result_ holds the
// last call's answer and, with theRect, decides whether the loop goes on. The pixel buffer has two
// possible owners, so data_from_store_ must stay in step with data_ for freeData to release it the
// right way. initForExecute has to load the module beforehand, or the calls find no entry point.
constexpr const char* LOC_FETCH = "PLUG_IN_EXPORT_MANAGER::Excute()";

std::int16_t imageModeOf(Otype type) {
    if (type == RGBA8) return PLUG_IN_MODE_RGB;
    if (type == CMYKA8) return PLUG_IN_MODE_CMYK;
    if (type == GRAYA8) return PLUG_IN_MODE_GRAY;
    // 0 marks a pixel type without a mode here; exportStore stops on it before the module is
    // called.
    return 0;
}

std::int16_t clampedShort(std::int32_t v) {
    // A bare cast would wrap large sizes: 40000 would turn into -25536, where the clamp gives
    // 32767.
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, -32768, 32767));
}

}  // namespace

// The folder scan lists plug-ins by this kind, so it is set before a first scan can happen.
PLUG_IN_EXPORT_MANAGER::PLUG_IN_EXPORT_MANAGER() { setKind(PLUG_IN_KIND_EXPORT); }

void PLUG_IN_EXPORT_MANAGER::initForExecute(const char* name) {
    ENGINE_ROUTINE;
    PLUG_IN_MANAGER::initForExecute(name);
    // Has to come before source_ is cleared, because a buffer read from the store goes back
    // through source_.
    freeData();
    std::memset(&record_, 0, sizeof record_);
    source_ = nullptr;
}

void PLUG_IN_EXPORT_MANAGER::call(std::int16_t selector) {
    // A module that writes no result counts as successful, and an earlier call's answer cannot
    // leak into this one.
    result_ = 0;
    callPlugIn(selector, &record_, viewPlugInData(), &result_);
}

void PLUG_IN_EXPORT_MANAGER::Excute() {
    ENGINE_ROUTINE;
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    if (statusFailed() || !picture) return;
    exportStore(picture->viewDisplayStore());
}

void PLUG_IN_EXPORT_MANAGER::freeData() {
    if (data_) {
        if (data_from_store_ && source_) {
            source_->freeBuffer(data_);
        } else {
            delete[] data_;
        }
    }
    data_ = nullptr;
    data_from_store_ = false;
    record_.data = nullptr;
}

bool PLUG_IN_EXPORT_MANAGER::fetch() {
    ENGINE_ROUTINE;
    const PlugInRect& r = record_.theRect;
    // The record's right and bottom are exclusive and the box's are inclusive: left 0 and right 64
    // become columns 0 to 63.
    const BBOX wanted(r.top, r.left, r.right - 1, r.bottom - 1);
    const std::int32_t n = pixColorChannelCount[type_];
    const std::int32_t width = wanted.viewWidth();
    const std::int32_t rows = wanted.viewHeight();
    // 0: colour bytes; 1: every channel; 2: one channel.
    int form = 2;
    std::int32_t bytes = 1;
    // With three colours, planes 0 to 2 give 3 bytes a pixel, and planes 0 to 3 give 4 with alpha.
    // Planes 1 to 1 keep form 2, a single byte a pixel.
    if (record_.loPlane != record_.hiPlane || record_.planes == 1) {
        const bool colours = record_.hiPlane - record_.loPlane + 1 == n;
        form = colours ? 0 : 1;
        bytes = colours ? n : n + 1;
    }
    // The added 1 steps over alpha, which is channel 0. The clamp keeps a plane number from the
    // module within the store's channels.
    const std::int32_t channel = std::clamp<std::int32_t>(record_.loPlane + 1, 0, n);
    const auto read = [&](const BBOX& box, char** out) {
        if (form == 0) {
            source_->viewColorBuffer(type_, box, out, TRUE);
        } else if (form == 1) {
            source_->viewPixelBuffer(type_, box, out, TRUE, FALSE);
        } else {
            source_->viewChanBuffer(channel, box, out, TRUE);
        }
    };
    BBOX inside = wanted.clippedTo(box_);
    if (inside == wanted) {
        read(wanted, &data_);
        if (statusFailed()) return false;
        data_from_store_ = true;
    } else {
        // Pixels outside the store's box are zeros.
        const std::size_t row_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(bytes);
        // The trailing parentheses zero the buffer, which is what fills the area outside the box.
        // At least one byte is asked for, so an empty size still gives a real pointer.
        data_ = new (std::nothrow) char[std::max<std::size_t>(row_bytes * static_cast<std::size_t>(rows), 1)]();
        if (!data_) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_FETCH);
            return false;
        }
        if (!inside.isEmpty()) {
            char* part = nullptr;
            read(inside, &part);
            // data_ stays allocated here; exportStore frees it when fetch returns false.
            if (statusFailed()) return false;
            const std::size_t part_row = static_cast<std::size_t>(inside.viewWidth()) * static_cast<std::size_t>(bytes);
            for (std::int32_t y = 0; y < inside.viewHeight(); ++y) {
                // Shifts the part to its place in the rectangle: with wanted.left -2, inside.left
                // 0 and 3 bytes a pixel, each row starts 6 bytes in.
                char* to = data_ + static_cast<std::size_t>(inside.top - wanted.top + y) * row_bytes +
                           static_cast<std::size_t>(inside.left - wanted.left) * static_cast<std::size_t>(bytes);
                std::memcpy(to, part + static_cast<std::size_t>(y) * part_row, part_row);
            }
            source_->freeBuffer(part);
        }
    }
    record_.data = data_;
    record_.rowBytes = width * bytes;
    return true;
}

void PLUG_IN_EXPORT_MANAGER::exportStore(PIX_STORE* store) {
    ENGINE_ROUTINE;
    if (!store) return;
    // A leftover buffer may belong to the previous store, so it is released before source_
    // changes.
    freeData();
    source_ = store;
    store->viewPixelType(&type_);
    if (!statusFailed()) store->viewBBox(&box_);
    if (statusFailed()) return;
    record_.serialNumber = 0;
    record_.abortProc = testAbortProc;
    record_.progressProc = progressProc;
    record_.maxData = PLUG_IN_EXPORT_MAX_DATA;
    record_.imageMode = imageModeOf(type_);
    record_.imageSize = PlugInPoint{clampedShort(box_.viewHeight()), clampedShort(box_.viewWidth())};
    record_.depth = 8;
    // The range test guards the table index; a type outside 1 to 13 gets 0 planes.
    record_.planes = static_cast<std::int16_t>(type_ > 0 && type_ < 14 ? pixColorChannelCount[type_] : 0);
    record_.imageHRes = record_.imageVRes = PLUG_IN_EXPORT_RESOLUTION;
    const std::size_t name_length = std::strlen(PLUG_IN_EXPORT_FILE_NAME);
    // A Pascal string: the length, 7, comes first and no closing zero is copied.
    record_.filename[0] = static_cast<std::uint8_t>(name_length);
    std::memcpy(record_.filename + 1, PLUG_IN_EXPORT_FILE_NAME, name_length);
    record_.hostSig = PLUG_IN_HOST_SIGNATURE;
    record_.hostProc = hostProc;
    record_.processEvent = processEventProc;
    record_.displayPixels = displayPixels;
    record_.bufferProcs = viewPlugInBufferProcs();
    record_.resourceProcs = viewPlugInResourceProcs();
    record_.handleProcs = viewPlugInHandleProcs();
    if (record_.imageMode == 0) return;

    std::int32_t first_word = 0;
    // The answer to about does not stop the export, since the next call resets result_.
    callAbout(&result_, &first_word);
    const PLUG_IN_INFO* info = viewCurrentPlugIn();
    // The word is read low byte first: bytes 3 and 0 give 3, so prepare is sent. Without a current
    // plug-in it is 0 and prepare is skipped.
    const std::int16_t version =
        info ? static_cast<std::int16_t>(info->header[0] | (info->header[1] << 8)) : std::int16_t{0};
    if (version > 2) {
        call(PLUG_IN_EXPORT_PREPARE);
        if (result_ == 1) return;
    }
    call(PLUG_IN_EXPORT_START);
    if (result_ != 0) {
        call(PLUG_IN_EXPORT_FINISH);
        reportError(STATUS_SILENT, "", LOC_PLUG_IN_EXPORT);
        return;
    }
    const auto updateCursors = [] {
        if (theSession) theSession->updateCursors();
    };
    // theRect is read afresh on each pass because the module moves it during continue. One left
    // empty by start goes straight to finish.
    while (!(record_.theRect.bottom <= record_.theRect.top || record_.theRect.right <= record_.theRect.left) &&
           result_ == 0) {
        if (!fetch()) {
            freeData();
            {
                ENGINE_ROUTINE;
                openLevel();
                call(PLUG_IN_EXPORT_FINISH);
                updateCursors();
            }
            return;
        }
        call(PLUG_IN_EXPORT_CONTINUE);
        // The buffer lasts for one continue call. Freeing it also resets data_from_store_, which
        // fetch relies on when it allocates its own buffer.
        freeData();
    }
    call(PLUG_IN_EXPORT_FINISH);
    record_.data = nullptr;
    updateCursors();
}
