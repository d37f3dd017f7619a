/*
 * Encodes texts with CustomQrImageView and has ZXing read them back, so the codes are judged by an
 * independent decoder as well as by single pixels. The macro stands before the ZXing header
 * because a header sees just the macros defined ahead of it.
 */
#define ZX_USE_UTF8
#include "test_base.h"
#include "ui/widgets/custom_qr_image_view.h"

#include <ZXing/ReadBarcode.h>

#include <QImage>
#include <QPainter>

namespace {
// What a camera would read back: the code scaled up on white with a quiet zone, decoded by ZXing.
std::optional<std::pair<QByteArray, QString>> readBack(const QImage &matrix)
{
    // Eight pixels per module and a margin of four modules, the quiet zone the QR standard asks
    // for. A 21-module code becomes 168 + 2 * 32 = 232 pixels wide.
    const int scale = 8, quiet = 4 * scale;
    QImage canvas(matrix.width() * scale + 2 * quiet, matrix.height() * scale + 2 * quiet, QImage::Format_ARGB32);
    // The matrix leaves its light modules transparent, so the white has to come from the canvas.
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.drawImage(QRect(quiet, quiet, matrix.width() * scale, matrix.height() * scale), matrix);
    painter.end();
    const QImage gray = canvas.convertToFormat(QImage::Format_Grayscale8);
    // The view borrows the pixels of gray without copying them, so gray must outlive the decoding.
    ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                          int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return std::nullopt;
    const auto &bytes = result.bytes();
    // The bytes are copied, since result ends with this function.
    return std::pair{QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())),
                     QString::fromStdString(result.ecLevel())};
}
} // namespace

class QrViewTest : public TestBase
{
    Q_OBJECT
private Q_SLOTS:
    void roundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("contact link") << QStringLiteral(
            "quorvane://contact/add?name=Base+Camp&public_key=a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90&type=1");
        QTest::newRow("utf-8 name") << QStringLiteral("quorvane://channel/add?name=Caf\u00e9 \u20ac&secret=00ff");
        QTest::newRow("one character") << QStringLiteral("x");
    }

    void roundTrip()
    {
        QFETCH(QString, text);
        const QImage matrix = CustomQrImageView::encode(text.toUtf8(), Qt::black);
        QVERIFY(!matrix.isNull());
        QCOMPARE(matrix.pixelColor(0, 0), QColor(Qt::black));   // a finder pattern's corner
        // The finder pattern covers modules 0 to 6, so index 7 is the first one outside it.
        QCOMPARE(matrix.pixelColor(7, 7).alpha(), 0);            // the separator next to it: transparent
        const auto read = readBack(matrix);
        QVERIFY(read);
        QCOMPARE(read->first, text.toUtf8());
        QCOMPARE(read->second, QStringLiteral("L"));
    }

    void colourFollowsTheTheme()
    {
        CustomQrImageView view;
        view.setData(QStringLiteral("abc"));
        // 21 modules a side is the smallest standard QR code.
        QVERIFY(view.modules() >= 21);
        QCOMPARE(view.implicitWidth(), 250.0);
        const QImage white = CustomQrImageView::encode("abc", Qt::white);
        QCOMPARE(white.pixelColor(0, 0), QColor(Qt::white));
    }
};

QTEST_MAIN(QrViewTest)
#include "tst_qr_view.moc"
