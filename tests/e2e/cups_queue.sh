#!/usr/bin/env bash
# A private CUPS daemon for tests: its own configuration, spool and socket, queues whose backend (a script of
# ours) writes each job to a file. Source it; call cups_queue_start NAME [PPD] (cups_queue_add NAME [PPD]
# for more), then cups_queue_stop.
# Without a PPD the queue is raw; with one (such as margins.ppd, which passes PDF through) the queue has that
# printer's page sizes and printable area, and the job still reaches the backend as the client sent it.
# CUPS_EXTRA_CONF, when set, holds more cupsd.conf lines (MaxRequestSize 20k, ...).
# Nothing outside its temporary folder is changed: CUPS_SERVER points the clients at its socket. It runs as
# the user who runs the tests, root or not: that user's group is the daemon's admin group, so its own
# lpadmin may make the queue. The admin tools are called by their full paths (/usr/sbin is on no ordinary
# user's PATH).

cups_queue_start() {
    local queue=$1 ppd=${2:-}
    CUPS_WORK=$(mktemp -d /tmp/labelsheet-cups.XXXXXX)
    # cupsd drops to the lp user for some work and refuses world-writable folders.
    chmod 0755 "$CUPS_WORK"
    mkdir -p "$CUPS_WORK"/{conf,spool/tmp,cache,state,logs,bin/backend,jobs}
    chmod 0710 "$CUPS_WORK/spool"
    chmod 1777 "$CUPS_WORK/spool/tmp"
    chmod 0777 "$CUPS_WORK/jobs"
    local d
    for d in filter daemon cgi-bin monitor notifier driver; do
        [ -e "/usr/lib/cups/$d" ] && ln -s "/usr/lib/cups/$d" "$CUPS_WORK/bin/$d"
    done
    # The backend: without arguments it lists its device; with them it copies the job (argument 6, or
    # standard input) to jobs/, under a temporary name first so a reader never sees half a job, and writes
    # the job's copies and options (arguments 4 and 5), its title (argument 3) and the device that printed
    # it beside it (job-N.options) before the job appears.
    cat >"$CUPS_WORK/bin/backend/jobfile" <<EOF
#!/bin/sh
if [ \$# -eq 0 ]; then echo 'direct jobfile "Unknown" "Job to file (tests)"'; exit 0; fi
out="$CUPS_WORK/jobs/job-\$1"
if [ -n "\$6" ]; then cat "\$6" >"\$out.part"; else cat >"\$out.part"; fi
printf '%s\n' "copies=\$4" "\$5" "title=\$3" "device=\$DEVICE_URI" >"\$out.options"
mv "\$out.part" "\$out.job"
exit 0
EOF
    # Not readable by others: a root cupsd then runs it as root, whatever User says; any other cupsd runs
    # it as its own user.
    chmod 0700 "$CUPS_WORK/bin/backend/jobfile"

    cat >"$CUPS_WORK/conf/cupsd.conf" <<EOF
Listen $CUPS_WORK/cups.sock
LogLevel warn
Browsing No
WebInterface No
DefaultAuthType Basic
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
${CUPS_EXTRA_CONF:-}
EOF
    cat >"$CUPS_WORK/conf/cups-files.conf" <<EOF
ServerRoot $CUPS_WORK/conf
ServerBin $CUPS_WORK/bin
DataDir /usr/share/cups
RequestRoot $CUPS_WORK/spool
CacheDir $CUPS_WORK/cache
StateDir $CUPS_WORK/state
TempDir $CUPS_WORK/spool/tmp
ErrorLog $CUPS_WORK/logs/error_log
AccessLog $CUPS_WORK/logs/access_log
PageLog $CUPS_WORK/logs/page_log
SystemGroup $(id -gn)
EOF
    /usr/sbin/cupsd -f -c "$CUPS_WORK/conf/cupsd.conf" -s "$CUPS_WORK/conf/cups-files.conf" \
        </dev/null >"$CUPS_WORK/logs/stdout" 2>&1 &
    CUPS_PID=$!
    export CUPS_SERVER="$CUPS_WORK/cups.sock"
    local i
    for i in $(seq 1 100); do
        [ -S "$CUPS_SERVER" ] && lpstat -r >/dev/null 2>&1 && break
        kill -0 "$CUPS_PID" 2>/dev/null || { cat "$CUPS_WORK"/logs/* >&2; return 1; }
        sleep 0.1
    done
    lpstat -r >/dev/null 2>&1 || { echo "cupsd did not answer" >&2; cat "$CUPS_WORK"/logs/* >&2; return 1; }
    cups_queue_add "$queue" "$ppd"
}

# Another queue on the running daemon: cups_queue_add NAME [PPD]. Its jobs go to the same jobs/ folder.
cups_queue_add() {
    local queue=$1 ppd=${2:-}
    # No -m: a raw queue, the document reaches the backend as the client sent it. A PPD (-P) is a "driver",
    # which CUPS 2.4 calls deprecated on standard error: that note is not shown.
    local with_ppd=()
    [ -n "$ppd" ] && with_ppd=(-P "$ppd")
    /usr/sbin/lpadmin -p "$queue" -E -v "jobfile:/$queue" "${with_ppd[@]}" 2>"$CUPS_WORK/logs/lpadmin" ||
        { cat "$CUPS_WORK"/logs/* >&2; return 1; }
    /usr/sbin/cupsenable "$queue" || { cat "$CUPS_WORK"/logs/* >&2; return 1; }
    /usr/sbin/cupsaccept "$queue" || { cat "$CUPS_WORK"/logs/* >&2; return 1; }
}

# Waits (at most $1 seconds) for the first non-empty job file; prints its path.
cups_queue_wait_job() {
    local limit=$1 waited=0 f
    while [ "$waited" -lt $((limit * 10)) ]; do
        for f in "$CUPS_WORK"/jobs/*.job; do
            [ -s "$f" ] && { echo "$f"; return 0; }
        done
        sleep 0.1
        waited=$((waited + 1))
    done
    echo "no job reached the queue's backend within ${limit} s" >&2
    cat "$CUPS_WORK"/logs/error_log >&2 2>/dev/null || true
    return 1
}

cups_queue_stop() {
    if [ -n "${CUPS_PID:-}" ]; then
        kill "$CUPS_PID" 2>/dev/null || true
        wait "$CUPS_PID" 2>/dev/null || true
        CUPS_PID=
    fi
    [ -n "${CUPS_WORK:-}" ] && rm -rf "$CUPS_WORK"
    CUPS_WORK=
    unset CUPS_SERVER
}
