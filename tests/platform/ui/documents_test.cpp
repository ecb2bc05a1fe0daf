#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/documents.h"

namespace {

using platform::ui::Document;
using platform::ui::DocumentManager;
using platform::ui::DocumentTemplate;
using platform::ui::View;

class TextDoc : public Document {
public:
    bool open_answer = true;
    // Replaces saveModified whole, so it never reaches saveChanges: keep_open steers closing,
    // refuse_changes steers saveAllModified.
    bool keep_open = false;
    // Borrowed, may be null; the vector has to outlive the document, which still writes to it on
    // closing.
    std::vector<std::string>* log = nullptr;
    bool onOpenDocument(const std::string& path) override {
        // Logged before the answer, so a refused open leaves an entry too.
        if (log) log->push_back("open " + path);
        return open_answer;
    }
    bool onSaveDocument(const std::string&) override { return true; }
    bool saveModified() override { return !keep_open; }
    // The save question alone: answers refuse_changes negated, logged.
    bool refuse_changes = false;
    bool saveChanges() override {
        if (log) log->push_back("asked " + title());
        return !refuse_changes;
    }
    void onCloseDocument() override {
        if (log) log->push_back("close " + title());
    }
};

class CountingView : public View {
public:
    // Keeps the hints themselves, so a skipped update shows as well as the order.
    std::vector<std::intptr_t> hints;
    void onUpdate(View*, std::intptr_t hint) override { hints.push_back(hint); }
};

// Templates chosen by extension (any case); a path opened twice gives the
// same document; a failed open leaves nothing; the ready hook sees each
// document made.
TEST(DocumentsTest, ManagerOpensByExtensionOnceAndDropsFailedOpens) {
    std::vector<std::string> log;
    bool fail_next = false;
    DocumentManager manager;
    auto factory = [&] {
        auto doc = std::make_unique<TextDoc>();
        doc->log = &log;
        // Read when the factory runs, so setting fail_next later affects only documents made after
        // that.
        doc->open_answer = !fail_next;
        return doc;
    };
    DocumentTemplate* text = manager.addTemplate(std::make_unique<DocumentTemplate>(
        "Text", std::vector<std::string>{"txt", "text"}, factory));
    int ready = 0;
    text->setReady([&](Document&) { ++ready; });
    EXPECT_EQ(manager.templateFor("/tmp/a.TXT"), text);
    EXPECT_EQ(manager.templateFor("/tmp/a.png"), nullptr);
    // Here "txt" is the whole file name without a dot, not an extension.
    EXPECT_EQ(manager.templateFor("/tmp/txt"), nullptr);

    Document* a = manager.openDocument("/tmp/dir/a.Txt");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->title(), "a.Txt");
    EXPECT_EQ(a->documentTemplate(), text);
    // The path reduces to /tmp/dir/a.Txt, which is already open.
    EXPECT_EQ(manager.openDocument("/tmp/dir/../dir/./a.Txt"), a);
    EXPECT_EQ(manager.documents().size(), 1u);
    fail_next = true;
    EXPECT_EQ(manager.openDocument("/tmp/b.txt"), nullptr);
    EXPECT_EQ(manager.openDocument("/tmp/c.gif"), nullptr);
    EXPECT_EQ(manager.documents().size(), 1u);
    EXPECT_EQ(ready, 1);
    // Four openDocument calls give two entries: the repeated path was not opened again and c.gif
    // matched no template, while b.txt was tried and refused.
    EXPECT_EQ(log, (std::vector<std::string>{"open /tmp/dir/a.Txt", "open /tmp/b.txt"}));

    // A document whose saveModified says no stays open unless forced.
    static_cast<TextDoc*>(a)->keep_open = true;
    EXPECT_FALSE(manager.closeDocument(a));
    EXPECT_EQ(manager.documents().size(), 1u);
    EXPECT_TRUE(manager.closeDocument(a, true));
    EXPECT_TRUE(manager.documents().empty());
    EXPECT_EQ(log.back(), "close a.Txt");
}

// saveAllModified asks the documents in the order they came, stops at the
// first refusal and closes none.
TEST(DocumentsTest, SaveAllModifiedStopsAtTheFirstRefusalAndClosesNothing) {
    // Declared before the manager so that it is destroyed after it; three documents holding its
    // address are still open when the test ends.
    std::vector<std::string> log;
    DocumentManager manager;
    manager.addTemplate(std::make_unique<DocumentTemplate>("Text", std::vector<std::string>{"txt"}, [&] {
        auto doc = std::make_unique<TextDoc>();
        doc->log = &log;
        return doc;
    }));
    std::vector<TextDoc*> docs;
    for (const char* path : {"/tmp/a.txt", "/tmp/b.txt", "/tmp/c.txt"})
        docs.push_back(static_cast<TextDoc*>(manager.openDocument(path)));
    // Drops the three "open" entries, leaving only the questions to compare.
    log.clear();
    EXPECT_TRUE(manager.saveAllModified());
    EXPECT_EQ(log, (std::vector<std::string>{"asked a.txt", "asked b.txt", "asked c.txt"}));
    log.clear();
    docs[1]->refuse_changes = true;
    EXPECT_FALSE(manager.saveAllModified());
    // The second document refuses, so c.txt is never asked.
    EXPECT_EQ(log, (std::vector<std::string>{"asked a.txt", "asked b.txt"}));
    EXPECT_EQ(manager.documents().size(), 3u);
}

// Views hear every change but their own and are detached when the document
// closes; a view that goes first detaches itself.
TEST(DocumentsTest, ViewsFollowTheirDocument) {
    DocumentManager manager;
    DocumentTemplate* text = manager.addTemplate(std::make_unique<DocumentTemplate>(
        "Text", std::vector<std::string>{"txt"}, [] { return std::make_unique<TextDoc>(); }));
    Document* doc = manager.newDocument(text);
    ASSERT_NE(doc, nullptr);
    CountingView first, second;
    {
        CountingView passing;
        passing.setDocument(doc);
        EXPECT_EQ(doc->views().size(), 1u);
    }
    EXPECT_TRUE(doc->views().empty());
    first.setDocument(doc);
    second.setDocument(doc);
    // The sender is skipped, so 7 reaches only second; the null sender below lets 8 reach both.
    doc->updateAllViews(&first, 7);
    doc->updateAllViews(nullptr, 8);
    EXPECT_EQ(first.hints, (std::vector<std::intptr_t>{8}));
    EXPECT_EQ(second.hints, (std::vector<std::intptr_t>{7, 8}));
    EXPECT_TRUE(manager.closeDocument(doc));
    // The views outlive the document here, so a pointer left in them would dangle.
    EXPECT_EQ(first.document(), nullptr);
    EXPECT_EQ(second.document(), nullptr);
}

}  // namespace
