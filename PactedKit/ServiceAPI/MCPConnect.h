#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <optional>
#include <vector>

namespace pacted::MCPConnect {

// What the agent setup sheet shows when the person connects an outside
// assistant to the account over the Model Context Protocol: the service's MCP
// endpoint, a prompt an agent can follow to set itself up, the texts of the
// connected-agents list and one set of instructions per supported assistant.
// Every value is built once, on first use; nothing here holds state.

// Deployment values: the service's web origin and MCP origin, the account that
// publishes the plug-in marketplace, and the web apps of the two assistants
// that are set up in a browser.
QString webOrigin();
QString mcpOrigin();
QString marketplaceAccount();
QString claudeOrigin();
QString chatGPTOrigin();

// One supported assistant. Identified by `id`.
struct Client {
    QString id;
    QString name;
    QString blurb;
    QStringList steps;
    // Text to copy into a terminal, for an assistant set up by command.
    std::optional<QString> command;
    // The page to open, and its button label, for an assistant set up in a web app.
    std::optional<QUrl> openURL;
    std::optional<QString> openLabel;

    bool operator==(const Client &) const = default;
};

// The MCP endpoint: the MCP origin followed by "/mcp", unencoded.
const QString &endpoint();
// The address of the setup instructions written for agents.
const QString &setupInstructionsAddress();
const QString &setupPrompt();
// The setup page; none only when its text does not read as a URL.
const std::optional<QUrl> &learnMoreURL();
// Claude's page for adding a custom connector, prefilled with the name and the
// endpoint (percent-encoded whole in "connectorUrl").
const QUrl &claudeConnectorURL();

const QString &setupTitle();
const QString &setupSubtitle();
const QString &copyPromptLabel();
const QString &copiedLabel();
const QString &learnMoreLabel();
const QString &connectedTitle();
const QString &emptyTitle();
const QString &loadFailedMessage();
const QString &retryLabel();
const QString &disconnectLabel();
const QString &disconnectingLabel();
const QString &pitch();
const QStringList &examples();
const QString &privacyNote();

// Claude, Claude Code and ChatGPT, in this order.
const std::vector<Client> &clients();

// "Never used" when there is no last use or its text is not a service time
// stamp; otherwise "Last used " and the short relative phrase of that moment
// seen from `now` ("2 hr. ago", "in 3 min."), counted in the calendar of
// `now`'s time zone. A moment after `now` reads as a future one.
QString lastUseLabel(const std::optional<QString> &lastUsedAt, const QDateTime &now);

// The short relative phrase alone: the whole count of the largest calendar
// unit (year, month, week, day, hour, minute, second) that fits between the
// two moments, counted from the earlier one; "in 0 sec." for equal moments.
QString shortRelativePhrase(const QDateTime &moment, const QDateTime &now);

} // namespace pacted::MCPConnect
