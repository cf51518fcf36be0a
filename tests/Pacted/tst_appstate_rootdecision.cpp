#include "Pacted/AppState/SignedInSurface.h"

#include <QtTest/QtTest>

using namespace pacted;
using S = MacSignedInSurface;

namespace {

const QUuid user = QUuid::fromString(QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"));
const QUuid other = QUuid::fromString(QStringLiteral("bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb"));

// A signed-in person whose account is ready, with the given profile progress.
SignedInSurfaceInputs ready(bool onboarded, std::optional<JSONObject> progress = std::nullopt)
{
    Profile p;
    p.id = user;
    p.onboarded = onboarded;
    p.onboardingProgress = std::move(progress);
    SignedInSurfaceInputs in;
    in.configurationSettled = true;
    in.profile = p;
    in.sessionUserID = user;
    in.storeUserID = user;
    in.storeScope = MacAccountScope{user, 1};
    return in;
}

JSONObject version(JSONValue v) { return JSONObject{{QStringLiteral("version"), v}}; }

} // namespace

class RootDecisionTest : public QObject {
    Q_OBJECT
private slots:
    void decision_data()
    {
        QTest::addColumn<SignedInSurfaceInputs>("inputs");
        QTest::addColumn<int>("surface");
        SignedInSurfaceInputs unsettled = ready(true);
        unsettled.configurationSettled = false;
        QTest::newRow("configuration not settled") << unsettled << int(S::hold);
        SignedInSurfaceInputs previousAccount = ready(true);
        previousAccount.storeUserID = other;
        QTest::newRow("store still on the previous account") << previousAccount << int(S::hold);
        SignedInSurfaceInputs noProfile = ready(true);
        noProfile.profile.reset();
        QTest::newRow("no profile") << noProfile << int(S::hold);
        QTest::newRow("onboarded, no version, flag off") << ready(true) << int(S::shell);
        SignedInSurfaceInputs v3StarterOff = ready(false, version(3.0));
        v3StarterOff.onboardingStarterPlanOff = true;
        QTest::newRow("version 3, starter plan off") << v3StarterOff << int(S::onboardingV3);
        QTest::newRow("version 5") << ready(false, version(5.0)) << int(S::finishOnIPhone);
        QTest::newRow("version 1") << ready(false, version(1.0)) << int(S::legacy);
        QTest::newRow("version 7") << ready(false, version(7.0)) << int(S::legacy);
        QTest::newRow("version 2.5") << ready(false, version(2.5)) << int(S::finishOnIPhone);
        QTest::newRow("version as text") << ready(false, version(QStringLiteral("3"))) << int(S::finishOnIPhone);
        QTest::newRow("completion recorded") << ready(false, JSONObject{{QStringLiteral("completed_at"), JSONValue(1.0)}, {QStringLiteral("version"), JSONValue(5.0)}}) << int(S::shell);
        SignedInSurfaceInputs fresh = ready(false);
        fresh.onboardingV3 = true;
        QTest::newRow("fresh account, flag on") << fresh << int(S::onboardingV3);
        QTest::newRow("fresh account, flag off") << ready(false) << int(S::legacy);
        SignedInSurfaceInputs resume = ready(true);
        resume.resumeActPending = true;
        QTest::newRow("resume act") << resume << int(S::legacy);
        SignedInSurfaceInputs firstSession = ready(true);
        firstSession.onboardingV3 = true;
        firstSession.firstSessionSetupPending = true;
        QTest::newRow("first session still pending") << firstSession << int(S::onboardingV3);
        SignedInSurfaceInputs committed = ready(true);
        committed.locallyCommittedScope = MacAccountScope{user, 1};
        QTest::newRow("committed here, hand-off running") << committed << int(S::onboardingV3);
        SignedInSurfaceInputs staleCommit = ready(true);
        staleCommit.locallyCommittedScope = MacAccountScope{user, 0};
        QTest::newRow("committed for an earlier generation") << staleCommit << int(S::shell);
    }
    void decision()
    {
        QFETCH(SignedInSurfaceInputs, inputs);
        QFETCH(int, surface);
        QCOMPARE(int(signedInSurface(inputs)), surface);
    }

    void sidebar_data()
    {
        QTest::addColumn<int>("open"); // -1: nothing stored
        QTest::addColumn<double>("width"); // -1: nothing stored
        QTest::addColumn<bool>("expectOpen");
        QTest::addColumn<double>("expectWidth");
        QTest::newRow("fresh") << -1 << -1.0 << true << 220.0;
        QTest::newRow("wide") << 1 << 400.0 << true << 320.0;
        QTest::newRow("narrow") << 1 << 150.0 << true << 220.0;
        QTest::newRow("closed keeps its width") << 0 << 260.0 << false << 260.0;
    }
    void sidebar()
    {
        QFETCH(int, open);
        QFETCH(double, width);
        QFETCH(bool, expectOpen);
        QFETCH(double, expectWidth);
        const auto p = sidebarPreference(open < 0 ? std::nullopt : std::optional<bool>(open == 1),
                                         width < 0 ? std::nullopt : std::optional<double>(width));
        QCOMPARE(p, (SidebarPreference{expectOpen, expectWidth}));
    }
};

QTEST_GUILESS_MAIN(RootDecisionTest)
#include "tst_appstate_rootdecision.moc"
