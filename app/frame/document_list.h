// CWindowListEntry and CDocumentLists: the main frame's two lists of picture
// windows (the list of all open windows and the recent list) behind the
// Window menu's "&Documents" submenu and the Windows dialog.
//
// Protocol:
//  1. An entry holds a document (not owned), its picture name and a command
//     id. The open-documents list holds an entry per open document (id 0),
//     most recently added first. The menu list holds at most MENU_CAPACITY
//     entries, most recently used first; an entry's id is its menu command,
//     FIRST_DOCUMENT_ID for the head.
//  2. add: with add_to_open, a document not yet in the open list under this
//     name gets an entry at its head. The menu list then stops when it has
//     the document under this name; otherwise a full list takes out its last
//     entry and reuses that very object, else a new entry is made; every
//     entry left gets number + 1 and the new one goes to the head with
//     FIRST_DOCUMENT_ID.
//  3. activate (see the function): the entry of the document (or its name)
//     moves to the head, or the document is added to the menu list.
//  4. rename: the document's entries (matched by document only) take the new
//     name; ids stay.
//  5. close: the first open entry with the name goes; every menu entry with
//     the name goes, the ones after it renumbered; then a menu list with room
//     takes the first open entry whose name it lacks, at its end.
//  6. Entries are owned by the lists and deleted with them.
//
// Not thread-safe; the GUI thread keeps them.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform::ui {
class Document;
}

namespace app::frame {

inline constexpr std::int32_t FIRST_DOCUMENT_ID = 33805;
inline constexpr std::int32_t LAST_DOCUMENT_ID = 33815;
inline constexpr std::size_t MENU_CAPACITY = 10;

class CWindowListEntry {
public:
    CWindowListEntry(platform::ui::Document* document, std::string name, std::int32_t command_id)
        : document(document), name(std::move(name)), command_id(command_id) {}
    // The name is emptied.
    ~CWindowListEntry() { name.clear(); }
    CWindowListEntry(const CWindowListEntry&) = delete;
    CWindowListEntry& operator=(const CWindowListEntry&) = delete;

    // The entry takes another document, name and command id.
    void Set(platform::ui::Document* document_in, const std::string& name_in, std::int32_t command_id_in) {
        document = document_in;
        name = name_in;
        command_id = command_id_in;
    }

    platform::ui::Document* document;
    std::string name;
    std::int32_t command_id;
};

class CDocumentLists {
public:
    using List = std::list<std::unique_ptr<CWindowListEntry>>;

    const List& openList() const { return open_; }
    const List& menuList() const { return menu_; }

    // Rule 2.
    void add(platform::ui::Document* document, const std::string& name, bool add_to_open);

    // Rule 3 up to the menu: nothing (answer 0) when the menu list is empty.
    // The first menu entry with this document or this name is looked up;
    // when it is this document's, it and the open entry of the document take
    // name. When none is found and the document is not in the open list
    // either, nothing (0). Then, when menu_present is false, nothing more
    // (0). Otherwise a found entry at position p moves to the head (the ones
    // before it + 1, it FIRST_DOCUMENT_ID) and the answer is p + 1, the
    // count of menu items to relabel; a document not found is added to the
    // menu list (rule 2 without the open list) and every item is to be
    // relabelled (the answer is the list's length).
    std::size_t activate(platform::ui::Document* document, const std::string& name, bool menu_present);

    // Rules 4 and 5.
    void rename(platform::ui::Document* document, const std::string& name);
    void close(const std::string& name);
    // Rule 5 for a document known by itself: its entries go (not those of
    // another document under the same name), then the menu list is topped
    // up as in rule 5.
    void close(platform::ui::Document* document);

    // Fills an empty open list from documents (each added at the head, in
    // the order given), then an empty menu list from the open list in order
    // (at most MENU_CAPACITY, numbered FIRST_DOCUMENT_ID + position).
    void fill(const std::vector<std::pair<platform::ui::Document*, std::string>>& documents);

    // The menu entry numbered id; null when none.
    const CWindowListEntry* menuEntryNumbered(std::int32_t id) const;
    // The first entry with this name in the menu list, else in the open list;
    // null when none.
    const CWindowListEntry* entryNamed(const std::string& name) const;
    // The first open entry whose document's name (as name_of tells) is name.
    template <typename NameOf>
    const CWindowListEntry* openEntryWithPictureName(const std::string& name, NameOf name_of) const {
        for (const auto& entry : open_) {
            if (entry->document && name_of(entry->document) == name) return entry.get();
        }
        return nullptr;
    }

    void clear() {
        open_.clear();
        menu_.clear();
    }

private:
    List open_;
    List menu_;
};

}  // namespace app::frame
