#include "moviemaker/pages/gallery_view.h"

#include <QListWidget>
#include <QResizeEvent>

#include "moviemaker/document/zephyra_doc.h"

CGalleryView::CGalleryView(QWidget* parent) : CZephyraView(FORM_EMPTY, parent), clips_(new QListWidget(this)) {
    clips_->setGeometry(0, 0, width(), height());
}

void CGalleryView::OnInitialUpdate() {
    CZephyraView::OnInitialUpdate();
    listClips();
}

void CGalleryView::onUpdate(platform::ui::View* sender, std::intptr_t hint) {
    (void)sender;
    (void)hint;
    listClips();
}

QStringList CGalleryView::ListedClips() const {
    QStringList lines;
    for (int i = 0; i < clips_->count(); ++i) lines << clips_->item(i)->text();
    return lines;
}

void CGalleryView::resizeEvent(QResizeEvent* event) {
    CZephyraView::resizeEvent(event);
    clips_->setGeometry(0, 0, event->size().width(), event->size().height());
}

void CGalleryView::listClips() {
    clips_->clear();
    const auto* project = dynamic_cast<const moviemaker::CZephyraDoc*>(document());
    if (!project) return;
    for (int i = 0; i < project->GetClipCount(); ++i)
        clips_->addItem(QString::fromStdString(project->GetClipPath(i)));
}
