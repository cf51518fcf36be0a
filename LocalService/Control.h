#pragma once
// The control plane under /__control/: request journal, scripted faults, gates that hold
// requests until released, and the switches a test needs (reset, seed, schema behind).

#include "LocalService/Http.h"

#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pacted::localservice {

// A rule that picks requests: method (empty: any) and path, exact or as a prefix.
struct RequestMatcher {
    QByteArray method;
    QString path;
    bool prefix = false;
    bool matches(const HttpRequest& request) const;
    static RequestMatcher fromJson(const nlohmann::json& j);
};

struct Fault {
    enum class Action { status, delay, hang, drop };
    Action action = Action::status;
    int status = 500;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayMs = 0;
};

struct FaultRule {
    int id = 0;
    RequestMatcher matcher;
    int nth = 1;          // the first matching call that faults (1-based, counted from when the rule was set)
    int times = 1;        // how many calls in a row fault from there (0: every later one)
    int seen = 0;
    Fault fault;
};

struct Gate {
    QString id;
    RequestMatcher matcher;
    int nth = 1;
    int seen = 0;
    bool released = false;
    int heldCount = 0;
    std::vector<std::function<void()>> held;           // continuations of held requests
    std::vector<std::function<void()>> waiters;        // control calls waiting for a hold
};

class ControlPlane {
public:
    struct Hooks {
        std::function<void()> reset;
        std::function<HttpResponse(const nlohmann::json&)> seed;
        std::function<HttpResponse(const HttpRequest&)> otp;
        std::function<HttpResponse(const nlohmann::json&)> createUser;
        std::function<HttpResponse(const HttpRequest&)> deleteUser;
        std::function<HttpResponse(const QString& table)> rows;
        std::function<HttpResponse(const nlohmann::json&)> schemaSwitch;
        std::function<HttpResponse(const nlohmann::json&)> settings;
        std::function<nlohmann::json()> realtimeState;
        std::function<void()> realtimeDrop;
        std::function<void(int times, const std::string& reason)> realtimeRefuse;
    };

    ControlPlane(QByteArray token, Hooks hooks);

    bool enabled() const { return !token_.isEmpty(); }
    // Answers a control request; `respond` may be called later (waits on gates).
    void handle(const HttpRequest& request, std::function<void(HttpResponse)> respond);

    void record(const HttpRequest& request);
    // A request refused unread or as unsafe: its body is journaled as its size and a prefix.
    void recordRefused(const HttpRequest& request, qint64 bodySize, int status);
    // Notes the status a journalled request was answered with.
    void recordStatus(quint64 sequence, int status);
    std::optional<Fault> takeFault(const HttpRequest& request);
    // The gate that holds this request, if any.
    Gate* gateFor(const HttpRequest& request);
    void hold(Gate* gate, std::function<void()> continuation);
    void clear();   // journal, faults and gates (held requests are released)

private:
    struct JournalEntry {
        nlohmann::json json;
        qint64 bodyBytes = 0;
    };
    void journal(nlohmann::json entry, qint64 bodyBytes);
    HttpResponse journalJson(const HttpRequest& request) const;
    HttpResponse addFault(const nlohmann::json& definition);
    HttpResponse addGate(const nlohmann::json& definition);
    void release(Gate& gate);

    QByteArray token_;
    Hooks hooks_;
    std::deque<JournalEntry> journal_;
    qint64 journalBytes_ = 0;
    std::vector<FaultRule> faults_;
    std::map<QString, std::unique_ptr<Gate>> gates_;
    int nextFaultId_ = 1;
    int nextGateId_ = 1;
};

} // namespace pacted::localservice
