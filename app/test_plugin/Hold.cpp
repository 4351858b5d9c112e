// A node that the host's tests put into a chain to make an event, or the setup, last as long as they want,
// however fast the real nodes become.

#include "KorvexIface/IConfigurable.h"
#include "KorvexIface/INamed.h"
#include "KorvexIface/ITensorSetFilter.h"
#include "KorvexUtil/NamedFactory.h"
#include "KorvexUtil/Stop.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace Korvex::Test {

namespace fs = std::filesystem;

/// Passes each tensor set on once the file "release" exists, and takes the file away, so that each event
/// needs one. Given "setup", it waits for that file in `configure`. While it waits, the file "held" exists;
/// it is gone before the release is taken. With "stops", an event waits as a busy node does between the
/// points where it may stop, so that a request to stop gives the event up.
class Hold : public INamed, public ITensorSetFilter, public IConfigurable {
public:
    void set_name(const std::string& name) override { m_name = name; }
    std::string get_name() const override { return m_name; }

    void configure(const Configuration& cfg) override
    {
        m_release = get<std::string>(cfg, "release", "");
        m_held = get<std::string>(cfg, "held", "");
        m_stops = get<bool>(cfg, "stops", false);
        if (const std::string setup = get<std::string>(cfg, "setup", ""); !setup.empty()) hold_until(setup);
    }

    using ITensorSetFilter::operator();
    bool operator()(const input_pointer& in, output_pointer& out) override
    {
        out = in;
        if (!in || m_release.empty()) return true;
        hold_until(m_release, m_stops);
        fs::remove(m_release);
        return true;
    }

private:
    void hold_until(const fs::path& file, bool stops = false) const
    {
        if (!m_held.empty()) std::ofstream{m_held};
        while (!fs::exists(file)) {
            if (stops) Stop::check_point();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!m_held.empty()) fs::remove(m_held);
    }

    std::string m_name, m_release, m_held;
    bool m_stops = false;
};

KORVEX_FACTORY(Hold, INamed, ITensorSetFilter, IConfigurable)

} // namespace Korvex::Test
