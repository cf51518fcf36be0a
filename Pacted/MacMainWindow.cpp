#include "Pacted/MacMainWindow.h"

#include "Pacted/Shell/RootWindow.h"
#include "PactedKit/Support/Settings.h"

#include <QtGui/QScreen>
#include <QtWidgets/QApplication>

namespace pacted {

MacMainWindow::MacMainWindow(SettingsStore *settings, QWidget *parent)
    : QMainWindow(parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("mac.window.main"));
    setWindowTitle(QStringLiteral("Pacted"));
    resize(defaultWidth, defaultHeight);
    restoreFrame();
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MacMainWindow::storeFrame);
}

RootWindow *MacMainWindow::showShell(MacStore &store, MacShellAppState &appState, SettingsStore &settings, Clock &clock)
{
    auto *shell = new RootWindow(store, appState, settings, clock);
    setCentralWidget(shell); // deletes an earlier shell
    m_shell = shell;
    return shell;
}

void MacMainWindow::clearShell()
{
    if (!m_shell)
        return;
    delete takeCentralWidget();
    m_shell = nullptr;
}

std::optional<QRect> MacMainWindow::usableFrame(const QRect &stored, const QList<QRect> &screens)
{
    if (stored.width() < 400 || stored.height() < 300)
        return std::nullopt;
    for (const QRect &screen : screens) {
        const QRect overlap = screen.intersected(stored);
        if (overlap.width() >= 100 && overlap.height() >= 100)
            return stored;
    }
    return std::nullopt;
}

void MacMainWindow::restoreFrame()
{
    if (!m_settings)
        return;
    const auto stored = m_settings->dictionary(QString::fromLatin1(frameKey));
    if (!stored)
        return;
    const auto number = [&](const char *key) -> std::optional<int> {
        const auto it = stored->find(key);
        if (it == stored->end() || !it->is_number())
            return std::nullopt;
        return int(it->get<double>());
    };
    const auto x = number("x"), y = number("y"), w = number("width"), h = number("height");
    if (!x || !y || !w || !h)
        return;
    QList<QRect> screens;
    for (QScreen *screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    const auto frame = usableFrame(QRect(*x, *y, *w, *h), screens);
    if (!frame)
        return;
    resize(frame->size());
    move(frame->topLeft());
}

void MacMainWindow::storeFrame()
{
    if (!m_settings || !isVisible() || isMaximized() || isFullScreen())
        return;
    const QRect frame(pos(), size());
    nlohmann::json value = {{"x", frame.x()}, {"y", frame.y()}, {"width", frame.width()}, {"height", frame.height()}};
    if (m_settings->dictionary(QString::fromLatin1(frameKey)) != value)
        m_settings->set(QString::fromLatin1(frameKey), value);
}

void MacMainWindow::closeEvent(QCloseEvent *event)
{
    storeFrame();
    QMainWindow::closeEvent(event);
}

} // namespace pacted
