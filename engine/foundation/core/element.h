// ELEMENT: one entry of a disk folder seen as a directory (OS_DIRECTORY): the
// name of a file of that folder and the kind of file it is. ELEMENT_LIST: the
// list in which a directory keeps and hands out its elements. Kept in the
// core beside the directory that lists them; the libraries derive their own
// kinds of entry from it.
//
// Kinds 100 to 113: 100 a plain entry (removing it from its directory leaves
// the disk alone), 101 a picture file, 104 a brush library, 109 a folder
// (removing it deletes the files of the folder), 111 a pattern library, 112 a
// texture library; the other kinds of the range are accepted but unused.
//
// Views: viewPicture (101), viewBrushLib (104), viewPatternLib (111) and
// viewTextureLib (112) build the file's path (the owner's folder and the
// element's name) and hand it to the opener registered for the kind, which
// answers the file through the session's cache of that kind (the model
// registers pictures, the libraries their three kinds, at start-up: this
// layer calls no higher one). The element does not keep what it answers.
// A wrong kind reports -27001 "Not a Picture Element", -27005 "Not a Brush
// Library Element", -27006 "Not a Pattern Library Element", -27007 "Not a
// Texture Library Element", the output untouched; so does a kind whose
// opener is not registered. The opener's failures stay as it reports them.
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/linked_list.h"
#include "engine/foundation/core/status_stack.h"

class BRUSH_LIBRARY;
class OS_DIRECTORY;
class PATTERN_LIBRARY;
class PICTURE;
class TEXTURE_LIBRARY;
class VL_PATH;

inline constexpr std::int32_t ELEMENT_PLAIN = 100;
inline constexpr std::int32_t ELEMENT_PICTURE = 101;
inline constexpr std::int32_t ELEMENT_BRUSH_LIBRARY = 104;
inline constexpr std::int32_t ELEMENT_FOLDER = 109;
inline constexpr std::int32_t ELEMENT_PATTERN_LIBRARY = 111;
inline constexpr std::int32_t ELEMENT_TEXTURE_LIBRARY = 112;
inline constexpr std::int32_t ELEMENT_FIRST_TYPE = 100;
inline constexpr std::int32_t ELEMENT_LAST_TYPE = 113;

inline constexpr Status_Code ELEMENT_INVALID_NAME = 27000;   // positive: a refusal, not a fault
inline constexpr Status_Code ELEMENT_INVALID_TYPE = -27000;
inline constexpr Status_Code ELEMENT_NOT_PICTURE = -27001;
inline constexpr Status_Code ELEMENT_NOT_BRUSH_LIBRARY = -27005;
inline constexpr Status_Code ELEMENT_NOT_PATTERN_LIBRARY = -27006;
inline constexpr Status_Code ELEMENT_NOT_TEXTURE_LIBRARY = -27007;

// Answers, in *file, the object for the path from the session's cache of
// its kind (null with a failure reported when it cannot).
using ELEMENT_OPENER = void (*)(VL_PATH* path, void** file);
// Registers the opener of a kind (null unregisters it).
void registerElementOpener(std::int32_t kind, ELEMENT_OPENER opener) noexcept;

class ELEMENT {
public:
    // Copies the name and keeps type and owner (not owned). An empty or null
    // name reports 27000 "Invalid name value", a type outside 100..113 -27000
    // "Invalid element type", a copy that cannot be allocated 1; the element is
    // then left with type 0, no name and no owner, and the caller deletes it.
    ELEMENT(const char* name, std::int32_t type, OS_DIRECTORY* owner);
    virtual ~ELEMENT();
    ELEMENT(const ELEMENT&) = delete;
    ELEMENT& operator=(const ELEMENT&) = delete;

    std::int32_t viewType() const noexcept { return type_; }
    // The name, never null ("" for a failed construction).
    const char* viewName() const noexcept { return name_ ? name_ : ""; }
    OS_DIRECTORY* viewOwner() const noexcept { return owner_; }

    void viewPicture(PICTURE** picture_ptr);
    void viewBrushLib(BRUSH_LIBRARY** library_ptr);
    void viewPatternLib(PATTERN_LIBRARY** library_ptr);
    void viewTextureLib(TEXTURE_LIBRARY** library_ptr);

private:
    void open(std::int32_t kind, Status_Code wrong, const char* message, const char* location, void** out);

    std::int32_t type_ = 0;
    char* name_ = nullptr;
    OS_DIRECTORY* owner_ = nullptr;
};

// A LINKED_LIST of ELEMENT pointers. It does not own the elements: deleting
// the list leaves them alive (the directory that made them deletes them).
class ELEMENT_LIST : public LINKED_LIST {
public:
    ELEMENT_LIST() = default;
    ~ELEMENT_LIST() override;

    void viewFirst(ELEMENT** element_ptr, Boolean* is_found_ptr) {
        LL_Member m = nullptr;
        LINKED_LIST::viewFirst(&m, is_found_ptr);
        if (!statusFailed() && *is_found_ptr) *element_ptr = static_cast<ELEMENT*>(m);
    }
    void viewNext(ELEMENT** element_ptr, Boolean* is_found_ptr) {
        LL_Member m = nullptr;
        LINKED_LIST::viewNext(&m, is_found_ptr);
        if (!statusFailed() && *is_found_ptr) *element_ptr = static_cast<ELEMENT*>(m);
    }
    void addAtEnd(ELEMENT* element) { LINKED_LIST::addAtEnd(element); }
};
