// The sign-in screen offscreen against the local service: an address typed,
// the code read from the service's control plane and entered, and the window's
// window's root leaving the signed-out screen; the failures the person sees, word for word.

#include "Pacted/Account/MacSignInServices.h"
#include "Pacted/Account/MacSignInView.h"
#include "Pacted/Account/SignInControls.h"
#include "Pacted/App/RootView.h"
#include "Pacted/AppState/MacAppState.h"
#include "Pacted/Store/MacStore.h"
#include "PactedKit/Account/AuthManager.h"
#include "PactedKit/Session/AppleSignIn.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Support/Settings.h"
#include "tests/support/LocalServiceFixture.h"
#include "tests/support/ui/UiEnvironment.h"

#include <QtCore/QRegularExpression>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

using namespace pacted;
using pacted::test::findById;
using pacted::test::LocalServiceFixture;

namespace {

const QString address = QStringLiteral("ada@example.com");

} // namespace

class TestSignInView : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::UiEnvironment> ui;
    std::unique_ptr<LocalServiceFixture> service;
    std::unique_ptr<AuthManager> auth;
    std::unique_ptr<MacSignInServices> services;
    std::unique_ptr<MacStore> store;
    std::unique_ptr<MacAppState> appState;
    std::unique_ptr<MacRootView> root;
    QList<QUrl> opened;

    MacSignInView *view() const { return root->findChild<MacSignInView *>(); }
    template<typename T = QWidget>
    T *byId(const QString &id) const
    {
        return findById<T>(view(), id);
    }

    void typeAddressAndContinue(const QString &typed)
    {
        auto *email = byId<QLineEdit>(QStringLiteral("Email"));
        QVERIFY(email);
        QTest::keyClicks(email, typed);
        auto *send = byId<SignInButton>(QStringLiteral("Send email code"));
        QVERIFY(send->isEnabled());
        QTest::mouseClick(send, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(view()->model().step(), MacSignInModel::Step::code, 10000);
        QCOMPARE(view()->model().working(), std::nullopt);
    }

    QString statusText(const QString &id) const
    {
        auto *status = byId<QLabel>(id);
        return status && status->isVisible() ? status->text() : QString();
    }

private slots:
    void initTestCase() { qputenv("PACTED_TEST_ALLOW_LIVE_WRITES", "1"); }

    void init()
    {
        ui = std::make_unique<test::UiEnvironment>();
        service = std::make_unique<LocalServiceFixture>();
        QVERIFY2(service->isRunning(), qPrintable(service->error()));
        service->configureKit(true);
        auth = std::make_unique<AuthManager>();
        opened.clear();
        services = std::make_unique<MacSignInServices>(*auth, [this](const QUrl &url) {
            opened << url;
            return true;
        });
        store = std::make_unique<MacStore>();
        SettingsStore &defaults = SettingsStore::standard();
        appState = std::make_unique<MacAppState>(MacSidebarVisibilityPreference{&defaults, {}}, &defaults);
        MacRootView::Screens screens;
        screens.signedOut = [this] {
            return new MacSignInView(*auth, MacDistributionChannel::standard, services->providers());
        };
        screens.shell = [] { return new QWidget; };
        root = std::make_unique<MacRootView>(*auth, *store, *appState, screens);
        root->resize(1240, 820);
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    }

    void cleanup()
    {
        root.reset();
        appState.reset();
        store.reset();
        services.reset();
        auth.reset();
        Supa::resetForTesting();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        service.reset();
        ui.reset();
    }

    void aTypedAddressAndTheMailedCodeSignIn()
    {
        QVERIFY(view());
        QVERIFY(byId(QStringLiteral("mac.signin.brandPane")));
        QVERIFY(byId(QStringLiteral("mac.signin.formPane")));
        QVERIFY(!byId<QLineEdit>(QStringLiteral("Verification code"))->isVisible());
        typeAddressAndContinue(QStringLiteral("  Ada@Example.com "));

        // The code step shows the address as it was sent: trimmed, lower case.
        QCOMPARE(byId<QLabel>(QStringLiteral("mac.signin.codeAddress"))->text(), address);
        QVERIFY(byId(QStringLiteral("mac.signin.codeSent"))->isVisible());
        QVERIFY(!byId(QStringLiteral("Email"))->isVisible());
        const auto code = service->control().otpCode(address);
        QVERIFY(code);

        auto *field = byId<QLineEdit>(QStringLiteral("Verification code"));
        auto *verify = byId<SignInButton>(QStringLiteral("Verify code"));
        QTest::keyClicks(field, code->left(5));
        QVERIFY(!verify->isEnabled());
        QCOMPARE(verify->drawnOpacity(), 0.55);
        QTest::keyClick(field, Qt::Key_Return); // five digits: Return does nothing
        QCOMPARE(auth->phase(), AuthManager::Phase::signedOut);
        QTest::keyClicks(field, code->mid(5));
        QVERIFY(verify->isEnabled());
        QTest::mouseClick(verify, Qt::LeftButton);

        QTRY_COMPARE_WITH_TIMEOUT(auth->phase(), AuthManager::Phase::signedIn, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(root->screen() != MacRootView::Screen::signedOut, 10000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY(!view() || !view()->isVisible());
    }

    void aWrongCodeShowsTheSessionManagersTextAndStaysInTheField()
    {
        typeAddressAndContinue(address);
        const auto code = service->control().otpCode(address);
        QVERIFY(code);
        const QString wrong = *code == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
        auto *field = byId<QLineEdit>(QStringLiteral("Verification code"));
        QTest::keyClicks(field, wrong);
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(QStringLiteral("Auth error")),
                                  QStringLiteral("That code is invalid or expired. Request a new one and try again."),
                                  10000);
        QCOMPARE(field->text(), wrong);
        QCOMPARE(auth->phase(), AuthManager::Phase::signedOut);
        QCOMPARE(view()->model().working(), std::nullopt);

        // A letter leaves the field as it was and the message in place; digits clear it.
        QTest::keyClick(field, Qt::Key_Backspace);
        QTRY_COMPARE(statusText(QStringLiteral("Auth error")), QString());
        QCOMPARE(field->text(), wrong.left(5));
    }

    void aLetterInTheEmptyCodeFieldKeepsTheMessage()
    {
        typeAddressAndContinue(address);
        auth->setLastError(QStringLiteral("Something went wrong."));
        auto *field = byId<QLineEdit>(QStringLiteral("Verification code"));
        QTest::keyClicks(field, QStringLiteral("x"));
        QCOMPARE(field->text(), QString());
        QCOMPARE(statusText(QStringLiteral("Auth error")), QStringLiteral("Something went wrong."));
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("12 34567"));
        QCOMPARE(field->text(), QStringLiteral("123456"));
        QCOMPARE(statusText(QStringLiteral("Auth error")), QString());
    }

    void theResendControlCountsDownAndTheCooldownIsWorded()
    {
        typeAddressAndContinue(address);
        auto *resend = byId<SignInTextButton>(QStringLiteral("Resend code"));
        QVERIFY(!resend->isEnabled());
        QVERIFY2(QRegularExpression(QStringLiteral("^Resend in (59|60)s$")).match(resend->text()).hasMatch(),
                 qPrintable(resend->text()));
        QCOMPARE(resend->token(), ds::Token::textSubtle);
        const QString first = resend->text();
        QTRY_VERIFY_WITH_TIMEOUT(resend->text() != first, 2500);

        // Asked again within the minute, the session manager says how long to wait.
        auto again = view()->model().resend();
        QTRY_COMPARE(view()->model().working(), std::nullopt);
        QVERIFY2(QRegularExpression(QStringLiteral("^You can request another code in (5[0-9]|60) seconds\\.$"))
                     .match(statusText(QStringLiteral("Auth error")))
                     .hasMatch(),
                 qPrintable(statusText(QStringLiteral("Auth error"))));
    }

    void aResendAfterTheCooldownSaysANewCodeIsOnItsWay()
    {
        service->control().setSignInLimits(false);
        typeAddressAndContinue(address);
        QTest::keyClicks(byId<QLineEdit>(QStringLiteral("Verification code")), QStringLiteral("12"));
        // The minute is the session manager's to count: it forgets when the code went.
        auth->resetCodeEntry();
        auto *resend = byId<SignInTextButton>(QStringLiteral("Resend code"));
        QTRY_VERIFY(resend->isEnabled());
        QCOMPARE(resend->text(), QStringLiteral("Resend code"));
        QCOMPARE(resend->token(), ds::Token::ink);
        QTest::mouseClick(resend, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(QStringLiteral("Auth notice")), QStringLiteral("A new code is on the way."),
                                  10000);
        QCOMPARE(byId<QLineEdit>(QStringLiteral("Verification code"))->text(), QString());
        QVERIFY(!resend->isEnabled());
        QTest::keyClicks(byId<QLineEdit>(QStringLiteral("Verification code")), QStringLiteral("4"));
        QCOMPARE(statusText(QStringLiteral("Auth notice")), QString());
    }

    void changeEmailReturnsWithTheAddressKept()
    {
        typeAddressAndContinue(address);
        auth->setLastError(QStringLiteral("Something went wrong."));
        QTest::mouseClick(byId(QStringLiteral("Change email")), Qt::LeftButton);
        QCOMPARE(view()->model().step(), MacSignInModel::Step::email);
        QCOMPARE(byId<QLineEdit>(QStringLiteral("Email"))->text(), address);
        QCOMPARE(auth->lastError(), std::nullopt);
        QCOMPARE(auth->pendingEmail(), std::nullopt);
        QTRY_VERIFY(byId(QStringLiteral("Email"))->hasFocus());
    }

    void anImplausibleAddressLeavesContinueDisabled()
    {
        auto *email = byId<QLineEdit>(QStringLiteral("Email"));
        QTest::keyClicks(email, QStringLiteral("ada@localhost"));
        QVERIFY(!byId(QStringLiteral("Send email code"))->isEnabled());
        QTest::keyClick(email, Qt::Key_Return);
        QCOMPARE(view()->model().working(), std::nullopt);
        QCOMPARE(statusText(QStringLiteral("Auth error")), QString());
        QCOMPARE(service->control().otpCode(QStringLiteral("ada@localhost")), std::nullopt);
    }

    void whileACodeIsSentEveryProviderWaits()
    {
        const QString gate = service->control().addGate("POST", QStringLiteral("/api/auth/send-code"));
        QTest::keyClicks(byId<QLineEdit>(QStringLiteral("Email")), address);
        auto *send = byId<SignInButton>(QStringLiteral("Send email code"));
        QTest::mouseClick(send, Qt::LeftButton);
        QTRY_COMPARE(view()->model().working(), std::optional(MacSignInModel::Work::email));
        QCOMPARE(send->text(), QStringLiteral("Sending code..."));
        QVERIFY(!send->isEnabled());
        QCOMPARE(send->drawnOpacity(), 1.0);
        QVERIFY(!byId(QStringLiteral("Continue with Google"))->isEnabled());
        QVERIFY(!byId(QStringLiteral("Continue with Apple"))->isEnabled());
        service->control().release(gate);
        QTRY_COMPARE_WITH_TIMEOUT(view()->model().step(), MacSignInModel::Step::code, 10000);
    }

    void appleOnLinuxRunsTheBrowserFlowAndACancelSaysNothing()
    {
        auto *apple = byId<SignInButton>(QStringLiteral("Continue with Apple"));
        QVERIFY(apple->isVisible());
        QTest::mouseClick(apple, Qt::LeftButton);
        QTRY_COMPARE(opened.size(), 1);
        QCOMPARE(opened.first().path(), QStringLiteral("/auth/v1/authorize"));
        QVERIFY(opened.first().query().contains(QStringLiteral("provider=apple")));
        QCOMPARE(view()->model().working(), std::optional(MacSignInModel::Work::apple));
        services->browser().cancel();
        QTRY_COMPARE(view()->model().working(), std::nullopt);
        QCOMPARE(auth->lastError(), std::nullopt);
        QVERIFY(apple->isEnabled());
    }

    void theDeveloperChannelShowsAppleOnlyWhenTheWebFlowIsAvailable()
    {
        AppleWebSignInAvailability unavailable(AppleWebSignInProbe::Answer::unavailable);
        AppleWebSignInAvailability available(AppleWebSignInProbe::Answer::available);
        for (auto *availability : {&unavailable, &available}) {
            auto providers = services->providers();
            providers.appleWebAvailability = availability;
            MacSignInView screen(*auth, MacDistributionChannel::developerID, providers);
            screen.resize(1000, 700);
            screen.show();
            QCoro::waitFor(screen.model().probeAppleAvailability());
            auto *apple = findById(&screen, QStringLiteral("Continue with Apple"));
            QTRY_COMPARE(apple->isVisible(), availability == &available);
        }
    }

    void googleFailuresAreWordedAndACancelIsSilent_data()
    {
        QTest::addColumn<int>("outcome"); // 0 no window, 1 cancelled, 2 failed, 3 no identity token
        QTest::addColumn<QString>("message");
        QTest::newRow("no window") << 0 << "Couldn't open Google sign-in. Try again.";
        QTest::newRow("cancelled") << 1 << "";
        QTest::newRow("failed") << 2 << "Couldn't continue with Google. The network went away.";
        QTest::newRow("no identity token") << 3 << "Couldn't read the Google identity token. Try again.";
    }

    void googleFailuresAreWordedAndACancelIsSilent()
    {
        QFETCH(int, outcome);
        QFETCH(QString, message);
        MacSignInModel::Providers providers;
        providers.presentingWindow = [outcome, this]() -> QPointer<QObject> {
            return outcome == 0 ? nullptr : root.get();
        };
        providers.googleAuthorize = [outcome]() -> QCoro::Task<tl::expected<GoogleSignInClient::Tokens, PlatformError>> {
            if (outcome == 1)
                co_return tl::unexpected(SystemBrowserWebAuthenticationSession::cancelledError());
            if (outcome == 2) {
                PlatformError failure;
                failure.domain = QStringLiteral("GoogleSignIn");
                failure.code = 7;
                failure.description = QStringLiteral("The network went away.");
                co_return tl::unexpected(failure);
            }
            co_return GoogleSignInClient::Tokens{QString(), QStringLiteral("access")};
        };
        MacSignInModel model(*auth, MacDistributionChannel::standard, providers);
        QCoro::waitFor(model.signInWithGoogle());
        QCOMPARE(auth->lastError().value_or(QString()), message);
        QCOMPARE(model.working(), std::nullopt);
    }

    void theLayoutStacksBelowNineHundred()
    {
        root->resize(800, 700);
        QTRY_VERIFY(!view()->isWide());
        root->resize(1000, 700);
        QTRY_VERIFY(view()->isWide());
        QVERIFY(byId(QStringLiteral("mac.signin.brandPane"))->isVisible());
    }
};

QTEST_MAIN(TestSignInView)
#include "tst_account_signin_view.moc"
