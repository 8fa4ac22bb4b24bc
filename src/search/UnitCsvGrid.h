#pragma once

#include <functional>

#include <QString>

#include "search/ClassCsvExport.h"

class QWidget;
class TAdvStringGrid;
class TRaceResultGrid;

// The CSV export of the result windows' grids: the columns of width 0 are left out.
// The sources are read on the export's own thread: what belongs to the grid widget
// (texts of a grid of texts, titles, widths) is taken when they are made; the rows of
// the result grid are only read, and must not change until the export has ended.
TCsvSource CsvSourceOf(const TAdvStringGrid& grid);
TCsvSource CsvSourceOf(const TRaceResultGrid& grid);

// Chooses the file to write; an empty text for Cancel. Tests install one.
using TCsvFileChooser = std::function<QString(QWidget* owner, const QString& defaultName)>;
void SetCsvFileChooser(TCsvFileChooser chooser);

// Asks for the file (the save dialog "CSVファイル|*.csv", extension "csv", no question
// before overwriting) with the default name, then writes the table on a thread of its
// own while the window stays answering: the progress dialog counts the rows written,
// and its Cancel, or a close of the window (which waits for the export), stops it with
// no file written and the old one as it was. The window takes no input meanwhile;
// yield lets window messages run (the window's hook). False on Cancel, on a stop, or
// when the file could not be written (logged and told, with the reason).
bool SaveCSVWithDialog(QWidget* owner, const TCsvSource& source, const QString& defaultName,
                       const std::function<void()>& yield);
