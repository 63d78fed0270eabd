lumara_fuzzer(fuzz_heif SOURCE fuzz_heif.cpp DEPS lumara_imglib lumara_heif CORPUS heif)
lumara_fuzzer(fuzz_jxl SOURCE fuzz_jxl.cpp DEPS lumara_imglib lumara_jxl CORPUS jxl)
