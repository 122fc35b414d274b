# A DVD-Video disc made by dvdauthor, for the tests of DVD titles through the importer. See scripts/make-fixture.
#
# dvd_disc/VIDEO_TS holds a menu of the video manager (1 s, one subpicture), title set 1 with two titles of
# AC-3 and MPEG audio and a subpicture stream (title 1: 6 s in four chapters, title 2: 3 s in two), and title
# set 2 with one title of 16-bit LPCM and AC-3 (3 s). All is PAL MPEG-2 of groups of 12 pictures.
dvd_disc() {
    # subtitled NAME SECONDS AUDIO-OPTIONS... : an MPEG-2 program stream for dvdauthor with subpictures.
    subtitled() {
        local name=$1 seconds=$2
        shift 2
        ffmpeg -nostdin -v error -y -f lavfi -i "color=c=black:s=720x576,format=rgba,geq=\
r='255*between(X,100,400)*between(Y,400,460)':g='255*between(X,100,400)*between(Y,400,460)':\
b='255*between(X,100,400)*between(Y,400,460)':a='255*between(X,100,400)*between(Y,400,460)'" \
            -frames:v 1 box.png
        ffmpeg -nostdin -v error -y -f lavfi -i "color=c=black:s=720x576,format=rgba,geq=\
r='255*between(X,60,331)*between(Y,40,97)':g='0':b='0':a='255*between(X,60,331)*between(Y,40,97)'" \
            -frames:v 1 top.png
        local spus="" at
        for ((at = 0; at + 1 < seconds; at++)); do
            spus+="<spu start=\"00:00:0$at.40\" end=\"00:00:0$at.90\" image=\"$([[ $((at % 2)) == 0 ]] && echo box || echo top).png\"/>"
        done
        echo "<subpictures><stream>$spus</stream></subpictures>" >"$name.xml"
        out=$name.plain.mpg encode size=720x576 seconds="$seconds" -map 0:v "$@" -c:v mpeg2video -g 12 -bf 2 \
            -b:v 4M -maxrate 8M -bufsize 1835k -f dvd
        spumux -s 0 "$name.xml" <"$name.plain.mpg" >"$name.mpg" 2>/dev/null
    }
    subtitled menu 2 -an
    subtitled first 6 -map 1:a -map 1:a -c:a:0 ac3 -c:a:1 mp2
    subtitled second 3 -map 1:a -map 1:a -c:a:0 ac3 -c:a:1 mp2
    subtitled third 3 -map 1:a -map 1:a -c:a:0 pcm_dvd -sample_fmt:a:0 s16 -c:a:1 ac3
    cat >disc.xml <<'XML'
<dvdauthor>
  <vmgm><menus><pgc><vob file="menu.mpg"/><post>jump title 1;</post></pgc></menus></vmgm>
  <titleset>
    <titles>
      <audio lang="en"/><audio lang="fr"/><subpicture lang="en"/>
      <pgc><vob file="first.mpg" chapters="0,1.5,3,4.5"/></pgc>
      <pgc><vob file="second.mpg" chapters="0,1.5"/></pgc>
    </titles>
  </titleset>
  <titleset>
    <titles>
      <audio lang="en"/><audio lang="de"/><subpicture lang="en"/>
      <pgc><vob file="third.mpg"/></pgc>
    </titles>
  </titleset>
</dvdauthor>
XML
    VIDEO_FORMAT=PAL dvdauthor -o "$out" -x disc.xml 2>/dev/null
}
