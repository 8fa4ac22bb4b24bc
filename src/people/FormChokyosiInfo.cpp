/*
 * Hands the trainer profile's names and its width and height settings to the base.
 */
#include "people/FormChokyosiInfo.h"

#include "foundation/ClassConfig.h"

TfrmChokyosiInfo::TfrmChokyosiInfo(QWidget* parent)
    : TfrmPersonInfo(ChokyosiInfoKind, "frmChokyosiInfo", "調教師情報", &TConfig::FormChokyosiInfoWidth, &TConfig::FormChokyosiInfoHeight, parent)
{
}
