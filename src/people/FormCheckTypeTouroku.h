#pragma once

#include <memory>

#include <QDialog>

#include "people/ClassCheckFiles.h"

class QCloseEvent;
class QLineEdit;
class QPushButton;
class TAdvStringGrid;
class TMainInputBlock;

// "チェックタイプ登録": adds, renames and deletes the user's check types. The edits
// stay in the dialog until "閉じる" saves them; any other way of closing drops them.
// The main window takes no input while the dialog exists, so that it behaves as a
// modal dialog also when it is shown without exec().
class TfrmCheckTypeTouroku : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmCheckTypeTouroku(QWidget* parent = nullptr);
    ~TfrmCheckTypeTouroku() override;

    const TCheckTypeList& Types() const { return FTypes; }

    TAdvStringGrid* grdCat = nullptr;
    QLineEdit* edtCheckTypeName = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnChange = nullptr;
    QPushButton* btnClose = nullptr;

public slots:
    void btnAddClick();
    void btnDeleteClick();
    void btnChangeClick();
    void btnCloseClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    void FitNameColumn();
    void FormCreate();
    void FillGrid();
    // The data row under the cursor (0 based), or -1.
    int CurrentType() const;
    void FocusEdit();

    TCheckTypeList FTypes;
    std::unique_ptr<TMainInputBlock> FMainBlock;
};
