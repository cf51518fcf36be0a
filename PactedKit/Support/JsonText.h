#pragma once

// Reading JSON text from the wire and from disk, with its nesting bounded.
//
// A parsed value is copied, compared, dumped and decoded by functions that recurse
// once per level of nesting, so text nested thousands of levels deep (a hostile or
// corrupted row, file or frame) would overflow the stack long after it was parsed.
// Every reader of bytes goes through these functions: text nested deeper than
// kMaxJsonNesting is refused like text that is not JSON, before a value is built.
//
//   const auto rows = wire::parseBounded(response.body);
//   if (rows.is_discarded()) ... // not JSON, or nested too deep

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace pacted::wire {

// The deepest nesting of arrays and objects a value read from text may have (a
// top-level scalar is at level 0, the members of a top-level array at level 1).
// Far deeper than anything the kit writes (a document is written at most 32 blocks
// deep, about 70 levels), and shallow enough for every recursive walk of a value
// on a thread's stack. The bulk readers use the same bound.
inline constexpr int kMaxJsonNesting = 1024;

// True when no array or object in `text` is nested deeper than `limit` levels.
// Brackets inside strings do not count. Text that is not JSON gives an
// answer that only matters in that it never lets a deeper value through.
bool nestsWithin(std::string_view text, int limit = kMaxJsonNesting);

// The value of JSON text; a discarded value (is_discarded()) when the text is not
// JSON or nests deeper than kMaxJsonNesting. Never throws.
nlohmann::json parseBounded(std::string_view text);
nlohmann::json parseBounded(const std::string &text);
nlohmann::json parseBounded(QByteArrayView text);
nlohmann::json parseBounded(const QByteArray &text);

} // namespace pacted::wire
