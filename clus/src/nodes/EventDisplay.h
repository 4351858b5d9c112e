#pragma once

#include "KorvexUtil/PointTree.h"
#include "KorvexUtil/Tolu.h"

#include <string>

namespace Korvex::Clus {

/// Gathers what the event display shows of an event, and writes it to the archive when the next one begins.
///
/// Consecutive calls of the node with one ident count as one event. What a failed event had gathered is
/// written like any other's, under its own numbers.
class EventDisplay {
public:
    using node_t = PointCloud::Tree::node_t;

    struct Numbers {
        int run = 0;
        int subrun = 0;
        int event = 0;
    };

    void open(const std::string& archive, int initial_index) { m_sink.reset(archive, initial_index); }

    /// Names the detector, and adds the anode and the face to the names of the two point sets.
    void label(const std::string& detector, int anode, int face);
    const std::string& img_algorithm() const { return m_tolu_img.algorithm(); }
    const std::string& ld_algorithm() const { return m_tolu_ld.algorithm(); }

    /// The numbers of the present event. With `use_numbers` they go into the archive, and the event number
    /// rises from one ident to the next, though not across the end of a stream or a negative ident.
    Numbers numbers;
    bool use_numbers = false;

    void begin_event(int ident);

    /// The live clusters before and after the steps.
    void add_imaged(const node_t& live_root);
    void add_clustered(const node_t& live_root);

    /// The outlines of the dead blobs of one slice: they are much the same in every slice.
    void add_dead_area(const node_t& dead_root);
    std::size_t npatches() const { return m_tolu_dead.size(); }

    /// Forgets what was gathered since the last `begin_event`, so that the archive never shows it. What the
    /// earlier calls of the same event gathered stays.
    void discard_call();

    void end_stream() { flush(-1); }
    void close();

private:
    /// Writes what was gathered, and makes ready for the event `ident`.
    void flush(int ident);
    void flush(Tolu::Points& points, int ident);
    void start_event(int ident, bool follows_event);

    /// How much was gathered when the present call began.
    struct Gathered {
        std::size_t imaged = 0, clustered = 0, dead_areas = 0;
    };
    Gathered m_at_call;

    Tolu::Sink m_sink;
    int m_last_ident = -1;
    Tolu::Points m_tolu_img{"kestra", "img"};
    Tolu::Points m_tolu_ld{"kestra", "clustering"};
    Tolu::Patches m_tolu_dead{"channel-deadarea", 1.0, 3};
};

} // namespace Korvex::Clus
