#!/usr/bin/env bash
# Runs scripts/install-deps.sh against stand-in system tools: packages installed or not as each case says, a
# chosen user id, sudo absent, letting the user in or refusing, and an apt-get that records how it was
# called. Everything the script sees lives in this test's own temporary folder: the real tools it needs are
# reached through small wrapper scripts there, so nothing outside that folder is ever changed.
set -euo pipefail
script="$(cd "$(dirname "$0")/../.." && pwd)/scripts/install-deps.sh"
bash_path="$(command -v bash)"
setsid_path="$(command -v setsid)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
bin="$work/bin"
failures=0

# The script's own list, so that the nothing-installed case expects every package in its order.
eval "$(sed -n '/^PACKAGES=(/,/^)/p' "$script")"

fail() { echo "FAIL [$case_name]: $*"; failures=$((failures + 1)); }

# Writes an executable stand-in: $1 its name, its text on standard input.
stand_in() {
  cat >"$bin/$1"
  chmod +x "$bin/$1"
}

# One run: $1 user id, $2 sudo ("none", "lets-in" or "refuses": asks for a password with no terminal),
# $3 the packages installed ("none", "some" or "all"), $4 apt-get's exit status, then the script's arguments.
# Sets status, out, err and calls (one line per apt-get or sudo -v call).
run_script() {
  local uid="$1" sudo_kind="$2" installed="$3" apt_status="$4"
  shift 4
  rm -rf "$bin" "$work/calls"
  mkdir -p "$bin"
  for tool in cat env dirname basename; do
    printf '#!%s\nexec %q "$@"\n' "$bash_path" "$(command -v "$tool")" | stand_in "$tool"
  done
  # Like dpkg-query -W -f=FORMAT: FORMAT for each package it knows, with escapes read; an error and status 1
  # when one is not known. "some" leaves one package unknown, one removed with its configuration kept, and
  # one known but not installed.
  stand_in dpkg-query <<TOOL
#!$bash_path
format="\${2#-f=}"
status=0
for p in "\${@:3}"; do
  state="install ok installed"
  case "$installed:\$p" in
    none:* | some:fonts-inter) echo "dpkg-query: no packages found matching \$p" >&2; status=1; continue ;;
    some:sox) state="deinstall ok config-files" ;;
    some:ffmpeg) state="unknown ok not-installed" ;;
  esac
  line="\${format//'\${Package}'/\$p}"
  printf '%b' "\${line//'\${Status}'/\$state}"
done
exit \$status
TOOL
  stand_in id <<TOOL
#!$bash_path
[ "\$1" = -un ] && echo someone || echo $uid
TOOL
  # The script's owner, named when root is told to build as someone else.
  stand_in stat <<TOOL
#!$bash_path
echo ana
TOOL
  stand_in apt-get <<TOOL
#!$bash_path
echo "apt-get \$* frontend=\${DEBIAN_FRONTEND:-} uid=\${FAKE_ROOT:-caller}" >>"$work/calls"
exit $apt_status
TOOL
  case "$sudo_kind" in
    lets-in)
      # Like sudo's default env_reset: the caller's environment does not reach the command.
      stand_in sudo <<TOOL
#!$bash_path
if [ "\$1" = -v ]; then echo "sudo -v" >>"$work/calls"; exit 0; fi
exec env -i PATH="$bin" FAKE_ROOT=root "\$@"
TOOL
      ;;
    refuses)
      stand_in sudo <<TOOL
#!$bash_path
echo "sudo \$*" >>"$work/calls"
echo "sudo: a terminal is required to read the password" >&2
exit 1
TOOL
      ;;
  esac
  status=0
  # In a session of its own the script has no terminal, wherever the test itself runs.
  PATH="$bin" DEBIAN_FRONTEND=readline "$setsid_path" -w "$bash_path" "$script" "$@" \
    >"$work/out" 2>"$work/err" </dev/null || status=$?
  out="$(cat "$work/out")"
  err="$(cat "$work/err")"
  calls="$(cat "$work/calls" 2>/dev/null || true)"
}

expect_in() { [[ "$2" == *"$1"* ]] || fail "expected '$1' in: $2"; }
expect_not_in() { [[ "$2" != *"$1"* ]] || fail "did not expect '$1' in: $2"; }
expect_status() { [ "$status" -eq "$1" ] || fail "exit status $status, expected $1; stderr: $err"; }

case_name="nothing installed, root, run on its own"
run_script 0 none none 0
expect_status 0
expect_in "missing Debian packages: ${PACKAGES[*]}"$'\n' "$out"$'\n'
expect_in "apt-get update -q frontend=noninteractive uid=caller" "$calls"
expect_in "apt-get install -y -q --no-install-recommends -o Nimbral::InstallDeps=1 ${PACKAGES[*]} frontend=noninteractive uid=caller" "$calls"
expect_in "installed; now, as ana (not as root), run \`bash scripts/run.sh\`" "$out"

case_name="some installed, user with sudo"
run_script 1000 lets-in some 0 --from "bash scripts/run.sh"
expect_status 0
expect_in "missing Debian packages: fonts-inter sox ffmpeg"$'\n' "$out"$'\n'
[ "$(head -n1 <<<"$calls")" = "sudo -v" ] || fail "sudo was not asked first: $calls"
expect_in "apt-get update -q frontend=noninteractive uid=root" "$calls"
expect_in "apt-get install -y -q --no-install-recommends -o Nimbral::InstallDeps=1 fonts-inter sox ffmpeg frontend=noninteractive uid=root" "$calls"
expect_in "the packages are installed" "$out"

case_name="all installed"
run_script 1000 none all 0 --from "bash scripts/run.sh"
expect_status 0
[ -z "$out$err$calls" ] || fail "said or ran something: $out$err$calls"
run_script 1000 none all 0
expect_status 0
expect_in "every package is installed; run \`bash scripts/run.sh\`" "$out"

case_name="user without sudo"
run_script 1000 none some 0 --from "bash scripts/test.sh"
expect_status 1
expect_in "sudo is not installed" "$err"
expect_in "su - -c \"bash $script\"" "$err"
expect_in "su - -c \"apt-get install -y sudo && usermod -aG sudo someone\"" "$err"
expect_in "Then run \`bash scripts/test.sh\` again." "$err"
[ -z "$calls" ] || fail "apt-get ran: $calls"

case_name="sudo asks for a password with no terminal"
run_script 1000 refuses none 0 --from "bash scripts/test.sh"
expect_status 1
expect_in "sudo needs your password, and this command has no terminal to ask for it on" "$err"
expect_in "su - -c \"bash $script\"" "$err"
expect_not_in "usermod" "$err"
expect_not_in "installing the packages failed" "$err"
[ "$calls" = "sudo -v" ] || fail "went on after sudo refused: $calls"

case_name="apt-get fails"
run_script 0 none some 100 --from "bash scripts/run.sh"
expect_status 1
expect_in "installing the packages failed (see apt-get's messages above)" "$err"
expect_in "apt-get install fonts-inter sox ffmpeg" "$err"
[ "$(grep -c . <<<"$calls")" -eq 1 ] || fail "went on after a failed update: $calls"

if ((failures)); then exit 1; fi
echo "install-deps.sh: all cases passed"
