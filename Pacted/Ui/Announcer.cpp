#include "Pacted/Ui/Announcer.h"

#include <QtGui/QAccessible>
#include <QtWidgets/QWidget>

namespace pacted::ui {

Announcer::Announcer(QWidget *host)
    : QObject(host)
    , m_label(new QWidget(host))
{
    m_label->setObjectName(QStringLiteral("mac.announcer"));
    m_label->setFixedSize(1, 1);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Announcer::announce(const QString &text)
{
    m_last = text;
    m_label->setAccessibleName(text);
    QAccessibleEvent event(m_label, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
    emit announced(text);
}

} // namespace pacted::ui
