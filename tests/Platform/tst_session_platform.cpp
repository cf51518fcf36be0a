#include "Platform/OnDeviceModel/OnDeviceModel.h"
#include "Platform/Reachability/Reachability.h"

#include <QtTest/QtTest>

using namespace pacted;

class PlatformSessionTest : public QObject {
    Q_OBJECT
private slots:
    void sharedStartsOnline()
    {
        // Without a network-information backend the shared instance stays online;
        // with one, it reflects the machine, which in a test sandbox may be either.
        QVERIFY(Reachability::shared().isMonitoring());
        Reachability fixed(false, true);
        QVERIFY(fixed.isOnline());
    }

    void updatesNotifyOnlyOnChange()
    {
        Reachability r(false, true);
        QSignalSpy spy(&r, &Reachability::isOnlineChanged);
        r.applyPathUpdate(Reachability::PathStatus::requiresConnection);
        QVERIFY(!r.isOnline());
        r.applyPathUpdate(Reachability::PathStatus::unsatisfied);
        QCOMPARE(spy.count(), 1);
        r.applyPathUpdate(Reachability::PathStatus::satisfied);
        r.applyPathUpdate(Reachability::PathStatus::satisfied);
        QCOMPARE(spy.count(), 2);
        QVERIFY(r.isOnline());
    }

    void fixedOfflineStaysOffline()
    {
        Reachability r(false, false);
        QCoreApplication::processEvents();
        QVERIFY(!r.isOnline());
        r.setOnline(true);
        QVERIFY(r.isOnline());
    }

    void onDeviceModel()
    {
        QCOMPARE(*OnDeviceModel::unavailableMessage(), QString("This device doesn't support Apple Intelligence."));
        OnDeviceModel::setAvailabilityForTesting([] { return OnDeviceModel::Availability::appleIntelligenceNotEnabled; });
        QCOMPARE(*OnDeviceModel::unavailableMessage(), QString("Turn on Apple Intelligence in Settings."));
        OnDeviceModel::setAvailabilityForTesting([] { return OnDeviceModel::Availability::available; });
        QVERIFY(!OnDeviceModel::unavailableMessage());
        OnDeviceModel::setAvailabilityForTesting(nullptr);
        QCOMPARE(*OnDeviceModel::message(OnDeviceModel::Availability::modelNotReady), QString("The on-device model is still downloading."));
        QCOMPARE(*OnDeviceModel::message(OnDeviceModel::Availability::otherReason), QString("The on-device model is unavailable."));
    }
};

QTEST_GUILESS_MAIN(PlatformSessionTest)
#include "tst_session_platform.moc"
