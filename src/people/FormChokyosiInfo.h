#pragma once

#include "people/FormPersonInfo.h"

// "調教師情報": the trainer profile.
class TfrmChokyosiInfo : public TfrmPersonInfo
{
public:
    explicit TfrmChokyosiInfo(QWidget* parent = nullptr);
};
