#pragma once

#include "KorvexAux/Job.h"
#include "KorvexIface/INode.h"
#include "KorvexIface/ITensorSet.h"

#include <boost/any.hpp>

#include <string>
#include <vector>

namespace Korvex::Host {

/// The nodes of a job, each feeding the next. What the first one takes decides how an input file is read.
class Chain {
public:
    /// The job's components must be configured. Nodes that do not fit together are a `ValueError`.
    explicit Chain(const Aux::Job& job);

    /// What the last node makes of one input file.
    ITensorSet::pointer process(const std::string& path) const;

    void end_stream() const;

private:
    enum class InputKind { live_cluster, live_and_dead_clusters, blob_set, tensor_set };
    using values_t = std::vector<boost::any>;

    struct Link {
        std::string tn;
        INode::pointer node;
    };

    void add(const Aux::Job::Component& component);
    static InputKind input_kind_of(const Link& first);
    values_t read(const std::string& path) const;
    values_t null_inputs() const;
    ITensorSet::pointer pass(values_t values) const;

    std::vector<Link> m_links;
    InputKind m_kind{};
    IAnodePlane::pointer m_anode; ///< null when the inputs are tree files
};

} // namespace Korvex::Host
