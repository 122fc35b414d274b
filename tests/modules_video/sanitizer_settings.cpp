// The thread sanitizer cannot see the atomics with which FFmpeg's uninstrumented slice threads hand work
// over, and would report the memory that they share. Races in our own code and buffers are still reported.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
    return "race:libavcodec.so\n";
}
