/*
 * Clicks and types in the real window and checks the outcome in three places: the text shown, the
 * state of the host singletons and what the fake radio received. setUp gives the radio its values
 * and opens the window last; a test that needs another value changes it before connecting. Each
 * test then goes from the home screen through connectOverTcp() to openSettings(), in that order,
 * because the settings are reached from the connected home screen. Work in the application is
 * asynchronous, so a step waits for its visible result before the next one starts.
 */
#include "api_presets.h"
#include "app_fixture.h"
#include "fake_radio_server.h"
#include "https_stand_in.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_certificate.h"
#include "test_util.h"
#include "window_probe.h"

#include "radio/constants.h"
#include "services/api/api.h"
#include "services/manager/connection_manager.h"
#include "store/preferences.h"
#include "ui/host/app_state.h"
#include "ui/host/bottom_sheet_host.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/host/ui_prompts.h"
#include "ui/qml_setup.h"
#include "ui/screens/settings/suggested_radio_settings_selector_bottom_sheet.h"
#include "ui/screens/connect/connect_tcp_screen_state.h"
#include "ui/screens/settings/factory_reset_screen_state.h"
#include "ui/screens/settings/settings_screen_state.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// A statically linked QML plugin has to be imported by name in the executable, or the linker may
// leave it out and its types are not found.
Q_IMPORT_QML_PLUGIN(Quorvane_UiPlugin)

#define RETURN_IF_FAILED()                                                                                             \
    do {                                                                                                               \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

namespace {
// The tests depend on its content: three entries, just one of them found by "COAST", and the
// second row shown giving 910.525 MHz, 250 kHz and spreading factor 11.
const QByteArray &presetsBody = suggestedRadioSettingsConfig;
} // namespace

/**
 * The settings screen in the application's window against the fake radio over loopback TCP and the
 * API stand-in, as a user clicks through it. With QUORVANE_SCREENSHOT_DIR set it saves the screen at
 * its top and bottom, with an error, the preset sheet loaded, empty and searching, and the factory
 * reset screen.
 */
class SettingsViewTest : public AppWindowTest
{
    Q_OBJECT

    InstalledManagers m_managers;
    std::unique_ptr<FakeRadioServer> m_server;
    TestCertificate m_certificate;
    std::unique_ptr<HttpsStandIn> m_api;
    // Owned here, while API::setInstance() is given only the raw pointer; tearDown therefore
    // clears the instance before it destroys the client.
    std::unique_ptr<API> m_client;

    // Grabbing a window is slow, so without a screenshot directory nothing is drawn or waited for.
    // Otherwise a frame is awaited first, so that the picture shows the latest change.
    void saveScreenshot(const QString &file)
    {
        if (WindowProbe::screenshotDir().isEmpty())
            return;
        WindowProbe::waitForFrame(m_window);
        WindowProbe::saveScreenshot(m_window->grabWindow(), file);
    }
    QString messageText() const { return DialogHost::instance()->messageText(); }
    // Searched anew on each call, since the screen comes and goes with navigation. Null while the
    // screen is not there, which lets a QTRY_VERIFY poll it.
    SettingsScreenState *settings() const
    {
        QObject *screen = m_window->findChild<QObject *>(QStringLiteral("settingsScreen"));
        return screen ? screen->findChild<SettingsScreenState *>() : nullptr;
    }
    QQuickItem *flick() const { return onlyVisible("settingsFlick"); }
    // Scrolls the settings column so that the item is in view.
    void scrollTo(QQuickItem *item) { WindowProbe::scrollIntoView(item); }
    // The last scroll position is the content height less the view height: content of 1500 in a
    // view of 600 gives 900. Content shorter than the view would give a negative position, which
    // qMax turns into 0.
    void scrollToBottom()
    {
        QQuickItem *view = flick();
        QVERIFY(view);
        view->setProperty("contentY", qMax(0.0, view->property("contentHeight").toReal() - view->height()));
        QTRY_VERIFY(!view->property("moving").toBool());
    }
    // The probe watches the task of the connect screen while the test goes on to fill that screen
    // in. The radio's name in the home screen's subtitle is the last thing awaited, as it shows
    // that the radio's own information has arrived. The name is read from the fake radio, so a
    // test may change it beforehand.
    void connectOverTcp()
    {
        auto tcp = probe(ConnectTcpScreen::open());
        waitForScreen(QStringLiteral("/ConnectTcpScreen"));
        submitTcpAddress(m_server->port());
        QTRY_VERIFY_WITH_TIMEOUT(tcp->done, 10000);
        waitForScreen(QStringLiteral("/"));
        QTRY_VERIFY_WITH_TIMEOUT(onlyVisible("mainTitle")->property("subtitle").toString().endsWith(m_server->radio.self.name), 10000);
    }
    void openSettings()
    {
        click(onlyVisible("settingsButton"));
        waitForScreen(SettingsScreen::routeName());
        RETURN_IF_FAILED();
        // The fields are filled from what the radio reports, so both answers must be in before a
        // test reads or edits one. The first operand guards against a screen that is not found
        // yet.
        QTRY_VERIFY(settings() && settings()->hasSelfInfo() && settings()->hasDeviceInfo());
        QTRY_VERIFY(onlyVisible("storageCard"));
    }
    void openPresets()
    {
        click(onlyVisible("choosePresetButton"));
        // A full screen of its own, pushed on the stack.
        waitForScreen(SuggestedRadioSettingsSelectorBottomSheet::routeName());
        QVERIFY(onlyVisible("suggestedRadioSettingsSheet"));
        // The full window height and the closed sheet host together tell a page on the stack from
        // a bottom sheet, whatever the names say.
        QCOMPARE(onlyVisible("suggestedRadioSettingsSheet")->height(), qreal(m_window->height()));
        QVERIFY(!BottomSheetHost::instance()->isOpen());
    }
    // The first byte of a command is its code, so a recorded command must not be empty. Without
    // uchar a code from 0x80 up could turn negative and never match. as_const keeps the loop from
    // detaching the list.
    int commandsOf(int code) const
    {
        int count = 0;
        for (const QByteArray &command : std::as_const(m_server->radio.commands))
            count += uchar(command.at(0)) == code;
        return count;
    }

protected:
    void setUp() override
    {
        DialogHost::setInstance(new DialogHost(this));
        NavigationHost::setInstance(new NavigationHost(this));
        BottomSheetHost::setInstance(new BottomSheetHost(this));
        AppState::setInstance(new AppState(this));
        UiPrompts::install();
        m_managers.install();
        m_certificate = TestCertificate::generate();
        m_api = std::make_unique<HttpsStandIn>(m_certificate);
        QVERIFY(m_api->start());
        await(Preferences::apiHost().set(m_api->host()));
        API::Options options;
        options.extraCaCertificates = {m_certificate.certificate};
        m_client = std::make_unique<API>(options);
        API::setInstance(m_client.get());
        m_server = std::make_unique<FakeRadioServer>();
        // Frequency is in kHz and bandwidth in Hz: 869525 is shown as 869.525 and 62500 as 62.5
        // kHz.
        m_server->radio.self.radioFreq = 869525;
        m_server->radio.self.radioBw = 62500;
        // Positions are in millionths of a degree, so -33868800 is shown as -33.8688.
        m_server->radio.self.advLat = -33868800;
        m_server->radio.self.advLon = 151209300;
        m_server->radio.device.firmwareProtocolVersion = 8;
        m_server->radio.storageUsedKb = 123;
        m_server->radio.storageTotalKb = 1024;
        openWindow();
    }

    void tearDown() override
    {
        // Disconnects while the server still exists and waits for it, so that no connection is
        // left talking to a server that has been destroyed.
        if (Connection *connection = m_managers.connections->currentConnection())
            await(connection->disconnect());
        closeApp(m_managers);
        m_server.reset();
        // The order matters: first nobody can reach the client any more, then the client goes, and
        // last the server it talks to.
        API::setInstance(nullptr);
        m_client.reset();
        m_api.reset();
        m_managers.uninstall();
        DialogHost::setInstance(nullptr);
        NavigationHost::setInstance(nullptr);
        BottomSheetHost::setInstance(nullptr);
        AppState::setInstance(nullptr);
    }

private Q_SLOTS:
    // Runs once before the first test, because the style of Qt Quick Controls has to be chosen
    // before any QML that uses them is loaded.
    void initTestCase() { QmlSetup::setStyle(); }

    void aRenameAndAPresetAreSavedAndReadBack()
    {
        m_api->setResponse("GET /api/v1/config", {200, "application/json", presetsBody});
        connectOverTcp();
        // A failed check inside a helper returns from the helper only. Without this the test would
        // go on and use items that are not there.
        RETURN_IF_FAILED();
        openSettings();
        RETURN_IF_FAILED();
        QCOMPARE(textOf(onlyVisible("frequencyField")), QStringLiteral("869.525"));
        QCOMPARE(onlyVisible("bandwidthBox")->property("displayText").toString(), QStringLiteral("62.5 kHz"));
        QCOMPARE(textOf(onlyVisible("latitudeField")), QStringLiteral("-33.8688"));
        saveScreenshot(QStringLiteral("settings-top.png"));

        replaceText(onlyVisible("nameField"), QStringLiteral("Summit Relay"));
        // The shown name follows the field as it is typed, before anything is saved.
        QTRY_COMPARE(textOf(onlyVisible("shownName")), QStringLiteral("Summit Relay"));

        openPresets();
        RETURN_IF_FAILED();
        // The cast gives both sides the same type, which QTRY_COMPARE requires; size() returns a
        // qsizetype.
        QTRY_COMPARE(int(visibleItems("presetRow").size()), 3);
        QVERIFY(onlyVisible("presetsInfoBanner"));
        saveScreenshot(QStringLiteral("presets-sheet.png"));
        replaceText(onlyVisible("searchField"), QStringLiteral("COAST"));
        QTRY_COMPARE(int(visibleItems("presetRow").size()), 1);
        saveScreenshot(QStringLiteral("presets-searching.png"));
        replaceText(onlyVisible("searchField"), QStringLiteral("zzz"));
        QTRY_VERIFY(onlyVisible("presetsNoResults"));
        // The button of the empty search result brings the whole list back, so the three rows
        // return without the field being edited.
        click(onlyVisible("emptyStateButton"));
        QTRY_COMPARE(int(visibleItems("presetRow").size()), 3);
        click(visibleItems("presetRow").at(1));
        waitForScreen(SettingsScreen::routeName());
        QTRY_COMPARE(textOf(onlyVisible("frequencyField")), QStringLiteral("910.525"));
        QCOMPARE(onlyVisible("bandwidthBox")->property("displayText").toString(), QStringLiteral("250.0 kHz"));
        QCOMPARE(messageText(), QStringLiteral("Please click the check mark to save the selected radio settings."));
        // Choosing a preset only fills the fields. The radio hears of it when the save button is
        // clicked, and this would catch a preset that is sent at once.
        QCOMPARE(commandsOf(Constants::commandCodes.setRadioParams), 0);

        // A message still sliding in would hold the next one back for its whole time.
        QTRY_VERIFY(DialogHost::instance()->messageFullyShown());
        click(onlyVisible("saveButton"));
        QTRY_COMPARE(messageText(), QStringLiteral("Settings Saved!"));
        QTRY_COMPARE(m_server->radio.self.name, QStringLiteral("Summit Relay"));
        // The fields go back to the radio's units: 910.525 MHz becomes 910525 and 250.0 kHz
        // becomes 250000. These need no waiting, as the message and the name have already been
        // awaited.
        QCOMPARE(m_server->radio.self.radioFreq, 910525u);
        QCOMPARE(m_server->radio.self.radioBw, 250000u);
        QCOMPARE(m_server->radio.self.radioSf, 11);

        // Reopened, the radio gives the new name back; the home screen shows it too.
        // Back closes a message that shows before it closes the screen.
        DialogHost::instance()->closeMessage();
        QTRY_VERIFY(DialogHost::instance()->messageGone());
        click(onlyVisible("backButton"));
        waitForScreen(QStringLiteral("/"));
        RETURN_IF_FAILED();
        QTRY_VERIFY(onlyVisible("mainTitle")->property("subtitle").toString().endsWith(QStringLiteral("Summit Relay")));
        openSettings();
        RETURN_IF_FAILED();
        QCOMPARE(textOf(onlyVisible("nameField")), QStringLiteral("Summit Relay"));
    }

    void thePublicInfoEntriesCarryTheirIcons()
    {
        connectOverTcp();
        RETURN_IF_FAILED();
        openSettings();
        RETURN_IF_FAILED();
        QQuickItem *menu = onlyVisible("publicInfoMenu");
        QVERIFY(menu);
        click(menu);
        // A popup counts as opened only when its enter transition has ended, so the entries are in
        // place when they are looked up. The popup may still be null at first, hence the check
        // before it.
        QTRY_VERIFY(menu->property("popup").value<QObject *>() && menu->property("popup").value<QObject *>()->property("opened").toBool());
        const QList<std::pair<QString, QString>> expected{{QStringLiteral("Clear Position"), QStringLiteral("clear")},
                                                          {QStringLiteral("Share via QR Code"), QStringLiteral("qr_code")}};
        QCOMPARE(menuEntryTitles(), QStringList({expected.at(0).first, expected.at(1).first}));
        for (const auto &[title, icon] : expected) {
            // Both entries have an icon of the same object name, so the search is limited to one
            // entry.
            QQuickItem *drawn = onlyVisible("menuEntryIcon", menuEntry(title));
            QVERIFY2(drawn, qPrintable(title));
            QCOMPARE(drawn->property("name").toString(), icon);
        }
        saveScreenshot(QStringLiteral("settings-public-info-menu.png"));
    }

    void theThemeRowCyclesAndTheWindowFollows()
    {
        connectOverTcp();
        RETURN_IF_FAILED();
        openSettings();
        RETURN_IF_FAILED();
        scrollTo(onlyVisible("themeRow"));
        QCOMPARE(textOf(onlyVisible("themeLabel")), QStringLiteral("Auto"));
        // The row starts at Auto, so three clicks go once round the cycle and end where they
        // began. At Dark, dark() is true and followsSystem() false; at the closing Auto it is the
        // reverse.
        const QStringList expected{"Light", "Dark", "Auto"};
        for (const QString &label : expected) {
            click(onlyVisible("themeRow"));
            QTRY_COMPARE(textOf(onlyVisible("themeLabel")), label);
            QCOMPARE(AppState::instance()->dark(), label == QLatin1String("Dark"));
            QCOMPARE(AppState::instance()->followsSystem(), label == QLatin1String("Auto"));
        }
        scrollToBottom();
        QVERIFY(onlyVisible("countsCard"));
        saveScreenshot(QStringLiteral("settings-bottom.png"));
    }

    void anInvalidPowerShowsItsErrorAndSendsNothing()
    {
        // In UTF-8 that is 4 + 3 bytes for the first symbol, 20 for the words and their spaces and
        // 4 for the last symbol. It is set before connecting, as the home screen is expected to
        // show it.
        m_server->radio.self.name = QStringLiteral("\U0001F3D4\uFE0F Ridge Line Gateway \U0001F680");   // 31 bytes
        connectOverTcp();
        RETURN_IF_FAILED();
        openSettings();
        RETURN_IF_FAILED();
        scrollTo(onlyVisible("txPowerField"));
        replaceText(onlyVisible("txPowerField"), QStringLiteral("300"));
        click(onlyVisible("saveButton"));
        QTRY_COMPARE(messageText(), QStringLiteral("Transmit Power is invalid!"));
        QTRY_VERIFY(DialogHost::instance()->messageFullyShown());
        // The start-up's own reads may still be arriving; what counts is that no setting was written.
        for (int code : {Constants::commandCodes.setAdvertName, Constants::commandCodes.setRadioParams,
                 Constants::commandCodes.setTxPower, Constants::commandCodes.setAdvertLatLon})
            QCOMPARE(commandsOf(code), 0);
        saveScreenshot(QStringLiteral("settings-error.png"));
        DialogHost::instance()->closeMessage();
        QTRY_VERIFY(DialogHost::instance()->messageGone());
        scrollTo(onlyVisible("settingsAvatar"));
        saveScreenshot(QStringLiteral("settings-long-name.png"));
    }

    void thePresetSheetWithoutEntriesOffersReload()
    {
        m_api->setResponse("GET /api/v1/config", {500, "application/json", R"({"message":"down"})"});
        connectOverTcp();
        RETURN_IF_FAILED();
        openSettings();
        RETURN_IF_FAILED();
        openPresets();
        RETURN_IF_FAILED();
        QTRY_VERIFY(onlyVisible("presetsEmpty"));
        // One request for one opening: the failure has not led to a second attempt by the time the
        // empty state shows. The next request comes from the reload button.
        QTRY_COMPARE(int(m_api->requests.size()), 1);
        saveScreenshot(QStringLiteral("presets-empty.png"));
        m_api->setResponse("GET /api/v1/config", {200, "application/json", presetsBody});
        // The empty search result has a button of the same object name, so this one is looked up
        // inside the empty state.
        click(onlyVisible("emptyStateButton", onlyVisible("presetsEmpty")));
        QTRY_COMPARE(int(visibleItems("presetRow").size()), 3);
        click(onlyVisible("sheetCloseButton"));
        waitForScreen(SettingsScreen::routeName());
        // Closing the page without a choice leaves the radio's own frequency in the field.
        QCOMPARE(textOf(onlyVisible("frequencyField")), QStringLiteral("869.525"));
    }

    void aConfirmedFactoryResetClosesBothScreens()
    {
        connectOverTcp();
        RETURN_IF_FAILED();
        openSettings();
        RETURN_IF_FAILED();
        scrollTo(onlyVisible("factoryResetRow"));
        click(onlyVisible("factoryResetRow"));
        waitForScreen(FactoryResetScreen::routeName());
        RETURN_IF_FAILED();
        QCOMPARE(onlyVisible("factoryResetTitle")->property("subtitle").toString(), m_server->radio.self.name);
        saveScreenshot(QStringLiteral("factory-reset.png"));
        click(onlyVisible("factoryResetButton"));
        QTRY_VERIFY(DialogHost::instance()->confirmVisible());
        // Answers through the host instead of clicking in the dialog, which is why the dialog must
        // be seen to be visible first.
        DialogHost::instance()->answerConfirm(true);
        QTRY_COMPARE(m_server->radio.factoryResetCount, 1);
        // One confirmation closes the reset screen and the settings screen below it, back to the
        // home screen, and the connection is dropped as well.
        waitForScreen(QStringLiteral("/"));
        QTRY_COMPARE(messageText(), QStringLiteral("Device is factory resetting."));
        QTRY_VERIFY(!m_managers.connections->isConnected());
    }
};

// The class is declared in a source file, so the code moc generates for it has to be included
// after it.
QTEST_MAIN(SettingsViewTest)
#include "tst_settings_view.moc"
