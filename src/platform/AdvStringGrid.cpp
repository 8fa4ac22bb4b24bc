/*
 * Gives a Qt table view the ways of a string grid, in which heading and footer rows count as rows.
 * One model holds the rows and tells Qt only about those below the headings, so numbers passing
 * between grid and Qt shift by fixedRows. Grid calls change the model, and its signals reach three
 * views: the main one, the fixed columns and the footer. The Sync and Update methods carry widths,
 * scrolling and hidden rows from the main view to the others. Between BeginUpdate and EndUpdate
 * changes go unreported; the views rebuild at the outermost end.
 */
#include "platform/AdvStringGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <numeric>

#include <QAbstractTableModel>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTimer>

#include "platform/AdvStringGridAccessible.h"
#include "platform/DefaultButton.h"
#include "platform/DesignScale.h"

namespace {

// A row is moved as a whole when the grid is sorted, so whatever must travel with it belongs in
// here. The owned style map makes it movable but not copyable.
struct TGridRow
{
    // May be shorter than the grid is wide, even empty: a missing cell reads as not written, and
    // the first write to the row brings it to full width.
    std::vector<QString> cells;
    // Only the few styled cells of a row carry a style.
    std::unique_ptr<std::map<int, TCellStyle>> styles;
    // Hidden by a filter: kept with its row (sorting moves it along), shown again by UnHideAllRows.
    bool hidden = false;
    // The row of the grid's row source it shows, -1 for a row of texts. Its cells then
    // hold only what was written over the source's texts (a null text: not written).
    int source = -1;
};

// Compared exactly, letter case included: a font tag written in another way is shown as plain
// text.
const QString BlueOpen = QStringLiteral("<font color=\"#0000ff\">");
const QString BlueClose = QStringLiteral("</font>");

// A heading cell of the label grids: its text between the blue font tags.
bool IsBlueText(const QString& text)
{
    // The length test keeps the length that ShownText works out from going below zero; the two
    // tags with nothing between them count as blue and show as empty.
    return text.startsWith(BlueOpen) && text.endsWith(BlueClose) && text.size() >= BlueOpen.size() + BlueClose.size();
}

QString ShownText(const QString& text)
{
    // The opening tag has 22 characters and the closing one 7, so "Total" between them makes 34
    // and mid(22, 5) takes it out again.
    return IsBlueText(text) ? text.mid(BlueOpen.size(), text.size() - BlueOpen.size() - BlueClose.size()) : text;
}

// Lays one style over another. No alignment, an invalid colour and a null pointer mean "not set"
// and leave the lower value, so an upper layer can replace a value but not clear it.
void MergeStyle(TCellStyle& into, const TCellStyle& from)
{
    // The alignment is taken whole: an upper one with a vertical part only also drops the
    // horizontal part beneath it.
    if (from.alignment) into.alignment = from.alignment;
    if (from.background.isValid()) into.background = from.background;
    if (from.foreground.isValid()) into.foreground = from.foreground;
    if (from.font) into.font = from.font;
    if (from.picture) into.picture = from.picture;
}

// A cell read as a number for sorting: blanks and thousands separators ignored.
bool ReadSortNumber(const QString& text, double& value)
{
    QString plain = text.trimmed();
    // Commas go wherever they stand, so "1,234" reads as 1234. Blanks go at the ends only; one in
    // the middle makes the conversion fail and the cell counts as text.
    plain.remove(QLatin1Char(','));
    if (plain.isEmpty()) return false;
    bool ok = false;
    value = plain.toDouble(&ok);
    // The conversion also accepts words such as "inf" and "nan". They are refused here because a
    // value that is not a number would break the strict order the sort relies on.
    return ok && std::isfinite(value);
}

// A cell read as a number for sorting with its unit ignored: the first run of digits
// (with its sign, separators and decimal point) wherever it stands in the text.
bool ReadSortNumberWithUnit(const QString& text, double& value)
{
    // "12.5 kg" gives 12.5 and "USD -1,200.50" gives -1200.5. A hyphen right before the digits is
    // taken as a sign, so "A-12" sorts as -12. Static, so that the pattern is built once and not
    // for each cell.
    static const QRegularExpression number(QStringLiteral("[-+]?[0-9][0-9,]*(\\.[0-9]+)?"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch()) return false;
    return ReadSortNumber(m.captured(0), value);
}

bool IsMiniHtml(const QString& text)
{
    // The tag must be the very first thing in the text; even a blank before it leaves the cell an
    // ordinary one.
    return text.startsWith(QLatin1String("<body>"), Qt::CaseInsensitive);
}

int ColourDistance(const QColor& a, const QColor& b)
{
    // The sum over the three channels, from 0 for equal colours to 765 for black against white;
    // transparency does not count.
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// A colour that stands out both against what the cell is painted with (its own colour, or
// the highlight where it is drawn selected) and against its own colour: the desktop's
// highlight, else black or white, whichever lies farthest from the nearer of the two.
QColor MarkAgainst(const QColor& painted, const QColor& own, const QColor& highlight)
{
    QColor best;
    // Below any real distance, so the first candidate is taken even at distance 0 and a valid
    // colour is returned in each case.
    int bestDistance = -1;
    for (const QColor& c : {highlight, QColor(Qt::black), QColor(Qt::white)}) {
        // The nearer of the two colours decides. A white cell drawn selected with highlight (0,
        // 120, 215): the highlight is at distance 0 from what is painted, black at min(335, 765) =
        // 335, which passes the limit of 300, so the frame is black.
        const int distance = std::min(ColourDistance(c, painted), ColourDistance(c, own));
        if (distance >= 300) return c;
        if (distance > bestDistance) {
            best = c;
            bestDistance = distance;
        }
    }
    return best;
}

// Draws cells as the standard delegate does, without the selection and focus marks
// when the grid does not show its selection. The cell the keyboard is in gets a frame of
// its own whatever its colour (a coloured column, a grid that shows no selection): the
// style's dotted focus line is lost on a coloured cell.
class TGridDelegate : public QStyledItemDelegate
{
public:
    // The grid is asked for its settings even when another view draws. That view is then passed as
    // the parent, so that the delegate lives as long as the view using it.
    explicit TGridDelegate(TAdvStringGrid* grid, QObject* parent = nullptr)
        : QStyledItemDelegate(parent ? parent : grid), grid_(grid)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The order is the layering: the cover goes under the cell's contents, the keyboard's
        // frame on top of them.
        CoverRowSelection(painter, option, index);
        QStyledItemDelegate::paint(painter, option, index);
        PaintKeyboardMark(painter, option, index);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The standard paint calls this method too, so dropping the two states here also gives the
        // text its unselected colour. The base call comes first because it fills in the rest of
        // the option.
        if (!grid_->ShowSelection()) option->state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    }

    // The view paints a selected cell's panel before the delegate: a grid that shows no
    // selection covers it where the cell has no colour of its own to cover it.
    void CoverRowSelection(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
    {
        // Fixed columns and footer rows answer the background role with the button colour, so they
        // are left to cover the panel themselves.
        if (!grid_->ShowSelection() && (option.state & QStyle::State_Selected) &&
            !index.data(Qt::BackgroundRole).isValid())
            painter->fillRect(option.rect, option.palette.brush(QPalette::Base));
    }

    void PaintKeyboardMark(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
    {
        // Only in the grid's own view (the fixed columns never hold the keyboard's cell).
        if (option.widget != grid_ || !grid_->hasFocus() || index != grid_->currentIndex()) return;
        // The option passed in holds only what the view knows. Filling a copy brings in the cell's
        // own background, and takes the selected state away where the grid shows no selection, so
        // the colours below are those really painted.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QPalette::ColorGroup group = opt.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
        const QColor highlight = opt.palette.color(group, QPalette::Highlight);
        const QColor own = opt.backgroundBrush.style() != Qt::NoBrush ? opt.backgroundBrush.color()
                                                                       : opt.palette.color(group, QPalette::Base);
        const QColor painted = opt.state & QStyle::State_Selected ? highlight : own;
        // A tenth of the row's height but at least 2 pixels: a row of 24 gets 2, one of 45 gets 4.
        const int width = std::max(2, opt.rect.height() / 10);
        painter->save();
        painter->setPen(Qt::NoPen);
        painter->setBrush(MarkAgainst(painted, own, highlight));
        const QRect r = opt.rect;
        painter->drawRect(r.left(), r.top(), r.width(), width);
        // QRect::bottom() and right() name the last pixel inside, hence the + 1: in a row of 24
        // starting at 0 the lower bar of 2 covers pixels 22 and 23.
        painter->drawRect(r.left(), r.bottom() - width + 1, r.width(), width);
        painter->drawRect(r.left(), r.top(), width, r.height());
        painter->drawRect(r.right() - width + 1, r.top(), width, r.height());
        painter->restore();
    }

private:
    const TAdvStringGrid* grid_;
};

// Draws the mini-HTML cells of grids that have them switched on; other cells as usual.
class THtmlCellDelegate : public TGridDelegate
{
public:
    using TGridDelegate::TGridDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The edit role gives the text as stored. The display role would already have taken blue
        // font tags off.
        const QString text = index.data(Qt::EditRole).toString();
        if (!IsMiniHtml(text)) {
            TGridDelegate::paint(painter, option, index);
            return;
        }
        CoverRowSelection(painter, option, index);
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // With the text emptied the style still draws the panel, the selection and any picture;
        // the document drawn afterwards supplies the words.
        opt.text.clear();
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        QTextDocument doc;
        doc.setDefaultFont(opt.font);
        doc.setDocumentMargin(1);
        doc.setHtml(TAdvStringGrid::MiniHtmlToRichText(text));
        // The width must be set before the height is asked for, since the wrapping at this width
        // decides how tall the document is.
        doc.setTextWidth(opt.rect.width());
        painter->save();
        // Centres the document: 16 high in a cell of 24 starts 4 down. One taller than the cell
        // starts at the cell's top, so its first lines stay readable and the rest is cut off.
        const int top = opt.rect.top() + std::max(0, (opt.rect.height() - static_cast<int>(doc.size().height())) / 2);
        painter->translate(opt.rect.left(), top);
        // In the painter's moved coordinates, from the document's top to the cell's last pixel.
        // Without the clip a tall document would run into the rows below.
        const QRect clip(0, 0, opt.rect.width(), opt.rect.bottom() - top + 1);
        painter->setClipRect(clip);
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.clip = clip;
        const QVariant fg = index.data(Qt::ForegroundRole);
        // The document does not know the cell's colour, so it is handed over as the palette's text
        // colour; cells without one keep the default.
        if (fg.isValid()) ctx.palette.setColor(QPalette::Text, fg.value<QColor>());
        doc.documentLayout()->draw(painter, ctx);
        painter->restore();
        PaintKeyboardMark(painter, option, index);
    }
};

// The views of the fixed columns and the footer: their accessibility events number the
// cells in view, as the grid's interface does.
class TGridPartView : public QTableView
{
public:
    using QTableView::QTableView;

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override
    {
        // Calls QAbstractItemView directly and so passes over QTableView's override, which sends
        // accessibility events with its own numbering; the cell would otherwise be announced
        // twice.
        QAbstractItemView::currentChanged(current, previous);
        GridAccessibility::CurrentChanged(this, current);
    }
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override
    {
        QAbstractItemView::selectionChanged(selected, deselected);
        GridAccessibility::SelectionChanged(this, selected, deselected);
    }
};

} // namespace

// Keeps the rows in grid numbering: the fixed ones first, the footer's last. Its Qt rows start
// below the fixed ones, so with 2 fixed rows grid row 5 is model row 3. Fixed rows have no model
// index and reach the views through headerData. The grid changes the fields directly, but what
// alters the shape must go through Reset or the row methods, or the views keep stale indexes.
class TAdvStringGridModel : public QAbstractTableModel
{
public:
    explicit TAdvStringGridModel(TAdvStringGrid* grid) : QAbstractTableModel(grid), grid_(grid) {}

    std::vector<TGridRow> rows;
    // Shared by the rows whose source number is not negative; replacing it alone would make those
    // numbers point into another source.
    std::shared_ptr<const TGridRowSource> source;
    int cols = 0;
    int fixedRows = 0;
    int fixedCols = 0;
    int fixedFooters = 0;
    bool editable = false;
    // May be shorter than the column count; a column beyond its end has no alignment of its own.
    std::vector<Qt::Alignment> colAlignment;
    std::vector<TSortFormat> sortFormats;
    // In order of weight, the first deciding and the later ones breaking ties. Holds only keys
    // whose column existed at the sort.
    std::vector<TSortKey> sortKeys;
    int markedKeys = -1; // keys with a header indicator, -1 all
    // Shows the key's number in the header even when a single key is marked; with several it is
    // shown anyway.
    bool sortIndexShown = false;

    bool Updating() const { return updating_ > 0; }

    // The first footer row (grid numbering); the row count when there is no footer.
    int FooterStart() const { return std::max(fixedRows, static_cast<int>(rows.size()) - fixedFooters); }
    // FooterStart stops at the fixed rows: 2 rows with 1 fixed and 5 footers give max(1, -3) = 1,
    // so a heading never becomes a footer. Without the first test a row number past the end would
    // count as footer in a grid that has none.
    bool IsFooter(int row) const { return fixedFooters > 0 && row >= FooterStart(); }

    // Updates nest. Only the outermost one opens the model reset, which Qt does not allow to be
    // opened twice.
    void BeginUpdate()
    {
        if (updating_++ == 0) beginResetModel();
    }
    // A surplus call does nothing. That matters after a sort inside an update: the sort has
    // already ended it, and the caller's own EndUpdate still follows.
    void EndUpdate()
    {
        if (updating_ > 0 && --updating_ == 0) endResetModel();
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // A table has no child rows, so a valid parent gets 0. The lower bound covers a grid given
        // more fixed rows than it has rows.
        return parent.isValid() ? 0 : std::max(0, static_cast<int>(rows.size()) - fixedRows);
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : cols; }

    // The one place that decides what a cell says: a row of texts gives its own cell, a source row
    // gives the text written over it or else asks the source. A null text comes back for cells
    // outside the grid or never written.
    QString Text(int col, int row) const
    {
        if (row < 0 || row >= static_cast<int>(rows.size()) || col < 0) return {};
        const TGridRow& r = rows[static_cast<size_t>(row)];
        const bool written = col < static_cast<int>(r.cells.size());
        if (r.source < 0) return written ? r.cells[static_cast<size_t>(col)] : QString();
        if (written && !r.cells[static_cast<size_t>(col)].isNull()) return r.cells[static_cast<size_t>(col)];
        return source && col < cols ? source->Text(col, r.source) : QString();
    }

    // Builds the style from the weakest layer up: the column's alignment, the style stored for the
    // cell, the row source, then the grid's callback. It runs for each role a view asks for,
    // several times per painted cell, so a slow source or callback slows down painting.
    TCellStyle Style(int col, int row) const
    {
        TCellStyle style;
        if (col >= 0 && col < static_cast<int>(colAlignment.size()))
            style.alignment = colAlignment[static_cast<size_t>(col)];
        if (row >= 0 && row < static_cast<int>(rows.size()) && rows[static_cast<size_t>(row)].styles) {
            const auto& styles = *rows[static_cast<size_t>(row)].styles;
            auto it = styles.find(col);
            if (it != styles.end()) MergeStyle(style, it->second);
        }
        if (row >= 0 && row < static_cast<int>(rows.size()) && source && rows[static_cast<size_t>(row)].source >= 0)
            source->Style(col, rows[static_cast<size_t>(row)].source, style);
        // Last, with the layers below already merged in, so the callback sees them. It gets grid
        // numbering, fixed rows counted.
        if (grid_->OnGetCellStyle) grid_->OnGetCellStyle(col, row, style);
        return style;
    }

    // Makes the style on first use. The row and column are not checked here: the caller must have
    // done so. The reference lasts until the row is replaced or its style map goes.
    TCellStyle& StyleSlot(int col, int row)
    {
        TGridRow& r = rows[static_cast<size_t>(row)];
        if (!r.styles) r.styles = std::make_unique<std::map<int, TCellStyle>>();
        return (*r.styles)[col];
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid()) return {};
        const int col = index.column();
        const int row = index.row() + fixedRows;
        switch (role) {
        case Qt::DisplayRole:
            return ShownText(Text(col, row));
        case Qt::EditRole:
            // The stored text with its tags, which an editor or the mini-HTML delegate needs.
            return Text(col, row);
        case Qt::TextAlignmentRole: {
            Qt::Alignment a = Style(col, row).alignment;
            // Each missing half is filled in by itself: a cell set to AlignRight alone is drawn
            // right and vertically centred.
            if (!(a & Qt::AlignHorizontal_Mask)) a |= Qt::AlignLeft;
            if (!(a & Qt::AlignVertical_Mask)) a |= Qt::AlignVCenter;
            return QVariant::fromValue(a);
        }
        case Qt::BackgroundRole: {
            TCellStyle s = Style(col, row);
            if (s.background.isValid()) return s.background;
            // Only after the cell's own colour, so that a coloured cell in a fixed column or the
            // footer keeps it.
            if (col < fixedCols || IsFooter(row)) return grid_->palette().button();
            return {};
        }
        case Qt::ForegroundRole: {
            TCellStyle s = Style(col, row);
            if (s.foreground.isValid()) return s.foreground;
            // Blue is what a tagged cell falls back on; a foreground set through the style wins
            // over it.
            return IsBlueText(Text(col, row)) ? QVariant(QColor(0, 0, 255)) : QVariant();
        }
        case Qt::DecorationRole: {
            TCellStyle s = Style(col, row);
            return s.picture ? QVariant(*s.picture) : QVariant();
        }
        case Qt::FontRole: {
            TCellStyle s = Style(col, row);
            return s.font ? QVariant(*s.font) : QVariant();
        }
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= cols) return {};
        if (role == Qt::DisplayRole) {
            QString text;
            // Qt has one header line per column, so the fixed rows are stacked in it: "Net" over
            // "kg" becomes one text with a line break, and the sort marker follows the last line.
            for (int r = 0; r < fixedRows && r < static_cast<int>(rows.size()); ++r) {
                if (r > 0) text += QLatin1Char('\n');
                text += ShownText(Text(section, r));
            }
            return text + SortMarker(section);
        }
        if (role == Qt::TextAlignmentRole && fixedRows > 0) {
            // One header section can have one alignment only, so the topmost fixed row speaks for
            // all of them.
            Qt::Alignment a = Style(section, 0).alignment;
            return QVariant::fromValue(a ? a : Qt::AlignCenter);
        }
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid()) return Qt::NoItemFlags;
        // Enabled but not selectable: such a cell still reports clicks but cannot be selected, and
        // it stays closed to editing in an editable grid.
        if (index.column() < fixedCols || IsFooter(index.row() + fixedRows)) return Qt::ItemIsEnabled;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (editable) f |= Qt::ItemIsEditable;
        return f;
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (!index.isValid() || role != Qt::EditRole) return false;
        // SetText does the reporting, so an edit by the user and a write by the program reach the
        // views the same way.
        SetText(index.column(), index.row() + fixedRows, value.toString());
        return true;
    }

    void SetText(int col, int row, const QString& text)
    {
        if (col < 0 || col >= cols || row < 0 || row >= static_cast<int>(rows.size())) return;
        TGridRow& r = rows[static_cast<size_t>(row)];
        // Grows to the full width at once, so that filling a row cell by cell resizes it a single
        // time.
        if (r.cells.size() <= static_cast<size_t>(col)) r.cells.resize(static_cast<size_t>(cols));
        // Over a source row a null text would read as not written.
        r.cells[static_cast<size_t>(col)] = r.source >= 0 && text.isNull() ? QStringLiteral("") : text;
        CellChanged(col, row);
    }

    void CellChanged(int col, int row)
    {
        // The reset that ends the update makes the views read everything again; single signals
        // inside an open reset would be out of place.
        if (Updating()) return;
        if (row < fixedRows) {
            emit headerDataChanged(Qt::Horizontal, col, col);
        } else {
            QModelIndex i = index(row - fixedRows, col);
            emit dataChanged(i, i);
        }
    }

    // Changes the number of grid rows, telling the views about the rows below the
    // fixed ones.
    void ResizeRows(int count)
    {
        count = std::max(0, count);
        const int oldModel = rowCount();
        const int newModel = std::max(0, count - fixedRows);
        // True if the old or the new count does not even fill the fixed rows. The headings then
        // change too, which insert and remove signals cannot express: growing from 0 to 5 rows
        // with 1 fixed gives min(5, 0) = 0 < 1, so a reset is used.
        const bool touchesFixed = std::min(count, static_cast<int>(rows.size())) < fixedRows;
        if (Updating() || touchesFixed) {
            Reset([&] { rows.resize(static_cast<size_t>(count)); });
        } else if (newModel > oldModel) {
            // Numbers of the model, both ends included: from 4 to 6 grid rows with 1 fixed the
            // model goes from 3 to 5 and rows 3 to 4 are announced. Rows come and go at the end,
            // so with footers the last rows of the new count form the footer.
            beginInsertRows(QModelIndex(), oldModel, newModel - 1);
            rows.resize(static_cast<size_t>(count));
            endInsertRows();
        } else if (newModel < oldModel) {
            beginRemoveRows(QModelIndex(), newModel, oldModel - 1);
            rows.resize(static_cast<size_t>(count));
            endRemoveRows();
        }
    }

    void InsertGridRows(int row, int count)
    {
        // A row equal to the row count is allowed and appends.
        if (count <= 0 || row < 0 || row > static_cast<int>(rows.size())) return;
        auto insert = [&] {
            // Rows cannot be copied, so the new ones are made separately and moved in.
            std::vector<TGridRow> fresh(static_cast<size_t>(count));
            for (TGridRow& r : fresh)
                r.cells.resize(static_cast<size_t>(cols));
            rows.insert(rows.begin() + row, std::make_move_iterator(fresh.begin()),
                        std::make_move_iterator(fresh.end()));
        };
        // An insertion among the headings pushes a fixed row down into the body. No row range
        // describes that to the views, so they get a reset.
        if (Updating() || row < fixedRows) {
            Reset(insert);
            return;
        }
        beginInsertRows(QModelIndex(), row - fixedRows, row - fixedRows + count - 1);
        insert();
        endInsertRows();
    }

    void RemoveGridRows(int row, int count)
    {
        const int total = static_cast<int>(rows.size());
        if (row < 0 || row >= total || count <= 0) return;
        // Asking for more than is left removes up to the end: 5 rows from row 8 of 10 remove 2.
        count = std::min(count, total - row);
        auto remove = [&] { rows.erase(rows.begin() + row, rows.begin() + row + count); };
        // The number of fixed rows stays, so taking a heading away turns the row below into one;
        // hence a reset here too.
        if (Updating() || row < fixedRows) {
            Reset(remove);
            return;
        }
        beginRemoveRows(QModelIndex(), row - fixedRows, row - fixedRows + count - 1);
        remove();
        endRemoveRows();
    }

    // Runs a change between the two reset signals. In an open update the reset has begun already
    // and the change simply runs, so callers need not tell the two cases apart.
    template <typename Change> void Reset(Change change)
    {
        if (Updating()) {
            change();
            return;
        }
        beginResetModel();
        change();
        endResetModel();
    }

    // Works in three steps: it reads the key columns, sorts a list of positions, then moves the
    // rows and tells the views where each went. Headings and footer rows keep their places, hidden
    // rows are sorted along.
    void Sort(const std::vector<TSortKey>& keys, int marked)
    {
        std::vector<TSortKey> valid;
        int validMarked = 0;
        for (size_t i = 0; i < keys.size(); ++i) {
            if (keys[i].col < 0 || keys[i].col >= cols) continue;
            valid.push_back(keys[i]);
            // The marked count refers to the keys as passed in, so dropped keys must not use it
            // up: of three keys with 2 marked and the second invalid, 1 valid key stays marked.
            if (marked < 0 || static_cast<int>(i) < marked) ++validMarked;
        }
        sortKeys = valid;
        markedKeys = validMarked;
        const size_t first = static_cast<size_t>(std::min<int>(fixedRows, static_cast<int>(rows.size())));
        // The clamp keeps the range in order where rows are fewer than the fixed ones; n is then 0
        // and the steps below do nothing to the rows.
        const size_t end = std::clamp(static_cast<size_t>(FooterStart()), first, rows.size());
        const size_t n = end - first;

        // Each cell is read as a number once, not once per comparison.
        struct TKeyColumn
        {
            int col;
            bool ascending;
            TSortFormat format;
            std::vector<double> numbers;
            std::vector<char> isNumber;
            // The texts too, read once: a source row formats its cell on each reading.
            std::vector<QString> texts;
        };
        std::vector<TKeyColumn> columns;
        for (const TSortKey& k : valid) {
            TKeyColumn c{k.col, k.ascending, Format(k.col), {}, {}, {}};
            c.texts.resize(n);
            for (size_t i = 0; i < n; ++i)
                c.texts[i] = Text(k.col, static_cast<int>(first + i));
            if (c.format != TSortFormat::Alphabetic) {
                c.numbers.resize(n);
                c.isNumber.resize(n);
                const bool unit = c.format == TSortFormat::Financial;
                for (size_t i = 0; i < n; ++i) {
                    double v = 0;
                    const QString& t = c.texts[i];
                    // A failed reading leaves a number without meaning; isNumber decides whether
                    // it is looked at.
                    c.isNumber[i] = unit ? ReadSortNumberWithUnit(t, v) : ReadSortNumber(t, v);
                    c.numbers[i] = v;
                }
            }
            columns.push_back(std::move(c));
        }

        // Positions counted from the first sorted row. Sorting these and not the rows lets the key
        // columns stay where they were read.
        std::vector<size_t> order(n);
        std::iota(order.begin(), order.end(), size_t{0});
        auto compare = [&](const TKeyColumn& c, size_t a, size_t b) -> int {
            if (c.format != TSortFormat::Alphabetic) {
                const bool na = c.isNumber[a], nb = c.isNumber[b];
                if (na && nb) {
                    if (c.numbers[a] != c.numbers[b]) return c.numbers[a] < c.numbers[b] ? -1 : 1;
                    return 0;
                }
                if (na != nb) {
                    // Automatic: numbers before texts; Numeric: non-numbers count as lowest.
                    int numberFirst = c.format == TSortFormat::Automatic ? -1 : 1;
                    // Texts "n/a", "10" and "9" sort ascending to 9, 10, n/a as Automatic and to
                    // n/a, 9, 10 as Numeric. A descending key turns this round as well, since the
                    // sign is flipped by the caller.
                    return na ? numberFirst : -numberFirst;
                }
                // Two cells without a number tie here and the next key decides; under Automatic
                // they go on to be compared as texts.
                if (c.format != TSortFormat::Automatic) return 0;
            }
            // Compares by character code, so upper case comes before lower case whatever the
            // language.
            return c.texts[a].compare(c.texts[b]);
        };
        // Stable, so rows equal in each key keep the order they had; with no valid key the grid
        // stays as it is.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            for (const TKeyColumn& c : columns) {
                int r = compare(c, a, b);
                // The sign is turned for a descending key and not the finished list, which would
                // also reverse the rows that tie.
                if (r != 0) return c.ascending ? r < 0 : r > 0;
            }
            return false;
        });

        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // Read after the signal, because views may create further persistent indexes in answer to
        // it, and those must be moved too.
        const QModelIndexList before = persistentIndexList();
        // The rows go out to a second list first: written straight back they would overwrite rows
        // still waiting for their turn.
        std::vector<TGridRow> sortedRows;
        sortedRows.reserve(n);
        for (size_t i : order)
            sortedRows.push_back(std::move(rows[first + i]));
        std::move(sortedRows.begin(), sortedRows.end(), rows.begin() + static_cast<std::ptrdiff_t>(first));
        // Persistent indexes (the current cell, the selection) follow their rows.
        std::vector<int> newPosition(n);
        // Turns the list round: order tells which old row stands at a place, newPosition where an
        // old row went. The order 2, 0, 1 gives the new positions 1, 2, 0.
        for (size_t i = 0; i < n; ++i)
            newPosition[order[i]] = static_cast<int>(i);
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& i : before) {
            const size_t row = static_cast<size_t>(i.row());
            after.append(row < n ? index(newPosition[row], i.column()) : i); // the footer stays
        }
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        // The sort markers are part of the header texts, so the headers must be read again.
        if (cols > 0) emit headerDataChanged(Qt::Horizontal, 0, cols - 1);
    }

    // Columns without a format count as Automatic. The column must not be negative; the callers
    // pass existing ones.
    TSortFormat Format(int col) const
    {
        return col < static_cast<int>(sortFormats.size()) ? sortFormats[static_cast<size_t>(col)]
                                                          : TSortFormat::Automatic;
    }

private:
    QString SortMarker(int col) const
    {
        // The count may be larger than the number of keys; the loop stops at whichever ends first.
        // With keys on columns 4 and 2 both marked, a descending column 2 shows its arrow followed
        // by 2.
        const size_t marked = markedKeys < 0 ? sortKeys.size() : static_cast<size_t>(markedKeys);
        for (size_t i = 0; i < marked && i < sortKeys.size(); ++i) {
            if (sortKeys[i].col != col) continue;
            QString marker = sortKeys[i].ascending ? QStringLiteral(" ▲") : QStringLiteral(" ▼");
            if (marked > 1 || sortIndexShown) marker += QString::number(i + 1);
            return marker;
        }
        return {};
    }

    TAdvStringGrid* grid_;
    // Depth of nested updates; 0 means that changes are reported as they happen.
    int updating_ = 0;
};

TAdvStringGrid::TAdvStringGrid(QWidget* parent)
    : QTableView(parent), model_(new TAdvStringGridModel(this)), frozen_(new TGridPartView(this)),
      footer_(new TGridPartView(this))
{
    GridAccessibility::Install();
    // Comes before the parts are set up: it creates the selection model that the fixed columns'
    // view takes over below.
    setModel(model_);
    verticalHeader()->hide();
    horizontalHeader()->hide();
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setDefaultSectionSize(24);
    setEditTriggers(NoEditTriggers);
    // A list the user reads, not a sheet they fill: Tab goes on to the window's next control.
    setTabKeyNavigation(false);
    setSelectionMode(SingleSelection);
    setWordWrap(false);

    frozen_->setModel(model_);
    // One selection model for both views, so the current cell and the selected row carry across
    // the border of the fixed columns.
    frozen_->setSelectionModel(selectionModel());
    frozen_->setFocusPolicy(Qt::NoFocus);
    frozen_->verticalHeader()->hide();
    frozen_->horizontalHeader()->hide();
    frozen_->horizontalHeader()->setSectionsClickable(true);
    frozen_->verticalHeader()->setDefaultSectionSize(24);
    frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setEditTriggers(NoEditTriggers);
    frozen_->setWordWrap(false);
    // Without a border the part's cells line up with the grid's own; a frame would shift them by
    // its width.
    frozen_->setStyleSheet(QStringLiteral("QTableView { border: none; }"));
    frozen_->hide();
    setItemDelegate(new TGridDelegate(this));
    frozen_->setItemDelegate(new TGridDelegate(this, frozen_));

    footer_->setModel(model_);
    // The footer keeps a selection model of its own and allows no selection, so it never moves the
    // grid's current cell.
    footer_->setSelectionMode(NoSelection);
    footer_->setFocusPolicy(Qt::NoFocus);
    footer_->verticalHeader()->hide();
    footer_->horizontalHeader()->hide();
    footer_->verticalHeader()->setDefaultSectionSize(24);
    footer_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    footer_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    footer_->setEditTriggers(NoEditTriggers);
    footer_->setWordWrap(false);
    footer_->setStyleSheet(QStringLiteral("QTableView { border: none; }"));
    footer_->hide();

    // The click signal carries no modifiers. They are picked up from the mouse events on both
    // headers before the signal arrives.
    horizontalHeader()->viewport()->installEventFilter(this);
    frozen_->horizontalHeader()->viewport()->installEventFilter(this);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &TAdvStringGrid::OnHeaderClicked);
    connect(frozen_->horizontalHeader(), &QHeaderView::sectionClicked, this, &TAdvStringGrid::OnHeaderClicked);
    connect(this, &QTableView::clicked, this,
            [this](const QModelIndex& i) { emit cellClicked(i.column(), i.row() + model_->fixedRows); });
    connect(this, &QTableView::doubleClicked, this,
            [this](const QModelIndex& i) { emit cellDoubleClicked(i.column(), i.row() + model_->fixedRows); });
    connect(frozen_, &QTableView::clicked, this,
            [this](const QModelIndex& i) { emit cellClicked(i.column(), i.row() + model_->fixedRows); });
    connect(frozen_, &QTableView::doubleClicked, this,
            [this](const QModelIndex& i) { emit cellDoubleClicked(i.column(), i.row() + model_->fixedRows); });
    // The views know hidden rows by position only. After a reset or a sort another row may stand
    // there, so the flags kept with the rows are applied again.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { SyncHiddenRows(); });
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this] { SyncHiddenRows(); });
    connect(model_, &QAbstractItemModel::rowsRemoved, this, [this] { SyncHiddenRows(); });
    connect(model_, &QAbstractItemModel::layoutChanged, this, [this] { SyncHiddenRows(); });
    // Only a shown frozen view leads: a hidden one's range is not kept up to date.
    connect(frozen_->verticalScrollBar(), &QAbstractSlider::valueChanged, this, [this](int value) {
        if (frozen_->isVisible()) verticalScrollBar()->setValue(value);
    });
    // The two links do not chase each other: a scroll bar signals only when its value really
    // changes.
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, frozen_->verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &TAdvStringGrid::SyncFrozenSection);
    connect(horizontalScrollBar(), &QAbstractSlider::valueChanged, this, &TAdvStringGrid::SyncFooterScroll);
    connect(horizontalScrollBar(), &QAbstractSlider::rangeChanged, this, &TAdvStringGrid::SyncFooterScroll);
    // Rows resized in the grid, by the user or by the program, keep the same height beside the
    // fixed columns.
    connect(verticalHeader(), &QHeaderView::sectionResized, this,
            [this](int row, int, int size) { frozen_->setRowHeight(row, size); });
    // Runs after the hidden rows are in place, since slots are called in the order of their
    // connection; the footer's height depends on which rows it shows.
    connect(model_, &QAbstractItemModel::modelReset, this, &TAdvStringGrid::UpdateFrozenColumns);
    connect(model_, &QAbstractItemModel::modelReset, this, &TAdvStringGrid::OweCurrentCell);
    // A grid filled row by row gives no reset, so the first current cell is owed after insertions
    // as well.
    connect(model_, &QAbstractItemModel::rowsInserted, this, &TAdvStringGrid::OweCurrentCell);
}

TAdvStringGrid::~TAdvStringGrid() = default;

void TAdvStringGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // The base class scrolls the cell into view first, so the event can name it.
    QAbstractItemView::currentChanged(current, previous);
    GridAccessibility::CurrentChanged(this, current);
}

void TAdvStringGrid::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QAbstractItemView::selectionChanged(selected, deselected);
    GridAccessibility::SelectionChanged(this, selected, deselected);
}

int TAdvStringGrid::ColCount() const
{
    return model_->cols;
}

void TAdvStringGrid::SetColCount(int count)
{
    count = std::max(0, count);
    model_->Reset([&] {
        model_->cols = count;
        for (TGridRow& r : model_->rows)
            if (r.cells.size() > static_cast<size_t>(count)) r.cells.resize(static_cast<size_t>(count));
        if (model_->colAlignment.size() > static_cast<size_t>(count))
            model_->colAlignment.resize(static_cast<size_t>(count));
    });
    // Holds one width per column, in screen pixels; new columns start at the header's default.
    // HideColumn and its counterpart rely on this size.
    widths_.resize(static_cast<size_t>(count), horizontalHeader()->defaultSectionSize());
    // In an open update no reset signal comes yet, so the fixed columns are brought up to date
    // here.
    UpdateFrozenColumns();
}

int TAdvStringGrid::RowCount() const
{
    return static_cast<int>(model_->rows.size());
}

void TAdvStringGrid::SetRowCount(int count)
{
    model_->ResizeRows(count);
}

int TAdvStringGrid::FixedRows() const
{
    return model_->fixedRows;
}

void TAdvStringGrid::SetFixedRows(int count)
{
    // No rows are added or removed: the same rows are split anew, and one that was a heading
    // becomes an ordinary row or the other way round.
    model_->Reset([&] { model_->fixedRows = std::max(0, count); });
    horizontalHeader()->setVisible(model_->fixedRows > 0);
    UpdateFrozenColumns();
}

int TAdvStringGrid::FixedFooters() const
{
    return model_->fixedFooters;
}

void TAdvStringGrid::SetFixedFooters(int count)
{
    // The reset also leads to SyncHiddenRows, which takes the last rows out of the main view and
    // shows them in the footer's; in an open update that waits for its end.
    model_->Reset([&] { model_->fixedFooters = std::max(0, count); });
}

int TAdvStringGrid::FixedCols() const
{
    return model_->fixedCols;
}

void TAdvStringGrid::SetFixedCols(int count)
{
    model_->Reset([&] { model_->fixedCols = std::max(0, count); });
    UpdateFrozenColumns();
}

QString TAdvStringGrid::Cells(int col, int row) const
{
    // The model checks the column against the width only for source rows, so it is done here for
    // all.
    if (col >= model_->cols) return {};
    return model_->Text(col, row);
}

void TAdvStringGrid::SetCells(int col, int row, const QString& text)
{
    model_->SetText(col, row, text);
}

void TAdvStringGrid::SetRowTexts(int row, const QStringList& texts)
{
    if (row < 0 || row >= RowCount()) return;
    // Surplus texts are dropped, and columns for which no text is given keep theirs.
    const int count = std::min(static_cast<int>(texts.size()), model_->cols);
    std::vector<QString>& cells = model_->rows[static_cast<size_t>(row)].cells;
    cells.resize(static_cast<size_t>(model_->cols));
    for (int c = 0; c < count; ++c)
        cells[static_cast<size_t>(c)] = texts[c];
    // One signal for the stretch of cells written, where SetCells would send one per cell. With no
    // texts there is no last column to name.
    if (model_->Updating() || count == 0) return;
    if (row < model_->fixedRows) {
        emit model_->headerDataChanged(Qt::Horizontal, 0, count - 1);
    } else {
        emit model_->dataChanged(model_->index(row - model_->fixedRows, 0),
                                 model_->index(row - model_->fixedRows, count - 1));
    }
}

// Keeps the number of rows but empties them: styles, hidden flags and the link to a row source go
// with the texts. The footer rows are cleared as well, the headings are not.
void TAdvStringGrid::ClearNormalCells()
{
    model_->Reset([&] {
        for (size_t r = static_cast<size_t>(model_->fixedRows); r < model_->rows.size(); ++r)
            model_->rows[r] = TGridRow();
    });
}

void TAdvStringGrid::SetRowSource(std::shared_ptr<const TGridRowSource> source, int count)
{
    // Without a source there is nothing to show, so the count is dropped and only the headings
    // remain.
    count = source ? std::max(0, count) : 0;
    model_->Reset([&] {
        const size_t first = static_cast<size_t>(model_->fixedRows);
        // Cut back to the headings first, so that no text, style or hidden flag of an old row
        // survives in a new one. With 1 fixed row and a count of 3, grid rows 1 to 3 then show
        // source rows 0 to 2.
        model_->rows.resize(first);
        model_->rows.resize(first + static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            model_->rows[first + static_cast<size_t>(i)].source = i;
        model_->source = std::move(source);
    });
}

// Leads from a grid row back to the source's own number, which stays right after a sort because it
// moved with the row. Gives -1 for a row of texts and outside the grid.
int TAdvStringGrid::SourceRow(int row) const
{
    return row >= 0 && row < RowCount() ? model_->rows[static_cast<size_t>(row)].source : -1;
}

void TAdvStringGrid::BeginUpdate()
{
    model_->BeginUpdate();
}

void TAdvStringGrid::EndUpdate()
{
    model_->EndUpdate();
}

void TAdvStringGrid::InsertRows(int row, int count)
{
    model_->InsertGridRows(row, count);
}

void TAdvStringGrid::RemoveRows(int row, int count)
{
    model_->RemoveGridRows(row, count);
}

int TAdvStringGrid::ColWidths(int col) const
{
    if (col < 0 || col >= ColCount()) return 0;
    // A hidden column measures 0 in Qt, so its remembered width is returned. Callers get design
    // units, the views work in scaled pixels.
    return UnscaledColumn(IsHiddenColumn(col) ? widths_[static_cast<size_t>(col)] : columnWidth(col));
}

void TAdvStringGrid::SetColWidths(int col, int width)
{
    if (col < 0 || col >= ColCount()) return;
    width = ScaledColumn(width);
    widths_[static_cast<size_t>(col)] = width;
    // The header would raise a narrower width to its minimum, so the minimum is lowered first, in
    // both views alike to keep them in step.
    if (width < horizontalHeader()->minimumSectionSize()) {
        horizontalHeader()->setMinimumSectionSize(std::max(0, width));
        frozen_->horizontalHeader()->setMinimumSectionSize(std::max(0, width));
    }
    // A hidden column only has its width noted; UnHideColumn applies it.
    if (!IsHiddenColumn(col)) setColumnWidth(col, width);
}

int TAdvStringGrid::RowHeights(int row) const
{
    if (row < 0 || row >= RowCount()) return 0;
    // The headings share one header, so each counts as an equal part, rounded down: 50 pixels over
    // 3 rows give 16 before the scale is taken out.
    if (row < model_->fixedRows) return UnscaledHeight(horizontalHeader()->height() / model_->fixedRows);
    return UnscaledHeight(rowHeight(row - model_->fixedRows));
}

void TAdvStringGrid::SetRowHeights(int row, int height)
{
    if (row < 0 || row >= RowCount()) return;
    height = ScaledHeight(height);
    if (row < model_->fixedRows) {
        // The fixed rows share the header: every line gets this height.
        horizontalHeader()->setFixedHeight(height * model_->fixedRows);
        frozen_->horizontalHeader()->setFixedHeight(height * model_->fixedRows);
        UpdateFrozenGeometry();
        return;
    }
    // The minimum has to give way before the height is set. The fixed columns' view gets the
    // height itself through the resize signal.
    for (QHeaderView* h : {verticalHeader(), frozen_->verticalHeader()})
        if (height < h->minimumSectionSize()) h->setMinimumSectionSize(std::max(0, height));
    setRowHeight(row - model_->fixedRows, height);
    if (model_->IsFooter(row)) {
        // The footer view is not linked to that signal and must be told, and its strip measured
        // again.
        footer_->setRowHeight(row - model_->fixedRows, height);
        UpdateFooterGeometry();
    }
}

void TAdvStringGrid::SetDefaultRowHeight(int height)
{
    height = ScaledHeight(height);
    for (QHeaderView* h : {verticalHeader(), frozen_->verticalHeader(), footer_->verticalHeader()}) {
        // Lowered only where it stands in the way; a minimum already smaller stays.
        h->setMinimumSectionSize(std::min(h->minimumSectionSize(), height));
        h->setDefaultSectionSize(height);
    }
}

void TAdvStringGrid::AutoSizeColumn(int col)
{
    // A hidden column is left out: measuring it would overwrite the width it is to come back with.
    if (col < 0 || col >= ColCount() || IsHiddenColumn(col)) return;
    resizeColumnToContents(col);
    widths_[static_cast<size_t>(col)] = columnWidth(col);
}

void TAdvStringGrid::AutoSizeColumns()
{
    for (int c = 0; c < ColCount(); ++c)
        AutoSizeColumn(c);
}

void TAdvStringGrid::HideColumn(int col)
{
    if (col < 0 || col >= ColCount() || IsHiddenColumn(col)) return;
    // Must be read before the column is hidden, because Qt reports 0 afterwards.
    widths_[static_cast<size_t>(col)] = columnWidth(col);
    setColumnHidden(col, true);
    UpdateFrozenColumns();
}

void TAdvStringGrid::UnHideColumn(int col)
{
    if (col < 0 || col >= ColCount() || !IsHiddenColumn(col)) return;
    // Shown first and then sized, the reverse of hiding it.
    setColumnHidden(col, false);
    setColumnWidth(col, widths_[static_cast<size_t>(col)]);
    UpdateFrozenColumns();
}

bool TAdvStringGrid::IsHiddenColumn(int col) const
{
    return isColumnHidden(col);
}

void TAdvStringGrid::SetColAlignment(int col, Qt::Alignment alignment)
{
    if (col < 0 || col >= ColCount()) return;
    if (model_->colAlignment.size() <= static_cast<size_t>(col))
        model_->colAlignment.resize(static_cast<size_t>(col) + 1);
    model_->colAlignment[static_cast<size_t>(col)] = alignment;
    // With no rows below the headings there is no valid index to report.
    if (!model_->Updating() && model_->rowCount() > 0)
        emit model_->dataChanged(model_->index(0, col), model_->index(model_->rowCount() - 1, col));
}

namespace {

// Common path of the cell setters: it checks the cell, which StyleSlot leaves to its caller, lets
// the setter change one attribute and reports the cell. A cell outside the grid is ignored.
template <typename Set> void SetStyle(TAdvStringGridModel* model, int col, int row, Set set)
{
    if (col < 0 || col >= model->cols || row < 0 || row >= static_cast<int>(model->rows.size())) return;
    set(model->StyleSlot(col, row));
    model->CellChanged(col, row);
}

} // namespace

void TAdvStringGrid::SetCellAlignment(int col, int row, Qt::Alignment alignment)
{
    // An empty alignment takes the cell's own away again, and the column's shows through.
    SetStyle(model_, col, row, [&](TCellStyle& s) { s.alignment = alignment; });
}

void TAdvStringGrid::SetCellColor(int col, int row, const QColor& background)
{
    // In the same way an invalid colour stands for no background of its own.
    SetStyle(model_, col, row, [&](TCellStyle& s) { s.background = background; });
}

void TAdvStringGrid::SetCellFontColor(int col, int row, const QColor& foreground)
{
    SetStyle(model_, col, row, [&](TCellStyle& s) { s.foreground = foreground; });
}

void TAdvStringGrid::SetCellFont(int col, int row, const QFont& font)
{
    // Held by a shared pointer, so the styles built for each painted cell copy a pointer and not a
    // font.
    SetStyle(model_, col, row, [&](TCellStyle& s) { s.font = std::make_shared<QFont>(font); });
}

bool TAdvStringGrid::SetCellPicture(int col, int row, const QString& bitmapFile)
{
    auto picture = std::make_shared<QPixmap>();
    // Loaded before the cell is touched: if that fails, the cell keeps the picture it had.
    if (!picture->load(bitmapFile)) return false;
    SetStyle(model_, col, row, [&](TCellStyle& s) { s.picture = picture; });
    return true;
}

bool TAdvStringGrid::HasCellPicture(int col, int row) const
{
    // Asks for the finished style, so a picture supplied by the row source or the callback counts
    // too.
    return static_cast<bool>(model_->Style(col, row).picture);
}

TCellStyle TAdvStringGrid::CellStyle(int col, int row) const
{
    return model_->Style(col, row);
}

// Only what the setters stored for this cell, without the column, the source or the callback;
// CellStyle gives them all combined. A cell without a stored style gives an empty one.
TCellStyle TAdvStringGrid::StoredCellStyle(int col, int row) const
{
    if (row < 0 || row >= RowCount() || col < 0 || col >= ColCount()) return {};
    const auto& styles = model_->rows[static_cast<size_t>(row)].styles;
    if (!styles) return {};
    auto it = styles->find(col);
    return it == styles->end() ? TCellStyle() : it->second;
}

void TAdvStringGrid::HideRow(int row)
{
    if (row < model_->fixedRows || row >= static_cast<int>(model_->rows.size())) return;
    // The flag is the lasting record and moves with the row in a sort; the views are told as well
    // so that no full pass is needed. The row keeps its number and still counts in RowCount.
    model_->rows[static_cast<size_t>(row)].hidden = true;
    setRowHidden(row - model_->fixedRows, true);
    frozen_->setRowHidden(row - model_->fixedRows, true);
    // Makes the next pass of SyncHiddenRows visit the views even if no row is flagged by then.
    viewsHaveHiddenRows_ = true;
}

void TAdvStringGrid::UnHideAllRows()
{
    for (TGridRow& r : model_->rows)
        r.hidden = false;
    // The views still hold rows hidden by the last pass, and this one shows them. In an open
    // update it returns at once and the closing reset does the work.
    SyncHiddenRows();
}

bool TAdvStringGrid::IsHiddenRow(int row) const
{
    return row >= 0 && row < static_cast<int>(model_->rows.size()) && model_->rows[static_cast<size_t>(row)].hidden;
}

// Counts below the headings by the rows' own flags, so footer rows are included although the main
// view hides them.
int TAdvStringGrid::VisibleRowCount() const
{
    int n = 0;
    for (size_t r = static_cast<size_t>(model_->fixedRows); r < model_->rows.size(); ++r)
        if (!model_->rows[r].hidden) ++n;
    return n;
}

void TAdvStringGrid::SyncHiddenRows()
{
    // The reset at the end of the update calls this again, when the rows are final.
    if (model_->Updating()) return;
    bool any = false;
    for (size_t r = static_cast<size_t>(model_->fixedRows); r < model_->rows.size() && !any; ++r)
        any = model_->rows[r].hidden;
    const bool footer = model_->fixedFooters > 0;
    // Lists without a filter or a footer pay nothing here.
    if (any || viewsHaveHiddenRows_ || footer || viewsHaveFooter_) {
        const int first = model_->fixedRows;
        for (int r = first; r < static_cast<int>(model_->rows.size()); ++r) {
            // The footer rows show in their own view only.
            const bool inFooter = model_->IsFooter(r);
            // Both reasons end in one state per view row: a filtered row is hidden, and a footer
            // row is hidden here whether filtered or not.
            const bool hidden = model_->rows[static_cast<size_t>(r)].hidden || inFooter;
            setRowHidden(r - first, hidden);
            frozen_->setRowHidden(r - first, hidden);
            // The opposite choice: the footer's view has the whole model and hides what is not
            // footer.
            if (footer || viewsHaveFooter_) footer_->setRowHidden(r - first, !inFooter);
        }
    }
    viewsHaveHiddenRows_ = any;
    viewsHaveFooter_ = footer;
    UpdateFooterGeometry();
}

void TAdvStringGrid::UpdateFooterGeometry()
{
    int height = 0;
    if (model_->fixedFooters > 0)
        for (int r = model_->FooterStart(); r < static_cast<int>(model_->rows.size()); ++r)
            height += footer_->rowHeight(r - model_->fixedRows);
    // Stored before the margins are looked at, because updateGeometries lays the strip out from
    // this value.
    footerHeight_ = height;
    footer_->setVisible(height > 0);
    // Only when the strip's height changed, so that a mere change of columns does not lay the
    // whole grid out again.
    if (viewportMargins().bottom() != height) updateGeometries();
    if (height == 0) return;
    for (int c = 0; c < model_->cols; ++c) {
        // The strip has its own header, so hidden columns and widths are copied for its cells to
        // stand under their columns.
        footer_->setColumnHidden(c, isColumnHidden(c));
        footer_->setColumnWidth(c, columnWidth(c));
    }
    SyncFooterScroll();
}

void TAdvStringGrid::SyncFooterScroll()
{
    // The footer's range may not be laid out yet: it takes the rows' range.
    QScrollBar* rows = horizontalScrollBar();
    QScrollBar* footer = footer_->horizontalScrollBar();
    footer->setRange(rows->minimum(), rows->maximum());
    footer->setValue(rows->value());
}

void TAdvStringGrid::SortByColumns(const std::vector<TSortKey>& keys, int markedKeys)
{
    if (model_->Updating()) EndUpdate(); // a sort needs the views told; an open update ends here
    model_->Sort(keys, markedKeys);
    // Sent once the rows stand in their new order, so a listener may read them straight away.
    emit sorted();
}

const std::vector<TSortKey>& TAdvStringGrid::SortIndexes() const
{
    return model_->sortKeys;
}

void TAdvStringGrid::MergeCells(int col, int row, int colSpan, int rowSpan)
{
    const int first = model_->fixedRows;
    if (col < 0 || row < first || colSpan < 1 || rowSpan < 1) return;
    // Cut to the grid: a span of 4 from column 3 of 5 becomes 2.
    colSpan = std::min(colSpan, model_->cols - col);
    rowSpan = std::min(rowSpan, RowCount() - row);
    // A single cell is no merge, and Qt warns about a span of one by one.
    if (colSpan < 1 || rowSpan < 1 || (colSpan == 1 && rowSpan == 1)) return;
    setSpan(row - first, col, rowSpan, colSpan);
    // The part seen in the fixed columns ends with them: with 2 fixed columns a span of 3 from
    // column 1 is 1 wide there.
    if (col < model_->fixedCols)
        frozen_->setSpan(row - first, col, rowSpan, std::min(colSpan, model_->fixedCols - col));
}

void TAdvStringGrid::SplitAllCells()
{
    clearSpans();
    frozen_->clearSpans();
}

void TAdvStringGrid::SetHtmlCells(bool on)
{
    if (htmlCells_ == on) return;
    htmlCells_ = on;
    if (on) {
        setItemDelegate(new THtmlCellDelegate(this));
        frozen_->setItemDelegate(new THtmlCellDelegate(this, frozen_));
    } else {
        setItemDelegate(new TGridDelegate(this));
        frozen_->setItemDelegate(new TGridDelegate(this, frozen_));
    }
    viewport()->update();
}

QString TAdvStringGrid::MiniHtmlToRichText(const QString& text)
{
    // Sizes of the cells' font tags are points, not the HTML steps 1 to 7.
    static const QRegularExpression sizeTag(QStringLiteral("<font\\s+size\\s*=\\s*\"?(\\d+)\"?\\s*>"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression closeTag(QStringLiteral("</font\\s*>"), QRegularExpression::CaseInsensitiveOption);
    QString html = text;
    html.replace(sizeTag, QStringLiteral("<span style=\"font-size:\\1pt\">"));
    // The opening tag is now a span, so its end must become one too.
    html.replace(closeTag, QStringLiteral("</span>"));
    return QStringLiteral("<html>") + html + QStringLiteral("</html>");
}

QString TAdvStringGrid::MiniHtmlToPlainText(const QString& text)
{
    QTextDocument doc;
    // Goes through the same conversion as the painting, so both read the cell alike.
    doc.setHtml(MiniHtmlToRichText(text));
    return doc.toPlainText();
}

// May be called before the columns exist, since the list grows by itself. It takes effect at the
// next sort and does not start one.
void TAdvStringGrid::SetColSortFormat(int col, TSortFormat format)
{
    if (col < 0) return;
    if (model_->sortFormats.size() <= static_cast<size_t>(col))
        model_->sortFormats.resize(static_cast<size_t>(col) + 1, TSortFormat::Automatic);
    model_->sortFormats[static_cast<size_t>(col)] = format;
}

void TAdvStringGrid::SetSortOnHeaderClick(bool on)
{
    sortOnHeaderClick_ = on;
}

void TAdvStringGrid::SetSortIndexShown(bool on)
{
    model_->sortIndexShown = on;
    // The number is part of the header text, so the headers are asked to read it again.
    if (model_->cols > 0) emit model_->headerDataChanged(Qt::Horizontal, 0, model_->cols - 1);
}

void TAdvStringGrid::SetRowSelect(bool on)
{
    setSelectionBehavior(on ? SelectRows : SelectItems);
}

void TAdvStringGrid::SetShowSelection(bool on)
{
    // Changes the drawing only: the selection goes on existing and moving in the shared selection
    // model.
    showSelection_ = on;
    viewport()->update();
    frozen_->viewport()->update();
}

void TAdvStringGrid::SetEditable(bool on)
{
    // Both are needed: the model's flag lets a cell be edited at all, the triggers say what opens
    // the editor.
    model_->editable = on;
    setEditTriggers(on ? (DoubleClicked | EditKeyPressed | AnyKeyPressed) : NoEditTriggers);
    // Cells the user fills take Tab from one to the next.
    setTabKeyNavigation(on);
}

int TAdvStringGrid::Row() const
{
    QModelIndex i = currentIndex();
    // Back in grid numbering; -1 without a current cell. A heading is never returned, since it has
    // no index.
    return i.isValid() ? i.row() + model_->fixedRows : -1;
}

int TAdvStringGrid::Col() const
{
    QModelIndex i = currentIndex();
    return i.isValid() ? i.column() : -1;
}

void TAdvStringGrid::SetCurrentCell(int col, int row)
{
    // A heading gives a negative model row and so an invalid index, and the call is ignored, as
    // for a cell outside the grid.
    QModelIndex i = model_->index(row - model_->fixedRows, col);
    if (i.isValid()) setCurrentIndex(i);
}

void TAdvStringGrid::SetLabelRows(int count)
{
    // Counted from the first row below the headings, as the model numbers them.
    labelRows_ = std::max(0, count);
}

void TAdvStringGrid::SetLabelColumns(std::vector<int> cols)
{
    labelCols_ = std::move(cols);
}

bool TAdvStringGrid::KeyboardColumn(int col) const
{
    // The test for width catches columns set to 0 without being hidden, in which the current cell
    // could not be seen.
    return col >= model_->fixedCols && col < model_->cols && !isColumnHidden(col) && columnWidth(col) > 0 &&
           std::find(labelCols_.begin(), labelCols_.end(), col) == labelCols_.end();
}

QModelIndex TAdvStringGrid::FirstKeyboardCell() const
{
    const int rows = model_->rowCount();
    // The row and the column are looked for separately, as hiding applies to whole rows and
    // columns. Footer rows are passed over because the main view hides them. No row or no column
    // left gives an invalid index, which callers must test for.
    int row = labelRows_, col = 0;
    while (row < rows && (isRowHidden(row) || rowHeight(row) == 0))
        ++row;
    while (col < model_->cols && !KeyboardColumn(col))
        ++col;
    return row < rows && col < model_->cols ? model_->index(row, col) : QModelIndex();
}

void TAdvStringGrid::OnHeaderClicked(int section)
{
    // The headings are one header to Qt, so a click on any of them is reported as row 0.
    emit cellClicked(section, 0);
    emit headerClicked(section, headerModifiers_);
    if (!sortOnHeaderClick_ || model_->Format(section) == TSortFormat::None) return;
    std::vector<TSortKey> keys = model_->sortKeys;
    auto it = std::find_if(keys.begin(), keys.end(), [section](const TSortKey& k) { return k.col == section; });
    // With Ctrl the other keys stay: a column already among them turns round in its place, a new
    // one is added as the least important. From column 2, Ctrl and a click on 5 sorts by 2, then
    // 5.
    if (headerModifiers_ & Qt::ControlModifier) {
        if (it != keys.end())
            it->ascending = !it->ascending;
        else
            keys.push_back({section, true});
    } else if (keys.size() == 1 && it != keys.end()) {
        it->ascending = !it->ascending;
    } else {
        keys = {{section, true}};
    }
    SortByColumns(keys);
}

void TAdvStringGrid::UpdateFrozenColumns()
{
    const int fixedCols = model_->fixedCols;
    frozen_->horizontalHeader()->setVisible(model_->fixedRows > 0);
    for (int c = 0; c < model_->cols; ++c) {
        // This view has the same model as the grid and is narrowed to the fixed columns by hiding
        // the others.
        frozen_->setColumnHidden(c, c >= fixedCols || isColumnHidden(c));
        if (c < fixedCols) frozen_->setColumnWidth(c, columnWidth(c));
    }
    frozen_->setVisible(fixedCols > 0 && model_->cols > 0);
    if (frozen_->isVisible()) frozen_->raise();
    // Raised after the fixed columns' view, so that the footer strip lies on top where the two
    // meet.
    footer_->raise();
    UpdateFrozenGeometry();
    UpdateFooterGeometry();
}

void TAdvStringGrid::UpdateFrozenGeometry()
{
    int width = 0;
    for (int c = 0; c < std::min(model_->fixedCols, model_->cols); ++c)
        if (!isColumnHidden(c)) width += columnWidth(c);
    // The fixed columns' view shows the rows the grid shows and scrolls as far: its header
    // is as tall as the grid's, whose other titles may need more than its own. A taller
    // view of its own would stop short of the grid's last row and pull the grid back.
    QHeaderView* header = frozen_->horizontalHeader();
    if (!horizontalHeader()->isHidden() && header->height() != horizontalHeader()->height())
        header->setFixedHeight(horizontalHeader()->height());
    frozen_->setGeometry(frameWidth(), frameWidth(), width,
                         viewport()->height() + (horizontalHeader()->isVisible() ? horizontalHeader()->height() : 0));
}

void TAdvStringGrid::SyncFrozenSection(int col, int, int newSize)
{
    // Each column of the strip follows the grid; only the fixed ones concern the other view.
    footer_->setColumnWidth(col, newSize);
    if (col < model_->fixedCols) {
        frozen_->setColumnWidth(col, newSize);
        UpdateFrozenGeometry();
    }
}

bool TAdvStringGrid::eventFilter(QObject* watched, QEvent* event)
{
    // The click's own modifiers decide, not the keyboard state when the signal arrives.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)
        headerModifiers_ = static_cast<QMouseEvent*>(event)->modifiers();
    // The event is only looked at and then handed on, so the header still gets its click.
    return QTableView::eventFilter(watched, event);
}

void TAdvStringGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    // The view of the fixed columns is in no layout and must be placed by hand whenever the grid's
    // size changes.
    UpdateFrozenGeometry();
}

QModelIndex TAdvStringGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex from = currentIndex();
    QModelIndex current = QTableView::moveCursor(cursorAction, modifiers);
    // The keyboard never puts the current cell into a fixed column, where it would sit under
    // the fixed columns' view, the grid left scrolled where it was and no row drawn as
    // current; nor into a label column or one of no width. It goes on the way it moved to
    // the next column it may take, else back to the nearest one (Home, Ctrl+Home and Left
    // stop at the first).
    if (current.isValid() && !KeyboardColumn(current.column())) {
        // Goes on leftwards only if the move was to the left, else rightwards, also when there was
        // no current cell.
        const int step = from.isValid() && current.column() < from.column() ? -1 : 1;
        int col = current.column();
        while (col >= 0 && col < model_->cols && !KeyboardColumn(col))
            col += step;
        if (col < 0 || col >= model_->cols) {
            col = current.column();
            // The way back. With 2 fixed columns, Left from column 2 lands on 1; the search runs
            // over 0 off the edge, then returns from 1 to column 2, so the cell stays put.
            while (col >= 0 && col < model_->cols && !KeyboardColumn(col))
                col -= step;
        }
        // If no column qualifies, the view's own choice stands.
        if (col >= 0 && col < model_->cols) current = model_->index(current.row(), col);
    }
    // Nor into the rows that label the sheet: they are captions, not something to pick.
    if (current.isValid() && current.row() < labelRows_) {
        const QModelIndex first = FirstKeyboardCell();
        // Only the row changes. With 2 label rows, Up from model row 2 leads to 1 and is put back
        // to 2 in the same column.
        if (first.isValid()) current = model_->index(first.row(), current.column());
    }
    return current;
}

void TAdvStringGrid::focusInEvent(QFocusEvent* event)
{
    // The view would give a grid without a current cell its first cell, fixed or label
    // columns and all, and leave it unmarked.
    if (!currentIndex().isValid() && event->reason() != Qt::MouseFocusReason)
        if (const QModelIndex first = FirstKeyboardCell(); first.isValid()) setCurrentIndex(first);
    QTableView::focusInEvent(event);
    // After the base call, so that a selection made there is respected: the cell is marked only if
    // nothing is selected.
    MarkKeyboardCell(*this);
}

void TAdvStringGrid::keyPressEvent(QKeyEvent* event)
{
    if (EnterOpensCell(*this, *event, isSignalConnected(QMetaMethod::fromSignal(&TAdvStringGrid::cellDoubleClicked)))) {
        // Holding the key down must not open the cell again and again; the repeats are accepted
        // without effect, so that nothing else acts on them.
        if (!event->isAutoRepeat()) emit cellDoubleClicked(Col(), Row());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

bool EnterOpensCell(const QAbstractItemView& view, const QKeyEvent& key, bool doubleClickActs)
{
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
           (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && view.currentIndex().isValid() &&
           doubleClickActs && !WindowTakesEnter(&view);
}

void TAdvStringGrid::OweCurrentCell()
{
    // A fill may send many signals; the flag lets them share a single timer. Without the focus
    // nothing is owed, since focusInEvent sees to it later.
    if (cellOwed_ || !hasFocus()) return;
    cellOwed_ = true;
    // Once the fill that replaced the rows has put them all in.
    QTimer::singleShot(0, this, [this] {
        cellOwed_ = false;
        // Asked again, because the focus or the current cell may have changed since the timer was
        // started.
        if (!hasFocus() || currentIndex().isValid()) return;
        if (const QModelIndex first = FirstKeyboardCell(); first.isValid()) setCurrentIndex(first);
    });
}

void MarkKeyboardCell(QAbstractItemView& view)
{
    QItemSelectionModel* selection = view.selectionModel();
    const QModelIndex current = view.currentIndex();
    if (!selection || !current.isValid() || view.selectionMode() == QAbstractItemView::NoSelection ||
        selection->hasSelection())
        return;
    // The selection model knows nothing of the view's behaviour, so whole rows or columns have to
    // be asked for here.
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
    if (view.selectionBehavior() == QAbstractItemView::SelectRows) flags |= QItemSelectionModel::Rows;
    if (view.selectionBehavior() == QAbstractItemView::SelectColumns) flags |= QItemSelectionModel::Columns;
    selection->select(current, flags);
}

void TAdvStringGrid::updateGeometries()
{
    // The table view sets the viewport's margins for its headers with no bottom margin.
    // The footer's strip is put back at once: the view's own resize handling then
    // measures the scroll ranges with the viewport that remains. Meanwhile the taller
    // viewport may have pulled the position up from the last row: it is put back.
    if (placingFooter_ || footerHeight_ == 0) {
        QTableView::updateGeometries();
        // The footer is gone but its margin is left: it is taken back so that the rows get the
        // space.
        if (!placingFooter_ && viewportMargins().bottom() != 0) {
            const QMargins margins = viewportMargins();
            setViewportMargins(margins.left(), margins.top(), margins.right(), 0);
            UpdateFrozenGeometry();
        }
        return;
    }
    const int position = verticalScrollBar()->value();
    QTableView::updateGeometries();
    placingFooter_ = true;
    const QMargins margins = viewportMargins();
    if (margins.bottom() != footerHeight_)
        setViewportMargins(margins.left(), margins.top(), margins.right(), footerHeight_);
    placingFooter_ = false;
    UpdateFrozenGeometry();
    verticalScrollBar()->setValue(position);
    // Read after the margins are set: the strip starts on the pixel below the shortened viewport
    // and is as wide as it.
    const QRect area = viewport()->geometry();
    footer_->setGeometry(area.x(), area.bottom() + 1, area.width(), footerHeight_);
}

void TAdvStringGrid::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid()) return;
    QScrollBar* bar = horizontalScrollBar();
    if (index.column() < model_->fixedCols) {
        // A fixed column always shows: only its row is scrolled to.
        const int across = bar->value();
        QTableView::scrollTo(index, hint);
        // The base call may have scrolled sideways towards a column that is in sight anyway; the
        // old position is put back.
        bar->setValue(across);
        return;
    }
    QTableView::scrollTo(index, hint);
    if (model_->fixedCols == 0 || !frozen_->isVisible()) return;
    // The view scrolls as if nothing covered its left part: the fixed columns' view does,
    // so a cell scrolled to the left edge is brought out from under it.
    const int fixedWidth = frozen_->width();
    if (horizontalScrollMode() == ScrollPerPixel) {
        const int left = visualRect(index).left();
        // Moves by what is covered: with 100 pixels of fixed columns and the cell at 60, a
        // position of 200 becomes 200 + 60 - 100 = 160, and the cell starts at 100.
        if (left < fixedWidth) bar->setValue(bar->value() + left - fixedWidth);
        return;
    }
    // Here a step of the bar is a whole column of any width, so it goes back one at a time and
    // measures again, until the cell is clear or the bar is at its start.
    while (bar->value() > bar->minimum() && visualRect(index).left() < fixedWidth)
        bar->setValue(bar->value() - 1);
}
