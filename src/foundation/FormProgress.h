#pragma once

#include <cstdint>

#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// The shared progress dialog "処理中". A long operation shows it, steps it, polls
// its Cancel button and closes it; the dialog is modeless and never pumps messages
// for the operation, except once when it is shown.
class TfrmProgress : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmProgress(QWidget* owner = nullptr);

    void ShowProgress(const QString& message, bool showBar, bool showCancel, bool showCounters);
    void SetMaxCount(int64_t total);
    void SetCount(int64_t count);
    void StepCount(int64_t step);
    bool IsCanceled() const { return FCanceled; }

    // Position of the bar, kept within 0 and the total.
    int64_t Position() const { return FPosition; }
    int64_t MaxCount() const { return FMax; }

    // Whether a point of the screen lies on the dialog as it was last shown (its
    // border included).
    bool IsOverShownRect(const QPoint& screenPos) const;
    const QRect& ShownRect() const { return FShownRect; }

    void btnCancelClick();
    void timProgressTimer();

    QLabel* lblMsg;
    QLabel* txtReadingCount;
    QLabel* lblSlash;
    QLabel* txtTotalReadCount;
    QProgressBar* prbProgressBar;
    QPushButton* btnCancel;
    QTimer* timProgress;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
    void FormClose();
    void CentreOnMainWindow();
    void UpdateBar();

    bool FCanceled = false;
    int64_t FPosition = 0;
    int64_t FMax = 100;
    QRect FShownRect;
};

extern TfrmProgress* frmProgress;
