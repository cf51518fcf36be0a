#pragma once

// The fixed texts that the card view, its context menu and its accessibility
// description share.

#include <QtCore/QString>

namespace pacted::NoteCardCopy {

inline QString card() { return QStringLiteral("Card"); }
inline QString open() { return QStringLiteral("Open"); }
inline QString opensPage() { return QStringLiteral("Opens the page"); }
inline QString moveUp() { return QStringLiteral("Move up"); }
inline QString moveDown() { return QStringLiteral("Move down"); }
inline QString movedUp() { return QStringLiteral("Moved up"); }
inline QString movedDown() { return QStringLiteral("Moved down"); }
inline QString showAsLink() { return QStringLiteral("Show as Link"); }
inline QString deleteAction() { return QStringLiteral("Delete"); }
inline QString pageFailed() { return QStringLiteral("Couldn't make the page."); }

} // namespace pacted::NoteCardCopy
