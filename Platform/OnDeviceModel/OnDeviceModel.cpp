#include "Platform/OnDeviceModel/OnDeviceModel.h"

#include <mutex>

namespace pacted {

namespace {
std::mutex &providerLock()
{
    static std::mutex m;
    return m;
}
std::function<OnDeviceModel::Availability()> &provider()
{
    static std::function<OnDeviceModel::Availability()> p;
    return p;
}
} // namespace

OnDeviceModel::Availability OnDeviceModel::availability()
{
    std::function<Availability()> p;
    {
        std::lock_guard lock(providerLock());
        p = provider();
    }
    if (p)
        return p();
    return Availability::deviceNotEligible;
}

std::optional<QString> OnDeviceModel::message(Availability availability)
{
    switch (availability) {
    case Availability::available: return std::nullopt;
    case Availability::deviceNotEligible: return QStringLiteral("This device doesn't support Apple Intelligence.");
    case Availability::appleIntelligenceNotEnabled: return QStringLiteral("Turn on Apple Intelligence in Settings.");
    case Availability::modelNotReady: return QStringLiteral("The on-device model is still downloading.");
    case Availability::otherReason: return QStringLiteral("The on-device model is unavailable.");
    }
    return QStringLiteral("The on-device model is unavailable.");
}

std::optional<QString> OnDeviceModel::unavailableMessage() { return message(availability()); }

void OnDeviceModel::setAvailabilityForTesting(std::function<Availability()> p)
{
    std::lock_guard lock(providerLock());
    provider() = std::move(p);
}

} // namespace pacted
