#include "Pacted/App/ActivationLifecycle.h"

namespace pacted {

MacActivationRefreshLifecycle::MacActivationRefreshLifecycle(std::function<QDateTime()> now, Step calendars, Step data,
                                                             Step configuration, Step didHandle)
    : m_now(std::move(now)), m_calendars(std::move(calendars)), m_data(std::move(data)),
      m_configuration(std::move(configuration)), m_didHandle(std::move(didHandle)), m_gate{m_now(), false}
{
}

void MacActivationRefreshLifecycle::handleActivation()
{
    if (m_gate.admit(m_now())) {
        for (const Step &step : {m_calendars, m_data, m_configuration})
            if (step)
                step();
    }
    if (m_didHandle)
        m_didHandle();
}

} // namespace pacted
