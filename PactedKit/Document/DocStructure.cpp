#include "PactedKit/Document/DocStructure.h"

#include <QtCore/QLocale>

#include <cmath>

namespace pacted::DocStructure {

namespace {

QString valueText(const JSONValue &value)
{
    switch (value.kind()) {
    case JSONValue::Kind::Null: return QStringLiteral("null");
    case JSONValue::Kind::Bool: return value.boolValue() ? QStringLiteral("true") : QStringLiteral("false");
    case JSONValue::Kind::Number: {
        const double n = value.number();
        if (n == std::trunc(n) && n > -9.223372036854778e18 && n < 9.223372036854776e18)
            return QString::number(qint64(n));
        return QString::number(n, 'g', QLocale::FloatingPointShortest);
    }
    case JSONValue::Kind::String: return QLatin1Char('"') + value.string() + QLatin1Char('"');
    case JSONValue::Kind::Array: {
        QStringList parts;
        for (const JSONValue &e : value.array())
            parts.append(valueText(e));
        return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    case JSONValue::Kind::Object: {
        QStringList parts;
        for (const auto &[key, v] : value.object())
            parts.append(key + QLatin1Char(':') + valueText(v));
        return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    }
    return {};
}

QString runText(const PactedDocTextRun &run)
{
    QString out = QLatin1Char('"') + run.t + QLatin1Char('"');
    if (run.marks && !run.marks->isEmpty())
        out += QStringLiteral(" marks=") + run.marks->join(QLatin1Char('+'));
    if (run.href)
        out += QStringLiteral(" href=") + *run.href;
    return out;
}

QString runsText(const PactedDocTextRuns &runs)
{
    QStringList parts;
    for (const auto &run : runs)
        parts.append(runText(run));
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString attrsText(const JSONObject &attrs)
{
    QStringList parts;
    for (const auto &[key, value] : attrs)
        parts.append(key + QLatin1Char('=') + valueText(value));
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

QString typeNames(const PactedDocBlocks &blocks)
{
    QStringList names;
    for (const auto &block : blocks)
        names.append(block.type);
    return names.join(QLatin1Char(','));
}

} // namespace

JSONObject comparableAttrs(const PactedDocBlock &block)
{
    JSONObject attrs = block.attrs.value_or(JSONObject());
    attrs.erase(QStringLiteral("import"));
    return attrs;
}

std::optional<QString> firstDifference(const PactedDocBlocks &a, const PactedDocBlocks &b, const QString &path)
{
    if (a.size() != b.size())
        return path + QStringLiteral(": block count %1 vs %2 [").arg(a.size()).arg(b.size()) + typeNames(a)
               + QStringLiteral("] vs [") + typeNames(b) + QLatin1Char(']');
    for (size_t i = 0; i < a.size(); ++i) {
        const QString here = path + QStringLiteral("[%1]").arg(i);
        const PactedDocBlock &x = a[i];
        const PactedDocBlock &y = b[i];
        if (x.type != y.type)
            return here + QStringLiteral(": type '") + x.type + QStringLiteral("' vs '") + y.type + QLatin1Char('\'');
        const PactedDocTextRuns xr = x.text.value_or(PactedDocTextRuns());
        const PactedDocTextRuns yr = y.text.value_or(PactedDocTextRuns());
        if (xr != yr)
            return here + QStringLiteral(".text: ") + runsText(xr) + QStringLiteral(" vs ") + runsText(yr);
        const JSONObject xa = comparableAttrs(x);
        const JSONObject ya = comparableAttrs(y);
        if (xa != ya)
            return here + QStringLiteral(".attrs: ") + attrsText(xa) + QStringLiteral(" vs ") + attrsText(ya);
        if (auto inner = firstDifference(x.children.value_or(PactedDocBlocks()), y.children.value_or(PactedDocBlocks()), here))
            return inner;
    }
    return std::nullopt;
}

bool equivalent(const PactedDocBlocks &a, const PactedDocBlocks &b)
{
    return !firstDifference(a, b, QStringLiteral("root"));
}

} // namespace pacted::DocStructure
