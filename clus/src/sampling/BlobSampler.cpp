/*
 * Samples a blob by running a list of configured strategies over it in turn. Configuring stores
 * the common settings, then builds one sampler for each strategy from those settings overlaid with
 * the strategy's own. Sampling passes the same two datasets through the samplers in that order, so
 * before any configuration it returns both empty.
 */
#include "KorvexClus/BlobSampler.h"

#include "KorvexUtil/NamedFactory.h"
#include "sampling/Strategies.h"

#include <json/writer.h>

#include <algorithm>

namespace Korvex::Clus {

KORVEX_FACTORY(BlobSampler, INamed, IBlobSampler, IConfigurable)

BlobSampler::BlobSampler() : Aux::Logger("BlobSampler", "clus"), m_cc(std::make_unique<CommonConfig>()) {}

BlobSampler::~BlobSampler() = default;

void BlobSampler::configure(const Configuration& cfg)
{
    *m_cc = cfg2cpp(cfg, *m_cc);
    const Configuration& strategy = branch(cfg, "strategy");
    // The common settings must be in place by now, since each strategy starts from a copy of them.
    add_strategy(strategy);
    m_configured = true;
    Json::StreamWriterBuilder compact;
    compact["indentation"] = "";
    m_strategy_setting = "\"strategy\": " + Json::writeString(compact, strategy);
}

std::string BlobSampler::unfit_for_trees() const
{
    if (!m_configured) return "";
    // One strategy that gives wire steps is enough, whereas the coordinates below must come from
    // every strategy under their bare names. An empty result means that nothing stands in the way.
    if (std::ranges::none_of(m_samplers, &Sampler::gives_wire_steps))
        return "gives no \"max_wire_interval\": it needs a \"stepped\" strategy";
    for (const std::string name : {"x", "y", "z"}) {
        for (const auto& sampler : m_samplers) {
            if (!sampler->gives(name)) return String::format("gives no \"%s\": it needs no \"prefix\"", name);
        }
    }
    return "";
}

Configuration BlobSampler::default_configuration() const
{
    Configuration cfg = cpp2cfg(*m_cc);
    cfg["strategy"] = "center";
    return cfg;
}

void BlobSampler::add_strategy(const Configuration& strategy)
{
    // Nested lists are flattened in order: ["center", ["stepped", "center"]] makes three samplers,
    // numbered 0, 1 and 2. An empty list adds none.
    if (strategy.isArray()) {
        for (const Configuration& element : strategy)
            add_strategy(element);
        return;
    }
    Configuration merged = cpp2cfg(*m_cc);
    if (strategy.isNull()) {
        merged["name"] = "center";
    } else if (strategy.isString()) {
        merged["name"] = strategy;
    } else if (strategy.isObject()) {
        for (const std::string& key : strategy.getMemberNames())
            merged[key] = strategy[key];
    } else {
        raise<ValueError>("unsupported strategy type");
    }
    const KeysRead keys(merged);
    // The size before the push is the new sampler's own place in the list.
    std::unique_ptr<Sampler> sampler = make_strategy(merged, m_samplers.size());
    sampler->configure(merged);
    keys.warn_of_unknown(
        *log, String::format("BlobSampler:%s: strategy \"%s\"", get_name(), merged["name"].asString()));
    m_samplers.push_back(std::move(sampler));
}

std::tuple<Dataset, Dataset> BlobSampler::sample_blob(const IBlob::pointer& iblob, int blob_index)
{
    if (!iblob) raise<ValueError>("can not sample null blob");

    Dataset points;
    Dataset aux;
    for (const auto& sampler : m_samplers)
        sampler->sample({*iblob, static_cast<std::size_t>(blob_index)}, points, aux);
    return {std::move(points), std::move(aux)};
}

} // namespace Korvex::Clus
