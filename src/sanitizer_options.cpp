// AddressSanitizer's defaults for the program, the test binaries and the fuzz
// targets; ASAN_OPTIONS overrides them.
//
// intercept_tls_get_addr=0: the runtime of clang before 17 and GCC before 14
// takes a thread-local block of a library loaded at run time, when malloc put
// it 16 bytes past a page boundary, for a block of glibc 2.19 to 2.24 and reads
// its range from the 16 bytes before it; LeakSanitizer then scans that made-up
// range at exit and crashes. Since glibc 2.25 those blocks come from malloc and
// LeakSanitizer reaches them without the hook.

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALLYRIN_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TALLYRIN_ASAN 1
#endif

#ifdef TALLYRIN_ASAN
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
#endif
