// CDocumentLists: the open-documents list and the Documents-menu list.
#include "app/frame/document_list.h"

#include <algorithm>

namespace app::frame {

namespace {

// Keeps the open documents and the recent-documents menu as two separately owned lists, so a
// change of name has to reach an entry in each. The menu list keeps its ids consecutive: an
// entry's id is FIRST_DOCUMENT_ID plus its position, and adding, activating and closing renumber
// the entries they shift. Activation moves or adds a menu entry at the head, while closing removes
// entries and may refill the menu from the open list.
bool holds(const CDocumentLists::List& list, platform::ui::Document* document, const std::string& name) {
    return std::any_of(list.begin(), list.end(), [&](const std::unique_ptr<CWindowListEntry>& entry) {
        return entry->document == document && entry->name == name;
    });
}

bool holdsName(const CDocumentLists::List& list, const std::string& name) {
    return std::any_of(list.begin(), list.end(),
                       [&](const std::unique_ptr<CWindowListEntry>& entry) { return entry->name == name; });
}

}  // namespace

void CDocumentLists::add(platform::ui::Document* document, const std::string& name, bool add_to_open) {
    if (add_to_open && !holds(open_, document, name)) {
        open_.push_front(std::make_unique<CWindowListEntry>(document, name, 0));
    }
    // An entry already in the menu keeps its place here; moving it to the head is left to
    // activate.
    if (holds(menu_, document, name)) return;
    std::unique_ptr<CWindowListEntry> entry;
    if (menu_.size() >= MENU_CAPACITY) {
        // Moving the pointer out first keeps the object alive when its emptied node is popped.
        entry = std::move(menu_.back());
        menu_.pop_back();
        entry->Set(document, name, FIRST_DOCUMENT_ID);
    } else {
        entry = std::make_unique<CWindowListEntry>(document, name, FIRST_DOCUMENT_ID);
    }
    // Runs before the insertion so the new head is not counted: 33805 and 33806 become 33806 and
    // 33807, and the new entry holds 33805.
    for (auto& other : menu_) ++other->command_id;
    menu_.push_front(std::move(entry));
}

std::size_t CDocumentLists::activate(platform::ui::Document* document, const std::string& name, bool menu_present) {
    if (menu_.empty()) return 0;
    // The first entry matching either way wins, so one with the same name but another document can
    // be found; it moves to the head with its document and name unchanged.
    auto found = std::find_if(menu_.begin(), menu_.end(), [&](const std::unique_ptr<CWindowListEntry>& entry) {
        return entry->document == document || entry->name == name;
    });
    if (found != menu_.end()) {
        if ((*found)->document == document) {
            (*found)->name = name;
            for (auto& entry : open_) {
                if (entry->document == document) {
                    entry->name = name;
                    break;
                }
            }
        }
    } else if (std::none_of(open_.begin(), open_.end(), [&](const std::unique_ptr<CWindowListEntry>& entry) {
                   return entry->document == document;
               })) {
        return 0;
    }
    if (!menu_present) return 0;
    if (found == menu_.end()) {
        // Neither the document nor the name is in the menu list here, so add does insert, and each
        // position changes.
        add(document, name, false);
        return menu_.size();
    }
    const auto position = static_cast<std::size_t>(std::distance(menu_.begin(), found));
    // With the match at position 2, ids 33805 and 33806 go up by one, the match takes 33805 and
    // the answer is 3. Entries behind it keep their ids.
    for (auto it = menu_.begin(); it != found; ++it) ++(*it)->command_id;
    (*found)->command_id = FIRST_DOCUMENT_ID;
    menu_.splice(menu_.begin(), menu_, found);
    return position + 1;
}

void CDocumentLists::rename(platform::ui::Document* document, const std::string& name) {
    for (List* list : {&open_, &menu_}) {
        for (auto& entry : *list) {
            if (entry->document == document) {
                entry->name = name;
                break;
            }
        }
    }
}

namespace {

// Rule 5 with a test for the entries that go.
template <typename Goes>
void closeEntries(CDocumentLists::List& open, CDocumentLists::List& menu, Goes goes) {
    auto open_entry =
        std::find_if(open.begin(), open.end(), [&](const std::unique_ptr<CWindowListEntry>& entry) { return goes(*entry); });
    if (open_entry != open.end()) open.erase(open_entry);
    // Counts the entries removed so far, which is how far each later id drops: if the second and
    // third of four go, the last falls from 33808 to 33806.
    std::int32_t removed = 0;
    for (auto it = menu.begin(); it != menu.end();) {
        if (goes(**it)) {
            it = menu.erase(it);
            ++removed;
        } else {
            (*it)->command_id -= removed;
            ++it;
        }
    }
    if (menu.size() >= MENU_CAPACITY) return;
    // At most one entry is added per close, even if several went. The size is read before the
    // insertion, so with nine entries the new id is 33814.
    for (const auto& entry : open) {
        if (holdsName(menu, entry->name)) continue;
        menu.push_back(std::make_unique<CWindowListEntry>(entry->document, entry->name,
                                                        FIRST_DOCUMENT_ID + static_cast<std::int32_t>(menu.size())));
        break;
    }
}

}  // namespace

void CDocumentLists::close(const std::string& name) {
    closeEntries(open_, menu_, [&](const CWindowListEntry& entry) { return entry.name == name; });
}

void CDocumentLists::close(platform::ui::Document* document) {
    closeEntries(open_, menu_, [&](const CWindowListEntry& entry) { return entry.document == document; });
}

// Each list is filled only if empty. Adding at the head reverses the given order, so the last
// document given comes first in both lists.
void CDocumentLists::fill(const std::vector<std::pair<platform::ui::Document*, std::string>>& documents) {
    if (open_.empty()) {
        for (const auto& [document, name] : documents) {
            open_.push_front(std::make_unique<CWindowListEntry>(document, name, 0));
        }
    }
    if (menu_.empty()) {
        for (const auto& entry : open_) {
            if (menu_.size() >= MENU_CAPACITY) break;
            menu_.push_back(std::make_unique<CWindowListEntry>(
                entry->document, entry->name, FIRST_DOCUMENT_ID + static_cast<std::int32_t>(menu_.size())));
        }
    }
}

// The result points into the list, and a later add to a full list may reuse that object for
// another document.
const CWindowListEntry* CDocumentLists::menuEntryNumbered(std::int32_t id) const {
    for (const auto& entry : menu_) {
        if (entry->command_id == id) return entry.get();
    }
    return nullptr;
}

const CWindowListEntry* CDocumentLists::entryNamed(const std::string& name) const {
    for (const List* list : {&menu_, &open_}) {
        for (const auto& entry : *list) {
            if (entry->name == name) return entry.get();
        }
    }
    return nullptr;
}

}  // namespace app::frame
