#pragma once

#include <array>
#include <memory>
#include <vector>

#include <QWidget>

#include "foundation/UnitOpeners.h"
#include "foundation/UnitWindowWork.h"
#include "people/ClassPersonIchiran.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QToolButton;
class TAdvStringGrid;

// What a person list names differently from its twin.
struct TPersonIchiranNames
{
    const char* FormName;
    const char* Caption;
    std::array<const char*, 3> Tabs;  // tabKS, tabNK_Chiho, tabNK_Banei
    std::array<const char*, 3> Grids; // grdKihonKS, ...
    Openers::TPerson Person;
};

// The frame every person list shares: three tabs ("中央", "地方", "ばんえい") read
// from the store the first time they are shown, the footer with the current row and
// the number of rows, and the profile opened by a double click.
class TfrmIchiranBase : public QWidget
{
    Q_OBJECT

public:
    TfrmIchiranBase(const TPersonIchiranNames& names, QWidget* parent);

    QTabWidget* pagMain = nullptr;
    std::array<TAdvStringGrid*, 3> Grids{};
    QLabel* lblSelectRow = nullptr;
    QLabel* lblSlash = nullptr;
    QLabel* lblKensu = nullptr;
    QPushButton* btnClose = nullptr;

    bool Filled(int tab) const { return FFilled[static_cast<std::size_t>(tab)]; }

public slots:
    void pagMainChange();
    void btnCloseClick();

protected:
    bool event(QEvent* event) override;
    // Reads a tab's rows (the grid's columns, plus hidden columns of the subclass).
    virtual int FillRows(TIchiranTab tab, std::vector<TIchiranRow>& rows) = 0;
    virtual TRankKeys RankKeys() const = 0;
    virtual void ApplyFilter(int tab);
    virtual bool FiltersTab(int tab) const;
    // The profile key of a data row.
    virtual std::string ProfileKey(int tab, int row) const = 0;
    void LoadTab(int tab);
    void ShowCounts(int tab);
    void OpenProfile(int tab, int row);
    void SetFilled(bool filled) { FFilled = {filled, filled, filled}; }
    void BeginBusyWork();
    void EndBusyWork();
    QWidget* TopPanel = nullptr;
    // Hidden columns at the end that hold the stored bytes of the profile key.
    int KeyColumns = 0;

private:
    const TPersonIchiranNames& FNames;
    std::array<bool, 3> FFilled{};
    std::unique_ptr<TWindowWork> FBusyWork; // between BeginBusyWork and EndBusyWork
};

// The jockey and trainer lists, with their 限定 and affiliation filters.
class TfrmPersonIchiran : public TfrmIchiranBase
{
    Q_OBJECT

public:
    TfrmPersonIchiran(const TKisyuIchiranKind& kind, const TPersonIchiranNames& names, QWidget* parent);

    QToolButton* btnGenteiGenekiPlus = nullptr;
    QToolButton* btnGenteiGeneki = nullptr;
    QToolButton* btnGenteiMassyo = nullptr;
    QToolButton* btnGenteiAll = nullptr;
    QGroupBox* grpSyozoku = nullptr;
    std::vector<QToolButton*> SyozokuButtons;

public slots:
    void btnGenteiClick(int button);
    void btnSyozokuClick(int button);

protected:
    int FillRows(TIchiranTab tab, std::vector<TIchiranRow>& rows) override;
    TRankKeys RankKeys() const override { return KisyuRankKeys; }
    void ApplyFilter(int tab) override;
    std::string ProfileKey(int tab, int row) const override;

private:
    const TKisyuIchiranKind& FKind;
    QButtonGroup* FGentei = nullptr;
    int FLastGentei = -1;
};

// The breeder and owner lists.
class TfrmOwnerIchiran : public TfrmIchiranBase
{
    Q_OBJECT

public:
    TfrmOwnerIchiran(const TBanusiIchiranKind& kind, const TPersonIchiranNames& names, QWidget* parent);

protected:
    int FillRows(TIchiranTab tab, std::vector<TIchiranRow>& rows) override;
    TRankKeys RankKeys() const override { return BanusiRankKeys(FKind); }
    bool FiltersTab(int) const override { return false; }
    std::string ProfileKey(int tab, int row) const override;

private:
    const TBanusiIchiranKind& FKind;
};
