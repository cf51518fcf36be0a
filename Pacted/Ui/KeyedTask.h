#pragma once

#include <QtCore/QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace pacted::ui {

// A piece of asynchronous view work keyed by a value: restarted only when
// the key changes; the work of an older key finds itself cancelled (its
// token says so after each co_await) and must not apply its result.
template<typename Key>
class KeyedTask
{
public:
    using Token = std::shared_ptr<bool>; // *token is true while current
    using Work = std::function<QCoro::Task<void>(Key, Token)>;

    explicit KeyedTask(Work work) : m_work(std::move(work)) {}
    ~KeyedTask() { cancel(); }

    // Starts the work for `key` unless it already runs for an equal key.
    void setKey(const Key &key)
    {
        if (m_token && *m_token && m_key == key)
            return;
        cancel();
        m_key = key;
        m_token = std::make_shared<bool>(true);
        // Eager: runs to its first suspension now; the frame keeps itself.
        auto task = m_work(key, m_token);
        Q_UNUSED(task);
    }
    void cancel()
    {
        if (m_token)
            *m_token = false;
        m_token.reset();
    }
    bool isCurrent(const Token &token) const { return token && *token && token == m_token; }

private:
    Work m_work;
    Key m_key{};
    Token m_token;
};

} // namespace pacted::ui
