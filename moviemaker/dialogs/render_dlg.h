// CRenderDialog: the save dialog in which the user names the movie.
//
//  1. A save dialog (Qt's own, not the desktop's) asking before it
//     replaces a file, with the two filters of string 602 (ASF compressed
//     for mailing, first; AVI high quality) and the ASF one chosen; the
//     name field shows string 600 ("MyMovie") and the default extension is
//     string 601 ("asf").
//  2. OnTypeChange: when the name field is not empty, the text from its
//     last '.' (or its end) is replaced by the chosen filter's ".asf" or
//     ".avi". It runs when the dialog opens and when a filter is chosen.
//  3. OnFileNameOK: a name whose title (without extension) holds a '.', or
//     whose extension is other than none, "asf" or "avi" (any case), is
//     refused with message 1014 and the dialog stays open.
// GUI thread only.
#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>

class QLineEdit;

class CRenderDialog : public QFileDialog {
public:
    explicit CRenderDialog(QWidget* owner = nullptr);

    // The filters as given to Qt (each description with its pattern; Qt
    // shows the description alone).
    const QStringList& viewFilters() const noexcept { return filters_; }
    QString viewDefaultExtension() const { return default_extension_; }
    // The name field (null before the dialog has made it).
    QLineEdit* viewFileNameField() const;
    // 2 and 3. OnFileNameOK answers true when the name is taken.
    void OnTypeChange();
    bool OnFileNameOK(const QString& name);
    // The full path taken on OK (empty before).
    QString GetPathName() const;

    void accept() override;

private:
    int filterIndex() const;
    QStringList filters_;
    QStringList descriptions_;
    QStringList extensions_;
    QString default_extension_;
};
