/*
 * Supplies the window name, the title, and the tab and grid names of the owner list's three pages;
 * the constructor adds nothing to its base.
 */
#include "people/FormBanusiIchiran.h"

namespace
{
const TPersonIchiranNames Names = {"frmBanusiIchiran",
                                   "馬主一覧",
                                   {"tabBN", "tabNN_Chiho", "tabNN_Banei"},
                                   {"grdKihonBN", "grdKihonNN_Chiho", "grdKihonNN_Banei"},
                                   Openers::TPerson::Banusi};
} // namespace

TfrmBanusiIchiran::TfrmBanusiIchiran(QWidget* parent) : TfrmOwnerIchiran(BanusiIchiranKind, Names, parent)
{
}
