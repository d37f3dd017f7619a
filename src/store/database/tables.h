#pragma once

#include "store/database/channel_tables.h"
#include "store/database/contact_message_tables.h"
#include "store/database/contact_tables.h"
#include "store/database/repeat_and_block_tables.h"

/** The nine tables in declaration order (`allSchemaEntities` is the same list: no views or triggers). */
const QList<const TableDef *> &allTables();
inline const QList<const TableDef *> &allSchemaEntities() { return allTables(); }
