#include "Pacted/Store/StoreRows.h"

namespace pacted {

nlohmann::json rowKeeping(const nlohmann::json &row, std::initializer_list<const char *> keys)
{
    nlohmann::json kept = nlohmann::json::object();
    for (const char *key : keys)
        if (const auto it = row.find(key); it != row.end())
            kept[key] = *it;
    return kept;
}

QString rowTimestampText(const QDateTime &moment)
{
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

} // namespace pacted
