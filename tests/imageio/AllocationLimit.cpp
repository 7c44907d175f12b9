// Under AddressSanitizer, any single allocation above 64 MiB in the image layer's tests is an error: decoders
// must refuse a hostile header before they allocate for it. AddressSanitizer reads these defaults at start-up;
// ASAN_OPTIONS in the environment still adds to them. Without the sanitizer nothing calls this.
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
    return "max_allocation_size_mb=64";
}
