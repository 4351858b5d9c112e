#pragma once

#include "KorvexIface/IAnodePlane.h"
#include "KorvexUtil/Configuration.h"

#include <string>
#include <vector>

namespace Korvex::Aux {

/// What a job file asks for.
struct Job {
    struct Component {
        std::string tn; ///< "type:name"
        Configuration config;
        Interface::pointer instance;

        /// An error names the component.
        void configure() const;
    };

    std::vector<Component> components;
    std::string anode;              ///< the "type:name" of the anode that event files refer to
    std::vector<std::string> chain; ///< the "type:name" of each node

    /// The component of a "type:name" string; `ValueError` when the job has none.
    const Component& component(const std::string& tn) const;

    /// The component that `anode` names; `ValueError` when that is no anode.
    IAnodePlane::pointer anode_plane() const;
};

/// Reads a job file, loads its plug-ins and creates its components. It configures none, so nothing is written
/// yet. An error names the file and the key.
Job load_job(const std::string& path);

} // namespace Korvex::Aux
