// The fuzzer's entry under a name of its own, so that every target links into the tests.
#define LLVMFuzzerTestOneInput Fuzz_initial_config
#include "../../fuzz/initial_config_fuzzer.cpp"  // NOLINT(bugprone-suspicious-include)
