/*
 * Runs a process's scratch folder and the temporary stores in it. The folder's lock shows that its
 * owner is alive, and a mark file written only under that lock shows that the folder belongs to
 * this scheme. A sweep therefore empties only folders that are marked and whose lock it can take.
 * New stores get a generated path and are put on one of two lists, through which the destructor
 * deletes those left before it cleans the folder and lets go of the lock.
 */
#include "engine/model/picture/scratch_manager.h"

#include <sys/stat.h>

#include <unistd.h>

#include <new>
#include <vector>

#include "engine/foundation/core/os_file.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/layers/op_raster_mgr.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/pixels/store/curr_pix_store.h"
#include "engine/pixels/store/picture_file_layout.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/pix_store_list.h"
#include "engine/pixels/store/simple_raster.h"
#include "platform/file_io.h"

namespace {

constexpr const char* LOC_CONSTRUCTOR = "SCRATCH_MANAGER::SCRATCH_MANAGER( SCRATCH_PATH * )";
constexpr const char* LOC_TMP_STORE = "SCRATCH_MANAGER::viewTmpStore( PIX_STORE **, Boolean )";
constexpr const char* LOC_SIMPLE_STORE = "SCRATCH_MANAGER::viewSimpleStore( PIX_STORE ** )";

// "/tmp//" becomes "/tmp", but "/" stays. Locking and sweeping both use this form, so they name a
// folder the same way.
std::string withoutSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

// Each step runs only if the one before it gave an object, so a null picture_directory_ at the end
// stands for a failure anywhere in the chain. The manager then stays usable as an object with null
// members, and its destructor still releases the lock.
SCRATCH_MANAGER::SCRATCH_MANAGER(SCRATCH_PATH* path) {
    ENGINE_ROUTINE;
    Boolean existed = FALSE;
    OS_FILE::createDirectory(path, &existed);
    // A failure to create the folder is dropped so that it does not stop the steps below, which
    // test the status.
    if (statusFailed()) clearError();
    // The lock comes before writeOwnerMark, which writes nothing without it.
    lock_fd_ = platform::tryLockExclusive(withoutSlash(path->viewString()).c_str(), false, nullptr);
    folder_ = new (std::nothrow) VL_PATH(path);
    if (folder_) writeOwnerMark();
    if (folder_) raster_mgr_ = new (std::nothrow) OP_RASTER_MGR(path, nullptr);
    if (raster_mgr_ && !statusFailed()) tmp_stores_ = new (std::nothrow) PIX_STORE_LIST(PIX_STORE_LIST::transient());
    if (tmp_stores_ && !statusFailed()) {
        simple_stores_ = new (std::nothrow) PIX_STORE_LIST(PIX_STORE_LIST::transient());
    }
    if (simple_stores_ && !statusFailed()) picture_directory_ = new (std::nothrow) PICTURE_DIRECTORY(folder_);
    if (!picture_directory_ || statusFailed()) {
        if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONSTRUCTOR);
        // The deletes run on a new level, so the failure reported above is kept for the caller.
        openLevel();
        delete picture_directory_;
        picture_directory_ = nullptr;
        delete simple_stores_;
        delete tmp_stores_;
        delete raster_mgr_;
        delete folder_;
        simple_stores_ = tmp_stores_ = nullptr;
        raster_mgr_ = nullptr;
        folder_ = nullptr;
    }
}

// Order matters: stores close their files before the folder is emptied, cleanFolder still needs
// raster_mgr_ and folder_, and the lock goes last so that no other process can sweep the folder
// meanwhile.
SCRATCH_MANAGER::~SCRATCH_MANAGER() {
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    delete picture_directory_;
    picture_directory_ = nullptr;
    deleteListed(simple_stores_);
    deleteListed(tmp_stores_);
    delete simple_stores_;
    delete tmp_stores_;
    cleanFolder();
    if (statusFailed()) clearError();
    delete raster_mgr_;
    delete folder_;
    platform::unlockFile(lock_fd_);
}

void SCRATCH_MANAGER::deleteListed(PIX_STORE_LIST* list) {
    ENGINE_ROUTINE;
    if (!list) return;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    // The loop asks for the first member again each time because the body takes it off the list.
    // Failures of a single store are cleared below so that the remaining stores are still deleted.
    for (list->viewFirst(&member, &found); found && !statusFailed(); list->viewFirst(&member, &found)) {
        list->remove();
        // The store's own release would look for itself in the lists again.
        // A store still open (a defined pattern the session shows, a
        // thumbnail) gives its data up first, so its file is closed before
        // the store goes.
        auto* store = static_cast<PIX_STORE*>(member);
        store->removeData();
        if (statusFailed()) clearError();
        delete store;
        if (statusFailed()) clearError();
    }
}

// An empty parent means /tmp/. The result ends in a slash, or is empty when no folder could be
// made. Sweeping comes after the making, so the new folder can be named as the one to keep.
std::string SCRATCH_MANAGER::makePrivateFolder(const std::string& parent) {
    std::string base = parent.empty() ? "/tmp/" : parent;
    if (base.back() != '/') base += '/';
    std::string made;
    if (!platform::makePrivateDirectory((base + SCRATCH_FOLDER_PREFIX).c_str(), &made, nullptr)) return {};
    sweepStaleFolders(base, made);
    return made + "/";
}

void SCRATCH_MANAGER::sweepStaleFolders(const std::string& parent, const std::string& keep) {
    ENGINE_ROUTINE;
    std::vector<platform::DirEntry> entries;
    const std::string base = withoutSlash(parent);
    if (!platform::listDirectory(base.c_str(), &entries, nullptr)) return;
    const std::string own = withoutSlash(keep);
    for (const platform::DirEntry& entry : entries) {
        if (entry.name.rfind(SCRATCH_FOLDER_PREFIX, 0) != 0) continue;
        const std::string folder = base + "/" + entry.name;
        if (folder == own || platform::linkKind(folder.c_str()) != platform::EntryKind::Directory) continue;
        struct stat info {};
        // lstat looks at the entry itself and not at a link's target; folders of other users are
        // passed over.
        if (::lstat(folder.c_str(), &info) != 0 || info.st_uid != ::geteuid()) continue;
        // A folder just made by another process may not be locked yet. It has no mark either, so
        // it is left alone here.
        if (platform::pathKind((folder + "/" + SCRATCH_OWNER_MARK).c_str()) != platform::EntryKind::File) continue;
        const int fd = platform::tryLockExclusive(folder.c_str(), false, nullptr);
        if (fd < 0) continue;  // its process still runs
        VL_PATH path((folder + "/").c_str());
        OS_FILE::removeDirContent(&path);
        // One folder that cannot be emptied does not stop the sweep of the others.
        if (statusFailed()) clearError();
        (void)platform::removeEmptyDirectory(folder.c_str(), nullptr);
        // The lock is held until the folder has been dealt with, so no other sweep works on it at
        // the same time.
        platform::unlockFile(fd);
    }
}

void SCRATCH_MANAGER::viewTmpStore(PIX_STORE** store, Boolean current) {
    ENGINE_ROUTINE;
    *store = nullptr;
    VL_PATH* name = nullptr;
    if (raster_mgr_) raster_mgr_->genScratchPathName(&name);
    if (statusFailed()) return;
    PIX_STORE* made = nullptr;
    if (current) {
        // The picture's temporary current store: sub-file 2 of a file of its
        // own, laid out as the one in the picture file.
        auto* curr = new (std::nothrow) CURR_PIX_STORE(name);
        // A failed constructor is not handled here; listNew sees the failed status and deletes the
        // store.
        if (curr && !statusFailed()) curr->setFileId(PICTURE_CURRENT_STORE_ID);
        made = curr;
    } else {
        made = new (std::nothrow) VL_RASTER_FILE(name);
    }
    listNew(made, tmp_stores_, store, LOC_TMP_STORE);
}

void SCRATCH_MANAGER::viewSimpleStore(PIX_STORE** store) {
    ENGINE_ROUTINE;
    VL_PATH* name = nullptr;
    if (raster_mgr_) raster_mgr_->genScratchPathName(&name);
    if (statusFailed()) return;
    listNew(new (std::nothrow) SIMPLE_RASTER(name), simple_stores_, store, LOC_SIMPLE_STORE);
}

// Takes over made: it ends up either on the list, where the destructor finds it, or deleted. A
// failure from the store's own constructor arrives here as a failed status, and such a store is
// never listed.
void SCRATCH_MANAGER::listNew(PIX_STORE* made, PIX_STORE_LIST* list, PIX_STORE** store, const char* location) {
    ENGINE_ROUTINE;
    if (!made) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    if (!statusFailed()) list->addAtEnd(made);
    if (statusFailed()) {
        // The delete runs on its own level, so the caller still sees the first failure.
        openLevel();
        delete made;
        *store = nullptr;
        return;
    }
    *store = made;
}

void SCRATCH_MANAGER::removeTmpStore(PIX_STORE* store) {
    ENGINE_ROUTINE;
    if (tmp_stores_) tmp_stores_->removeStore(store);
}

void SCRATCH_MANAGER::removeSimpleStore(PIX_STORE* store) {
    ENGINE_ROUTINE;
    if (simple_stores_) simple_stores_->removeStore(store);
}

// The new store is added only once the old one is off the list. With a null new_store this is a
// plain removal. If adding fails, new_store is not deleted here, unlike in listNew.
void SCRATCH_MANAGER::replaceTmpStore(PIX_STORE* old_store, PIX_STORE* new_store) {
    ENGINE_ROUTINE;
    removeTmpStore(old_store);
    if (statusFailed() || !new_store || !tmp_stores_) return;
    tmp_stores_->addAtEnd(new_store);
}

void SCRATCH_MANAGER::cleanFolder() {
    ENGINE_ROUTINE;
    if (!raster_mgr_ || !folder_) return;
    // A folder that is already gone is no failure; there is nothing to clean.
    if (platform::pathKind(withoutSlash(folder_->viewString()).c_str()) != platform::EntryKind::Directory) return;
    OS_FILE::removeDirContent(folder_);
    if (statusFailed()) return;
    // Emptying the folder took the mark with it. It is written again so that a later sweep can
    // still recognise the folder and remove it.
    writeOwnerMark();
}

void SCRATCH_MANAGER::writeOwnerMark() {
    // Only a folder whose lock this manager holds is marked.
    if (lock_fd_ < 0 || !folder_) return;
    // The name is appended directly, so the folder's path must end in a slash, as
    // makePrivateFolder returns it.
    const std::string mark = std::string(folder_->viewString()) + SCRATCH_OWNER_MARK;
    // Process 4312 writes "4312" and a newline. The sweep checks only that the file exists;
    // whether the owner still runs is told by the lock, not by this number.
    const std::string pid = std::to_string(static_cast<long>(::getpid())) + "\n";
    (void)platform::replaceFile(mark.c_str(), pid.data(), pid.size(), nullptr, 0, nullptr);
}
