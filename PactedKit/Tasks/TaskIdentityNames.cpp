#include "PactedKit/Tasks/TaskIdentityNames.h"

#include "PactedKit/Records/Task.h"
#include "PactedKit/Records/TaskAgentLink.h"
#include "PactedKit/Tasks/TagText.h"

namespace pacted {

namespace {

bool isBidiFormatting(char32_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::optional<QString> firstNonBlank(std::initializer_list<std::optional<QString>> candidates)
{
    for (const auto &candidate : candidates) {
        if (!candidate)
            continue;
        const QString trimmed = candidate->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return std::nullopt;
}

} // namespace

QString TaskIdentityNames::strippingUnsafeScalars(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        int width = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            width = 2;
        }
        const auto category = QChar::category(c);
        if (category != QChar::Other_Control && category != QChar::Other_Format
            && !isBidiFormatting(c))
            out.append(text.mid(i, width));
        i += width - 1;
    }
    return out;
}

QString TaskAgentLink::agentDisplayName(const QString &rawName)
{
    const QString trimmed = TaskIdentityNames::strippingUnsafeScalars(rawName).trimmed();
    const QString f = TagText::folded(trimmed);
    if (f == QLatin1String("pacted") || f == QLatin1String("you")
        || f.startsWith(QStringLiteral("pacted \u00B7")))
        return QStringLiteral("An application");
    if (trimmed.isEmpty())
        return QStringLiteral("Connected app");
    return trimmed;
}

std::optional<QString> TaskIdentityNames::displayName(const std::optional<QString> &kind,
                                                      const std::optional<QUuid> &id,
                                                      const std::optional<QString> &name) const
{
    const bool agent = kind && *kind == QLatin1String("agent");
    const bool connection = kind && *kind == QLatin1String("connection");
    if (!agent && !connection)
        return std::nullopt;
    const auto &lookup = agent ? agents : connections;
    std::optional<QString> mapped;
    if (id) {
        auto it = lookup.constFind(*id);
        if (it != lookup.constEnd())
            mapped = *it;
    }
    const auto chosen = firstNonBlank({mapped, name});
    if (agent)
        return QStringLiteral("Pacted \u00B7 ") + chosen.value_or(QStringLiteral("Agent"));
    return TaskAgentLink::agentDisplayName(chosen.value_or(QStringLiteral("Connected app")));
}

QString TaskIdentityNames::assigneeLabel(const std::optional<QString> &assigneeKind,
                                         const std::optional<QUuid> &assigneeId,
                                         const std::optional<QString> &assigneeName) const
{
    return displayName(assigneeKind, assigneeId, assigneeName)
        .value_or(QStringLiteral("You"));
}

std::optional<QString> TaskIdentityNames::creatorLabel(
    const std::optional<QString> &createdByKind, const std::optional<QUuid> &createdById,
    const std::optional<QString> &assigneeKind, const std::optional<QUuid> &assigneeId,
    const std::optional<QString> &assigneeName, const std::optional<QUuid> &userId) const
{
    if (createdByKind && *createdByKind == QLatin1String("person")) {
        if (!userId)
            return std::nullopt;
        if (!createdById || *createdById == *userId)
            return QStringLiteral("you");
        return std::nullopt;
    }
    std::optional<QString> fallback;
    if (createdById && assigneeId && *createdById == *assigneeId && createdByKind == assigneeKind)
        fallback = assigneeName;
    return displayName(createdByKind, createdById, fallback);
}

QString TaskIdentityNames::assigneeLabel(const TaskItem &task) const
{
    return assigneeLabel(task.assigneeKind, task.assigneeId, task.assigneeName);
}

std::optional<QString> TaskIdentityNames::creatorLabel(const TaskItem &task,
                                                       const std::optional<QUuid> &userId) const
{
    return creatorLabel(task.createdByKind, task.createdById, task.assigneeKind, task.assigneeId,
                        task.assigneeName, userId);
}

} // namespace pacted
