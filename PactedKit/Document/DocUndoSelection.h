#pragma once

#include <QtCore/QString>

namespace pacted {

// A text selection remembered by an undo step: a range between two positions
// (a caret when they are equal), or the whole body of the document.
struct DocUndoSelection
{
    struct Position
    {
        QString blockID;
        qint64 utf16Offset = 0;
        friend bool operator==(const Position &, const Position &) = default;
    };
    enum class Scope { range, wholeBody };

    Position start;
    Position end;
    Scope scope = Scope::range;

    static DocUndoSelection caret(const QString &blockID, qint64 offset)
    {
        return {{blockID, offset}, {blockID, offset}, Scope::range};
    }
    friend bool operator==(const DocUndoSelection &, const DocUndoSelection &) = default;
};

// A selection inside one table cell: the row, the column's property and the
// selected UTF-16 range of the cell's text.
struct DocTableCellUndoSelection
{
    QString rowID;
    QString propertyID;
    qint64 location = 0;
    qint64 length = 0;
    friend bool operator==(const DocTableCellUndoSelection &, const DocTableCellUndoSelection &) = default;
};

// How the table cell editor classifies a committed cell edit.
enum class DocTableCellUndoEditKind { typing, paste, composition };

} // namespace pacted
