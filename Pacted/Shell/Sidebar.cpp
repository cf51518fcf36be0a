#include "Pacted/Shell/Sidebar.h"

#include "Pacted/DesignSystem/Brand.h"
#include "Pacted/DesignSystem/Colors.h"
#include "Pacted/DesignSystem/Faces.h"
#include "Pacted/DesignSystem/Press.h"
#include "Pacted/DesignSystem/Scroller.h"
#include "Pacted/DesignSystem/Symbols.h"
#include "Pacted/DesignSystem/Theme.h"
#include "Pacted/Shell/ShellAppState.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace pacted {

using ds::Token;

namespace {

bool isDark(const QWidget *w) { return ds::appearanceOf(w) == ds::Appearance::Dark; }

void paintFocusRing(QPainter &p, const QRectF &r, double radius, const QWidget *w)
{
    p.setPen(QPen(ds::color(Token::ink, w, 0.55), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
}

} // namespace

std::optional<QString> composedAccessibilityValue(const std::optional<QString> &kind, std::optional<int> level,
                                                  std::optional<bool> disclosureExpanded,
                                                  const std::optional<QString> &countValue)
{
    QStringList parts;
    if (kind)
        parts << *kind;
    if (level)
        parts << QStringLiteral("level %1").arg(*level);
    if (disclosureExpanded)
        parts << (*disclosureExpanded ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
    if (countValue)
        parts << *countValue;
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(", "));
}

// ---------------------------------------------------------------- source list row

MacSourceListRow::MacSourceListRow(const Props &props, QWidget *parent)
    : QAbstractButton(parent)
    , m_props(props)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(height);
    setMaximumHeight(height);
    ds::Pressable::attach(this, 0.97);
    connect(this, &QAbstractButton::clicked, this, [this] {
        emit activated();
        destinationActivated();
    });
    applyAccessibility();
}

void MacSourceListRow::setProps(const Props &props)
{
    if (props == m_props)
        return;
    m_props = props;
    applyAccessibility();
    update();
}

namespace {

// The chevron at a row's leading edge: 22 x 44, toggles only.
class DisclosureChevron : public QAbstractButton
{
public:
    explicit DisclosureChevron(QWidget *row)
        : QAbstractButton(row)
    {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setGeometry(0, 0, 22, MacSourceListRow::height);
        ds::Pressable::attach(this, 0.97);
    }
    bool expanded = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ds::Pressable::apply(p, this);
        ds::Symbols::paint(p, QRectF(6.5, height() / 2.0 - 4.5, 9, 9),
                           expanded ? ds::sym("chevron.down") : ds::sym("chevron.right"),
                           ds::color(Token::textSubtle, this), ds::Symbols::Weight::bold);
    }
};

} // namespace

void MacSourceListRow::setDisclosure(std::optional<Disclosure> disclosure)
{
    m_disclosure = std::move(disclosure);
    if (!m_disclosure) {
        delete m_disclosureButton;
        m_disclosureButton = nullptr;
        applyAccessibility();
        return;
    }
    if (!m_disclosureButton) {
        m_disclosureButton = new DisclosureChevron(this);
        connect(m_disclosureButton, &QAbstractButton::clicked, this, [this] {
            if (m_disclosure && m_disclosure->toggle)
                m_disclosure->toggle();
        });
        m_disclosureButton->show();
    }
    static_cast<DisclosureChevron *>(m_disclosureButton)->expanded = m_disclosure->isExpanded;
    m_disclosureButton->setObjectName(m_props.accessibilityID + QStringLiteral(".disclosure"));
    m_disclosureButton->setAccessibleName((m_disclosure->isExpanded ? QStringLiteral("Collapse ") : QStringLiteral("Expand "))
                                          + m_disclosure->name);
    m_disclosureButton->setProperty("accessibilityValue", m_disclosure->isExpanded ? QStringLiteral("Expanded")
                                                                                   : QStringLiteral("Collapsed"));
    m_disclosureButton->update();
    applyAccessibility();
}

void MacSourceListRow::applyAccessibility()
{
    setObjectName(m_props.accessibilityID);
    setText(m_props.label);
    setAccessibleName(m_props.label);
    setToolTip(m_props.label);
    setCheckable(false);
    setProperty("accessibilitySelected", m_props.isSelected);
    const auto value = composedAccessibilityValue(
        m_props.accessibilityKind, m_props.accessibilityLevel,
        m_disclosure ? std::optional<bool>(m_disclosure->isExpanded) : std::nullopt, m_props.countAccessibilityValue);
    setProperty("accessibilityValue", value ? QVariant(*value) : QVariant());
}

void MacSourceListRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    ds::Pressable::apply(p, this);
    const QRectF r = rect();
    const bool dark = isDark(this);
    QColor fill = Qt::transparent;
    if (m_props.isSelected)
        fill = dark ? ds::color(Token::ink, this, 0.1) : ds::color(Token::paperShade, this);
    else if (m_props.isPathHighlight)
        fill = ds::color(Token::ink, this, dark ? 0.06 : 0.05);
    else if (underMouse())
        fill = ds::color(Token::ink, this, 0.04);
    QPainterPath shape;
    shape.addRoundedRect(r, 11, 11);
    p.fillPath(shape, fill);
    if (hasFocus())
        paintFocusRing(p, r, 11, this);

    double x = 8 + m_props.indent;
    const double cy = r.center().y();
    const QColor iconTint = ds::color(m_props.isSelected ? Token::ink : Token::textMuted, this);
    ds::Symbols::paint(p, QRectF(x + 2, cy - 7, 14, 14), m_props.systemImage, iconTint);
    x += 18 + 8;
    double right = r.width() - 8;
    if (m_props.count) {
        const QFont countFont = ds::monospacedDigits(11);
        const QString count = QString::number(*m_props.count);
        const double w = QFontMetricsF(countFont).horizontalAdvance(count);
        p.setFont(countFont);
        p.setPen(ds::color(Token::textSubtle, this));
        p.drawText(QRectF(right - w, 0, w, r.height()), Qt::AlignVCenter | Qt::AlignRight, count);
        right -= w + 8;
    }
    const QFont labelFont = ds::sans(13, QFont::Medium);
    const QFontMetricsF lm(labelFont);
    const QString label = lm.elidedText(m_props.label, Qt::ElideRight, std::max(0.0, right - x));
    p.setFont(labelFont);
    p.setPen(ds::color(m_props.isSelected ? Token::ink : Token::slateInk, this));
    p.drawText(QRectF(x, 0, right - x, r.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    if (m_props.caption) {
        // Shown whole or not at all.
        const double after = x + lm.horizontalAdvance(label) + 8;
        const QFont captionFont = ds::sans(11.5);
        const double w = QFontMetricsF(captionFont).horizontalAdvance(*m_props.caption);
        if (label == m_props.label && after + w <= right) {
            p.setFont(captionFont);
            p.setPen(ds::color(Token::textSubtle, this));
            p.drawText(QRectF(after, 0, w + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, *m_props.caption);
        }
    }
}

void MacSourceListRow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        // Right opens a collapsed row, Left closes an expanded one; any other
        // arrow goes on to the list.
        const bool opens = event->key() == Qt::Key_Right;
        if (m_disclosure && m_disclosure->isExpanded != opens && m_disclosure->toggle) {
            m_disclosure->toggle();
            event->accept();
            return;
        }
        event->ignore();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void MacSourceListRow::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    update();
}

void MacSourceListRow::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

// ---------------------------------------------------------------- capture button

SidebarCaptureButton::SidebarCaptureButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("mac.sidebar.capture"));
    setAccessibleName(QStringLiteral("New capture"));
    setToolTip(QStringLiteral("Capture a task, note, or any thought and see it get filed automatically."));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(44, 44);
    ds::Pressable::attach(this, 0.97);
}

double SidebarCaptureButton::drawnOpacity() const
{
    if (!isEnabled())
        return 0.4;
    return underMouse() ? 0.88 : 1.0;
}

void SidebarCaptureButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    ds::Pressable::apply(p, this);
    p.setOpacity(p.opacity() * drawnOpacity());
    const QRectF circle(8, 8, 28, 28);
    p.setPen(Qt::NoPen);
    p.setBrush(ds::color(Token::ink, this));
    p.drawEllipse(circle);
    ds::Symbols::paint(p, QRectF(16, 16, 12, 12), ds::sym("plus"), ds::color(Token::ground, this),
                       ds::Symbols::Weight::bold);
    if (hasFocus())
        paintFocusRing(p, QRectF(rect()).adjusted(4, 4, -4, -4), 18, this);
}

void SidebarCaptureButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    update();
}

void SidebarCaptureButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

// ---------------------------------------------------------------- footer buttons

MacSettingsGearButton::MacSettingsGearButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("mac.sidebar.settings"));
    setAccessibleName(QStringLiteral("Open Settings"));
    setToolTip(QStringLiteral("Settings · Ctrl+,"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(44, 44);
    ds::Pressable::attach(this, 0.97);
}

void MacSettingsGearButton::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    setProperty("accessibilitySelected", selected);
    update();
}

void MacSettingsGearButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    ds::Pressable::apply(p, this);
    QColor fill = Qt::transparent;
    if (m_selected)
        fill = isDark(this) ? ds::color(Token::ink, this, 0.1) : ds::color(Token::paperShade, this);
    else if (underMouse())
        fill = ds::color(Token::ink, this, 0.04);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 11, 11);
    p.fillPath(shape, fill);
    ds::Symbols::paint(p, QRectF(14, 14, 16, 16), ds::sym("gearshape"),
                       ds::color(m_selected ? Token::ink : Token::textMuted, this), ds::Symbols::Weight::bold);
    if (hasFocus())
        paintFocusRing(p, QRectF(rect()), 11, this);
}

MacSidebarReportBugButton::MacSidebarReportBugButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("mac.sidebar.reportBug"));
    setText(QStringLiteral("Report a bug"));
    setAccessibleName(QStringLiteral("Report a bug"));
    setAccessibleDescription(QStringLiteral("Opens the bug report for the screen you are on"));
    setToolTip(QStringLiteral("Report a bug · tell us what went wrong on this screen"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFont(ds::sans(12, QFont::Medium));
    ds::Pressable::attach(this, 0.97);
}

QSize MacSidebarReportBugButton::sizeHint() const
{
    return QSize(10 + 12 + 6 + QFontMetrics(font()).horizontalAdvance(text()) + 10, 44);
}

void MacSidebarReportBugButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    ds::Pressable::apply(p, this);
    const bool hot = underMouse();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 11, 11);
    if (hot)
        p.fillPath(shape, ds::color(Token::ink, this, 0.04));
    const QColor tint = ds::color(hot ? Token::ink : Token::textMuted, this);
    const double cy = height() / 2.0;
    ds::Symbols::paint(p, QRectF(10, cy - 6, 12, 12), ds::sym("exclamationmark.bubble"), tint, ds::Symbols::Weight::bold);
    p.setFont(font());
    p.setPen(tint);
    p.drawText(QRectF(28, 0, width() - 38, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (hasFocus())
        paintFocusRing(p, QRectF(rect()), 11, this);
}

// ---------------------------------------------------------------- pinned section

MacPinnedSectionPresence pinnedSectionPresence(int pinnedRows, int pinnedTasks, bool notesModuleOn)
{
    if (pinnedRows > 0 || pinnedTasks > 0)
        return MacPinnedSectionPresence::rows;
    return notesModuleOn ? MacPinnedSectionPresence::emptyWell : MacPinnedSectionPresence::absent;
}

bool isNotesModuleOn(const std::optional<AppConfiguration> &configured)
{
    return !configured || isEnabled(ModuleGate::notes, configured->modules);
}

namespace {

class PinnedWell : public QWidget
{
public:
    explicit PinnedWell(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("mac.sidebar.pinned.drop-well"));
        setAccessibleName(QStringLiteral("Pinned"));
        setAccessibleDescription(QStringLiteral("Choose Pin to sidebar from a note, folder, tag, or task’s menu"));
        setMinimumHeight(44);
    }
    QSize sizeHint() const override { return QSize(200, heightForWidth(200)); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override
    {
        const QRect r = QFontMetrics(ds::sans(12)).boundingRect(QRect(0, 0, std::max(1, w - 24 - 18), 1000),
                                                                Qt::TextWordWrap, text());
        return std::max(44, r.height() + 16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor tint = ds::color(Token::textMuted, this);
        ds::Symbols::paint(p, QRectF(12, height() / 2.0 - 6, 12, 12), ds::sym("pin"), tint);
        p.setFont(ds::sans(12));
        p.setPen(tint);
        p.drawText(QRectF(30, 0, width() - 42, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, text());
    }

private:
    static QString text() { return QStringLiteral("Pin a note, folder, tag, or task to see it here"); }
};

// "Pinned" in the eyebrow style (upper case, tracked), subtle text colour.
class PinnedHeader : public QWidget
{
public:
    explicit PinnedHeader(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("mac.sidebar.pinned.header"));
        setAccessibleName(QStringLiteral("Pinned"));
        setProperty("accessibilityHeader", true);
        setFixedHeight(28);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(ds::eyebrow(10.5));
        p.setPen(ds::color(Token::textSubtle, this));
        p.drawText(QRectF(8, 8, width() - 16, height() - 8), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("Pinned").toUpper());
    }
};

} // namespace

MacSidebarPinnedSection::MacSidebarPinnedSection(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("mac.sidebar.pinned.drop-target"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new PinnedHeader(this));
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(0);
    layout->addLayout(m_rows);
    m_well = new PinnedWell(this);
    layout->addWidget(m_well);
}

void MacSidebarPinnedSection::setRows(const QList<MacSourceListRow::Props> &rows)
{
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto &props : rows)
        m_rows->addWidget(new MacSourceListRow(props, this));
    m_well->setVisible(rows.isEmpty());
}

// ---------------------------------------------------------------- sidebar

Sidebar::SurfaceRow Sidebar::surfaceRow(MacSurface surface)
{
    using K = MacRoute::Kind;
    switch (surface) {
    case MacSurface::today:
        return {QStringLiteral("Today"), ds::sym("sun.max"), QStringLiteral("mac.sidebar.today"), K::today};
    case MacSurface::focus:
        return {QStringLiteral("Tasks"), ds::sym("checklist"), QStringLiteral("mac.sidebar.tasks"), K::tasks};
    case MacSurface::plan:
        return {QStringLiteral("Calendar"), ds::sym("calendar"), QStringLiteral("mac.sidebar.calendar"), K::calendar};
    case MacSurface::notes:
        return {QStringLiteral("Notes"), ds::sym("note.text"), QStringLiteral("mac.sidebar.notes"), K::notes};
    case MacSurface::goals:
        return {QStringLiteral("Goals"), ds::sym("target"), QStringLiteral("mac.sidebar.goals"), K::goals};
    case MacSurface::habits:
        return {QStringLiteral("Habits"), ds::sym("repeat.circle"), QStringLiteral("mac.sidebar.habits"), K::habits};
    case MacSurface::fuel:
        return {QStringLiteral("Body"), ds::sym("bolt"), QStringLiteral("mac.sidebar.body"), K::body};
    case MacSurface::settings:
        return {QStringLiteral("Settings"), ds::sym("gearshape"), QStringLiteral("mac.sidebar.settings"), K::settings};
    }
    return {};
}

QList<MacSurface> Sidebar::listedSurfaces(const QList<MacSurface> &visible)
{
    QList<MacSurface> out;
    for (MacSurface s : MacSurfaces::navigationOrder())
        if (s != MacSurface::fuel && s != MacSurface::settings && visible.contains(s))
            out << s;
    return out;
}

namespace {

// The header band of the sidebar: the wordmark on the shell's header line
// (78 below the band's top, the band ending at 94). Where the band starts
// `topOffset` below the window's header top (a floating sidebar under the
// workspace header), the rest of the band is what remains, at least enough
// for the row itself.
class IdentityHeader : public QWidget
{
public:
    IdentityHeader(QWidget *trailing, QWidget *parent)
        : QWidget(parent)
        , m_trailing(trailing)
    {
        setObjectName(QStringLiteral("mac.sidebar.identity"));
        m_wordmark = new ds::BrandWordmark(60, ds::Brand::WordmarkTone::automatic, this);
        m_wordmark->setAccessibleName(QStringLiteral("Pacted"));
        trailing->setParent(this);
        setTopOffset(0);
    }
    void setTopOffset(double offset)
    {
        const int height = int(std::lround(std::max(bottom - std::max(offset, 0.0), minimumBand)));
        if (height == this->height() && minimumHeight() == height)
            return;
        setFixedHeight(height);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const double line = height() - (bottom - baseline);
        m_wordmark->adjustSize();
        m_wordmark->move(16, int(std::lround(line - m_wordmark->baseline())));
        m_trailing->move(width() - 12 - m_trailing->width(), int(std::lround(line - 8 - m_trailing->height() / 2.0)));
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), ds::color(Token::canvas, this));
    }

private:
    static constexpr double bottom = 94;
    static constexpr double baseline = 78;
    static constexpr double minimumBand = 52;
    ds::BrandWordmark *m_wordmark;
    QWidget *m_trailing;
};

} // namespace

Sidebar::Sidebar(MacShellAppState &appState, QWidget *parent)
    : QWidget(parent)
    , m_appState(appState)
{
    setObjectName(QStringLiteral("mac.sidebar"));
    setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_capture = new SidebarCaptureButton;
    connect(m_capture, &QAbstractButton::clicked, this, [this] { m_appState.openCapture(); });
    m_header = new IdentityHeader(m_capture, this);
    layout->addWidget(m_header);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("mac.sidebar.list"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget;
    list->setAutoFillBackground(false);
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(8, 0, 8, 8);
    listLayout->setSpacing(0);
    m_rowLayout = new QVBoxLayout;
    m_rowLayout->setSpacing(0);
    listLayout->addLayout(m_rowLayout);
    m_pinned = new MacSidebarPinnedSection(list);
    listLayout->addWidget(m_pinned);
    listLayout->addStretch(1);
    scroll->setWidget(list);
    ds::installScroller(scroll);
    layout->addWidget(scroll, 1);

    m_syncSlot = new QVBoxLayout;
    m_syncSlot->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_syncSlot);

    auto *footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("mac.sidebar.footer"));
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(4, 1, 4, 0);
    footerLayout->setSpacing(0);
    m_gear = new MacSettingsGearButton(footer);
    connect(m_gear, &QAbstractButton::clicked, this, [this] {
        m_appState.setPendingRoute(MacRoute::of(MacRoute::Kind::settings));
        destinationActivated();
    });
    auto *report = new MacSidebarReportBugButton(footer);
    connect(report, &QAbstractButton::clicked, this, [this] { m_appState.requestSidebarBugReport(); });
    footerLayout->addWidget(m_gear);
    footerLayout->addStretch(1);
    footerLayout->addWidget(report);
    layout->addWidget(footer);

    connect(&m_appState, &MacShellAppState::changed, this, [this] { refresh(); });
    refresh();
}

void Sidebar::setHeaderTopOffset(double offset) { static_cast<IdentityHeader *>(m_header)->setTopOffset(offset); }

void Sidebar::setNotesModuleOn(bool on)
{
    if (m_notesOn == on)
        return;
    m_notesOn = on;
    refresh();
}

void Sidebar::rebuildRows()
{
    for (auto *row : std::as_const(m_rows))
        delete row;
    m_rows.clear();
    for (MacSurface surface : std::as_const(m_listed)) {
        const SurfaceRow info = surfaceRow(surface);
        MacSourceListRow::Props props;
        props.label = info.label;
        props.systemImage = info.symbol;
        props.accessibilityID = info.identifier;
        auto *row = new MacSourceListRow(props, this);
        const auto route = info.route;
        connect(row, &MacSourceListRow::activated, this, [this, route] { m_appState.setPendingRoute(MacRoute::of(route)); });
        row->destinationActivated = [this] { destinationActivated(); };
        m_rowLayout->addWidget(row);
        m_rows << row;
    }
}

void Sidebar::refresh()
{
    const auto listed = listedSurfaces(m_appState.visibleSurfaces());
    if (listed != m_listed || m_rows.isEmpty()) {
        m_listed = listed;
        rebuildRows();
    }
    const MacSurface current = m_appState.surface();
    for (int i = 0; i < m_rows.size(); ++i) {
        auto props = m_rows[i]->props();
        props.isSelected = m_listed[i] == current;
        m_rows[i]->setProps(props);
    }
    m_gear->setSelected(current == MacSurface::settings);
    const auto presence = pinnedSectionPresence(0, 0, m_notesOn);
    m_pinned->setVisible(presence != MacPinnedSectionPresence::absent);
}

void Sidebar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ds::color(Token::canvas, this));
    p.fillRect(QRectF(0, height() - 45, width(), 1), ds::color(Token::hairlineOverlay, this));
}

} // namespace pacted
