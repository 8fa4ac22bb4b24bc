/*
 * Hands the owner profile's names and its width and height settings to the base.
 */
#include "people/FormBanusiInfo.h"

#include "foundation/ClassConfig.h"

TfrmBanusiInfo::TfrmBanusiInfo(QWidget* parent)
    : TfrmOwnerInfo(BanusiInfoKind, "frmBanusiInfo", "馬主情報", &TConfig::FormBanusiInfoWidth, &TConfig::FormBanusiInfoHeight, parent)
{
}
