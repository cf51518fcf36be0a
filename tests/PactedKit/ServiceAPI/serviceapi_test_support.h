#pragma once

// The state the service API tests share: a temporary home, a loopback fixture
// serving both the backend and the service API (under "/svc"), and a stored
// session for one person.

#include "PactedKit/Telemetry/ApiErrorLog.h"
#include "tests/PactedKit/Session/session_test_support.h"
#include "tests/support/TempHome.h"

#include <QtCore/QCoreApplication>

#include <memory>

namespace pacted::serviceapitest {

inline const QUuid personA = QUuid::fromString(QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"));

struct ServiceAPITestState {
    std::unique_ptr<test::TempHome> m_home;
    std::unique_ptr<test::HttpFixture> m_fixture;
    std::shared_ptr<InMemorySecretStore> m_secrets;
    nlohmann::json m_session;

    // Starts the fixture and signs personA in; false when the fixture cannot listen.
    bool setUpService()
    {
        m_home = std::make_unique<test::TempHome>();
        m_fixture = std::make_unique<test::HttpFixture>();
        if (!m_fixture->listen())
            return false;
        m_secrets = std::make_shared<InMemorySecretStore>();
        sessiontest::configureFor(*m_fixture, m_secrets, m_fixture->url("/svc"));
        m_session = sessiontest::sessionJson(personA, 600);
        sessiontest::plantSession(*m_secrets, m_session);
        PactedApiErrorLog::shared().clear();
        return true;
    }
    void tearDownService()
    {
        Supa::resetForTesting();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_fixture.reset();
        m_home.reset();
    }
};

} // namespace pacted::serviceapitest
