# AVC cut short in the middle of a picture, and AVC and HEVC with stretches of their bytes overwritten by bytes
# from elsewhere in them (start codes, slice data and headers in the wrong place), in a transport stream and as
# an elementary stream. See scripts/make-fixture.

va_avc_truncated.ts() { head -c 120000 "$(fixture avc_open_gop.ts)" >"$out"; }
va_avc_truncated.264() { head -c 100001 "$(fixture avc_open_gop.264)" >"$out"; }
va_avc_damaged.264() {
    local source at
    source=$(fixture avc_open_gop.264)
    cp "$source" "$out"
    for at in 20000 50000 80000 120000; do
        dd if="$source" of="$out" bs=1 skip=$((at / 3)) seek="$at" count=700 conv=notrunc status=none
    done
}
va_avc_damaged.ts() {
    local source at
    source=$(fixture avc_open_gop.ts)
    cp "$source" "$out"
    for at in 40000 90000 130000; do
        dd if="$source" of="$out" bs=1 skip=$((at / 3)) seek="$at" count=1500 conv=notrunc status=none
    done
}
va_hevc_damaged.265() {
    local source at
    source=$(fixture hevc_open_gop.265)
    cp "$source" "$out"
    for at in 15000 40000 70000; do
        dd if="$source" of="$out" bs=1 skip=$((at / 3)) seek="$at" count=700 conv=notrunc status=none
    done
}
va_hevc_damaged.ts() {
    local source at
    source=$(fixture hevc_open_gop.ts)
    cp "$source" "$out"
    for at in 20000 50000 80000; do
        dd if="$source" of="$out" bs=1 skip=$((at / 3)) seek="$at" count=1500 conv=notrunc status=none
    done
}
