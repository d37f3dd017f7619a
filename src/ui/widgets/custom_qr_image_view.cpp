/*
 * Turns a text into an image of one pixel per QR module and stretches it when painting. The data
 * and colour setters rebuild that image before they emit, so a handler of dataChanged already
 * reads the new module count.
 */
#include "ui/widgets/custom_qr_image_view.h"

#include <QPainter>

#include <qrencode.h>

CustomQrImageView::CustomQrImageView(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setImplicitWidth(250);
    setImplicitHeight(250);
    setAntialiasing(false);
}

void CustomQrImageView::setData(const QString &data)
{
    if (data == m_data)
        return;
    m_data = data;
    m_matrix = encode(data.toUtf8(), m_color);
    Q_EMIT dataChanged();
    update();
}

void CustomQrImageView::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    // The colour is baked into the pixels, so a new one needs the image built again.
    m_matrix = encode(m_data.toUtf8(), m_color);
    Q_EMIT colorChanged();
    update();
}

QImage CustomQrImageView::encode(const QByteArray &utf8, const QColor &color)
{
    // 8-bit mode keeps every byte of the text as it is; version 0 lets the encoder pick the smallest.
    QRcode *code = QRcode_encodeData(int(utf8.size()), reinterpret_cast<const unsigned char *>(utf8.constData()), 0,
                                     QR_ECLEVEL_L);
    // The encoder gives null for empty or too long data; the null image then makes paint draw
    // nothing.
    if (!code)
        return {};
    QImage image(code->width, code->width, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                image.setPixelColor(x, y, color);
    QRcode_free(code);
    return image;
}

void CustomQrImageView::paint(QPainter *painter)
{
    if (m_matrix.isNull())
        return;
    const qreal side = std::min(width(), height());
    // Smoothing would blur the module edges: 25 modules over 250 units must become sharp squares
    // of 10.
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(QRectF(0, 0, side, side), m_matrix);
}
