// SPDX-License-Identifier: MIT
// Every list screen in a small, a larger and a maximised zoomed window: the
// list spans the screen, and a larger window shows more rows, not bigger ones.
#include "LibraryScreenFixture.h"

#include "screens/episodes/CEpisodeListDlg.h"
#include "screens/library/CLastPodcastDlg.h"
#include "screens/library/CLibraryDlg.h"
#include "screens/subscriptions/CChannelListDlg.h"

#include <functional>
#include <memory>
#include <type_traits>

using namespace ui;

namespace {

struct ListScreen {
    const char* name;
    std::function<std::unique_ptr<ScreenFrame>(Session&, ChannelSelection&, ScreenFactory&)> make;
    std::function<ListViewControl*(ScreenFrame&)> list;
};

template <typename Screen> ListScreen Case(const char* name)
{
    ListScreen c;
    c.name = name;
    if constexpr (std::is_same_v<Screen, CLastPodcastDlg>)
        c.make = [](Session& session, ChannelSelection&, ScreenFactory& screens) {
            return std::make_unique<Screen>(session, screens);
        };
    else
        c.make = [](Session& session, ChannelSelection& current, ScreenFactory& screens) {
            return std::make_unique<Screen>(session, current, screens);
        };
    c.list = [](ScreenFrame& s) { return static_cast<Screen&>(s).List(); };
    return c;
}

class ListScreenSizes : public LibraryScreenTest, public ::testing::WithParamInterface<ListScreen> { };

} // namespace

TEST_P(ListScreenSizes, TheListSpansTheScreenAndALargerWindowShowsMoreRows)
{
    struct Size {
        QSize window;
        int zoom;
    };
    // The smallest screen, a larger window, and a maximised one at zoom 2.
    const Size sizes[] = {{{240, 372}, 1}, {{360, 560}, 1}, {{1600, 1400}, 2}};
    ASSERT_TRUE(model.LoadTree(QString()));
    QList<int> rows;
    for (const Size& size : sizes) {
        SCOPED_TRACE(size.window.width());
        shown.SetZoom(size.zoom);
        shown.resize(size.window);
        QCoreApplication::processEvents();
        const QSize area = shown.ScreenArea()->size();
        std::unique_ptr<ScreenFrame> screen = GetParam().make(session, current, screens);
        QRect list;
        int visible = 0;
        Run<ScreenFrame>(*screen, [&](ScreenFrame& s) {
            ListViewControl* control = GetParam().list(s);
            ASSERT_NE(control, nullptr);
            list = control->geometry();
            visible = control->viewport()->height() / qMax(1, control->RowHeight());
        });
        EXPECT_LE(list.left(), 0); // a bordered list starts a pixel outside
        EXPECT_GE(list.right(), area.width() - 1 - 20); // a scroll bar may take the rest
        EXPECT_GE(list.bottom(), area.height() - 1 - 30);
        EXPECT_LE(list.bottom(), area.height() + 1);
        rows << visible;
    }
    EXPECT_LT(rows[0], rows[1]);
    EXPECT_LT(rows[1], rows[2]);
}

INSTANTIATE_TEST_SUITE_P(Screens, ListScreenSizes,
    ::testing::Values(Case<CChannelListDlg>("ChannelList"), Case<CEpisodeListDlg>("EpisodeList"),
        Case<CLibraryDlg>("Library"), Case<CLastPodcastDlg>("LastPodcasts")),
    [](const ::testing::TestParamInfo<ListScreen>& info) { return std::string(info.param.name); });
