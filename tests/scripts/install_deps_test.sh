#!/usr/bin/env bash
# Runs scripts/install-deps.sh against stand-in system tools: a package reported missing, a chosen user id,
# with or without sudo, and an apt-get that records how it was called.
set -euo pipefail
script="$(cd "$(dirname "$0")/../.." && pwd)/scripts/install-deps.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL [$case_name]: $*"; failures=$((failures + 1)); }

# One run: $1 user id, $2 "sudo" or "no-sudo", $3 apt-get exit status. Sets out, err, status.
run_script() {
  local uid="$1" with_sudo="$2" apt_status="$3" bin="$work/bin"
  rm -rf "$bin" "$work/calls"
  mkdir -p "$bin"
  for tool in bash grep cat env dirname basename cut tr; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
  # Like dpkg-query -W: a line for each installed package, an error and status 1 when one is not.
  cat >"$bin/dpkg-query" <<'TOOL'
#!/bin/bash
status=0
for p in "${@:3}"; do
  case "$p" in
    fonts-inter) echo "dpkg-query: no packages found matching $p" >&2; status=1 ;;
    sox) printf '%s:deinstall ok config-files ' "$p" ;;
    *) printf '%s:install ok installed ' "$p" ;;
  esac
done
exit $status
TOOL
  cat >"$bin/id" <<TOOL
#!/bin/bash
[ "\$1" = -un ] && echo someone || echo $uid
TOOL
  cat >"$bin/apt-get" <<TOOL
#!/bin/bash
echo "apt-get \$* frontend=\${DEBIAN_FRONTEND:-} uid=\${FAKE_ROOT:-caller}" >>"$work/calls"
exit $apt_status
TOOL
  if [ "$with_sudo" = sudo ]; then
    # Like sudo's default env_reset: the caller's environment does not reach the command.
    cat >"$bin/sudo" <<TOOL
#!/bin/bash
exec env -i PATH="$bin" FAKE_ROOT=root "\$@"
TOOL
  fi
  chmod +x "$bin"/*
  status=0
  PATH="$bin" DEBIAN_FRONTEND=readline "$bin/bash" "$script" >"$work/out" 2>"$work/err" || status=$?
  out="$(cat "$work/out")"
  err="$(cat "$work/err")"
  calls="$(cat "$work/calls" 2>/dev/null || true)"
}

expect_in() { [[ "$2" == *"$1"* ]] || fail "expected '$1' in: $2"; }

case_name="normal user without sudo"
run_script 1000 no-sudo 0
[ "$status" -ne 0 ] || fail "exit status 0"
expect_in "missing Debian packages: fonts-inter sox" "$out"
expect_in "sudo is not installed" "$err"
expect_in "su -c \"bash $script\"" "$err"
[ -z "$calls" ] || fail "apt-get ran: $calls"

case_name="normal user with sudo"
run_script 1000 sudo 0
[ "$status" -eq 0 ] || fail "exit status $status: $err"
expect_in "apt-get update -q frontend=noninteractive uid=root" "$calls"
expect_in "apt-get install -y -q --no-install-recommends fonts-inter sox frontend=noninteractive uid=root" "$calls"

case_name="root"
run_script 0 no-sudo 0
[ "$status" -eq 0 ] || fail "exit status $status: $err"
expect_in "apt-get install -y -q --no-install-recommends fonts-inter sox frontend=noninteractive uid=caller" "$calls"

case_name="apt-get fails"
run_script 0 no-sudo 100
[ "$status" -ne 0 ] || fail "exit status 0"
expect_in "apt-get install fonts-inter sox" "$err"
[ "$(grep -c . <<<"$calls")" -eq 1 ] || fail "went on after a failed update: $calls"

if ((failures)); then exit 1; fi
echo "install-deps.sh: all cases passed"
