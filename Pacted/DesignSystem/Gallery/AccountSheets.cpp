#include "Pacted/DesignSystem/Gallery/Sheet.h"

#include "Pacted/Account/MacSignInServices.h"
#include "Pacted/Account/MacFeedbackComposer.h"
#include "Pacted/Account/MacSignInView.h"
#include "Pacted/Store/MacStore.h"
#include "Platform/Keychain/SecretStore.h"
#include "PactedKit/Account/AuthManager.h"
#include "PactedKit/Config/PactedConfig.h"
#include "PactedKit/Session/AppleSignIn.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Support/Clock.h"

#include <QtWidgets/QLineEdit>

namespace pacted::gallery {

namespace {

// The account screens need a session manager; the gallery's talks to nobody.
AuthManager *offlineAuth(QObject *owner)
{
    if (!AppConfig::isConfigured()) {
        AppConfig::configure(PactedConfig(QUrl(QStringLiteral("https://127.0.0.1:9")), QStringLiteral("gallery"),
                                          std::nullopt));
        Supa::setSecretStoreForTesting(std::make_shared<InMemorySecretStore>());
    }
    auto *auth = new AuthManager(owner);
    return auth;
}

MacSignInView *signInView(AuthManager &auth, QSize size)
{
    static auto *available = new AppleWebSignInAvailability(AppleWebSignInProbe::Answer::available);
    MacSignInModel::Providers providers;
    providers.appleWebAvailability = available;
    auto *view = new MacSignInView(auth, MacDistributionChannel::developerID, providers);
    view->setFixedSize(size);
    return view;
}

} // namespace

QList<SheetSpec> accountSheets()
{
    QList<SheetSpec> out;
    out.append({QStringLiteral("signin"), [] {
                    auto *s = new Sheet(QStringLiteral("Sign-in screen"));
                    AuthManager *auth = offlineAuth(s);
                    s->row(QStringLiteral("e-mail step, wide"));
                    auto *email = signInView(*auth, QSize(1040, 680));
                    email->findChild<QLineEdit *>(QStringLiteral("Email"))->setText(QStringLiteral("ada@example.com"));
                    email->model().editEmail(QStringLiteral("ada@example.com"));
                    s->add(QStringLiteral("address typed"), email);
                    s->row(QStringLiteral("code step with a failure, narrow"));
                    AuthManager *failing = offlineAuth(s);
                    auto *code = signInView(*failing, QSize(720, 640));
                    code->model().presentCodeStep(QStringLiteral("ada@example.com"));
                    code->model().editCode(QStringLiteral("123456"));
                    failing->setLastError(QStringLiteral("That code is invalid or expired. Request a new one and try again."));
                    s->add(QStringLiteral("wrong code"), code);
                    return s;
                }});
    out.append({QStringLiteral("feedback"), [] {
                    auto *s = new Sheet(QStringLiteral("Feedback composer"));
                    offlineAuth(s);
                    auto *store = new MacStore(nullptr, MacStore::Reads::service(), Clock::system(), s);
                    s->row(QStringLiteral("empty, and with a description and diagnostics on"));
                    auto *empty = new MacFeedbackComposer(*store, {});
                    empty->setWindowFlags(Qt::Widget);
                    empty->setFixedSize(620, 720);
                    s->add(QStringLiteral("opened"), empty);
                    auto *filled = new MacFeedbackComposer(*store, {});
                    filled->setWindowFlags(Qt::Widget);
                    filled->setFixedSize(620, 720);
                    filled->model().setCategory(BugReportCategory::sync);
                    filled->model().setBodyText(
                        QStringLiteral("Tasks I ticked on the laptop came back unticked after a minute."));
                    filled->model().setExpectedText(QStringLiteral("They stay done."));
                    filled->model().setIncludeDiagnostics(true);
                    s->add(QStringLiteral("ready to send"), filled);
                    return s;
                }});
    return out;
}

} // namespace pacted::gallery
