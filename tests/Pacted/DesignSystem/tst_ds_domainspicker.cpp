#include "Pacted/DesignSystem/DomainsPicker.h"

#include "PactedKit/Records/NewArea.h"
#include "tests/support/ui/UiEnvironment.h"

#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

using namespace pacted;
using namespace pacted::ds;

namespace {

// The onboarding model's share the picker uses, kept in memory.
class Model : public AreaPickerModel
{
public:
    std::vector<AreaDef> areas;
    QSet<QString> selected;
    bool preselecting = false;

    std::vector<AreaDef> availableAreas() const override { return areas; }
    QSet<QString> selectedAreaKeys() const override { return selected; }
    void setSelectedAreaKeys(const QSet<QString> &keys) override
    {
        selected = keys;
        emit changed();
    }
    bool isPreselecting() const override { return preselecting; }
    void addCustomArea(const QString &label) override
    {
        const auto made = AreaCatalog::makeArea(label, areas);
        if (made) {
            areas.push_back(*made);
            selected.insert(made->key);
        } else if (made.error().existing) {
            selected.insert(made.error().existing->key);
        } else {
            return;
        }
        emit changed();
    }
    void removeArea(const QString &key) override
    {
        if (areas.size() < 2)
            return;
        std::erase_if(areas, [&](const AreaDef &a) { return a.key == key; });
        selected.remove(key);
        emit changed();
    }
};

AreaDef area(const char *key, const char *label) { return AreaDef{QString::fromLatin1(key), QString::fromLatin1(label), QStringLiteral("#3A5BA0")}; }

} // namespace

class TestDomainsPicker : public QObject
{
    Q_OBJECT
private slots:
    void removalNeedsTwoAreas()
    {
        test::UiEnvironment ui;
        Model model;
        model.areas = {area("work", "Work")};
        DomainsAreaPicker picker(&model);
        QVERIFY(!picker.findChild<QPushButton *>(QStringLiteral("mac.onboarding.areas.remove.work")));
        model.areas.push_back(area("health", "Health"));
        emit model.changed();
        QTRY_VERIFY(picker.findChild<QPushButton *>(QStringLiteral("mac.onboarding.areas.remove.work")));
        QCOMPARE(picker.findChild<QPushButton *>(QStringLiteral("mac.onboarding.areas.remove.health"))->accessibleName(),
                 QStringLiteral("Remove Health"));
    }

    void selectingAndTheReminder()
    {
        test::UiEnvironment ui;
        Model model;
        model.areas = {area("work", "Work"), area("health", "Health")};
        model.selected = {QStringLiteral("work")};
        DomainsAreaPicker picker(&model);
        QVERIFY(!picker.showsReminder());
        picker.toggle(QStringLiteral("work"));
        QVERIFY(model.selected.isEmpty());
        QVERIFY(picker.showsReminder());
        picker.toggle(QStringLiteral("health"));
        QCOMPARE(model.selected, QSet<QString>{QStringLiteral("health")});
    }

    void addingEmptiesTheFieldWhateverHappens_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("cards");
        QTest::addColumn<QSet<QString>>("selected");
        QTest::newRow("new area, selected, last") << "Music" << 3 << QSet<QString>{"music"};
        QTest::newRow("duplicate selects the existing") << "HEALTH" << 2 << QSet<QString>{"health"};
        QTest::newRow("punctuation changes nothing") << "?!" << 2 << QSet<QString>{};
    }

    void addingEmptiesTheFieldWhateverHappens()
    {
        QFETCH(QString, typed);
        QFETCH(int, cards);
        QFETCH(QSet<QString>, selected);
        test::UiEnvironment ui;
        Model model;
        model.areas = {area("work", "Work"), area("health", "Health")};
        DomainsAreaPicker picker(&model);
        picker.addField()->setText(typed);
        QTest::keyClick(picker.addField(), Qt::Key_Return);
        QCOMPARE(picker.addField()->text(), QString());
        QCOMPARE(int(model.areas.size()), cards);
        QCOMPARE(model.selected, selected);
    }

    void removingASelectedCardDeselectsIt()
    {
        test::UiEnvironment ui;
        Model model;
        model.areas = {area("work", "Work"), area("health", "Health")};
        model.selected = {QStringLiteral("health")};
        model.preselecting = true;
        DomainsAreaPicker picker(&model);
        QVERIFY(picker.showsPreselecting());
        picker.findChild<QPushButton *>(QStringLiteral("mac.onboarding.areas.remove.health"))->click();
        QTRY_COMPARE(int(model.areas.size()), 1);
        QVERIFY(model.selected.isEmpty());
        QTRY_VERIFY(!picker.card(QStringLiteral("health")));
        picker.resize(460, 400);
        test::snap(&picker, QStringLiteral("domains-picker"));
    }
};

QTEST_MAIN(TestDomainsPicker)
#include "tst_ds_domainspicker.moc"
