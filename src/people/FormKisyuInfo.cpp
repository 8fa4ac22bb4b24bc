/*
 * Builds the jockey profile window by handing the shared person profile form its kind, object
 * name, title and the two settings that keep its size.
 */
#include "people/FormKisyuInfo.h"

#include "foundation/ClassConfig.h"

TfrmKisyuInfo::TfrmKisyuInfo(QWidget* parent)
    : TfrmPersonInfo(KisyuInfoKind, "frmKisyuInfo", "騎手情報", &TConfig::FormKisyuInfoWidth, &TConfig::FormKisyuInfoHeight, parent)
{
}
