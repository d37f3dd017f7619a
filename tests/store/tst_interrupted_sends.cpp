#include "test_base.h"
#include "test_util.h"

#include "store/database/database.h"

#include <QFile>

/**
 * Direct texts left "sending" when the application quit: their acknowledgement codes are gone, so
 * the first opening of their identity's file in a run fails them; command-line rows stay.
 */
class InterruptedSendsTest : public TestBase
{
    Q_OBJECT

    static QString nameOf(char digit) { return QString(64, QLatin1Char(digit)); }

    static void store(Database &db, const QString &status, qint64 txtType, const QString &text)
    {
        await(db.insert(db.contactMessages(),
                        ContactMessagesCompanion::insert(status, QString(64, QLatin1Char('c')), QString(64, QLatin1Char('e')),
                                                         txtType, 1767225600, text, 1767225600000)));
    }
    static QHash<QString, QString> statuses(Database &db)
    {
        QHash<QString, QString> byText;
        for (const ContactMessage &row : await(db.select(db.contactMessages())))
            byText.insert(row.text_, row.status + QLatin1Char('/') + row.error.value_or(QStringLiteral("-")));
        return byText;
    }

private Q_SLOTS:
    void theFirstOpeningOfARunFailsInterruptedTexts()
    {
        // Written by an earlier run: the file of this run's first identity, then found under another.
        const QString earlier = nameOf('1');
        {
            Database db(earlier);
            store(db, QStringLiteral("sending"), 0, QStringLiteral("plain"));
            store(db, QStringLiteral("sending"), 1, QStringLiteral("command line"));
            store(db, QStringLiteral("delivered"), 0, QStringLiteral("delivered"));
            store(db, QStringLiteral("received"), 2, QStringLiteral("room post"));
            await(db.close());
        }
        const QString next = nameOf('2');
        QVERIFY(QFile::copy(Database::filePath(earlier), Database::filePath(next)));

        const QHash<QString, QString> expected{{"plain", "failed/timeout"},
                                               {"command line", "sending/-"},
                                               {"delivered", "delivered/-"},
                                               {"room post", "received/-"}};
        {
            Database db(next);
            QCOMPARE(statuses(db), expected);
            // A send of this run may still own a row: a later opening in the same run leaves it.
            store(db, QStringLiteral("sending"), 0, QStringLiteral("this run"));
            await(db.close());
        }
        Database again(next);
        QCOMPARE(statuses(again).value(QStringLiteral("this run")), QStringLiteral("sending/-"));
        await(again.close());
    }
};

QTEST_GUILESS_MAIN(InterruptedSendsTest)
#include "tst_interrupted_sends.moc"
