/*
 * Supplies the window name, the title, and the tab and grid names of the jockey list's three
 * pages; the constructor adds nothing to its base.
 */
#include "people/FormKisyuIchiran.h"

namespace
{
const TPersonIchiranNames Names = {"frmKisyuIchiran",
                                   "騎手一覧",
                                   {"tabKS", "tabNK_Chiho", "tabNK_Banei"},
                                   {"grdKihonKS", "grdKihonNK_Chiho", "grdKihonNK_Banei"},
                                   Openers::TPerson::Kisyu};
} // namespace

TfrmKisyuIchiran::TfrmKisyuIchiran(QWidget* parent) : TfrmPersonIchiran(KisyuIchiranKind, Names, parent)
{
}
