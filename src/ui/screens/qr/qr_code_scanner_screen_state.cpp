/*
 * Finds QR codes in camera frames and in picked image files, and closes the scanner screen with
 * the first one found. Frames come from the capture session through the video sink the view
 * supplies; onFrame thins them out, shrinks them and hands them to the same decoder that reads a
 * picked photo. Both routes end in handleBarcode, whose flag lets one capture through. The opener
 * then passes the screen's result to textOf, which gives either the text or a refusal to show.
 */
#include "ui/screens/qr/qr_code_scanner_screen_state.h"

#include "radio/exceptions/errors.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/task_util.h"
#include "services/services/file_picker_service.h"
#include "services/services/service_locator.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/dialog_util.h"

#include <QCamera>
#include <QImageReader>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

namespace {
// A camera repeats a code many times a second; looking at a few frames a second finds it as soon.
constexpr qint64 frameIntervalMs = 150;
// Frames are read on the event loop: a code held up to the camera still reads at this size.
constexpr int largestFrameSide = 960;
} // namespace

QrCapture QrDecoder::decode(const QImage &image)
{
    QrCapture capture;
    if (image.isNull())
        return capture;
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    // The view borrows the pixels of gray, so gray must live until the reading is done. The row
    // stride is passed because QImage pads rows to four bytes: a picture 957 pixels wide takes 960
    // bytes a row.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints)) {
        if (!result.isValid())
            continue;
        QrBarcode barcode;
        const std::string text = result.text();
        // A code with empty text still counts as found, but its rawValue stays absent, which
        // textOf answers with its "no data" refusal.
        if (!text.empty())
            barcode.rawValue = QString::fromStdString(text);
        capture.append(barcode);
    }
    return capture;
}

std::optional<QrCapture> QrDecoder::analyzeImage(const QString &path)
{
    QImageReader reader(path);
    // Applies the orientation stored in the file, so a photo taken sideways is decoded upright.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        throw TextError(QStringLiteral("The image could not be read: ") + reader.errorString());
    QrCapture capture = decode(image);
    // An image without a code is not a failure: the caller gets nullopt and the scanner simply
    // stays open.
    if (capture.isEmpty())
        return std::nullopt;
    return capture;
}

QString QrCodeScannerScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("QrCodeScannerScreen")); }

QCoro::Task<std::optional<QVariant>> QrCodeScannerScreen::open()
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("QrCodeScannerScreen")));
    const QVariantMap properties;
    // The push itself is the task: no temporary lives inside a co_await.
    return NavigationHost::instance()->push(view, properties, routeName());
}

QrCodeScannerScreen::ScannedText QrCodeScannerScreen::textOf(const QVariant &result)
{
    // The type is checked first because value() on a foreign type yields a default barcode, which
    // would be refused as missing data instead of as a wrong format.
    if (result.metaType() != QMetaType::fromType<QrBarcode>())
        return {std::nullopt, QString::fromUtf8(invalidFormatText)};
    const QrBarcode barcode = result.value<QrBarcode>();
    if (!barcode.rawValue)
        return {std::nullopt, QStringLiteral("There is no data available.")};
    return {barcode.rawValue, QString()};
}

QrCodeScannerScreenState::QrCodeScannerScreenState(QObject *parent) : QObject(parent)
{
    // Without any video input no session is built, so no backend pipeline runs for nothing.
    if (QMediaDevices::videoInputs().isEmpty())
        return;
    m_session = std::make_unique<QMediaCaptureSession>();
    m_camera = std::make_unique<QCamera>(QMediaDevices::defaultVideoInput());
    m_session->setCamera(m_camera.get());
    QObject::connect(m_camera.get(), &QCamera::activeChanged, this, &QrCodeScannerScreenState::changed);
    QObject::connect(m_camera.get(), &QCamera::errorOccurred, this, [this](QCamera::Error, const QString &text) {
        // The live view's errors are not the user's business; the view shows that no camera runs.
        AppLogger::logDebug(QStringLiteral("[QrCodeScannerScreen] camera error: ") + text);
        Q_EMIT changed();
    });
    m_camera->start();
}

QrCodeScannerScreenState::~QrCodeScannerScreenState()
{
    if (m_camera)
        m_camera->stop();
}

void QrCodeScannerScreenState::setVideoSink(QVideoSink *sink)
{
    if (sink == m_videoSink)
        return;
    // Without this, frames of the replaced sink would still reach onFrame.
    if (m_videoSink)
        QObject::disconnect(m_videoSink, nullptr, this, nullptr);
    m_videoSink = sink;
    if (m_session)
        m_session->setVideoSink(sink);
    if (sink)
        QObject::connect(sink, &QVideoSink::videoFrameChanged, this, &QrCodeScannerScreenState::onFrame);
    Q_EMIT changed();
}

bool QrCodeScannerScreenState::hasCamera() const
{
    return m_camera && m_camera->isAvailable() && m_camera->isActive();
}

void QrCodeScannerScreenState::onFrame(const QVideoFrame &frame)
{
    if (m_hasHandledCapture || !hasCamera() || !frame.isValid())
        return;
    // The timer is invalid until the first frame, so that one is decoded at once. After it, a
    // frame 100 ms later is dropped and one 150 ms later is read.
    if (m_sinceDecode.isValid() && m_sinceDecode.elapsed() < frameIntervalMs)
        return;
    m_sinceDecode.start();
    QImage image = frame.toImage();
    // Only larger frames are scaled, keeping their shape: 1920x1080 becomes 960x540, while 640x480
    // stays as it is.
    if (std::max(image.width(), image.height()) > largestFrameSide)
        image = image.scaled(largestFrameSide, largestFrameSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    handleBarcode(QrDecoder::decode(image));
}

void QrCodeScannerScreenState::handleBarcode(const QrCapture &capture)
{
    if (m_hasHandledCapture)
        return;
    // A capture without any barcode is no answer: the screen keeps scanning.
    if (capture.isEmpty())
        return;
    // Set before closing, so a frame or photo that arrives while the screen goes away cannot close
    // a second time.
    m_hasHandledCapture = true;
    ScreenUtil::closeIfOnTop(QrCodeScannerScreen::routeName(), QVariant::fromValue(capture.first()));
}

void QrCodeScannerScreenState::pickPhoto() { detachTask(pickPhotoTask(), QStringLiteral("the QR photo")); }

QCoro::Task<> QrCodeScannerScreenState::pickPhotoTask()
{
    // One picker at a time: the window has one file dialog.
    if (m_isPicking)
        co_return;
    // The screen can be destroyed while the file dialog is open; members may be touched after the
    // await only if this pointer still holds.
    QPointer<QrCodeScannerScreenState> self(this);
    std::exception_ptr failure;
    std::optional<QrCapture> capture;
    m_isPicking = true;
    Q_EMIT changed();
    try {
        const std::shared_ptr<FilePickerService> picker = ServiceLocator::get<FilePickerService>();
        QCoro::Task<std::optional<QString>> picking = picker->pickImage();
        const std::optional<QString> path = co_await std::move(picking);
        if (path)
            capture = QrDecoder::analyzeImage(*path);
    } catch (...) {
        // Kept for later because co_await is not allowed inside a catch block.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_isPicking = false;
    Q_EMIT changed();
    if (failure) {
        QCoro::Task<> shown = DialogUtil::showErrorException(failure);
        co_await std::move(shown);
        co_return;
    }
    if (capture)
        handleBarcode(*capture);
}
