#include "Pacted/DesignSystem/Areas.h"
#include "Pacted/DesignSystem/EstimateMenu.h"

#include "tests/support/ui/UiEnvironment.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

using namespace pacted;
using namespace pacted::ds;

namespace {

std::vector<AreaDef> twoAreas()
{
    return {AreaDef{QStringLiteral("work"), QStringLiteral("Work"), QStringLiteral("#3A5BA0")},
            AreaDef{QStringLiteral("health"), QStringLiteral("Health"), QStringLiteral("#B0567A"), std::nullopt,
                    QStringLiteral("Sleep, runs, doctor visits")}};
}

QStringList labels(const std::vector<AreaDef> &areas)
{
    QStringList out;
    for (const auto &a : areas)
        out << a.label;
    return out;
}

} // namespace

class TestAreasAndEstimate : public QObject
{
    Q_OBJECT
private slots:
    void removalStopsAtTheMinimum()
    {
        test::UiEnvironment ui;
        AreasManagementView view(twoAreas(), 1);
        QVERIFY(view.findChild<QPushButton *>(QStringLiteral("mac.areas.remove.work")));
        QCOMPARE(view.findChild<QPushButton *>(QStringLiteral("mac.areas.remove.health"))->accessibleName(),
                 QStringLiteral("Remove Health"));
        QSignalSpy changed(&view, &AreasManagementView::areasChanged);
        view.findChild<QPushButton *>(QStringLiteral("mac.areas.remove.work"))->click();
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(labels(view.areas()), QStringList{QStringLiteral("Health")});
        QTRY_VERIFY(!view.findChild<QPushButton *>(QStringLiteral("mac.areas.remove.health")));
    }

    void addingAnArea_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("fieldAfter");
        QTest::newRow("collapsed and added last") << "  Side   projects " << QStringList{"Work", "Health", "Side projects"} << "" << "";
        QTest::newRow("other case is a duplicate") << "HEALTH" << QStringList{"Work", "Health"} << "You already have Health." << "HEALTH";
        QTest::newRow("punctuation only") << "?!" << QStringList{"Work", "Health"} << "Name the area with at least one letter or number." << "?!";
        QTest::newRow("blank") << "   " << QStringList{"Work", "Health"} << "Name the area with at least one letter or number." << "   ";
    }

    void addingAnArea()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, after);
        QFETCH(QString, refusal);
        QFETCH(QString, fieldAfter);
        test::UiEnvironment ui;
        AreasManagementView view(twoAreas(), 1);
        view.addField()->setText(typed);
        QTest::keyClick(view.addField(), Qt::Key_Return); // also when Add is disabled
        QCOMPARE(labels(view.areas()), after);
        QCOMPARE(view.refusal().value_or(QString()), refusal);
        QCOMPARE(view.addField()->text(), fieldAfter);
    }

    void aSuccessfulAddClearsTheRefusal()
    {
        test::UiEnvironment ui;
        AreasManagementView view(twoAreas(), 1);
        view.addField()->setText(QStringLiteral("work"));
        view.add();
        QVERIFY(view.refusal());
        view.addField()->setText(QStringLiteral("Music"));
        QVERIFY(view.refusal()); // typing does not clear it
        view.add();
        QVERIFY(!view.refusal());
        QCOMPARE(view.addField()->text(), QString());
        QVERIFY(!view.addButton()->isEnabled());
    }

    void theDetailSheetSavesTrimmedValues_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("details");
        QTest::addColumn<bool>("saveEnabled");
        QTest::addColumn<QString>("savedName");
        QTest::addColumn<std::optional<QString>>("savedDetails");
        QTest::newRow("trimmed, inner spaces kept") << "  Deep   work \n" << " a\n\nb " << true << "Deep   work" << std::optional<QString>("a\n\nb");
        QTest::newRow("blank details are absent") << "Work" << " \n " << true << "Work" << std::optional<QString>();
        QTest::newRow("blank name cannot save") << " \n " << "x" << false << "" << std::optional<QString>();
    }

    void theDetailSheetSavesTrimmedValues()
    {
        QFETCH(QString, name);
        QFETCH(QString, details);
        QFETCH(bool, saveEnabled);
        QFETCH(QString, savedName);
        QFETCH(std::optional<QString>, savedDetails);
        test::UiEnvironment ui;
        AreasManagementView view(twoAreas(), 1);
        QSignalSpy changed(&view, &AreasManagementView::areasChanged);
        view.openDetails(QStringLiteral("health"));
        AreaDetailEditorSheet *sheet = view.openSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->detailsField()->toPlainText(), QStringLiteral("Sleep, runs, doctor visits"));
        sheet->nameField()->setText(name);
        sheet->detailsField()->setPlainText(details);
        QCOMPARE(sheet->saveButton()->isEnabled(), saveEnabled);
        if (!saveEnabled)
            return;
        sheet->saveButton()->click();
        QCOMPARE(changed.count(), 1);
        const AreaDef &health = view.areas()[1];
        QCOMPARE(health.key, QStringLiteral("health")); // the key never changes
        QCOMPARE(health.label, savedName);
        QCOMPARE(health.details, savedDetails);
        QTRY_VERIFY(!view.openSheet());
    }

    void cancelHandsNothingBackAndRenamingToAnotherNameIsAccepted()
    {
        test::UiEnvironment ui;
        AreasManagementView view(twoAreas(), 1);
        QSignalSpy changed(&view, &AreasManagementView::areasChanged);
        view.openDetails(QStringLiteral("work"));
        view.openSheet()->nameField()->setText(QStringLiteral("Changed"));
        view.openSheet()->cancelButton()->click();
        QCOMPARE(changed.count(), 0);
        QCOMPARE(view.areas()[0].label, QStringLiteral("Work"));

        view.applySave(QStringLiteral("work"), QStringLiteral("Health"), std::nullopt);
        QCOMPARE(view.areas()[0].key, QStringLiteral("work"));
        QCOMPARE(view.areas()[0].label, QStringLiteral("Health"));
        view.applySave(QStringLiteral("gone"), QStringLiteral("X"), std::nullopt); // no such key
        QCOMPARE(changed.count(), 1);
    }

    void rowsShowDetailsAndUnreadableColours()
    {
        test::UiEnvironment ui;
        auto areas = twoAreas();
        areas.push_back(AreaDef{QStringLiteral("odd"), QStringLiteral("Odd"), QStringLiteral("not a colour")});
        AreasManagementView view(areas, 1);
        view.resize(420, 420);
        QVERIFY(view.row(QStringLiteral("health"))->findChild<QWidget *>(QStringLiteral("mac.areas.details")));
        QVERIFY(!view.row(QStringLiteral("work"))->findChild<QWidget *>(QStringLiteral("mac.areas.details")));
        test::snap(&view, QStringLiteral("areas"));
    }

    void estimateLabelsAndSpokenValues_data()
    {
        QTest::addColumn<std::optional<int>>("minutes");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("none") << std::optional<int>() << "Set estimate" << "No time estimate";
        QTest::newRow("zero is none") << std::optional<int>(0) << "Set estimate" << "No time estimate";
        QTest::newRow("negative is none") << std::optional<int>(-5) << "Set estimate" << "No time estimate";
        QTest::newRow("one") << std::optional<int>(1) << "1m" << "1 minute";
        QTest::newRow("ninety") << std::optional<int>(90) << "1h 30m" << "90 minutes";
    }

    void estimateLabelsAndSpokenValues()
    {
        QFETCH(std::optional<int>, minutes);
        QFETCH(QString, label);
        QFETCH(QString, spoken);
        test::UiEnvironment ui;
        TaskEstimateMenu menu(minutes);
        QCOMPARE(menu.labelText(), label);
        QCOMPARE(menu.accessibleName(), spoken);
        QCOMPARE(menu.objectName(), QStringLiteral("task.estimate.edit"));
        QCOMPARE(menu.accessibleDescription(), QStringLiteral("Changes the time estimate"));
    }

    void presetsAndTheCustomEntry()
    {
        test::UiEnvironment ui;
        TaskEstimateMenu menu(90);
        QSignalSpy chosen(&menu, &TaskEstimateMenu::selected);
        QStringList titles;
        for (QAction *a : menu.menu()->actions())
            titles << a->text();
        QCOMPARE(titles, (QStringList{"5m", "15m", "30m", "45m", "1h", "1h 30m", "2h", "3h", "", "Custom…"}));
        menu.menu()->actions().at(5)->trigger(); // the current value still reports
        QCOMPARE(chosen.takeFirst().at(0).toInt(), 90);

        auto *entry = menu.openCustom();
        QCOMPARE(entry->field()->text(), QStringLiteral("90"));
        for (const QString &bad : {QStringLiteral("601"), QStringLiteral("0"), QStringLiteral("abc"), QString()}) {
            entry->field()->setText(bad);
            QVERIFY(!entry->saveButton()->isEnabled());
        }
        entry->field()->setText(QStringLiteral(" 600 "));
        QVERIFY(entry->saveButton()->isEnabled());
        entry->saveButton()->click();
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.takeFirst().at(0).toInt(), 600);
    }
};

QTEST_MAIN(TestAreasAndEstimate)
#include "tst_ds_areas_estimate.moc"
