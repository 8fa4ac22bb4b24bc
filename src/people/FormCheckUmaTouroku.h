#pragma once

#include <string>
#include <vector>

#include <QDialog>

class QListWidget;
class QPushButton;

// "チェック馬登録": puts the horse of a profile under one of the user's check types.
// Shown modally by the horse profile.
class TfrmCheckUmaTouroku : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmCheckUmaTouroku(QWidget* parent = nullptr);

    // The horse to register (10-digit pedigree number).
    void SetHorse(const std::string& kettoNum);
    const std::string& Horse() const { return FKettoNum; }
    // Fills the list with the types of CheckType.DAT in file order, the first selected.
    void LoadCheckTypeList();
    // Registers the horse under the selected type; the dialog closes when it is done.
    void RegisterHorse();

    QListWidget* lbxCheckTypeName = nullptr;
    QPushButton* btnAddCheckType = nullptr;
    QPushButton* btnTouroku = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void btnAddCheckTypeClick();
    void btnTourokuClick();
    void btnCancelClick();

private:
    std::string FKettoNum;
    std::vector<std::string> FTypeLines; // CP932, one per list item
};
