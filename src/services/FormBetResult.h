#pragma once

#include <cstdint>
#include <string>

#include <QDialog>

#include "services/SimulatedFeed.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The window in which a simulated betting service tells the outcome of its calls:
// what was bought (points, amount, the purchase limit left) and what was refused (the
// code in words, and the points and amount not bought). One window a service; while it
// is open each further call adds its outcome, so a run of several batches reads as one
// account of what was and was not bought.
class TfrmBetResult : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmBetResult(const std::string& service, QWidget* parent = nullptr);

    // The window of the receipt's service (made when none is open), with the receipt
    // added and shown over its caller's window.
    static TfrmBetResult* Show(const TBetReceipt& receipt);
    // The open window of a service, or null.
    static TfrmBetResult* Find(const std::string& service);

    void AddReceipt(const TBetReceipt& receipt);
    // Every text of the window, as the user reads it.
    QString Text() const;

    QLabel* lblHeadline;
    QPlainTextEdit* memResult;
    QLabel* lblTotal;
    QPushButton* btnClose;

private:
    std::string FService;
    int FBought = 0, FRefused = 0;
    std::int64_t FBoughtAmount = 0, FRefusedAmount = 0;
};

// "#,##0" whatever the locale.
std::string YenText(std::int64_t yen);
