#include "Pacted/App/MenuBarExtra.h"

#include "Pacted/DesignSystem/Colors.h"
#include "Pacted/DesignSystem/Components.h"
#include "Pacted/DesignSystem/Faces.h"
#include "Pacted/DesignSystem/Symbols.h"

#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSystemTrayIcon>
#include <QtWidgets/QVBoxLayout>

namespace pacted {

VisualEffectBackdrop::VisualEffectBackdrop(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void VisualEffectBackdrop::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ds::color(ds::Token::canvas, this, canvasOpacity));
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
}

MenuBarPanel::MenuBarPanel(Actions actions, QWidget *parent) : VisualEffectBackdrop(parent)
{
    setObjectName(QStringLiteral("mac.menuBarExtra"));
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setFixedWidth(280);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(10);
    auto *title = new QLabel(QStringLiteral("Pacted"), this);
    title->setObjectName(QStringLiteral("mac.menuBarExtra.title"));
    QFont titleFont = ds::titleLight(22, false);
    ds::applyDisplayTracking(titleFont, 22);
    title->setFont(titleFont);
    stack->addWidget(title);
    const auto add = [&](const QString &id, const QString &text, ds::ActionButton::Kind kind, std::function<void()> run) {
        auto *button = new ds::ActionButton(kind, text, std::nullopt, true, this);
        button->setObjectName(id);
        connect(button, &QAbstractButton::clicked, this, [this, run = std::move(run)] {
            hide();
            if (run)
                run();
        });
        stack->addWidget(button);
    };
    add(QStringLiteral("mac.menuBarExtra.open"), QStringLiteral("Open Pacted"), ds::ActionButton::Kind::primary,
        std::move(actions.openWindow));
    add(QStringLiteral("mac.menuBarExtra.capture"), QStringLiteral("New Capture"), ds::ActionButton::Kind::secondary,
        std::move(actions.newCapture));
    add(QStringLiteral("mac.menuBarExtra.quit"), QStringLiteral("Quit Pacted"), ds::ActionButton::Kind::secondary,
        std::move(actions.quit));
}

bool MenuBarExtra::available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

MenuBarExtra::MenuBarExtra(MenuBarPanel::Actions actions, QObject *parent) : QObject(parent)
{
    if (!available())
        return;
    m_panel = new MenuBarPanel(std::move(actions));
    m_tray = std::make_unique<QSystemTrayIcon>();
    const QImage symbol = ds::Symbols::image(ds::sym("sun.max"), 22, QColor(0x17, 0x33, 0x62), ds::Symbols::Weight::regular, 2);
    m_tray->setIcon(QIcon(QPixmap::fromImage(symbol)));
    m_tray->setToolTip(QStringLiteral("Pacted"));
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            togglePanel();
    });
    m_tray->show();
}

MenuBarExtra::~MenuBarExtra() { delete m_panel.data(); }

bool MenuBarExtra::isShown() const { return m_tray && m_tray->isVisible(); }

void MenuBarExtra::togglePanel()
{
    if (!m_panel)
        return;
    if (m_panel->isVisible()) {
        m_panel->hide();
        return;
    }
    m_panel->adjustSize();
    QPoint at = QCursor::pos();
    if (m_tray && m_tray->geometry().isValid())
        at = m_tray->geometry().bottomLeft();
    if (const QScreen *screen = QGuiApplication::screenAt(at)) {
        const QRect area = screen->availableGeometry();
        at.setX(std::clamp(at.x(), area.left(), area.right() - m_panel->width()));
        at.setY(std::clamp(at.y(), area.top(), area.bottom() - m_panel->height()));
    }
    m_panel->move(at);
    m_panel->show();
}

} // namespace pacted
