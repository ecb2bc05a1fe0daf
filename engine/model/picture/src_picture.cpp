// The source-picture slots: one slot's life, the session-wide operations on
// the ten slots, the default picture and the slots' profile values.
#include "engine/model/picture/src_picture.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/os_file.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/profile.h"

namespace {

// Keeps ten lazily opened source pictures for a session and hands them out by slot. Nearly every
// way to a slot's picture runs through viewInfo, which opens the named file with openPictureFile
// and stores picture, sizes and times in the slot; letting go runs through releasePicture and
// discardPicture, which spare the session's current picture. When no file can be opened,
// openSlotPicture falls back on a small generated picture. The static functions find their slot
// through theSession, so without a session they mostly do nothing. For an animation,
// rewindAllSlots comes first, then advance and stepAllSlots move the slot times frame by frame.
constexpr const char* LOC_SET = "SRC_PICTURE::setSrcPicture ( )";
constexpr const char* LOC_VIEW_INFO = "SRC_PICTURE::viewInfo( )";
constexpr const char* LOC_DEFAULT = "SRC_PICTURE::getDefaultPicture( )";
constexpr const char* LOC_SLOTS = "SESSION::viewSrcSlot( )";

constexpr const char* PROFILE_NAME_KEY = "SourceImage";
constexpr const char* PROFILE_TAG_KEY = "SrcUpdateMethod";
constexpr const char* DEFAULT_PICTURE_SUFFIX = "_src";
constexpr std::size_t DEFAULT_NAME_SIZE = 64;

// A time cut towards zero to an integer; NaN gives 0, values beyond the
// 32-bit range the nearest limit (the end of an empty slot lies beyond it).
std::int32_t truncatedTime(double value) noexcept {
    // NaN is the one value unequal to itself. It must be caught first, since it fails both limit
    // tests below and casting it to an integer is undefined.
    if (!(value == value)) return 0;
    // The limits are tested before the cast because casting an out-of-range double is undefined.
    // EMPTY_END_TIME (4294967280.0) comes out as 2147483647, while 12.9 gives 12 and -3.7 gives
    // -3.
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

// Null without a session, so comparing a picture with the result then spares nothing but null.
PICTURE* currentPicture() noexcept {
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    return picture;
}

// The session's current picture put back as it was, when it changed.
void restoreCurrentPicture(PICTURE* previous) {
    // The comparison avoids setting the current picture again when nothing has moved it.
    if (!theSession || currentPicture() == previous) return;
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    theSession->setCurrentPicture(previous);
    if (statusFailed()) clearError();
}

// Without a program opener: a picture file opened through the picture cache.
PICTURE* openThroughCache(const char* name) {
    ENGINE_ROUTINE;
    PICTURE_CACHE* cache = pictureCacheOfSession();
    if (!cache) return nullptr;
    PICTURE* picture = nullptr;
    Boolean created = FALSE;
    cache->getByPath(name, &picture, &created);
    if (statusFailed() || !picture) return nullptr;
    picture->open(FALSE, FALSE);
    if (statusFailed()) {
        // Only a picture this call brought into the cache is removed and deleted; one that was
        // there before may have other users. It leaves the cache before the delete so that the
        // cache holds no dangling pointer.
        if (created) {
            openLevel();
            cache->remove(picture);
            delete picture;
            clearError();
        }
        return nullptr;
    }
    return picture;
}

// The size and tile size of a picture's work store (a closed picture is
// opened for the question); a picture made in memory without a store
// answers its size alone.
void sizesOf(PICTURE* picture, std::int32_t* width, std::int32_t* height, std::int32_t* tile_width,
             std::int32_t* tile_height) {
    ENGINE_ROUTINE;
    PIX_STORE* store = nullptr;
    // Only an open picture is asked for its work store, so store stays null for a closed one and
    // the isOpen test below is what separates the two cases.
    if (picture->isOpen()) picture->viewWorkPixStore(&store);
    if (picture->isOpen() && !store) {
        picture->viewSize(width, height);
        *tile_width = *tile_height = 0;
        return;
    }
    std::uint32_t w = 0, h = 0, tw = 0, th = 0;
    picture->viewSizeAndTileSize(&w, &h, &tw, &th);
    // On a failure the four outputs keep what they held, so a slot keeps its former sizes.
    if (statusFailed()) return;
    *width = static_cast<std::int32_t>(w);
    *height = static_cast<std::int32_t>(h);
    *tile_width = static_cast<std::int32_t>(tw);
    *tile_height = static_cast<std::int32_t>(th);
}

}  // namespace

// ---------------------------------------------------------------------------
// One slot

SRC_PICTURE::~SRC_PICTURE() {
    // The slot may be destroyed while a failure is pending, so a level is opened before clearing,
    // and a failure from the clearing itself is dropped rather than left for the caller.
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    clear();
    if (statusFailed()) clearError();
}

void SRC_PICTURE::setSrcPicture(const char* name, double start, double end, std::int32_t open_value_1,
                                std::int32_t open_value_2, double step) {
    ENGINE_ROUTINE;
    // The slot is emptied before name is read, and clear frees name_. The caller must therefore
    // not pass the slot's own name pointer; openSlotPicture makes a copy for this reason.
    clear();
    if (statusFailed() || !name || !*name) return;
    const std::size_t length = std::strlen(name);
    name_ = new (std::nothrow) char[length + 1];
    if (!name_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SET);
        return;
    }
    std::memcpy(name_, name, length + 1);
    // Counted only once the name is stored: clearing a slot, or running out of memory above,
    // leaves the version as it was.
    ++version_;
    start_time_ = start;
    end_time_ = end;
    open_value_1_ = open_value_1;
    open_value_2_ = open_value_2;
    step_ = step;
}

void SRC_PICTURE::clear() {
    ENGINE_ROUTINE;
    tag_ = -1;
    // Pointers that viewInfo or viewName handed out earlier are invalid from here on.
    delete[] name_;
    name_ = nullptr;
    releasePicture();
    // A slot without a name holds no picture: the current picture, which
    // releasePicture leaves alone, is only forgotten.
    picture_ = nullptr;
    // The preview was made from the picture of the old name, so it must not outlive that name.
    dropPreview();
    start_time_ = 0.0;
    end_time_ = EMPTY_END_TIME;
    current_time_ = 0.0;
    width_ = height_ = tile_width_ = tile_height_ = 0;
    driver_ = nullptr;
}

void SRC_PICTURE::discardPicture(PICTURE* picture) {
    // Accepts null, so the failure paths can pass on whatever an opener returned without testing
    // it.
    if (!picture || picture == currentPicture()) return;
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    // Takes back the slot's own opening. The open count is read only after this, so what is left
    // in it belongs to others.
    if (picture->isOpen()) picture->close(FALSE);
    if (statusFailed()) clearError();
    // A picture someone else still has open (a document the cache shared
    // with the slot) stays theirs.
    if (picture->viewOpenCount() > 0) return;
    // The cache entry goes before the object does; otherwise a later lookup by path could find a
    // deleted picture.
    if (theSession) {
        PICTURE_CACHE* cache = nullptr;
        theSession->viewPictureCache(&cache);
        if (cache) cache->remove(picture);
        if (statusFailed()) clearError();
    }
    delete picture;
    if (statusFailed()) clearError();
}

void SRC_PICTURE::releasePicture() {
    // When the slot shows the current picture, picture_ stays set on return. A caller that needs
    // the slot empty must null it itself, as clear does.
    if (!picture_ || picture_ == currentPicture()) return;
    PICTURE* const picture = picture_;
    // The slot lets go of the pointer, and of a driver that is the same picture, before the
    // picture is closed and deleted, so neither field is left pointing at freed memory.
    picture_ = nullptr;
    if (driver_ == picture) driver_ = nullptr;
    discardPicture(picture);
}

void SRC_PICTURE::dropPreview() {
    if (!preview_) return;
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    if (theSession) {
        // The session is given the store back while there is one; without a session nobody else is
        // left to free it, so it is deleted directly.
        theSession->releaseTmpStore(&preview_);
    } else {
        delete preview_;
    }
    preview_ = nullptr;
    if (statusFailed()) clearError();
}

void SRC_PICTURE::readSizes() {
    // Without a picture the stored sizes stay as they are; setting them to zero is left to clear.
    if (picture_) sizesOf(picture_, &width_, &height_, &tile_width_, &tile_height_);
}

void SRC_PICTURE::viewInfo(char** name, std::int32_t* current, std::int32_t* start, std::int32_t* end) {
    ENGINE_ROUTINE;
    if (!name) {
        reportInvalidInvocation(LOC_VIEW_INFO);
        return;
    }
    // Both start and end must be asked for, because the end may be known only after the file is
    // open. A caller that passes null for either gets the name without any file being opened.
    if (name_ && start && end && !hasOpenPicture()) {
        // A picture the slot holds but that has been closed is let go here, since a new one is
        // about to take its place.
        releasePicture();
        if (statusFailed()) return;
        // The time is settled before the opening because the opener is asked to show exactly this
        // time. With a range of [2, 5], a current time of 7 becomes 2.
        if (current_time_ < start_time_ || current_time_ > end_time_) current_time_ = start_time_;
        PICTURE* picture = openPictureFile(name_, current_time_, open_value_1_, open_value_2_);
        // An opener may return a picture and still report a failure, so the picture is discarded.
        // On this path *name is not written, so callers should set it to null beforehand.
        if (statusFailed()) {
            discardPicture(picture);
            return;
        }
        // Null without a failure means a missing or unopenable file: the slot stays named and the
        // name and times are still handed out.
        if (picture) {
            picture_ = picture;
            readSizes();
            if (statusFailed()) return;
            // Both times 0 mean that the range is not known yet, as after loadSlotsFromProfile. A
            // movie of duration 7.5 sets the end to 7.5, which is handed out below as 7.
            if (start_time_ == 0.0 && end_time_ == 0.0) {
                picture_->viewMovieTiming(&end_time_, nullptr);
                current_time_ = start_time_;
            }
        }
    }
    *name = name_;
    // Truncated copies only; the slot keeps the fractions, which advance needs for steps below
    // one.
    if (current) *current = truncatedTime(current_time_);
    if (start) *start = truncatedTime(start_time_);
    if (end) *end = truncatedTime(end_time_);
}

PICTURE* SRC_PICTURE::viewPicture() {
    // A picture already held is returned as it is, even when closed; openSlotPicture opens it if
    // need be.
    if (!picture_) {
        char* name = nullptr;
        std::int32_t current = 0, start = 0, end = 0;
        // The results are not used. Start and end are passed because viewInfo opens the file only
        // when both are asked for.
        viewInfo(&name, &current, &start, &end);
    }
    return picture_;
}

Boolean SRC_PICTURE::hasOpenPicture() { return picture_ && picture_->isOpen() ? TRUE : FALSE; }

double SRC_PICTURE::viewDuration() {
    ENGINE_ROUTINE;
    PICTURE* picture = viewPicture();
    // Opening may have failed or found no file, and both answer 0.0; the status tells them apart.
    if (!picture || statusFailed()) return 0.0;
    double duration = 0.0;
    picture->viewMovieTiming(&duration, nullptr);
    return duration;
}

Boolean SRC_PICTURE::advance(PICTURE* picture) {
    ENGINE_ROUTINE;
    // Taken before viewPicture, which may put the time back to the start when it reopens the file;
    // such a jump counts as a change too.
    const double before = current_time_;
    // The first picture to ask drives the slot. Others using the same slot in that frame must not
    // move the time again, so they get TRUE and nothing happens.
    if (picture && driver_ && picture != driver_) return TRUE;
    if (!driver_ && !picture) return FALSE;
    // A null picture gets this far only when a driver is set. It then gives up the driver but
    // still moves the time one step; a second null call in a row returns FALSE above.
    driver_ = picture;
    PICTURE* shown = viewPicture();
    if (statusFailed()) return FALSE;
    double duration = 0.0, frame_rate = 0.0;
    if (shown) shown->viewMovieTiming(&duration, &frame_rate);
    // A picture without a duration, such as a still image, has no time to move.
    if (duration > 0.0) {
        // The derived step is stored, so the frame rate is used once: 25 frames a second give 0.04
        // for later calls as well. With a frame rate of 0 the step stays 0 and the time stands
        // still.
        if (step_ == 0.0 && frame_rate != 0.0) step_ = 1.0 / frame_rate;
        current_time_ += step_;
        // With duration 10 and step 0.04, a time of 9.98 would reach 10.02 and is held at 10; the
        // next call ends at 10 again and returns FALSE. A negative step that passes below 0 goes
        // to the end of the movie.
        if (picture_ && (current_time_ >= duration || current_time_ < 0.0)) current_time_ = duration;
        shown->moveToMovieTime(current_time_);
        // The time has already moved when this returns FALSE.
        if (statusFailed()) return FALSE;
    }
    return current_time_ != before ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// The session's slots

void SESSION::releaseSrcSlots() noexcept {
    if (!src_slots_) return;
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    // Runs the destructor of each slot, which releases its picture and preview through the
    // session, so the session's cache and temporary stores must still be usable here.
    delete[] src_slots_;
    src_slots_ = nullptr;
    if (statusFailed()) clearError();
}

SRC_PICTURE* SESSION::viewSrcSlot(std::int16_t index) {
    if (index < 0 || index >= SRC_PICTURE::SLOT_COUNT) return nullptr;
    // The slots are made together on first use. Pointers to them stay valid until releaseSrcSlots,
    // after which the next call makes a fresh, empty set.
    if (!src_slots_) {
        src_slots_ = new (std::nothrow) SRC_PICTURE[SRC_PICTURE::SLOT_COUNT];
        if (!src_slots_) {
            ENGINE_ROUTINE;
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SLOTS);
            return nullptr;
        }
    }
    return &src_slots_[index];
}

SRC_PICTURE* SRC_PICTURE::slotOfIndex(std::int16_t index) noexcept {
    return theSession ? theSession->viewSrcSlot(index) : nullptr;
}

SRC_PICTURE* SRC_PICTURE::slotOfNumber(std::int16_t slot) noexcept {
    // Number 1 is index 0 and number 10 is index 9. Number 0 gives null here, so functions that
    // give it a meaning must test for it first.
    return slot >= 1 && slot <= SLOT_COUNT ? slotOfIndex(static_cast<std::int16_t>(slot - 1)) : nullptr;
}

PICTURE* SRC_PICTURE::viewSlotPicture(std::int16_t slot) {
    if (slot == 0) return currentPicture();
    SRC_PICTURE* source = slotOfNumber(slot);
    return source ? source->viewPicture() : nullptr;
}

PICTURE* SRC_PICTURE::openSlotPicture(std::int16_t slot, Boolean warn) {
    ENGINE_ROUTINE;
    if (slot == 0) return currentPicture();
    SRC_PICTURE* source = slotOfNumber(slot);
    // A slot can hold a closed picture, for example one put there by setSlotPicture, while callers
    // here expect an open one.
    const auto readied = [](PICTURE* picture) -> PICTURE* {
        ENGINE_ROUTINE;
        if (!picture->isOpen()) picture->open(FALSE, FALSE);
        return statusFailed() ? nullptr : picture;
    };
    if (source) {
        // The usual case: the slot holds its picture or opens it through viewInfo.
        PICTURE* picture = viewSlotPicture(slot);
        if (statusFailed()) return nullptr;
        if (picture) return readied(picture);
        char* name = nullptr;
        std::int32_t current = 0, start = 0, end = 0;
        // Fetches the name for the direct opening below. As this call can itself open the picture,
        // the slot is looked at again afterwards.
        source->viewInfo(&name, &current, &start, &end);
        if (statusFailed()) return nullptr;
        picture = viewSlotPicture(slot);
        if (statusFailed()) return nullptr;
        if (picture) return readied(picture);
        // Names of one or two characters are not tried as files and lead to the default picture.
        if (name && std::strlen(name) >= 3) {
            // name points into the slot, and both setSrcPicture and clear free that memory, so a
            // copy is needed to name the slot again.
            std::string kept;
            try {
                kept = name;
            } catch (const std::bad_alloc&) {
                reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SET);
                return nullptr;
            }
            // Saved because setSrcPicture is handed them after it has cleared the slot's own
            // fields.
            const double start_time = source->start_time_, end_time = source->end_time_;
            picture = openPictureFile(kept.c_str(), source->current_time_, source->open_value_1_,
                                      source->open_value_2_);
            if (statusFailed()) {
                discardPicture(picture);
                return nullptr;
            }
            if (picture) {
                // The slot is named anew; the picture is the caller's.
                source->setSrcPicture(kept.c_str(), start_time, end_time, 0, 0, 0.0);
                if (statusFailed()) return nullptr;
                // The picture is in the slot only while its sizes are read. As picture_ is null
                // again afterwards, the caller owns the picture and releaseSlotPicture will
                // discard it rather than keep it.
                source->picture_ = picture;
                source->readSizes();
                source->picture_ = nullptr;
                return statusFailed() ? nullptr : picture;
            }
            // The file cannot be had, so the slot forgets its name; later calls go straight to the
            // default picture without a second message.
            source->clear();
            if (warn && theSession) theSession->showMessageBox(STR_MISSING_SOURCE, -1, 0);
            source->width_ = source->height_ = 0;
        }
    }
    // Reached for an empty slot, a very short name, a file that did not open, or a number outside
    // 0 to 10. The picture is not put into the slot, so the caller must let it go with
    // releaseSlotPicture.
    PICTURE* fallback = getDefaultPicture(slot);
    if (source) source->clear();
    return statusFailed() ? nullptr : fallback;
}

PICTURE* SRC_PICTURE::openPictureFile(const char* name, double time, std::int32_t open_value_1,
                                      std::int32_t open_value_2) {
    ENGINE_ROUTINE;
    if (!name || !*name) return nullptr;
    // Opening a file may change the session's current picture, so it is noted here and put back on
    // success and failure alike.
    PICTURE* const previous = currentPicture();
    PICTURE* picture = nullptr;
    VL_PATH path(name);
    // A missing file gives null with no failure reported here, which lets callers choose the
    // default picture instead of stopping.
    if (OS_FILE::isExisting(&path)) {
        PictureFileOpener* opener = theSession ? theSession->viewPictureFileOpener() : nullptr;
        picture = opener ? opener->openPictureFile(name, time, open_value_1, open_value_2) : openThroughCache(name);
    }
    restoreCurrentPicture(previous);
    return picture;
}

std::uint32_t SRC_PICTURE::viewSlotColor(std::int16_t slot) noexcept {
    // The low byte is the first colour byte after alpha: slot 1, 0x000080, puts 128 into p[1] and
    // 0 into p[2] and p[3]. The table needs one entry for each slot.
    static constexpr std::uint32_t COLORS[SLOT_COUNT] = {
        0x000080, 0x008080, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFF00FF, 0xFF8080, 0x4080FF,
    };
    return slot >= 1 && slot <= SLOT_COUNT ? COLORS[slot - 1] : 0;
}

PICTURE* SRC_PICTURE::getDefaultPicture(std::int16_t slot, std::int32_t width, std::int32_t height) {
    ENGINE_ROUTINE;
    if (!theSession || width < 1 || height < 1) {
        reportInvalidInvocation(LOC_DEFAULT);
        return nullptr;
    }
    PICTURE* const previous = currentPicture();
    std::vector<std::uint8_t> pixels;
    try {
        // Four bytes a pixel, all 255, is opaque white, so the loop below writes colour bytes
        // only. The factors are widened before multiplying to keep large sizes from overflowing 32
        // bits.
        pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 255);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_DEFAULT);
        return nullptr;
    }
    const std::uint32_t color = viewSlotColor(slot);
    for (std::int32_t r = 0; r < height; ++r) {
        for (std::int32_t c = 0; c < width; ++c) {
            // Blocks whose row and column numbers are both even or both odd take the colour. Row
            // 5, column 6 lies in block (1, 1) and is coloured; row 1, column 6 lies in block (0,
            // 1) and stays white.
            if ((r / DEFAULT_BLOCK) % 2 != (c / DEFAULT_BLOCK) % 2) continue;
            // Byte 0 of the pixel, the alpha, is left at 255. Row 5, column 6 at width 8 starts at
            // byte (5 * 8 + 6) * 4 = 184.
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(r) * width + c) * 4];
            p[1] = static_cast<std::uint8_t>(color);
            p[2] = static_cast<std::uint8_t>(color >> 8);
            p[3] = static_cast<std::uint8_t>(color >> 16);
        }
    }
    PIX_STORE* store = nullptr;
    theSession->newTmpStore(&store);
    if (statusFailed()) return nullptr;
    if (!store) {
        reportInvalidInvocation(LOC_DEFAULT);
        return nullptr;
    }
    PICTURE* picture = nullptr;
    PICTURE_DIRECTORY* folder = nullptr;
    char name[DEFAULT_NAME_SIZE] = "";
    // From here on each step runs only if those before it succeeded, instead of returning early,
    // so that the cleanup and the release of the store below are always reached.
    store->createBlank(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), RGBA8, 0, 0, 255);
    if (!statusFailed()) {
        // The box takes inclusive corners, hence width - 1 and height - 1: (0, 0, 7, 7) for the 8
        // x 8 picture.
        store->putPixelBuffer(RGBA8, BBOX(0, 0, width - 1, height - 1), reinterpret_cast<char*>(pixels.data()),
                              FALSE);
    }
    if (!statusFailed()) store->setResolution(72.0f);
    if (!statusFailed()) theSession->viewCurrentPicDir(&folder);
    if (!statusFailed() && !folder) reportInvalidInvocation(LOC_DEFAULT);
    if (!statusFailed()) OS_FILE::genUniqueName(folder->viewPath(), name, sizeof name, DEFAULT_PICTURE_SUFFIX);
    if (!statusFailed()) {
        // The name's placeholder gives way to the picture file (the folder
        // is the session's own).
        VL_PATH placeholder(*folder->viewPath());
        placeholder.setName(name);
        PICTURE_DIRECTORY::dropEmptyFile(placeholder);
    }
    if (!statusFailed()) folder->createPicture(name, store, &picture, nullptr, 0, nullptr, 0, 0);
    // Undoes a half-made picture. A non-empty name shows that genUniqueName got far enough to
    // leave a file, which is dropped if still empty.
    if (statusFailed()) {
        openLevel();
        discardPicture(picture);
        picture = nullptr;
        if (folder && name[0]) {
            VL_PATH file(*folder->viewPath());
            file.setName(name);
            PICTURE_DIRECTORY::dropEmptyFile(file);
        }
        clearError();
    }
    {
        ENGINE_ROUTINE;
        if (statusFailed()) openLevel();
        // The store is handed back whether or not the picture was made. This runs as a routine of
        // its own so that a failure in the release does not turn a finished picture into a failed
        // call.
        theSession->releaseTmpStore(&store);
        if (statusFailed()) clearError();
    }
    restoreCurrentPicture(previous);
    return picture;
}

void SRC_PICTURE::setSlotPicture(std::int16_t slot, PICTURE* picture) {
    SRC_PICTURE* source = slotOfNumber(slot);
    // Setting the same picture again must not release it, and it does not count as a new version.
    if (!source || source->picture_ == picture) return;
    // The former picture goes first, while picture_ still names it. The slot then owns the new one
    // and will close and delete it in its turn. Null is allowed and leaves the slot named but
    // without a picture.
    source->releasePicture();
    source->picture_ = picture;
    ++source->version_;
    // An open picture tells its sizes at once; a closed one when the slot
    // opens it.
    if (picture && picture->isOpen()) source->readSizes();
}

void SRC_PICTURE::releaseSlotPicture(std::int16_t slot, PICTURE* picture) {
    if (!picture || picture == currentPicture()) return;
    SRC_PICTURE* source = slotOfNumber(slot);
    // Only the slot of this number is compared, so the number must be the one the picture was
    // obtained with.
    if (source && source->picture_ == picture) return;
    discardPicture(picture);
}

void SRC_PICTURE::forgetPicture(PICTURE* picture) {
    if (!picture || !theSession) return;
    ENGINE_ROUTINE;
    for (std::int16_t i = 0; i < SLOT_COUNT; ++i) {
        SRC_PICTURE* source = theSession->viewSrcSlot(i);
        if (!source || source->picture_ != picture) continue;
        // Nulled before clear, so that releasePicture finds nothing there and the owner's picture
        // is neither closed nor deleted by the slot.
        source->picture_ = nullptr;
        if (source->driver_ == picture) source->driver_ = nullptr;
        source->clear();
    }
}

Boolean SRC_PICTURE::slotHasNoFileName(std::int16_t slot) {
    SRC_PICTURE* source = slotOfNumber(slot);
    return source && !source->name_ ? TRUE : FALSE;
}

Boolean SRC_PICTURE::slotHasNoFileNameByInfo(std::int16_t slot) {
    SRC_PICTURE* source = slotOfNumber(slot);
    if (!source) return FALSE;
    char* name = nullptr;
    // With start and end null, viewInfo opens no file, so this asks for the name alone.
    source->viewInfo(&name, nullptr, nullptr, nullptr);
    return name ? FALSE : TRUE;
}

Boolean SRC_PICTURE::slotHasOpenPicture(std::int16_t index) {
    SRC_PICTURE* source = slotOfIndex(index);
    return source ? source->hasOpenPicture() : FALSE;
}

void SRC_PICTURE::viewSlotSize(std::int16_t slot, std::int32_t* width, std::int32_t* height,
                               std::int32_t* tile_width, std::int32_t* tile_height) {
    std::int32_t w = 0, h = 0, tw = 0, th = 0;
    if (slot == 0) {
        // Slot 0 has no stored sizes, so the current picture is measured on each call.
        if (PICTURE* current = currentPicture()) sizesOf(current, &w, &h, &tw, &th);
    } else if (SRC_PICTURE* source = slotOfNumber(slot)) {
        // These are the sizes last read into the slot; nothing is opened here, so a slot that is
        // named but not yet opened answers 0.
        w = source->width_;
        h = source->height_;
        tw = source->tile_width_;
        th = source->tile_height_;
    }
    if (width) *width = w;
    if (height) *height = h;
    if (tile_width) *tile_width = tw;
    if (tile_height) *tile_height = th;
}

void SRC_PICTURE::setSlotTag(std::int16_t index, std::int16_t tag) {
    if (SRC_PICTURE* source = slotOfIndex(index)) source->tag_ = tag;
}

std::int32_t SRC_PICTURE::viewSlotTag(std::int16_t index) {
    SRC_PICTURE* source = slotOfIndex(index);
    // A bad index gives 0, which differs from the -1 of an untagged slot.
    return source ? source->tag_ : 0;
}

void SRC_PICTURE::viewSlotInfo(std::int16_t index, char** name, std::int32_t* current, std::int32_t* start,
                               std::int32_t* end) {
    SRC_PICTURE* source = slotOfIndex(index);
    if (!source) {
        // Only the name is reset for a bad index; the time outputs stay untouched, so callers
        // should set them beforehand.
        if (name) *name = nullptr;
        return;
    }
    source->viewInfo(name, current, start, end);
}

void SRC_PICTURE::setSlot(std::int16_t index, const char* name, double start, double end,
                          std::int32_t open_value_1, std::int32_t open_value_2, double step) {
    if (SRC_PICTURE* source = slotOfIndex(index)) source->setSrcPicture(name, start, end, open_value_1, open_value_2, step);
}

Boolean SRC_PICTURE::advanceSlot(std::int16_t index, PICTURE* picture) {
    SRC_PICTURE* source = slotOfIndex(index);
    return source ? source->advance(picture) : FALSE;
}

void SRC_PICTURE::stepAllSlots() {
    ENGINE_ROUTINE;
    for (std::int16_t i = 0; i < SLOT_COUNT; ++i) {
        SRC_PICTURE* source = slotOfIndex(i);
        if (!source) return;
        // A slot without a driver gets no further than the early FALSE in advance. What moves is a
        // slot that has a driver and has left its start, and this call also clears that driver, so
        // that a picture can claim the slot anew in the next frame.
        if (source->current_time_ != source->start_time_ || !source->driver_) source->advance(nullptr);
        if (statusFailed()) return;
    }
}

void SRC_PICTURE::rewindAllSlots() {
    ENGINE_ROUTINE;
    for (std::int16_t i = 0; i < SLOT_COUNT; ++i) {
        SRC_PICTURE* source = slotOfIndex(i);
        if (!source) return;
        // Letting the picture go makes the next use open the file again, now at the start time. If
        // the slot shows the current picture, that stays in place.
        source->releasePicture();
        source->current_time_ = source->start_time_;
        // The driver may be another picture than the one just released, so releasePicture alone
        // would not clear it.
        source->driver_ = nullptr;
    }
}

void SRC_PICTURE::clearAllSlots() {
    for (std::int16_t i = 0; i < SLOT_COUNT; ++i) {
        SRC_PICTURE* source = slotOfIndex(i);
        if (!source) return;
        // A slot without a name is skipped, even if setSlotPicture has given it a picture.
        if (source->name_) source->clear();
    }
}

// ---------------------------------------------------------------------------
// Profile values

void SRC_PICTURE::loadSlotsFromProfile() {
    ENGINE_ROUTINE;
    platform::Profile* profile = theSession ? theSession->viewProfile() : nullptr;
    if (!profile) return;
    try {
        for (std::int16_t i = 0; i < SLOT_COUNT; ++i) {
            SRC_PICTURE* source = slotOfIndex(i);
            if (!source) return;
            // The profile keys count from 0, as the indexes do: slot number 4 is stored under
            // SourceImage3 and SrcUpdateMethod3.
            const std::string index = std::to_string(i);
            const std::string name =
                profile->readString(SESSION::PREFERENCES_SECTION, PROFILE_NAME_KEY + index, std::string());
            // An empty name just clears the slot. For a real one, start and end 0 make the first
            // opening take the movie's duration as the end, and step 0 makes advance use the frame
            // rate. No file is opened here.
            source->setSrcPicture(name.c_str(), 0.0, 0.0, 0, 0, 0.0);
            if (statusFailed()) return;
            const std::int32_t tag = profile->readInt(SESSION::PREFERENCES_SECTION, PROFILE_TAG_KEY + index, -1);
            // Must follow setSrcPicture, whose clear puts the tag back to -1.
            source->tag_ = static_cast<std::int16_t>(tag);
        }
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SET);
    }
}

void SRC_PICTURE::saveSlotsToProfile() {
    ENGINE_ROUTINE;
    platform::Profile* profile = theSession ? theSession->viewProfile() : nullptr;
    if (!profile) return;
    try {
        for (std::int16_t i = 0; i < SLOT_COUNT; ++i) {
            SRC_PICTURE* source = slotOfIndex(i);
            if (!source) return;
            const std::string index = std::to_string(i);
            // An unnamed slot writes an empty string, which overwrites an older entry and loads as
            // an empty slot. Times, open values and step are not saved, so a reloaded slot starts
            // with the defaults set by loadSlotsFromProfile.
            profile->writeString(SESSION::PREFERENCES_SECTION, PROFILE_NAME_KEY + index,
                                 source->name_ ? source->name_ : "");
            profile->writeInt(SESSION::PREFERENCES_SECTION, PROFILE_TAG_KEY + index, source->tag_);
        }
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SET);
    }
}
