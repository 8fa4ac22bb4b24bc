#pragma once

#include <QDialog>
#include <QString>

class QFileSystemModel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace Updater {

// The folder picker "ディレクトリの設定" (unit FormGetDirectory): an edit with the folder
// and a folder tree in place of the drive box and folder list.
class TfrmGetDirectory : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmGetDirectory(QWidget* parent = nullptr);

    // Shows the picker modally: a caption that is not empty replaces the picker's, the
    // edit shows the initial folder (or, when empty, the updater's folder with the
    // suffix), and the tree stands at it. The dialog's result.
    int Execute(const QString& caption, const QString& initialFolder, const QString& suffix);
    // Execute without the modal loop (tests show it themselves).
    void Prepare(const QString& caption, const QString& initialFolder, const QString& suffix);
    // The chosen folder, without a trailing separator.
    QString GetPath() const;
    // Both trimmed, the folder without a trailing separator, then folder/suffix or the
    // folder alone.
    static QString JoinPath(const QString& folder, const QString& suffix);

    void dirList1Change();
    void btnOKClick();

    QLineEdit* edtFullPath;
    QTreeView* dirList1;
    QPushButton* btnOK;
    QPushButton* btnCancel;

private:
    QFileSystemModel* FModel;
    QString FSuffix;
};

} // namespace Updater
