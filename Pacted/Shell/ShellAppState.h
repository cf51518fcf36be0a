#pragma once

// What the shell needs of the window's app state: the current and visible
// surfaces, the back and forward history, the pending route the sidebar sets,
// the open task and the requests the sidebar makes. The app state implements
// it; MacShellHistoryState is a complete one over the bounded history, used
// until the app state takes over and in tests.

#include "Pacted/AppState/MacNavigation.h"
#include "Pacted/AppState/MacNavigationHistory.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QUuid>

#include <optional>

namespace pacted {

class MacShellAppState : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual MacSurface surface() const = 0;
    virtual QList<MacSurface> visibleSurfaces() const = 0;
    virtual bool canNavigateBack() const = 0;
    virtual bool canNavigateForward() const = 0;
    virtual void navigateBack() = 0;
    virtual void navigateForward() = 0;
    virtual void navigateHome() = 0;
    // A navigation request; the window carries it out.
    virtual void setPendingRoute(const MacRoute &route) = 0;
    virtual std::optional<QUuid> openTaskID() const = 0;
    virtual void setOpenTaskID(const std::optional<QUuid> &id) = 0;
    // Quick capture from the sidebar.
    virtual void openCapture() = 0;
    // Records a bug report request for the current surface unless one is pending.
    virtual void requestSidebarBugReport() = 0;
    // The short context line a surface publishes for the toolbar.
    virtual std::optional<QString> toolbarContext(MacSurface surface) const = 0;

signals:
    // Any of the values above changed.
    void changed();
};

// The surface a route lands on (nothing for routes that open a sheet).
std::optional<MacSurface> surfaceForRoute(const MacRoute &route);
// The context name of a surface in bug reports ("calendar" for plan).
QString bugReportContext(MacSurface surface);

class MacShellHistoryState : public MacShellAppState
{
    Q_OBJECT
public:
    explicit MacShellHistoryState(QObject *parent = nullptr);

    MacSurface surface() const override { return m_history.current().value_or(MacSurface::today); }
    QList<MacSurface> visibleSurfaces() const override { return m_visible; }
    void setVisibleSurfaces(const QList<MacSurface> &surfaces);
    bool canNavigateBack() const override { return m_history.backTarget().has_value(); }
    bool canNavigateForward() const override { return !m_history.forwardTargets().isEmpty(); }
    void navigateBack() override;
    void navigateForward() override;
    void navigateHome() override;
    void setPendingRoute(const MacRoute &route) override;
    std::optional<QUuid> openTaskID() const override { return m_openTaskID; }
    void setOpenTaskID(const std::optional<QUuid> &id) override;
    void openCapture() override { ++m_captureRequests; emit changed(); }
    void requestSidebarBugReport() override;
    std::optional<QString> toolbarContext(MacSurface surface) const override;
    void setToolbarContext(MacSurface surface, const std::optional<QString> &context);

    int captureRequests() const { return m_captureRequests; }
    std::optional<QString> pendingBugReportContext() const { return m_bugReport; }
    void clearBugReport() { m_bugReport.reset(); }
    std::optional<MacRoute> lastRoute() const { return m_lastRoute; }

private:
    MacNavigationHistory<MacSurface> m_history;
    QList<MacSurface> m_visible;
    std::optional<QUuid> m_openTaskID;
    int m_captureRequests = 0;
    std::optional<QString> m_bugReport;
    std::optional<MacRoute> m_lastRoute;
    QHash<int, QString> m_context;
};

class MacAppState;

// The shell's view of the window's app state.
class MacShellAppStateBridge : public MacShellAppState
{
    Q_OBJECT
public:
    explicit MacShellAppStateBridge(MacAppState &appState, QObject *parent = nullptr);

    MacSurface surface() const override;
    QList<MacSurface> visibleSurfaces() const override;
    bool canNavigateBack() const override;
    bool canNavigateForward() const override;
    void navigateBack() override;
    void navigateForward() override;
    void navigateHome() override;
    void setPendingRoute(const MacRoute &route) override;
    std::optional<QUuid> openTaskID() const override;
    void setOpenTaskID(const std::optional<QUuid> &id) override;
    void openCapture() override;
    void requestSidebarBugReport() override;
    std::optional<QString> toolbarContext(MacSurface surface) const override;

private:
    MacAppState &m_appState;
};

} // namespace pacted
