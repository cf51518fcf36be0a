#pragma once

#include "PactedKit/Document/DocModel.h"
#include "PactedKit/Document/DocMutationUndoManager.h"
#include "PactedKit/Document/DocUndoSelection.h"

#include <QtCore/QObject>

#include <functional>
#include <memory>
#include <optional>

namespace pacted {

// One undo step of a document editor; its identity is the target under
// which the undo manager files its actions.
struct DocUndoStep
{
    QString actionName;
    std::optional<DocUndoSelection> selectionBefore;
    std::optional<DocUndoSelection> selectionAfter;
    std::optional<DocTableCellUndoSelection> tableSelectionBefore;
    std::optional<DocTableCellUndoSelection> tableSelectionAfter;
    std::function<void()> recoveryUndo;
    std::function<void()> recoveryRedo;
    std::function<bool()> allowsRecoveryRedo;
};

// Private state of the undo forwarder.
namespace docundo {
enum class TypingKind { insertion, deletion };
struct Splice
{
    QString blockID;
    qint64 location = 0;
    qint64 deletedLength = 0;
    qint64 insertedLength = 0;
};
struct TypingEdit
{
    TypingKind kind = TypingKind::insertion;
    QString blockID;
    qint64 location = 0;
    qint64 deletedLength = 0;
    qint64 insertedLength = 0;
    bool replacesSelection = false;
};
struct KeyWrite
{
    Splice splice;
    std::shared_ptr<DocUndoStep> step;
    bool opensStep = false;
};
struct TypingBurst
{
    std::shared_ptr<DocUndoStep> step;
    TypingKind kind = TypingKind::insertion;
    QString blockID;
    qint64 firstLocation = 0;
    TypingEdit lastEdit;
    double lastTimestamp = 0;
};
struct TableCellBurst
{
    std::shared_ptr<DocUndoStep> step;
    double column = 0;
    double timestamp = 0;
};
struct PendingPostSelection
{
    QString transactionID;
    std::shared_ptr<DocUndoStep> step;
};
struct RecordedStep
{
    QString transactionID;
    std::shared_ptr<DocUndoStep> step;
};

} // namespace docundo

// Turns the person's transactions on a document into undo steps of the
// editor's undo manager, named by their labels, folding runs of typing into
// one step, and runs the model's undo and redo when a step is performed.
class DocModelUndoForwarder : public QObject
{
    Q_OBJECT

public:
    using UndoStep = DocUndoStep;
    using StepRef = std::shared_ptr<UndoStep>;

    static inline const QString typeLabel = QStringLiteral("Type");
    static inline const QString takeBackCompositionLabel = QStringLiteral("Take back composition key");
    static inline const QString shorthandPrefix = QStringLiteral("Shorthand ");
    static inline const QString matchPageLabel = QStringLiteral("Match the page");
    static inline const QString resolveRecoveredLabel = QStringLiteral("Resolve recovered writing");
    static inline const QString removeFromTasksLabel = QStringLiteral("Remove from Tasks");

    explicit DocModelUndoForwarder(std::shared_ptr<DocModel> model, QObject *parent = nullptr);
    ~DocModelUndoForwarder() override;

    DocMutationUndoManager *undoManager() const { return m_undoManager.get(); }
    const std::shared_ptr<DocModel> &model() const { return m_model; }

    std::function<void(const DocTransactionRecord &)> onApply;
    std::function<std::optional<DocUndoSelection>()> selectionProvider;
    std::function<void(const DocUndoSelection &)> onRestoreSelection;
    std::function<void(const DocTableCellUndoSelection &)> onRestoreTableCellSelection;
    // Seconds on a monotonic clock; the typing window is measured with it.
    std::function<double()> now;
    double coalescingInterval = 1.0;

    void recordTransaction(const DocTransactionRecord &record,
                           std::optional<DocUndoSelection> selection = std::nullopt);
    void recordTableCellTransaction(const DocTransactionRecord &record, const DocTableCellUndoSelection &before,
                                    const DocTableCellUndoSelection &after, DocTableCellUndoEditKind kind);
    void noteSelectionChange(const std::optional<DocUndoSelection> &selection);
    void endTypingCoalescing();
    void preservingTypingBurst(const std::function<void()> &rebuild);
    bool attachRecovery(const DocTransactionRecord &record, std::function<void()> recoveryUndo,
                        std::function<void()> recoveryRedo, std::function<bool()> allowsRecoveryRedo);
    void rebind(std::shared_ptr<DocModel> model);

    // The step registered last for undo (the Edit menu's Undo), for tests and views.
    StepRef lastRecordedStep() const { return m_lastRecorded ? m_lastRecorded->step : nullptr; }
    StepRef typingStep() const { return m_typingBurst ? m_typingBurst->step : nullptr; }

private:
    using TypingKind = docundo::TypingKind;
    using Splice = docundo::Splice;
    using TypingEdit = docundo::TypingEdit;
    using KeyWrite = docundo::KeyWrite;
    using TypingBurst = docundo::TypingBurst;
    using TableCellBurst = docundo::TableCellBurst;
    using PendingPostSelection = docundo::PendingPostSelection;
    using RecordedStep = docundo::RecordedStep;

    void registerStep(const StepRef &step, bool undoDirection);
    void perform(const StepRef &step, bool undoDirection);
    void schedulePostSelection(const QString &transactionID, const StepRef &step);
    void resolvePendingPostSelection(const std::optional<DocUndoSelection> &selection);
    std::optional<DocUndoSelection> providedSelection() const;

    static std::optional<Splice> splice(const DocTransactionRecord &record);
    static std::optional<TypingEdit> typingEdit(const DocTransactionRecord &record);
    std::optional<TypingEdit> wholeBodyTypingEdit(const DocTransactionRecord &record,
                                                  const std::optional<DocUndoSelection> &selection) const;
    static qint64 caretAfter(const TypingEdit &edit);
    static DocUndoSelection fallbackSelection(const TypingEdit &edit);
    bool canCoalesce(const TypingEdit &edit, const std::optional<DocUndoSelection> &selection, double time) const;
    void recordTypingEdit(const DocTransactionRecord &record, const TypingEdit &edit,
                          const std::optional<DocUndoSelection> &selection);
    bool withinWindow(double since, double time) const;

    bool absorbShorthand(const DocTransactionRecord &record, const std::optional<DocUndoSelection> &selection);
    bool absorbCompositionTakeBack(const DocTransactionRecord &record, const std::optional<KeyWrite> &keyWrite);
    bool absorbPageMatch(const DocTransactionRecord &record);

    std::shared_ptr<DocModel> m_model;
    std::unique_ptr<DocMutationUndoManager> m_undoManager;
    std::optional<TypingBurst> m_typingBurst;
    std::optional<std::pair<TypingBurst, DocModel::EditVersion>> m_pendingReplacementRemount;
    std::optional<TableCellBurst> m_tableCellBurst;
    std::optional<PendingPostSelection> m_pendingPostSelection;
    std::optional<KeyWrite> m_lastKeyWrite;
    std::optional<RecordedStep> m_lastRecorded;
    StepRef m_recoveryRedoStep;
};

} // namespace pacted
