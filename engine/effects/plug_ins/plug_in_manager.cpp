// PLUG_IN_MANAGER: the scan of the plug-in folders, the records, loading a
// module and calling it (the protocol is in the header).
#include "engine/effects/plug_ins/plug_in_manager.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/foundation/core/user_prompt.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/session/session.h"
#include "platform/file_io.h"
#include "platform/profile.h"

namespace {

// Finds plug-ins by reading a resource section out of the ELF files in up to two folders, then
// loads one by name and calls it. Changing the kind or a folder only sets stale_; the next look-up
// rebuilds the list, which destroys the old records and so drops current_ as well. The records
// serve the name look-up, the first and next walk and the menu. initForExecute turns a record into
// an open module and entry_, callPlugIn works through entry_, and endExecute drops both. Record
// and name pointers handed out last until the next rebuild.
constexpr const char* LOC_BUILD = "PLUG_IN_MANAGER::_buildPlugInInfoList( )";
constexpr const char* LOC_INIT = "PLUG_IN_MANAGER::initForExecute( char * )";
constexpr const char* LOC_FIND = "PLUG_IN_MANAGER::findPlugIn( char *, Boolean * )";
constexpr const char* RESOURCE_PIPL = "PiPL";
constexpr const char* RESOURCE_8BFM = "_8BFM";
// The result callPlugIn gives without an entry point.
constexpr std::int16_t NO_ENTRY_RESULT = -50;

PLUG_IN_MENU* installed_menu = nullptr;

std::string withSlash(std::string path) {
    // Paths are made by joining folder and file name directly, so the slash must be there. An
    // empty path stays empty, since empty means no folder.
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

bool isFolder(const std::string& path) { return platform::pathKind(path.c_str()) == platform::EntryKind::Directory; }

}  // namespace

// Hands back the menu it replaces, so a caller can put that one back later.
PLUG_IN_MENU* setPlugInMenu(PLUG_IN_MENU* menu) noexcept {
    PLUG_IN_MENU* before = installed_menu;
    installed_menu = menu;
    return before;
}

PLUG_IN_MENU* viewPlugInMenu() noexcept { return installed_menu; }

// ---------------------------------------------------------------------------
// Records

void PLUG_IN_INFO::setHeader(const std::uint8_t* const* source, std::size_t available) {
    // Zeroed first, so a resource shorter than the header leaves zeros at the end and a null
    // source leaves the whole header zero.
    std::memset(header, 0, sizeof header);
    if (source && *source) std::memcpy(header, *source, std::min(available, sizeof header));
}

void FILTER_PLUG_IN_INFO::setHeader(const std::uint8_t* const* source, std::size_t available) {
    PLUG_IN_INFO::setHeader(source, available);
    // Takes the first byte after the header, and only when the resource is long enough to have
    // one; otherwise the field is 0.
    extra = source && *source && available > PLUG_IN_HEADER_BYTES ? (*source)[PLUG_IN_HEADER_BYTES] : 0;
}

// Owns the record from the first line on. If the list cannot grow, the record is freed here, so
// the caller must not delete it after a false return.
bool PLUG_IN_INFO_LIST::append(PLUG_IN_INFO* info) noexcept {
    std::unique_ptr<PLUG_IN_INFO> owned(info);
    try {
        records_.push_back(std::move(owned));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

PLUG_IN_INFO* PLUG_IN_INFO_LIST::findByName(const char* name) const noexcept {
    if (!name) return nullptr;
    for (const auto& record : records_) {
        // An exact, case-sensitive match where the first record wins. As the session's folder is
        // scanned first, its plug-in hides one of the same name in the user's folder.
        if (record->plug_in_name == name) return record.get();
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// The manager

PLUG_IN_MANAGER::PLUG_IN_MANAGER() {
    const std::string data_home = platform::xdgDataHome();
    // Without a data home the user folder stays empty and viewPlugInDirs leaves it out.
    if (!data_home.empty())
        user_plug_in_dir_ = data_home + "/" + platform::PROGRAM_FOLDER_NAME + "/" + USER_PLUG_IN_FOLDER;
}

PLUG_IN_MANAGER::~PLUG_IN_MANAGER() = default;

void PLUG_IN_MANAGER::setKind(std::uint32_t kind) {
    kind_ = kind;
    // No scan happens here; the records already listed stay until a look-up calls rebuildIfStale.
    stale_ = true;
}

void PLUG_IN_MANAGER::setPlugInDir(const VL_PATH* path) {
    plug_in_dir_ = path ? withSlash(path->viewString()) : std::string();
    stale_ = true;
}

void PLUG_IN_MANAGER::setUserPlugInDir(const std::string& path) {
    user_plug_in_dir_ = withSlash(path);
    stale_ = true;
}

std::vector<std::string> PLUG_IN_MANAGER::viewPlugInDirs() const {
    std::vector<std::string> folders;
    if (!plug_in_dir_.empty()) folders.push_back(plug_in_dir_);
    // The order sets which folder wins for equal names. A folder given twice is listed once, or
    // each of its plug-ins would appear twice.
    if (!user_plug_in_dir_.empty() && user_plug_in_dir_ != plug_in_dir_) folders.push_back(user_plug_in_dir_);
    return folders;
}

void PLUG_IN_MANAGER::rebuildIfStale() {
    // stale_ stays set after a failed scan, so the next request tries again instead of trusting a
    // partial list.
    if (stale_ || !list_) _buildPlugInInfoList();
}

void PLUG_IN_MANAGER::viewPlugInInfoList(PLUG_IN_INFO_LIST** list) {
    ENGINE_ROUTINE;
    rebuildIfStale();
    *list = list_.get();
}

void PLUG_IN_MANAGER::viewFirstPlugIn(PLUG_IN_INFO** info, Boolean* found) {
    ENGINE_ROUTINE;
    *found = FALSE;
    rebuildIfStale();
    if (!list_ || list_->size() == 0) return;
    *info = list_->at(0);
    // The cursor is the index viewNextPlugIn reads next, so 1 means the second record. It is kept
    // in the list, so two walks at once would disturb each other.
    list_->cursor = 1;
    *found = TRUE;
}

void PLUG_IN_MANAGER::viewNextPlugIn(PLUG_IN_INFO** info, Boolean* found) {
    *found = FALSE;
    // Does not rebuild, even when a folder has changed since the walk began; a scan here would
    // replace the list under the caller.
    if (!list_ || list_->cursor >= list_->size()) return;
    *info = list_->at(list_->cursor++);
    *found = TRUE;
}

void PLUG_IN_MANAGER::viewFirstPlugInName(const char** name, Boolean* found) {
    ENGINE_ROUTINE;
    PLUG_IN_INFO* info = nullptr;
    viewFirstPlugIn(&info, found);
    // The name points into the record, so it must not be kept past a rebuild.
    if (*found) *name = info->plug_in_name.c_str();
}

void PLUG_IN_MANAGER::viewNextPlugInName(const char** name, Boolean* found) {
    PLUG_IN_INFO* info = nullptr;
    viewNextPlugIn(&info, found);
    if (*found) *name = info->plug_in_name.c_str();
}

PLUG_IN_INFO* PLUG_IN_MANAGER::makeRecord() {
    PLUG_IN_INFO* record = nullptr;
    // Filters need the record type that also keeps the byte after the header.
    if (kind_ == PLUG_IN_KIND_FILTER) {
        record = new (std::nothrow) FILTER_PLUG_IN_INFO;
    } else {
        record = new (std::nothrow) PLUG_IN_INFO;
    }
    if (!record) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_BUILD);
    return record;
}

// Returns false only when memory runs out, which ends the whole scan; a resource that cannot be
// read is skipped and the rest go on.
bool PLUG_IN_MANAGER::appendRecordsOf(PLUG_IN_INFO_LIST* list, const std::string& folder,
                                      const std::string& file_name, const PLUG_IN_RESOURCE_TABLE& table) {
    ENGINE_ROUTINE;
    if (!list) return true;
    // One PiPL anywhere in the table decides for the whole file: its _8BFM resources are then
    // ignored.
    const bool has_pipl = std::any_of(table.resources.begin(), table.resources.end(),
                                      [](const PLUG_IN_RESOURCE& r) { return r.type == RESOURCE_PIPL; });
    const char* type = has_pipl ? RESOURCE_PIPL : RESOURCE_8BFM;
    std::int16_t index = 0;
    for (const PLUG_IN_RESOURCE& resource : table.resources) {
        if (resource.type != type) continue;
        std::string name;
        if (has_pipl) {
            const std::uint8_t* data = nullptr;
            std::uint32_t length = 0;
            std::uint32_t kind = 0;
            // A property list whose kind is missing or unreadable is passed over by itself, while
            // a readable kind that differs ends the file.
            if (!findPlugInProperty(resource.data, resource.length, PLUG_IN_KEY_KIND, &data, &length) ||
                !readPlugInPropertyCode(data, length, &kind))
                continue;
            // A property list of another kind ends the module.
            if (kind != kind_) break;
            if (!findPlugInProperty(resource.data, resource.length, PLUG_IN_KEY_NAME, &data, &length) ||
                !readPlugInPascalName(data, length, &name))
                continue;
        } else if (resource.length < 3 ||
                   !readPlugInCString(resource.data, resource.length, 2, PLUG_IN_NAME_MAX, &name)) {
            continue;
        }
        PLUG_IN_INFO* record = makeRecord();
        if (!record) return false;
        record->folder = folder;
        record->file_name = file_name;
        record->plug_in_name = std::move(name);
        record->kind = kind_;
        // Counts accepted records from 1, so skipped resources use no number: of three with the
        // second skipped, the others get 1 and 2. initForExecute passes this number to
        // entryPointOf.
        record->index = ++index;
        const std::uint8_t* source = resource.data;
        record->setHeader(&source, resource.length);
        // append has already freed the record when it fails, so there is nothing left to delete.
        if (!list->append(record)) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_BUILD);
            return false;
        }
    }
    return true;
}

void PLUG_IN_MANAGER::_buildPlugInInfoList() {
    ENGINE_ROUTINE;
    // current_ points into the list that the next line destroys.
    current_ = nullptr;
    list_.reset(new (std::nothrow) PLUG_IN_INFO_LIST);
    if (!list_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_BUILD);
        return;
    }
    folder_unreadable_ = false;
    std::vector<std::uint8_t> bytes;
    try {
        for (const std::string& folder : viewPlugInDirs()) {
            // A folder that does not exist is passed over quietly. One that exists but cannot be
            // listed sets folder_unreadable_, which findPlugIn later turns into a failure.
            if (!isFolder(folder)) continue;
            std::vector<platform::DirEntry> entries;
            int error = 0;
            if (!platform::listDirectory(folder.c_str(), &entries, &error)) {
                folder_unreadable_ = true;
                continue;
            }
            // The file system's order is arbitrary: byte order of the names.
            std::sort(entries.begin(), entries.end(),
                      [](const platform::DirEntry& a, const platform::DirEntry& b) { return a.name < b.name; });
            for (const platform::DirEntry& entry : entries) {
                const std::string path = folder + entry.name;
                if (platform::pathKind(path.c_str()) != platform::EntryKind::File) continue;
                // Reads the section as data without loading the module, so a scan runs no plug-in
                // code. Files without a readable section are skipped.
                if (platform::readElfSection(path, PLUG_IN_RESOURCE_SECTION, PLUG_IN_TABLE_MAX_BYTES, &bytes) !=
                    platform::ElfSectionRead::Ok)
                    continue;
                PLUG_IN_RESOURCE_TABLE table;
                if (!readPlugInResourceTable(bytes.data(), bytes.size(), &table)) continue;
                if (!appendRecordsOf(list_.get(), folder, entry.name, table)) return;
            }
        }
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_BUILD);
        return;
    }
    // Reached only after a full scan; the early returns above leave the list stale.
    stale_ = false;
}

void PLUG_IN_MANAGER::findPlugIn(const char* name, Boolean* found) {
    ENGINE_ROUTINE;
    *found = FALSE;
    rebuildIfStale();
    if (statusFailed() || !list_) return;
    PLUG_IN_INFO* record = list_->findByName(name);
    if (!record) {
        // An unknown name is normally just not found. It becomes a failure when a folder could not
        // be read, since the plug-in might be in there.
        if (folder_unreadable_) reportError(PLUG_IN_LOOKUP_FAILED, MSG_PLUG_IN_FOLDER_UNREADABLE, LOC_FIND);
        return;
    }
    // The file of the current plug-in when one is current, else the found
    // one's.
    const PLUG_IN_INFO* file = current_ ? current_ : record;
    // The list may be older than the disk, so the file is checked again before the answer is TRUE.
    if (platform::pathKind(file->viewPath().c_str()) != platform::EntryKind::File) {
        reportError(PLUG_IN_LOOKUP_FAILED, MSG_PLUG_IN_FILE_GONE, LOC_FIND);
        return;
    }
    *found = TRUE;
}

void PLUG_IN_MANAGER::initForExecute(const char* name) {
    ENGINE_ROUTINE;
    rebuildIfStale();
    if (statusFailed()) return;
    PLUG_IN_INFO* record = list_ ? list_->findByName(name) : nullptr;
    // No entry point of an earlier plug-in survives a refusal.
    entry_ = nullptr;
    module_.close();
    if (!record) {
        reportError(PLUG_IN_MODULE_NOT_FOUND, MSG_PLUG_IN_MODULE_NOT_FOUND, LOC_INIT);
        return;
    }
    // Set before the file is checked, so reportPlugInError can name the plug-in even when a later
    // step fails.
    current_ = record;
    const std::string path = record->viewPath();
    std::vector<std::uint8_t> bytes;
    PLUG_IN_RESOURCE_TABLE table;
    std::string entry_name;
    try {
        // The records do not keep the resource table, so it is read again, and a file changed
        // since the scan is judged by its present content.
        if (platform::readElfSection(path, PLUG_IN_RESOURCE_SECTION, PLUG_IN_TABLE_MAX_BYTES, &bytes) !=
                platform::ElfSectionRead::Ok ||
            !readPlugInResourceTable(bytes.data(), bytes.size(), &table)) {
            reportError(PLUG_IN_FILE_ERROR, MSG_PLUG_IN_FILE_ERROR, LOC_INIT);
            return;
        }
        // Checked before the module is opened, because opening a shared library can already run
        // its initialisers.
        if (table.abi_version != PLUG_IN_ABI_VERSION) {
            reportError(PLUG_IN_OTHER_HOST, MSG_PLUG_IN_OTHER_HOST, LOC_INIT);
            return;
        }
        const Status_Code code = entryPointOf(table, record->index, &entry_name);
        if (code == PLUG_IN_FILE_ERROR) {
            reportError(PLUG_IN_FILE_ERROR, MSG_PLUG_IN_FILE_ERROR, LOC_INIT);
            return;
        }
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_INIT);
        return;
    }
    // Covers entryPointOf's other failure, PLUG_IN_NO_ENTRY_POINT, which always comes with an
    // empty name.
    if (entry_name.empty()) {
        reportError(PLUG_IN_NO_ENTRY_POINT, MSG_PLUG_IN_NO_ENTRY_POINT, LOC_INIT);
        return;
    }
    std::string error;
    if (!module_.open(path, &error)) {
        reportError(PLUG_IN_FILE_ERROR, MSG_PLUG_IN_FILE_ERROR, LOC_INIT);
        return;
    }
    entry_ = reinterpret_cast<PlugInEntryProc>(module_.symbol(entry_name.c_str()));
    if (!entry_) {
        // A module without the named symbol is closed again, so an open module and a null entry_
        // are not left together.
        module_.close();
        reportError(PLUG_IN_NO_ENTRY_POINT, MSG_PLUG_IN_NO_ENTRY_POINT, LOC_INIT);
        return;
    }
    // The module gets this word by address in its calls, so a new run starts it at 0 rather than
    // with the last module's value.
    plug_in_data_ = 0;
}

// Prefers the entry name given in a property list and falls back on a numbered name when the table
// has no PiPL at all. A PiPL without an entry name does not use the fallback; the name stays
// empty.
Status_Code PLUG_IN_MANAGER::entryPointOf(const PLUG_IN_RESOURCE_TABLE& table, std::int16_t index,
                                          std::string* name) {
    name->clear();
    bool pipl_seen = false;
    for (const PLUG_IN_RESOURCE& resource : table.resources) {
        if (resource.type != RESOURCE_PIPL) continue;
        pipl_seen = true;
        const std::uint8_t* data = nullptr;
        std::uint32_t length = 0;
        std::string text;
        // Every property list is visited: the last 'wx86' wins.
        if (findPlugInProperty(resource.data, resource.length, PLUG_IN_KEY_ENTRY, &data, &length) &&
            readPlugInCString(data, length, 0, PLUG_IN_NAME_MAX, &text) && !text.empty())
            *name = std::move(text);
    }
    if (!pipl_seen) {
        bool filter_resources = false;
        for (const PLUG_IN_RESOURCE& resource : table.resources) {
            if (resource.type != RESOURCE_8BFM) continue;
            filter_resources = true;
            // The number must exist among the resources: index 2 gives "ENTRYPOINT2" only when an
            // _8BFM resource is numbered 2.
            if (resource.number == static_cast<std::uint32_t>(index)) *name = "ENTRYPOINT" + std::to_string(index);
        }
        // A table with neither resource type is reported as a bad file, not as a missing entry
        // point.
        if (!filter_resources) return PLUG_IN_FILE_ERROR;
    }
    return name->empty() ? PLUG_IN_NO_ENTRY_POINT : 0;
}

// Without a loaded module the caller gets a fixed error result instead of a call through a null
// pointer. With one, the result is whatever the module writes, so callers set it beforehand.
void PLUG_IN_MANAGER::callPlugIn(std::int16_t selector, void* record, std::intptr_t* data, std::int16_t* result) {
    if (!entry_) {
        if (result) *result = NO_ENTRY_RESULT;
        return;
    }
    entry_(selector, record, data, result);
}

void PLUG_IN_MANAGER::callAbout(std::int16_t* result, std::int32_t* first_word) {
    PlugInAboutRecord about;
    std::memset(&about, 0, sizeof about);
    callPlugIn(PLUG_IN_FILTER_ABOUT, &about, &plug_in_data_, result);
    // Copied after the call, so it shows what the module left in the record's first four bytes, or
    // 0 if it wrote nothing there.
    if (first_word) std::memcpy(first_word, &about, sizeof *first_word);
}

void PLUG_IN_MANAGER::endExecute() {
    // entry_ points into the module's code, so it is dropped before the module is closed.
    entry_ = nullptr;
    module_.close();
    plug_in_data_ = 0;
    // From here findPlugIn checks the found record's own file again, not that of the plug-in just
    // run.
    current_ = nullptr;
}

void PLUG_IN_MANAGER::reportPlugInError(std::int16_t code) {
    if (!theSession) return;
    const std::string name = current_ ? current_->plug_in_name : std::string();
    const std::string number = std::to_string(code);
    try {
        // Running out of memory while the text is built loses the message and nothing else.
        theSession->showMessage(fillMessageText(TEXT_PLUG_IN_MODULE_ERROR, {name, number}).c_str());
    } catch (const std::bad_alloc&) {
    }
}

void PLUG_IN_MANAGER::updatePlugInMenu() {
    ENGINE_ROUTINE;
    PLUG_IN_MENU* menu = viewPlugInMenu();
    if (!menu || !menu->find(TEXT_EFFECTS_MENU, TEXT_PLUG_INS_MENU)) return;
    bool added = false;
    // With no folder set the items are left alone and the menu is just disabled.
    if (!viewPlugInDirs().empty()) {
        menu->removeAll();
        rebuildIfStale();
        if (statusFailed()) return;
        for (std::size_t k = 0; list_ && k < list_->size(); ++k) {
            const std::string& name = list_->at(k)->plug_in_name;
            // The id follows the list index, not the menu position, so a command maps back to its
            // record by subtracting FIRST_PLUG_IN_COMMAND_ID + 1.
            const std::int32_t id = FIRST_PLUG_IN_COMMAND_ID + static_cast<std::int32_t>(k) + 1;
            int position = 0;
            // Each name goes in after the entries that sort before or equal to it, which keeps the
            // menu in byte order. If "Blur" is listed before "Add", "Add" is inserted at position
            // 0 but keeps the higher id.
            const int count = menu->count();
            while (position < count && std::strcmp(menu->text(position).c_str(), name.c_str()) <= 0) ++position;
            menu->insert(position, id, name);
            added = true;
        }
    }
    menu->enable(added);
}
