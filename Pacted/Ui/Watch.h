#pragma once

#include <QtCore/QObject>

#include <functional>

namespace pacted::ui {

// Watching a value: calls `react` whenever `signal` of `source` fires, and
// once at once when `initial` is set. The connection lives as long as
// `context`.
template<typename Source, typename Signal>
QMetaObject::Connection watch(Source *source, Signal signal, QObject *context, std::function<void()> react,
                              bool initial = true)
{
    if (initial && react)
        react();
    return QObject::connect(source, signal, context, [react] {
        if (react)
            react();
    });
}

// Holds the last value seen and reports only real changes.
template<typename T>
class Latest
{
public:
    // True when `value` differs from the last one (and keeps it).
    bool change(const T &value)
    {
        if (m_set && m_value == value)
            return false;
        m_value = value;
        m_set = true;
        return true;
    }
    const T &value() const { return m_value; }

private:
    T m_value{};
    bool m_set = false;
};

} // namespace pacted::ui
