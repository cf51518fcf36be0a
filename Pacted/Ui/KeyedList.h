#pragma once

#include <QtCore/QHash>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QWidget>

#include <functional>

namespace pacted::ui {

// Children of a box layout kept in step with a list of keyed items: an item
// whose key stays keeps its widget (updated in place), new keys get a new
// widget, vanished keys lose theirs; order follows the list.
template<typename Item>
class KeyedList
{
public:
    using KeyOf = std::function<QString(const Item &)>;
    using Make = std::function<QWidget *(const Item &)>;
    using Update = std::function<void(QWidget *, const Item &)>;

    KeyedList(QBoxLayout *layout, KeyOf key, Make make, Update update)
        : m_layout(layout), m_key(std::move(key)), m_make(std::move(make)), m_update(std::move(update))
    {
    }

    void apply(const QList<Item> &items)
    {
        QHash<QString, QWidget *> keep;
        for (const Item &item : items) {
            const QString k = m_key(item);
            QWidget *w = m_widgets.take(k);
            if (!w)
                w = m_make(item);
            else if (m_update)
                m_update(w, item);
            keep.insert(k, w);
        }
        for (QWidget *gone : std::as_const(m_widgets))
            delete gone;
        m_widgets = keep;
        int index = 0;
        for (const Item &item : items) {
            QWidget *w = m_widgets.value(m_key(item));
            m_layout->insertWidget(index++, w);
        }
    }

    QWidget *widget(const QString &key) const { return m_widgets.value(key); }
    int count() const { return int(m_widgets.size()); }

private:
    QBoxLayout *m_layout;
    KeyOf m_key;
    Make m_make;
    Update m_update;
    QHash<QString, QWidget *> m_widgets;
};

} // namespace pacted::ui
