# The demo scene in one viewpoint: one direct drawing, the tiled capture on one thread against
# it, and the tiled capture on all cores (the command's default) against one thread.
echo "capture_s: viewer ready to picture ready; wall_s: the whole command (set-up and BMP file included)"
echo "peak_B/px: peak resident memory of the process per output pixel; capt_B/px: growth during the capture"
echo "asked_B/px: the full-size buffers the capture is meant to hold (tiled, single viewpoint: the result"
echo "  the tiles are assembled in, 4; n viewpoints: the result the blocks are stitched in and one block's"
echo "  image, 4 + 4/n; direct: colour and depth buffers and the image read back, 4 + 4 + 4, and with"
echo "  the default 4 samples per pixel colour and depth of each sample and the resolve buffer, 40); plus a tile"
echo "ratio: capture_s of the row against the named way's (tiled against direct: goal 1.3x or less)"
if [ "$quick" = 1 ]; then
    demo_sizes="1200x800"
else
    demo_sizes="6000x4000 16000x10667"
fi
for demo_size in $demo_sizes; do
    # The largest case runs once: its figures are long runs already.
    [ "$demo_size" = 16000x10667 ] && repeat=1
    capture_header "demo scene, layout single, viewer 1000x667, $demo_size"
    capture_row "single $demo_size" direct - 40 --size "$demo_size" --direct
    capture_row "single $demo_size" 1-thread direct 4 --size "$demo_size" --threads 1
    capture_row "single $demo_size" all-cores 1-thread 4 --size "$demo_size"
done
