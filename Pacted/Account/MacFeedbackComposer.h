#pragma once

// The "Report a problem" sheet: category, what happened, an optional image
// (dropped, pasted or chosen, cleaned before it is shown), what was expected,
// the disclosed report context with the diagnostics switch, and the send.
// The state and the send live in MacFeedbackComposerModel.

#include "Pacted/Account/FeedbackComposerModel.h"

#include <QtWidgets/QDialog>

class QComboBox;
class QMimeData;
class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QToolButton;

namespace pacted {

namespace ds {
class ActionButton;
class SwitchToggle;
class TokenLabel;
} // namespace ds

class MacFeedbackComposer : public QDialog
{
    Q_OBJECT
public:
    MacFeedbackComposer(MacStore &store, MacFeedbackComposerModel::Inputs inputs,
                        MacFeedbackComposerModel::Services services = MacFeedbackComposerModel::Services::standard(),
                        QWidget *parent = nullptr);

    MacFeedbackComposerModel &model() { return *m_model; }
    // Opens the sheet (non-blocking) and captures the account.
    void present();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QWidget *buildAttachmentSection(QWidget *parent);
    void refresh();
    void chooseImageFile();
    void pasteImage();
    // Takes the image of a paste or a drop; false when it holds none.
    bool acceptImage(const QMimeData *mime);

    MacFeedbackComposerModel *m_model;
    QComboBox *m_category = nullptr;
    QPlainTextEdit *m_body = nullptr;
    QPlainTextEdit *m_expected = nullptr;
    ds::SwitchToggle *m_diagnostics = nullptr;
    QStackedWidget *m_attachment = nullptr;
    QLabel *m_preview = nullptr;
    ds::TokenLabel *m_previewSize = nullptr;
    QWidget *m_dropZone = nullptr;
    ds::TokenLabel *m_sending = nullptr;
    ds::TokenLabel *m_error = nullptr;
    ds::ActionButton *m_send = nullptr;
    bool m_dropTargeted = false;
    QToolButton *m_close = nullptr;
    void tintCloseSymbol();
};

} // namespace pacted
