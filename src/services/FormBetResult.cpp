/*
 * Shows the outcome of betting calls, gathering the receipts of one service in one window. Show
 * looks the window up by service name in a map shared by the whole program, makes one if none is
 * open, and hands the receipt to AddReceipt. That appends a block of text for the receipt and then
 * adds its figures to totals kept in the window. Closing the window deletes it, so the next
 * receipt starts a new account from zero.
 */
#include "services/FormBetResult.h"

#include <map>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/UnitFrameServices.h"

namespace {

// The entries are QPointers, which turn null when their window is deleted. That is why closing a
// window needs no clean-up here: the key stays, and Find reads the null as no open window.
std::map<std::string, QPointer<TfrmBetResult>>& Windows()
{
    static std::map<std::string, QPointer<TfrmBetResult>> windows;
    return windows;
}

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

QString Points(int lines, std::int64_t yen)
{
    return QString::number(lines) + QStringLiteral("点 ") + Q(YenText(yen)) + QStringLiteral("円");
}

} // namespace

std::string YenText(std::int64_t yen)
{
    std::string digits = std::to_string(yen < 0 ? -yen : yen);
    // Commas go in from the right, so an insertion does not shift the places still to come. For
    // 1234567, at is 4 and then 1, giving 1234,567 and then 1,234,567. With three digits or fewer
    // it starts at 0 or below, which needs the signed type, and nothing is inserted.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return yen < 0 ? "-" + digits : digits;
}

TfrmBetResult::TfrmBetResult(const std::string& service, QWidget* parent) : QDialog(parent), FService(service)
{
    setObjectName(QStringLiteral("frmBetResult"));
    setWindowTitle(Q(service) + QStringLiteral(" 投票結果"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    lblHeadline = new QLabel(this);
    lblHeadline->setObjectName(QStringLiteral("lblHeadline"));
    QFont bold = lblHeadline->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    lblHeadline->setFont(bold);
    memResult = new QPlainTextEdit(this);
    memResult->setObjectName(QStringLiteral("memResult"));
    memResult->setReadOnly(true);
    lblTotal = new QLabel(this);
    lblTotal->setObjectName(QStringLiteral("lblTotal"));
    lblTotal->setWordWrap(true);
    btnClose = new QPushButton(QStringLiteral("閉じる"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    layout->addWidget(lblHeadline);
    layout->addWidget(memResult, 1);
    layout->addWidget(lblTotal);
    layout->addWidget(btnClose, 0, Qt::AlignRight);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    resize(460, 300);
}

TfrmBetResult* TfrmBetResult::Find(const std::string& service)
{
    auto it = Windows().find(service);
    return it == Windows().end() ? nullptr : it->second.data();
}

TfrmBetResult* TfrmBetResult::Show(const TBetReceipt& receipt)
{
    TfrmBetResult* w = Find(receipt.Service);
    if (!w) {
        // QWidget::find knows only widgets of this process, so a handle from elsewhere gives null
        // and the active window serves instead.
        QWidget* parent = receipt.Parent ? QWidget::find(static_cast<WId>(receipt.Parent)) : nullptr;
        if (!parent) parent = QApplication::activeWindow();
        w = new TfrmBetResult(receipt.Service, parent ? parent->window() : nullptr);
        Windows()[receipt.Service] = w;
        // Placed only when made, so a window the user has moved stays put when further receipts
        // arrive.
        if (QWidget* p = w->parentWidget()) w->move(p->geometry().center() - w->rect().center());
    }
    w->AddReceipt(receipt);
    BringFormToFront(w);
    return w;
}

void TfrmBetResult::AddReceipt(const TBetReceipt& r)
{
    QStringList block;
    const int refused = r.Lines - r.Bought;
    const std::int64_t refusedAmount = r.Amount - r.BoughtAmount;
    if (r.Bought > 0) {
        lblHeadline->setText(refused > 0
                                 ? QStringLiteral("投票を受け付けました（受け付けられなかった買い目があります）")
                                 : QStringLiteral("投票を受け付けました"));
        block << QStringLiteral("【受付】 購入 ") + Points(r.Bought, r.BoughtAmount);
        if (refused > 0)
            block << QStringLiteral("　受け付けられなかった買い目 ") + Points(refused, refusedAmount) +
                         QStringLiteral(" は購入されていません");
    } else {
        // Batches bought before a refusal stay bought.
        lblHeadline->setText(FBought > 0 ? QStringLiteral("投票は途中で止まりました")
                                         : QStringLiteral("投票できませんでした"));
        block << QStringLiteral("【エラー】 エラーコード ") + QString::number(r.Code) + QStringLiteral("：") +
                     Q(r.Meaning);
        if (r.Login)
            block << QStringLiteral("　ログインできなかったため、投票は行われていません");
        else
            block << QStringLiteral("　この投票の ") + Points(r.Lines, r.Amount) +
                         QStringLiteral(" は購入されていません");
    }
    // A negative balance means that the limit is not known, and the line is left out; 0 is a real
    // balance and is shown.
    if (r.Balance >= 0) block << QStringLiteral("　購入限度額の残り ") + Q(YenText(r.Balance)) + QStringLiteral("円");
    memResult->appendPlainText(block.join('\n'));

    // Added only after the block above, since the headline of a refusal depends on what earlier
    // receipts bought. After 3 lines bought for 300 yen, a refused batch of 2 lines for 200 yen
    // finds FBought at 3, reads as a run that stopped, and leaves totals of 3 and 2.
    FBought += r.Bought;
    FBoughtAmount += r.BoughtAmount;
    FRefused += refused;
    FRefusedAmount += refusedAmount;
    QString total = QStringLiteral("購入済み ") + Points(FBought, FBoughtAmount);
    if (FRefused > 0) total += QStringLiteral("　／　未購入 ") + Points(FRefused, FRefusedAmount);
    // A run that stops at a refusal sends none of its later batches.
    if (FBought > 0 && r.Bought == 0)
        total += QStringLiteral(
            "\n投票は途中で終わりました。購入されなかった買い目は、買い目一覧で確かめてから改めて投票してください。");
    lblTotal->setText(total);
}

QString TfrmBetResult::Text() const
{
    return windowTitle() + '\n' + lblHeadline->text() + '\n' + memResult->toPlainText() + '\n' + lblTotal->text();
}
