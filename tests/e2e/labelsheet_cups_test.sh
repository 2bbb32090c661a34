#!/usr/bin/env bash
# labelsheet --printer on a real CUPS queue: a private cupsd, a raw queue whose backend writes the job to a
# file; the job must arrive within 60 s and every label on it must decode. An unknown queue name must fail.
# Usage: labelsheet_cups_test.sh path/to/labelsheet
set -euo pipefail
labelsheet=$1
here=$(cd "$(dirname "$0")" && pwd)
for tool in /usr/sbin/cupsd /usr/sbin/lpadmin /usr/sbin/cupsenable /usr/sbin/cupsaccept lpstat pdftoppm zbarimg; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh installs it)" >&2; exit 1; }
done
source "$here/cups_queue.sh"
work=$(mktemp -d /tmp/labelsheet-cups-test.XXXXXX)
cleanup() { cups_queue_stop; rm -rf "$work"; }
trap cleanup EXIT

cups_queue_start labeltest

# Valid GTIN-13 numbers (published check digits), one skipped line between them.
printf '%s\n' 4006381333931 5901234123457 "not a code" 4012345678901 9780306406157 0000000000000 >"$work/codes.txt"
expected=$'4006381333931\n5901234123457\n4012345678901\n9780306406157\n0000000000000'

status=0
"$labelsheet" --printer nosuchqueue --symbology gtin13 --data "$work/codes.txt" 2>"$work/err" || status=$?
if [ "$status" -ne 1 ] || ! grep -q "no printer named 'nosuchqueue' (available: labeltest)" "$work/err"; then
    echo "an unknown queue must fail with status 1 naming the queues; got $status:" >&2
    cat "$work/err" >&2
    exit 1
fi
[ -z "$(ls "$CUPS_WORK/jobs")" ] || { echo "the unknown queue still printed a job" >&2; exit 1; }

"$labelsheet" --printer labeltest --symbology gtin13 --data "$work/codes.txt" --labels-per-row 3 --rows 8 \
    --top 15 --left 20 --hgap 40 --vpitch 35 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
grep -q "6 lines read, 5 labels printed, 1 line skipped, 1 page -> printer labeltest" "$work/err" ||
    { echo "unexpected summary:" >&2; cat "$work/err" >&2; exit 1; }

job=$(cups_queue_wait_job 60)
head -c 5 "$job" | grep -q '%PDF-' || { echo "the job is not a PDF document" >&2; exit 1; }
pdftoppm -r 300 -gray "$job" "$work/page"
# zbarimg's complaints about a missing D-Bus are noise here; they are shown only with a failure.
decoded=$(zbarimg -q --raw "$work"/page*.pgm 2>"$work/zbar.err" | sort)
if [ "$decoded" != "$(sort <<<"$expected")" ]; then
    echo "decoded from the printed job:" >&2
    echo "$decoded" >&2
    cat "$work/zbar.err" >&2
    exit 1
fi
