// Arbitrary bytes opened as an object file: the container and store checks,
// the object-file header, the schema record and every object the factory
// builds from the entities must refuse damage cleanly.
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/foundation/objects/pers_object_table.h"
#include "engine/foundation/core/vl_path.h"
#include "fuzz_support.h"

namespace {

// Entity ids tried beyond the root.
constexpr std::int32_t IDS_TRIED = 48;

// Every walk a list offers, on a list read from the file: each must end.
void walkList(PERS_LINKED_LIST* list) {
    ENGINE_ROUTINE;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    // The body is empty because the stepping itself is under test: a damaged chain must run out or
    // set an error, and one that loops would hang the run.
    for (list->viewFirst(&member, &found); found && !statusFailed(); list->viewNext(&member, &found)) {
    }
    // An error left standing would carry over into the next walk and hide its result.
    if (statusFailed()) clearError();
    list->viewLast(&member, &found);
    if (statusFailed()) clearError();
    std::int32_t ordinal = 0;
    list->viewOrdinalOf(nullptr, &ordinal);
    if (statusFailed()) clearError();
    list->find(nullptr, &found);
    if (statusFailed()) clearError();
}

void openAndLoad(const std::string& file_path) {
    ENGINE_ROUTINE;
    VL_PATH path(file_path.c_str());
    PERS_OBJECT_FILE file(&path);
    if (statusFailed()) return;
    file.open(TRUE);
    if (statusFailed()) return;
    char kind[24] = {};
    // A header that cannot be read does not end the run; the error is cleared and the objects are
    // still tried.
    file.readApplHeader(0, sizeof kind, kind);
    if (statusFailed()) clearError();
    PERS_OBJECT* object = nullptr;
    file.viewRoot(&object);
    if (statusFailed()) clearError();
    for (std::int32_t id = 1; id <= IDS_TRIED; ++id) {
        // Reset so that a lookup that stores nothing cannot leave the previous object to be walked
        // again.
        object = nullptr;
        file.viewObject(id, &object);
        if (statusFailed()) {
            clearError();
            continue;
        }
        // The cast gives null for a null object as well as for one that is no list, so both are
        // passed over.
        if (auto* list = dynamic_cast<PERS_LINKED_LIST*>(object)) walkList(list);
    }
    // The versions kept by checkpoints.
    file.viewCkptVersion("A");
    // The root is viewed again only if version "A" could be selected; either failure is cleared
    // below, before the close.
    if (!statusFailed()) {
        file.viewRoot(&object);
    }
    if (statusFailed()) clearError();
    file.close(TRUE);
}

// Builds a T outside any file by adding a builtin constructor record as the last argument. A is
// deduced from the call, so callers spell out the integer widths: std::int16_t{4} arrives as 16
// bits, where a bare 4 would be an int.
template <class T, class... A>
T* detached(A... args) {
    return new T(args..., PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, T::CLASS_ID));
}

}  // namespace

void GLIMMORA_FUZZ_SEEDS(const std::string& dir) {
    ENGINE_ROUTINE;
    const std::string work = fuzz::environment().path("seed.pof");
    // A file left by an earlier run is removed before the create; a missing one is no error here.
    std::filesystem::remove(work);
    {
        VL_PATH path(work.c_str());
        PERS_OBJECT_FILE file(&path);
        file.create(20);
        // The 12 letters are followed by zeros up to 20, so the whole array can be written as the
        // header.
        const char kind[20] = "OP_LIST_FILE";
        if (!statusFailed()) file.writeApplHeader(0, 20, kind);
        if (statusFailed()) return;
        file.addObject(detached<PERS_OBJECT_TABLE>());
        auto* array = detached<PERSD_ARRAY>(std::int16_t{4}, std::int32_t{6});
        auto* shorts = detached<PERS_SHORT_ARRAY>(std::int32_t{4});
        auto* node = detached<PERS_LINK>();
        auto* root = detached<PERS_LINK_ARRAY>(std::int32_t{3});
        // The second seed below casts element 0 back to PERSD_ARRAY without a check, so the array
        // has to stay in this slot.
        root->setElementAt(0, array);
        root->setElementAt(1, shorts);
        root->setElementAt(2, node);
        // The three members are not added by themselves; they are handed over through the root's
        // links.
        file.addObject(root);
        file.setRoot(root);
        file.commit();
        if (statusFailed()) return;
        file.close(FALSE);
        if (statusFailed()) return;
    }
    // Read after the block has closed the file and destroyed its object.
    fuzz::writeSeed(dir, "objects", fuzz::readWhole(work));

    // The same file with a checkpoint "A", then changed: two versions.
    {
        VL_PATH path(work.c_str());
        PERS_OBJECT_FILE file(&path);
        file.open(FALSE);
        char out[64] = {};
        Boolean created = FALSE;
        // Taken before the edits, so "A" keeps the old state. The name must match the one
        // openAndLoad asks for, or this seed would not reach that path.
        if (!statusFailed()) file.checkpoint("A", out, &created);
        PERS_OBJECT* root = nullptr;
        if (!statusFailed()) file.viewRoot(&root);
        if (statusFailed()) return;
        auto* array = static_cast<PERSD_ARRAY*>(static_cast<PERS_LINK_ARRAY*>(root)->viewElementAt(0));
        if (array) array->viewElements()[0] = 77;
        // This array is added without a link from the root, so openAndLoad can meet it by id but
        // not through the root's elements.
        file.addObject(detached<PERSD_ARRAY>(std::int16_t{1}, std::int32_t{300}));
        file.commit();
        if (!statusFailed()) file.close(FALSE);
        if (statusFailed()) return;
    }
    fuzz::writeSeed(dir, "objects_with_checkpoint", fuzz::readWhole(work));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input is written to a file first because the object file is opened by path.
    openAndLoad(fuzz::environment().writeInput(data, size, "input.pof"));
    fuzz::ENVIRONMENT::clean();
    return 0;
}
