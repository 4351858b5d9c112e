/*
 * Checks that a tree of point clouds survives being flattened to tensors by as_tensors and rebuilt
 * by as_pctree, and that as_pctree picks the right tree and rejects inconsistent input. The
 * round-trip tests grow trees with add_child, convert them there and back, and compare with
 * same_tree. The other tests skip as_tensors and hand as_pctree small tensors made by the tensor
 * helper, whose "datapath" metadata tells what each one holds.
 */
#include "KorvexAux/TensorDM.h"

#include "KorvexAux/SimpleTensor.h"
#include "KorvexTest/Support.h"

#include <numeric>
#include <random>

using namespace Korvex;
using namespace Korvex::Aux::TensorDM;
using namespace Korvex::PointCloud;
using Korvex::Test::error_from;
using testing::ElementsAre;
using testing::HasSubstr;
using Tree::node_t;

namespace {

using ints = std::vector<int>;
using doubles = std::vector<double>;

// The parent takes ownership, so the returned pointer is only for adding further children or
// clouds.
node_t* add_child(node_t& parent, Tree::named_pointclouds_t clouds = {})
{
    return parent.insert(std::make_unique<node_t>(Tree::Points(std::move(clouds))));
}

bool same_tree(const node_t& a, const node_t& b)
{
    // Keys are compared on top of the pairs' own equality, so a difference in them counts even
    // where == lets it pass.
    const auto same_cloud = [](const auto& x, const auto& y) {
        return x == y && x.second.keys() == y.second.keys();
    };
    // Children are compared pairwise in order, so a missing, extra or swapped child makes the
    // trees differ.
    return std::ranges::equal(a.value.local_pcs(), b.value.local_pcs(), same_cloud) &&
           std::ranges::equal(a.child_nodes(), b.child_nodes(),
                              [](auto& x, auto& y) { return same_tree(*x, *y); });
}

std::string path_of(const ITensor::pointer& tensor)
{
    return tensor->metadata()["datapath"].asString();
}

template <typename T>
std::vector<T> values_of(const ITensor::pointer& tensor)
{
    const auto* first = reinterpret_cast<const T*>(tensor->data());
    // size() counts bytes, hence the division. T must be the stored element type, as nothing here
    // checks it.
    return {first, first + tensor->size() / sizeof(T)};
}

template <typename T>
ITensor::pointer tensor(const std::string& path, std::vector<T> values, ITensor::shape_t shape = {})
{
    Configuration metadata;
    metadata["datapath"] = path;
    // The length has to be read before the next statement moves the values away.
    if (shape.empty()) shape = {values.size()};
    return std::make_shared<Aux::SimpleTensor>(shape, std::move(values), metadata);
}

/// Clouds that are absent, empty or without arrays, under awkward names, with arrays of any order and type.
Tree::named_pointclouds_t random_clouds(std::mt19937& random)
{
    // "x%2Fi4" is the percent-escaped form of "x/i4", so the two collide unless the percent sign
    // is escaped too. The last name needs its explicit length because it contains a zero byte.
    const name_list_t names{"x", "", "x/i4", "x%2Fi4", "..", "parents", std::string("\n\0\xff\\", 4)};
    Tree::named_pointclouds_t clouds;
    for (auto nclouds = random() % 3; nclouds > 0; --nclouds) {
        Dataset cloud;
        // Sized once per cloud, from 0 to 3, so that all arrays of a cloud have equal length.
        ints values(random() % 4);
        for (auto narrays = random() % 4; narrays > 0; --narrays) {
            std::ranges::generate(values, [&] { return random() % 1000; });
            const std::array choices{Array(values), Array(std::vector<float>(values.begin(), values.end())),
                                     Array(std::vector<std::size_t>(values.begin(), values.end()))};
            const std::string& name = names[random() % names.size()];
            cloud.add(name, choices[random() % choices.size()]);
        }
        // A name drawn twice replaces the earlier cloud.
        clouds[names[random() % names.size()]] = cloud;
    }
    return clouds;
}

} // namespace

TEST(TensorDM, StoresATreeByColumnAndRebuildsItOnTheSameBytes)
{
    node_t root;
    node_t* cluster = add_child(root);
    add_child(*cluster, {{"3d", {{"z", Array{1.0, 2.0}}, {"n", Array{7, 8}}}}});
    add_child(*cluster, {{"3d", {{"z", Array(doubles{})}, {"n", Array(ints{})}}}});
    // Added last, this is also the last node in pre-order: root 0, cluster 1, its children 2 and
    // 3, this one 4.
    add_child(root, {{"3d", {{"z", Array{3.0, 4.0, 5.0}}, {"n", Array{9, 10, 11}}}}});

    ITensor::vector tensors = as_tensors(root, "t/1");
    EXPECT_THAT(tensors, ElementsAre(testing::ResultOf(path_of, "t/1/parents"),
                                     testing::ResultOf(path_of, "t/1/rows/3d"),
                                     testing::ResultOf(path_of, "t/1/data/3d/z"),
                                     testing::ResultOf(path_of, "t/1/data/3d/n")));
    // Each entry is the index of the node's parent, with -1 for the root.
    EXPECT_THAT(values_of<int>(tensors[0]), ElementsAre(-1, 0, 1, 1, 0));
    // -1 marks a node without the cloud, 0 a cloud whose arrays are empty; node 3 must come back
    // as the latter.
    EXPECT_THAT(values_of<int>(tensors[1]), ElementsAre(-1, -1, 2, 0, 3));
    EXPECT_THAT(values_of<double>(tensors[2]), ElementsAre(1, 2, 3, 4, 5));
    EXPECT_THAT(values_of<int>(tensors[3]), ElementsAre(7, 8, 9, 10, 11));

    const auto rebuilt = as_pctree(tensors, "t/1");
    const auto& clouds = rebuilt->value.scoped_view({"3d", {"z"}}).pcs();
    // The third cloud starts after the 2 values of the first and the 0 of the second. Equal
    // addresses prove that the values were not copied.
    EXPECT_EQ(clouds[2].get().at("z").bytes().data(), tensors[2]->data() + 2 * sizeof(double));
    EXPECT_EQ(&clouds[0].get().keys(), &clouds[2].get().keys());
    // The rebuilt tree must keep the shared bytes alive by itself once the caller lets go of the
    // tensors.
    tensors.clear();
    EXPECT_TRUE(same_tree(root, *rebuilt));
}

TEST(TensorDM, IrregularTreesSurviveTheRoundTrip)
{
    // The fixed seed gives the same trees in every run, so a reported trial can be repeated.
    std::mt19937 random(1);
    for (int trial = 0; trial < 500; ++trial) {
        node_t root(Tree::Points(random_clouds(random)));
        std::vector<node_t*> nodes{&root};
        for (int count = trial % 20; count > 0; --count) {
            // Any earlier node may become the parent, so the order of creation is usually not
            // pre-order.
            node_t& parent = *nodes[random() % nodes.size()];
            nodes.push_back(add_child(parent, random_clouds(random)));
        }
        const ITensor::vector tensors = as_tensors(root, "t");
        ASSERT_TRUE(same_tree(root, *as_pctree(tensors, "t"))) << "trial " << trial;
        // A cloud named "parents" yields the path "t/rows/parents", which ends like that of a
        // tree.
        ASSERT_EQ(as_pctree(tensors, "t/.*"), nullptr) << "a cloud or an array passes for a tree";
    }
}

TEST(TensorDM, PrefersTheEqualPathThenTheFirstMatch)
{
    // The trees have 0, 1 and 2 children, so the child count reveals which one was chosen.
    const ITensor::vector tensors{nullptr, tensor("a/dead/parents", ints{-1}),
                                  tensor("axb/live/parents", ints{-1, 0}),
                                  tensor("a.b/live/parents", ints{-1, 0, 0}), tensor("(/parents", ints{-1})};
    // As a pattern this also matches "axb/live", which comes earlier; 2 children show that
    // equality wins.
    EXPECT_EQ(as_pctree(tensors, "a.b/live")->nchildren(), 2U);
    EXPECT_EQ(as_pctree(tensors, ".*/live")->nchildren(), 1U);
    // No valid expression, yet found, because an equal path needs no pattern.
    EXPECT_NE(as_pctree(tensors, "("), nullptr);
    // A pattern must match the whole path, not just its end.
    EXPECT_EQ(as_pctree(tensors, "live"), nullptr);
    EXPECT_THAT(error_from([&] { as_pctree(tensors, "[/live"); }),
                HasSubstr("\"[/live\" is no regular expression"));
}

TEST(TensorDM, RefusesDamagedTensorsInOneLine)
{
    const auto parents = [](ints values) { return tensor("t/parents", std::move(values)); };
    const auto pair = parents({-1, 0});
    // 1 + 2 rows, which is why x holds 3 values.
    const auto rows = tensor("t/rows/c", ints{1, 2});
    const auto x = tensor("t/data/c/x", doubles(3));
    const auto x_slots = tensor("t/slots/c/x", ints{0, 0});

    ints chain(200'000);
    // Gives -1, 0, 1, 2 and so on: each node is the child of the one before it.
    std::iota(chain.begin(), chain.end(), -1);
    ints star(200'000);
    star[0] = -1;
    // All nodes hang from the root and have a cloud of 0 rows. With 5000 arrays, these small
    // tensors describe 200,000 * 5000 = 1e9 arrays.
    ITensor::vector hollow{parents(star), tensor("t/rows/c", ints(star.size()))};
    for (int array = 0; array < 5000; ++array)
        hollow.push_back(tensor(String::format("t/data/c/%d", array), doubles{}));

    // Each case should trip just the check it names. In {-1, 0, 0, 1}, node 3 claims parent 1,
    // whose subtree ended when node 2 began. The rows {5, -2} add up to the 3 values of x, so only
    // the sign gives them away. Twice INT_MAX is 4294967294, a sum that must not wrap. "%63"
    // decodes to "c", a cloud already present. The slots {0, -1} leave node 1 without the array,
    // so only node 0's single row counts.
    const std::vector<std::pair<ITensor::vector, std::string>> cases{
        {{parents({})}, "\"t/parents\" does not begin with a root"},
        {{parents({0})}, "does not begin with a root"},
        {{parents({-1, -1})}, "no tree in pre-order at node 1"},
        {{parents({-1, 0, 2})}, "no tree in pre-order at node 2"},
        {{parents({-1, 0, 0, 1})}, "no tree in pre-order at node 3"},
        {{parents(chain)}, "deeper than"},
        {hollow, "too large a tree"},
        {{tensor("t/parents", doubles{-1})}, "has type f8, not i4"},
        {{tensor(std::string(100'000, 't') + "/parents", ints{-1})}, "too long a path"},
        {{pair, pair}, "comes twice"},
        {{pair, tensor("t/rows/c\n", ints{0})}, "\"t/rows/c%0A\" has 1 entries for 2 nodes"},
        {{pair, tensor("t/rows/c", ints{5, -2}), x}, "entry below -1"},
        {{pair, tensor("t/rows/c", ints{INT_MAX, INT_MAX}), x}, "has 3 values for 4294967294 rows"},
        {{pair, rows, tensor("t/rows/%63", ints{1, 2})}, "repeats a cloud"},
        {{pair, rows}, "rows but no arrays"},
        {{pair, x}, "without row counts"},
        {{pair, rows, tensor("t/data/c/x", doubles(4))}, "has 4 values for 3 rows"},
        {{pair, rows, tensor("t/data/c/x", doubles(3), {3, 1})}, "not a one-dimensional array"},
        {{pair, rows, x, tensor("t/data/c/x/i4", ints(3))}, "repeats an array"},
        {{pair, rows, x_slots}, "without values"},
        {{pair, rows, x, tensor("t/slots/c/x", ints{0, -1})}, "has 3 values for 1 rows"},
        {{pair, rows, x, tensor("t/slots/c/x", ints{0, 9})}, "bad slot in node 1"},
        {{pair, rows, x, x_slots, tensor("t/data/c/y", doubles(3))}, "in having slots"}};

    for (const auto& damaged : cases)
        EXPECT_THAT(error_from([&] { as_pctree(damaged.first, ".*"); }), HasSubstr(damaged.second));
}
