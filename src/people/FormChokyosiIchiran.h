#pragma once

#include "people/FormPersonIchiran.h"

// "調教師一覧": every trainer of both masters, opened once from the main window.
class TfrmChokyosiIchiran : public TfrmPersonIchiran
{
public:
    explicit TfrmChokyosiIchiran(QWidget* parent = nullptr);
};
