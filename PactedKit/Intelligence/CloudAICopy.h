#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QUuid>

#include <functional>
#include <optional>

namespace pacted {

class SettingsStore;

// One "Turn on Cloud AI?" prompt answered with one tap. GUI thread only.
class CloudAIOneTapPrompt : public QObject {
    Q_OBJECT
public:
    enum class Outcome { allowed, declined };

    CloudAIOneTapPrompt(std::function<void()> grant, std::function<void()> recordDecision, QObject *parent = nullptr);
    std::optional<Outcome> outcome() const { return m_outcome; }
    bool showsDetails() const { return m_showsDetails; }
    bool isDecided() const { return m_outcome.has_value(); }
    void allow();
    void decline();
    void showDetails();

signals:
    void changed();

private:
    void setShowsDetails(bool value);
    std::optional<Outcome> m_outcome;
    bool m_showsDetails = false;
    std::function<void()> m_grant;
    std::function<void()> m_recordDecision;
};

// Whether the prompt was answered on this device for a person.
namespace CloudAIPromptDecision {
QString key(const QUuid &userID);
bool isDecided(const QUuid &userID, const SettingsStore &defaults);
void markDecided(const QUuid &userID, SettingsStore &defaults);
} // namespace CloudAIPromptDecision

namespace CloudAIOneTapCopy {
QString line();
QString allowTitle();
QString detailsHint();
QString todayCardLine();
QString turnOnTitle();
QString turnOnHint();
QString notNowHint();
} // namespace CloudAIOneTapCopy

namespace CloudAISetupCopy {
struct Tile {
    QString icon;
    QString title;
    QString body;
    friend bool operator==(const Tile &, const Tile &) = default;
};
QString title();
QString subtitle();
QString whatIsShared();
QString journalNote();
QString pausedModuleNote();
QString why();
QString protection();
QString control();
QString without();
QString detailsTitle();
QString privacyPolicyTitle();
QString declineTitle();
QString declineBody();
QString keepOffTitle();
QString whoReceives(bool cloudAgentsAvailable);
QList<Tile> tiles(bool cloudAgentsAvailable, const QString &withoutIcon);
const QUrl &privacyPolicyURL();
} // namespace CloudAISetupCopy

namespace CloudAIReceipt {
enum class Destination { assistant, today, tasks };
QString rawValue(Destination destination);
QString title(Destination destination);
QString title();
QString overnightLine();
QString openTodayNoteTitle();
QString revokedLine();
QList<Destination> destinations(bool cloudAIOn, bool assistant, bool tasksModule, bool notesModule);
} // namespace CloudAIReceipt

} // namespace pacted
