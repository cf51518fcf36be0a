#pragma once

// Hashing of block documents (both forms) inside records: documents compare by value, and
// equal documents encode to identical bytes, so their encoding is hashed.

#include "PactedKit/Records/NoteContent.h"
#include "PactedKit/Records/PactedDocContent.h"
#include "PactedKit/Support/Json.h"

namespace pacted {

template <>
struct ValueHash<PactedDocContent>
{
    static size_t hash(const PactedDocContent &value, size_t seed)
    {
        return QtPrivate::QHashCombine()(seed, value.encodedData());
    }
};

template <>
struct ValueHash<NoteContent>
{
    static size_t hash(const NoteContent &value, size_t seed)
    {
        return QtPrivate::QHashCombine()(seed, value.encodedData().value_or(QByteArray()));
    }
};

} // namespace pacted
