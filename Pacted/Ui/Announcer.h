#pragma once

#include <QtCore/QObject>

class QWidget;

namespace pacted::ui {

// Spoken announcements of changes ("Task completed"): a hidden, accessible
// label whose name changes, so screen readers read it. The last text stays
// readable for tests.
class Announcer : public QObject
{
    Q_OBJECT
public:
    explicit Announcer(QWidget *host);
    void announce(const QString &text);
    QString lastAnnouncement() const { return m_last; }

signals:
    void announced(const QString &text);

private:
    QWidget *m_label;
    QString m_last;
};

} // namespace pacted::ui
