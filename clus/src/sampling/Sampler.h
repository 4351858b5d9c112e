#pragma once

#include "sampling/CommonConfig.h"
#include "sampling/PointColumns.h"

namespace Korvex::Clus {

/// The base of the sampling strategies. A strategy chooses y and z; `intern` does the rest.
class BlobSampler::Sampler : public Aux::Logger {
public:
    /// A blob, with the number that the caller gave it.
    struct Subject {
        const IBlob& blob;
        std::size_t index;

        const RayGrid::Coordinates& raygrid() const { return blob.face()->raygrid(); }
        const RayGrid::crossings_t& corners() const { return blob.shape().corners(); }
        const RayGrid::Strip& strip(int plane) const
        {
            return blob.shape().strips()[RayGrid::first_wire_layer + plane];
        }
        const Pimpos& pimpos(int plane) const { return blob.face()->planes().at(plane)->pimpos(); }
    };

    /// `ident` is the strategy's position in its sampler's list.
    Sampler(const Configuration& cfg, std::size_t ident);

    /// Reads the strategy's own keys.
    virtual void configure(const Configuration& /*cfg*/) {}

    /// Adds the blob's points to `ds`, and to `aux` whatever describes the blob as a whole.
    virtual void sample(const Subject& subject, Dataset& ds, Dataset& aux) = 0;

    /// Whether `aux` gets the wire steps of the lattice that the points lie on.
    virtual bool gives_wire_steps() const { return false; }

    /// Whether the points get an array of this name.
    bool gives(const std::string& name) const;

protected:
    /// Appends the points once for each sampling time, at the drift position of that time.
    void intern(const Subject& subject, Dataset& ds, const std::vector<Point>& points);

    /// Refuses a number of points that would exhaust the memory.
    static void check_point_count(const Subject& subject, double count);

private:
    Samples place_in_drift(const Subject& subject, const std::vector<Point>& points) const;

    /// Whether any chosen column describes this wire plane.
    bool want_extra(int plane) const;
    std::vector<int> nearest_wires(const Samples& samples, int plane) const;
    Dataset make_dataset(Samples samples);

    CommonConfig cc;
    std::size_t my_ident;
    std::vector<PointColumn> m_columns;
    Dataset::shared_names_t m_names;
};

} // namespace Korvex::Clus
