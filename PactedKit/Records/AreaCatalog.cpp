#include "PactedKit/Records/AreaCatalog.h"

#include "PactedKit/Records/TextScalars.h"
#include "PactedKit/Records/AreaPalette.h"

namespace pacted {

namespace {

AreaDef area(const char *key, const char *label, const char *color, const char *icon = nullptr)
{
    AreaDef def{QString::fromUtf8(key), QString::fromUtf8(label), QString::fromUtf8(color), std::nullopt,
                std::nullopt};
    if (icon)
        def.icon = QString::fromUtf8(icon);
    return def;
}

bool isAscii(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() > 0x7F)
            return false;
    }
    return true;
}

// Lower-casing; for ASCII text a byte-wise fold of A-Z gives the same result.
QString lowered(const QString &text)
{
    if (!isAscii(text))
        return text.toLower();
    QString out = text;
    for (QChar &c : out) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    }
    return out;
}

bool equalsFolded(const QString &a, const QString &lowerB)
{
    return lowered(a) == lowerB;
}

using text::isAlphanumeric;

bool containsSpace(const QString &text)
{
    for (QChar c : text) {
        if (c.isSpace())
            return true;
    }
    return false;
}

// The query of one resolution: normalised text, its lower-cased form, and
// its slug computed at most once, when first needed.
struct Query
{
    QString text;
    QString lower;
    mutable std::optional<QString> slugValue;

    explicit Query(QString t) : text(std::move(t)), lower(lowered(text)) {}
    const QString &slug() const
    {
        if (!slugValue)
            slugValue = AreaCatalog::slug(text);
        return *slugValue;
    }
};

const AreaDef *findArea(const Query &q, const AreaList &areas)
{
    for (const auto &a : areas) {
        if (a.key == q.text)
            return &a;
    }
    for (const auto &a : areas) {
        if (AreaCatalog::normalizedText(a.label) == q.text)
            return &a;
    }
    for (const auto &a : areas) {
        if (equalsFolded(a.key, q.lower))
            return &a;
    }
    for (const auto &a : areas) {
        if (equalsFolded(AreaCatalog::normalizedText(a.label), q.lower))
            return &a;
    }
    if (!q.slug().isEmpty()) {
        for (const auto &a : areas) {
            if (equalsFolded(a.key, q.slug()))
                return &a;
        }
    }
    return nullptr;
}

QString displayLabel(const AreaDef &area)
{
    const QString t = area.label.trimmed();
    if (containsSpace(t))
        return t == area.key ? AreaCatalog::humanized(t) : t;
    if (t == t.toLower() || t == area.key)
        return AreaCatalog::humanized(t);
    return t;
}

AreaCatalog::AreaIdentity matched(const AreaDef &area, AreaCatalog::AreaIdentity::Kind kind)
{
    return {area.key, displayLabel(area), area.color, kind, area.key};
}

} // namespace

QString AreaCatalog::kindRawValue(AreaIdentity::Kind kind)
{
    switch (kind) {
    case AreaIdentity::Kind::person:
        return QStringLiteral("person");
    case AreaIdentity::Kind::system:
        return QStringLiteral("system");
    case AreaIdentity::Kind::catalog:
        return QStringLiteral("catalog");
    case AreaIdentity::Kind::unknown:
        return QStringLiteral("unknown");
    }
    return {};
}

std::optional<AreaCatalog::AreaIdentity::Kind> AreaCatalog::kindFromRawValue(const QString &text)
{
    for (auto kind : {AreaIdentity::Kind::person, AreaIdentity::Kind::system, AreaIdentity::Kind::catalog,
                      AreaIdentity::Kind::unknown}) {
        if (kindRawValue(kind) == text)
            return kind;
    }
    return std::nullopt;
}

const AreaList &AreaCatalog::defaults()
{
    static const AreaList list{
        area("work", "Work", "#3A5BA0"),          area("business", "Business", "#3F7A5E"),
        area("health", "Health", "#B0567A"),      area("fitness", "Fitness", "#C2613D"),
        area("relationships", "Relationships", "#7C6BA6"), area("family", "Family", "#6E7B4F"),
        area("creative", "Creative", "#2E8079"),  area("money", "Money", "#5C8A6E"),
        area("mind", "Mind", "#4A6B8A"),          area("service", "Service", "#B0843A"),
        area("personal", "Personal", "#8B7A9E"),  area("learning", "Learning", "#6B8E7B"),
    };
    return list;
}

const QStringList &AreaCatalog::colorCycle()
{
    static const QStringList colors = [] {
        QStringList out;
        for (const auto &a : defaults())
            out << a.color;
        return out;
    }();
    return colors;
}

const AreaDef &AreaCatalog::pactedOnboarding()
{
    static const AreaDef def = area("pacted_onboarding", "Pacted Onboarding", "#173362");
    return def;
}

const AreaList &AreaCatalog::systemTaskAreas()
{
    static const AreaList list{pactedOnboarding()};
    return list;
}

const AreaList &AreaCatalog::goalBuilderAreas()
{
    static const AreaList list{
        area("body_health", "Body & Health", "#C2613D", "health"),
        area("career_craft", "Career & Craft", "#3A5BA0", "work"),
        area("wealth_money", "Wealth & Money", "#5C8A6E", "money"),
        area("relationships", "Relationships", "#7C6BA6", "people"),
        area("growth_mind", "Growth & Mind", "#4A6B8A", "mind"),
        area("school_study", "School & Study", "#6B8E7B", "learn"),
        area("productivity", "Productivity", "#8B7A9E", "focus"),
        area("hobbies", "Hobbies", "#2E8079", "craft"),
    };
    return list;
}

const std::map<QString, QString> &AreaCatalog::aliases()
{
    static const std::map<QString, QString> map{{QStringLiteral("ctg"), QStringLiteral("service")},
                                                {QStringLiteral("startup"), QStringLiteral("business")}};
    return map;
}

QString AreaCatalog::normalizedText(const QString &text)
{
    bool clean = true;
    for (qsizetype i = 0; i < text.size() && clean; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char(' ')) {
            if (i == 0 || i == text.size() - 1 || text[i - 1] == QLatin1Char(' '))
                clean = false;
        } else if (c.isSpace()) {
            clean = false;
        }
    }
    if (clean)
        return text;
    return text.simplified();
}

QString AreaCatalog::humanized(const QString &text)
{
    QString spaced = text;
    spaced.replace(QLatin1Char('_'), QLatin1Char(' ')).replace(QLatin1Char('-'), QLatin1Char(' '));
    const QString lower = spaced.simplified().toLower();
    if (lower.isEmpty())
        return lower;
    const QList<uint> scalars = lower.toUcs4();
    const char32_t first = scalars.first();
    return QString::fromUcs4(&first, 1).toUpper() + QString::fromUcs4(reinterpret_cast<const char32_t *>(scalars.constData()) + 1, scalars.size() - 1);
}

QString AreaCatalog::slug(const QString &text)
{
    QString out;
    bool separator = false;
    for (char32_t c : text.toLower().toUcs4()) {
        if (isAlphanumeric(c)) {
            if (separator && !out.isEmpty())
                out += QLatin1Char('_');
            separator = false;
            out += QString::fromUcs4(&c, 1);
        } else if (c == U' ' || c == U'-' || c == U'_' || QChar::isSpace(c)) {
            separator = true;
        }
    }
    return out;
}

AreaList AreaCatalog::resolved(const std::optional<AreaList> &areas)
{
    if (areas && !areas->empty())
        return *areas;
    return defaults();
}

AreaList AreaCatalog::taskAreas(const std::optional<AreaList> &areas)
{
    AreaList out = resolved(areas);
    for (const auto &system : systemTaskAreas()) {
        const bool present = std::any_of(out.begin(), out.end(), [&](const AreaDef &a) {
            return a.key.toLower() == system.key.toLower();
        });
        if (!present)
            out.push_back(system);
    }
    return out;
}

std::optional<AreaCatalog::AreaIdentity> AreaCatalog::identity(const std::optional<QString> &name,
                                                               const AreaList &areas)
{
    if (!name)
        return std::nullopt;
    const Query q(normalizedText(*name));
    if (q.text.isEmpty())
        return std::nullopt;
    using Kind = AreaIdentity::Kind;
    if (const AreaDef *a = findArea(q, areas))
        return matched(*a, Kind::person);
    if (const AreaDef *a = findArea(q, systemTaskAreas()))
        return matched(*a, Kind::system);
    if (auto alias = aliases().find(q.lower); alias != aliases().end()) {
        const Query target(alias->second);
        if (const AreaDef *a = findArea(target, areas))
            return matched(*a, Kind::person);
        if (const AreaDef *a = findArea(target, defaults()))
            return matched(*a, Kind::catalog);
    }
    if (const AreaDef *a = findArea(q, defaults()))
        return matched(*a, Kind::catalog);
    if (const AreaDef *a = findArea(q, OnboardingBreakdown::areas()))
        return matched(*a, Kind::catalog);
    const QString &s = q.slug();
    const QString label = (q.text != q.text.toLower() || q.text.contains(QLatin1Char(' '))) ? q.text
                                                                                           : humanized(q.text);
    return AreaIdentity{s.isEmpty() ? q.lower : s, label, std::nullopt, Kind::unknown, q.text};
}

std::optional<QString> AreaCatalog::colorHex(const std::optional<QString> &name, const AreaList &areas)
{
    auto id = identity(name, areas);
    return id ? id->color : std::nullopt;
}

QString AreaCatalog::label(const std::optional<QString> &name, const AreaList &areas)
{
    auto id = identity(name, areas);
    return id ? id->label : QString();
}

std::optional<QString> AreaCatalog::goalAreaKey(const std::optional<QString> &value, const AreaList &areas)
{
    auto id = identity(value, areas);
    if (!id)
        return std::nullopt;
    if (id->kind == AreaIdentity::Kind::person)
        return id->key;
    if (auto builderKey = enumFromWire<BuilderAreaKey>(id->key)) {
        if (auto area = BuilderAreaKeys::onboardingResolvedArea(*builderKey, areas)) {
            const bool listed = std::any_of(areas.begin(), areas.end(),
                                            [&](const AreaDef &a) { return a.key == area->key; });
            if (listed)
                return area->key;
        }
    }
    return id->key;
}

bool AreaCatalog::sameArea(const std::optional<QString> &a, const std::optional<QString> &b, const AreaList &areas)
{
    auto left = identity(a, areas);
    auto right = identity(b, areas);
    return left && right && left->key == right->key;
}

quint64 AreaCatalog::hexUInt(const QString &color)
{
    QString rest = color.startsWith(QLatin1Char('#')) ? color.mid(1) : color;
    bool negative = false;
    if (rest.startsWith(QLatin1Char('+'))) {
        rest = rest.mid(1);
    } else if (rest.startsWith(QLatin1Char('-'))) {
        negative = true;
        rest = rest.mid(1);
    }
    if (rest.isEmpty())
        return fallbackColorValue;
    quint64 value = 0;
    for (QChar c : rest) {
        int digit = -1;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digit = c.unicode() - '0';
        else if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            digit = c.unicode() - 'a' + 10;
        else if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
            digit = c.unicode() - 'A' + 10;
        if (digit < 0 || value > (std::numeric_limits<quint64>::max() >> 4))
            return fallbackColorValue;
        value = (value << 4) | quint64(digit);
    }
    if (negative && value != 0)
        return fallbackColorValue;
    return value;
}

void AreaCatalog::syncPalette(const std::optional<AreaList> &areas)
{
    AreaList out = resolved(areas);
    for (auto &a : out) {
        const QString normalized = normalizedText(a.label);
        if (normalized != a.label && !normalized.isEmpty())
            a.label = normalized;
    }
    AreaPalette::setUserAreas(std::move(out));
}

size_t qHash(const AreaCatalog::AreaIdentity &value, size_t seed) noexcept
{
    seed = hashValue(value.key, seed);
    seed = hashValue(value.label, seed);
    seed = hashValue(value.color, seed);
    seed = hashValue(AreaCatalog::kindRawValue(value.kind), seed);
    return hashValue(value.storedValue, seed);
}

const AreaList &OnboardingBreakdown::areas()
{
    static const AreaList list = [] {
        auto fromBuilder = [](const char *key) {
            for (const auto &a : AreaCatalog::goalBuilderAreas()) {
                if (a.key == QLatin1String(key))
                    return AreaDef{a.key, a.label, a.color, std::nullopt, std::nullopt};
            }
            return AreaDef{};
        };
        return AreaList{fromBuilder("body_health"),   fromBuilder("career_craft"),
                        fromBuilder("wealth_money"),  fromBuilder("relationships"),
                        area("contribution", "Contribution", "#B0843A"),
                        fromBuilder("growth_mind"),   fromBuilder("school_study")};
    }();
    return list;
}

std::optional<AreaDef> BuilderAreaKeys::onboardingAreaDef(BuilderAreaKey key)
{
    const QString raw = enumToWire(key);
    for (const auto &a : AreaCatalog::goalBuilderAreas()) {
        if (a.key == raw)
            return a;
    }
    return std::nullopt;
}

std::optional<AreaDef> BuilderAreaKeys::onboardingResolvedArea(BuilderAreaKey key, const AreaList &areas)
{
    const QString raw = enumToWire(key);
    for (const auto &a : areas) {
        if (a.key == raw)
            return a;
    }
    return onboardingAreaDef(key);
}

} // namespace pacted
