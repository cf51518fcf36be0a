// The held capture draft with its generation guard against stale writes, and the phase
// and delayed texts of a capture the service is still processing.

#include "PactedKit/Capture/CaptureDraftSlot.h"
#include "PactedKit/Capture/CaptureProcessingStatus.h"

#include <QtTest/QTest>

#include <limits>

using namespace pacted;

class TstCaptureDraftStatus : public QObject
{
    Q_OBJECT

private slots:
    void draftSlot()
    {
        using Slot = CaptureDraftSlot<QString>;
        using Snapshot = Slot::Snapshot;
        const QString a = QStringLiteral("A");
        const QString b = QStringLiteral("B");
        Slot slot;
        QCOMPARE(slot.snapshot(a), (Snapshot{0, QString()}));
        QCOMPARE(slot.update(QStringLiteral("buy milk"), a, 0), std::optional<quint64>(1));
        QCOMPARE(slot.snapshot(a), (Snapshot{1, QStringLiteral("buy milk")}));
        QCOMPARE(slot.snapshot(b), (Snapshot{1, QString()}));
        QCOMPARE(slot.snapshot(std::nullopt), (Snapshot{1, QString()}));
        QCOMPARE(slot.update(QStringLiteral("buy milk"), a, 1), std::optional<quint64>(1));
        QCOMPARE(slot.update(QStringLiteral("  "), a, 1), std::optional<quint64>(2));
        QCOMPARE(slot.update(QString(), a, 2), std::optional<quint64>(2));
        QVERIFY(!slot.update(QStringLiteral("x"), a, 0));
        QVERIFY(!slot.update(QStringLiteral("x"), std::nullopt, 2));
        QCOMPARE(slot.update(QStringLiteral(" buy milk "), a, 2), std::optional<quint64>(3));
        QCOMPARE(slot.snapshot(a).text, QStringLiteral(" buy milk "));
        QCOMPARE(slot.update(QStringLiteral("x"), b, 3), std::optional<quint64>(4));
        QCOMPARE(slot.snapshot(a).text, QString());
        slot.clear();
        QCOMPARE(slot.snapshot(b), (Snapshot{5, QString()}));
    }

    void processingPhases_data()
    {
        QTest::addColumn<bool>("waiting");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<int>("phase");
        QTest::newRow("at the threshold") << true << false << false << false << 10.0 << int(CaptureProcessingPhase::delayed);
        QTest::newRow("just before") << true << false << false << false << 9.999 << int(CaptureProcessingPhase::accepted);
        QTest::newRow("failed wins") << true << true << true << false << 0.0 << int(CaptureProcessingPhase::failed);
        QTest::newRow("confirmed") << true << true << false << false << 30.0 << int(CaptureProcessingPhase::confirmed);
        QTest::newRow("stopped") << true << false << false << true << 30.0 << int(CaptureProcessingPhase::accepted);
        QTest::newRow("not waiting") << false << false << false << false << 30.0 << int(CaptureProcessingPhase::accepted);
        QTest::newRow("NaN") << true << false << false << false << std::numeric_limits<double>::quiet_NaN() << int(CaptureProcessingPhase::accepted);
    }
    void processingPhases()
    {
        QFETCH(bool, waiting);
        QFETCH(bool, confirmed);
        QFETCH(bool, failed);
        QFETCH(bool, stopped);
        QFETCH(double, elapsed);
        QFETCH(int, phase);
        using namespace CaptureProcessingStatusPolicy;
        QCOMPARE(int(CaptureProcessingStatusPolicy::phase(waiting, confirmed, failed, stopped, elapsed)), phase);
        QCOMPARE(isDelayed(waiting, confirmed, failed, stopped, elapsed), phase == int(CaptureProcessingPhase::delayed));
    }

    void delayTextsAndRemainingTime()
    {
        using namespace CaptureProcessingStatusPolicy;
        const QDateTime accepted(QDate(2026, 3, 4), QTime(9, 0), QTimeZone::utc());
        QCOMPARE(remainingDelay(accepted, accepted.addSecs(15)), 0.0);
        QCOMPARE(remainingDelay(accepted, accepted.addSecs(4)), 6.0);
        QCOMPARE(delayedMessage(CaptureProcessingKind::task, QStringLiteral("   ")), QStringLiteral("Still working to keep that task."));
        QCOMPARE(delayedMessage(CaptureProcessingKind::task, QStringLiteral(" Pay rent ")), QStringLiteral("Still working to keep Pay rent."));
        QCOMPARE(delayedMessage(CaptureProcessingKind::event, std::nullopt), QStringLiteral("Still working to add that to your calendar."));
        QCOMPARE(delayedMessage(CaptureProcessingKind::meal, QStringLiteral("Soup")), QStringLiteral("Still working to log that meal."));
        QCOMPARE(delayedMessage(CaptureProcessingKind::plan, QStringLiteral("Week")), QStringLiteral("Still working to plan that."));
    }
};

QTEST_GUILESS_MAIN(TstCaptureDraftStatus)
#include "tst_capture_draftstatus.moc"
