#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>

/**
 * A QR code of a text: version chosen by the encoder, error correction L, square modules drawn in
 * the given colour on a transparent background.
 */
class CustomQrImageView : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString data READ data WRITE setData NOTIFY dataChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(int modules READ modules NOTIFY dataChanged)

public:
    explicit CustomQrImageView(QQuickItem *parent = nullptr);

    QString data() const { return m_data; }
    void setData(const QString &data);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    /** Modules per side, 0 when the text could not be encoded. */
    int modules() const { return m_matrix.width(); }

    /** The code as one pixel per module: dark modules opaque in the colour, the rest transparent. */
    static QImage encode(const QByteArray &utf8, const QColor &color);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void dataChanged();
    void colorChanged();

private:
    QString m_data;
    QColor m_color = Qt::black;
    QImage m_matrix;
};
