// Leaks inside the libraries below KAVU that LeakSanitizer is to pass over: libsndfile
// 1.2.0 leaves libvorbis's stream info behind when an Ogg Vorbis stream's headers turn
// out damaged after vorbis_info_init (its open then fails). Without a sanitizer the hook
// is never called.

// NOLINTNEXTLINE(readability-identifier-naming): the sanitizer's own hook
extern "C" const char* __lsan_default_suppressions() { return "leak:vorbis_info_init\n"; }
