/*
 * Feeds a keyed list model one list after another and checks both the signals it sends and the
 * counts it returns. Short strings are parsed into rows, handed to a small model over
 * `updateRows`, and replayed by a mirror that listens to the model's signals. The mirror is seeded
 * by hand with the old list, so it matches the new one only if every insertion, removal, move and
 * change arrives with the right index. The last tests put the same strings through `RowsModel`,
 * where the loaded and count signals are checked as well.
 */
#include "test_base.h"
#include "ui/screens/rows_model.h"
#include "ui/utils/keyed_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {
struct Item {
    QChar key;
    int version = 0;
    // Compares key and version together, so a row that keeps its key but gets another version
    // counts as changed, not as the same row.
    bool operator==(const Item &) const = default;
};

// One character per row; a digit after a letter gives the row a new version ("b1").
QList<Item> itemsOf(const QString &text)
{
    QList<Item> items;
    for (QChar c : text) {
        // A digit at the very start has no row to belong to and becomes a key itself. With several
        // digits in a row the last one wins: "b12" gives b version 2.
        if (c.isDigit() && !items.isEmpty())
            items.last().version = c.digitValue();
        else
            items.append({c});
    }
    return items;
}

class ItemModel : public KeyedListModel
{
public:
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_items.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || role != Qt::DisplayRole)
            return {};
        // Key and version are both in the text, so a missed dataChanged leaves a stale digit in
        // the mirror. `textsOf` must build its strings the same way.
        return QString(m_items.at(index.row()).key) + QString::number(m_items.at(index.row()).version);
    }
    Update set(const QList<Item> &items)
    {
        return updateRows(m_items, items, [](const Item &item) { return item.key; },
                          [](const Item &a, const Item &b) { return a == b; });
    }

private:
    QList<Item> m_items;
};

// What a view holds: rebuilt only from the model's signals, so a wrong index in any of them shows.
class Mirror : public QObject
{
public:
    // Starts with no rows, even if the model has some: a test sets `rows` to the model's current
    // list before the next update. The model must outlive the calls made through the pointer.
    explicit Mirror(ItemModel *model) : m_model(model)
    {
        connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
            // The text is read from the model while the signal is handled, so the new rows must
            // already be in its list at these indexes.
            for (int row = first; row <= last; ++row)
                rows.insert(row, text(row));
        });
        connect(model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex &, int first, int last) { rows.remove(first, last - first + 1); });
        connect(model, &QAbstractItemModel::rowsMoved, this,
                [this](const QModelIndex &, int from, int, const QModelIndex &, int to) {
                    // Qt gives the target as a position before the move, while `QList::move` wants
                    // the final index. Moving row 0 behind the last of six rows arrives as to = 6
                    // and becomes move(0, 5). Only the first row of the range is used, so this
                    // follows moves of a single row.
                    rows.move(from, to > from ? to - 1 : to);
                });
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &first, const QModelIndex &last) {
                    for (int row = first.row(); row <= last.row(); ++row)
                        rows[row] = text(row);
                });
        connect(model, &QAbstractItemModel::modelReset, this, [this] {
            rows.clear();
            for (int row = 0; row < m_model->rowCount(); ++row)
                rows.append(text(row));
        });
    }
    QString text(int row) const { return m_model->data(m_model->index(row), Qt::DisplayRole).toString(); }
    QStringList rows;

private:
    ItemModel *m_model;
};

QStringList textsOf(const QList<Item> &items)
{
    QStringList texts;
    for (const Item &item : items)
        texts << QString(item.key) + QString::number(item.version);
    return texts;
}
} // namespace

// The keyed diff of list models: what a view rebuilds from the signals is the new list, in the fewest
// steps, and a list that changes too much is reset instead.
class KeyedListModelTest : public TestBase
{
    Q_OBJECT

private Q_SLOTS:
    void updates_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        // Counts stretches of neighbouring rows, not rows: "abcdefg" to "bdeg" loses a, c and f,
        // three runs, while e and f inserted together count as one.
        QTest::addColumn<int>("removedRuns");
        QTest::addColumn<int>("insertedRuns");
        // The fewest moves are the kept rows less the longest series already in order. For
        // "dafbec" that series is a, b, c, so 6 - 3 = 3.
        QTest::addColumn<int>("moved");
        QTest::addColumn<int>("changed");
        QTest::newRow("nothing changes") << "abcde" << "abcde" << 0 << 0 << 0 << 0;
        QTest::newRow("from empty") << "" << "abc" << 0 << 1 << 0 << 0;
        QTest::newRow("to empty") << "abc" << "" << 1 << 0 << 0 << 0;
        QTest::newRow("scattered removals") << "abcdefg" << "bdeg" << 3 << 0 << 0 << 0;
        QTest::newRow("scattered insertions") << "bdg" << "abcdefgh" << 0 << 4 << 0 << 0;
        QTest::newRow("first to last") << "abcdef" << "bcdefa" << 0 << 0 << 1 << 0;
        QTest::newRow("last to first") << "abcdef" << "fabcde" << 0 << 0 << 1 << 0;
        QTest::newRow("neighbours swapped") << "abcdef" << "abdcef" << 0 << 0 << 1 << 0;
        QTest::newRow("two apart swapped") << "abcdef" << "abedcf" << 0 << 0 << 2 << 0;
        QTest::newRow("reversed") << "abcd" << "dcba" << 0 << 0 << 3 << 0;
        QTest::newRow("interleaved") << "abcdef" << "dafbec" << 0 << 0 << 3 << 0;
        QTest::newRow("changed in place") << "abcd" << "ab1c2d" << 0 << 0 << 0 << 2;
        QTest::newRow("moved and changed") << "abcd" << "d3abc" << 0 << 0 << 1 << 1;
        // b, d and g go in three runs; x and yz come in two. Of the kept h, a, c, f, e, the series
        // a, c, f stays, so h and e move, and h also changes version.
        QTest::newRow("everything at once") << "abcdefgh" << "xh1acyzfe" << 3 << 2 << 2 << 1;
    }

    void updates()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, removedRuns);
        QFETCH(int, insertedRuns);
        QFETCH(int, moved);
        QFETCH(int, changed);
        ItemModel model;
        // Checks the model's consistency as its signals arrive and reports a violation as a test
        // failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.set(itemsOf(before));
        Mirror mirror(&model);
        mirror.rows = textsOf(itemsOf(before));
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

        const KeyedListModel::Update update = model.set(itemsOf(after));
        QCOMPARE(mirror.rows, textsOf(itemsOf(after)));
        QCOMPARE(resets.size(), 0);
        QCOMPARE(update.removedRuns, removedRuns);
        QCOMPARE(update.insertedRuns, insertedRuns);
        QCOMPARE(update.moved, moved);
        QCOMPARE(update.changed, changed);
    }

    void aLongListThatChangesMostlyIsReset_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<bool>("reset");
        // Reversing 40 rows takes 39 moves, reversing 5000 would take 4999. Dropping every other
        // row leaves 2500 separate runs to remove, so a reset is expected without any move.
        QTest::newRow("short list reversed: moves") << 40 << true << false;
        QTest::newRow("long list reversed: reset") << 5000 << true << true;
        QTest::newRow("long list, every other row removed: reset") << 5000 << false << true;
    }

    void aLongListThatChangesMostlyIsReset()
    {
        QFETCH(int, rows);
        QFETCH(bool, reversed);
        QFETCH(bool, reset);
        QList<Item> items;
        // Each row needs its own key, since a repeated key forces a reset by itself and would hide
        // the reason tested here.
        for (int i = 0; i < rows; ++i)
            items.append({QChar(0x4e00 + i)});
        QList<Item> next;
        if (reversed)
            next = QList<Item>(items.crbegin(), items.crend());
        else
            for (int i = 0; i < rows; i += 2)
                next.append(items.at(i));
        ItemModel model;
        model.set(items);
        Mirror mirror(&model);
        mirror.rows = textsOf(items);
        QCOMPARE(model.set(next).reset, reset);
        QCOMPARE(mirror.rows, textsOf(next));
    }

    void twoRowsUnderOneKeyReset()
    {
        ItemModel model;
        model.set(itemsOf(QStringLiteral("abc")));
        Mirror mirror(&model);
        // The second a makes the key ambiguous, so even this tiny list is reset, and the mirror
        // must still end up with all four rows.
        QVERIFY(model.set(itemsOf(QStringLiteral("abca"))).reset);
        QCOMPARE(mirror.rows, textsOf(itemsOf(QStringLiteral("abca"))));
    }

    // The small screens' rows: a row that goes or changes leaves the others' delegates, so a list
    // keeps its place (a neighbour removed from a scrolled list); the first list marks it loaded.
    void rowsModelAppliesANewListByKey_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("one row removed") << "abcde" << "abde";
        QTest::newRow("first and last removed") << "abcde" << "bcd";
        QTest::newRow("a row added") << "abd" << "abcd";
        QTest::newRow("a row changed") << "abcd" << "ab1cd";
        QTest::newRow("emptied") << "abc" << "";
    }
    void rowsModelAppliesANewListByKey()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        const auto rowsOf = [](const QString &text) {
            QList<QVariantMap> rows;
            for (const Item &item : itemsOf(text))
                rows.append({{QStringLiteral("key"), QString(item.key)}, {QStringLiteral("version"), item.version}});
            return rows;
        };
        RowsModel model({"key", "version"});
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Watches from before the first list, so the single signal expected at the end covers both
        // calls: the second must not announce loading again.
        QSignalSpy loads(&model, &LoadedListModel::loadedChanged);
        QVERIFY(!model.loaded());
        model.setRows(rowsOf(before));
        QVERIFY(model.loaded());
        // Created after the first list, so only the second one is held to updating without a
        // reset.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy counts(&model, &RowsModel::countChanged);
        model.setRows(rowsOf(after));
        QCOMPARE(resets.size(), 0);
        QCOMPARE(model.rows(), rowsOf(after));
        // One signal per update, however many runs it takes: "abcde" to "bcd" removes rows at both
        // ends but expects one. Sizes come from the parsed rows, as "ab1cd" is four rows.
        QCOMPARE(counts.size(), itemsOf(before).size() == itemsOf(after).size() ? 0 : 1);
        QCOMPARE(loads.size(), 1);
    }
};

QTEST_GUILESS_MAIN(KeyedListModelTest)
#include "tst_keyed_list_model.moc"
