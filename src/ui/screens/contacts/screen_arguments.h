#pragma once

#include <QHash>

#include <optional>

/**
 * Values a screen's opener hands to the state its view creates, when they cannot travel as view
 * properties (rows, callbacks). The opener parks the value and passes the ticket; the state takes it
 * once. A ticket never taken (a push refused as a duplicate) is dropped by the next park's sweep.
 */
template <typename T>
class ScreenArguments
{
public:
    static int park(T value)
    {
        Store &s = store();
        // Only a handful of screens wait at once; older tickets were never opened.
        if (s.values.size() > 16)
            s.values.clear();
        const int ticket = ++s.next;
        s.values.insert(ticket, std::move(value));
        return ticket;
    }
    static std::optional<T> take(int ticket)
    {
        Store &s = store();
        auto it = s.values.find(ticket);
        if (it == s.values.end())
            return std::nullopt;
        T value = std::move(it.value());
        s.values.erase(it);
        return value;
    }

private:
    struct Store {
        int next = 0;
        QHash<int, T> values;
    };
    static Store &store()
    {
        static Store s;
        return s;
    }
};
