// SPDX-License-Identifier: MIT
#include "subscriptions/ChannelFileName.h"

#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "platform/Device.h"
#include "settings/CSettings.h"
#include "subscriptions/TreeText.h"

#include <gtest/gtest.h>

namespace {

// Tests the rule that turns a channel's title into the name of its cache file and download folder.
// The table pairs titles with the exact names expected; the separate tests cover titles too long
// for the host, titles made of dots and separators, and the path FeedCachePath builds from a name.
// The result depends on the title alone, so the same title leads back to the same files.
struct NameCase {
    QString title;
    QString name;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << '"' << c.title.toStdString() << '"'; }

class ChannelFileNameTest : public testing::TestWithParam<NameCase> { };

TEST_P(ChannelFileNameTest, MakesTheName) { EXPECT_EQ(ChannelFileName(GetParam().title), GetParam().name); }

const QString k200 = QString(200, QLatin1Char('x'));
// A pair cut in half by the 128-character limit.
const QString kSplitPair
    = QString(127, QLatin1Char('a')) + QString::fromUtf8("\xf0\x9f\x8e\xa7") + QLatin1String("b");

// kSplitPair shows the cut: 127 letters, a character of two UTF-16 units and a b make 130 units.
// Cutting at 128 keeps the first half of the pair, which can't stand alone and becomes an
// underscore after the 127 letters.
INSTANTIATE_TEST_SUITE_P(Titles, ChannelFileNameTest,
    testing::Values(NameCase {QStringLiteral("Plain Show"), QStringLiteral("Plain Show")},
        NameCase {QStringLiteral("a\"b*c/d:e<f>g?h\\i|j"), QStringLiteral("a_b_c_d_e_f_g_h_i_j")},
        NameCase {k200, QString(128, QLatin1Char('x'))},
        NameCase {QString::fromUtf8("Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xa7"),
            QString::fromUtf8("Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xa7")},
        NameCase {QString(), QString()},
        // What the host needs on top of the nine.
        NameCase {QStringLiteral("."), QStringLiteral("_")},
        NameCase {QStringLiteral(".."), QStringLiteral("__")},
        NameCase {QStringLiteral("..."), QStringLiteral("___")},
        NameCase {QStringLiteral("..hidden"), QStringLiteral("..hidden")},
        NameCase {QStringLiteral("Show."), QStringLiteral("Show.")},
        NameCase {QStringLiteral("tab\there\nnew\rline\x7f"), QStringLiteral("tab_here_new_line_")},
        NameCase {QString(QChar(0)) + QStringLiteral("nul"), QStringLiteral("_nul")},
        NameCase {kSplitPair, QString(127, QLatin1Char('a')) + QLatin1Char('_')},
        NameCase {QString(QChar(0xdc00)) + QStringLiteral("x") + QChar(0xd800), QStringLiteral("_x_")},
        // Names the temporary feed files use.
        NameCase {QStringLiteral("_temp_"), QStringLiteral("_temp_~")},
        NameCase {QStringLiteral("_TEMP_"), QStringLiteral("_TEMP_~")},
        NameCase {QStringLiteral("_Temp_.1"), QStringLiteral("_Temp_.1~")},
        NameCase {QStringLiteral("temp"), QStringLiteral("temp")}));

// 128 characters can be far more than the 255 bytes a host file name holds.
TEST(ChannelFileName, LongNonLatinTitlesFitTheHostsNameLimitAndStayApart)
{
    // With .xml added the 252 bytes become 256, one more than the host takes, although 84
    // characters are well below the 128-character limit.
    const QString cjk = QString(84, QChar(0x65e5)); // 252 bytes in UTF-8
    const QString accents = QString(128, QChar(0xe9)); // 256 bytes
    // Each of the 64 characters takes two UTF-16 units, 128 in all, so the character limit alone
    // would leave this title whole.
    const QString emoji = QString::fromUtf8("\xf0\x9f\x8e\xa7").repeated(64); // 256 bytes
    for (const QString& title : {cjk, accents, emoji, cjk + QStringLiteral("a"), cjk + QStringLiteral("b")}) {
        const QString name = ChannelFileName(title);
        SCOPED_TRACE(name.toStdString());
        EXPECT_LE(name.toUtf8().size(), kChannelFileNameBytes);
        EXPECT_EQ(name.toUtf8().size() + 4, (name + QStringLiteral(".xml")).toUtf8().size());
        EXPECT_FALSE(name.contains(QChar(0xfffd)));
        // Half a surrogate pair has no UTF-8 form and would come back changed from the round trip.
        EXPECT_EQ(QString::fromUtf8(name.toUtf8()), name) << "cut inside a character";
        EXPECT_EQ(ChannelFileName(title), name) << "the same title gives the same name";
    }
    // Both titles begin with the same 252 bytes, so a plain cut to the limit would give them one
    // name and one cache file.
    EXPECT_NE(ChannelFileName(cjk + QStringLiteral("a")), ChannelFileName(cjk + QStringLiteral("b")));
    // A name that fits is never touched.
    EXPECT_EQ(ChannelFileName(QString(80, QChar(0x65e5))), QString(80, QChar(0x65e5)));
}

// Whatever the title, the name stays one plain name in the folder it is put in.
TEST(ChannelFileName, NeverLeavesItsFolder)
{
    TempDevice device;
    TestSession session {device};
    ASSERT_TRUE(session.Settings().Load());
    // The expected paths are joined by hand from the translated folder and the name. A name that
    // still held a separator, or was read as the parent folder, would translate to something else.
    const QString cacheHost = platform::Device::ToHostPath(session.Settings().GetXmlPath());
    const QString downloadHost = platform::Device::ToHostPath(session.Settings().GetMyDevicePath());
    for (const QString& title : {QStringLiteral("."), QStringLiteral(".."), QStringLiteral("..\\..\\Windows"),
             QStringLiteral("../../etc"), QStringLiteral("\\"), QStringLiteral("/"), QString(QChar(0)),
             QStringLiteral(". ."), QStringLiteral("a\\..\\..")}) {
        const QString name = ChannelFileName(title);
        EXPECT_EQ(platform::Device::ToHostPath(FeedCachePath(session.Settings().GetXmlPath(), name)),
            cacheHost + QLatin1Char('/') + name + ".xml")
            << title.toStdString();
        EXPECT_EQ(platform::Device::ToHostPath(session.Settings().GetMyDevicePath(name)),
            downloadHost + QLatin1Char('/') + name)
            << title.toStdString();
    }
    session.Settings().Save();
}

TEST(ChannelFileName, FeedCachePathIsInTheXmlFolder)
{
    TempDevice device;
    TestSession session {device};
    ASSERT_TRUE(session.Settings().Load());
    EXPECT_EQ(FeedCachePath(session.Settings().GetXmlPath(), QStringLiteral("_temp_")),
        session.Settings().GetXmlPath() + QStringLiteral("\\_temp_.xml"));
    session.Settings().Save();
    // These settings were never loaded. The path must then come out empty, not as a file name
    // without a folder.
    CSettings unloaded(session.Registry());
    EXPECT_EQ(FeedCachePath(unloaded.GetXmlPath(), QStringLiteral("_temp_")), QString());
}

} // namespace
