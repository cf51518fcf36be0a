#include "PactedKit/Records/NoteTemplates.h"

#include "PactedKit/Records/DocRecordReader.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

#include <cmath>

namespace pacted {

namespace {

using json = nlohmann::json;
using namespace docrecord;

void put(json &out, const char *key, const QString &value)
{
    out[key] = value.toStdString();
}

template <class T>
void putOptional(json &out, const char *key, const std::optional<T> &value)
{
    if (!value)
        return;
    if constexpr (std::is_same_v<T, QString>)
        out[key] = value->toStdString();
    else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, qint64>)
        out[key] = *value;
    else if constexpr (std::is_same_v<T, double>)
        out[key] = *value;
    else
        out[key] = value->toJson();
}

const QSet<QString> &legacyTypeNames()
{
    static const QSet<QString> names{"heading", "paragraph", "todo",    "list_item", "quote",
                                     "callout", "code",      "divider", "image",     "embed"};
    return names;
}

} // namespace

tl::expected<BlockProvenance, QString> BlockProvenance::fromJson(const json &object)
{
    return readRecord<BlockProvenance>(object, [](const Reader &r) {
        return BlockProvenance{r.string("kind"), r.string("slotKey")};
    });
}

json BlockProvenance::toJson() const
{
    json out = json::object();
    put(out, "kind", kind);
    put(out, "slotKey", slotKey);
    return out;
}

tl::expected<SlotRoute, QString> SlotRoute::fromJson(const json &object)
{
    return readRecord<SlotRoute>(object, [](const Reader &r) { return SlotRoute{r.string("kind"), r.string("predicate")}; });
}

json SlotRoute::toJson() const
{
    json out = json::object();
    put(out, "kind", kind);
    put(out, "predicate", predicate);
    return out;
}

tl::expected<SlotAttrs, QString> SlotAttrs::fromJson(const json &object)
{
    return readRecord<SlotAttrs>(object, [](const Reader &r) {
        return SlotAttrs{r.optionalInteger("level"), r.optionalString("kind")};
    });
}

json SlotAttrs::toJson() const
{
    json out = json::object();
    putOptional(out, "level", level);
    putOptional(out, "kind", kind);
    return out;
}

tl::expected<TemplateSlot, QString> TemplateSlot::fromJson(const json &object)
{
    return readRecord<TemplateSlot>(object, [](const Reader &r) {
        TemplateSlot slot;
        slot.key = r.string("key");
        slot.type = r.string("type");
        if (!legacyTypeNames().contains(slot.type))
            throw RecordError{QStringLiteral("unknown slot block type \"%1\"").arg(slot.type)};
        slot.role = r.string("role");
        slot.placeholder = r.optionalString("placeholder");
        slot.attrs = r.optionalRecord<SlotAttrs>("attrs");
        slot.routeTo = r.optionalRecord<SlotRoute>("routeTo");
        slot.promoteHint = r.optionalString("promoteHint");
        slot.fillHint = r.optionalString("fillHint");
        slot.freeform = r.optionalBool("freeform");
        slot.mono = r.optionalBool("mono");
        return slot;
    });
}

json TemplateSlot::toJson() const
{
    json out = json::object();
    put(out, "key", key);
    put(out, "type", type);
    put(out, "role", role);
    putOptional(out, "placeholder", placeholder);
    putOptional(out, "attrs", attrs);
    putOptional(out, "routeTo", routeTo);
    putOptional(out, "promoteHint", promoteHint);
    putOptional(out, "fillHint", fillHint);
    putOptional(out, "freeform", freeform);
    putOptional(out, "mono", mono);
    return out;
}

tl::expected<SlotMeta, QString> SlotMeta::fromJson(const json &object)
{
    return readRecord<SlotMeta>(object, [](const Reader &r) {
        SlotMeta meta;
        meta.role = r.optionalString("role");
        meta.routeTo = r.optionalRecord<SlotRoute>("routeTo");
        meta.promoteHint = r.optionalString("promoteHint");
        meta.fillHint = r.optionalString("fillHint");
        meta.freeform = r.optionalBool("freeform");
        meta.mono = r.optionalBool("mono");
        meta.salience = r.optionalDouble("salience");
        meta.placeholder = r.optionalString("placeholder");
        return meta;
    });
}

json SlotMeta::toJson() const
{
    json out = json::object();
    putOptional(out, "role", role);
    putOptional(out, "routeTo", routeTo);
    putOptional(out, "promoteHint", promoteHint);
    putOptional(out, "fillHint", fillHint);
    putOptional(out, "freeform", freeform);
    putOptional(out, "mono", mono);
    putOptional(out, "salience", salience);
    putOptional(out, "placeholder", placeholder);
    return out;
}

tl::expected<NoteTemplate, QString> NoteTemplate::fromJson(const json &object)
{
    return readRecord<NoteTemplate>(object, [](const Reader &r) {
        NoteTemplate t;
        t.id = r.string("id");
        t.name = r.string("name");
        t.noteShape = r.string("noteShape");
        t.triggers = r.strings("triggers");
        t.origin = r.string("origin");
        t.context = r.optionalString("context");
        t.category = r.optionalString("category");
        t.captureSlot = r.optionalString("captureSlot");
        t.icon = r.optionalString("icon");
        t.routeTag = r.optionalString("routeTag");
        t.demand = r.optionalString("demand");
        t.used = r.optionalInteger("used");
        const json &skeleton = r.required("skeleton");
        if (!skeleton.is_array())
            throw RecordError{QStringLiteral("\"skeleton\" must be an array")};
        for (const json &element : skeleton) {
            auto slot = TemplateSlot::fromJson(element);
            if (!slot)
                throw RecordError{slot.error()};
            t.skeleton.push_back(*slot);
        }
        return t;
    });
}

json NoteTemplate::toJson() const
{
    json out = json::object();
    put(out, "id", id);
    put(out, "name", name);
    put(out, "noteShape", noteShape);
    json list = json::array();
    for (const QString &trigger : triggers)
        list.push_back(trigger.toStdString());
    out["triggers"] = std::move(list);
    put(out, "origin", origin);
    putOptional(out, "context", context);
    putOptional(out, "category", category);
    putOptional(out, "captureSlot", captureSlot);
    putOptional(out, "icon", icon);
    putOptional(out, "routeTag", routeTag);
    putOptional(out, "demand", demand);
    putOptional(out, "used", used);
    json slotList = json::array();
    for (const auto &slot : skeleton)
        slotList.push_back(slot.toJson());
    out["skeleton"] = std::move(slotList);
    return out;
}

std::optional<double> PactedTemplates::roleSalience(const QString &role)
{
    static const QHash<QString, double> salience{{"rationale", 0.85}, {"quote", 0.7},   {"title", 0.6},
                                                 {"action", 0.55},    {"metric", 0.55}, {"freeform", 0.5},
                                                 {"label", 0.4}};
    auto it = salience.constFind(role);
    if (it == salience.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace pacted
