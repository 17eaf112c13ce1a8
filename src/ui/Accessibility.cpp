// SPDX-License-Identifier: MIT
#include "ui/Accessibility.h"

#include "ui/DeviceWindow.h"
#include "ui/HeaderLabel.h"
#include "ui/ListViewControl.h"
#include "ui/SoftKeyBar.h"
#include "ui/TextLabel.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <mutex>

namespace ui {

namespace {

/// A part of a widget with no object of its own (a row, a key): no
/// children, read-only, its parent the widget's interface.
class PartAccessible : public QAccessibleInterface {
public:
    explicit PartAccessible(QWidget* owner)
        : m_owner(owner)
    {
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return parent() ? parent()->window() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_owner); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    void setText(QAccessible::Text, const QString&) override { }

private:
    QPointer<QWidget> m_owner;
};

/// One row of a list: its text columns read as one name, its check box as a
/// checkable state.
class ListRowAccessible final : public PartAccessible {
public:
    ListRowAccessible(ListViewControl* list, int row)
        : PartAccessible(list)
        , m_list(list)
        , m_row(row)
    {
    }

    bool isValid() const override { return m_list && m_row < m_list->RowCount(); }
    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || t != QAccessible::Name)
            return QString();
        QStringList parts;
        for (int c = 0; c < qMax(1, m_list->ColumnCount()); ++c) {
            const QString cell = m_list->RowText(m_row, c);
            if (!cell.isEmpty())
                parts << cell;
        }
        return parts.join(QStringLiteral(", "));
    }

    QRect rect() const override
    {
        if (!isValid())
            return QRect();
        const QRect r = RowRectOf(m_list, m_row);
        return QRect(m_list->mapToGlobal(r.topLeft()), r.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        s.selected = m_list->SelectedRow() == m_row;
        s.focused = s.selected && m_list->hasFocus();
        if (m_list->HasCheckBoxes()) {
            s.checkable = true;
            s.checked = m_list->IsChecked(m_row);
        }
        return s;
    }

    /// The list's protected geometry, through a subclass that only reads it.
    static QRect RowRectOf(ListViewControl* list, int row)
    {
        struct Reader : ListViewControl {
            using ListViewControl::RowRect;
        };
        return (list->*(&Reader::RowRect))(row);
    }

private:
    QPointer<ListViewControl> m_list;
    int m_row;
};

class ListAccessible final : public QAccessibleWidget {
public:
    explicit ListAccessible(ListViewControl* list)
        : QAccessibleWidget(list, QAccessible::List)
    {
    }

    ListViewControl* List() const { return static_cast<ListViewControl*>(widget()); }

    ~ListAccessible() override
    {
        for (QAccessible::Id id : std::as_const(m_rows))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return List()->RowCount(); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // One interface per row position, made when first asked for.
        if (const auto it = m_rows.constFind(index); it != m_rows.cend())
            return QAccessible::accessibleInterface(*it);
        auto* row = new ListRowAccessible(List(), index);
        m_rows.insert(index, QAccessible::registerAccessibleInterface(row));
        return row;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key() < childCount() ? it.key() : -1;
        }
        return -1;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            // A list without rows reads its note ("There are no items.").
            return List()->RowCount() == 0 ? List()->ShownEmptyText() : QString();
        }
        return QAccessibleWidget::text(t);
    }

private:
    mutable QHash<int, QAccessible::Id> m_rows;
};

/// The soft-key bar: a tool bar of two keys, each a button (or a menu
/// button when it opens a pop-up) that a screen reader can press.
class SoftKeyAccessible final : public PartAccessible, public QAccessibleActionInterface {
public:
    SoftKeyAccessible(SoftKeyBar* bar, int index)
        : PartAccessible(bar)
        , m_bar(bar)
        , m_index(index)
    {
    }

    bool isValid() const override { return m_bar && !m_bar->KeyText(m_index).isEmpty(); }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && m_bar ? m_bar->KeyText(m_index) : QString();
    }
    QAccessible::Role role() const override
    {
        const MenuItem* key
            = m_bar && m_index < m_bar->Menu().items.size() ? &m_bar->Menu().items[m_index] : nullptr;
        return key && key->popup ? QAccessible::ButtonMenu : QAccessible::PushButton;
    }
    // The pop-up a key has open is its child, as a menu button's is: the
    // accessibility bus lists no pop-up window of its own.
    QAccessibleInterface* child(int index) const override
    {
        QMenu* menu = index == 0 ? OpenPopup() : nullptr;
        return menu ? QAccessible::queryAccessibleInterface(menu) : nullptr;
    }
    int childCount() const override { return OpenPopup() ? 1 : 0; }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        QMenu* menu = OpenPopup();
        return menu && child && child->object() == menu ? 0 : -1;
    }
    QRect rect() const override
    {
        if (!m_bar)
            return QRect();
        const int half = m_bar->width() / 2;
        const QRect r(m_index == 0 ? 0 : half, 0, half, m_bar->height());
        return QRect(m_bar->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.invalid = !isValid();
        // The keys of a screen under the foremost one are not there to press.
        s.invisible = !m_bar || !m_bar->isVisible();
        s.disabled = !m_bar || !m_bar->IsKeyEnabled(m_index);
        s.hasPopup = role() == QAccessible::ButtonMenu;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override
    {
        return role() == QAccessible::ButtonMenu ? QStringList {showMenuAction()}
                                                 : QStringList {pressAction()};
    }
    void doAction(const QString& name) override
    {
        // Pressed after the answer: a pop-up runs until it closes, and the
        // screen reader that asked must not wait for it all that time.
        if (m_bar && actionNames().contains(name)) {
            QMetaObject::invokeMethod(
                m_bar,
                [bar = m_bar, index = m_index] {
                    if (bar)
                        bar->Press(index);
                },
                Qt::QueuedConnection);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    /// The bar's open menu whose first item is this key's pop-up's first.
    QMenu* OpenPopup() const
    {
        if (!m_bar || role() != QAccessible::ButtonMenu)
            return nullptr;
        const QList<MenuItem>& items = m_bar->Menu().items[m_index].items;
        for (QMenu* menu : m_bar->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
            const QList<QAction*> actions = menu->actions();
            if (menu->isVisible() && !actions.isEmpty() && !items.isEmpty()
                && actions.first()->text() == items.first().text)
                return menu;
        }
        return nullptr;
    }

    QPointer<SoftKeyBar> m_bar;
    int m_index;
};

class SoftKeyBarAccessible final : public QAccessibleWidget {
public:
    explicit SoftKeyBarAccessible(SoftKeyBar* bar)
        : QAccessibleWidget(bar, QAccessible::ToolBar)
    {
        for (int i = 0; i < 2; ++i) {
            m_keys[i] = new SoftKeyAccessible(bar, i);
            m_ids[i] = QAccessible::registerAccessibleInterface(m_keys[i]);
        }
    }
    ~SoftKeyBarAccessible() override
    {
        for (QAccessible::Id id : m_ids)
            QAccessible::deleteAccessibleInterface(id);
    }
    int childCount() const override
    {
        int n = 0;
        for (const SoftKeyAccessible* key : m_keys)
            n += key->isValid();
        return n;
    }
    QAccessibleInterface* child(int index) const override
    {
        int n = -1;
        for (SoftKeyAccessible* key : m_keys) {
            if (key->isValid() && ++n == index)
                return key;
        }
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (int i = 0; i < childCount(); ++i) {
            if (this->child(i) == child)
                return i;
        }
        return -1;
    }

private:
    SoftKeyAccessible* m_keys[2] {};
    QAccessible::Id m_ids[2] {};
};

/// A label or a header: its shown text is its name; a header that opens a
/// chooser reads as a combo box.
class LabelAccessible final : public QAccessibleWidget {
public:
    LabelAccessible(TextLabel* label, QAccessible::Role role)
        : QAccessibleWidget(label, role)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        if ((t == QAccessible::Name || t == QAccessible::Value) && widget()->accessibleName().isEmpty()) {
            auto* label = static_cast<TextLabel*>(widget());
            return label->Text().isEmpty() ? label->windowTitle() : label->Text();
        }
        return QAccessibleWidget::text(t);
    }
};

/// The box drawn over the device screen: an alert named by its caption.
class MessageBoxAccessible final : public QAccessibleWidget {
public:
    explicit MessageBoxAccessible(QWidget* layer)
        : QAccessibleWidget(layer, QAccessible::AlertMessage)
    {
    }
};

/// The window: the device screen is drawn through a graphics view, so it is
/// a tree of its own; the window names it as its one child.
class DeviceWindowAccessible final : public QAccessibleWidget {
public:
    explicit DeviceWindowAccessible(DeviceWindow* window)
        : QAccessibleWidget(window, QAccessible::Window)
    {
    }
    QAccessibleInterface* Screen() const
    {
        return QAccessible::queryAccessibleInterface(static_cast<DeviceWindow*>(widget())->DeviceScreen());
    }
    int childCount() const override { return Screen() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override { return index == 0 ? Screen() : nullptr; }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && child == Screen() ? 0 : -1;
    }
};

/// The device screen, whose parent is the window that shows it.
class DeviceScreenAccessible final : public QAccessibleWidget {
public:
    explicit DeviceScreenAccessible(QWidget* screen)
        : QAccessibleWidget(screen, QAccessible::Client)
    {
    }
    QAccessibleInterface* parent() const override
    {
        if (QWidget* window = DeviceWindow::Of(widget()))
            return QAccessible::queryAccessibleInterface(window);
        return QAccessibleWidget::parent();
    }
};

QAccessibleInterface* Factory(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (className == QLatin1String("ui::ListViewControl"))
        return new ListAccessible(static_cast<ListViewControl*>(widget));
    if (className == QLatin1String("ui::SoftKeyBar"))
        return new SoftKeyBarAccessible(static_cast<SoftKeyBar*>(widget));
    if (className == QLatin1String("ui::HeaderLabel"))
        return new LabelAccessible(static_cast<TextLabel*>(widget), QAccessible::ComboBox);
    if (className == QLatin1String("ui::TextLabel"))
        return new LabelAccessible(static_cast<TextLabel*>(widget), QAccessible::StaticText);
    if (className == QLatin1String("ui::DeviceWindow"))
        return new DeviceWindowAccessible(static_cast<DeviceWindow*>(widget));
    if (widget->objectName() == QLatin1String("DeviceScreen") && !widget->parentWidget())
        return new DeviceScreenAccessible(widget);
    if (widget->objectName() == QLatin1String("MessageBoxLayer"))
        return new MessageBoxAccessible(widget);
    return nullptr;
}

} // namespace

void Accessibility::Install()
{
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(&Factory); });
}

} // namespace ui
