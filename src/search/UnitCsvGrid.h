#pragma once

#include <functional>

#include <QString>

#include "search/ClassCsvExport.h"

class QWidget;
class TAdvStringGrid;
class TRaceResultGrid;

// The CSV export of the result windows' grids: the columns of width 0 are left out.
TCsvSource CsvSourceOf(const TAdvStringGrid& grid);
TCsvSource CsvSourceOf(const TRaceResultGrid& grid);

// Chooses the file to write; an empty text for Cancel. Tests install one.
using TCsvFileChooser = std::function<QString(QWidget* owner, const QString& defaultName)>;
void SetCsvFileChooser(TCsvFileChooser chooser);

// Asks for the file (the save dialog "CSVファイル|*.csv", extension "csv", no question
// before overwriting) with the default name, then writes the table. False on Cancel or
// when the file could not be written (logged and told).
bool SaveCSVWithDialog(QWidget* owner, const TCsvSource& source, const QString& defaultName);
