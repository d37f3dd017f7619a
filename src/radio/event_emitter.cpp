/*
 * Keeps listeners by key and hands events to them through the Qt event queue. on and once store a
 * shared EventListener; emit posts one task per listener, and the task shares ownership of it. off
 * and offAll therefore clear the callback as well as dropping the registration, which is how a
 * removal reaches tasks already queued. The entry list has no lock, so calls belong on the
 * emitter's own thread.
 */
#include "radio/event_emitter.h"

#include "radio/exceptions/errors.h"
#include "radio/logging/app_logger.h"

QString EventKey::toString() const
{
    if (const int *code = std::get_if<int>(&m_value))
        return QString::number(*code);
    return std::get<QString>(m_value);
}

EventEmitter::Entry *EventEmitter::find(const EventKey &event)
{
    for (Entry &entry : m_entries)
        if (entry.key == event)
            return &entry;
    return nullptr;
}

const EventEmitter::Entry *EventEmitter::find(const EventKey &event) const
{
    return const_cast<EventEmitter *>(this)->find(event);
}

EventListenerPtr EventEmitter::on(const EventKey &event, EventListener::Callback callback)
{
    auto listener = std::make_shared<EventListener>(std::move(callback));
    Entry *entry = find(event);
    if (!entry) {
        m_entries.append(Entry{event, {}});
        // Looked up after the append, which may move the entries; an Entry pointer does not
        // outlive a change to m_entries.
        entry = &m_entries.last();
    }
    entry->listeners.append(listener);
    return listener;
}

EventListenerPtr EventEmitter::once(const EventKey &event, EventListener::Callback callback)
{
    // The lambda needs its own listener, which exists only once on returns, so it reads it from
    // this holder, filled below. A weak pointer keeps the listener from owning itself through its
    // callback.
    auto self = std::make_shared<std::weak_ptr<EventListener>>();
    auto listener = on(event, [this, event, self, callback = std::move(callback)](const std::any &data) {
        // Removed before the callback runs, so a second queued delivery finds it cleared.
        auto keep = callback;
        off(event, self->lock());
        keep(data);
    });
    *self = listener;
    return listener;
}

void EventEmitter::off(const EventKey &event, const EventListenerPtr &listener)
{
    if (!listener)
        return;
    // Done before the lookup, so it takes effect even if the key has no entry.
    listener->listener = nullptr;
    if (Entry *entry = find(event))
        entry->listeners.removeOne(listener);
}

void EventEmitter::offAll(const QList<EventKey> &keep)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (keep.contains(it->key)) {
            ++it;
            continue;
        }
        for (const auto &listener : it->listeners)
            listener->listener = nullptr;
        it = m_entries.erase(it);
    }
}

void EventEmitter::emit(const EventKey &event, std::any data)
{
    const Entry *entry = find(event);
    if (!entry)
        return;
    // All tasks share one const copy, so no listener can alter what the next receives.
    auto shared = std::make_shared<const std::any>(std::move(data));
    for (const EventListenerPtr &listener : entry->listeners) {
        // With this as context, tasks still pending are dropped when the emitter is destroyed.
        // Queueing also lets callbacks add or remove listeners without disturbing this loop.
        QMetaObject::invokeMethod(this, [listener, shared, event]() {
            if (!listener->listener)
                return;
            // An exception must not escape into the Qt event loop.
            try {
                // A copy: the callback may remove its own listener while it runs.
                auto callback = listener->listener;
                callback(*shared);
            } catch (const std::exception &e) {
                AppLogger::logDebug(QStringLiteral("[EventEmitter] unhandled failure in a listener of %1: %2")
                                        .arg(event.toString(), errorText(e)));
            } catch (...) {
                AppLogger::logDebug(QStringLiteral("[EventEmitter] unhandled failure in a listener of %1")
                                        .arg(event.toString()));
            }
        }, Qt::QueuedConnection);
    }
}

int EventEmitter::listenerCount(const EventKey &event) const
{
    const Entry *entry = find(event);
    return entry ? int(entry->listeners.size()) : 0;
}
