/*
 * Collects points and dead-area patches call by call and hands them to the archive sink once an
 * event is over. begin_event must come first in a call: on a change of ident it writes out the
 * previous event, and then it marks how much is gathered. The add methods append behind those
 * marks and discard_call cuts back to them. The end of the stream and close write what remains.
 */
#include "nodes/EventDisplay.h"

#include "KorvexClus/Facade_Cluster.h"

namespace Korvex::Clus {

namespace {

using PointCloud::Dataset;

/// Every cluster takes an id, even one without points.
void fill_tolu_points(Tolu::Points& points, const EventDisplay::node_t& root)
{
    std::size_t count = 0;
    for (const auto& cluster : root.child_nodes())
        count += cluster->value.scoped_view(PointCloud::Facade::Cluster::scope).npoints();
    points.reserve_more(count);

    // Ids go on from the last one held, so that a second call of the same event does not start
    // over.
    int id = points.back_cluster_id();
    for (const auto& cluster : root.child_nodes()) {
        ++id;
        for (const Dataset& cloud : cluster->value.scoped_view(PointCloud::Facade::Cluster::scope).pcs()) {
            if (cloud.keys().empty()) continue;
            const auto x = cloud.elements<double>("x");
            const auto y = cloud.elements<double>("y");
            const auto z = cloud.elements<double>("z");
            for (std::size_t row = 0; row < x.size(); ++row)
                points.append({x[row], y[row], z[row]}, 0.0, id);
        }
    }
}

int first_slice_of(const PointCloud::Tree::Points& blob)
{
    const auto slices = blob.local_pcs().at("scalar").elements<int>("slice_index_min");
    if (slices.empty()) raise<ValueError>("array \"slice_index_min\" of a dead blob is empty");
    return slices.front();
}

/// Reads before it writes: half a patch left by a bad blob would spoil the next event's first one.
void add_patch(Tolu::Patches& patches, const Dataset& corners)
{
    const auto y = corners.elements<double>("y");
    const auto z = corners.elements<double>("z");
    patches.m_y.assign(y.begin(), y.end());
    patches.m_z.assign(z.begin(), z.end());
    patches.flush();
}

void fill_tolu_patches(const EventDisplay::node_t& root, Tolu::Patches& patches)
{
    // -1 stands for no slice chosen yet. The first dead blob chooses it: of blobs that start at
    // slices 40, 40 and 44, the first two are drawn and the third is skipped.
    int first_slice = -1;
    for (const auto& cluster : root.child_nodes()) {
        for (const auto& blob : cluster->child_nodes()) {
            const int slice = first_slice_of(blob->value);
            if (first_slice >= 0 && slice != first_slice) continue;
            add_patch(patches, blob->value.local_pcs().at("corner"));
            first_slice = slice;
        }
    }
}

/// The three numbers of a point set carry the low and the high half of the ident.
void reset_tolu(Tolu::Points& points, int ident)
{
    // A negative ident, as end_stream gives, counts as 0. An ident of 70000 is 1 * 65536 + 4464,
    // so the first number is 4464 and the third is 1.
    const int packed = std::max(ident, 0);
    points.reset(packed & 0xFFFF, 0, packed >> 16);
}

} // namespace

void EventDisplay::label(const std::string& detector, int anode, int face)
{
    for (Tolu::Points* points : {&m_tolu_img, &m_tolu_ld}) {
        points->detector(detector);
        points->algorithm(String::format("%s-%d-%d", points->algorithm(), anode, face));
    }
}

void EventDisplay::begin_event(int ident)
{
    // Idents 5, 5 and 6 on a new stream start an event at the first and the third call, and only
    // the third follows another event. The marks are set after that, so for a new event they are
    // zero.
    const bool follows_event = m_last_ident >= 0;
    if (!follows_event || ident != m_last_ident) start_event(ident, follows_event);
    m_at_call = {m_tolu_img.size(), m_tolu_ld.size(), m_tolu_dead.size()};
}

void EventDisplay::start_event(int ident, bool follows_event)
{
    // The flush must precede set_rse, or the previous event would go out under the numbers of the
    // new one.
    flush(ident);
    if (!use_numbers) return;
    if (follows_event) ++numbers.event;
    m_sink.set_rse(numbers.run, numbers.subrun, numbers.event);
}

void EventDisplay::add_imaged(const node_t& live_root)
{
    fill_tolu_points(m_tolu_img, live_root);
}

void EventDisplay::add_clustered(const node_t& live_root)
{
    fill_tolu_points(m_tolu_ld, live_root);
}

void EventDisplay::add_dead_area(const node_t& dead_root)
{
    fill_tolu_patches(dead_root, m_tolu_dead);
}

void EventDisplay::discard_call()
{
    m_tolu_img.truncate(m_at_call.imaged);
    m_tolu_ld.truncate(m_at_call.clustered);
    m_tolu_dead.truncate(m_at_call.dead_areas);
}

void EventDisplay::close()
{
    // The last event has no later ident to push it out, so it is written here before the sink
    // closes.
    end_stream();
    m_sink.close();
}

void EventDisplay::flush(int ident)
{
    flush(m_tolu_img, ident);
    flush(m_tolu_ld, ident);
    if (m_tolu_dead.size() > 0) {
        m_sink.write(m_tolu_dead);
        m_tolu_dead.clear();
    }
    m_sink.end_event();
    m_last_ident = ident;
}

void EventDisplay::flush(Tolu::Points& points, int ident)
{
    if (!points.empty()) m_sink.write(points);
    reset_tolu(points, ident);
}

} // namespace Korvex::Clus
