// Power cuts at every changing file call of the write journal's work: after each cut every
// acknowledged write is replayed exactly once, writes discarded by an acknowledged sign-out stay
// gone, and appends go on.

#include "PactedKit/Support/Json.h"
#include "PactedKit/WriteQueue/WriteJournal.h"
#include "tests/support/PowerCutRun.h"

#include <QtCore/QFile>
#include <QtTest/QtTest>

using namespace pacted;
using json = nlohmann::json;
using pacted::test::forEachCutPoint;
using pacted::test::PowerCutRun;

namespace {

const QString kName = QStringLiteral("writequeue_POWERCUT");

PendingWrite makeWrite(size_t padding = 0)
{
    return PendingWrite::make(QUuid::createUuid(), QStringLiteral("subtasks"), WriteOp::insert, {}, {}, {},
                              json{{"v", 1}, {"pad", std::string(padding, 'p')}});
}

bool appendDurably(const std::shared_ptr<WriteJournal> &journal, const PendingWrite &write)
{
    return journal->appendAndFlush(WriteJournalEntry::add(write)).result();
}

// Appends `count` new writes durably and notes those the journal acknowledged.
void appendWrites(const std::shared_ptr<WriteJournal> &journal, int count, QSet<QUuid> &acknowledged)
{
    for (int i = 0; i < count; ++i) {
        const auto w = makeWrite();
        if (appendDurably(journal, w))
            acknowledged.insert(w.id);
    }
    WriteJournal::queue().waitForIdle();
}

// What a replay after the cut holds, by write id.
QSet<QUuid> idsOf(const WriteJournal::ReplayResult &result)
{
    QSet<QUuid> ids;
    for (const auto &w : result.writes)
        ids.insert(w.id);
    return ids;
}

// Opens the journal after a cut and checks that the acknowledged writes are there, the
// discarded ones are not, and that an append goes on (leaving a journal that is whole).
void checkAfterCut(const QString &root, const QSet<QUuid> &acknowledged, const QSet<QUuid> &discarded,
                   qint64 cutAfter)
{
    const QString where = QStringLiteral("power lost after %1 calls: ").arg(cutAfter);
    const auto journal = WriteJournal::open(kName, root);
    const auto replayed = journal->replay(std::nullopt);
    const QSet<QUuid> present = idsOf(replayed);
    QVERIFY2(size_t(present.size()) == replayed.writes.size(), qPrintable(where + QStringLiteral("a write twice")));
    for (const QUuid &id : acknowledged)
        QVERIFY2(present.contains(id), qPrintable(where + QStringLiteral("acknowledged write lost")));
    for (const QUuid &id : discarded)
        QVERIFY2(!present.contains(id), qPrintable(where + QStringLiteral("discarded write came back")));
    const auto later = makeWrite();
    QVERIFY2(appendDurably(journal, later), qPrintable(where + QStringLiteral("append after the cut failed")));
    const auto again = journal->replay(std::nullopt);
    QVERIFY2(again.integrityVerified, qPrintable(where + QStringLiteral("journal not whole after the append")));
    QVERIFY2(!again.writes.empty() && again.writes.back().id == later.id,
             qPrintable(where + QStringLiteral("the new write is not last")));
}

} // namespace

class WriteQueuePowerCutTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { WriteJournal::queue().waitForIdle(); }

    // The journal's folders are made in the same run as its first lines.
    void journalInFoldersMadeInTheSameRun()
    {
        forEachCutPoint([](qint64 cutAfter) {
            PowerCutRun run;
            const QString root = run.dir.filePath(QStringLiteral("support"));
            run.fs->losePowerAfter(cutAfter);
            QSet<QUuid> acknowledged;
            {
                const auto journal = WriteJournal::open(kName, root);
                appendWrites(journal, 3, acknowledged);
            }
            const bool finished = !run.fs->hasLostPower();
            run.fs->powerCut();
            checkAfterCut(root, acknowledged, {}, cutAfter);
            return finished;
        });
    }

    // A sign-out empties the journal through a companion copy; writes acknowledged after it
    // must not be lost to a companion that comes back.
    void signOutFollowedByNewWrites()
    {
        forEachCutPoint([](qint64 cutAfter) {
            PowerCutRun run;
            const QString root = run.dir.path();
            QSet<QUuid> acknowledged, discarded;
            {
                const auto journal = WriteJournal::open(kName, root);
                const auto a = makeWrite(), b = makeWrite();
                if (!appendDurably(journal, a) || !appendDurably(journal, b))
                    QTest::qFail("appends before the cut failed", __FILE__, __LINE__);
                run.fs->losePowerAfter(cutAfter);
                // A discard that did not report success may or may not have happened.
                if (journal->discardForSignOut().result())
                    discarded = {a.id, b.id};
                appendWrites(journal, 2, acknowledged);
            }
            const bool finished = !run.fs->hasLostPower();
            run.fs->powerCut();
            checkAfterCut(root, acknowledged, discarded, cutAfter);
            return finished;
        });
    }

    // A cut inside a line of several pages keeps its later pages but loses the first: the
    // replay reports a torn tail, and the next append cuts it and leaves a whole journal.
    void lastLineLosingAnEarlierPage()
    {
        int torn = 0;
        forEachCutPoint([&torn](qint64 cutAfter) {
            PowerCutRun run;
            const QString root = run.dir.path();
            QSet<QUuid> acknowledged;
            bool finished = false;
            {
                const auto journal = WriteJournal::open(kName, root);
                const auto a = makeWrite();
                if (!appendDurably(journal, a))
                    QTest::qFail("the append before the cut failed", __FILE__, __LINE__);
                acknowledged.insert(a.id);
                run.fs->losePowerAfter(cutAfter);
                const auto big = makeWrite(4 * PowerCutFileSystem::kPageSize);
                if (appendDurably(journal, big))
                    acknowledged.insert(big.id);
                finished = !run.fs->hasLostPower();
            }
            PowerCutFileSystem::CutOptions options;
            options.pageLands = [](const QString &, qint64 page) { return page >= 1; };
            run.fs->powerCut(options);
            const auto journal = WriteJournal::open(kName, root);
            const auto replayed = journal->replay(std::nullopt);
            if (replayed.tornTailAt) {
                ++torn;
                if (replayed.integrityVerified || idsOf(replayed) != acknowledged)
                    QTest::qFail("a torn tail hid an acknowledged write", __FILE__, __LINE__);
            } else if (!replayed.integrityVerified) {
                QTest::qFail("a flaw other than a torn tail", __FILE__, __LINE__);
            }
            checkAfterCut(root, acknowledged, {}, cutAfter);
            return finished;
        });
        QVERIFY(torn > 0);
    }

    void lastLineFlaws_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<bool>("torn");
        const QByteArray line = *WriteJournalEntry::add(makeWrite(200)).line();
        QByteArray zeroed = line;
        zeroed.replace(10, 100, QByteArray(100, '\0'));
        QTest::newRow("fragment") << line.left(40) << true;
        QTest::newRow("terminated line with a lost page") << zeroed << true;
        QTest::newRow("terminated line of garbage") << QByteArray("garbage\n") << false;
    }
    void lastLineFlaws()
    {
        QFETCH(QByteArray, tail);
        QFETCH(bool, torn);
        const QByteArray head = *WriteJournalEntry::add(makeWrite()).line();
        const auto result = WriteJournal::foldLines(head + tail, std::nullopt);
        QVERIFY(!result.integrityVerified);
        QCOMPARE(result.writes.size(), size_t(1));
        QCOMPARE(result.tornTailAt.has_value(), torn);
        if (torn)
            QCOMPARE(*result.tornTailAt, qint64(head.size()));
        // A flaw before the tail is never a torn tail, whatever the last line holds.
        const QByteArray middle = head + "garbage\n" + head;
        QVERIFY(!WriteJournal::foldLines(middle + tail, std::nullopt).tornTailAt);
    }
};

QTEST_GUILESS_MAIN(WriteQueuePowerCutTest)
#include "tst_writequeue_powercut.moc"
