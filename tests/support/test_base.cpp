/*
 * Puts a fresh environment around each test function: the directories, variables and clock are
 * ready before setUp() runs, and tearDown() runs before they are taken away.
 */
#include "test_base.h"

#include "radio/utils/clock.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

void TestBase::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    const QString home = m_home->path();
    const QStringList dirs{QStringLiteral(".config"), QStringLiteral(".local/share"), QStringLiteral(".cache"),
                           QStringLiteral("Documents")};
    for (const QString &dir : dirs)
        QVERIFY(QDir(home).mkpath(dir));
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toUtf8());
    Clock::setSource({});
    Clock::setTimeoutScale(1.0);
    // The pattern matches any text, so a warning during setUp() fails the test too.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    setUp();
}

void TestBase::cleanup()
{
    tearDown();
    Clock::setSource({});
    Clock::setTimeoutScale(1.0);
    // Deletes the directory tree, which tearDown() could still use.
    m_home.reset();
}
