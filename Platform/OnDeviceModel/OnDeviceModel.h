#pragma once

#include <QtCore/QString>

#include <functional>
#include <optional>

namespace pacted {

// Whether the system's on-device language model can be used, and why not. This
// platform has no system language model: it reports the device as not eligible.
class OnDeviceModel {
public:
    enum class Availability { available, deviceNotEligible, appleIntelligenceNotEnabled, modelNotReady, otherReason };

    static Availability availability();
    // Nothing when the model is available; otherwise the reason for the person.
    static std::optional<QString> unavailableMessage();
    static std::optional<QString> message(Availability availability);

    // Tests: replaces the platform's answer (nullptr restores it).
    static void setAvailabilityForTesting(std::function<Availability()> provider);
};

// For callers that need to fail with the condition.
struct OnDeviceModelUnavailable {
    QString description() const { return OnDeviceModel::unavailableMessage().value_or(QString()); }
};

} // namespace pacted
