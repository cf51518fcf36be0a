#include "PactedKit/Support/Log.h"

#include <QtCore/QByteArray>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace pacted {

namespace {

// The registry owns every category and its name for the life of the process:
// QLoggingCategory keeps the raw name pointer, so the name must outlive it.
struct CategoryRegistry
{
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<QLoggingCategory>, std::less<>> categories;
};

CategoryRegistry &registry()
{
    // Leaked on purpose: categories may be used by static objects and threads
    // that outlive the end of main.
    static CategoryRegistry *instance = new CategoryRegistry;
    return *instance;
}

const QLoggingCategory *categoryNamed(std::string name)
{
    CategoryRegistry &reg = registry();
    std::lock_guard lock(reg.mutex);
    auto it = reg.categories.find(name);
    if (it != reg.categories.end())
        return it->second.get();
    // std::map nodes never move, so the key's characters stay where they are.
    auto [inserted, ok] = reg.categories.emplace(std::move(name), nullptr);
    Q_UNUSED(ok);
    inserted->second = std::make_unique<QLoggingCategory>(inserted->first.c_str());
    return inserted->second.get();
}

} // namespace

Logger::Logger(std::string_view subsystem, std::string_view category)
{
    std::string name;
    name.reserve(subsystem.size() + 1 + category.size());
    name.append(subsystem);
    if (!subsystem.empty() && !category.empty())
        name.push_back('.');
    name.append(category);
    m_category = categoryNamed(std::move(name));
}

QString Logger::name() const
{
    return QString::fromUtf8(m_category->categoryName());
}

void Logger::debug(const QString &message) const
{
    qCDebug(category()).noquote() << message;
}

void Logger::info(const QString &message) const
{
    qCInfo(category()).noquote() << message;
}

void Logger::notice(const QString &message) const
{
    qCInfo(category()).noquote() << message;
}

void Logger::warning(const QString &message) const
{
    qCWarning(category()).noquote() << message;
}

void Logger::error(const QString &message) const
{
    qCCritical(category()).noquote() << message;
}

void Logger::fault(const QString &message) const
{
    qCCritical(category()).noquote() << message;
}

} // namespace pacted
