#pragma once

#include "KorvexIface/INamed.h"
#include "KorvexUtil/Logging.h"

namespace Korvex::Aux {

/// The base of a component with an instance name and a logger, which is called "<group>/<class name>".
class Logger : public INamed {
public:
    Logger(const std::string& classname, const std::string& group) : log(Log::logger(group + "/" + classname))
    {
    }

    void set_name(const std::string& name) override { m_name = name; }
    std::string get_name() const override { return m_name; }

protected:
    Log::logptr_t log;

private:
    std::string m_name;
};

} // namespace Korvex::Aux
