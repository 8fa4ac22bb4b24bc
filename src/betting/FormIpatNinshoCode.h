#pragma once

#include <string>

#include <QDialog>

class QLineEdit;
class QPushButton;
class QRadioButton;

// "IPAT認証コード": the five IPAT accounts and the choice of the one in use. The codes
// live in the key store, the PIN and the P-ARS number in the keyring (through
// Config); both are shown masked.
class TfrmIpatNinshoCode : public QDialog
{
    Q_OBJECT

public:
    static constexpr int RowCount = 5;

    explicit TfrmIpatNinshoCode(QWidget* owner = nullptr);

    // Creates the dialog, shows it modally and frees it; true when it closed with OK.
    static bool Execute(QWidget* owner = nullptr);

    QRadioButton* radUse[RowCount + 1] = {};
    QLineEdit* edtName[RowCount + 1] = {};
    QLineEdit* edtInetID[RowCount + 1] = {};
    QLineEdit* edtKanyushaNo[RowCount + 1] = {};
    QLineEdit* edtAnshoNo[RowCount + 1] = {};
    QLineEdit* edtParsNo[RowCount + 1] = {};
    QPushButton* btnOK;
    QPushButton* btnCancel;

public slots:
    void btnOKClick();
    void btnCancelClick();

private:
    void BuildWindow();
    void FormCreate();
    void LoadCodes();
    // Stores the five rows, all or nothing; false with the reason when a store refused.
    bool SaveCodes(std::string& reason);
};

extern TfrmIpatNinshoCode* frmIpatNinshoCode;
