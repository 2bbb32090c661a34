#!/usr/bin/env bash
# labelsheet --printer on a CUPS server that stops reading in the middle of the upload (a private cupsd,
# stopped by SIGSTOP as the document starts to arrive): the run fails once the upload has made no progress
# for the stall time (LABELS_CUPS_STALL_SECONDS, 60 s unless set), naming the server, instead of waiting
# for ever. Usage: labelsheet_cups_stall_test.sh path/to/labelsheet
set -euo pipefail
labelsheet=$1
here=$(cd "$(dirname "$0")" && pwd)
for tool in /usr/sbin/cupsd /usr/sbin/lpadmin lpstat timeout; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh installs it)" >&2; exit 1; }
done
source "$here/cups_queue.sh"
work=$(mktemp -d /tmp/labelsheet-cups-stall.XXXXXX)
cleanup() {
    [ -n "${CUPS_PID:-}" ] && kill -CONT "$CUPS_PID" 2>/dev/null || true
    cups_queue_stop
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "$*" >&2; cat "$work/err" >&2 2>/dev/null || true; exit 1; }

cups_queue_start stalltest
# 200,000 Code 39 labels, 24 a page: a PDF of megabytes, far more than the socket holds.
awk 'BEGIN { for (i = 0; i < 200000; i++) printf "CODE-%06d\n", i }' >"$work/codes.txt"

shopt -s nullglob
# A request's document is kept in the spool under eight hexadecimal digits while it arrives.
hex=[0-9a-f]
request="$CUPS_WORK/spool/$hex$hex$hex$hex$hex$hex$hex$hex"
spooled=($request)
[ ${#spooled[@]} -eq 0 ] || fail "the daemon's spool holds a request before the run"
LABELS_CUPS_STALL_SECONDS=3 timeout 120 "$labelsheet" --printer stalltest --symbology code39 \
    --data "$work/codes.txt" --labels-per-row 3 --rows 8 2>"$work/err" &
run=$!
# The daemon stops as the document starts to arrive.
while kill -0 "$run" 2>/dev/null; do
    spooled=($request)
    [ ${#spooled[@]} -gt 0 ] && break
done
kill -STOP "$CUPS_PID"
stopped=$SECONDS
status=0
wait "$run" || status=$?
took=$((SECONDS - stopped))
[ "$status" -ne 124 ] || fail "labelsheet still waited 120 s after the server stopped reading"
[ "$status" -eq 1 ] || fail "a stalled upload must fail with status 1; got $status"
grep -q "labelsheet: Printer error: cannot send the job to printer stalltest: the printer server $CUPS_SERVER took nothing more for 3 s" "$work/err" ||
    fail "the message must name the server and the stall time"
[ "$took" -le 30 ] || fail "the run ended $took s after the server stopped, not about 3 s"
kill -CONT "$CUPS_PID"
echo "a stalled upload failed after $took s"
