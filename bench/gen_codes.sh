#!/usr/bin/env bash
# Writes N random data lines to standard output: valid GTIN-13 numbers (right check digit) or Code 39 texts.
# Usage: bench/gen_codes.sh gtin13|code39 N [seed]
set -euo pipefail
kind=$1 count=$2 seed=${3:-1}
case $kind in
gtin13)
    # GS1 check digit: weights 1, 3 from the left over the first twelve digits.
    awk -v n="$count" -v seed="$seed" 'BEGIN { srand(seed); for (i = 0; i < n; i++) { s = ""; sum = 0;
        for (k = 0; k < 12; k++) { d = int(rand() * 10); s = s d; sum += d * (k % 2 ? 3 : 1) }
        print s ((10 - sum % 10) % 10) } }' ;;
code39)
    # Eight characters from digits and capitals: within every Code 39 encoder's set, same width each.
    awk -v n="$count" -v seed="$seed" 'BEGIN { srand(seed); a = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        for (i = 0; i < n; i++) { s = ""; for (k = 0; k < 8; k++) s = s substr(a, int(rand() * 36) + 1, 1);
        print s } }' ;;
*) echo "usage: $0 gtin13|code39 N [seed]" >&2; exit 2 ;;
esac
