#pragma once

#include "people/FormPersonIchiran.h"

// "生産者一覧": every breeder of both masters, opened once from the main window.
class TfrmSeisansyaIchiran : public TfrmOwnerIchiran
{
public:
    explicit TfrmSeisansyaIchiran(QWidget* parent = nullptr);
};
