#!/usr/bin/env bash
# Runs scripts/uninstall-deps.sh against stand-in system tools and an apt log of its own: two runs of
# install-deps.sh (an earlier version's, without its mark, in a rotated, compressed copy of the log) among
# other installs, packages in the states each case says, and an apt-get whose simulations answer from the
# case's tables and which records every call. A table of one-transaction logs then tells which command lines
# are taken as install-deps.sh's. Everything the script sees lives in this test's own temporary folder; the real tools it needs
# are reached through small wrapper scripts there, so nothing outside that folder is ever changed.
set -euo pipefail
script="$(cd "$(dirname "$0")/../.." && pwd)/scripts/uninstall-deps.sh"
# The mark install-deps.sh puts on its installs, from that script itself: the two must agree.
mark="$(grep -o -- '-o Nimbral::[^ ]*' "$(dirname "$script")/install-deps.sh" || true)"
[ "$(grep -c . <<<"$mark")" -eq 1 ] || { echo "FAIL: install-deps.sh does not write one mark: '$mark'"; exit 1; }
bash_path="$(command -v bash)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
bin="$work/bin"
failures=0

fail() { echo "FAIL [$case_name]: $*"; failures=$((failures + 1)); }

stand_in() {
  cat >"$bin/$1"
  chmod +x "$bin/$1"
}

# The log: git installed by hand with two recommendations, then an earlier install-deps.sh (through sudo,
# without the mark) naming cmake and sox, then, in the current log, install-deps.sh with its mark for openbox,
# a package installed by hand, and one installed by hand with words close to the script's.
mkdir -p "$work/log"
gzip -c >"$work/log/history.log.1.gz" <<'LOG'

Start-Date: 2026-01-01  10:00:00
Commandline: apt-get install git
Install: git:amd64 (1:2.39.5-0+deb12u2), less:amd64 (590-2.1~deb12u2, automatic), ca-certificates:amd64 (20230311, automatic)
End-Date: 2026-01-01  10:00:09

Start-Date: 2026-01-01  10:05:00
Commandline: apt-get install -y -q --no-install-recommends cmake sox
Requested-By: ana (1000)
Install: cmake:amd64 (3.25.1-1), cmake-data:amd64 (3.25.1-1, automatic), libsox3:amd64 (14.4.2+git20190427-3.5, automatic), libsox-fmt-base:amd64 (14.4.2+git20190427-3.5, automatic), sensible-utils:amd64 (0.0.17+nmu1, automatic), sox:amd64 (14.4.2+git20190427-3.5)
End-Date: 2026-01-01  10:06:40
LOG
cat >"$work/log/history.log" <<LOG

Start-Date: 2026-02-01  09:00:00
Commandline: apt-get install -y -q --no-install-recommends $mark openbox
Requested-By: ana (1000)
Install: openbox:amd64 (3.6.1-10), libobt2v5:amd64 (3.6.1-10, automatic)
End-Date: 2026-02-01  09:00:30

Start-Date: 2026-02-02  09:00:00
Commandline: apt-get install python3-toml
Install: python3-toml:amd64 (0.10.2-1)
End-Date: 2026-02-02  09:00:05

Start-Date: 2026-02-03  09:00:00
Commandline: apt-get install -y --no-install-recommends xterm
Install: xterm:amd64 (379-1)
End-Date: 2026-02-03  09:00:05
LOG

# One run: $1 user id, $2 the log's file name ("history.log", or one that holds nothing), $3 the packages
# that an install since depends on (pairs "dependent:needed", space-separated), then the script's
# arguments. Sets status, out, err and calls (one line per apt-get call).
run_script() {
  local uid="$1" log="$2" dependents="$3"
  shift 3
  rm -rf "$bin" "$work/calls"
  mkdir -p "$bin"
  for tool in awk cat dirname basename gzip sort zcat; do
    printf '#!%s\nexec %q "$@"\n' "$bash_path" "$(command -v "$tool")" | stand_in "$tool"
  done
  stand_in apt-config <<TOOL
#!$bash_path
echo "history='$work/log/$log'"
TOOL
  stand_in dpkg <<TOOL
#!$bash_path
[ "\$1" = --print-architecture ] && echo amd64
TOOL
  # Every package of the log is installed, but for one removed with its configuration files kept.
  stand_in dpkg-query <<TOOL
#!$bash_path
for p in "\${@:3}"; do
  case "\$p" in
    libsox-fmt-base) echo "\$p config-files" ;;
    git | less | ca-certificates | cmake | cmake-data | libsox3 | sensible-utils | sox | openbox | libobt2v5 | python3-toml | xterm) echo "\$p installed" ;;
  esac
done
TOOL
  # Simulated autoremove (with the options that ignore recommendations and suggestions) frees the install's
  # packages, git's two recommendations and xterm, which nothing needs; a simulated purge takes its arguments
  # and their dependents.
  stand_in apt-get <<TOOL
#!$bash_path
echo "apt-get \$*" >>"$work/calls"
[[ " \$* " == *" -s "* ]] || exit 0
if [[ " \$* " == *" --auto-remove "* || " \$* " == *" autoremove "* ]]; then
  [[ " \$* " == *"APT::AutoRemove::RecommendsImportant=false"* && " \$* " == *"APT::AutoRemove::SuggestsImportant=false"* ]] || exit 0
  for p in cmake cmake-data libsox3 sensible-utils sox openbox libobt2v5 less ca-certificates xterm; do echo "Purg \$p [1.0]"; done
  exit 0
fi
option_value=0
for p in "\$@"; do
  if ((option_value)); then option_value=0; continue; fi
  case "\$p" in -o) option_value=1; continue ;; -* | purge) continue ;; esac
  echo "Purg \$p [1.0]"
  for pair in $dependents; do [ "\${pair#*:}" = "\$p" ] && echo "Purg \${pair%%:*} [1.0] [\$p:amd64 ]"; done
done
exit 0
TOOL
  stand_in id <<TOOL
#!$bash_path
echo $uid
TOOL
  status=0
  PATH="$bin" "$bash_path" "$script" "$@" >"$work/out" 2>"$work/err" </dev/null || status=$?
  out="$(cat "$work/out")"
  err="$(cat "$work/err")"
  calls="$(cat "$work/calls" 2>/dev/null || true)"
}

expect_in() { [[ "$2" == *"$1"* ]] || fail "expected '$1' in: $2"; }
expect_not_in() { [[ "$2" != *"$1"* ]] || fail "did not expect '$1' in: $2"; }
expect_status() { [ "$status" -eq "$1" ] || fail "exit status $status, expected $1; stderr: $err"; }
purges() { grep -v -- ' -s ' <<<"$calls" || true; }

# What both runs of install-deps.sh brought, less nothing: git's recommendations stay, the package removed
# with its configuration files left is purged.
brought="cmake cmake-data libobt2v5 libsox-fmt-base libsox3 openbox sensible-utils sox"

case_name="root purges what the install brought, from both logs"
run_script 0 history.log "" --yes
expect_status 0
[ "$(purges)" = "apt-get purge -y $brought" ] || fail "purged: $(purges)"
expect_in "the 8 packages install-deps.sh installed" "$out"
expect_in "without its mark, as its earlier versions wrote them, taken as its own: 1." "$out"
expect_not_in "git" "$(purges)"
expect_not_in "less" "$(purges)"
expect_not_in "python3-toml" "$(purges)"
expect_not_in "xterm" "$(purges)"

case_name="a dry run lists them and removes nothing, as any user"
run_script 1000 history.log "" --dry-run
expect_status 0
expect_in "nothing else needs: $brought" "$out"
[ -z "$(purges)" ] || fail "purged: $(purges)"

case_name="a package installed since needs one the install named"
run_script 0 history.log "python3-toml:sox" --yes
expect_status 1
expect_in "need some of those it did: python3-toml" "$err"
expect_in "Nothing was removed" "$err"
[ -z "$(purges)" ] || fail "purged: $(purges)"

case_name="a user without sudo is sent to root"
run_script 1000 history.log ""
expect_status 1
expect_in "sudo is not installed" "$err"
expect_in "su - -c \"bash $script\"" "$err"
[ -z "$(purges)" ] || fail "purged: $(purges)"

case_name="a log without install-deps.sh"
run_script 0 none.log ""
expect_status 1
expect_in "holds no install by install-deps.sh" "$err"
[ -z "$calls" ] || fail "apt-get ran: $calls"

# Which one-transaction logs are install-deps.sh's: the command line, and what the dry run then says ("" for
# a log it finds no install of the script's in).
while IFS='|' read -r what commandline said; do
  case_name="a log of one install: $what"
  printf '\nStart-Date: 2026-03-01  09:00:00\nCommandline: %s\nInstall: openbox:amd64 (3.6.1-10), libobt2v5:amd64 (3.6.1-10, automatic)\nEnd-Date: 2026-03-01  09:00:30\n' \
    "$commandline" >"$work/log/one.log"
  run_script 1000 one.log "" --dry-run
  if [ -z "$said" ]; then
    expect_status 1
    expect_in "holds no install by install-deps.sh" "$err"
  else
    expect_status 0
    expect_in "nothing else needs: libobt2v5 openbox"$'\n' "$out"$'\n'
    if [ "$said" = unmarked ]; then
      expect_in "without its mark, as its earlier versions wrote them, taken as its own: 1." "$out"
    else
      expect_not_in "without its mark" "$out"
    fi
  fi
  [ -z "$(purges)" ] || fail "purged: $(purges)"
done <<TABLE
marked, as install-deps.sh writes it|apt-get install -y -q --no-install-recommends $mark openbox|marked
unmarked, as its earlier versions wrote it|apt-get install -y -q --no-install-recommends openbox|unmarked
a person's, through apt|apt install -y -q --no-install-recommends openbox|
a person's, the options in another order|apt-get install -q -y --no-install-recommends openbox|
a person's, without recommendations left out|apt-get install -y -q openbox|
TABLE

if ((failures)); then exit 1; fi
echo "uninstall-deps.sh: all cases passed"
