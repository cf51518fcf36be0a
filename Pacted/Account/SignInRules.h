#pragma once

// The sign-in screen's rules, without widgets: which addresses may be sent a
// code, what the code field keeps of an edit, what the resend control and the
// legal line read, and which Apple control the distribution channel offers.

#include "Pacted/Account/MacDistributionChannel.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

namespace pacted::SignInRules {

// Non-empty once trimmed, no white space inside, one "@" between a local part
// (not empty, no "." at either end, no "..") and a domain of at least two
// labels (letters, numbers and inner "-" only) whose last label is two or
// more letters. Letters and numbers are Unicode's.
bool isPlausibleEmail(const QString &typed);
// The address as it is kept after a code was sent: trimmed and lower-cased.
QString normalizedEmail(const QString &typed);

// The characters Unicode classes as numbers, in order, at most six.
QString filteredCode(const QString &typed);
inline constexpr int codeLength = 6;

// "Resend code" under one second left, else "Resend in 42s".
QString resendTitle(int secondsLeft);

// The legal sentence as rich text with its two links under `webOrigin`
// ("/terms" and "/privacy").
QString legalMarkdown(const QUrl &webOrigin);
QString legalHtml(const QUrl &webOrigin, const QString &linkColorName);

// The service's web origin: the configuration file's "PactedWebOrigin", else
// the canonical web host.
QUrl webOrigin();
// The Google client id of this build ("PactedGoogleClientID"); empty when none.
QString googleClientID();

// Which Apple control the provider section shows. Linux has no native Apple
// sign-in: the "native" control runs the same web flow as the web button.
enum class AppleControl { none, native, web };
AppleControl appleControl(MacDistributionChannel channel, std::optional<bool> webAvailable);

// The texts the screen itself gives the session manager.
inline constexpr const char *noticeNewCode = "A new code is on the way.";
inline constexpr const char *googleNoWindow = "Couldn't open Google sign-in. Try again.";
inline constexpr const char *googleFailedPrefix = "Couldn't continue with Google. ";
inline constexpr const char *googleNoIdentityToken = "Couldn't read the Google identity token. Try again.";

} // namespace pacted::SignInRules
