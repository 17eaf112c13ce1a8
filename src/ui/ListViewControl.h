// SPDX-License-Identifier: MIT
// The list of every list screen: owner-drawn rows with a focus-dependent
// selection colour, icons and optional check boxes, a centred text when the
// list is empty, a marquee for a selected row too long to fit, Up and Down
// that wrap around, and clicks reported to the screen.
#pragma once

#include "platform/Messages.h"
#include "ui/DeviceTheme.h"
#include "ui/ImageList.h"
#include "ui/WindowConstants.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QColor>
#include <QFont>
#include <QStringList>
#include <QVariant>

#include <cstdint>

namespace ui {

inline constexpr int LVN_ITEMCHANGED = -101;
inline constexpr int LVN_KEYDOWN = -155;
inline constexpr unsigned LVIS_FOCUSED = 0x1;
inline constexpr unsigned LVIS_SELECTED = 0x2;
inline constexpr unsigned LVIS_STATEIMAGEMASK = 0xF000;

/// WM_NOTIFY payload of the list's row notifications.
struct NMLISTVIEW {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    unsigned uNewState = 0;
    unsigned uOldState = 0;
    QPoint ptAction;
    QVariant lParam; ///< the row's data
    int wVKey = 0; ///< LVN_KEYDOWN: the key
};

class ListViewControl : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr unsigned kMarquee = 0x1;
    static constexpr unsigned kCheckOnlyIndented = 0x2;

    explicit ListViewControl(QWidget* parent = nullptr);
    ~ListViewControl() override;

    /// Takes over an existing control's parent, place and id.
    bool Attach(QWidget* control);

    void SetListFont(int points, int weight, const QString& face = QString());
    const QFont& ListFont() const { return m_listFont; }
    void SetEmptyText(const QString& text)
    {
        m_emptyText = text;
        viewport()->update();
    }
    void SetEmptyTextId(int stringId);
    void SetSecondEmptyText(const QString& text)
    {
        m_secondEmptyText = text;
        viewport()->update();
    }
    /// The text an empty list shows.
    QString ShownEmptyText() const { return m_emptyText.isEmpty() ? m_secondEmptyText : m_emptyText; }
    const QFont& EmptyTextFont() const { return m_emptyFont; }
    void SetRowHeight(int pixels);
    int RowHeight() const;
    void ShowHeader(bool show);
    bool HeaderShown() const { return m_header; }
    /// The two check pictures (unchecked, checked); the picture carries its own
    /// transparency, so no mask colour is needed.
    bool LoadCheckImages(int bitmapNumber, int imageWidth);
    void SetSmallImages(const ImageList& images);
    void FitColumn();
    void SetCheckBoxes(bool on);
    bool HasCheckBoxes() const { return m_checkBoxes; }
    void CheckAll();
    void UncheckAll();
    void InvertChecks();
    void SetBackgroundColor(const QColor& color);
    /// The colour set, in the scheme now in force.
    QColor BackgroundColor() const;

    unsigned options = kMarquee;
    /// Posted to the screen for clicks (row index) and key releases (-1).
    std::uint32_t clickMessage = 0;
    /// 0: the user cannot resize columns.
    bool headerLock = false;

    int InsertColumn(int index, const QString& title, int width);
    void SetColumnWidth(int column, int width);
    int ColumnWidth(int column) const;
    int ColumnCount() const { return int(m_columns.size()); }

    /// While one lives, rows added to the list set its scroll range once, when
    /// the last batch ends: each change of range posts the scroll area an
    /// event, which for thousands of rows costs more than the rows.
    class RowBatch {
    public:
        explicit RowBatch(ListViewControl& list);
        ~RowBatch();
        RowBatch(const RowBatch&) = delete;
        RowBatch& operator=(const RowBatch&) = delete;

    private:
        ListViewControl& m_list;
    };

    /// `data` is a value the screen looks its record up by (an id, a path),
    /// never a pointer: a row may outlive what it names.
    int InsertRow(int index, const QString& text, int image = -1, const QVariant& data = {});
    int RowCount() const { return int(m_rows.size()); }
    bool DeleteRow(int row);
    void DeleteAllRows();
    bool SetRowText(int row, int column, const QString& text);
    QString RowText(int row, int column = 0) const;
    void SetRowImage(int row, int image);
    int RowImage(int row) const;
    void SetRowIndent(int row, int indent);
    int RowIndent(int row) const;
    /// The last `characters` of a row's first text stay whole in a narrow
    /// list (an episode's date and duration): the text before them is cut.
    void SetRowKeptTail(int row, int characters);
    int RowKeptTail(int row) const;
    /// How a row's first text is shown now, in the list's own coordinates:
    /// the text and its rectangle, and the kept tail and its rectangle (empty
    /// when the whole text fits). The selected row's text scrolls within it.
    struct RowTextLayout {
        QString text;
        QRect textRect;
        QString tail;
        QRect tailRect;
    };
    RowTextLayout LayOutRowText(int row) const;
    /// A dimmed row is drawn in the grey of disabled text (an episode played).
    void SetRowDimmed(int row, bool dimmed);
    bool IsRowDimmed(int row) const;
    void SetRowData(int row, const QVariant& data);
    QVariant RowData(int row) const;
    /// State image: 1 unchecked, 2 checked.
    void SetStateImage(int row, int state);
    int StateImage(int row) const;
    void SetCheck(int row, bool checked) { SetStateImage(row, checked ? 2 : 1); }
    bool IsChecked(int row) const { return StateImage(row) == 2; }

    int SelectedRow() const { return m_selected; }
    /// Selects and focuses a row and scrolls it into view; -1 clears.
    void SelectRow(int row);
    void EnsureVisible(int row);
    int TopRow() const;
    int HitTest(const QPoint& pos) const;
    /// A row's rectangle in the list's own coordinates.
    QRect RowRect(int row) const;

    struct MarqueeState {
        int row = -1;
        int offset = 0;
        int ticks = 0;
        bool running = false;
        bool pausing = false;
    };
    MarqueeState Marquee() const { return m_marquee; }
    /// One tick of the marquee timer (every 100 ms).
    void MarqueeTick();
    /// The row last drawn selected while the list had the focus.
    int LastFocusedRow() const { return m_lastFocusedRow; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

private:
    struct Row {
        QStringList texts;
        int image = -1;
        int indent = 0;
        int state = 1;
        bool dimmed = false;
        int keptTail = 0;
        QVariant data;
    };
    /// Where a row's first cell puts its check box, its picture and its text.
    struct FirstCellPlaces {
        int checkLeft = 0;
        int imageLeft = 0;
        QRect text;
    };
    FirstCellPlaces PlacesOf(const Row& r, const QRect& cell) const;
    /// Splits the kept tail off `text` when all of it does not fit `textRect`.
    RowTextLayout SplitTail(const Row& r, const QString& text, const QRect& textRect) const;
    struct Column {
        QString title;
        int width = 0;
    };

    int HeaderHeight() const;
    int VisibleRows() const;
    void UpdateScrollRange();
    void DrawRow(QPainter& p, int row);
    void StartMarquee(int row);
    void StopMarquee();
    void InvalidateRow(int row);
    platform::LRESULT Notify(int code, int row, unsigned newState = 0, unsigned oldState = 0, int key = 0,
        const QPoint& at = QPoint());
    void PostToScreen(std::uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam);
    void ToggleCheck(int row);

    QList<Row> m_rows;
    QList<Column> m_columns;
    QString m_emptyText;
    QString m_secondEmptyText;
    QFont m_emptyFont;
    QFont m_listFont;
    QColor m_background;
    /// The scheme m_background was given in.
    DeviceTheme::Scheme m_backgroundScheme;
    ImageList m_checkImages;
    ImageList m_smallImages;
    int m_rowHeight = 0;
    mutable int m_computedRowHeight = 0;
    bool m_header = true;
    bool m_checkBoxes = false;
    bool m_hadRows = true;
    int m_selected = -1;
    int m_pressRow = -1;
    int m_lastFocusedRow = -1;
    MarqueeState m_marquee;
    int m_rowBatches = 0;
    bool m_rangePending = false;
    QBasicTimer m_marqueeTimer;
    QBasicTimer m_pauseTimer;
};

} // namespace ui
