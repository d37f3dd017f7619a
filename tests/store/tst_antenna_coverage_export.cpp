/*
 * Pins the JSON text that AntennaCoverageExport writes and what it accepts when reading. Writing
 * is compared byte for byte, and the same text is read back to show that both directions agree.
 * The layer list is optional, so a missing list and an empty one are separate states. Values of
 * the wrong JSON kind raise a FormatError whose text names the path to the value.
 */
#include "radio/exceptions/errors.h"
#include "store/objects/antenna_coverage_export.h"
#include "test_base.h"

class AntennaCoverageExportTest : public TestBase
{
    Q_OBJECT
private Q_SLOTS:
    void layersAreWrittenByteExact()
    {
        AntennaCoverageExport file;
        // Layer A has a value in each field. Layer B leaves out the two optional ones, name and
        // the first height, which must appear as null rather than be dropped.
        file.layers = QList<ExportedLayer>{
            {QStringLiteral("A"), QStringLiteral("Summit"), -36.8, 174.75, 10, 2},
            {QStringLiteral("B"), std::nullopt, 12.0, 1e-7, std::nullopt, 0},
        };
        // Two-space indent, fixed key order and no newline at the end. A real keeps its decimal
        // point (12.0) or uses an exponent without padding (1e-7), while heights are plain
        // integers.
        const QByteArray expected = "{\n"
                                    "  \"layers\": [\n"
                                    "    {\n"
                                    "      \"letter\": \"A\",\n"
                                    "      \"name\": \"Summit\",\n"
                                    "      \"latitude\": -36.8,\n"
                                    "      \"longitude\": 174.75,\n"
                                    "      \"antenna_height_a\": 10,\n"
                                    "      \"antenna_height_b\": 2\n"
                                    "    },\n"
                                    "    {\n"
                                    "      \"letter\": \"B\",\n"
                                    "      \"name\": null,\n"
                                    "      \"latitude\": 12.0,\n"
                                    "      \"longitude\": 1e-7,\n"
                                    "      \"antenna_height_a\": null,\n"
                                    "      \"antenna_height_b\": 0\n"
                                    "    }\n"
                                    "  ]\n"
                                    "}";
        QCOMPARE(file.toFileText(), expected);
        QCOMPARE(AntennaCoverageExport::fromFileText(expected), file);
    }

    void presentEmptyListVersusNoList()
    {
        AntennaCoverageExport empty;
        empty.layers = QList<ExportedLayer>{};
        // An empty list is written on one line as [], and without a list the key itself is left
        // out, which gives {}.
        QCOMPARE(empty.toFileText(), QByteArray("{\n  \"layers\": []\n}"));
        QCOMPARE(AntennaCoverageExport().toFileText(), QByteArray("{}"));
        // The ! asks whether the optional holds a list, not whether that list is empty. A null and
        // an absent key both read as no list.
        QVERIFY(!AntennaCoverageExport::fromFileText(R"({"layers": null})").layers);
        QVERIFY(!AntennaCoverageExport::fromFileText("{}").layers);
        QCOMPARE(AntennaCoverageExport::fromFileText(R"({"layers": []})").layers, std::optional(QList<ExportedLayer>{}));
    }

    void readingTakesRealsAndIntegerParts()
    {
        // Latitude 5 is a JSON integer and still reads as the real 5.0. Heights lose their
        // fraction instead of being rounded: 10.99 becomes 10 and 2.9 becomes 2.
        const auto file = AntennaCoverageExport::fromFileText(
            R"({"layers": [{"letter": "C", "name": null, "latitude": 5, "longitude": -0.5, "antenna_height_a": 10.99, "antenna_height_b": 2.9}]})");
        QCOMPARE(file.layers->size(), 1);
        const ExportedLayer layer = file.layers->first();
        QCOMPARE(layer, (ExportedLayer{QStringLiteral("C"), std::nullopt, 5.0, -0.5, 10, 2}));
    }

    void wrongKindFailsTheRead_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("layers object") << QByteArray(R"({"layers": {}})") << "The file's layers must be an array, not an object.";
        QTest::newRow("layer not object") << QByteArray(R"({"layers": [1]})") << "The file's layers[0] must be an object, not a number.";
        QTest::newRow("letter number") << QByteArray(R"({"layers": [{"letter": 1}]})")
                                       << "The file's layers[0].letter must be a string, not a number.";
        // The letter is absent here, yet the refusal is about latitude: a missing key is not what
        // stops the read.
        QTest::newRow("latitude text") << QByteArray(R"({"layers": [{"latitude": "-36.8"}]})")
                                       << "The file's layers[0].latitude must be a number, not a string.";
        QTest::newRow("height boolean") << QByteArray(R"({"layers": [{"antenna_height_b": false}]})")
                                        << "The file's layers[0].antenna_height_b must be a number, not a boolean.";
        // The first layer is readable, so the index in the path must be that of the bad element,
        // counted from 0.
        QTest::newRow("later layer bad") << QByteArray(R"({"layers": [{"letter": "A"}, {"name": []}]})")
                                         << "The file's layers[1].name must be a string, not an array.";
        // The root has no path to name, so this refusal has a wording of its own.
        QTest::newRow("not an object") << QByteArray("[]") << "The JSON text is not an object";
    }
    void wrongKindFailsTheRead()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, refusal);
        // Stays empty if nothing is thrown, and the comparison then fails because each row expects
        // a text.
        QString shown;
        try {
            AntennaCoverageExport::fromFileText(text);
        } catch (const FormatError &e) {
            // Only FormatError is caught; an exception of another type escapes and fails the test.
            shown = e.text();
        }
        QCOMPARE(shown, refusal);
    }
};

QTEST_GUILESS_MAIN(AntennaCoverageExportTest)
#include "tst_antenna_coverage_export.moc"
