#include "PactedKit/ServiceAPI/MCPConnect.h"

#include "PactedKit/Calendar/Temporal.h"
#include "PactedKit/Config/PactedConfig.h"

#include <QtCore/QTimeZone>

namespace pacted::MCPConnect {

namespace {
// The product word as it appears in plug-in and marketplace names.
const char *const kPluginName = "pacted";
} // namespace

QString webOrigin() { return QStringLiteral("https://") + QLatin1String(kCanonicalWebHost); }
QString mcpOrigin() { return QStringLiteral("https://mcp.") + QLatin1String(kCanonicalWebHost); }
QString marketplaceAccount() { return QStringLiteral("pacted"); }
QString claudeOrigin() { return QStringLiteral("https://claude.ai"); }
QString chatGPTOrigin() { return QStringLiteral("https://chatgpt.com"); }

const QString &endpoint()
{
    static const QString value = mcpOrigin() + QStringLiteral("/mcp");
    return value;
}

const QString &setupInstructionsAddress()
{
    static const QString value = webOrigin() + QStringLiteral("/agent-setup/prompt.md");
    return value;
}

const QString &setupPrompt()
{
    static const QString value = QStringLiteral("Fetch ") + setupInstructionsAddress()
        + QStringLiteral(" and follow its instructions to connect Pacted (my notes, tasks, and calendar) to this "
                         "agent over MCP.");
    return value;
}

const std::optional<QUrl> &learnMoreURL()
{
    static const std::optional<QUrl> value = []() -> std::optional<QUrl> {
        const QUrl url(webOrigin() + QStringLiteral("/agent-setup"), QUrl::StrictMode);
        if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
            return std::nullopt;
        return url;
    }();
    return value;
}

const QUrl &claudeConnectorURL()
{
    // Built from encoded text so that ":" and "/" of the endpoint stay %3A and
    // %2F inside the query item.
    static const QUrl value = QUrl::fromEncoded(
        (claudeOrigin() + QStringLiteral("/customize/connectors?modal=add-custom-connector&connectorName=Pacted"
                                         "&connectorUrl="))
                .toUtf8()
            + QUrl::toPercentEncoding(endpoint()),
        QUrl::StrictMode);
    return value;
}

#define PACTED_MCP_TEXT(function, text)                                                                              \
    const QString &function()                                                                                        \
    {                                                                                                                \
        static const QString value = QStringLiteral(text);                                                          \
        return value;                                                                                                \
    }

PACTED_MCP_TEXT(setupTitle, "Set up with your agent")
PACTED_MCP_TEXT(setupSubtitle, "Paste this into any AI agent (Claude Code, Cursor, Codex…) and it sets Pacted up itself.")
PACTED_MCP_TEXT(copyPromptLabel, "Copy prompt")
PACTED_MCP_TEXT(copiedLabel, "Copied")
PACTED_MCP_TEXT(learnMoreLabel, "Learn more")
PACTED_MCP_TEXT(connectedTitle, "Connected agents")
PACTED_MCP_TEXT(emptyTitle, "No agents connected yet")
PACTED_MCP_TEXT(loadFailedMessage, "Couldn’t load your connected agents.")
PACTED_MCP_TEXT(retryLabel, "Try again")
PACTED_MCP_TEXT(disconnectLabel, "Disconnect")
PACTED_MCP_TEXT(disconnectingLabel, "Disconnecting…")
PACTED_MCP_TEXT(pitch, "Pacted is the capture, routing, and memory layer for any AI. Connect it once and your assistant "
                       "can read and write your tasks, calendar, notes, habits, goals, and long-term memory · all "
                       "through one source of truth.")
PACTED_MCP_TEXT(privacyNote, "You sign in with your Pacted email (a one-time code) · the AI never sees your password. It "
                             "only ever acts as you, with the access you approve, and you can disconnect any time. MCP "
                             "stays off until you explicitly connect an agent and approve its access.")

#undef PACTED_MCP_TEXT

const QStringList &examples()
{
    static const QStringList value{
        QStringLiteral("“Log ‘call the plumber Tuesday’ to Pacted.”"),
        QStringLiteral("“What should I focus on right now?”"),
        QStringLiteral("“What does Pacted remember about my training?”"),
        QStringLiteral("“Export my open tasks as markdown.”"),
        QStringLiteral("“Plan my taper and add it to my calendar.”"),
    };
    return value;
}

const std::vector<Client> &clients()
{
    static const std::vector<Client> value = [] {
        Client claude;
        claude.id = QStringLiteral("claude");
        claude.name = QStringLiteral("Claude");
        claude.blurb = QStringLiteral("Web, desktop & mobile");
        claude.steps = {
            QStringLiteral("Tap “Open Claude” below · it opens Add custom connector with Pacted’s name and URL already "
                           "filled."),
            QStringLiteral("Review the values and confirm. The link only prefills the form; nothing is added until you "
                           "say so."),
            QStringLiteral("Sign in with your Pacted email · we send a 6-digit code. Enter it and approve the access."),
            QStringLiteral("Adding it by hand instead? On Pro or Max: Settings → Customize → Connectors → + → Add custom "
                           "connector. On Team or Enterprise, only an Owner can add it, from Organization settings → "
                           "Connectors."),
        };
        claude.openURL = claudeConnectorURL();
        claude.openLabel = QStringLiteral("Open Claude");

        Client claudeCode;
        claudeCode.id = QStringLiteral("claude-code");
        claudeCode.name = QStringLiteral("Claude Code");
        claudeCode.blurb = QStringLiteral("The terminal CLI");
        claudeCode.steps = {
            QStringLiteral("Added Pacted before with “claude mcp add”? Run “claude mcp remove pacted” first · a "
                           "directly-added server of that name hides the plugin’s own."),
            QStringLiteral("Run the two lines below in your terminal."),
            QStringLiteral("Back in Claude Code, run /reload-plugins --force to activate it in the same conversation. "
                           "The --force matters: without it the reload stops with a warning and nothing loads."),
            QStringLiteral("Then run /mcp, choose pacted, and finish sign-in in the browser."),
        };
        const QString plugin = QLatin1String(kPluginName);
        claudeCode.command = QStringLiteral("claude plugin marketplace add ") + marketplaceAccount()
            + QStringLiteral("/skills\nclaude plugin install ") + plugin + QLatin1Char('@') + plugin;

        Client chatGPT;
        chatGPT.id = QStringLiteral("chatgpt");
        chatGPT.name = QStringLiteral("ChatGPT");
        chatGPT.blurb = QStringLiteral("Plus, Pro, Business, Enterprise & Education");
        chatGPT.steps = {
            QStringLiteral("In ChatGPT, open Settings → Security and login and enable Developer mode."),
            QStringLiteral("Then open Settings → Plugins and choose + to create a developer-mode app for the Pacted "
                           "server URL above. The + only appears once Developer mode is on."),
            QStringLiteral("Authorize with the same Pacted email and 6-digit code."),
        };
        chatGPT.openURL = QUrl(chatGPTOrigin(), QUrl::StrictMode);
        chatGPT.openLabel = QStringLiteral("Open ChatGPT");

        return std::vector<Client>{claude, claudeCode, chatGPT};
    }();
    return value;
}

QString shortRelativePhrase(const QDateTime &moment, const QDateTime &now)
{
    const QTimeZone zone = now.timeZone();
    const bool future = moment >= now;
    QDateTime from = (future ? now : moment).toTimeZone(zone);
    const QDateTime to = (future ? moment : now).toTimeZone(zone);

    qint64 years = to.date().year() - from.date().year();
    if (years > 0 && from.addYears(int(years)) > to)
        --years;
    from = from.addYears(int(years));
    qint64 months = (to.date().year() - from.date().year()) * 12 + (to.date().month() - from.date().month());
    if (months > 0 && from.addMonths(int(months)) > to)
        --months;
    from = from.addMonths(int(months));
    qint64 days = from.date().daysTo(to.date());
    if (days > 0 && from.addDays(days) > to)
        --days;
    from = from.addDays(days);
    const qint64 seconds = std::max<qint64>(0, from.secsTo(to));

    struct Unit {
        qint64 count;
        const char *one;
        const char *many;
    };
    const Unit units[] = {
        {years, "yr.", "yr."},
        {months, "mo.", "mo."},
        {days / 7, "wk.", "wk."},
        {days % 7, "day", "days"},
        {seconds / 3600, "hr.", "hr."},
        {seconds / 60 % 60, "min.", "min."},
        {seconds % 60, "sec.", "sec."},
    };
    Unit chosen = units[std::size(units) - 1];
    for (const Unit &unit : units) {
        if (unit.count != 0) {
            chosen = unit;
            break;
        }
    }
    const QString amount =
        QString::number(chosen.count) + QLatin1Char(' ') + QLatin1String(chosen.count == 1 ? chosen.one : chosen.many);
    return future ? QStringLiteral("in ") + amount : amount + QStringLiteral(" ago");
}

QString lastUseLabel(const std::optional<QString> &lastUsedAt, const QDateTime &now)
{
    const std::optional<QDateTime> used = Temporal::date(lastUsedAt, now.timeZone());
    if (!used)
        return QStringLiteral("Never used");
    return QStringLiteral("Last used ") + shortRelativePhrase(*used, now);
}

} // namespace pacted::MCPConnect
