#include "PactedKit/Telemetry/JournalLines.h"
#include "PactedKit/Support/JsonText.h"

namespace pacted {

void forEachLine(QByteArrayView bytes, const std::function<void(QByteArrayView line)> &take)
{
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        if (end > start)
            take(bytes.sliced(start, end - start));
        start = end + 1;
    }
}

std::optional<std::pair<std::string, nlohmann::json>> singleKeyLine(QByteArrayView line)
{
    auto json = wire::parseBounded(line);
    if (json.is_discarded() || !json.is_object() || json.size() != 1)
        return std::nullopt;
    auto it = json.begin();
    return std::pair{it.key(), std::move(it.value())};
}

LastLine lastLineOf(QByteArrayView bytes)
{
    if (bytes.isEmpty() || bytes.back() == '\n')
        return {};
    const qsizetype lastFeed = bytes.lastIndexOf('\n');
    return {false, bytes.sliced(lastFeed + 1)};
}

} // namespace pacted
