#include "PactedKit/Records/AreaPalette.h"
#include "PactedKit/Library/TasksFilter.h"
#include "PactedKit/Library/AreaMenus.h"

#include <QtTest/QTest>

using namespace pacted;
using Kind = AreaCatalog::AreaIdentity::Kind;

namespace {
AreaDef def(const QString &key, const QString &label, const QString &color = QStringLiteral("#111111"))
{
    return AreaDef{key, label, color, std::nullopt, std::nullopt};
}
} // namespace

class TstRecordsAreaCatalog : public QObject
{
    Q_OBJECT

private slots:
    void areaDefCoding()
    {
        auto area = AreaDef::fromJson(nlohmann::json{{"key", "work"}, {"label", "Work"}, {"color", "#3A5BA0"}});
        QVERIFY(area);
        QCOMPARE(area->toJson().size(), size_t(3));
        QVERIFY(!AreaDef::fromJson(nlohmann::json{{"key", "work"}, {"label", "Work"}}));
        const auto hint = AreaRoutingHint::make(AreaDef{"k", "L", "#000000", QStringLiteral("x"), QStringLiteral("  ")});
        QVERIFY(!hint.details);
        QCOMPARE(*AreaRoutingHint::make(std::nullopt, "L", QStringLiteral(" about \n")).details, QStringLiteral("about"));
        QVERIFY(!AreaRoutingHint::make(std::nullopt, "L", std::nullopt).toJson().contains("key"));
    }

    void resolvedAndTaskAreas()
    {
        QCOMPARE(AreaCatalog::resolved(std::nullopt).size(), size_t(12));
        QCOMPARE(AreaCatalog::resolved(AreaList{}).front().key, QStringLiteral("work"));
        const AreaList dupes{def("a", "A"), def("a", "A")};
        QCOMPARE(AreaCatalog::resolved(dupes), dupes);
        QCOMPARE(AreaCatalog::taskAreas(std::nullopt).back().key, QStringLiteral("pacted_onboarding"));
        QCOMPARE(AreaCatalog::taskAreas(AreaList{def("PACTED_onboarding", "x")}).size(), size_t(1));
    }

    void unknownNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("stored");
        QTest::newRow("spaced") << "  Deep   Work " << "deep_work" << "Deep Work" << "Deep Work";
        QTest::newRow("snake") << "deep_work" << "deep_work" << "Deep work" << "deep_work";
        QTest::newRow("ampersand") << "r&d" << "rd" << "R&d" << "r&d";
        QTest::newRow("punctuation") << "!!!" << "!!!" << "!!!" << "!!!";
    }
    void unknownNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QFETCH(QString, label);
        QFETCH(QString, stored);
        const auto id = AreaCatalog::identity(name, {});
        QVERIFY(id);
        QCOMPARE(id->kind, Kind::unknown);
        QCOMPARE(id->key, key);
        QCOMPARE(id->label, label);
        QCOMPARE(id->storedValue, stored);
        QVERIFY(!id->color);
    }

    void resolution()
    {
        auto id = AreaCatalog::identity(QStringLiteral("WORK"), {});
        QCOMPARE(id->kind, Kind::catalog);
        QCOMPARE(id->key, QStringLiteral("work"));
        QCOMPARE(id->label, QStringLiteral("Work"));
        QCOMPARE(*id->color, QStringLiteral("#3A5BA0"));
        QCOMPARE(AreaCatalog::identity(QStringLiteral("WORK"), AreaCatalog::resolved(std::nullopt))->kind, Kind::person);

        id = AreaCatalog::identity(QStringLiteral("startup"), {});
        QCOMPARE(id->key, QStringLiteral("business"));
        QCOMPARE(id->kind, Kind::catalog);
        QCOMPARE(AreaCatalog::identity(QStringLiteral("startup"), {def("startup", "Startup")})->kind, Kind::person);
        id = AreaCatalog::identity(QStringLiteral("startup"), {def("business", "My biz")});
        QCOMPARE(id->kind, Kind::person);
        QCOMPARE(id->label, QStringLiteral("My biz"));
        QCOMPARE(AreaCatalog::identity(QStringLiteral("Pacted Onboarding"), {})->kind, Kind::system);
        QCOMPARE(AreaCatalog::identity(QStringLiteral("contribution"), {})->kind, Kind::catalog);

        const AreaList mine{def("deep", "Focus time")};
        QCOMPARE(AreaCatalog::identity(QStringLiteral("Focus  time"), mine)->key, QStringLiteral("deep"));
        QCOMPARE(AreaCatalog::identity(QStringLiteral("focus time"), mine)->label, QStringLiteral("Focus time"));
        QVERIFY(!AreaCatalog::identity(QStringLiteral("   "), mine));
        QVERIFY(!AreaCatalog::identity(std::nullopt, mine));
        QCOMPARE(AreaCatalog::label(std::nullopt, mine), QString());

        QVERIFY(AreaCatalog::sameArea(QStringLiteral("work"), QStringLiteral(" Work "), AreaCatalog::defaults()));
        QVERIFY(!AreaCatalog::sameArea(QStringLiteral("work"), std::nullopt, AreaCatalog::defaults()));
        QCOMPARE(*AreaCatalog::goalAreaKey(QStringLiteral("body_health"), {}), QStringLiteral("body_health"));
    }

    void hexValues()
    {
        QCOMPARE(AreaCatalog::hexUInt(QStringLiteral("#3A5BA0")), quint64(0x3A5BA0));
        QCOMPARE(AreaCatalog::hexUInt(QStringLiteral("3a5ba0")), quint64(0x3A5BA0));
        QCOMPARE(AreaCatalog::hexUInt(QString()), quint64(0x173362));
        QCOMPARE(AreaCatalog::hexUInt(QStringLiteral("#zz")), quint64(0x173362));
        QCOMPARE(AreaCatalog::hexUInt(QStringLiteral("#-0")), quint64(0));
        QCOMPARE(AreaCatalog::hexUInt(QStringLiteral("#-1")), quint64(0x173362));
        QCOMPARE(AreaCatalog::hexUInt(QStringLiteral("#11112222333344445")), quint64(0x173362));
    }

    void syncPalette()
    {
        AreaCatalog::syncPalette(AreaList{def("deep", "  Deep   Focus "), def("blank", "   ")});
        const auto areas = AreaPalette::userAreas();
        QCOMPARE(areas[0].label, QStringLiteral("Deep Focus"));
        QCOMPARE(areas[1].label, QStringLiteral("   "));
        AreaCatalog::syncPalette(AreaList{});
        QCOMPARE(AreaPalette::userAreas().size(), size_t(12));
    }

    void menu()
    {
        const AreaList builtIn = AreaCatalog::defaults();
        auto menu = AreaCatalog::taskAreaMenu(builtIn, QStringLiteral("Work "));
        QCOMPARE(menu.size(), size_t(12));
        QVERIFY(menu[0].isCurrent);
        QCOMPARE(menu[0].value, QStringLiteral("Work "));
        menu = AreaCatalog::taskAreaMenu(builtIn, QStringLiteral("ctg"));
        QVERIFY(menu[9].isCurrent);
        menu = AreaCatalog::taskAreaMenu(builtIn, QStringLiteral("Gardening"));
        QCOMPARE(menu.size(), size_t(13));
        QCOMPARE(menu.back(), (AreaCatalog::TaskAreaMenuOption{"Gardening", "Gardening", "Gardening", true}));
        menu = AreaCatalog::taskAreaMenu(builtIn, QStringLiteral("   "));
        QVERIFY(std::none_of(menu.begin(), menu.end(), [](const auto &o) { return o.isCurrent; }));
        QCOMPARE(AreaCatalog::taskAreaMenu({}, QStringLiteral("Gardening")).size(), size_t(1));
    }

    void chipsAndOffer()
    {
        const auto chips = AreaCatalog::filterChips(
            {QStringLiteral("gym"), QStringLiteral("Gym"), QStringLiteral("gym"), QStringLiteral("pacted_onboarding"),
             std::nullopt},
            AreaCatalog::defaults());
        QCOMPARE(chips.size(), size_t(1));
        QCOMPARE(chips[0].identity.key, QStringLiteral("gym"));
        QCOMPARE(chips[0].identity.storedValue, QStringLiteral("Gym"));
        QCOMPARE(chips[0].count, 3);

        const AreaList offer = AreaCatalog::taskAreaOffer(AreaCatalog::defaults(), std::nullopt,
                                                          {QStringLiteral("work"), QStringLiteral("Gardening")});
        QCOMPARE(offer.size(), size_t(13));
        QCOMPARE(offer.back(), def("Gardening", "Gardening", "#3A5BA0"));
        QCOMPARE(AreaCatalog::areaValuesInUse({QStringLiteral("a"), std::nullopt, QString(), QStringLiteral("a"),
                                               QStringLiteral("A")}),
                 (QStringList{"a", "A"}));
    }

    void filterAreas()
    {
        TasksFilter filter;
        filter.areas = {QStringLiteral("work")};
        QVERIFY(!filter.rowShowsAreaMark(QStringLiteral("Work"), {}));
        QVERIFY(filter.rowShowsAreaMark(QStringLiteral("health"), {}));
        QVERIFY(!filter.rowShowsAreaMark(std::nullopt, {}));
        TasksFilter open;
        QVERIFY(!open.rowShowsAreaMark(QStringLiteral("  "), {}));
        QVERIFY(open.rowShowsAreaMark(QStringLiteral("x"), {}));

        TaskItem task;
        task.area = QStringLiteral("WORK");
        bool sawEmptyAreas = false;
        QVERIFY(filter.matches(task, {}, [&](const TaskItem &, const TasksFilter &rest) {
            sawEmptyAreas = rest.areas.empty();
            return true;
        }));
        QVERIFY(sawEmptyAreas);
        task.area.reset();
        QVERIFY(!filter.matches(task, {}, {}));
    }

    void newAreas()
    {
        const AreaList builtIn = AreaCatalog::defaults();
        QCOMPARE(std::get<AreaCatalog::NewAreaRefusal>(AreaCatalog::newArea(QStringLiteral("   "), builtIn)),
                 AreaCatalog::NewAreaRefusal::empty());
        QCOMPARE(std::get<AreaCatalog::NewAreaRefusal>(AreaCatalog::newArea(QStringLiteral("—!"), builtIn)).message(),
                 QStringLiteral("Name the area with at least one letter or number."));
        const auto dup = std::get<AreaCatalog::NewAreaRefusal>(AreaCatalog::newArea(QStringLiteral("work"), builtIn));
        QCOMPARE(dup.existing->key, QStringLiteral("work"));
        QCOMPARE(dup.message(), QStringLiteral("You already have Work."));
        const AreaDef created = std::get<AreaDef>(AreaCatalog::newArea(QStringLiteral("Side  project"), builtIn));
        QCOMPARE(created, def("side_project", "Side project", "#3A5BA0"));
        QCOMPARE(AreaCatalog::nextColor({}), QStringLiteral("#3A5BA0"));
        QCOMPARE(AreaCatalog::nextColor({def("a", "A", "#3a5ba0")}), QStringLiteral("#3F7A5E"));
        QCOMPARE(AreaCatalog::key(QStringLiteral(" Deep-Work ")), QStringLiteral("deep_work"));
        QCOMPARE(AreaCatalog::key(QStringLiteral("__x__")), QStringLiteral("x"));
        QVERIFY(AreaCatalog::key(QStringLiteral("!!")).startsWith(QStringLiteral("area_")));
    }
};

QTEST_GUILESS_MAIN(TstRecordsAreaCatalog)
#include "tst_records_areacatalog.moc"
