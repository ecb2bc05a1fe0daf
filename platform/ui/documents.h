// Documents, views, document templates and the document manager: the bases
// the program's documents and views derive from.
//
// A Document holds one file's content (its path, title and modified mark) and
// the views that show it; it is a command target (after its active view). A
// View is a widget that shows one document; it hears the document's changes
// through onUpdate. A DocumentTemplate names a kind of document (its name,
// its file filter's extensions) and makes its documents; once a document is
// made and filled, the template's ready hook gives it its window (the frames
// set the hook). The DocumentManager owns the templates and the open
// documents: it picks the template of a path by its extension, opens a path
// that is open already only once, and closes documents.
// A SingleDocumentTemplate keeps one document at a time: a new or opened
// document of it first closes the one before (asking saveModified; a
// refusal keeps the old one and makes nothing), whose views and frame stay
// for the next; its closed hook runs only when its document closes for good
// (closeDocument, closeAll), so that its frame can go with it.
//
// GUI thread only.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/command_routing.h"

namespace platform::ui {

class DocumentTemplate;
class View;

class Document : public CommandTarget {
public:
    Document() = default;
    ~Document() override;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // A new, empty document; false: it could not be made (the manager drops it).
    virtual bool onNewDocument() { return true; }
    // Fills the document from path; false: not opened (the manager drops it).
    virtual bool onOpenDocument(const std::string& path) = 0;
    // Writes the document to path; false: not saved.
    virtual bool onSaveDocument(const std::string& path) = 0;
    // Before the document closes: false keeps it open (the user's answer).
    virtual bool saveModified() { return true; }
    // The question whether to save changes alone (a modified document asks
    // it; Save runs the document's save): false keeps the document open
    // (the user cancelled, or the save failed). Nothing else of the close is
    // done, so a close that another document refuses leaves this one as it
    // was.
    virtual bool saveChanges() { return true; }
    // The document is about to be destroyed (its views are detached first).
    virtual void onCloseDocument() {}

    const std::string& pathName() const { return path_; }
    // Sets the path; the title becomes the path's file name unless keep_title.
    void setPathName(const std::string& path, bool keep_title = false);
    const std::string& title() const { return title_; }
    virtual void setTitle(const std::string& title) { title_ = title; }
    bool isModified() const { return modified_; }
    void setModified(bool modified = true) { modified_ = modified; }
    DocumentTemplate* documentTemplate() const { return template_; }

    // The views showing the document (not owned: a view detaches itself when
    // it goes away).
    const std::vector<View*>& views() const { return views_; }
    void addView(View* view);
    void removeView(View* view);
    // Tells every view but sender about a change (hint: the change's kind).
    void updateAllViews(View* sender, std::intptr_t hint = 0);

private:
    friend class DocumentManager;
    std::string path_;
    std::string title_;
    bool modified_ = false;
    DocumentTemplate* template_ = nullptr;
    std::vector<View*> views_;
};

class View : public QWidget, public CommandTarget {
public:
    explicit View(QWidget* parent = nullptr) : QWidget(parent) {}
    ~View() override;

    Document* document() const { return document_; }
    // Attaches the view to document (detaching it from the one before).
    void setDocument(Document* document);
    // A change of the document another view (or the document) made.
    virtual void onUpdate(View* sender, std::intptr_t hint) {
        (void)sender;
        (void)hint;
        update();
    }

private:
    friend class Document;
    Document* document_ = nullptr;
};

class DocumentTemplate {
public:
    using Factory = std::function<std::unique_ptr<Document>()>;
    using Ready = std::function<void(Document& document)>;

    // name: the kind's name; extensions: lower case, without the dot ("vtl").
    DocumentTemplate(std::string name, std::vector<std::string> extensions, Factory factory)
        : name_(std::move(name)), extensions_(std::move(extensions)), factory_(std::move(factory)) {}
    virtual ~DocumentTemplate() = default;
    DocumentTemplate(const DocumentTemplate&) = delete;
    DocumentTemplate& operator=(const DocumentTemplate&) = delete;

    const std::string& name() const { return name_; }
    const std::vector<std::string>& extensions() const { return extensions_; }
    // True when path's extension (any case) is one of the template's.
    bool matches(const std::string& path) const;
    std::unique_ptr<Document> makeDocument() const { return factory_ ? factory_() : nullptr; }
    // The hook run on every document made and filled (null: none).
    void setReady(Ready ready) { ready_ = std::move(ready); }
    const Ready& ready() const { return ready_; }

private:
    std::string name_;
    std::vector<std::string> extensions_;
    Factory factory_;
    Ready ready_;
};

class SingleDocumentTemplate : public DocumentTemplate {
public:
    using Closed = std::function<void(Document& document)>;
    using DocumentTemplate::DocumentTemplate;

    // The hook run when the template's document closes for good (null: none).
    void setClosed(Closed closed) { closed_ = std::move(closed); }
    const Closed& closed() const { return closed_; }

private:
    Closed closed_;
};

class DocumentManager {
public:
    DocumentManager() = default;
    ~DocumentManager();
    DocumentManager(const DocumentManager&) = delete;
    DocumentManager& operator=(const DocumentManager&) = delete;

    DocumentTemplate* addTemplate(std::unique_ptr<DocumentTemplate> document_template);
    const std::vector<std::unique_ptr<DocumentTemplate>>& templates() const { return templates_; }
    // The first template whose extensions hold path's; null when none does.
    DocumentTemplate* templateFor(const std::string& path) const;

    // A new document of the template; null when it could not be made.
    Document* newDocument(DocumentTemplate* document_template);
    // The document of path: the open one when the path is open already,
    // otherwise a new one of document_template (null: the template of the
    // path) filled from the path. Null when no template takes the path or
    // the document could not be opened.
    Document* openDocument(const std::string& path, DocumentTemplate* document_template = nullptr);
    // The open document of path (paths compared after making them absolute
    // and normal); null when none.
    Document* findOpen(const std::string& path) const;
    // Closes document: asks saveModified (force: not asked), then
    // onCloseDocument, detaches its views and destroys it. False when it
    // stays open.
    bool closeDocument(Document* document, bool force = false);
    // Closes every document; false when one stays open.
    bool closeAll(bool force = false);
    // Asks every document, in the order they came, saveChanges; false at the
    // first that refuses (the documents after it are not asked). Nothing is
    // closed.
    bool saveAllModified();
    const std::vector<std::unique_ptr<Document>>& documents() const { return documents_; }

private:
    // A single template's open document closed to make room (false: it
    // stays, the user's answer).
    bool replaceSingle(DocumentTemplate* document_template);
    Document* adopt(std::unique_ptr<Document> document, DocumentTemplate* document_template);
    std::vector<std::unique_ptr<DocumentTemplate>> templates_;
    std::vector<std::unique_ptr<Document>> documents_;
};

}  // namespace platform::ui
