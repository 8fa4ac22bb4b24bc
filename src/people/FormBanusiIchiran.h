#pragma once

#include "people/FormPersonIchiran.h"

// "馬主一覧": every owner of both masters, opened once from the main window.
class TfrmBanusiIchiran : public TfrmOwnerIchiran
{
public:
    explicit TfrmBanusiIchiran(QWidget* parent = nullptr);
};
