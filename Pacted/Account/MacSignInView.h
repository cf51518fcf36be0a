#pragma once

// The main window's content while nobody is signed in: a brand pane and a form
// pane side by side from 900 px wide, stacked in one scrolling column below.
// The form pane offers Apple and Google above an e-mailed six-digit code. The
// screen never navigates: a successful sign-in shows as the session manager's
// phase change, and the window's root replaces the screen.

#include "Pacted/Account/MacSignInModel.h"

#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace pacted {

class SignInButton;
class SignInTextButton;
class TintedLabel;

class MacSignInView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int wideFrom = 900;
    static constexpr int minimumWidth = 720;
    static constexpr int minimumHeight = 560;

    MacSignInView(AuthManager &auth, MacDistributionChannel channel, MacSignInModel::Providers providers,
                  QWidget *parent = nullptr);

    MacSignInModel &model() { return *m_model; }
    bool isWide() const { return m_wide; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *buildBrandPane(bool compact);
    QWidget *buildFormPane();
    void arrange(bool wide);
    void refresh();
    void focusField(MacSignInModel::Field field);

    MacSignInModel *m_model;
    bool m_wide = false;
    bool m_arranged = false;
    QStackedLayout *m_pages = nullptr;
    QWidget *m_widePage = nullptr;
    QScrollArea *m_narrowPage = nullptr;
    QWidget *m_brandPane = nullptr;
    QWidget *m_formPane = nullptr;

    QWidget *m_codeHeader = nullptr;
    QLabel *m_codeAddress = nullptr;
    QWidget *m_providers = nullptr;
    QWidget *m_divider = nullptr;
    SignInButton *m_apple = nullptr;
    SignInButton *m_google = nullptr;
    QWidget *m_emailForm = nullptr;
    QLineEdit *m_emailEdit = nullptr;
    SignInButton *m_continue = nullptr;
    QWidget *m_codeForm = nullptr;
    QLineEdit *m_codeEdit = nullptr;
    SignInButton *m_verify = nullptr;
    SignInTextButton *m_resend = nullptr;
    SignInTextButton *m_changeEmail = nullptr;
    TintedLabel *m_status = nullptr;
    QLabel *m_legal = nullptr;
    QTimer m_tick;
    QUrl m_webOrigin;
};

} // namespace pacted
