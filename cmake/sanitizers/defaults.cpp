// Sanitizer run-time defaults of the sanitizer build: stop at the first finding, with a stack, and suppress
// only findings inside third-party libraries (each listed in docs/robustness.md). *SAN_OPTIONS still
// override.
#define LABELS_EXPORT extern "C" __attribute__((visibility("default"), used))

LABELS_EXPORT const char* __asan_default_options() {
    return "detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
           ":detect_leaks=1:abort_on_error=0";
}

LABELS_EXPORT const char* __lsan_default_options() {
    return "print_suppressions=0:suppressions=" LABELS_SUPPRESSIONS_DIR "/lsan.supp";
}

LABELS_EXPORT const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1:suppressions=" LABELS_SUPPRESSIONS_DIR "/ubsan.supp";
}
