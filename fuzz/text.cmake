lumara_fuzzer(fuzz_batch SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_batch.cpp DEPS lumara_batch_engine CORPUS batch)
lumara_fuzzer(fuzz_rtf SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_rtf.cpp DEPS lumara_document CORPUS rtf)
lumara_fuzzer(fuzz_settings SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_settings.cpp DEPS lumara_settings CORPUS settings)
