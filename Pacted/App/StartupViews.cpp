#include "Pacted/App/StartupViews.h"

#include "Pacted/DesignSystem/Brand.h"
#include "Pacted/DesignSystem/Colors.h"
#include "Pacted/DesignSystem/Components.h"
#include "Pacted/DesignSystem/Faces.h"
#include "Pacted/DesignSystem/Theme.h"
#include "Pacted/DesignSystem/TokenLabel.h"
#include "Pacted/Store/MacStore.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtGui/QRadialGradient>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QVBoxLayout>

namespace pacted {

namespace {

QLabel *label(const QString &text, const QFont &font, ds::Token color, QWidget *parent)
{
    auto *l = new ds::TokenLabel(text, font, color, parent);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// A plain text button in the muted text colour of its appearance.
class PlainButton : public QAbstractButton {
public:
    PlainButton(const QString &text, QWidget *parent) : QAbstractButton(parent)
    {
        setText(text);
        setFont(ds::sans(14, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override { return fontMetrics().size(0, text()) + QSize(16, 12); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(ds::color(ds::Token::textMuted, this, isDown() ? 0.7 : 1.0));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

// ---- backdrop -----------------------------------------------------------------------------------------

WindowBackdrop::WindowBackdrop(QWidget *parent) : QWidget(parent) {}

void WindowBackdrop::paint(QPainter &painter, const QRectF &rect, const QWidget *widget)
{
    const bool dark = ds::appearanceOf(widget) == ds::Appearance::Dark;
    painter.fillRect(rect, ds::color(ds::Token::canvas, widget));
    const QColor tint = dark ? ds::fromHexValue(0xFFFFFF, 0.045) : ds::fromHexValue(0x173362, 0.02);
    QRadialGradient wash(rect.topRight(), 560);
    wash.setColorAt(0, tint);
    wash.setColorAt(1, QColor(tint.red(), tint.green(), tint.blue(), 0));
    painter.fillRect(rect, wash);
}

void WindowBackdrop::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect(), this);
}

// ---- splash ---------------------------------------------------------------------------------------------

SplashView::SplashView(QWidget *parent) : WindowBackdrop(parent)
{
    setObjectName(QStringLiteral("mac.splash"));
    setMinimumSize(minimumWidth, minimumHeight);
    auto *stack = new QVBoxLayout(this);
    stack->setSpacing(12);
    stack->addStretch();
    auto *mark = new ds::BrandReveal(170, this);
    stack->addWidget(mark, 0, Qt::AlignHCenter);
    QFont titleFont = ds::titleLight(34, false);
    ds::applyDisplayTracking(titleFont, 34);
    auto *title = label(QStringLiteral("Pacted"), titleFont, ds::Token::ink, this);
    title->setObjectName(QStringLiteral("mac.splash.title"));
    stack->addWidget(title);
    auto *loading = label(QStringLiteral("Loading your workspace..."), ds::sans(13.5), ds::Token::textMuted, this);
    loading->setObjectName(QStringLiteral("mac.splash.status"));
    stack->addWidget(loading);
    stack->addStretch();
}

// ---- profile loading ---------------------------------------------------------------------------------

ProfileLoadingView::Account ProfileLoadingView::accountOf(MacStore &store)
{
    QPointer<MacStore> s(&store);
    Account account;
    account.hasProfile = [s] { return s && s->profile().has_value(); };
    account.hasRefreshError = [s] { return s && s->refreshError().has_value(); };
    account.syncing = [s] { return s && s->syncing(); };
    account.refreshProfile = [s](std::function<void()> done) {
        if (!s) {
            done();
            return;
        }
        [](QPointer<MacStore> store, std::function<void()> finished) -> QCoro::Task<void> {
            const QStringList tables{QStringLiteral("profiles")};
            co_await store->refreshTables(tables);
            finished();
        }(s, std::move(done));
    };
    return account;
}

ProfileLoadingView::ProfileLoadingView(Account account, SignOut signOut, Clock &clock, QWidget *parent)
    : WindowBackdrop(parent), m_account(std::move(account)), m_signOut(std::move(signOut)), m_clock(clock)
{
    setObjectName(QStringLiteral("mac.profileLoading"));
    setAccessibleName(QStringLiteral("Pacted"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(32, 0, 32, 0);
    m_failure = new QWidget(this);
    m_failure->setObjectName(QStringLiteral("mac.profileLoading.failure"));
    auto *stack = new QVBoxLayout(m_failure);
    stack->setSpacing(24);
    auto *message = label(QStringLiteral("You’re signed in. Pacted couldn’t load your account."),
                          ds::sans(15, QFont::Medium), ds::Token::ink, m_failure);
    message->setObjectName(QStringLiteral("mac.profileLoading.message"));
    message->setWordWrap(true);
    message->setFixedWidth(420); // lines wrap at 420 and stay centred
    message->setAccessibleDescription(QStringLiteral("header"));
    stack->addWidget(message, 0, Qt::AlignHCenter);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    m_tryAgain = new ds::ActionButton(ds::ActionButton::Kind::secondary, QStringLiteral("Try again"), std::nullopt,
                                      false, m_failure);
    m_tryAgain->setObjectName(QStringLiteral("mac.profileLoading.tryAgain"));
    auto *signOutButton = new PlainButton(QStringLiteral("Sign out"), m_failure);
    signOutButton->setObjectName(QStringLiteral("mac.profileLoading.signOut"));
    row->addStretch();
    row->addWidget(m_tryAgain);
    row->addWidget(signOutButton);
    row->addStretch();
    stack->addLayout(row);
    outer->addStretch();
    outer->addWidget(m_failure);
    outer->addStretch();

    auto *effect = new QGraphicsOpacityEffect(m_failure);
    effect->setOpacity(0);
    m_failure->setGraphicsEffect(effect);
    connect(&m_opacity, &ds::AnimatedValue::valueChanged, this, [this, effect](double v) {
        effect->setOpacity(v);
        effect->setEnabled(v < 1); // drawn plainly once fully shown
        // Hidden, it keeps its place but takes no clicks or focus.
        m_failure->setEnabled(v > 0);
        m_failure->setAttribute(Qt::WA_TransparentForMouseEvents, v <= 0);
    });
    m_failure->setEnabled(false);
    connect(m_tryAgain, &QAbstractButton::clicked, this, &ProfileLoadingView::tryAgain);
    connect(signOutButton, &QAbstractButton::clicked, this, &ProfileLoadingView::signOut);
    restartWaiting();
}

ProfileLoadingView::~ProfileLoadingView() { m_wait.cancel(); }

bool ProfileLoadingView::failureShown() const
{
    return m_waitedLongEnough || (m_account.hasRefreshError && m_account.hasRefreshError());
}

void ProfileLoadingView::restartWaiting()
{
    m_wait.cancel();
    m_waitedLongEnough = false;
    apply(true);
    QPointer<ProfileLoadingView> self(this);
    m_wait = m_clock.schedule(gracePeriodMs, this, [self] {
        if (!self)
            return;
        if (!self->m_account.hasProfile || !self->m_account.hasProfile())
            self->m_waitedLongEnough = true;
        self->apply(true);
    });
}

void ProfileLoadingView::refresh() { apply(true); }

void ProfileLoadingView::tryAgain()
{
    if (m_retrying || (m_account.syncing && m_account.syncing()))
        return;
    m_retrying = true;
    m_waitedLongEnough = false;
    apply(true);
    QPointer<ProfileLoadingView> self(this);
    const auto done = [self] {
        if (!self)
            return;
        self->m_retrying = false;
        self->m_waitedLongEnough = !self->m_account.hasProfile || !self->m_account.hasProfile();
        self->apply(true);
    };
    if (m_account.refreshProfile)
        m_account.refreshProfile(done);
    else
        done();
}

void ProfileLoadingView::signOut()
{
    if (m_signOut.run && m_signOut.isAvailable && m_signOut.isAvailable())
        m_signOut.run();
}

void ProfileLoadingView::apply(bool animated)
{
    m_tryAgain->setEnabled(!m_retrying && !(m_account.syncing && m_account.syncing()));
    const double target = failureShown() ? 1 : 0;
    if (target == m_opacity.target())
        return;
    if (animated && !ds::reduceMotion())
        m_opacity.animateTo(target, ds::Motions::glide(0.24));
    else
        m_opacity.setImmediately(target);
}

} // namespace pacted
