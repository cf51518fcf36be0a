#pragma once

// The sheet of refused writes: each named in plain words, with whether the connection
// or the save failed, and Try again and Discard. It reads the queue's refused list at
// every change and closes itself once that list becomes empty.

#include <QtCore/QUuid>
#include <QtWidgets/QDialog>

class QVBoxLayout;
class QScrollArea;

namespace pacted {

class MacStore;

class MacSyncReviewSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 520;
    static constexpr int sheetHeight = 420;

    explicit MacSyncReviewSheet(MacStore &store, QWidget *parent = nullptr);

    // The row widgets in the queue's order (tests and accessibility walk them).
    QList<QWidget *> rows() const { return m_rows; }

signals:
    // Done, Escape, or the refused list emptied.
    void dismissed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void done(int result) override;

private:
    void rebuild();
    QWidget *makeRow(int index, const QUuid &writeID, const QString &title, const QString &failure, bool retrying);

    MacStore &m_store;
    QVBoxLayout *m_list = nullptr;
    QScrollArea *m_scroll = nullptr;
    QList<QWidget *> m_rows;
    bool m_hadRefused = false;
    bool m_dismissed = false;
};

} // namespace pacted
