#pragma once

// The canonical JSON text of block documents and JSON values, and the content
// hash built on it. Two replicas holding equal documents must produce the same
// bytes whatever order their maps iterate in, so the writer fixes everything:
// members sorted by key in UTF-16 code unit order (stable), no whitespace,
// whole numbers below 2^53 as integers, every other finite number as "#" and
// its IEEE-754 bit pattern in 16 lower-case hexadecimal digits (not standard
// JSON: it stands unquoted where a number would), non-finite numbers as null,
// and a fixed escaping of strings. Collaboration compares documents through
// the hash; the table engine and the text diff use the value writer for stable
// texts of JSON data. All functions are pure and may run on any thread.

#include "PactedKit/Records/PactedDocContent.h"
#include "PactedKit/Records/JSONValue.h"

#include <QtCore/QString>

namespace pacted::CollabCanonical {

// "[", each block's object, separated by ",", "]".
QString encodeArray(const PactedDocBlocks &blocks);
// The canonical text of one JSON value.
QString encode(const JSONValue &value);
// The canonical text of one block.
QString encodeBlock(const PactedDocBlock &block);

// Lower-case hexadecimal SHA-256 of the UTF-8 of `encodeArray(blocks)`.
QString hashBlocks(const PactedDocBlocks &blocks);
// The hash of the document's top-level blocks; the schema, the root's type,
// attributes and extra members do not enter it.
QString hashContent(const PactedDocContent &content);
// Lower-case hexadecimal SHA-256 of the UTF-8 of `text`.
QString hashText(const QString &text);

// A string literal: `"` and `\` escaped with a backslash; backspace, tab, line
// feed, form feed and carriage return as \b \t \n \f \r; every other scalar
// below U+0020 as \u and four lower-case hexadecimal digits; everything else
// (the solidus, U+007F, non-ASCII) as itself. A lone surrogate, which is no
// scalar, is written as U+FFFD, as its UTF-8 form would carry it.
QString quote(const QString &text);
// A number as described above.
QString encodeNumber(double value);

// The appending forms of the writers, for callers that build larger texts.
void appendQuoted(QString &out, const QString &text);
void appendNumber(QString &out, double value);
void appendValue(QString &out, const JSONValue &value);
void appendBlock(QString &out, const PactedDocBlock &block);
void appendBlocks(QString &out, const PactedDocBlocks &blocks);
void appendRun(QString &out, const PactedDocTextRun &run);
void appendMarkDef(QString &out, const PactedDocMarkDef &def);

// Orders keys by UTF-16 code units; a prefix sorts first.
bool keyLess(const QString &a, const QString &b);

} // namespace pacted::CollabCanonical
