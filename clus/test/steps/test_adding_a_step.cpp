// The step that docs/architecture.md gives as the example of a new one. The document quotes the lines between
// the two marks below, so that the example is always one that builds and works.

#include "KorvexClus/ClusteringSteps.h"
#include "KorvexTest/Support.h"
#include "support/Scene.h"

#include <fstream>
#include <sstream>

namespace Korvex::PointCloud::Facade {
void clustering_mine(Grouping& live_grouping); // a real step is declared in ClusteringSteps.h
}

// The example begins.
#include "steps/common/ClusterLinks.h"
#include "steps/common/Gap.h"

void Korvex::PointCloud::Facade::clustering_mine(Grouping& live_grouping)
{
    ClusterLinks links(live_grouping);
    links.link_pairs(longest_first(live_grouping), 50 * mm, [](const Cluster& first, const Cluster& second) {
        const auto gap = gap_narrower_than(50 * mm, first, second, first.get_length(), second.get_length());
        return gap && Crossing::of(*gap, first, second, 300 * mm).total_bend() < radians(10_deg);
    });
    links.merge();
}
// The example ends.

using namespace Korvex;
using namespace Korvex::Test;
using namespace Korvex::PointCloud::Facade;

namespace {

std::vector<std::string> lines_of(const std::string& path)
{
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

/// The lines between the marks of this file.
std::vector<std::string> example_here()
{
    const std::vector<std::string> lines = lines_of(KORVEX_EXAMPLE_STEP);
    const auto begin = std::ranges::find(lines, "// The example begins.");
    const auto end = std::ranges::find(lines, "// The example ends.");
    if (begin == lines.end() || end < begin) return {};
    return {begin + 1, end};
}

/// The first block of C++ in the document's section on adding a step, without the indent of its list item.
std::vector<std::string> example_in_document()
{
    const std::vector<std::string> lines = lines_of(KORVEX_ARCHITECTURE_DOC);
    auto at = std::ranges::find(lines, "## Adding a step");
    at = std::find_if(at, lines.end(), [](const std::string& line) { return line.ends_with("```cpp"); });
    if (at == lines.end()) return {};
    const std::size_t indent = at->size() - std::string("```cpp").size();
    std::vector<std::string> block;
    for (++at; at != lines.end() && !at->ends_with("```"); ++at)
        block.push_back(at->size() > indent ? at->substr(indent) : "");
    return block;
}

TEST(AddingAStep, TheDocumentShowsTheExampleThatIsBuiltHere)
{
    const std::vector<std::string> here = example_here();
    ASSERT_FALSE(here.empty());
    EXPECT_EQ(example_in_document(), here);
}

TEST(AddingAStep, TheExampleJoinsAStraightTrackAcrossAGapButNotABentOne)
{
    const Point start{1000, 0, 3000};
    const Vector along{0.48, 0.6, 0.64};
    for (const double turn : {0.0, 30.0}) {
        SCOPED_TRACE(turn);
        const Vector turned =
            along * std::cos(radians({turn})) + Vector{0.8, -0.36, -0.48} * std::sin(radians({turn}));
        const Point end = start + along * 400;
        const Point resumed = end + along * 30;
        const Scene scene({{start, end}, {resumed, resumed + turned * 400}});
        ASSERT_EQ(scene.nclusters(), 2u);
        clustering_mine(scene.live());
        EXPECT_EQ(scene.nclusters(), turn == 0 ? 1u : 2u);
    }
}

} // namespace
