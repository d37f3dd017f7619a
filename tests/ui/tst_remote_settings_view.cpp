/*
 * Drives the remote settings tab through the application's real window, from tapping a contact and
 * logging in to the command that reaches the simulated node. Before the window opens and connects,
 * setUp puts the preset server, three remote nodes and their contacts in place. The tests then
 * compare two sides: visible items, found by object name, and the list of commands the node
 * received. Checks that wait are used where a reply or an animation lies between a tap and its
 * result. The last test carries the decimal comma rule over to the app's own settings and the line
 * of sight settings.
 */
#include "api_presets.h"
#include "https_stand_in.h"
#include "radio_window_test.h"
#include "task_probe.h"
#include "test_certificate.h"
#include "test_util.h"
#include "window_probe.h"

#include "radio/utils/clock.h"
#include "services/api/api.h"
#include "services/manager/connection_manager.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/qml_setup.h"
#include "ui/screens/settings/suggested_radio_settings_selector_bottom_sheet.h"
#include "ui/screens/remote/remote_settings_tab_state.h"
#include "ui/screens/settings/settings_screen_state.h"
#include "ui/screens/telemetry/contact_telemetry_screen_state.h"
#include "ui/screens/tools/map_tool_settings_screen_state.h"
#include "ui/utils/navigation_util.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QQuickItem>
#include <QScopeGuard>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// A statically linked QML module is registered only when its plugin is imported by name. Without
// this line the engine could not find the module in such a build.
Q_IMPORT_QML_PLUGIN(Quorvane_UiPlugin)

namespace {
// Long, and with characters outside the basic plane, so that the contact list, the name field and
// the screenshots all have to cope with such a name. The same constant names the node and finds
// its contact, so the two cannot drift apart.
const QString longRepeaterName = QStringLiteral("Hilltop 🗼 Ridge North 📡");
} // namespace

/**
 * The settings tabs of the three management screens in the application's window, against the fake
 * radio over loopback TCP and the API stand-in, as an administrator uses them. With
 * QUORVANE_SCREENSHOT_DIR set it saves each kind's tab at its top and scrolled to its tools, the
 * presets picker, a running read and its failure, and the reboot question.
 */
class RemoteSettingsViewTest : public RadioWindowTest
{
    Q_OBJECT

    TestCertificate m_certificate;
    // Both are made anew in setUp. The API singleton only borrows the client through a raw
    // pointer, so the client has to outlive its registration.
    std::unique_ptr<HttpsStandIn> m_api;
    std::unique_ptr<API> m_client;

    // The index follows the order given in setUp: 0 is the repeater, 1 the room server, 2 the
    // sensor. The reference points into the radio's list, so don't keep it across an assignment to
    // that list.
    FakeRadio::RemoteNode &node(int i) { return radio().remoteNodes[i]; }
    QStringList sent(int i) { return sentCommands(node(i)); }
    QQuickItem *tab() const { return onlyVisible("remoteSettingsTab"); }
    // Reads the state object from the visible tab's "state" property and gives null while no such
    // tab is visible. Callers that use the result directly need the settings tab open first.
    RemoteSettingsTabState *tabState() const
    {
        QQuickItem *item = tab();
        return item ? qvariant_cast<RemoteSettingsTabState *>(item->property("state")) : nullptr;
    }
    // Suits nodes whose login leads straight to the management screen. Each step waits for the one
    // before: the tab bar exists only once the login has been answered and the management screen
    // has come up.
    void openSettingsOf(const QString &name, const QString &loginRoute, const QString &managementRoute)
    {
        tapContact(name, loginRoute);
        logIn(QStringLiteral("password"));
        waitForScreen(managementRoute);
        chooseTab(QStringLiteral("Settings"), "remoteSettingsTab");
    }
    void scrollToBottom()
    {
        QQuickItem *view = onlyVisible("remoteSettingsFlick");
        QVERIFY(view);
        // The furthest position is the content height less the view height: 1500 of content in a
        // view of 600 gives 900. Content of 400 would give -200, which the lower bound turns into
        // 0 so the view is not pushed past its top.
        view->setProperty("contentY", qMax(0.0, view->property("contentHeight").toReal() - view->height()));
        QTRY_VERIFY(!view->property("moving").toBool());
    }
    void scrollToTop()
    {
        QQuickItem *view = onlyVisible("remoteSettingsFlick");
        view->setProperty("contentY", 0.0);
        QTRY_VERIFY(!view->property("moving").toBool());
    }
    // Takes the titles from the tab's state rather than from drawn items, so rows that are
    // scrolled out of sight are listed too, in the order the state gives them.
    QStringList toolTitles() const
    {
        QStringList titles;
        for (const QVariant &row : tabState()->toolRows())
            titles << row.toMap().value(QStringLiteral("title")).toString();
        return titles;
    }

protected:
    void setUp() override
    {
        startRadio();
        m_certificate = TestCertificate::generate();
        m_api = std::make_unique<HttpsStandIn>(m_certificate);
        QVERIFY(m_api->start());
        await(Preferences::apiHost().set(m_api->host()));
        API::Options options;
        options.extraCaCertificates = {m_certificate.certificate};
        m_client = std::make_unique<API>(options);
        API::setInstance(m_client.get());
        m_api->setResponse("GET /api/v1/config", {200, "application/json", suggestedRadioSettingsConfig, {}});
        FakeRadio::RemoteNode repeater = FakeRadio::repeaterNode();
        repeater.name = longRepeaterName;
        FakeRadio::RemoteNode sensor = FakeRadio::sensorNode();
        sensor.lppData = FakeRadio::sensorTelemetry();
        // The nodes have to be in the list before the next line, which builds each contact from
        // its node. Both lists are complete before the connection is made, so the app finds them
        // when it first asks the radio.
        radio().remoteNodes = {repeater, FakeRadio::roomServerNode(), sensor};
        radio().contacts = {remoteContact(node(0)), remoteContact(node(1)), remoteContact(node(2))};
        // A time-out is the radio's suggestion plus the wait: a short suggestion keeps failures quick.
        m_server->radio.suggestedTimeoutMillis = 200;
        openWindow();
        connectOverTcp(m_server->port());
    }

    void tearDown() override
    {
        stopRadio();
        // The singleton lets go of the client before the client is destroyed. The other way round
        // it would hold a dangling pointer for a moment.
        API::setInstance(nullptr);
        m_client.reset();
        m_api.reset();
    }

private Q_SLOTS:
    // Runs once, ahead of the first window: a Qt Quick Controls style has to be chosen before any
    // QML that uses the controls is loaded.
    void initTestCase() { QmlSetup::setStyle(); }

    void anAdminSetsTheRepeatersRadioFromAPreset()
    {
        openSettingsOf(longRepeaterName, QStringLiteral("/RepeaterLoginScreen"), QStringLiteral("/RepeaterManagementScreen"));
        // The name is filled in without a command to the node, as the empty command list on the
        // next line confirms.
        QTRY_COMPARE(onlyVisible("remoteNameField", tab())->property("text").toString(), longRepeaterName);
        QVERIFY(sent(0).isEmpty());   // the tab asks nothing by itself
        // Comparing whole lists pins the order of the tools as well as their presence, so a new or
        // moved tool has to be entered here too.
        QCOMPARE(toolTitles(), (QStringList{"Advert", "Advert Intervals", "Position", "Sync Clock", "Access Control",
                                            "Admin Password", "Guest Password", "Neighbours", "Repeat Settings",
                                            "Telemetry", "Reboot", "Version"}));
        saveScreenshot(QStringLiteral("repeater-settings.png"));

        click(onlyVisible("getRadioButton", tab()));
        // One "get radio" fills all the radio fields. Once the frequency shows, the reply has been
        // taken in, so the two boxes below can be compared without waiting.
        QTRY_COMPARE(onlyVisible("remoteFrequencyField", tab())->property("text").toString(), QStringLiteral("869.525"));
        QCOMPARE(onlyVisible("remoteBandwidthBox", tab())->property("displayText").toString(), QStringLiteral("250 kHz"));
        QCOMPARE(onlyVisible("remoteSpreadingFactorBox", tab())->property("displayText").toString(), QStringLiteral("11"));

        chooseFromMenu(onlyVisible("radioMenu", tab()), QStringLiteral("Choose Preset"));
        waitForScreen(SuggestedRadioSettingsSelectorBottomSheet::routeName());
        QVERIFY(onlyVisible("suggestedRadioSettingsSheet"));
        QTRY_COMPARE(int(visibleItems("presetRow").size()), 3);
        saveScreenshot(QStringLiteral("remote-presets.png"));
        click(visibleItems("presetRow").first());
        // The sheet has to be gone and the navigation at rest before the tab is used again,
        // otherwise a tap could land on the closing sheet.
        QTRY_VERIFY(!onlyVisible("suggestedRadioSettingsSheet"));
        QTRY_VERIFY(stackIdle());
        QTRY_COMPARE(message(), QStringLiteral("info|Please click the check mark to save the selected radio settings."));
        QCOMPARE(onlyVisible("remoteFrequencyField", tab())->property("text").toString(), QStringLiteral("869.618"));
        QCOMPARE(onlyVisible("remoteBandwidthBox", tab())->property("displayText").toString(), QStringLiteral("62.5 kHz"));
        QCOMPARE(sent(0), QStringList{QStringLiteral("get radio")});   // choosing sends nothing

        // A message still sliding in would hold the next one back for its whole time.
        QTRY_VERIFY(DialogHost::instance()->messageFullyShown());
        click(onlyVisible("setRadioButton", tab()));
        QTRY_COMPARE(sent(0).size(), 2);
        // The command carries frequency, bandwidth, spreading factor and one more value, in that
        // order. The read had given 869.525, 250 and 11, so 869.618, 62.5 and 7 can only come from
        // the preset.
        QCOMPARE(sent(0).last(), QStringLiteral("set radio 869.618,62.5,7,5"));
        QTRY_COMPARE_WITH_TIMEOUT(message(), QStringLiteral("success|OK - reboot to apply"), 15000);
        // The success message repeats the node's own words. This line checks the node itself, to
        // show that the command took effect there and was not merely acknowledged.
        QCOMPARE(node(0).radioSettings, QStringLiteral("869.618,62.5,7,5"));

        dismissMessage();
        scrollToBottom();
        saveScreenshot(QStringLiteral("repeater-settings-tools.png"));
    }

    void aReadWithoutAnswerShowsItsSpinnerThenTheFailure()
    {
        openSettingsOf(longRepeaterName, QStringLiteral("/RepeaterLoginScreen"), QStringLiteral("/RepeaterManagementScreen"));
        // An empty reply makes the node stay silent for this one command, while the others still
        // go to the stock handler. That way a pending read and an answered one can run side by
        // side.
        node(0).cli = [](FakeRadio::RemoteNode &n, const QString &command) {
            return command == QLatin1String("get name") ? QString() : FakeRadio::stockRemoteCli(n, command);
        };
        click(onlyVisible("getNameButton", tab()));
        QTRY_VERIFY(onlyVisible("actionSpinner", onlyVisible("getNameButton", tab())));
        // Another action runs beside it, and the running one takes no second tap.
        click(onlyVisible("getRadioButton", tab()));
        click(onlyVisible("getNameButton", tab()));
        // The frequency arrives while the name read is still waiting, so one unanswered action
        // does not hold up another.
        QTRY_COMPARE(onlyVisible("remoteFrequencyField", tab())->property("text").toString(), QStringLiteral("869.525"));
        saveScreenshot(QStringLiteral("remote-settings-busy.png"));
        QTRY_VERIFY_WITH_TIMEOUT(message() == QStringLiteral("error|timeout"), 20000);
        QTRY_VERIFY(!onlyVisible("actionSpinner", onlyVisible("getNameButton", tab())));
        // Three taps, two commands: the second tap on the name button was dropped, not queued for
        // later. This is compared after the time-out, when a queued command would have had its
        // chance to go out.
        QCOMPARE(sent(0), (QStringList{"get name", "get radio"}));
        QTRY_VERIFY(DialogHost::instance()->messageFullyShown());
        saveScreenshot(QStringLiteral("remote-settings-error.png"));
    }

    void aSilentRebootLogsTheAdminOut()
    {
        openSettingsOf(longRepeaterName, QStringLiteral("/RepeaterLoginScreen"), QStringLiteral("/RepeaterManagementScreen"));
        scrollToBottom();
        click(onlyVisible("toolRow_reboot", tab()));
        DialogHost *dialogs = DialogHost::instance();
        QTRY_VERIFY(dialogs->confirmVisible());
        QCOMPARE(dialogs->confirmTitle(), QStringLiteral("Confirm Repeater Reboot"));
        // Opening the question must not send anything yet. Only the answer given on the next line
        // lets the reboot go out.
        QVERIFY(sent(0).isEmpty());
        dialogs->answerConfirm(true);
        QTRY_COMPARE(sent(0), QStringList{QStringLiteral("reboot")});
        QTRY_VERIFY(onlyVisible("settingsSpinner", onlyVisible("toolRow_reboot", tab())));
        // The stock node restarts without a word: once the wait is over the session is taken as gone.
        QTRY_VERIFY_WITH_TIMEOUT(NavigationHost::instance()->topRoute() == QStringLiteral("/"), 20000);
        QTRY_COMPARE(message(), QStringLiteral("info|You have been logged out from this repeater."));
    }

    void theRoomAndSensorTabs_data()
    {
        // The index into the node list, 1 for the room server and 2 for the sensor. It also
        // selects the way in, as only the room goes through a conversation.
        QTest::addColumn<int>("node");
        QTest::addColumn<QString>("loginRoute");
        QTest::addColumn<QString>("managementRoute");
        QTest::addColumn<QString>("clockText");
        QTest::addColumn<QString>("screenshot");
        QTest::newRow("room") << 1 << "/RoomLoginScreen" << "/RoomManagementScreen"
                              << "Clock is already synced. If it's too far forward, reboot your repeater and sync again."
                              << "room-settings";
        QTest::newRow("sensor") << 2 << "/SensorLoginScreen" << "/SensorManagementScreen"
                                << "Clock is already synced. If it's too far forward, reboot your sensor and sync again."
                                << "sensor-settings";
    }
    void theRoomAndSensorTabs()
    {
        // This local hides the member function of the same name, which is why the calls below are
        // written this->node(node).
        QFETCH(int, node);
        QFETCH(QString, managementRoute);
        QFETCH(QString, clockText);
        QFETCH(QString, screenshot);
        QFETCH(QString, loginRoute);
        if (node == 1) {
            // A room's login opens its conversation, whose menu opens the management screen.
            tapContact(QStringLiteral("Town Room"), loginRoute);
            logIn(QStringLiteral("password"));
            QTRY_VERIFY(onlyVisible("contactMessagesScreen"));
            QTRY_VERIFY(stackIdle());
            chooseFromMenu(onlyVisible("conversationMenu"), QStringLiteral("Remote Management"));
        } else {
            // The sensor's login is opened through the navigation helper instead of a tap. The
            // contact must already be stored from the sync after connecting, because the result is
            // dereferenced at once.
            Contact contact = *await(DatabaseManager::database()->getContact(this->node(node).publicKey));
            await(NavigationUtil::navigateToSensorAdmin(contact));
            waitForScreen(loginRoute);
            logIn(QStringLiteral("password"));
        }
        waitForScreen(managementRoute);
        chooseTab(QStringLiteral("Settings"), "remoteSettingsTab");
        QTRY_COMPARE(onlyVisible("remoteNameField", tab())->property("text").toString(), this->node(node).name);
        saveScreenshot(screenshot + QStringLiteral(".png"));
        // The node refuses to set its clock back. The tab is expected to turn this one refusal
        // into a friendly info message that says the clock is already synced, not to show it as an
        // error.
        this->node(node).cli = [](FakeRadio::RemoteNode &n, const QString &command) {
            return command == QLatin1String("clock sync") ? QStringLiteral("ERR: clock cannot go backwards")
                                                          : FakeRadio::stockRemoteCli(n, command);
        };
        scrollToBottom();
        click(onlyVisible("toolRow_syncClock", tab()));
        QTRY_COMPARE(message(), QStringLiteral("info|") + clockText);
        dismissMessage(screenshot + QStringLiteral("-tools.png"));

        // The telemetry row opens the node's telemetry, asked of the node itself.
        click(onlyVisible("toolRow_telemetry", tab()));
        waitForScreen(ContactTelemetryScreen::routeName());
        // Values appear only after the node has replied, so the labels are gathered once at least
        // one value is there.
        QTRY_VERIFY(!visibleItems("lineValue").isEmpty());
        QStringList labels;
        for (QQuickItem *label : visibleItems("lineLabel"))
            labels << label->property("text").toString();
        QCOMPARE(labels.first(), QStringLiteral("Battery"));
    }

    // A "," in a single-value decimal field is its decimal mark in every locale; in the latitude it
    // still parts a pasted pair.
    void aCommaInAFrequencyIsItsDecimalMark_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("pasted");
        QTest::addColumn<QString>("text");
        // Each locale gets nine rows, six typed and three pasted, so eighteen in all. "C" uses a
        // point as its decimal mark and "de_DE" a comma, and the expected results are the same for
        // both.
        for (const QString locale : {QStringLiteral("C"), QStringLiteral("de_DE")}) {
            const auto row = [&locale](const QString &field, bool pasted, const QString &text) {
                // Makes every row's name unique, for example "settings, 869,618 typed, de_DE", so
                // a failure tells the field, the text, the way of entry and the locale.
                const QString tag = QStringLiteral("%1, %2 %3, %4").arg(field, text, pasted ? "pasted" : "typed", locale);
                QTest::newRow(qPrintable(tag)) << field << locale << pasted << text;
            };
            for (const QString field : {QStringLiteral("settings"), QStringLiteral("repeater"), QStringLiteral("line of sight")}) {
                row(field, false, QStringLiteral("869,618"));
                row(field, false, QStringLiteral("869.618"));
            }
            row(QStringLiteral("settings"), true, QStringLiteral("869,618"));
            row(QStringLiteral("line of sight"), true, QStringLiteral("869,618"));
            row(QStringLiteral("latitude"), true, QStringLiteral("-41.2865,174.7762"));
        }
    }
    void aCommaInAFrequencyIsItsDecimalMark()
    {
        QFETCH(QString, field);
        QFETCH(QString, locale);
        QFETCH(bool, pasted);
        QFETCH(QString, text);
        // A default-constructed QLocale takes on the current default, so this copy has to be made
        // before the default is changed.
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        // The default locale is shared by the whole process. The guard puts it back on every way
        // out, including the early returns below and those of a failed check.
        const auto restore = qScopeGuard([&before] { QLocale::setDefault(before); });
        const auto enter = [this, pasted, &text](QQuickItem *input) {
            QVERIFY(input);
            click(input);
            // Key events go to the window, which passes them to the item with active focus.
            // Without this wait the first keys could be lost or reach another item.
            QTRY_VERIFY(input->hasActiveFocus());
            // Selecting everything makes the new text replace the old. Otherwise it would be
            // inserted into the frequency already shown.
            QTest::keySequence(m_window, QKeySequence::SelectAll);
            if (pasted) {
                QGuiApplication::clipboard()->setText(text);
                QTest::keySequence(m_window, QKeySequence::Paste);
            } else {
                for (const QChar c : text)
                    QTest::keyClick(m_window, c.toLatin1());
            }
        };

        if (field == QLatin1String("line of sight")) {
            // The screen opens as a task that ends when it closes. The probe keeps watch on it, so
            // the test can work the screen in the meantime and look at the result afterwards.
            auto closed = probe(LosMapToolSettingsScreen::open(915.0, QStringLiteral("Point A"), 5, QStringLiteral("Point B"), 5));
            waitForScreen(LosMapToolSettingsScreen::routeName());
            QQuickItem *input = onlyVisible("field", onlyVisible("frequencyField"));
            enter(input);
            QTRY_COMPARE(textOf(input), QStringLiteral("869.618"));
            saveScreenshot(QStringLiteral("los-settings-comma.png"));
            click(onlyVisible("saveButton", onlyVisible("losMapToolSettingsScreen")));
            QTRY_VERIFY(closed->done);
            // There are two layers of optional: the outer one is the probe's and is filled when
            // the task has finished, the inner one is the screen's own result. Both must be set
            // before the double dereference below.
            QVERIFY(closed->value && *closed->value);
            const LosMapToolSettings settings = **closed->value;
            QCOMPARE(settings.frequency, std::optional<double>(869.618));
            return;
        }
        if (field == QLatin1String("repeater")) {
            openSettingsOf(longRepeaterName, QStringLiteral("/RepeaterLoginScreen"), QStringLiteral("/RepeaterManagementScreen"));
            click(onlyVisible("getRadioButton", tab()));
            QQuickItem *input = onlyVisible("remoteFrequencyField", tab());
            // The read must have landed before typing starts, or its reply could overwrite the new
            // text. It also supplies the bandwidth, spreading factor and last value that go out
            // again unchanged in the command below.
            QTRY_COMPARE(textOf(input), QStringLiteral("869.525"));
            enter(input);
            QTRY_COMPARE(textOf(input), QStringLiteral("869.618"));
            saveScreenshot(QStringLiteral("repeater-settings-comma.png"));
            click(onlyVisible("setRadioButton", tab()));
            QTRY_COMPARE(sent(0).size(), 2);
            QCOMPARE(sent(0).last(), QStringLiteral("set radio 869.618,250.0,11,5"));
            QTRY_COMPARE_WITH_TIMEOUT(message(), QStringLiteral("success|OK - reboot to apply"), 15000);
            return;
        }

        click(onlyVisible("settingsButton"));
        waitForScreen(SettingsScreen::routeName());
        QQuickItem *input = nullptr;
        // The field is looked up afresh on each poll, and the pointer left in input is the one
        // that passed. An empty field means the radio's values have not been filled in yet.
        QTRY_VERIFY((input = onlyVisible("frequencyField")) && !textOf(input).isEmpty());   // filled from the radio
        if (field == QLatin1String("latitude")) {
            enter(onlyVisible("latitudeField"));
            // The pasted pair is split at its comma, also under "de_DE": "-41.2865" stays here and
            // "174.7762" moves to the longitude, whose field was never touched.
            QTRY_COMPARE(textOf(onlyVisible("latitudeField")), QStringLiteral("-41.2865"));
            QCOMPARE(textOf(onlyVisible("longitudeField")), QStringLiteral("174.7762"));
            QTRY_COMPARE(message(), QStringLiteral("info|Both latitude and longitude have been updated."));
            return;
        }
        WindowProbe::scrollIntoView(input);
        enter(input);
        QTRY_COMPARE(textOf(input), QStringLiteral("869.618"));
        saveScreenshot(QStringLiteral("settings-frequency-comma.png"));
        click(onlyVisible("saveButton", onlyVisible("settingsScreen")));
        QTRY_COMPARE_WITH_TIMEOUT(message(), QStringLiteral("success|Settings Saved!"), 15000);
        // The radio holds the frequency in thousandths of the value shown, so 869.618 becomes
        // 869618. The exact comparison would catch a conversion that cuts off instead of rounding
        // and ends one short.
        QCOMPARE(radio().self.radioFreq, 869618u);
    }
};

QTEST_MAIN(RemoteSettingsViewTest)
#include "tst_remote_settings_view.moc"
