// A self-test. It asks the grouping about one fixed point, and every very long cluster about its shape and
// its paths, and prints the answers for comparison between versions. It leaves no trace in any cluster.

#include "KorvexClus/ClusteringSteps.h"

#include <iostream>

namespace Korvex::PointCloud::Facade {

namespace {

// All point queries below use this one place, and Calc_PCA also takes it as the third of its three
// points, so moving it changes nearly every printed line.
constexpr geo_point_t test_point{-1204.49 * mm, -57.85 * mm, 5635 * mm};
constexpr int face = 0;
constexpr double radius = 6 * mm;
constexpr int ch_range = 1;

// Only the later values get a space before them, so a label must bring its own trailing space.
// Each call ends the line and flushes it, which keeps the finished lines visible if a later query
// aborts.
template <typename First, typename... Rest>
void print(const char* label, const First& first, const Rest&... rest)
{
    std::cout << label << first;
    ((std::cout << ' ' << rest), ...);
    std::cout << '\n' << std::flush;
}

/// Asks each plane in turn.
template <typename Query>
auto per_plane(Query query)
{
    // Braces evaluate from left to right, so the planes are asked in the order 0, 1, 2. The array
    // type is deduced, so the query must return the same type for each plane.
    return std::array{query(0), query(1), query(2)};
}

template <typename Values>
void print_all(const char* label, const Values& values)
{
    // Unpacking needs a size known at compile time: an array or a tuple works here, a vector does
    // not.
    std::apply([label](const auto&... value) { print(label, value...); }, values);
}

void print_point_queries(const Grouping& g)
{
    const geo_point_t& p = test_point;
    print("Test: ", p);
    print("Test is_good_point: ", g.is_good_point(p, face, radius, ch_range, 1),
          g.is_good_point_kv(p, face, radius, ch_range, 1));
    print_all("Test get_closest_points: ",
              per_plane([&](int q) { return g.get_closest_points(p, radius, face, q).size(); }));
    print_all("Test get_closest_dead_chs: ",
              per_plane([&](int q) { return g.get_closest_dead_chs(p, ch_range, face, q); }));

    // The offsets turn channels counted per plane into one running number: channel 10 prints as 10
    // in the first plane, 2410 in the second and 4810 in the third.
    const auto [u, v, w] = per_plane([&](int q) { return g.convert_3Dpoint_time_ch(p, face, q); });
    print("Test convert_3Dpoint_time_ch: ", std::get<0>(u) / 4, std::get<1>(u), std::get<1>(v) + 2400L,
          std::get<1>(w) + 4800L);

    // Written separately so that the label is out before the queries run; elsewhere the queries
    // are evaluated first, as arguments of the print.
    std::cout << "Test Number of Points: ";
    print_all("", per_plane([&](int q) { return g.get_num_points(face, q); }));
    print_all("Test test_good_point: ", g.test_good_point(p, face, radius, ch_range));

    std::cout << "Test Ave Charge: ";
    std::cout << g.get_ave_3d_charge(p, 10 * mm, face) << ' ';
    for (const int q : all_planes)
        std::cout << g.get_ave_charge(p, 10 * mm, face, q) << ' ';
    // Adds no text, only the line end and the flush.
    print("", "");
}

void print_window_queries(const Grouping& g)
{
    const auto [u, v, w] = per_plane([&](int q) { return g.convert_time_ch_2Dpoint(40, 10, face, q); });
    print("Test 2D Conversion ", u.first, u.second, v.first, v.second, w.first, w.second);

    constexpr std::array last_wire{2400, 2400, 4800};
    print_all("Test Overlap dead chs: ", per_plane([&](int q) {
                  return g.get_overlap_dead_chs(40, 4000, 0, last_wire[q], face, q, false).size();
              }));

    std::cout << "Test all dead chs: ";
    const auto ndead = per_plane([&](int q) { return g.get_all_dead_chs(face, q, 12).size(); });
    print("", ndead[0] + ndead[1] + ndead[2]);

    print_all("Test all good chs: ", per_plane([&](int q) {
                  return g.get_overlap_good_ch_charge(40, 4000, 0, last_wire[q], face, q).size();
              }));
}

/// A cosmic ray from top to bottom, in 351 points over 2559 mm. It zigzags in z as a path through blobs does.
std::vector<geo_point_t> fixed_path()
{
    constexpr geo_point_t from{587.934, 1125.14, 1900};
    constexpr geo_point_t to{-46.242, -1136.05, 2039.5};
    constexpr int nsteps = 346;
    constexpr geo_vector_t zigzag{0, 0, 2.61 * mm};

    std::vector<geo_point_t> path{{592.338, 1144.19, 1897}, {592.338, 1135.53, 1900}};
    // The product is taken before the division, so no integer division occurs; step / nsteps in
    // brackets would be 0 throughout. Step 173 of 346 lies exactly halfway, at y = -5.455, and
    // being odd is shifted in z. The loop stops short of the end point, which is appended below.
    for (int step = 0; step < nsteps; ++step)
        path.push_back(from + (to - from) * step / nsteps + zigzag * (step % 2));
    path.insert(path.end(), {to, {-50.646, -1142.98, 2042.5}, {-50.646, -1153.37, 2042.5}});
    return path;
}

void print_path(const char* label, const std::vector<geo_point_t>& path)
{
    // An empty path throws here, since at() checks its index.
    print(label, path.size(), path.at(0), path.at(path.size() - 1));
}

void print_shape_and_paths(const Cluster& cluster)
{
    const auto [a, b] = cluster.get_main_axis_points();
    print("Test: ", a, b);
    print("Test: ", cluster.calc_dir(a, b, 100 * mm));
    // Replaces the axes held by the cluster, which the getters in the next print then read.
    cluster.Calc_PCA({a, b, test_point});
    print("Test: ", cluster.get_center(), cluster.get_pca_axis(0), cluster.get_pca_axis(1),
          cluster.get_pca_axis(2));
    print("Test: ", Cluster::calc_pca_dir({}, {a, b, test_point}));
    print("Test: ", cluster.calc_ave_pos(a, 10));

    // These calls hand their results on through the cluster: first the search from one end, then
    // the path to the other, then its indices are read.
    cluster.dijkstra_shortest_paths(cluster.get_closest_point_index(a), true);
    cluster.cal_shortest_path(cluster.get_closest_point_index(b));
    print_path("Test shortest path: ", cluster.indices_to_points(cluster.get_path_kvps()));

    std::vector<geo_point_t> path = fixed_path();
    print_path("Test: ", path);
    // Rewrites the path in place, so the member version below starts from this result and not from
    // the 351 points.
    Cluster::organize_points_path_vec(path, 6 * mm);
    print_path("Test: ", path);
    cluster.organize_path_points(path, 6 * mm);
    print_path("Test: ", path);

    cluster.examine_graph(true);
}

} // namespace

void clustering_ctpointcloud(Grouping& live_grouping)
{
    print("Test CTPointCloud", "");
    print_point_queries(live_grouping);
    print_window_queries(live_grouping);
    print("Test new functions in Facade::Cluster ", "");

    for (Cluster* cluster : live_grouping.children()) {
        const geo_point_t nearest = cluster->get_closest_kvpoint(test_point).second;
        const double length_in_cm = cluster->get_length() / units::cm;
        // Exactly 239 cm is still skipped, and so is a length that is not a number, because the
        // comparison is negated.
        if (!(length_in_cm > 239) || cluster->npoints() == 0) continue;

        print("Test: ", length_in_cm, nearest);
        print_shape_and_paths(*cluster);
        cluster->drop_caches(); // they now hold the axes of three arbitrary points, and another graph
    }
}

} // namespace Korvex::PointCloud::Facade
