/*
 * Checks the type-erased calls of function and fan-in nodes, and the order, lookup and refusals of
 * an activity. The two small nodes set their output even when they decline, so a test can see
 * whether the erased call lets a declined result through.
 */
#include "KorvexIface/IFaninNode.h"
#include "KorvexIface/IFunctionNode.h"
#include "KorvexIface/ISlice.h"
#include "KorvexTest/Support.h"

using namespace Korvex;
using namespace Korvex::Test;

namespace {

using number_t = std::shared_ptr<const int>;

number_t number(int value)
{
    return std::make_shared<int>(value);
}

/// Declines odd numbers, after it has set its output.
struct Halve : IFunctionNode<int, int> {
    std::string signature() const override { return "Halve"; }
    bool operator()(const number_t& in, number_t& out) override
    {
        // The end of the stream passes through as an accepted null.
        out = in ? number(*in / 2) : nullptr;
        return !in || *in % 2 == 0;
    }
};

/// Declines a negative difference, after it has set its output.
struct Subtract : IFaninNode<int, int, 2> {
    std::string signature() const override { return "Subtract"; }
    bool operator()(const input_vector& in, number_t& out) override
    {
        out = number(*in[0] - *in[1]);
        return *out >= 0;
    }
};

struct BareChannel : IChannel {
    explicit BareChannel(int ident) : m_ident(ident) {}
    int ident() const override { return m_ident; }
    const IWire::vector& wires() const override { return m_wires; }

    int m_ident;
    IWire::vector m_wires;
};

Measurement measured(int channel, float value)
{
    return {std::make_shared<BareChannel>(channel), value, 1};
}

} // namespace

TEST(FunctionNode, TheErasedCallStoresOnlyAcceptedResults)
{
    Halve halve;
    // The typed operator in Halve hides the erased one, so the erased call goes through the base.
    IFunctionNodeBase& node = halve;
    boost::any out;
    EXPECT_TRUE(node(number(8), out));
    EXPECT_FALSE(node(number(3), out));
    // 3 was halved to 1 but declined, so the 4 from the call before is still there.
    EXPECT_EQ(*boost::any_cast<number_t>(out), 4);
    EXPECT_TRUE(node(number_t(), out));
    // Here `out` is not empty; it holds a null pointer of the output type.
    EXPECT_EQ(boost::any_cast<number_t>(out), nullptr);
    // An empty any is not the end of the stream, since it holds no input pointer at all.
    EXPECT_THROW(node(boost::any(), out), boost::bad_any_cast);
}

TEST(FaninNode, TheErasedCallKeepsTheOrderOfItsInputs)
{
    Subtract subtract;
    IFaninNodeBase& node = subtract;
    boost::any out;
    EXPECT_THAT(node.input_types(), testing::ElementsAre(typeid(int).name(), typeid(int).name()));
    EXPECT_TRUE(node({number(8), number(3)}, out));
    // 3 - 8 is declined, so the 5 from 8 - 3 stays.
    EXPECT_FALSE(node({number(3), number(8)}, out));
    EXPECT_EQ(*boost::any_cast<number_t>(out), 5);
    // The second input is a bare int instead of a shared pointer to one.
    EXPECT_THROW(node({number(3), 8}, out), boost::bad_any_cast);
}

TEST(Activity, IsOrderedAndSearchedByChannelIdent)
{
    const Activity activity({measured(30, 3), measured(10, 1), measured(20, 2)});
    std::vector<float> values;
    for (const Measurement& measurement : activity)
        values.push_back(measurement.value);
    EXPECT_THAT(values, testing::ElementsAre(1, 2, 3));
    EXPECT_EQ(activity.find(20)->value, 2);
    // One ident below the measured ones, one between them and one above.
    for (const int silent : {5, 25, 35})
        EXPECT_EQ(activity.find(silent), nullptr);

    // The two sevens are given apart, so they are found only once sorting has brought them
    // together.
    EXPECT_EQ(error_from([] {
                  Activity({measured(7, 1), measured(3, 1), measured(7, 2)});
              }),
              "channel 7 is measured twice in one slice");
    EXPECT_EQ(error_from([] { Activity(std::vector<Measurement>(1)); }), "a measurement has no channel");
}
