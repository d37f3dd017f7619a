/*
 * Decodes image bytes once when the source is set and paints the kept image from then on; bytes
 * that cannot be decoded leave a null image, an implicit size of 0 and nothing painted.
 */
#include "ui/map/bytes_image.h"

#include <QPainter>

BytesImage::BytesImage(QQuickItem *parent) : QQuickPaintedItem(parent) {}

std::optional<QImage> BytesImage::decode(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    QImage image = QImage::fromData(bytes);
    if (image.isNull())
        return std::nullopt;
    return image;
}

void BytesImage::setSource(const QByteArray &bytes)
{
    if (bytes == m_source)
        return;
    m_source = bytes;
    m_image = decode(bytes).value_or(QImage());
    setImplicitSize(m_image.width(), m_image.height());
    Q_EMIT sourceChanged();
    update();
}

void BytesImage::paint(QPainter *painter)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    QSizeF size = m_image.size();
    // A 100 x 50 image in a 200 x 200 item becomes 200 x 100 and is drawn at (0, 50).
    size.scale(width(), height(), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter->drawImage(target, m_image);
}
