# MPEG multiplexes of every kind that the importer opens through mp2_demux. See scripts/make-fixture.
mpeg1_mp2.mpg() { encode -c:v mpeg1video -g 12 -bf 2 -q:v 4 -c:a mp2 -f mpeg; }
mpeg2_ac3_lpcm.vob() {
    encode size=720x576 seconds=1 -map 0:v -map 1:a -map 1:a -c:v mpeg2video -g 12 -bf 2 -q:v 4 -c:a:0 ac3 -c:a:1 pcm_dvd \
        -f dvd
}
mpeg2_mp2.m2ts() { encode -c:v mpeg2video -g 12 -bf 2 -q:v 4 -c:a mp2 -f mpegts -mpegts_m2ts_mode 1; }
mpeg2_ac3_programs.ts() {
    encode -map 0:v -map 1:a -map 0:v -map 1:a -c:v mpeg2video -g 12 -q:v 4 -c:a:0 mp2 -c:a:1 ac3 \
        -program program_num=1:st=0:st=1 -program program_num=7:st=2:st=3 -f mpegts
}
mpeg2.m2v() { encode -an -c:v mpeg2video -g 12 -bf 2 -q:v 4 -f mpeg2video; }
mpeg1.m1v() { encode -an -c:v mpeg1video -g 12 -q:v 4 -f mpeg1video; }
mp2_audio.mp2() { encode -vn -c:a mp2 -f mp2; }
mpeg2_ac3.mpg() { encode -c:v mpeg2video -g 12 -q:v 4 -c:a ac3 -f vob; }
