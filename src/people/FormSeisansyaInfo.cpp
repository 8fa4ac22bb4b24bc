/*
 * Sets up the shared owner profile window for breeders, with its own saved size.
 */
#include "people/FormSeisansyaInfo.h"

#include "foundation/ClassConfig.h"

TfrmSeisansyaInfo::TfrmSeisansyaInfo(QWidget* parent)
    : TfrmOwnerInfo(SeisansyaInfoKind, "frmSeisansyaInfo", "生産者情報", &TConfig::FormSeisansyaInfoWidth, &TConfig::FormSeisansyaInfoHeight, parent)
{
}
