// PLUG_IN_EXPORT_MANAGER: the host of export modules (kind '8BEM'): hands
// the pixels of the current picture's display store to an export module
// through the export record (plug_in_abi.h), rectangle by rectangle, as the
// module asks for them. Nothing in the program makes one; it serves modules
// that are added (and the tests).
//
// An export: initForExecute(name) (the manager's, then the record cleared
// and no source store), then Excute (the current picture), or exportStore
// (a given store):
//  1. The store's pixel type and box are read; the record's host fields are
//     filled: serial number 0, the abort test and progress callbacks,
//     maxData 98304, imageMode 3 (RGB) for ARGB, 4 (CMYK) for alpha plus
//     CMYK, 1 (grey) for alpha plus grey, imageSize the box's rows and
//     columns, depth 8, planes the colour channels (3, 4, 1), imageHRes and
//     imageVRes 72, filename the Pascal string "no name", hostSig '8BIM',
//     hostProc and processEvent procedures that do nothing, displayPixels,
//     the buffer, resource and handle suites. Any other pixel type: nothing
//     more happens.
//  2. About (selector 0, callAbout).
//  3. When the module's resource version word (the first 16-bit word of its
//     property list) is above 2: prepare (4); a result of 1 ends the export.
//  4. Start (1). A non-zero result: finish (3), then the silent code 10000
//     with an empty message at "PLUG_IN_EXPORT_MANAGER::Excute()".
//  5. While theRect is not empty and the last result is 0: the rectangle's
//     pixels into data and rowBytes, continue (2), the buffer freed. Then
//     finish (3), data null, the session's cursors updated.
//  6. A failure while fetching ends the loop: the buffer freed, finish (3)
//     sent all the same (a module that started always hears the end), the
//     cursors updated; the failure stays.
// Fetching theRect (bottom and right exclusive): with n the colour channels,
// when loPlane differs from hiPlane or planes is 1: the colour bytes of
// every pixel (rowBytes width x n) when hiPlane - loPlane + 1 is n,
// otherwise every channel, alpha first (width x (n + 1)); one plane of
// several: store channel loPlane + 1 (rowBytes width). Pixels of the
// rectangle outside the store's box are handed as zeros. The buffer is read
// from the store's current version and is the module's to read only.
//
// reportPlugInError does nothing (a module's result is not shown).
//
// Engine thread only.
#pragma once

#include <cstdint>

#include "engine/effects/plug_ins/plug_in_abi.h"
#include "engine/effects/plug_ins/plug_in_manager.h"
#include "engine/foundation/core/bbox.h"

class PIX_STORE;

inline constexpr const char* LOC_PLUG_IN_EXPORT = "PLUG_IN_EXPORT_MANAGER::Excute()";
inline constexpr std::int32_t PLUG_IN_EXPORT_MAX_DATA = 0x18000;
inline constexpr std::int32_t PLUG_IN_EXPORT_RESOLUTION = 72;
inline constexpr const char* PLUG_IN_EXPORT_FILE_NAME = "no name";

class PLUG_IN_EXPORT_MANAGER : public PLUG_IN_MANAGER {
public:
    PLUG_IN_EXPORT_MANAGER();

    // The manager's, then the record cleared and no source store.
    void initForExecute(const char* name) override;
    void reportPlugInError(std::int16_t) override {}

    // Exports the current picture's display store (nothing without a
    // current picture).
    void Excute();
    // Exports the store (the steps of the header).
    void exportStore(PIX_STORE* store);

    PlugInExportRecord* viewExportRecord() noexcept { return &record_; }
    PIX_STORE* viewSourceStore() const noexcept { return source_; }

private:
    void call(std::int16_t selector);
    // The rectangle's pixels into the record; FALSE after a failure.
    bool fetch();
    void freeData();

    PlugInExportRecord record_{};
    PIX_STORE* source_ = nullptr;
    Otype type_ = 0;
    BBOX box_;
    std::int16_t result_ = 0;
    char* data_ = nullptr;
    bool data_from_store_ = false;
};
