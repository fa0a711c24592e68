#!/usr/bin/env bash
# Runs scripts/uninstall-deps.sh against stand-in system tools and an apt log of its own: two runs of
# install-deps.sh (one in a rotated, compressed copy of the log) among other installs, packages in the
# states each case says, and an apt-get whose simulations answer from the case's tables and which records
# every call. Everything the script sees lives in this test's own temporary folder; the real tools it needs
# are reached through small wrapper scripts there, so nothing outside that folder is ever changed.
set -euo pipefail
script="$(cd "$(dirname "$0")/../.." && pwd)/scripts/uninstall-deps.sh"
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

# The log: git installed by hand with two recommendations, then install-deps.sh (through sudo) naming cmake
# and sox, then, in the current log, install-deps.sh again for openbox and a package installed by hand.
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
cat >"$work/log/history.log" <<'LOG'

Start-Date: 2026-02-01  09:00:00
Commandline: apt-get install -y -q --no-install-recommends openbox
Install: openbox:amd64 (3.6.1-10), libobt2v5:amd64 (3.6.1-10, automatic)
End-Date: 2026-02-01  09:00:30

Start-Date: 2026-02-02  09:00:00
Commandline: apt-get install python3-toml
Install: python3-toml:amd64 (0.10.2-1)
End-Date: 2026-02-02  09:00:05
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
    git | less | ca-certificates | cmake | cmake-data | libsox3 | sensible-utils | sox | openbox | libobt2v5 | python3-toml) echo "\$p installed" ;;
  esac
done
TOOL
  # Simulated autoremove (with the options that ignore recommendations and suggestions) frees the install's
  # packages and git's two recommendations; a simulated purge takes its arguments and their dependents.
  stand_in apt-get <<TOOL
#!$bash_path
echo "apt-get \$*" >>"$work/calls"
[[ " \$* " == *" -s "* ]] || exit 0
if [[ " \$* " == *" --auto-remove "* || " \$* " == *" autoremove "* ]]; then
  [[ " \$* " == *"APT::AutoRemove::RecommendsImportant=false"* && " \$* " == *"APT::AutoRemove::SuggestsImportant=false"* ]] || exit 0
  for p in cmake cmake-data libsox3 sensible-utils sox openbox libobt2v5 less ca-certificates; do echo "Purg \$p [1.0]"; done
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
expect_not_in "git" "$(purges)"
expect_not_in "less" "$(purges)"
expect_not_in "python3-toml" "$(purges)"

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

if ((failures)); then exit 1; fi
echo "uninstall-deps.sh: all cases passed"
