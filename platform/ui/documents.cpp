/*
 * Keeps the link between documents and views in step on both sides, and takes documents from
 * creation to close. addView and removeView change the document's list and the view's back pointer
 * together, and both destructors undo the link, so either side may go first. New and opened
 * documents take the same path: replaceSingle makes room, the template makes the object, the
 * document fills itself, and adopt stores it before the ready hook runs. Closing detaches views
 * but does not delete them.
 */
#include "platform/ui/documents.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace platform::ui {

namespace {

// The last extension in lower case without its dot: "Plan.VTL" gives "vtl", "a.tar.gz" gives "gz",
// and a name without an extension gives an empty string.
std::string lowerExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    // std::tolower is undefined for negative values other than EOF, which a plain char can hold
    // for non-ASCII bytes, hence the cast to unsigned char.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Normalises the text of the path without resolving symbolic links: "x/../a.vtl" and "a.vtl" come
// out equal. If the absolute form cannot be had, the path is normalised as given.
std::filesystem::path normalPath(const std::string& path) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) absolute = path;
    return absolute.lexically_normal();
}

}  // namespace

Document::~Document() {
    // The back pointers are cleared directly, because removeView would erase from views_ during
    // this walk.
    for (View* view : views_) view->document_ = nullptr;
}

void Document::setPathName(const std::string& path, bool keep_title) {
    path_ = path;
    if (!keep_title) title_ = std::filesystem::path(path).filename().string();
}

void Document::addView(View* view) {
    if (!view || std::find(views_.begin(), views_.end(), view) != views_.end()) return;
    // A view shows one document at a time; the former one must drop it, or it would go on sending
    // it updates.
    if (view->document_ && view->document_ != this) view->document_->removeView(view);
    views_.push_back(view);
    view->document_ = this;
}

void Document::removeView(View* view) {
    auto it = std::find(views_.begin(), views_.end(), view);
    if (it == views_.end()) return;
    views_.erase(it);
    view->document_ = nullptr;
}

void Document::updateAllViews(View* sender, std::intptr_t hint) {
    const std::vector<View*> views = views_;  // a view may detach in its update
    for (View* view : views) {
        if (view != sender) view->onUpdate(sender, hint);
    }
}

View::~View() {
    if (document_) document_->removeView(this);
}

void View::setDocument(Document* document) {
    if (document == document_) return;
    // removeView also clears document_, so a null argument simply leaves the view detached.
    if (document_) document_->removeView(this);
    if (document) document->addView(this);
}

bool DocumentTemplate::matches(const std::string& path) const {
    const std::string ext = lowerExtension(path);
    return !ext.empty() && std::find(extensions_.begin(), extensions_.end(), ext) != extensions_.end();
}

// Forced, so no document can refuse; templates_ is still alive here for the closed hooks.
DocumentManager::~DocumentManager() { closeAll(true); }

DocumentTemplate* DocumentManager::addTemplate(std::unique_ptr<DocumentTemplate> document_template) {
    templates_.push_back(std::move(document_template));
    return templates_.back().get();
}

// Templates are tried in the order they were added, so the earlier one wins a shared extension.
DocumentTemplate* DocumentManager::templateFor(const std::string& path) const {
    for (const auto& t : templates_) {
        if (t->matches(path)) return t.get();
    }
    return nullptr;
}

Document* DocumentManager::adopt(std::unique_ptr<Document> document, DocumentTemplate* document_template) {
    document->template_ = document_template;
    documents_.push_back(std::move(document));
    Document* made = documents_.back().get();
    // Runs last, so the hook finds the document already filled and listed in documents_.
    if (document_template && document_template->ready()) document_template->ready()(*made);
    return made;
}

bool DocumentManager::replaceSingle(DocumentTemplate* document_template) {
    if (!dynamic_cast<SingleDocumentTemplate*>(document_template)) return true;
    auto it = std::find_if(documents_.begin(), documents_.end(), [document_template](const std::unique_ptr<Document>& d) {
        return d->template_ == document_template;
    });
    if (it == documents_.end()) return true;
    Document* old = it->get();
    if (!old->saveModified()) return false;
    old->onCloseDocument();
    // Looked up again because onCloseDocument is virtual and may change documents_, which would
    // invalidate the iterator.
    it = std::find_if(documents_.begin(), documents_.end(), [old](const std::unique_ptr<Document>& d) { return d.get() == old; });
    if (it == documents_.end()) return true;
    std::unique_ptr<Document> owned = std::move(*it);
    documents_.erase(it);
    // Walks a copy, since removeView erases from the document's own list.
    const std::vector<View*> views = owned->views();
    for (View* view : views) owned->removeView(view);
    return true;
}

Document* DocumentManager::newDocument(DocumentTemplate* document_template) {
    if (!document_template) return nullptr;
    if (!replaceSingle(document_template)) return nullptr;
    std::unique_ptr<Document> document = document_template->makeDocument();
    if (!document) return nullptr;
    // Set ahead of adopt so that onNewDocument can already use documentTemplate().
    document->template_ = document_template;
    if (!document->onNewDocument()) return nullptr;
    return adopt(std::move(document), document_template);
}

Document* DocumentManager::findOpen(const std::string& path) const {
    const std::filesystem::path wanted = normalPath(path);
    for (const auto& document : documents_) {
        if (!document->pathName().empty() && normalPath(document->pathName()) == wanted) return document.get();
    }
    return nullptr;
}

Document* DocumentManager::openDocument(const std::string& path, DocumentTemplate* document_template) {
    if (Document* open = findOpen(path)) return open;
    if (!document_template) document_template = templateFor(path);
    if (!document_template) return nullptr;
    // Once this succeeds, a later failure returns null with the template's former document already
    // closed.
    if (!replaceSingle(document_template)) return nullptr;
    std::unique_ptr<Document> document = document_template->makeDocument();
    if (!document) return nullptr;
    document->template_ = document_template;
    if (!document->onOpenDocument(path)) return nullptr;
    // A path or title that the document set while loading is kept; only what is still empty is
    // filled in from path.
    if (document->pathName().empty()) document->setPathName(path, !document->title().empty());
    document->setModified(false);
    return adopt(std::move(document), document_template);
}

bool DocumentManager::closeDocument(Document* document, bool force) {
    // The lookup comes before any use of the pointer, so null or a document not held here gives
    // false without being dereferenced.
    auto it = std::find_if(documents_.begin(), documents_.end(),
                           [document](const std::unique_ptr<Document>& d) { return d.get() == document; });
    if (it == documents_.end()) return false;
    if (!force && !document->saveModified()) return false;
    document->onCloseDocument();
    std::unique_ptr<Document> owned = std::move(*it);
    documents_.erase(it);
    const std::vector<View*> views = owned->views();
    for (View* view : views) owned->removeView(view);
    // The document has left documents_ and has no views by now, but owned keeps it alive until the
    // hook returns.
    if (auto* single = dynamic_cast<SingleDocumentTemplate*>(owned->template_); single && single->closed())
        single->closed()(*owned);
    return true;
}

bool DocumentManager::saveAllModified() {
    // A document's save may open others (Save As never does, but a question
    // must not walk a vector that changes under it).
    std::vector<Document*> asked;
    for (const auto& document : documents_) asked.push_back(document.get());
    for (Document* document : asked) {
        // Compares pointer values only, so a document that closed during an earlier question is
        // skipped without being touched.
        const bool still_open = std::any_of(documents_.begin(), documents_.end(),
                                            [document](const std::unique_ptr<Document>& d) { return d.get() == document; });
        if (still_open && !document->saveChanges()) return false;
    }
    return true;
}

bool DocumentManager::closeAll(bool force) {
    bool all = true;
    while (!documents_.empty()) {
        Document* last = documents_.back().get();
        // Goes from the newest to the oldest; a refusal leaves that document and the older ones
        // open, while the newer ones are already closed.
        if (!closeDocument(last, force)) {
            all = false;
            break;
        }
    }
    return all;
}

}  // namespace platform::ui
