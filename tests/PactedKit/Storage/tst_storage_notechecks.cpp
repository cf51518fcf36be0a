#include "PactedKit/Storage/NoteContentChecks.h"
#include "PactedKit/Storage/NoteDurabilityStatus.h"
#include "PactedKit/WriteQueue/NoteContentWrites.h"
#include "PactedKit/WriteQueue/WriteRecords.h"

#include <QtTest/QTest>

using namespace pacted;
using Fact = NoteDurabilityFact;
using Chain = NoteDurabilityEvidence::Chain;
using Refusal = NoteDurabilityEvidence::DocEditRefusal;

namespace {

PactedDocBlock paragraph(std::optional<PactedDocTextRuns> runs, std::optional<QString> raw = {})
{
    return PactedDocBlock(QStringLiteral("b"), QStringLiteral("paragraph"), std::move(runs), std::move(raw));
}

const QUuid kW = QUuid::fromString(QStringLiteral("11111111-1111-4111-8111-111111111111"));
const QUuid kOther = QUuid::fromString(QStringLiteral("22222222-2222-4222-8222-222222222222"));

} // namespace

class NoteChecksTest : public QObject
{
    Q_OBJECT

private slots:
    void durability_data()
    {
        QTest::addColumn<NoteDurabilityEvidence>("evidence");
        QTest::addColumn<int>("fact");
        NoteDurabilityEvidence base;

        auto e = base;
        e.lastCommitFailed = true;
        e.custodyReplay = NoteCustodyReplayState::pending;
        e.editorHasUncommittedRevision = true;
        QTest::newRow("failed commit wins") << e << int(Fact::localSaveFailed);

        e = base;
        e.custodyReplay = NoteCustodyReplayState::corrupt;
        e.chain.kase = Chain::Case::acknowledged;
        QTest::newRow("corrupt replay") << e << int(Fact::localSaveFailed);

        e = base;
        e.commitInFlight = true;
        QTest::newRow("committing") << e << int(Fact::committingLocally);

        e = base;
        e.chain = Chain::handOffIntent(kW);
        QTest::newRow("intent, write gone") << e << int(Fact::sendUnconfirmed);
        e.chain = Chain::handedOff(kW);
        QTest::newRow("handed off, write gone") << e << int(Fact::synced);

        e = base;
        e.chain = Chain::handedOff(kW);
        e.rejectedWriteIDs = {kW};
        QTest::newRow("handed off, only rejected, not retained") << e << int(Fact::synced);
        e.retainedHandOffWriteIDs = {kW};
        QTest::newRow("retained and rejected") << e << int(Fact::syncFailed);

        e = base;
        e.chain = Chain::handedOff(kW);
        e.pendingWriteIDs = {kW};
        e.isOnline = false;
        e.lastAuthRefreshFailedAt = QDateTime::currentDateTimeUtc();
        QTest::newRow("pending offline") << e << int(Fact::savedOffline);
        e.isOnline = true;
        QTest::newRow("pending, sign-in failed") << e << int(Fact::signInToSync);
        e.lastAuthRefreshFailedAt.reset();
        QTest::newRow("pending, not draining") << e << int(Fact::savedWaitingToSync);
        e.queueIsDraining = true;
        e.notesTableDeferred = true;
        QTest::newRow("pending, deferred") << e << int(Fact::savedWaitingToSync);
        e.notesTableDeferred = false;
        QTest::newRow("syncing") << e << int(Fact::syncing);

        e = base;
        e.chain.kase = Chain::Case::committed;
        e.docEditRefusal = Refusal{Refusal::Case::routeFailed, {}};
        QTest::newRow("committed, route failed") << e << int(Fact::savedWaitingToSync);
        e.docEditRefusal = Refusal{Refusal::Case::privateStoreRejected, {}};
        QTest::newRow("committed, store rejected") << e << int(Fact::syncFailed);

        e = base;
        e.otherPendingNoteWriteIDs = {kOther};
        e.otherRejectedNoteWriteIDs = {kW};
        QTest::newRow("none, other rejected") << e << int(Fact::syncFailed);
        e.otherRejectedNoteWriteIDs.clear();
        QTest::newRow("none, other waiting") << e << int(Fact::otherWriteWaiting);
        e.otherPendingNoteWriteIDs.clear();
        QTest::newRow("none") << e << int(Fact::unconfirmed);
        e.provenSent = true;
        QTest::newRow("none, proven") << e << int(Fact::synced);

        e = base;
        e.chain.kase = Chain::Case::held;
        QTest::newRow("held") << e << int(Fact::heldForCopy);
        e.chain.kase = Chain::Case::unrecognized;
        e.isOnline = false;
        QTest::newRow("unrecognized offline") << e << int(Fact::savedOffline);
    }
    void durability()
    {
        QFETCH(NoteDurabilityEvidence, evidence);
        QFETCH(int, fact);
        QCOMPARE(int(NoteDurabilityState(evidence).fact), fact);
    }

    void mountPolicies()
    {
        const auto document = PactedDocContent::fromBlocks({});
        using E = NoteEditorMountPolicy;
        QCOMPARE(E(QStringLiteral("<p>x</p>"), document), E(E::Case::editable));
        QCOMPARE(E(QStringLiteral(" "), std::nullopt), E(E::Case::legacyBodyReadOnly, QStringLiteral(" ")));
        QCOMPARE(E(QString(), std::nullopt), E(E::Case::editable));
        QCOMPARE(E(std::nullopt, std::nullopt), E(E::Case::editable));
        using I = NoteImportMountPolicy;
        QCOMPARE(I(QStringLiteral("docir"), QStringLiteral("b"), document), I(I::Case::importSnapshotReadOnly));
        QCOMPARE(I(QStringLiteral("DOCIR"), QStringLiteral("b"), std::nullopt), I(I::Case::legacyBodyReadOnly, QStringLiteral("b")));
        QVERIFY(!isDocIRKind(std::nullopt));
        QVERIFY(formatIsNotDocIR(std::nullopt));
        QVERIFY(!isDocIRKind(QStringLiteral("DOCIR")));
    }

    void noteContentWrites()
    {
        const QUuid note = QUuid::createUuid();
        const QString upper = note.toString(QUuid::WithoutBraces).toUpper();
        auto write = PendingWrite::make(QUuid::createUuid(), QStringLiteral("notes"), WriteOp::update,
                                        WriteMatch{{QStringLiteral("id"), upper}}, {}, {}, nlohmann::json{{"folder_id", "x"}});
        QVERIFY(!isNoteContentWrite(write, note));
        write.payload = nlohmann::json{{"context", "x"}};
        QVERIFY(isNoteContentWrite(write, note));
        write.match = WriteMatch{{QStringLiteral("id"), upper.toLower()}};
        QVERIFY(!isNoteContentWrite(write, note));
        write.match = WriteMatch{{QStringLiteral("id"), upper}};
        write.table = QStringLiteral("tasks");
        QVERIFY(!isNoteContentWrite(write, note));
    }

    void structuralEmptiness()
    {
        using namespace NotesStructuralEmptiness;
        QVERIFY(blockIsEmpty(paragraph(PactedDocTextRuns{}, QStringLiteral("raw text"))));
        QVERIFY(!blockIsEmpty(paragraph(std::nullopt, QStringLiteral("raw text"))));
        QVERIFY(blockIsEmpty(paragraph(PactedDocTextRuns{PactedDocTextRun(QStringLiteral(" \n"))})));
        auto withChild = paragraph(std::nullopt);
        withChild.children = std::vector<PactedDocBlock>{paragraph(std::nullopt)};
        QVERIFY(!blockIsEmpty(withChild));
        QVERIFY(!blockIsEmpty(PactedDocBlock(QStringLiteral("h"), QStringLiteral("heading"))));

        Note daily;
        daily.dailyKey = QStringLiteral("2024-05-01");
        daily.title = QStringLiteral("   ");
        daily.docContent = PactedDocContent::fromBlocks({paragraph(std::nullopt), paragraph(PactedDocTextRuns{})});
        QVERIFY(noteIsEmpty(daily));
        daily.structuralContentEmpty = false;
        QVERIFY(!noteIsEmpty(daily));
        Note plain = daily;
        plain.dailyKey.reset();
        QVERIFY(!noteIsEmpty(plain));
        daily.docContent.reset();
        daily.structuralContentEmpty.reset();
        QVERIFY(!noteIsEmpty(daily));
        daily.structuralContentEmpty = true;
        QVERIFY(noteIsEmpty(daily));
    }
};

QTEST_GUILESS_MAIN(NoteChecksTest)
#include "tst_storage_notechecks.moc"
