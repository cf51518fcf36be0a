#pragma once

#include <QtCore/QByteArray>
#include "PactedKit/Support/JsonText.h"

#include <QtCore/QByteArrayView>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <memory>
#include <optional>

namespace pacted {

// Reads JSON in bulk, for the paths whose cost grows with what is stored (journal replay,
// cache restore, large lists): simdjson's on-demand parser tokenises, and the values come out
// as nlohmann::json, the type the rest of the kit edits. They come out as nlohmann's own
// parser would give them: an integer stays an integer (unsigned when it has no minus sign,
// as nlohmann reads it; a double when it is too large for 64 bits), any number with a
// fraction or an exponent is a double, strings are valid UTF-8, and a later duplicate key
// wins. Nesting deeper than the limit is refused, so no later copy or walk of the value can
// recurse without bound.
class BulkJsonReader
{
public:
    // The kit's one nesting bound: what the journal and the wire readers accept, a cache restore reads.
    static constexpr std::size_t kDefaultMaxDepth = wire::kMaxJsonNesting;

    // `bytes` is copied once into a padded buffer; parts of it are then parsed with parse().
    explicit BulkJsonReader(QByteArrayView bytes, std::size_t maxDepth = kDefaultMaxDepth);
    ~BulkJsonReader();
    BulkJsonReader(const BulkJsonReader &) = delete;
    BulkJsonReader &operator=(const BulkJsonReader &) = delete;

    // One JSON text at [start, start + length) of the bytes, surrounding whitespace allowed;
    // none when it is not exactly one JSON text, or nests too deeply.
    std::optional<nlohmann::json> parse(qsizetype start, qsizetype length);
    std::optional<nlohmann::json> parseAll() { return parse(0, m_size); }

private:
    struct State;
    std::unique_ptr<State> m_state;
    qsizetype m_size = 0;
};

// One JSON text, read as BulkJsonReader reads it.
std::optional<nlohmann::json> parseBulkJson(QByteArrayView bytes,
                                            std::size_t maxDepth = BulkJsonReader::kDefaultMaxDepth);

} // namespace pacted
