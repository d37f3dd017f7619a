#pragma once

// Header only: the support library does not link the services.

#include "radio/exceptions/errors.h"
#include "services/ui/file_saver.h"

#include <QByteArrayList>
#include <QStringList>

#include <optional>

/** Records what a save offers and answers with a path, a cancel (no answer) or a failure. */
class RecordingSaver : public FileSaver
{
public:
    QStringList names;
    QList<QByteArray> contents;
    std::optional<QString> answer = QStringLiteral("/tmp/chosen.txt");
    bool fails = false;

    QCoro::Task<std::optional<QString>> saveFile(QString suggestedName, QByteArray bytes, bool) override
    {
        names.append(suggestedName);
        contents.append(bytes);
        if (fails)
            throw TextError(QStringLiteral("Disk full"));
        co_return answer;
    }
};
