#pragma once

#include <QtWidgets/QMainWindow>

#include <QtCore/QRect>

#include <optional>

namespace pacted {

class Clock;
class MacShellAppState;
class MacStore;
class RootWindow;
class SettingsStore;

// The one main window of the application: 1240 by 820 the first time, then
// at the size and place it was left (kept in the settings store), titled
// with the product name. Once someone is signed in it shows the shell.
class MacMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int defaultWidth = 1240;
    static constexpr int defaultHeight = 820;
    static constexpr const char *frameKey = "pacted.mac.window.main.frame";

    // `settings` keeps the frame; none keeps nothing.
    explicit MacMainWindow(SettingsStore *settings = nullptr, QWidget *parent = nullptr);

    // Shows the signed-in shell as the window's content (replacing any shell).
    RootWindow *showShell(MacStore &store, MacShellAppState &appState, SettingsStore &settings, Clock &clock);
    RootWindow *shell() const { return m_shell; }
    // Takes the shell down (nobody is signed in).
    void clearShell();

    // A stored frame usable on the given screen areas: at least 400 x 300,
    // and overlapping one of them by at least 100 x 100.
    static std::optional<QRect> usableFrame(const QRect &stored, const QList<QRect> &screens);

    // Keeps the current frame (on close and when the application quits).
    void storeFrame();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void restoreFrame();

    SettingsStore *m_settings;
    RootWindow *m_shell = nullptr;
};

} // namespace pacted
