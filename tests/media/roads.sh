# The files of the table of roads (tests/roads/roads.tsv): each "file" line of the table becomes a recipe
# named after its file (road_*), whose body is the line's recipe. See scripts/make-fixture.

# gst_av [size=WxH] [frames=N] VIDEO AUDIO MUXER: a file made by GStreamer alone. VIDEO and AUDIO are the
# encoder chains of each stream, "-" for none; the ball moves every frame and the audio is a tone whose period is no
# whole number of samples, so that an off-by-one frame or sample shows. 25 frames a second, 48 kHz stereo.
gst_av() {
    local size=398x226 frames=40
    while [[ $1 =~ ^[a-z]+=[^\ ]*$ ]]; do
        local "$1"
        shift
    done
    local video=$1 audio=$2 muxer=$3 branches=()
    if [[ $video != - ]]; then
        # shellcheck disable=SC2206
        branches+=(videotestsrc pattern=ball animation-mode=frames num-buffers="$frames"
            ! "video/x-raw,format=I420,width=${size%x*},height=${size#*x},framerate=25/1" ! $video ! m.)
    fi
    if [[ $audio != - ]]; then
        # shellcheck disable=SC2206
        branches+=(audiotestsrc wave=sine freq=443 volume=0.3 samplesperbuffer=1920 num-buffers="$frames"
            ! audio/x-raw,rate=48000,channels=2 ! audioconvert ! $audio ! m.)
    fi
    # shellcheck disable=SC2086
    gst-launch-1.0 -q $muxer name=m ! filesink location="$out" "${branches[@]}" >/dev/null
}

road_recipes() {
    local kind name fields recipe
    while IFS=$'\t' read -r kind name fields; do
        [[ $kind == file ]] || continue
        # Their own names, so that no road replaces the recipe of another test's file.
        [[ $name == road_* ]] || { echo "roads.tsv: $name: the files of the roads are named road_*" >&2; return 1; }
        recipe=${fields##*$'\t'}
        eval "$name() { $recipe; }"
    done <"$root/tests/roads/roads.tsv"
}
road_recipes
