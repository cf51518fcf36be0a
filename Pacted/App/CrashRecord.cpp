#include "Pacted/App/CrashRecord.h"

#include "PactedKit/Support/Json.h"

#include <QtCore/QTextBoundaryFinder>

#include <cmath>
#include <limits>

namespace pacted {

QString rawValue(MacCrashRecord::Kind kind)
{
    switch (kind) {
    case MacCrashRecord::Kind::signal:
        return QStringLiteral("signal");
    case MacCrashRecord::Kind::uncaughtException:
        return QStringLiteral("uncaughtException");
    case MacCrashRecord::Kind::osReport:
        return QStringLiteral("osReport");
    }
    return {};
}

std::optional<MacCrashRecord::Kind> crashKindFromRaw(const QString &raw)
{
    for (auto kind : {MacCrashRecord::Kind::signal, MacCrashRecord::Kind::uncaughtException, MacCrashRecord::Kind::osReport})
        if (rawValue(kind) == raw)
            return kind;
    return std::nullopt;
}

namespace {

// The user-perceived characters of a text, at most `limit` of them.
QStringList graphemes(const QString &text, int limit)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (out.size() < limit) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0 || next <= start)
            break;
        out.append(text.mid(start, next - start));
        start = next;
    }
    return out;
}

bool isLineBreakOrControl(const QString &g)
{
    if (g == QLatin1String("\r\n"))
        return true;
    const uint first = g.at(0).unicode();
    if (first == 0x0A || first == 0x0B || first == 0x0C || first == 0x0D || first == 0x85 || first == 0x2028
        || first == 0x2029)
        return true;
    return g.size() == 1 && first < 0x20;
}

std::optional<qint32> readInt32(const QString &text)
{
    bool ok = false;
    QString t = text;
    if (t.startsWith(QLatin1Char('+')))
        t.remove(0, 1);
    if (t.isEmpty() || t.startsWith(QLatin1Char('+')))
        return std::nullopt;
    const int value = t.toInt(&ok, 10);
    return ok ? std::optional<qint32>(value) : std::nullopt;
}

std::optional<double> readFiniteNumber(const QString &text)
{
    if (text.isEmpty() || text.trimmed() != text)
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

QString singleLine(const QString &text, int limit)
{
    QString out;
    for (const QString &g : graphemes(text, limit))
        out += isLineBreakOrControl(g) ? QStringLiteral(" ") : g;
    return out;
}

QString keySafe(const QString &text, int limit)
{
    QString out;
    for (const QString &g : graphemes(text, limit)) {
        if (g.size() != 1)
            continue;
        const QChar c = g.at(0);
        if (c.unicode() < 0x80 && (c.isLetterOrNumber() || c == QLatin1Char('_')))
            out += c;
    }
    return out;
}

QString MacCrashRecord::formatTimestamp(const QDateTime &at)
{
    return at.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

std::optional<QDateTime> MacCrashRecord::parseTimestamp(const QString &text)
{
    QDateTime at = QDateTime::fromString(text, Qt::ISODate);
    if (!at.isValid())
        return std::nullopt;
    return at;
}

std::optional<MacCrashRecord> MacCrashRecord::parse(const QString &text)
{
    bool inFrames = false;
    bool crashSeen = false;
    QMap<QString, QString> fields;
    MacCrashRecord record;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line == QLatin1String("--- frames ---")) {
            inFrames = true;
            continue;
        }
        if (inFrames) {
            const QString frame = line.trimmed();
            if (!frame.isEmpty() && record.frames.size() < 24)
                record.frames.append(frame.left(200));
            continue;
        }
        if (line == QLatin1String("--- crash ---")) {
            crashSeen = true;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq);
        const QString value = line.mid(eq + 1);
        if (key.startsWith(QLatin1String("ctx."))) {
            if (key.size() > 4)
                record.context.insert(key.mid(4), value);
            continue;
        }
        fields.insert(key, value);
    }
    const auto kind = crashKindFromRaw(fields.value(QStringLiteral("kind")));
    const auto at = readFiniteNumber(fields.value(QStringLiteral("at")));
    if (!crashSeen || fields.value(QStringLiteral("schema")) != QLatin1String(schemaTag) || !kind
        || fields.value(QStringLiteral("name")).isEmpty() || !at)
        return std::nullopt;
    record.kind = *kind;
    record.name = fields.value(QStringLiteral("name"));
    record.occurredAt = formatTimestamp(QDateTime::fromMSecsSinceEpoch(qint64(std::floor(*at)) * 1000, Qt::UTC));
    if (const auto launched = readFiniteNumber(fields.value(QStringLiteral("launched")))) {
        const double up = std::max(0.0, *at - *launched);
        if (up < double(std::numeric_limits<qint64>::max()))
            record.processUptimeSeconds = qint64(up);
    }
    record.signalNumber = readInt32(fields.value(QStringLiteral("signal")));
    const QString unknown = QStringLiteral("unknown");
    record.appVersion = fields.value(QStringLiteral("v"), unknown);
    record.build = fields.value(QStringLiteral("b"), unknown);
    record.osVersion = fields.value(QStringLiteral("os"), unknown);
    record.deviceModel = fields.value(QStringLiteral("dev"), unknown);
    record.processID = readInt32(fields.value(QStringLiteral("pid")));
    if (fields.contains(QStringLiteral("api")))
        record.apiErrorSummary = fields.value(QStringLiteral("api"));
    if (fields.contains(QStringLiteral("backend")))
        record.backendSummary = fields.value(QStringLiteral("backend"));
    return record;
}

QString MacCrashRecord::summaryLine() const
{
    QStringList parts{name};
    if (processUptimeSeconds)
        parts << QString::number(*processUptimeSeconds) + QStringLiteral("s in");
    parts << appVersion + QLatin1Char('(') + build + QLatin1Char(')');
    if (context.contains(QStringLiteral("surface")))
        parts << QStringLiteral("surface=") + context.value(QStringLiteral("surface"));
    if (apiErrorSummary && *apiErrorSummary != QLatin1String("none"))
        parts << QStringLiteral("api=") + *apiErrorSummary;
    if (backendSummary)
        parts << QStringLiteral("backend=") + *backendSummary;
    if (!frames.isEmpty())
        parts << QStringLiteral("top=") + frames.first();
    QString line = parts.join(QStringLiteral(" \u00b7 "));
    if (line.size() > 300)
        line = line.left(299) + QChar(0x2026);
    return line;
}

bool MacCrashRecord::isRecent(const QDateTime &now) const
{
    const auto at = parseTimestamp(occurredAt);
    if (!at)
        return false;
    const qint64 age = at->msecsTo(now);
    return age >= -60000 && age <= 604800000LL;
}

nlohmann::json MacCrashRecord::toJson() const
{
    nlohmann::json ctx = nlohmann::json::object();
    for (auto it = context.constBegin(); it != context.constEnd(); ++it)
        ctx[wire::toUtf8(it.key())] = wire::toUtf8(it.value());
    nlohmann::json frameList = nlohmann::json::array();
    for (const QString &f : frames)
        frameList.push_back(wire::toUtf8(f));
    nlohmann::json json = {{"schema", wire::toUtf8(schema)},       {"kind", wire::toUtf8(rawValue(kind))},
                           {"name", wire::toUtf8(name)},           {"occurredAt", wire::toUtf8(occurredAt)},
                           {"appVersion", wire::toUtf8(appVersion)}, {"build", wire::toUtf8(build)},
                           {"osVersion", wire::toUtf8(osVersion)}, {"deviceModel", wire::toUtf8(deviceModel)},
                           {"frames", std::move(frameList)},       {"context", std::move(ctx)}};
    if (signalNumber)
        json["signalNumber"] = *signalNumber;
    if (processID)
        json["processID"] = *processID;
    if (processUptimeSeconds)
        json["processUptimeSeconds"] = *processUptimeSeconds;
    if (terminationReason)
        json["terminationReason"] = wire::toUtf8(*terminationReason);
    if (apiErrorSummary)
        json["apiErrorSummary"] = wire::toUtf8(*apiErrorSummary);
    if (backendSummary)
        json["backendSummary"] = wire::toUtf8(*backendSummary);
    return json;
}

std::optional<MacCrashRecord> MacCrashRecord::fromJson(const nlohmann::json &json)
{
    if (!json.is_object())
        return std::nullopt;
    MacCrashRecord r;
    QString kindText;
    for (auto [key, field] : {std::pair{"schema", &r.schema}, std::pair{"kind", &kindText}, std::pair{"name", &r.name},
                              std::pair{"occurredAt", &r.occurredAt}, std::pair{"appVersion", &r.appVersion},
                              std::pair{"build", &r.build}, std::pair{"osVersion", &r.osVersion},
                              std::pair{"deviceModel", &r.deviceModel}}) {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_string())
            return std::nullopt;
        *field = wire::fromUtf8(it->get<std::string>());
    }
    const auto kind = crashKindFromRaw(kindText);
    const auto frames = json.find("frames");
    const auto ctx = json.find("context");
    if (!kind || frames == json.end() || !frames->is_array() || ctx == json.end() || !ctx->is_object())
        return std::nullopt;
    r.kind = *kind;
    for (const auto &f : *frames) {
        if (!f.is_string())
            return std::nullopt;
        r.frames.append(wire::fromUtf8(f.get<std::string>()));
    }
    for (auto it = ctx->begin(); it != ctx->end(); ++it) {
        if (!it.value().is_string())
            return std::nullopt;
        r.context.insert(wire::fromUtf8(it.key()), wire::fromUtf8(it.value().get<std::string>()));
    }
    for (auto [key, field] : {std::pair{"signalNumber", &r.signalNumber}, std::pair{"processID", &r.processID}}) {
        const auto it = json.find(key);
        if (it == json.end())
            continue;
        const auto n = wire::readInteger(*it);
        if (!n || *n < std::numeric_limits<qint32>::min() || *n > std::numeric_limits<qint32>::max())
            return std::nullopt;
        *field = qint32(*n);
    }
    if (const auto it = json.find("processUptimeSeconds"); it != json.end()) {
        const auto n = wire::readInteger(*it);
        if (!n)
            return std::nullopt;
        r.processUptimeSeconds = *n;
    }
    for (auto [key, field] : {std::pair{"terminationReason", &r.terminationReason},
                              std::pair{"apiErrorSummary", &r.apiErrorSummary},
                              std::pair{"backendSummary", &r.backendSummary}}) {
        const auto it = json.find(key);
        if (it == json.end())
            continue;
        if (!it->is_string())
            return std::nullopt;
        *field = wire::fromUtf8(it->get<std::string>());
    }
    return r;
}

} // namespace pacted
