// SRC_PICTURE: one of the ten source-picture slots of the session, from which
// lens-transform ops take their pixels.
//
//  1. Slots are numbered 1 to 10 where an interface takes a slot number
//     (number 0 stands for the session's current picture) and 0 to 9 where
//     it takes a slot index. The session owns the ten slots
//     (SESSION::viewSrcSlot).
//  2. A slot is empty (no name) or named. A named slot opens its picture
//     lazily, when its information, its picture or its duration is asked
//     for, and lets it go when it is cleared or rewound. The picture is the
//     slot's: letting it go closes it, takes it out of the picture cache and
//     deletes it, except that the session's current picture is never
//     touched, nor a picture that is still open after the slot's close
//     (a picture the cache shares with a document).
//  3. A slot's file is opened through the session's picture-file opener
//     (PictureFileOpener below); without one, picture files (".vtl") are
//     opened through the picture cache.
//  4. Times: an empty slot has start 0 and end EMPTY_END_TIME. The current
//     time is forced back to the start when the slot reopens its picture
//     and the time lies outside [start, end]. While an animation renders,
//     advance moves it by the step (0: one over the movie's frame rate) up
//     to the movie's duration; rewindAllSlots puts every slot back at its
//     start before a render.
//  5. A missing file is not a failure: openSlotPicture hands out an 8 x 8
//     default picture in the slot's colour (message 4062 when asked to
//     warn).
//  6. Marker lenses: attachARectLens and attachLenses outline, in a source
//     picture, the area an op takes from it, as a lens of the source
//     picture kept in its selection; detachLenses removes them again.
//
// Failures go on the status stack; out of memory is reported with code 1 at
// the locations named below.
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"

class GEOM_COMP;
class LENS_TRANSFORM_EFFECT_OP;
class PICTURE;
class PIX_STORE;

// The program's opener of the files a slot can name (images, movies, picture
// files); set on the session (SESSION::setPictureFileOpener). The meaning of
// the two open values is the opener's; they are passed on unchanged.
class PictureFileOpener {
public:
    virtual ~PictureFileOpener() = default;
    // The picture of the existing file at name, showing the movie time, or
    // null (with a failure reported or not) when it cannot be opened. The
    // picture goes to the caller.
    virtual PICTURE* openPictureFile(const char* name, double time, std::int32_t open_value_1,
                                     std::int32_t open_value_2) = 0;
};

class SRC_PICTURE {
public:
    static constexpr std::int16_t SLOT_COUNT = 10;
    static constexpr double EMPTY_END_TIME = 4294967280.0;
    // The side of the default picture and of its colour blocks.
    static constexpr std::int32_t DEFAULT_SIDE = 8;
    static constexpr std::int32_t DEFAULT_BLOCK = 4;
    // The preview a slot keeps: at most PREVIEW_SIDE pixels a side.
    static constexpr std::int32_t PREVIEW_SIDE = 128;
    // The message shown when a named file is missing and a warning is asked.
    static constexpr std::int32_t STR_MISSING_SOURCE = 4062;

    // Tag -1, no name, picture or preview, sizes 0, start 0, end
    // EMPTY_END_TIME, current 0, open values 0, no driver, step 1.0.
    SRC_PICTURE() = default;
    // Clears the slot.
    virtual ~SRC_PICTURE();
    SRC_PICTURE(const SRC_PICTURE&) = delete;
    SRC_PICTURE& operator=(const SRC_PICTURE&) = delete;

    // ----- One slot
    // A non-empty name: the slot cleared, a copy of the name and the five
    // values kept (the current time stays 0). A null or empty name only
    // clears the slot. Out of memory: 1 at "SRC_PICTURE::setSrcPicture ( )",
    // the slot left cleared.
    void setSrcPicture(const char* name, double start, double end, std::int32_t open_value_1,
                       std::int32_t open_value_2, double step);
    // Tag -1, no name, picture released, preview dropped, start 0, end
    // EMPTY_END_TIME, current 0, sizes 0, no driver; the open values and
    // the step stay.
    void clear();
    // The picture let go (2. above); the current picture stays as it is.
    void releasePicture();
    // *name (must be given) the slot's name (null: none) and the three times
    // truncated to integers (each output may be null). With a name, start
    // and end both asked and no open picture, the slot reopens its picture
    // first: a current time outside [start, end] goes back to the start,
    // the file is opened at the current time, its sizes read; a slot whose
    // start and end are both 0 takes the movie's duration as its end.
    void viewInfo(char** name, std::int32_t* current, std::int32_t* start, std::int32_t* end);
    // The slot's picture, opened through viewInfo when there is none.
    PICTURE* viewPicture();
    Boolean hasOpenPicture();
    // The movie duration of the slot's picture (opened when needed); 0.0
    // without a picture.
    double viewDuration();
    // One frame of an animation render: the current time moved by the step
    // (a zero step becomes one over the movie's frame rate), not beyond the
    // movie's duration. A picture other than the one driving the slot
    // changes nothing and answers TRUE; with neither a picture nor a driver
    // FALSE. Otherwise TRUE when the current time changed.
    Boolean advance(PICTURE* picture);
    // The slot's preview (src_picture_preview.cpp): *name (when given) the
    // slot's name; with preview given, a named slot without a preview makes
    // one of at most PREVIEW_SIDE pixels a side from its picture (opened
    // from the file when the slot has none; no picture: no preview) and
    // reads the picture's sizes; a picture opened here stays in the slot
    // when keep, else it goes again (never the current picture). *preview
    // the slot's preview (the slot's; null: none).
    void viewPreview(char** name, PIX_STORE** preview, Boolean keep);

    // Fields (read by the session-wide operations and the dialogs).
    std::int16_t viewTag() const noexcept { return tag_; }
    void setTag(std::int16_t tag) noexcept { tag_ = tag; }
    const char* viewName() const noexcept { return name_; }
    PICTURE* viewOwnPicture() const noexcept { return picture_; }
    std::int32_t viewWidth() const noexcept { return width_; }
    std::int32_t viewHeight() const noexcept { return height_; }
    double viewStartTime() const noexcept { return start_time_; }
    double viewEndTime() const noexcept { return end_time_; }
    double viewCurrentTime() const noexcept { return current_time_; }
    void setCurrentTime(double time) noexcept { current_time_ = time; }
    double viewStep() const noexcept { return step_; }
    std::int32_t viewOpenValue1() const noexcept { return open_value_1_; }
    std::int32_t viewOpenValue2() const noexcept { return open_value_2_; }
    PICTURE* viewDriver() const noexcept { return driver_; }
    PIX_STORE* viewOwnPreview() const noexcept { return preview_; }

    // ----- The session's slots (slot numbers 1 to 10 unless said)
    // The picture of the slot, opened and ready (open). Slot 0: the current
    // picture. A slot whose file is missing (or has no name) gives the
    // default picture and is cleared; with warn message 4062 is shown.
    static PICTURE* openSlotPicture(std::int16_t slot, Boolean warn);
    // The slot's picture through viewPicture, without the default; slot 0:
    // the current picture; another number: null.
    static PICTURE* viewSlotPicture(std::int16_t slot);
    // A picture that openSlotPicture handed out, let go: the slot's own
    // picture and the current picture stay; any other (the default picture,
    // a picture opened for the caller alone) is closed, taken out of the
    // picture cache and deleted. Null: nothing.
    static void releaseSlotPicture(std::int16_t slot, PICTURE* picture);
    // A picture closed for good by its owner: every slot showing it is
    // emptied without the picture being touched.
    static void forgetPicture(PICTURE* picture);
    // Key frames: a count bumped whenever the slot is named or given a
    // picture, so that two notes of the same name tell a new picture apart.
    std::uint32_t viewVersion() const noexcept { return version_; }
    // The picture of an existing file through the session's opener (the
    // current picture left as it was); null when the file does not exist or
    // cannot be opened.
    static PICTURE* openPictureFile(const char* name, double time, std::int32_t open_value_1,
                                    std::int32_t open_value_2);
    // An 8 x 8 picture of pixel type 1 at 72 dots per inch: opaque white,
    // the top-left and bottom-right 4 x 4 blocks in the slot's colour; a new
    // picture file in the session's picture folder, held by the picture
    // cache. The current picture stays as it was. Out of memory: 1 at
    // "SRC_PICTURE::getDefaultPicture( )"; null after a failure.
    static PICTURE* getDefaultPicture(std::int16_t slot, std::int32_t width = DEFAULT_SIDE,
                                      std::int32_t height = DEFAULT_SIDE);
    // The slot's colour: the three colour bytes after the alpha byte of a
    // pixel of type 1, packed as byte 0 | byte 1 << 8 | byte 2 << 16.
    static std::uint32_t viewSlotColor(std::int16_t slot) noexcept;
    // The picture put into the slot (its sizes read when it is open); a
    // different previous one is released.
    static void setSlotPicture(std::int16_t slot, PICTURE* picture);
    // TRUE when the slot has no name; FALSE for slot 0 (and any number
    // outside 1..10). The second form asks through viewInfo.
    static Boolean slotHasNoFileName(std::int16_t slot);
    static Boolean slotHasNoFileNameByInfo(std::int16_t slot);
    static Boolean slotHasOpenPicture(std::int16_t index);
    // The stored sizes (the tile sizes only when asked); slot 0 asks the
    // current picture.
    static void viewSlotSize(std::int16_t slot, std::int32_t* width, std::int32_t* height,
                             std::int32_t* tile_width = nullptr, std::int32_t* tile_height = nullptr);
    static void setSlotTag(std::int16_t index, std::int16_t tag);
    // The tag in the low 16 bits (-1 sign-extended); 0 for a bad index.
    static std::int32_t viewSlotTag(std::int16_t index);
    // viewPreview on the slot of index 0..9 (nothing handed out for
    // another index).
    static void viewSlotPreview(std::int16_t index, char** name, PIX_STORE** preview, Boolean keep);
    static void viewSlotInfo(std::int16_t index, char** name, std::int32_t* current, std::int32_t* start,
                             std::int32_t* end);
    static void setSlot(std::int16_t index, const char* name, double start, double end, std::int32_t open_value_1,
                        std::int32_t open_value_2, double step);
    static Boolean advanceSlot(std::int16_t index, PICTURE* picture);
    // After each frame of a render: advance (no picture) for every slot that
    // is away from its start or has no driver.
    static void stepAllSlots();
    // Before the first frame: every slot's picture released, its current
    // time back at its start, its driver cleared.
    static void rewindAllSlots();
    // Every named slot cleared.
    static void clearAllSlots();

    // ----- Marker lenses
    // A rectangle outlined in the slot's picture as a marker lens: op's
    // source-shape box (fit FALSE), or the current picture's selection box
    // scaled into the source and centred (fit TRUE). Out of memory: 1 at
    // "SRC_PICTURE::attachARectLens ( )".
    static void attachARectLens(std::int16_t slot, LENS_TRANSFORM_EFFECT_OP* op, Boolean fit);
    // A copy of op's own source shape outlined in the slot's picture (opened
    // and kept in the slot when needed), which is handed out. Out of memory:
    // 1 at "SRC_PICTURE::attachLenses ( )".
    static void attachLenses(std::int16_t slot, LENS_TRANSFORM_EFFECT_OP* op, PICTURE** picture_out);
    // The marker lenses of one slot's picture, or of all, removed.
    static void detachLenses(std::int16_t slot);
    static void detachAllLenses();

    // ----- Placing an op's source shape in the source picture of slot index
    // 0..9 (the slot opened, with a warning, while its size is unknown)
    // The shape scaled uniformly about (0, 0) so that the current
    // selection's box (for a selection of lenses the first lens's region
    // box) would fit the source picture, and the shape's matrix given to op
    // (LENS_TRANSFORM_EFFECT_OP::sourceTransform); nothing when the shape is
    // transformed already and keep_transform is TRUE.
    static void fitSourceToSelection(std::int16_t index, LENS_TRANSFORM_EFFECT_OP* op, GEOM_COMP* shape,
                                     Boolean keep_transform);
    // A translation given to op: for a selection of lenses the shape's box
    // centred in the source (whole pixels); otherwise the selection box S
    // scaled by k = min(source width / S width, source height / S height)
    // and centred, op's lens keeping its place inside it.
    static void placeSource(std::int16_t index, LENS_TRANSFORM_EFFECT_OP* op, GEOM_COMP* shape);

    // ----- Profile persistence ("General": "SourceImage<i>", the file name,
    // empty for none; "SrcUpdateMethod<i>", the tag, -1 by default)
    static void loadSlotsFromProfile();
    static void saveSlotsToProfile();

private:
    // Slot number 1..10 to the session's slot (null otherwise or without a
    // session); index 0..9 likewise.
    static SRC_PICTURE* slotOfNumber(std::int16_t slot) noexcept;
    static SRC_PICTURE* slotOfIndex(std::int16_t index) noexcept;
    // The preview dropped (handed back to the session's temporary stores
    // when it is one).
    void dropPreview();
    // The picture's sizes read into the slot.
    void readSizes();
    // Closed, out of the cache, deleted; never the current picture.
    static void discardPicture(PICTURE* picture);

    std::int16_t tag_ = -1;
    char* name_ = nullptr;  // owned
    PICTURE* picture_ = nullptr;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t tile_width_ = 0;
    std::int32_t tile_height_ = 0;
    PIX_STORE* preview_ = nullptr;
    double start_time_ = 0.0;
    double end_time_ = EMPTY_END_TIME;
    double current_time_ = 0.0;
    std::int32_t open_value_1_ = 0;
    std::int32_t open_value_2_ = 0;
    PICTURE* driver_ = nullptr;
    double step_ = 1.0;
    std::uint32_t version_ = 0;
};
