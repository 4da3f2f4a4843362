# Encoding: a picture assembled on disk written in bands on all cores (the default) against one
# core (--threads 1) and against one core's gzip -3 of the same raw pixels; a picture in memory
# on all cores against one core; TIFF with each --tiff-compression. Every file's pixels are
# decoded (build/bench/zelpicturepixels) and compared with the first PNG's.
[ -x "$build/bench/zelpicturepixels" ] || return 0

if [ "$quick" = 1 ]; then
    encode_size=2000x2000
else
    encode_size=16000x16000
fi

# One encoding: label, way, file extension, then the command's arguments. Keeps the file as
# $work/encoded-WAY.EXT, records its write_s and its size, and says whether its pixels are
# those of the reference pixels ($work/pixels, made from the first case).
encode_case() {
    label=$1
    way=$2
    file=$work/encoded-$way.$3
    shift 3
    if ! "$tool" "$@" --stats -o "$file" > "$work/stats" 2> "$work/err"; then
        printf '%-26s %-14s failed: %s\n' "$label" "$way" "$(head -c 200 "$work/err")"
        return 0
    fi
    record "$label" "$way" write_s "$(stats_field write_s < "$work/stats")"
    record "$label" "$way" bytes "$(wc -c < "$file")"
    if [ ! -f "$work/pixels" ]; then
        "$build/bench/zelpicturepixels" "$file" > "$work/pixels"
        same="reference pixels"
    elif "$build/bench/zelpicturepixels" "$file" | cmp -s - "$work/pixels"; then
        same="pixels identical"
    else
        same="PIXELS DIFFER"
    fi
    awk -v label="$label" -v way="$way" -v s="$(figure "$label" "$way" write_s)" \
        -v bytes="$(figure "$label" "$way" bytes)" -v same="$same" 'BEGIN {
        printf "%-26s %-14s write_s %8.3f   %9.1f MiB   %s\n", label, way, s, bytes / 1048576, same
    }'
    rm -f "$file"
}

echo
echo "encoding: demo scene, layout single, viewer 1000x667, $encode_size RGBA"
rm -f "$work/pixels"
disk="png $encode_size disk"
memory="png $encode_size memory"
tiff="tiff $encode_size disk"
encode_case "$disk" all-cores png --size "$encode_size" --stream
encode_case "$disk" threads-1 png --size "$encode_size" --stream --threads 1
encode_case "$memory" all-cores png --size "$encode_size"
encode_case "$memory" threads-1 png --size "$encode_size" --threads 1
for compression in none deflate zstd; do
    encode_case "$tiff" "$compression" tif --size "$encode_size" --stream \
        --tiff-compression "$compression"
    encode_case "$tiff" "$compression-1" tif --size "$encode_size" --stream \
        --tiff-compression "$compression" --threads 1
done
gzip_s=$(seconds_of gzip -3 -c "$work/pixels")
rm -f "$work/pixels"
echo
figure_row "$disk" "all cores" "$(figure "$disk" all-cores write_s)" "gzip -3, one core" "$gzip_s"
figure_row "$disk" "all cores" "$(figure "$disk" all-cores write_s)" "--threads 1" \
    "$(figure "$disk" threads-1 write_s)"
figure_row "$memory" "all cores" "$(figure "$memory" all-cores write_s)" "--threads 1" \
    "$(figure "$memory" threads-1 write_s)"
for compression in deflate zstd; do
    figure_row "$tiff $compression" "all cores" "$(figure "$tiff" "$compression" write_s)" \
        "--threads 1" "$(figure "$tiff" "$compression-1" write_s)"
done
