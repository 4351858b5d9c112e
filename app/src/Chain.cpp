/*
 * Runs input files through a line of nodes, each taking what the one before it gives. The
 * constructor links the nodes, refusing neighbours whose types differ, and derives from the first
 * node's inputs how a file is to be read. Each file then becomes a list of type-erased values that
 * passes through the links in order and ends as one tensor set. At the end of the stream, nulls
 * take the same path.
 */
#include "Chain.h"

#include "KorvexAux/DataFiles.h"
#include "KorvexIface/IFaninNode.h"
#include "KorvexIface/IFunctionNode.h"
#include "KorvexUtil/Exceptions.h"
#include "KorvexUtil/Type.h"

namespace Korvex::Host {

namespace {

using types_t = std::vector<std::string>;

template <typename... Data>
types_t ports()
{
    // One name per type, in order, so comparing two lists checks the number of ports too: a pair
    // of clusters differs from a single one.
    return {typeid(Data).name()...};
}

std::string describe(const types_t& types)
{
    std::string text;
    for (const std::string& type : types)
        text += (text.empty() ? "" : ", ") + demangle(type);
    return "(" + text + ")";
}

boost::any call(INode& node, const std::vector<boost::any>& inputs)
{
    boost::any output;
    // Only a fan-in node gets the whole list. Any other is called as a function node with the
    // first value, so `inputs` must not be empty.
    const bool succeeded = node.category() == INode::faninNode
                               ? dynamic_cast<IFaninNodeBase&>(node)(inputs, output)
                               : dynamic_cast<IFunctionNodeBase&>(node)(inputs.front(), output);
    if (!succeeded) raise<ValueError>("the node refused its input");
    return output;
}

} // namespace

Chain::Chain(const Aux::Job& job)
{
    concerning("\"chain\"", [&] {
        if (job.chain.empty()) raise<ValueError>("it needs at least one node");
        for (const std::string& tn : job.chain)
            add(job.component(tn));
        m_kind = input_kind_of(m_links.front());
        if (const auto& [tn, last] = m_links.back(); last->output_types() != ports<ITensorSet>())
            raise<ValueError>("%s gives %s, which makes no tree file", tn, describe(last->output_types()));
    });
    // `read` dereferences the anode plane for every kind but this one.
    if (m_kind != InputKind::tensor_set) m_anode = job.anode_plane();
}

void Chain::add(const Aux::Job::Component& component)
{
    const auto node = std::dynamic_pointer_cast<INode>(component.instance);
    if (!node) raise<ValueError>("%s is no node", component.tn);
    if (!m_links.empty()) {
        const auto& [tn, before] = m_links.back();
        if (before->output_types() != node->input_types())
            raise<ValueError>("%s gives %s, but %s takes %s", tn, describe(before->output_types()),
                              component.tn, describe(node->input_types()));
    }
    m_links.push_back({component.tn, node});
}

Chain::InputKind Chain::input_kind_of(const Link& first)
{
    const types_t types = first.node->input_types();
    if (types == ports<ICluster>()) return InputKind::live_cluster;
    if (types == ports<ICluster, ICluster>()) return InputKind::live_and_dead_clusters;
    if (types == ports<IBlobSet>()) return InputKind::blob_set;
    if (types == ports<ITensorSet>()) return InputKind::tensor_set;
    raise<ValueError>("%s takes %s, which no input file gives", first.tn, describe(types));
}

Chain::values_t Chain::read(const std::string& path) const
{
    if (m_kind == InputKind::tensor_set) return {Aux::read_tree_file(path)};

    const Aux::EventTables event = Aux::read_event_file(path, m_kind == InputKind::live_and_dead_clusters);
    if (m_kind == InputKind::blob_set) return {Aux::live_blobs(event, *m_anode)};
    if (m_kind == InputKind::live_cluster) return {Aux::live_cluster(event, *m_anode)};
    return {Aux::live_cluster(event, *m_anode), Aux::dead_cluster(event, *m_anode)};
}

Chain::values_t Chain::null_inputs() const
{
    if (m_kind == InputKind::tensor_set) return {ITensorSet::pointer()};
    if (m_kind == InputKind::blob_set) return {IBlobSet::pointer()};
    // One null per port, so a node that takes two clusters gets two. Each is a typed null pointer,
    // not an empty `any`, and so can still be cast to its type.
    return values_t(m_links.front().node->input_types().size(), ICluster::pointer());
}

ITensorSet::pointer Chain::pass(values_t values) const
{
    // From the second link on, the list holds just the previous node's output.
    for (const Link& link : m_links)
        values = {concerning(link.tn, [&] { return call(*link.node, values); })};
    return boost::any_cast<ITensorSet::pointer>(values.front());
}

ITensorSet::pointer Chain::process(const std::string& path) const
{
    ITensorSet::pointer trees = pass(read(path));
    // A null result is an error for a file, while `end_stream` ignores what comes out.
    if (!trees) raise<ValueError>("the chain gave no result");
    return trees;
}

void Chain::end_stream() const
{
    pass(null_inputs());
}

} // namespace Korvex::Host
