#!/usr/bin/env bash
# Runs every benchmark and prints one table: labelsheet writing PDF (on all the cores, on one thread, and
# pinned to two cores) against GNU barcode (PostScript, and PostScript made PDF with ps2pdf) and zint --batch,
# on the same random codes, 3 x 8 labels on A4; and the floor, a minimal writer of the same sheets
# (bench/floor_pdf.cpp: one thread, deflate 6, no embedded font).
# Then labelsheet's largest PDFs are checked: qpdf --check, pdftotext, every label against the standards
# (bench/sheet_check.cpp), the first page rendered by poppler, MuPDF and Ghostscript and read by zbarimg, and
# the same bytes on one thread, on two cores and on all of them.
# Then one million GTIN-13 labels on all cores against one thread, and page 1 of each symbology snapped to
# 203, 300 and 600 dpi (and GTIN-13 unsnapped at 300 and 600 dpi) in the three renderers, filling whole dots.
# Usage: bench/run.sh [build-dir]      (RUNS=3 repeats each command and keeps the fastest; SIZES="10000 100000";
#        OTHERS=0 leaves the other programs out: labelsheet and the floor only; PIN=0,1 the two cores;
#        BIG=1000000 the labels of the run on all cores against one thread, 0 to leave it out)
# Not part of the test suite: it takes minutes and measures this machine. Wall time and peak resident memory
# come from GNU time; bytes per label are the output's size (all of zint's files) over the labels.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${BUILD_DIR:-$here/build}}
runs=${RUNS:-3}
sizes=(${SIZES:-10000 100000})
others=${OTHERS:-1}
pin=${PIN:-0,1}
big_run=${BIG:-1000000}

# The competitors are only run as black boxes; they are installed here, not by the project's set-up.
need=()
tools=(time)
[ "$others" = 0 ] || tools+=(barcode zint ghostscript)
for p in "${tools[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
if ((${#need[@]})); then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}" >/dev/null
fi
"$here/scripts/setup.sh" "$build" >/dev/null
labelsheet=$build/apps/labelsheet/labelsheet

work=$(mktemp -d /tmp/labelsheet-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

# measure NAME COMMAND...: fastest wall time of $runs runs and the largest peak RSS; sets secs and kib.
measure() {
    local best="" peak=0 i t m
    for ((i = 0; i < runs; i++)); do
        /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>"$work/stderr" ||
            { echo "bench: failed: $*" >&2; cat "$work/stderr" >&2; exit 1; }
        read -r t m <"$work/time"
        if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
        ((m > peak)) && peak=$m
    done
    secs=$best kib=$peak
}

# One layout for every tool: 3 labels a row, 8 rows a page, A4.
gtin13_grid=(--labels-per-row 3 --rows 8 --top 15 --left 20 --hgap 40 --vpitch 35)
code39_grid=(--labels-per-row 3 --rows 8 --top 15 --left 10 --hgap 5 --vpitch 35 --line-thickness 0.25)
# The same grids for the floor and the sheet check: per row, rows, top, left, gap, pitch [, module width].
gtin13_plain=(3 8 15 20 40 35)
code39_plain=(3 8 15 10 5 35 0.25)

declare -A rate mem bytes time
for sym in gtin13 code39; do
    case $sym in
    gtin13) grid=("${gtin13_grid[@]}") plain=("${gtin13_plain[@]}") gnu=ean13 zsym=EANX ;;
    code39) grid=("${code39_grid[@]}") plain=("${code39_plain[@]}") gnu=39 zsym=CODE39 ;;
    esac
    for n in "${sizes[@]}"; do
        data=$work/$sym-$n.txt
        "$here/bench/gen_codes.sh" "$sym" "$n" 42 >"$data"

        measure "$labelsheet" --symbology "$sym" --data "$data" "${grid[@]}" -o "$work/out.pdf"
        key="labelsheet PDF|$sym|$n"
        time[$key]=$secs mem[$key]=$kib bytes[$key]=$(stat -c %s "$work/out.pdf")
        cp "$work/out.pdf" "$work/$sym-$n.pdf"

        measure "$labelsheet" --symbology "$sym" --data "$data" "${grid[@]}" -o "$work/out.pdf" --threads 1
        key="labelsheet 1 thread|$sym|$n"
        time[$key]=$secs mem[$key]=$kib bytes[$key]=$(stat -c %s "$work/out.pdf")
        cp "$work/out.pdf" "$work/$sym-$n-one.pdf"

        measure taskset -c "$pin" "$labelsheet" --symbology "$sym" --data "$data" "${grid[@]}" -o "$work/out.pdf"
        key="labelsheet 2 cores|$sym|$n"
        time[$key]=$secs mem[$key]=$kib bytes[$key]=$(stat -c %s "$work/out.pdf")
        cp "$work/out.pdf" "$work/$sym-$n-two.pdf"

        measure "$build/bench/floor_pdf" "$sym" "$data" "$work/floor.pdf" "${plain[@]}"
        key="minimal PDF (floor)|$sym|$n"
        time[$key]=$secs mem[$key]=$kib bytes[$key]=$(stat -c %s "$work/floor.pdf")

        [ "$others" = 0 ] && continue
        measure barcode -t 3x8 -e "$gnu" -i "$data" -o "$work/out.ps"
        key="GNU barcode PS|$sym|$n"
        time[$key]=$secs mem[$key]=$kib bytes[$key]=$(stat -c %s "$work/out.ps")

        measure taskset -c "$pin" barcode -t 3x8 -e "$gnu" -i "$data" -o "$work/out.ps"
        key="GNU barcode PS 2 cores|$sym|$n"
        time[$key]=$secs mem[$key]=$kib bytes[$key]=$(stat -c %s "$work/out.ps")

        measure sh -c 'barcode -t 3x8 -e "$1" -i "$2" -o "$3.ps" && ps2pdf "$3.ps" "$3.pdf"' sh \
            "$gnu" "$data" "$work/gnu"
        key="GNU barcode + ps2pdf|$sym|$n"
        time[$key]=$secs mem[$key]=$kib bytes[$key]=$(stat -c %s "$work/gnu.pdf")

        # zint writes one file per line; EPS is its vector form closest to the others.
        rm -rf "$work/zint" && mkdir "$work/zint"
        measure sh -c 'rm -f "$3"/*; zint --batch -b "$1" -i "$2" --filetype=eps -o "$3/~~~~~~.eps"' sh \
            "$zsym" "$data" "$work/zint"
        key="zint --batch EPS|$sym|$n"
        time[$key]=$secs mem[$key]=$kib bytes[$key]=$(du -sb "$work/zint" | cut -f1)
        rm -rf "$work/zint"
    done
done

small=${sizes[0]} big=${sizes[-1]}
echo
rows=("labelsheet PDF" "labelsheet 1 thread" "labelsheet 2 cores" "minimal PDF (floor)")
[ "$others" = 0 ] || rows+=("GNU barcode PS" "GNU barcode PS 2 cores" "GNU barcode + ps2pdf" "zint --batch EPS")
echo "Labels $small and $big, 3 x 8 on A4; fastest of $runs runs; $(nproc) cores, 2 cores: taskset -c $pin;" \
    "$(date -u +%F)."
[ "$others" = 0 ] && echo "OTHERS=0: the other programs were not run."
printf '%-23s %-7s %8s %12s %10s %10s %9s\n' tool symbol labels labels/s "peak MB" bytes/label "t $big/$small"
for sym in gtin13 code39; do
    for tool in "${rows[@]}"; do
        for n in "${sizes[@]}"; do
            key="$tool|$sym|$n"
            ratio=$(awk -v a="${time[$tool|$sym|$big]}" -v b="${time[$tool|$sym|$small]}" \
                'BEGIN { if (b > 0) printf "%.1f", a / b; else print "-" }')
            awk -v tool="$tool" -v sym="$sym" -v n="$n" -v t="${time[$key]}" -v m="${mem[$key]}" \
                -v b="${bytes[$key]}" -v r="$([ "$n" = "$big" ] && echo "$ratio" || echo "")" \
                'BEGIN { printf "%-23s %-7s %8d %12.0f %10.1f %10.1f %9s\n", tool, sym, n,
                         (t > 0 ? n / t : 0), m / 1024, b / n, r }'
        done
    done
done

# renders SYMBOLOGY DATA PDF DPI LABEL: page 1 as poppler, MuPDF and Ghostscript fill whole dots at DPI,
# every one of its labels read by zbarimg.
renders() {
    local sym=$1 data=$2 pdf=$3 dpi=$4 label=$5 renderer read_ first ok=0
    first=$(head -24 "$data" | sort | tr '\n' ' ')
    for renderer in poppler mupdf ghostscript; do
        rm -f "$work"/page*.png
        case $renderer in
        poppler) pdftoppm -r "$dpi" -aa no -aaVector no -f 1 -l 1 -png "$pdf" "$work/page" ;;
        mupdf) mutool draw -q -r "$dpi" -A 0 -o "$work/page-1.png" "$pdf" 1 2>/dev/null ;;
        ghostscript) gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pnggray -r"$dpi" -dGraphicsAlphaBits=1 \
            -dTextAlphaBits=1 -dFirstPage=1 -dLastPage=1 -o "$work/page-1.png" "$pdf" ;;
        esac
        read_=$(zbarimg -q --raw "$work"/page*.png 2>/dev/null | sort | tr '\n' ' ')
        if [ "$read_" = "$first" ]; then echo "$sym$label: $renderer renders page 1 at $dpi dpi, zbarimg reads its 24 labels"
        else echo "$sym$label: $renderer page 1 at $dpi dpi: zbarimg read $(wc -w <<<"$read_") of 24 labels right"; ok=1; fi
    done
    return $ok
}

# What the issue's targets read from this table, and the checks of labelsheet's largest PDFs.
echo
status=0
for sym in gtin13 code39; do
    case $sym in
    gtin13) grid=("${gtin13_grid[@]}") plain=("${gtin13_plain[@]}") ;;
    code39) grid=("${code39_grid[@]}") plain=("${code39_plain[@]}") ;;
    esac
    pdf=$work/$sym-$big.pdf data=$work/$sym-$big.txt
    one=${time[labelsheet 1 thread|$sym|$big]} two=${time[labelsheet 2 cores|$sym|$big]}
    floor=${time[minimal PDF (floor)|$sym|$big]}
    awk -v sym="$sym" -v a="${time[labelsheet PDF|$sym|$big]}" -v one="$one" -v two="$two" -v f="$floor" \
        -v mb="${mem[labelsheet PDF|$sym|$big]}" -v ms="${mem[labelsheet PDF|$sym|$small]}" \
        -v bytes="${bytes[labelsheet PDF|$sym|$big]}" -v n="$big" \
        'BEGIN { printf "%s: labelsheet PDF time / floor: all cores %.2f, 1 thread %.2f, 2 cores %.2f; %.1f bytes a label; peak RSS %d labels / %d labels %.2f\n",
                 sym, a / f, one / f, two / f, bytes / n, n, '"$small"', mb / ms }'
    if [ "$others" != 0 ]; then
        awk -v sym="$sym" -v a="${time[labelsheet PDF|$sym|$big]}" -v one="$one" -v two="$two" \
            -v b="${time[GNU barcode PS|$sym|$big]}" -v b2="${time[GNU barcode PS 2 cores|$sym|$big]}" \
            'BEGIN { printf "%s: labelsheet PDF time / GNU barcode PS time: all cores %.2f, 1 thread %.2f; 2 cores, both pinned %.2f\n",
                     sym, a / b, one / b, two / b2 }'
        awk -v sym="$sym" -v one="$one" -v b="${time[GNU barcode PS|$sym|$big]}" \
            -v bytes="${bytes[labelsheet 1 thread|$sym|$big]}" -v n="$big" \
            -v mb="${mem[labelsheet 1 thread|$sym|$big]}" -v ms="${mem[labelsheet 1 thread|$sym|$small]}" \
            'BEGIN { printf "%s: targets: 1 thread / GNU barcode PS %.3f (at most 0.10); %.1f bytes a label (at most 30); peak RSS %d labels / %d labels %.2f (flat)\n",
                     sym, one / b, bytes / n, n, '"$small"', mb / ms }'
    fi
    if qpdf --check "$pdf" >"$work/qpdf" 2>&1; then echo "$sym: qpdf --check: clean"; else
        echo "$sym: qpdf --check FAILED"; tail -5 "$work/qpdf"; status=1; fi
    # pdftotext: every label's text, in the order of the data (GTIN-13 in its three groups).
    if [ "$sym" = gtin13 ]; then
        expected=$(awk '{ print substr($0, 1, 1) " " substr($0, 2, 6) " " substr($0, 8, 6) }' "$data" | tr ' ' '\n')
    else
        expected=$(cat "$data")
    fi
    if cmp -s <(pdftotext -raw "$pdf" - | tr ' ' '\n' | tr -d '\f' | grep -v '^$') <(grep -v '^$' <<<"$expected"); then
        echo "$sym: pdftotext: every label's text, in order"
    else
        echo "$sym: pdftotext FAILED: the text differs from the data"; status=1
    fi
    # MuPDF and Ghostscript take no actual text: the labels' characters and nothing printable of the bars.
    characters() { LC_ALL=C.UTF-8 grep -o '[^[:space:][:cntrl:]]' | LC_ALL=C sort | uniq -c; }
    characters <"$data" >"$work/want"
    mutool draw -q -F txt "$pdf" 2>/dev/null | characters >"$work/mupdf-text"
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -sOutputFile=- "$pdf" | characters >"$work/gs-text"
    for reader in mupdf gs; do
        if cmp -s "$work/want" "$work/$reader-text"; then echo "$sym: $reader text: the labels' characters, nothing else"
        else echo "$sym: $reader text FAILED: other characters than the labels'"; status=1; fi
    done
    "$build/bench/sheet_check" "$sym" "$data" "$pdf" "${plain[@]}" | sed "s/^/$sym: /" || status=1
    # The first page as three renderers fill it at 600 dpi, without smoothing, every label read by zbarimg.
    renders "$sym" "$data" "$pdf" 600 "" || status=1
    for other in one two; do
        label=$([ $other = one ] && echo "1 thread" || echo "2 cores")
        if cmp -s "$pdf" "$work/$sym-$big-$other.pdf"; then echo "$sym: $label and $(nproc) cores: the same bytes"; else
            echo "$sym: $label and $(nproc) cores: DIFFERENT bytes"; status=1; fi
    done
done
# Snapped sheets, and GTIN-13 unsnapped at 300 and 600 dpi, page 1 in the three renderers.
for sym in gtin13 code39; do
    case $sym in
    gtin13) grid=("${gtin13_grid[@]}") ;;
    code39) grid=("${code39_grid[@]}") ;;
    esac
    data=$work/$sym-$small.txt
    for dpi in 203 300 600; do
        "$labelsheet" --symbology "$sym" --data "$data" "${grid[@]}" --snap-dpi "$dpi" -o "$work/snap.pdf" 2>/dev/null
        renders "$sym" "$data" "$work/snap.pdf" "$dpi" " snapped to $dpi dpi" || status=1
    done
done
for dpi in 300 600; do
    renders gtin13 "$work/gtin13-$small.txt" "$work/gtin13-$small.pdf" "$dpi" " unsnapped" || status=1
done

# Past one core: a million GTIN-13 labels on all usable cores against one thread, the same bytes.
if [ "$big_run" != 0 ]; then
    data=$work/gtin13-$big_run.txt
    "$here/bench/gen_codes.sh" gtin13 "$big_run" 42 >"$data"
    measure "$labelsheet" --symbology gtin13 --data "$data" "${gtin13_grid[@]}" -o "$work/big.pdf"
    all_t=$secs all_m=$kib
    cp "$work/big.pdf" "$work/big-all.pdf"
    measure "$labelsheet" --symbology gtin13 --data "$data" "${gtin13_grid[@]}" -o "$work/big.pdf" --threads 1
    one_t=$secs one_m=$kib
    cores=$(nproc)
    load=$(cut -d' ' -f1 /proc/loadavg)
    awk -v n="$big_run" -v a="$all_t" -v o="$one_t" -v am="$all_m" -v om="$one_m" -v c="$cores" -v l="$load" \
        'BEGIN { printf "gtin13 %d labels: all %d cores %.2f s (%.0f labels/s, %.1f MB), 1 thread %.2f s (%.1f MB); all cores / 1 thread %.2f (at most 0.25 where 8 cores are free; load average %s)\n",
                 n, c, a, n / a, am / 1024, o, om / 1024, a / o, l }'
    if cmp -s "$work/big.pdf" "$work/big-all.pdf"; then echo "gtin13 $big_run labels: 1 thread and all cores: the same bytes"
    else echo "gtin13 $big_run labels: 1 thread and all cores: DIFFERENT bytes"; status=1; fi
fi
exit $status
