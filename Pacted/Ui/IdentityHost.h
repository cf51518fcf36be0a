#pragma once

#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <functional>

namespace pacted::ui {

// A subtree rebuilt when its identity changes: the child is made anew for a
// new key and kept (not rebuilt) while the key stays the same.
class IdentityHost : public QWidget
{
    Q_OBJECT
public:
    using Make = std::function<QWidget *(const QString &key)>;

    explicit IdentityHost(Make make, QWidget *parent = nullptr)
        : QWidget(parent), m_make(std::move(make))
    {
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
    }

    void setIdentity(const QString &key)
    {
        if (m_child && key == m_key)
            return;
        m_key = key;
        delete m_child;
        m_child = m_make ? m_make(key) : nullptr;
        if (m_child)
            layout()->addWidget(m_child);
    }
    QWidget *child() const { return m_child; }

private:
    Make m_make;
    QString m_key;
    QWidget *m_child = nullptr;
};

} // namespace pacted::ui
