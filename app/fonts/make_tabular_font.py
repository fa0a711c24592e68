#!/usr/bin/env python3
"""Derives an "Inter Tabular" face from an Inter face: the digits (and everything else the font's
tabular-figures feature substitutes) are remapped to their tabular forms, so the family shows tabular
numbers without asking the text engine for the OpenType feature, which Qt 6.4 cannot do.

The face also shows chain codes and seeds, which must read exactly as their characters: Inter's
contextual alternates turn an "x" between digits into a multiplication sign (a code "R7x726" would
read as "R7 times 726"), so that one substitution is taken out. The feature's other forms (the colon
raised between digits in "1:30") stay."""
import sys

from fontTools.ttLib import TTFont

SOURCE_FAMILY = "Inter"
TABULAR_FAMILY = "Inter Tabular"


def tabular_substitutions(font):
    table = font["GSUB"].table
    mapping = {}
    for record in table.FeatureList.FeatureRecord:
        if record.FeatureTag != "tnum":
            continue
        for index in record.Feature.LookupListIndex:
            lookup = table.LookupList.Lookup[index]
            for sub in lookup.SubTable:
                # Extension lookups wrap the real single substitution.
                sub = getattr(sub, "ExtSubTable", sub)
                mapping.update(getattr(sub, "mapping", {}) or {})
    return mapping


def lookups_of_feature(table, tag):
    """Indexes of the lookups a feature runs, with those its contextual rules call, transitively."""
    pending = [index for record in table.FeatureList.FeatureRecord if record.FeatureTag == tag
               for index in record.Feature.LookupListIndex]
    seen = set()
    while pending:
        index = pending.pop()
        if index in seen:
            continue
        seen.add(index)
        for sub in table.LookupList.Lookup[index].SubTable:
            sub = getattr(sub, "ExtSubTable", sub)
            records = list(getattr(sub, "SubstLookupRecord", None) or [])
            for rule_sets in ("SubRuleSet", "ChainSubRuleSet", "SubClassSet", "ChainSubClassSet"):
                for rule_set in getattr(sub, rule_sets, None) or []:
                    for rule in (getattr(rule_set, "SubRule", None) or getattr(rule_set, "ChainSubRule", None)
                                 or getattr(rule_set, "SubClassRule", None)
                                 or getattr(rule_set, "ChainSubClassRule", None) or []):
                        records.extend(rule.SubstLookupRecord)
            pending.extend(record.LookupListIndex for record in records)
    return seen


def keep_plain_x(font):
    """Drops the contextual substitutions that draw an "x" as a multiplication sign; returns how many."""
    cmap = font.getBestCmap()
    letter, times = cmap.get(ord("x")), cmap.get(0x00D7)
    if not letter or not times or "GSUB" not in font:
        return 0
    table = font["GSUB"].table
    dropped = 0
    for index in lookups_of_feature(table, "calt"):
        for sub in table.LookupList.Lookup[index].SubTable:
            sub = getattr(sub, "ExtSubTable", sub)
            mapping = getattr(sub, "mapping", None)
            if mapping and mapping.get(letter, "").split(".")[0] == times:
                del mapping[letter]
                dropped += 1
    return dropped


def remap_cmap(font, mapping):
    changed = 0
    for subtable in font["cmap"].tables:
        for code, glyph in list(subtable.cmap.items()):
            if glyph in mapping:
                subtable.cmap[code] = mapping[glyph]
                changed += 1
    return changed


def rename(font):
    for record in font["name"].names:
        text = record.toUnicode()
        if record.nameID in (1, 3, 4, 16, 18, 21) and text.startswith(SOURCE_FAMILY):
            record.string = TABULAR_FAMILY + text[len(SOURCE_FAMILY):]
        elif record.nameID in (6, 20) and text.startswith(SOURCE_FAMILY + "-"):
            record.string = TABULAR_FAMILY.replace(" ", "") + text[len(SOURCE_FAMILY):]
    if "CFF " in font:
        cff = font["CFF "].cff
        top = cff.topDictIndex[0]
        cff.fontNames = [name.replace(SOURCE_FAMILY, TABULAR_FAMILY.replace(" ", ""), 1) for name in cff.fontNames]
        for key in ("FamilyName", "FullName"):
            value = getattr(top, key, None)
            if value and value.startswith(SOURCE_FAMILY):
                setattr(top, key, TABULAR_FAMILY + value[len(SOURCE_FAMILY):])


def main(source, target):
    font = TTFont(source)
    mapping = tabular_substitutions(font)
    if remap_cmap(font, mapping) == 0:
        sys.exit(f"{source}: no tabular figures to switch on")
    keep_plain_x(font)
    rename(font)
    font.save(target)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: make_tabular_font.py SOURCE.otf TARGET.otf")
    main(sys.argv[1], sys.argv[2])
