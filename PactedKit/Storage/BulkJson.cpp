#include "PactedKit/Storage/BulkJson.h"

#include <simdjson.h>

#include <cstdlib>
#include <string>

namespace pacted {

namespace od = simdjson::ondemand;

namespace {

bool rawToken(od::value &value, std::string_view &token)
{
    token = value.raw_json_token();
    return true;
}

bool rawToken(od::document &document, std::string_view &token)
{
    return document.raw_json_token().get(token) == simdjson::SUCCESS;
}

// Numbers as nlohmann reads them: an integer without a minus sign is unsigned, with one
// signed; a fraction or an exponent, or an integer beyond 64 bits, gives a double.
template<typename V>
bool readNumber(V &value, nlohmann::json &out)
{
    // JSON allows no leading zero ("01"), which the on-demand parser lets through.
    std::string_view token;
    if (!rawToken(value, token))
        return false;
    if (!token.empty() && token.front() == '-')
        token.remove_prefix(1);
    if (token.size() > 1 && token[0] == '0' && token[1] >= '0' && token[1] <= '9')
        return false;
    od::number_type type = od::number_type::floating_point_number;
    if (value.get_number_type().get(type) == simdjson::SUCCESS) {
        std::int64_t i;
        if (type == od::number_type::signed_integer && value.get_int64().get(i) == simdjson::SUCCESS) {
            if (i < 0)
                out = i;
            else
                out = std::uint64_t(i);
            return true;
        }
        std::uint64_t u;
        if (type == od::number_type::unsigned_integer && value.get_uint64().get(u) == simdjson::SUCCESS) {
            out = u;
            return true;
        }
    }
    double d;
    if (type == od::number_type::floating_point_number && value.get_double().get(d) == simdjson::SUCCESS) {
        out = d;
        return true;
    }
    // An integer beyond 64 bits, which nlohmann reads as the nearest double.
    if (!rawToken(value, token))
        return false;
    std::string text(token);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    const size_t digits = text.find_first_not_of("0123456789", text.starts_with('-') ? 1 : 0);
    if (text.empty() || digits != std::string::npos)
        return false;
    out = std::strtod(text.c_str(), nullptr);
    return true;
}

template<typename V>
bool convert(V &value, nlohmann::json &out, std::size_t depth, std::size_t maxDepth)
{
    od::json_type type;
    if (value.type().get(type) != simdjson::SUCCESS)
        return false;
    switch (type) {
    case od::json_type::object: {
        if (depth >= maxDepth)
            return false;
        od::object object;
        if (value.get_object().get(object) != simdjson::SUCCESS)
            return false;
        out = nlohmann::json::object();
        for (auto result : object) {
            od::field field;
            std::string_view key;
            if (std::move(result).get(field) != simdjson::SUCCESS || field.unescaped_key().get(key) != simdjson::SUCCESS)
                return false;
            nlohmann::json &slot = out[std::string(key)];
            if (!convert(field.value(), slot, depth + 1, maxDepth))
                return false;
        }
        return true;
    }
    case od::json_type::array: {
        if (depth >= maxDepth)
            return false;
        od::array array;
        if (value.get_array().get(array) != simdjson::SUCCESS)
            return false;
        out = nlohmann::json::array();
        for (auto result : array) {
            od::value item;
            if (std::move(result).get(item) != simdjson::SUCCESS)
                return false;
            out.push_back(nullptr);
            if (!convert(item, out.back(), depth + 1, maxDepth))
                return false;
        }
        return true;
    }
    case od::json_type::number:
        return readNumber(value, out);
    case od::json_type::string: {
        std::string_view text;
        if (value.get_string().get(text) != simdjson::SUCCESS)
            return false;
        out = std::string(text);
        return true;
    }
    case od::json_type::boolean: {
        bool b;
        if (value.get_bool().get(b) != simdjson::SUCCESS)
            return false;
        out = b;
        return true;
    }
    case od::json_type::null: {
        bool isNull = false;
        if (value.is_null().get(isNull) != simdjson::SUCCESS || !isNull)
            return false;
        out = nullptr;
        return true;
    }
    }
    return false;
}

// One JSON text at [begin, begin + length), with `allocated` readable bytes from begin.
std::optional<nlohmann::json> parseWith(od::parser &parser, const char *begin, std::size_t length,
                                        std::size_t allocated, std::size_t maxDepth)
{
    od::document document;
    if (parser.iterate(begin, length, allocated).get(document) != simdjson::SUCCESS)
        return std::nullopt;
    nlohmann::json out;
    if (!convert(document, out, 0, maxDepth))
        return std::nullopt;
    // Anything after the value but whitespace is an error; at the end there is no location.
    const char *after = nullptr;
    if (document.current_location().get(after) == simdjson::SUCCESS)
        return std::nullopt;
    return out;
}

} // namespace

struct BulkJsonReader::State
{
    simdjson::padded_string padded;
    od::parser parser;
    std::size_t maxDepth = kDefaultMaxDepth;
};

BulkJsonReader::BulkJsonReader(QByteArrayView bytes, std::size_t maxDepth)
    : m_state(std::make_unique<State>()), m_size(bytes.size())
{
    m_state->padded = simdjson::padded_string(bytes.data(), std::size_t(bytes.size()));
    m_state->maxDepth = maxDepth;
}

BulkJsonReader::~BulkJsonReader() = default;

std::optional<nlohmann::json> BulkJsonReader::parse(qsizetype start, qsizetype length)
{
    if (start < 0 || length < 0 || start + length > m_size)
        return std::nullopt;
    return parseWith(m_state->parser, m_state->padded.data() + start, std::size_t(length),
                     std::size_t(m_size - start) + simdjson::SIMDJSON_PADDING, m_state->maxDepth);
}

std::optional<nlohmann::json> parseBulkJson(QByteArrayView bytes, std::size_t maxDepth)
{
    // Small texts (journal lines, say) reuse one parser and buffer per thread; large ones get
    // their own, so that no thread keeps the memory of its largest text.
    constexpr qsizetype kReusedUpTo = 64 * 1024;
    if (bytes.size() > kReusedUpTo) {
        BulkJsonReader reader(bytes, maxDepth);
        return reader.parseAll();
    }
    thread_local od::parser parser;
    thread_local std::string buffer;
    buffer.assign(bytes.data(), std::size_t(bytes.size()));
    buffer.append(simdjson::SIMDJSON_PADDING, '\0');
    return parseWith(parser, buffer.data(), std::size_t(bytes.size()), buffer.size(), maxDepth);
}

} // namespace pacted
