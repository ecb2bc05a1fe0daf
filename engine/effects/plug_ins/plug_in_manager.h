// PLUG_IN_MANAGER: finds the plug-in modules of one kind, keeps one
// information record per plug-in a module offers, loads the module of a
// plug-in about to run, finds its entry point and calls it.
//
// Modules (the layouts are in plug_in_abi.h):
//  1. Two folders are scanned, in this order: the plug-in folder the session
//     hands over (setPlugInDir, the "PlugInDir" preference) and the user's
//     own folder ($XDG_DATA_HOME/Tallowin/PlugIns/, setUserPlugInDir); a
//     folder named twice is scanned once. Each folder's entries go in byte
//     order of their names; folders among them are passed over.
//  2. The scan reads each file's resource table (the ELF section of
//     plug_in_abi.h) from the file and runs nothing of it. A file without a
//     readable table is passed over without a message. The resources are
//     visited in table order: the "PiPL" resources; only when the module has
//     none, the "_8BFM" resources.
//  3. A "PiPL" gives a record when its 'kind' is the manager's kind and it
//     has a 'name'; the first "PiPL" of another kind ends the module (its
//     later resources give nothing); one without 'kind' or 'name' gives no
//     record and the next resource is read. An "_8BFM" gives a record named
//     by the text from its byte 2 (up to its zero byte or its end; one of
//     fewer than three bytes gives none). Names are cut to 255 characters.
//     A record's index is its number among the records of its file, from 1;
//     its header is the resource's first 16 bytes (17 for a filter), zeros
//     past the resource's end.
//  4. A module is loaded only by initForExecute, by its absolute path, after
//     its table was read again and its ABI word found to be this host's; the
//     entry point is the exported function named by the module's last 'wx86'
//     (any "PiPL"), or, without "PiPL", ENTRYPOINT<index> when an "_8BFM" of
//     that number exists. Every refusal comes before any call of the module
//     and leaves no entry point of an earlier plug-in.
//
// States: stale (after construction, setKind, setPlugInDir,
// setUserPlugInDir: the next read of the list scans), built (the list read
// without scanning), executing (initForExecute to endExecute: the module
// loaded, the entry point and the current plug-in set). initForExecute frees
// a module left loaded; so does the destructor.
//
// Failures (status stack): 1 "The process has run out of virtual memory";
// initForExecute -48201 "Can not find module name" (the current plug-in
// unchanged), -10000 "Plug-in file error" (the table cannot be read again, no
// "PiPL" and no "_8BFM", the module cannot be loaded), -48203 "The plug-in
// was built for another host", -48202 "Plug-in entry point not found";
// findPlugIn 1521 (PLUG_IN_LOOKUP_FAILED) when the named plug-in's file is
// gone, or when it is not listed and a plug-in folder could not be read.
// A missing folder is an empty one.
//
// The Plug-ins submenu is rebuilt through the menu the program installs
// (setPlugInMenu); without one, updatePlugInMenu does nothing.
//
// Engine thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/effects/plug_ins/plug_in_abi.h"
#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/status_stack.h"
#include "platform/modules.h"

class VL_PATH;

inline constexpr Status_Code PLUG_IN_MODULE_NOT_FOUND = -48201;
inline constexpr const char* MSG_PLUG_IN_MODULE_NOT_FOUND = "Can not find module name";
inline constexpr Status_Code PLUG_IN_NO_ENTRY_POINT = -48202;
inline constexpr const char* MSG_PLUG_IN_NO_ENTRY_POINT = "Plug-in entry point not found";
inline constexpr Status_Code PLUG_IN_OTHER_HOST = -48203;
inline constexpr const char* MSG_PLUG_IN_OTHER_HOST = "The plug-in was built for another host";
inline constexpr Status_Code PLUG_IN_FILE_ERROR = -10000;
inline constexpr const char* MSG_PLUG_IN_FILE_ERROR = "Plug-in file error";
// The code of a failed look-up of a plug-in or of the plug-in folders.
inline constexpr Status_Code PLUG_IN_LOOKUP_FAILED = 1521;
inline constexpr const char* MSG_PLUG_IN_FILE_GONE = "The plug-in file can not be found";
inline constexpr const char* MSG_PLUG_IN_FOLDER_UNREADABLE = "The plug-in folder can not be read";

// Message 4065: a plug-in's failure shown (%1 its name, %2 its code).
inline constexpr std::int32_t STR_PLUG_IN_MODULE_ERROR = 4065;
inline constexpr const char* TEXT_PLUG_IN_MODULE_ERROR =
    "Plug-in module error\n'%1' plug-in failed to complete the requested operation.\nError code %2\nOK\t";
// The menu texts the Plug-ins submenu is found by (strings 5303 and 5320).
inline constexpr const char* TEXT_EFFECTS_MENU = "Effec&ts";
inline constexpr const char* TEXT_PLUG_INS_MENU = "Plug-&ins";
// The command of the k-th plug-in of the list is FIRST_PLUG_IN_COMMAND_ID + k.
inline constexpr std::int32_t FIRST_PLUG_IN_COMMAND_ID = 56000;
// The user's own plug-in folder below $XDG_DATA_HOME/Tallowin/.
inline constexpr const char* USER_PLUG_IN_FOLDER = "PlugIns/";
// The largest resource table read.
inline constexpr std::size_t PLUG_IN_TABLE_MAX_BYTES = 1u << 20;
inline constexpr std::size_t PLUG_IN_NAME_MAX = 255;
inline constexpr std::size_t PLUG_IN_HEADER_BYTES = 16;

// ---------------------------------------------------------------------------
// Reading resource tables and property lists (pure functions over bytes)

// One resource of a table: a view of the table's bytes.
struct PLUG_IN_RESOURCE {
    std::string type;  // "PiPL", "_8BFM", ...
    std::uint32_t number = 0;
    const std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
};

struct PLUG_IN_RESOURCE_TABLE {
    std::uint32_t abi_version = 0;
    std::vector<PLUG_IN_RESOURCE> resources;
};

// Reads a resource table. FALSE when the bytes are not a table of the known
// format (magic and format word); a resource cut short by the end of the
// bytes ends the table there, the resources before it kept. The views point
// into bytes.
bool readPlugInResourceTable(const std::uint8_t* bytes, std::size_t size, PLUG_IN_RESOURCE_TABLE* table);
// The first property with the key among the first count properties of a
// property list (count read at byte 6); FALSE when there is none or the
// list ends (or a property is cut short) before it.
bool findPlugInProperty(const std::uint8_t* list, std::size_t size, std::uint32_t key, const std::uint8_t** data,
                        std::uint32_t* length);
// A property's first four bytes as a little-endian number; FALSE when it
// has fewer.
bool readPlugInPropertyCode(const std::uint8_t* data, std::uint32_t length, std::uint32_t* code);
// The Pascal string of a 'name' property (its length byte held to the
// data, ended early by a zero byte), cut to PLUG_IN_NAME_MAX; FALSE when
// it is empty.
bool readPlugInPascalName(const std::uint8_t* data, std::uint32_t length, std::string* name);
// The zero-terminated text from offset (up to the data's end), cut to
// limit characters; FALSE when the offset is past the data.
bool readPlugInCString(const std::uint8_t* data, std::uint32_t length, std::uint32_t offset, std::size_t limit,
                       std::string* text);

// ---------------------------------------------------------------------------
// Information records

class PLUG_IN_INFO {
public:
    PLUG_IN_INFO() = default;
    virtual ~PLUG_IN_INFO() = default;
    // Copies the resource's first header bytes from *source (available
    // bytes there; zeros past them).
    virtual void setHeader(const std::uint8_t* const* source, std::size_t available);

    std::string folder;       // the folder the module was found in, with its '/'
    std::string file_name;    // the module's file name
    std::string plug_in_name; // the name shown in menus and recorded
    std::uint32_t kind = 0;
    std::int16_t index = 0;   // 1-based among the records of its file
    std::uint8_t header[PLUG_IN_HEADER_BYTES] = {};

    std::string viewPath() const { return folder + file_name; }
};

// A filter's record: the resource's byte 16 as well.
class FILTER_PLUG_IN_INFO : public PLUG_IN_INFO {
public:
    void setHeader(const std::uint8_t* const* source, std::size_t available) override;
    std::uint8_t extra = 0;
};

class PLUG_IN_INFO_LIST {
public:
    // Appends a record (owned); FALSE when memory ran out (the record then
    // deleted).
    bool append(PLUG_IN_INFO* info) noexcept;
    // The first record whose name equals the text byte for byte, or null.
    PLUG_IN_INFO* findByName(const char* name) const noexcept;
    std::size_t size() const noexcept { return records_.size(); }
    PLUG_IN_INFO* at(std::size_t i) const noexcept { return i < records_.size() ? records_[i].get() : nullptr; }
    // The cursor of viewFirstPlugIn / viewNextPlugIn.
    std::size_t cursor = 0;

private:
    std::vector<std::unique_ptr<PLUG_IN_INFO>> records_;
};

// ---------------------------------------------------------------------------
// The Plug-ins submenu, as the program's menu bar offers it

class PLUG_IN_MENU {
public:
    virtual ~PLUG_IN_MENU() = default;
    // Finds the submenu titled plug_ins_text inside the menu bar's popup
    // titled effects_text; FALSE when either is missing.
    virtual bool find(const char* effects_text, const char* plug_ins_text) = 0;
    virtual int count() = 0;
    virtual std::string text(int position) = 0;
    virtual void removeAll() = 0;
    // An item before the one at position (count(): at the end).
    virtual void insert(int position, std::int32_t command_id, const std::string& text) = 0;
    // The submenu enabled or grayed.
    virtual void enable(bool on) = 0;
};

// Installs the menu (not owned; null: none) and answers the one before.
PLUG_IN_MENU* setPlugInMenu(PLUG_IN_MENU* menu) noexcept;
PLUG_IN_MENU* viewPlugInMenu() noexcept;

// ---------------------------------------------------------------------------

class PLUG_IN_MANAGER {
public:
    PLUG_IN_MANAGER();
    virtual ~PLUG_IN_MANAGER();
    PLUG_IN_MANAGER(const PLUG_IN_MANAGER&) = delete;
    PLUG_IN_MANAGER& operator=(const PLUG_IN_MANAGER&) = delete;

    virtual void setKind(std::uint32_t kind);
    // The plug-in folder (copied; null: none), with or without its '/'.
    virtual void setPlugInDir(const VL_PATH* path);
    // The rebuilt list (scanned first when stale).
    virtual void viewPlugInInfoList(PLUG_IN_INFO_LIST** list);
    virtual void viewFirstPlugIn(PLUG_IN_INFO** info, Boolean* found);
    virtual void viewNextPlugIn(PLUG_IN_INFO** info, Boolean* found);
    virtual void viewFirstPlugInName(const char** name, Boolean* found);
    virtual void viewNextPlugInName(const char** name, Boolean* found);
    // See the protocol, rule 4.
    virtual void initForExecute(const char* name);
    // The entry point called with the arguments as given (*result := -50
    // when no entry point is set).
    virtual void callPlugIn(std::int16_t selector, void* record, std::intptr_t* data, std::int16_t* result);
    // Selector 0 with a 256-byte about record; *first_word := the record's
    // first 32-bit word.
    virtual void callAbout(std::int16_t* result, std::int32_t* first_word);
    // The module freed; the plug-in data 0; no current plug-in.
    virtual void endExecute();
    // Message 4065 with the current plug-in's name and the code.
    virtual void reportPlugInError(std::int16_t code);
    virtual void _buildPlugInInfoList();

    // The second folder (empty: none); with or without its '/'.
    void setUserPlugInDir(const std::string& path);
    // The folders scanned, in order (each ending with '/').
    std::vector<std::string> viewPlugInDirs() const;
    std::string viewPlugInDir() const { return plug_in_dir_; }
    // Looks the name up (see the failures above); *found TRUE when listed
    // and its file exists.
    void findPlugIn(const char* name, Boolean* found);
    // Rebuilds the Plug-ins submenu: every item removed, the k-th name of
    // the list inserted before the first item whose text compares greater
    // (byte order), with command FIRST_PLUG_IN_COMMAND_ID + k; the submenu
    // enabled when any was added.
    void updatePlugInMenu();

    // The records a module's table gives under the scan's rules 2 and 3,
    // appended to list (file name and folder as given); FALSE (1 reported)
    // when memory ran out.
    bool appendRecordsOf(PLUG_IN_INFO_LIST* list, const std::string& folder, const std::string& file_name,
                         const PLUG_IN_RESOURCE_TABLE& table);
    // The exported function the module's plug-in of that index runs (rule
    // 4): 0 with *name; PLUG_IN_FILE_ERROR when the module has neither
    // "PiPL" nor "_8BFM" resources; PLUG_IN_NO_ENTRY_POINT when none is
    // named.
    static Status_Code entryPointOf(const PLUG_IN_RESOURCE_TABLE& table, std::int16_t index, std::string* name);

    std::uint32_t viewKind() const noexcept { return kind_; }
    PLUG_IN_INFO* viewCurrentPlugIn() const noexcept { return current_; }
    std::intptr_t* viewPlugInData() noexcept { return &plug_in_data_; }
    bool isModuleLoaded() const noexcept { return module_.isOpen(); }
    PlugInEntryProc viewEntryPoint() const noexcept { return entry_; }
    bool isStale() const noexcept { return stale_; }

private:
    // The record of the manager's kind for a resource, or null (1 reported
    // when memory ran out).
    PLUG_IN_INFO* makeRecord();
    void rebuildIfStale();

    std::uint32_t kind_ = 0;
    std::intptr_t plug_in_data_ = 0;
    bool stale_ = true;
    std::unique_ptr<PLUG_IN_INFO_LIST> list_;
    PLUG_IN_INFO* current_ = nullptr;
    std::string plug_in_dir_;
    std::string user_plug_in_dir_;
    bool folder_unreadable_ = false;
    PlugInEntryProc entry_ = nullptr;
    platform::Module module_;
};
