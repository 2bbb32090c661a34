#!/usr/bin/env bash
# labelsheet --printer on a CUPS class of three queues with --pages-per-job: the run reaches the class as
# jobs of so many pages, numbered in their titles, and every page of the run arrives exactly once.
# Usage: labelsheet_class_test.sh path/to/labelsheet
set -euo pipefail
labelsheet=$1
here=$(cd "$(dirname "$0")" && pwd)
for tool in /usr/sbin/cupsd /usr/sbin/lpadmin lpstat pdfinfo pdftotext; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh installs it)" >&2; exit 1; }
done
source "$here/cups_queue.sh"
work=$(mktemp -d /tmp/labelsheet-class-test.XXXXXX)
cleanup() { cups_queue_stop; rm -rf "$work"; }
trap cleanup EXIT
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
export XDG_CONFIG_HOME="$work/config"

cups_queue_start shelf1
cups_queue_add shelf2
cups_queue_add shelf3
for q in shelf1 shelf2 shelf3; do /usr/sbin/lpadmin -p "$q" -c shelves; done
/usr/sbin/cupsenable shelves
/usr/sbin/cupsaccept shelves

# Waits (at most 60 s) until $1 job files have reached the backends.
wait_jobs() {
    local want=$1 waited n
    for waited in $(seq 1 600); do
        n=$(find "$CUPS_WORK/jobs" -name '*.job' -size +0 | wc -l)
        [ "$n" -ge "$want" ] && return 0
        sleep 0.1
    done
    echo "only $n of $want jobs reached the queues" >&2
    cat "$CUPS_WORK"/logs/error_log >&2 2>/dev/null || true
    return 1
}

# 120 codes, 4 a page: 30 pages, 3 a job: 10 jobs.
for n in $(seq 1 120); do printf 'C%03d\n' "$n"; done >"$work/codes.txt"
"$labelsheet" --symbology code39 --data "$work/codes.txt" --labels-per-row 2 --rows 2 --vpitch 60 \
    --printer shelves --pages-per-job 3 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
grep -q "printer shelves (10 jobs)" "$work/err" || fail "the run's last line: $(tail -1 "$work/err")"
wait_jobs 10
sleep 0.5 # a job more than the run sent would show now
jobs=("$CUPS_WORK"/jobs/*.job)
[ "${#jobs[@]}" -eq 10 ] || fail "${#jobs[@]} jobs reached the class, not 10"

pages=0
: >"$work/texts"
: >"$work/titles"
for job in "${jobs[@]}"; do
    n=$(pdfinfo "$job" | awk '/^Pages:/ { print $2 }')
    [ "$n" = 3 ] || fail "$(basename "$job"): $n pages, not 3"
    pages=$((pages + n))
    pdftotext "$job" - | tr -d '*' | grep -o 'C[0-9][0-9][0-9]' >>"$work/texts" || true
    options=${job%.job}.options
    grep '^title=' "$options" >>"$work/titles"
    grep '^device=' "$options" >>"$work/devices"
done
[ "$pages" -eq 30 ] || fail "$pages pages reached the class, not 30"
# Every label once: the codes the jobs hold are the data's, none twice, none missing.
sort "$work/texts" | cmp -s - "$work/codes.txt" ||
    fail "the jobs' labels are not the data's, each once: $(sort "$work/texts" | diff - "$work/codes.txt" | head -5)"
for k in $(seq 1 10); do
    c=$(grep -c -x "title=labelsheet codes.txt (job $k of 10)" "$work/titles" || true)
    [ "$c" = 1 ] || fail "job $k of 10: $c jobs of that title ($(tr '\n' ';' <"$work/titles"))"
done
# Job K holds pages 3K-2 to 3K: its first label is code 12(K-1)+1.
for job in "${jobs[@]}"; do
    k=$(sed -n 's/^title=.*(job \([0-9]*\) of 10)$/\1/p' "${job%.job}.options")
    first=$(pdftotext "$job" - | tr -d '*' | grep -o 'C[0-9][0-9][0-9]' | sort | head -1)
    [ "$first" = "$(printf 'C%03d' $((12 * (k - 1) + 1)))" ] || fail "job $k begins with $first"
done
echo "jobs by printer: $(sort "$work/devices" | uniq -c | tr '\n' ' ')"

# A class refusing jobs refuses the first: nothing is sent, and the run says so.
/usr/sbin/cupsreject shelves
rm -f "$CUPS_WORK"/jobs/*
if "$labelsheet" --symbology code39 --data "$work/codes.txt" --labels-per-row 2 --rows 2 --vpitch 60 \
    --printer shelves --pages-per-job 3 2>"$work/err"; then
    fail "a run on a class refusing jobs succeeded"
fi
grep -q "already sent" "$work/err" && fail "no job was sent, yet: $(cat "$work/err")"
sleep 0.5
[ -z "$(ls "$CUPS_WORK/jobs")" ] || fail "a refusing class got jobs"

# A queue that takes requests of at most 6000 bytes: the first page, one label, fits; the second, a full
# page, does not. The run fails at job 2 and names job 1, which the queue keeps.
cups_queue_stop
CUPS_EXTRA_CONF="MaxRequestSize 6000" cups_queue_start small
for n in $(seq 1 48); do printf 'C%03d\n' "$n"; done >"$work/more.txt"
status=0
"$labelsheet" --symbology code39 --data "$work/more.txt" --labels-per-row 3 --rows 8 --start 23 \
    --printer small --pages-per-job 1 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || fail "a job the queue refuses: status $status"
grep -q "job 2 of 3 was not sent: cannot send the job to printer small: .*; already sent to small: job 1 " \
    "$work/err" || fail "the refused job's message: $(cat "$work/err")"
wait_jobs 1
sleep 0.5
[ "$(find "$CUPS_WORK/jobs" -name '*.job' | wc -l)" -eq 1 ] || fail "not exactly job 1 reached the queue"
grep -q -x "title=labelsheet more.txt (job 1 of 3)" "$CUPS_WORK"/jobs/job-1.options ||
    fail "the job sent: $(cat "$CUPS_WORK"/jobs/job-1.options)"

[ "$failures" -eq 0 ] || exit 1
echo "labelsheet class test: all passed"
