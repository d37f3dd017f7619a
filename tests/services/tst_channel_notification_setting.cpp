/*
 * Checks the mapping between a channel's two notification switches and the single setting a user
 * chooses. The tables run in both directions: switches to setting, and setting to the switches
 * that get stored. Four switch combinations meet three settings, so one setting is reached from
 * two of them, and the way back has to settle on one pair.
 */
#include "services/utils/channel_notification_setting.h"
#include "test_base.h"

// Needed for the enum to be a test data column, as those values are carried in a QVariant.
Q_DECLARE_METATYPE(ChannelNotificationSetting::Value)

namespace {
// Sets only the two switches that decide the setting; the rest of the channel keeps its defaults.
Channel channelWith(bool newMessage, bool selfMention)
{
    Channel channel;
    channel.isNewMessageNotificationEnabled = newMessage;
    channel.isSelfMentionNotificationEnabled = selfMention;
    return channel;
}
} // namespace

class ChannelNotificationSettingTest : public TestBase
{
    Q_OBJECT
private Q_SLOTS:
    void valuesInOrderWithTexts()
    {
        QStringList texts;
        // Texts are collected in the order values() gives, so a reordered list fails just as a
        // changed text does.
        for (const ChannelNotificationSetting setting : ChannelNotificationSetting::values())
            texts << setting.toString();
        QCOMPARE(texts, (QStringList{"All Messages", "Mentions Only", "None"}));
    }

    void fromChannel_data()
    {
        QTest::addColumn<bool>("newMessage");
        QTest::addColumn<bool>("selfMention");
        QTest::addColumn<ChannelNotificationSetting::Value>("setting");
        QTest::newRow("both on") << true << true << ChannelNotificationSetting::allMessages;
        // The new message switch wins: once it is on, the mention switch has no say, and
        // true/false gives the same setting as true/true.
        QTest::newRow("new message on, mention off") << true << false << ChannelNotificationSetting::allMessages;
        QTest::newRow("mention only") << false << true << ChannelNotificationSetting::mentionsOnly;
        QTest::newRow("both off") << false << false << ChannelNotificationSetting::none;
    }

    void fromChannel()
    {
        QFETCH(bool, newMessage);
        QFETCH(bool, selfMention);
        QFETCH(ChannelNotificationSetting::Value, setting);
        QCOMPARE(ChannelNotificationSetting::fromChannel(channelWith(newMessage, selfMention)).value(), setting);
    }

    void switchesToStore_data()
    {
        QTest::addColumn<ChannelNotificationSetting::Value>("setting");
        QTest::addColumn<bool>("newMessage");
        QTest::addColumn<bool>("selfMention");
        // Of the two pairs that read as all messages, true/true is the one written. A channel with
        // true/false therefore changes its mention switch when its setting is stored again.
        QTest::newRow("all messages keeps the mention switch on") << ChannelNotificationSetting::allMessages << true
                                                                  << true;
        QTest::newRow("mentions only") << ChannelNotificationSetting::mentionsOnly << false << true;
        QTest::newRow("none") << ChannelNotificationSetting::none << false << false;
    }

    // What is stored for a choice reads back as that choice.
    void switchesToStore()
    {
        QFETCH(ChannelNotificationSetting::Value, setting);
        QFETCH(bool, newMessage);
        QFETCH(bool, selfMention);
        const ChannelNotificationSetting choice(setting);
        QCOMPARE(choice.isNewMessageNotificationEnabled(), newMessage);
        QCOMPARE(choice.isSelfMentionNotificationEnabled(), selfMention);
        // Closes the circle with the same pair just checked, so a change to one direction of the
        // mapping alone is noticed here.
        QCOMPARE(ChannelNotificationSetting::fromChannel(channelWith(newMessage, selfMention)), choice);
    }
};

QTEST_GUILESS_MAIN(ChannelNotificationSettingTest)
#include "tst_channel_notification_setting.moc"
