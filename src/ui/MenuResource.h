// SPDX-License-Identifier: MIT
// Numbered menus, compiled in from resources/menus/<number>.json. A screen's
// soft-key bar and its context menus are built from them; a screen may change
// a loaded copy (grey, tick, insert, remove items) before it is shown.
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace ui {

struct MenuItem {
    QString text;
    int command = 0; ///< 0 for pop-ups and separators
    bool separator = false;
    bool popup = false;
    bool enabled = true;
    bool checked = false;
    QList<MenuItem> items; ///< the pop-up's items

    /// The first item of a pop-up, which screens use to recognise it; 0 when empty.
    int FirstCommand() const;
    /// Depth-first search for an item with this command, pop-ups included.
    MenuItem* Find(int command);
    const MenuItem* Find(int command) const;
    bool Enable(int command, bool enabled);
    bool Check(int command, bool checked);
    bool Remove(int command);
    /// Inserts at position (clamped to the end) of this pop-up.
    void Insert(int position, const MenuItem& item);
};

class MenuResource {
public:
    /// The menu with this number: its top-level items are those of the returned
    /// pop-up. None when the program has no such menu.
    static std::optional<MenuItem> Load(int number);
    /// Parses the JSON form; none when it is malformed.
    static std::optional<MenuItem> Parse(const QByteArray& json);
};

} // namespace ui
