#pragma once
// The Kind column's titles: a source's kind text (FileKinds.h) is English data that the entry keeps and that
// the engine and the tables match on; the list shows it in the user's language through this lookup.
//
// The table is constant and built on first use (thread-safe static initialisation); any thread.

#include <QString>

// The text id of a kind text's title, or nullptr for a text that is no kind of the tables.
const char* FileKindTitleId(const QString& kind);
// The kind text as the list shows it: its translated title, or the text itself when it has none.
QString FileKindTitle(const QString& kind);
