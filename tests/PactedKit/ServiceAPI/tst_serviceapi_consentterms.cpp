#include "PactedKit/ServiceAPI/ModelImprovementConsentTerms.h"

#include <QtTest/QtTest>

using namespace pacted;

namespace {
ModelImprovementConsentStatus grant()
{
    return ModelImprovementConsentStatus{true, "capture_corrections", 0, 1, QString("model-improvement/1"),
                                         QString(""), std::nullopt};
}
} // namespace

class ServiceAPIConsentTermsTest : public QObject {
    Q_OBJECT
private slots:
    void activeGrant_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("active");
        QTest::newRow("exact terms, empty consent time") << 0 << true;
        QTest::newRow("revoked") << 1 << false;
        QTest::newRow("consent version 2") << 2 << false;
        QTest::newRow("other notice") << 3 << false;
        QTest::newRow("negative revision") << 4 << false;
        QTest::newRow("disabled") << 5 << false;
        QTest::newRow("other purpose") << 6 << false;
        QTest::newRow("no consent time") << 7 << false;
        QTest::newRow("no consent version") << 8 << false;
    }
    void activeGrant()
    {
        QFETCH(int, change);
        QFETCH(bool, active);
        auto s = grant();
        switch (change) {
        case 1: s.revokedAt = "2026-12-01T00:00:00Z"; break;
        case 2: s.consentVersion = 2; break;
        case 3: s.noticeVersion = "model-improvement/2"; break;
        case 4: s.revision = -1; break;
        case 5: s.enabled = false; break;
        case 6: s.purpose = "Capture_corrections"; break;
        case 7: s.consentedAt.reset(); break;
        case 8: s.consentVersion.reset(); break;
        default: break;
        }
        QCOMPARE(isActiveGrant(s), active);
    }
};

QTEST_GUILESS_MAIN(ServiceAPIConsentTermsTest)
#include "tst_serviceapi_consentterms.moc"
