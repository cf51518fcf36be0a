#include "Pacted/DesignSystem/EstimateMenu.h"

#include "Pacted/DesignSystem/Colors.h"
#include "Pacted/DesignSystem/Faces.h"
#include "Pacted/DesignSystem/Symbols.h"
#include "PactedKit/Today/EstimateEntry.h"
#include "PactedKit/Today/PickReasons.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace pacted::ds {

namespace {
constexpr double pencilPx = 10;
constexpr double gap = 4;
} // namespace

const QList<int> &TaskEstimateMenu::presets()
{
    static const QList<int> list = {5, 15, 30, 45, 60, 90, 120, 180};
    return list;
}

QString TaskEstimateMenu::spokenValue(std::optional<int> minutes)
{
    if (!minutes)
        return QStringLiteral("No time estimate");
    if (*minutes == 1)
        return QStringLiteral("1 minute");
    return QStringLiteral("%1 minutes").arg(*minutes);
}

TaskEstimateMenu::TaskEstimateMenu(std::optional<int> minutes, QWidget *parent)
    : QToolButton(parent)
{
    setObjectName(QStringLiteral("task.estimate.edit"));
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setFont(monospacedDigits(12));
    setAccessibleDescription(QStringLiteral("Changes the time estimate"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *menu = new QMenu(this);
    for (int m : presets()) {
        QAction *a = menu->addAction(PickReasons::durationLabel(m));
        connect(a, &QAction::triggered, this, [this, m] { emit selected(m); });
    }
    menu->addSeparator();
    QAction *custom = menu->addAction(QStringLiteral("Custom…"));
    connect(custom, &QAction::triggered, this, [this] { openCustom()->open(); });
    setMenu(menu);
    setMinutes(minutes);
}

void TaskEstimateMenu::setMinutes(std::optional<int> minutes)
{
    m_minutes = minutes && *minutes > 0 ? minutes : std::nullopt;
    setAccessibleName(spokenValue(m_minutes));
    updateGeometry();
    update();
}

QString TaskEstimateMenu::labelText() const
{
    return m_minutes ? PickReasons::durationLabel(*m_minutes) : QStringLiteral("Set estimate");
}

QSize TaskEstimateMenu::sizeHint() const
{
    const QFontMetricsF fm(font());
    return QSize(int(std::ceil(fm.horizontalAdvance(labelText()) + gap + pencilPx + 8)), int(std::ceil(fm.height() + 6)));
}

void TaskEstimateMenu::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = color(underMouse() ? Token::colorInk : Token::textMuted, this);
    const QFontMetricsF fm(font());
    p.setFont(font());
    p.setPen(ink);
    const double textWidth = fm.horizontalAdvance(labelText());
    p.drawText(QRectF(4, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, labelText());
    Symbols::paint(p, QRectF(4 + textWidth + gap, (height() - pencilPx) / 2, pencilPx, pencilPx), sym("pencil"), ink);
}

TaskEstimateMenu::CustomEntry *TaskEstimateMenu::openCustom()
{
    auto *entry = new CustomEntry(m_minutes ? QString::number(*m_minutes) : QString(), this);
    entry->setAttribute(Qt::WA_DeleteOnClose);
    connect(entry, &QDialog::accepted, this, [this, entry] {
        if (const auto v = entry->value())
            emit selected(*v);
    });
    return entry;
}

TaskEstimateMenu::CustomEntry::CustomEntry(const QString &initial, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("task.estimate.custom"));
    setWindowTitle(QStringLiteral("Time estimate"));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Time estimate"), this);
    title->setFont(semibold(14));
    auto *message = new QLabel(QStringLiteral("Enter 1 to 600 minutes."), this);
    message->setFont(sans(12.5));
    m_field = new QLineEdit(initial, this);
    m_field->setPlaceholderText(QStringLiteral("Minutes"));
    m_field->setObjectName(QStringLiteral("task.estimate.custom.field"));
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QDialogButtonBox::Cancel);
    m_save = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    m_save->setObjectName(QStringLiteral("task.estimate.custom.save"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    const auto validate = [this] { m_save->setEnabled(value().has_value()); };
    connect(m_field, &QLineEdit::textChanged, this, validate);
    validate();
    layout->addWidget(title);
    layout->addWidget(message);
    layout->addWidget(m_field);
    layout->addWidget(buttons);
}

std::optional<int> TaskEstimateMenu::CustomEntry::value() const { return parseEstimateMinutes(m_field->text()); }

} // namespace pacted::ds
