/*
 * Lets the user choose an existing folder by typing or from a tree. Prepare sets the caption,
 * suffix, tree position and text; Execute does the same and then runs the dialog modally. A move
 * in the tree rewrites the edit, but typing does not move the tree. The edit's text is what OK
 * checks and GetPath returns.
 */
#include "updater/FormGetDirectory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include "foundation/MessageBoxes.h"

namespace Updater {

namespace {

QString WithoutTrailingSlash(QString folder)
{
    // The size test keeps a lone "/" as it is, while "/a//" becomes "/a".
    while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
        folder.chop(1);
    return folder;
}

} // namespace

TfrmGetDirectory::TfrmGetDirectory(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmGetDirectory"));
    setWindowTitle(QStringLiteral("ディレクトリの設定"));
    setFixedSize(480, 320);

    auto* group = new QGroupBox(QStringLiteral("フォルダを指定して下さい"), this);
    group->setGeometry(8, 8, 464, 262);
    auto* name = new QLabel(QStringLiteral("フォルダ名："), group);
    name->move(12, 26);
    edtFullPath = new QLineEdit(group);
    edtFullPath->setObjectName(QStringLiteral("edtFullPath"));
    edtFullPath->setGeometry(90, 22, 362, 24);
    auto* tree = new QLabel(QStringLiteral("フォルダ："), group);
    tree->move(12, 56);

    FModel = new QFileSystemModel(this);
    // Files are filtered out, so the tree offers folders only.
    FModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    FModel->setRootPath(QDir::rootPath());
    dirList1 = new QTreeView(group);
    dirList1->setObjectName(QStringLiteral("dirList1"));
    dirList1->setModel(FModel);
    // Column 0 holds the name; the model's other columns are hidden.
    for (int c = 1; c < FModel->columnCount(); ++c)
        dirList1->hideColumn(c);
    dirList1->header()->hide();
    dirList1->setGeometry(90, 54, 362, 198);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(296, 280, 84, 30);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(388, 280, 84, 30);

    // This has to follow setModel, which gives the view the selection model connected here.
    connect(dirList1->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { dirList1Change(); });
    connect(btnOK, &QPushButton::clicked, this, &TfrmGetDirectory::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmGetDirectory::Prepare(const QString& caption, const QString& initialFolder, const QString& suffix)
{
    if (!caption.isEmpty()) setWindowTitle(caption);
    // The suffix is stored before the tree moves, since that move calls dirList1Change, which
    // reads it.
    FSuffix = suffix;
    QString shown = initialFolder;
    if (shown.isEmpty()) shown = JoinPath(QCoreApplication::applicationDirPath(), suffix);
    // With no initial folder the tree stands at the program's folder itself, without the suffix
    // that the edit shows.
    const QModelIndex at = FModel->index(initialFolder.isEmpty() ? QCoreApplication::applicationDirPath() : initialFolder);
    if (at.isValid()) {
        dirList1->setCurrentIndex(at);
        dirList1->scrollTo(at);
    }
    // The tree's move wrote its own text; the edit shows what was asked.
    edtFullPath->setText(shown);
}

int TfrmGetDirectory::Execute(const QString& caption, const QString& initialFolder, const QString& suffix)
{
    Prepare(caption, initialFolder, suffix);
    return exec();
}

// Returns the edit's text whether the dialog was accepted or cancelled, so the caller has to look
// at the result first.
QString TfrmGetDirectory::GetPath() const
{
    return WithoutTrailingSlash(edtFullPath->text());
}

QString TfrmGetDirectory::JoinPath(const QString& folder, const QString& suffix)
{
    const QString f = WithoutTrailingSlash(folder.trimmed());
    const QString s = suffix.trimmed();
    if (s.isEmpty()) return f;
    // Only the root still ends in a slash here: "/" and "x" give "/x", "/a/" and "x" give "/a/x".
    return f.endsWith(QLatin1Char('/')) ? f + s : f + QLatin1Char('/') + s;
}

void TfrmGetDirectory::dirList1Change()
{
    const QModelIndex current = dirList1->currentIndex();
    // Picking "/a" with the suffix "x" shows "/a/x", which need not exist; btnOKClick tests that.
    if (current.isValid()) edtFullPath->setText(JoinPath(FModel->filePath(current), FSuffix));
}

void TfrmGetDirectory::btnOKClick()
{
    // A path that is no folder keeps the dialog open and puts the focus back in the edit.
    if (QFileInfo(edtFullPath->text()).isDir()) {
        accept();
        return;
    }
    ShowErrorBox(QStringLiteral("指定されたフォルダは存在しません"), this);
    edtFullPath->setFocus(Qt::OtherFocusReason);
}

} // namespace Updater
