// INT_OBJECT (abstract, class id 279): the base of every object a user can
// name, disable, select and place in the picture tree: the graphics, the lens
// masks and every recorded operation.
//
// Stored body (registered 40 bytes; bytes 0-3 are the in-memory header):
//   4   32 bytes  name, NUL-terminated 8-bit text, at most 31 characters
//   36  32-bit    flags: bit 0 marked, bit 1 disabled, bit 2 not
//                 exportable, other bits 0
// Link 1: the parent (the graphic that owns an op, the group that owns a
// member graphic, the lens that owns a mask), or null.
//
// Protocol:
//  1. A disabled object is skipped by replay and by the box and transform
//     walks of its owner. A marked graphic keeps its stored boxes while the
//     picture's updates are suspended.
//  2. Every accessor first asks isValid: an object that lost its body answers
//     false and null instead of being read.
//  3. Pointers kept across edits (the user interface, the selection) are kept
//     as INT_OBJECT_REF: every object is entered in a process-wide registry of
//     live objects under a generation number that is never reused, and a
//     reference to an object since deleted answers null without reading it.
//
// In memory only: shown (1 at construction), selected (0 at construction:
// set while the object is selected in the picture's selection or operation
// selection, which is also its mark in the Operation List) and the handle of
// its item in the Operation List's tree (null while it has none). Neither is
// stored; the stored bit 0 is another mark (suspended updates use it).
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/objects/pers_object.h"

class INT_OBJECT : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 279;
    static constexpr std::uint32_t BODY_SIZE = 40;
    static constexpr std::uint32_t LINK_SIZE = 8;
    static constexpr std::size_t NAME_OFFSET = 4;
    static constexpr std::size_t NAME_SIZE = 32;  // 31 characters and the NUL
    static constexpr std::size_t FLAGS_OFFSET = 36;
    static constexpr std::uint32_t FLAG_MARKED = 1u << 0;
    static constexpr std::uint32_t FLAG_DISABLED = 1u << 1;
    static constexpr std::uint32_t FLAG_NOT_EXPORTABLE = 1u << 2;

    // Used by every subclass constructor, new or loaded. A new object has an
    // empty name, flags 0 and no parent; a loaded one keeps what was stored.
    explicit INT_OBJECT(const ImplConstr& ic);
    ~INT_OBJECT() override;

    // TRUE while the object is alive and holds its body.
    Boolean isValid() const noexcept;
    // The generation under which the object is registered (never 0).
    std::uint64_t viewGeneration() const noexcept { return generation_; }
    // TRUE when object is a live object registered under generation.
    static Boolean isLive(const INT_OBJECT* object, std::uint64_t generation) noexcept;

    // Link 1 when valid, else null (also for a parent that is not an
    // INT_OBJECT).
    INT_OBJECT* viewParent() const noexcept;
    void setParent(INT_OBJECT* parent) noexcept;

    // Flag bits (FALSE for an object that is not valid).
    Boolean isDisabled() const noexcept;
    Boolean isMarked() const noexcept;
    void setDisabled(Boolean on) noexcept { setFlag(FLAG_DISABLED, on); }
    void setMarked(Boolean on) noexcept { setFlag(FLAG_MARKED, on); }
    // The not-exportable bit (value 4).
    Boolean isNotExportable() const noexcept;
    void setNotExportable(Boolean on) noexcept { setFlag(FLAG_NOT_EXPORTABLE, on); }
    // The in-memory mark of the Operation List: the object is selected.
    Boolean isListMarked() const noexcept { return selected != 0 ? TRUE : FALSE; }
    std::uint32_t viewFlags() const noexcept;
    // TRUE as soon as a valid ancestor (from the parent upwards) is disabled;
    // FALSE at a null or invalid ancestor. The object's own flag is not read.
    // A parent chain that loops back is cut after a bounded walk.
    Boolean isAncestorDisabled() const noexcept;

    // The name (empty for an invalid object). setName keeps at most 31
    // characters and always ends the stored name with NUL.
    const char* viewName() const noexcept;
    void setName(const char* name) noexcept;

    // Copies the name (bounded, NUL-terminated) and the whole flags word into
    // dst. The parent is not copied: the new owner sets it.
    void _copyTo(INT_OBJECT* dst) const noexcept;

    // Kind predicates: each subclass answers TRUE to its own.
    virtual Boolean isLens() const { return FALSE; }
    virtual Boolean isGraphic() const { return FALSE; }
    virtual Boolean isOpLayer() const { return FALSE; }
    virtual Boolean isOp() const { return FALSE; }
    virtual Boolean isRtop() const { return FALSE; }
    virtual Boolean isGroup() const { return FALSE; }

    std::uint8_t shown = 1;
    std::int16_t selected = 0;
    // The Operation List's tree item of the object (not owned; null: none).
    void* op_list_item = nullptr;

private:
    void setFlag(std::uint32_t bit, Boolean on) noexcept;

    std::uint64_t generation_ = 0;
    char empty_name_[1] = {0};
};

// A kept pointer to an INT_OBJECT that answers null once the object is gone.
class INT_OBJECT_REF {
public:
    INT_OBJECT_REF() = default;
    explicit INT_OBJECT_REF(INT_OBJECT* object) noexcept
        : object_(object), generation_(object ? object->viewGeneration() : 0) {}
    // The object while it lives and holds its body, else null.
    INT_OBJECT* get() const noexcept {
        return object_ && INT_OBJECT::isLive(object_, generation_) && object_->isValid() ? object_ : nullptr;
    }
    // The object while it lives, whether or not it still holds its body
    // (its in-memory fields may be written, its body not read); else null.
    INT_OBJECT* getLiving() const noexcept {
        return object_ && INT_OBJECT::isLive(object_, generation_) ? object_ : nullptr;
    }

private:
    INT_OBJECT* object_ = nullptr;
    std::uint64_t generation_ = 0;
};
