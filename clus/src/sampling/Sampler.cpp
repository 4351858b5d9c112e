/*
 * Turns the points that a strategy chose in y and z into rows of a point cloud. The columns and
 * their names are fixed at construction. After that `intern` drives the work: it limits the number
 * of rows, repeats the points at the drift position of each sampling time, finds the nearest wires
 * for the planes that some column describes, and lets each column make its array.
 */
#include "sampling/Sampler.h"

#include "KorvexClus/Facade_Util.h"
#include "KorvexUtil/Exceptions.h"
#include "sampling/Limits.h"

namespace Korvex::Clus {

BlobSampler::Sampler::Sampler(const Configuration& cfg, std::size_t ident)
    : Aux::Logger("BlobSampler", "clus"), cc(cfg2cpp(cfg)), my_ident(ident), m_columns(basic_columns())
{
    // Extras are matched by their bare names. The prefix is added below, in column order, because
    // `make_dataset` pairs names with arrays by position.
    for (PointColumn& optional : optional_columns()) {
        if (cc.is_extra(optional.name)) m_columns.push_back(std::move(optional));
    }
    PointCloud::name_list_t names;
    for (const PointColumn& chosen : m_columns)
        names.push_back(cc.prefix + chosen.name);
    m_names = share_names(std::move(names));
}

bool BlobSampler::Sampler::gives(const std::string& name) const
{
    return std::ranges::find(m_names->begin(), m_names->end(), name) != m_names->end();
}

// The count is a double so that a huge estimate, such as a length over a tiny step, can be
// compared before any integer holds it. A NaN fails the comparison and is refused too.
void BlobSampler::Sampler::check_point_count(const Subject& subject, double count)
{
    if (count <= max_event_points) return;
    raise<ValueError>("blob %d would get %.0f points, more than the %d of an event: check the sampler's "
                      "\"tbins\" and \"step\"",
                      subject.blob.ident(), count, max_event_points);
}

void BlobSampler::Sampler::intern(const Subject& subject, Dataset& ds, const std::vector<Point>& points)
{
    if (cc.tbinning.nbins() == 0) return;
    const std::size_t added = points.size() * cc.tbinning.nbins();
    check_point_count(subject, static_cast<double>(added));

    const std::size_t before = ds.size_major();
    ds.append(make_dataset(place_in_drift(subject, points)));
    if (ds.size_major() != before + added) raise<LogicError>("PointCloud append() is broken");
}

Samples BlobSampler::Sampler::place_in_drift(const Subject& subject, const std::vector<Point>& points) const
{
    const ISlice& slice = *subject.blob.slice();
    // The bins are given in slice spans from the slice's start. Two bins over 0 to 1, for a slice
    // at 100 with span 4, give the times 100 and 102; the upper edge 104 is not sampled.
    const Binning times(cc.tbinning.nbins(), slice.start() + cc.tbinning.min() * slice.span(),
                        slice.start() + cc.tbinning.max() * slice.span());

    Samples samples{subject.blob, subject.index, my_ident};
    samples.points.reserve(points.size() * times.nbins());
    for (int bin = 0; bin < times.nbins(); ++bin) {
        const double time = times.edge(bin);
        const double x =
            PointCloud::Facade::time2drift(subject.blob.face(), cc.time_offset, cc.drift_speed, time);
        for (const Point& point : points)
            samples.points.emplace_back(x, point.y(), point.z());
        // Only the entries added for this bin get its time, as `resize` leaves the earlier ones
        // alone.
        samples.times.resize(samples.points.size(), static_cast<float>(time));
    }
    return samples;
}

bool BlobSampler::Sampler::want_extra(int plane) const
{
    return std::ranges::find(m_columns, plane, &PointColumn::plane) != m_columns.end();
}

std::vector<int> BlobSampler::Sampler::nearest_wires(const Samples& samples, int plane) const
{
    const Pimpos& pimpos = samples.blob.face()->planes().at(plane)->pimpos();
    std::vector<int> wires;
    wires.reserve(samples.points.size());
    for (const Point& point : samples.points) {
        const int wire = pimpos.closest(pimpos.distance(point, 2)).first;
        if (wire < 0) {
            // The samples run time after time, so the remainder is the strategy's own point
            // number: with 3 points at 2 times, sample 4 is point 1.
            const std::size_t index = wires.size() % (samples.points.size() / cc.tbinning.nbins());
            log->debug("sampler={}, point={} cartesian={} pimpos={}", my_ident, index,
                       String::format("%s", point), String::format("%s", pimpos.transform(point)));
            log->error("a point of blob {} has the negative wire index {}", samples.blob.ident(), wire);
        }
        wires.push_back(wire);
    }
    return wires;
}

Dataset BlobSampler::Sampler::make_dataset(Samples samples)
{
    // The wires must be filled in before the columns read the samples.
    for (int plane = 0; plane < RayGrid::nwire_layers; ++plane) {
        if (want_extra(plane)) samples.wires[plane] = nearest_wires(samples, plane);
    }
    std::vector<Array> arrays;
    arrays.reserve(m_columns.size());
    for (const PointColumn& chosen : m_columns)
        arrays.push_back(chosen.make(samples));
    return {m_names, std::move(arrays)};
}

} // namespace Korvex::Clus
