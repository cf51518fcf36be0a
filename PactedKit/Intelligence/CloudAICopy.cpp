#include "PactedKit/Intelligence/CloudAICopy.h"

#include "PactedKit/Config/PactedConfig.h"
#include "PactedKit/Support/UuidText.h"
#include "PactedKit/Support/Settings.h"

namespace pacted {

CloudAIOneTapPrompt::CloudAIOneTapPrompt(std::function<void()> grant, std::function<void()> recordDecision,
                                         QObject *parent)
    : QObject(parent), m_grant(std::move(grant)), m_recordDecision(std::move(recordDecision))
{
}

void CloudAIOneTapPrompt::setShowsDetails(bool value)
{
    if (m_showsDetails == value)
        return;
    m_showsDetails = value;
    emit changed();
}

void CloudAIOneTapPrompt::allow()
{
    if (m_outcome)
        return;
    m_outcome = Outcome::allowed;
    emit changed();
    setShowsDetails(false);
    if (m_recordDecision)
        m_recordDecision();
    if (m_grant)
        m_grant();
}

void CloudAIOneTapPrompt::decline()
{
    if (m_outcome)
        return;
    m_outcome = Outcome::declined;
    emit changed();
    setShowsDetails(false);
    if (m_recordDecision)
        m_recordDecision();
}

void CloudAIOneTapPrompt::showDetails()
{
    if (m_outcome || m_showsDetails)
        return;
    setShowsDetails(true);
}

QString CloudAIPromptDecision::key(const QUuid &userID)
{
    return QStringLiteral("privacy.cloudAIPrompt.decided.") + uuidLower(userID);
}

bool CloudAIPromptDecision::isDecided(const QUuid &userID, const SettingsStore &defaults)
{
    return defaults.boolValue(key(userID)).value_or(false);
}

void CloudAIPromptDecision::markDecided(const QUuid &userID, SettingsStore &defaults) { defaults.set(key(userID), true); }

namespace CloudAIOneTapCopy {
QString line()
{
    return QStringLiteral("Pacted sends what you capture and write, including daily journal pages, and what each feature "
                          "needs to third-party AI services (OpenAI and Anthropic) to sort captures, plan your day, answer "
                          "questions, and review your notes overnight.");
}
QString allowTitle() { return QStringLiteral("Allow Cloud AI"); }
QString detailsHint() { return QStringLiteral("Shows who receives data, what may be shared, why, and the Privacy Policy"); }
QString todayCardLine() { return QStringLiteral("Cloud AI is off. Turn it on for plans and answers."); }
QString turnOnTitle() { return QStringLiteral("Turn on"); }
QString turnOnHint() { return QStringLiteral("Shows who receives data and asks for your permission"); }
QString notNowHint() { return QStringLiteral("Hides this card for good. Cloud AI stays in Settings."); }
} // namespace CloudAIOneTapCopy

namespace CloudAISetupCopy {
QString title() { return QStringLiteral("Turn on Cloud AI?"); }
QString subtitle() { return QStringLiteral("Pacted can write your starter plan from your goal."); }
QString whatIsShared()
{
    return QStringLiteral("What you capture and write, including daily journal pages, and the notes, tasks, goals and "
                          "calendar a feature needs.");
}
QString journalNote()
{
    return QStringLiteral("Daily journal pages are notes and may be included in Cloud AI context, including older pages.");
}
QString pausedModuleNote()
{
    return QStringLiteral("Pausing a module does not delete its saved notes or exclude them from Cloud AI. While Body is "
                          "paused, Ask Pacted does not read or write Body records. Previously saved memories and briefings "
                          "may still mention Body information. Turn off Cloud AI to stop new data being sent.");
}
QString why() { return QStringLiteral("To write your plan, sort what you capture and answer your questions."); }
QString protection() { return QStringLiteral("Sent encrypted. Pacted does not authorize training their general models on it."); }
QString control() { return QStringLiteral("Turn it off in Settings any time, on iPhone and Mac."); }
QString without() { return QStringLiteral("Capture, notes, tasks, calendar, habits and sync still work."); }
QString detailsTitle() { return QStringLiteral("See what is shared"); }
QString privacyPolicyTitle() { return QStringLiteral("Read the Privacy Policy"); }
QString declineTitle() { return QStringLiteral("Keep Cloud AI off?"); }
QString declineBody()
{
    return QStringLiteral("Cloud AI lets Pacted write a plan from your goal, sort what you capture into tasks, notes and "
                          "events, and answer questions about your notes. It sends what those features need to OpenAI or "
                          "Anthropic. Without it, Pacted uses its own starter plan, and capture, notes, tasks, calendar, "
                          "habits and sync still work.");
}
QString keepOffTitle() { return QStringLiteral("Keep Cloud AI off"); }

QString whoReceives(bool cloudAgentsAvailable)
{
    return cloudAgentsAvailable
        ? QStringLiteral("OpenAI and Anthropic, and Browserbase for Cloud Agents research, only for features you turn on.")
        : QStringLiteral("OpenAI and Anthropic, only for features you turn on.");
}

QList<Tile> tiles(bool cloudAgentsAvailable, const QString &withoutIcon)
{
    return {{QStringLiteral("building.2"), QStringLiteral("Who receives it"), whoReceives(cloudAgentsAvailable)},
            {QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("What is shared"), whatIsShared()},
            {QStringLiteral("wand.and.stars"), QStringLiteral("Why"), why()},
            {QStringLiteral("lock.shield.fill"), QStringLiteral("How it is protected"), protection()},
            {QStringLiteral("arrow.uturn.backward.circle"), QStringLiteral("You stay in control"), control()},
            {withoutIcon, QStringLiteral("Without it"), without()}};
}

const QUrl &privacyPolicyURL()
{
    static const QUrl url(QStringLiteral("https://%1/privacy").arg(QLatin1String(kCanonicalWebHost)));
    return url;
}
} // namespace CloudAISetupCopy

namespace CloudAIReceipt {
QString rawValue(Destination d)
{
    switch (d) {
    case Destination::assistant: return QStringLiteral("assistant");
    case Destination::today: return QStringLiteral("today");
    case Destination::tasks: return QStringLiteral("tasks");
    }
    return {};
}
QString title(Destination d)
{
    switch (d) {
    case Destination::assistant: return QStringLiteral("Ask Pacted");
    case Destination::today: return QStringLiteral("Review your Top 3");
    case Destination::tasks: return QString::fromUtf8("Task suggestions \u00b7 Keep or Dismiss");
    }
    return {};
}
QString title() { return QStringLiteral("What's on now"); }
QString overnightLine() { return QStringLiteral("Overnight filing follows your settings in Today's note."); }
QString openTodayNoteTitle() { return QStringLiteral("Open Today's note"); }
QString revokedLine() { return QStringLiteral("Nothing new is sent. To remove saved memories, open Memories and choose Delete."); }
QList<Destination> destinations(bool cloudAIOn, bool assistant, bool tasksModule, bool notesModule)
{
    if (!cloudAIOn)
        return {};
    QList<Destination> out;
    if (assistant)
        out.append(Destination::assistant);
    if (tasksModule)
        out.append(Destination::today);
    if (tasksModule && notesModule)
        out.append(Destination::tasks);
    return out;
}
} // namespace CloudAIReceipt

} // namespace pacted
