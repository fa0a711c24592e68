#!/bin/sh
# Puts back the time stamp of the list of moc JSON files (the argument) that Qt's automoc parser has just
# rewritten, when neither the list nor any file it names changed since the stamp was kept; otherwise
# keeps the new stamp. Make then sees an unchanged list as unchanged.
list="$1"
kept="$1.kept"
if [ -f "$kept" ] && cmp -s "$list" "$kept"; then
  newer=""
  while IFS= read -r json; do
    if [ -n "$json" ] && [ "$json" -nt "$kept" ]; then newer=1; fi
  done < "$list"
  if [ -z "$newer" ]; then
    touch -r "$kept" "$list"
    exit 0
  fi
fi
cp -p "$list" "$kept"
