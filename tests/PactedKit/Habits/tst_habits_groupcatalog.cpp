#include "PactedKit/Habits/HabitGroupAssignment.h"
#include "PactedKit/Habits/HabitGroupCatalog.h"

#include <QtTest/QTest>

using namespace pacted;

Q_DECLARE_METATYPE(HabitGroupError)

namespace {

const QUuid owner = QUuid::fromString(QStringLiteral("{44444444-4444-4444-4444-444444444444}"));
const QUuid stranger = QUuid::fromString(QStringLiteral("{55555555-5555-5555-5555-555555555555}"));

QUuid idOf(int n) { return QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'))); }

HabitGroup group(int n, const QString &name, qint64 position = 0, bool archived = false, QUuid user = owner)
{
    return HabitGroup{idOf(n), user, name, position, archived, std::nullopt, std::nullopt};
}

QStringList names(const HabitGroupRows &rows)
{
    QStringList out;
    for (const auto &row : rows)
        out << row.name;
    return out;
}

} // namespace

class TestHabitsGroupCatalog : public QObject
{
    Q_OBJECT
private slots:
    void nameLimits_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("64 scalars") << QString(64, QLatin1Char('a')) << true;
        QTest::newRow("65 scalars") << QString(65, QLatin1Char('a')) << false;
        QTest::newRow("64 scalars padded") << QStringLiteral("  ") + QString(64, QLatin1Char('a')) + QStringLiteral("\n") << true;
        QTest::newRow("blank") << " \n\t " << false;
        QTest::newRow("32 emoji are 64 UTF-16 units but 32 scalars")
            << QString::fromUcs4(std::u32string(40, U'\U0001F600').c_str(), 40) << true;
        QTest::newRow("accent written apart counts two") << QString(32, QLatin1Char('e')) + QString(33, QChar(0x0301)) << false;
    }
    void nameLimits()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(HabitGroup::normalizedName(name).has_value(), valid);
    }
    void projection()
    {
        const HabitGroupRows rows{
            group(1, "Work", 2),
            group(2, "Padded ", 9),               // not canonical
            group(3, "Home", 0),
            group(4, "Stranger", 50, false, stranger), // someone else's
            group(5, "Old", 7, true),             // archived
            group(1, "Work again", 1),            // repeated id: the first wins
            group(6, "work", 2),                  // same folded name, later wins the name map
        };
        const HabitGroupCatalogProjection projection(rows, owner);
        QCOMPARE(names(projection.groups), (QStringList{"Work", "Home", "Old", "work"}));
        QCOMPARE(names(projection.activeGroups), (QStringList{"Home", "Work", "work"}));
        QCOMPARE(projection.activeIDs, (QList<QUuid>{idOf(3), idOf(1), idOf(6)}));
        QCOMPARE(projection.maxPosition, 7);
        QVERIFY(projection.groupsByID.contains(idOf(5)));
        QCOMPARE(projection.namesByID.value(idOf(5)), QStringLiteral("Old"));
        QVERIFY(!projection.foldedActiveNameIDs.contains("old"));
        QCOMPARE(projection.foldedActiveNameIDs.value("work"), idOf(6));
        QCOMPARE(projection.nextPosition(), std::optional<qint64>(8));
    }
    void positions()
    {
        QCOMPARE(HabitGroupCatalogProjection({}, owner).maxPosition, -1);
        QCOMPARE(HabitGroupCatalogProjection({}, owner).nextPosition(), std::optional<qint64>(0));
        QCOMPARE(HabitGroupCatalogProjection({group(1, "A", 2147483646)}, owner).nextPosition(),
                 std::optional<qint64>(2147483647));
        QCOMPARE(HabitGroupCatalogProjection({group(1, "A", 2147483647)}, owner).nextPosition(), std::nullopt);
        QCOMPARE(HabitGroupAssignment::nextPosition({group(1, "A", 0), group(2, "B", 2147483647)}), std::nullopt);
        QCOMPARE(HabitGroupAssignment::nextPosition({}), std::optional<qint64>(0));
    }
    void applyingReplacesInPlace()
    {
        const auto projection = HabitGroupCatalogProjection::applying({group(2, "Two renamed", 1), group(3, "Three", 2)},
                                                                      {group(1, "One", 0), group(2, "Two", 1)}, owner);
        QCOMPARE(names(projection.groups), (QStringList{"One", "Two renamed", "Three"}));
    }
    void echoChecks_data()
    {
        QTest::addColumn<HabitGroup>("returned");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("same") << group(1, "Work", 3) << true;
        QTest::newRow("other letter case") << group(1, "WORK", 3) << true;
        QTest::newRow("trailing space") << group(1, "Work ", 3) << false;
        QTest::newRow("other id") << group(2, "Work", 3) << false;
        QTest::newRow("other owner") << group(1, "Work", 3, false, stranger) << false;
        QTest::newRow("other position") << group(1, "Work", 4) << false;
        QTest::newRow("archived") << group(1, "Work", 3, true) << false;
        QTest::newRow("other name") << group(1, "Home", 3) << false;
    }
    void echoChecks()
    {
        QFETCH(HabitGroup, returned);
        QFETCH(bool, confirmed);
        auto expected = group(1, "Work", 3);
        auto withTime = returned;
        withTime.updatedAt = QStringLiteral("2026-01-01T00:00:00Z");
        QCOMPARE(HabitGroupRules::confirmedEcho(withTime, expected).has_value(), confirmed);
    }
    void creations()
    {
        QVERIFY(HabitGroupRules::confirmedCreation(group(1, "Work", 7), owner, idOf(1), "  work "));
        QVERIFY(!HabitGroupRules::confirmedCreation(group(1, "Work", 7, true), owner, idOf(1), "Work"));
        QVERIFY(!HabitGroupRules::confirmedCreation(group(2, "Work"), owner, idOf(1), "Work"));
        QVERIFY(!HabitGroupRules::confirmedCreation(group(1, "Work"), stranger, idOf(1), "Work"));
        QVERIFY(!HabitGroupRules::confirmedCreation(group(1, "Home"), owner, idOf(1), "Work"));
        QVERIFY(!HabitGroupRules::confirmedCreation(group(1, "Work"), owner, idOf(1), QString(65, 'w')));
    }
    void activeMatches()
    {
        QVERIFY(HabitGroupRules::activeMatch(group(1, "Morning"), owner, " morning "));
        QVERIFY(!HabitGroupRules::activeMatch(group(1, "Morning", 0, true), owner, "morning"));
        QVERIFY(!HabitGroupRules::activeMatch(group(1, "Morning"), stranger, "morning"));
        QVERIFY(!HabitGroupRules::activeMatch(group(1, "Morning"), owner, "   "));
    }
    void assignment()
    {
        const HabitGroupRows rows{group(1, "Work"), group(2, "Old", 1, true), group(3, "Theirs", 0, false, stranger)};
        QVERIFY(HabitGroupAssignment::canAssign(idOf(1), owner, std::nullopt, rows));
        QVERIFY(HabitGroupAssignment::canAssign(idOf(2), owner, idOf(2), rows));
        QVERIFY(!HabitGroupAssignment::canAssign(idOf(2), owner, idOf(1), rows));
        QVERIFY(!HabitGroupAssignment::canAssign(idOf(3), owner, idOf(3), rows));
        QVERIFY(!HabitGroupAssignment::canAssign(idOf(9), owner, std::nullopt, rows));

        const auto keep = HabitGroupAssignment::resolve(HabitGroupSelection::existing(idOf(2)), owner, rows, std::nullopt, idOf(2));
        QCOMPARE(keep, (tl::expected<std::optional<QUuid>, HabitGroupError>(idOf(2))));
        QCOMPARE(HabitGroupAssignment::resolve(HabitGroupSelection::existing(idOf(2)), owner, rows, std::nullopt, std::nullopt).error(),
                 HabitGroupError::archivedOrForeign);
        QCOMPARE(HabitGroupAssignment::resolve(HabitGroupSelection::existing(idOf(1)), owner, HabitGroupRows{}, std::nullopt,
                                               std::nullopt).error(),
                 HabitGroupError::archivedOrForeign);
        QCOMPARE(HabitGroupAssignment::resolve(HabitGroupSelection::create("New"), owner, rows, std::nullopt, std::nullopt).error(),
                 HabitGroupError::unavailable);
        QCOMPARE(*HabitGroupAssignment::resolve(HabitGroupSelection::create("New"), owner, rows, idOf(1), std::nullopt),
                 std::optional<QUuid>(idOf(1)));
        QCOMPARE(*HabitGroupAssignment::resolve(HabitGroupSelection::none(), owner, HabitGroupRows{}, std::nullopt, std::nullopt),
                 std::nullopt);
    }
    void findingByName()
    {
        const HabitGroupRows rows{group(1, "Old", 0, true), group(2, "Morning"), group(3, QString(65, 'x'))};
        QCOMPARE(HabitGroupAssignment::activeGroup("  MORNING ", rows)->id, idOf(2));
        QVERIFY(!HabitGroupAssignment::activeGroup("old", rows));
        QVERIFY(!HabitGroupAssignment::activeGroup("   ", rows));
        QVERIFY(!HabitGroupAssignment::activeGroup(QString(65, 'x'), rows));
        QCOMPARE(HabitGroupAssignment::activeIDs({group(1, "B", 2), group(2, "A", 0), group(3, "C", 2, true)}),
                 (QList<QUuid>{idOf(2), idOf(1)}));
    }
    void sameIDs()
    {
        const QList<QUuid> ids{idOf(1), idOf(2), idOf(3)};
        QVERIFY(HabitGroupAssignment::sameIDs(ids, {idOf(3), idOf(2), idOf(1)}));
        QVERIFY(!HabitGroupAssignment::sameIDs({idOf(1), idOf(1), idOf(2), idOf(3)}, {idOf(1), idOf(2), idOf(3), idOf(3)}));
        QVERIFY(!HabitGroupAssignment::sameIDs({idOf(1), idOf(2)}, ids));
        QVERIFY(!HabitGroupAssignment::sameIDs({idOf(1), idOf(2), idOf(4)}, ids));
    }
    void chooser()
    {
        HabitGroupChooserDraft draft;
        draft.mode = HabitGroupChooserDraft::Mode::existing;
        draft.groupID = idOf(9);
        QCOMPARE(draft.title(HabitGroupRows{group(1, "Work")}), QStringLiteral("No group"));
        draft.groupID = idOf(1);
        QCOMPARE(draft.title(HabitGroupRows{group(1, "Work"), group(1, "Work later")}), QStringLiteral("Work later"));

        draft.isSaving = true;
        QCOMPARE(draft.apply(HabitGroupResolveResult::failed(HabitGroupError::duplicateName, QStringLiteral(" Gym "))),
                 HabitGroupWriteDecision::abort());
        QCOMPARE(draft.mode, HabitGroupChooserDraft::Mode::creating);
        QCOMPARE(draft.draftName, QStringLiteral(" Gym "));
        QCOMPARE(draft.message, std::optional<QString>("Couldn't create the group yet. Pacted pacted the name."));
        QVERIFY(!draft.isSaving);
        QCOMPARE(draft.selection(), HabitGroupSelection::create(" Gym "));

        HabitGroupChooserDraft kept;
        kept.reset(idOf(1));
        QCOMPARE(kept.apply(HabitGroupResolveResult::failed(HabitGroupError::ownerChanged)), HabitGroupWriteDecision::abort());
        QCOMPARE(kept.mode, HabitGroupChooserDraft::Mode::existing);
        QCOMPARE(kept.message, std::optional<QString>("That group didn't save for this account."));
        QCOMPARE(kept.apply(HabitGroupResolveResult::assigned(idOf(2))), HabitGroupWriteDecision::proceedWith(idOf(2)));
        QCOMPARE(kept.selection(), HabitGroupSelection::existing(idOf(2)));
        QVERIFY(!kept.message);
        QCOMPARE(kept.apply(HabitGroupResolveResult::none()), HabitGroupWriteDecision::proceedWith(std::nullopt));
        QCOMPARE(kept.mode, HabitGroupChooserDraft::Mode::none);

        HabitGroupChooserDraft blank;
        blank.isSaving = true;
        blank.fail(QStringLiteral("   "), QStringLiteral("Try again"));
        QCOMPARE(blank.mode, HabitGroupChooserDraft::Mode::none);
        QVERIFY(blank.draftName.isEmpty());
        QVERIFY(!blank.isSaving);
        QCOMPARE(blank.message, std::optional<QString>("Try again"));
        blank.fail(QStringLiteral(" Gym "), std::nullopt);
        QCOMPARE(blank.draftName, QStringLiteral("Gym"));
        QCOMPARE(blank.mode, HabitGroupChooserDraft::Mode::creating);
        QVERIFY(!blank.message);

        blank.isSaving = true;
        blank.reset(std::nullopt);
        QCOMPARE(blank.mode, HabitGroupChooserDraft::Mode::none);
        QVERIFY(blank.draftName.isEmpty());
        QVERIFY(blank.isSaving);
    }
};

QTEST_GUILESS_MAIN(TestHabitsGroupCatalog)
#include "tst_habits_groupcatalog.moc"
