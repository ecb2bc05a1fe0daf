// STORED_SELECTION (class id 58): the stored form of a selection, the record
// a picture file's root holds in links 6 and 9 (the picture's selection, made
// with its notify flag set, and a second one made with it clear).
//
// This is the least the root needs: a new record with its four persistent
// lists, stored, loaded and deleted. The picture still works on its
// in-memory SELECTION members; a later change makes the selection itself
// this record, storing its members into the lists and reading them back.
//
// Stored body (body offsets, header included):
//     4  int32  mode (0 to 5); 0 when made
//     8  byte   notify flag
//     9  3      zero
// Links: 1 the selection's REGION (borrowed; none when made), 2 a LENS_LIST,
// 3 an RTOP_LIST, 4 a GROUP_LIST, 5 a GRAPHIC_LIST, each made empty with a
// new record and owned by it (deleted with it unless its file unloaded it).
#pragma once

#include <cstdint>

#include "engine/foundation/objects/pers_object.h"

class STORED_SELECTION : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 58;
    static constexpr std::uint32_t BODY_SIZE = 12;
    static constexpr std::uint32_t LINK_SIZE = 24;
    static constexpr std::size_t MODE_OFFSET = 4;
    static constexpr std::size_t NOTIFY_OFFSET = 8;
    static constexpr int REGION_LINK = 1;
    static constexpr int LENS_LIST_LINK = 2;
    static constexpr int RTOP_LIST_LINK = 3;
    static constexpr int GROUP_LIST_LINK = 4;
    static constexpr int GRAPHIC_LIST_LINK = 5;

    // The loading form: registers the layout.
    explicit STORED_SELECTION(const ImplConstr& ic);
    // A new record: mode 0, the notify flag, four empty lists. A list that
    // cannot be made: 1 at "STORED_SELECTION::STORED_SELECTION( Boolean )",
    // the lists made so far deleted and the links cleared.
    STORED_SELECTION(Boolean notify, const ImplConstr& ic);
    ~STORED_SELECTION() override;

    std::int32_t viewMode() const noexcept { return viewBodyInt32(MODE_OFFSET); }
    Boolean viewNotify() const noexcept { return viewBody()[NOTIFY_OFFSET] != 0 ? TRUE : FALSE; }

private:
    void deleteLists() noexcept;
};

// Registers the load constructor of STORED_SELECTION.
void registerStoredSelectionClass();
