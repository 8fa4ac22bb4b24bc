#pragma once

#include <cstdint>
#include <string>

#include <QWidget>

#include "people/ClassPersonProfile.h"

class QLabel;
class QPushButton;
class QTabWidget;
class TAdvStringGrid;
class TConfig;

// The controls of one page ("中央" or "地方") of a jockey or trainer profile; their
// object names carry the page's prefix ("lblJRANameKana", "grdNARChakuKaisuHonnenJyo").
struct TKisyuInfoControls
{
    QWidget* Page = nullptr;
    QLabel* NameKana = nullptr;
    QLabel* NameKanji = nullptr;
    QLabel* Birth = nullptr;
    QLabel* IssueYear = nullptr;
    QLabel* Syozoku = nullptr;
    QLabel* MakeDate = nullptr;
    QLabel* Sikaku = nullptr; // jockeys only
    QLabel* HeichiRuikei = nullptr;
    QLabel* SyogaiRuikei = nullptr;
    QLabel* HonnenSeiseki = nullptr;
    QLabel* ZennenSeiseki = nullptr;
    TAdvStringGrid* HonnenJyo = nullptr;
    TAdvStringGrid* ZennenJyo = nullptr;
    TAdvStringGrid* HonnenKyori = nullptr;
    TAdvStringGrid* ZennenKyori = nullptr;
};

// What every person profile shares: the two pages "中央" and "地方", the close
// button, the size kept in the settings, and blank function keys while active.
class TfrmProfileBase : public QWidget
{
    Q_OBJECT

public:
    TfrmProfileBase(const char* name, const char* caption, std::int32_t TConfig::*width,
                    std::int32_t TConfig::*height, int defaultWidth, int defaultHeight, QWidget* parent);

    // Shows the window in the main window's area with its kept size.
    void ShowProfile();

    QTabWidget* PageControl = nullptr;
    QPushButton* btnClose = nullptr;

public slots:
    void btnCloseClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    // Adds the two pages and the close button under them.
    void AddPages(QWidget* jra, QWidget* nar, int designPage);

private:
    std::int32_t TConfig::*FWidth;
    std::int32_t TConfig::*FHeight;
    QSize FDesignSize; // the least it opens at while no size is saved
};

// The jockey and trainer profiles: one window, varied by its master description.
class TfrmPersonInfo : public TfrmProfileBase
{
    Q_OBJECT

public:
    TfrmPersonInfo(const TKisyuInfoKind& kind, const char* name, const char* caption,
                   std::int32_t TConfig::*width, std::int32_t TConfig::*height, QWidget* parent);

    // Fills "中央", then "地方"; each tab shows only when filled; tab 0 or 1 selects a page.
    bool LoadProfile(const std::string& code, int tab);

    TKisyuInfoControls JRA, NAR;

private:
    void BuildPage(TKisyuInfoControls& c, bool local);
    void ShowPage(TKisyuInfoControls& c, const TKisyuInfoPage& page);

    const TKisyuInfoKind& FKind;
};

// The controls of one page of an owner or breeder profile.
struct TBanusiInfoControls
{
    QWidget* Page = nullptr;
    QLabel* NameKana = nullptr;
    QLabel* NameCo = nullptr;
    QLabel* NameEng = nullptr;
    QLabel* CodeTitle = nullptr;
    QLabel* Code = nullptr;
    QLabel* MakeDate = nullptr;
    QLabel* Syozai = nullptr;         // breeders only
    QLabel* ShobuFuku[2] = {};        // owners: one on "中央", two on "地方"
    QLabel* ShobuFukuImage[2] = {};
    TAdvStringGrid* ChakuKaisu = nullptr;
};

// The owner and breeder profiles.
class TfrmOwnerInfo : public TfrmProfileBase
{
    Q_OBJECT

public:
    TfrmOwnerInfo(const TBanusiInfoKind& kind, const char* name, const char* caption, std::int32_t TConfig::*width,
                  std::int32_t TConfig::*height, QWidget* parent);

    // key: code and name without corporate form, exactly as stored.
    bool LoadProfile(const std::string& key, int tab);

    TBanusiInfoControls JRA, NAR;

private:
    void BuildPage(TBanusiInfoControls& c, bool local);
    void ShowPage(TBanusiInfoControls& c, const TBanusiInfoPage& page, const std::array<std::string, 2>& fuku,
                  bool local);

    const TBanusiInfoKind& FKind;
};
