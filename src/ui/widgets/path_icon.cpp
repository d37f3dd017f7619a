#include "ui/widgets/path_icon.h"

#include <QPainter>

PathIcon::PathIcon(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void PathIcon::setStrokePath(const QString &path)
{
    if (m_strokePath == path)
        return;
    m_strokePath = path;
    rebuild();
    Q_EMIT pathsChanged();
}

void PathIcon::setFillPath(const QString &path)
{
    if (m_fillPath == path)
        return;
    m_fillPath = path;
    rebuild();
    Q_EMIT pathsChanged();
}

void PathIcon::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    rebuild();
    Q_EMIT colorChanged();
}

QByteArray PathIcon::document(const QString &strokePath, const QString &fillPath, const QColor &color)
{
    // SVG colours carry no alpha: it goes into the opacity attributes.
    const QByteArray rgb = color.name(QColor::HexRgb).toLatin1();
    const QByteArray alpha = QByteArray::number(color.alphaF(), 'g', 4);
    QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">)";
    if (!strokePath.isEmpty())
        svg += R"(<path fill="none" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" stroke=")" + rgb +
               R"(" stroke-opacity=")" + alpha + R"(" d=")" + strokePath.toHtmlEscaped().toUtf8() + R"("/>)";
    // Even-odd, so a mark drawn inside a filled shape is cut out whichever way it winds.
    if (!fillPath.isEmpty())
        svg += R"(<path stroke="none" fill-rule="evenodd" fill=")" + rgb + R"(" fill-opacity=")" + alpha + R"(" d=")" +
               fillPath.toHtmlEscaped().toUtf8() + R"("/>)";
    svg += "</svg>";
    return svg;
}

void PathIcon::rebuild()
{
    // Parsed when next drawn: an icon gets its paths and colour one at a time, and many are never shown.
    m_empty = m_strokePath.isEmpty() && m_fillPath.isEmpty();
    m_stale = !m_empty;
    update();
}

void PathIcon::paint(QPainter *painter)
{
    if (m_stale) {
        m_renderer.load(document(m_strokePath, m_fillPath, m_color));
        m_stale = false;
    }
    if (m_empty || !m_renderer.isValid())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    m_renderer.render(painter, QRectF(0, 0, width(), height()));
}
