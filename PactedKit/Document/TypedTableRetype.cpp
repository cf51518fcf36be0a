#include "PactedKit/Document/CollabCanonical.h"
#include "PactedKit/Document/TypedTableEngine.h"
#include "PactedKit/Document/TypedTableEnginePrivate.h"

#include <algorithm>

namespace pacted::PactedTableEngine {

namespace Cmd = PactedTableCommands;
using Code = PactedTableRejection::Code;
using Type = PactedTablePropertyType;

namespace {

bool isSelectType(const QString &type)
{
    return type == QLatin1String("select") || type == QLatin1String("multi_select");
}

bool isTextType(const std::optional<Type> &type) { return type == Type::title || type == Type::text; }

// Runs that a link keeps: members "t", "marks" (holding only "link") and "href".
bool isPlainLinkRuns(const JSONValue &value)
{
    return std::all_of(value.array().begin(), value.array().end(), [](const JSONValue &run) {
        if (!run.isObject())
            return false;
        for (const auto &[key, member] : run.object()) {
            if (key == QLatin1String("t") || key == QLatin1String("href"))
                continue;
            if (key != QLatin1String("marks") || !member.isArray())
                return false;
            for (const JSONValue &mark : member.array()) {
                if (!mark.isString() || mark.string() != QLatin1String("link"))
                    return false;
            }
        }
        return true;
    });
}

const PactedTableOption *optionNamed(const PactedTableColumn &column, const QString &name)
{
    if (!column.options)
        return nullptr;
    for (const auto &option : *column.options) {
        if (PactedTableText::sameScalars(option.name, name))
            return &option;
    }
    return nullptr;
}

tl::expected<JSONValue, QString> checkedAs(const JSONValue &value, const PactedTableColumn &column)
{
    const auto check = PactedTableValues::check(value, column);
    if (!check.isOK())
        return tl::unexpected(check.message);
    return check.value;
}

bool sameCanonical(const JSONValue &a, const JSONValue &b)
{
    return CollabCanonical::encode(a) == CollabCanonical::encode(b);
}

std::vector<QString> sortedKeys(const auto &map)
{
    std::vector<QString> keys;
    for (const auto &entry : map)
        keys.push_back(entry.first);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const QString &a, const QString &b) { return PactedTableText::compareScalars(a, b) < 0; });
    return keys;
}

} // namespace

tl::expected<JSONValue, QString> convertValue(const PactedTableColumn &from, const PactedTableColumn &to,
                                              const JSONValue &value)
{
    if (value.isNull())
        return JSONValue();
    const auto source = from.propertyType();
    const auto target = to.propertyType();
    if (source == Type::checkbox && !(value.isBool() && value.boolValue()))
        return JSONValue();
    if (source == target || (isTextType(source) && isTextType(target)))
        return checkedAs(value, to);
    if (source == Type::select && target == Type::multiSelect)
        return checkedAs(JSONValue(JSONArray{value}), to);
    if (source == Type::multiSelect && target == Type::select) {
        const QStringList ids = PactedTableValues::optionIDs(value);
        if (ids.size() > 1)
            return tl::unexpected(QStringLiteral("holds more than one option"));
        return checkedAs(ids.isEmpty() ? JSONValue() : JSONValue(ids.front()), to);
    }
    const QString text = PactedTableText::trimmed(PactedTableText::cellText(from, value));
    if (isTextType(source) && target == Type::link && value.isArray()) {
        for (const JSONValue &run : value.array()) {
            const JSONValue href = run[QStringLiteral("href")];
            if (href.isString() && !PactedTableText::sameScalars(href.string(), text))
                return tl::unexpected(QStringLiteral("has a different link destination"));
        }
    }
    if (isTextType(source) && value.isArray() && PactedTableText::hasFormatting(value.array())) {
        if (target != Type::link || !isPlainLinkRuns(value))
            return tl::unexpected(QStringLiteral("has formatting"));
    }
    if (!target)
        return tl::unexpected(QStringLiteral("unknown property type"));
    switch (*target) {
    case Type::title:
    case Type::text: {
        if (text.isEmpty())
            return checkedAs(JSONValue(), to);
        JSONObject run{{QStringLiteral("t"), text}};
        if (source == Type::link) {
            run.emplace(QStringLiteral("marks"), JSONArray{QStringLiteral("link")});
            run.emplace(QStringLiteral("href"), text);
        }
        return checkedAs(JSONValue(JSONArray{JSONValue(std::move(run))}), to);
    }
    case Type::number: {
        if (text.isEmpty())
            return JSONValue();
        const auto number = PactedTableText::numberText(text);
        if (!number)
            return tl::unexpected(QStringLiteral("is not a number"));
        return JSONValue(*number);
    }
    case Type::select: {
        if (text.isEmpty())
            return JSONValue();
        const PactedTableOption *option = optionNamed(to, text);
        if (!option)
            return tl::unexpected(QStringLiteral("matches no option"));
        return JSONValue(option->id);
    }
    case Type::multiSelect: {
        JSONArray ids;
        for (const QString &part : PactedTableText::splitAtCommas(text)) {
            const QString name = PactedTableText::trimmed(part);
            if (name.isEmpty())
                continue;
            const PactedTableOption *option = optionNamed(to, name);
            if (!option)
                return tl::unexpected(QStringLiteral("matches no option"));
            ids.emplace_back(option->id);
        }
        return checkedAs(ids.empty() ? JSONValue() : JSONValue(std::move(ids)), to);
    }
    case Type::date:
        if (text.isEmpty())
            return JSONValue();
        if (!PactedTableValues::isValidDate(text))
            return tl::unexpected(QStringLiteral("is not a date"));
        return JSONValue(text);
    case Type::checkbox: {
        const QString folded = PactedTableText::folded(text);
        if (folded == QLatin1String("yes") || folded == QLatin1String("true"))
            return JSONValue(true);
        if (folded.isEmpty() || folded == QLatin1String("no") || folded == QLatin1String("false"))
            return JSONValue();
        return tl::unexpected(QStringLiteral("is not yes or no"));
    }
    case Type::link:
        if (text.isEmpty())
            return JSONValue();
        if (!PactedTableValues::isValidLink(text))
            return tl::unexpected(QStringLiteral("is not a link"));
        return JSONValue(text);
    }
    return tl::unexpected(QStringLiteral("unknown property type"));
}

PactedTableDecoded<PactedTableRetypePreview> previewRetype(const PactedDocBlock &table, const QString &propertyID,
                                                           const QString &type,
                                                           const std::optional<std::vector<PactedTableOption>> &options)
{
    if (!table.attrs)
        return tl::unexpected(PactedTableDecodeError{QStringLiteral("table has no attrs")});
    const auto attrs = PactedTableAttrs::fromAttrs(*table.attrs);
    if (!attrs)
        return tl::unexpected(attrs.error());
    PactedTableRetypePreview preview;
    preview.sourceDigest = sourceDigest(table, propertyID);
    const auto column = attrs->column(propertyID);
    if (!column)
        return preview;
    PactedTableColumn target = *column;
    target.type = type;
    if (options)
        target.options = options;
    for (const auto &row : table.children.value_or(PactedDocBlocks())) {
        if (row.id == attrs->headerRowID)
            continue;
        const JSONValue current = rowValue(row, propertyID);
        const auto converted = convertValue(*column, target, current);
        if (!converted) {
            preview.failures.push_back({row.id, converted.error()});
            continue;
        }
        if (!current.isNull() && !PactedTableText::isEmptyValue(current, *column))
            ++preview.converted;
        if (!sameCanonical(*converted, current))
            preview.values[row.id] = *converted;
    }
    return preview;
}

PactedTableResult<Step> updateProperty(Work &work, const Cmd::PropertyUpdate &c)
{
    return guarded([&]() -> Step {
        const int index = orRefuse(propertyIndex(work, c.propertyID));
        const PactedTableColumn property = work.attrs.columns[index];
        orRefuse(checkRevision(property.rev, c.expectedRev));
        const PactedTablePropertyPatch &patch = c.patch;
        const bool isTitle = property.type == QLatin1String("title");
        if (!isTitle && patch.type == QStringLiteral("title"))
            refuse(Code::titleProtected, QStringLiteral("a table has exactly one Title property"));
        if (isTitle && patch.type && *patch.type != QLatin1String("title"))
            refuse(Code::titleProtected, QStringLiteral("the Title property cannot change type"));

        PactedTableColumn patched = property;
        if (patch.name)
            patched.name = *patch.name;
        if (patch.type)
            patched.type = *patch.type;
        if (patch.options)
            patched.options = *patch.options;
        if (patch.width)
            patched.width = patch.width->value;
        if (patch.align)
            patched.align = patch.align->value ? std::optional(PactedTableCoding::alignmentName(*patch.align->value))
                                               : std::nullopt;
        if (!isSelectType(patched.type))
            patched.options.reset();
        patched.rev = c.expectedRev + 1;
        orRefuse(validateProperty(patched));

        const bool retype = patched.type != property.type;
        const QString digestBefore = sourceDigest(work.table, c.propertyID);
        if (retype && patch.expectedSourceDigest != digestBefore)
            refuse(Code::stalePreview, QStringLiteral("preview these values again before changing type"));
        if (patch.restoreValues && !retype)
            refuse(Code::invalidCommand, QStringLiteral("restore_values belongs to a guarded retype inverse"));
        if (retype) {
            Work patchedWork = work;
            patchedWork.attrs.columns[index] = patched;
            for (const auto &view : work.attrs.views)
                orRefuse(checkViewDefinition(patchedWork, view.definition));
        }
        const PactedTableOptionRemap remap = c.optionRemap.value_or(PactedTableOptionRemap());
        const auto hasOption = [](const PactedTableColumn &column, const QString &id) {
            const auto &options = column.options;
            return options && std::any_of(options->begin(), options->end(),
                                          [&](const PactedTableOption &o) { return o.id == id; });
        };
        for (const QString &from : sortedKeys(remap)) {
            const auto &to = remap.at(from);
            if (to && !hasOption(patched, *to))
                refuse(Code::optionMissing, QStringLiteral("no option ") + *to);
        }
        if (patch.restoreValues) {
            for (const QString &rowID : sortedKeys(*patch.restoreValues)) {
                const auto rows = work.dataRows();
                if (std::none_of(rows.begin(), rows.end(), [&](const PactedDocBlock *r) { return r->id == rowID; }))
                    refuse(Code::rowMissing, QStringLiteral("no row ") + rowID);
            }
        }

        struct Change {
            QString rowID;
            JSONValue before;
            JSONValue after;
        };
        std::vector<Change> changes;
        QStringList stillUsing;
        QStringList failed;
        QString firstReason;
        const bool bothSelect = isSelectType(property.type) && isSelectType(patched.type);
        for (const auto *row : work.dataRows()) {
            const JSONValue current = rowValue(*row, c.propertyID);
            if (patch.restoreValues && patch.restoreValues->count(row->id)) {
                const auto check = PactedTableValues::check(patch.restoreValues->at(row->id), patched);
                if (!check.isOK())
                    refuse(Code::invalidValue, check.message);
                if (!sameCanonical(check.value, current))
                    changes.push_back({row->id, current, check.value});
                continue;
            }
            JSONValue value = current;
            if (bothSelect && !current.isNull()) {
                const QStringList ids = current.isString() ? QStringList{current.string()}
                                                           : PactedTableValues::optionIDs(current);
                QStringList kept;
                bool removedInUse = false;
                for (const QString &id : ids) {
                    const auto remapped = remap.find(id);
                    if (remapped != remap.end()) {
                        if (remapped->second)
                            kept.append(*remapped->second);
                    } else if (hasOption(patched, id)) {
                        kept.append(id);
                    } else {
                        removedInUse = true;
                    }
                }
                if (removedInUse)
                    stillUsing.append(row->id);
                if (property.type == QLatin1String("select")) {
                    value = kept.isEmpty() ? JSONValue() : JSONValue(kept.front());
                } else {
                    JSONArray list;
                    for (const QString &id : kept)
                        list.emplace_back(id);
                    value = list.empty() ? JSONValue() : JSONValue(std::move(list));
                }
            }
            const auto converted = convertValue(property, patched, value);
            if (!converted) {
                failed.append(row->id);
                if (firstReason.isEmpty())
                    firstReason = converted.error();
                continue;
            }
            if (!sameCanonical(*converted, current))
                changes.push_back({row->id, current, *converted});
        }
        if (!stillUsing.isEmpty())
            refuse(Code::optionInUse, QStringLiteral("rows still use a removed option; choose a replacement or clear them"),
                   stillUsing);
        if (!failed.isEmpty())
            refuse(Code::retypeLossy, QStringLiteral("a value ") + firstReason, failed);

        auto &rows = *work.table.children;
        for (const auto &change : changes) {
            const auto it = std::find_if(rows.begin(), rows.end(), [&](const PactedDocBlock &r) { return r.id == change.rowID; });
            setRowValue(*it, c.propertyID, change.after);
        }
        work.attrs.columns[index] = patched;

        PactedTablePropertyPatch inverse;
        if (patch.name)
            inverse.name = property.name;
        if (patch.type)
            inverse.type = property.type;
        if (patch.options || (!patched.options && property.options))
            inverse.options = property.options.value_or(std::vector<PactedTableOption>());
        if (patch.width)
            inverse.width = PactedTableNullable<double>{property.width};
        if (patch.align)
            inverse.align = PactedTableNullable<PactedTableAlignment>{
                property.align ? PactedTableCoding::alignmentFromWire(*property.align) : std::nullopt};

        Step step;
        if (retype) {
            inverse.expectedSourceDigest = sourceDigest(work.block(), c.propertyID);
            PactedTableRowValues restore;
            for (const auto &change : changes)
                restore[change.rowID] = PactedTableCoding::cellValueFromJSON(change.before).value_or(JSONValue());
            inverse.restoreValues = std::move(restore);
            step.inverse.push_back(Cmd::PropertyUpdate{c.propertyID, *patched.rev, inverse, std::nullopt});
        } else {
            for (const auto &change : changes) {
                if (!change.after.isNull())
                    step.inverse.push_back(Cmd::CellSet{change.rowID, c.propertyID, change.after, JSONValue()});
            }
            std::optional<PactedTableOptionRemap> inverseRemap;
            if (inverse.options && isSelectType(patched.type)) {
                PactedTableOptionRemap added;
                for (const auto &option : patched.options.value_or(std::vector<PactedTableOption>())) {
                    if (!hasOption(property, option.id))
                        added.emplace(option.id, std::nullopt);
                }
                if (!added.empty())
                    inverseRemap = std::move(added);
            }
            step.inverse.push_back(Cmd::PropertyUpdate{c.propertyID, *patched.rev, inverse, std::move(inverseRemap)});
            for (const auto &change : changes) {
                if (!change.before.isNull())
                    step.inverse.push_back(Cmd::CellSet{change.rowID, c.propertyID, JSONValue(),
                                                        PactedTableCoding::cellValueFromJSON(change.before).value_or(JSONValue())});
            }
        }
        for (const auto &change : changes)
            step.rows.append(change.rowID);
        step.properties = {c.propertyID};
        step.invalidations = changes.empty() ? std::vector{PactedTableInvalidation::schema}
                                             : std::vector{PactedTableInvalidation::schema, PactedTableInvalidation::values};
        return step;
    });
}

} // namespace pacted::PactedTableEngine
