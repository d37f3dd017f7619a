#include "store/objects/antenna_coverage_export.h"

#include "radio/utils/json_util.h"

#include <QJsonArray>

AntennaCoverageExport AntennaCoverageExport::fromJson(const QJsonObject &json)
{
    AntennaCoverageExport file;
    if (const auto layers = JsonUtil::optionalArray(json, QStringLiteral("layers"))) {
        file.layers.emplace();
        for (const QJsonValue &layer : *layers)
            file.layers->append(ExportedLayer::fromJson(JsonUtil::toObject(layer, QStringLiteral("An element of \"layers\""))));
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
    return fromJson(JsonUtil::parseObject(text));
}
