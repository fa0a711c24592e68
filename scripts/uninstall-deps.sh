#!/usr/bin/env bash
# Removes the Debian packages that install-deps.sh installed, and nothing else.
#
#   uninstall-deps.sh [--dry-run] [--yes]
#
# apt's log (/var/log/apt/history.log, and its rotated copies history.log.1.gz...) keeps every run of
# install-deps.sh as an `apt-get install -y -q --no-install-recommends -o Nimbral::InstallDeps=1 NAMES`
# transaction, with every package it installed, named or pulled in: the option is a mark only that script
# writes. Its earlier versions wrote the same command without the mark; such a transaction is taken as its
# own too, though one a person typed with those same words looks just the same (the script says how many it
# took so). This purges the named ones and those it pulled in that nothing else installed still needs.
# `apt-get autoremove` alone would not do: it keeps what an installed package merely recommends or suggests
# (on a minimal Debian 12, util-linux's recommendation sensible-utils; apt's suggestion dpkg-dev, which keeps
# the compilers), and told to ignore those, it also takes away packages of other programs that came in as
# recommendations (git's ca-certificates and ssh client, where git was installed first). So the set purged
# is what autoremove so told would take, less what the install did not bring.
#
# --dry-run lists what would be purged and changes nothing (it needs no root). --yes lets apt-get purge
# without asking; without it apt-get lists what it removes and asks first.
set -euo pipefail

dry_run=0
yes=()
for arg in "$@"; do
  case "$arg" in
    --dry-run) dry_run=1 ;;
    --yes | -y) yes=(-y) ;;
    *)
      echo "usage: uninstall-deps.sh [--dry-run] [--yes]" >&2
      exit 2
      ;;
  esac
done

me="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
native="$(dpkg --print-architecture)"

# The transactions of install-deps.sh: "requested NAME" for each package it named, "brought NAME" for each
# package the transaction installed, "unmarked" for each one without its mark. Names carry no architecture
# where it is the machine's own.
history=/var/log/apt/history.log
eval "$(apt-config shell history Dir::Log::History/f 2>/dev/null || true)"
shopt -s nullglob
logs=("$history"*)
shopt -u nullglob
declare -A requested=() brought=()
unmarked=0
if ((${#logs[@]} > 0)); then
  while read -r kind name; do
    case "$kind" in
      requested) requested[$name]=1 ;;
      brought) brought[$name]=1 ;;
      unmarked) unmarked=$((unmarked + 1)) ;;
    esac
  done < <(zcat -f "${logs[@]}" | awk -v arch="$native" '
    function bare(name) { sub(":(" arch "|all)$", "", name); return name }
    BEGIN {
      words = "Commandline: apt-get install -y -q --no-install-recommends "
      marked = words "-o Nimbral::InstallDeps=1 "
    }
    /^Start-Date:/ { ours = 0 }
    /^Commandline: / {
      if (index($0, marked) == 1) names = substr($0, length(marked) + 1)
      else if (index($0, words) == 1) { names = substr($0, length(words) + 1); print "unmarked" }
      else next
      ours = 1
      n = split(names, list, " ")
      for (i = 1; i <= n; i++) print "requested", bare(list[i])
      next
    }
    ours && /^Install: / {
      n = split(substr($0, 10), parts, /\), /)
      for (i = 1; i <= n; i++) { name = parts[i]; sub(/ \(.*/, "", name); print "brought", bare(name) }
    }')
fi
if ((${#brought[@]} == 0)); then
  echo "uninstall-deps.sh: apt's log ($history*) holds no install by install-deps.sh, so there is nothing this script knows to remove." >&2
  echo "Its line \"install-deps.sh: missing Debian packages: ...\" named the packages it installed; apt-get purge removes them by name." >&2
  exit 1
fi

# What of it is still there: installed, or removed with its configuration files left.
declare -A installed=() leftover=()
while read -r name status; do
  [ -n "${brought[$name]:-}" ] || continue
  case "$status" in
    installed | half-installed | unpacked | half-configured | triggers-awaited | triggers-pending) installed[$name]=1 ;;
    config-files) leftover[$name]=1 ;;
  esac
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${!brought[@]}" 2>/dev/null || true)

names_to_remove=()
for name in "${!requested[@]}"; do
  [ -z "${installed[$name]:-}" ] || names_to_remove+=("$name")
done

# The packages apt-get prints as purged ("Purg NAME [version]") in a simulation of its arguments.
simulated_purges() {
  apt-get -s -q -o Debug::NoLocking=1 -o APT::AutoRemove::RecommendsImportant=false \
    -o APT::AutoRemove::SuggestsImportant=false "$@" | awk '$1 == "Purg" { print $2 }'
}
if ((${#names_to_remove[@]} > 0)); then
  freed="$(simulated_purges purge --auto-remove "${names_to_remove[@]}")"
else
  freed="$(simulated_purges autoremove --purge)"
fi

purge=()
for name in $freed; do
  name="${name%:"$native"}"
  [ -z "${installed[$name]:-}" ] || purge+=("$name")
done
kept=$((${#installed[@]} - ${#purge[@]}))
purge+=("${!leftover[@]}")
if ((${#purge[@]} == 0)); then
  echo "uninstall-deps.sh: none of the packages install-deps.sh installed is left to remove."
  exit 0
fi
mapfile -t purge < <(printf "%s\n" "${purge[@]}" | LC_ALL=C sort)

# Purging them must not take anything else with it: a package installed since that depends on one of them.
declare -A chosen=()
for name in "${purge[@]}"; do chosen[$name]=1; done
others=()
for name in $(simulated_purges purge "${purge[@]}"); do
  name="${name%:"$native"}"
  [ -n "${chosen[$name]:-}" ] || others+=("$name")
done
if ((${#others[@]} > 0)); then
  echo "uninstall-deps.sh: these packages, which install-deps.sh did not install, need some of those it did: ${others[*]}" >&2
  echo "Nothing was removed. Remove those first (apt-get purge) and run this again, or remove by hand only what you want gone." >&2
  exit 1
fi

if ((unmarked > 0)); then
  echo "uninstall-deps.sh: installs with install-deps.sh's words but without its mark, as its earlier versions wrote them, taken as its own: $unmarked. An install you typed yourself with those same words cannot be told apart from them, and what it brought is counted here too."
fi
echo "uninstall-deps.sh: the ${#purge[@]} packages install-deps.sh installed that nothing else needs: ${purge[*]}"
if ((kept > 0)); then
  echo "uninstall-deps.sh: $kept more that it installed stay, since other installed packages need them or you installed them yourself since"
fi
if ((dry_run)); then
  echo "uninstall-deps.sh: --dry-run: nothing removed"
  exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "uninstall-deps.sh: removing them needs root, and sudo is not installed. As root (su asks for root's password):" >&2
    echo "    su - -c \"bash $(printf %q "$me")\"" >&2
    exit 1
  fi
  as_root=(sudo)
fi
"${as_root[@]}" apt-get purge "${yes[@]}" "${purge[@]}"
