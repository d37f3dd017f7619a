#pragma once

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QVariant>
#include <QVideoSink>

#include <memory>
#include <optional>

class QCamera;
class QMediaCaptureSession;
class QVideoFrame;


/** One barcode of a capture; its text is absent when the code holds no readable text. */
struct QrBarcode {
    std::optional<QString> rawValue;
    bool operator==(const QrBarcode &) const = default;
};
Q_DECLARE_METATYPE(QrBarcode)

/** What one look at a picture found, in the decoder's order. */
using QrCapture = QList<QrBarcode>;

namespace QrDecoder {
/** Every QR code in the picture; empty for a null picture or one without a code. */
QrCapture decode(const QImage &image);
/** The codes of an image file; none when it holds no code. A file that is not a readable image fails. */
std::optional<QrCapture> analyzeImage(const QString &path);
} // namespace QrDecoder

/** Opens the scanner; completes with the QrBarcode read, or none when the user went back. */
class QrCodeScannerScreen
{
public:
    QrCodeScannerScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open();

    static constexpr const char *invalidFormatText = "The data is not in the correct format.";
    /** A returned result's text, or the refusal its opener shows under "Invalid QR Code" when it holds none. */
    struct ScannedText {
        std::optional<QString> text;
        QString refusal;
    };
    static ScannedText textOf(const QVariant &result);
};

/**
 * The QR scanner: the first capture holding a barcode closes the screen with that barcode, once.
 * The camera's frames are decoded only while a camera is available and active: without one the
 * GStreamer backend still delivers test-pattern frames.
 */
class QrCodeScannerScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVideoSink *videoSink READ videoSink WRITE setVideoSink NOTIFY changed)
    Q_PROPERTY(bool hasCamera READ hasCamera NOTIFY changed)
    Q_PROPERTY(bool isPicking READ isPicking NOTIFY changed)

public:
    explicit QrCodeScannerScreenState(QObject *parent = nullptr);
    ~QrCodeScannerScreenState() override;

    QVideoSink *videoSink() const { return m_videoSink; }
    void setVideoSink(QVideoSink *sink);
    /** A camera is there and running. */
    bool hasCamera() const;
    bool isPicking() const { return m_isPicking; }
    bool hasHandledCapture() const { return m_hasHandledCapture; }

    /** Closes the screen with the capture's first barcode; every capture after the first that did is ignored. */
    void handleBarcode(const QrCapture &capture);
    /** Lets the user pick an image and reads it like a camera frame; a failure is shown as an error. */
    QCoro::Task<> pickPhotoTask();
    Q_INVOKABLE void pickPhoto();

Q_SIGNALS:
    void changed();

private:
    void onFrame(const QVideoFrame &frame);

    bool m_hasHandledCapture = false;
    bool m_isPicking = false;
    QPointer<QVideoSink> m_videoSink;
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QCamera> m_camera;
    QElapsedTimer m_sinceDecode;
};
