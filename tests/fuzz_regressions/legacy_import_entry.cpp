// The fuzzer's entry under a name of its own, so that every target links into the tests.
#define LLVMFuzzerTestOneInput Fuzz_legacy_import
#include "../../fuzz/legacy_import_fuzzer.cpp"  // NOLINT(bugprone-suspicious-include)
