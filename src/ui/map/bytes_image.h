#pragma once

#include <QByteArray>
#include <QImage>
#include <QQuickPaintedItem>
#include <QSizeF>

#include <optional>

/**
 * An image decoded from bytes (PNG, JPEG, ... as Qt reads them), drawn scaled to fit the item with
 * its proportions kept and centred. Its implicit size is the image's.
 */
class BytesImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QByteArray source READ source WRITE setSource NOTIFY sourceChanged)
    /** False for no bytes or bytes that are no image. */
    Q_PROPERTY(bool valid READ valid NOTIFY sourceChanged)
    Q_PROPERTY(QSizeF sourceSize READ sourceSize NOTIFY sourceChanged)

public:
    explicit BytesImage(QQuickItem *parent = nullptr);

    QByteArray source() const { return m_source; }
    void setSource(const QByteArray &bytes);
    bool valid() const { return !m_image.isNull(); }
    QSizeF sourceSize() const { return m_image.size(); }

    /** The image in the bytes, or none when they hold none that Qt can read. */
    static std::optional<QImage> decode(const QByteArray &bytes);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void sourceChanged();

private:
    QByteArray m_source;
    QImage m_image;
};
