#pragma once

// The global sidebar of the main window and its parts: the source-list row
// every sidebar row is built from, the round capture button, the footer's
// settings gear and report-a-bug control, the Pinned section and the sidebar
// itself (identity header, one row per visible surface, Pinned, sync status
// slot, footer).

#include "Pacted/AppState/MacNavigation.h"
#include "PactedKit/Config/AppConfiguration.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace pacted {

class MacShellAppState;

// The row's spoken value: kind, "level N", Expanded/Collapsed, count value,
// joined with ", "; nothing when no part is present.
std::optional<QString> composedAccessibilityValue(const std::optional<QString> &kind, std::optional<int> level,
                                                  std::optional<bool> disclosureExpanded,
                                                  const std::optional<QString> &countValue);

class MacSourceListRow : public QAbstractButton
{
    Q_OBJECT
public:
    struct Props {
        QString label;
        QString systemImage;
        bool isSelected = false;
        QString accessibilityID;
        std::optional<int> count;
        std::optional<QString> countAccessibilityValue;
        std::optional<QString> accessibilityKind;
        std::optional<int> accessibilityLevel;
        double indent = 0;
        bool isPathHighlight = false;
        std::optional<QString> caption;
        friend bool operator==(const Props &, const Props &) = default;
    };
    static constexpr int height = 44;

    // Rows with children: the caller owns the expansion and gets `toggle`.
    struct Disclosure {
        bool isExpanded = false;
        QString name;
        std::function<void()> toggle;
    };

    explicit MacSourceListRow(const Props &props, QWidget *parent = nullptr);
    const Props &props() const { return m_props; }
    void setProps(const Props &props);
    void setDisclosure(std::optional<Disclosure> disclosure);
    QAbstractButton *disclosureButton() const { return m_disclosureButton; }
    bool isHoverHighlighted() const { return underMouse(); }
    // Runs after every activation (the shell closes an overlaid sidebar).
    std::function<void()> destinationActivated = [] {};
    QSize sizeHint() const override { return QSize(200, height); }

signals:
    void activated();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void applyAccessibility();
    Props m_props;
    std::optional<Disclosure> m_disclosure;
    QAbstractButton *m_disclosureButton = nullptr;
};

// The round "New capture" button of the sidebar's header.
class SidebarCaptureButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit SidebarCaptureButton(QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(44, 44); }
    double drawnOpacity() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
};

class MacSettingsGearButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit MacSettingsGearButton(QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override { return QSize(44, 44); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_selected = false;
};

class MacSidebarReportBugButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit MacSidebarReportBugButton(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Whether the Pinned section shows, and how.
enum class MacPinnedSectionPresence { rows, emptyWell, absent };
MacPinnedSectionPresence pinnedSectionPresence(int pinnedRows, int pinnedTasks, bool notesModuleOn);

// The notes gate: on for a legacy fail-open configuration, else unless the
// configured modules switch notes off.
bool isNotesModuleOn(const std::optional<AppConfiguration> &configured);

class MacSidebarPinnedSection : public QWidget
{
    Q_OBJECT
public:
    explicit MacSidebarPinnedSection(QWidget *parent = nullptr);
    // Rebuilds the content for the given pinned rows (empty: the drop well).
    void setRows(const QList<MacSourceListRow::Props> &rows);
    QWidget *dropWell() const { return m_well; }

private:
    QVBoxLayout *m_rows;
    QWidget *m_well;
};

class Sidebar : public QWidget
{
    Q_OBJECT
public:
    // The surface rows: label, symbol, identifier and route.
    struct SurfaceRow {
        QString label, symbol, identifier;
        MacRoute::Kind route;
    };
    static SurfaceRow surfaceRow(MacSurface surface);
    // The surfaces listed for a visible set: today, focus, plan, notes, goals,
    // habits, in that order; body and settings never.
    static QList<MacSurface> listedSurfaces(const QList<MacSurface> &visible);

    explicit Sidebar(MacShellAppState &appState, QWidget *parent = nullptr);

    // Runs after a destination is chosen (closes an overlaid sidebar).
    std::function<void()> destinationActivated = [] {};
    void setNotesModuleOn(bool on);
    // How far below the header band's top the sidebar starts (floating).
    void setHeaderTopOffset(double offset);
    // Where the sync status host goes.
    QVBoxLayout *syncSlot() const { return m_syncSlot; }
    QWidget *identityTrailing() const { return m_capture; }
    QList<MacSourceListRow *> surfaceRows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuildRows();
    void refresh();

    MacShellAppState &m_appState;
    QVBoxLayout *m_rowLayout;
    QVBoxLayout *m_syncSlot;
    QList<MacSourceListRow *> m_rows;
    QList<MacSurface> m_listed;
    MacSidebarPinnedSection *m_pinned;
    SidebarCaptureButton *m_capture;
    QWidget *m_header;
    MacSettingsGearButton *m_gear;
    bool m_notesOn = true;
};

} // namespace pacted
