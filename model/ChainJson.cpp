// Writing and reading chain JSON with nlohmann-json, without letting its exceptions escape.
#include "ChainJson.h"

#include <cmath>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "ModuleCatalog.h"

namespace nimbral {
namespace {

using nlohmann::json;

// A JSON number as a finite float, or nothing (a double beyond float range would turn
// into infinity, which a module must never see).
std::optional<float> finiteFloat(const json& value) {
    // Booleans and numeric strings such as "1" are not JSON numbers, so they give nothing here.
    if (!value.is_number()) return std::nullopt;
    const double d = value.get<double>();
    // The range is checked while the value is still a double, because narrowing an out-of-range
    // double to float is undefined. For example, 1e39 is a valid double but lies above the float
    // limit of about 3.4e38, so it is refused.
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) return std::nullopt;
    return static_cast<float>(d);
}

std::optional<json> parseQuietly(const std::string& text) {
    if (text.empty()) return std::nullopt;
    try {
        // The false argument makes the parser return a discarded value on a syntax error instead
        // of throwing; the catch is left for failures such as running out of memory.
        json parsed = json::parse(text, nullptr, false);
        if (parsed.is_discarded()) return std::nullopt;
        return parsed;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<ChainEntry> entryFromElement(const json& element, int instanceId) {
    if (!element.is_object()) return std::nullopt;
    const auto module = element.find("module");
    if (module == element.end() || !module->is_string()) return std::nullopt;
    const std::string& moduleId = module->get_ref<const std::string&>();
    // An id that is not in the catalogue drops the whole element, so later code can look up a
    // descriptor for each parsed entry.
    if (moduleId.empty() || findModuleDescriptor(moduleId) == nullptr) return std::nullopt;

    ChainEntry entry;
    entry.instanceId = instanceId;
    entry.moduleId = moduleId;
    const auto bypassed = element.find("bypassed");
    // Only a JSON true bypasses the module; 1, "true" or a missing member leave it active.
    entry.bypassed = bypassed != element.end() && bypassed->is_boolean() && bypassed->get<bool>();
    const auto spread = element.find("stereo_spread");
    if (spread != element.end()) entry.stereoSpread = finiteFloat(*spread).value_or(0.0f);

    const auto params = element.find("params");
    // Keys are not compared with the descriptor, so right-channel keys such as "wet@1" survive the
    // round trip.
    if (params != element.end() && params->is_object())
        for (const auto& [key, value] : params->items())
            if (const auto number = finiteFloat(value)) entry.params[key] = *number;
    return entry;
}

}  // namespace

std::string serializeChainJson(const Chain& chain) {
    json array = json::array();
    for (const ChainEntry& entry : chain) {
        json params = json::object();
        // A float widens to double exactly, so reading it back gives the same float. NaN and
        // infinity are written as null, which the reader drops.
        for (const auto& [key, value] : entry.params) params[key] = static_cast<double>(value);
        json object = {{"module", entry.moduleId}, {"params", std::move(params)}, {"bypassed", entry.bypassed}};
        // A NaN spread fails this comparison too and is left out.
        if (entry.stereoSpread > 0.001f) object["stereo_spread"] = static_cast<double>(entry.stereoSpread);
        array.push_back(std::move(object));
    }
    // Replace invalid UTF-8 instead of throwing: a key from a hand-edited file must not crash a save.
    return array.dump(-1, ' ', false, json::error_handler_t::replace);
}

Chain parseChainJson(const std::string& text) {
    Chain chain;
    try {
        // The instance id is the chain size before the push, so dropped elements leave no gap:
        // with three elements and the middle one unusable, the ids are 0 and 1.
        const auto parsed = parseQuietly(text);
        if (!parsed || !parsed->is_array()) return {};
        for (const json& element : *parsed)
            if (auto entry = entryFromElement(element, static_cast<int>(chain.size())))
                chain.push_back(std::move(*entry));
    } catch (...) {
        return {};
    }
    return chain;
}

int countChainJsonModules(const std::string& text) {
    // The elements are not examined, so the count can exceed the number of entries parseChainJson
    // returns for the same text.
    const auto parsed = parseQuietly(text);
    if (!parsed || !parsed->is_array()) return 0;
    return static_cast<int>(parsed->size());
}

}  // namespace nimbral
