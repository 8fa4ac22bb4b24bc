#pragma once

#include "people/FormPersonInfo.h"

// "生産者情報": the breeder profile.
class TfrmSeisansyaInfo : public TfrmOwnerInfo
{
public:
    explicit TfrmSeisansyaInfo(QWidget* parent = nullptr);
};
