// Text search and replace in a picture. A request is a SEARCH_STRING; the
// process-wide SEARCH_TEXT_OP (the session's part, made on first request)
// walks the current picture's text lenses, matches their texts, builds the
// replaced texts and hands them to the session's MODIFY_TEXT_OP, which
// rebuilds the composites.
//
// Matching (string2InString1): case insensitive compares copies whose bytes
// went through the C library's toupper (the program never changes the
// process locale), the result mapped back into the text; an exact match
// needs the whole text to equal the find text, "Contains" takes the first
// occurrence. A null or empty find text finds nothing. Replacing
// (_replaceAllString): the matches left to right, never overlapping, each
// replaced by the replace text; with an exact match the whole text.
//
// Walking a picture: layer by layer of the current op-layer list of the
// session's current picture, each layer's lens list in order; a lens counts
// when its region is a text. The last found lens is remembered across
// searches until a restarting search forgets it.
//
// Replacing one lens: the lens's parameters read into the modify op, the new
// text built and, with change attributes, the request's angle, alignment,
// letter spacing and font (its size a size in pixels); the lens's antialias
// flag and line spacing kept, vertical flag and origin unchanged; the fit
// flag the search op's; the modify op performed on the lens.
//
// Replacement in the current version (replaceInCurrentVersion): each text
// lens that matches takes the replace text as a whole (with change
// attributes the request's font and alignment, with the spacing flag its
// spacings; angle and vertical flag kept), fitted when the request says; the
// lens is re-rendered over the union of its old and new boxes. Replace all
// with the all-key-frames flag goes through the picture's version shift:
// the request is the picture's pending search while the picture shifts to
// its current version, and the text layer's shift hook replaces the texts
// of the version reached. Replace in all key frames does that for every
// snapshot but the last, and comes back to the version it started on.
//
// The warning beep goes through the session's message service. Failures of
// the operations called stop the walk (progress display and ranges closed,
// the failure kept); 1 "The process has run out of virtual memory" at the
// locations of the sources.
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/core/engine_types.h"
#include "engine/geometry/shapes/text_outline.h"

class GROUP;
class LENS;
class PERS_OBJECT_FILE;
class PICTURE;
class SELECTION;
class TEXTINFO_LIST;
class VL_PATH;

class SEARCH_STRING {
public:
    // Copies of both texts (null stays null); attributes and font empty.
    SEARCH_STRING(const char* find, const char* replace, Boolean case_sensitive, Boolean exact,
                  Boolean in_selection, Boolean whole_picture, Boolean restart, Boolean further,
                  Boolean change_attributes);
    virtual ~SEARCH_STRING();
    SEARCH_STRING(const SEARCH_STRING&) = delete;
    SEARCH_STRING& operator=(const SEARCH_STRING&) = delete;

    void setFindStr(const char* text);
    void setReplaceStr(const char* text);
    // Null when none.
    const char* viewFindStr() const noexcept { return has_find_ ? find_.c_str() : nullptr; }
    const char* viewReplaceStr() const noexcept { return has_replace_ ? replace_.c_str() : nullptr; }

    Boolean case_sensitive = FALSE;
    Boolean exact_match = FALSE;
    Boolean restart = FALSE;
    Boolean in_selection = FALSE;
    Boolean whole_picture = FALSE;
    Boolean further = FALSE;
    Boolean change_attributes = FALSE;
    std::int32_t angle = 0;
    std::int32_t letter_spacing = 0;
    std::int32_t alignment = 0;
    std::int32_t line_spacing = 0;
    Boolean fit = FALSE;
    Boolean spacing = FALSE;
    VL_FONT font;

private:
    std::string find_;
    std::string replace_;
    bool has_find_ = false;
    bool has_replace_ = false;
};

class SEARCH_TEXT_OP {
public:
    SEARCH_TEXT_OP();
    virtual ~SEARCH_TEXT_OP();
    SEARCH_TEXT_OP(const SEARCH_TEXT_OP&) = delete;
    SEARCH_TEXT_OP& operator=(const SEARCH_TEXT_OP&) = delete;

    // The instance, made on first use (the session's part; null without a
    // session, and after 1 at "SEARCH_TEXT_OP::instance").
    static SEARCH_TEXT_OP* instance();

    // Where the find text starts in the text, or null.
    static const char* string2InString1(const char* text, const char* find, Boolean case_sensitive, Boolean exact);
    // The text with its matches replaced into *out (left unwritten, FALSE,
    // when nothing matches).
    static Boolean _replaceAllString(const SEARCH_STRING* search, const char* text, std::string* out);

    // The next text lens (forward or back) that matches, selected and
    // remembered; TRUE when found.
    Boolean findNext(SEARCH_STRING* search, LENS** out, Boolean forward);
    // The dialog's Replace; TRUE when anything was replaced.
    Boolean replace(SEARCH_STRING* search, Boolean beep);
    // Every matching text among the selected lenses (mode 2) or the first
    // selected group's (mode 3); other modes only beep.
    Boolean replaceInSelection(SEARCH_STRING* search);
    // Every matching text of a lens list: the group's, else the selection's
    // (modes 2 and 4), else the first selected group's (mode 3).
    Boolean _replaceInLensList(SEARCH_STRING* search, SELECTION* selection, GROUP* group);
    // The dialog's Replace All.
    void replaceAll(SEARCH_STRING* search);
    void replaceInAllKeyFrames(SEARCH_STRING* search);
    // Every matching text lens of the current version takes the replace
    // text; direct: the picture re-renders and redisplays now.
    void replaceInCurrentVersion(SEARCH_STRING* search, Boolean direct);
    // The first text lens of the picture (of the selection); its text is the
    // region's own string. TRUE when found; the lens is remembered.
    Boolean findFirstInPicture(char** text, LENS** lens);
    Boolean findFirstInSelection(char** text, LENS** lens);
    // The text lenses of the current picture, and the lens's place among
    // them from 0 (-1 when it is not one).
    void countTexts(LENS* lens, std::int32_t* position, std::int32_t* count);

    // The lens one replacement path changes; TRUE when it matched and was
    // replaced.
    Boolean replaceLens(SEARCH_STRING* search, LENS* lens);

    // ----- The replaceable texts of library files
    //
    // A text lens is read into a record (readTextLens) through a transient
    // modify op: owner the lens's entity id, the region's face name, style,
    // size, angle, alignment and spacings, fit 1, antialias the region's flag
    // is 1, vertical the text runs in columns, replace 0, the text. The
    // layers of a file are LIBRARY_FRAMES's examined layers. Where no list
    // results (a failure, or no text lens) *out is null; a list started is
    // deleted on failure and the failure stays reported. Out of memory: 1 at
    // "SEARCH_TEXT_OP::findAllStrings()",
    // "SEARCH_TEXT_OP::findAllStringsFromSnapshot()" and
    // "SEARCH_TEXT_OP::findAllStringsFromAnimationFile()".

    // The text lenses among the graphics of an op-list file. TRUE when the
    // list holds records.
    Boolean findAllStrings(VL_PATH* path, TEXTINFO_LIST** out);
    // The texts of the frames the names choose (LIBRARY_FRAMES) in an
    // animation library; the file is shifted to each frame and back to its
    // latest version.
    Boolean findAllStringsFromAnimationFile(VL_PATH* path, const char* first, const char* last, TEXTINFO_LIST** out);
    // The same on a file the caller opened.
    Boolean findAllStringsFromOpenFile(PERS_OBJECT_FILE* file, const char* first, const char* last,
                                       TEXTINFO_LIST** out);
    // The texts of the file's current version appended (the list made on
    // the first record).
    void findAllStringsFromSnapshot(PERS_OBJECT_FILE* file, TEXTINFO_LIST** list);
    // The records put into the text lenses of the session's current
    // picture (only its last layer when it holds an overlay). A layer starts
    // at 0, or at the start paired with its entity id when ids are given (a
    // start past its lens list skips it). For each text lens from there,
    // while *index is below the list's count: a record whose replace byte is
    // set is applied (with a single record, only to a lens equal to it by
    // the record key); without a single record *index advances by one per
    // text lens visited. The flag is not read.
    void applyTextInfos(std::int32_t layer_count, const std::int32_t* layer_ids, const std::int32_t* starts,
                        std::int32_t* index, TEXTINFO_LIST* list, Boolean flag, const std::uint8_t* single);
    // The record of one lens, applied to it in picture: the region's font
    // with the record's face, size and style; the record's angle, alignment,
    // spacings, vertical byte and text; fitted when its fit byte is 1; the
    // old and new boxes damaged. TRUE when the text changed.
    static Boolean applyTextRecord(PICTURE* picture, LENS* lens, const std::uint8_t* record);
    // A text lens read into a record appended to *list (made when null);
    // FALSE, nothing added, when the lens's region is no text.
    static Boolean readTextLens(LENS* lens, TEXTINFO_LIST** list, const char* location);

    Boolean fit = FALSE;
    Boolean all_key_frames = FALSE;

    // The last found lens (null: none).
    static LENS* viewLastFound() noexcept;
    static void forgetLastFound() noexcept;

    // The version-shift hook: the pending search of the picture replaced in
    // the version reached.
    static void versionShiftHook(PICTURE* picture, std::int32_t unused);
};

// Registers the session part of the search op (the program's start-up, as
// for the text ops) and installs the text layer's op-list services as those
// of every picture made afterwards (TEXT_OP_LIST_SERVICES).
void registerTextSearchPart();
