#pragma once

#include "ui/screens/screen_util.h"
#include "ui/utils/dialog_util.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

/**
 * What the option screens share: the spinner until the first read has ended, the one save at a time
 * with "Settings Saved!" or the failure's text, and reads whose failure is shown under a title.
 */
class OptionScreenState : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    /** Until the first read has ended, successfully or not. */
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY changed)

public:
    bool isLoading() const { return m_isLoading; }
    bool isSaving() const { return m_isSaving; }

    /** The first read with the spinner around it; run once by the view. */
    Q_INVOKABLE void start();
    Q_INVOKABLE void savePressed();
    QCoro::Task<> initialLoad();
    /** Reads everything the screen shows again, without the spinner. */
    virtual QCoro::Task<> reload() = 0;
    virtual QCoro::Task<> save();

Q_SIGNALS:
    void changed();
    /** The view takes the focus from its inputs (the keyboard goes). */
    void keyboardDismissRequested();

protected:
    explicit OptionScreenState(QObject *parent) : QObject(parent) {}

    /**
     * Sets the saving flag around the write (none: nothing is sent), tells the user how it went and,
     * when it went well and `thenReload`, reads the screen again; true when it went well. A second
     * call while one runs does nothing and gives false.
     */
    QCoro::Task<bool> saveWith(std::function<QCoro::Task<>()> write, bool thenReload = true);

    /** Stops as the screen goes: the radio reads the screen asks pass it. */
    std::stop_token closing() const { return m_closing.token(); }

    /** The value read, or none after showing the failure's text under the title (nothing once the screen is gone). */
    template <typename T>
    QCoro::Task<std::optional<T>> readOrSay(std::function<QCoro::Task<T>()> read, QString title)
    {
        QPointer<OptionScreenState> alive(this);
        std::exception_ptr failure;
        try {
            QCoro::Task<T> reading = read();
            T value = co_await std::move(reading);
            co_return std::optional<T>(std::move(value));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!alive)
            co_return std::nullopt;
        QCoro::Task<> shown = DialogUtil::showErrorException(failure, title);
        co_await std::move(shown);
        co_return std::nullopt;
    }

private:
    bool m_isLoading = true;
    bool m_isSaving = false;
    bool m_started = false;
    ScreenClosing m_closing;
};
