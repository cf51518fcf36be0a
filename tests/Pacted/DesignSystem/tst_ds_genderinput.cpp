#include "Pacted/DesignSystem/GenderInput.h"

#include "tests/support/ui/UiEnvironment.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

using namespace pacted;
using namespace pacted::ds;

Q_DECLARE_METATYPE(pacted::GenderSelection)

class TestGenderInput : public QObject
{
    Q_OBJECT
private slots:
    void noAnswerShowsNoSelectionNoClearNoField()
    {
        test::UiEnvironment ui;
        GenderInput input({});
        input.show();
        for (const char *b : {"male", "female", "other"})
            QVERIFY(!input.segment(QString::fromLatin1(b))->isChecked());
        QVERIFY(!input.clearButton()->isVisible());
        QVERIFY(!input.otherField()->isVisible());
        QCOMPARE(input.infoButton()->accessibleName(), QStringLiteral("How Pacted uses gender"));
    }

    void otherShowsTheFieldAndAnotherChoiceKeepsTheWords()
    {
        test::UiEnvironment ui;
        GenderInput input({});
        input.show();
        QSignalSpy writes(&input, &GenderInput::selectionChanged);
        input.segment(QStringLiteral("other"))->click();
        QVERIFY(input.otherField()->isVisible());
        QTest::keyClicks(input.otherField(), QStringLiteral("nonbinary"));
        input.segment(QStringLiteral("male"))->click();
        QVERIFY(!input.otherField()->isVisible());
        QCOMPARE(input.selection(), (GenderSelection{QStringLiteral("male"), QStringLiteral("nonbinary")}));
        QVERIFY(input.segment(QStringLiteral("male"))->isChecked());
        QVERIFY(!input.segment(QStringLiteral("other"))->isChecked());
        QVERIFY(writes.count() >= 3);
    }

    void clearWritesTheBucketThenTheWords()
    {
        test::UiEnvironment ui;
        GenderInput input({QStringLiteral("other"), QStringLiteral("my words")});
        input.show();
        QSignalSpy writes(&input, &GenderInput::selectionChanged);
        input.clearButton()->click();
        QCOMPARE(writes.count(), 2);
        QCOMPARE(writes.at(0).at(0).value<GenderSelection>(), (GenderSelection{QString(), QStringLiteral("my words")}));
        QCOMPARE(writes.at(1).at(0).value<GenderSelection>(), GenderSelection{});
        QVERIFY(!input.clearButton()->isVisible());
        QVERIFY(!input.otherField()->isVisible());
    }

    void identifiers_data()
    {
        QTest::addColumn<std::optional<QString>>("base");
        QTest::addColumn<QString>("expected");
        QTest::newRow("default") << std::optional<QString>() << "gender";
        QTest::newRow("custom") << std::optional<QString>("mac.onboarding.gender") << "mac.onboarding.gender";
    }

    void identifiers()
    {
        QFETCH(std::optional<QString>, base);
        QFETCH(QString, expected);
        test::UiEnvironment ui;
        GenderInput input({QStringLiteral("other"), QString()}, base);
        QVERIFY(test::findById(&input, expected));
        QCOMPARE(input.otherField()->objectName(), expected + QStringLiteral(".other"));
        QCOMPARE(input.clearButton()->objectName(), expected + QStringLiteral(".clear"));
    }

    void theFocusedFieldTakesTheAccent()
    {
        test::UiEnvironment ui;
        ui.setReduceMotion(true); // the border still animates
        GenderInput input({QStringLiteral("other"), QString()});
        input.setAccent(HeroAccent::fromId(QStringLiteral("teal")));
        input.show();
        QVERIFY(QTest::qWaitForWindowExposed(&input));
        QCOMPARE(input.otherBorderColor(), color(Token::hairlineOverlay, Appearance::Light));
        input.activateWindow();
        input.otherField()->setFocus();
        ui.animations().advance(60);
        QVERIFY(input.otherBorderColor() != QColor(0x2E, 0x80, 0x79));
        ui.animations().advance(200);
        QCOMPARE(input.otherBorderColor().rgb(), QColor(0x2E, 0x80, 0x79).rgb());
    }

    void normalisation()
    {
        QCOMPARE((GenderSelection{QStringLiteral(" Other "), QStringLiteral("  mine ")}.normalized()),
                 (GenderSelection{QStringLiteral("other"), QStringLiteral("mine")}));
        QCOMPARE((GenderSelection{QStringLiteral("male"), QStringLiteral("x")}.normalized()),
                 (GenderSelection{QStringLiteral("male"), QString()}));
        QCOMPARE((GenderSelection{QStringLiteral("robot"), QStringLiteral("x")}.normalized()), GenderSelection{});
    }
};

QTEST_MAIN(TestGenderInput)
#include "tst_ds_genderinput.moc"
