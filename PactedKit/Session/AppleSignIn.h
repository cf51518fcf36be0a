#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace pacted {

class SettingsStore;

// The name parts an Apple credential may carry.
struct PersonNameComponents {
    QString namePrefix;
    QString givenName;
    QString middleName;
    QString familyName;
    QString nameSuffix;
    QString nickname;
};

// The display name derived from Apple's name components, kept in the standard
// settings under "pacted.auth.appleDisplayName".
namespace AppleDisplayName {
inline constexpr const char *key = "pacted.auth.appleDisplayName";
std::optional<QString> format(const std::optional<PersonNameComponents> &components);
QString capped(const QString &text);
void store(const std::optional<QString> &name, SettingsStore &defaults);
std::optional<QString> load(const SettingsStore &defaults);
void clear(SettingsStore &defaults);
} // namespace AppleDisplayName

// Whether web Sign in with Apple works for the configured backend: the
// authorize route is asked for the provider "apple" and its redirect read.
namespace AppleWebSignInProbe {
enum class Answer { available, unavailable, unknown };
inline constexpr const char *appleHost = "appleid.apple.com";
QUrl authorizeURL(const QUrl &base);
Answer classify(int status, const std::optional<QString> &location);
QCoro::Task<Answer> probe(QUrl base, double timeoutSeconds);
QCoro::Task<Answer> check();
} // namespace AppleWebSignInProbe

// The cached probe answer for the sign-in screen. Main thread only.
class AppleWebSignInAvailability : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isAvailable READ isAvailable NOTIFY isAvailableChanged)
public:
    using Probe = std::function<QCoro::Task<AppleWebSignInProbe::Answer>()>;
    explicit AppleWebSignInAvailability(Probe probe, QObject *parent = nullptr);
    explicit AppleWebSignInAvailability(AppleWebSignInProbe::Answer answer, QObject *parent = nullptr);
    static AppleWebSignInAvailability &shared();

    bool isAvailable() const { return m_isAvailable; }
    std::optional<AppleWebSignInProbe::Answer> settled() const { return m_settled; }
    QCoro::Task<void> refreshIfNeeded();

signals:
    void isAvailableChanged();
    void probeFinished();

private:
    void applyAnswer(AppleWebSignInProbe::Answer answer);
    Probe m_probe;
    bool m_isAvailable = false;
    std::optional<AppleWebSignInProbe::Answer> m_settled;
    bool m_inFlight = false;
};

} // namespace pacted
