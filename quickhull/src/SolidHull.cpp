#include "Hulls.h"
#include "KorvexUtil/Exceptions.h"

#include <libqhull_r/libqhull_r.h>

#include <array>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

namespace quickhull {
namespace {

/// One run of Qhull, whose messages go to a buffer instead of the terminal.
class QhullRun {
public:
    /// The coordinates, three per point, must outlive the run.
    QhullRun(std::vector<double>& coordinates, std::string command)
    {
        if (!m_messages) throw std::bad_alloc();
        qh_zero(&m_qh, m_messages.get());
        m_status = qh_new_qhull(&m_qh, 3, static_cast<int>(coordinates.size() / 3), coordinates.data(), False,
                                command.data(), nullptr, m_messages.get());
    }
    QhullRun(const QhullRun&) = delete;
    ~QhullRun()
    {
        int blocks_left = 0, bytes_left = 0;
        qh_freeqhull(&m_qh, !qh_ALL);
        qh_memfreeshort(&m_qh, &blocks_left, &bytes_left);
    }

    bool succeeded() const { return m_status == qh_ERRnone; }

    triangles_t triangles()
    {
        triangles_t indices;
        indices.reserve(3 * m_qh.num_facets);
        for (const facetT* facet = m_qh.facet_list; facet && facet->next; facet = facet->next) {
            // A facet keeps its vertices sorted by age, and a flag for the sense in which they then run.
            for (const int corner : facet->toporient ? std::array{1, 0, 2} : std::array{0, 1, 2})
                indices.push_back(qh_pointid(&m_qh, SETelemt_(facet->vertices, corner, vertexT)->point));
        }
        return indices;
    }

private:
    std::array<char, 256> m_text{};
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> m_messages{fmemopen(m_text.data(), m_text.size(), "w"),
                                                               std::fclose};
    qhT m_qh;
    int m_status;
};

} // namespace

triangles_t solid_hull(const std::vector<Point>& points)
{
    // Qhull's allowance for rounding grows with the coordinates, so the points are moved to the origin.
    std::vector<double> coordinates;
    coordinates.reserve(3 * points.size());
    for (const Point& point : points) {
        const Vector offset = point - points.front();
        coordinates.insert(coordinates.end(), offset.data(), offset.data() + 3);
    }

    // Merging coplanar facets keeps points on faces and edges out of the hull. Should that fail on a sliver,
    // Qhull jiggles the points instead, from a fixed seed and by no more than it takes.
    for (const char* command : {"qhull Qt Pp", "qhull QJ Pp"})
        if (QhullRun run(coordinates, command); run.succeeded()) return run.triangles();
    Korvex::raise<Korvex::ValueError>("Qhull found no hull of %d points", points.size());
}

} // namespace quickhull
