/*
 * Fills a blob from the point clouds stored on its tree node, and gives blobs a hash, a text form
 * and an order. Construction copies the scalar values into members once and writes the corners to
 * standard output, while corners and points are read from the node again on each call. The scalars
 * therefore have meaning only after on_construct has run.
 */
#include "KorvexClus/Facade_Blob.h"

#include "KorvexClus/Facade_Cluster.h"
#include "facade/Hashing.h"

#include <charconv>
#include <iostream>

namespace Korvex::PointCloud::Facade {

namespace {

std::vector<geo_point_t> points_of(const Dataset& cloud)
{
    std::vector<geo_point_t> points(cloud.size_major());
    // A cloud without arrays has no coordinates to ask for, so it yields no points instead of a
    // failed lookup.
    if (cloud.arrays().empty()) return points;

    const auto x = cloud.elements<double>("x");
    const auto y = cloud.elements<double>("y");
    const auto z = cloud.elements<double>("z");
    for (std::size_t row = 0; row < points.size(); ++row)
        points[row] = {x[row], y[row], z[row]};
    return points;
}

/// A number as a stream prints it by default.
class NumberText {
public:
    explicit NumberText(double value) : m_value(value)
    {
        constexpr int precision = 6;
        m_size = std::to_chars(m_digits.begin(), m_digits.end(), value, std::chars_format::general, precision)
                     .ptr -
                 m_digits.begin();
    }

    bool shows(double value) const
    {
        // Zero and minus zero compare equal but print differently, hence the sign test. A NaN
        // matches nothing and is converted anew each time.
        return value == m_value && std::signbit(value) == std::signbit(m_value);
    }
    std::string_view text() const { return {m_digits.data(), m_size}; }

private:
    double m_value;
    // The longest text at six digits, such as -1.23457e-308, takes 13 characters.
    std::array<char, 16> m_digits{};
    std::size_t m_size;
};

/// An event has 150,000 corners, and printing them with `<<` would take longer than most steps. A blob's
/// corners share most of their coordinates, so each is converted only once.
void print_corners(const std::vector<geo_point_t>& corners)
{
    constexpr std::size_t max_remembered = 32;
    std::vector<NumberText> known;
    // The views that text_of returns point into these elements, so the vector must not reallocate.
    // Clearing it at 32 entries keeps it within the reserve, and each view is copied into lines
    // before the next call can clear it.
    known.reserve(max_remembered);
    const auto text_of = [&](double value) {
        const auto found =
            std::ranges::find_if(known, [&](const NumberText& number) { return number.shows(value); });
        if (found != known.end()) return found->text();
        if (known.size() == max_remembered) known.clear();
        return known.emplace_back(value).text();
    };

    std::string lines;
    lines.reserve(64 * corners.size());
    for (const geo_point_t& corner : corners) {
        lines.append("corner (").append(text_of(corner.x()));
        lines.append(" ").append(text_of(corner.y()));
        lines.append(" ").append(text_of(corner.z())).append(")\n");
    }
    std::cout << lines << std::flush;
}

} // namespace

void Blob::on_construct(node_t* node)
{
    Facade::on_construct(node);
    const Tree::named_pointclouds_t& clouds = node->value.local_pcs();
    read_scalars(clouds.at("scalar"));

    const Dataset& corner = clouds.at("corner");
    corner.at("x").check_size<double>(); // unlike "3d", this cloud may not come without its arrays
    print_corners(points_of(corner));
}

std::vector<geo_point_t> Blob::corners() const
{
    return points_of(m_node->value.local_pcs().at("corner"));
}

void Blob::read_scalars(const Dataset& scalar)
{
    // The type of the member picks the element type requested, so changing a member's type also
    // changes how its array is read. Only the first row is used, and an array without rows raises.
    const auto read = [&]<typename T>(std::string_view name, T& member) {
        const auto values = scalar.elements<T>(name);
        if (values.empty()) raise<ValueError>("a blob's array \"%s\" has no row", name);
        member = values.front();
    };
    read("charge", charge_);
    read("center_x", center_x_);
    read("center_y", center_y_);
    read("center_z", center_z_);
    read("npoints", npoints_);
    read("slice_index_min", slice_index_min_);
    read("slice_index_max", slice_index_max_);
    read("u_wire_index_min", u_wire_index_min_);
    read("u_wire_index_max", u_wire_index_max_);
    read("v_wire_index_min", v_wire_index_min_);
    read("v_wire_index_max", v_wire_index_max_);
    read("w_wire_index_min", w_wire_index_min_);
    read("w_wire_index_max", w_wire_index_max_);
    read("max_wire_interval", max_wire_interval_);
    read("min_wire_interval", min_wire_interval_);
    read("max_wire_type", max_wire_type_);
    read("min_wire_type", min_wire_type_);
}

// Null for a blob that has no node, or whose node has no parent.
Cluster* Blob::cluster() const
{
    return m_node && m_node->parent ? m_node->parent->value.facade<Cluster>() : nullptr;
}

std::size_t Blob::nbpoints() const
{
    return m_node->value.local_pcs()["3d"].size_major();
}

std::vector<geo_point_t> Blob::points() const
{
    return points_of(m_node->value.local_pcs()["3d"]);
}

// The charge is left out, so blobs that differ only in charge have the same hash.
std::size_t Blob::hash() const
{
    return Hasher()
        .add(npoints_, center_x_, center_y_, center_z_, slice_index_min_, slice_index_max_)
        .add(u_wire_index_min_, u_wire_index_max_, v_wire_index_min_, v_wire_index_max_)
        .add(w_wire_index_min_, w_wire_index_max_)
        .value();
}

bool Blob::sanity(const Log::logptr_t& log) const
{
    // Compares the rows of the 3D cloud with the count stored among the scalars. The mixed-sign
    // comparison keeps a negative count from wrapping round to match. A null log only silences the
    // message.
    if (std::cmp_equal(nbpoints(), npoints_)) return true;
    if (log) log->debug("blob sanity: blob points mismatch: {}", String::format("%s", *this));
    return false;
}

std::ostream& operator<<(std::ostream& out, const Blob& blob)
{
    return out << "<Blob [" << as_address(blob.hash()) << "]:"
               << " npts=" << blob.npoints() << " r=" << blob.center_pos() << " q=" << blob.charge() //
               << " t=[" << blob.slice_index_min() << ',' << blob.slice_index_max() << ']'           //
               << " u=[" << blob.u_wire_index_min() << ',' << blob.u_wire_index_max() << ']'         //
               << " v=[" << blob.v_wire_index_min() << ',' << blob.v_wire_index_max() << ']'         //
               << " w=[" << blob.w_wire_index_min() << ',' << blob.w_wire_index_max() << "]>";
}

bool blob_less(const Blob* a, const Blob* b)
{
    if (a->npoints() != b->npoints()) return a->npoints() < b->npoints();
    // This is false for equal charges and also when either is NaN; both cases are decided by the
    // bounds below.
    if (std::islessgreater(a->charge(), b->charge())) return a->charge() < b->charge();

    const auto bounds = [](const Blob* blob) {
        return std::array{blob->slice_index_min(),  blob->slice_index_max(),  blob->u_wire_index_min(),
                          blob->v_wire_index_min(), blob->w_wire_index_min(), blob->u_wire_index_max(),
                          blob->v_wire_index_max(), blob->w_wire_index_max()};
    };
    // The bounds compare in the order listed, slices first. Blobs alike in all of them fall back
    // to their addresses, so distinct blobs do not tie, but their order can differ between runs.
    return bounds(a) != bounds(b) ? bounds(a) < bounds(b) : std::less{}(a, b);
}

// Sorting through reverse iterators puts the greatest first: blobs of 3, 9 and 5 points come out
// as 9, 5, 3.
void sort_blobs(std::vector<const Blob*>& blobs)
{
    std::sort(blobs.rbegin(), blobs.rend(), blob_less);
}

// A separate overload is needed because a vector of Blob* does not convert to a vector of const
// Blob*.
void sort_blobs(std::vector<Blob*>& blobs)
{
    std::sort(blobs.rbegin(), blobs.rend(), blob_less);
}

} // namespace Korvex::PointCloud::Facade
