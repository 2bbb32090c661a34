#!/usr/bin/env bash
# The first sheet on real CUPS queues, as new users print it: a Letter queue at 203 dpi whose printable area
# begins 4.23 mm inside the paper (letter203.ppd) and an A4 one with 5 and 10 mm margins (margins.ppd).
# A catalogue sheet lands where it lands in a file (from the paper's corner), the module is snapped to a
# queue's known resolution, 96 GTIN-13 labels printed on the 203 dpi queue all read as themselves in
# Ghostscript and poppler without anti-aliasing (as the printer fills whole dots), and --check says what the
# run would do before anything prints.
# Usage: labelsheet_first_sheet_test.sh path/to/labelsheet
set -euo pipefail
labelsheet=$1
here=$(cd "$(dirname "$0")" && pwd)
for tool in /usr/sbin/cupsd /usr/sbin/lpadmin lpstat gs pdftoppm pdftotext zbarimg; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh installs it)" >&2; exit 1; }
done
source "$here/cups_queue.sh"
work=$(mktemp -d /tmp/labelsheet-first-sheet.XXXXXX)
cleanup() { cups_queue_stop; rm -rf "$work"; }
trap cleanup EXIT
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
export XDG_CONFIG_HOME="$work/config" # no user's printer profiles or sheets

cups_queue_start office "$here/letter203.ppd"
cups_queue_add margins "$here/margins.ppd"

# GTIN-13 numbers: 12 digits from a fixed seed, the check digit by the standard's weights (1, 3, ... from
# the left).
gtin() {
    local body=$1 sum=0 i
    for ((i = 0; i < 12; i++)); do sum=$((sum + ${body:i:1} * (i % 2 ? 3 : 1))); done
    echo "$body$(((10 - sum % 10) % 10))"
}
awk 'BEGIN { srand(28); for (n = 0; n < 96; n++) { s = ""; for (i = 0; i < 12; i++) s = s int(rand() * 10); print s } }' |
    while read -r body; do gtin "$body"; done >"$work/codes.txt"
[ "$(wc -l <"$work/codes.txt")" -eq 96 ] || fail "test data: $(wc -l <"$work/codes.txt") codes"
[ "$(gtin 400638133393)" = 4006381333931 ] || fail "the check digit of GS1's example"

jobs_seen=0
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
first_word_mm() {
    pdftotext -bbox "$1" - | awk -F'"' '/<word/ { printf "%.3f %.3f\n", $2 * 25.4 / 72, $4 * 25.4 / 72; exit }'
}
near() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= t) }'; }
run() {
    status=0
    "$labelsheet" "$@" 2>"$work/err" || status=$?
}

# --- The clerk: Avery 5160 on the Letter office printer. The sheet is measured from the paper's corner,
# so the queue's job is the very PDF -o writes with the queue's 203 dpi.
sheet=(--symbology gtin13 --data "$work/codes.txt" --sheet 5160)
run "${sheet[@]}" --check --printer office
if [ "$status" -ne 0 ] || ! grep -q "check: no defect found" "$work/err" ||
    ! grep -q "the letter-3x10-66.7x25.4 sheet is measured from the paper's corner on printer office (its printable area begins 4.23 mm right and 4.23 mm down of it)" "$work/err" ||
    ! grep -q "module snapped to printer office's 203 dpi: 0.325 mm -> 0.375 mm (--no-snap keeps 0.325 mm)" "$work/err"; then
    fail "--check of 5160 on the office queue: $status"
    cat "$work/err" >&2
fi
run "${sheet[@]}" --printer office
next_job
grep -q "96 lines read, 96 labels printed, 0 lines skipped, 4 pages, module 0.325 mm -> 0.375 mm (3 dots at 203 dpi) (the queue's resolution; --no-snap keeps 0.325 mm) -> printer office" "$work/err" ||
    { fail "the summary of 5160 on the office queue:"; cat "$work/err" >&2; }
office=$job
"$labelsheet" "${sheet[@]}" --snap-dpi 203 -o "$work/file.pdf" 2>/dev/null
cmp -s "$office" "$work/file.pdf" || fail "the queue's job differs from -o's PDF: the sheet moved on the queue"
# By hand: 5160's first label is 66.675 mm wide from 4.7625 mm, its middle at 38.1 mm; 95 modules of 3 dots
# at 203 dpi are 35.66 mm, so the bars run from 20.27 to 55.93 mm and the first digit stands 33 mm left of
# their end, at 22.93 mm; the digits' top 11 mm below the bars' top, which the label's 25.4 mm centre.
read -r x y < <(first_word_mm "$office")
near "$x" 22.93 0.2 || fail "the first digit is at $x mm across, not 22.93 mm as on the paper"
# Asked for the printable area's corner, the labels move: --check says by how much.
run "${sheet[@]}" --check --printer office --origin printable
grep -q "every label's marks move 4.23 mm right and 4.23 mm down of their labels (--origin paper keeps them in place)" "$work/err" ||
    { fail "--origin printable on a sheet must say the labels move:"; cat "$work/err" >&2; }

# quarnel, given the sheet by --write-settings, measures from the printable area's corner on this queue:
# with --printer the grid is written for it, 4.23 mm less across and down (CUPS gives the area in hundredths), so its labels stay on the paper's.
run "${sheet[@]}" --write-settings "$work/paper.inf"
grep -q "give --printer QUEUE so the labels stay on the sheet's" "$work/err" ||
    { fail "--write-settings for a sheet must say how the printer's margins move it:"; cat "$work/err" >&2; }
run "${sheet[@]}" --write-settings "$work/office.inf" --printer office
grep -q "note: measured for printer office, whose printable area begins 4.23 mm right and 4.23 mm down of the paper's corner, as quarnel prints on it" "$work/err" ||
    { fail "--write-settings --printer must say it measured for the queue:"; cat "$work/err" >&2; }
IFS=, read -r _ _ top_paper left_paper _ <"$work/paper.inf"
IFS=, read -r _ _ top_office left_office _ <"$work/office.inf"
near "$(awk -v a="$left_paper" -v b="$left_office" 'BEGIN { print a - b }')" 4.23 0.01 &&
    near "$(awk -v a="$top_paper" -v b="$top_office" 'BEGIN { print a - b }')" 4.23 0.01 ||
    fail "the grid for the office queue: top $top_office left $left_office, on paper $top_paper $left_paper"

# --- 96 labels on the 203 dpi queue, read as the printer fills its dots: Ghostscript and poppler without
# anti-aliasing at the queue's resolution. Every label reads as itself, none as another number.
decode_pages() { zbarimg -q --raw "$@" 2>/dev/null | sort; }
expected=$(sort "$work/codes.txt")
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pgmraw -r203 -dGraphicsAlphaBits=1 -dTextAlphaBits=1 \
    -sOutputFile="$work/gs-%d.pgm" "$office"
read_gs=$(decode_pages "$work"/gs-*.pgm)
[ "$read_gs" = "$expected" ] ||
    fail "Ghostscript at 203 dpi: $(comm -23 <(echo "$expected") <(echo "$read_gs") | wc -l) unread, $(comm -13 <(echo "$expected") <(echo "$read_gs") | wc -l) other numbers"
pdftoppm -r 203 -gray -aa no -aaVector no "$office" "$work/pp"
read_pp=$(decode_pages "$work"/pp-*.pgm)
[ "$read_pp" = "$expected" ] ||
    fail "poppler at 203 dpi: $(comm -23 <(echo "$expected") <(echo "$read_pp") | wc -l) unread, $(comm -13 <(echo "$expected") <(echo "$read_pp") | wc -l) other numbers"
# The exact module, for the record (what the snapping saves): how many read, how many as other numbers.
run "${sheet[@]}" --printer office --no-snap
next_job
grep -q "96 labels printed, 0 lines skipped, 4 pages -> printer office" "$work/err" ||
    { fail "--no-snap keeps the exact module:"; cat "$work/err" >&2; }
rm -f "$work"/gs-*.pgm
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pgmraw -r203 -dGraphicsAlphaBits=1 -dTextAlphaBits=1 \
    -sOutputFile="$work/gs-%d.pgm" "$job"
unsnapped=$(decode_pages "$work"/gs-*.pgm)
echo "unsnapped on 203 dpi in Ghostscript: $(comm -12 <(echo "$expected") <(echo "$unsnapped") | wc -l) of 96 read as themselves, $(comm -13 <(echo "$expected") <(echo "$unsnapped") | grep -c . || true) as other numbers" >&2
# --check at that resolution says what the unsnapped sheet risks, and how to mend it.
run "${sheet[@]}" --check --printer-dpi 203
[ "$status" -eq 1 ] && grep -q "labels may scan as another number: --snap-dpi 203 makes the module 0.375 mm (3 dots)" "$work/err" ||
    { fail "--check --printer-dpi 203 must warn of other numbers:"; cat "$work/err" >&2; }

# --- The shop owner: a LibreOffice export on L7160, A4 queue with margins. The leftovers are taken off;
# the lines a print would lose are each named by --check, which then fails; the print skips them.
printf '%s\n' "'4006381333931" "4 006381 333931" "4,00638E+12" "400638133393" "5901234123458" \
    "5901234123457" "" "036000291452" >"$work/export.txt"
shop=(--symbology ean13 --data "$work/export.txt" --sheet L7160)
run "${shop[@]}" --check --printer margins
if [ "$status" -ne 1 ] ||
    ! grep -q "line 3: skipped: the spreadsheet turned the number into scientific notation and lost its digits: format the column as text before the export: '4,00638E+12'" "$work/err" ||
    ! grep -q "line 4: skipped: 12 digits, not 13" "$work/err" ||
    ! grep -q "line 5: skipped: wrong check digit 8, expected 7: '5901234123458'" "$work/err" ||
    ! grep -q "line 8: skipped: 12 digits, a valid UPC-A code: --upc-a prints it as 0036000291452" "$work/err" ||
    ! grep -q "check: a leading ' (a spreadsheet's text mark) taken off 1 line" "$work/err" ||
    ! grep -q "check: the spreadsheet's spaces between the printed digit groups taken out of 1 line\|check: the spaces between the printed digit groups taken out of 1 line" "$work/err" ||
    ! grep -q "check: 4 lines of 8 lines would be skipped and print no label" "$work/err" ||
    grep -q "line 7:" "$work/err"; then
    fail "--check of the shop's export: $status"
    cat "$work/err" >&2
fi
# --check && print means what it says: it stops here. Asked to, the print skips the same lines.
run "${shop[@]}" --printer margins --upc-a
next_job
grep -q "8 lines read, 4 labels printed, 4 lines skipped" "$work/err" ||
    { fail "the shop's print:"; cat "$work/err" >&2; }
pdftoppm -r 300 -gray "$job" "$work/shop"
[ "$(decode_pages "$work"/shop-*.pgm | sort -u)" = "$(printf '%s\n' 0036000291452 4006381333931 5901234123457)" ] ||
    fail "the shop's labels read $(decode_pages "$work"/shop-*.pgm | tr '\n' ' ')"

# --- A grid in mm keeps the printable area's corner (as the window programs print); labels the area cuts
# are named in the print run's warning.
head -24 "$work/codes.txt" >"$work/page.txt"
run --symbology gtin13 --data "$work/page.txt" --labels-per-row 3 --rows 8 --top 15 --left 3 --hgap 40 \
    --vpitch 35 --printer margins --origin paper
next_job
grep -q "warning: 8 labels are cut by the printer's printable area: 1, 4, 7, 10, 13, 16, 19, 22 (--check names the first)" "$work/err" ||
    { fail "a print the printable area cuts must name the labels:"; cat "$work/err" >&2; }

exit $((failures > 0))
