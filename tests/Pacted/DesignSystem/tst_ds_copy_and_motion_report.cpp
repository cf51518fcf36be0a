#include "Pacted/DesignSystem/Copy.h"
#include "Pacted/DesignSystem/MotionProbe.h"
#include "Pacted/DesignSystem/MotionReport.h"

#include <QtTest/QTest>

using namespace pacted::ds;

Q_DECLARE_METATYPE(pacted::ds::SyncNavigationState)

namespace {
using K = SyncNavigationState::Kind;
MotionSample at(double t, double x, double y = 0) { return MotionSample{t, x, y}; }
} // namespace

class TestCopyAndMotionReport : public QObject
{
    Q_OBJECT
private slots:
    void syncStatus_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("waiting");
        QTest::addColumn<int>("stuck");
        QTest::addColumn<int>("refused");
        QTest::addColumn<bool>("refreshFailed");
        QTest::addColumn<SyncNavigationState>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("refused while offline, singular") << false << 3 << 2 << 1 << true << SyncNavigationState{K::refused, 1} << "1 change couldn't sync";
        QTest::newRow("refused plural") << true << 0 << 0 << 4 << false << SyncNavigationState{K::refused, 4} << "4 changes couldn't sync";
        QTest::newRow("offline hides stuck and failures") << false << 5 << 5 << 0 << true << SyncNavigationState{K::offline, 0} << "Offline";
        QTest::newRow("stuck with nothing counted") << true << 0 << 1 << 0 << false << SyncNavigationState{K::waiting, 0} << "Changes waiting to sync";
        QTest::newRow("stuck") << true << 3 << 1 << 0 << true << SyncNavigationState{K::waiting, 3} << "3 changes waiting to sync";
        QTest::newRow("pending but not stuck") << true << 7 << 0 << 0 << false << SyncNavigationState{K::clear, 0} << "";
        QTest::newRow("refresh failed") << true << 2 << 0 << 0 << true << SyncNavigationState{K::refreshFailed, 0} << "Couldn't refresh";
    }

    void syncStatus()
    {
        QFETCH(bool, online);
        QFETCH(int, waiting);
        QFETCH(int, stuck);
        QFETCH(int, refused);
        QFETCH(bool, refreshFailed);
        QFETCH(SyncNavigationState, state);
        QFETCH(QString, text);
        const auto resolved = SyncNavigationState::resolve(online, waiting, stuck, refused, refreshFailed);
        QVERIFY(resolved == state);
        QCOMPARE(SyncPresentation::label(resolved), text);
        QCOMPARE(resolved.hasStatus(), !text.isEmpty());
    }

    void sharedCopy()
    {
        QCOMPARE(Navigation::primaryOrder().join(QLatin1Char(',')), QStringLiteral("today,focus,plan,notes,goals,habits,fuel"));
        QVERIFY(!LibraryPresentation::offersUnsorted(4, 1, 1));
        QVERIFY(LibraryPresentation::offersUnsorted(5, 1, 1));
        QVERIFY(!LibraryPresentation::offersUnsorted(9, 0, 3));
        QCOMPARE(SyncPresentation::waitingLabel(1), QStringLiteral("1 change waiting to sync"));
        QCOMPARE(FeedbackCopy::habitDone(), QStringLiteral("Habit pacted"));
    }

    void reportWithoutSamples()
    {
        const auto r = MotionReport::make(QStringLiteral("tasks.card.open"), {}, 0.42, 1 / 60.0);
        QCOMPARE(r.line(), QStringLiteral("pacted.motion/1 name=tasks.card.open start_ms=0.0 frames=0 longest_ms=0.0 "
                                          "hitch_ms_per_s=0.0 settle_jump_pt=0.00 spikes=0 reversals=0 verdict=rough "
                                          "budget_ms=16.7 move_ms=0.0 samples=0"));
    }

    void aSmoothMove()
    {
        std::vector<MotionSample> s;
        for (int i = 0; i <= 25; ++i)
            s.push_back(at(i / 60.0, std::min(i, 24) * 4.0));
        const auto r = MotionReport::make(QStringLiteral("today.card.open"), s, 0.4, 1 / 60.0);
        QVERIFY(r.isSmooth());
        QCOMPARE(r.frames, 25); // the last sample is after the planned end
        QCOMPARE(r.samples, 26);
        QVERIFY(std::abs(*r.firstMoveMs - 1000 / 60.0) < 1e-6);
        QVERIFY(r.line().contains(QStringLiteral(" verdict=smooth ")));
        QVERIFY(r.line().contains(QStringLiteral(" first_move_ms=16.7 samples=26")));
    }

    void hitches_data()
    {
        QTest::addColumn<double>("gapMs");
        QTest::addColumn<double>("hitchMsPerS");
        QTest::newRow("25 ms is no hitch") << 25.0 << 0.0;
        QTest::newRow("30 ms adds 13.3") << 30.0 << 13.3 / 0.5;
    }

    void hitches()
    {
        QFETCH(double, gapMs);
        QFETCH(double, hitchMsPerS);
        const std::vector<MotionSample> s = {at(0, 0), at(gapMs / 1000, 1), at(gapMs / 1000 + 0.0167, 2)};
        const auto r = MotionReport::make(QStringLiteral("m"), s, 0.5, 0.0167);
        QVERIFY2(std::abs(r.hitchMsPerS - hitchMsPerS) < 0.1, qPrintable(QString::number(r.hitchMsPerS)));
        QCOMPARE(MotionReport::make(QStringLiteral("m"), s, 0, 0.0167).hitchMsPerS, 0.0);
    }

    void samplesWithoutPositionsCountAsFramesOnly()
    {
        const std::vector<MotionSample> s = {MotionSample{0, {}, {}}, MotionSample{0.016, {}, {}}, MotionSample{0.05, {}, {}}};
        const auto r = MotionReport::make(QStringLiteral("m"), s, 0.5, 1 / 60.0);
        QCOMPARE(r.frames, 3);
        QVERIFY(std::abs(r.longestMs - 34) < 1e-6);
        QCOMPARE(r.samples, 0);
        QVERIFY(!r.isSmooth());
        QVERIFY(!r.line().contains(QStringLiteral("first_move_ms")));
    }

    void spikesReversalsAndSettleJumps_data()
    {
        QTest::addColumn<QList<double>>("xs");
        QTest::addColumn<int>("spikes");
        QTest::addColumn<int>("reversals");
        QTest::newRow("steady") << QList<double>{0, 2, 4, 6, 8} << 0 << 0;
        QTest::newRow("a spike") << QList<double>{0, 1, 12, 13, 14} << 1 << 0;
        QTest::newRow("a small step back is no reversal") << QList<double>{0, 0.2, -0.7, -0.7} << 0 << 0;
        QTest::newRow("a reversal") << QList<double>{0, 1, 2, -1, -1} << 0 << 1;
    }

    void spikesReversalsAndSettleJumps()
    {
        QFETCH(QList<double>, xs);
        QFETCH(int, spikes);
        QFETCH(int, reversals);
        std::vector<MotionSample> s;
        for (qsizetype i = 0; i < xs.size(); ++i)
            s.push_back(at(i * 0.016, xs[i]));
        const auto r = MotionReport::make(QStringLiteral("m"), s, 1.0, 1 / 60.0);
        QCOMPARE(r.spikes, spikes);
        QCOMPARE(r.reversals, reversals);
    }

    void settleJumpAfterThePlannedEnd()
    {
        const std::vector<MotionSample> s = {at(0, 0), at(0.1, 10), at(0.2, 10), at(0.216, 10.8), at(0.232, 10.8)};
        const auto r = MotionReport::make(QStringLiteral("m"), s, 0.2, 1 / 60.0);
        QVERIFY(std::abs(r.settleJumpPt - 0.8) < 1e-9);
        QVERIFY(!r.isSmooth());
    }

    void signpostIds()
    {
        QCOMPARE(MotionProbe::signpostID(QString()), 14695981039346656037ULL);
        QCOMPARE(MotionProbe::signpostID(QStringLiteral("a")), 0xaf63dc4c8601ec8cULL);
        QVERIFY(MotionProbe::signpostID(QStringLiteral("tasks.card.open#a")) != MotionProbe::signpostID(QStringLiteral("tasks.card.open#b")));
    }

    void probeIntervals()
    {
        QList<MotionProbe::Mark> marks;
        MotionProbe::setObserver([&](const MotionProbe::Mark &m) { marks.append(m); });
        MotionProbe::end(QStringLiteral("tasks.card.open"), QStringLiteral("x")); // no begin: nothing
        QCOMPARE(marks.size(), 0);
        MotionProbe::begin(QStringLiteral("tasks.card.open"), QStringLiteral("x"));
        MotionProbe::begin(QStringLiteral("tasks.card.open"), QStringLiteral("x")); // replaces
        MotionProbe::begin(QStringLiteral("notes.page.open"), QStringLiteral("y"));
        QCOMPARE(MotionProbe::openIntervals(), 2);
        MotionProbe::end(QStringLiteral("tasks.card.open"), QStringLiteral("x"));
        MotionProbe::end(QStringLiteral("tasks.card.open"), QStringLiteral("x")); // once only
        MotionProbe::end(QStringLiteral("notes.page.open"), QStringLiteral("y"));
        MotionProbe::setObserver({});
        QCOMPARE(marks.size(), 5);
        QCOMPARE(marks[0].signpostName, QStringLiteral("tasks.card.open"));
        QCOMPARE(marks[0].message, QStringLiteral("isAnimation=YES"));
        QCOMPARE(marks[2].signpostName, QStringLiteral("motion"));
        QCOMPARE(marks[2].message, QStringLiteral("notes.page.open isAnimation=YES"));
        QVERIFY(!marks[3].isBegin);
        QCOMPARE(marks[3].id, MotionProbe::signpostID(QStringLiteral("tasks.card.open#x")));
        QCOMPARE(marks[4].signpostName, QStringLiteral("motion"));
        QCOMPARE(MotionProbe::openIntervals(), 0);
    }

    void aMeasuredMoveEndsOnceWhicheverComesFirst()
    {
        int completions = 0;
        int ends = 0;
        MotionProbe::setObserver([&](const MotionProbe::Mark &m) { ends += m.isBegin ? 0 : 1; });
        std::function<void()> done;
        auto play = MotionProbe::measuredMove(QStringLiteral("tasks.page.open"), QStringLiteral("t"), 0.05, {},
                                              [&](std::function<void()> d) { done = std::move(d); },
                                              [&] { ++completions; }, false);
        play->tick(play->poseTime() + 1);
        QVERIFY(bool(done));
        done(); // the animation completes
        QTest::qWait(120); // and the fallback fires too
        MotionProbe::setObserver({});
        QCOMPARE(completions, 1);
        QCOMPARE(ends, 1);
    }
};

QTEST_MAIN(TestCopyAndMotionReport)
#include "tst_ds_copy_and_motion_report.moc"
