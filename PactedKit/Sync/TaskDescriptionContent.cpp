#include "PactedKit/Sync/TaskDescriptionContent.h"

#include "PactedKit/Support/JsonText.h"

#include <QtCore/QSet>

#include <cmath>
#include <vector>

namespace pacted {

namespace {

constexpr qint64 kMaxBlocks = 4096;
constexpr int kMaxDepth = 32;
constexpr qint64 kMaxRuns = 16384;
constexpr qint64 kMaxMapEntries = 16384;
constexpr qint64 kMaxJsonValues = 16384;
constexpr qint64 kMaxMarks = 128;

// UTF-8 length of `text`, counted only until it passes `limit` (then limit + 1).
qint64 utf8Length(const QString &text, qint64 limit)
{
    qint64 n = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size && n <= limit; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x80)
            n += 1;
        else if (c < 0x800)
            n += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            n += 4;
            ++i;
        } else
            n += 3;
    }
    return std::min(n, limit + 1);
}

class Budget
{
public:
    bool charge(qint64 amount)
    {
        if (amount > TaskDescriptionPreparedWrite::maxBytes - m_cost)
            return false;
        m_cost += amount;
        return true;
    }
    bool chargeText(const QString &text) { return charge(utf8Length(text, remaining())); }
    bool chargeText(const std::optional<QString> &text) { return !text || chargeText(*text); }
    qint64 remaining() const { return TaskDescriptionPreparedWrite::maxBytes - m_cost; }

    // One attrs or extra map: entry count, nesting, finite numbers, shared value count.
    bool chargeMap(const JSONObject &map)
    {
        if (qint64(map.size()) > kMaxMapEntries)
            return false;
        std::vector<std::pair<const JSONValue *, int>> stack;
        for (const auto &[key, value] : map) {
            if (!chargeText(key))
                return false;
            stack.emplace_back(&value, 1);
        }
        while (!stack.empty()) {
            const auto [value, level] = stack.back();
            stack.pop_back();
            if (level > kMaxDepth || ++m_values > kMaxJsonValues || !charge(1))
                return false;
            switch (value->kind()) {
            case JSONValue::Kind::Null:
            case JSONValue::Kind::Bool:
                if (!charge(4))
                    return false;
                break;
            case JSONValue::Kind::Number:
                if (!std::isfinite(value->number()) || !charge(8))
                    return false;
                break;
            case JSONValue::Kind::String:
                if (!chargeText(value->string()))
                    return false;
                break;
            case JSONValue::Kind::Array:
                for (const auto &element : value->array())
                    stack.emplace_back(&element, level + 1);
                break;
            case JSONValue::Kind::Object:
                for (const auto &[key, element] : value->object()) {
                    if (!chargeText(key))
                        return false;
                    stack.emplace_back(&element, level + 1);
                }
                break;
            }
        }
        return true;
    }
    bool chargeMap(const std::optional<JSONObject> &map) { return !map || chargeMap(*map); }

private:
    qint64 m_cost = 0;
    qint64 m_values = 0;
};

bool chargeRun(Budget &budget, const PactedDocTextRun &run)
{
    if (run.marks && run.marks->size() > kMaxMarks)
        return false;
    if (run.refs && run.refs->size() > kMaxMarks)
        return false;
    if (!budget.charge(8) || !budget.chargeText(run.t) || !budget.chargeText(run.href) || !budget.chargeText(run.color))
        return false;
    for (const auto *list : {&run.marks, &run.refs})
        if (*list)
            for (const auto &entry : **list)
                if (!budget.charge(2) || !budget.chargeText(entry))
                    return false;
    return budget.chargeMap(run.extra);
}

bool chargeMarkDef(Budget &budget, const QString &key, const PactedDocMarkDef &def)
{
    return budget.chargeText(key) && budget.chargeText(def.kind) && budget.chargeText(def.href)
        && budget.chargeText(def.entityID) && budget.chargeText(def.docID) && budget.chargeText(def.blockID)
        && budget.chargeMap(def.extra);
}

bool checkDocument(const PactedDocContent &content, const QString &derived)
{
    if (content.schema != PactedDocContent::schemaTag || content.doc.type != QLatin1String("doc"))
        return false;
    if (qint64(content.doc.blocks.size()) > kMaxBlocks)
        return false;
    if (utf8Length(derived, TaskDescriptionPreparedWrite::maxBytes) > TaskDescriptionPreparedWrite::maxBytes)
        return false;
    Budget budget;
    if (!budget.chargeMap(content.doc.attrs) || !budget.chargeMap(content.doc.extra))
        return false;
    std::vector<std::pair<const PactedDocBlock *, int>> stack;
    for (const auto &block : content.doc.blocks)
        stack.emplace_back(&block, 1);
    QSet<QString> ids;
    qint64 seen = 0;
    while (!stack.empty()) {
        const auto [block, level] = stack.back();
        stack.pop_back();
        if (++seen > kMaxBlocks || level > kMaxDepth)
            return false;
        const qint64 idLength = utf8Length(block->id, 128);
        const qint64 typeLength = utf8Length(block->type, 64);
        if (idLength == 0 || idLength > 128 || ids.contains(block->id) || typeLength == 0 || typeLength > 64)
            return false;
        ids.insert(block->id);
        const qint64 children = block->children ? qint64(block->children->size()) : 0;
        if ((block->text && qint64(block->text->size()) > kMaxRuns) || children > kMaxBlocks
            || (block->markDefs && qint64(block->markDefs->size()) > kMaxBlocks)
            || qint64(stack.size()) + children > kMaxBlocks)
            return false;
        if (!budget.charge(32) || !budget.charge(idLength) || !budget.charge(typeLength)
            || !budget.chargeText(block->raw) || !budget.chargeMap(block->attrs) || !budget.chargeMap(block->extra))
            return false;
        if (block->text)
            for (const auto &run : *block->text)
                if (!chargeRun(budget, run))
                    return false;
        if (block->markDefs)
            for (const auto &[key, def] : *block->markDefs)
                if (!chargeMarkDef(budget, key, def))
                    return false;
        if (block->children)
            for (const auto &child : *block->children)
                stack.emplace_back(&child, level + 1);
    }
    return true;
}

} // namespace

tl::expected<void, TaskDescriptionContentError> TaskDescriptionPreparedWrite::validate(const PactedDocContent &content,
                                                                                       const QString &derivedDescription)
{
    if (!checkDocument(content, derivedDescription))
        return tl::unexpected(TaskDescriptionContentError::invalidDocument);
    return {};
}

tl::expected<nlohmann::json, TaskDescriptionContentError>
TaskDescriptionPreparedWrite::makePayload(const PactedDocContent &content, const QString &derivedDescription)
{
    if (auto valid = validate(content, derivedDescription); !valid)
        return tl::unexpected(valid.error());
    const QByteArray encoded = content.encodedData();
    if (encoded.size() > maxBytes)
        return tl::unexpected(TaskDescriptionContentError::invalidDocument);
    const auto document = wire::parseBounded(encoded);
    if (document.is_discarded())
        return tl::unexpected(TaskDescriptionContentError::invalidDocument);
    nlohmann::json payload = nlohmann::json::object();
    payload["description_content"] = document;
    payload["description"] = derivedDescription.isEmpty() ? nlohmann::json(nullptr)
                                                          : nlohmann::json(derivedDescription.toStdString());
    return payload;
}

tl::expected<TaskDescriptionPreparedWrite, TaskDescriptionContentError>
TaskDescriptionPreparedWrite::prepare(const PactedDocContent &content, const QString &derivedDescription)
{
    auto payload = makePayload(content, derivedDescription);
    if (!payload)
        return tl::unexpected(payload.error());
    return TaskDescriptionPreparedWrite{content, derivedDescription, std::move(*payload)};
}

} // namespace pacted
