#include "PactedKit/Telemetry/EventJournal.h"

#include "PactedKit/Support/FileSystem.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/Support/Paths.h"
#include "PactedKit/Telemetry/JournalLines.h"

#include <QtCore/QDir>
#include <QtCore/QHash>

namespace pacted {

nlohmann::json SpooledEvent::toJson() const
{
    nlohmann::json props = nlohmann::json::object();
    for (auto it = this->props.constBegin(); it != this->props.constEnd(); ++it)
        props[wire::toUtf8(it.key())] = wire::toUtf8(it.value());
    nlohmann::json json = {{"id", wire::toUtf8(wire::uuidText(id))},
                           {"name", wire::toUtf8(name)},
                           {"props", std::move(props)},
                           {"ts", wire::encodeDouble(wire::secondsSinceReferenceDate(ts))}};
    if (source)
        json["source"] = wire::toUtf8(*source);
    if (userID)
        json["userID"] = wire::toUtf8(*userID);
    return json;
}

std::optional<SpooledEvent> SpooledEvent::fromJson(const nlohmann::json &json)
{
    if (!json.is_object())
        return std::nullopt;
    SpooledEvent event;
    const auto id = json.find("id");
    const auto name = json.find("name");
    const auto props = json.find("props");
    const auto ts = json.find("ts");
    if (id == json.end() || !id->is_string() || name == json.end() || !name->is_string() || props == json.end()
        || !props->is_object() || ts == json.end())
        return std::nullopt;
    const auto uuid = wire::parseUuid(wire::fromUtf8(id->get<std::string>()));
    const auto seconds = wire::readDouble(*ts);
    if (!uuid || !seconds)
        return std::nullopt;
    event.id = *uuid;
    event.name = wire::fromUtf8(name->get<std::string>());
    for (auto it = props->begin(); it != props->end(); ++it) {
        if (!it.value().is_string())
            return std::nullopt;
        event.props.insert(wire::fromUtf8(it.key()), wire::fromUtf8(it.value().get<std::string>()));
    }
    event.ts = wire::dateFromSecondsSinceReferenceDate(*seconds);
    for (auto [key, field] : {std::pair{"source", &event.source}, std::pair{"userID", &event.userID}}) {
        const auto value = json.find(key);
        if (value == json.end() || value->is_null())
            continue;
        if (!value->is_string())
            return std::nullopt;
        *field = wire::fromUtf8(value->get<std::string>());
    }
    return event;
}

QByteArray EventJournalEntry::encoded() const
{
    nlohmann::json line;
    if (const auto *event = std::get_if<SpooledEvent>(&value)) {
        line = {{"add", {{"_0", event->toJson()}}}};
    } else {
        nlohmann::json ids = nlohmann::json::array();
        for (const QUuid &id : std::get<QList<QUuid>>(value))
            ids.push_back(wire::toUtf8(wire::uuidText(id)));
        line = {{"done", {{"_0", std::move(ids)}}}};
    }
    return wire::dump(line);
}

std::optional<EventJournalEntry> EventJournalEntry::decode(QByteArrayView line)
{
    const auto object = singleKeyLine(line);
    if (!object)
        return std::nullopt;
    const auto &[key, content] = *object;
    if (!content.is_object() || content.size() != 1 || !content.contains("_0"))
        return std::nullopt;
    const nlohmann::json &payload = content["_0"];
    if (key == "add") {
        auto event = SpooledEvent::fromJson(payload);
        if (!event)
            return std::nullopt;
        return add(std::move(*event));
    }
    if (key == "done" && payload.is_array()) {
        QList<QUuid> ids;
        for (const auto &item : payload) {
            const auto text = wire::readString(item);
            const auto id = text ? wire::parseUuid(*text) : std::nullopt;
            if (!id)
                return std::nullopt;
            ids.append(*id);
        }
        return done(std::move(ids));
    }
    return std::nullopt;
}

EventJournal::EventJournal(const QString &name, const std::optional<QString> &folder, Writer writeAtomically)
    : m_write(std::move(writeAtomically))
{
    const QString dir = folder ? *folder : Paths::applicationSupport();
    FileSystem &fs = FileSystem::shared();
    (void)fs.ensureDirectory(dir);
    (void)fs.setPermissions(dir, 0700);
    m_path = QDir(dir).filePath(name + QStringLiteral(".journal"));
    if (fs.exists(m_path))
        (void)fs.setPermissions(m_path, 0600);
}

bool EventJournal::defaultWriter(const QByteArray &data, const QString &path)
{
    FileSystem &fs = FileSystem::shared();
    if (!fs.writeAtomically(path, data))
        return false;
    (void)fs.setPermissions(path, 0600);
    return true;
}

void EventJournal::endLastLine()
{
    if (m_tailChecked)
        return;
    FileSystem &fs = FileSystem::shared();
    auto bytes = fs.readAll(m_path);
    if (!bytes) {
        m_tailChecked = bytes.error().kind == FileError::Kind::NotFound;
        return;
    }
    const LastLine last = lastLineOf(*bytes);
    if (last.complete) {
        m_tailChecked = true;
    } else if (EventJournalEntry::decode(last.fragment)) {
        m_tailChecked = bool(fs.appendDurably(m_path, "\n"));
    } else {
        m_tailChecked = bool(fs.repairTornTail(m_path));
    }
}

void EventJournal::append(const EventJournalEntry &entry)
{
    endLastLine();
    if (!m_tailChecked)
        return;
    FileSystem &fs = FileSystem::shared();
    if (fs.appendDurably(m_path, entry.encoded() + '\n'))
        (void)fs.setPermissions(m_path, 0600);
}

QList<SpooledEvent> EventJournal::pendingEvents(QByteArrayView bytes)
{
    QList<QUuid> order;
    QHash<QUuid, SpooledEvent> byId;
    forEachLine(bytes, [&](QByteArrayView line) {
        const auto entry = EventJournalEntry::decode(line);
        if (!entry)
            return;
        if (const auto *event = std::get_if<SpooledEvent>(&entry->value)) {
            if (!byId.contains(event->id))
                order.append(event->id);
            byId.insert(event->id, *event);
        } else {
            for (const QUuid &id : std::get<QList<QUuid>>(entry->value))
                byId.remove(id);
        }
    });
    QList<SpooledEvent> events;
    for (const QUuid &id : order) {
        const auto it = byId.constFind(id);
        if (it != byId.constEnd())
            events.append(*it);
    }
    return events;
}

QList<SpooledEvent> EventJournal::replay() const
{
    auto bytes = FileSystem::shared().readAll(m_path);
    if (!bytes || bytes->isEmpty())
        return {};
    return pendingEvents(*bytes);
}

bool EventJournal::compact(const QList<SpooledEvent> &events)
{
    QByteArray block;
    for (const SpooledEvent &event : events)
        block += EventJournalEntry::add(event).encoded() + '\n';
    if (!m_write(block, m_path))
        return false;
    const auto back = FileSystem::shared().readAll(m_path);
    const bool verified = back && *back == block;
    if (verified)
        m_tailChecked = true;
    return verified;
}

} // namespace pacted
