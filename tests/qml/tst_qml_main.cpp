/*
 * Runs the QML tests with the application's own style and engine setup, and turns QML warnings
 * into a failed run. The test harness calls the slots of the setup object by name, and main reads
 * the collected warnings once the run is over.
 */
#include "ui/qml_setup.h"

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(Quorvane_UiPlugin)

// Collects every QML warning of the whole run, also those outside test functions (teardown).
class Setup : public QObject
{
    Q_OBJECT
public:
    QStringList warnings;

public Q_SLOTS:
    void applicationAvailable() { QmlSetup::setStyle(); }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        QmlSetup::configureEngine(*engine);
        connect(engine, &QQmlEngine::warnings, this, [this](const QList<QQmlError> &errors) {
            for (const QQmlError &error : errors)
                warnings << error.toString();
        });
    }
};

int main(int argc, char **argv)
{
    QTEST_SET_MAIN_SOURCE_PATH
    Setup setup;
    const int failures = quick_test_main_with_setup(argc, argv, "tst_qml", nullptr, &setup);
    if (!setup.warnings.isEmpty()) {
        for (const QString &warning : std::as_const(setup.warnings))
            std::fprintf(stderr, "QML warning: %s\n", qPrintable(warning));
        // Warnings alone end the run with 1, while a non-zero failure count is passed on
        // unchanged.
        return failures ? failures : 1;
    }
    return failures;
}

#include "tst_qml_main.moc"
