# Helpers of bench/run, shared by the sections in bench/sections/ (sourced, POSIX sh).
#
# Every figure is printed against its reference measured in the same run: a case records its
# figures under a label and a way ("direct", "tiled", "threads-1", ...), and a later case of the
# same label names the way it is compared with. Variables set by bench/run: tool (the zelcapture
# command), build, work (a scratch folder removed at the end), repeat (runs per case, best
# kept), quick (1 for a smoke run with small sizes).

# The value of NAME=VALUE among the words of one stats line (stdin: the line).
stats_field() {
    tr ' ' '\n' | awk -F= -v name="$1" '$1 == name { print $2; exit }'
}

# Records a figure: label, way, name, value (looked up again by figure and ratio_to).
record() {
    printf '%s|%s|%s|%s\n' "$1" "$2" "$3" "$4" >> "$work/results"
}

# The recorded value of label, way, name; empty when none was recorded.
figure() {
    awk -F'|' -v l="$1" -v w="$2" -v n="$3" '$1 == l && $2 == w && $3 == n { v = $4 } END { print v }' \
        "$work/results"
}

# "  0.52x" for label's figure name of way against the same figure of reference way; nothing
# when either is missing or the reference is zero.
ratio_to() {
    mine=$(figure "$1" "$2" "$4")
    reference=$(figure "$1" "$3" "$4")
    awk -v a="$mine" -v b="$reference" 'BEGIN { if (a != "" && b + 0 > 0) printf "  %5.2fx", a / b }'
}

# Runs the command $repeat times with the arguments after the label and way, adding --stats and
# an output file (BMP unless the arguments end in one of their own: set bench_output). Leaves
# the stats lines in $work/stats; prints a row saying why and returns 1 when a run fails.
run_tool() {
    label=$1
    way=$2
    shift 2
    output=${bench_output:-$work/out.bmp}
    : > "$work/stats"
    i=0
    while [ "$i" -lt "$repeat" ]; do
        if ! "$tool" "$@" --stats -o "$output" >> "$work/stats" 2> "$work/err"; then
            printf '%-26s %-11s failed: %s\n' "$label" "$way" "$(head -c 200 "$work/err")"
            rm -f "$output"
            return 1
        fi
        rm -f "$output"
        i=$((i + 1))
    done
}

# The best (smallest) capture_s of the stats lines and the figures of that run, the largest
# peak memory, the growth during the capture; recorded as capture_s, total_s, write_s,
# peak_kib, extra_kib, pixels, tiles.
record_best() {
    awk -v label="$1" -v way="$2" '
        function field(name,   i, kv) {
            for (i = 1; i <= NF; i++) {
                split($i, kv, "=")
                if (kv[1] == name) return kv[2]
            }
            return ""
        }
        /^stats / {
            c = field("capture_s") + 0
            if (best == "" || c < best) {
                best = c; total = field("total_s") + 0; write = field("write_s") + 0
            }
            p = field("peak_rss_kib") + 0; if (p > peak) peak = p
            e = field("peak_rss_capture_kib") - field("rss_before_capture_kib")
            if (e > extra) extra = e
            b = field("rss_before_capture_kib") + 0; if (b > before) before = b
            split(field("size"), s, "x"); pixels = s[1] * s[2]
            tiles = field("tiles"); disk = field("disk_bytes") + 0
        }
        /^stats-import / {
            t = field("import_s") + 0
            if (imported == "" || t < imported) imported = t
            q = field("importer_peak_rss_kib") + 0; if (q > importer) importer = q
        }
        END {
            n = split("capture_s total_s write_s peak_kib extra_kib before_kib pixels tiles disk_bytes import_s importer_kib", names, " ")
            # Whole numbers written out in full, for the arithmetic of the sections
            split(best "|" total "|" write "|" sprintf("%.0f", peak) "|" sprintf("%.0f", extra) "|" \
                  sprintf("%.0f", before) "|" sprintf("%.0f", pixels) "|" tiles "|" \
                  sprintf("%.0f", disk) "|" imported "|" sprintf("%.0f", importer), values, "|")
            for (i = 1; i <= n; i++) printf "%s|%s|%s|%s\n", label, way, names[i], values[i]
        }' "$work/stats" >> "$work/results"
}

# A section's heading and the columns of capture_row.
capture_header() {
    echo
    echo "$1"
    printf '%-26s %-11s %9s %9s %10s %9s %9s %9s %8s  %s\n' case way capture_s wall_s peak_MiB \
        peak_B/px capt_B/px asked_B/px tiles "ratio (capture_s against)"
}

# One capture case: label, way, the way it is compared with ("-" for none), the bytes per
# output pixel the capture is meant to hold, then the command's arguments. Runs it, records
# the best run and prints its row with the ratio of capture_s to the reference way's.
capture_row() {
    label=$1
    way=$2
    against=$3
    asked=$4
    shift 4
    run_tool "$label" "$way" "$@" || return 0
    record_best "$label" "$way"
    awk -v label="$label" -v way="$way" -v asked="$asked" \
        -v c="$(figure "$label" "$way" capture_s)" -v t="$(figure "$label" "$way" total_s)" \
        -v p="$(figure "$label" "$way" peak_kib)" -v e="$(figure "$label" "$way" extra_kib)" \
        -v px="$(figure "$label" "$way" pixels)" -v tiles="$(figure "$label" "$way" tiles)" '
        BEGIN {
            printf "%-26s %-11s %9.3f %9.3f %10.0f %9.2f %9.2f %9s %8s", label, way, c, t,
                   p / 1024, p * 1024 / px, e * 1024 / px, asked, tiles
        }'
    if [ "$against" != - ]; then
        r=$(ratio_to "$label" "$way" "$against" capture_s)
        [ -n "$r" ] && printf '%s %s' "$r" "$against"
    fi
    printf '\n'
}

# A figure measured outside the command against its reference, both in seconds: label, the
# figure's name and value, the reference's name and value. For rows such as an encoding's time
# against one core's gzip of the same bytes, or an import against a plain read of the file.
figure_row() {
    awk -v label="$1" -v name="$2" -v a="$3" -v rname="$4" -v b="$5" 'BEGIN {
        printf "%-26s %-14s %9.3f s   %-22s %9.3f s", label, name, a, rname, b
        if (b + 0 > 0) printf "  %6.2fx", a / b
        printf "\n"
    }'
}

# Seconds of wall time a command takes (its output discarded).
seconds_of() {
    start=$(date +%s.%N)
    "$@" > /dev/null 2>&1
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}
