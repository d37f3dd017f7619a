/*
 * Drives the state objects behind the telemetry, Bluetooth PIN, position, message, contact,
 * notification and bug reporting settings against an in-process fake radio. A typical test sets up
 * the fake's data, calls plugIn(), builds a state, awaits initialLoad(), then changes something
 * and saves. The outcome is checked from several sides: the state's getters, the raw commands the
 * fake recorded, the values the fake or the preferences now hold, and the dialog texts gathered in
 * m_messages. Many tests call forget() between load and save, so that the command counts and
 * messages that follow belong to the save alone.
 */
#include "in_process_radio.h"
#include "test_base.h"
#include "test_util.h"
#include "unreadable_preferences.h"

#include "radio/constants.h"
#include "radio/io/buffer_writer.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "services/manager/crash_report_manager.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"
#include "ui/host/dialog_host.h"
#include "ui/screens/settings/bluetooth_settings_screen_state.h"
#include "ui/screens/settings/message_settings_screen_state.h"
#include "ui/screens/settings/option_settings_screen_states.h"
#include "ui/screens/settings/position_settings_screen_state.h"
#include "ui/screens/settings/telemetry_settings_screen_state.h"

#include <QStringList>

#include <memory>

using C = Constants::CommandCodes;

namespace {
// The text expected after a screen's own prefix, such as "Error: ", when the fake refuses a
// command with the unsupportedCommand code.
const QString unsupported = QStringLiteral("Unsupported Command - Please update your companion firmware.");

// Turns the screen name of a data row into a new state that the caller owns. A name that matches
// none of the three tests yields the bug reporting state, so a further screen needs its own branch
// ahead of the last return.
std::unique_ptr<PreferenceOptionsState> optionsScreen(const QString &name)
{
    if (name == QLatin1String("message"))
        return std::make_unique<MessageSettingsScreenState>();
    if (name == QLatin1String("contact"))
        return std::make_unique<ContactSettingsScreenState>();
    if (name == QLatin1String("notification"))
        return std::make_unique<NotificationSettingsScreenState>();
    return std::make_unique<BugReportingSettingsScreenState>();
}
} // namespace

/**
 * The option screens' states against the fake radio: what they read and show, what reaches the radio
 * and the preferences, and what the user is told.
 */
class OptionScreensTest : public TestBase
{
    Q_OBJECT

    InProcessRadio m_radio;
    // Dialogs seen while visible, in order, each as "title: text". The tests compare the whole
    // list, so an unexpected extra dialog fails them as well.
    QStringList m_messages;
    // Kept so that tearDown() can cut the watch. Its receiver is this test object, which outlives
    // a single test, so the connection would not end with the test by itself.
    QMetaObject::Connection m_messageWatch;

    // Valid from setUp() on, which creates the fake before the test body runs.
    FakeRadio &radio() { return *m_radio.radio; }
    // Finds the most recent recorded command whose first byte is the given code. The result
    // includes that byte, so the payload starts at index 1. It is empty when no such command was
    // sent, so a caller that indexes into it depends on the command having gone out.
    QByteArray lastCommand(int code) const
    {
        // The index is signed: with no commands recorded it starts at -1 and the loop body does
        // not run.
        for (qsizetype i = m_radio.radio->commands.size() - 1; i >= 0; --i)
            if (uchar(m_radio.radio->commands[i].at(0)) == code)
                return m_radio.radio->commands[i];
        return {};
    }
    int commandsOf(int code) const { return m_radio.commandsOf(code); }
    // Starts a fresh record of commands and dialogs. The fake's data and its configured refusals
    // stay as they are, so a failure set up earlier still applies afterwards.
    void forget()
    {
        radio().commands.clear();
        m_messages.clear();
    }

protected:
    // A new fake for each test keeps settings, contacts and refusals of one test out of the next.
    void setUp() override
    {
        m_radio.radio = std::make_unique<FakeRadio>();
        m_messages.clear();
    }
    // Each test fills the radio first, then plugs it in.
    void plugIn()
    {
        m_radio.install(this);
        m_messageWatch = connect(DialogHost::instance(), &DialogHost::messageChanged, this, [this] {
            DialogHost *dialogs = DialogHost::instance();
            const QString shown = dialogs->messageTitle() + QStringLiteral(": ") + dialogs->messageText();
            // The signal also fires when nothing is visible, and may repeat for the same dialog.
            // Hidden states are skipped and a text equal to the last one is dropped, so two
            // identical dialogs in a row count as one here.
            if (dialogs->messageVisible() && (m_messages.isEmpty() || m_messages.last() != shown))
                m_messages.append(shown);
        });
    }
    void tearDown() override
    {
        // Disconnected before the radio is uninstalled, so dialog changes during the uninstall are
        // not recorded.
        disconnect(m_messageWatch);
        // Some tests, such as thePinFieldKeepsSixDigits, never install the radio and have nothing
        // to undo.
        if (m_radio.link)
            m_radio.uninstall();
    }

private Q_SLOTS:
    // Telemetry -------------------------------------------------------------------------------------

    void telemetryModesUnpackAndAnUnchangedSaveSendsThemBack()
    {
        // Any version from 5 on shows the choices; see the rows of
        // oldFirmwareHidesTheChoicesButSavesWhatWasRead_data.
        radio().device.firmwareProtocolVersion = 8;
        // Two bits per mode, lowest first: 0x26 is binary 10 01 10, which gives environment 2,
        // location 1 and base 2.
        radio().self.telemetryModes = 0x26;
        plugIn();
        TelemetrySettingsScreenState state;
        await(state.initialLoad());
        QVERIFY(!state.isLoading());
        QVERIFY(state.showsChoices());
        QCOMPARE(state.baseMode(), 2);
        QCOMPARE(state.locationMode(), 1);
        QCOMPARE(state.environmentMode(), 2);
        // The other three bytes come from a self info read at the save, not from the opening.
        radio().self.manualAddContacts = 1;
        radio().self.advertLocationPolicy = 1;
        radio().self.multiAcks = 2;
        // Drops the device query of the opening, so that the count of 1 below can come only from
        // the read after the save.
        forget();
        await(state.save());
        // The first 26 is the command code and the second is the telemetry byte, equal here by
        // coincidence. The two 01 bytes are the manual adding and the advert location policy, and
        // 02 is the acknowledgement count. Sending stale values from the opening would have put
        // zeros or other defaults over the radio's newer ones.
        QCOMPARE(lastCommand(C::setOtherParams), QByteArray::fromHex("2601260102"));
        QCOMPARE(m_messages, QStringList{"Success: Settings Saved!"});
        QCOMPARE(commandsOf(C::deviceQuery), 1);   // read again after saving
        QVERIFY(!state.isSaving());
    }

    // The expected byte is base | location << 2 | environment << 4. For "specific, no, yes" that
    // is 1 | 0 | 2 << 4 = 0x21, and for "all yes" 2 | 8 | 32 = 0x2A.
    void chosenModesPackIntoOneByte_data()
    {
        QTest::addColumn<int>("base");
        QTest::addColumn<int>("location");
        QTest::addColumn<int>("environment");
        QTest::addColumn<int>("sent");
        QTest::newRow("specific, no, yes") << 1 << 0 << 2 << 0x21;
        QTest::newRow("all no") << 0 << 0 << 0 << 0x00;
        QTest::newRow("all specific") << 1 << 1 << 1 << 0x15;
        QTest::newRow("all yes") << 2 << 2 << 2 << 0x2A;
    }

    void chosenModesPackIntoOneByte()
    {
        QFETCH(int, base);
        QFETCH(int, location);
        QFETCH(int, environment);
        QFETCH(int, sent);
        radio().device.firmwareProtocolVersion = 8;
        radio().self.telemetryModes = 0x3F;   // bits the choices must replace, not keep
        plugIn();
        TelemetrySettingsScreenState state;
        await(state.initialLoad());
        state.setBaseMode(base);
        state.setLocationMode(location);
        state.setEnvironmentMode(environment);
        await(state.save());
        // Index 2 is the telemetry byte: the command code and one other parameter come before it.
        QCOMPARE(int(uchar(lastCommand(C::setOtherParams).at(2))), sent);
        QCOMPARE(radio().self.telemetryModes, sent);
        // The save reads the radio again, so this also shows that the packed byte unpacks to the
        // same choice.
        QCOMPARE(state.baseMode(), base);
    }

    // Bit 2 of the flags stands for the request permission, 4 for location and 8 for environment;
    // bit 1 counts for none of them. In the last row the flags 4 and 15 share the location bit,
    // which gives 1, 2 and 1. A count of one switches the wording to "1 contact has", while zero
    // keeps the plural.
    void countLinesCountTheStoredPermissions_data()
    {
        QTest::addColumn<QList<int>>("flags");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("none") << QList<int>{0, 1} << QStringList{"0 contacts have the telemetry request permission.",
                                                                 "0 contacts have the telemetry location permission.",
                                                                 "0 contacts have the environment sensors permission."};
        QTest::newRow("one location") << QList<int>{4, 1} << QStringList{"0 contacts have the telemetry request permission.",
                                                                         "1 contact has the telemetry location permission.",
                                                                         "0 contacts have the environment sensors permission."};
        QTest::newRow("two location, one of each other")
            << QList<int>{4, 2 | 4 | 8 | 1} << QStringList{"1 contact has the telemetry request permission.",
                                                          "2 contacts have the telemetry location permission.",
                                                          "1 contact has the environment sensors permission."};
    }

    void countLinesCountTheStoredPermissions()
    {
        QFETCH(QList<int>, flags);
        QFETCH(QStringList, lines);
        for (int i = 0; i < flags.size(); ++i) {
            ContactResponse contact = FakeRadio::numberedContact(i + 1);
            contact.flags = flags[i];
            radio().contacts.append(contact);
        }
        // The contacts are already on the fake at this point, because plugIn() has to find them
        // there.
        radio().device.firmwareProtocolVersion = 8;
        plugIn();
        TelemetrySettingsScreenState state;
        await(state.initialLoad());
        QCOMPARE(QStringList({state.baseCountLine(), state.locationCountLine(), state.environmentCountLine()}), lines);
    }

    // The contact on the radio carries all three permission bits, so the zero shows that the
    // counts are taken from the database and not from the radio. Its absence is no error for the
    // user: no dialog appears and saving stays possible.
    void withoutADatabaseEveryCountIsZero()
    {
        ContactResponse contact = FakeRadio::numberedContact(1);
        contact.flags = 2 | 4 | 8;
        radio().contacts.append(contact);
        radio().device.firmwareProtocolVersion = 8;
        plugIn();
        await(DatabaseManager::shutdown());
        TelemetrySettingsScreenState state;
        await(state.initialLoad());
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(state.locationCountLine(), QStringLiteral("0 contacts have the telemetry location permission."));
        QVERIFY(state.canSave());
    }

    // Versions 4 and 5 sit on either side of the limit from which the choices are shown.
    void oldFirmwareHidesTheChoicesButSavesWhatWasRead_data()
    {
        QTest::addColumn<int>("firmware");
        QTest::addColumn<bool>("choices");
        QTest::newRow("4") << 4 << false;
        QTest::newRow("5") << 5 << true;
    }

    void oldFirmwareHidesTheChoicesButSavesWhatWasRead()
    {
        QFETCH(int, firmware);
        QFETCH(bool, choices);
        radio().device.firmwareProtocolVersion = firmware;
        radio().self.telemetryModes = 0x26;
        plugIn();
        TelemetrySettingsScreenState state;
        await(state.initialLoad());
        QCOMPARE(state.showsChoices(), choices);
        QVERIFY(state.canSave());
        await(state.save());
        // The command carries the telemetry byte together with other parameters, so it goes out
        // even when the choices are hidden. It must then repeat what the radio reported and not a
        // default.
        QCOMPARE(int(uchar(lastCommand(C::setOtherParams).at(2))), 0x26);
    }

    // A refusal and a missing answer end in different texts: "error" when the device query is
    // refused, "timeout" when nothing usable comes back.
    void afterAFailedReadNothingCanBeSaved_data()
    {
        QTest::addColumn<int>("failing");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("message");
        QTest::newRow("device info refused") << int(C::deviceQuery) << false << "Failed to fetch device info!: error";
        QTest::newRow("device info unanswered") << int(C::deviceQuery) << true << "Failed to fetch device info!: timeout";
        // The self info takes no error response; the exchange's bound ends it.
        QTest::newRow("self info refused") << int(C::appStart) << false << "Failed to fetch device info!: timeout";
    }

    void afterAFailedReadNothingCanBeSaved()
    {
        QFETCH(int, failing);
        QFETCH(bool, silent);
        QFETCH(QString, message);
        radio().device.firmwareProtocolVersion = 8;
        radio().self.telemetryModes = 0x2A;
        plugIn();
        // The rows that end in a timeout would otherwise wait out the full bound. The scale and
        // the failures below are set after plugIn(), so the installation still meets a radio that
        // answers at normal time limits.
        if (message.endsWith(QLatin1String("timeout")))
            Clock::setTimeoutScale(0.01);
        if (silent)
            radio().silentCommands.insert(failing);
        else
            radio().failingCommands.insert(failing, Constants::errorCodes.unsupportedCommand);
        TelemetrySettingsScreenState state;
        await(state.initialLoad());
        QCOMPARE(m_messages, QStringList{message});
        QVERIFY(!state.isLoading());
        QVERIFY(!state.showsChoices());
        QVERIFY(!state.canSave());
        forget();
        // A save called in spite of canSave() being false has to do nothing at all. The modes were
        // never read, so sending them would overwrite the radio's 0x2A with values it did not
        // supply.
        await(state.save());
        QCOMPARE(commandsOf(C::setOtherParams), 0);
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(radio().self.telemetryModes, 0x2A);
    }

    void aFailedSaveKeepsTheChoicesAndDoesNotReadAgain()
    {
        radio().device.firmwareProtocolVersion = 8;
        plugIn();
        TelemetrySettingsScreenState state;
        await(state.initialLoad());
        // Set after the load, so that the save is the step that fails.
        radio().failingCommands.insert(C::setOtherParams, Constants::errorCodes.unsupportedCommand);
        state.setLocationMode(2);
        forget();
        await(state.save());
        QCOMPARE(m_messages, QStringList{"Error: " + unsupported});
        QCOMPARE(state.locationMode(), 2);
        // The read after saving belongs to a successful save. Reading here would replace the
        // user's choice of 2 with the radio's old value.
        QCOMPARE(commandsOf(C::deviceQuery), 0);
        QVERIFY(state.canSave());
    }

    // Bluetooth PIN ---------------------------------------------------------------------------------

    void thePinOpensAsTheRadioHasIt_data()
    {
        QTest::addColumn<uint>("pin");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::newRow("random") << 0u << int(BluetoothSettingsScreenState::random) << "0";
        QTest::newRow("custom") << 123456u << int(BluetoothSettingsScreenState::custom) << "123456";
    }

    void thePinOpensAsTheRadioHasIt()
    {
        QFETCH(uint, pin);
        radio().device.blePin = pin;
        plugIn();
        BluetoothSettingsScreenState state;
        await(state.initialLoad());
        QTEST(state.pinType(), "type");
        QTEST(state.pinText(), "text");
        // Loading alone must not raise the hint; it appears after a PIN has been written.
        QVERIFY(!state.showsRebootHint());
    }

    // An empty field is refused first, whatever the type. Random then sends 0 and ignores the
    // field. For a custom PIN, "0" is accepted before the length is looked at, then the length
    // must be 6, then the value must lie in the range. So "012345" passes the length check and
    // fails as 12345, below 100000.
    void thePinChecksComeInOrder_data()
    {
        const int custom = BluetoothSettingsScreenState::custom;
        const int random = BluetoothSettingsScreenState::random;
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<qint64>("sent");   // -1: nothing
        QTest::newRow("five digits") << custom << "12345" << "Error: Bluetooth Pin must be exactly 6 digits." << qint64(-1);
        QTest::newRow("leading zero") << custom << "012345" << "Invalid Bluetooth Pin: Must be between 100000 and 999999."
                                      << qint64(-1);
        QTest::newRow("custom empty") << custom << "" << "Error: Bluetooth Pin is required!" << qint64(-1);
        QTest::newRow("random with an empty field") << random << "" << "Error: Bluetooth Pin is required!" << qint64(-1);
        QTest::newRow("lowest") << custom << "100000" << "Success: Settings Saved!" << qint64(100000);
        QTest::newRow("highest") << custom << "999999" << "Success: Settings Saved!" << qint64(999999);
        QTest::newRow("custom 0") << custom << "0" << "Success: Settings Saved!" << qint64(0);
        QTest::newRow("random whatever the field") << random << "654321" << "Success: Settings Saved!" << qint64(0);
    }

    void thePinChecksComeInOrder()
    {
        QFETCH(int, type);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(qint64, sent);
        // A value that no row uses, so a state that kept or reloaded the old PIN would not match
        // by chance.
        radio().device.blePin = 222222;
        plugIn();
        BluetoothSettingsScreenState state;
        await(state.initialLoad());
        state.setPinText(text);
        state.setPinType(type);
        forget();
        await(state.save());
        QCOMPARE(m_messages, QStringList{message});
        QVERIFY(!state.isSaving());
        // A refused entry sends nothing and leaves both fields as the user set them, so they can
        // be corrected.
        if (sent < 0) {
            QCOMPARE(commandsOf(C::setDevicePin), 0);
            QVERIFY(!state.showsRebootHint());
            QCOMPARE(state.pinText(), text);
            QCOMPARE(state.pinType(), type);
            return;
        }
        // After the command code the PIN travels as four bytes, lowest first: 100000 is 0x000186A0
        // and goes out as A0 86 01 00.
        QCOMPARE(lastCommand(C::setDevicePin).mid(1), BufferWriter().writeUInt32LE(uint32_t(sent)).toBytes());
        QVERIFY(state.showsRebootHint());
        // Read again: the screen shows what the radio now holds.
        QCOMPARE(state.pinText(), QString::number(sent));
        // The type is derived from the number the radio returns, so the row "custom 0" ends up as
        // random although custom was chosen.
        QCOMPARE(state.pinType(), sent == 0 ? int(BluetoothSettingsScreenState::random) : int(BluetoothSettingsScreenState::custom));
    }

    // Random would send 0 and does not need the field, yet the check for an empty field comes
    // before the type is considered. The first comparison confirms that the fake starts with a PIN
    // other than 0, so the switch to random is a real change.
    void aClearedCustomFieldRefusesTheRandomPinToo()
    {
        plugIn();
        BluetoothSettingsScreenState state;
        await(state.initialLoad());
        QCOMPARE(state.pinType(), int(BluetoothSettingsScreenState::custom));
        state.setPinText(QString());
        state.setPinType(BluetoothSettingsScreenState::random);
        forget();
        await(state.save());
        QCOMPARE(m_messages, QStringList{"Error: Bluetooth Pin is required!"});
        QCOMPARE(commandsOf(C::setDevicePin), 0);
    }

    // Characters other than digits are removed before the text is cut to six. " 98 76 54 32 "
    // becomes 98765432 and then 987654; cutting first would leave just 9876. The last row holds
    // characters that Unicode counts as digits, which QChar::isDigit() would accept, so the filter
    // has to be limited to 0 to 9.
    void thePinFieldKeepsSixDigits_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("letters and signs") << "12a3-4" << "1234";
        QTest::newRow("a pasted longer number") << "1234567" << "123456";
        QTest::newRow("pasted with blanks") << " 98 76 54 32 " << "987654";
        QTest::newRow("digits of another script") << "\u0663\u0664" << "";
    }

    void thePinFieldKeepsSixDigits()
    {
        BluetoothSettingsScreenState state;
        QFETCH(QString, typed);
        state.setPinText(typed);
        QTEST(state.pinText(), "kept");
    }

    void aRefusedPinShowsTheRadiosTextAndNoRebootHint()
    {
        plugIn();
        radio().failingCommands.insert(C::setDevicePin, Constants::errorCodes.illegalArg);
        BluetoothSettingsScreenState state;
        await(state.initialLoad());
        state.setPinText(QStringLiteral("555555"));
        forget();
        await(state.save());
        // The wording after the prefix is left open; what matters is a single error dialog.
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(m_messages[0].startsWith(QStringLiteral("Error: ")));
        QVERIFY(!state.showsRebootHint());
        QCOMPARE(state.pinText(), QStringLiteral("555555"));
        // The test sets no PIN itself, so this is the fake's initial value, untouched by the
        // refused write.
        QCOMPARE(radio().device.blePin, 123456u);
    }

    // Builds the state before the radio is installed and attaches its own watch instead of calling
    // plugIn(). This watch does not drop repeats, so the one-entry list also shows that the
    // visible dialog was announced once.
    void withoutAConnectionTheLoadSaysSo()
    {
        BluetoothSettingsScreenState state;
        m_radio.install(this);
        m_messageWatch = connect(DialogHost::instance(), &DialogHost::messageChanged, this, [this] {
            if (DialogHost::instance()->messageVisible())
                m_messages.append(DialogHost::instance()->messageTitle() + QStringLiteral(": ") + DialogHost::instance()->messageText());
        });
        // Removed after the installation: the managers exist, but there is no connection to ask.
        m_radio.managers.connections->setCurrentConnection(nullptr);
        await(state.initialLoad());
        QCOMPARE(m_messages, QStringList{"Failed to fetch device info!: Device is not connected"});
        QCOMPARE(state.pinType(), int(BluetoothSettingsScreenState::random));
        QVERIFY(!state.isLoading());
    }

    // Without an address the help falls back to a general wording. A given address is put in with
    // the blanks around it trimmed.
    void theHelpNamesTheWebApplicationOnceItIsSet()
    {
        QVERIFY(BluetoothSettingsScreenState::helpTextFor(QString())
                    .contains(QStringLiteral("connect from the project's web application to reset it.")));
        QCOMPARE(BluetoothSettingsScreenState::helpTextFor(QStringLiteral(" app.example.org ")),
                 QStringLiteral("If you forget your bluetooth pin you will need to flash the USB firmware and connect from "
                                "app.example.org to reset it."));
        await(Preferences::webAppAddress().set(QStringLiteral("https://app.example.org")));
        plugIn();
        BluetoothSettingsScreenState state;
        // start() is not awaited, so the stored address reaches the help text some time later and
        // the check below has to poll.
        state.start();
        QTRY_VERIFY(state.helpText().contains(QStringLiteral("connect from https://app.example.org to reset")));
    }

    // The address and the PIN fail independently: an unreadable preference costs the help text its
    // address, while the read from the radio goes on and the load still completes.
    void aWebAddressThatCannotBeReadStillShowsThePin()
    {
        UnreadablePreferences::store(Preferences::webAppAddress());
        MemoryLogger::clear();
        radio().device.blePin = 123456;
        plugIn();
        BluetoothSettingsScreenState state;
        await(state.initialLoad());
        QCOMPARE(state.pinText(), QStringLiteral("123456"));
        QVERIFY(state.helpText().contains(QStringLiteral("connect from the project's web application to reset it.")));
        // The failed read must leave one trace under the preference's key, neither silent nor
        // repeated.
        QCOMPARE(UnreadablePreferences::logged(Preferences::webAppAddress().key()), 1);
    }

    void thePinNeverReachesTheLog()
    {
        radio().device.blePin = 314159;
        plugIn();
        // Cleared after plugIn(), so the lines examined come from loading and saving.
        MemoryLogger::clear();
        BluetoothSettingsScreenState state;
        await(state.initialLoad());
        state.setPinText(QStringLiteral("271828"));
        await(state.save());
        // Confirms that the new PIN really went through the write path; a save that was refused
        // early would have had no reason to log it.
        QCOMPARE(radio().device.blePin, 271828u);
        // Without any lines the loop below would pass while checking nothing.
        QVERIFY(!MemoryLogger::lines().isEmpty());
        for (const QString &line : MemoryLogger::lines())
            QVERIFY2(!line.contains(QStringLiteral("314159")) && !line.contains(QStringLiteral("271828")), qPrintable(line));
    }

    // Position --------------------------------------------------------------------------------------

    void theGpsVariableDecidesTheRows_data()
    {
        QTest::addColumn<CustomVars>("vars");
        QTest::addColumn<bool>("hasGps");
        QTest::addColumn<QString>("gps");
        QTest::newRow("gps beside another") << CustomVars{{"gps", "1"}, {"foo", "bar"}} << true << "1";
        QTest::newRow("gps off, after another") << CustomVars{{"foo", "bar"}, {"gps", "0"}} << true << "0";
        QTest::newRow("empty text") << CustomVars{} << false << "";
        QTest::newRow("others only") << CustomVars{{"foo", "bar"}} << false << "";
    }

    void theGpsVariableDecidesTheRows()
    {
        QFETCH(CustomVars, vars);
        radio().customVars = vars;
        plugIn();
        PositionSettingsScreenState state;
        await(state.initialLoad());
        // Holds for the row without variables too: an empty answer is a successful read, unlike
        // the refused one in aRefusedReadShowsTheFirmwareMessage.
        QVERIFY(state.hasCustomVars());
        QTEST(state.hasGpsValue(), "hasGps");
        QTEST(state.gpsText(), "gps");
        QVERIFY(m_messages.isEmpty());
    }

    void aChosenGpsModeIsSentAndReadBack()
    {
        radio().customVars = {{"gps", "1"}, {"foo", "bar"}};
        plugIn();
        PositionSettingsScreenState state;
        await(state.initialLoad());
        state.setGpsValue(QStringLiteral("0"));
        forget();
        await(state.save());
        // The code byte 0x29 is followed by name:value with no terminator. The hex escape ends at
        // 29 because g is not a hex digit; a name starting with a to f would be swallowed into it.
        QCOMPARE(lastCommand(C::setCustomVar), QByteArray("\x29gps:0"));
        QCOMPARE(m_messages, QStringList{"Success: Settings Saved!"});
        QCOMPARE(commandsOf(C::getCustomVars), 1);
        QCOMPARE(state.gpsText(), QStringLiteral("0"));
        // Just the gps variable is written, so foo must survive on the radio.
        QCOMPARE(radio().customVars, CustomVars({{"gps", "0"}, {"foo", "bar"}}));
    }

    // With no gps variable there is nothing to write, but the save still reports success and
    // refreshes the variables.
    void withoutGpsASaveSendsNothingButReadsAgain()
    {
        plugIn();
        PositionSettingsScreenState state;
        await(state.initialLoad());
        forget();
        await(state.save());
        QCOMPARE(commandsOf(C::setCustomVar), 0);
        QCOMPARE(m_messages, QStringList{"Success: Settings Saved!"});
        QCOMPARE(commandsOf(C::getCustomVars), 1);
    }

    void aRefusedReadShowsTheFirmwareMessage()
    {
        radio().customVars = {{"gps", "1"}};
        radio().failingCommands.insert(C::getCustomVars, Constants::errorCodes.unsupportedCommand);
        plugIn();
        PositionSettingsScreenState state;
        await(state.initialLoad());
        QCOMPARE(m_messages, QStringList{"Failed to fetch device variables!: " + unsupported});
        QVERIFY(!state.hasCustomVars());
        QVERIFY(!state.isLoading());
        forget();
        // With no variables read there is no gps value to send, so the save must not write one.
        await(state.save());
        QCOMPARE(commandsOf(C::setCustomVar), 0);
    }

    void aRefusedGpsWriteKeepsTheChoice()
    {
        radio().customVars = {{"gps", "0"}};
        plugIn();
        radio().failingCommands.insert(C::setCustomVar, Constants::errorCodes.illegalArg);
        PositionSettingsScreenState state;
        await(state.initialLoad());
        state.setGpsValue(QStringLiteral("1"));
        forget();
        await(state.save());
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(m_messages[0].startsWith(QStringLiteral("Error: ")));
        // The radio still holds "0". Since a failed write is not followed by a read, the user's
        // "1" stays on the screen for another try.
        QCOMPARE(state.gpsText(), QStringLiteral("1"));
        QCOMPARE(commandsOf(C::getCustomVars), 0);
        QVERIFY(!state.isSaving());
    }

    // Messages --------------------------------------------------------------------------------------

    void theAcknowledgementsShowAsTotals_data()
    {
        QTest::addColumn<int>("multiAcks");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<int>("index");
        QTest::newRow("0") << 0 << QStringList{"1", "2"} << 0;
        QTest::newRow("1") << 1 << QStringList{"1", "2"} << 1;
        QTest::newRow("2") << 2 << QStringList{"1", "2", "3"} << 2;
        QTest::newRow("3") << 3 << QStringList{"1", "2", "4"} << 2;
    }

    void theAcknowledgementsShowAsTotals()
    {
        QFETCH(int, multiAcks);
        radio().self.multiAcks = multiAcks;
        plugIn();
        MessageSettingsScreenState state;
        await(state.initialLoad());
        QTEST(state.ackLabels(), "labels");
        QTEST(state.ackIndex(), "index");
    }

    void aPickedAcknowledgementIsSentAtOnceAndReadBack()
    {
        radio().self.multiAcks = 2;
        radio().self.telemetryModes = 0x15;
        plugIn();
        MessageSettingsScreenState state;
        await(state.initialLoad());
        forget();
        // Not awaited, as a pick sends without a separate save; hence the polling on the next
        // line.
        state.ackPicked(1);
        QTRY_COMPARE(state.multiAcks(), 1);
        // After the code come manual adding 0, the telemetry byte 0x15, advert policy 0 and the
        // new count 1. The telemetry byte has to be carried along because the command sets all
        // four together.
        QCOMPARE(lastCommand(C::setOtherParams), QByteArray::fromHex("2600150001"));
        // The third label was there for the value 2 and goes once the radio reports 1.
        QCOMPARE(state.ackLabels(), QStringList({"1", "2"}));
        QVERIFY(m_messages.isEmpty());
    }

    // The write reads the self info, sends the parameters and is refused. Unlike the auto-add
    // option, no reload follows, so the state simply keeps the value 0 from its load.
    void aRefusedAcknowledgementKeepsTheEarlierValue()
    {
        plugIn();
        radio().failingCommands.insert(C::setOtherParams, Constants::errorCodes.unsupportedCommand);
        MessageSettingsScreenState state;
        await(state.initialLoad());
        forget();
        await(state.setMultiAcks(1));
        QCOMPARE(m_messages, QStringList{"Failed to save setting: " + unsupported});
        QCOMPARE(state.multiAcks(), 0);
        QCOMPARE(commandsOf(C::appStart), 1);   // only the read inside the write
    }

    // The preferences are stored locally, so the failed radio read must not keep them from
    // loading. The acknowledgement choice falls back to its first entry.
    void withoutAConnectionThePreferencesStillShow()
    {
        plugIn();
        m_radio.managers.connections->setCurrentConnection(nullptr);
        MessageSettingsScreenState state;
        await(state.initialLoad());
        QCOMPARE(m_messages, QStringList{"Failed to fetch device info!: Device is not connected"});
        QCOMPARE(state.ackIndex(), 0);
        QVERIFY(state.value(MessageSettingsScreenState::autoRetry));
        QVERIFY(!state.isLoading());
    }

    // The drafts go in both directions of the change, not just when the option is turned off.
    void everyChangeOfTheDraftsOptionClearsTheDrafts_data()
    {
        QTest::addColumn<bool>("storedBefore");
        QTest::newRow("turned on") << false;
        QTest::newRow("turned off") << true;
    }

    void everyChangeOfTheDraftsOptionClearsTheDrafts()
    {
        QFETCH(bool, storedBefore);
        radio().contacts = {FakeRadio::numberedContact(1), FakeRadio::numberedContact(2)};
        plugIn();
        // Stored before the state is built, so that the toggle starts from the value of the row.
        await(Preferences::shouldSaveDraftMessages().set(storedBefore));
        Database &db = InProcessRadio::db();
        const ChannelInfoResponse channel = FakeRadio::numberedChannel(0);
        // Stored first so that there is a channel row for the draft, which is addressed by the
        // channel's secret.
        await(db.upsertChannel(channel));
        await(db.saveChannelDraftMessageText(channel.secret, QStringLiteral("half a channel text")));
        await(db.saveContactDraftMessageText(QStringLiteral("half a text"), radio().contacts[0].publicKey));
        await(db.saveContactDraftMessageText(QStringLiteral("another"), radio().contacts[1].publicKey));
        MessageSettingsScreenState state;
        await(state.initialLoad());
        await(state.toggle(MessageSettingsScreenState::saveDrafts));
        QCOMPARE(state.value(MessageSettingsScreenState::saveDrafts), !storedBefore);
        for (const Contact &contact : await(db.getContacts()))
            QVERIFY(!contact.draftMessageText.has_value());
        for (const Channel &row : await(db.getChannels()))
            QVERIFY(!row.draftMessageText.has_value());
    }

    // Every preference screen -----------------------------------------------------------------------

    void nothingStoredShowsTheDefaults_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QList<bool>>("shown");
        QTest::newRow("message") << "message" << QList<bool>{true, true, true, false, false};
        QTest::newRow("contact") << "contact" << QList<bool>{true, true};
        QTest::newRow("notification") << "notification" << QList<bool>{true, true, true, true};
        QTest::newRow("bug reporting") << "bug reporting" << QList<bool>{true};
    }

    void nothingStoredShowsTheDefaults()
    {
        QFETCH(QString, screen);
        QFETCH(QList<bool>, shown);
        plugIn();
        const std::unique_ptr<PreferenceOptionsState> state = optionsScreen(screen);
        // The state counts as loading from its construction, before initialLoad() is called.
        QVERIFY(state->isLoading());
        await(state->initialLoad());
        QVERIFY(!state->isLoading());
        QList<bool> values;
        for (const QVariant &value : state->checkedList())
            values.append(value.toBool());
        QCOMPARE(values, shown);
    }

    // Nothing is stored beforehand, so the stored value is the opposite of the default for that
    // row. The keys are spelled out here on purpose as plain text: renaming one would leave
    // choices already stored under the old key unread.
    void aChangeStoresTheNegationUnderItsKey_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("stored");
        QTest::newRow("auto retry") << "message" << 0 << "should_auto_retry_failed_messages" << false;
        QTest::newRow("auto reset path") << "message" << 1 << "should_reset_path_on_last_message_attempt" << false;
        QTest::newRow("mark delivered") << "message" << 2 << "should_mark_delivered_for_incomplete_ack_path" << false;
        QTest::newRow("save drafts") << "message" << 3 << "should_save_draft_messages" << true;
        QTest::newRow("channel hops") << "message" << 4 << "should_show_channel_message_hops" << true;
        QTest::newRow("pull to refresh") << "contact" << 0 << "is_contacts_pull_to_refresh_enabled" << false;
        QTest::newRow("public keys") << "contact" << 1 << "is_contacts_list_show_public_key_enabled" << false;
        QTest::newRow("contact messages") << "notification" << 0 << "is_contact_message_notifications_enabled" << false;
        QTest::newRow("channel messages") << "notification" << 1 << "is_channel_message_notifications_enabled" << false;
        QTest::newRow("room messages") << "notification" << 2 << "is_room_message_notifications_enabled" << false;
        QTest::newRow("new contact") << "notification" << 3 << "is_new_contact_discovered_notifications_enabled" << false;
        QTest::newRow("auto report") << "bug reporting" << 0 << "is_auto_bug_reporting_enabled" << false;
    }

    void aChangeStoresTheNegationUnderItsKey()
    {
        QFETCH(QString, screen);
        QFETCH(int, row);
        QFETCH(QString, key);
        QFETCH(bool, stored);
        plugIn();
        const std::unique_ptr<PreferenceOptionsState> state = optionsScreen(screen);
        await(state->initialLoad());
        const QVariantList before = state->checkedList();
        await(state->toggle(row));
        QCOMPARE(state->value(row), stored);
        // Read under the key with the opposite default: only a stored value gives this answer.
        BoolPreference underKey(key, !stored);
        QCOMPARE(await(PreferenceReads::strict(underKey)), stored);
        // The other rows must keep their values, which catches a toggle that touches a neighbour.
        QVariantList expected = before;
        expected[row] = stored;
        QCOMPARE(state->checkedList(), expected);
    }

    // init() returns the choice it read: true while nothing is stored, then false after the
    // toggle. The second call takes the part of the next start, so the screen and the crash
    // reporting must share one key.
    void theErrorReportChoiceIsWhatTheNextStartReads()
    {
        plugIn();
        QCOMPARE(await(CrashReportManager::init()), true);
        BugReportingSettingsScreenState state;
        await(state.initialLoad());
        await(state.toggle(0));
        QCOMPARE(await(CrashReportManager::init()), false);
    }

    // Contacts --------------------------------------------------------------------------------------

    void autoAddShowsTheRadiosManualAdding_data()
    {
        QTest::addColumn<int>("manual");
        QTest::addColumn<bool>("checked");
        QTest::newRow("manual") << 1 << false;
        QTest::newRow("automatic") << 0 << true;
    }

    void autoAddShowsTheRadiosManualAdding()
    {
        QFETCH(int, manual);
        radio().self.manualAddContacts = manual;
        plugIn();
        ContactSettingsScreenState state;
        await(state.initialLoad());
        QTEST(state.autoAdd(), "checked");
    }

    void autoAddIsSentAndReadBack_data()
    {
        QTest::addColumn<int>("manualBefore");
        QTest::newRow("turned on") << 1;
        QTest::newRow("turned off") << 0;
    }

    void autoAddIsSentAndReadBack()
    {
        QFETCH(int, manualBefore);
        radio().self.manualAddContacts = manualBefore;
        radio().self.multiAcks = 1;
        plugIn();
        ContactSettingsScreenState state;
        await(state.initialLoad());
        forget();
        await(state.toggleAutoAdd());
        QCOMPARE(radio().self.manualAddContacts, 1 - manualBefore);
        // Set to 1 beforehand because the command for manual adding also carries the
        // acknowledgement count, which must come back unchanged.
        QCOMPARE(radio().self.multiAcks, 1);
        QCOMPARE(state.autoAdd(), manualBefore == 1);
        QVERIFY(m_messages.isEmpty());
    }

    // The radio starts with manual adding, so the toggle tries to write 0 and is refused. The
    // state then reloads and shows the radio's value again instead of the attempted one.
    void aRefusedAutoAddSaysSoAndShowsTheRadioAgain()
    {
        radio().self.manualAddContacts = 1;
        plugIn();
        radio().failingCommands.insert(C::setOtherParams, Constants::errorCodes.unsupportedCommand);
        ContactSettingsScreenState state;
        await(state.initialLoad());
        forget();
        await(state.toggleAutoAdd());
        QCOMPARE(m_messages, QStringList{"Failed to save: " + unsupported});
        QVERIFY(!state.autoAdd());
        QCOMPARE(commandsOf(C::appStart), 2);   // the write's own read, then the reload
    }

    void withoutAConnectionAutoAddStaysUncheckedAndBothFailuresShow()
    {
        plugIn();
        Clock::setTimeoutScale(0.01);   // each message waits for the one before to slide in and out
        m_radio.managers.connections->setCurrentConnection(nullptr);
        ContactSettingsScreenState state;
        await(state.initialLoad());
        QCOMPARE(m_messages, QStringList{"Failed to fetch device info!: Device is not connected"});
        // Unchecked here means unknown, not manual: nothing was read from the radio. The
        // preference in row 0 still loads with its default.
        QVERIFY(!state.autoAdd());
        QVERIFY(state.value(0));
        forget();
        await(state.toggleAutoAdd());
        // The failed write and the failed reload each raise a dialog, and the second appears after
        // the first has gone, hence the polling. The parentheses around the braces keep the comma
        // from splitting the macro's arguments.
        QTRY_COMPARE(m_messages, QStringList({"Failed to save: Device is not connected",
                                              "Failed to fetch device info!: Device is not connected"}));
    }
};

// Generates main(), which runs the private slots as tests and feeds a slot from the one with the
// same name plus _data, so the two must be renamed together. The moc include after it is needed
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(OptionScreensTest)
#include "tst_option_screens.moc"
