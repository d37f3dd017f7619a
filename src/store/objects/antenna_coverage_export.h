#pragma once

#include "store/objects/exported_layer.h"

#include <QByteArray>
#include <QList>

#include <optional>

/** The coverage points file: the layers of the coverage tool. */
struct AntennaCoverageExport {
    std::optional<QList<ExportedLayer>> layers;

    /** "layers" missing or null gives no list; anything else of the wrong kind fails with FormatError. */
    static AntennaCoverageExport fromJson(const QJsonObject &json);
    /** {"layers": [...]} when the list is present (also empty), {} otherwise. */
    OrderedJson toJson() const;
    bool operator==(const AntennaCoverageExport &) const = default;

    QByteArray toFileText() const;
    /** As fromJson; a value of the wrong kind is named by its place ("The file's layers[0].latitude ..."). */
    static AntennaCoverageExport fromFileText(const QByteArray &text);
};
