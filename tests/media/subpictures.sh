# Subpicture and subtitle streams for the tests of the subpicture and subtitle decoder modules. See
# scripts/make-fixture.

# DVD subpictures that spumux multiplexes into MPEG-2 video: three units, of which the second is forced and
# has a translucent part, and the third stands near the top. Each image is a white box on transparency, with
# an inner box of another colour at its left and a blue line of one column.
subpictures_spumux.vob() {
    drawn() {  # NAME X0 Y0 X1 Y1 INNER_ALPHA
        local x=$2 y=$3
        local box="between(X,$x,$4)*between(Y,$y,$5)"
        local inner="between(X,$((x + 10)),$((x + 98)))*between(Y,$((y + 11)),$((y + 47)))"
        local line="between(X,$((x + 150)),$((x + 150)))*between(Y,$((y + 20)),$((y + 40)))"
        ffmpeg -nostdin -v error -y -f lavfi -i "color=c=black:s=720x576,format=rgba,geq=\
r='255*($box)*(1-$line)':g='255*($box)*(1-$inner)*(1-$line)':b='255*($box)*(1-$inner)':\
a='255*($box)-(255-$6)*($inner)'" -frames:v 1 "$1"
    }
    drawn one.png 100 400 400 460 255
    drawn two.png 201 377 617 501 136
    drawn three.png 60 40 331 97 255
    cat >subpictures.xml <<'EOF'
<subpictures>
  <stream>
    <spu start="00:00:00.50" end="00:00:02.00" image="one.png"/>
    <spu start="00:00:02.40" end="00:00:03.60" image="two.png" force="yes"/>
    <spu start="00:00:04.00" end="00:00:05.52" image="three.png"/>
  </stream>
</subpictures>
EOF
    local final=$out
    out=video.mpg
    encode size=720x576 seconds=6 -an -c:v mpeg2video -g 12 -bf 2 -q:v 4 -f dvd
    spumux -s 0 subpictures.xml <video.mpg >"$final"
}
# The same subpictures coded again by ffmpeg, in Matroska, whose codec private data holds their palette.
subpictures_ffmpeg.mkv() { ffmpeg -nostdin -v error -y -i "$(fixture subpictures_spumux.vob)" -map 0:s -c:s dvdsub -s 720x576 "$out"; }
# And as DVB subtitles, in a transport stream and in Matroska.
subpictures_dvb.ts() {
    ffmpeg -nostdin -v error -y -i "$(fixture subpictures_spumux.vob)" -map 0:v -map 0:s -c:v copy -c:s dvbsub "$out"
}
subpictures_dvb.mkv() { ffmpeg -nostdin -v error -y -i "$(fixture subpictures_spumux.vob)" -map 0:s -c:s dvbsub "$out"; }

# Text subtitles: one script, with styles, a line break and gaps, in each kind of timed text.
subtitles.srt() {
    cat >"$out" <<'EOF'
1
00:00:00,500 --> 00:00:01,800
First words

2
00:00:02,000 --> 00:00:03,250
<i>Second</i>, in italics

3
00:00:04,100 --> 00:00:05,000
Two lines
of text
EOF
}
subtitles_mov_text.mp4() { ffmpeg -nostdin -v error -y -i "$(fixture subtitles.srt)" -c:s mov_text "$out"; }
subtitles_srt.mkv() { ffmpeg -nostdin -v error -y -i "$(fixture subtitles.srt)" -c:s srt "$out"; }
subtitles_ass.mkv() { ffmpeg -nostdin -v error -y -i "$(fixture subtitles.srt)" -c:s ass "$out"; }
subtitles_ssa.mkv() { ffmpeg -nostdin -v error -y -i "$(fixture subtitles.srt)" -c:s ssa "$out"; }
subtitles_webvtt.mkv() { ffmpeg -nostdin -v error -y -i "$(fixture subtitles.srt)" -c:s webvtt "$out"; }
# Seventy-two short units, low in the picture but for the one before the last, which is high, so that a request
# for it shows whether every unit before it was fed.
subpictures_many.vob() {
    drawn() {  # NAME X0 Y0 X1 Y1: a box with an inner box of another colour and a line, as above
        local x=$2 y=$3
        local box="between(X,$x,$4)*between(Y,$y,$5)"
        local inner="between(X,$((x + 10)),$((x + 98)))*between(Y,$((y + 11)),$((y + 47)))"
        ffmpeg -nostdin -v error -y -f lavfi -i "color=c=black:s=720x576,format=rgba,geq=\
r='255*($box)':g='255*($box)*(1-$inner)':b='255*($box)*(1-$inner)':a='255*($box)'" -frames:v 1 "$1"
    }
    drawn low.png 100 400 400 460
    drawn high.png 60 40 331 97
    {
        echo '<subpictures><stream>'
        local unit image
        for ((unit = 0; unit < 72; unit++)); do
            image=low.png
            ((unit == 70)) && image=high.png
            printf '<spu start="00:00:%02d.%02d" end="00:00:%02d.%02d" image="%s"/>\n' \
                $(((20 + unit * 10) / 100)) $(((20 + unit * 10) % 100)) \
                $(((28 + unit * 10) / 100)) $(((28 + unit * 10) % 100)) "$image"
        done
        echo '</stream></subpictures>'
    } >subpictures.xml
    local final=$out
    out=video.mpg
    encode size=720x576 seconds=8 -an -c:v mpeg2video -g 12 -bf 2 -q:v 4 -f dvd
    spumux -s 0 subpictures.xml <video.mpg >"$final"
}

# One subpicture unit, shown from 0.5 s to 2 s, in front of 30 s of MPEG-2 video: what is shown at any later
# time depends on knowing that no unit follows it.
subpictures_once.vob() {
    drawn() {  # NAME X0 Y0 X1 Y1: a white box
        local box="between(X,$2,$4)*between(Y,$3,$5)"
        ffmpeg -nostdin -v error -y -f lavfi -i "color=c=black:s=720x576,format=rgba,geq=\
r='255*($box)':g='255*($box)':b='255*($box)':a='255*($box)'" -frames:v 1 "$1"
    }
    drawn once.png 100 400 400 460
    printf '%s\n' '<subpictures><stream>' '<spu start="00:00:00.50" end="00:00:02.00" image="once.png"/>' \
        '</stream></subpictures>' >subpictures.xml
    local final=$out
    out=video.mpg
    encode size=720x576 seconds=30 -an -c:v mpeg2video -g 12 -bf 2 -q:v 6 -f dvd
    spumux -s 0 subpictures.xml <video.mpg >"$final"
}

# Three units of about 30 KB, each over 16 packs in a row: striped images that run-length coding cannot make
# small, so that a search window of a few packs begins or ends inside a unit.
subpictures_large.vob() {
    striped() {  # NAME FIRST_ROW LAST_ROW SLANT: stripes six pixels wide, slanting by SLANT pixels a row
        local rows="between(Y,$2,$3)" stripe="lt(mod(X+$4*Y,12),6)"
        ffmpeg -nostdin -v error -y -f lavfi -i "color=c=black:s=720x576,format=rgba,geq=\
r='255*$rows*$stripe':g='255*$rows*$stripe':b='255*$rows':a='255*$rows'" -frames:v 1 "$1"
    }
    striped low.png 200 460 1
    striped high.png 60 300 2
    printf '%s\n' '<subpictures><stream>' '<spu start="00:00:00.50" end="00:00:02.00" image="low.png"/>' \
        '<spu start="00:00:02.40" end="00:00:03.60" image="high.png"/>' \
        '<spu start="00:00:04.00" end="00:00:05.52" image="low.png"/>' '</stream></subpictures>' >subpictures.xml
    local final=$out
    out=video.mpg
    encode size=720x576 seconds=6 -an -c:v mpeg2video -g 12 -bf 2 -q:v 4 -f dvd
    spumux -s 0 subpictures.xml <video.mpg >"$final"
}
