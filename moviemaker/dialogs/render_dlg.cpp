/*
 * Sets up Qt's save dialog from the module's strings and keeps the typed name in step with the
 * chosen type. The constructor splits the filter string into three lists sharing one index,
 * filterIndex finds the chosen entry, and OnTypeChange uses it to rewrite the extension. On OK,
 * accept lets OnFileNameOK judge the name before Qt takes it.
 */
#include "moviemaker/dialogs/render_dlg.h"

#include <QLineEdit>

#include "moviemaker/entry/zephyra_module.h"
#include "platform/ui/message_box.h"

namespace {

constexpr int IDS_DEFAULT_MOVIE_NAME = 600;
constexpr int IDS_DEFAULT_EXTENSION = 601;
constexpr int IDS_MOVIE_FILTER = 602;
constexpr int IDS_INVALID_FILE_NAME = 1014;

}  // namespace

CRenderDialog::CRenderDialog(QWidget* owner) : QFileDialog(owner) {
    // Qt's own dialog is required: the name is read and rewritten through its line edit, which a
    // desktop dialog would not offer.
    setOption(QFileDialog::DontUseNativeDialog, true);
    // The pattern stays in each filter for Qt to match, hidden from view.
    setOption(QFileDialog::HideNameFilterDetails, true);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setOption(QFileDialog::DontConfirmOverwrite, false);
    setOption(QFileDialog::ReadOnly, false);
    default_extension_ = QString::fromUtf8(ZephyraString(IDS_DEFAULT_EXTENSION));
    // "description|pattern|description|pattern||", a '|' for each NUL.
    const QStringList parts = QString::fromUtf8(ZephyraString(IDS_MOVIE_FILTER)).split(QLatin1Char('|'));
    // A pair with an empty description ends the list. "A|*.asf|B|*.avi||" splits into six parts,
    // the last two empty, and gives the filters "A (*.asf)" and "B (*.avi)" with the extensions
    // "asf" and "avi".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) break;
        filters_ << parts[i] + QStringLiteral(" (") + parts[i + 1] + QLatin1Char(')');
        descriptions_ << parts[i];
        const int dot = parts[i + 1].lastIndexOf(QLatin1Char('.'));
        extensions_ << (dot >= 0 ? parts[i + 1].mid(dot + 1) : QString());
    }
    setNameFilters(filters_);
    setDefaultSuffix(default_extension_);
    for (int i = 0; i < extensions_.size(); ++i) {
        if (extensions_[i].compare(default_extension_, Qt::CaseInsensitive) == 0) {
            selectNameFilter(filters_[i]);
            break;
        }
    }
    selectFile(QString::fromUtf8(ZephyraString(IDS_DEFAULT_MOVIE_NAME)));
    QObject::connect(this, &QFileDialog::filterSelected, this, [this](const QString&) { OnTypeChange(); });
    // The signal tells of the user's choices, so this first call is what turns "MyMovie" into
    // "MyMovie.asf".
    OnTypeChange();
}

int CRenderDialog::filterIndex() const {
    // Qt answers the filter as shown, its pattern hidden.
    const QString chosen = selectedNameFilter();
    const int index = static_cast<int>(filters_.indexOf(chosen));
    return index >= 0 ? index : static_cast<int>(descriptions_.indexOf(chosen));
}

// Found by the object name Qt gives its line edit; the callers must allow for null.
QLineEdit* CRenderDialog::viewFileNameField() const { return findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

void CRenderDialog::OnTypeChange() {
    QLineEdit* field = viewFileNameField();
    if (field == nullptr) return;
    QString name = field->text();
    if (name.isEmpty()) return;
    const int index = filterIndex();
    if (index < 0) return;
    // Under the ASF filter both "trip" and "trip.avi" become "trip.asf".
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) name.truncate(dot);
    name += QLatin1Char('.') + extensions_[index];
    field->setText(name);
}

// "clip" and "clip.AVI" pass; "a.b.avi" fails for its title "a.b", and "clip.mp4" for its
// extension. Folders before the last '/' are not judged.
bool CRenderDialog::OnFileNameOK(const QString& name) {
    const QString file = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = file.lastIndexOf(QLatin1Char('.'));
    const QString title = dot >= 0 ? file.left(dot) : file;
    const QString extension = dot >= 0 ? file.mid(dot + 1) : QString();
    const bool known = extension.isEmpty() || extension.compare(QStringLiteral("asf"), Qt::CaseInsensitive) == 0 ||
                       extension.compare(QStringLiteral("avi"), Qt::CaseInsensitive) == 0;
    if (!title.contains(QLatin1Char('.')) && known) return true;
    ZephyraResources scope;
    platform::ui::messageBox(IDS_INVALID_FILE_NAME, platform::ui::MessageButtons::Ok);
    return false;
}

QString CRenderDialog::GetPathName() const {
    const QStringList files = selectedFiles();
    return result() == QDialog::Accepted && !files.isEmpty() ? files.front() : QString();
}

void CRenderDialog::accept() {
    QLineEdit* field = viewFileNameField();
    // Returning without the base call keeps the dialog open, and Qt does not get to ask about
    // replacing a file whose name is refused.
    if (field != nullptr && !OnFileNameOK(field->text())) return;
    QFileDialog::accept();
}
