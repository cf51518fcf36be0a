#pragma once

// The one failure of the goal builder's engine: a fixed English prefix followed
// by the offending input ("not a civil date: 2024-13-01"). An operation that
// throws it has changed nothing.

#include <QtCore/QString>

#include <exception>
#include <string>

namespace pacted {

class GoalBuilderError : public std::exception
{
public:
    explicit GoalBuilderError(QString message) : m_message(std::move(message)), m_utf8(m_message.toStdString()) {}

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.c_str(); }

    bool operator==(const GoalBuilderError &other) const { return m_message == other.m_message; }

private:
    QString m_message;
    std::string m_utf8;
};

} // namespace pacted
