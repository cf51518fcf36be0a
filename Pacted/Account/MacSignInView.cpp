#include "Pacted/Account/MacSignInView.h"

#include "Pacted/Account/SignInControls.h"
#include "Pacted/DesignSystem/Brand.h"
#include "Pacted/DesignSystem/Faces.h"
#include "Pacted/DesignSystem/TokenLabel.h"

#include <QtGui/QResizeEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QVBoxLayout>

namespace pacted {

namespace {

using Work = MacSignInModel::Work;
using Step = MacSignInModel::Step;

// Starts an operation of the model; it ends on its own (the model guards itself).
template<typename Operation>
void launch(MacSignInModel *model, Operation operation)
{
    auto task = (model->*operation)();
    Q_UNUSED(task);
}

QWidget *hairline(QWidget *parent)
{
    auto *line = new TokenPane(ds::Token::hairlineOverlay, parent);
    line->setFixedHeight(1);
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return line;
}

} // namespace

MacSignInView::MacSignInView(AuthManager &auth, MacDistributionChannel channel, MacSignInModel::Providers providers,
                             QWidget *parent)
    : QWidget(parent), m_model(new MacSignInModel(auth, channel, std::move(providers), this)),
      m_webOrigin(SignInRules::webOrigin())
{
    setObjectName(QStringLiteral("mac.signin"));
    setMinimumSize(minimumWidth, minimumHeight);
    setAutoFillBackground(false);

    m_pages = new QStackedLayout(this);
    m_widePage = new QWidget(this);
    auto *wideRow = new QHBoxLayout(m_widePage);
    wideRow->setContentsMargins(0, 0, 0, 0);
    wideRow->setSpacing(0);
    m_narrowPage = new QScrollArea(this);
    m_narrowPage->setWidgetResizable(true);
    m_narrowPage->setFrameShape(QFrame::NoFrame);
    m_narrowPage->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_narrowPage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *column = new TokenPane(ds::Token::surface);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    m_narrowPage->setWidget(column);
    m_pages->addWidget(m_widePage);
    m_pages->addWidget(m_narrowPage);

    m_formPane = buildFormPane();
    arrange(width() >= wideFrom);

    connect(m_model, &MacSignInModel::changed, this, &MacSignInView::refresh);
    connect(m_model, &MacSignInModel::focusRequested, this, &MacSignInView::focusField);
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &MacSignInView::refresh);
    refresh();
}

QWidget *MacSignInView::buildBrandPane(bool compact)
{
    auto *pane = new TokenPane(ds::Token::canvas);
    pane->setObjectName(QStringLiteral("mac.signin.brandPane"));
    auto *outer = new QVBoxLayout(pane);
    outer->setContentsMargins(32, compact ? 24 : 48, 32, compact ? 24 : 48);
    auto *column = new QVBoxLayout;
    column->setSpacing(compact ? 16 : 32);

    auto *lockup = new QWidget(pane);
    lockup->setAccessibleName(QStringLiteral("Pacted"));
    auto *lockupRow = new QHBoxLayout(lockup);
    lockupRow->setContentsMargins(0, 0, 0, 0);
    lockupRow->setSpacing(16);
    auto *mark = new ds::BrandMark(compact ? 48 : 72, ds::Brand::SealStyle::flat, lockup);
    const bool dark = ds::appearanceOf(this) == ds::Appearance::Dark;
    auto *wordmark = new ds::BrandWordmark(compact ? 96 : 118,
                                           dark ? ds::Brand::WordmarkTone::white : ds::Brand::WordmarkTone::ink, lockup);
    lockupRow->addWidget(mark, 0, Qt::AlignVCenter);
    lockupRow->addWidget(wordmark, 0, Qt::AlignVCenter);
    lockupRow->addStretch(1);
    column->addWidget(lockup);

    auto *words = new QVBoxLayout;
    words->setSpacing(12);
    QFont titleFont = ds::title(34, ds::DisplayWeight::light);
    ds::applyDisplayTracking(titleFont, 34);
    auto *headline = new ds::TokenLabel(QStringLiteral("Turn ideas into action"), titleFont, ds::Token::ink, pane);
    headline->setWordWrap(true);
    auto *lede = new ds::TokenLabel(QStringLiteral("Pacted helps you capture your thoughts and stay organized."),
                                    ds::sans(16), ds::Token::textMuted, pane);
    lede->setWordWrap(true);
    words->addWidget(headline);
    words->addWidget(lede);
    column->addLayout(words);

    // At most 420 wide, leading; the row keeps the wrapped lines' height for their width.
    auto *limit = new QWidget(pane);
    limit->setMaximumWidth(420);
    limit->setLayout(column);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(limit, 1);
    row->addStretch(0);
    if (!compact)
        outer->addStretch(1);
    outer->addLayout(row);
    if (!compact)
        outer->addStretch(1);
    return pane;
}

QWidget *MacSignInView::buildFormPane()
{
    auto *pane = new TokenPane(ds::Token::surface);
    pane->setObjectName(QStringLiteral("mac.signin.formPane"));
    auto *outer = new QVBoxLayout(pane);
    outer->setContentsMargins(32, 32, 32, 32);
    auto *holder = new QWidget(pane);
    holder->setMaximumWidth(375);
    holder->setMinimumWidth(300);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    outer->addStretch(1);
    outer->addWidget(holder, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    // The code step's header.
    m_codeHeader = new QWidget(holder);
    auto *header = new QVBoxLayout(m_codeHeader);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(12);
    auto *check = new ds::TokenLabel(QStringLiteral("Check your email"), ds::semibold(28), ds::Token::ink, m_codeHeader);
    auto *sent = new ds::TokenLabel(QStringLiteral("Your six-digit code is on the way."), ds::sans(16),
                                    ds::Token::textMuted, m_codeHeader);
    sent->setObjectName(QStringLiteral("mac.signin.codeSent"));
    m_codeAddress = new ds::TokenLabel(QString(), ds::sans(14), ds::Token::textSubtle, m_codeHeader);
    m_codeAddress->setObjectName(QStringLiteral("mac.signin.codeAddress"));
    for (QLabel *label : {static_cast<QLabel *>(check), static_cast<QLabel *>(sent), m_codeAddress}) {
        label->setAlignment(Qt::AlignHCenter);
        header->addWidget(label);
    }
    column->addWidget(m_codeHeader);

    // Providers, then "or".
    m_providers = new QWidget(holder);
    auto *providers = new QVBoxLayout(m_providers);
    providers->setContentsMargins(0, 0, 0, 0);
    providers->setSpacing(12);
    m_apple = new SignInButton(QStringLiteral("Continue with Apple"), SignInButton::Mark::none, m_providers);
    m_apple->setObjectName(QStringLiteral("Continue with Apple"));
    m_apple->setAccessibleName(QStringLiteral("Continue with Apple"));
    m_google = new SignInButton(QStringLiteral("Continue with Google"), SignInButton::Mark::google, m_providers);
    m_google->setObjectName(QStringLiteral("Continue with Google"));
    m_google->setAccessibleName(QStringLiteral("Continue with Google"));
    providers->addWidget(m_apple);
    providers->addWidget(m_google);
    column->addWidget(m_providers);
    connect(m_apple, &QAbstractButton::clicked, this, [this] { launch(m_model, &MacSignInModel::signInWithApple); });
    connect(m_google, &QAbstractButton::clicked, this, [this] { launch(m_model, &MacSignInModel::signInWithGoogle); });

    m_divider = new QWidget(holder);
    auto *dividerRow = new QHBoxLayout(m_divider);
    dividerRow->setContentsMargins(0, 0, 0, 0);
    dividerRow->setSpacing(12);
    dividerRow->addWidget(hairline(m_divider), 1, Qt::AlignVCenter);
    dividerRow->addWidget(new ds::TokenLabel(QStringLiteral("or"), ds::sans(13, QFont::Medium), ds::Token::textSubtle,
                                             m_divider));
    dividerRow->addWidget(hairline(m_divider), 1, Qt::AlignVCenter);
    column->addWidget(m_divider);

    // The step's form and the status line.
    auto *formAndStatus = new QVBoxLayout;
    formAndStatus->setSpacing(12);

    m_emailForm = new QWidget(holder);
    auto *emailColumn = new QVBoxLayout(m_emailForm);
    emailColumn->setContentsMargins(0, 0, 0, 0);
    emailColumn->setSpacing(12);
    m_emailEdit = new QLineEdit;
    m_emailEdit->setObjectName(QStringLiteral("Email"));
    m_emailEdit->setAccessibleName(QStringLiteral("Email"));
    m_emailEdit->setPlaceholderText(QStringLiteral("Your email"));
    m_emailEdit->setFont(ds::sans(16));
    m_emailEdit->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    emailColumn->addWidget(new SignInField(m_emailEdit, m_emailForm));
    m_continue = new SignInButton(QStringLiteral("Continue"), SignInButton::Mark::none, m_emailForm);
    m_continue->setObjectName(QStringLiteral("Send email code"));
    m_continue->setAccessibleName(QStringLiteral("Send email code"));
    emailColumn->addWidget(m_continue);
    formAndStatus->addWidget(m_emailForm);
    connect(m_emailEdit, &QLineEdit::textEdited, m_model, &MacSignInModel::editEmail);
    connect(m_emailEdit, &QLineEdit::returnPressed, this, [this] { launch(m_model, &MacSignInModel::sendCode); });
    connect(m_continue, &QAbstractButton::clicked, this, [this] { launch(m_model, &MacSignInModel::sendCode); });

    m_codeForm = new QWidget(holder);
    auto *codeColumn = new QVBoxLayout(m_codeForm);
    codeColumn->setContentsMargins(0, 0, 0, 0);
    codeColumn->setSpacing(12);
    m_codeEdit = new QLineEdit;
    m_codeEdit->setObjectName(QStringLiteral("Verification code"));
    m_codeEdit->setAccessibleName(QStringLiteral("Verification code"));
    m_codeEdit->setPlaceholderText(QStringLiteral("Paste your code"));
    m_codeEdit->setAlignment(Qt::AlignCenter);
    m_codeEdit->setInputMethodHints(Qt::ImhDigitsOnly);
    codeColumn->addWidget(new SignInField(m_codeEdit, m_codeForm));
    m_verify = new SignInButton(QStringLiteral("Verify code"), SignInButton::Mark::none, m_codeForm);
    m_verify->setObjectName(QStringLiteral("Verify code"));
    m_verify->setAccessibleName(QStringLiteral("Verify code"));
    codeColumn->addWidget(m_verify);
    auto *codeRow = new QHBoxLayout;
    codeRow->setContentsMargins(0, 8, 0, 0);
    codeRow->setSpacing(16);
    m_resend = new SignInTextButton(QStringLiteral("Resend code"), ds::Token::ink, m_codeForm);
    m_resend->setObjectName(QStringLiteral("Resend code"));
    m_changeEmail = new SignInTextButton(QStringLiteral("Change email"), ds::Token::textMuted, m_codeForm);
    m_changeEmail->setObjectName(QStringLiteral("Change email"));
    codeRow->addWidget(m_resend);
    codeRow->addWidget(m_changeEmail);
    codeRow->addStretch(1);
    codeColumn->addLayout(codeRow);
    formAndStatus->addWidget(m_codeForm);
    connect(m_codeEdit, &QLineEdit::textEdited, m_model, &MacSignInModel::editCode);
    connect(m_codeEdit, &QLineEdit::returnPressed, this, [this] { launch(m_model, &MacSignInModel::verify); });
    connect(m_verify, &QAbstractButton::clicked, this, [this] { launch(m_model, &MacSignInModel::verify); });
    connect(m_resend, &QAbstractButton::clicked, this, [this] { launch(m_model, &MacSignInModel::resend); });
    connect(m_changeEmail, &QAbstractButton::clicked, m_model, &MacSignInModel::changeEmail);

    m_status = new TintedLabel(ds::sans(13), ds::Token::terracotta, holder);
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    formAndStatus->addWidget(m_status);
    column->addLayout(formAndStatus);

    m_legal = new QLabel(holder);
    m_legal->setObjectName(QStringLiteral("Auth legal links"));
    m_legal->setTextFormat(Qt::RichText);
    m_legal->setWordWrap(true);
    m_legal->setAlignment(Qt::AlignHCenter);
    m_legal->setOpenExternalLinks(true);
    m_legal->setFont(ds::sans(12.5));
    column->addWidget(m_legal);
    return pane;
}

void MacSignInView::arrange(bool wide)
{
    if (m_arranged && wide == m_wide)
        return;
    m_arranged = true;
    m_wide = wide;
    if (m_brandPane) {
        m_brandPane->setObjectName(QString());
        m_brandPane->hide();
        m_brandPane->deleteLater();
    }
    m_brandPane = buildBrandPane(!wide);
    if (wide) {
        auto *row = static_cast<QHBoxLayout *>(m_widePage->layout());
        row->addWidget(m_brandPane, 1);
        row->addWidget(m_formPane, 1);
        m_pages->setCurrentWidget(m_widePage);
    } else {
        auto *column = static_cast<QVBoxLayout *>(m_narrowPage->widget()->layout());
        column->addWidget(m_brandPane);
        column->addWidget(m_formPane, 1);
        m_pages->setCurrentWidget(m_narrowPage);
    }
}

void MacSignInView::resizeEvent(QResizeEvent *event)
{
    arrange(event->size().width() >= wideFrom);
    QWidget::resizeEvent(event);
}

void MacSignInView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    auto probing = m_model->probeAppleAvailability();
    Q_UNUSED(probing);
    // Focus follows the step once the window is up.
    QTimer::singleShot(0, this, [this] {
        focusField(m_model->step() == Step::email ? MacSignInModel::Field::email : MacSignInModel::Field::code);
    });
}

void MacSignInView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange || !m_arranged)
        return;
    // The wordmark's tone and the link colour follow the appearance.
    m_arranged = false;
    arrange(m_wide);
    refresh();
}

void MacSignInView::focusField(MacSignInModel::Field field)
{
    (field == MacSignInModel::Field::email ? m_emailEdit : m_codeEdit)->setFocus(Qt::OtherFocusReason);
}

void MacSignInView::refresh()
{
    const MacSignInModel &m = *m_model;
    const auto working = m.working();
    const bool codeStep = m.step() == Step::code;
    const bool busy = working.has_value();

    m_codeHeader->setVisible(codeStep);
    m_codeAddress->setText(
        m_codeAddress->fontMetrics().elidedText(m.email().trimmed(), Qt::ElideMiddle, std::max(200, m_codeAddress->width())));
    m_providers->setVisible(!codeStep);
    m_divider->setVisible(!codeStep);
    m_emailForm->setVisible(!codeStep);
    m_codeForm->setVisible(codeStep);
    m_legal->setVisible(!codeStep);

    const auto apple = m.appleControl();
    m_apple->setVisible(apple != SignInRules::AppleControl::none);
    m_apple->setEnabled(!busy);
    m_google->setEnabled(!busy);
    m_google->setBusy(working == Work::google);
    m_google->setText(working == Work::google ? QStringLiteral("Opening Google...") : QStringLiteral("Continue with Google"));

    if (m_emailEdit->text() != m.email())
        m_emailEdit->setText(m.email());
    m_continue->setText(working == Work::email ? QStringLiteral("Sending code...") : QStringLiteral("Continue"));
    m_continue->setBusy(working == Work::email);
    m_continue->setEnabled(m.canSend());

    if (m_codeEdit->text() != m.code())
        m_codeEdit->setText(m.code());
    QFont codeFont = m.code().isEmpty() ? ds::sans(17) : ds::monospacedDigits(22, QFont::DemiBold);
    codeFont.setLetterSpacing(QFont::AbsoluteSpacing, m.code().isEmpty() ? 0 : 7);
    if (m_codeEdit->font() != codeFont)
        m_codeEdit->setFont(codeFont);
    m_verify->setText(working == Work::code ? QStringLiteral("Checking code...") : QStringLiteral("Verify code"));
    m_verify->setEnabled(m.canVerify());

    const int left = m.resendSecondsLeft();
    m_resend->setText(SignInRules::resendTitle(left));
    m_resend->setToken(left < 1 ? ds::Token::ink : ds::Token::textSubtle);
    m_resend->setEnabled(m.canResend());
    m_resend->updateGeometry();
    if (codeStep && !m_tick.isActive())
        m_tick.start();
    else if (!codeStep)
        m_tick.stop();

    if (const auto error = m.lastError()) {
        m_status->setObjectName(QStringLiteral("Auth error"));
        m_status->setToken(ds::Token::terracotta);
        m_status->setText(*error);
        m_status->setVisible(true);
    } else if (const auto notice = m.notice()) {
        m_status->setObjectName(QStringLiteral("Auth notice"));
        m_status->setToken(ds::Token::deepGreen);
        m_status->setText(*notice);
        m_status->setVisible(true);
    } else {
        m_status->setObjectName(QString());
        m_status->clear();
        m_status->setVisible(false);
    }

    const QString link = ds::color(ds::Token::ink, this).name();
    const QString legal = SignInRules::legalHtml(m_webOrigin, link);
    if (m_legal->text() != legal)
        m_legal->setText(legal);
    QPalette legalPalette = m_legal->palette();
    legalPalette.setColor(QPalette::WindowText, ds::color(ds::Token::textSubtle, this));
    m_legal->setPalette(legalPalette);
}

} // namespace pacted
