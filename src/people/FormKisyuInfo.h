#pragma once

#include "people/FormPersonInfo.h"

// "騎手情報": the jockey profile.
class TfrmKisyuInfo : public TfrmPersonInfo
{
public:
    explicit TfrmKisyuInfo(QWidget* parent = nullptr);
};
