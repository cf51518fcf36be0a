#include "Pacted/AppState/MacNavigation.h"
#include "Pacted/AppState/MacVocabularies.h"
#include "PactedKit/Config/AppConfiguration.h"
#include "PactedKit/Config/SidebarModules.h"
#include "PactedKit/ServiceAPI/CaptureRouteTypes.h"

#include <QtCore/QSet>
#include <QtTest/QtTest>

using namespace pacted;

namespace {

template <class E>
QStringList rawTexts()
{
    QStringList out;
    for (const auto &[value, name] : WireNames<E>::names)
        out << rawValue(value);
    return out;
}

} // namespace

class VocabulariesTest : public QObject {
    Q_OBJECT
private slots:
    void rawTextsInCaseOrder()
    {
        QCOMPARE(rawTexts<MacAssistantCommandKind>(),
                 (QStringList{"create_task", "create_event", "create_note", "create_habit", "complete_habit",
                              "complete_task", "start_focus", "open_surface", "question"}));
        QCOMPARE(rawTexts<MacWindowSurface>(),
                 (QStringList{"today", "notes", "calendar", "goals", "tasks", "body", "settings"}));
        QCOMPARE(rawTexts<MacGoalPageSection>(), (QStringList{"eyebrow", "title", "sentence", "checkIn", "tracker",
                                                              "thisWeek", "plan", "activity"}));
        QCOMPARE(rawTexts<MacRowAction>(), (QStringList{"open", "rename", "pin", "unpin", "reveal", "share", "delete"}));
        QCOMPARE(rawTexts<MacTaskProperty>(),
                 (QStringList{"assignee", "priority", "due", "area", "goal", "estimate", "notToday"}));
        QCOMPARE(rawTexts<MacNotesSyncKind>(),
                 (QStringList{"firstPage", "page", "delta", "sweep", "echoAdopted", "deleteApplied"}));
        QCOMPARE(rawTexts<MacTodayCard>(), (QStringList{"topThree", "quickWins", "asks", "habits", "schedule"}));
        QCOMPARE(rawTexts<MacGoalSignalCode>(),
                 (QStringList{"tasks", "practices", "target", "training_plan", "calendar", "focus", "workouts", "lifts",
                              "sleep", "activity", "meals", "weight", "mood", "notes"}));
        QCOMPARE(rawTexts<MacGoalConnectCode>(),
                 (QStringList{"apple_calendar", "health_iphone", "google_calendar", "cloud_ai"}));
        QCOMPARE(rawTexts<MacGoalRecommendCode>(), (QStringList{"link_tasks", "add_practice", "set_target",
                                                                "build_training_plan", "schedule_blocks"}));
    }

    void theKitsVocabulariesUseTheirRawTexts()
    {
        QCOMPARE(MacSurfaces::rawValue(MacSurface::fuel), QStringLiteral("fuel"));
        QCOMPARE(rawValue(CaptureKind::note), QStringLiteral("note"));
        QCOMPARE(rawValue(OptionalSidebarModule::body), QStringLiteral("body"));
        QCOMPARE(rawValue(AreaKey::bodyHealth), QStringLiteral("body_health"));
        QCOMPARE(areaKeyFromRaw(QStringLiteral("school_study")), std::optional(AreaKey::schoolStudy));
    }

    void readingBackAndHashingGoByTheRawText()
    {
        QCOMPARE(enumFromWire<MacAssistantCommandKind>(QStringLiteral("complete_task")),
                 std::optional(MacAssistantCommandKind::completeTask));
        QVERIFY(!enumFromWire<MacAssistantCommandKind>(QStringLiteral("completeTask")));
        QCOMPARE(qHash(MacGoalSignalCode::trainingPlan, 7), qHash(QStringLiteral("training_plan"), 7));
        const QSet<MacTaskProperty> set{MacTaskProperty::notToday, MacTaskProperty::due, MacTaskProperty::notToday};
        QCOMPARE(set.size(), 2);
    }
};

QTEST_GUILESS_MAIN(VocabulariesTest)
#include "tst_appstate_vocabularies.moc"
