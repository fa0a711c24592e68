// Both generators are pure functions of their arguments: one xorshift generator per
// call and the fixed catalogue, conflict, preferred-range and style tables.
#include "generation/CustomChainGenerators.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "generation/StyleCatalog.h"
#include "model/ModuleCatalog.h"
#include "model/ModuleConflicts.h"

namespace nimbral {
namespace {

// Draws complete chains from a seed, either by picking modules at random or by walking a style's
// module list. Both start an entry from the module's defaults, then overwrite parameters with
// drawn values snapped to their step grid. All randomness comes from one ChainRng consumed in
// sequence, so an extra, missing or reordered draw shifts what later draws give for the same seed.
// The ids here are kept out of the random pool only; a style may still list them.
const std::array<const char*, 7> kExcluded = {"normalize", "fade", "reverse", "stutter",
                                               "glitch", "frequency_shifter", "ring_mod"};
// One module of each group is picked before the chain is filled up; nullptr pads the two-member
// rows and inGroup skips it.
const std::array<std::array<const char*, 3>, 3> kGroups = {{
    {"paulstretch", "spectral_freeze", nullptr},
    {"reverb", "shimmer_reverb", "delay"},
    {"lowpass", "highpass", nullptr},
}};

bool isExcluded(const std::string& id) {
    return std::find(kExcluded.begin(), kExcluded.end(), id) != kExcluded.end();
}

bool inGroup(const std::array<const char*, 3>& group, const std::string& id) {
    for (const char* m : group)
        if (m != nullptr && id == m) return true;
    return false;
}

// Snaps t placed over [low, high] onto the parameter's step grid from min, inside min..max.
float placeOnGrid(double t, double low, double high, const ParamDef& def) {
    const double min = def.min;
    const double step = def.step > 0.0f ? def.step : 1.0;
    // Steps count from min, not low, so rounding can leave the asked range: with min 0, step 0.25
    // and low 0.3, t = 0 gives 0.3 / 0.25 = 1.2, rounded to 1, hence 0.25. The clamps below hold
    // only min..max.
    double v = std::round((t * (high - low) + low - min) / step) * step + min;
    v = std::max(min, v);
    v = std::min(v, static_cast<double>(def.max));
    return static_cast<float>(v);
}

ChainEntry entryWithDefaults(const ModuleDescriptor& module, int instanceId) {
    ChainEntry entry;
    entry.instanceId = instanceId;
    entry.moduleId = module.id;
    for (const ParamDef& def : module.params) entry.params[def.key] = def.defaultValue;
    return entry;
}

// Repeats a module randomWeight times, so a plain pick becomes weighted: weights 2 and 1 fill
// three slots, odds of 2 to 1.
std::vector<const ModuleDescriptor*> weighted(const std::vector<const ModuleDescriptor*>& candidates) {
    std::vector<const ModuleDescriptor*> list;
    for (const ModuleDescriptor* m : candidates)
        for (int i = 0; i < m->randomWeight; ++i) list.push_back(m);
    return list;
}

}  // namespace

// The new state is also the output; from state 1 the three shifts give 8193, 8257 and 1082269761.
std::uint64_t ChainRng::step() {
    std::uint64_t x = state_;
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    state_ = x;
    return x;
}

double ChainRng::uniform() {
    return static_cast<double>(static_cast<std::uint32_t>(step())) * 2.3283064370807974e-10;
}

// Smaller exponents pull the result toward 0.5, larger ones toward the ends: for draws 0.6 and
// 0.3, exponent 0.2 gives about 0.53 and exponent 2 gives 0.8.
double drawPowerRatio(ChainRng& rng, double exponent) {
    const double u1 = rng.uniform();
    const double u2 = rng.uniform();
    const double a = std::pow(u1, exponent);
    const double b = std::pow(u2, exponent);
    // Two zero draws would divide 0 by 0, so u1 is returned instead.
    return a + b > 0.0 ? a / (a + b) : u1;
}

Chain randomCustomChain(std::uint32_t seed) {
    ChainRng rng(seed);
    std::vector<const ModuleDescriptor*> pool;
    for (const ModuleDescriptor& m : moduleCatalog())
        if (!isExcluded(m.id)) pool.push_back(&m);
    if (pool.empty()) return {};

    // With six or more modules k is 4, so half the sum of two remainders 0..3 makes target 3..6;
    // of the 16 remainder pairs, 3, 7, 5 and 1 give 3, 4, 5 and 6.
    const std::uint64_t k = std::min<std::size_t>(pool.size(), 6) - 2;
    const std::uint64_t r1 = rng.step();
    const std::uint64_t r2 = rng.step();
    const std::size_t target = 3 + static_cast<std::size_t>(((r1 % k) + (r2 % k)) / 2);

    std::vector<const ModuleDescriptor*> chosen;
    const auto isChosen = [&](const ModuleDescriptor* m) {
        return std::find(chosen.begin(), chosen.end(), m) != chosen.end();
    };
    for (const auto& group : kGroups) {
        std::vector<const ModuleDescriptor*> candidates;
        for (const ModuleDescriptor* m : pool)
            if (inGroup(group, m->id) && !isChosen(m)) candidates.push_back(m);
        const auto list = weighted(candidates);
        if (!list.empty()) chosen.push_back(rng.pick(list));
    }
    const auto& conflicts = moduleConflictTable();
    while (chosen.size() < target) {
        std::vector<const ModuleDescriptor*> candidates;
        for (const ModuleDescriptor* m : pool) {
            if (isChosen(m)) continue;
            bool clash = false;
            // Only the candidate's own row is looked up, so a pair stays apart in either order
            // only if both rows name each other.
            if (const auto row = conflicts.find(m->id); row != conflicts.end())
                for (const ModuleDescriptor* c : chosen) clash = clash || row->second.count(c->id) > 0;
            if (!clash) candidates.push_back(m);
        }
        if (candidates.empty()) break;
        chosen.push_back(rng.pick(weighted(candidates)));
    }
    // Must precede the loop below, which assigns instance ids and draws parameters in chain order;
    // equal stages keep their pick order.
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const ModuleDescriptor* a, const ModuleDescriptor* b) { return a->stage < b->stage; });

    const auto& preferred = moduleParamPreferredRanges();
    Chain chain;
    for (const ModuleDescriptor* m : chosen) {
        ChainEntry entry = entryWithDefaults(*m, static_cast<int>(chain.size()));
        const auto row = preferred.find(m->id);
        for (const ParamDef& def : m->params) {
            double low = def.min, high = def.max;
            if (row != preferred.end()) {
                if (const auto p = row->second.find(def.key); p != row->second.end()) {
                    low = p->second.low;
                    high = p->second.high;
                }
            }
            if (high - low > 0.0) entry.params[def.key] = placeOnGrid(drawPowerRatio(rng, 0.4), low, high, def);
        }
        chain.push_back(std::move(entry));
    }
    return chain;
}

Chain chainFromStyle(int chaos, std::uint32_t seed, const std::string& styleId, int sliderValue) {
    const StyleDescriptor* style = findStyle(styleId);
    if (style == nullptr || style->generated) return randomCustomChain(seed);

    // Slider 25 over 200..1000 gives 400; the value is later clamped to the parameter's limits but
    // not snapped to its grid.
    const double target = style->sliderMin + static_cast<double>(style->sliderMax - style->sliderMin) *
                                                 (static_cast<double>(sliderValue) * 0.01);
    ChainRng rng(seed);
    const double exponent = chaos < 30 ? 0.2 : (chaos < 70 ? 0.5 : 2.0);

    Chain chain;
    for (const std::string& id : style->modules) {
        const ModuleDescriptor* m = findModuleDescriptor(id);
        if (m == nullptr) continue;
        ChainEntry entry = entryWithDefaults(*m, static_cast<int>(chain.size()));
        for (const ParamDef& def : m->params) {
            if (id == style->sliderModule && def.key == style->sliderParam) {
                entry.params[def.key] =
                    static_cast<float>(std::min(std::max(static_cast<double>(def.min), target), static_cast<double>(def.max)));
                // Discards the two steps drawPowerRatio would have used, so later parameters draw
                // as if this one had been drawn too.
                rng.step();
                rng.step();
            } else if (def.max - def.min > 0.0f) {
                entry.params[def.key] = placeOnGrid(drawPowerRatio(rng, exponent), def.min, def.max, def);
            }
        }
        chain.push_back(std::move(entry));
    }
    return chain;
}

}  // namespace nimbral
