// The yardstick of the benchmark: one k-d pass builds a plain nanoflann index over all points of an event and
// asks it for each point's five nearest. Reads x, y, z of each point as doubles from standard input; prints
// seconds.

#include <nanoflann.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

struct Cloud {
    std::vector<std::array<double, 3>> points;

    std::size_t kdtree_get_point_count() const { return points.size(); }
    double kdtree_get_pt(std::size_t index, std::size_t dim) const { return points[index][dim]; }
    template <typename Box>
    bool kdtree_get_bbox(Box& /*box*/) const
    {
        return false;
    }
};

double seconds_of_one_pass(const Cloud& cloud)
{
    constexpr std::size_t leaf_size = 10;
    constexpr std::size_t k = 5;
    const auto begin = std::chrono::steady_clock::now();

    const nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, Cloud>, Cloud, 3> index(
        3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(leaf_size));
    for (const auto& point : cloud.points) {
        std::array<std::uint32_t, k> indices{};
        std::array<double, k> distances{};
        index.knnSearch(point.data(), k, indices.data(), distances.data());
        [[maybe_unused]] const volatile double keep_the_search = distances.back();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

} // namespace

int main()
{
    Cloud cloud;
    for (std::array<double, 3> point{}; std::fread(point.data(), sizeof point, 1, stdin) == 1;)
        cloud.points.push_back(point);
    std::printf("%.6f\n", std::min(seconds_of_one_pass(cloud), seconds_of_one_pass(cloud)));
}
