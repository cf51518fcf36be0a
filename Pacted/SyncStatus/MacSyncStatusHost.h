#pragma once

// The sync status banner: a one-line strip at the top of the main window that says
// what is happening to the account's unsent or refused changes, with Retry or Review
// at its end, and the presenter of the review sheet. The shell places it where the
// banner belongs and hands it the model (one per window).

#include "Pacted/SyncStatus/MacSyncStatus.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace pacted {

class MacSyncStatusModel;
class MacSyncReviewSheet;

// One banner row: icon, text, action, on the tone's wash with a hairline below.
class MacSyncBannerRowView : public QWidget {
    Q_OBJECT
public:
    explicit MacSyncBannerRowView(QWidget *parent = nullptr);
    void setRow(const MacSyncBannerRow &row);
    const MacSyncBannerRow &row() const { return m_row; }
    QPushButton *actionButton() const { return m_action; }
    QLabel *textLabel() const { return m_text; }

signals:
    void retryPressed();
    void reviewPressed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refreshArt();

    MacSyncBannerRow m_row;
    QLabel *m_icon;
    QLabel *m_text;
    QPushButton *m_action;
};

class MacSyncStatusHost : public QWidget {
    Q_OBJECT
public:
    explicit MacSyncStatusHost(MacSyncStatusModel &model, QWidget *parent = nullptr);
    ~MacSyncStatusHost() override;

    // The row on show, or none when the banner is hidden.
    MacSyncBannerRowView *rowView() const { return m_rowVisible ? m_row : nullptr; }
    MacSyncReviewSheet *reviewSheet() const { return m_sheet; }
    bool isAnimating() const;
    static constexpr double slideSeconds = 0.24;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    void applyStatus();
    void syncReviewSheet();
    void syncRetryEnabled();
    void setRevealed(double fraction);

    MacSyncStatusModel &m_model;
    MacSyncBannerRowView *m_row;
    bool m_rowVisible = false;
    double m_revealed = 0; // 0 hidden ... 1 shown
    QVariantAnimation *m_slide = nullptr;
    QPointer<MacSyncReviewSheet> m_sheet;
};

} // namespace pacted
