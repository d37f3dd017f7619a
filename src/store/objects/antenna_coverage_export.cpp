/*
 * Converts the coverage points file between its text and a list of layers, leaving each layer's
 * fields to ExportedLayer. Reading and writing both keep a missing list apart from an empty one.
 */
#include "store/objects/antenna_coverage_export.h"

#include "radio/utils/json_util.h"

#include <QJsonArray>

AntennaCoverageExport AntennaCoverageExport::fromJson(const QJsonObject &json)
{
    AntennaCoverageExport file;
    if (const auto layers = JsonUtil::optionalArray(json, QStringLiteral("layers"))) {
        // Created before the loop so that {"layers": []} gives a present list of size 0, which
        // toJson() writes back as [] and not as a missing key.
        file.layers.emplace();
        for (qsizetype i = 0; i < layers->size(); ++i) {
            const QJsonValue layer = layers->at(i);
            // The index goes into the place named by an error: a bad second element is reported
            // under layers[1].
            file.layers->append(JsonUtil::within(QStringLiteral("layers[%1]").arg(i),
                                                 [&layer] { return ExportedLayer::fromJson(JsonUtil::toObject(layer)); }));
        }
    }
    return file;
}

OrderedJson AntennaCoverageExport::toJson() const
{
    OrderedJson json = OrderedJson::object();
    if (layers) {
        OrderedJson list = OrderedJson::array();
        for (const ExportedLayer &layer : *layers)
            list.append(layer.toJson());
        json.insert(QStringLiteral("layers"), list);
    }
    return json;
}

QByteArray AntennaCoverageExport::toFileText() const { return toJson().toJson(OrderedJson::Indent::TwoSpaces); }

AntennaCoverageExport AntennaCoverageExport::fromFileText(const QByteArray &text)
{
    // Parsing and conversion both run inside the wrapper, so failures of either are reported as
    // errors of the file.
    return JsonUtil::readingFile([&text] { return fromJson(JsonUtil::parseObject(text)); });
}
