// The conversations' list model as the paging feeds it: older pages only at the oldest end, and each
// change at its own place by id, announcing that row and the dividers it moves, nothing else.
#include "test_base.h"
#include "ui/screens/conversation/contact_messages_model.h"

#include <QSignalSpy>

namespace {

constexpr qint64 day = 24 * 3600 * 1000;
const qint64 noon = QDateTime(QDate(2026, 3, 10), QTime(12, 0)).toMSecsSinceEpoch();

/** A received row of this id at `at`. */
ContactMessage row(qint64 id, qint64 at, const QString &status = QStringLiteral("received"))
{
    ContactMessage m;
    m.id = id;
    m.timestamp = at;
    m.status = status;
    m.from = QStringLiteral("aa");
    m.to = QStringLiteral("bb");
    m.text_ = QString::number(id);
    return m;
}

/** Rows of these ids, newest first, one hour apart from an id's own hour. */
QList<ContactMessage> rows(const QList<qint64> &ids)
{
    QList<ContactMessage> list;
    for (qint64 id : ids)
        list << row(id, noon + id * 3600000);
    return list;
}

/** The user's own text ("cc" is the identity) stored under `id`. */
ContactMessage own(qint64 id, const QString &text = QStringLiteral("on my way"), const QString &from = QStringLiteral("cc"))
{
    ContactMessage m = row(id, noon + 5000, QStringLiteral("sending"));
    m.from = from;
    m.senderTimestamp = (noon + 5000) / 1000;
    m.text_ = text;
    return m;
}

/** The keeper's text of that number, under its kept id, or under its row's once the row is in. */
ContactMessagesModel::Kept kept(quint64 number, std::optional<qint64> rowId = std::nullopt,
                                const QString &text = QStringLiteral("on my way"))
{
    ContactMessagesModel::Kept k;
    k.keptId = MessageListModelBase::keptIdOf(number);
    k.row = own(rowId.value_or(k.keptId), text);
    return k;
}

const qint64 keptId = MessageListModelBase::keptIdOf(1);

QList<qint64> idsOf(const ContactMessagesModel &model)
{
    QList<qint64> ids;
    for (const ContactMessage &m : model.rows())
        ids << m.id;
    return ids;
}

QList<bool> dividersOf(const ContactMessagesModel &model)
{
    QList<bool> marks;
    for (int i = 0; i < model.rowCount(); ++i)
        marks << model.data(model.index(i), ContactMessagesModel::ShowDateDividerRole).toBool();
    return marks;
}

} // namespace

class MessageListModelTest : public TestBase
{
    Q_OBJECT

private Q_SLOTS:
    void olderPagesGoOnlyBelowTheOldestRow_data()
    {
        QTest::addColumn<QList<qint64>>("loaded");
        QTest::addColumn<QList<qint64>>("older");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::addColumn<int>("insertedAt");   // -1: nothing inserted
        QTest::newRow("a page below") << QList<qint64>{9, 8} << QList<qint64>{7, 5, 4} << QList<qint64>{9, 8, 7, 5, 4} << 2;
        QTest::newRow("into an empty model") << QList<qint64>{} << QList<qint64>{3, 2} << QList<qint64>{3, 2} << 0;
        QTest::newRow("rows already loaded are left out")
            << QList<qint64>{9, 8} << QList<qint64>{9, 8, 6} << QList<qint64>{9, 8, 6} << 2;
        QTest::newRow("a row out of order stays out")
            << QList<qint64>{9, 8} << QList<qint64>{6, 7, 5} << QList<qint64>{9, 8, 6, 5} << 2;
        QTest::newRow("nothing older") << QList<qint64>{9, 8} << QList<qint64>{8, 9} << QList<qint64>{9, 8} << -1;
    }
    void olderPagesGoOnlyBelowTheOldestRow()
    {
        QFETCH(QList<qint64>, loaded);
        QFETCH(QList<qint64>, older);
        QFETCH(QList<qint64>, expected);
        QFETCH(int, insertedAt);
        ContactMessagesModel model;
        model.setRows(rows(loaded));
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.appendOlder(rows(older), false);
        QCOMPARE(idsOf(model), expected);
        QCOMPARE(removed.size(), 0);
        QCOMPARE(inserted.size(), insertedAt < 0 ? 0 : 1);
        if (insertedAt >= 0) {
            QCOMPARE(inserted.first().at(1).toInt(), insertedAt);
            QCOMPARE(inserted.first().at(2).toInt(), int(expected.size()) - 1);
        }
        // Only the row that was the oldest can lose its divider.
        for (const QList<QVariant> &signal : changed) {
            QCOMPARE(signal.at(0).toModelIndex().row(), int(loaded.size()) - 1);
            QCOMPARE(signal.at(2).value<QList<int>>(), QList<int>{ContactMessagesModel::ShowDateDividerRole});
        }
    }

    void theOldestLoadedRowHasADividerOnlyOnceNothingLiesBelow_data()
    {
        // Rows 9 and 8 (14:00 and 13:00) are loaded; the older page holds 7 and 6 at these hours from noon.
        QTest::addColumn<bool>("olderAtOpening");
        QTest::addColumn<QList<qint64>>("olderHours");
        QTest::addColumn<bool>("olderBeyondThePage");
        QTest::addColumn<QList<bool>>("before");
        QTest::addColumn<QList<bool>>("after");
        QTest::newRow("the same day on both sides of the boundary")
            << true << QList<qint64>{0, -1} << true << QList<bool>{false, false} << QList<bool>{false, false, false, false};
        QTest::newRow("the older page's newest on the day before")
            << true << QList<qint64>{-24, -25} << true << QList<bool>{false, false} << QList<bool>{false, true, false, false};
        QTest::newRow("the last page: its oldest is the conversation's")
            << true << QList<qint64>{0, -1} << false << QList<bool>{false, false} << QList<bool>{false, false, false, true};
        QTest::newRow("no older messages") << false << QList<qint64>{} << false << QList<bool>{false, true}
                                           << QList<bool>{false, true};
    }
    void theOldestLoadedRowHasADividerOnlyOnceNothingLiesBelow()
    {
        QFETCH(bool, olderAtOpening);
        QFETCH(QList<qint64>, olderHours);
        QFETCH(bool, olderBeyondThePage);
        QFETCH(QList<bool>, before);
        QFETCH(QList<bool>, after);
        constexpr qint64 hour = 3600000;
        ContactMessagesModel model;
        model.setRows({row(9, noon + 2 * hour), row(8, noon + hour)}, olderAtOpening);
        QCOMPARE(dividersOf(model), before);
        if (!olderAtOpening)
            return;
        QList<ContactMessage> older;
        for (qsizetype i = 0; i < olderHours.size(); ++i)
            older << row(7 - i, noon + olderHours.at(i) * hour);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.appendOlder(older, olderBeyondThePage);
        QCOMPARE(dividersOf(model), after);
        // The boundary row is announced only when its divider comes.
        QCOMPARE(changed.size(), after.at(1) ? 1 : 0);
    }

    void aChangeLandsAtItsPlaceAndMovesOnlyItsNeighboursDividers()
    {
        // Newest first: 30 and 20 on one day, 10 on the day before.
        ContactMessagesModel model;
        model.setRows({row(30, noon + 2000), row(20, noon + 1000), row(10, noon - day)});
        QCOMPARE(dividersOf(model), (QList<bool>{false, true, true}));
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        // A new row of the next day at the bottom of the view; the row above it keeps its dividers.
        QVERIFY(model.applyChanges({row(40, noon + day)}, {}));
        QCOMPARE(idsOf(model), (QList<qint64>{40, 30, 20, 10}));
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), 0);
        QCOMPARE(dividersOf(model), (QList<bool>{true, false, true, true}));
        QCOMPARE(changed.size(), 0);

        // A changed row is announced alone.
        QVERIFY(model.applyChanges({row(20, noon + 1000, QStringLiteral("delivered"))}, {}));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 2);
        QCOMPARE(model.rows().at(2).status, QStringLiteral("delivered"));
        // The same values again change nothing.
        QVERIFY(!model.applyChanges({row(40, noon + day)}, {}));
        QCOMPARE(changed.size(), 1);

        // Removing the day's oldest row gives the next one up its day's divider.
        changed.clear();
        QVERIFY(model.applyChanges({}, {20}));
        QCOMPARE(idsOf(model), (QList<qint64>{40, 30, 10}));
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.first().at(1).toInt(), 2);
        QCOMPARE(dividersOf(model), (QList<bool>{true, true, true}));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);

        // An id the model never held is passed over; a row between loaded ones goes to its place.
        QVERIFY(!model.applyChanges({}, {99}));
        QVERIFY(model.applyChanges({row(15, noon - day + 1000)}, {}));
        QCOMPARE(idsOf(model), (QList<qint64>{40, 30, 15, 10}));
        QCOMPARE(dividersOf(model), (QList<bool>{true, true, false, true}));
        QCOMPARE(model.messageById(15)->id, 15);
        QVERIFY(!model.messageById(16));
    }

    // However its stored row comes, it takes the kept text's row in place: one bubble, never two, no gap.
    void aStoredRowTakesItsKeptTextsPlace_data()
    {
        QTest::addColumn<bool>("letGo");
        QTest::addColumn<bool>("asChange");
        // The store's row comes before the keeper names it (a read's answer passed the write's).
        QTest::addColumn<bool>("early");
        QTest::newRow("read while the keeper holds it") << false << false << false;
        QTest::newRow("a change while the keeper holds it") << false << true << false;
        QTest::newRow("read after the keeper let go of it") << true << false << false;
        QTest::newRow("a change after the keeper let go of it") << true << true << false;
        QTest::newRow("read before the keeper names its row") << false << false << true;
        QTest::newRow("a change before the keeper names its row") << false << true << true;
    }
    void aStoredRowTakesItsKeptTextsPlace()
    {
        QFETCH(bool, letGo);
        QFETCH(bool, asChange);
        QFETCH(bool, early);
        ContactMessagesModel model;
        model.setOwnKeyHex(QStringLiteral("cc"));
        model.setRows({row(20, noon + 2000), row(10, noon + 1000)});
        model.setKeptRows({kept(1)});
        QCOMPARE(idsOf(model), (QList<qint64>{keptId, 20, 10}));
        QVERIFY(model.data(model.index(0), MessageListModelBase::IsKeptRole).toBool());
        QVERIFY(!model.data(model.index(1), MessageListModelBase::IsKeptRole).toBool());
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        // Its row went in as 21: the bubble is that row's now, before any read.
        if (!early) {
            model.setKeptRows({kept(1, 21)});
            QCOMPARE(idsOf(model), (QList<qint64>{21, 20, 10}));
            QVERIFY(!model.data(model.index(0), MessageListModelBase::IsKeptRole).toBool());
        }
        if (letGo) {
            model.setKeptRows({});
            QCOMPARE(idsOf(model), (QList<qint64>{21, 20, 10}));
        }
        ContactMessage stored = own(21);
        stored.status = QStringLiteral("delivered");
        if (asChange)
            QVERIFY(model.applyChanges({stored}, {}));
        else
            model.setRows({stored, row(20, noon + 2000), row(10, noon + 1000)});
        QCOMPARE(idsOf(model), (QList<qint64>{21, 20, 10}));
        QCOMPARE(model.rows().first().status, QStringLiteral("delivered"));
        QCOMPARE(inserted.size(), 0);
        QCOMPARE(removed.size(), 0);
        QVERIFY(!changed.isEmpty());
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 0);
        if (early) {
            // Still listed as unnamed, then named: the store's row stays the only bubble.
            model.setKeptRows({kept(1)});
            model.setKeptRows({kept(1, 21)});
            QCOMPARE(idsOf(model), (QList<qint64>{21, 20, 10}));
            QCOMPARE(model.rows().first().status, QStringLiteral("delivered"));
            QCOMPARE(inserted.size(), 0);
            QCOMPARE(removed.size(), 0);
        }

        // From now on the store's row is the truth: a later read without it (it was deleted) drops it.
        model.setKeptRows(letGo ? QList<ContactMessagesModel::Kept>{} : QList<ContactMessagesModel::Kept>{kept(1, 21)});
        model.setRows({row(20, noon + 2000), row(10, noon + 1000)});
        QCOMPARE(idsOf(model), (QList<qint64>{20, 10}));
    }

    void aKeptTextIsShownOnceAndOnlyWhileNoReadHasItsRow()
    {
        ContactMessagesModel model;
        model.setOwnKeyHex(QStringLiteral("cc"));
        // A text of the same words sent in the same second as a stored one is a text of its own.
        model.setRows({own(21), row(20, noon + 2000)});
        model.setKeptRows({kept(1)});
        QCOMPARE(idsOf(model), (QList<qint64>{keptId, 21, 20}));

        // A read had its row before the keeper said which it is: the kept bubble goes, the row stays.
        model.setRows({own(22), own(21), row(20, noon + 2000)});
        model.setKeptRows({kept(1, 22)});
        QCOMPARE(idsOf(model), (QList<qint64>{22, 21, 20}));

        // Its row went in below a newer one: it moves to that row's place, once.
        const qint64 second = MessageListModelBase::keptIdOf(2);
        model.setKeptRows({kept(2)});
        model.applyChanges({row(25, noon + 9000)}, {});
        QCOMPARE(idsOf(model), (QList<qint64>{second, 25, 22, 21, 20}));
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        model.setKeptRows({kept(2, 24)});
        QCOMPARE(idsOf(model), (QList<qint64>{25, 24, 22, 21, 20}));
        QCOMPARE(removed.size(), 1);
        QCOMPARE(inserted.size(), 1);

        // One the keeper drops before its row went in (its file went away) is no longer shown.
        model.setKeptRows({kept(3)});
        QCOMPARE(model.rowCount(), 6);
        model.setKeptRows({});
        QCOMPARE(idsOf(model), (QList<qint64>{25, 24, 22, 21, 20}));
    }
};

QTEST_GUILESS_MAIN(MessageListModelTest)
#include "tst_message_list_model.moc"
