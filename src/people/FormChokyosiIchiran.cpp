/*
 * Supplies the window name, the title, and the tab and grid names of the trainer list's three
 * pages; the constructor adds nothing to its base.
 */
#include "people/FormChokyosiIchiran.h"

namespace
{
const TPersonIchiranNames Names = {"frmChokyosiIchiran",
                                   "調教師一覧",
                                   {"tabCH", "tabNC_Chiho", "tabNC_Banei"},
                                   {"grdKihonCH", "grdKihonNC_Chiho", "grdKihonNC_Banei"},
                                   Openers::TPerson::Chokyosi};
} // namespace

TfrmChokyosiIchiran::TfrmChokyosiIchiran(QWidget* parent) : TfrmPersonIchiran(ChokyosiIchiranKind, Names, parent)
{
}
