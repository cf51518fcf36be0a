#include "PactedKit/Document/DocModelUndoForwarder.h"

#include "PactedKit/Support/Clock.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <cmath>

namespace pacted {

namespace {

// A details number that is finite, whole and inside the signed 64-bit range.
std::optional<qint64> integral(const JSONObject &details, const QString &key)
{
    auto it = details.find(key);
    if (it == details.end())
        return std::nullopt;
    const std::optional<double> value = it->second.asNumber();
    if (!value || !std::isfinite(*value) || std::floor(*value) != *value || *value < -9223372036854775808.0
        || *value >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(*value);
}

} // namespace

DocModelUndoForwarder::DocModelUndoForwarder(std::shared_ptr<DocModel> model, QObject *parent)
    : QObject(parent), m_model(std::move(model))
{
    now = [] { return double(Clock::system().monotonic()) / 1000.0; };
    m_undoManager = std::make_unique<DocMutationUndoManager>(m_model);
    m_undoManager->setLevelsOfUndo(100);
    m_undoManager->disableUndoRegistration();
    QPointer<DocModelUndoForwarder> self(this);
    m_undoManager->permitsHeldRedo = [self] {
        if (!self || !self->m_recoveryRedoStep || !self->m_recoveryRedoStep->allowsRecoveryRedo)
            return false;
        return self->m_recoveryRedoStep->allowsRecoveryRedo();
    };
}

DocModelUndoForwarder::~DocModelUndoForwarder() = default;

std::optional<DocUndoSelection> DocModelUndoForwarder::providedSelection() const
{
    return selectionProvider ? selectionProvider() : std::nullopt;
}

// ---------------------------------------------------------------------------
// Steps

void DocModelUndoForwarder::registerStep(const StepRef &step, bool undoDirection)
{
    const bool wasDisabled = !m_undoManager->isUndoRegistrationEnabled();
    if (wasDisabled)
        m_undoManager->enableUndoRegistration();
    const bool opened = m_undoManager->groupingLevel() == 0;
    if (opened)
        m_undoManager->beginUndoGrouping();
    QPointer<DocModelUndoForwarder> self(this);
    m_undoManager->registerUndo(step.get(), [self, step, undoDirection] {
        if (self)
            self->perform(step, undoDirection);
    });
    m_undoManager->setActionName(step->actionName);
    if (opened)
        m_undoManager->endUndoGrouping();
    if (wasDisabled)
        m_undoManager->disableUndoRegistration();
}

void DocModelUndoForwarder::perform(const StepRef &step, bool undoDirection)
{
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
    m_typingBurst.reset();
    m_tableCellBurst.reset();
    m_pendingPostSelection.reset();
    m_lastKeyWrite.reset();
    const bool wasHeld = m_model->isMutationHeld;
    if (wasHeld) {
        const bool allowed = !undoDirection && step == m_recoveryRedoStep && step->allowsRecoveryRedo
                             && step->allowsRecoveryRedo();
        if (!allowed)
            return;
        m_model->isMutationHeld = false;
    }
    auto result = undoDirection ? m_model->undo() : m_model->redo();
    if (!result || !*result) {
        m_model->isMutationHeld = wasHeld;
        return;
    }
    registerStep(step, !undoDirection);
    if (!undoDirection) {
        m_recoveryRedoStep.reset();
        if (step->recoveryRedo)
            step->recoveryRedo();
    } else if (step->recoveryUndo) {
        m_recoveryRedoStep = step;
        step->recoveryUndo();
    }
    if (onApply)
        onApply(**result);
    const auto &table = undoDirection ? step->tableSelectionBefore : step->tableSelectionAfter;
    if (table) {
        if (onRestoreTableCellSelection)
            onRestoreTableCellSelection(*table);
        return;
    }
    const auto &text = undoDirection ? step->selectionBefore : step->selectionAfter;
    if (text && onRestoreSelection)
        onRestoreSelection(*text);
}

void DocModelUndoForwarder::schedulePostSelection(const QString &transactionID, const StepRef &step)
{
    m_pendingPostSelection = PendingPostSelection{transactionID, step};
    std::weak_ptr<UndoStep> weakStep = step;
    QTimer::singleShot(0, this, [this, weakStep, transactionID] {
        StepRef held = weakStep.lock();
        if (!held || !m_pendingPostSelection || m_pendingPostSelection->transactionID != transactionID)
            return;
        if (auto selection = providedSelection())
            held->selectionAfter = selection;
        m_pendingPostSelection.reset();
    });
}

void DocModelUndoForwarder::resolvePendingPostSelection(const std::optional<DocUndoSelection> &selection)
{
    if (!m_pendingPostSelection)
        return;
    m_pendingPostSelection->step->selectionAfter = selection;
    m_pendingPostSelection.reset();
}

// ---------------------------------------------------------------------------
// Recording

void DocModelUndoForwarder::recordTransaction(const DocTransactionRecord &record,
                                              std::optional<DocUndoSelection> selection)
{
    if (record.origin != DocTransactionOrigin::user)
        return;
    m_lastRecorded.reset();
    m_pendingReplacementRemount.reset();
    m_recoveryRedoStep.reset();
    m_tableCellBurst.reset();
    if (!selection)
        selection = providedSelection();
    resolvePendingPostSelection(selection);
    std::optional<KeyWrite> keyWrite = std::move(m_lastKeyWrite);
    m_lastKeyWrite.reset();

    if (absorbShorthand(record, selection) || absorbCompositionTakeBack(record, keyWrite) || absorbPageMatch(record))
        return;
    std::optional<TypingEdit> edit = typingEdit(record);
    if (!edit)
        edit = wholeBodyTypingEdit(record, selection);
    if (edit) {
        recordTypingEdit(record, *edit, selection);
        return;
    }

    m_typingBurst.reset();
    m_tableCellBurst.reset();
    auto step = std::make_shared<UndoStep>();
    step->actionName = record.label == takeBackCompositionLabel ? typeLabel : record.label;
    step->selectionBefore = selection;
    step->selectionAfter = selection;
    m_lastRecorded = RecordedStep{record.id, step};
    registerStep(step, true);
    schedulePostSelection(record.id, step);
    if (auto s = splice(record); s && s->insertedLength >= 1)
        m_lastKeyWrite = KeyWrite{*s, step, true};
}

std::optional<DocModelUndoForwarder::Splice> DocModelUndoForwarder::splice(const DocTransactionRecord &record)
{
    if (record.operations.size() != 1 || record.operations[0].kind != DocOperationKind::spliceText)
        return std::nullopt;
    const auto &details = record.operations[0].details;
    const auto location = integral(details, QStringLiteral("location"));
    const auto deleted = integral(details, QStringLiteral("delete_length"));
    const auto inserted = integral(details, QStringLiteral("insert_length"));
    if (!location || !deleted || !inserted)
        return std::nullopt;
    return Splice{record.operations[0].blockID, *location, *deleted, *inserted};
}

std::optional<DocModelUndoForwarder::TypingEdit> DocModelUndoForwarder::typingEdit(const DocTransactionRecord &record)
{
    if (record.label != typeLabel && record.label != takeBackCompositionLabel)
        return std::nullopt;
    const auto s = splice(record);
    if (!s)
        return std::nullopt;
    if (s->insertedLength >= 1)
        return TypingEdit{TypingKind::insertion, s->blockID, s->location, s->deletedLength, s->insertedLength,
                          s->deletedLength >= 1};
    if (s->insertedLength == 0 && s->deletedLength >= 1)
        return TypingEdit{TypingKind::deletion, s->blockID, s->location, s->deletedLength, 0, false};
    return std::nullopt;
}

std::optional<DocModelUndoForwarder::TypingEdit>
DocModelUndoForwarder::wholeBodyTypingEdit(const DocTransactionRecord &record,
                                           const std::optional<DocUndoSelection> &selection) const
{
    if (record.label != typeLabel || !selection || selection->scope != DocUndoSelection::Scope::wholeBody)
        return std::nullopt;
    int inserts = 0;
    int deletes = 0;
    QString insertedID;
    for (const auto &operation : record.operations) {
        if (operation.kind == DocOperationKind::insertBlock) {
            ++inserts;
            insertedID = operation.blockID;
        } else if (operation.kind == DocOperationKind::deleteBlock) {
            ++deletes;
        } else {
            return std::nullopt;
        }
    }
    if (inserts != 1 || deletes < 1)
        return std::nullopt;
    const QStringList top = m_model->children(std::nullopt).value_or(QStringList());
    if (top.size() != 1)
        return std::nullopt;
    const auto block = m_model->materializedBlock(top.front());
    if (!block || block->blockType() != PactedDocBlockType::paragraph || (block->children && !block->children->empty()))
        return std::nullopt;
    const QString text = block->plainText();
    if (text.isEmpty() || text.contains(QLatin1Char('\n')) || insertedID != block->id)
        return std::nullopt;
    return TypingEdit{TypingKind::insertion, block->id, 0, 0, text.size(), true};
}

qint64 DocModelUndoForwarder::caretAfter(const TypingEdit &edit)
{
    const qint64 caret = edit.kind == TypingKind::insertion ? edit.location + edit.insertedLength : edit.location;
    return std::max<qint64>(0, caret);
}

DocUndoSelection DocModelUndoForwarder::fallbackSelection(const TypingEdit &edit)
{
    const qint64 location = std::max<qint64>(0, edit.location);
    if (edit.replacesSelection)
        return {{edit.blockID, location}, {edit.blockID, std::max<qint64>(0, edit.location + edit.deletedLength)},
                DocUndoSelection::Scope::range};
    if (edit.kind == TypingKind::deletion)
        return DocUndoSelection::caret(edit.blockID, std::max<qint64>(0, edit.location + edit.deletedLength));
    return DocUndoSelection::caret(edit.blockID, location);
}

bool DocModelUndoForwarder::withinWindow(double since, double time) const
{
    return time >= since && time - since <= coalescingInterval;
}

bool DocModelUndoForwarder::canCoalesce(const TypingEdit &edit, const std::optional<DocUndoSelection> &selection,
                                        double time) const
{
    const TypingBurst &burst = *m_typingBurst;
    if (edit.replacesSelection || edit.kind != burst.kind || edit.blockID != burst.blockID)
        return false;
    if (!withinWindow(burst.lastTimestamp, time))
        return false;
    if (selection && (!burst.step->selectionAfter || *burst.step->selectionAfter != *selection))
        return false;
    if (edit.kind == TypingKind::deletion)
        return edit.location + edit.deletedLength == burst.lastEdit.location;
    return edit.location == burst.lastEdit.location + burst.lastEdit.insertedLength;
}

void DocModelUndoForwarder::recordTypingEdit(const DocTransactionRecord &record, const TypingEdit &edit,
                                             const std::optional<DocUndoSelection> &selection)
{
    const double time = now();
    const auto s = splice(record);
    if (m_typingBurst && canCoalesce(edit, selection, time) && m_model->mergeLastUndoEntries()) {
        TypingBurst &burst = *m_typingBurst;
        burst.step->selectionAfter = DocUndoSelection::caret(edit.blockID, caretAfter(edit));
        burst.lastEdit = edit;
        burst.lastTimestamp = time;
        if (s && s->insertedLength >= 1)
            m_lastKeyWrite = KeyWrite{*s, burst.step, false};
        else
            m_lastKeyWrite.reset();
        return;
    }
    m_typingBurst.reset();
    m_tableCellBurst.reset();
    auto step = std::make_shared<UndoStep>();
    step->actionName = record.label == takeBackCompositionLabel ? typeLabel : record.label;
    step->selectionBefore = selection ? *selection : fallbackSelection(edit);
    step->selectionAfter = DocUndoSelection::caret(edit.blockID, caretAfter(edit));
    registerStep(step, true);
    if (s && s->insertedLength >= 1)
        m_lastKeyWrite = KeyWrite{*s, step, true};
    else
        m_lastKeyWrite.reset();
    m_typingBurst = TypingBurst{step, edit.kind, edit.blockID, edit.location, edit, time};
    if (edit.replacesSelection)
        m_pendingReplacementRemount = std::make_pair(*m_typingBurst, m_model->editVersion());
}

// ---------------------------------------------------------------------------
// Folds

bool DocModelUndoForwarder::absorbShorthand(const DocTransactionRecord &record,
                                            const std::optional<DocUndoSelection> &selection)
{
    if (!record.label.startsWith(shorthandPrefix) || !m_typingBurst || m_typingBurst->kind != TypingKind::insertion
        || m_typingBurst->firstLocation != 0 || record.operations.empty())
        return false;
    const DocOperation &first = record.operations.front();
    if (first.kind != DocOperationKind::spliceText || first.blockID != m_typingBurst->blockID)
        return false;
    const auto location = integral(first.details, QStringLiteral("location"));
    const auto deleted = integral(first.details, QStringLiteral("delete_length"));
    const TypingEdit &last = m_typingBurst->lastEdit;
    if (!location || *location != 0 || !deleted || *deleted != last.location + last.insertedLength)
        return false;
    if (!m_model->mergeLastUndoEntries())
        return false;
    StepRef step = m_typingBurst->step;
    step->actionName = record.label;
    step->selectionAfter = selection;
    m_typingBurst.reset();
    schedulePostSelection(record.id, step);
    return true;
}

bool DocModelUndoForwarder::absorbCompositionTakeBack(const DocTransactionRecord &record,
                                                      const std::optional<KeyWrite> &keyWrite)
{
    if (record.label != takeBackCompositionLabel || !keyWrite)
        return false;
    const auto s = splice(record);
    if (!s || s->blockID != keyWrite->splice.blockID || s->location != keyWrite->splice.location
        || s->deletedLength != keyWrite->splice.insertedLength || s->insertedLength != 0)
        return false;
    if (!m_model->mergeLastUndoEntries())
        return false;
    m_typingBurst.reset();
    if (keyWrite->opensStep && keyWrite->splice.deletedLength == 0) {
        // The key and its take-back leave no trace.
        m_model->popLastHistoryEntry();
        m_undoManager->removeAllActionsWithTarget(keyWrite->step.get());
    } else {
        keyWrite->step->selectionAfter =
            DocUndoSelection::caret(keyWrite->splice.blockID, std::max<qint64>(0, keyWrite->splice.location));
    }
    return true;
}

bool DocModelUndoForwarder::absorbPageMatch(const DocTransactionRecord &record)
{
    if (record.label != matchPageLabel || !m_typingBurst)
        return false;
    const auto s = splice(record);
    if (!s || s->blockID != m_typingBurst->blockID || !withinWindow(m_typingBurst->lastTimestamp, now()))
        return false;
    if (!m_model->mergeLastUndoEntries())
        return false;
    m_typingBurst->step->selectionAfter =
        DocUndoSelection::caret(s->blockID, std::max<qint64>(0, s->location + s->insertedLength));
    m_typingBurst.reset();
    return true;
}

// ---------------------------------------------------------------------------
// Editor notices

void DocModelUndoForwarder::noteSelectionChange(const std::optional<DocUndoSelection> &selection)
{
    if (!selection)
        return;
    resolvePendingPostSelection(selection);
    if (m_typingBurst && m_typingBurst->step->selectionAfter == selection)
        return;
    endTypingCoalescing();
}

void DocModelUndoForwarder::endTypingCoalescing()
{
    m_typingBurst.reset();
    m_tableCellBurst.reset();
}

void DocModelUndoForwarder::preservingTypingBurst(const std::function<void()> &rebuild)
{
    auto pending = std::move(m_pendingReplacementRemount);
    m_pendingReplacementRemount.reset();
    if (rebuild)
        rebuild();
    if (!pending)
        return;
    const TypingBurst &burst = pending->first;
    if (m_model->editVersion() == pending->second && providedSelection() == burst.step->selectionAfter
        && withinWindow(burst.lastTimestamp, now()))
        m_typingBurst = burst;
}

void DocModelUndoForwarder::recordTableCellTransaction(const DocTransactionRecord &record,
                                                       const DocTableCellUndoSelection &before,
                                                       const DocTableCellUndoSelection &after,
                                                       DocTableCellUndoEditKind kind)
{
    if (record.origin != DocTransactionOrigin::user)
        return;
    const bool single = record.operations.size() == 1
                        && record.operations[0].kind == DocOperationKind::updateTableCell
                        && record.operations[0].blockID == before.rowID && before.rowID == after.rowID
                        && before.propertyID == after.propertyID
                        && record.operations[0].details.count(QStringLiteral("column"))
                        && record.operations[0].details.at(QStringLiteral("column")).isNumber();
    if (!single) {
        recordTransaction(record, std::nullopt);
        return;
    }
    resolvePendingPostSelection(providedSelection());
    m_typingBurst.reset();
    m_lastKeyWrite.reset();
    const double time = now();
    const double column = record.operations[0].details.at(QStringLiteral("column")).number();
    if (kind == DocTableCellUndoEditKind::typing && m_tableCellBurst && m_tableCellBurst->column == column
        && m_tableCellBurst->step->tableSelectionAfter == before && withinWindow(m_tableCellBurst->timestamp, time)
        && m_model->mergeLastUndoEntries()) {
        m_tableCellBurst->step->tableSelectionAfter = after;
        m_tableCellBurst->timestamp = time;
        return;
    }
    m_tableCellBurst.reset();
    auto step = std::make_shared<UndoStep>();
    step->actionName = kind == DocTableCellUndoEditKind::typing ? typeLabel : record.label;
    step->tableSelectionBefore = before;
    step->tableSelectionAfter = after;
    registerStep(step, true);
    if (kind == DocTableCellUndoEditKind::typing)
        m_tableCellBurst = TableCellBurst{step, column, time};
}

bool DocModelUndoForwarder::attachRecovery(const DocTransactionRecord &record, std::function<void()> recoveryUndo,
                                           std::function<void()> recoveryRedo,
                                           std::function<bool()> allowsRecoveryRedo)
{
    if (!m_lastRecorded || m_lastRecorded->transactionID != record.id || record.label != resolveRecoveredLabel)
        return false;
    m_lastRecorded->step->recoveryUndo = std::move(recoveryUndo);
    m_lastRecorded->step->recoveryRedo = std::move(recoveryRedo);
    m_lastRecorded->step->allowsRecoveryRedo = std::move(allowsRecoveryRedo);
    return true;
}

void DocModelUndoForwarder::rebind(std::shared_ptr<DocModel> model)
{
    m_model = std::move(model);
    m_pendingReplacementRemount.reset();
    m_undoManager->model = m_model;
    m_typingBurst.reset();
    m_tableCellBurst.reset();
    m_pendingPostSelection.reset();
    m_lastKeyWrite.reset();
    m_lastRecorded.reset();
    m_recoveryRedoStep.reset();
    m_undoManager->removeAllActions();
    m_undoManager->disableUndoRegistration();
}

} // namespace pacted
