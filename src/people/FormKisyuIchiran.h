#pragma once

#include "people/FormPersonIchiran.h"

// "騎手一覧": every jockey of both masters, opened once from the main window.
class TfrmKisyuIchiran : public TfrmPersonIchiran
{
public:
    explicit TfrmKisyuIchiran(QWidget* parent = nullptr);
};
