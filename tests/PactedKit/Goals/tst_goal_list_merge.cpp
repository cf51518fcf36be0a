// Folding fetched goals into the device's list: queued writes and changes made
// here since the last fetch keep the local copy, a goal deleted elsewhere
// leaves, built work follows the fetch, and the list is ordered by position
// then id.

#include "PactedKit/Goals/GoalListMerge.h"

#include <QtTest/QTest>

using namespace pacted;
using json = nlohmann::json;

namespace {

QUuid uuid(int n)
{
    return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

const QUuid me = uuid(900);

Goal goal(int n, QString title, qint64 position = 0, QUuid owner = me)
{
    Goal g;
    g.id = uuid(n);
    g.userId = owner;
    g.title = std::move(title);
    g.position = position;
    return g;
}

PendingWrite goalWrite(std::optional<QString> matchID, std::optional<QString> payloadID, QString table = QStringLiteral("goals"))
{
    std::optional<WriteMatch> match;
    if (matchID)
        match = WriteMatch{{QStringLiteral("id"), *matchID}};
    std::optional<json> payload;
    if (payloadID)
        payload = json{{"id", payloadID->toStdString()}, {"title", "t"}};
    return PendingWrite::make(QUuid::createUuid(), std::move(table), WriteOp::update, match, std::nullopt, std::nullopt, payload);
}

QStringList titles(const std::vector<Goal> &goals)
{
    QStringList out;
    for (const Goal &g : goals)
        out << g.title;
    return out;
}

using Goals = std::vector<Goal>;
using Writes = std::vector<PendingWrite>;
using Previous = std::optional<Goals>;
using Changed = QSet<QUuid>;

} // namespace

Q_DECLARE_METATYPE(Goals)
Q_DECLARE_METATYPE(Writes)
Q_DECLARE_METATYPE(Previous)
Q_DECLARE_METATYPE(Changed)

class GoalListMergeTest : public QObject
{
    Q_OBJECT

private slots:
    void merges_data()
    {
        QTest::addColumn<Goals>("fetched");
        QTest::addColumn<Goals>("local");
        QTest::addColumn<Writes>("writes");
        QTest::addColumn<Previous>("previous");
        QTest::addColumn<Changed>("changed");
        QTest::addColumn<QStringList>("expected");

        const QString id1 = wire::uuidText(uuid(1));
        QTest::newRow("unchanged local goal missing from the fetch leaves")
            << Goals{} << Goals{goal(1, "old")} << Writes{} << Previous(Goals{goal(1, "old")}) << Changed{} << QStringList{};
        QTest::newRow("goal deleted elsewhere after it was created here leaves")
            << Goals{} << Goals{goal(1, "made here")} << Writes{} << Previous(Goals{}) << Changed{} << QStringList{};
        QTest::newRow("goal created here since the last fetch stays")
            << Goals{} << Goals{goal(1, "made here")} << Writes{} << Previous(Goals{}) << Changed{uuid(1)}
            << QStringList{"made here"};
        QTest::newRow("queued write keeps a missing goal")
            << Goals{} << Goals{goal(1, "edited")} << Writes{goalWrite(id1, std::nullopt)} << Previous(Goals{goal(1, "old")})
            << Changed{} << QStringList{"edited"};
        QTest::newRow("payload id names the goal of an insert")
            << Goals{} << Goals{goal(1, "new")} << Writes{goalWrite(std::nullopt, id1.toLower())} << Previous()
            << Changed{} << QStringList{"new"};
        QTest::newRow("unreadable match id protects nothing, even with a good payload id")
            << Goals{} << Goals{goal(1, "new")} << Writes{goalWrite(QStringLiteral("not-a-uuid"), id1)} << Previous()
            << Changed{} << QStringList{};
        QTest::newRow("write of another table protects nothing")
            << Goals{} << Goals{goal(1, "new")} << Writes{goalWrite(id1, id1, QStringLiteral("tasks"))} << Previous()
            << Changed{} << QStringList{};
        QTest::newRow("without a previous copy the fetch wins")
            << Goals{goal(1, "remote")} << Goals{goal(1, "local")} << Writes{} << Previous() << Changed{}
            << QStringList{"remote"};
        QTest::newRow("queued write keeps the local copy over the fetch")
            << Goals{goal(1, "remote")} << Goals{goal(1, "local")} << Writes{goalWrite(id1, std::nullopt)} << Previous()
            << Changed{} << QStringList{"local"};
        QTest::newRow("local copy changed since the previous fetch wins")
            << Goals{goal(1, "remote")} << Goals{goal(1, "local")} << Writes{} << Previous(Goals{goal(1, "before")})
            << Changed{} << QStringList{"local"};
        QTest::newRow("local copy equal to the previous one takes the fetch")
            << Goals{goal(1, "remote")} << Goals{goal(1, "before")} << Writes{} << Previous(Goals{goal(1, "before")})
            << Changed{} << QStringList{"remote"};
        QTest::newRow("another owner's local copy is replaced")
            << Goals{goal(1, "remote")} << Goals{goal(1, "local", 0, uuid(901))} << Writes{goalWrite(id1, std::nullopt)}
            << Previous() << Changed{} << QStringList{"remote"};
        QTest::newRow("position then id")
            << Goals{goal(3, "c", 2), goal(2, "b", 1), goal(1, "a", 1)} << Goals{} << Writes{} << Previous() << Changed{}
            << QStringList{"a", "b", "c"};
    }
    void merges()
    {
        QFETCH(Goals, fetched);
        QFETCH(Goals, local);
        QFETCH(Writes, writes);
        QFETCH(Previous, previous);
        QFETCH(Changed, changed);
        QTEST(titles(GoalListMerge::merge(fetched, local, writes, previous, changed)), "expected");
    }

    void builtWorkFollowsTheFetch()
    {
        Goal remote = goal(1, "remote");
        remote.builtWork = std::vector<GoalBuiltWork>{GoalBuiltWork{QStringLiteral("archived"), std::nullopt}};
        Goal local = goal(1, "local");
        local.builtWork = std::vector<GoalBuiltWork>{GoalBuiltWork{QStringLiteral("live"), std::nullopt}};
        const Writes pending{goalWrite(wire::uuidText(uuid(1)), std::nullopt)};

        auto merged = GoalListMerge::merge({remote}, {local}, pending, std::nullopt, {});
        QCOMPARE(merged.at(0).title, QStringLiteral("local"));
        QCOMPARE(merged.at(0).builtWork->at(0).status, QStringLiteral("archived"));

        remote.builtWork.reset();
        merged = GoalListMerge::merge({remote}, {local}, pending, std::nullopt, {});
        QCOMPARE(merged.at(0).builtWork->at(0).status, QStringLiteral("live"));

        Goal stranger = goal(1, "other owner", 0, uuid(901));
        stranger.builtWork = local.builtWork;
        merged = GoalListMerge::merge({remote}, {stranger}, pending, std::nullopt, {});
        QVERIFY(!merged.at(0).builtWork);
    }

    void ordersByIdTextWithinAPosition()
    {
        // Letters sort after digits in the text, and the first differing
        // character decides wherever it lies.
        std::vector<Goal> goals;
        for (const char *id : {"B0000000-0000-4000-8000-000000000000", "10000000-0000-4000-8000-00000000000F",
                               "10000000-0000-4000-8000-000000000009", "0A000000-0000-4000-8000-000000000000",
                               "10000000-0000-4000-9000-000000000000"}) {
            Goal g;
            g.id = QUuid(QString::fromLatin1(id));
            g.title = QString::fromLatin1(id).left(2);
            goals.push_back(g);
        }
        std::vector<Goal> expected = goals;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const Goal &a, const Goal &b) { return wire::uuidText(a.id) < wire::uuidText(b.id); });
        GoalListMerge::sort(goals);
        QStringList got, want;
        for (size_t i = 0; i < goals.size(); ++i) {
            got << wire::uuidText(goals[i].id);
            want << wire::uuidText(expected[i].id);
        }
        QCOMPARE(got, want);
    }

    void appendsArchivedOthers()
    {
        Goal archived = goal(2, "archived");
        archived.archived = true;
        Goal archivedDuplicate = goal(1, "dup");
        archivedDuplicate.archived = true;
        const auto out = GoalListMerge::appendingArchived({goal(1, "kept")}, {goal(3, "live"), archived, archivedDuplicate});
        QCOMPARE(titles(out), (QStringList{"kept", "archived"}));
    }
};

QTEST_GUILESS_MAIN(GoalListMergeTest)
#include "tst_goal_list_merge.moc"
