#include "PactedKit/Habits/HabitHealthEditorFlow.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace pacted;

namespace {
Habit saved(const QString &label, QUuid id = QUuid::fromString(QStringLiteral("{12121212-3434-4565-8787-909090909090}")))
{
    Habit h;
    h.id = id;
    h.userId = QUuid::fromString(QStringLiteral("{abababab-3434-4565-8787-909090909090}"));
    h.label = label;
    return h;
}
} // namespace

class TestHabitsHealthFlow : public QObject
{
    Q_OBJECT
private slots:
    void retainsTheFirstSavedHabit()
    {
        HabitHealthEditorFlow flow;
        QVERIFY(!flow.habit(std::nullopt));
        QVERIFY(flow.isHabitMissing(std::nullopt));
        QVERIFY(!flow.takeAnnouncement());
        QVERIFY(!flow.didAnnounce());

        QVERIFY(flow.retain(saved("Walk")));
        QVERIFY(flow.retain(saved("Walk twice")));
        QCOMPARE(flow.retainedHabit()->label, QStringLiteral("Walk"));
        QVERIFY(!flow.retain(saved("Read", QUuid::createUuid())));
        auto otherOwner = saved("Walk");
        otherOwner.userId = QUuid::createUuid();
        QVERIFY(!flow.retain(otherOwner));

        QCOMPARE(flow.habit(saved("Given", QUuid::createUuid()))->label, QStringLiteral("Given"));
        QCOMPARE(flow.takeAnnouncement()->label, QStringLiteral("Walk"));
        QVERIFY(!flow.takeAnnouncement());
    }
    void followUpsNotifyOnlyOnChange()
    {
        HabitHealthEditorFlow flow;
        QSignalSpy spy(&flow, &HabitHealthEditorFlow::setupAfterSaveChanged);
        flow.setSetupAfterSave(false);
        flow.setSetupAfterSave(true);
        flow.setSetupAfterSave(true);
        QCOMPARE(spy.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestHabitsHealthFlow)
#include "tst_habits_healthflow.moc"
