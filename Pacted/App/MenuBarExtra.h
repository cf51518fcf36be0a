#pragma once

// The tray icon with its popup panel. On a desktop without a tray the app
// runs on without it (available() is false and nothing is shown).

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>

class QSystemTrayIcon;

namespace pacted {

// A translucent panel backdrop: the canvas at 0.86 opacity, drawn over a
// translucent window so the desktop shows through where it composites.
class VisualEffectBackdrop : public QWidget {
    Q_OBJECT
public:
    static constexpr double canvasOpacity = 0.86;
    explicit VisualEffectBackdrop(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The popup panel of the tray icon: the product name and the shortcuts into
// the main window.
class MenuBarPanel : public VisualEffectBackdrop {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> openWindow;
        std::function<void()> newCapture;
        std::function<void()> quit;
    };
    explicit MenuBarPanel(Actions actions, QWidget *parent = nullptr);
};

class MenuBarExtra : public QObject {
    Q_OBJECT
public:
    explicit MenuBarExtra(MenuBarPanel::Actions actions, QObject *parent = nullptr);
    ~MenuBarExtra() override;

    static bool available();
    bool isShown() const;
    MenuBarPanel *panel() const { return m_panel; }
    // Shows the panel under the tray icon (or at the cursor when the icon has no geometry).
    void togglePanel();

private:
    std::unique_ptr<QSystemTrayIcon> m_tray;
    QPointer<MenuBarPanel> m_panel;
};

} // namespace pacted
