# Small files for the index files and their fuzzer. See scripts/make-fixture.

if_small.ts() { encode size=96x64 seconds=1 -c:v mpeg2video -g 6 -bf 2 -q:v 4 -c:a mp2 -f mpegts; }
