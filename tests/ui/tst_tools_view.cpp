#include "app_fixture.h"
#include "test_base.h"
#include "test_util.h"
#include "window_probe.h"

#include "ui/qml_setup.h"
#include "ui/screens/tools/coverage_map_tool_screen_state.h"
#include "ui/screens/tools/los_map_tool_screen_state.h"
#include "ui/screens/tools/tools_screen_state.h"
#include "ui/screens/tools/trace_path_map_screen_state.h"
#include "ui/screens/tools/trace_path_screen_state.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Quorvane_UiPlugin)

#define RETURN_IF_FAILED()                                                                                             \
    do {                                                                                                               \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

/**
 * The tools menu and the tools it opens, in the application's window as a user clicks through them.
 * With QUORVANE_SCREENSHOT_DIR set it saves the menu.
 */
class ToolsViewTest : public AppWindowTest
{
    Q_OBJECT

    InstalledManagers m_managers;

    void saveScreenshot(const QString &file)
    {
        if (WindowProbe::screenshotDir().isEmpty())
            return;
        WindowProbe::waitForFrame(m_window);
        WindowProbe::saveScreenshot(m_window->grabWindow(), file);
    }
    QList<QQuickItem *> toolCards() const
    {
        QList<QQuickItem *> cards = visibleItems("toolCard");
        std::sort(cards.begin(), cards.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
        });
        return cards;
    }
    void openTools()
    {
        chooseFromMenu(onlyVisible("mainMenu"), QStringLiteral("Tools"));
        RETURN_IF_FAILED();
        waitForScreen(ToolsScreen::routeName());
    }

protected:
    void setUp() override
    {
        installHosts(m_managers);
        openWindow();
    }
    void tearDown() override
    {
        closeApp(m_managers);
        uninstallHosts(m_managers);
    }

private Q_SLOTS:
    void initTestCase() { QmlSetup::setStyle(); }

    void withoutARadioTheMenuListsEveryToolAndEachOpensItsScreen()
    {
        QTRY_VERIFY(onlyVisible("mainMenu"));
        click(onlyVisible("mainMenu"));
        QTRY_VERIFY(menuEntry(QStringLiteral("Tools")));
        QCOMPARE(menuEntryTitles(), (QStringList{"Internet Map", "Tools", "About Quorvane"}));
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(visibleItems("menuEntry").isEmpty());

        openTools();
        RETURN_IF_FAILED();
        const std::span<const ToolEntry> table = ToolsScreenState::tools();
        QTRY_COMPARE(toolCards().size(), qsizetype(table.size()));
        QCOMPARE(toolCards().first()->property("title").toString(), QStringLiteral("Trace Path \u2022 Manual"));
        QCOMPARE(toolCards().at(1)->property("title").toString(), QStringLiteral("Trace Path \u2022 Using Map"));
        for (qsizetype i = 0; i < toolCards().size(); ++i) {
            QCOMPARE(toolCards().at(i)->property("title").toString(), table[std::size_t(i)].title);
            QCOMPARE(toolCards().at(i)->property("subtitle").toString(), table[std::size_t(i)].subtitle);
        }
        saveScreenshot(QStringLiteral("tools.png"));

        // Each card opens its own tool, and back returns to the menu as it was.
        const QStringList routes{TracePathScreen::routeName(), TracePathMapScreen::routeName(),
                                 CoverageMapToolScreen::routeName(), LosMapToolScreen::routeName()};
        for (qsizetype i = 0; i < routes.size(); ++i) {
            click(toolCards().at(i));
            waitForScreen(routes.at(i));
            RETURN_IF_FAILED();
            click(onlyVisible("backButton"));
            waitForScreen(ToolsScreen::routeName());
            RETURN_IF_FAILED();
            QCOMPARE(toolCards().size(), qsizetype(table.size()));
        }
    }
};

QTEST_MAIN(ToolsViewTest)
#include "tst_tools_view.moc"
