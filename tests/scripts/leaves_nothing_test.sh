#!/usr/bin/env bash
# The GUI test programs leave nothing behind, whatever the font cache holds: a few of their tests (a window
# test, two controller tests in one process that each point HOME at a folder of their own, and the program
# started by a test) run with a temporary folder, a home folder and a font set of this test's own, whose
# fonts no cache covers yet, as right after fonts are installed for a user who cannot write the system's
# cache; fontconfig then writes its cache wherever the programs let it. Afterwards the temporary folder
# and the home folder must be empty.
#
#   tests/scripts/leaves_nothing_test.sh UI_TESTS APP_TESTS FONT_FILE
set -euo pipefail
ui_tests="$1"
app_tests="$2"
font="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/tmp" "$work/home" "$work/fonts"

# One font, copied where no cache knows it.
cp "$font" "$work/fonts/"
cat >"$work/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$work/fonts</dir>
  <cachedir prefix="xdg">fontconfig</cachedir>
  <cachedir>~/.fontconfig</cachedir>
</fontconfig>
EOF

run() {
  env -u XDG_CACHE_HOME -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_RUNTIME_DIR \
    TMPDIR="$work/tmp" HOME="$work/home" FONTCONFIG_FILE="$work/fonts.conf" \
    QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy "$@" >"$work/out.txt" 2>&1 || {
    cat "$work/out.txt"
    echo "FAIL: $* did not pass"
    exit 1
  }
}
run "$ui_tests" --gtest_filter='WindowViewTest.NoticesPushTheHeaderDownBy40PxEach'
run "$app_tests" --gtest_filter='DialogsInWindowTest.ExportFormatAndBitDepthCycleByMouseAndPersist:DialogsInWindowTest.DeletePresetRemovesItOnlyWhenConfirmed:ProgramStart.MissingFontsAreShownOnTheStartingStreamWhichClosesOnceTheWindowIsUp'

failures=0
for folder in tmp home; do
  left="$(cd "$work/$folder" && find . -mindepth 1 | sort)"
  if [ -n "$left" ]; then
    echo "FAIL: the tests left this in the $folder folder:"
    echo "$left" | head -40
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] && echo "the temporary and home folders are empty after the tests"
exit "$failures"
