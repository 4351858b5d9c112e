/*
 * Looks up plug-in factories and named instances, checking the result of a lookup together with
 * what it logs. The fixture adds the plug-in and swaps the sinks of the "factory" logger for one
 * that writes into a string stream. Tests read that stream through take_log, which also empties
 * it, so each check sees only the lines since the one before.
 */
#include "KorvexUtil/NamedFactory.h"

#include "Interfaces.h"

#include "KorvexTest/Support.h"
#include "KorvexUtil/Logging.h"
#include "KorvexUtil/PluginManager.h"

#include <spdlog/sinks/ostream_sink.h>

using namespace Korvex;
using namespace Korvex::Test;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

/// Loads the test plug-in and collects what the registries log.
class Factories : public testing::Test {
protected:
    Factories()
    {
        PluginManager::instance().add("KorvexTestPlugin");
        const auto sink = std::make_shared<spdlog::sinks::ostream_sink_st>(m_log);
        // Only the message itself is written, without time or level, so that tests can compare
        // whole texts.
        sink->set_pattern("%v");
        m_sinks = std::exchange(Log::logger("factory")->sinks(), {sink});
    }
    // The sink refers to m_log, so it has to leave the logger before the members are destroyed;
    // the destructor body runs ahead of that.
    ~Factories() override { Log::logger("factory")->sinks() = m_sinks; }

    // The old stream is moved out and a fresh one assigned into the same object, so the sink's
    // reference stays valid.
    std::string take_log() { return std::exchange(m_log, {}).str(); }

private:
    std::ostringstream m_log;
    std::vector<spdlog::sink_ptr> m_sinks;
};

} // namespace

TEST_F(Factories, ALoadedLibraryOffersOneInstancePerNameThroughAllItsInterfaces)
{
    EXPECT_THAT(Factory::registry<ICounter>().known_types(), ElementsAre("Counter"));
    EXPECT_THAT(Factory::registry<IQuiet>().known_types(), ElementsAre("Counter", "Stone"));

    EXPECT_EQ(Factory::lookup_tn<ICounter>("Counter:a", true)->next(), 1);
    EXPECT_EQ(Factory::lookup_tn<ICounter>("Counter:a", true)->next(), 2);
    EXPECT_EQ(Factory::lookup_tn<ICounter>("Counter:b", true)->next(), 1);
    // Asked for through another interface and without leave to create, the name still gives the
    // first instance: its count goes on from 2 to 3.
    EXPECT_EQ(std::dynamic_pointer_cast<ICounter>(Factory::lookup_tn<IQuiet>("Counter:a"))->next(), 3);

    const Interface::pointer unnamed = Factory::registry<IQuiet>().lookup_factory("Counter")->create();
    EXPECT_EQ(Factory::lookup_tn<Interface>("Counter"), unnamed);
    EXPECT_EQ(take_log(), "");
}

TEST_F(Factories, AMissingFactoryIsLoggedWithItsCause)
{
    // The percent sign in one class name shows that names are printed as data and not read as a
    // format.
    const std::vector<std::pair<std::string, std::string>> causes{
        {"", "no class name given for type \"Korvex::Test::ICounter\"\n"},
        {"Unknown%s", "no plugin for \"Unknown%s\"\n"},
        {"Unplaced", "no factory maker symbol for \"Unplaced\"\n"},
        {"Hollow", "no factory for \"Hollow\"\n"}};

    for (const auto& [type, cause] : causes) {
        const Capture errors(std::cerr);
        const std::string tn = type + ":x";
        EXPECT_EQ(Factory::lookup_tn<ICounter>(tn, true, true), nullptr);
        EXPECT_EQ(take_log(), cause);

        EXPECT_EQ(error_from<FactoryException>([&] { Factory::lookup_tn<ICounter>(tn); }),
                  "No factory for class " + type);
        EXPECT_EQ(take_log(), cause + "no factory for class \"" + type + "\" (instance \"x\")\n");
        // Both lookups ran under this capture, yet the text appears once: the lookup that allows
        // null writes nothing to stderr.
        EXPECT_EQ(errors.text(),
                  "Korvex::NamedFactory: no factory for class \"" + type + "\", (instance \"x\"\n");
    }
}

TEST_F(Factories, AnUnusableInstanceFailsUnlessNullIsAllowed)
{
    // The instance must exist beforehand, so that the last case fails at the cast to ICounter and
    // not at finding the name.
    Factory::lookup_tn<IQuiet>("Stone:s", true);
    const std::vector<std::pair<std::string, std::string>> failures{
        {"", "Empty type:name string"},
        {"Counter:never", "NamedFactory: Failed to find instance \"never\" of class \"Counter\""},
        {"Stone:s", "NamedFactory: Failed to cast instance: s of class Stone c++ type: "
                    "std::shared_ptr<Korvex::Interface> to std::shared_ptr<Korvex::Test::ICounter>"}};

    for (const auto& failure : failures) {
        const std::string& tn = failure.first;
        EXPECT_EQ(Factory::lookup_tn<ICounter>(tn, false, true), nullptr);
        EXPECT_EQ(error_from<FactoryException>([&] { Factory::lookup_tn<ICounter>(tn); }), failure.second);
        EXPECT_EQ(take_log(), tn.empty() ? "" : failure.second + "\n");
    }
}

TEST(PluginManager, NamesALibraryThatCannotBeLoaded)
{
    EXPECT_THAT(error_from([] { PluginManager::instance().add("Nowhere"); }), HasSubstr("libNowhere.so"));
}
