#include "LocalService/Control.h"

#include <QDateTime>

namespace pacted::localservice {

namespace {

constexpr size_t kJournalLimit = 10000;
// The bodies the journal keeps, counted in received bytes: the oldest entries go first.
constexpr qint64 kJournalBodyBytes = 32 * 1024 * 1024;
// A body kept whole at most this large; a larger one is kept as its size and a prefix.
constexpr qint64 kJournalWholeBody = 1024 * 1024;
constexpr qsizetype kJournalPrefix = 256;

nlohmann::json sizeAndPrefix(qint64 size, const QByteArray& bytes)
{
    return {{"size", size}, {"prefix", utf8Text(bytes.left(kJournalPrefix))}};
}

nlohmann::json bodyJson(const QByteArray& body)
{
    if (body.isEmpty())
        return nullptr;
    if (body.size() > kJournalWholeBody || nestedDeeperThan(body))
        return sizeAndPrefix(body.size(), body);
    auto parsed = nlohmann::json::parse(body.toStdString(), nullptr, false);
    if (!parsed.is_discarded())
        return parsed;
    return utf8Text(body);
}

nlohmann::json journalEntry(const HttpRequest& request, nlohmann::json body)
{
    nlohmann::json query = nlohmann::json::array();
    for (const auto& [k, v] : request.query)
        query.push_back({k.toStdString(), v.toStdString()});
    nlohmann::json headers = nlohmann::json::object();
    for (const auto& [k, v] : request.headers)
        headers[utf8Text(k)] = utf8Text(v);
    return {{"seq", request.sequence},
            {"method", utf8Text(request.method)},
            {"path", request.path.toStdString()},
            {"query", query},
            {"headers", headers},
            {"body", std::move(body)},
            {"status", nullptr}};
}

nlohmann::json parseBody(const HttpRequest& request)
{
    if (request.body.trimmed().isEmpty())
        return nlohmann::json::object();
    return nlohmann::json::parse(request.body.toStdString(), nullptr, false);
}

HttpResponse controlError(int status, const std::string& message)
{
    return HttpResponse::json(status, {{"error", message}});
}

} // namespace

bool RequestMatcher::matches(const HttpRequest& request) const
{
    if (!method.isEmpty() && method != request.method)
        return false;
    if (path.isEmpty())
        return true;
    return prefix ? request.path.startsWith(path) : request.path == path;
}

RequestMatcher RequestMatcher::fromJson(const nlohmann::json& j)
{
    RequestMatcher m;
    m.method = QByteArray::fromStdString(j.value("method", std::string())).toUpper();
    m.path = QString::fromStdString(j.value("path", std::string()));
    m.prefix = j.value("prefix", false);
    return m;
}

ControlPlane::ControlPlane(QByteArray token, Hooks hooks) : token_(std::move(token)), hooks_(std::move(hooks)) {}

void ControlPlane::journal(nlohmann::json entry, qint64 bodyBytes)
{
    journal_.push_back({std::move(entry), bodyBytes});
    journalBytes_ += bodyBytes;
    while (journal_.size() > kJournalLimit || (journal_.size() > 1 && journalBytes_ > kJournalBodyBytes)) {
        journalBytes_ -= journal_.front().bodyBytes;
        journal_.pop_front();
    }
}

void ControlPlane::record(const HttpRequest& request)
{
    const qint64 kept = std::min<qint64>(request.body.size(), kJournalWholeBody);
    journal(journalEntry(request, bodyJson(request.body)), kept);
}

void ControlPlane::recordRefused(const HttpRequest& request, qint64 bodySize, int status)
{
    nlohmann::json entry = journalEntry(request, sizeAndPrefix(bodySize, request.body));
    entry["status"] = status;
    journal(std::move(entry), kJournalPrefix);
}

void ControlPlane::recordStatus(quint64 sequence, int status)
{
    for (auto it = journal_.rbegin(); it != journal_.rend(); ++it)
        if (it->json["seq"].get<quint64>() == sequence) {
            it->json["status"] = status;
            return;
        }
}

std::optional<Fault> ControlPlane::takeFault(const HttpRequest& request)
{
    for (auto& rule : faults_) {
        if (!rule.matcher.matches(request))
            continue;
        ++rule.seen;
        if (rule.seen < rule.nth)
            continue;
        if (rule.times > 0 && rule.seen >= rule.nth + rule.times)
            continue;
        return rule.fault;
    }
    return std::nullopt;
}

Gate* ControlPlane::gateFor(const HttpRequest& request)
{
    for (auto& [id, gate] : gates_) {
        if (gate->released || !gate->matcher.matches(request))
            continue;
        ++gate->seen;
        if (gate->seen == gate->nth)
            return gate.get();
    }
    return nullptr;
}

void ControlPlane::hold(Gate* gate, std::function<void()> continuation)
{
    gate->held.push_back(std::move(continuation));
    ++gate->heldCount;
    auto waiters = std::move(gate->waiters);
    gate->waiters.clear();
    for (auto& w : waiters)
        w();
}

void ControlPlane::release(Gate& gate)
{
    gate.released = true;
    auto held = std::move(gate.held);
    gate.held.clear();
    for (auto& c : held)
        c();
}

void ControlPlane::clear()
{
    journal_.clear();
    journalBytes_ = 0;
    faults_.clear();
    auto gates = std::move(gates_);
    gates_.clear();
    for (auto& [id, gate] : gates) {
        release(*gate);
        for (auto& w : gate->waiters)
            w();
    }
}

HttpResponse ControlPlane::journalJson(const HttpRequest& request) const
{
    const QString pathFilter = request.queryValue(QStringLiteral("path"));
    const quint64 after = request.queryValue(QStringLiteral("after")).toULongLong();
    nlohmann::json out = nlohmann::json::array();
    for (const auto& [entry, bytes] : journal_) {
        if (entry["seq"].get<quint64>() <= after)
            continue;
        if (!pathFilter.isEmpty() && !QString::fromStdString(entry["path"].get<std::string>()).startsWith(pathFilter))
            continue;
        out.push_back(entry);
    }
    return HttpResponse::json(200, out);
}

HttpResponse ControlPlane::addFault(const nlohmann::json& definition)
{
    FaultRule rule;
    rule.id = nextFaultId_++;
    rule.matcher = RequestMatcher::fromJson(definition);
    rule.nth = std::max(1, definition.value("nth", 1));
    rule.times = std::max(0, definition.value("times", 1));
    const std::string action = definition.value("action", std::string("status"));
    if (action == "status")
        rule.fault.action = Fault::Action::status;
    else if (action == "delay")
        rule.fault.action = Fault::Action::delay;
    else if (action == "hang")
        rule.fault.action = Fault::Action::hang;
    else if (action == "drop")
        rule.fault.action = Fault::Action::drop;
    else
        return controlError(400, "unknown fault action");
    rule.fault.status = definition.value("status", 500);
    rule.fault.delayMs = std::max(0, definition.value("delay_ms", 0));
    if (definition.contains("body")) {
        const auto& b = definition["body"];
        rule.fault.body = b.is_string() ? QByteArray::fromStdString(b.get<std::string>()) : QByteArray::fromStdString(b.dump());
        if (!b.is_string())
            rule.fault.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
    }
    if (definition.contains("headers") && definition["headers"].is_object())
        for (const auto& [k, v] : definition["headers"].items())
            if (v.is_string())
                rule.fault.headers.append({QByteArray::fromStdString(k), QByteArray::fromStdString(v.get<std::string>())});
    faults_.push_back(rule);
    return HttpResponse::json(200, {{"fault", rule.id}});
}

HttpResponse ControlPlane::addGate(const nlohmann::json& definition)
{
    auto gate = std::make_unique<Gate>();
    gate->id = definition.contains("id") && definition["id"].is_string() ? QString::fromStdString(definition["id"].get<std::string>())
                                                             : QStringLiteral("gate-%1").arg(nextGateId_++);
    gate->matcher = RequestMatcher::fromJson(definition);
    gate->nth = std::max(1, definition.value("nth", 1));
    const std::string id = gate->id.toStdString();
    if (auto old = gates_.find(gate->id); old != gates_.end())
        release(*old->second);
    gates_[gate->id] = std::move(gate);
    return HttpResponse::json(200, {{"gate", id}});
}

void ControlPlane::handle(const HttpRequest& request, std::function<void(HttpResponse)> respond)
{
    if (!enabled() || !(request.peer.isLoopback() || request.peer.isEqual(QHostAddress::LocalHost, QHostAddress::ConvertV4MappedToIPv4))) {
        respond(controlError(404, "not found"));
        return;
    }
    QByteArray given = request.header("x-control-token");
    if (given.isEmpty())
        given = request.bearer();
    if (given != token_) {
        respond(controlError(401, "control token required"));
        return;
    }
    const QString route = request.path.mid(QStringLiteral("/__control").size());
    const QByteArray& m = request.method;
    const nlohmann::json body = parseBody(request);
    if (body.is_discarded() && (m == "POST" || m == "PUT")) {
        respond(controlError(400, "malformed JSON"));
        return;
    }

    if (route == QLatin1String("/reset") && m == "POST") {
        hooks_.reset();
        respond(HttpResponse::json(200, {{"ok", true}}));
    } else if (route == QLatin1String("/seed") && m == "POST") {
        respond(hooks_.seed(body));
    } else if (route == QLatin1String("/users") && m == "POST") {
        respond(hooks_.createUser(body));
    } else if (route == QLatin1String("/users") && m == "DELETE") {
        respond(hooks_.deleteUser(request));
    } else if (route == QLatin1String("/otp") && m == "GET") {
        respond(hooks_.otp(request));
    } else if (route.startsWith(QLatin1String("/rows/")) && m == "GET") {
        respond(hooks_.rows(route.mid(6)));
    } else if (route == QLatin1String("/journal") && m == "GET") {
        respond(journalJson(request));
    } else if (route == QLatin1String("/journal") && m == "DELETE") {
        journal_.clear();
        journalBytes_ = 0;
        respond(HttpResponse::json(200, {{"ok", true}}));
    } else if (route == QLatin1String("/faults") && m == "POST") {
        respond(addFault(body));
    } else if (route == QLatin1String("/faults") && m == "DELETE") {
        faults_.clear();
        respond(HttpResponse::json(200, {{"ok", true}}));
    } else if (route == QLatin1String("/gates") && m == "POST") {
        respond(addGate(body));
    } else if (route.startsWith(QLatin1String("/gates/"))) {
        const QStringList parts = route.mid(7).split(QLatin1Char('/'));
        const auto it = gates_.find(parts.value(0));
        if (it == gates_.end()) {
            respond(controlError(404, "no such gate"));
            return;
        }
        Gate& gate = *it->second;
        const QString action = parts.value(1);
        const auto state = [&gate] {
            return HttpResponse::json(200, {{"gate", gate.id.toStdString()}, {"held", gate.heldCount},
                                            {"waiting", int(gate.held.size())}, {"released", gate.released}});
        };
        if (action == QLatin1String("release") && m == "POST") {
            release(gate);
            respond(state());
        } else if (action == QLatin1String("wait") && m == "GET") {
            // Answers once the gate holds a request (at once when it already did).
            if (gate.heldCount > 0 || gate.released)
                respond(state());
            else
                gate.waiters.push_back([respond, state] { respond(state()); });
        } else if (action.isEmpty() && m == "GET") {
            respond(state());
        } else {
            respond(controlError(404, "not found"));
        }
    } else if (route == QLatin1String("/schema") && m == "POST") {
        respond(hooks_.schemaSwitch(body));
    } else if (route == QLatin1String("/settings") && m == "POST") {
        respond(hooks_.settings(body));
    } else if (route == QLatin1String("/realtime") && m == "GET") {
        respond(HttpResponse::json(200, hooks_.realtimeState()));
    } else if (route == QLatin1String("/realtime/drop") && m == "POST") {
        hooks_.realtimeDrop();
        respond(HttpResponse::json(200, {{"ok", true}}));
    } else if (route == QLatin1String("/realtime/refuse") && m == "POST") {
        const int times = body.is_object() && body.contains("times") && body["times"].is_number_integer() ? body["times"].get<int>() : 1;
        const std::string reason = body.is_object() && body.contains("reason") && body["reason"].is_string()
                                       ? body["reason"].get<std::string>() : std::string("subscription refused");
        if (times < 0)
            respond(controlError(400, "times must not be negative"));
        else {
            hooks_.realtimeRefuse(times, reason);
            respond(HttpResponse::json(200, {{"ok", true}}));
        }
    } else {
        respond(controlError(404, "not found"));
    }
}

} // namespace pacted::localservice
