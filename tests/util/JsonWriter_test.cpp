// SPDX-License-Identifier: MIT
#include "util/JsonWriter.h"

#include <QCborValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Walks a QJsonValue through the writer; a QJsonObject iterates in key
// order, the order the writer expects its members in.
void Write(JsonWriter& out, const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        out.BeginObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            out.Key(it.key().toStdString());
            Write(out, it.value());
        }
        out.EndObject();
        break;
    }
    case QJsonValue::Array:
        out.BeginArray();
        for (const QJsonValue& element : value.toArray())
            Write(out, element);
        out.EndArray();
        break;
    case QJsonValue::String:
        out.String(value.toString());
        break;
    case QJsonValue::Double:
        if (QCborValue::fromJsonValue(value).isInteger())
            out.Integer(value.toInteger());
        else
            out.Double(value.toDouble());
        break;
    case QJsonValue::Bool:
        out.Bool(value.toBool());
        break;
    default:
        out.Null();
    }
}

QByteArray Streamed(const QJsonValue& value, JsonWriter::Format format)
{
    QByteArray bytes;
    {
        // The sink appends to bytes by reference, so the writer lives in an inner scope and is
        // gone before bytes is returned.
        JsonWriter out(
            [&bytes](const char* data, size_t size) { bytes.append(data, qsizetype(size)); }, format);
        Write(out, value);
        out.Finish();
    }
    return bytes;
}

// Takes raw UTF-16 units with an explicit length, so a zero unit inside does not end the string
// and unpaired surrogates stay as given. The QString copies the units, since the list's array dies
// with the calling expression.
QString Text(std::initializer_list<char16_t> units)
{
    return QString(reinterpret_cast<const QChar*>(units.begin()), qsizetype(units.size()));
}

} // namespace

TEST(JsonWriter, WritesTheBytesQJsonDocumentWritesForTheSameValues)
{
    // 0xD83D followed by 0xDE00 is a valid pair, U+1F600, which takes four bytes in UTF-8. An
    // unpaired half has no UTF-8 form, so the expected bytes are whatever QJsonDocument emits for
    // it.
    const QJsonObject strings {
        {QStringLiteral("escapes"), QStringLiteral("quote \" backslash \\ slash / \b\f\n\r\t end")},
        {QStringLiteral("controls"), Text({0x01, 0x1F, 0x7F, u'a', 0x00, u'b'})},
        {QStringLiteral("nonAscii"), QStringLiteral("caf\u00e9 \u2026 \u00ff \u0800 \uffff")},
        {QStringLiteral("pair"), Text({0xD83D, 0xDE00})},
        {QStringLiteral("loneHigh"), Text({u'x', 0xD83D, u'y'})},
        {QStringLiteral("loneLow"), Text({0xDE00})},
        {QStringLiteral("highAtEnd"), Text({u'z', 0xDBFF})},
        {QStringLiteral("empty"), QString()},
    };
    // From 2^53 on, doubles no longer hold every integer, so the qint64 limits show whether the
    // last digits survive. JSON has no NaN or infinity; QJsonDocument writes null for them.
    const QJsonArray numbers {0, -1, qint64(1) << 53, std::numeric_limits<qint64>::max(),
        std::numeric_limits<qint64>::min(), 1.5, -0.25, 1e-7, 1e300, 45290.0, 45290.123456789, 0.1 + 0.2,
        std::nan(""), std::numeric_limits<double>::infinity()};
    const QJsonObject document {
        {QStringLiteral("strings"), strings},
        {QStringLiteral("numbers"), numbers},
        {QStringLiteral("flags"), QJsonArray {true, false, QJsonValue::Null}},
        {QStringLiteral("emptyArray"), QJsonArray {}},
        {QStringLiteral("emptyObject"), QJsonObject {}},
        {QStringLiteral("nested"),
            QJsonArray {QJsonArray {}, QJsonObject {}, QJsonArray {QJsonObject {{QStringLiteral("a"), 1}}}}},
    };
    for (const auto& [format, qt] : {std::pair {JsonWriter::Format::Indented, QJsonDocument::Indented},
             std::pair {JsonWriter::Format::Compact, QJsonDocument::Compact}}) {
        EXPECT_EQ(Streamed(document, format), QJsonDocument(document).toJson(qt));
        EXPECT_EQ(Streamed(numbers, format), QJsonDocument(numbers).toJson(qt));
        EXPECT_EQ(Streamed(QJsonArray {}, format), QJsonDocument(QJsonArray {}).toJson(qt));
        EXPECT_EQ(Streamed(QJsonObject {}, format), QJsonDocument(QJsonObject {}).toJson(qt));
    }
}

TEST(JsonWriter, HandsLongOutputToTheSinkInPiecesThatAddUpToTheWhole)
{
    QJsonArray rows;
    // Even the shortest row takes 25 bytes without indentation, so 20000 rows come to more than
    // 500000 bytes.
    for (int i = 0; i < 20000; ++i)
        rows.append(QJsonObject {
            {QStringLiteral("n"), i}, {QStringLiteral("text"), QStringLiteral("row \u00e9 %1").arg(i)}});
    QByteArray bytes;
    int pieces = 0;
    {
        JsonWriter out([&](const char* data, size_t size) {
            bytes.append(data, qsizetype(size));
            ++pieces;
        });
        Write(out, rows);
        out.Finish();
    }
    EXPECT_GT(pieces, 1);
    EXPECT_EQ(bytes, QJsonDocument(rows).toJson());
}

TEST(JsonWriter, WritesADoubleAsAQJsonValueOfThatDoubleIsWritten)
{
    // 9223372036854775807.0 rounds to 2^63, one past the qint64 range, while
    // -9223372036854775808.0 fits exactly. 1e18 and 1e300 are whole numbers inside and outside
    // that range.
    for (const double value : {-1e9, 45290.0, -0.0, 9007199254740992.0, 9007199254740994.0, 1e18, 1e300,
             9223372036854775807.0, -9223372036854775808.0, 45290.123456789, 1.0 / 3.0, 5e-324, std::nan(""),
             -std::numeric_limits<double>::infinity()}) {
        QByteArray bytes;
        {
            JsonWriter out([&bytes](const char* data, size_t size) { bytes.append(data, qsizetype(size)); },
                JsonWriter::Format::Compact);
            // A QJsonDocument root is an array or object, so the double is wrapped on both sides.
            out.BeginArray();
            out.Double(value);
            out.EndArray();
            out.Finish();
        }
        EXPECT_EQ(bytes, QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact)) << value;
    }
}

// Plain ASCII goes out eight or four units at a time: a unit that needs care
// must be caught at every place in and after a word, and in a short tail.
TEST(JsonWriter, EscapesAUnitWhereverItStandsInARunOfPlainText)
{
    // 0x5C22 consists of the bytes 0x5C and 0x22, the codes of backslash and quote, and 0xA05C
    // ends in 0x5C; a check on bytes instead of whole units would escape them wrongly.
    const char16_t special[] = {u'"', u'\\', u'\n', 0x00, 0x1F, 0x20, 0x7E, 0x7F, 0x80, 0xE9, 0x120, 0x2022,
        0x5C22, 0xA05C, 0x8000, 0xFF80, 0xFFFF, 0xD83D};
    QJsonArray strings;
    for (const char16_t unit : special) {
        // Two runs of eight units and a word after them.
        for (int at = 0; at < 17; ++at) {
            // Length at + 1 puts the unit last, 17 leaves one unit after two runs of eight, and 20
            // leaves four. Since at stops at 16, text[at] is in range for all three.
            for (const int length : {at + 1, 17, 20}) {
                QString text(length, QLatin1Char('a'));
                text[at] = QChar(unit);
                strings.append(text);
            }
        }
    }
    EXPECT_EQ(Streamed(strings, JsonWriter::Format::Compact),
        QJsonDocument(strings).toJson(QJsonDocument::Compact));
}
