#pragma once

// JSON text nested as deep as a test needs, written as text: the deepest values a reader
// must refuse could not be built as nlohmann values (building and copying them recurses
// once per level).

#include <QtCore/QByteArray>

namespace pacted::test {

// `levels` nested arrays around 1: "[[1]]" for 2.
inline QByteArray nestedArrays(int levels)
{
    return QByteArray(levels, '[') + '1' + QByteArray(levels, ']');
}

// `levels` nested objects around 1, each with the one key "k": {"k":{"k":1}} for 2.
inline QByteArray nestedObjects(int levels)
{
    QByteArray text;
    text.reserve(levels * 6 + 1);
    for (int i = 0; i < levels; ++i)
        text += "{\"k\":";
    text += '1';
    return text + QByteArray(levels, '}');
}

} // namespace pacted::test
