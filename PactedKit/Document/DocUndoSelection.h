#pragma once

#include <QtCore/QHashFunctions>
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

inline size_t qHash(const DocUndoSelection::Position &p, size_t seed = 0) noexcept
{
    return qHashMulti(seed, p.blockID, p.utf16Offset);
}

inline size_t qHash(const DocUndoSelection &s, size_t seed = 0) noexcept
{
    return qHashMulti(seed, s.start, s.end, int(s.scope));
}

inline size_t qHash(const DocTableCellUndoSelection &s, size_t seed = 0) noexcept
{
    return qHashMulti(seed, s.rowID, s.propertyID, s.location, s.length);
}

// How the table cell editor classifies a committed cell edit.
enum class DocTableCellUndoEditKind { typing, paste, composition };

} // namespace pacted
