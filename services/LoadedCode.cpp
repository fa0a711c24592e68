// The loader's lock-free address lookup finds the file; its dynamic symbol table is then read straight
// from memory, as the loader's own dladdr would read it under the lock.
#include "services/LoadedCode.h"

#include <dlfcn.h>
#include <elf.h>
#include <errno.h>
#include <link.h>

#include <cstring>

namespace nimbral {

namespace {

using Symbol = ElfW(Sym);

// The span of one loaded file's mapping; every table read is checked against it, so a damaged or
// unusual dynamic section yields no name rather than a fault inside the crash handler.
struct Mapping {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;

    bool holds(std::uintptr_t at, std::uintptr_t bytes) const {
        return at >= start && at <= end && bytes <= end - at;
    }
};

struct SymbolTable {
    const Symbol* symbols = nullptr;
    std::size_t count = 0;
    const char* strings = nullptr;
    std::size_t stringBytes = 0;
};

// The loader rewrites most files' table addresses to absolute ones once it maps them; a read-only
// dynamic section (the kernel's vDSO) keeps them relative to the load address.
std::uintptr_t tableAddress(ElfW(Addr) value, ElfW(Addr) loadAddress) {
    return value < loadAddress ? value + loadAddress : value;
}

// The number of symbols that a GNU hash table covers: one past the last symbol of the longest chain.
std::size_t gnuHashSymbolCount(std::uintptr_t table, const Mapping& mapping) {
    if (!mapping.holds(table, 16)) return 0;
    const auto* header = reinterpret_cast<const std::uint32_t*>(table);
    const std::uint32_t bucketCount = header[0], firstHashed = header[1], bloomWords = header[2];
    const std::uintptr_t buckets = table + 16 + std::uintptr_t{bloomWords} * sizeof(ElfW(Addr));
    if (!mapping.holds(buckets, std::uintptr_t{bucketCount} * 4)) return 0;
    const auto* bucket = reinterpret_cast<const std::uint32_t*>(buckets);
    std::uint32_t last = 0;
    for (std::uint32_t b = 0; b < bucketCount; ++b)
        if (bucket[b] > last) last = bucket[b];
    if (last < firstHashed) return firstHashed;
    const std::uintptr_t chain = buckets + std::uintptr_t{bucketCount} * 4;
    for (;; ++last) {
        const std::uintptr_t entry = chain + std::uintptr_t{last - firstHashed} * 4;
        if (!mapping.holds(entry, 4)) return 0;
        if ((*reinterpret_cast<const std::uint32_t*>(entry) & 1u) != 0) return std::size_t{last} + 1;
    }
}

SymbolTable dynamicSymbols(const link_map& file, const Mapping& mapping) {
    SymbolTable table;
    const auto dynamic = reinterpret_cast<std::uintptr_t>(file.l_ld);
    std::uintptr_t symbols = 0, strings = 0, gnuHash = 0, sysvHash = 0;
    for (std::uintptr_t at = dynamic;; at += sizeof(ElfW(Dyn))) {
        if (!mapping.holds(at, sizeof(ElfW(Dyn)))) return {};
        const auto* entry = reinterpret_cast<const ElfW(Dyn)*>(at);
        if (entry->d_tag == DT_NULL) break;
        switch (entry->d_tag) {
            case DT_SYMTAB: symbols = tableAddress(entry->d_un.d_ptr, file.l_addr); break;
            case DT_STRTAB: strings = tableAddress(entry->d_un.d_ptr, file.l_addr); break;
            case DT_STRSZ: table.stringBytes = entry->d_un.d_val; break;
            case DT_GNU_HASH: gnuHash = tableAddress(entry->d_un.d_ptr, file.l_addr); break;
            case DT_HASH: sysvHash = tableAddress(entry->d_un.d_ptr, file.l_addr); break;
            default: break;
        }
    }
    if (gnuHash != 0) {
        table.count = gnuHashSymbolCount(gnuHash, mapping);
    } else if (sysvHash != 0 && mapping.holds(sysvHash, 8)) {
        table.count = reinterpret_cast<const std::uint32_t*>(sysvHash)[1];  // nchain: one per symbol
    }
    if (symbols == 0 || strings == 0 || !mapping.holds(strings, table.stringBytes) ||
        !mapping.holds(symbols, table.count * sizeof(Symbol)))
        return {};
    table.symbols = reinterpret_cast<const Symbol*>(symbols);
    table.strings = reinterpret_cast<const char*>(strings);
    return table;
}

// The defined function or object whose extent holds the address, as dladdr picks it.
void findSymbol(const link_map& file, const Mapping& mapping, std::uintptr_t address, CodeLocation& location) {
    const SymbolTable table = dynamicSymbols(file, mapping);
    for (std::size_t i = 0; i < table.count; ++i) {
        const Symbol& symbol = table.symbols[i];
        if (symbol.st_shndx == SHN_UNDEF || symbol.st_shndx == SHN_ABS || symbol.st_value == 0 ||
            (symbol.st_info & 0xf) == STT_TLS || symbol.st_name >= table.stringBytes)
            continue;
        const std::uintptr_t start = file.l_addr + symbol.st_value;
        const bool holds = address >= start && (address - start < symbol.st_size || (symbol.st_size == 0 && address == start));
        if (holds && (location.symbolName == nullptr || start > location.symbolStart)) {
            location.symbolName = table.strings + symbol.st_name;
            location.symbolStart = start;
        }
    }
}

const char* withoutFolder(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

}  // namespace

CodeLocation locateCode(const void* address) {
    CodeLocation location;
    dl_find_object found{};
    if (_dl_find_object(const_cast<void*>(address), &found) != 0 || found.dlfo_link_map == nullptr) return location;
    const link_map& file = *found.dlfo_link_map;
    location.fileBase = reinterpret_cast<std::uintptr_t>(found.dlfo_map_start);
    // The program itself has no name in the loader's list; the loader reports the name it was started by.
    const char* path = file.l_name != nullptr && file.l_name[0] != '\0' ? file.l_name : program_invocation_name;
    if (path != nullptr && path[0] != '\0') location.fileName = withoutFolder(path);
    const Mapping mapping{location.fileBase, reinterpret_cast<std::uintptr_t>(found.dlfo_map_end)};
    findSymbol(file, mapping, reinterpret_cast<std::uintptr_t>(address), location);
    return location;
}

}  // namespace nimbral
