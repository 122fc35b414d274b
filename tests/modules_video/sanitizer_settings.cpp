// The thread sanitizer cannot see the atomics with which FFmpeg's uninstrumented slice and frame threads hand
// work over, nor those of libavutil's reference counts, by which a frame that a thread made is freed on
// another, and would report the memory that they share. Nor can it see how the dynamic loader defers freeing
// a closed module's scope list until no thread is still resolving a symbol through it (_dl_scope_free), which
// shows when one instance's close unloads a module while another instance's thread makes its first call of a
// function. Races in our own code and buffers are still reported.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
    return "race:libavcodec.so\nrace:libavutil.so\nrace:_dl_scope_free\n";
}
