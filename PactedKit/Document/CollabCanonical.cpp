#include "PactedKit/Document/CollabCanonical.h"

#include "PactedKit/Support/Digest.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace pacted::CollabCanonical {

namespace {

// A member the writer always knows by name; `tag` picks its value writer.
struct NamedMember
{
    QLatin1StringView key;
    int tag;
};

using ExtraEntry = const std::pair<const QString, JSONValue> *;

std::vector<ExtraEntry> sortedEntries(const JSONObject &object)
{
    std::vector<ExtraEntry> entries;
    entries.reserve(object.size());
    for (const auto &entry : object)
        entries.push_back(&entry);
    std::stable_sort(entries.begin(), entries.end(),
                     [](ExtraEntry a, ExtraEntry b) { return keyLess(a->first, b->first); });
    return entries;
}

// Writes an object whose named members (given already in key order) and extra
// entries are merged by key; a named member goes before an extra entry of the
// same key, which is then written as a second member.
template <class WriteNamed>
void writeObject(QString &out, const std::vector<NamedMember> &named, const JSONObject &extra,
                 WriteNamed writeNamed)
{
    const std::vector<ExtraEntry> extras = sortedEntries(extra);
    out += QLatin1Char('{');
    bool first = true;
    auto separator = [&] {
        if (!first)
            out += QLatin1Char(',');
        first = false;
    };
    size_t n = 0;
    size_t e = 0;
    while (n < named.size() || e < extras.size()) {
        const bool takeNamed = e == extras.size()
                               || (n < named.size() && !keyLess(extras[e]->first, QString(named[n].key)));
        separator();
        if (takeNamed) {
            appendQuoted(out, QString(named[n].key));
            out += QLatin1Char(':');
            writeNamed(named[n].tag);
            ++n;
        } else {
            appendQuoted(out, extras[e]->first);
            out += QLatin1Char(':');
            appendValue(out, extras[e]->second);
            ++e;
        }
    }
    out += QLatin1Char('}');
}

void appendStrings(QString &out, const QStringList &strings)
{
    out += QLatin1Char('[');
    for (qsizetype i = 0; i < strings.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        appendQuoted(out, strings[i]);
    }
    out += QLatin1Char(']');
}

void appendRuns(QString &out, const PactedDocTextRuns &runs)
{
    out += QLatin1Char('[');
    for (size_t i = 0; i < runs.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        appendRun(out, runs[i]);
    }
    out += QLatin1Char(']');
}

void appendMarkDefs(QString &out, const PactedDocMarkDefs &defs)
{
    std::vector<const std::pair<const QString, PactedDocMarkDef> *> entries;
    entries.reserve(defs.size());
    for (const auto &entry : defs)
        entries.push_back(&entry);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto *a, const auto *b) { return keyLess(a->first, b->first); });
    out += QLatin1Char('{');
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        appendQuoted(out, entries[i]->first);
        out += QLatin1Char(':');
        appendMarkDef(out, entries[i]->second);
    }
    out += QLatin1Char('}');
}

constexpr char kHex[] = "0123456789abcdef";

void appendObject(QString &out, const JSONObject &object)
{
    out += QLatin1Char('{');
    bool first = true;
    for (ExtraEntry entry : sortedEntries(object)) {
        if (!first)
            out += QLatin1Char(',');
        first = false;
        appendQuoted(out, entry->first);
        out += QLatin1Char(':');
        appendValue(out, entry->second);
    }
    out += QLatin1Char('}');
}

} // namespace

bool keyLess(const QString &a, const QString &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t *pa = reinterpret_cast<const char16_t *>(a.constData());
    const char16_t *pb = reinterpret_cast<const char16_t *>(b.constData());
    for (qsizetype i = 0; i < n; ++i) {
        if (pa[i] != pb[i])
            return pa[i] < pb[i];
    }
    return a.size() < b.size();
}

void appendQuoted(QString &out, const QString &text)
{
    out.reserve(out.size() + text.size() + 2);
    out += QLatin1Char('"');
    const qsizetype size = text.size();
    const QChar *data = text.constData();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i].unicode();
        switch (c) {
        case u'"': out += QLatin1String("\\\""); continue;
        case u'\\': out += QLatin1String("\\\\"); continue;
        case 0x08: out += QLatin1String("\\b"); continue;
        case 0x09: out += QLatin1String("\\t"); continue;
        case 0x0A: out += QLatin1String("\\n"); continue;
        case 0x0C: out += QLatin1String("\\f"); continue;
        case 0x0D: out += QLatin1String("\\r"); continue;
        default: break;
        }
        if (c < 0x20) {
            const char escaped[] = {'\\', 'u', '0', '0', kHex[(c >> 4) & 0xF], kHex[c & 0xF]};
            out += QLatin1StringView(escaped, sizeof escaped);
        } else if (QChar::isHighSurrogate(c)) {
            if (i + 1 < size && QChar::isLowSurrogate(data[i + 1].unicode())) {
                out += data[i];
                out += data[i + 1];
                ++i;
            } else {
                out += QChar(QChar::ReplacementCharacter);
            }
        } else if (QChar::isLowSurrogate(c)) {
            out += QChar(QChar::ReplacementCharacter);
        } else {
            out += data[i];
        }
    }
    out += QLatin1Char('"');
}

void appendNumber(QString &out, double value)
{
    if (!std::isfinite(value)) {
        out += QLatin1String("null");
        return;
    }
    constexpr double twoTo53 = 9007199254740992.0;
    if (value == std::trunc(value) && std::fabs(value) < twoTo53) {
        out += QString::number(static_cast<qint64>(value));
        return;
    }
    const auto bits = std::bit_cast<std::uint64_t>(value);
    char hex[17];
    hex[0] = '#';
    for (int i = 0; i < 16; ++i)
        hex[1 + i] = kHex[(bits >> (60 - 4 * i)) & 0xF];
    out += QLatin1StringView(hex, sizeof hex);
}

void appendValue(QString &out, const JSONValue &value)
{
    switch (value.kind()) {
    case JSONValue::Kind::Null: out += QLatin1String("null"); return;
    case JSONValue::Kind::Bool: out += value.boolValue() ? QLatin1String("true") : QLatin1String("false"); return;
    case JSONValue::Kind::Number: appendNumber(out, value.number()); return;
    case JSONValue::Kind::String: appendQuoted(out, value.string()); return;
    case JSONValue::Kind::Array: {
        out += QLatin1Char('[');
        bool first = true;
        for (const JSONValue &element : value.array()) {
            if (!first)
                out += QLatin1Char(',');
            first = false;
            appendValue(out, element);
        }
        out += QLatin1Char(']');
        return;
    }
    case JSONValue::Kind::Object: appendObject(out, value.object()); return;
    }
}

void appendRun(QString &out, const PactedDocTextRun &run)
{
    enum Tag { color, href, marks, refs, t };
    std::vector<NamedMember> named;
    named.reserve(5);
    if (run.color)
        named.push_back({QLatin1StringView("color"), color});
    if (run.href)
        named.push_back({QLatin1StringView("href"), href});
    if (run.marks)
        named.push_back({QLatin1StringView("marks"), marks});
    if (run.refs)
        named.push_back({QLatin1StringView("refs"), refs});
    named.push_back({QLatin1StringView("t"), t});
    writeObject(out, named, run.extra, [&](int tag) {
        switch (tag) {
        case color: appendQuoted(out, *run.color); break;
        case href: appendQuoted(out, *run.href); break;
        case marks: appendStrings(out, *run.marks); break;
        case refs: appendStrings(out, *run.refs); break;
        default: appendQuoted(out, run.t); break;
        }
    });
}

void appendMarkDef(QString &out, const PactedDocMarkDef &def)
{
    enum Tag { blockID, docID, entityID, href, kind };
    std::vector<NamedMember> named;
    named.reserve(5);
    if (def.blockID)
        named.push_back({QLatin1StringView("block_id"), blockID});
    if (def.docID)
        named.push_back({QLatin1StringView("doc_id"), docID});
    if (def.entityID)
        named.push_back({QLatin1StringView("entity_id"), entityID});
    if (def.href)
        named.push_back({QLatin1StringView("href"), href});
    named.push_back({QLatin1StringView("kind"), kind});
    writeObject(out, named, def.extra, [&](int tag) {
        switch (tag) {
        case blockID: appendQuoted(out, *def.blockID); break;
        case docID: appendQuoted(out, *def.docID); break;
        case entityID: appendQuoted(out, *def.entityID); break;
        case href: appendQuoted(out, *def.href); break;
        default: appendQuoted(out, def.kind); break;
        }
    });
}

void appendBlock(QString &out, const PactedDocBlock &block)
{
    enum Tag { attrs, children, id, markDefs, raw, text, type };
    std::vector<NamedMember> named;
    named.reserve(7);
    if (block.attrs)
        named.push_back({QLatin1StringView("attrs"), attrs});
    if (block.children)
        named.push_back({QLatin1StringView("children"), children});
    named.push_back({QLatin1StringView("id"), id});
    if (block.markDefs)
        named.push_back({QLatin1StringView("markDefs"), markDefs});
    if (block.raw)
        named.push_back({QLatin1StringView("raw"), raw});
    if (block.text)
        named.push_back({QLatin1StringView("text"), text});
    named.push_back({QLatin1StringView("type"), type});
    writeObject(out, named, block.extra, [&](int tag) {
        switch (tag) {
        case attrs: appendObject(out, *block.attrs); break;
        case children: appendBlocks(out, *block.children); break;
        case id: appendQuoted(out, block.id); break;
        case markDefs: appendMarkDefs(out, *block.markDefs); break;
        case raw: appendQuoted(out, *block.raw); break;
        case text: appendRuns(out, *block.text); break;
        default: appendQuoted(out, block.type); break;
        }
    });
}

void appendBlocks(QString &out, const PactedDocBlocks &blocks)
{
    out += QLatin1Char('[');
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        appendBlock(out, blocks[i]);
    }
    out += QLatin1Char(']');
}

QString encodeArray(const PactedDocBlocks &blocks)
{
    QString out;
    appendBlocks(out, blocks);
    return out;
}

QString encode(const JSONValue &value)
{
    QString out;
    appendValue(out, value);
    return out;
}

QString encodeBlock(const PactedDocBlock &block)
{
    QString out;
    appendBlock(out, block);
    return out;
}

QString quote(const QString &text)
{
    QString out;
    appendQuoted(out, text);
    return out;
}

QString encodeNumber(double value)
{
    QString out;
    appendNumber(out, value);
    return out;
}

QString hashBlocks(const PactedDocBlocks &blocks) { return stringSHA256Hex(encodeArray(blocks)); }

QString hashContent(const PactedDocContent &content) { return hashBlocks(content.doc.blocks); }

QString hashText(const QString &text) { return stringSHA256Hex(text); }

} // namespace pacted::CollabCanonical
