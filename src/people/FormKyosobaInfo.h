#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QWidget>

#include "foundation/UnitRefusingClose.h"
#include "people/ClassKyosobaCommentSlot.h"
#include "people/ClassKyosobaProfile.h"
#include "platform/AdvStringGrid.h"

class QCloseEvent;
class TInbreed;
class TKyosobaRelatives;
class TUmaLookup;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

// "競走馬情報": one horse's identity, connections, prices and prize money, the user's
// comment, and the tabs of its race record, pedigree, siblings, relatives and hill
// training. A new window for every opening; it frees itself when closed.
class TfrmKyosobaInfo : public QWidget, public TRefusingClose
{
    Q_OBJECT

public:
    explicit TfrmKyosobaInfo(QWidget* parent = nullptr);
    ~TfrmKyosobaInfo() override;

    // Reads the horse (10-digit pedigree number, birth year, 0 central or 1 local
    // master first) into the window; false when no store has it.
    bool LoadProfile(const std::string& kettoNum, const std::string& birthYear, int preference);
    void ClearProfile();
    // Shows the window in the main window's area with its kept size.
    void ShowProfile();
    // A close now may keep the window: the comment is a change of the user's that cannot be
    // stored as typed, or another window stored one since this one read it (a question).
    bool WouldRefuseClose() const override;

    const TKyosobaProfile& Profile() const { return *FProfile; }
    TKyosobaProfile& Profile() { return *FProfile; }
    // The comment as loaded (UTF-8), and where it is saved: empty when none is kept.
    const std::string& CommentPath() const { return FComment.Path(); }

    // Header
    QLabel* lblBamei = nullptr;
    QLabel* lblSex = nullptr;
    QLabel* lblAge = nullptr;
    QLabel* lblKeiro = nullptr;
    QLabel* lblBirthDate = nullptr;
    QLabel* lblZaikyu = nullptr;
    QLabel* lblZaikyuJotai = nullptr;
    QLabel* lblFatherName = nullptr;
    QLabel* lblMotherName = nullptr;
    QLabel* lblBanusi = nullptr;
    QLabel* lblSeisansya = nullptr;
    QLabel* lblSeisanti = nullptr;
    QLabel* imgShobuFuku = nullptr;
    QLabel* lblChokyosi = nullptr;
    QLabel* lblJRASyokin = nullptr;
    QLabel* lblNARSyokin = nullptr;
    QLabel* lblSijyo = nullptr;
    QLabel* lblPrice = nullptr;
    QLabel* lblBAge = nullptr;
    QPlainTextEdit* MemoHyoka = nullptr;

    QTabWidget* PageControl1 = nullptr;
    TAdvStringGrid* grdSeiseki = nullptr;
    TAdvStringGrid* grdGodai = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QLabel* lblListName = nullptr;
    QListWidget* lbxCross = nullptr;
    TAdvStringGrid* grdBrother = nullptr;
    TAdvStringGrid* grdKinsin = nullptr;
    TAdvStringGrid* grdHanro = nullptr;

    QPushButton* btnCheckUmaTouroku = nullptr;
    // Between the buttons while the comment has the keyboard: what Tab and Ctrl+Tab do in it.
    QLabel* lblCommentKeys = nullptr;
    QPushButton* btnClose = nullptr;

    // Tab-loaded flags.
    bool SeisekiLoaded() const { return FSeisekiLoaded; }
    bool HanroLoaded() const { return FHanroLoaded; }
    bool BrotherLoaded() const { return FBrotherLoaded; }
    bool KinsinLoaded() const { return FKinsinLoaded; }
    // The pedigree's calculator (its cross marks colour the grid).
    const TInbreed& Inbreed() const { return *FInbreed; }

public slots:
    void PageControl1Change();
    void btnCloseClick();
    void btnCheckUmaTourokuClick();
    void grdSeisekiDblClickCell(int col, int row);
    void SpeedButton1Click();
    void SpeedButton2Click();
    void grdBrotherDblClickCell(int col, int row);
    void grdKinsinDblClickCell(int col, int row);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void FormCreate();
    void FormActivate();
    // False when the comment cannot be saved as typed (the user is told; the window stays).
    bool FormClose();
    void ShowHeader();
    void LoadComment(const std::string& birthYear);
    // A memo without an edit of the user's shows the comment as stored now.
    void RefreshComment();
    // Shows a stored comment (CP932) as the memo's own: no edit, the keyboard left where it is.
    void ShowStoredComment(const std::string& comment);
    // Empty reason: the memo is editable; else read-only, the reason shown in it.
    void SetMemoLocked(const QString& reason);
    // Tab types a tab in the comment once the user has edited it; before, it moves on.
    bool CommentTakesTab() const;
    void ShowCommentKeys();
    bool SaveComment();
    void ShowTabOnce(TAdvStringGrid* grid, bool& loaded, void (TfrmKyosobaInfo::*fill)(const std::string&));
    void ShowSeisekiTab();
    void FillSeiseki(const std::string& kettoNum);
    void ShowPedigree();
    void FillGodai();
    void ListCrosses(bool inbreedView);
    void grdGodaiGetCellColor(int col, int row, TCellStyle& style) const;
    void ShowBrotherTab();
    void ShowKinsinTab();
    void FillRelatives(TAdvStringGrid* grid, int kind);
    void AddRelative(const std::string& foal);
    void OpenRelative(TAdvStringGrid* grid, int row);
    void ShowHanroTab();
    void FillHanro(const std::string& kettoNum);

    std::unique_ptr<TKyosobaProfile> FProfile;
    bool FFound = false;
    bool FSeisekiLoaded = false;
    bool FBrotherLoaded = false;
    bool FKinsinLoaded = false;
    bool FHanroLoaded = false;
    bool FClosing = false;
    // The comment's identity and what was stored, kept for the save at close.
    TKyosobaCommentSlot FComment;
    std::string FLoadedComment; // as the memo showed it (UTF-8, lines joined by CR LF)
    // A comment the file refused (UTF-8): the user was told, and a close with the same
    // comment goes without it.
    std::optional<std::string> FUnsavedComment;
    // Pedigree and relatives: the window's own calculator, direct lookups (their maps
    // last as long as the window) and the offspring record as the pedigree shows it.
    std::unique_ptr<TInbreed> FInbreed;
    std::unique_ptr<TUmaLookup> FLookup;
    std::unique_ptr<TKyosobaRelatives> FRelatives;
    std::string FGodaiRecord;
};

// The memo's lines as the comment is stored: joined by CR LF, without empty lines or lines
// of blanks (half- or full-width) and tabs only, which the comment file does not keep.
std::string MemoToComment(const QString& text);
