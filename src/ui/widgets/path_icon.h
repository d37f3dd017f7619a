#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QSvgRenderer>

/**
 * A line icon given as SVG path data on a 24 by 24 grid: one path stroked 2 wide with round ends and
 * joins, one path filled, both in the colour, scaled to the item's size. Drawn by QPainter, so it
 * looks the same on every scene graph backend.
 */
class PathIcon : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString strokePath READ strokePath WRITE setStrokePath NOTIFY pathsChanged)
    Q_PROPERTY(QString fillPath READ fillPath WRITE setFillPath NOTIFY pathsChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit PathIcon(QQuickItem *parent = nullptr);

    QString strokePath() const { return m_strokePath; }
    void setStrokePath(const QString &path);
    QString fillPath() const { return m_fillPath; }
    void setFillPath(const QString &path);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    /** The SVG document drawn: empty paths are left out. */
    static QByteArray document(const QString &strokePath, const QString &fillPath, const QColor &color);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void pathsChanged();
    void colorChanged();

private:
    void rebuild();

    QString m_strokePath;
    QString m_fillPath;
    QColor m_color = Qt::white;
    QSvgRenderer m_renderer;
    bool m_empty = true;
    bool m_stale = false;
};
