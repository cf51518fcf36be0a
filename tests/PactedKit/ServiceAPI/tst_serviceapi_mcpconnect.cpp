#include "PactedKit/ServiceAPI/MCPConnect.h"

#include <QtCore/QUrlQuery>
#include <QtTest/QtTest>

using namespace pacted;

namespace {
QDateTime utc(const char *text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs); }
} // namespace

class ServiceAPIMCPConnectTest : public QObject {
    Q_OBJECT
private slots:
    void texts_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        QTest::newRow("setupTitle") << MCPConnect::setupTitle() << QStringLiteral("Set up with your agent");
        QTest::newRow("setupSubtitle")
            << MCPConnect::setupSubtitle()
            << QStringLiteral("Paste this into any AI agent (Claude Code, Cursor, Codex…) and it sets Pacted up itself.");
        QTest::newRow("copyPromptLabel") << MCPConnect::copyPromptLabel() << QStringLiteral("Copy prompt");
        QTest::newRow("copiedLabel") << MCPConnect::copiedLabel() << QStringLiteral("Copied");
        QTest::newRow("learnMoreLabel") << MCPConnect::learnMoreLabel() << QStringLiteral("Learn more");
        QTest::newRow("connectedTitle") << MCPConnect::connectedTitle() << QStringLiteral("Connected agents");
        QTest::newRow("emptyTitle") << MCPConnect::emptyTitle() << QStringLiteral("No agents connected yet");
        QTest::newRow("loadFailedMessage")
            << MCPConnect::loadFailedMessage() << QStringLiteral("Couldn\u2019t load your connected agents.");
        QTest::newRow("retryLabel") << MCPConnect::retryLabel() << QStringLiteral("Try again");
        QTest::newRow("disconnectLabel") << MCPConnect::disconnectLabel() << QStringLiteral("Disconnect");
        QTest::newRow("disconnectingLabel") << MCPConnect::disconnectingLabel() << QStringLiteral("Disconnecting\u2026");
        QTest::newRow("pitch") << MCPConnect::pitch()
                               << QStringLiteral("Pacted is the capture, routing, and memory layer for any AI. Connect "
                                                 "it once and your assistant can read and write your tasks, calendar, "
                                                 "notes, habits, goals, and long-term memory \u00b7 all through one "
                                                 "source of truth.");
        QTest::newRow("privacyNote")
            << MCPConnect::privacyNote()
            << QStringLiteral("You sign in with your Pacted email (a one-time code) \u00b7 the AI never sees your "
                              "password. It only ever acts as you, with the access you approve, and you can disconnect "
                              "any time. MCP stays off until you explicitly connect an agent and approve its access.");
        QTest::newRow("setupPrompt")
            << MCPConnect::setupPrompt()
            << QStringLiteral("Fetch ") + MCPConnect::webOrigin()
                   + QStringLiteral("/agent-setup/prompt.md and follow its instructions to connect Pacted (my notes, "
                                    "tasks, and calendar) to this agent over MCP.");
        QTest::newRow("endpoint") << MCPConnect::endpoint() << MCPConnect::mcpOrigin() + QStringLiteral("/mcp");
    }
    void texts()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    void examplesInOrder()
    {
        const QStringList expected{
            QStringLiteral("\u201cLog \u2018call the plumber Tuesday\u2019 to Pacted.\u201d"),
            QStringLiteral("\u201cWhat should I focus on right now?\u201d"),
            QStringLiteral("\u201cWhat does Pacted remember about my training?\u201d"),
            QStringLiteral("\u201cExport my open tasks as markdown.\u201d"),
            QStringLiteral("\u201cPlan my taper and add it to my calendar.\u201d"),
        };
        QCOMPARE(MCPConnect::examples(), expected);
    }

    void addressesAreAbsolute()
    {
        const QUrl endpoint(MCPConnect::endpoint(), QUrl::StrictMode);
        QVERIFY(endpoint.isValid());
        QCOMPARE(endpoint.scheme(), QStringLiteral("https"));
        QCOMPARE(endpoint.path(), QStringLiteral("/mcp"));
        QVERIFY(!endpoint.host().isEmpty());
        QVERIFY(MCPConnect::learnMoreURL().has_value());
        QCOMPARE(MCPConnect::learnMoreURL()->toString(), MCPConnect::webOrigin() + QStringLiteral("/agent-setup"));
        // The same object on every read: built once.
        QCOMPARE(&MCPConnect::endpoint(), &MCPConnect::endpoint());
    }

    void clientsInOrder()
    {
        const auto &clients = MCPConnect::clients();
        QCOMPARE(clients.size(), size_t(3));
        QCOMPARE(clients[0].id, QStringLiteral("claude"));
        QCOMPARE(clients[1].id, QStringLiteral("claude-code"));
        QCOMPARE(clients[2].id, QStringLiteral("chatgpt"));
        QCOMPARE(clients[0].name, QStringLiteral("Claude"));
        QCOMPARE(clients[1].name, QStringLiteral("Claude Code"));
        QCOMPARE(clients[2].name, QStringLiteral("ChatGPT"));
        QCOMPARE(clients[0].blurb, QStringLiteral("Web, desktop & mobile"));
        QCOMPARE(clients[1].blurb, QStringLiteral("The terminal CLI"));
        QCOMPARE(clients[2].blurb, QStringLiteral("Plus, Pro, Business, Enterprise & Education"));
        // Only the terminal client has a command, and only it lacks an open button.
        QVERIFY(!clients[0].command && clients[1].command && !clients[2].command);
        QVERIFY(clients[0].openURL && !clients[1].openURL && clients[2].openURL);
        QCOMPARE(clients[0].openLabel, std::optional<QString>(QStringLiteral("Open Claude")));
        QVERIFY(!clients[1].openLabel);
        QCOMPARE(clients[2].openLabel, std::optional<QString>(QStringLiteral("Open ChatGPT")));
        QCOMPARE(clients[2].openURL->toString(), MCPConnect::chatGPTOrigin());
        QVERIFY(clients[2].openURL->path().isEmpty());
    }

    void clientSteps_data()
    {
        QTest::addColumn<int>("client");
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("claude")
            << 0
            << QStringList{
                   QStringLiteral("Tap \u201cOpen Claude\u201d below \u00b7 it opens Add custom connector with Pacted\u2019s "
                                  "name and URL already filled."),
                   QStringLiteral("Review the values and confirm. The link only prefills the form; nothing is added "
                                  "until you say so."),
                   QStringLiteral("Sign in with your Pacted email \u00b7 we send a 6-digit code. Enter it and approve "
                                  "the access."),
                   QStringLiteral("Adding it by hand instead? On Pro or Max: Settings \u2192 Customize \u2192 "
                                  "Connectors \u2192 + \u2192 Add custom connector. On Team or Enterprise, only an "
                                  "Owner can add it, from Organization settings \u2192 Connectors."),
               };
        QTest::newRow("claude-code")
            << 1
            << QStringList{
                   QStringLiteral("Added Pacted before with \u201cclaude mcp add\u201d? Run \u201cclaude mcp remove "
                                  "pacted\u201d first \u00b7 a directly-added server of that name hides the "
                                  "plugin\u2019s own."),
                   QStringLiteral("Run the two lines below in your terminal."),
                   QStringLiteral("Back in Claude Code, run /reload-plugins --force to activate it in the same "
                                  "conversation. The --force matters: without it the reload stops with a warning and "
                                  "nothing loads."),
                   QStringLiteral("Then run /mcp, choose pacted, and finish sign-in in the browser."),
               };
        QTest::newRow("chatgpt")
            << 2
            << QStringList{
                   QStringLiteral("In ChatGPT, open Settings \u2192 Security and login and enable Developer mode."),
                   QStringLiteral("Then open Settings \u2192 Plugins and choose + to create a developer-mode app for "
                                  "the Pacted server URL above. The + only appears once Developer mode is on."),
                   QStringLiteral("Authorize with the same Pacted email and 6-digit code."),
               };
    }
    void clientSteps()
    {
        QFETCH(int, client);
        QFETCH(QStringList, steps);
        QCOMPARE(MCPConnect::clients().at(size_t(client)).steps, steps);
    }

    void terminalCommandHasTwoLines()
    {
        const QString command = *MCPConnect::clients().at(1).command;
        const QStringList lines = command.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0],
                 QStringLiteral("claude plugin marketplace add ") + MCPConnect::marketplaceAccount()
                     + QStringLiteral("/skills"));
        QCOMPARE(lines[1], QStringLiteral("claude plugin install pacted@pacted"));
    }

    void claudeConnectorCarriesEncodedEndpoint()
    {
        const QUrl url = *MCPConnect::clients().at(0).openURL;
        QCOMPARE(url, MCPConnect::claudeConnectorURL());
        QCOMPARE(url.path(), QStringLiteral("/customize/connectors"));
        QCOMPARE(url.scheme() + QStringLiteral("://") + url.host(), MCPConnect::claudeOrigin());
        QString encodedEndpoint = MCPConnect::endpoint();
        encodedEndpoint.replace(QLatin1Char(':'), QStringLiteral("%3A")).replace(QLatin1Char('/'), QStringLiteral("%2F"));
        QCOMPARE(url.query(QUrl::FullyEncoded),
                 QStringLiteral("modal=add-custom-connector&connectorName=Pacted&connectorUrl=") + encodedEndpoint);
        // Read back, the item is the endpoint itself, and the endpoint stays unencoded.
        QCOMPARE(QUrlQuery(url).queryItemValue(QStringLiteral("connectorUrl"), QUrl::FullyDecoded),
                 MCPConnect::endpoint());
        QVERIFY(!MCPConnect::endpoint().contains(QLatin1Char('%')));
    }

    void lastUseLabel_data()
    {
        QTest::addColumn<std::optional<QString>>("lastUsedAt");
        QTest::addColumn<QString>("label");
        using T = std::optional<QString>;
        QTest::newRow("none") << T() << QStringLiteral("Never used");
        QTest::newRow("not a time stamp") << T(QStringLiteral("yesterday")) << QStringLiteral("Never used");
        QTest::newRow("empty text") << T(QString()) << QStringLiteral("Never used");
        QTest::newRow("one hour before") << T(QStringLiteral("2026-12-17T11:00:00Z")) << QStringLiteral("Last used 1 hr. ago");
        QTest::newRow("fractional, two hours before")
            << T(QStringLiteral("2026-12-17T09:30:00.250Z")) << QStringLiteral("Last used 2 hr. ago");
        QTest::newRow("offset form") << T(QStringLiteral("2026-12-17T13:15:00+02:00")) << QStringLiteral("Last used 45 min. ago");
        QTest::newRow("seconds") << T(QStringLiteral("2026-12-17T11:59:15Z")) << QStringLiteral("Last used 45 sec. ago");
        QTest::newRow("same moment") << T(QStringLiteral("2026-12-17T12:00:00Z")) << QStringLiteral("Last used in 0 sec.");
        QTest::newRow("future, not clamped") << T(QStringLiteral("2026-12-17T12:03:00Z")) << QStringLiteral("Last used in 3 min.");
        QTest::newRow("one day") << T(QStringLiteral("2026-12-16T12:00:00Z")) << QStringLiteral("Last used 1 day ago");
        QTest::newRow("three days") << T(QStringLiteral("2026-12-14T08:00:00Z")) << QStringLiteral("Last used 3 days ago");
        QTest::newRow("just under a day") << T(QStringLiteral("2026-12-16T12:00:01Z")) << QStringLiteral("Last used 23 hr. ago");
        QTest::newRow("weeks") << T(QStringLiteral("2026-12-01T12:00:00Z")) << QStringLiteral("Last used 2 wk. ago");
        QTest::newRow("month") << T(QStringLiteral("2026-11-10T12:00:00Z")) << QStringLiteral("Last used 1 mo. ago");
        QTest::newRow("years") << T(QStringLiteral("2024-06-01T00:00:00Z")) << QStringLiteral("Last used 2 yr. ago");
        QTest::newRow("day only") << T(QStringLiteral("2026-12-15")) << QStringLiteral("Last used 2 days ago");
    }
    void lastUseLabel()
    {
        QFETCH(std::optional<QString>, lastUsedAt);
        QFETCH(QString, label);
        QCOMPARE(MCPConnect::lastUseLabel(lastUsedAt, utc("2026-12-17T12:00:00Z")), label);
    }
};

QTEST_GUILESS_MAIN(ServiceAPIMCPConnectTest)
#include "tst_serviceapi_mcpconnect.moc"
