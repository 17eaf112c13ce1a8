// SPDX-License-Identifier: MIT
#include "ui/MenuResource.h"

#include "platform/Strings.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ui {

namespace {

// Turns a numbered menu's JSON into a tree of items and lets callers search and change that tree.
// Load reads the resource and passes its bytes to Parse, which checks the outer object and has
// ReadItems build the levels recursively. One element that is not an object fails the whole parse,
// and the half-built tree is dropped. Enable and Check go through Find, while Remove walks the
// tree itself because it needs the list that holds the item.
bool ReadItems(const QJsonArray& array, QList<MenuItem>& into)
{
    for (const QJsonValue& value : array) {
        if (!value.isObject())
            return false;
        const QJsonObject o = value.toObject();
        MenuItem item;
        item.separator = o.value(QStringLiteral("separator")).toBool(false);
        item.text = platform::Strings::MenuText(o.value(QStringLiteral("text")).toString());
        item.command = o.value(QStringLiteral("command")).toInt(0);
        item.enabled = !o.value(QStringLiteral("grayed")).toBool(false);
        item.checked = o.value(QStringLiteral("checked")).toBool(false);
        // The presence of the key makes a pop-up, so an empty list still gives a pop-up with no
        // items.
        if (o.contains(QStringLiteral("items"))) {
            item.popup = true;
            if (!ReadItems(o.value(QStringLiteral("items")).toArray(), item.items))
                return false;
        }
        into.append(item);
    }
    return true;
}

// A template so that the const and non-const Find share one body. Pop-ups are entered but not
// matched themselves. The result points into an items list, so inserting or removing there can
// invalidate it.
template <typename Item> Item* FindIn(Item& item, int command)
{
    for (auto& child : item.items) {
        if (!child.popup && !child.separator && child.command == command)
            return &child;
        if (child.popup) {
            if (Item* found = FindIn(child, command))
                return found;
        }
    }
    return nullptr;
}

} // namespace

int MenuItem::FirstCommand() const
{
    for (const MenuItem& child : items) {
        // Leading separators are skipped and the first real item decides: separator, 101, 102
        // gives 101.
        if (!child.separator)
            return child.popup ? 0 : child.command;
    }
    return 0;
}

MenuItem* MenuItem::Find(int id) { return FindIn(*this, id); }

const MenuItem* MenuItem::Find(int id) const { return FindIn(*this, id); }

bool MenuItem::Enable(int id, bool on)
{
    MenuItem* item = Find(id);
    if (item)
        item->enabled = on;
    return item != nullptr;
}

bool MenuItem::Check(int id, bool on)
{
    MenuItem* item = Find(id);
    if (item)
        item->checked = on;
    return item != nullptr;
}

bool MenuItem::Remove(int id)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        MenuItem& child = items[i];
        if (!child.popup && !child.separator && child.command == id) {
            items.removeAt(i);
            // Return at once: the removal shifts the list and leaves child dangling. Later items
            // with the same command stay.
            return true;
        }
        if (child.popup && child.Remove(id))
            return true;
    }
    return false;
}

void MenuItem::Insert(int position, const MenuItem& item)
{
    // With three items, -1 inserts at 0 and 9 inserts at 3.
    items.insert(qBound(0, position, int(items.size())), item);
}

std::optional<MenuItem> MenuResource::Parse(const QByteArray& json)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    MenuItem menu;
    menu.popup = true;
    if (!ReadItems(doc.object().value(QStringLiteral("items")).toArray(), menu.items))
        return std::nullopt;
    return menu;
}

std::optional<MenuItem> MenuResource::Load(int number)
{
    if (number <= 0)
        return std::nullopt;
    QFile file(QStringLiteral(":/menus/%1.json").arg(number));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return Parse(file.readAll());
}

} // namespace ui
