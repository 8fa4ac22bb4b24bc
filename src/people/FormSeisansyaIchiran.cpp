/*
 * Turns the shared owner list window into the breeder list: Names supplies its object names, title
 * and opener kind, and the constructor passes them on.
 */
#include "people/FormSeisansyaIchiran.h"

namespace
{
const TPersonIchiranNames Names = {"frmSeisansyaIchiran",
                                   "生産者一覧",
                                   {"tabBR", "tabNB_Chiho", "tabNB_Banei"},
                                   {"grdKihonBR", "grdKihonNB_Chiho", "grdKihonNB_Banei"},
                                   Openers::TPerson::Seisansya};
} // namespace

TfrmSeisansyaIchiran::TfrmSeisansyaIchiran(QWidget* parent) : TfrmOwnerIchiran(SeisansyaIchiranKind, Names, parent)
{
}
