#include "PactedKit/Records/AreaDef.h"

namespace pacted {

namespace {

const auto &areaFields()
{
    using T = AreaDef;
    static const auto table = std::tuple{
        field("key", &T::key, Rule::Required),
        field("label", &T::label, Rule::Required),
        field("color", &T::color, Rule::Required),
        field("icon", &T::icon, Rule::Optional),
        field("details", &T::details, Rule::Optional),
    };
    return table;
}

const auto &hintFields()
{
    using T = AreaRoutingHint;
    static const auto table = std::tuple{
        field("key", &T::key, Rule::Optional),
        field("label", &T::label, Rule::Required),
        field("details", &T::details, Rule::Optional),
    };
    return table;
}

std::optional<QString> trimmedDetails(const std::optional<QString> &details)
{
    if (!details)
        return std::nullopt;
    const QString text = details->trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

PACTED_DEFINE_RECORD_CODING(AreaDef, areaFields)
PACTED_DEFINE_RECORD_CODING(AreaRoutingHint, hintFields)

AreaRoutingHint AreaRoutingHint::make(std::optional<QString> key, QString label, std::optional<QString> details)
{
    return {std::move(key), std::move(label), trimmedDetails(details)};
}

AreaRoutingHint AreaRoutingHint::make(const AreaDef &area)
{
    return {area.key, area.label, trimmedDetails(area.details)};
}

} // namespace pacted
