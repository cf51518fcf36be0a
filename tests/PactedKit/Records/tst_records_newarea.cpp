#include "PactedKit/Records/AreaCatalog.h"
#include "PactedKit/Records/NewArea.h"

#include <QtTest/QTest>

using namespace pacted;

namespace {
AreaDef area(const char *key, const char *label, const char *color)
{
    return AreaDef{QString::fromUtf8(key), QString::fromUtf8(label), QString::fromUtf8(color)};
}
} // namespace

class TestNewArea : public QObject
{
    Q_OBJECT
private slots:
    void namesBecomeAreasOrRefusals_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("refusal"); // -1 none
        QTest::addColumn<QString>("duplicateOf");
        const int none = -1;
        const int empty = int(AreaCatalog::NewAreaRefusal::Kind::empty);
        const int duplicate = int(AreaCatalog::NewAreaRefusal::Kind::duplicate);
        QTest::newRow("spaces collapse") << "  Side   projects  " << "side_projects" << "Side projects" << none << "";
        QTest::newRow("dashes and punctuation") << "Faith & -Music!" << "faith_music" << "Faith & -Music!" << none << "";
        QTest::newRow("letters beyond ascii") << "Études" << "études" << "Études" << none << "";
        QTest::newRow("blank") << "   " << "" << "" << empty << "";
        QTest::newRow("punctuation only") << "!!! ..." << "" << "" << empty << "";
        QTest::newRow("same name other case") << "WORK" << "" << "" << duplicate << "work";
        QTest::newRow("same key") << "Deep-Work" << "" << "" << duplicate << "deep_work";
        QTest::newRow("label with spaces") << "health" << "" << "" << duplicate << "health";
    }

    void namesBecomeAreasOrRefusals()
    {
        QFETCH(QString, typed);
        QFETCH(QString, key);
        QFETCH(QString, label);
        QFETCH(int, refusal);
        QFETCH(QString, duplicateOf);
        const std::vector<AreaDef> existing = {area("work", "Work", "#3A5BA0"), area("deep_work", "Focus", "#3F7A5E"),
                                               area("h", "  Health ", "#B0567A")};
        const auto made = AreaCatalog::makeArea(typed, existing);
        if (refusal < 0) {
            QVERIFY(made.has_value());
            QCOMPARE(made->key, key);
            QCOMPARE(made->label, label);
            QCOMPARE(made->color, QStringLiteral("#C2613D")); // the first unused palette colour
            QVERIFY(!made->icon && !made->details);
            return;
        }
        QVERIFY(!made.has_value());
        QCOMPARE(int(made.error().kind), refusal);
        if (!duplicateOf.isEmpty()) {
            const QString expected = duplicateOf == QLatin1String("health") ? QStringLiteral("h") : duplicateOf;
            QCOMPARE(made.error().existing->key, expected);
        }
    }

    void coloursCycleWhenAllAreUsed()
    {
        std::vector<AreaDef> existing;
        for (const QString &c : AreaCatalog::colorCycle())
            existing.push_back(AreaDef{QStringLiteral("k%1").arg(existing.size()), QStringLiteral("Area %1").arg(existing.size()), c.toLower()});
        existing.push_back(AreaDef{QStringLiteral("extra"), QStringLiteral("Extra"), QStringLiteral("#000000")});
        const auto made = AreaCatalog::makeArea(QStringLiteral("New"), existing);
        QVERIFY(made.has_value());
        QCOMPARE(made->color, AreaCatalog::colorCycle().at(13 % 12));
    }
};

QTEST_MAIN(TestNewArea)
#include "tst_records_newarea.moc"
