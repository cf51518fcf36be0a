// The goal line among a pick's reasons: a long goal title is cut to 43 characters,
// counted as the person sees them, so an emoji or an accented letter is never split.

#include "PactedKit/Today/PickReasons.h"

#include <QtTest/QTest>

using namespace pacted;

class TstTodayPickReasons : public QObject
{
    Q_OBJECT

private slots:
    void goalTitleCut_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        const QString smile = QString::fromUtf8("\U0001F600");
        const QString accented = QStringLiteral("e\u0301"); // e and a combining acute: one character
        QTest::newRow("44 characters whole") << QString(44, QLatin1Char('g')) << QString(44, QLatin1Char('g'));
        QTest::newRow("45 characters cut") << QString(45, QLatin1Char('g')) << QString(43, QLatin1Char('g')) + QStringLiteral("\u2026");
        QTest::newRow("emoji kept whole") << smile.repeated(45) << smile.repeated(43) + QStringLiteral("\u2026");
        QTest::newRow("44 emoji whole") << smile.repeated(44) << smile.repeated(44);
        QTest::newRow("combining marks kept") << accented.repeated(50) << accented.repeated(43) + QStringLiteral("\u2026");
        QTest::newRow("trailing spaces dropped") << QString(42, QLatin1Char('g')) + QStringLiteral("  tail") << QString(42, QLatin1Char('g')) + QStringLiteral("\u2026");
    }
    void goalTitleCut()
    {
        QFETCH(QString, title);
        QFETCH(QString, shown);
        const QUuid goal = QUuid::createUuid();
        TaskItem task;
        task.id = QUuid::createUuid();
        task.title = QStringLiteral("Step");
        task.priority = QStringLiteral("normal");
        task.goalId = goal;
        PickReasons::Context context;
        context.todayKey = QStringLiteral("2026-03-04");
        context.goalTitles = {{goal, title}};
        const QStringList lines = PickReasons::reasons(task, context);
        QVERIFY(lines.contains(QStringLiteral("Your next concrete step toward ") + shown + QLatin1Char('.')));
    }
};

QTEST_GUILESS_MAIN(TstTodayPickReasons)
#include "tst_today_pickreasons.moc"
