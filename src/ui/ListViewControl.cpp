// SPDX-License-Identifier: MIT
#include "ui/ListViewControl.h"

#include "platform/Strings.h"
#include "ui/ControlHelpers.h"
#include "ui/DeviceTheme.h"
#include "ui/TextDrawing.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace ui {

namespace {

// Draws a scrolling list of rows in one viewport and turns keys and mouse input into notifications
// and posted messages for the owning screen. The scroll bar counts rows, not pixels, so its value
// is the top row, and painting, hit testing and scrolling all derive their geometry from it
// together with the row and header heights. Changes to rows, fonts or images therefore refresh the
// scroll range and ask for a repaint. Painting also drives the marquee: it starts the scrolling of
// a selected row that is too long, and timers then advance it and restart it.
constexpr int kMarqueeTicksWaiting = 10;
// With one tick every 100 ms, 5 pixels a tick moves the text 50 pixels a second, after a first
// wait of 10 ticks, about one second.
constexpr int kMarqueeStep = 5;
constexpr int kMarqueePeriodMs = 100;
constexpr int kMarqueePauseMs = 500;
constexpr std::uint32_t kRowTextFormat = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;

} // namespace

ListViewControl::ListViewControl(QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_background(DeviceTheme::Window())
    , m_backgroundScheme(DeviceTheme::CurrentScheme())
{
    // Without a frame the viewport starts at the list's own corner, but the coordinate code still
    // adds and subtracts the viewport's offset, so it does not depend on this.
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // One step is one row, because the scroll bar's value is a row index.
    verticalScrollBar()->setSingleStep(1);
    // Qt no longer clears the viewport before a paint, so paintEvent has to fill all of it itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    m_emptyFont = ControlHelpers::CreateUiFont(12, 700);
    m_listFont = DeviceTheme::SystemFont();
    setFont(m_listFont);
}

ListViewControl::~ListViewControl() { StopMarquee(); }

bool ListViewControl::Attach(QWidget* control)
{
    // The parent is needed for the new place in the widget tree, so a control without one is
    // refused and left as it was.
    if (!control || !control->parentWidget())
        return false;
    setParent(control->parentWidget());
    setGeometry(control->geometry());
    ControlHelpers::SetControlId(this, ControlHelpers::ControlId(control));
    // setParent hides a widget, so visibility has to be set again after it. It is read before the
    // old control is hidden, and relative to the parent, so a parent not yet on screen does not
    // make the list count as hidden.
    setVisible(control->isVisibleTo(control->parentWidget()));
    control->hide();
    // The old control is destroyed once the event loop gets to it; callers must drop their
    // pointers to it after a successful call.
    control->deleteLater();
    return true;
}

void ListViewControl::SetListFont(int points, int weight, const QString& face)
{
    m_listFont = ControlHelpers::CreateUiFont(points, weight, face);
    setFont(m_listFont);
    // The cached height must be cleared before UpdateScrollRange, which reads RowHeight through
    // VisibleRows and would otherwise use the old font's height.
    m_computedRowHeight = 0;
    UpdateScrollRange();
    viewport()->update();
}

void ListViewControl::SetEmptyTextId(int stringId) { SetEmptyText(platform::Strings::Get(stringId)); }

void ListViewControl::SetRowHeight(int pixels)
{
    m_rowHeight = pixels;
    m_computedRowHeight = 0;
    UpdateScrollRange();
    viewport()->update();
}

int ListViewControl::RowHeight() const
{
    // A height set by SetRowHeight wins over pictures and font. One pixel is added here as in the
    // computed case, so SetRowHeight(20) gives rows 21 pixels apart.
    if (m_rowHeight > 0)
        return m_rowHeight + 1;
    // Zero means not computed yet. Whatever changes the list font or the small images has to reset
    // it.
    if (m_computedRowHeight > 0)
        return m_computedRowHeight;
    int h;
    if (m_smallImages.IsValid()) {
        h = m_smallImages.ImageSize().height();
    } else {
        const QFontMetrics fm(m_listFont);
        // The part of the font's height beyond its pixel size is counted a second time as spacing.
        // With a height of 16, a pixel size of 13 and no leading, h is 16 + 3 + 0 = 19 and the row
        // is 20 pixels high.
        const int internalLeading = qMax(0, fm.height() - m_listFont.pixelSize());
        h = fm.height() + internalLeading + fm.leading();
    }
    m_computedRowHeight = h + 1;
    return m_computedRowHeight;
}

void ListViewControl::ShowHeader(bool show)
{
    m_header = show;
    // The header takes its height from the room for rows, so the number of visible rows changes
    // with it.
    UpdateScrollRange();
    viewport()->update();
}

bool ListViewControl::LoadCheckImages(int bitmapNumber, int imageWidth)
{
    const bool ok = m_checkImages.Load(bitmapNumber, imageWidth);
    viewport()->update();
    return ok;
}

void ListViewControl::SetSmallImages(const ImageList& images)
{
    m_smallImages = images;
    m_computedRowHeight = 0;
    UpdateScrollRange();
    viewport()->update();
}

void ListViewControl::FitColumn()
{
    // The first column is created if there is none, so this can be called on a fresh list. The
    // width is the viewport's at this moment; resizeEvent does not repeat the fit.
    if (m_columns.isEmpty())
        InsertColumn(0, QString(), 0);
    m_columns[0].width = viewport()->width();
    viewport()->update();
}

void ListViewControl::SetCheckBoxes(bool on)
{
    m_checkBoxes = on;
    viewport()->update();
}

void ListViewControl::CheckAll()
{
    if (!m_checkBoxes)
        return;
    for (Row& r : m_rows) {
        // Only rows in state 1 change, so a row given some other state through SetStateImage keeps
        // it. No notification is sent, unlike a toggle by the user.
        if (r.state == 1)
            r.state = 2;
    }
    viewport()->update();
}

void ListViewControl::UncheckAll()
{
    if (!m_checkBoxes)
        return;
    for (Row& r : m_rows) {
        if (r.state == 2)
            r.state = 1;
    }
    viewport()->update();
}

void ListViewControl::InvertChecks()
{
    if (!m_checkBoxes)
        return;
    for (Row& r : m_rows)
        r.state = r.state == 2 ? 1 : 2;
    viewport()->update();
}

QColor ListViewControl::BackgroundColor() const
{
    // The colour is kept as it was given, with its scheme, and translated on each call, so a
    // change of scheme needs no new call to SetBackgroundColor.
    return DeviceTheme::Translate(m_background, m_backgroundScheme, DeviceTheme::CurrentScheme());
}

void ListViewControl::SetBackgroundColor(const QColor& color)
{
    m_background = color;
    m_backgroundScheme = DeviceTheme::CurrentScheme();
    viewport()->update();
}

int ListViewControl::InsertColumn(int index, const QString& title, int width)
{
    // An index out of range is clamped, so a large one appends; the returned index is the one
    // really used. Row texts are not moved: a column shows the text stored at its own index.
    index = qBound(0, index, int(m_columns.size()));
    m_columns.insert(index, Column {title, width});
    viewport()->update();
    return index;
}

void ListViewControl::SetColumnWidth(int column, int width)
{
    if (column >= 0 && column < m_columns.size()) {
        m_columns[column].width = width;
        viewport()->update();
    }
}

int ListViewControl::ColumnWidth(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns[column].width : 0;
}

int ListViewControl::InsertRow(int index, const QString& text, int image, const QVariant& data)
{
    index = qBound(0, index, int(m_rows.size()));
    Row row;
    row.texts << text;
    row.image = image;
    row.data = data;
    m_rows.insert(index, row);
    // Selection and marquee are kept by index, so both move down with their row. With row 3
    // selected, an insertion at 1 or at 3 makes it row 4. A value of -1 is below every valid index
    // and stays.
    if (m_selected >= index)
        ++m_selected;
    if (m_marquee.row >= index)
        ++m_marquee.row;
    UpdateScrollRange();
    viewport()->update();
    return index;
}

bool ListViewControl::DeleteRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return false;
    m_rows.removeAt(row);
    // Deleting the selected row clears the selection without an LVN_ITEMCHANGED; a screen that
    // follows the selection has to look at it again itself.
    if (m_selected == row)
        m_selected = -1;
    else if (m_selected > row)
        --m_selected;
    if (m_marquee.row == row)
        StopMarquee();
    else if (m_marquee.row > row)
        --m_marquee.row;
    UpdateScrollRange();
    viewport()->update();
    return true;
}

void ListViewControl::DeleteAllRows()
{
    m_rows.clear();
    m_selected = -1;
    m_lastFocusedRow = -1;
    StopMarquee();
    UpdateScrollRange();
    viewport()->update();
}

bool ListViewControl::SetRowText(int row, int column, const QString& text)
{
    if (row < 0 || row >= m_rows.size() || column < 0)
        return false;
    QStringList& texts = m_rows[row].texts;
    // Texts are stored only as far as they were set, so missing columns before this one are filled
    // with empty strings. Setting column 2 of a row with one text makes three entries.
    while (texts.size() <= column)
        texts.append(QString());
    texts[column] = text;
    InvalidateRow(row);
    return true;
}

QString ListViewControl::RowText(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_rows[row].texts.size())
        return QString();
    return m_rows[row].texts[column];
}

void ListViewControl::SetRowImage(int row, int image)
{
    if (row >= 0 && row < m_rows.size()) {
        m_rows[row].image = image;
        InvalidateRow(row);
    }
}

int ListViewControl::RowImage(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows[row].image : -1;
}

void ListViewControl::SetRowIndent(int row, int indent)
{
    if (row >= 0 && row < m_rows.size()) {
        m_rows[row].indent = indent;
        InvalidateRow(row);
    }
}

int ListViewControl::RowIndent(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows[row].indent : 0;
}

void ListViewControl::SetRowDimmed(int row, bool dimmed)
{
    if (row < 0 || row >= m_rows.size() || m_rows[row].dimmed == dimmed)
        return;
    m_rows[row].dimmed = dimmed;
    viewport()->update();
}

bool ListViewControl::IsRowDimmed(int row) const
{
    return row >= 0 && row < m_rows.size() && m_rows[row].dimmed;
}

void ListViewControl::SetRowKeptTail(int row, int characters)
{
    // The early return avoids a repaint when nothing changes. Negative counts are stored as 0,
    // which means no tail.
    if (row < 0 || row >= m_rows.size() || m_rows[row].keptTail == characters)
        return;
    m_rows[row].keptTail = qMax(0, characters);
    InvalidateRow(row);
}

int ListViewControl::RowKeptTail(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows[row].keptTail : 0;
}

// Computes the horizontal places inside the first cell for both DrawRow and LayOutRowText, so the
// reported layout matches what is painted. For a cell 240 wide at 0 with check boxes and with
// check and row pictures 16 wide, the check is at 2, the picture at 19 and the text runs from 36
// for 199 pixels, leaving 5 free at the right.
ListViewControl::FirstCellPlaces ListViewControl::PlacesOf(const Row& r, const QRect& cell) const
{
    FirstCellPlaces places;
    int x = cell.left();
    places.checkLeft = x + 2;
    // A row that draws no check picture still gets a 20 pixel column when check boxes are on.
    // Without check boxes there is just a 1 pixel margin.
    if (m_checkBoxes)
        x += m_checkImages.IsValid() && (!(options & kCheckOnlyIndented) || r.indent >= 0)
            ? m_checkImages.ImageSize().width() + 2
            : 20;
    else
        x += 1;
    // Both callers pass a cell that starts at 0, so this adds one pixel; a cell starting elsewhere
    // would have its left edge counted twice.
    x += cell.left() + 1;
    places.imageLeft = x;
    if (m_smallImages.IsValid())
        x += m_smallImages.ImageSize().width();
    x += 1;
    places.text = QRect(x, cell.top(), cell.right() + 1 - 5 - x, cell.height());
    return places;
}

ListViewControl::RowTextLayout ListViewControl::SplitTail(
    const Row& r, const QString& text, const QRect& textRect) const
{
    RowTextLayout layout {text, textRect, QString(), QRect()};
    const QFontMetrics fm(m_listFont);
    // The text stays in one piece when no tail is asked for, when the tail would be the whole
    // text, or when everything fits.
    if (r.keptTail <= 0 || r.keptTail >= text.size() || fm.horizontalAdvance(text) <= textRect.width())
        return layout;
    layout.tail = text.right(r.keptTail);
    layout.text = text.left(text.size() - r.keptTail);
    // A tail wider than the room gets all of it, which leaves the text before it a rectangle of
    // zero width.
    const int tailWidth = qMin(fm.horizontalAdvance(layout.tail), textRect.width());
    // QRect::right() is the last pixel inside, hence the + 1. For a text rectangle from 36 to 234
    // and a tail of 40 pixels, the tail covers 195 to 234 and the text keeps 36 to 194.
    layout.tailRect = QRect(textRect.right() + 1 - tailWidth, textRect.top(), tailWidth, textRect.height());
    layout.textRect.setRight(layout.tailRect.left() - 1);
    return layout;
}

ListViewControl::RowTextLayout ListViewControl::LayOutRowText(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    // Laid out as drawn, on the viewport, then moved to the list's coordinates.
    const Row& r = m_rows[row];
    const QPoint viewportAt = viewport()->geometry().topLeft();
    const QRect rowRect = RowRect(row).translated(-viewportAt);
    const int width = m_columns.isEmpty() ? rowRect.width() : m_columns[0].width;
    const QRect cell(0, rowRect.top(), width, rowRect.height());
    // The same limit of 1024 characters as in DrawRow; a different one here would report a layout
    // that is not the one drawn.
    const QString text = (r.texts.isEmpty() ? QString() : r.texts[0]).left(1024);
    RowTextLayout layout = SplitTail(r, text, PlacesOf(r, cell).text);
    layout.textRect.translate(viewportAt);
    if (!layout.tail.isEmpty())
        layout.tailRect.translate(viewportAt);
    return layout;
}

void ListViewControl::SetRowData(int row, const QVariant& data)
{
    if (row >= 0 && row < m_rows.size())
        m_rows[row].data = data;
}

QVariant ListViewControl::RowData(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows[row].data : QVariant();
}

void ListViewControl::SetStateImage(int row, int state)
{
    if (row >= 0 && row < m_rows.size()) {
        m_rows[row].state = state;
        InvalidateRow(row);
    }
}

int ListViewControl::StateImage(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows[row].state : 0;
}

void ListViewControl::SelectRow(int row)
{
    if (row < -1 || row >= m_rows.size())
        return;
    const int old = m_selected;
    // Selecting the same row again does nothing, so it sends no notification and does not scroll
    // the row back into view.
    if (old == row)
        return;
    m_selected = row;
    if (m_marquee.row != row)
        StopMarquee();
    InvalidateRow(old);
    InvalidateRow(row);
    if (row >= 0)
        EnsureVisible(row);
    // The row losing the selection is reported first, then the one gaining it. m_selected already
    // holds the new row during both, so SelectedRow() called from a handler returns the new one.
    if (old >= 0)
        Notify(LVN_ITEMCHANGED, old, 0, LVIS_SELECTED | LVIS_FOCUSED);
    if (row >= 0)
        Notify(LVN_ITEMCHANGED, row, LVIS_SELECTED | LVIS_FOCUSED, 0);
}

void ListViewControl::EnsureVisible(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    const int top = TopRow();
    // At least one row counts as visible, so that a list too low for a whole row still scrolls to
    // the wanted one.
    const int visible = qMax(1, VisibleRows());
    if (row < top)
        verticalScrollBar()->setValue(row);
    else if (row >= top + visible)
        verticalScrollBar()->setValue(row - visible + 1);
}

int ListViewControl::TopRow() const { return verticalScrollBar()->value(); }

int ListViewControl::HeaderHeight() const
{
    if (!m_header)
        return 0;
    return QFontMetrics(m_listFont).height() + 6;
}

int ListViewControl::VisibleRows() const
{
    // Counts whole rows only: a viewport of 240 with a header of 22 and rows of 20 gives 218 / 20
    // = 10.
    return qMax(0, (viewport()->height() - HeaderHeight()) / RowHeight());
}

ListViewControl::RowBatch::RowBatch(ListViewControl& list)
    : m_list(list)
{
    // A counter rather than a flag lets batches nest. The list is held by reference and must
    // outlive the batch.
    ++m_list.m_rowBatches;
}

ListViewControl::RowBatch::~RowBatch()
{
    // The range is set once by the last batch to end, and only if some change asked for it
    // meanwhile.
    if (--m_list.m_rowBatches == 0 && m_list.m_rangePending)
        m_list.UpdateScrollRange();
}

void ListViewControl::UpdateScrollRange()
{
    if (m_rowBatches > 0) {
        m_rangePending = true;
        return;
    }
    m_rangePending = false;
    const int visible = qMax(1, VisibleRows());
    // The highest top row is the one that puts the last row at the bottom: 50 rows with 10 visible
    // give a range of 0 to 40. A list that fits gets 0 to 0, so there is nothing to scroll.
    verticalScrollBar()->setRange(0, qMax(0, int(m_rows.size()) - visible));
    verticalScrollBar()->setPageStep(visible);
}

QRect ListViewControl::RowRect(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return QRect();
    const int h = RowHeight();
    const QPoint origin = viewport()->geometry().topLeft();
    // Rows scrolled out of view still get a rectangle, above or below the visible part. An invalid
    // index gives an empty one, which lets InvalidateRow accept -1.
    return QRect(origin.x(), origin.y() + HeaderHeight() + (row - TopRow()) * h, viewport()->width(), h);
}

int ListViewControl::HitTest(const QPoint& pos) const
{
    const QPoint v = pos - viewport()->geometry().topLeft();
    // The header has to be ruled out before the division, which rounds toward zero and would turn
    // a point just above the first row into that row.
    if (v.y() < HeaderHeight() || v.x() < 0 || v.x() >= viewport()->width())
        return -1;
    // With top row 5, a header of 22 and rows of 20, y = 75 gives 5 + 53 / 20 = row 7.
    const int row = TopRow() + (v.y() - HeaderHeight()) / RowHeight();
    return row >= 0 && row < m_rows.size() ? row : -1;
}

void ListViewControl::InvalidateRow(int row)
{
    const QRect r = RowRect(row);
    if (!r.isEmpty())
        viewport()->update(r.translated(-viewport()->geometry().topLeft()));
}

platform::LRESULT ListViewControl::Notify(
    int code, int row, unsigned newState, unsigned oldState, int key, const QPoint& at)
{
    const platform::WindowHandle screen = ControlHelpers::ScreenHandleOf(this);
    if (!screen)
        return 0;
    // The payload lives on the stack and its address goes out in lParam, so a receiver must copy
    // what it wants to keep.
    NMLISTVIEW nm;
    nm.hdr.hwndFrom = this;
    nm.hdr.idFrom = std::uintptr_t(ControlHelpers::ControlId(this));
    nm.hdr.code = code;
    nm.iItem = row;
    nm.uNewState = newState;
    nm.uOldState = oldState;
    nm.ptAction = at;
    // RowData answers an invalid index with an empty QVariant, so notifications can be sent with
    // row -1 when nothing is selected.
    nm.lParam = RowData(row);
    nm.wVKey = key;
    return platform::Messages::Send(
        screen, platform::WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<platform::LPARAM>(&nm));
}

void ListViewControl::PostToScreen(std::uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam)
{
    platform::Messages::Post(ControlHelpers::ScreenHandleOf(this), message, wParam, lParam);
}

void ListViewControl::ToggleCheck(int row)
{
    const int old = StateImage(row);
    SetStateImage(row, old == 2 ? 1 : 2);
    // The state sits in bits 12 to 15, as LVIS_STATEIMAGEMASK expects: checking a row sends 0x2000
    // as the new state and 0x1000 as the old one.
    Notify(LVN_ITEMCHANGED, row, unsigned(StateImage(row)) << 12, unsigned(old) << 12);
}

void ListViewControl::StartMarquee(int row)
{
    m_marqueeTimer.stop();
    m_pauseTimer.stop();
    m_marquee.row = row;
    m_marquee.offset = 0;
    m_marquee.ticks = 0;
    m_marquee.pausing = false;
    m_marquee.running = true;
    m_marqueeTimer.start(kMarqueePeriodMs, this);
}

void ListViewControl::StopMarquee()
{
    m_marqueeTimer.stop();
    m_pauseTimer.stop();
    // Resetting the whole state puts the row back to -1, so the next paint of a selected, focused
    // row that is too long starts from the beginning.
    m_marquee = MarqueeState();
}

void ListViewControl::MarqueeTick()
{
    // Without the focus the timer keeps running but nothing advances, so the text goes on from the
    // same offset when the focus returns.
    if (!hasFocus() || m_marquee.row < 0 || !m_marquee.running)
        return;
    ++m_marquee.ticks;
    // The text stands still for the first 10 ticks; the 11th makes the first move, to offset -5.
    if (m_marquee.ticks <= kMarqueeTicksWaiting) {
        if (m_marquee.ticks == 1)
            InvalidateRow(m_marquee.row);
        return;
    }
    m_marquee.offset -= kMarqueeStep;
    InvalidateRow(m_marquee.row);
}

void ListViewControl::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_marqueeTimer.timerId()) {
        MarqueeTick();
    } else if (event->timerId() == m_pauseTimer.timerId()) {
        // Half a second at the end of the text, then from the start again.
        m_pauseTimer.stop();
        const int row = m_marquee.row;
        if (row >= 0 && row == m_selected)
            StartMarquee(row);
        InvalidateRow(row);
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void ListViewControl::DrawRow(QPainter& p, int row)
{
    const Row& r = m_rows[row];
    const QRect rowRect = RowRect(row).translated(-viewport()->geometry().topLeft());
    const bool selected = row == m_selected;
    const bool focused = hasFocus();
    const QColor text = selected ? DeviceTheme::HighlightText()
        : r.dimmed               ? DeviceTheme::GrayText()
                                 : DeviceTheme::ButtonText();
    const QColor back = selected ? (focused ? DeviceTheme::Highlight() : DeviceTheme::InactiveCaption())
                                 : BackgroundColor();
    // Recorded while painting, so it lags behind m_selected until the next paint; mousePressEvent
    // relies on that.
    if (selected && focused)
        m_lastFocusedRow = row;
    const QFontMetrics fm(m_listFont);
    // A list without columns is drawn as one cell as wide as the row.
    const int columns = qMax(1, int(m_columns.size()));
    int left = 0;
    for (int c = 0; c < columns; ++c) {
        const int width = m_columns.isEmpty() ? rowRect.width() : m_columns[c].width;
        const QRect cell(left, rowRect.top(), width, rowRect.height());
        left += width;
        if (cell.width() <= 0)
            continue;
        p.save();
        p.setClipRect(cell);
        p.fillRect(cell, back);
        p.setPen(text);
        const QString cellText = (c < r.texts.size() ? r.texts[c] : QString()).left(1024);
        if (c != 0) {
            const QRect tr(cell.left(), cell.top(), cell.width() - 5, cell.height());
            TextDrawing::Draw(
                &p, m_listFont, cellText, tr, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
            p.restore();
            continue;
        }
        const FirstCellPlaces places = PlacesOf(r, cell);
        if (m_checkBoxes && m_checkImages.IsValid() && (!(options & kCheckOnlyIndented) || r.indent >= 0)) {
            const QSize s = m_checkImages.ImageSize();
            m_checkImages.Draw(p, r.state == 1 ? 0 : 1,
                QPoint(places.checkLeft, cell.top() + (cell.height() - s.height()) / 2));
        }
        if (m_smallImages.IsValid()) {
            if (r.image >= 0) {
                // The row's picture sits one pixel below the top of the cell, while the check
                // picture is centred.
                const QPoint at(places.imageLeft, cell.top() + 1);
                // Pictures drawn for a light screen keep their contrast on a dark one.
                if (const QColor plate = DeviceTheme::PicturePlate(); plate.isValid() && !selected)
                    p.fillRect(QRect(at, m_smallImages.ImageSize()), plate);
                m_smallImages.Draw(p, r.image, at);
            }
        }
        // A kept tail is drawn whole at the right; the rest of the text is
        // cut or scrolls in the room left of it.
        const RowTextLayout layout = SplitTail(r, cellText, places.text);
        if (!layout.tail.isEmpty())
            TextDrawing::Draw(&p, m_listFont, layout.tail, layout.tailRect, kRowTextFormat);
        const QRect tr = layout.textRect;
        const QString& shown = layout.text;
        const int w = fm.horizontalAdvance(shown);
        if (selected && focused && w > tr.width() && (options & kMarquee)) {
            // The marquee begins here, where the width of the text and its room are known. A
            // repaint of the row already scrolling must not restart it.
            if (m_marquee.row != row)
                StartMarquee(row);
            const int L = tr.left();
            const int R = tr.right() + 1;
            // Keeps the moving text off the check box and picture at its left and the kept tail at
            // its right.
            p.setClipRect(tr, Qt::IntersectClip);
            // Offsets are zero or negative, and 16 pixels of blank follow the text. With L = 36, R
            // = 235 and a text 300 wide, this first holds at offset -120, after 24 moves.
            if (L + m_marquee.offset + w + 16 < R) {
                // The end of the text is in view: hold it there, then start over.
                m_marqueeTimer.stop();
                m_marquee.running = false;
                // Repaints during the pause come through here again; without this check each would
                // restart the half second.
                if (!m_marquee.pausing) {
                    m_marquee.pausing = true;
                    m_pauseTimer.start(kMarqueePauseMs, this);
                }
                TextDrawing::Draw(&p, m_listFont, shown, QRect(R - w - 16, tr.top(), w + 16, tr.height()),
                    DT_RIGHT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
            } else {
                TextDrawing::Draw(&p, m_listFont, shown,
                    QRect(L + m_marquee.offset, tr.top(), w + 16, tr.height()),
                    DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
            }
        } else {
            TextDrawing::Draw(&p, m_listFont, shown, tr, kRowTextFormat);
        }
        p.restore();
    }
}

void ListViewControl::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    const QRect all = viewport()->rect();
    p.fillRect(all, BackgroundColor());
    const int header = HeaderHeight();
    if (header > 0) {
        const QRect hr(0, 0, all.width(), header);
        p.fillRect(hr, DeviceTheme::ButtonFace());
        p.setPen(DeviceTheme::GrayText());
        p.drawLine(hr.bottomLeft(), hr.bottomRight());
        p.setPen(DeviceTheme::ButtonText());
        int left = 0;
        for (const Column& c : std::as_const(m_columns)) {
            TextDrawing::Draw(&p, m_listFont, c.title, QRect(left + 4, 0, c.width - 8, header),
                DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
            left += c.width;
            p.setPen(DeviceTheme::GrayText());
            p.drawLine(left - 1, 2, left - 1, header - 3);
            p.setPen(DeviceTheme::ButtonText());
        }
    }
    m_hadRows = !m_rows.isEmpty();
    if (m_rows.isEmpty()) {
        // The text is wrapped, so its height is measured first and then centred below the header:
        // 40 pixels of text in an area of 200 start 80 down.
        const QString empty = ShownEmptyText();
        if (empty.isEmpty())
            return;
        const QRect area(0, header, all.width(), all.height() - header);
        const QRect block(area.left() + 4, area.top(), area.width() - 8, area.height());
        const std::uint32_t format = DT_WORDBREAK | DT_CENTER | DT_NOPREFIX;
        const int h = TextDrawing::MeasureHeight(m_emptyFont, empty, block, format);
        p.setPen(DeviceTheme::GrayText());
        TextDrawing::Draw(&p, m_emptyFont, empty,
            QRect(block.left(), area.top() + (area.height() - h) / 2, block.width(), h), format);
        return;
    }
    const int first = TopRow();
    // VisibleRows leaves out a partly visible row at the bottom, so the loop goes beyond it;
    // painting outside the viewport is clipped.
    const int last = qMin(int(m_rows.size()) - 1, first + VisibleRows() + 1);
    for (int row = first; row <= last; ++row)
        DrawRow(p, row);
}

void ListViewControl::keyPressEvent(QKeyEvent* event)
{
    // The key is reported before it acts, with the row selected until then. The row count is read
    // afterwards, so changes made by the receiver are taken into account.
    Notify(LVN_KEYDOWN, m_selected, 0, 0, event->key());
    const int count = int(m_rows.size());
    switch (event->key()) {
    case Qt::Key_Up:
        if (count > 0)
            SelectRow(m_selected <= 0 ? (m_selected == 0 ? count - 1 : 0) : m_selected - 1);
        event->accept();
        return;
    case Qt::Key_Down:
        if (count > 0)
            SelectRow(m_selected < 0 || m_selected >= count - 1 ? 0 : m_selected + 1);
        event->accept();
        return;
    case Qt::Key_PageUp:
        if (count > 0)
            SelectRow(qMax(0, m_selected - qMax(1, VisibleRows())));
        event->accept();
        return;
    case Qt::Key_PageDown:
        if (count > 0)
            SelectRow(qMin(count - 1, qMax(0, m_selected) + qMax(1, VisibleRows())));
        event->accept();
        return;
    case Qt::Key_Home:
        if (count > 0)
            SelectRow(0);
        event->accept();
        return;
    case Qt::Key_End:
        if (count > 0)
            SelectRow(count - 1);
        event->accept();
        return;
    case Qt::Key_Space:
        if (m_checkBoxes && m_selected >= 0)
            ToggleCheck(m_selected);
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Notify(NM_RETURN, m_selected);
        event->accept();
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void ListViewControl::keyReleaseEvent(QKeyEvent* event)
{
    // With clickMessage set, the release of any key is posted as -1, which a receiver has to tell
    // apart from a row index.
    if (clickMessage != 0) {
        PostToScreen(clickMessage, platform::WPARAM(-1), 0);
        event->accept();
        return;
    }
    QAbstractScrollArea::keyReleaseEvent(event);
}

void ListViewControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        const int row = HitTest(event->position().toPoint());
        if (row >= 0)
            SelectRow(row);
        // Other buttons select the row but leave the event unaccepted, so it can go on to the
        // parent.
        event->ignore();
        return;
    }
    const QPoint pos = event->position().toPoint();
    const int row = HitTest(pos);
    m_pressRow = -1;
    if (row < 0) {
        // The position is packed with x in the low and y in the high 16 bits, in the list's own
        // coordinates: (10, 40) becomes 0x0028000A.
        PostToScreen(
            platform::WM_LBUTTONDOWN, 1, platform::LPARAM((pos.x() & 0xFFFF) | ((pos.y() & 0xFFFF) << 16)));
        event->accept();
        if (!m_rows.isEmpty())
            return;
        setFocus(Qt::MouseFocusReason);
        return;
    }
    // A press in the check column toggles without selecting the row. m_pressRow stays -1, so the
    // release sends no NM_CLICK.
    if (m_checkBoxes && pos.x() >= 1 && pos.x() <= 19) {
        ToggleCheck(row);
        event->accept();
        return;
    }
    // m_lastFocusedRow still names the row painted before this press, so pressing that same row
    // again posts nothing.
    if (clickMessage != 0 && row != m_lastFocusedRow)
        PostToScreen(clickMessage, platform::WPARAM(row), 0);
    setFocus(Qt::MouseFocusReason);
    SelectRow(row);
    m_pressRow = row;
    event->accept();
}

void ListViewControl::mouseReleaseEvent(QMouseEvent* event)
{
    const int row = HitTest(event->position().toPoint());
    // A click counts only when press and release hit the same row; dragging to another row cancels
    // it. After a double click m_pressRow is already -1, so its second release sends no further
    // NM_CLICK.
    if (event->button() == Qt::LeftButton && m_pressRow >= 0 && row == m_pressRow)
        Notify(NM_CLICK, row, 0, 0, 0, event->position().toPoint());
    m_pressRow = -1;
    event->accept();
}

void ListViewControl::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int row = HitTest(event->position().toPoint());
    event->accept();
    if (row < 0)
        return;
    // The first press of the double click has already toggled the check box, so nothing more is
    // reported.
    if (m_checkBoxes && event->position().x() >= 1 && event->position().x() <= 19)
        return;
    Notify(NM_DBLCLK, row, 0, 0, 0, event->position().toPoint());
}

void ListViewControl::contextMenuEvent(QContextMenuEvent* event) { event->ignore(); }

void ListViewControl::focusInEvent(QFocusEvent* event)
{
    // The colour of the selected row depends on the focus, so the row has to be repainted when the
    // focus comes or goes.
    InvalidateRow(m_selected);
    Notify(NM_SETFOCUS, m_selected);
    QAbstractScrollArea::focusInEvent(event);
}

void ListViewControl::focusOutEvent(QFocusEvent* event)
{
    InvalidateRow(m_selected);
    Notify(NM_KILLFOCUS, m_selected);
    QAbstractScrollArea::focusOutEvent(event);
}

void ListViewControl::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollRange();
}

// The values are rows, not pixels, and the header must stay in place, so everything is repainted
// instead of shifting the picture.
void ListViewControl::scrollContentsBy(int, int) { viewport()->update(); }

bool ListViewControl::viewportEvent(QEvent* event)
{
    // Mouse events of the viewport arrive in the list's own coordinates.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        auto* m = static_cast<QMouseEvent*>(event);
        // The mouse handlers and HitTest expect list coordinates, so a copy of the event carries
        // the mapped position. Its accepted flag is copied back below, or an ignored press would
        // not reach the parent.
        QMouseEvent mapped(m->type(), viewport()->mapTo(this, m->position().toPoint()), m->globalPosition(),
            m->button(), m->buttons(), m->modifiers());
        if (m->type() == QEvent::MouseButtonPress)
            mousePressEvent(&mapped);
        else if (m->type() == QEvent::MouseButtonRelease)
            mouseReleaseEvent(&mapped);
        else
            mouseDoubleClickEvent(&mapped);
        event->setAccepted(mapped.isAccepted());
        return mapped.isAccepted();
    }
    default:
        return QAbstractScrollArea::viewportEvent(event);
    }
}

} // namespace ui
