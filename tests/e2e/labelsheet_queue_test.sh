#!/usr/bin/env bash
# labelsheet --printer on a CUPS queue whose printer marks only part of the paper (margins.ppd: from 5 mm
# in on the left and 10 mm down from the top): the queue gets the very PDF that -o writes, from the
# printable area's corner or, with --origin paper, from the paper's; --check names the labels that area
# cuts; printer profiles move and thin the bars of --printer on their queue. Also: labelsheet links no Qt
# widgets or print support.
# Usage: labelsheet_queue_test.sh path/to/labelsheet
set -euo pipefail
labelsheet=$1
here=$(cd "$(dirname "$0")" && pwd)
for tool in /usr/sbin/cupsd /usr/sbin/lpadmin /usr/sbin/cupsreject lpstat pdftotext ldd; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh installs it)" >&2; exit 1; }
done
source "$here/cups_queue.sh"
work=$(mktemp -d /tmp/labelsheet-queue-test.XXXXXX)
cleanup() { cups_queue_stop; rm -rf "$work"; }
trap cleanup EXIT
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# Printer profiles only from this test's folder.
export XDG_CONFIG_HOME="$work/config"

if ldd "$labelsheet" | grep -E -q 'libQt6(Widgets|PrintSupport)'; then
    fail "labelsheet links Qt widgets or print support:"
    ldd "$labelsheet" | grep Qt6 >&2
fi

cups_queue_start margins "$here/margins.ppd"

# 24 GTIN-13 numbers, the check digit by the standard's weights (1, 3, 1, 3, ... from the left).
gtin() {
    local body=$1 sum=0 i
    for ((i = 0; i < 12; i++)); do sum=$((sum + ${body:i:1} * (i % 2 ? 3 : 1))); done
    echo "$body$(((10 - sum % 10) % 10))"
}
for n in $(seq 1 24); do gtin "$(printf '400638133%03d' "$n")"; done >"$work/codes.txt"
[ "$(head -1 "$work/codes.txt")" = 4006381330015 ] || fail "test data: $(head -1 "$work/codes.txt")"
sheet=(--symbology gtin13 --data "$work/codes.txt" --labels-per-row 3 --rows 8 --hgap 40 --vpitch 35)

jobs_seen=0
# The next job the queue's backend wrote, in $job.
next_job() {
    jobs_seen=$((jobs_seen + 1))
    job="$CUPS_WORK/jobs/job-$jobs_seen.job"
    local waited
    for waited in $(seq 1 600); do
        [ -s "$job" ] && return
        sleep 0.1
    done
    echo "no job $jobs_seen reached the queue" >&2
    exit 1
}
# The job must be, byte for byte, the PDF that -o writes with the given options.
same_as_file() {
    local what=$1 job=$2
    shift 2
    "$labelsheet" "$@" -o "$work/file.pdf" 2>"$work/err" || { cat "$work/err" >&2; fail "$what: -o failed"; return; }
    cmp -s "$job" "$work/file.pdf" || fail "$what: the queue's job differs from labelsheet $* -o"
}
# The first word's left and top edge in mm, from pdftotext's boxes (points).
first_word_mm() {
    pdftotext -bbox "$1" - | awk -F'"' '/<word/ { printf "%.3f %.3f\n", $2 * 25.4 / 72, $4 * 25.4 / 72; exit }'
}
near() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= t) }'; }

# From the printable area's corner (the default for a grid in mm, as the window programs print): the
# queue's job is -o's with the area's corner as offsets; with --origin paper it is -o's as it stands. The
# module is kept exact (--no-snap) where figures are compared with the window programs' layout.
"$labelsheet" "${sheet[@]}" --top 15 --left 20 --printer margins --no-snap 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
next_job
printable=$job
same_as_file "origin printable" "$printable" "${sheet[@]}" --top 15 --left 20 --offset-x 5 --offset-y 10
"$labelsheet" "${sheet[@]}" --top 15 --left 20 --printer margins --origin paper --no-snap 2>"$work/err" ||
    { cat "$work/err" >&2; exit 1; }
next_job
paper=$job
same_as_file "origin paper" "$paper" "${sheet[@]}" --top 15 --left 20
# Where the layout says, by hand: the first digit stands 2.125 mm left of the bars (left 20), its top
# 11 mm below the bars' top (top 15).
read -r x y < <(first_word_mm "$paper")
near "$x" 17.875 0.1 && near "$y" 26 0.1 || fail "origin paper: the first digit is at $x, $y mm"
read -r x y < <(first_word_mm "$printable")
near "$x" 22.875 0.1 && near "$y" 36 0.1 || fail "origin printable: the first digit is at $x, $y mm"

# --check with the queue: the labels its printable area cuts are a defect, named; a print run warns.
check() {
    status=0
    "$labelsheet" "${sheet[@]}" "$@" --check --printer margins --no-snap 2>"$work/err" || status=$?
}
check --top 18 --left 20
if [ "$status" -ne 1 ] ||
    ! grep -q "label 22 (page 1, row 8, column 1) is cut .* by the bottom edge of the printer's printable area" \
        "$work/err" || ! grep -q "labels cut: 22, 23, 24" "$work/err"; then
    fail "the last row, 10 mm lower on this queue, must be cut at the area's bottom (287 mm); got $status:"
    cat "$work/err" >&2
fi
check --top 18 --left 20 --origin paper
[ "$status" -eq 0 ] || { fail "from the paper's corner the same sheet fits; got $status:"; cat "$work/err" >&2; }
check --top 15 --left 3 --origin paper
if [ "$status" -ne 1 ] ||
    ! grep -q "label 1 (page 1, row 1, column 1) is cut 4.125 mm by the left edge" "$work/err" ||
    ! grep -q "labels cut: 1, 4, 7, 10, 13, 16, 19, 22" "$work/err"; then
    fail "the first column, its digit at 0.875 mm, must be cut at 5 mm; got $status:"
    cat "$work/err" >&2
fi
"$labelsheet" "${sheet[@]}" --top 18 --left 20 --printer margins --no-snap 2>"$work/err" ||
    { cat "$work/err" >&2; exit 1; }
next_job
grep -q "warning: 3 labels are cut by the printer's printable area: 22, 23, 24 (--check names the first)" "$work/err" &&
    grep -q "note: on printer margins the sheet is measured from the printable area's corner, 5.00 mm right and 10.00 mm down of the paper's; --origin paper" "$work/err" ||
    { fail "a print run that the printable area cuts must warn, and name --origin paper:"; cat "$work/err" >&2; }

# Printer profiles: saved and shown without a sheet, applied by --printer on their queue. First the offsets
# alone, whose effect is known by hand: the first digit 1.2 mm left and 0.7 mm down of where it stood.
"$labelsheet" --save-profile margins --offset-x -1.2 --offset-y 0.7 2>"$work/err" ||
    { cat "$work/err" >&2; fail "--save-profile failed"; }
[ -f "$XDG_CONFIG_HOME/labelsheets/printers/margins" ] || fail "no profile file under \$XDG_CONFIG_HOME"
"$labelsheet" "${sheet[@]}" --top 15 --left 20 --printer margins --no-snap 2>"$work/err" ||
    { cat "$work/err" >&2; exit 1; }
grep -q "printer profile of margins: --offset-x -1.20 --offset-y 0.70" "$work/err" ||
    fail "the run does not say it used the profile: $(cat "$work/err")"
next_job
read -r x y < <(first_word_mm "$job")
near "$x" 21.675 0.1 && near "$y" 36.7 0.1 ||
    fail "the profile must move the sheet 1.2 mm left and 0.7 mm down; the first digit is at $x, $y mm"
# Then all four: the job is -o's with them and the printable area's corner.
"$labelsheet" --save-profile margins --offset-x -1.2 --offset-y 0.7 --bar-width-reduction 0.085 \
    --snap-dpi 300 2>"$work/err" || { cat "$work/err" >&2; fail "--save-profile failed"; }
shown=$("$labelsheet" --show-profile margins)
[ "$shown" = "--offset-x -1.20 --offset-y 0.70 --bar-width-reduction 0.085 --snap-dpi 300" ] ||
    fail "--show-profile printed '$shown'"
"$labelsheet" "${sheet[@]}" --top 15 --left 20 --printer margins 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
# The profile's reduction is whole dots of the resolution it snaps to: no warning contradicts it.
if grep -q "more than one dot" "$work/err"; then fail "a warning contradicts the profile: $(cat "$work/err")"; fi
next_job
same_as_file "with the profile" "$job" "${sheet[@]}" --top 15 --left 20 --offset-x 3.8 --offset-y 10.7 \
    --bar-width-reduction 0.085 --snap-dpi 300
# Nor for a printer that spreads two dots, as a calibration measures it.
"$labelsheet" "${sheet[@]}" --top 15 --left 20 --printer margins --bar-width-reduction 0.169 2>"$work/err" ||
    { cat "$work/err" >&2; exit 1; }
if grep -q "more than one dot" "$work/err"; then fail "a warning contradicts two dots: $(cat "$work/err")"; fi
next_job
# The command line overrides the profile option by option; --no-profile leaves it out.
"$labelsheet" "${sheet[@]}" --top 15 --left 20 --printer margins --offset-x 0 --snap-dpi 600 2>"$work/err" ||
    { cat "$work/err" >&2; exit 1; }
next_job
same_as_file "options over the profile" "$job" "${sheet[@]}" --top 15 --left 20 --offset-x 5 \
    --offset-y 10.7 --bar-width-reduction 0.085 --snap-dpi 600
"$labelsheet" "${sheet[@]}" --top 15 --left 20 --printer margins --no-profile --no-snap 2>"$work/err" ||
    { cat "$work/err" >&2; exit 1; }
next_job
cmp -s "$job" "$printable" || fail "--no-profile must print as without a profile"
# A queue not installed may have a profile; one without a profile says so.
"$labelsheet" --save-profile "Not Yet Installed" --offset-y 2 2>/dev/null || fail "--save-profile for a new queue"
[ "$("$labelsheet" --show-profile "Not Yet Installed")" = "--offset-x 0.00 --offset-y 2.00 --bar-width-reduction 0.00" ] ||
    fail "the new queue's profile"
status=0
"$labelsheet" --show-profile nowhere 2>"$work/err" >/dev/null || status=$?
[ "$status" -eq 1 ] && grep -q "no printer profile for nowhere" "$work/err" ||
    { fail "--show-profile of a queue without a profile: $status"; cat "$work/err" >&2; }

# Queue names come from outside: none may name a file outside the profiles' folder.
before=$(cd "$work" && find . | sort)
for name in ".." "." "../escape" "a/b" "/tmp/abs" $'new\nline' $'esc\e[2J' ""; do
    for action in --save-profile --show-profile; do
        status=0
        "$labelsheet" "$action" "$name" 2>"$work/err" >/dev/null || status=$?
        [ "$status" -eq 2 ] || fail "$action '$name' gave $status: $(cat "$work/err")"
    done
done
[ "$(cd "$work" && find . | grep -v '^./err$' | sort)" = "$(grep -v '^./err$' <<<"$before")" ] ||
    fail "a refused queue name changed files"
status=0
"$labelsheet" --save-profile margins --data "$work/codes.txt" 2>"$work/err" || status=$?
[ "$status" -eq 2 ] || fail "--save-profile with a data file must be a usage error; got $status"
status=0
"$labelsheet" "${sheet[@]}" --top 15 --left 20 -o "$work/x.pdf" --origin paper 2>"$work/err" || status=$?
[ "$status" -eq 2 ] && grep -q -- "--origin applies to --printer only" "$work/err" ||
    fail "--origin without a queue: $status $(cat "$work/err")"

# --check on a queue the server does not know: the queue's area cannot be read, and that is said.
status=0
"$labelsheet" "${sheet[@]}" --top 15 --left 20 --check --printer nosuch 2>"$work/err" || status=$?
[ "$status" -eq 1 ] && grep -q "no printer named 'nosuch' (available: margins)" "$work/err" ||
    fail "--check --printer with an unknown queue: $status $(cat "$work/err")"

# A queue that refuses the job: a printer error with CUPS' reason, exit 1, no summary claiming a print.
/usr/sbin/cupsreject margins
status=0
"$labelsheet" "${sheet[@]}" --top 15 --left 20 --printer margins 2>"$work/err" || status=$?
if [ "$status" -ne 1 ] || ! grep -q "printer margins refused the job: .*not accepting" "$work/err" ||
    grep -q "labels printed" "$work/err"; then
    fail "a refused job must fail with CUPS' reason; got $status:"
    cat "$work/err" >&2
fi

exit $((failures > 0))
