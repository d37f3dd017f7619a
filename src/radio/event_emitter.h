#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <any>
#include <functional>
#include <memory>
#include <variant>

/** An event key: a response or push code, or a text such as "rx", "connected". */
class EventKey
{
public:
    EventKey(int code) : m_value(code) {}
    EventKey(const char *text) : m_value(QString::fromLatin1(text)) {}
    EventKey(QString text) : m_value(std::move(text)) {}
    bool operator==(const EventKey &other) const = default;
    QString toString() const;

private:
    std::variant<int, QString> m_value;
};

/** One registration; its callback is cleared when it is removed and is never called again. */
class EventListener
{
public:
    using Callback = std::function<void(const std::any &)>;
    explicit EventListener(Callback callback) : listener(std::move(callback)) {}
    Callback listener;
};
using EventListenerPtr = std::shared_ptr<EventListener>;

/**
 * Per-key listeners; every delivery is its own queued task that looks at the callback only when it
 * runs, so a listener removed between emit and delivery receives nothing. The reply waiting of the
 * protocol depends on exactly these rules.
 */
class EventEmitter : public QObject
{
    Q_OBJECT
public:
    explicit EventEmitter(QObject *parent = nullptr) : QObject(parent) {}

    EventListenerPtr on(const EventKey &event, EventListener::Callback callback);
    EventListenerPtr once(const EventKey &event, EventListener::Callback callback);

    /** Typed forms: the event's data is taken as T (a wrong type is logged as a failed delivery). */
    template <typename T, typename F>
    EventListenerPtr on(const EventKey &event, F &&callback)
    {
        return on(event, typed<T>(std::forward<F>(callback)));
    }
    template <typename T, typename F>
    EventListenerPtr once(const EventKey &event, F &&callback)
    {
        return once(event, typed<T>(std::forward<F>(callback)));
    }

    void off(const EventKey &event, const EventListenerPtr &listener);
    /** Removes every key not in keep, clearing the callbacks of their listeners. */
    void offAll(const QList<EventKey> &keep = {});
    /** Returns at once; every listener of the key is called later, each in its own task. */
    void emit(const EventKey &event, std::any data = {});

    int listenerCount(const EventKey &event) const;

private:
    template <typename T, typename F>
    static EventListener::Callback typed(F &&callback)
    {
        return [callback = std::forward<F>(callback)](const std::any &data) {
            callback(std::any_cast<const T &>(data));
        };
    }

    struct Entry {
        EventKey key;
        QList<EventListenerPtr> listeners;
    };
    Entry *find(const EventKey &event);
    const Entry *find(const EventKey &event) const;

    QList<Entry> m_entries;   // in the order the keys were first used
};
