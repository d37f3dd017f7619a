#pragma once

#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

/**
 * Base of every QtTest class: each test function gets fresh XDG directories (config, data, cache,
 * documents under a temporary HOME), the system clock at scale 1, and fails on any Qt warning it did
 * not announce with QTest::ignoreMessage. Derived classes put per-test work in setUp(), not init().
 */
class TestBase : public QObject
{
    Q_OBJECT
protected:
    virtual void setUp() {}
    virtual void tearDown() {}
    /** The temporary HOME of the running test function. */
    QString homePath() const { return m_home ? m_home->path() : QString(); }

private Q_SLOTS:
    void init();
    void cleanup();

private:
    std::unique_ptr<QTemporaryDir> m_home;
};
