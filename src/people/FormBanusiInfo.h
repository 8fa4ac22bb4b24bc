#pragma once

#include "people/FormPersonInfo.h"

// "馬主情報": the owner profile.
class TfrmBanusiInfo : public TfrmOwnerInfo
{
public:
    explicit TfrmBanusiInfo(QWidget* parent = nullptr);
};
