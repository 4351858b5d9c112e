/*
 * Tests the node tree, the facades placed on its nodes, the views that gather points across it and
 * the datasets with their arrays. A node owns its children, and its value holds one facade and the
 * local point clouds. News of an insertion or removal climbs from facade to facade, and child
 * lists must follow each move, while a view stays as built until it is dropped.
 */
#include "KorvexTest/Support.h"
#include "KorvexUtil/PointTree.h"

using namespace Korvex;
using namespace Korvex::PointCloud;
using Korvex::Test::error_from;
using Tree::node_t;
using Tree::Points;

namespace {

struct Leaf : NaryTree::Facade<Points> {
    int label = 0;
};
struct Branch : NaryTree::FacadeParent<Leaf, Points> {};
struct Trunk : NaryTree::FacadeParent<Branch, Points> {};

/// Writes down what it hears, with the length of the path.
struct Listener : NaryTree::Facade<Points> {
    // The journal is held by reference, so the string must outlive the nodes that own the
    // listeners.
    Listener(std::string& journal, char letter, bool passes_on)
        : heard(journal), name(letter), answer(passes_on)
    {
    }
    bool note(char what, path_type path)
    {
        heard += std::string{name, what} + std::to_string(path.size()) + ' ';
        return answer;
    }
    bool on_insert(path_type path) override { return note('+', path); }
    // The path starts with the removed node, which must still have its parent when the news
    // arrives; a '?' shows that it was detached too early.
    bool on_remove(path_type path) override { return note(path.front()->parent ? '-' : '?', path); }

    std::string& heard;
    char name;
    bool answer;
};

Branch* add_branch(Trunk& trunk, std::initializer_list<int> labels)
{
    Branch& branch = trunk.make_child();
    for (const int label : labels)
        branch.make_child().label = label;
    return &branch;
}

using Shape = std::vector<std::vector<int>>;

Shape shape_of(const Trunk& trunk)
{
    Shape shape;
    for (const Branch* branch : trunk.children()) {
        shape.emplace_back();
        for (const Leaf* leaf : branch->children())
            shape.back().push_back(leaf->label);
    }
    return shape;
}

node_t* add_cloud(node_t& parent, const std::vector<double>& xs)
{
    return parent.insert(std::make_unique<node_t>(Points({{"pc", Dataset{{"x", Array(xs)}}}})));
}

} // namespace

TEST(NaryTree, NewsClimbsUntilSomeoneDeclines)
{
    std::string heard;
    node_t root;
    node_t* middle = root.insert();
    root.value.set_facade(std::make_unique<Listener>(heard, 'r', true));
    middle->value.set_facade(std::make_unique<Listener>(heard, 'm', true));

    const auto leaf = middle->remove(middle->insert());
    // The path has 2 nodes at the middle and 3 at the root. Exchanging the journal empties it for
    // the next check.
    EXPECT_EQ(std::exchange(heard, ""), "m+2 r+3 m-2 r-3 ");
    EXPECT_EQ(leaf->parent, nullptr);

    // Passing false inserts without news, and removing a node that is not a child gives null, also
    // without news.
    middle->insert(false);
    EXPECT_EQ(root.remove(leaf.get()), nullptr);
    EXPECT_EQ(heard, "");

    middle->value.set_facade(std::make_unique<Listener>(heard, 'm', false));
    middle->insert();
    EXPECT_EQ(heard, "m+2 ");
}

TEST(NaryTree, InsertTakesANodeFromItsFormerParent)
{
    node_t first;
    node_t second;
    node_t* child = first.insert();
    // The node is still owned by first when this pointer is made, so insert has to make first let
    // go of it or it would be deleted twice.
    EXPECT_EQ(second.insert(node_t::owned_ptr(child)), child);
    EXPECT_EQ(first.nchildren(), 0U);
    EXPECT_TRUE(second.owns_child(child));
    EXPECT_EQ(error_from<std::runtime_error>([&] { first.insert(node_t::owned_ptr()); }),
              "NaryTree::Node insert on null node");
}

TEST(Facades, ANodeHasOneFacadeOfOneClass)
{
    node_t root;
    Trunk* trunk = root.value.facade<Trunk>();
    EXPECT_EQ(trunk->node(), &root);
    EXPECT_EQ(root.value.facade<Leaf>(), nullptr);
    EXPECT_EQ(root.value.facade<Trunk>(), trunk);

    // A Trunk expects Branch children, so a child that already carries a Leaf facade is an error.
    root.insert()->value.facade<Leaf>();
    EXPECT_EQ(error_from<TypeError>([&] { trunk->children(); }), "type mismatch in facade tree node");
}

TEST(Facades, SeparateAppendsGroupsInAscendingOrder)
{
    for (const bool remove : {false, true}) {
        node_t root;
        Trunk& trunk = *root.value.facade<Trunk>();
        Branch* kid = add_branch(trunk, {10, 11, 12, 13});
        add_branch(trunk, {20});

        // Leaves 10 and 13 go to group 5, 12 to group 2, and 11 with -1 stays in the kid. Group 2
        // is appended before 5. With remove the kid goes too, taking 11 along, and the caller's
        // pointer is set to null.
        const auto made = trunk.separate(kid, {5, -1, 2, 5}, remove);
        EXPECT_EQ(shape_of(trunk),
                  (remove ? Shape{{20}, {12}, {10, 13}} : Shape{{11}, {20}, {12}, {10, 13}}));
        EXPECT_EQ(made.at(5), trunk.children().back());
        EXPECT_EQ(kid == nullptr, remove);
    }
}

TEST(Facades, ARefusedSeparationMovesNothing)
{
    node_t root;
    Trunk& trunk = *root.value.facade<Trunk>();
    Branch* kid = add_branch(trunk, {1, 2});
    Branch loose;
    Branch* stranger = &loose;
    Branch* nobody = nullptr;

    EXPECT_EQ(error_from([&] { trunk.separate(kid, {0}, true); }),
              "connected components group array does not span children list");
    EXPECT_EQ(error_from([&] { trunk.separate(stranger, {}, true); }),
              "NaryTree::Facade::separate given a kid not our own");
    EXPECT_EQ(error_from([&] { trunk.separate(nobody, {}, true); }),
              "NaryTree::Facade::separate given a null kid");
    EXPECT_EQ(shape_of(trunk), (Shape{{1, 2}}));
}

TEST(Facades, ChildListsFollowMovesThatKeepTheCount)
{
    node_t root;
    Trunk& trunk = *root.value.facade<Trunk>();
    Branch* first = add_branch(trunk, {1, 2});
    Branch* second = add_branch(trunk, {3});
    // This reads the child lists before the moves. Afterwards there are again two branches, so
    // comparing counts alone would not reveal that a list is out of date.
    ASSERT_EQ(shape_of(trunk), (Shape{{1, 2}, {3}}));

    root.insert(root.remove(first->node()));
    EXPECT_EQ(shape_of(trunk), (Shape{{3}, {1, 2}}));

    second->take_children(*first);
    trunk.destroy_child(first);
    EXPECT_EQ(shape_of(trunk), (Shape{{3, 1, 2}}));
}

TEST(ScopedView, MapsPointsToNodesPastEmptyClouds)
{
    // Each x equals the point's index in the whole view: 0 in the root, 1 and 2 in first, 3 in
    // deep. The empty cloud and the one without arrays take up no index.
    node_t root(Points({{"pc", Dataset{{"x", Array{0.0}}}}}));
    node_t* first = add_cloud(root, {1, 2});
    add_cloud(root, {});
    root.insert()->value.local_pcs()["pc"];
    node_t* deep = add_cloud(*root.insert(), {3});

    const auto& view = root.value.scoped_view({"pc", {"x"}, 0});
    EXPECT_EQ(view.kd().points()[0], (std::vector<double>{0, 1, 2, 3}));
    EXPECT_EQ(view.node_with_point(2), first);
    EXPECT_EQ(view.node_with_point(3), deep);
    EXPECT_EQ(view.kd().minor_index(2), 1U);
    EXPECT_THROW(view.node_with_point(4), std::out_of_range);

    // Depth 1 takes the root alone, depth 2 adds its children, and 0 sets no limit, so deep is
    // counted only in the view above.
    EXPECT_EQ(root.value.scoped_view({"pc", {"x"}, 1}).npoints(), 1U);
    EXPECT_EQ(root.value.scoped_view({"pc", {"x"}, 2}).npoints(), 3U);
}

TEST(ScopedView, IsASnapshotUntilDropped)
{
    const Tree::Scope scope{"pc", {"x"}, 0};
    node_t root;
    add_cloud(root, {1});
    ASSERT_EQ(root.value.scoped_view(scope).npoints(), 1U);
    add_cloud(root, {2});
    EXPECT_EQ(root.value.scoped_view(scope).npoints(), 1U);
    root.value.drop_views();
    EXPECT_EQ(root.value.scoped_view(scope).npoints(), 2U);

    // The second attempt must fail like the first, so a view that could not be built is not handed
    // out as a finished one.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(error_from([&] { root.value.scoped_view<int>(scope).kd(); }),
                  "element size mismatch 4 != 8");
}

TEST(Dataset, CopiesShareValuesUntilWritten)
{
    const Dataset original{{"x", Array{1.0, 2.0}}, {"n", Array{3, 4}}};
    Dataset copy = original;
    EXPECT_EQ(copy.at("x").bytes().data(), original.at("x").bytes().data());

    // Arrays are matched by name, not by order. The three values of q fit only after this, when
    // the copy has three points.
    copy.append(Dataset{{"n", Array{5}}, {"x", Array{6.0}}});
    copy.add("q", Array{7.F, 8.F, 9.F});
    EXPECT_EQ(copy,
              (Dataset{{"x", Array{1.0, 2.0, 6.0}}, {"n", Array{3, 4, 5}}, {"q", Array{7.F, 8.F, 9.F}}}));
    EXPECT_EQ(original, (Dataset{{"x", Array{1.0, 2.0}}, {"n", Array{3, 4}}}));
    EXPECT_EQ(copy.at("q").dtype(), "f4");
}

/// Values of a double or less live inside the array, longer ones are shared: copies, moves and assignments
/// between the two kinds keep the values and hold the owner of borrowed bytes exactly as long as needed.
TEST(Array, CopiesMovesAndAssignmentsKeepValuesAndOwners)
{
    const auto owner = std::make_shared<std::vector<double>>(std::vector{1.0, 2.0, 3.0});
    const auto borrowed = [&] {
        return Array(ElementType::of<double>(), std::as_bytes(std::span(*owner)), owner);
    };
    // These are an empty array, two kinds of 8 bytes kept inside, 12 shared bytes and 24 borrowed
    // ones; the loops try all 25 pairs.
    const std::vector<Array> kinds{Array{}, Array{4.0}, Array{5, 6}, Array{7.F, 8.F, 9.F}, borrowed()};

    for (const Array& from : kinds) {
        for (const Array& into : kinds) {
            Array copied = into;
            copied = from;
            EXPECT_EQ(copied, from);

            Array moving = from;
            Array moved = into;
            moved = std::move(moving);
            EXPECT_EQ(moved, from);
            EXPECT_EQ(moving.size_major(), 0U); // NOLINT(bugprone-use-after-move): it is left empty
            EXPECT_EQ(Array(std::move(moved)), from);
        }
        Array self = from;
        self = *&self;
        EXPECT_EQ(self, from);
    }
    // The lambda captures by reference and adds no count; a leaked copy would make it 3 or more.
    EXPECT_EQ(owner.use_count(), 2); // the list's borrowed array, and this test's own
}

TEST(Dataset, RefusesWhatWouldMakeItRagged)
{
    const Dataset original{{"x", Array{1.0, 2.0}}, {"n", Array{3, 4}}};
    Dataset cloud = original;
    EXPECT_THROW(cloud.add("y", Array{1.0}), ValueError);
    EXPECT_THROW(cloud.append(Dataset{{"x", Array{1.0}}}), ValueError);
    EXPECT_THROW(cloud.append(Dataset{{"x", Array{1.0}}, {"n", Array{1.0}}}), ValueError);
    EXPECT_THROW(cloud.append(Dataset{{"x", Array{1.0}}, {"n", Array{1}}, {"y", Array{1}}}), ValueError);
    // The x of each refused dataset would fit, so the check has to cover all arrays before one is
    // extended.
    EXPECT_EQ(cloud, original);
    EXPECT_EQ(error_from([&] { cloud.at("y"); }), "point cloud has no array \"y\"");
}
