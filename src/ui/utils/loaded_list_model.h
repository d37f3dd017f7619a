#pragma once

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

/**
 * A list model that knows whether its first read has come. Until then an empty list says nothing
 * (its rows are still being read), so a view shows its empty state only when `loaded` and empty.
 * An owner with nothing to read (no database open) marks it loaded at once; one whose rows follow a
 * new file or connection sets it back until that read comes.
 */
class LoadedListModel : public QAbstractListModel
{
    Q_OBJECT
    // Known to QML only as the base of its models, so that tools see `loaded` on each of them.
    QML_ANONYMOUS
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)

public:
    using QAbstractListModel::QAbstractListModel;

    bool loaded() const { return m_loaded; }
    void markLoaded() { setLoaded(true); }
    void setLoaded(bool loaded)
    {
        if (m_loaded == loaded)
            return;
        m_loaded = loaded;
        Q_EMIT loadedChanged();
    }

Q_SIGNALS:
    void loadedChanged();

private:
    bool m_loaded = false;
};
