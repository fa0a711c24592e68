// Building, ordering, rebuilding and hashing Custom chains, and the stereo-spread right-channel values.
#include "ChainModel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <unordered_set>
#include <utility>

#include "ModuleCatalog.h"
#include "ModuleConflicts.h"
#include "core/RandomDraws.h"

namespace nimbral {
namespace {

// 0..999999 from one per-thread generator, by the multiply-and-reject method so every
// value is equally likely.
float randomPhaseSeed() {
    // Each thread seeds its own generator on first use, so concurrent callers need no lock.
    thread_local std::mt19937 generator{std::random_device{}()};
    constexpr std::uint64_t range = 1000000;
    constexpr std::uint32_t threshold = 967296;  // 2^32 mod 1000000
    // The high 32 bits of the product are the result and the low 32 bits decide rejection. A draw
    // of 1 gives 1000000, whose low part passes the threshold, so the result is 0; a draw of 0
    // gives low part 0 and is drawn again; the largest draw, 4294967295, gives 999999.
    std::uint64_t product = static_cast<std::uint64_t>(generator()) * range;
    while (static_cast<std::uint32_t>(product) < threshold) product = static_cast<std::uint64_t>(generator()) * range;
    // A float holds integers up to 16777216 exactly, so no seed is rounded.
    return static_cast<float>(product >> 32);
}

// Steps are counted from def.min, not from zero. With min 80, step 10 and a range of 400 to 1015,
// the midpoint 707.5 is 62.75 steps up, rounds to 63 and gives 710. A step of zero or less leaves
// the midpoint unsnapped.
float snappedMidpoint(const PreferredRange& range, const ParamDef& def) {
    const float mid = (range.low + range.high) * 0.5f;
    float v = mid;
    if (def.step > 0.0f) v = std::round((mid - def.min) / def.step) * def.step + def.min;
    // Both tests are negated so that a NaN also fails them: it becomes def.min here instead of
    // slipping through.
    if (!(v > def.min)) v = def.min;
    if (!(v < def.max)) v = def.max;
    return v;
}

// Value x 1000 truncated to a 32-bit integer; saturating, so odd logged values stay defined.
std::uint32_t hashedValueBits(float value) {
    // Truncation sets the resolution: 1.5 becomes 1500, while 0.0003 becomes 0, so two values
    // below 0.001 hash alike. NaN and the limits are handled before the cast because converting an
    // out-of-range float to an integer is undefined.
    const float scaled = value * 1000.0f;
    if (std::isnan(scaled)) return 0;
    if (scaled >= 2147483647.0f) return static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    if (scaled <= -2147483648.0f) return static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::min());
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(scaled));
}

}  // namespace

ChainEntry createChainEntry(const std::string& moduleId, int instanceId) {
    ChainEntry entry;
    entry.instanceId = instanceId;
    entry.moduleId = moduleId;
    const ModuleDescriptor* descriptor = findModuleDescriptor(moduleId);
    if (descriptor == nullptr) return entry;

    const auto& allRanges = moduleParamPreferredRanges();
    const auto moduleRanges = allRanges.find(moduleId);
    for (const ParamDef& def : descriptor->params) {
        float value = def.defaultValue;
        // The seed test comes first, so a preferred range listed for phase_seed would have no
        // effect.
        if (def.key == "phase_seed") {
            value = randomPhaseSeed();
        } else if (moduleRanges != allRanges.end()) {
            const auto range = moduleRanges->second.find(def.key);
            if (range != moduleRanges->second.end()) value = snappedMidpoint(range->second, def);
        }
        entry.params[def.key] = value;
    }
    return entry;
}

// Stages 2, 0, 1 sort as follows: the 0 moves in front of the 2, then the 1 passes the 2 and stops
// at the 0, giving 0, 1, 2.
void sortChainByStage(Chain& chain) {
    // Insertion sort: stable, and well defined even for entries that compare equal to everything.
    auto descriptorOf = [](const ChainEntry& entry) -> const ModuleDescriptor* {
        return findModuleDescriptor(entry.moduleId);
    };
    for (std::size_t i = 1; i < chain.size(); ++i) {
        const ModuleDescriptor* moving = descriptorOf(chain[i]);
        // An uncatalogued entry has no stage, so it is never picked up and moved. It also stops
        // the backward scan below, so a later entry cannot pass it: reverb, unknown, lowpass stays
        // as it is.
        if (moving == nullptr) continue;
        std::size_t j = i;
        while (j > 0) {
            const ModuleDescriptor* before = descriptorOf(chain[j - 1]);
            // The strict comparison is what keeps entries of equal stage in their original order.
            if (before == nullptr || !(moving->stage < before->stage)) break;
            --j;
        }
        if (j != i)
            std::rotate(chain.begin() + static_cast<std::ptrdiff_t>(j), chain.begin() + static_cast<std::ptrdiff_t>(i),
                        chain.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    }
}

Chain chainFromParamRecords(const std::vector<UsedParam>& records) {
    std::vector<std::string> order;
    std::unordered_map<std::string, std::vector<std::pair<std::string, float>>> pairsByModule;
    for (const UsedParam& record : records) {
        // Repeated records of one module are merged into a single entry. The order vector
        // remembers first appearance, because the unordered map has no usable order of its own.
        auto [it, inserted] = pairsByModule.try_emplace(record.moduleId);
        if (inserted) order.push_back(record.moduleId);
        // The marker record creates the module's list but adds no value, so the module still
        // appears, with its defaults.
        if (record.param != kPresentMarker) it->second.emplace_back(record.param, record.value);
    }

    Chain chain;
    for (const std::string& moduleId : order) {
        const ModuleDescriptor* descriptor = findModuleDescriptor(moduleId);
        if (descriptor == nullptr) continue;
        ChainEntry entry;
        // Ids are given before the sort, so they follow the order of the log and not the final
        // stage order.
        entry.instanceId = static_cast<int>(chain.size());
        entry.moduleId = moduleId;
        for (const ParamDef& def : descriptor->params) entry.params[def.key] = def.defaultValue;
        // Logged values overwrite the defaults in log order, so the last value for a repeated key
        // wins. Keys the descriptor lacks, including "@1" ones, are kept.
        for (const auto& [param, value] : pairsByModule[moduleId]) entry.params[param] = value;
        // The estimate compares left and right values in the entry, so it has to run after the
        // logged values are in place.
        if (supportsStereoSpread(moduleId)) entry.stereoSpread = estimateStereoSpread(entry);
        chain.push_back(std::move(entry));
    }
    sortChainByStage(chain);
    return chain;
}

std::uint32_t chainParamHash(const std::vector<UsedParam>& records) {
    if (records.empty()) return 0;
    const Chain chain = chainFromParamRecords(records);
    if (chain.empty()) return 0;
    std::uint32_t h = kFnvOffsetBasis;
    for (const ChainEntry& entry : chain) {
        h = fnv1a(entry.moduleId, h);
        // XOR with 0 changes nothing, so this is one extra multiplication that separates the
        // module id from the first key.
        h = (h ^ 0u) * kFnvPrime;
        // An unordered map iterates in an unspecified order; sorting by key makes equal chains
        // hash equally however their maps were filled.
        const std::map<std::string, float> sorted(entry.params.begin(), entry.params.end());
        for (const auto& [key, value] : sorted) {
            h = fnv1a(key, h);
            h = (h ^ hashedValueBits(value)) * kFnvPrime;
        }
    }
    // Zero is kept for "nothing to hash", so a real hash that happens to be 0 is returned as 1.
    return h == 0 ? 1u : h;
}

// Hashing the text "seed:module:key" gives a repeatable draw without stored state, so the same
// arguments give the same right-channel value. Changing the text layout, an id or a key changes
// the values produced for existing seeds.
float spreadParamValue(std::uint64_t seed, const std::string& moduleId, const std::string& key, float value,
                       float spread, float min, float max) {
    // The early return passes value through unclamped. It also covers a fixed parameter such as
    // lowpass order, whose min and max are both 2, and keeps reversed bounds away from std::clamp,
    // which requires min not above max.
    if (std::isnan(spread) || spread < 0.001f || !(max > min)) return value;
    std::uint32_t h = fnv1a(std::to_string(seed) + ":" + moduleId + ":" + key);
    h = (h ^ (h >> 16)) * 73244475u;
    // The low 16 bits are scaled by 1/65535, so u runs from 0 to 1 with both ends included.
    const float u = static_cast<float>((h ^ (h >> 16)) & 0xFFFFu) * 1.5259022e-5f;
    // This is 2u - 1, from -1 to 1. For u = 0.75, t is 0.5; with spread 0.5 and reverb wet (0.2 to
    // 0.92) it becomes 0.5 x 0.5 x 0.288 = 0.072, so a value of 0.5 turns into 0.572. Regrouping
    // these steps can change the float rounding.
    float t = ((u - 0.5f) + u) - 0.5f;
    t = t * spread;
    t = t * ((max - min) * 0.4f);
    t = t + value;
    // std::clamp would return a NaN unchanged, so a NaN value is turned into max first.
    if (std::isnan(t)) return max;
    return std::clamp(t, min, max);
}

float estimateStereoSpread(const ChainEntry& entry) {
    const ModuleDescriptor* descriptor = findModuleDescriptor(entry.moduleId);
    if (descriptor == nullptr) return 0.0f;
    float sum = 0.0f;
    int count = 0;
    for (const ParamDef& def : descriptor->params) {
        const auto left = entry.params.find(def.key);
        const auto right = entry.params.find(def.key + kRightChannelSuffix);
        // A parameter counts only when both channels are present and its range has a width, which
        // also avoids dividing by zero for fixed parameters.
        if (left == entry.params.end() || right == entry.params.end() || !(def.max - def.min > 0.0f)) continue;
        // The factor 2.5 undoes the 0.4 in spreadParamValue. Left 0.5 and right 0.572 over a width
        // of 0.72 give 0.1 x 2.5 = 0.25, which is the spread 0.5 times the size 0.5 of that key's
        // draw.
        const float c = std::fabs(right->second - left->second) / (def.max - def.min) * 2.5f;
        if (std::isnan(c)) continue;  // a non-finite logged value says nothing about the spread
        sum += std::clamp(c, 0.0f, 1.0f);
        ++count;
    }
    // The result is the plain average over the usable pairs; with no pairs it is 0, meaning both
    // channels are alike.
    return count > 0 ? sum / static_cast<float>(count) : 0.0f;
}

// The ids must match the catalogue's spelling exactly. A module left out of this set keeps spread
// 0 when a chain is rebuilt from a log, even if "@1" values were logged for it.
bool supportsStereoSpread(const std::string& moduleId) {
    static const std::unordered_set<std::string> modules = {"reverb",       "shimmer_reverb", "delay",      "chorus",
                                                            "stereo_width", "phaser",         "micro_drift"};
    return modules.contains(moduleId);
}

// The two ids are the catalogue's stage -1 modules, but the test goes by id, so a new source
// module has to be listed here as well.
bool isSourceModule(const std::string& moduleId) {
    static const std::unordered_set<std::string> modules = {"paulstretch", "spectral_freeze"};
    return modules.contains(moduleId);
}

}  // namespace nimbral
